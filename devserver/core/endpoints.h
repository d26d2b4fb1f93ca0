// A service's endpoints as one table: each row a key (FuncTag, path, path prefix or frame tag) and
// the member function that answers it, registered under the service's name. The service is a cheap
// handle on shared state, so each handler holds a copy of it (or of the pointer to the state).
//
//   static constexpr Endpoint<GiftService> kEndpoints[] = {
//       {On::Func, kFuncGiftStock, &GiftService::stock},
//       {On::PathPrefix, kGiftPicturesPrefix, &GiftService::picture},
//   };
//   registerEndpoints(server.service(QStringLiteral("GiftService")), *this, kEndpoints);
#pragma once

#include "devserver/devserver.h"

#include <cstddef>
#include <functional>

namespace luvo::devserver {

enum class On { Func, Path, PathPrefix };

template <class S, class Answer = Reply (S::*)(const Request&) const>
struct Endpoint {
    On on;
    const char* key;
    Answer answer;
};
// Endpoints that are members of a service's shared state, registered with the pointer to it.
template <class S>
using StateEndpoint = Endpoint<S, Reply (S::*)(const Request&)>;

template <class S>
struct FrameEndpoint {
    int msgTag;
    QStringList (S::*answer)(const RoomFrame&, const QJsonObject&) const;
};

inline void registerEndpoint(const DevServer::Service& service, On on, const char* key, Handler handler)
{
    const QString name = QString::fromLatin1(key);
    switch (on) {
    case On::Func: service.handleFunc(name, std::move(handler)); break;
    case On::Path: service.handlePath(name, std::move(handler)); break;
    case On::PathPrefix: service.handlePathPrefix(name, std::move(handler)); break;
    }
}

template <class Self, class S, class Answer, std::size_t N>
void registerEndpoints(const DevServer::Service& service, const Self& self, const Endpoint<S, Answer> (&table)[N])
{
    for (const Endpoint<S, Answer>& e : table) {
        registerEndpoint(service, e.on, e.key, [self, answer = e.answer](const Request& request) {
            return std::invoke(answer, self, request);
        });
    }
}

// The same, each answer given through `guard(self, request, answer)`: a check every endpoint of
// the service shares (the account server's signature) runs once, around the call.
template <class Self, class S, class Answer, std::size_t N, class Guard>
void registerEndpoints(const DevServer::Service& service, const Self& self, const Endpoint<S, Answer> (&table)[N],
                       Guard guard)
{
    for (const Endpoint<S, Answer>& e : table) {
        registerEndpoint(service, e.on, e.key, [self, guard, answer = e.answer](const Request& request) {
            return guard(self, request, [&] { return std::invoke(answer, self, request); });
        });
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
