// One client TCP connection speaking HTTP/1.1: reads requests with bounded buffers, answers
// "100 Continue", waits out reply delays, keeps the connection alive between requests and
// hands WebSocket upgrade requests over untouched. Lives on the server's thread.
#pragma once

#include "devserver/devserver.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace luvo::devserver {

struct HttpConnectionHooks {
    // Routes a complete request (recording it) and answers the reply to send.
    std::function<Reply(Request&)> route;
    // Records a request that was refused before it could be routed.
    std::function<void(Request&)> recordRejected;
    // Offered every WebSocket upgrade request with its socket still holding the whole
    // handshake. Returns true when it took the socket; otherwise *refusal is answered.
    std::function<bool(QTcpSocket*, Request&, Reply* refusal)> upgrade;
};

class HttpConnection : public QObject {
    Q_OBJECT
public:
    // Takes ownership of the socket.
    HttpConnection(QTcpSocket* socket, const DevServerOptions& limits, HttpConnectionHooks hooks, QObject* parent);
    ~HttpConnection() override;

    void abort();

private:
    enum class Phase { Head, Body, AwaitingReply, Draining, Closing };

    void process();
    bool readHead();
    bool upgrade(qsizetype headEnd);
    void readBody();
    void dispatch();
    void send(const Reply& reply);
    void reject(int status, int tagCode, const QString& message, qsizetype drainBytes = 0);
    void closeWhenWritten();

    QPointer<QTcpSocket> socket_;
    DevServerOptions limits_;
    HttpConnectionHooks hooks_;
    Phase phase_ = Phase::Head;
    Request current_;
    qsizetype bodyRemaining_ = 0;
    qsizetype drainRemaining_ = 0;
    bool keepAlive_ = true;
    QTimer replyTimer_;
    QTimer idleTimer_;
    Reply pendingReply_;
};

} // namespace luvo::devserver
