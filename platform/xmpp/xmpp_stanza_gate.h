// Watches the bytes a server sends on an XMPP stream before any XML parser builds them into a tree:
// each top-level unit (the stream's opening tag, then every stanza) must stay within a nesting depth
// and a size, and the stream may hold none of the markup XMPP forbids (document type declarations,
// comments, processing instructions after the XML declaration). It does not check well-formedness:
// that is the parser's, behind it. Plain C++, any thread; one gate per stream.
//
//   XmppStanzaGate gate(64, 1 << 20);
//   while (size > 0) {
//       const size_t used = gate.feed(data, size);   // stops after each stanza's last byte
//       if (gate.verdict() != XmppStanzaGate::Verdict::Pass) ...refuse the stream
//       forward(data, used); data += used; size -= used;
//       if (gate.stanzaEnded()) ...gate.stanzaName() is the stanza just ended
//   }
#pragma once

#include <cstddef>
#include <string>

class XmppStanzaGate {
public:
    enum class Verdict { Pass, TooDeep, TooLarge, Forbidden };

    XmppStanzaGate(int maxDepth, size_t maxStanzaBytes) : maxDepth_(maxDepth), maxBytes_(maxStanzaBytes) {}

    // Reads up to `size` bytes and answers how many it took: all of them, or fewer when a
    // top-level stanza ended (its last byte included) or the verdict turned. Once the verdict is
    // not Pass, nothing more is taken.
    size_t feed(const char* data, size_t size);
    Verdict verdict() const { return verdict_; }
    static const char* describe(Verdict verdict);
    // After feed(): whether it stopped at the end of a top-level stanza, and that stanza's name as
    // written (prefix included, at most 64 bytes).
    bool stanzaEnded() const { return ended_; }
    const std::string& stanzaName() const { return name_; }
    // A new stream begins on the same connection (after STARTTLS).
    void reset();

private:
    enum class State {
        Text,
        TagOpen,   // after '<'
        StartName, // the name of a start tag
        InTag,     // attributes of a start tag
        Quoted,    // an attribute value
        EndTag,
        Declaration, // <?xml ... ?> before the stream
        CDataOpen,   // after "<!", expecting "[CDATA["
        CData,
    };
    bool step(char c);
    void openTag(char c);
    void endStartTag();
    void open();
    void close();
    void fail(Verdict verdict);

    int maxDepth_;
    size_t maxBytes_;
    Verdict verdict_ = Verdict::Pass;
    State state_ = State::Text;
    int depth_ = 0;    // 1 inside the stream, 2 inside a stanza
    size_t bytes_ = 0; // of the current top-level unit
    bool inUnit_ = false;
    bool slash_ = false; // the last character of a start tag was '/'
    char quote_ = 0;
    int matched_ = 0; // characters of a closing sequence or of "[CDATA[" seen
    bool ended_ = false;
    bool recordName_ = false;
    std::string name_;
};
