// A service's endpoints as one table: each row a key (FuncTag, path, path prefix or frame tag) and
// the member function that answers it, registered under the service's name. The service is a cheap
// handle on shared state, so each handler holds a copy of it.
//
//   static constexpr Endpoint<GiftService> kEndpoints[] = {
//       {On::Func, kFuncGiftStock, &GiftService::stock},
//       {On::PathPrefix, kGiftPicturesPrefix, &GiftService::picture},
//   };
//   registerEndpoints(server.service(QStringLiteral("GiftService")), *this, kEndpoints);
#pragma once

#include "devserver/devserver.h"

#include <cstddef>

namespace luvo::devserver {

enum class On { Func, Path, PathPrefix };

template <class S>
struct Endpoint {
    On on;
    const char* key;
    Reply (S::*answer)(const Request&) const;
};

template <class S>
struct FrameEndpoint {
    int msgTag;
    QStringList (S::*answer)(const RoomFrame&, const QJsonObject&) const;
};

template <class S, std::size_t N>
void registerEndpoints(const DevServer::Service& service, const S& self, const Endpoint<S> (&table)[N])
{
    for (const Endpoint<S>& e : table) {
        Handler handler = [self, answer = e.answer](const Request& request) { return (self.*answer)(request); };
        const QString key = QString::fromLatin1(e.key);
        switch (e.on) {
        case On::Func:
            service.handleFunc(key, std::move(handler));
            break;
        case On::Path:
            service.handlePath(key, std::move(handler));
            break;
        case On::PathPrefix:
            service.handlePathPrefix(key, std::move(handler));
            break;
        }
    }
}

template <class S, std::size_t N>
void registerFrames(const DevServer::Service& service, const S& self, const FrameEndpoint<S> (&table)[N])
{
    for (const FrameEndpoint<S>& e : table) {
        service.handleFrame(e.msgTag, [self, answer = e.answer](const RoomFrame& frame, const QJsonObject& json) {
            return (self.*answer)(frame, json);
        });
    }
}

} // namespace luvo::devserver
