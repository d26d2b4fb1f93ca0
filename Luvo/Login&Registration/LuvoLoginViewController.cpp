#include "Luvo/Login&Registration/LuvoLoginViewController.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"

#include "platform/dispatch.h"
#include "platform/user_defaults.h"

void LuvoLoginViewController::autoLogin()
{
    const int loginType = int(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("otherLoginType")));
    const QString username = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("username"));
    Dispatch::global([this, guard = QPointer<LuvoLoginViewController>(this), loginType, username] {
        HttpRequestUnifiedLoginParam param;
        param.loginType = loginType;
        param.username = username;
        param.encodedUP = storedLoginUserInfo();
        const QVariantMap reply = JSONValue(HttpSyncRequest::requestWithPostObject(param)).toMap();
        const bool success =
            reply.contains(QStringLiteral("TagCode")) && jsonInt(reply.value(QStringLiteral("TagCode"))) == 0;
        Dispatch::main(guard, [this, success] {
            if (auto* d = delegate_.get())
                d->autoLoginDidCompleted(success);
        });
    });
}
