/*
 * A state machine fed one byte at a time, so a stanza may be split over reads at any point. feed()
 * drives step(), which follows tags, quotes and character data just closely enough to know where
 * elements open and close. open() and close() keep depth_, and a byte count runs from the '<' that
 * starts a top-level unit until close() or the stream's opening tag ends it.
 */
#include "platform/xmpp/xmpp_stanza_gate.h"

namespace {

constexpr size_t kMaxNameBytes = 64;
constexpr char kCDataOpen[] = "[CDATA[";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

const char* XmppStanzaGate::describe(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass: return "pass";
    case Verdict::TooDeep: return "stanza nested too deep";
    case Verdict::TooLarge: return "stanza too large";
    case Verdict::Forbidden: return "markup not allowed in a stream";
    }
    return "refused";
}

void XmppStanzaGate::reset()
{
    // A refusal outlives the reset, while depth, state and counts start over.
    const Verdict kept = verdict_;
    *this = XmppStanzaGate(maxDepth_, maxBytes_);
    verdict_ = kept;
}

size_t XmppStanzaGate::feed(const char* data, size_t size)
{
    ended_ = false;
    for (size_t i = 0; i < size; ++i) {
        if (verdict_ != Verdict::Pass)
            return i;
        step(data[i]);
        // The refused byte is not counted as taken, so a caller that forwards only what was taken
        // leaves it out.
        if (verdict_ != Verdict::Pass)
            return i;
        if (ended_)
            return i + 1;
    }
    return size;
}

void XmppStanzaGate::fail(Verdict verdict)
{
    if (verdict_ == Verdict::Pass)
        verdict_ = verdict;
}

void XmppStanzaGate::open()
{
    ++depth_;
    // The stream's own tag is level 1 and does not count: with a limit of 64, depth_ 65 passes and
    // 66 is refused.
    if (depth_ - 1 > maxDepth_)
        fail(Verdict::TooDeep);
}

void XmppStanzaGate::close()
{
    if (depth_ > 0)
        --depth_;
    // From 2 to 1 a stanza ended and is reported; from 1 to 0 the stream itself closed, which is
    // not.
    if (inUnit_ && depth_ <= 1) {
        inUnit_ = false;
        ended_ = depth_ == 1;
    }
}

void XmppStanzaGate::endStartTag()
{
    state_ = State::Text;
    // An empty element is opened and closed again, so it meets the depth check, and a top-level
    // <a/> goes 1, 2, 1 and is reported as a stanza.
    open();
    if (slash_)
        close();
    else if (depth_ == 1)
        inUnit_ = false; // the stream's opening tag
    slash_ = false;
}

// The character after a '<': an end tag, the declaration, character data or a start tag.
void XmppStanzaGate::openTag(char c)
{
    matched_ = 0;
    if (c == '/') {
        state_ = State::EndTag;
    } else if (c == '?') {
        // Only the XML declaration before the stream; no processing instruction after it.
        if (depth_ == 0)
            state_ = State::Declaration;
        else
            fail(Verdict::Forbidden);
    } else if (c == '!') {
        // Character data sections inside a stanza; never a document type or a comment.
        if (depth_ >= 2)
            state_ = State::CDataOpen;
        else
            fail(Verdict::Forbidden);
    } else {
        state_ = State::StartName;
        slash_ = false;
        // Recorded for top-level stanzas alone, so the names of their children do not overwrite
        // it.
        recordName_ = depth_ == 1;
        if (recordName_)
            name_.assign(1, c);
    }
}

bool XmppStanzaGate::step(char c)
{
    // The XML declaration does not end a unit, so it is counted together with the stream's opening
    // tag after it.
    if (state_ == State::Text && c == '<' && depth_ <= 1 && !inUnit_) {
        inUnit_ = true;
        bytes_ = 0;
    }
    // Checked on every byte, so a stanza that never ends is caught too; one of exactly maxBytes_
    // passes.
    if (inUnit_ && ++bytes_ > maxBytes_) {
        fail(Verdict::TooLarge);
        return true;
    }
    switch (state_) {
    case State::Text:
        if (c == '<')
            state_ = State::TagOpen;
        break;
    case State::TagOpen: openTag(c); break;
    case State::StartName:
        if (isSpace(c)) {
            state_ = State::InTag;
        } else if (c == '/') {
            slash_ = true;
            state_ = State::InTag;
        } else if (c == '>') {
            endStartTag();
        } else if (recordName_ && name_.size() < kMaxNameBytes) {
            name_ += c;
        }
        break;
    case State::InTag:
        if (c == '"' || c == '\'') {
            quote_ = c;
            state_ = State::Quoted;
        } else if (c == '>') {
            endStartTag();
        } else if (!isSpace(c)) {
            // Spaces leave the flag as it is, any other character outside quotes sets it anew. In
            // <a b="x/"> the slash is in the quoted state and does not make the element empty.
            slash_ = c == '/';
        }
        break;
    case State::Quoted:
        if (c == quote_) {
            state_ = State::InTag;
            slash_ = false;
        }
        break;
    case State::EndTag:
        if (c == '>') {
            state_ = State::Text;
            close();
        }
        break;
    case State::Declaration:
        if (c == '>' && matched_ == 1)
            state_ = State::Text;
        matched_ = c == '?' ? 1 : 0;
        break;
    case State::CDataOpen:
        if (c != kCDataOpen[matched_]) {
            fail(Verdict::Forbidden);
        } else if (++matched_ == int(sizeof kCDataOpen - 1)) {
            state_ = State::CData;
            matched_ = 0;
        }
        break;
    case State::CData:
        if (c == '>' && matched_ == 2)
            state_ = State::Text;
        // Stays at 2 through further brackets, so "]]]>" ends the section just as "]]>" does.
        matched_ = c == ']' ? (matched_ < 2 ? matched_ + 1 : 2) : 0;
        break;
    }
    return verdict_ != Verdict::Pass || ended_;
}
