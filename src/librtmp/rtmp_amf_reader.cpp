#include "src/librtmp/rtmp_amf_reader.h"

#include <cstring>

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_at(data), m_end(data + size) {}

    bool Empty() const { return m_at == m_end; }
    size_t Left() const { return static_cast<size_t>(m_end - m_at); }

    bool AtObjectEnd() const { return Left() >= 3 && m_at[0] == 0 && m_at[1] == 0 && m_at[2] == 0x09; }
    void SkipObjectEnd() { m_at += 3; }

    bool Uint(size_t bytes, uint32_t* value)
    {
        if (Left() < bytes) {
            return false;
        }
        *value = 0;
        for (size_t i = 0; i < bytes; ++i) {
            *value = (*value << 8) | *m_at++;
        }
        return true;
    }

    bool Double(double* value)
    {
        if (Left() < 8) {
            return false;
        }
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits = (bits << 8) | *m_at++;
        }
        std::memcpy(value, &bits, sizeof bits);
        return true;
    }

    bool Text(size_t lengthBytes, std::string* text)
    {
        uint32_t length = 0;
        if (!Uint(lengthBytes, &length) || Left() < length) {
            return false;
        }
        text->assign(reinterpret_cast<const char*>(m_at), length);
        m_at += length;
        return true;
    }

    // One value (its type marker first) into `value`.
    bool Value(AmfValue* value, int depth)
    {
        if (++m_count > kAmfMaxValues || depth > kAmfMaxDepth) {
            return false;
        }
        uint32_t marker = 0;
        if (!Uint(1, &marker)) {
            return false;
        }
        uint32_t ignored = 0;
        switch (static_cast<AmfType>(marker)) {
        case AmfType::kNumber: value->type = AmfType::kNumber; return Double(&value->number);
        case AmfType::kBoolean: {
            uint32_t flag = 0;
            value->type = AmfType::kBoolean;
            if (!Uint(1, &flag)) {
                return false;
            }
            value->boolean = flag != 0;
            return true;
        }
        case AmfType::kString: value->type = AmfType::kString; return Text(2, &value->text);
        case AmfType::kLongString:
        case AmfType::kXmlDocument: value->type = static_cast<AmfType>(marker); return Text(4, &value->text);
        case AmfType::kNull:
        case AmfType::kUndefined: value->type = static_cast<AmfType>(marker); return true;
        case AmfType::kDate: // milliseconds, then a time-zone word that is not used
            value->type = AmfType::kDate;
            return Double(&value->number) && Uint(2, &ignored);
        case AmfType::kObject: value->type = AmfType::kObject; return Properties(value, depth);
        case AmfType::kEcmaArray: // the count is a hint only; the end marker closes it
            value->type = AmfType::kEcmaArray;
            return Uint(4, &ignored) && Properties(value, depth);
        case AmfType::kStrictArray: {
            value->type = AmfType::kStrictArray;
            uint32_t count = 0;
            if (!Uint(4, &count) || count > Left()) { // every element takes a byte at least
                return false;
            }
            value->children.resize(count);
            for (AmfValue& child : value->children) {
                if (!Value(&child, depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        default: return false;
        }
    }

private:
    // Named values up to the end marker; a body that ends first closes the object too.
    bool Properties(AmfValue* object, int depth)
    {
        while (!Empty()) {
            if (AtObjectEnd()) {
                SkipObjectEnd();
                return true;
            }
            AmfValue child;
            if (!Text(2, &child.name) || !Value(&child, depth + 1)) {
                return false;
            }
            object->children.push_back(std::move(child));
        }
        return true;
    }

    const uint8_t* m_at;
    const uint8_t* m_end;
    size_t m_count = 0;
};

} // namespace

const AmfValue* AmfValue::Child(std::string_view wanted) const
{
    for (const AmfValue& child : children) {
        if (child.name == wanted) {
            return &child;
        }
    }
    return nullptr;
}

std::optional<std::vector<AmfValue>> AmfDecodeBody(const uint8_t* body, size_t size)
{
    Reader reader(body, size);
    std::vector<AmfValue> values;
    while (!reader.Empty() && !reader.AtObjectEnd()) {
        AmfValue value;
        if (!reader.Value(&value, 0)) {
            return std::nullopt;
        }
        values.push_back(std::move(value));
    }
    return values;
}
