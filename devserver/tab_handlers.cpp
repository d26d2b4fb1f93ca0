/*
 * Registers five handlers on one service of the server, each answering with a fixed success reply:
 * none reads its request or captures anything, so the replies depend on no stored state and repeat
 * unchanged on every call.
 */
#include "devserver/tab_handlers.h"

#include <QJsonObject>

namespace luvo::devserver {

void installTabHandlers(DevServer& server)
{
    const DevServer::Service service = server.service(QStringLiteral("installTabHandlers"));
    service.handleFunc(QLatin1String(kFuncMsgCount), [](const Request&) {
        return Reply::success({{QStringLiteral("msgTotalCount"), 3}});
    });
    service.handleFunc(QLatin1String(kFuncDiscoverCount), [](const Request&) {
        return Reply::success({{QStringLiteral("newsRemindCnt"), 1}, {QStringLiteral("matchRemindCnt"), 0}});
    });
    service.handleFunc(QLatin1String(kFuncGameStatus), [](const Request&) {
        return Reply::success({{QStringLiteral("gameListMD5"), QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0")}});
    });
    // This one and the next succeed with no fields of their own, whatever was sent: the request's
    // content is neither checked nor kept here.
    service.handleFunc(QLatin1String(kFuncBindUser), [](const Request&) { return Reply::success(); });
    service.handleFunc(QLatin1String(kFuncReport), [](const Request&) { return Reply::success(); });
}

} // namespace luvo::devserver
