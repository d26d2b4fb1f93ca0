// The room WebSockets: takes over upgraded HTTP connections, records every frame both ways,
// answers frames through the registered frame handlers and sends pushed frames.
// Lives on the server's thread; every method is called there.
#pragma once

#include "devserver/core/server_state.h"

#include <QObject>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <map>

namespace luvo::devserver {

class RoomHub : public QObject {
    Q_OBJECT
public:
    RoomHub(DevServer::State& state, QObject* parent);
    ~RoomHub() override;

    // Takes the socket of an upgrade request whose handshake is still unread. Returns false,
    // with *refusal set and the socket untouched, when the path names no room.
    bool takeUpgrade(QTcpSocket* socket, Request& request, Reply* refusal);

    int send(int roomId, const QString& text);
    // To one open connection; false when it is closed or closing.
    bool sendToConnection(int connectionId, const QString& text);
    // To the open connections of the room whose standing login named `userId` (not 0).
    int sendToUser(int roomId, int userId, const QString& text);
    // To every open connection of the room, the texts made for the user its standing login named
    // (0: a guest), each user's made once.
    int sendEach(int roomId, const std::function<QStringList(int userId)>& textsFor);
    // The users the room's open connections logged in as, each once in the order they came (the
    // connection ids grow), and the connections with no login that stood.
    RoomPresence presence(int roomId) const;
    int close(int roomId, QWebSocketProtocol::CloseCode code, const QString& reason);
    // Tells every connection whose standing login carried `token` (not empty) that the token is not
    // valid and closes it (1008); answers how many.
    int endLogins(const QString& token);
    void closeAll();

private:
    struct Peer {
        QWebSocket* socket = nullptr;
        int roomId = 0;
        int userId = 0; // whom its last login that stood named; 0: a guest
        QString token;  // and the token that login carried
        bool closingByServer = false;
        QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal;
        QString closeReason;
    };

    void accept();
    void receiveText(int connectionId, const QString& text);
    void sendTo(int connectionId, const QString& text);
    void closePeer(int connectionId, QWebSocketProtocol::CloseCode code, const QString& reason);
    // The frame a login whose token is not valid is told, then the close.
    void refuseToken(int connectionId);

    DevServer::State& state_;
    QWebSocketServer server_;
    std::map<int, Peer> peers_; // connection id -> open socket
};

} // namespace luvo::devserver
