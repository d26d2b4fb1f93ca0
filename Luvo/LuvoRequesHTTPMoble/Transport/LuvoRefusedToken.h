// A token the server no longer accepts (TagCode kTagCodeTokenInvalid), as the typed request call
// reports it: kTokenInvalidNotification goes out once (the base screen controller answers it with
// the invalid-login alert and takes its loading view down), then the caller's failure handler hears
// a code failure, so whatever waits for the request ends. While that handler runs,
// isAnsweringRefusedToken() holds and the base screen shows no toast or retry view of its own: the
// alert is the failure's one message. A handler that would go on to ask the server more stops.
//
//   [this](const LuvoRequest::Failure& failure) {
//       endRefreshing();                          // always
//       if (!LuvoRequest::isTokenRefused(failure))
//           requestTheRest();                     // not with a token the server refuses
//   }
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

namespace LuvoRequest {

inline bool isTokenRefused(const Failure& failure)
{
    return failure.kind == Failure::Kind::Code && failure.tagCode == kTagCodeTokenInvalid;
}

// Main thread.
bool isAnsweringRefusedToken();

} // namespace LuvoRequest
