// Operations of the application beside its doors (LuvoEntryPoints.h) that a caller looks up on the
// entry points it was handed before it uses them; where they are missing (a stand-in) the caller
// goes on without them, as each says.
//
//   if (auto* cards = dynamic_cast<LuvoNameCardReturn*>(context().app); cards && cards->returnToNameCard(id))
//       return;
//
// Main thread only.
#pragma once

#include <functional>

class QObject;

class LuvoNameCardReturn {
public:
    virtual ~LuvoNameCardReturn() = default;
    // Pops the current stack back to the profile card of `userId` when it holds one; false
    // (nothing moves) when it holds none.
    virtual bool returnToNameCard(int userId) = 0;
};

class LuvoReviewStateCheck {
public:
    virtual ~LuvoReviewStateCheck() = default;
    // Settles review mode for this version when it is not settled yet (that asks the server, off
    // the main thread); `settled` then runs on the main thread, while `owner` lives.
    virtual void checkReviewState(QObject* owner, std::function<void()> settled) = 0;
};
