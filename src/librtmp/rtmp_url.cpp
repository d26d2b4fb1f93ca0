// URL set-up: librtmp parses the URL and applies the options; the results are copied into the
// context's own link record.
#include "src/librtmp/rtmp_internal.h"

#include <librtmp/log.h>
#include <librtmp/rtmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// The log level is global to librtmp, so it is set once per process; call_once also covers
// contexts set up on different threads at the same moment. ParseBase calls this ahead of the
// parser, so the level already holds while a URL is parsed.
void QuietLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { RTMP_LogSetLevel(RTMP_LOGCRIT); });
}

// The SSL bit has to be tested first: an rtmpts protocol value carries both the SSL and the HTTP
// bit and must get 443, not 80.
uint16_t DefaultPort(int32_t protocol)
{
    if (protocol & RTMP_FEATURE_SSL) {
        return 443;
    }
    if (protocol & RTMP_FEATURE_HTTP) {
        return 80;
    }
    return 1935;
}

std::string BuildTcUrl(int32_t protocol, const std::string& host, uint16_t port, const std::string& app)
{
    // The protocol value indexes librtmp's name table, so it is range-checked first; a value
    // outside 0..RTMP_PROTOCOL_RTMPTS gets the plain "rtmp" scheme.
    const char* scheme =
        protocol >= 0 && protocol <= RTMP_PROTOCOL_RTMPTS ? RTMPProtocolStringsLower[protocol] : "rtmp";
    std::string text = std::string(scheme) + "://" + host + ":" + std::to_string(port) + "/" + app;
    return text;
}

// The URL before any options; false when librtmp's parser refuses it.
bool ParseBase(const std::string& url, RtmpUrlParts* parts)
{
    QuietLibraryLog();
    int protocol = 0;
    AVal host{}, playpath{}, app{};
    unsigned int port = 0;
    if (!RTMP_ParseURL(url.c_str(), &protocol, &host, &port, &playpath, &app)) {
        return false;
    }
    parts->protocol = protocol;
    // Host and app point into the caller's URL text, so they are copied out before that text can
    // go away.
    parts->host = StringOf(host);
    parts->app = StringOf(app);
    parts->playpath = StringOf(playpath);
    free(playpath.av_val); // the parser allocates the play path
    // Checked before the narrowing, because 65536 would become 0 and pass for a URL without a
    // port. By now the play path has been freed and parts is partly filled, so callers must not
    // use parts after a false return.
    if (port > 65535) {
        return false;
    }
    parts->port = static_cast<uint16_t>(port);
    return true;
}

// Undoes the "\XX" escapes of an option value; false on a broken escape.
bool Unescape(std::string_view text, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out->push_back(text[i]);
            continue;
        }
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        // Both digits must exist: for "\20" at i = 0 the size is 3 and the test passes, while "\2"
        // is refused.
        if (i + 2 >= text.size()) {
            return false;
        }
        const int hi = hex(text[i + 1]);
        const int lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        // "\20" gives 2 << 4 | 0 = 32, a space. SetupURL splits its options at spaces, so this is
        // how a value can contain one.
        out->push_back(static_cast<char>(hi << 4 | lo));
        i += 2;
    }
    return true;
}

// Encoded AMF0 items of librtmp's "conn" options.
std::string EncodeExtras(AMFObject* extras)
{
    std::string out;
    std::vector<char> buffer(256);
    for (int i = 0; i < extras->o_num; ++i) {
        for (;;) {
            // A null end means the item did not fit. The buffer doubles from 256 bytes and the
            // same item is tried again; one that still fails once the size has reached
            // kRtmpMaxAmfBody is left out, and encoding goes on with the next.
            char* end = AMFProp_Encode(&extras->o_props[i], buffer.data(), buffer.data() + buffer.size());
            if (end) {
                out.append(buffer.data(), end);
                break;
            }
            if (buffer.size() >= kRtmpMaxAmfBody) {
                break;
            }
            buffer.resize(buffer.size() * 2);
        }
    }
    return out;
}

struct RtmpDeleter {
    void operator()(RTMP* r) const
    {
        // The option items hang off the session record, so they are released while that record
        // still exists.
        AMF_Reset(&r->Link.extras);
        RTMP_Free(r);
    }
};

} // namespace

bool RtmpParseUrl(const char* url, RtmpUrlParts* parts)
{
    if (!url || !parts || !ParseBase(url, parts)) {
        return false;
    }
    if (parts->port == 0) {
        parts->port = DefaultPort(parts->protocol);
    }
    parts->tcUrl = BuildTcUrl(parts->protocol, parts->host, parts->port, parts->app);
    return true;
}

// Everything is parsed into locals first and m_link is written only after the last possible
// failure, so a false return leaves the context's link as it was.
bool RtmpContext::SetupURL(const char* url)
{
    if (!url) {
        return false;
    }
    const std::string_view text(url);
    const size_t space = text.find(' ');
    RtmpUrlParts parts;
    if (!ParseBase(std::string(text.substr(0, space)), &parts)) {
        return false;
    }

    // Options go through librtmp's own option table on a scratch session, then are copied.
    std::unique_ptr<RTMP, RtmpDeleter> scratch(RTMP_Alloc());
    if (!scratch) {
        return false;
    }
    RTMP_Init(scratch.get());
    // Seeds the scratch session with the current buffer time, so that reading it back at the end
    // changes it only if an option did.
    scratch->m_nBufferMS = m_bufferTime;
    std::deque<std::string> values; // librtmp keeps pointers into them until copied out
    if (space != std::string_view::npos) {
        size_t at = space;
        while (at < text.size()) {
            while (at < text.size() && text[at] == ' ') {
                ++at;
            }
            if (at >= text.size()) {
                break;
            }
            // For the last option find returns npos, which min turns into the end of the text.
            const size_t end = std::min(text.find(' ', at), text.size());
            const std::string_view token = text.substr(at, end - at);
            at = end;
            const size_t equals = token.find('=');
            // The first '=' splits the token, so a value may contain more of them or be empty; a
            // token without '=' or without a key fails the whole call.
            if (equals == std::string_view::npos || equals == 0) {
                return false;
            }
            // Appending to a deque leaves references to its elements valid, so key survives the
            // next emplace_back and librtmp's pointers survive later options. A vector could move
            // its strings when it grows.
            std::string& key = values.emplace_back(token.substr(0, equals));
            std::string& value = values.emplace_back();
            if (!Unescape(token.substr(equals + 1), &value)) {
                return false;
            }
            AVal option = AvalOf(key);
            AVal argument = AvalOf(value);
            if (!RTMP_SetOpt(scratch.get(), &option, &argument)) {
                return false;
            }
        }
    }

    const RTMP_LNK& link = scratch->Link;
    m_link.protocol = parts.protocol;
    m_link.host = parts.host;
    m_link.port = parts.port ? parts.port : DefaultPort(parts.protocol);
    // An app or playpath given as an option wins over the one in the URL.
    m_link.app = link.app.av_len ? StringOf(link.app) : parts.app;
    m_link.playpath = link.playpath.av_len ? StringOf(link.playpath) : parts.playpath;
    m_link.tcUrl = StringOf(link.tcUrl);
    m_link.tcUrlGenerated = false;
    m_link.swfUrl = StringOf(link.swfUrl);
    m_link.pageUrl = StringOf(link.pageUrl);
    m_link.flashVer = StringOf(link.flashVer);
    m_link.subscribePath = StringOf(link.subscribepath);
    m_link.usherToken = StringOf(link.usherToken);
    m_link.token = StringOf(link.token);
    m_link.auth = StringOf(link.auth);
    m_link.extras = EncodeExtras(&scratch->Link.extras);
    m_link.seekTime = link.seekTime;
    m_link.stopTime = link.stopTime;
    m_link.flags = link.lFlags;
    m_link.swfAge = link.swfAge;
    m_link.timeout = link.timeout;
    m_bufferTime = scratch->m_nBufferMS;
    // Comes last because it needs the final port and app. The flag lets ResetAfterClose discard a
    // generated tcUrl, while one given as an option is kept.
    if (m_link.tcUrl.empty()) {
        m_link.tcUrl = BuildTcUrl(m_link.protocol, m_link.host, m_link.port, m_link.app);
        m_link.tcUrlGenerated = true;
    }
    return true;
}

// Sets only the fields below; the others keep what Init or an earlier set-up left. tcUrl is taken
// as it stands, so parts should come from RtmpParseUrl, which fills it.
void RtmpContext::SetupStream(const RtmpUrlParts& parts, bool live, int32_t timeoutSeconds)
{
    m_link.protocol = parts.protocol;
    m_link.host = parts.host;
    m_link.port = parts.port ? parts.port : DefaultPort(parts.protocol);
    m_link.app = parts.app;
    m_link.playpath = parts.playpath;
    m_link.tcUrl = parts.tcUrl;
    m_link.tcUrlGenerated = false;
    m_link.flashVer = kRtmpDefaultFlashVersion;
    // The live bit is only ever added here; passing false does not clear one set earlier, which
    // takes Init.
    if (live) {
        m_link.flags |= kRtmpLinkLive;
    }
    // Zero or a negative value is stored unchanged, and TimeoutMs then uses 30 seconds.
    m_link.timeout = timeoutSeconds;
}
