// HTTP/1.1 message pieces: request heads, URL-encoded forms, cached-list paths and responses.
// Pure functions over bytes; nothing here touches a socket.
#pragma once

#include "devserver/devserver.h"

#include <optional>

namespace luvo::devserver {

struct RequestHead {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QList<Header> headers;
};

// Parses the request line and the header lines (the head without its closing blank line).
// Returns nothing and sets *error for anything malformed: a request line that is not
// "METHOD /target HTTP/1.x", control bytes in the target, folded or nameless header lines.
std::optional<RequestHead> parseRequestHead(QByteArrayView head, QString* error);

// Decodes application/x-www-form-urlencoded text strictly: '+' is a space, '%' must be
// followed by two hexadecimal digits, and decoded names and values must be UTF-8.
// Empty text gives no fields; "a" gives the field a with an empty value.
bool decodeForm(QByteArrayView text, QList<FormField>* fields, QString* error);

// A cached-list path after "/CDN/output": "/M/<list>/I/<FuncTag>/P/<pairs>/json.js", the pairs
// "name-value" joined by underscores. Decimal values become JSON numbers, others texts.
struct CachedListPath {
    int listNumber = 0;
    QString funcTag;
    QJsonObject params;
};
std::optional<CachedListPath> parseCachedListPath(QStringView path);

// The whole response: status line, Content-Type, Content-Length, "Connection: close" when the
// connection ends after it, the reply's own headers, the body (left out for HEAD).
QByteArray serializeResponse(const Reply& reply, bool keepAlive, bool headRequest);
QByteArray reasonPhrase(int status);

// First value of a header, compared without regard to case; null when absent.
QByteArray findHeader(const QList<Header>& headers, QByteArrayView name);

} // namespace luvo::devserver
