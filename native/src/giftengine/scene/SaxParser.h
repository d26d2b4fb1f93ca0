// Event-driven XML reading over libxml2. Files come from downloaded packages, so the parser
// never loads a DTD, never substitutes entities and never touches the network.
#pragma once

#include <cstddef>
#include <string>

namespace scene2d {

class SaxDelegator {
public:
    virtual ~SaxDelegator() = default;
    // `attributes`: name, value, name, value, ..., nullptr (may itself be null).
    virtual void startElement(const char* name, const char** attributes) = 0;
    virtual void endElement(const char* name) = 0;
    // The text of one run between two tags, given once, whole.
    virtual void textHandler(const char* text, size_t length) = 0;
};

class SaxParser {
public:
    // Only UTF-8 is read.
    bool init(const char* encoding);
    void setDelegator(SaxDelegator* delegator) { delegator_ = delegator; }
    // Reads a file (bounded by the file utilities); false when unreadable or not well formed.
    bool parse(const std::string& path);
    bool parse(const char* data, size_t length);

private:
    SaxDelegator* delegator_ = nullptr;
    bool ready_ = false;
};

} // namespace scene2d
