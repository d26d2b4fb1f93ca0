#include "devserver/core/listener.h"

#include "devserver/core/http_connection.h"
#include "devserver/core/room_hub.h"

#include <QTcpSocket>

namespace luvo::devserver {

Listener::Listener(DevServer::State& state)
    : state_(state), tcp_(new QTcpServer(this)), rooms_(new RoomHub(state, this))
{
    connect(tcp_, &QTcpServer::newConnection, this, &Listener::acceptConnections);
}

Listener::~Listener()
{
    tcp_->close();
    // Room sockets first: their close is recorded while the state still takes records.
    delete rooms_;
    rooms_ = nullptr;
}

bool Listener::listen(quint16 port, QString* error)
{
    if (!tcp_->listen(QHostAddress::LocalHost, port)) {
        *error = tcp_->errorString();
        return false;
    }
    return true;
}

quint16 Listener::port() const
{
    return tcp_->serverPort();
}

void Listener::acceptConnections()
{
    while (QTcpSocket* socket = tcp_->nextPendingConnection()) {
        HttpConnectionHooks hooks;
        hooks.route = [this](Request& request) { return state_.route(request); };
        hooks.recordRejected = [this](Request& request) { state_.recordRejected(request); };
        hooks.upgrade = [this](QTcpSocket* upgraded, Request& request, Reply* refusal) {
            return rooms_->takeUpgrade(upgraded, request, refusal);
        };
        new HttpConnection(socket, state_.options(), std::move(hooks), this);
    }
}

} // namespace luvo::devserver
