#include "devserver/tab_handlers.h"

#include <QJsonObject>

namespace luvo::devserver {

void installTabHandlers(DevServer& server)
{
    server.handleFunc(QLatin1String(kFuncMsgCount), [](const Request&) {
        return Reply::success({{QStringLiteral("msgTotalCount"), 3}});
    });
    server.handleFunc(QLatin1String(kFuncDiscoverCount), [](const Request&) {
        return Reply::success({{QStringLiteral("newsRemindCnt"), 1}, {QStringLiteral("matchRemindCnt"), 0}});
    });
    server.handleFunc(QLatin1String(kFuncGameStatus), [](const Request&) {
        return Reply::success({{QStringLiteral("gameListMD5"), QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0")}});
    });
    server.handleFunc(QLatin1String(kFuncBindUser), [](const Request&) { return Reply::success(); });
    server.handleFunc(QLatin1String(kFuncReport), [](const Request&) { return Reply::success(); });
}

} // namespace luvo::devserver
