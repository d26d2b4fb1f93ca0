/*
 * Brings a user into a room and keeps the connection alive. An HTTP lookup gives the socket
 * address and whether entry is permitted, the web socket opens and sends the login frame, and a
 * frame from the server completes the entry; from then on a heartbeat runs and frames go to the
 * dispatcher by tag. Each lookup remembers the value of generation_ it started with, and reset
 * raises it, so answers to an abandoned attempt are dropped. The listener hears of faults through
 * fail and of closed or refused connections through handleClose; after leave, neither reaches it.
 */
#include "Luvo/RoomChannel/LuvoRoomConnection.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"

#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/reachability.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>
#include <QUrlQuery>

#include <mutex>

namespace {

// The provider in use until another is set. It never reports a VIP, so a room with permit 2
// refuses its users: with 4 when the userId is 0, otherwise with 5.
RoomUser defaultUser()
{
    const CurrentUserCredentials credentials = currentUserCredentials();
    return RoomUser{credentials.userId, credentials.token, credentials.userId != 0, false};
}

QString appLanguage()
{
    const QVariantList languages = UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("AppleLanguages"));
    return languages.isEmpty() ? QString() : languages.first().toString();
}

// The process's first socket loads the TLS backend and builds its default configuration, even
// for a plain address: some 10-20 ms on the main thread, right on the way into the room. Done
// once on a worker as the first room is made, that work is over before the room connects.
void loadTlsBackendAhead()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Dispatch::global([] {
            if (QSslSocket::supportsSsl())
                QSslConfiguration::defaultConfiguration();
        });
    });
}

} // namespace

LuvoRoomConnection::LuvoRoomConnection(int roomId, LuvoRoomConnectionListener* listener, QObject* parent)
    : QObject(parent), roomId_(roomId), listener_(listener), userProvider_(defaultUser)
{
    loadTlsBackendAhead();
}

LuvoRoomConnection::~LuvoRoomConnection()
{
    leave();
}

void LuvoRoomConnection::setUserProvider(std::function<RoomUser()> provider)
{
    // An empty provider brings the default back, so userProvider_ can be called without a check.
    userProvider_ = provider ? std::move(provider) : std::function<RoomUser()>(defaultUser);
}

bool LuvoRoomConnection::isNetworkAvailable()
{
    return Reachability::isInternetReachable(); // local Wi-Fi counts as reachable too
}

bool LuvoRoomConnection::isWebSocketOpen() const
{
    return webSocket_ && webSocket_->state() == QAbstractSocket::ConnectedState;
}

QString LuvoRoomConnection::lookupAddress(const RoomUser& user) const
{
    QUrl url(Settings::roomEntryUrl());
    // Without a path the query would follow the host name directly; this puts the slash between
    // them.
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("roomId"), QString::number(roomId_));
    query.addQueryItem(QStringLiteral("userId"), QString::number(user.userId));
    query.addQueryItem(QStringLiteral("platform"), QStringLiteral("3"));
    query.addQueryItem(QStringLiteral("softVersion"), QString::number(Settings::bundleVersion()));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void LuvoRoomConnection::openWSByHttp()
{
    if (isLeaving())
        return;
    if (!isNetworkAvailable()) {
        fail(QStringLiteral("NoNetwork"));
        return;
    }
    // Runs from the lookup until didLogin, so it limits the whole way into the room, not only the
    // HTTP request.
    setLoadingTimeOut();
    // Stays true until the socket is connected or the attempt fails or is reset; sendMsg uses it
    // to tell a connection being opened from a broken one.
    connecting_ = true;
    if (listener_)
        listener_->roomConnectionWillLookUp();

    const QString address = lookupAddress(userProvider_());
    const int generation = generation_->load();
    const QPointer<LuvoRoomConnection> self(this); // made here, on the main thread
    // The worker judges whether the attempt still counts through its own copies of generation_ and
    // exit_, and leaves `self` alone until it is back on the main thread.
    Dispatch::global([address, generation, self, generationNow = generation_, exiting = exit_] {
        const QString text = HttpSyncRequest::requestURLWithParameter(address, std::nullopt);
        if (exiting->load() || generationNow->load() != generation)
            return;
        // Stays empty for a failed request and for a reply that is not a JSON object; both end in
        // the same failure message.
        std::optional<QVariantMap> reply;
        if (!text.isNull()) {
            const QVariant json = JSONValue(text);
            if (json.typeId() == QMetaType::QVariantMap)
                reply = json.toMap();
        }
        Dispatch::main([self, generation, reply] {
            // Checked again, because the room may have been reset, left or destroyed after the
            // worker's own check.
            if (!self || self->isLeaving() || self->generation_->load() != generation)
                return;
            self->onReceiveRoomWSUrlMsg(reply);
        });
    });
}

void LuvoRoomConnection::onReceiveRoomWSUrlMsg(const std::optional<QVariantMap>& reply)
{
    if (!reply) {
        fail(QStringLiteral("Get room information failed"));
        return;
    }
    const QString ws = reply->value(QStringLiteral("ws")).toString();
    // Permit 0 turns everyone away with code 10. Permit 2 admits logged-in VIPs only, with code 4
    // for a user not logged in and 5 for one who is no VIP. Other values open the socket. The
    // provider is asked again here because the account may have changed during the lookup.
    switch (jsonInt(reply->value(QStringLiteral("permit")))) {
    case 0: refuse(10); return;
    case 2: {
        const RoomUser user = userProvider_();
        if (!user.loggedIn)
            refuse(4);
        else if (!user.isVip)
            refuse(5);
        else
            openWS(ws);
        return;
    }
    default: openWS(ws);
    }
}

void LuvoRoomConnection::openWS(const QString& address)
{
    closeWS();
    if (!isNetworkAvailable()) {
        fail(QStringLiteral("NoNetwork"));
        return;
    }
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
    webSocket_ = socket;

    connect(socket, &QWebSocket::connected, this, [this] {
        // A new connection starts without the last one's closing information, so that a later
        // close without its own information is not taken for the old refusal.
        closeInfo_.clear();
        connecting_ = false;
        // Asked for at login time, so the frame carries the account in use now and not the one the
        // lookup was made with.
        user_ = userProvider_();
        const int guestId = int(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("GuestUserId")));
        sendMsg(RoomFrames::loginRoom(roomId_, user_.userId, user_.token, appLanguage(), guestId));
    });
    connect(socket, &QWebSocket::textMessageReceived, this, &LuvoRoomConnection::receiveText);
    connect(socket, &QWebSocket::binaryMessageReceived, this, [](const QByteArray& data) {
        LUVO_LOG(QStringLiteral("binary room frame of %1 bytes dropped").arg(data.size()));
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError error) {
                // A peer that goes away after the connection opened is a close, reported on disconnect.
                if (error == QAbstractSocket::RemoteHostClosedError &&
                    socket->state() != QAbstractSocket::ConnectingState)
                    return;
                LUVO_LOG(QStringLiteral("room socket failed: %1").arg(socket->errorString()));
                fail(QStringLiteral("Server connection exception"));
            });
    connect(socket, &QWebSocket::disconnected, this, [this] { handleClose(); });
    // Opened after the signals are connected, so none is missed, and before the search below for
    // the transport among the socket's children.
    socket->open(QUrl(address));
    // The socket answers pings by itself and tells nothing of them; its transport, once it reads
    // (after the socket has handled what came), is where the answers' backlog is seen.
    if (auto* transport = socket->findChild<QAbstractSocket*>())
        connect(transport, &QIODevice::readyRead, this, &LuvoRoomConnection::checkWriteBacklog, Qt::QueuedConnection);
}

// Returns false only when it has closed the connection. sendMsg passes that on, so its caller
// learns that the frame cannot be counted on.
bool LuvoRoomConnection::checkWriteBacklog()
{
    // The queued call from a transport may arrive after its socket was closed, so webSocket_ can
    // be null here.
    if (!webSocket_ || webSocket_->bytesToWrite() <= kMaxPendingWriteBytes)
        return true;
    LUVO_LOG(QStringLiteral("room %1: %2 bytes wait for a peer that does not read; closing")
                 .arg(roomId_)
                 .arg(webSocket_->bytesToWrite()));
    // Reset comes before the report, so a listener that reopens the room from its callback does
    // not have the new attempt torn down.
    reset();
    fail(QStringLiteral("Server connection exception"));
    return false;
}

void LuvoRoomConnection::closeWS()
{
    if (!webSocket_)
        return;
    QWebSocket* socket = webSocket_;
    // Cleared before the close, so anything that runs meanwhile finds no socket and a second
    // closeWS does nothing.
    webSocket_ = nullptr;
    socket->disconnect(this); // a socket the room closes itself reports nothing
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->close();
    // Deleted later, since this can run inside one of the socket's own signals, such as a received
    // text or the disconnect.
    socket->deleteLater();
}

void LuvoRoomConnection::reopenWS()
{
    reset();
    openWSByHttp();
}

// Takes the connection down without telling the listener, and can be called when nothing is open.
// A lookup begun at generation 4 finds 5 afterwards and drops its reply. closeInfo_ is left alone,
// because handleClose reads the reason after calling this.
void LuvoRoomConnection::reset()
{
    connecting_ = false;
    generation_->fetch_add(1);
    cancelLoadingTimeOut();
    closeWS();
    stopTimer();
}

void LuvoRoomConnection::leave()
{
    // Set before the reset, so whatever the teardown sets off already finds the room leaving and
    // reports nothing.
    exit_->store(true);
    reset();
}

// True means the frame was handed to the socket and the backlog is within its limit, not that the
// server has received it.
bool LuvoRoomConnection::sendMsg(const QString& text)
{
    if (!isNetworkAvailable()) {
        fail(QStringLiteral("NoNetwork"));
        return false;
    }
    if (!isWebSocketOpen()) {
        // While the room opens its connection again by itself (a new login, a changed account),
        // a feature's frame is lost as any unsent frame is, but no connection fault is reported:
        // none happened, and the alert would tear down the opening under way.
        if (connecting_) {
            LUVO_LOG(QStringLiteral("room %1: a frame was dropped while the room connects").arg(roomId_));
            return false;
        }
        fail(QStringLiteral("Server connection exception"));
        return false;
    }
    // The socket buffers what it cannot send yet, so the backlog is measured after the frame has
    // been added.
    webSocket_->sendTextMessage(text);
    return checkWriteBacklog();
}

void LuvoRoomConnection::receiveText(const QString& text)
{
    // Counts UTF-16 units, of which a text never has more than it has UTF-8 bytes, so this is no
    // stricter than the socket's own limit in bytes.
    if (text.size() > kMaxFrameBytes) {
        LUVO_LOG(QStringLiteral("room frame of %1 characters dropped").arg(text.size()));
        return;
    }
    const QVariant json = JSONValue(text);
    if (json.typeId() != QMetaType::QVariantMap) {
        LUVO_LOG(QStringLiteral("room frame that is not a JSON object dropped: %1").arg(text.left(80)));
        return;
    }
    const QVariantMap frame = json.toMap();
    const int tag = jsonInt(frame.value(QStringLiteral("MsgTag")));
    bool entering = false;

    switch (tag) {
    // Only kept: the listener is told when the socket disconnects, and handleClose then takes the
    // code and the text from here.
    case RoomMsgTag::kConnectionClose: closeInfo_ = frame; return;
    case RoomMsgTag::kTokenChanged:
        // The old connection is gone before the listener is told, so it may call reopenWS straight
        // from the callback.
        reset();
        if (listener_)
            listener_->roomConnectionTokenChanged();
        return;
    case RoomMsgTag::kNotEnoughMoney:
        if (listener_)
            listener_->roomConnectionNotEnoughMoney(frame);
        return;
    case RoomMsgTag::kNotAllowEnter:
        reset();
        if (listener_)
            listener_->roomConnectionNotAllowEnter(frame.value(QStringLiteral("desc")).toString());
        return;
    case RoomMsgTag::kRtmpUrl:
        // A repeated frame of this kind in a room already entered only goes to the dispatcher.
        // kBuyTicket below runs didLogin each time, which restarts the heartbeat.
        if (!isConnected()) {
            didLogin();
            entering = true;
        }
        break;
    case RoomMsgTag::kBuyTicket:
        didLogin();
        entering = true;
        break;
    default: break;
    }
    // True only while this one frame is dispatched, so its handlers can tell the frame that
    // completed the entry from later ones. didLogin has run by then, so the listener knows of the
    // entry before the handlers see the frame.
    frameCompletedEntry_ = entering;
    dispatcher_.dispatch(tag, frame);
    frameCompletedEntry_ = false;
}

void LuvoRoomConnection::didLogin()
{
    // Left running, it would report a timeout in a room already entered.
    cancelLoadingTimeOut();
    if (listener_)
        listener_->roomConnectionDidEnter();
    startTimer();
    sendMsg(RoomFrames::getGiftList(UserDefaults::standardUserDefaults().doubleForKey(QStringLiteral("giftVersion"))));
}

void LuvoRoomConnection::startTimer()
{
    stopTimer();
    // Each beat goes through sendMsg, so a lost network or a closed socket is reported at the next
    // beat even when the user sends nothing.
    heartBeatTimer_ =
        std::make_unique<Timer>(kHeartBeatIntervalMs, true, this, [this] { sendMsg(RoomFrames::heartBeat()); });
}

void LuvoRoomConnection::stopTimer()
{
    heartBeatTimer_.reset();
}

void LuvoRoomConnection::setLoadingTimeOut()
{
    // One timeout at most is pending, so a new attempt gets its full time and is not cut short by
    // the previous one.
    cancelLoadingTimeOut();
    loadingTimeOut_ = Clock::after(kLoadingTimeOutMs, this, [this] { fail(QStringLiteral("Timeout")); });
}

void LuvoRoomConnection::cancelLoadingTimeOut()
{
    loadingTimeOut_.cancel();
}

void LuvoRoomConnection::refuse(int errCode)
{
    // A refusal decided here takes the same path as a close by the server. Permit 0, for example,
    // reaches the listener as roomConnectionClosed with code 10 and an empty text.
    closeInfo_ = QVariantMap{{QStringLiteral("errCode"), errCode}};
    handleClose();
}

void LuvoRoomConnection::handleClose()
{
    LUVO_LOG(QStringLiteral("room %1 closed").arg(roomId_));
    // Done even when no one is told, so the heartbeat and the timeout do not outlive the socket.
    reset();
    if (isLeaving() || !listener_)
        return;
    listener_->roomConnectionClosed(closeErrCode(), closeInfo_.value(QStringLiteral("desc")).toString());
}

int LuvoRoomConnection::closeErrCode() const
{
    return jsonInt(closeInfo_.value(QStringLiteral("errCode")));
}

// Only reports and clears connecting_: the socket, the timers and generation_ stay as they are. A
// caller that wants the connection down calls reset first, as checkWriteBacklog does.
void LuvoRoomConnection::fail(const QString& messageKey)
{
    connecting_ = false;
    if (isLeaving() || !listener_)
        return;
    listener_->roomConnectionFailed(messageKey);
}
