#include "devserver/core/http_message.h"

#include <QJsonDocument>
#include <QStringDecoder>

namespace luvo::devserver {

namespace {

bool isTokenChar(char c)
{
    // RFC 9110 tchar
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool decodeComponent(QByteArrayView text, QString* out, QString* error)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%') {
            const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                *error = QStringLiteral("bad percent-encoding at byte %1").arg(i);
                return false;
            }
            bytes.append(char(high * 16 + low));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *out = utf8(bytes);
    if (utf8.hasError()) {
        *error = QStringLiteral("form text is not UTF-8");
        return false;
    }
    return true;
}

QByteArray trimmedOws(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(begin, end - begin).toByteArray();
}

} // namespace

std::optional<RequestHead> parseRequestHead(QByteArrayView head, QString* error)
{
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    RequestHead result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArrayView line = lines[i];
        if (!line.endsWith('\r') && i + 1 < lines.size()) {
            *error = QStringLiteral("header lines must end with CRLF");
            return std::nullopt;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.contains('\r')) {
            *error = QStringLiteral("stray carriage return in the head");
            return std::nullopt;
        }
        if (i == 0) {
            const QList<QByteArray> parts = line.toByteArray().split(' ');
            if (parts.size() != 3 || !isToken(parts[0])) {
                *error = QStringLiteral("malformed request line");
                return std::nullopt;
            }
            if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") {
                *error = QStringLiteral("unsupported HTTP version");
                return std::nullopt;
            }
            if (!parts[1].startsWith('/')) {
                *error = QStringLiteral("request target must be an absolute path");
                return std::nullopt;
            }
            for (char c : parts[1]) {
                if (uchar(c) <= 0x20 || uchar(c) == 0x7f) {
                    *error = QStringLiteral("control byte in the request target");
                    return std::nullopt;
                }
            }
            result.method = parts[0];
            result.target = parts[1];
            result.version = parts[2];
            continue;
        }
        if (line.startsWith(' ') || line.startsWith('\t')) {
            *error = QStringLiteral("folded header lines are not accepted");
            return std::nullopt;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.first(colon))) {
            *error = QStringLiteral("malformed header line");
            return std::nullopt;
        }
        result.headers.append({line.first(colon).toByteArray(), trimmedOws(line.sliced(colon + 1))});
    }
    if (result.method.isEmpty()) {
        *error = QStringLiteral("empty request");
        return std::nullopt;
    }
    return result;
}

bool decodeForm(QByteArrayView text, QList<FormField>* fields, QString* error)
{
    fields->clear();
    if (text.isEmpty())
        return true;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf('&', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView pair = text.sliced(start, end - start);
        if (!pair.isEmpty()) {
            const qsizetype equals = pair.indexOf('=');
            FormField field;
            const QByteArrayView name = equals < 0 ? pair : pair.first(equals);
            const QByteArrayView value = equals < 0 ? QByteArrayView() : pair.sliced(equals + 1);
            if (!decodeComponent(name, &field.name, error) || !decodeComponent(value, &field.value, error))
                return false;
            fields->append(field);
        }
        start = end + 1;
    }
    return true;
}

std::optional<CachedListPath> parseCachedListPath(QStringView path)
{
    // /M/<list>/I/<FuncTag>/P/<pairs>/json.js
    const QList<QStringView> parts = path.split(u'/');
    if (parts.size() != 8 || !parts[0].isEmpty() || parts[1] != u"M" || parts[3] != u"I" || parts[5] != u"P" ||
        parts[7] != u"json.js")
        return std::nullopt;
    CachedListPath result;
    bool ok = false;
    result.listNumber = parts[2].toInt(&ok);
    if (!ok || parts[4].isEmpty())
        return std::nullopt;
    for (QChar c : parts[4]) {
        if (!c.isDigit())
            return std::nullopt;
    }
    result.funcTag = parts[4].toString();
    for (QStringView pair : parts[6].split(u'_', Qt::SkipEmptyParts)) {
        const qsizetype hyphen = pair.indexOf(u'-');
        if (hyphen <= 0)
            return std::nullopt;
        const QStringView value = pair.sliced(hyphen + 1);
        const qlonglong number = value.toLongLong(&ok);
        result.params.insert(pair.first(hyphen).toString(),
                             ok ? QJsonValue(double(number)) : QJsonValue(value.toString()));
    }
    return result;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray serializeResponse(const Reply& reply, bool keepAlive, bool headRequest)
{
    QByteArray out;
    out += "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (!keepAlive)
        out += "Connection: close\r\n";
    for (const Header& header : reply.headers) {
        // A scripted header must not be able to split the response.
        if (!isToken(header.name) || header.value.contains('\r') || header.value.contains('\n'))
            continue;
        out += header.name + ": " + header.value + "\r\n";
    }
    out += "\r\n";
    if (!headRequest)
        out += reply.body;
    return out;
}

QByteArray findHeader(const QList<Header>& headers, QByteArrayView name)
{
    for (const Header& header : headers) {
        if (QByteArrayView(header.name).compare(name, Qt::CaseInsensitive) == 0)
            return header.value.isNull() ? QByteArray("") : header.value;
    }
    return {};
}

} // namespace luvo::devserver
