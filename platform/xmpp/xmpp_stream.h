// An XMPP client stream over TCP (libstrophe underneath), with its stream negotiation left to the
// owner: once the server's stream features have arrived (after STARTTLS when TLS is asked for) the
// stream counts as connected and the owner logs in with whatever it likes.
//
// One worker thread owns the libstrophe context and connection; the main thread talks to it through
// a command queue, and everything the worker learns (connected, each received stanza as text,
// disconnected, stream errors) comes back on the main queue, where it is parsed and handed to the
// delegates. The library connects through an XmppRelay on loopback, which does TLS and refuses a
// stanza deeper than XmlElement::kMaxDepth or larger than XmlElement::kMaxTextBytes before the
// library builds it: the connection then ends with that error, as it does on XML the library
// cannot parse ("malformed stream"). Main thread only.
#pragma once

#include "platform/xmpp/xml_element.h"
#include "platform/xmpp/xmpp_jid.h"

#include <QObject>

#include <memory>

class XmppRelay;
class XmppStream;

class XmppStreamDelegate {
public:
    virtual ~XmppStreamDelegate() = default;
    virtual void xmppStreamDidConnect(XmppStream*) {}
    // `error` is empty for a disconnect the owner asked for.
    virtual void xmppStreamDidDisconnectWithError(XmppStream*, const QString& /*error*/) {}
    virtual void xmppStreamDidReceiveError(XmppStream*, const XmlElementPtr&) {}
    // Answers whether the IQ was handled.
    virtual bool xmppStreamDidReceiveIQ(XmppStream*, const XmlElementPtr&) { return false; }
    virtual void xmppStreamDidReceiveMessage(XmppStream*, const XmlElementPtr&) {}
    virtual void xmppStreamDidReceivePresence(XmppStream*, const XmlElementPtr&) {}
    virtual void xmppStreamDidFailToSendMessage(XmppStream*, const XmlElementPtr&, const QString&) {}
    virtual void xmppStreamDidFailToSendIQ(XmppStream*, const XmlElementPtr&, const QString&) {}
    virtual void xmppStreamDidFailToSendPresence(XmppStream*, const XmlElementPtr&, const QString&) {}
    // A stanza was written to the connection, as these bytes; heard in the order of writing.
    virtual void xmppStreamDidSend(XmppStream*, const QByteArray& /*text*/) {}
};

class XmppStream : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 5222;

    XmppStream();
    ~XmppStream() override;

    void setMyJID(const XmppJID& jid) { myJID_ = jid; }
    const XmppJID& myJID() const { return myJID_; }
    // The address to connect to; the domain of myJID() names the service.
    void setHostName(const QString& host) { hostName_ = host; }
    void setHostPort(quint16 port) { hostPort_ = port; }
    // STARTTLS before the stream counts as connected, with the server's certificate checked
    // against the system's trusted authorities (`caFile` adds one).
    void setRequireTls(bool required, const QString& caFile = {});

    // Starts connecting. False (with `error` set) when it cannot start: already connecting or
    // connected, or no address. Connecting that has not finished after `timeoutMs` of the
    // platform clock is given up with the error "timeout".
    bool connectWithTimeout(qint64 timeoutMs, QString* error = nullptr);
    void disconnect();
    bool isConnected() const { return state_ == State::Connected; }
    bool isConnecting() const { return state_ == State::Connecting; }
    bool isDisconnected() const { return state_ == State::Disconnected; }
    // Connected over TLS (STARTTLS done, certificate accepted).
    bool isSecure() const { return isConnected() && secure_; }

    // Sends when connected; otherwise the delegates hear of the failed send.
    void sendElement(const XmlElementPtr& element);
    // Sends the UTF-8 bytes as they are, unparsed (the caller has escaped what it put in).
    void sendRaw(const QByteArray& text);

    static QString generateUUID();

    void addDelegate(XmppStreamDelegate* delegate);
    void removeDelegate(XmppStreamDelegate* delegate);

private:
    enum class State { Disconnected, Connecting, Connected };
    struct Worker;
    void onConnected(quint64 generation, bool secure);
    void onStanza(quint64 generation, const QByteArray& text);
    void onDisconnected(quint64 generation, const QString& error, const QByteArray& streamError);
    void onSendFailed(quint64 generation, const QByteArray& text);
    void onSent(quint64 generation, const QByteArray& text);
    void onStreamError(quint64 generation, const QByteArray& text);
    void endConnection(const QString& error);
    void closeRelay();
    template <class F>
    void notify(F&& f);

    XmppJID myJID_;
    QString hostName_;
    quint16 hostPort_ = kDefaultPort;
    bool requireTls_ = false;
    bool secure_ = false;
    QString caFile_;
    State state_ = State::Disconnected;
    quint64 generation_ = 0;
    quint64 streamErrorGeneration_ = 0;
    std::vector<XmppStreamDelegate*> delegates_;
    std::shared_ptr<Worker> worker_;
    XmppRelay* relay_ = nullptr; // this connection's, a child of the stream
};
