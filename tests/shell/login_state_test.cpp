// Login state, logout and the guest identity against the devserver.
#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "tests/shell/shell_fixture.h"

#include "platform/secret_store.h"

#include <QJsonObject>

using luvo::devserver::kFuncDeviceInfo;
using luvo::devserver::kFuncGuestUID;
using luvo::devserver::kFuncLogout;

namespace {

const QStringList kLogoutKeys = {"otherLoginType",  "username",  "UserIdentity", "otherLoginUuid", "LoginUserInfo",
                                 "allTaskComplete", "isCharged", "newsCount",    "matchCount"};
const QStringList kKeptKeys = {"GuestUserId", "areaId", "cityId", "giftVersion"};

} // namespace

class LoginStateTest : public ShellTest {
protected:
    std::shared_ptr<MeInfo> user(int id)
    {
        auto me = std::make_shared<MeInfo>();
        me->userId = id;
        me->token = QStringLiteral("token-%1").arg(id);
        return me;
    }
    void fillDefaults()
    {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        for (const QString& key : kLogoutKeys + kKeptKeys)
            defaults.setIntegerForKey(7, key);
        SecretStore::shared().setStringForKey(QStringLiteral("scrambled"), QStringLiteral("LoginUserInfo"));
        SecretStore::shared().setStringForKey(QStringLiteral("uuid"), QStringLiteral("otherLoginUuid"));
    }
    void expectLoggedOutKeys()
    {
        const QVariantMap left = UserDefaults::standardUserDefaults().dictionaryRepresentation();
        for (const QString& key : kLogoutKeys)
            EXPECT_FALSE(left.contains(key)) << key.toStdString();
        for (const QString& key : kKeptKeys)
            EXPECT_TRUE(left.contains(key)) << key.toStdString();
        EXPECT_TRUE(SecretStore::shared().stringForKey(QStringLiteral("LoginUserInfo")).isNull());
        EXPECT_TRUE(SecretStore::shared().stringForKey(QStringLiteral("otherLoginUuid")).isNull());
        EXPECT_TRUE(LuvoXMPPManager::sharedInstance()->isDisconnected());
        EXPECT_EQ(LuvoEmojManager::sharedInstance()->userId(), 0);
        ASSERT_TRUE(delegate->userDetailInfo());
        EXPECT_EQ(delegate->userDetailInfo()->userId, 0);
    }
};

TEST_F(LoginStateTest, LoggedInMeansANonZeroLoginType)
{
    LuvoAppDelegate& app = makeDelegate();
    const struct {
        QVariant stored;
        bool loggedIn;
    } cases[] = {{QVariant(), false}, {0, false}, {-2, true}, {3, true}};
    for (const auto& c : cases) {
        UserDefaults::standardUserDefaults().setObjectForKey(c.stored, QStringLiteral("otherLoginType"));
        EXPECT_EQ(app.isUserLogined(), c.loggedIn) << c.stored.toString().toStdString();
    }
}

TEST_F(LoginStateTest, LogoutOfAUserClearsItsKeysAndTellsTheServer)
{
    LuvoAppDelegate& app = makeDelegate();
    fillDefaults();
    app.setUserDetailInfo(user(42));
    app.xmppLogin();
    app.emojManagerLogin();
    ASSERT_FALSE(LuvoXMPPManager::sharedInstance()->isDisconnected());

    int messageNotices = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, kUserMessageChangedNotification,
                                                    [&](const Notification&) { ++messageNotices; });
    app.onUserLogout();
    expectLoggedOutKeys();
    EXPECT_EQ(messageNotices, 1);
    ASSERT_TRUE(runUntil([&] { return app.remoteNotificationRegistrations() == 1; }));
    const auto logouts = server().requestsForFunc(QLatin1String(kFuncLogout));
    ASSERT_EQ(logouts.size(), 1);
    EXPECT_EQ(logouts[0].parameter.value("userId").toInt(), 42);
    EXPECT_EQ(logouts[0].parameter.value("token").toString(), QStringLiteral("token-42"));
}

TEST_F(LoginStateTest, LogoutWithNobodyLoggedInStaysLocal)
{
    LuvoAppDelegate& app = makeDelegate();
    fillDefaults();
    app.setUserDetailInfo(user(0));
    app.onUserLogout();
    settle();
    expectLoggedOutKeys();
    EXPECT_TRUE(server().requestsForFunc(QLatin1String(kFuncLogout)).isEmpty());
    EXPECT_TRUE(server().requestsForFunc(QLatin1String(kFuncGuestUID)).isEmpty());
}

TEST_F(LoginStateTest, GuestIdIsFetchedOnce)
{
    LuvoAppDelegate& app = makeDelegate();
    shell.setGuest(5150, 0, 12);
    Dispatch::global([&] {
        app.requestGuestUserId();
        app.requestGuestUserId();
    });
    settle();
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("GuestUserId")), 5150);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("cityId")), 12);
    EXPECT_FALSE(defaults.dictionaryRepresentation().contains(QStringLiteral("areaId")));
    EXPECT_EQ(server().requestsForFunc(QLatin1String(kFuncGuestUID)).size(), 1);
}

TEST_F(LoginStateTest, FailedGuestIdRequestStoresNothing)
{
    LuvoAppDelegate& app = makeDelegate();
    server().queueFuncReply(QLatin1String(kFuncGuestUID), luvo::devserver::Reply::error(200, 30001001, "refused"));
    Dispatch::global([&] { app.requestGuestUserId(); });
    settle();
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("GuestUserId")), 0);
}

TEST_F(LoginStateTest, DeviceReportSpeaksForTheUserOrTheGuest)
{
    LuvoAppDelegate& app = makeDelegate();
    // Neither a user nor a guest id: nothing is sent and push is not registered.
    Dispatch::global([&] { app.uploadDeviceAndIPAInfo(); });
    settle();
    EXPECT_TRUE(server().requestsForFunc(QLatin1String(kFuncDeviceInfo)).isEmpty());
    EXPECT_EQ(app.remoteNotificationRegistrations(), 0);

    UserDefaults::standardUserDefaults().setIntegerForKey(900, QStringLiteral("GuestUserId"));
    Dispatch::global([&] { app.uploadDeviceAndIPAInfo(); });
    settle();
    app.setUserDetailInfo(user(42));
    Dispatch::global([&] { app.uploadDeviceAndIPAInfo(); });
    settle();

    const auto reports = server().requestsForFunc(QLatin1String(kFuncDeviceInfo));
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].parameter.value("userId").toInt(), 900);
    EXPECT_TRUE(reports[0].parameter.value("token").isNull() || reports[0].parameter.value("token").isUndefined());
    EXPECT_EQ(reports[1].parameter.value("userId").toInt(), 42);
    EXPECT_EQ(reports[1].parameter.value("token").toString(), QStringLiteral("token-42"));
    EXPECT_EQ(reports[1].parameter.value("screenHeight").toInt(), 568);
    EXPECT_EQ(reports[1].parameter.value("mac").toString().size(), 17);
    EXPECT_EQ(app.remoteNotificationRegistrations(), 2);
}
