// The carrier data-plan detection against the devserver's number lookup and plan check.
#include "Luvo/LoginRegistration/UnicomPlanChecker.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "devserver/areas/carrier_handlers.h"
#include "platform/carrier_info.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"
#include "tests/support/scoped_env.h"

#include <QJsonObject>
#include <QProcess>
#include <QUrlQuery>

#include <optional>

namespace {

class CarrierTest : public VirtualClockTest {
protected:
    void SetUp() override
    {
        VirtualClockTest::SetUp();
        carrier.install(server.server());
        unicomUrl.emplace("unicom_url", server->httpUrl("/video").toString());
        CarrierInfo::setMobileNetworkCode("01");
        carrier.setNumber("18600000000");
        Reachability::setStatus(NetworkStatus::ReachableViaWWAN);
    }
    void TearDown() override
    {
        CarrierInfo::setMobileNetworkCode(QString());
        VirtualClockTest::TearDown();
    }

    // Runs a check of `number` to its end.
    void check(UnicomPlanChecker& checker, const QString& number)
    {
        bool done = false;
        checker.updateUnicomInfo(number, [&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }, 10'000));
    }

    ScopedDevServer server;
    luvo::devserver::CarrierService carrier;
    std::optional<ScopedSetting> unicomUrl;
};

TEST_F(CarrierTest, ProviderByMobileNetworkCode)
{
    const std::vector<std::pair<QString, int>> cases = {
        {"00", 1}, {"02", 1}, {"01", 2}, {"03", 3}, {"05", 0}, {QString(), 0},
    };
    for (const auto& [code, provider] : cases) {
        CarrierInfo::setMobileNetworkCode(code);
        EXPECT_EQ(UnicomPlanChecker::checkServiceProvider(), provider) << code.toStdString();
    }
}

TEST_F(CarrierTest, LookupSignatureIsTheMd5OfCpidTimeAndKey)
{
    const QUrlQuery query(QUrl(UnicomPlanChecker::numberLookupUrl(1'700'000'123)));
    EXPECT_EQ(query.queryItemValue("cpid"), "luqz");
    EXPECT_EQ(query.queryItemValue("timestamp"), "1700000123");
    EXPECT_EQ(query.queryItemValue("apptype"), "app");
    QProcess openssl;
    openssl.start("openssl", {"dgst", "-md5"});
    ASSERT_TRUE(openssl.waitForStarted());
    openssl.write("luqz17000001233b1fa0d4");
    openssl.closeWriteChannel();
    ASSERT_TRUE(openssl.waitForFinished());
    const QString digest = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed().section(' ', -1);
    ASSERT_EQ(digest.size(), 32);
    EXPECT_EQ(query.queryItemValue("response"), digest);

    // The lookup key is a setting; the devserver refuses a lookup signed with another.
    const ScopedSetting otherKey("unicom_lookup_key", "00000000");
    UnicomPlanChecker checker;
    checker.prepareForUnicom3G();
    ASSERT_TRUE(runUntil([&] { return carrier.refusedLookups() == 1; }, 10'000));
    EXPECT_EQ(carrier.lookups(), 0);
}

TEST_F(CarrierTest, PlanStateFromTheServersAnswer)
{
    const double hour = 3600'000;
    const double now = double(Clock::now());
    struct Case {
        const char* name;
        QJsonObject reply;
        int state;
        double deadline;
    };
    const std::vector<Case> cases = {
        {"ordered", {{"is3g", true}, {"spState", 0}, {"spType", 2}}, 1, 0},
        {"cancelled, running out",
         {{"is3g", true}, {"spState", 1}, {"spType", 2}, {"spDeadline", now + hour}},
         2,
         now + hour},
        {"cancelled, ended", {{"is3g", true}, {"spState", 1}, {"spDeadline", now - hour}}, 0, now - hour},
        {"trial", {{"is3g", true}, {"spState", 0}, {"spType", 0}, {"spDeadline", now + hour}}, 3, now + hour},
        {"trial ended", {{"is3g", true}, {"spState", 0}, {"spType", 0}, {"spDeadline", now - 1}}, 0, now - 1},
        {"not ordered", {{"is3g", true}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->clearRecords();
        UserDefaults::standardUserDefaults().setIntegerForKey(2, "UnicomState");
        carrier.setPlan(c.reply);
        UnicomPlanChecker checker;
        checker.prepareForUnicom3G(); // looks the number up and checks it
        ASSERT_TRUE(runUntil([&] { return server->requestsForFunc("20000005").size() == 2; }, 10'000));
        Dispatch::waitForGlobal(10'000);
        drainMainQueue();
        check(checker, "18600000000");
        EXPECT_EQ(checker.UnicomInfo()->State(), c.state);
        EXPECT_EQ(checker.UnicomInfo()->Deadline, c.deadline);
        EXPECT_TRUE(checker.UnicomInfo()->is3G);
        EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("UnicomState"), c.state);
        Dispatch::waitForGlobal(10'000);
        drainMainQueue();
    }
}

TEST_F(CarrierTest, FailedCheckRestoresTheStoredStateAndStillTells)
{
    UnicomPlanChecker checker;
    checker.prepareForUnicom3G(); // a check, then the lookup's own check
    ASSERT_TRUE(runUntil([&] { return server->requestsForFunc("20000005").size() == 2; }, 10'000));
    Dispatch::waitForGlobal(10'000);
    drainMainQueue();
    UserDefaults::standardUserDefaults().setIntegerForKey(2, "UnicomState");
    int told = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, kUnicomStateChangedNotification,
                                                    [&](const Notification&) { ++told; });
    server->queueFuncReply(luvo::devserver::kFuncUnicomCheck, luvo::devserver::Reply::error(200, 30001, "no"));
    checker.UnicomInfo()->setState(UnicomOrderInfo::kStateNoNumber); // in memory only
    check(checker, "18600000000");
    EXPECT_EQ(checker.UnicomInfo()->State(), 2);
    EXPECT_EQ(told, 1);
}

TEST_F(CarrierTest, NullNumberMeansNoNumberAndKeepsTheStoredState)
{
    UserDefaults::standardUserDefaults().setIntegerForKey(1, "UnicomState");
    for (const QJsonValue& mob : {QJsonValue(QJsonValue::Null), QJsonValue("null")}) {
        carrier.setNumber(mob);
        // The launch step's own check of the (empty) number runs beside its lookup and may answer
        // after it; prepared off the mobile network, only the lookup is asked.
        Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
        UnicomPlanChecker checker;
        checker.prepareForUnicom3G();
        Reachability::setStatus(NetworkStatus::ReachableViaWWAN);
        checker.updateUnicomMob();
        ASSERT_TRUE(runUntil([&] { return checker.UnicomInfo()->State() == 4; }, 10'000));
        EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("UnicomState"), 1);
        Dispatch::waitForGlobal(10'000);
        drainMainQueue();
    }
    // A number found is checked at once and kept in the secret store.
    UserDefaults::standardUserDefaults().setIntegerForKey(0, "UnicomState");
    server->clearRecords();
    carrier.setNumber("18600000000");
    carrier.setPlan({{"is3g", true}, {"spState", 0}, {"spType", 2}});
    UnicomPlanChecker checker;
    checker.prepareForUnicom3G();
    ASSERT_TRUE(runUntil([&] { return server->requestsForFunc("20000005").size() == 2; }, 10'000));
    Dispatch::waitForGlobal(10'000);
    drainMainQueue();
    EXPECT_EQ(checker.UnicomInfo()->State(), 1);
    EXPECT_EQ(checker.UnicomInfo()->usermob(), "18600000000");
    EXPECT_EQ(SecretStore::shared().stringForKey("UnicomMob"), "18600000000");
    EXPECT_TRUE(checker.UnicomInfo()->is3G);
}

TEST_F(CarrierTest, NothingIsAskedOnWiFiOrForAnotherCarrier)
{
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    UnicomPlanChecker onWiFi;
    onWiFi.prepareForUnicom3G();
    EXPECT_TRUE(onWiFi.UnicomInfo()->isUnicom);
    EXPECT_FALSE(onWiFi.bShowUnicomView());

    Reachability::setStatus(NetworkStatus::ReachableViaWWAN);
    CarrierInfo::setMobileNetworkCode("02");
    UnicomPlanChecker other;
    other.prepareForUnicom3G();
    EXPECT_FALSE(other.UnicomInfo()->isUnicom);
    Dispatch::waitForGlobal(10'000);
    drainMainQueue();
    EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(CarrierTest, ActivationChecksTheKnownNumberOrLooksItUp)
{
    auto settle = [&] {
        Dispatch::waitForGlobal(10'000);
        drainMainQueue();
    };
    // Launch finds the number; every later activation re-checks it without a lookup.
    UnicomPlanChecker checker;
    checker.recheckOnActivation(); // before the launch step: nothing
    settle();
    EXPECT_EQ(server->requestCount(), 0);
    checker.prepareForUnicom3G();
    ASSERT_TRUE(runUntil([&] { return server->requestsForFunc("20000005").size() == 2; }, 10'000));
    settle();
    const int lookups = carrier.lookups();
    checker.recheckOnActivation();
    ASSERT_TRUE(runUntil([&] { return server->requestsForFunc("20000005").size() == 3; }, 10'000));
    settle();
    EXPECT_EQ(carrier.lookups(), lookups);

    // Without a number the activation looks it up (and checks what it finds).
    SecretStore::shared().removeObjectForKey("UnicomMob");
    carrier.setNumber(QJsonValue(QJsonValue::Null));
    UnicomPlanChecker unknown;
    unknown.prepareForUnicom3G(); // no number: a lookup that finds none
    ASSERT_TRUE(runUntil([&] { return carrier.lookups() == lookups + 1; }, 10'000));
    settle();
    carrier.setNumber("18600000000");
    const auto checks = server->requestsForFunc("20000005").size();
    unknown.recheckOnActivation();
    ASSERT_TRUE(runUntil([&] { return server->requestsForFunc("20000005").size() == checks + 1; }, 10'000));
    settle();
    EXPECT_EQ(carrier.lookups(), lookups + 2);
    EXPECT_EQ(unknown.UnicomInfo()->usermob(), "18600000000");

    // Another SIM by now: the record says so and nothing is asked.
    CarrierInfo::setMobileNetworkCode("03");
    checker.recheckOnActivation();
    settle();
    EXPECT_FALSE(checker.UnicomInfo()->isUnicom);
    EXPECT_EQ(server->requestsForFunc("20000005").size(), checks + 1);
}

} // namespace
