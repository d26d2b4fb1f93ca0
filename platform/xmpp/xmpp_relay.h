// Stands between the XMPP client library and the server, on loopback: the library connects to
// listenPort() and every byte the server sends passes an XmppStanzaGate first, so a stanza too deep
// or too large (which would exhaust the library's stack or memory as it builds and prints it) is
// refused before the library sees any of it: both connections close and fault() is heard.
//
// TLS is done here, not in the library: when TLS is asked for, the server's <proceed/> switches the
// server side to TLS (the certificate checked against the system's authorities and `caFile`, for
// the name `peerName`) and the library's side stays plain loopback. Bytes the library writes
// meanwhile wait for the handshake. The library's connection is the first accepted; the listener
// then closes. Main thread only.
#pragma once

#include "platform/xmpp/xmpp_stanza_gate.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>

#include <functional>

class XmppRelay : public QObject {
public:
    struct Options {
        QString host;
        quint16 port = 0;
        bool tls = false;
        QString caFile;
        QString peerName;
        int maxDepth = 64;
        size_t maxStanzaBytes = 1 << 20;
    };

    explicit XmppRelay(Options options);
    ~XmppRelay() override;

    // 0 when it could not listen.
    quint16 listenPort() const { return server_.serverPort(); }
    bool isEncrypted() const { return upstream_.isEncrypted(); }
    // Closes both connections at once, without a word.
    void shutDown();
    // Heard once, for a refused stanza or a TLS failure; both connections are closed by then.
    std::function<void(const QString& error)> fault;

private:
    void accept();
    void fromClient();
    void fromServer();
    void flushToServer();
    void closeWithError(const QString& error);
    void closeBoth();

    Options options_;
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    QSslSocket upstream_;
    XmppStanzaGate gate_;
    QByteArray toServer_; // written by the library before the server side can take it
    bool handshaking_ = false;
    bool failed_ = false;
};
