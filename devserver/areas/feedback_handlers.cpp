/*
 * Keeps the suggestions of signed-in users in memory, in the order they arrive: install() routes
 * the request to feedback(), which checks the account and the text and appends to a list that
 * received() copies out under the same mutex.
 */
#include "devserver/areas/feedback_handlers.h"

#include "devserver/core/endpoints.h"

#include <mutex>

namespace luvo::devserver {

namespace {

// Long enough for any suggestion; what is beyond it is not kept.
constexpr qsizetype kMaxContentChars = 2000;

} // namespace

struct FeedbackService::State {
    std::mutex mutex;
    QList<std::pair<int, QString>> received;
};

FeedbackService::FeedbackService(AccountService accounts)
    : accounts_(std::move(accounts)), state_(std::make_shared<State>())
{}

void FeedbackService::install(DevServer& server) const
{
    static constexpr Endpoint<FeedbackService> kEndpoints[] = {
        {On::Func, kFuncFeedback, &FeedbackService::feedback},
    };
    registerEndpoints(server.service(QStringLiteral("FeedbackService")), *this, kEndpoints);
}

Reply FeedbackService::feedback(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        const QString content = request.parameter.value(QStringLiteral("content")).toString();
        // A request without "content" gives an empty string here, so it is refused like an empty
        // text.
        if (content.isEmpty())
            return Reply::error(200, kTagCodeEmptyFeedback, QStringLiteral("empty"));
        std::lock_guard lock(state_->mutex);
        // The cut counts UTF-16 units: of 2001 the first 2000 are kept, and the reply is still
        // success.
        state_->received.append({me.userId, content.left(kMaxContentChars)});
        return Reply::success();
    });
}

QList<std::pair<int, QString>> FeedbackService::received() const
{
    std::lock_guard lock(state_->mutex);
    return state_->received;
}

} // namespace luvo::devserver
