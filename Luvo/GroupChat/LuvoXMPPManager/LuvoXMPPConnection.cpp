#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPConnection.h"

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPHelper.h"

#include "platform/diagnostics.h"
#include "platform/notification_center.h"
#include "platform/settings.h"

#include <QPointer>

#include <algorithm>

namespace {

const QString kStreamsNamespace = QStringLiteral("urn:ietf:params:xml:ns:xmpp-streams");

} // namespace

LuvoXMPPConnection::LuvoXMPPConnection() = default;

LuvoXMPPConnection::~LuvoXMPPConnection()
{
    xmppReconnect_.deactivate();
    xmppStream_.removeDelegate(this);
}

void LuvoXMPPConnection::addListener(LuvoXMPPConnectionListener* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void LuvoXMPPConnection::removeListener(LuvoXMPPConnectionListener* listener)
{
    std::erase(listeners_, listener);
}

XmppJID LuvoXMPPConnection::myJID() const
{
    return XmppJID(QString::number(userid_), LuvoXMPPHelper::host(), QString::fromLatin1(kResource));
}

XmlElementPtr LuvoXMPPConnection::iq(const QString& type, const QString& to, bool withFrom) const
{
    auto e = XmlElement::element(QStringLiteral("iq"));
    e->addAttribute(QStringLiteral("type"), type);
    e->addAttribute(QStringLiteral("id"), XmppStream::generateUUID());
    if (!to.isEmpty())
        e->addAttribute(QStringLiteral("to"), to);
    if (withFrom)
        e->addAttribute(QStringLiteral("from"), myJID().full());
    return e;
}

// ---- Login, connection, sign-out --------------------------------------------------------------------

void LuvoXMPPConnection::login(int userId, const QString& token)
{
    responseTracker_.removeAllIDs();
    if (userId <= 0 || token.isEmpty())
        return;
    tell([](LuvoXMPPConnectionListener* l) { l->connectionWillStartOver(); });
    endStream();
    userid_ = userId;
    credential_ = token;
    connectStream();
}

// Detaches from the stream and ends it, so that a new login always starts a new stream (a stream
// still connected for another login would otherwise keep that login).
void LuvoXMPPConnection::endStream()
{
    if (attached_) {
        xmppStream_.removeDelegate(this);
        attached_ = false;
    }
    xmppReconnect_.deactivate();
    xmppStream_.disconnect();
}

void LuvoXMPPConnection::connectStream()
{
    if (!xmppStream_.isDisconnected() || userid_ < 1 || credential_.isEmpty())
        return;
    xmppReconnect_.activate(&xmppStream_);
    xmppStream_.setMyJID(myJID());
    const QString address = Settings::xmppHost();
    xmppStream_.setHostName(address.isEmpty() ? LuvoXMPPHelper::host() : address);
    const int port = Settings::xmppPort();
    xmppStream_.setHostPort(port > 0 ? quint16(port) : XmppStream::kDefaultPort);
    xmppStream_.setRequireTls(Settings::integer(QStringLiteral("xmpp_tls")) != 0,
                              Settings::string(QStringLiteral("xmpp_tls_ca_file")));
    if (!attached_) {
        xmppStream_.addDelegate(this);
        attached_ = true;
    }
    ++connects_;
    QString error;
    if (!xmppStream_.connectWithTimeout(kRequestTimeoutMs, &error))
        LUVO_LOG(QStringLiteral("Connect Error: %1").arg(error));
}

void LuvoXMPPConnection::reconnect()
{
    if (xmppStream_.isConnected()) {
        LUVO_LOG(QStringLiteral("XMPP Stream is connected."));
        return;
    }
    LUVO_LOG(QStringLiteral("XMPP Stream is not connected, relogin."));
    login(userid_, credential_);
}

void LuvoXMPPConnection::signOut()
{
    if (!xmppStream_.isConnected()) {
        // Nothing to say goodbye on, but a connection under way or a pending reconnection must not
        // bring the signed-out user back.
        endStream();
        return;
    }
    responseTracker_.removeAllIDs();
    tell([](LuvoXMPPConnectionListener* l) { l->connectionWillStartOver(); });
    endStream();
}

void LuvoXMPPConnection::xmppStreamDidConnect(XmppStream*)
{
    auto login = iq(QStringLiteral("set"), {}, false);
    auto query = XmlElement::element(QStringLiteral("query"), QStringLiteral("jabber:iq:auth"));
    const QList<QPair<QString, QString>> fields = {{QStringLiteral("username"), myJID().user()},
                                                   {QStringLiteral("password"), credential_},
                                                   {QStringLiteral("resource"), QString::fromLatin1(kResource)},
                                                   {QStringLiteral("version"), QStringLiteral("1.3")}};
    for (const auto& [name, value] : fields) {
        auto field = XmlElement::element(name);
        field->setStringValue(value);
        query->addChild(field);
    }
    login->addChild(query);
    sendIq(this, login, [this](const XmlElementPtr&) {
        bSkipReconnect_ = false;
        tell([](LuvoXMPPConnectionListener* l) { l->connectionDidLogin(); });
    });
}

// ---- Send path and the request call -----------------------------------------------------------------

bool LuvoXMPPConnection::sendElement(const XmlElementPtr& element)
{
    return element && sendElement(QString::fromUtf8(element->XMLString()));
}

bool LuvoXMPPConnection::sendElement(const QString& rawXml)
{
    if (xmppStream_.isConnected()) {
        xmppStream_.sendRaw(rawXml.toUtf8());
        return true;
    }
    tell([](LuvoXMPPConnectionListener* l) { l->connectionIsUnreachable(); });
    if (bSkipReconnect_)
        return false;
    // While the reconnection runs its delays (or a connection is under way), a send does not start
    // a login of its own.
    if (!xmppReconnect_.isActive())
        reconnect();
    else if (xmppStream_.isDisconnected())
        xmppReconnect_.manualStart();
    return false;
}

void LuvoXMPPConnection::trackReply(QObject* owner, const QString& elementId, LuvoXMPPRequest::ReplyHandler onReply)
{
    Q_ASSERT(owner);
    QPointer<QObject> guard(owner);
    responseTracker_.addID(
        elementId, std::make_shared<XmppBasicTrackingInfo>(
                       [guard, onReply = std::move(onReply)](const XmlElementPtr& reply, const XmppTrackingInfoPtr&) {
                           if (guard)
                               onReply(reply);
                       },
                       kRequestTimeoutMs));
}

// Sent first and tracked after: a send that finds the stream down starts a new login, which forgets
// every request pending then, and this one must still end with its time-out.
void LuvoXMPPConnection::sendTracked(QObject* owner, const QString& elementId, const XmlElementPtr& stanza,
                                     LuvoXMPPRequest::ReplyHandler onReply)
{
    sendElement(stanza);
    trackReply(owner, elementId, std::move(onReply));
}

void LuvoXMPPConnection::sendIq(QObject* owner, const XmlElementPtr& request, LuvoXMPPRequest::ReplyHandler onResult,
                                LuvoXMPPRequest::FailureHandler onFailure)
{
    sendIq(owner, request->attributeStringValue(QStringLiteral("id")), QString::fromUtf8(request->XMLString()),
           std::move(onResult), std::move(onFailure));
}

void LuvoXMPPConnection::sendIq(QObject* owner, const QString& elementId, const QString& rawXml,
                                LuvoXMPPRequest::ReplyHandler onResult, LuvoXMPPRequest::FailureHandler onFailure)
{
    sendElement(rawXml);
    trackReply(owner, elementId,
               [onResult = std::move(onResult), onFailure = std::move(onFailure)](const XmlElementPtr& reply) {
                   if (reply && reply->attributeStringValue(QStringLiteral("type")) == u"result") {
                       if (onResult)
                           onResult(reply);
                   } else if (onFailure) {
                       onFailure(LuvoXMPPRequest::Failure{reply});
                   }
               });
}

bool LuvoXMPPConnection::deliverReply(const XmlElementPtr& stanza)
{
    return responseTracker_.invokeForID(stanza->attributeStringValue(QStringLiteral("id")), stanza);
}

// ---- Stream events ----------------------------------------------------------------------------------

bool LuvoXMPPConnection::xmppStreamDidReceiveIQ(XmppStream*, const XmlElementPtr& iq)
{
    const QString type = iq->attributeStringValue(QStringLiteral("type"));
    const XmlElementPtr child = iq->firstChild();
    if (type == u"get" && child && child->name() == u"ping")
        return answerPing(iq);
    if (type == u"result" || type == u"error")
        return deliverReply(iq);
    return false;
}

bool LuvoXMPPConnection::answerPing(const XmlElementPtr& ping)
{
    auto pong = XmlElement::element(QStringLiteral("iq"));
    pong->addAttribute(QStringLiteral("type"), QStringLiteral("result"));
    pong->addAttribute(QStringLiteral("id"), ping->attributeStringValue(QStringLiteral("id")));
    pong->addAttribute(QStringLiteral("to"), ping->attributeStringValue(QStringLiteral("from")));
    pong->addAttribute(QStringLiteral("from"), ping->attributeStringValue(QStringLiteral("to")));
    sendElement(pong);
    return true;
}

void LuvoXMPPConnection::xmppStreamDidReceiveMessage(XmppStream*, const XmlElementPtr& message)
{
    tell([&](LuvoXMPPConnectionListener* l) { l->connectionDidReceiveMessage(message); });
}

void LuvoXMPPConnection::xmppStreamDidReceivePresence(XmppStream*, const XmlElementPtr& presence)
{
    tell([&](LuvoXMPPConnectionListener* l) { l->connectionDidReceivePresence(presence); });
}

void LuvoXMPPConnection::xmppStreamDidFailToSendMessage(XmppStream*, const XmlElementPtr& message, const QString&)
{
    tell([&](LuvoXMPPConnectionListener* l) { l->connectionDidFailToSendMessage(message); });
}

void LuvoXMPPConnection::xmppStreamDidDisconnectWithError(XmppStream*, const QString&)
{
    if (bSkipReconnect_)
        return;
    xmppReconnect_.manualStart();
    // A server that ends every connection soon after it starts: the listeners hear of it once a
    // series, while the attempts go on at the reconnection's growing delay.
    if (xmppReconnect_.faultsInARow() == kFaultsBeforeReport)
        tell([](LuvoXMPPConnectionListener* l) { l->connectionIsUnreachable(); });
}

void LuvoXMPPConnection::xmppStreamDidReceiveError(XmppStream*, const XmlElementPtr& error)
{
    if (!error || (error->name() != u"error" && error->name() != u"stream:error"))
        return;
    if (!error->elementForName(QStringLiteral("conflict"), kStreamsNamespace))
        return;
    bSkipReconnect_ = true;
    xmppReconnect_.deactivate();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kXMPPSignInConflictNotification));
}
