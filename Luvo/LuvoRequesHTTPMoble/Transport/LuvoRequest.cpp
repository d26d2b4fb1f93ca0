#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpRequestRouting.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/ReplyCode.h"

#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/notification_center.h"

#include <QPointer>

#include <atomic>
#include <optional>

namespace LuvoRequest::detail {

namespace {

// What the worker brings back: a reply read into its class, or why there is none.
struct Outcome {
    std::shared_ptr<HttpResponseResult> reply; // null: see failure
    QVariantMap map;                           // the reply object the reply class was read from
    Failure::Kind failure = Failure::Kind::NoReply;
};

void postTokenInvalid(const QString& funcTag)
{
    const auto post = [funcTag] {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kTokenInvalidNotification),
                                                 {{QStringLiteral("FuncTag"), funcTag}});
    };
    if (Dispatch::isMainThread())
        post();
    else
        Dispatch::main(post);
}

// Whether a refusal of `token` says anything about the login the application holds now. A token
// the user no longer holds is over already: the user logged out (the logout itself goes with the
// token the server has just refused) or logged in again since the request went out.
bool isHeldToken(const QString& token)
{
    return token.isEmpty() || token == currentUserCredentials().token;
}

// The one reading of a reply: nothing for TagCode 0, else why there is no result. A token the
// server no longer accepts is the application's business: the notice goes out here, whoever asked,
// while the user still holds the token the request carried.
std::optional<Failure> interpret(const Outcome& outcome, const QString& funcTag, const QString& token)
{
    if (!outcome.reply)
        return Failure{outcome.failure, 0, funcTag, {}};
    const int tagCode = outcome.reply->TagCode;
    if (tagCode == kTagCodeSuccess)
        return std::nullopt;
    if (tagCode == kTagCodeTokenInvalid && isHeldToken(token))
        postTokenInvalid(funcTag);
    return Failure{Failure::Kind::Code, tagCode, funcTag, outcome.map};
}

// One call's main-thread side. Made, read and dropped on the main thread only; the worker
// merely carries it back.
struct Call {
    QPointer<QObject> owner;
    QMetaObject::Connection ownerGone;
    QString funcTag;
    QString token; // the one the request carried
    ResultHandler onResult;
    FailureHandler onFailure;

    void finish(const Outcome& outcome)
    {
        QObject::disconnect(ownerGone);
        const std::optional<Failure> failure = interpret(outcome, funcTag, token); // the token notice, whoever is left
        if (!owner)
            return; // the owner went away: nobody is told
        if (!failure) {
            if (onResult)
                onResult(*outcome.reply, outcome.map);
        } else if (onFailure) {
            // A refused token ends the caller's wait like any failure; the failure says what it is.
            onFailure(*failure);
        }
    }
};

// Worker side: one exchange, its reply parsed and read into the reply class.
Outcome exchange(HttpRequestParam& param, Form form, ReplyFactory makeReply,
                 const std::shared_ptr<std::atomic_bool>& cancelled)
{
    std::optional<HttpExchangeRequest> request =
        routedExchange(param, form == Form::Carrier ? HttpRequestForm::Carrier : HttpRequestForm::Routed);
    if (!request)
        return {};
    request->cancelled = cancelled;
    const HttpExchangeResult result = performHttpExchange(*request);
    if (!result.transportOk) {
        if (!cancelled->load())
            LUVO_LOG(QStringLiteral("request %1 failed: %2").arg(param.FuncTag, result.error));
        return {};
    }
    const QVariant json = JSONValue(QString::fromUtf8(result.body));
    if (json.typeId() != QMetaType::QVariantMap) {
        LUVO_LOG(
            QStringLiteral("request %1: HTTP %2 reply is not a JSON object").arg(param.FuncTag).arg(result.status));
        return {nullptr, {}, Failure::Kind::BadReply};
    }
    std::shared_ptr<HttpResponseResult> reply = makeReply();
    QVariantMap map = json.toMap();
    setJSONObjectValue(map, *reply);
    return {std::move(reply), std::move(map)};
}

} // namespace

RawAnswer wait(HttpRequestParam& param, Form form, ReplyFactory makeReply)
{
    fillCurrentUserCredentials(param);
    Outcome outcome = exchange(param, form, makeReply, std::make_shared<std::atomic_bool>(false));
    std::optional<Failure> failure = interpret(outcome, param.FuncTag, param.token);
    if (failure)
        return {nullptr, std::move(outcome.map), std::move(*failure)};
    return {std::move(outcome.reply), std::move(outcome.map), {}};
}

void start(QObject* owner, std::shared_ptr<HttpRequestParam> param, Form form, ReplyFactory makeReply,
           ResultHandler onResult, FailureHandler onFailure)
{
    Q_ASSERT(Dispatch::isMainThread());
    if (!owner || !param) {
        LUVO_LOG(QStringLiteral("a request needs an owner and a parameter object; not sent"));
        return;
    }
    fillCurrentUserCredentials(*param);

    auto call = std::make_shared<Call>();
    call->owner = owner; // the guard is made here, on the main thread, while the owner surely lives
    call->funcTag = param->FuncTag;
    call->token = param->token;
    call->onResult = std::move(onResult);
    call->onFailure = std::move(onFailure);
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    // The owner's end ends the exchange too, instead of letting it run to its time-out.
    call->ownerGone = QObject::connect(owner, &QObject::destroyed, [cancelled] { cancelled->store(true); });

    Dispatch::global([call = std::move(call), param = std::move(param), form, makeReply, cancelled]() mutable {
        Outcome outcome = exchange(*param, form, makeReply, cancelled);
        param.reset();
        Dispatch::main([call = std::move(call), outcome = std::move(outcome)] { call->finish(outcome); });
    });
}

} // namespace LuvoRequest::detail

namespace LuvoRequest {

void downloadToCache(QObject* owner, const QString& url, std::function<void(const QString& path)> onComplete)
{
    Q_ASSERT(Dispatch::isMainThread());
    if (!owner) {
        LUVO_LOG(QStringLiteral("a download needs an owner; not started"));
        return;
    }
    QPointer<QObject> guard(owner);
    Dispatch::global([guard, url, onComplete = std::move(onComplete)]() mutable {
        // The cache's copy outlives the owner: a later asker finds it without a second load.
        const QString path = DownloadCache::shared().download(url);
        Dispatch::main([guard, path, onComplete = std::move(onComplete)] {
            if (guard && onComplete)
                onComplete(path);
        });
    });
}

bool carriesTagCode(const QVariantMap& reply)
{
    const QVariant code = reply.value(QStringLiteral("TagCode"));
    return code.isValid() && !code.isNull();
}

} // namespace LuvoRequest
