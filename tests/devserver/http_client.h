// Small HTTP and WebSocket clients for the devserver tests: a raw socket client that sends
// exact bytes (for malformed input) and helpers around QNetworkAccessManager and QWebSocket.
#pragma once

#include "devserver/devserver.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>

#include <initializer_list>

struct RawResponse {
    int status = 0;
    QList<luvo::devserver::Header> headers;
    QByteArray body;
    QJsonObject json; // the body as a JSON object, when it is one

    QByteArray header(QByteArrayView name) const;
    int tagCode() const { return json.value(QLatin1String("TagCode")).toInt(-1); }
};

struct RawExchange {
    QList<RawResponse> responses; // interim "100 Continue" responses included
    bool closedByServer = false;
};

// Opens a connection to 127.0.0.1:port, writes `bytes` and reads until `responses` complete
// responses arrived or the server closed the connection.
RawExchange exchangeRaw(quint16 port, const QByteArray& bytes, int responses = 1);

// One request through QNetworkAccessManager: POST when body is not null, else GET.
struct HttpResult {
    int status = 0;      // 0 when the exchange failed
    bool failed = false; // transport failure (no HTTP reply)
    QByteArray body;
    QJsonObject json;
};
HttpResult httpRequest(const QUrl& url, const QByteArray& body = QByteArray(),
                       const QList<QPair<QByteArray, QByteArray>>& headers = {});

// A form body with one field "parameter" holding the JSON text, percent-escaped.
QByteArray parameterForm(const QJsonObject& parameter);

// A call of the account server's at `entrance`, signed ("sv" over the other fields) as the
// application signs it.
QJsonObject signedCallAt(const QUrl& entrance, QJsonObject parameter);
// The seed account's id and token, {"userId", "token"}, from a login by name and password at
// `entrance`: luvo-devserver gives every account a random token of its own.
QJsonObject signIn(const QUrl& entrance, const QString& name, const QString& password);

// A store receipt for the transaction, signed with the devserver's default receipt key, as the
// store signs a purchase's receipt.
QString signedStoreReceipt(const QString& transactionId, const QString& productId);

// A room socket as the application holds one: opened at construction (connected() says whether it
// is), the frames it sent and received, in order.
class RoomClient {
public:
    explicit RoomClient(const QUrl& room);
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void send(const QJsonObject& frame);
    // The frames received so far; those of one MsgTag.
    const QList<QJsonObject>& received() const { return received_; }
    // The same, as the server sent them.
    const QStringList& texts() const { return texts_; }
    QList<QJsonObject> received(int msgTag) const;
    // Waits until a frame of one of `msgTags` is among those received after the first `after` (when
    // negative: after those received before the last send); answers the first, or an empty object
    // when none came before the socket closed or the wait ran out.
    QJsonObject waitFor(std::initializer_list<int> msgTags, qsizetype after = -1, int timeoutMs = 5000);
    // Waits until the server closed the socket.
    bool waitClosed();

private:
    QWebSocket socket_;
    QList<QJsonObject> received_;
    QStringList texts_;
    qsizetype mark_ = 0; // received_.size() when the last frame was sent
};
