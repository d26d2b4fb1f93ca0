/*
 * Joins two sockets: the library's bytes collect in toServer_ until the server side can take them,
 * and the server's bytes go through the gate before they are written to the library. The flags
 * handshaking_ and failed_ steer both directions: the first holds the library's bytes back, the
 * second stops all traffic and turns a polite close into an abort.
 */
#include "platform/xmpp/xmpp_relay.h"

#include <QSslConfiguration>

XmppRelay::XmppRelay(Options options) : options_(std::move(options)), gate_(options_.maxDepth, options_.maxStanzaBytes)
{
    connect(&server_, &QTcpServer::newConnection, this, &XmppRelay::accept);
    connect(&upstream_, &QSslSocket::connected, this, &XmppRelay::flushToServer);
    connect(&upstream_, &QSslSocket::encrypted, this, [this] {
        handshaking_ = false;
        flushToServer();
    });
    connect(&upstream_, &QSslSocket::readyRead, this, &XmppRelay::fromServer);
    connect(&upstream_, &QSslSocket::disconnected, this, &XmppRelay::closeBoth);
    connect(&upstream_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (handshaking_)
            closeWithError(QStringLiteral("TLS failed: %1").arg(upstream_.errorString()));
        else
            closeBoth();
    });
    if (options_.tls) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        if (!options_.caFile.isEmpty())
            configuration.addCaCertificates(options_.caFile);
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        upstream_.setSslConfiguration(configuration);
        upstream_.setPeerVerifyName(options_.peerName);
    }
    // Port 0 lets the system pick a free one. Without a listener the server is not contacted at
    // all.
    if (!server_.listen(QHostAddress::LocalHost, 0))
        return;
    upstream_.connectToHost(options_.host, options_.port); // plain until the server's <proceed/>
}

XmppRelay::~XmppRelay()
{
    shutDown();
}

void XmppRelay::shutDown()
{
    // Set first, so that closeBoth() aborts instead of closing politely and closeWithError() stays
    // silent from here on.
    failed_ = true;
    closeBoth();
}

void XmppRelay::accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        if (client_ || failed_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        server_.close();
        client_ = socket;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &XmppRelay::fromClient);
        connect(socket, &QTcpSocket::disconnected, this, &XmppRelay::closeBoth);
        // Bytes may have arrived before readyRead was connected, and no signal would announce
        // those again.
        fromClient();
    }
}

void XmppRelay::fromClient()
{
    if (!client_)
        return;
    toServer_ += client_->readAll();
    flushToServer();
}

void XmppRelay::flushToServer()
{
    // Called on new bytes, on connect and after the handshake; whichever comes last finds the
    // conditions met and sends the whole backlog.
    if (failed_ || handshaking_ || toServer_.isEmpty() || upstream_.state() != QAbstractSocket::ConnectedState)
        return;
    upstream_.write(toServer_);
    toServer_.clear();
}

void XmppRelay::fromServer()
{
    const QByteArray data = upstream_.readAll();
    const char* at = data.constData();
    size_t left = size_t(data.size());
    while (left > 0 && !failed_) {
        if (!client_) {
            closeWithError(QStringLiteral("the server spoke first"));
            return;
        }
        // The gate stops after each stanza's last byte, so a <proceed/> is acted on here before a
        // byte behind it is looked at.
        const size_t used = gate_.feed(at, left);
        if (gate_.verdict() != XmppStanzaGate::Verdict::Pass) {
            closeWithError(QString::fromLatin1(XmppStanzaGate::describe(gate_.verdict())));
            return;
        }
        client_->write(at, qint64(used));
        at += used;
        left -= used;
        // The isEncrypted() test keeps a later stanza named "proceed", sent over TLS, from
        // starting a second handshake.
        if (gate_.stanzaEnded() && options_.tls && !handshaking_ && !upstream_.isEncrypted() &&
            gate_.stanzaName() == "proceed") {
            // The handshake follows at once: plain bytes after <proceed/> are not the server's.
            if (left > 0) {
                closeWithError(QStringLiteral("data after the TLS proceed"));
                return;
            }
            // The library has been handed <proceed/> and will open a new stream; this flag keeps
            // those bytes from leaving in plain text. The gate starts over because the server's
            // side begins a new stream too.
            handshaking_ = true;
            gate_.reset();
            upstream_.startClientEncryption();
        }
    }
}

void XmppRelay::closeWithError(const QString& error)
{
    if (failed_)
        return;
    failed_ = true;
    closeBoth();
    if (fault)
        fault(error);
}

void XmppRelay::closeBoth()
{
    server_.close();
    if (client_) {
        // Signals are cut before the sockets close, or their disconnected signal would lead back
        // into this method.
        client_->disconnect(this);
        // What the server said last (a stream error, its closing tag) still reaches the library,
        // unless the stream is refused.
        if (failed_)
            client_->abort();
        else
            client_->disconnectFromHost();
    }
    upstream_.disconnect(this);
    if (failed_)
        upstream_.abort();
    else
        upstream_.disconnectFromHost();
}
