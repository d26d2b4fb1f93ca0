// Accepts TCP connections on 127.0.0.1, gives each to an HttpConnection and routes WebSocket
// upgrades to the room hub. Created, used and destroyed on the server's thread.
#pragma once

#include "devserver/core/server_state.h"

#include <QObject>
#include <QTcpServer>

namespace luvo::devserver {

class RoomHub;

class Listener : public QObject {
    Q_OBJECT
public:
    explicit Listener(DevServer::State& state);
    ~Listener() override;

    bool listen(quint16 port, QString* error);
    quint16 port() const;
    RoomHub& rooms() { return *rooms_; }

private:
    void acceptConnections();

    DevServer::State& state_;
    QTcpServer* tcp_;
    RoomHub* rooms_;
};

} // namespace luvo::devserver
