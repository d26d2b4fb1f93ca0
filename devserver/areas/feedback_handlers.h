// The users' suggestions (10007001): a logged-in user's text, kept as it came (blanks included)
// while the server runs; an empty text is refused.
//   10007001  0, 1070102 empty text, 30001005 token not valid
//
//   FeedbackService feedback(accounts);
//   feedback.install(devServer());
//   feedback.received();                     // [(userId, content)]
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/devserver.h"

#include <QList>

#include <memory>
#include <utility>

namespace luvo::devserver {

inline constexpr char kFuncFeedback[] = "10007001";
inline constexpr int kTagCodeEmptyFeedback = 1070102;

class FeedbackService {
public:
    explicit FeedbackService(AccountService accounts);
    void install(DevServer& server) const;

    QList<std::pair<int, QString>> received() const;

private:
    // The endpoints, in the order install() registers them.
    Reply feedback(const Request& request) const;

    struct State;
    AccountService accounts_;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
