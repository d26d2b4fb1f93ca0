// The application delegate and the global context: the current user, the navigation controller of
// the screen shown last, the open room, the outside-platform objects (LuvoOutsidePlatforms), the
// local store (LuvoLocalStore), and the timed start-up. It implements the entry points and the
// account door itself and holds the web door (LuvoAppWebDoor: the carrier data plan) and the
// purchase door (LuvoAppPurchaseDoor); screenContext() is what the shell hands the screens. Main
// thread only, unless an operation says otherwise.
//
// Start-up (applicationDidFinishLaunchingWithOptions): the splash shows at once, then these steps
// run on the main queue at their delay after launch, on the platform clock:
//   0.1 s review state (blocks), 0.3 s behaviour collector, 0.5 s gift resources, 0.9 s outside-
//   platform objects, 1.0 s word filter, 1.9 s carrier plan, 2.0 s main launch (script patch,
//   purchases, current user, root controller, silent update check, push processor, launch link).
#pragma once

#include "Luvo/App/LuvoAppPurchaseDoor.h"
#include "Luvo/App/LuvoAppWebDoor.h"
#include "Luvo/App/LuvoOutsidePlatforms.h"
#include "Luvo/App/LuvoSplashViewController.h"
#include "Luvo/App/LuvoViewController.h"
#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoOptionalEntryPoints.h"
#include "Luvo/Common/LuvoScreenContext.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/application.h"
#include "platform/clock.h"
#include "platform/push_notifications.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view_controller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class HttpResponseUpdateResult;
class LuvoRNProcesser;
class LuvoScriptPatch;
class LuvoXMPPConnection;
class LuvoXMPPGroupObject;
class LuvoXMPPManager;
class LuvoLocalStore;
class ManagedObjectContext;

// User-default keys of the login state and the guest identity.
inline constexpr char kOtherLoginType[] = "otherLoginType";
inline constexpr char kGuestUserId[] = "GuestUserId";
inline constexpr char kAreaId[] = "areaId";
inline constexpr char kCityId[] = "cityId";
// Review state.
inline constexpr char kHaveCheckReviewState[] = "HaveCheckReviewState";
inline constexpr char kReviewState[] = "ReviewState";
// The running version the review state was settled for (so a new version asks again).
inline constexpr char kReviewStateVersion[] = "ReviewStateVersion";

// The scheme of links that open a room: "tarsin.luvo.room://<roomId>?callback=<return link>".
inline constexpr char kRoomLinkScheme[] = "tarsin.luvo.room";

class LuvoBaseVideoViewController;

class LuvoAppDelegate : public QObject,
                        public ApplicationDelegate,
                        public AlertViewDelegate,
                        public LuvoEntryPoints,
                        public LuvoAccountEntryPoints,
                        public LuvoNameCardReturn,
                        public LuvoReviewStateCheck,
                        public RemoteNotificationReceiver {
    Q_OBJECT
public:
    // Launch step delays, in ms after launch.
    static constexpr qint64 kReviewStepMs = 100;
    static constexpr qint64 kCollectorStepMs = 300;
    static constexpr qint64 kGiftResourceStepMs = 500;
    static constexpr qint64 kOutsidePlatformStepMs = 900;
    static constexpr qint64 kWordFilterStepMs = 1000;
    static constexpr qint64 kCarrierStepMs = 1900;
    static constexpr qint64 kMainLaunchStepMs = 2000;

    // Alert tags of the update alert.
    enum UpdateAlertTag { kCriticalUpdateAlertTag = -1, kUpdateAlertTag = 0 };

    LuvoAppDelegate();
    ~LuvoAppDelegate() override;

    // The one delegate of this run (the platform's shared application's delegate); nullptr before
    // it is made.
    static LuvoAppDelegate* shared();
    // The channel id ("StoreID"), read once when the delegate is made.
    static int channelId();
    // What the shell hands the screens (LuvoScreenContext.h): this delegate's doors.
    LuvoScreenContext screenContext() { return {this, webDoor_.get(), this, purchaseDoor_.get()}; }
    LuvoAppWebDoor* webDoor() const { return webDoor_.get(); }
    LuvoAppPurchaseDoor* purchaseDoor() const { return purchaseDoor_.get(); }

    // --- Fields -----------------------------------------------------------------------------------
    NavigationController* navController() const override { return navController_; }
    void setNavController(NavigationController* controller) override { navController_ = controller; }
    ViewController* viewControllerBefore() const override { return viewControllerBefore_; }
    void setViewControllerBefore(ViewController* controller) { viewControllerBefore_ = controller; }
    // The open room controller (weak), nullptr when no room is open.
    QObject* videoChatViewController() const { return videoChatViewController_; }
    void setVideoChatViewController(QObject* room);
    LuvoViewController* rootViewController() const { return rootViewController_; }
    LuvoSplashViewController* splashViewController() const { return splash_; }
    // The current user: an empty record (user id 0) when nobody is logged in; null before the
    // main launch.
    std::shared_ptr<MeInfo> userDetailInfo() const override { return userDetailInfo_; }
    void setUserDetailInfo(std::shared_ptr<MeInfo> info) override;
    // The outside-platform objects (made at the 0.9 s step; nullptr before).
    LuvoOutsidePlatforms* outsidePlatforms() const { return platforms_.get(); }
    LuvoWXAPI* weixin() const { return platforms_ ? platforms_->weixin.get() : nullptr; }
    SinaWeiboAuth* sinaweibo() const { return platforms_ ? platforms_->sinaweibo.get() : nullptr; }
    TencentAuth* tencent() const { return platforms_ ? platforms_->tencent.get() : nullptr; }
    QString openRoomCBKUrl;
    // A room or group chat a push or link asked for while starting with a stored user; the root
    // controller opens it when the automatic login ends.
    int openRoomID = 0;
    std::shared_ptr<LuvoXMPPGroupObject> openGroup;

    // --- Launch and life cycle (the platform calls these) -------------------------------------
    bool applicationDidFinishLaunchingWithOptions(const QVariantMap& launchOptions) override;
    void splashLaunchingSplashLocal(const QVariantMap& launchOptions, const QString& splashLocal);
    void mainLaunchingSplash(const QVariantMap& launchOptions, QWidget* splash);
    void applicationWillResignActive() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override {}
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;
    void applicationDidReceiveMemoryWarning() override {}
    // Opens what the launch held back for the automatic login (openRoomID, then openGroup) and
    // clears it; the root controller calls it when the automatic login has ended.
    void openPendingRoomOrGroup() override;

    // --- Local store ------------------------------------------------------------------------------
    // The store of logins and viewed rooms (LuvoLocalStore), opened on first use; null when it
    // cannot be opened (the application goes on without it).
    ManagedObjectContext* managedObjectContext() override;

    // --- Review mode and update check ---------------------------------------------------------
    // Blocks while it asks the server; any thread.
    static void checkReviewState();
    void checkReviewState(QObject* owner, std::function<void()> settled) override;
    bool isReviewing() const override;
    void checkUpdate(bool silent) override;
    void showSetPasswordView(const QRectF& frame, std::function<void()> passwordSet) override;
    // The update alert's buttons (from the alert dispatch): opens the store page unless the user
    // chose "A Later Date".
    void onUpdateAlertButton(int tag, int buttonIndex);
    // The store page of this application for a system version.
    static QUrl appStoreUrl(double systemVersion);

    // --- Script patch -------------------------------------------------------------------------
    void setupLua();
    LuvoScriptPatch* scriptPatch() const { return scriptPatch_.get(); }

    // --- Login state, logout and guest identity ------------------------------------------------
    bool isUserLogined() const override;
    void onUserLogout() override;
    void roomWillLeave() override;
    static void requestGuestUserId();     // blocks: call on a global queue
    static void uploadDeviceAndIPAInfo(); // blocks: call on a global queue
    // On a worker: a guest's id and guest login first (`guest`), then the device report.
    void reportDevice(bool guest) override;
    void xmppLogin() override;
    void emojManagerLogin() override;
    void xmppLogout();
    // Asks the platform for push (alert, badge, sound). Main thread.
    void registerRemoteNotification() override;
    int remoteNotificationRegistrations() const { return remoteNotificationRegistrations_; }

    // --- Alerts ------------------------------------------------------------------------------
    void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) override;

    // --- Global entry points (the screens' doors to rooms, group chat, login and recharge) ----
    // Implemented in LuvoAppDelegateEntryPoints.cpp.
    void enterVideoChatRoomWithExtraInfo(int roomId, const QVariantMap& extraInfo) override;
    int getLiveVideoChatRoomId() const;
    void enterGroupChatView(const std::shared_ptr<LuvoXMPPGroupObject>& group) override;
    void gotoHome() override;
    ViewController* getTabViewControllerByIndex(int index) const;
    void showLoginView() override;
    bool isLoginViewShowing() const override;
    void showTaskRewardViewAfterRegistration() override;
    void showRegisterView() override;
    void showRechargeView() override;
    bool isHDVideoShowing() const;
    void showApplyView() override;
    ViewController* makeMoreCategoriesViewController() override;
    ViewController* makeLookedHistoryViewController(int typeId, const QString& title) override;
    ViewController* makeTaskListViewController() override;
    ViewController* makeSettingsViewController() override;
    ViewController* makeFamilyListViewController() override;
    ViewController* makeFamilyDetailsViewController(int familyId) override;
    ViewController* makeGroupDetailViewController(int groupId) override;
    void showNameCard(int userId) override;
    bool returnToNameCard(int userId) override;
    ViewController* makeMyGroupViewController() override;
    ViewController* makeNewsDetailViewController(int newsId, bool focus) override;
    ViewController* makeUserNewsViewController(int userId, const QString& nickname) override;
    ViewController* makeHotShotsViewController(const QVariantMap& category) override;
    ViewController* makeRelatedNewsViewController() override;
    // Implemented in LuvoAppDelegateRankings.cpp.
    ViewController* makeRankingViewController() override;
    void updateUserView() override;
    void updateMsgCount() override;
    void updateDiscoverCount() override;

    // --- What screens ask of the application, push delivery and links -------------------------
    // Implemented in LuvoAppDelegateEntryPoints.cpp.
    ViewController* roomViewController() const override;
    NavigationController* selectedTabNavController() const override;
    QWidget* windowView() const override;
    void autoLogin(QObject* owner, std::function<void(bool succeeded)> completed) override;
    bool showFirstRechargeOfferIfNeeded(QWidget* view) override;
    OtherPlatformAuth* otherPlatformAuth(OtherPlatform which) const override;
    void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& deviceToken) override;
    void didFailToRegisterForRemoteNotificationsWithError(const QString& error) override;
    void didReceiveRemoteNotification(const QVariantMap& payload) override;
    // application:handleOpenURL: outside platforms' return links and room links; true when taken.
    bool applicationHandleOpenURL(const QUrl& url);
    // A room link "tarsin.luvo.room://<id>?callback=<link>"; at launch with a stored user the room
    // waits for the automatic login. False when ignored (a second link before the next activation,
    // a room id below 1).
    bool handleRoomLink(const QUrl& url, bool isLaunch);
    // Whether a room link's return link may be opened: its scheme is in the setting
    // "room_link_callback_schemes" (comma-separated).
    static bool isAllowedRoomLinkCallback(const QString& link);

private:
    // The open room as its controller class.
    LuvoBaseVideoViewController* openRoom() const;
    LuvoBaseVideoViewController* makeRoomController(int roomId, const QVariantMap& extra);
    // Presents modally from the top screen of navController; nothing (and `controller` goes)
    // without one.
    void presentFromTop(ViewController* controller);
    void switchToRoom(int roomId, const QVariantMap& extra);
    void scheduleLaunchSteps(const QVariantMap& launchOptions);
    void handleLaunchOptions(const QVariantMap& launchOptions);
    void showUpdateAlert(const HttpResponseUpdateResult& result);

    QPointer<NavigationController> navController_;
    QPointer<ViewController> viewControllerBefore_;
    QPointer<QObject> videoChatViewController_;
    QPointer<LuvoViewController> rootViewController_;
    QPointer<LuvoSplashViewController> splash_;
    std::shared_ptr<MeInfo> userDetailInfo_;
    std::unique_ptr<LuvoAppWebDoor> webDoor_;
    std::unique_ptr<LuvoAppPurchaseDoor> purchaseDoor_;
    std::unique_ptr<LuvoLocalStore> store_;
    std::unique_ptr<LuvoOutsidePlatforms> platforms_;
    std::unique_ptr<LuvoRNProcesser> rnProcessor_;
    std::unique_ptr<LuvoScriptPatch> scriptPatch_;
    // The group chat's stream and the manager over it, made here and handed over; while this
    // delegate lives, the manager is what LuvoXMPPManager::sharedInstance() returns.
    std::unique_ptr<LuvoXMPPConnection> xmppConnection_;
    std::unique_ptr<LuvoXMPPManager> xmppManager_;
    int channelId_ = 0;
    bool openRoomFromOut_ = false;
    bool isEnteredBackground_ = false;
    int remoteNotificationRegistrations_ = 0;
    std::vector<TaskHandle> launchSteps_;
};
