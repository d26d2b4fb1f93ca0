#include "Luvo/App/LuvoAppDelegate.h"

#include "Luvo/App/LuvoAppPurchaseDoor.h"
#include "Luvo/App/LuvoAppWebDoor.h"
#include "Luvo/App/LuvoLocalStore.h"
#include "Luvo/App/LuvoRNProcesser.h"
#include "Luvo/App/LuvoScriptPatch.h"
#include "Luvo/App/LuvoSplashConfig.h"
#include "Luvo/App/LuvoSplashViewController.h"
#include "Luvo/App/LuvoViewController.h"
#include "Luvo/App/SharedManagers.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LoginRegistration/UnicomPlanChecker.h"
#include "Luvo/News/LuvoNewsPostActions.h"
#include "Luvo/News/PublishNewsManager.h"
#include "Luvo/News/RewardView.h"
#include "Luvo/OpenSDK/KuaiBoAuth.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"
#include "Luvo/OpenSDK/WeiXinAuth.h"
#include "platform/outside_platforms.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoUploadTools.h"
#include "Luvo/News/PublishNewsManager.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"

#include "platform/atomic_file.h"
#include "platform/bundle.h"
#include "platform/coredata/managed_object_context.h"
#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "platform/sandbox.h"
#include "platform/settings.h"
#include "platform/startup_timing.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view_controller.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>

#include <atomic>
#include <mutex>

namespace {

LuvoAppDelegate* sharedDelegate = nullptr;

// What the request layer's user provider reads from other threads: a copy of the current user's
// id and token, kept in step with userDetailInfo.
std::mutex credentialsMutex;
CurrentUserCredentials credentialsCopy;
// Whether a room is open, for the collector's queue.
std::atomic<bool> roomOpen{false};

} // namespace

LuvoAppDelegate::LuvoAppDelegate()
    : webDoor_(std::make_unique<LuvoAppWebDoor>(*this)),
      purchaseDoor_(std::make_unique<LuvoAppPurchaseDoor>(*this)),
      store_(std::make_unique<LuvoLocalStore>()),
      xmppConnection_(std::make_unique<LuvoXMPPConnection>()),
      xmppManager_(std::make_unique<LuvoXMPPManager>(*xmppConnection_)),
      channelId_(Settings::storeId())
{
    LuvoXMPPManager::install(xmppManager_.get());
    sharedDelegate = this;
    LuvoEntryPoints::install(this);
    LuvoWebEntryPoints::install(webDoor_.get());
    LuvoAccountEntryPoints::install(this);
    LuvoPurchaseEntryPoints::install(purchaseDoor_.get());
    setCurrentUserProvider([] {
        std::lock_guard lock(credentialsMutex);
        return credentialsCopy;
    });
    LuvoDataCollector::setRoomOpenCheck([] { return roomOpen.load(); });
    // The chat host ended the group chat because the account signed in elsewhere: the screen on
    // top asks the user, as for an invalid token.
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(kXMPPSignInConflictNotification), [this](const Notification&) {
            NavigationController* nav = navController();
            if (auto* top = nav ? dynamic_cast<LuvoBaseViewController*>(nav->topViewController()) : nullptr)
                top->tokenChanged();
        });
}

LuvoAppDelegate::~LuvoAppDelegate()
{
    for (TaskHandle& step : launchSteps_)
        step.cancel();
    OutsidePlatformApps::setReturnLinkHandler({});
    if (LuvoEntryPoints::shared() == this)
        LuvoEntryPoints::install(nullptr);
    if (LuvoWebEntryPoints::shared() == webDoor_.get())
        LuvoWebEntryPoints::install(nullptr);
    if (LuvoAccountEntryPoints::shared() == this)
        LuvoAccountEntryPoints::install(nullptr);
    if (LuvoPurchaseEntryPoints::shared() == purchaseDoor_.get())
        LuvoPurchaseEntryPoints::install(nullptr);
    setCurrentUserProvider({});
    LuvoDataCollector::setRoomOpenCheck({});
    {
        std::lock_guard lock(credentialsMutex);
        credentialsCopy = {};
    }
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

LuvoAppDelegate* LuvoAppDelegate::shared()
{
    return sharedDelegate;
}

int LuvoAppDelegate::channelId()
{
    return sharedDelegate ? sharedDelegate->channelId_ : Settings::storeId();
}

void LuvoAppDelegate::setVideoChatViewController(QObject* room)
{
    if (videoChatViewController_)
        disconnect(videoChatViewController_, &QObject::destroyed, this, nullptr);
    videoChatViewController_ = room;
    roomOpen = room != nullptr;
    if (room)
        connect(room, &QObject::destroyed, this, [] { roomOpen = false; });
}

void LuvoAppDelegate::setUserDetailInfo(std::shared_ptr<MeInfo> info)
{
    userDetailInfo_ = std::move(info);
    std::lock_guard lock(credentialsMutex);
    credentialsCopy = userDetailInfo_ ? CurrentUserCredentials{userDetailInfo_->userId, userDetailInfo_->token}
                                      : CurrentUserCredentials{};
}

// --- Launch ------------------------------------------------------------------------------------

bool LuvoAppDelegate::applicationDidFinishLaunchingWithOptions(const QVariantMap& launchOptions)
{
    // A run killed in the middle of a write left its temporary files; nothing else removes them.
    removeStaleTemporariesInBackground(Sandbox::homePath());
    // Every post view opens the reward panel and, as the publish prompt, the publish menu.
    LuvoNewsPostActions::setRewardHook(&RewardView::openOver);
    LuvoNewsPostActions::setPublishMenuHook([](ViewController* top) {
        if (auto* screen = qobject_cast<LuvoBaseViewController*>(top))
            PublishNewsManager::sharedInstance()->showInController(screen);
    });
    const QString splash = LuvoSplashConfig::JsonParser(LuvoTools::getJsonProfilePath());
    splashLaunchingSplashLocal(launchOptions, splash);
    return true;
}

void LuvoAppDelegate::splashLaunchingSplashLocal(const QVariantMap& launchOptions, const QString& splashLocal)
{
    splash_ = new LuvoSplashViewController(splashLocal);
    splash_->setLaunchOptions(launchOptions);
    setRootViewController(keyWindow(), splash_);
    StartupTiming::mark("splash shown");

    // The configuration of today, for the splash picture of a later launch.
    Dispatch::global(
        [] { LuvoSplashConfig::JsonParser(LuvoUploadTools::downloadJsonProfile(LuvoSplashConfig::jsonProfileUrl())); });
    scheduleLaunchSteps(launchOptions);
}

void LuvoAppDelegate::scheduleLaunchSteps(const QVariantMap& launchOptions)
{
    launchSteps_ = {
        Clock::after(kReviewStepMs, this, [this] { checkReviewState(); }),
        Clock::after(kCollectorStepMs, this, [] { LuvoDataCollector::sharedInstance(); }),
        Clock::after(kGiftResourceStepMs, this, [] { GiftResourceManager::getInstance()->check(); }),
        Clock::after(kOutsidePlatformStepMs, this,
                     [this] {
                         platforms_ = std::make_unique<LuvoOutsidePlatforms>();
                         // The platforms' applications answer by opening us again with a return link.
                         OutsidePlatformApps::setReturnLinkHandler(
                             [this](const QUrl& url) { return applicationHandleOpenURL(url); });
                     }),
        Clock::after(kWordFilterStepMs, this, [] { LuvoTools::initFilterDic(); }),
        Clock::after(kCarrierStepMs, this, [this] { webDoor_->prepareForUnicom3G(); }),
        Clock::after(
            kMainLaunchStepMs, this,
            [this, launchOptions] { mainLaunchingSplash(launchOptions, splash_ ? splash_->view() : nullptr); }),
    };
}

void LuvoAppDelegate::mainLaunchingSplash(const QVariantMap& launchOptions, QWidget* splash)
{
    setupLua();
    InAppPurchaseManager::getInstance()->initialize();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(QStringLiteral("allTaskComplete"));
    defaults.synchronize();
    setUserDetailInfo(std::make_shared<MeInfo>());

    // The splash controller and its view go when the root takes the window; the root fades out
    // a still of what the splash showed last.
    ImageView* still = nullptr;
    if (splash) {
        still = new ImageView(Screen::bounds());
        still->setObjectName(QStringLiteral("splashStill"));
        still->setImage(Image::create(splash->grab().toImage()));
    }
    rootViewController_ = new LuvoViewController;
    rootViewController_->setScreenContext(screenContext());
    rootViewController_->setSkipsGuides(launchOptions.value(QLatin1String(kLaunchOptionsSkipGuidesKey)).toBool());
    setRootViewController(keyWindow(), rootViewController_);
    rootViewController_->setSplashView(still);
    StartupTiming::mark("root shown");

    checkUpdate(true);
    rnProcessor_ = std::make_unique<LuvoRNProcesser>(this);
    handleLaunchOptions(launchOptions);
}

// A push first, then a room link; links of other schemes (outside platforms' returns) are not
// for the launch.
void LuvoAppDelegate::handleLaunchOptions(const QVariantMap& launchOptions)
{
    const QVariant payload = launchOptions.value(QLatin1String(kLaunchOptionsRemoteNotificationKey));
    if (payload.isValid()) {
        openRoomFromOut_ = true;
        rnProcessor_->processRemoteNotificationIsLaunch(payload.toMap(), true);
    }
    const QUrl url = launchOptions.value(QLatin1String(kLaunchOptionsURLKey)).toUrl();
    if (url.scheme() == QLatin1String(kRoomLinkScheme))
        handleRoomLink(url, true);
}

void LuvoAppDelegate::openPendingRoomOrGroup()
{
    if (openRoomID >= 1) {
        const int roomId = openRoomID;
        openRoomID = 0;
        enterVideoChatRoomWithExtraInfo(roomId, {});
    } else if (openGroup) {
        const auto group = std::move(openGroup);
        openGroup.reset();
        enterGroupChatView(group);
    }
}

// --- Life cycle --------------------------------------------------------------------------------

void LuvoAppDelegate::applicationWillResignActive()
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kApplicationResignActive));
    isEnteredBackground_ = true;
}

void LuvoAppDelegate::applicationDidEnterBackground()
{
    LuvoDataCollector::sharedInstance()->applicationDidEnterBackground();
}

void LuvoAppDelegate::applicationDidBecomeActive()
{
    if (SinaWeiboAuth* weibo = sinaweibo())
        weibo->applicationDidBecomeActive();
    // The activation right after launch is no return from the background.
    if (isEnteredBackground_ && isUserLogined())
        xmppManager_->reconnect();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kApplicationBecomeActive),
                                             {{QStringLiteral("openRoomFromOut"), openRoomFromOut_}});
    openRoomFromOut_ = false;
    webDoor_->recheckOnActivation();
}

void LuvoAppDelegate::applicationWillTerminate()
{
    LuvoBannerScrollViewManager::releaseInstance();
    GiftResourceManager::releaseInstance();
    InAppPurchaseManager::releaseInstance();
    FirstRechargeManager::releaseInstance();
    LuvoAudioManager::releaseInstance();
    PublishNewsManager::releaseInstance();
    LuvoTools::unInitFilterDic();
    LuvoDataCollector::sharedInstance()->applicationWillTerminate();
    store_->save();
}

// --- Local store -------------------------------------------------------------------------------

ManagedObjectContext* LuvoAppDelegate::managedObjectContext()
{
    return store_->context();
}
