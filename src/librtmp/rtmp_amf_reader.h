// Reading AMF0 bodies from the peer. Our own decoder: every length is checked against the body,
// nesting and the number of values are capped, and a damaged body leaves nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The AMF0 type markers this client understands.
enum class AmfType : uint8_t {
    kNumber = 0x00,
    kBoolean = 0x01,
    kString = 0x02,
    kObject = 0x03,
    kNull = 0x05,
    kUndefined = 0x06,
    kEcmaArray = 0x08,
    kStrictArray = 0x0A,
    kDate = 0x0B,
    kLongString = 0x0C,
    kXmlDocument = 0x0F,
};

struct AmfValue {
    AmfType type = AmfType::kNull;
    std::string name;  // the property name inside an object or ECMA array; empty elsewhere
    double number = 0; // number, date (milliseconds)
    bool boolean = false;
    std::string text;               // string, long string, XML document
    std::vector<AmfValue> children; // object, ECMA array, strict array

    bool IsContainer() const
    {
        return type == AmfType::kObject || type == AmfType::kEcmaArray || type == AmfType::kStrictArray;
    }
    // The text of a string value; empty for any other type.
    std::string_view String() const { return type == AmfType::kString ? std::string_view(text) : std::string_view(); }
    // The number of a number value; 0 for any other type.
    double Number() const { return type == AmfType::kNumber ? number : 0.0; }
    // The direct child named `name`, or null.
    const AmfValue* Child(std::string_view name) const;
};

inline constexpr int kAmfMaxDepth = 32;
inline constexpr size_t kAmfMaxValues = 4096;

// The top-level values of a body, up to its end or an object-end marker; nullopt when a length
// runs past the body, a type is unknown, nesting passes kAmfMaxDepth or the count kAmfMaxValues.
std::optional<std::vector<AmfValue>> AmfDecodeBody(const uint8_t* body, size_t size);
