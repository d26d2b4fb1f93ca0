// One request of the shell's screens and managers: sent on the global queue with the current
// user's id and token (unless the caller set a user id), answered on the main thread while `owner`
// lives, and only when the reply is a JSON object whose TagCode is 0. Any other outcome is silent:
// the callers here show nothing on failure and try again on their next turn.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/HttpResponseResult.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"
#include "platform/dispatch.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

template <class Param>
void sendShellRequest(QObject* owner, std::shared_ptr<Param> param,
                      std::function<void(const QVariantMap& reply)> onSuccess) {
    if (param->userId == 0) {
        const CurrentUserCredentials user = currentUserCredentials();
        param->userId = user.userId;
        param->token = user.token;
    }
    QPointer<QObject> guard(owner);  // made here, on the main thread
    Dispatch::global([guard, param, onSuccess = std::move(onSuccess)] {
        const QString text = HttpSyncRequest::requestWithPostObject(*param);
        const QVariantMap reply = JSONValue(text).toMap();
        if (text.isNull() || !reply.contains(QStringLiteral("TagCode")) ||
            jsonInt(reply.value(QStringLiteral("TagCode"))) != kTagCodeSuccess)
            return;
        Dispatch::main([guard, reply, onSuccess] {
            if (guard && onSuccess) onSuccess(reply);
        });
    });
}
