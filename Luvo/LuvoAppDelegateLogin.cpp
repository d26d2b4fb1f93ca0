// Login state, logout, the guest identity and the device report.
#include "Luvo/LuvoAppDelegate.h"

#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"
#include "Luvo/OpenSDK/KuaiBoAuth.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"
#include "Luvo/OpenSDK/WeiXinAuth.h"

#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "platform/secret_store.h"
#include "platform/settings.h"
#include "platform/uikit/geometry.h"
#include "platform/user_defaults.h"

#include <QNetworkInterface>
#include <QSysInfo>

namespace {

// The keys a logout removes, in order. The credentials among them live in the secret store.
const char* const kLogoutKeys[] = {"otherLoginType",  "username",  "UserIdentity", "otherLoginUuid", "LoginUserInfo",
                                   "allTaskComplete", "isCharged", "newsCount",    "matchCount"};
const char* const kCredentialKeys[] = {"UserIdentity", "otherLoginUuid", "LoginUserInfo"};

QString sendLogoutRequest(int userId, const QString& token)
{
    HttpRequestLogoutParam param;
    param.userId = userId;
    param.token = token;
    return HttpSyncRequest::requestWithPostObject(param);
}

QString sendGuestIdRequest()
{
    HttpRequestGuestUIDParam param;
    return HttpSyncRequest::requestWithPostObject(param);
}

QString sendDeviceReport(HttpRequestDeviceAndIPAInfoParam& param)
{
    return HttpSyncRequest::requestWithPostObject(param);
}

// The hardware address of the first interface that has one, as six upper-case pairs.
QString wifiHardwareAddress()
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QString address = iface.hardwareAddress().toUpper();
        if (address.size() == 17)
            return address;
    }
    return QStringLiteral("02:00:00:00:00:00");
}

// A readable name for the machine standing in for the phone.
QString deviceModelName()
{
    return QStringLiteral("%1 %2").arg(QSysInfo::productType(), QSysInfo::currentCpuArchitecture());
}

} // namespace

bool LuvoAppDelegate::isUserLogined() const
{
    return UserDefaults::standardUserDefaults().integerForKey(QLatin1String(kOtherLoginType)) != 0;
}

void LuvoAppDelegate::onUserLogout()
{
    if (userDetailInfo_ && userDetailInfo_->userId > 0) {
        const int userId = userDetailInfo_->userId;
        const QString token = userDetailInfo_->token;
        QPointer<LuvoAppDelegate> guard(this);
        Dispatch::global([guard, userId, token] {
            sendLogoutRequest(userId, token);
            LuvoAppDelegate::requestGuestUserId();
            Dispatch::main([guard] {
                if (guard)
                    guard->registerRemoteNotification();
            });
        });
    }
    xmppLogout();
    setUserDetailInfo(std::make_shared<MeInfo>());
    if (sinaweibo_)
        sinaweibo_->unAuthorize();
    if (tencent_)
        tencent_->unAuthorize();

    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (const char* key : kLogoutKeys)
        defaults.removeObjectForKey(QLatin1String(key));
    defaults.synchronize();
    for (const char* key : kCredentialKeys)
        SecretStore::shared().removeObjectForKey(QLatin1String(key));

    updateUserView();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kUserMessageChangedNotification));
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kUserNewsChangeNotification));
    // There is no badge or notification centre here; nothing is left to clear.
}

void LuvoAppDelegate::requestGuestUserId()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(QLatin1String(kGuestUserId)) != 0)
        return;
    const QVariant reply = JSONValue(sendGuestIdRequest());
    const QVariantMap map = reply.toMap();
    if (reply.typeId() != QMetaType::QVariantMap || !map.contains(QStringLiteral("TagCode")) ||
        jsonInt(map.value(QStringLiteral("TagCode"))) != 0)
        return;
    const int area = jsonInt(map.value(QStringLiteral("area")));
    const int city = jsonInt(map.value(QStringLiteral("city")));
    if (area != 0)
        defaults.setIntegerForKey(area, QLatin1String(kAreaId));
    if (city != 0)
        defaults.setIntegerForKey(city, QLatin1String(kCityId));
    defaults.setIntegerForKey(jsonInt(map.value(QStringLiteral("userId"))), QLatin1String(kGuestUserId));
    defaults.synchronize();
}

void LuvoAppDelegate::uploadDeviceAndIPAInfo()
{
    HttpRequestDeviceAndIPAInfoParam param;
    const CurrentUserCredentials user = currentUserCredentials();
    if (user.userId > 0) {
        param.userId = user.userId;
        param.token = user.token;
    } else {
        param.userId = int(UserDefaults::standardUserDefaults().integerForKey(QLatin1String(kGuestUserId)));
        if (param.userId < 1)
            return;
    }
    param.model = deviceModelName();
    param.osVer = QSysInfo::productVersion();
    param.ipVersion = Settings::bundleVersion();
    param.ipSource = channelId();
    param.screenWidth = int(Screen::kWidth);
    param.screenHeight = int(Screen::kHeight);
    param.imei = deviceIdentifier();
    param.mac = wifiHardwareAddress();
    const QVariant reply = JSONValue(sendDeviceReport(param));
    const int tagCode = jsonInt(reply.toMap().value(QStringLiteral("TagCode")));
    if (reply.typeId() != QMetaType::QVariantMap || tagCode != 0)
        LUVO_LOG(QStringLiteral("upload device and IPA info failed with error: %1").arg(tagCode));
    // Called on a worker: the delegate is looked up again on the main thread.
    Dispatch::main([] {
        if (LuvoAppDelegate* app = LuvoAppDelegate::shared())
            app->registerRemoteNotification();
    });
}

void LuvoAppDelegate::xmppLogin()
{
    if (userDetailInfo_)
        LuvoXMPPManager::sharedInstance()->loginWithUserIDAndToken(userDetailInfo_->userId, userDetailInfo_->token);
}

void LuvoAppDelegate::emojManagerLogin()
{
    if (userDetailInfo_)
        LuvoEmojManager::sharedInstance()->initEmojListWithUserIdAndToken(userDetailInfo_->userId,
                                                                          userDetailInfo_->token);
}

void LuvoAppDelegate::xmppLogout()
{
    LuvoXMPPManager::sharedInstance()->signOut();
    LuvoEmojManager::sharedInstance()->signOut();
}
