// What the root's tabs and the push processor ask of the servers: the message count, the discover
// counts, the game list's fingerprint, the device-token binding and user reports. The counts are
// fixed (a few unread messages, one new post) so that the tab badges show something locally.
#pragma once

#include "devserver/devserver.h"

namespace luvo::devserver {

inline constexpr char kFuncMsgCount[] = "10006102";
inline constexpr char kFuncDiscoverCount[] = "10002046";
inline constexpr char kFuncGameStatus[] = "20020055";
inline constexpr char kFuncBindUser[] = "10005035";
inline constexpr char kFuncReport[] = "10003016";

void installTabHandlers(DevServer& server);

} // namespace luvo::devserver
