// A token the server no longer accepts (TagCode kTagCodeTokenInvalid), as the typed request call
// reports it: kTokenInvalidNotification goes out once (the base screen controller answers it with
// the invalid-login alert and takes its loading view down), then the caller's failure handler hears
// a code failure, so whatever waits for the request ends. The failure says it is a refused token,
// and the one that handles it decides there what the screen shows beside the alert: most show
// nothing more (the alert is the message), a few show their own failure as for any other code. A
// data source hands that on to its screen with the failure. A handler that would go on to ask the
// server more stops, unless its own flow goes on as after any failure.
//
//   [this](const LuvoRequest::Failure& failure) {
//       endRefreshing();                          // always
//       if (LuvoRequest::isTokenRefused(failure))
//           return;                               // the invalid-login alert speaks
//       showToastView(tr("Loading Failed"));
//   }
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

namespace LuvoRequest {

inline bool isTokenRefused(const Failure& failure)
{
    return failure.kind == Failure::Kind::Code && failure.tagCode == kTagCodeTokenInvalid;
}

// How a request a data source sent for its screen ended, as it hands that on: `ok`, or a failure
// that says whether it was a refused token. It reads as `ok` where only that matters.
struct Ending {
    bool ok = false;
    bool tokenRefused = false;

    operator bool() const { return ok; }
};

inline Ending endingOf(const Failure& failure)
{
    return {false, isTokenRefused(failure)};
}

} // namespace LuvoRequest
