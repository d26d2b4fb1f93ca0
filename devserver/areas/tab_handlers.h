// What the root's tabs and the push processor ask of the servers: the discover counts, the game
// list's fingerprint, the device-token binding and user reports. The discover counts come from the
// hall's seed when it is loaded; the message count is the message service's.
#pragma once

#include "devserver/devserver.h"

namespace luvo::devserver {

inline constexpr char kFuncDiscoverCount[] = "10002046";
inline constexpr char kFuncGameStatus[] = "20020055";
inline constexpr char kFuncBindUser[] = "10005035";
inline constexpr char kFuncReport[] = "10003016";

// The discover tab's counters: unread news, new contests and the game list's fingerprint.
struct DiscoverCounts {
    int newsRemindCnt = 1;
    int matchRemindCnt = 0;
    QString gameListMD5 = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
};

void installTabHandlers(DevServer& server, const DiscoverCounts& discover = {});

} // namespace luvo::devserver
