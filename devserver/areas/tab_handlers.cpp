#include "devserver/areas/tab_handlers.h"

#include <QJsonObject>

namespace luvo::devserver {

void installTabHandlers(DevServer& server, const DiscoverCounts& discover)
{
    const DevServer::Service service = server.service(QStringLiteral("installTabHandlers"));
    service.handleFunc(QLatin1String(kFuncDiscoverCount), [discover](const Request&) {
        return Reply::success({{QStringLiteral("newsRemindCnt"), discover.newsRemindCnt},
                               {QStringLiteral("matchRemindCnt"), discover.matchRemindCnt}});
    });
    service.handleFunc(QLatin1String(kFuncGameStatus), [discover](const Request&) {
        return Reply::success({{QStringLiteral("gameListMD5"), discover.gameListMD5}});
    });
    service.handleFunc(QLatin1String(kFuncBindUser), [](const Request&) { return Reply::success(); });
    service.handleFunc(QLatin1String(kFuncReport), [](const Request&) { return Reply::success(); });
}

} // namespace luvo::devserver
