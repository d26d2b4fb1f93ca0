// Login state, logout, the guest identity and the device report.
#include "Luvo/App/LuvoAppDelegate.h"

#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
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
    const int userId = userDetailInfo_ ? userDetailInfo_->userId : 0;
    const QString token = userDetailInfo_ ? userDetailInfo_->token : QString();
    xmppLogout();
    // The user is a guest before the logout goes out: its answer (a refusal of the very token that
    // brought the login alert) then finds the token no longer held, whichever thread is quicker.
    setUserDetailInfo(std::make_shared<MeInfo>());
    if (userId > 0) {
        QPointer<LuvoAppDelegate> guard(this);
        Dispatch::global([guard, userId, token] {
            // The departing user's own credentials: the current user is a guest by now.
            HttpRequestLogoutParam logout;
            logout.userId = userId;
            logout.token = token;
            LuvoRequest::sendAndWait(logout);
            LuvoAppDelegate::requestGuestUserId();
            Dispatch::main([guard] {
                if (guard)
                    guard->registerRemoteNotification();
            });
        });
    }
    if (SinaWeiboAuth* weibo = sinaweibo())
        weibo->unAuthorize();
    if (TencentAuth* qq = tencent())
        qq->unAuthorize();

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
    HttpRequestGuestUIDParam param;
    const auto answer = LuvoRequest::sendAndWait(param);
    if (!answer)
        return;
    const QVariantMap& map = answer.map;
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
    // A logged-in user's report gets the user's id and token from the call; a guest's names the
    // guest id.
    if (currentUserCredentials().userId == 0) {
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
    const auto answer = LuvoRequest::sendAndWait(param);
    if (!answer)
        LUVO_LOG(QStringLiteral("upload device and IPA info failed with error: %1").arg(answer.failure.tagCode));
    // Called on a worker: the delegate is looked up again on the main thread.
    Dispatch::main([] {
        if (LuvoAppDelegate* app = LuvoAppDelegate::shared())
            app->registerRemoteNotification();
    });
}

void LuvoAppDelegate::reportDevice(bool guest)
{
    // Three exchanges in a row, each needing the one before: one worker runs them in order.
    Dispatch::global([guest] {
        if (guest) {
            LuvoAppDelegate::requestGuestUserId();
            const int guestId = int(UserDefaults::standardUserDefaults().integerForKey(QLatin1String(kGuestUserId)));
            if (guestId != 0) {
                // The reply tells nothing the guest needs.
                HttpRequestGuestLoginParam param;
                param.userId = guestId;
                param.channel = LuvoAppDelegate::channelId();
                LuvoRequest::sendAndWait(param);
            }
        }
        LuvoAppDelegate::uploadDeviceAndIPAInfo();
    });
}

void LuvoAppDelegate::xmppLogin()
{
    if (userDetailInfo_)
        xmppManager_->loginWithUserIDAndToken(userDetailInfo_->userId, userDetailInfo_->token);
}

void LuvoAppDelegate::emojManagerLogin()
{
    if (userDetailInfo_)
        LuvoEmojManager::sharedInstance()->initEmojListWithUserIdAndToken(userDetailInfo_->userId,
                                                                          userDetailInfo_->token);
}

void LuvoAppDelegate::xmppLogout()
{
    xmppManager_->signOut();
    LuvoEmojManager::sharedInstance()->signOut();
}
