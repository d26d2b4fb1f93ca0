// The typed request call: how screens, data sources and managers on the main thread talk to the
// JSON server API.
//
//   auto param = std::make_shared<HttpRequestRoomListParam>(); // its reply class is named
//   param->catalogId = 3;                                     // beside its FuncTag
//   LuvoRequest::send(
//       this, param,
//       [this](const HttpResponseRoomListResult& reply) {     // TagCode 0, on the main thread
//           rooms_ = recordsOf<UserRoomInfo>(reply.roomList);
//           tableView_->reloadData();
//       },
//       [this](const LuvoRequest::Failure& failure) {         // other codes, or no reply
//           hideLoadingView();
//           showToast(failure.isNoReply() ? tr("network error") : tr("failed"));
//       });
//   // Nothing to keep: when `this` is destroyed first, the exchange is cancelled and neither
//   // callback runs. TagCode 30001005 first posts kTokenInvalidNotification.
//
// A reply whose keys are not all declared (nested results, keys read by purpose) is read from
// the whole reply object, which `onResult` may take as a second argument and a code Failure
// carries as `reply`:
//
//   LuvoRequest::send(this, param, [this](const HttpResponseResult&, const QVariantMap& reply) {
//       applyLogin(reply.value(QStringLiteral("loginResult")).toMap());
//   });
//
// One call does the whole round: it fills userId and token (fillCurrentUserCredentials), routes
// and sends the request on the global queue (routedExchange), reads the reply into the request
// class's Reply on the worker, and comes back to the main thread only while `owner` lives. A
// reply is interpreted once, here: TagCode 0 is a result, any other code is a Failure with that
// code, and a request that got no reply or no JSON object is a Failure of its own kind;
// kTagCodeTokenInvalid also posts the application-wide kTokenInvalidNotification first
// (LuvoRefusedToken.h says how the base screen and the callers answer it).
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/HttpResponseResult.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <type_traits>

namespace LuvoRequest {

// Why a request brought no result.
struct Failure {
    enum class Kind {
        NoReply,  // not sent (a credential missing), no connection, time-out, dropped
        BadReply, // an answer that is not a JSON object (an error page, a cut-off text)
        Code,     // the server's TagCode: the function's own result code
    };
    Kind kind = Kind::NoReply;
    int tagCode = 0;   // Code only
    QString funcTag;   // the function asked for, for diagnostics
    QVariantMap reply; // Code only: the whole reply object (some codes come with fields)

    bool isNoReply() const { return kind != Kind::Code; }
};

using FailureHandler = std::function<void(const Failure&)>;

// How the request goes out. The carrier's servers take the same functions in a body of their own
// ("parameter=" and the JSON unescaped, or the signed text as it stands) at the main entrance.
enum class Form { Routed, Carrier };

namespace detail {
using ReplyFactory = std::shared_ptr<HttpResponseResult> (*)();
using ResultHandler = std::function<void(const HttpResponseResult&, const QVariantMap&)>;
void start(QObject* owner, std::shared_ptr<HttpRequestParam> param, Form form, ReplyFactory makeReply,
           ResultHandler onResult, FailureHandler onFailure);

template <class Param, class OnResult>
void send(QObject* owner, std::shared_ptr<Param> param, Form form, OnResult onResult, FailureHandler onFailure)
{
    static_assert(std::is_base_of_v<HttpRequestParam, Param>, "send takes a request parameter object");
    using Reply = typename Param::Reply;
    constexpr bool takesMap = std::is_invocable_v<OnResult&, const Reply&, const QVariantMap&>;
    static_assert(takesMap || std::is_invocable_v<OnResult&, const Reply&> || std::is_null_pointer_v<OnResult>,
                  "onResult takes the reply class, and optionally the reply object");
    ResultHandler handler;
    if constexpr (!std::is_null_pointer_v<OnResult>) {
        handler = [onResult = std::move(onResult)](const HttpResponseResult& reply, const QVariantMap& map) mutable {
            const auto& typed = static_cast<const Reply&>(reply); // made by the factory below
            if constexpr (takesMap)
                onResult(typed, map);
            else
                onResult(typed);
        };
    }
    start(
        owner, std::move(param), form, [] { return std::shared_ptr<HttpResponseResult>(std::make_shared<Reply>()); },
        std::move(handler), std::move(onFailure));
}
} // namespace detail

// Sends `param` for `owner`. Main thread only; `owner` must not be null. The object belongs to
// the call from here on: do not touch it before a callback runs (an encoded request's scrambled
// fields are written on the worker and may be read from the callbacks). `onResult` takes the class the request class
// names as its Reply (HttpResponseResult when it names none), and optionally the reply object
// (const QVariantMap&); it may be nullptr, and `onFailure` may be empty.
template <class Param, class OnResult>
void send(QObject* owner, std::shared_ptr<Param> param, OnResult onResult, FailureHandler onFailure = {})
{
    detail::send(owner, std::move(param), Form::Routed, std::move(onResult), std::move(onFailure));
}

// The TagCode a code handler gets when nothing readable came back.
inline constexpr int kNoReply = -1;

// The same call for code that answers every code of a function in one place (the account forms):
// `onReply` gets TagCode 0 or the function's own code, or kNoReply, with the reply object (empty
// without one). 30001005 comes here too, after the notice.
template <class Param>
void sendForCode(QObject* owner, std::shared_ptr<Param> param,
                 std::function<void(int tagCode, const QVariantMap& reply)> onReply)
{
    using Reply = typename Param::Reply;
    detail::send(
        owner, std::move(param), Form::Routed,
        [onReply](const Reply&, const QVariantMap& reply) { onReply(kTagCodeSuccess, reply); },
        [onReply](const Failure& failure) {
            onReply(failure.isNoReply() ? kNoReply : failure.tagCode, failure.reply);
        });
}

// The same call in the carrier's form.
template <class Param, class OnResult>
void sendForUnicom(QObject* owner, std::shared_ptr<Param> param, OnResult onResult, FailureHandler onFailure = {})
{
    detail::send(owner, std::move(param), Form::Carrier, std::move(onResult), std::move(onFailure));
}

// What a blocking call brought: the reply read into its class and the reply object, or why there
// is none (a Failure as the asynchronous call gives it; 30001005 also posts the notice).
template <class Reply>
struct Answer {
    std::shared_ptr<const Reply> reply; // null: see failure
    QVariantMap map;
    Failure failure;

    explicit operator bool() const { return reply != nullptr; }
};

namespace detail {
struct RawAnswer {
    std::shared_ptr<HttpResponseResult> reply;
    QVariantMap map;
    Failure failure;
};
RawAnswer wait(HttpRequestParam& param, Form form, ReplyFactory makeReply);
} // namespace detail

// The same round on the calling thread, for services that already run on a worker of the global
// queue and for the launch steps that must settle before the next one runs. Any thread.
template <class Param>
Answer<typename Param::Reply> sendAndWait(Param& param, Form form = Form::Routed)
{
    static_assert(std::is_base_of_v<HttpRequestParam, Param>, "sendAndWait takes a request parameter object");
    using Reply = typename Param::Reply;
    detail::RawAnswer raw =
        detail::wait(param, form, [] { return std::shared_ptr<HttpResponseResult>(std::make_shared<Reply>()); });
    return {std::static_pointer_cast<const Reply>(raw.reply), std::move(raw.map), std::move(raw.failure)};
}

// A plain file outside the JSON API through the shared download cache: `onComplete` gets the local
// path (null when there is neither a fresh nor a cached copy) on the main thread, only while
// `owner` lives. Main thread only; `owner` must not be null.
void downloadToCache(QObject* owner, const QString& url, std::function<void(const QString& path)> onComplete);

} // namespace LuvoRequest
