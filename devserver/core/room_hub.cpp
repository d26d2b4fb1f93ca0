#include "devserver/core/room_hub.h"

#include "devserver/core/default_handlers.h"

#include <QJsonDocument>
#include <QTcpSocket>

#include <cstdio>

namespace luvo::devserver {

RoomHub::RoomHub(DevServer::State& state, QObject* parent)
    : QObject(parent), state_(state), server_(QStringLiteral("luvo-devserver"), QWebSocketServer::NonSecureMode)
{
    connect(&server_, &QWebSocketServer::newConnection, this, &RoomHub::accept);
}

RoomHub::~RoomHub()
{
    closeAll();
}

bool RoomHub::takeUpgrade(QTcpSocket* socket, Request& request, Reply* refusal)
{
    int roomId = 0;
    if (!state_.acceptRoomSocket(request, &roomId, refusal))
        return false;
    // The WebSocket server reads the handshake itself, from the bytes still buffered.
    socket->disconnect();
    socket->setParent(this);
    socket->setReadBufferSize(0);
    server_.handleConnection(socket);
    return true;
}

void RoomHub::accept()
{
    while (QWebSocket* socket = server_.nextPendingConnection()) {
        const QString path = socket->requestUrl().path();
        const int roomId = path.sliced(qstrlen(kRoomSocketPrefix)).toInt();
        socket->setParent(this);
        socket->setMaxAllowedIncomingFrameSize(quint64(state_.options().maxFrameBytes));
        socket->setMaxAllowedIncomingMessageSize(quint64(state_.options().maxFrameBytes));
        const int id = state_.openConnection(roomId, socket->requestUrl());
        Peer peer;
        peer.socket = socket;
        peer.roomId = roomId;
        peers_[id] = peer;

        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, id](const QString& text) { receiveText(id, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, id, roomId](const QByteArray& data) {
            RoomFrame frame;
            frame.connectionId = id;
            frame.roomId = roomId;
            if (const auto peer = peers_.find(id); peer != peers_.end())
                frame.userId = peer->second.userId;
            frame.binary = true;
            frame.data = data;
            state_.recordFrame(frame);
        });
        const auto gone = [this, id, socket] {
            const auto it = peers_.find(id);
            if (it == peers_.end())
                return;
            if (it->second.closingByServer)
                state_.closeConnection(id, it->second.closeCode, it->second.closeReason, true);
            else
                state_.closeConnection(id, socket->closeCode(), socket->closeReason(), false);
            peers_.erase(it);
            socket->deleteLater();
        };
        connect(socket, &QWebSocket::disconnected, this, gone);
        // A client that left while its handshake was answered (a room left right after its
        // lookup) is gone before it could be told of: nothing will say so again.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            gone();
    }
}

void RoomHub::receiveText(int connectionId, const QString& text)
{
    const auto it = peers_.find(connectionId);
    if (it == peers_.end())
        return;
    RoomFrame frame;
    frame.connectionId = connectionId;
    frame.roomId = it->second.roomId;
    frame.userId = it->second.userId;
    frame.text = text;
    state_.recordFrame(frame);
    // A connection being closed (its login refused, its room closed) is answered no more.
    if (it->second.closingByServer)
        return;

    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonValue msgTag = document.object().value(QLatin1String("MsgTag"));
    if (!document.isObject() || !msgTag.isDouble())
        return;
    // Every service reads a login's user as the connection's: one that is not that account's
    // reaches none of them.
    if (msgTag.toInt() == kMsgTagRoomLogin && !state_.roomLoginStands(document.object())) {
        refuseToken(connectionId);
        return;
    }
    // The connection is that user's from now on: every service is handed it with each frame, however
    // many frames the rooms have seen since. It stays so while the login's token does (endLogins).
    if (msgTag.toInt() == kMsgTagRoomLogin) {
        const QJsonValue id = document.object().value(QLatin1String("userId")); // a number, or its text
        it->second.userId = id.isString() ? id.toString().toInt() : id.toInt();
        it->second.token = it->second.userId ? document.object().value(QLatin1String("token")).toString() : QString();
        frame.userId = it->second.userId;
    }
    // The holder's replies, after a login the services' login frames, then each follower's in
    // the order they registered.
    QStringList answers;
    if (const FrameHandler handler = state_.frameHandler(msgTag.toInt()))
        answers = handler(frame, document.object());
    if (msgTag.toInt() == kMsgTagRoomLogin) {
        const QStringList answered = answers;
        for (const LoginFrames& frames : state_.loginFrames())
            answers += frames(frame, document.object(), answered);
        if (state_.options().logRequests) // the room and the frame count only: frames carry tokens
            std::fprintf(stderr, "luvo-devserver: room %d login -> %d frames\n", frame.roomId, int(answers.size()));
    }
    for (const FrameHandler& follower : state_.frameFollowers(msgTag.toInt()))
        answers += follower(frame, document.object());
    // The room has heard of the change already: one the state cannot write yet waits for the next write.
    state_.afterAnswer(false);
    for (const QString& answer : answers)
        sendTo(connectionId, answer);
}

void RoomHub::sendTo(int connectionId, const QString& text)
{
    const auto it = peers_.find(connectionId);
    if (it == peers_.end() || it->second.closingByServer)
        return;
    RoomFrame frame;
    frame.connectionId = connectionId;
    frame.roomId = it->second.roomId;
    frame.userId = it->second.userId;
    frame.direction = FrameDirection::ToClient;
    frame.text = text;
    state_.recordFrame(frame);
    it->second.socket->sendTextMessage(text);
}

int RoomHub::send(int roomId, const QString& text)
{
    std::vector<int> targets;
    for (const auto& [id, peer] : peers_) {
        if (peer.roomId == roomId && !peer.closingByServer)
            targets.push_back(id);
    }
    for (int id : targets)
        sendTo(id, text);
    return int(targets.size());
}

bool RoomHub::sendToConnection(int connectionId, const QString& text)
{
    const auto peer = peers_.find(connectionId);
    if (peer == peers_.end() || peer->second.closingByServer)
        return false;
    sendTo(connectionId, text);
    return true;
}

int RoomHub::sendToUser(int roomId, int userId, const QString& text)
{
    std::vector<int> targets;
    for (const auto& [id, peer] : peers_) {
        if (userId != 0 && peer.roomId == roomId && peer.userId == userId && !peer.closingByServer)
            targets.push_back(id);
    }
    for (int id : targets)
        sendTo(id, text);
    return int(targets.size());
}

int RoomHub::sendEach(int roomId, const std::function<QStringList(int userId)>& textsFor)
{
    std::vector<std::pair<int, int>> targets; // connection, user
    for (const auto& [id, peer] : peers_) {
        if (peer.roomId == roomId && !peer.closingByServer)
            targets.emplace_back(id, peer.userId);
    }
    std::map<int, QStringList> made;
    for (const auto& [id, userId] : targets) {
        auto texts = made.find(userId);
        if (texts == made.end())
            texts = made.emplace(userId, textsFor(userId)).first;
        for (const QString& text : texts->second)
            sendTo(id, text);
    }
    return int(targets.size());
}

RoomPresence RoomHub::presence(int roomId) const
{
    RoomPresence presence;
    for (const auto& [id, peer] : peers_) {
        if (peer.roomId != roomId || peer.closingByServer)
            continue;
        if (peer.userId == 0)
            ++presence.guests;
        else if (!presence.userIds.contains(peer.userId))
            presence.userIds.append(peer.userId);
    }
    return presence;
}

int RoomHub::endLogins(const QString& token)
{
    std::vector<int> targets;
    for (const auto& [id, peer] : peers_) {
        if (!token.isEmpty() && peer.token == token && !peer.closingByServer)
            targets.push_back(id);
    }
    for (int id : targets)
        refuseToken(id);
    return int(targets.size());
}

void RoomHub::refuseToken(int connectionId)
{
    sendTo(connectionId, QStringLiteral("{\"MsgTag\":%1}").arg(kMsgTagTokenInvalid));
    closePeer(connectionId, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("token not valid"));
}

int RoomHub::close(int roomId, QWebSocketProtocol::CloseCode code, const QString& reason)
{
    std::vector<int> targets;
    for (const auto& [id, peer] : peers_) {
        if (peer.roomId == roomId && !peer.closingByServer)
            targets.push_back(id);
    }
    for (int id : targets)
        closePeer(id, code, reason);
    return int(targets.size());
}

void RoomHub::closePeer(int connectionId, QWebSocketProtocol::CloseCode code, const QString& reason)
{
    const auto it = peers_.find(connectionId);
    if (it == peers_.end() || it->second.closingByServer)
        return;
    it->second.closingByServer = true;
    it->second.closeCode = code;
    it->second.closeReason = reason;
    // Closing may report the disconnection at once, which removes the peer.
    it->second.socket->close(code, reason);
}

void RoomHub::closeAll()
{
    for (auto& [id, peer] : peers_) {
        peer.socket->disconnect(this);
        state_.closeConnection(id, QWebSocketProtocol::CloseCodeGoingAway, QString(), true);
        peer.socket->abort();
    }
    peers_.clear();
}

} // namespace luvo::devserver
