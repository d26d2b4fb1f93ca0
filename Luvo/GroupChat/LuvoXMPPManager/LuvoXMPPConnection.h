// The stream to the chat host and its login, one for the group chat's services: it logs in with the
// user's id and login token, keeps the connection up (reconnecting after faults, never after a
// sign-in elsewhere), answers the server's pings, and carries the one request call (sendIq):
// every request waits for its answer or 30 s, and its answer goes to the object that asked while
// that object lives. What the server sends besides answers goes to the listeners.
//
// The application makes one and hands it to the services; a test makes its own. Main thread only.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPRequest.h"

#include "platform/xmpp/xmpp_id_tracker.h"
#include "platform/xmpp/xmpp_reconnect.h"
#include "platform/xmpp/xmpp_stream.h"

#include <QObject>

#include <vector>

// Posted on the main thread when the chat host ends the stream because the account signed in
// elsewhere; the stream stays down until the next login. The application shell tells the user.
inline constexpr const char* kXMPPSignInConflictNotification = "LuvoXMPPSignInConflictNotification";

// What a service hears of the stream, on the main thread as it happens. All optional.
class LuvoXMPPConnectionListener {
public:
    virtual ~LuvoXMPPConnectionListener() = default;
    // A new login starts, or a connected stream signs out: what the last login learnt is void.
    virtual void connectionWillStartOver() {}
    // The chat host accepted the login.
    virtual void connectionDidLogin() {}
    // The user should hear that the host cannot be reached: a send found the stream down, or
    // connections keep ending soon after they start.
    virtual void connectionIsUnreachable() {}
    // Stanzas of the logged-in stream other than the answers to requests and the pings.
    virtual void connectionDidReceiveMessage(const XmlElementPtr&) {}
    virtual void connectionDidReceivePresence(const XmlElementPtr&) {}
    virtual void connectionDidFailToSendMessage(const XmlElementPtr&) {}
};

class LuvoXMPPConnection : public QObject, private XmppStreamDelegate {
    Q_OBJECT
public:
    // A request without an answer by then fails (code 504); the screens keep no time-out of their own.
    static constexpr qint64 kRequestTimeoutMs = 30'000;
    static constexpr const char* kResource = "iOS";
    // Connections ended by faults in a row (none lasting a minute) before the listeners are told.
    static constexpr int kFaultsBeforeReport = 3;

    LuvoXMPPConnection();
    ~LuvoXMPPConnection() override;

    // Listeners are not owned; one removes itself before it goes.
    void addListener(LuvoXMPPConnectionListener* listener);
    void removeListener(LuvoXMPPConnectionListener* listener);

    // Forgets every pending request and, with an id and a token, starts a new stream for them.
    void login(int userId, const QString& token);
    // A new login with the last id and token, unless the stream is connected.
    void reconnect();
    // Ends the stream (and any reconnection); a connected stream first forgets its requests and
    // tells the listeners it starts over.
    void signOut();

    bool isConnected() const { return xmppStream_.isConnected(); }
    // Neither connected nor connecting: signed out, or between reconnection attempts.
    bool isDisconnected() const { return xmppStream_.isDisconnected(); }
    // How many connections were started (logins and reconnections).
    int connectCount() const { return connects_; }
    int userId() const { return userid_; }
    XmppJID myJID() const;
    // A new <iq> of `type` with a fresh id, to `to` (none when empty), from this user's full
    // address unless `withFrom` is false.
    XmlElementPtr iq(const QString& type, const QString& to, bool withFrom = true) const;
    XmppStream* xmppStream() { return &xmppStream_; }

    // Sends on the connected stream; while down, tells the listeners the host is unreachable and
    // starts a login (unless a sign-in elsewhere ended the stream) and returns false.
    bool sendElement(const XmlElementPtr& element);
    bool sendElement(const QString& rawXml); // sent as its UTF-8 bytes, unparsed

    // The one request call (LuvoXMPPRequest.h): `request` is an <iq> with its id; `onResult` gets a
    // type="result" answer, `onFailure` any other or none within kRequestTimeoutMs; neither runs
    // once `owner` (not null) is gone.
    void sendIq(QObject* owner, const XmlElementPtr& request, LuvoXMPPRequest::ReplyHandler onResult,
                LuvoXMPPRequest::FailureHandler onFailure = {});
    // The same for a request written as text, with the id it carries.
    void sendIq(QObject* owner, const QString& elementId, const QString& rawXml, LuvoXMPPRequest::ReplyHandler onResult,
                LuvoXMPPRequest::FailureHandler onFailure = {});
    // A stanza answered by another kind (an enter's presence): `onReply` gets the answer under its
    // id, or null after kRequestTimeoutMs, while `owner` lives.
    void sendTracked(QObject* owner, const QString& elementId, const XmlElementPtr& stanza,
                     LuvoXMPPRequest::ReplyHandler onReply);
    // Hands a stanza to the request waiting under its id; false when none waits.
    bool deliverReply(const XmlElementPtr& stanza);
    // Pending requests (for the screens' "busy" checks and tests).
    int pendingRequestCount() const { return responseTracker_.count(); }

private:
    void xmppStreamDidConnect(XmppStream*) override;
    void xmppStreamDidDisconnectWithError(XmppStream*, const QString& error) override;
    void xmppStreamDidReceiveError(XmppStream*, const XmlElementPtr& error) override;
    bool xmppStreamDidReceiveIQ(XmppStream*, const XmlElementPtr& iq) override;
    void xmppStreamDidReceiveMessage(XmppStream*, const XmlElementPtr& message) override;
    void xmppStreamDidReceivePresence(XmppStream*, const XmlElementPtr& presence) override;
    void xmppStreamDidFailToSendMessage(XmppStream*, const XmlElementPtr& message, const QString&) override;

    void connectStream();
    void endStream();
    bool answerPing(const XmlElementPtr& ping);
    void trackReply(QObject* owner, const QString& elementId, LuvoXMPPRequest::ReplyHandler onReply);
    // Calls `f` on each listener registered now that is still registered when its turn comes.
    template <class F>
    void tell(F&& f)
    {
        const std::vector<LuvoXMPPConnectionListener*> now = listeners_;
        for (LuvoXMPPConnectionListener* l : now) {
            if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
                f(l);
        }
    }

    XmppStream xmppStream_;
    XmppReconnect xmppReconnect_;
    XmppIDTracker responseTracker_;
    std::vector<LuvoXMPPConnectionListener*> listeners_;
    bool attached_ = false;
    int userid_ = 0;
    QString credential_;
    bool bSkipReconnect_ = false;
    int connects_ = 0;
};
