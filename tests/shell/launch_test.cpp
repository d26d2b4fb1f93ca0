// The launch: the timed steps in order on the virtual clock, the splash handing over to the root,
// room links before and after the automatic login, the life-cycle events.
#include "Luvo/App/LuvoSplashViewController.h"
#include "Luvo/App/LuvoViewController.h"
#include "Luvo/App/SharedManagers.h"
#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"
#include "Luvo/OpenSDK/KuaiBoAuth.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"
#include "Luvo/OpenSDK/WeiXinAuth.h"
#include "tests/shell/shell_fixture.h"

#include "devserver/areas/account_handlers.h"

#include "platform/coredata/managed_object_context.h"
#include "platform/secret_store.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view_controller.h"

using luvo::devserver::kFuncGuestUID;
using luvo::devserver::kFuncReviewing;

namespace {

// Reads back the ids from the log of viewed rooms, which the tests take as proof that a room was
// opened. The 0 doesn't narrow the result: rooms 1234, 77 and 5 all come back through this call.
QList<int> viewedRooms()
{
    QList<int> ids;
    for (const ViewedRoomLog& room : LuvoCoreDataManager().selectAllRoomLogWithRoomID(0))
        ids << room.roomId;
    return ids;
}

// The host part is the room number. The callback is percent-encoded so that its own question mark
// and equals sign aren't read as parts of the link; the tests expect it decoded.
const QUrl kRoomLink(QStringLiteral("tarsin.luvo.room://1234?callback=http%3A%2F%2Fback.example%2Fp%3Fa%3D1"));

} // namespace

class LaunchTest : public ShellTest {};

// Each step has run exactly when its time has come, and not a moment before.
TEST_F(LaunchTest, StepsRunInOrderAtTheirTimes)
{
    const ScopedSetting store(Settings::kStoreID, "501");
    LuvoAppDelegate& app = launch();
    ASSERT_NE(qobject_cast<LuvoSplashViewController*>(rootViewController(keyWindow())), nullptr);
    screenshot(QStringLiteral("launch_splash"));

    // The entries have to stand in rising order of time, because the loop moves the clock on by
    // the difference from the previous step. Each condition must be false just before its time.
    const struct {
        const char* step;
        qint64 at;
        // Also called one millisecond too early, when the objects may not exist yet. That is why
        // the conditions test a pointer, or hasInstance(), before they look inside.
        std::function<bool()> done;
    } steps[] = {
        {"review state", LuvoAppDelegate::kReviewStepMs,
         [&] { return server().requestsForFunc(QLatin1String(kFuncReviewing)).size() == 1; }},
        {"gift resources", LuvoAppDelegate::kGiftResourceStepMs,
         [] { return GiftResourceManager::hasInstance() && GiftResourceManager::getInstance()->checkCount() == 1; }},
        {"outside platforms", LuvoAppDelegate::kOutsidePlatformStepMs,
         [&] {
             return app.sinaweibo() && app.tencent() && app.tencent()->bCacheAuthData() &&
                    app.outsidePlatforms()->kuaiwan;
         }},
        {"carrier plan", LuvoAppDelegate::kCarrierStepMs,
         [&] { return app.webDoor()->unicomInfo() != nullptr && LuvoWebEntryPoints::shared() == app.webDoor(); }},
        {"main launch", LuvoAppDelegate::kMainLaunchStepMs,
         [&] {
             return app.rootViewController() && rootViewController(keyWindow()) == app.rootViewController() &&
                    app.userDetailInfo() && app.userDetailInfo()->userId == 0 &&
                    InAppPurchaseManager::getInstance()->isObserving();
         }},
    };
    qint64 elapsed = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        // Stops one millisecond short of the step and then takes the last one. With a previous
        // step at 400 and this one at 1000, the clock moves by 599 and then by 1.
        advance(step.at - 1 - elapsed);
        EXPECT_FALSE(step.done());
        advance(1);
        EXPECT_TRUE(step.done());
        elapsed = step.at;
    }
    // The splash fades out over the root.
    screenshot(QStringLiteral("launch_root_with_fading_splash"));
    advance(LuvoViewController::kSplashFadeMs);
    // The still is looked up by name among the window's children, so work queued at the end of the
    // fade has to run first.
    drainMainQueue();
    screenshot(QStringLiteral("launch_root"));
    EXPECT_EQ(keyWindow()->findChild<QWidget*>(QStringLiteral("splashStill")), nullptr);
}

// A login stored by the login screen signs the user in again at the next start, against the
// account server's check of the scrambled credential.
TEST_F(LaunchTest, StoredAccountLogsInSilentlyAtStart)
{
    // The account service is installed before the launch, so that it is there to answer when the
    // automatic login arrives.
    luvo::devserver::AccountService accounts;
    accounts.install(server());
    // The login type goes into the user defaults and the credential into the secret store. Both
    // have to be in place before launch(), as the start reads what an earlier run left.
    UserDefaults::standardUserDefaults().setIntegerForKey(-2, QStringLiteral("otherLoginType"));
    SecretStore::shared().setStringForKey(HttpRequestEncoder::encodeUserNameAndPassword("luvofan", "luvo2026"),
                                          QStringLiteral("LoginUserInfo"));
    LuvoAppDelegate& app = launch();
    advance(LuvoAppDelegate::kMainLaunchStepMs);
    // The login only begins with the main launch and ends when the server has answered, so
    // reaching the step's time isn't enough.
    ASSERT_TRUE(runUntil([&] { return app.rootViewController()->startupLoginEnded(); }));
    EXPECT_EQ(app.userDetailInfo()->userId, 200001);
    EXPECT_EQ(app.userDetailInfo()->token, QStringLiteral("dev-token-200001"));
    EXPECT_TRUE(app.isUserLogined());
    // One request in all: the start must not sign the user in twice.
    EXPECT_EQ(accounts.logins(), 1);
}

TEST_F(LaunchTest, RoomLinkWaitsForTheAutomaticLogin)
{
    storeLogin();
    // The login server is slow: the automatic login is still under way after the main launch.
    server().queueFuncReply(
        QStringLiteral("40000015"),
        luvo::devserver::Reply::error(200, 30001002, "wrong password").after(std::chrono::milliseconds(500)));
    // The login reply queued above comes 500 ms late. That leaves a stretch after the main launch
    // in which the link has been read but the login is still running.
    LuvoAppDelegate& app = launch({{QLatin1String(kLaunchOptionsURLKey), kRoomLink}});
    advance(LuvoAppDelegate::kMainLaunchStepMs);
    // Nothing opened yet: the link waits for the automatic login that the root started.
    EXPECT_EQ(app.openRoomID, 1234);
    EXPECT_EQ(app.openRoomCBKUrl, QStringLiteral("http://back.example/p?a=1"));
    EXPECT_TRUE(viewedRooms().isEmpty());
    // If the login were already over, the checks above wouldn't show any waiting, so the test
    // stops here in that case.
    ASSERT_FALSE(app.rootViewController()->startupLoginEnded());

    ASSERT_TRUE(runUntil([&] { return app.rootViewController()->startupLoginEnded(); }));
    // The room opens as soon as the login has ended, even though it failed. openRoomID then goes
    // back to 0, meaning that no room is waiting any more.
    EXPECT_EQ(viewedRooms(), QList<int>{1234});
    EXPECT_EQ(app.openRoomID, 0);
    // The failed login took the logout path.
    EXPECT_FALSE(app.isUserLogined());
}

TEST_F(LaunchTest, RoomLinkWithoutStoredLoginOpensAtTheMainLaunch)
{
    LuvoAppDelegate& app = launch({{QLatin1String(kLaunchOptionsURLKey), kRoomLink}});
    // With no stored login there is nothing to wait for, so the room opens exactly at the main
    // launch: not one millisecond before it, and without a further wait after it.
    advance(LuvoAppDelegate::kMainLaunchStepMs - 1);
    EXPECT_TRUE(viewedRooms().isEmpty());
    advance(1);
    EXPECT_EQ(viewedRooms(), QList<int>{1234});
    EXPECT_EQ(app.openRoomID, 0);
    // Opening the room clears the room number but keeps the callback.
    EXPECT_EQ(app.openRoomCBKUrl, QStringLiteral("http://back.example/p?a=1"));
    // The guest path asks for a guest id.
    settle();
    EXPECT_EQ(server().requestsForFunc(QLatin1String(kFuncGuestUID)).size(), 1);
}

TEST_F(LaunchTest, OtherSchemesAreNotForTheLaunch)
{
    LuvoAppDelegate& app =
        launch({{QLatin1String(kLaunchOptionsURLKey), QUrl(QStringLiteral("wx123://oauth?code=1"))}});
    advance(LuvoAppDelegate::kMainLaunchStepMs);
    EXPECT_TRUE(viewedRooms().isEmpty());
    // isNull() is stricter than isEmpty(): even an empty text that isn't null would fail here.
    EXPECT_TRUE(app.openRoomCBKUrl.isNull());
}

// Without a network the stored login stays for the next start (it used to be logged out).
TEST_F(LaunchTest, StartWithoutNetworkKeepsTheStoredLogin)
{
    storeLogin();
    Reachability::setStatus(NetworkStatus::NotReachable);
    LuvoAppDelegate& app = launch();
    advance(LuvoAppDelegate::kMainLaunchStepMs);
    settle();
    // The network status is set for the whole process, so it is put back before the checks; the
    // tests that follow would otherwise start without a network.
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    EXPECT_TRUE(app.isUserLogined());
    EXPECT_EQ(SecretStore::shared().stringForKey(QStringLiteral("LoginUserInfo")),
              QStringLiteral("scrambled-credentials"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("username")), QStringLiteral("alice"));
}

TEST_F(LaunchTest, ActivationTellsWhetherAPushOrLinkOpenedTheApplication)
{
    LuvoAppDelegate& app = launch(
        {{QLatin1String(kLaunchOptionsRemoteNotificationKey), QVariantMap{{"type", "room"}, {"id", 77}, {"mode", 0}}}});
    QList<bool> fromOut;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, kApplicationBecomeActive, [&](const Notification& n) {
        fromOut << n.userInfo.value(QStringLiteral("openRoomFromOut")).toBool();
    });
    app.applicationDidBecomeActive(); // the platform's first activation comes before the main launch
    advance(LuvoAppDelegate::kMainLaunchStepMs);
    app.applicationWillResignActive();
    app.applicationDidBecomeActive();
    app.applicationWillResignActive();
    app.applicationDidBecomeActive();
    // The first activation comes before the push has been handled and reports false. The main
    // launch then opens room 77, the next activation reports true, and the one after it false
    // again, so each opening is told once.
    EXPECT_EQ(fromOut, (QList<bool>{false, true, false}));
    EXPECT_EQ(viewedRooms(), QList<int>{77});
}

TEST_F(LaunchTest, ReturningFromTheBackgroundReconnectsGroupChat)
{
    LuvoAppDelegate& app = launch();
    advance(LuvoAppDelegate::kMainLaunchStepMs);
    auto me = std::make_shared<MeInfo>();
    me->userId = 9;
    me->token = QStringLiteral("t");
    app.setUserDetailInfo(me);
    UserDefaults::standardUserDefaults().setIntegerForKey(-2, QStringLiteral("otherLoginType"));
    app.xmppLogin();
    LuvoXMPPManager* xmpp = LuvoXMPPManager::sharedInstance();
    // Counted after the login has made its own connection, so the checks below see only what the
    // activations add.
    const int connects = xmpp->connectCount();
    xmpp->signOut();
    app.applicationDidBecomeActive(); // right after launch: no reconnection
    EXPECT_EQ(xmpp->connectCount(), connects);
    // The trip through the background makes the difference: the earlier activation without it left
    // the count alone, this one adds exactly one connection.
    app.applicationWillResignActive();
    app.applicationDidEnterBackground();
    app.applicationDidBecomeActive();
    EXPECT_EQ(xmpp->connectCount(), connects + 1);
    // The manager is a shared instance, so it is signed out again and not left connected for the
    // next test.
    xmpp->signOut();
}

TEST_F(LaunchTest, TerminationSavesTheStoreAndReleasesManagers)
{
    LuvoAppDelegate& app = launch();
    advance(LuvoAppDelegate::kMainLaunchStepMs);
    ManagedObjectContext* context = app.managedObjectContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(
        context->execute(QStringLiteral("INSERT INTO ViewedRoomLog (roomId, viewedTime) VALUES (?, ?)"), {5, 1.0}));
    // Makes sure there is something to save. Without a pending change, the false after the
    // termination would say nothing.
    ASSERT_TRUE(context->hasChanges());
    app.applicationWillTerminate();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(GiftResourceManager::hasInstance());
    EXPECT_FALSE(InAppPurchaseManager::hasInstance());
    // A fresh start reads what the last run saved.
    launch();
    // The row was written straight into the first run's store and never opened as a room, so it
    // can only come from what the termination saved.
    EXPECT_EQ(viewedRooms(), QList<int>{5});
}
