// What the group chat stream reads from the server: the bytes after the stream's opening pass the
// stanza gate as the relay runs it, and each stanza it lets through is parsed into an element as
// the stream does; a parsed element printed back must parse again. The whole input is also parsed
// as one stanza.
#include "platform/xmpp/xml_element.h"
#include "platform/xmpp/xmpp_stanza_gate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void parsePrintParse(const QByteArray& text)
{
    const XmlElementPtr element = XmlElement::parse(text);
    if (!element)
        return;
    element->stringValue();
    element->attributesAsDictionary();
    const QByteArray printed = element->XMLString();
    if (!XmlElement::parse(printed))
        std::abort(); // what the stream writes must be XML it reads
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray kOpening = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                                       "xmlns:stream='http://etherx.jabber.org/streams' id='s' version='1.0'>";
    XmppStanzaGate gate(XmlElement::kMaxDepth, XmlElement::kMaxTextBytes);
    gate.feed(kOpening.constData(), size_t(kOpening.size()));
    const char* at = reinterpret_cast<const char*>(data);
    size_t left = size;
    QByteArray stanza;
    while (left > 0 && gate.verdict() == XmppStanzaGate::Verdict::Pass) {
        const size_t used = gate.feed(at, left);
        stanza.append(at, qsizetype(used));
        at += used;
        left -= used;
        if (gate.stanzaEnded()) {
            parsePrintParse(stanza.trimmed());
            stanza.clear();
        }
        if (used == 0)
            break;
    }
    if (size <= size_t(XmlElement::kMaxTextBytes))
        parsePrintParse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
