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
//   // callback runs. TagCode 30001005 posts kTokenInvalidNotification instead.
//
// One call does the whole round: it fills userId and token from the current-user provider (where
// the request speaks for the logged-in user), routes and sends the request on the global queue
// (routedExchange), reads the reply into the request class's Reply on the worker, and comes back
// to the main thread only while `owner` lives. A reply is interpreted once, here: TagCode 0 is a
// result, kTagCodeTokenInvalid is the application-wide kTokenInvalidNotification (answered by the
// base screen controller, which also takes its loading view down), any other code is a Failure
// with that code, and a request that got no reply or no JSON object is a Failure of its own kind.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/HttpResponseResult.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"

#include <QObject>
#include <QString>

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
    int tagCode = 0; // Code only
    QString funcTag; // the function asked for, for diagnostics

    bool isNoReply() const { return kind != Kind::Code; }
};

using FailureHandler = std::function<void(const Failure&)>;

namespace detail {
using ReplyFactory = std::shared_ptr<HttpResponseResult> (*)();
void start(QObject* owner, std::shared_ptr<HttpRequestParam> param, ReplyFactory makeReply,
           std::function<void(const HttpResponseResult&)> onResult, FailureHandler onFailure);
} // namespace detail

// Sends `param` for `owner`. Main thread only; `owner` must not be null. The object belongs to
// the call from here on: do not touch it again. `onResult` takes the class the request class
// names as its Reply (HttpResponseResult when it names none); `onFailure` may be empty.
template <class Param>
void send(QObject* owner, std::shared_ptr<Param> param, std::function<void(const typename Param::Reply&)> onResult,
          FailureHandler onFailure = {})
{
    static_assert(std::is_base_of_v<HttpRequestParam, Param>, "send takes a request parameter object");
    using Reply = typename Param::Reply;
    detail::start(
        owner, std::move(param), [] { return std::shared_ptr<HttpResponseResult>(std::make_shared<Reply>()); },
        [onResult = std::move(onResult)](const HttpResponseResult& reply) {
            if (onResult)
                onResult(static_cast<const Reply&>(reply)); // made by the factory above
        },
        std::move(onFailure));
}

} // namespace LuvoRequest
