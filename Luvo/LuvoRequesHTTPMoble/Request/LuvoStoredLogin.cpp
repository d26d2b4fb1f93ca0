#include "Luvo/LuvoRequesHTTPMoble/Request/LuvoStoredLogin.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"

#include "platform/secret_store.h"
#include "platform/user_defaults.h"

namespace LuvoStoredLogin {

namespace {

const QString kOtherLoginType = QStringLiteral("otherLoginType");
const QString kLoginUserInfo = QString::fromLatin1(kLoginUserInfoKey);
const QString kOtherLoginUuid = QStringLiteral("otherLoginUuid");
const QString kUserIdentity = QStringLiteral("UserIdentity");
const QString kAreaId = QStringLiteral("areaId");

// The secret under `key`; a copy an earlier version kept in user defaults moves here first.
QString secret(const QString& key)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString legacy = defaults.stringForKey(key);
    if (!legacy.isNull()) {
        if (SecretStore::shared().stringForKey(key).isNull())
            SecretStore::shared().setStringForKey(legacy, key);
        defaults.removeObjectForKey(key);
        defaults.synchronize();
    }
    return SecretStore::shared().stringForKey(key);
}

} // namespace

bool isAccountLoginType(int type)
{
    return type == -2 || type == -3 || type == -4;
}

int loginType()
{
    return int(UserDefaults::standardUserDefaults().integerForKey(kOtherLoginType));
}

QString loginUserInfo()
{
    return secret(kLoginUserInfo);
}

QString otherLoginUuid()
{
    return secret(kOtherLoginUuid);
}

QString userIdentity()
{
    return UserDefaults::standardUserDefaults().stringForKey(kUserIdentity);
}

void store(int type, const QString& credential, const QString& identity)
{
    SecretStore::shared().setStringForKey(credential, kLoginUserInfo);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (!identity.isNull())
        defaults.setObjectForKey(identity, kUserIdentity);
    defaults.setIntegerForKey(type, kOtherLoginType);
    defaults.synchronize();
}

void storeArea(int area)
{
    if (area == 0)
        return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setIntegerForKey(area, kAreaId);
    defaults.synchronize();
}

} // namespace LuvoStoredLogin
