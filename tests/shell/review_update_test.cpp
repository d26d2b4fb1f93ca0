// Review state at the 0.1 s launch step, and the update check with its alert and store link.
#include "tests/shell/shell_fixture.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNavigationController.h"

#include "platform/uikit/alert_view.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/touch.h"

using luvo::devserver::kFuncReviewing;
using luvo::devserver::kFuncVersion;
using luvo::devserver::Reply;

namespace {

AlertView* shownAlert()
{
    const QList<AlertView*> alerts = keyWindow()->findChildren<AlertView*>();
    for (AlertView* alert : alerts)
        if (alert->isVisible())
            return alert;
    return nullptr;
}

} // namespace

class ReviewTest : public ShellTest {
protected:
    // One launch up to the review step, as the launch runs it.
    bool launchAndReview(const char* channel, const char* version)
    {
        const ScopedSetting store(Settings::kStoreID, QLatin1String(channel));
        const ScopedSetting running(Settings::kShortVersion, QLatin1String(version));
        LuvoAppDelegate& app = launch();
        advance(LuvoAppDelegate::kReviewStepMs);
        const bool reviewing = app.isReviewing();
        delegate.reset();
        return reviewing;
    }
    qsizetype reviewRequests() { return server().requestsForFunc(QLatin1String(kFuncReviewing)).size(); }
};

TEST_F(ReviewTest, OtherChannelsNeverAsk)
{
    EXPECT_TRUE(makeDelegate().isReviewing()); // unsettled until the step has run
    EXPECT_FALSE(launchAndReview("100", "1.0.0"));
    EXPECT_FALSE(launchAndReview("100", "1.0.0"));
    EXPECT_EQ(reviewRequests(), 0);
}

TEST_F(ReviewTest, ReviewChannelsSettleOncePerVersion)
{
    const struct {
        const char* what;
        const char* channel;
        const char* running;
        const char* underReview; // nullptr: the server does not answer
        bool reviewing;
        int requests; // in all, so far
    } steps[] = {
        {"offline", "501", "1.0.0", nullptr, true, 1},
        {"still offline", "501", "1.0.0", nullptr, true, 2},
        {"this version under review", "501", "1.0.0", "1.0.0", true, 3},
        {"settled: not asked again", "501", "1.0.0", "0.9.0", true, 3},
        {"a new version asks again", "501", "1.1.0", "1.0.0", false, 4},
        {"and stays settled", "501", "1.1.0", "1.1.0", false, 4},
        {"channel 519 is a review channel too", "519", "1.2.0", "1.2.0", true, 5},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.underReview)
            shell.setReviewVersion(QLatin1String(step.underReview));
        else
            server().queueFuncReply(QLatin1String(kFuncReviewing), Reply::dropped());
        EXPECT_EQ(launchAndReview(step.channel, step.running), step.reviewing);
        EXPECT_EQ(reviewRequests(), step.requests);
    }
}

// The review request blocks the main queue: the step has settled the state when it returns.
TEST_F(ReviewTest, ASlowAnswerBlocksTheStepsBehindIt)
{
    const ScopedSetting store(Settings::kStoreID, "501");
    shell.setReviewVersion(Settings::shortVersion());
    server().queueFuncReply(
        QLatin1String(kFuncReviewing),
        Reply::success({{"version", Settings::shortVersion()}}).after(std::chrono::milliseconds(300)));
    LuvoAppDelegate& app = launch();
    advance(LuvoAppDelegate::kReviewStepMs);
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QLatin1String(kHaveCheckReviewState)));
    EXPECT_TRUE(app.isReviewing());
}

class UpdateTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        makeDelegate();
    }
    void check(bool silent)
    {
        delegate->checkUpdate(silent);
        settle();
    }
};

TEST_F(UpdateTest, UpToDateSaysSoOnlyWhenAsked)
{
    shell.setUpdate(Settings::bundleVersion(), QStringLiteral("same"), 0);
    check(true);
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_EQ(keyWindow()->findChildren<ProgressHUD*>().size(), 0);
    check(false);
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_EQ(keyWindow()->findChildren<ProgressHUD*>().size(), 1);
    const auto requests = server().requestsForFunc(QLatin1String(kFuncVersion));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].parameter.value("versionCode").toInt(), Settings::bundleVersion());
    EXPECT_EQ(requests[0].parameter.value("versionName").toString(), Settings::shortVersion());
}

TEST_F(UpdateTest, SilentFailureShowsNothing)
{
    server().queueFuncReply(QLatin1String(kFuncVersion), Reply::dropped());
    check(true);
    EXPECT_EQ(keyWindow()->findChildren<ProgressHUD*>().size(), 0);
    server().queueFuncReply(QLatin1String(kFuncVersion), Reply::error(200, 1, "no"));
    check(false);
    EXPECT_EQ(keyWindow()->findChildren<ProgressHUD*>().size(), 1);
    EXPECT_EQ(shownAlert(), nullptr);
}

// The settings' check shows the screen on top busy until the answer; the launch's check does not.
TEST_F(UpdateTest, AnAskedCheckIsBusyOnTheScreenOnTopUntilItsAnswer)
{
    auto* screen = new LuvoBaseViewController;
    LuvoNavigationController nav(screen);
    screen->view();
    delegate->setNavController(&nav);
    const struct {
        const char* what;
        bool silent;
        Reply reply;
    } cases[] = {
        {"asked, up to date", false, Reply::success({{"latestVersionCode", Settings::bundleVersion()}})},
        {"asked, failed", false, Reply::error(200, 1, "no")},
        {"asked, a newer build", false, Reply::success({{"latestVersionCode", Settings::bundleVersion() + 1}})},
        {"at launch", true, Reply::success({{"latestVersionCode", Settings::bundleVersion() + 1}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server().queueFuncReply(QLatin1String(kFuncVersion), Reply(c.reply).after(std::chrono::milliseconds(300)));
        delegate->checkUpdate(c.silent);
        EXPECT_EQ(screen->loadingView() != nullptr, !c.silent);
        settle();
        EXPECT_EQ(screen->loadingView(), nullptr);
        if (AlertView* alert = shownAlert()) {
            Touch::tap(alert->buttonAtIndex(0));
            advance(AlertView::kDismissDurationMs);
            drainMainQueue();
        }
    }
    delegate->setNavController(nullptr);
}

TEST_F(UpdateTest, NewerBuildOffersTheStore)
{
    const struct {
        const char* what;
        int checkResult;
        int buttons;
        int tapped;
        bool opensStore;
    } cases[] = {
        {"critical: one button, opens the store", 3, 1, 0, true},
        {"normal, later", 0, 2, 0, false},
        {"normal, update now", 0, 2, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openedUrls.clear();
        shell.setUpdate(Settings::bundleVersion() + 1, QStringLiteral("what is new"), c.checkResult);
        check(true); // the alert shows even for the silent check
        AlertView* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), QStringLiteral("what is new"));
        ASSERT_EQ(alert->numberOfButtons(), c.buttons);
        Touch::tap(alert->buttonAtIndex(c.tapped));
        advance(AlertView::kDismissDurationMs);
        drainMainQueue();
        ASSERT_EQ(openedUrls.size(), c.opensStore ? 1u : 0u);
        if (c.opensStore) {
            EXPECT_EQ(openedUrls[0].scheme(), QStringLiteral("itms-apps"));
        }
    }
}

TEST_F(UpdateTest, StoreLinkFollowsTheSystemVersion)
{
    const ScopedSetting id("app_store_id", "77");
    EXPECT_TRUE(LuvoAppDelegate::appStoreUrl(5.1).toString().endsWith("/wa/viewSoftwareUpdate?id=77&mt=8"));
    EXPECT_TRUE(LuvoAppDelegate::appStoreUrl(6.0).toString().endsWith("/wa/viewSoftware?id=77"));
    EXPECT_TRUE(LuvoAppDelegate::appStoreUrl(8.0).toString().endsWith("/app/id77"));
}
