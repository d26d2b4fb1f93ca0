/*
 * Answers four function codes with fixed replies: two carry values from a DiscoverCounts, two are
 * a bare success. The handlers sit in a small struct that is filled once at installation and not
 * changed by them, so there is no lock.
 */
#include "devserver/areas/tab_handlers.h"

#include "devserver/core/endpoints.h"

#include <QJsonObject>

namespace luvo::devserver {

namespace {

struct TabService {
    DiscoverCounts discover;

    Reply discoverCount(const Request&) const
    {
        return Reply::success({{QStringLiteral("newsRemindCnt"), discover.newsRemindCnt},
                               {QStringLiteral("matchRemindCnt"), discover.matchRemindCnt}});
    }
    Reply gameStatus(const Request&) const
    {
        return Reply::success({{QStringLiteral("gameListMD5"), discover.gameListMD5}});
    }
    Reply bindUser(const Request&) const { return Reply::success(); }
    Reply report(const Request&) const { return Reply::success(); }
};

} // namespace

void installTabHandlers(DevServer& server, const DiscoverCounts& discover)
{
    static constexpr Endpoint<TabService> kEndpoints[] = {
        {On::Func, kFuncDiscoverCount, &TabService::discoverCount},
        {On::Func, kFuncGameStatus, &TabService::gameStatus},
        {On::Func, kFuncBindUser, &TabService::bindUser},
        {On::Func, kFuncReport, &TabService::report},
    };
    // The struct holds the counts by value, so a caller's later changes to its DiscoverCounts do
    // not reach the replies.
    registerEndpoints(server.service(QStringLiteral("installTabHandlers")), TabService{discover}, kEndpoints);
}

} // namespace luvo::devserver
