#include "Luvo/Login&Registration/LuvoLoginViewController.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"

#include "platform/dispatch.h"
#include "platform/string_table.h"
#include "platform/user_defaults.h"

void LuvoLoginViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("登录")));
}

void LuvoLoginViewController::autoLogin()
{
    const int loginType = int(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("otherLoginType")));
    const QString username = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("username"));
    Dispatch::global([guard = QPointer<LuvoLoginViewController>(this), loginType, username] {
        HttpRequestUnifiedLoginParam param;
        param.loginType = loginType;
        param.username = username;
        param.encodedUP = storedLoginUserInfo();
        const QVariantMap reply = JSONValue(HttpSyncRequest::requestWithPostObject(param)).toMap();
        const bool success =
            reply.contains(QStringLiteral("TagCode")) && jsonInt(reply.value(QStringLiteral("TagCode"))) == 0;
        // A worker may not name a screen that can be gone by now: the guard is checked there.
        Dispatch::main([guard, success] {
            if (guard) {
                if (auto* d = guard->delegate_.get())
                    d->autoLoginDidCompleted(success);
            }
        });
    });
}
