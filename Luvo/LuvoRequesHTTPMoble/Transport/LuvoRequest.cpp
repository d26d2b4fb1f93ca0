#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpRequestRouting.h"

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
    Failure::Kind failure = Failure::Kind::NoReply;
};

// One call's main-thread side. Made, read and dropped on the main thread only; the worker
// merely carries it back.
struct Call {
    QPointer<QObject> owner;
    QMetaObject::Connection ownerGone;
    QString funcTag;
    std::function<void(const HttpResponseResult&)> onResult;
    FailureHandler onFailure;

    void finish(const Outcome& outcome)
    {
        QObject::disconnect(ownerGone);
        if (!owner)
            return; // the owner went away: nobody is told
        if (!outcome.reply) {
            if (onFailure)
                onFailure(Failure{outcome.failure, 0, funcTag});
            return;
        }
        const int tagCode = outcome.reply->TagCode;
        if (tagCode == kTagCodeSuccess) {
            onResult(*outcome.reply);
        } else if (tagCode == kTagCodeTokenInvalid) {
            NotificationCenter::defaultCenter().post(QString::fromLatin1(kTokenInvalidNotification),
                                                     {{QStringLiteral("FuncTag"), funcTag}});
        } else if (onFailure) {
            onFailure(Failure{Failure::Kind::Code, tagCode, funcTag});
        }
    }
};

// Where the request speaks for the logged-in user (no user named, or that user), it carries the
// user's id and token. A request about another user keeps its userId and gets no token.
void fillCredentials(HttpRequestParam& param)
{
    const CurrentUserCredentials user = currentUserCredentials();
    if (user.userId == 0)
        return; // a guest has neither
    if (param.userId == 0)
        param.userId = user.userId;
    if (param.userId == user.userId && param.token.isNull())
        param.token = user.token;
}

// Worker side: one exchange, its reply parsed and read into the reply class.
Outcome exchange(HttpRequestParam& param, ReplyFactory makeReply, const std::shared_ptr<std::atomic_bool>& cancelled)
{
    std::optional<HttpExchangeRequest> request = routedExchange(param);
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
        return {nullptr, Failure::Kind::BadReply};
    }
    std::shared_ptr<HttpResponseResult> reply = makeReply();
    setJSONObjectValue(json.toMap(), *reply);
    return {std::move(reply)};
}

} // namespace

void start(QObject* owner, std::shared_ptr<HttpRequestParam> param, ReplyFactory makeReply,
           std::function<void(const HttpResponseResult&)> onResult, FailureHandler onFailure)
{
    Q_ASSERT(Dispatch::isMainThread());
    if (!owner || !param) {
        LUVO_LOG(QStringLiteral("a request needs an owner and a parameter object; not sent"));
        return;
    }
    fillCredentials(*param);

    auto call = std::make_shared<Call>();
    call->owner = owner; // the guard is made here, on the main thread, while the owner surely lives
    call->funcTag = param->FuncTag;
    call->onResult = std::move(onResult);
    call->onFailure = std::move(onFailure);
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    // The owner's end ends the exchange too, instead of letting it run to its time-out.
    call->ownerGone = QObject::connect(owner, &QObject::destroyed, [cancelled] { cancelled->store(true); });

    Dispatch::global([call = std::move(call), param = std::move(param), makeReply, cancelled]() mutable {
        Outcome outcome = exchange(*param, makeReply, cancelled);
        param.reset();
        Dispatch::main([call = std::move(call), outcome = std::move(outcome)] { call->finish(outcome); });
    });
}

} // namespace LuvoRequest::detail
