/*
 * Sends test traffic to a devserver and collects the answers, over a bare TCP socket,
 * QNetworkAccessManager or QWebSocket. Each client starts its work asynchronously and then waits
 * in runUntil for a reply, a close or a time limit, so callers can use the results as if the calls
 * blocked. Account calls build on each other: the login parameters are signed, put into a form
 * body, posted, and the JSON of the reply is returned. The room client keeps its incoming frames
 * in lists that its waits search from a remembered position.
 */
#include "tests/devserver/http_client.h"

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/core/http_message.h"
#include "tests/support/luvo_test.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

#include <algorithm>

namespace {

QJsonObject jsonObject(const QByteArray& body)
{
    // Text that is not JSON, or whose top level is not an object, gives an empty object, so later
    // lookups fall back to their defaults.
    return QJsonDocument::fromJson(body).object();
}

// Takes one complete response off the front of `buffer`; false when it is not all there yet.
bool takeResponse(QByteArray& buffer, RawResponse* response)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // Splitting at the line feed leaves a carriage return on each line but the last; the trimming
    // below removes it.
    const QList<QByteArray> lines = buffer.first(end).split('\n');
    RawResponse parsed;
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    // "HTTP/1.1 200 OK" splits into three parts, and part 1 gives 200. A missing or non-numeric
    // part gives 0.
    parsed.status = statusLine.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        parsed.headers.append({lines[i].first(colon), lines[i].sliced(colon + 1).trimmed()});
    }
    // An interim 1xx response has no body, so the next response starts right after its blank line.
    const qsizetype length = parsed.status < 200 ? 0 : parsed.header("Content-Length").toLongLong();
    // With the head ending at 40 and a length of 10, 54 bytes are needed. Nothing has been removed
    // yet, so the caller can try again once more bytes arrive.
    if (buffer.size() < end + 4 + length)
        return false;
    parsed.body = buffer.sliced(end + 4, length);
    parsed.json = jsonObject(parsed.body);
    buffer.remove(0, end + 4 + length);
    *response = parsed;
    return true;
}

} // namespace

QByteArray RawResponse::header(QByteArrayView name) const
{
    return luvo::devserver::findHeader(headers, name);
}

RawExchange exchangeRaw(quint16 port, const QByteArray& bytes, int responses)
{
    RawExchange exchange;
    QTcpSocket socket;
    QByteArray buffer;
    // One read may bring part of a response or several at once, so the buffer outlives the handler
    // and is drained in a loop.
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        buffer += socket.readAll();
        RawResponse response;
        while (takeResponse(buffer, &response))
            exchange.responses.append(response);
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { exchange.closedByServer = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(bytes);
    // The wait can end with fewer responses than asked for, after a close or 10 seconds, so
    // callers must check the count.
    runUntil([&] { return exchange.responses.size() >= responses || exchange.closedByServer; }, 10'000);
    socket.disconnect(); // our own close on the way out is not the server's
    return exchange;
}

HttpResult httpRequest(const QUrl& url, const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // Null and empty differ here: a null body sends a GET, while an empty one that is not null
    // sends a POST with no content.
    if (!body.isNull() && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = body.isNull() ? manager.get(request) : manager.post(request, body);
    runUntil([&] { return reply->isFinished(); }, 10'000);
    HttpResult result;
    // An HTTP error such as 404 still has a status and does not count as failed; only a reply
    // without any status does.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.failed = result.status == 0;
    result.body = reply->readAll();
    result.json = jsonObject(result.body);
    delete reply;
    return result;
}

// Escaping keeps characters such as & and + in the JSON from being read as form syntax: {"a":1}
// becomes parameter=%7B%22a%22%3A1%7D.
QByteArray parameterForm(const QJsonObject& parameter)
{
    return "parameter=" + QJsonDocument(parameter).toJson(QJsonDocument::Compact).toPercentEncoding();
}

QJsonObject signedCallAt(const QUrl& entrance, QJsonObject parameter)
{
    const luvo::devserver::AccountService keys; // the seed's encoder settings
    // The keys come sorted by case, so "Zone" would precede "up"; the signed text needs them
    // ordered without regard to case.
    QStringList names = parameter.keys();
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
    QString text;
    for (const QString& name : names) {
        const QJsonValue v = parameter.value(name);
        // Pairs are joined with nothing between them, and numbers are written as integers:
        // {"b":"x","A":7} gives "A:7b:x".
        text += name + u':' + (v.isString() ? v.toString() : QString::number(qint64(v.toDouble())));
    }
    // Added only after the text is complete, so the signature does not cover itself.
    parameter.insert(QStringLiteral("sv"), keys.sign(text));
    return httpRequest(entrance, parameterForm(parameter)).json;
}

QJsonObject signIn(const QUrl& entrance, const QString& name, const QString& password)
{
    const luvo::devserver::AccountService keys;
    // Both values go into one arg() call, so a "%2" inside the name is not replaced by the
    // password.
    const QJsonObject reply =
        signedCallAt(entrance, {{"FuncTag", luvo::devserver::kFuncAccountLogin},
                                {"up", keys.scramble(QStringLiteral("u=%1&p=%2").arg(name, password))}});
    return {{"userId", reply.value(QLatin1String("userId"))}, {"token", reply.value(QLatin1String("token"))}};
}

QString signedStoreReceipt(const QString& transactionId, const QString& productId)
{
    // The same string goes into the signed text and the purchase_date_ms field; if they differed,
    // the signature would not match the receipt.
    const QString date = QStringLiteral("1765700000000");
    const QByteArray signature =
        QMessageAuthenticationCode::hash((transactionId + u'\n' + productId + u'\n' + date).toUtf8(),
                                         QByteArray(luvo::devserver::kDefaultReceiptKey), QCryptographicHash::Sha256)
            .toHex();
    const QJsonObject fields{{"transaction_id", transactionId},
                             {"product_id", productId},
                             {"purchase_date_ms", date},
                             {"signature", QString::fromLatin1(signature)}};
    return QString::fromLatin1(QJsonDocument(fields).toJson(QJsonDocument::Compact).toBase64());
}

RoomClient::RoomClient(const QUrl& room)
{
    // Connected before the socket opens, so no early frame is missed. Both lists grow together, so
    // an index means the same frame in each, even when its text is not a JSON object.
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
        texts_ << text;
        received_ << jsonObject(text.toUtf8());
    });
    socket_.open(room);
    runUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
}

void RoomClient::send(const QJsonObject& frame)
{
    // Taken before sending, so the reply always lies at or after it: with 3 frames received, a
    // following waitFor starts at index 3.
    mark_ = received_.size();
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

QList<QJsonObject> RoomClient::received(int msgTag) const
{
    QList<QJsonObject> tagged;
    for (const QJsonObject& frame : received_) {
        if (frame.value(QLatin1String("MsgTag")).toInt() == msgTag)
            tagged << frame;
    }
    return tagged;
}

QJsonObject RoomClient::waitFor(std::initializer_list<int> msgTags, qsizetype after, int timeoutMs)
{
    // Passing 0 searches every frame since the connection opened.
    const qsizetype from = after < 0 ? mark_ : after;
    QJsonObject found;
    runUntil(
        [&] {
            // Frames already received are found too, and the earliest match wins whatever the
            // order of msgTags.
            for (qsizetype i = from; i < received_.size(); ++i) {
                if (std::find(msgTags.begin(), msgTags.end(), received_[i].value(QLatin1String("MsgTag")).toInt()) !=
                    msgTags.end()) {
                    found = received_[i];
                    return true;
                }
            }
            // Checked after the scan, so a frame that arrived just before the close is still
            // returned.
            return socket_.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    return found;
}

bool RoomClient::waitClosed()
{
    // A socket that failed to open is in this state as well, so check connected() beforehand.
    return runUntil([this] { return socket_.state() == QAbstractSocket::UnconnectedState; });
}
