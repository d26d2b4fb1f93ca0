#include "native/src/giftengine/scene/SaxParser.h"

#include "native/src/giftengine/scene/FileUtils.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>
#include <string>

namespace scene2d {

namespace {

struct Context {
    SaxDelegator* delegator;
    std::string text; // text seen since the last tag; libxml2 may hand it over in pieces

    void flushText()
    {
        if (text.empty())
            return;
        delegator->textHandler(text.data(), text.size());
        text.clear();
    }
};

void onStart(void* ctx, const xmlChar* name, const xmlChar** attributes)
{
    auto* context = static_cast<Context*>(ctx);
    context->flushText();
    context->delegator->startElement(reinterpret_cast<const char*>(name), reinterpret_cast<const char**>(attributes));
}

void onEnd(void* ctx, const xmlChar* name)
{
    auto* context = static_cast<Context*>(ctx);
    context->flushText();
    context->delegator->endElement(reinterpret_cast<const char*>(name));
}

void onText(void* ctx, const xmlChar* text, int length)
{
    auto* context = static_cast<Context*>(ctx);
    context->text.append(reinterpret_cast<const char*>(text), size_t(length));
}

void quiet(void*, const char*, ...)
{}

} // namespace

bool SaxParser::init(const char* encoding)
{
    ready_ = encoding && std::strcmp(encoding, "UTF-8") == 0;
    return ready_;
}

bool SaxParser::parse(const std::string& path)
{
    auto bytes = FileUtils::instance().getFileData(path);
    if (!bytes)
        return false;
    return parse(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

bool SaxParser::parse(const char* data, size_t length)
{
    if (!ready_ || !delegator_ || length > size_t(INT_MAX))
        return false;
    // Only these callbacks: no entity declarations, no external subset, no entity lookups.
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElement = onStart;
    handler.endElement = onEnd;
    handler.characters = onText;
    handler.cdataBlock = onText;
    handler.warning = quiet;
    handler.error = quiet;

    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(data, int(length));
    if (!ctxt)
        return false;
    Context context{delegator_, {}};
    xmlSAXHandlerPtr previous = ctxt->sax;
    ctxt->sax = &handler;
    // Callbacks get our own context, not the parser's: with the parser as user data libxml2
    // would keep entity declarations for old SAX users and expand them.
    ctxt->userData = &context;
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlParseDocument(ctxt);
    const bool ok = ctxt->wellFormed != 0;
    ctxt->sax = previous;
    xmlFreeParserCtxt(ctxt);
    return ok;
}

} // namespace scene2d
