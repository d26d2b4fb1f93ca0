// The base screen controller: login prompt, invalid-token flow, alert stack, loading slot,
// recharge prompt and report sheet; the context a screen is handed and hands on.
#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNavigationController.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/fake_screen_context.h"
#include "tests/support/screen_test_kit.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Counts its set-ups; can stand for the room with its own login panel.
class Screen : public LuvoBaseViewController {
public:
    // Goes up once per viewDidLoad(): 1 after the screen opens, 2 when a flow makes it set up
    // again.
    int loads = 0;
    bool isRoom = false;
    int loginPanels = 0;

protected:
    void viewDidLoad() override
    {
        LuvoBaseViewController::viewDidLoad();
        ++loads;
    }
    bool hasOwnLoginPanel() const override { return isRoom; }
    // Adds 1 for a show and 0 for a hide, so a call that hides the panel leaves the count as it
    // was.
    void showHideLoginPanel(bool show) override { loginPanels += show; }
};

class BaseControllerTest : public ScreenTest {
protected:
    // Stands as the installed doors for each case: a screen that was handed no context reaches
    // this object, and its calls land in app.calls.
    FakeEntryPoints app;
};

// Logged out, isUserLogined() answers false and also prompts, in one of three ways: the login view
// at once, the room's own panel, or an alert that asks first because a room is open underneath.
// Logged in, it answers true and calls no door.
TEST_F(BaseControllerTest, LoginPromptDependsOnWhereTheRoomIs)
{
    struct Case {
        const char* where;
        bool roomOpen;
        bool onTheRoom;
        QStringList calls;
        int panels;
        bool alert;
    };
    const Case cases[] = {
        {"no room open", false, false, {"showLoginView"}, 0, false},
        {"on the room", true, true, {}, 1, false},
        {"over an open room", true, false, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        app.calls.clear();
        app.logined = false;
        // A room object is made in each case, even when none counts as open; what differs is
        // whether app.room points at it and whether it is the screen being asked.
        auto* room = new Screen;
        auto* screen = c.onTheRoom ? room : new Screen;
        screen->isRoom = c.onTheRoom;
        app.room = c.roomOpen ? room : nullptr;
        openScreen(screen);
        EXPECT_FALSE(screen->isUserLogined());
        EXPECT_EQ(app.calls, c.calls);
        EXPECT_EQ(screen->loginPanels, c.panels);
        // Fatal on a mismatch, because the block below dereferences topAlert().
        ASSERT_EQ(topAlert() != nullptr, c.alert);
        if (c.alert) {
            EXPECT_EQ(topAlert()->title(), localizedString("Not Login"));
            tapAlertButton(0);
            EXPECT_THAT(app.calls, IsEmpty()) << "Cancel opens nothing";
            // Cancel used up the first alert, so the question is put a second time to reach the
            // other button. Button 1 then opens the login view, the only call recorded since the
            // clear.
            screen->isUserLogined();
            tapAlertButton(1);
            EXPECT_THAT(app.calls, ElementsAre("showLoginView"));
        }
        // Only a room that was never opened is deleted here. In the "on the room" case both
        // pointers are the same object, which was handed to openScreen().
        if (room != screen)
            delete room;
    }
    app.logined = true;
    auto* screen = openScreen(new Screen);
    // Cleared after the screen is open, so that the check below sees only what isUserLogined()
    // itself calls.
    app.calls.clear();
    EXPECT_TRUE(screen->isUserLogined());
    EXPECT_THAT(app.calls, IsEmpty());
}

// Each case raises the alert through tokenChanged() and presses one button: 1 confirms, 0 cancels.
// The order of the recorded calls counts too: a failed login must log the user out before going
// home.
TEST_F(BaseControllerTest, InvalidTokenAlertLogsInAgainOrLogsOut)
{
    struct Case {
        const char* what;
        NetworkStatus network;
        int button;
        std::optional<bool> loginResult;
        QStringList calls;
        int loads; // set-ups of the screen after the flow
    };
    const Case cases[] = {
        {"confirm offline: the network check's toast only", NetworkStatus::NotReachable, 1, true, {}, 1},
        {"confirm, login succeeds: the screen sets up again",
         NetworkStatus::ReachableViaWiFi,
         1,
         true,
         {"autoLogin"},
         2},
        {"confirm, login fails",
         NetworkStatus::ReachableViaWiFi,
         1,
         false,
         {"autoLogin", "onUserLogout", "gotoHome"},
         1},
        {"cancel, even offline", NetworkStatus::NotReachable, 0, true, {"onUserLogout", "gotoHome"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.calls.clear();
        app.autoLoginResult = c.loginResult;
        auto* screen = openScreen(new Screen);
        // Set only once the screen is open, so that its first set-up does not run under the case's
        // network status.
        Reachability::setStatus(c.network);
        screen->tokenChanged();
        ASSERT_NE(topAlert(), nullptr);
        EXPECT_EQ(topAlert()->title(), localizedString("LoginAtOtherPlace"));
        tapAlertButton(c.button);
        EXPECT_EQ(app.calls, c.calls);
        // Opening the screen counts as 1; only a successful login adds another, which makes 2 in
        // the second case.
        EXPECT_EQ(screen->loads, c.loads);
        EXPECT_EQ(screen->loadingView(), nullptr) << "the login's loading view went";
        // The status outlives the case's screen, so it is put back before the next one opens; the
        // last case would otherwise leave the network unreachable for whatever runs after it.
        Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    }
}

TEST_F(BaseControllerTest, AnInvalidTokenReplyIsAskedAboutOnceByTheScreenOnTop)
{
    auto* below = openScreen(new Screen);
    auto* top = new Screen;
    below->showViewControllerAnimated(top, false);
    settle();
    // Both screens get a loading view, so that the checks can tell whether the covered screen
    // clears its own as well as the one on top.
    below->showLoadingView("waiting");
    top->showLoadingView("waiting");
    // Both notices go out before settle() runs, like two requests refused together; the second
    // must not add an alert to the first.
    for (int replies = 0; replies < 2; ++replies)
        NotificationCenter::defaultCenter().post(kTokenInvalidNotification);
    settle();
    EXPECT_EQ(below->loadingView(), nullptr);
    EXPECT_EQ(top->loadingView(), nullptr);
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->tag(), LuvoBaseViewController::kTagTokenInvalidAlert);
    // topAlert() gives a single alert and would not reveal another beneath it, so the visible ones
    // in the whole window are counted. Hidden ones still waiting to be destroyed do not matter.
    int showing = 0;
    for (AlertView* alert : window->findChildren<AlertView*>())
        showing += alert->isVisible();
    EXPECT_EQ(showing, 1);
    screenshot("appshell", "token_alert");
}

TEST_F(BaseControllerTest, StackedAlertsGoWithTheScreenWithoutCallingIt)
{
    auto* screen = openScreen(new Screen);
    struct Listener : AlertViewDelegate {
        int dismissals = 0;
        void alertViewDidDismissWithButtonIndex(AlertView*, int) override { ++dismissals; }
    } foreign;
    // The delegate may be the screen itself or null, as the two calls further down show. Any other
    // listener is refused: the call returns null and puts nothing on the window.
    EXPECT_EQ(screen->showAlertViewWithTitle("t", "m", &foreign, "Cancel"), nullptr) << "a foreign delegate";
    EXPECT_EQ(topAlert(), nullptr);

    // QPointer turns null when its alert is destroyed, so both can be tested after the screen has
    // gone.
    QPointer<AlertView> first = screen->showAlertViewWithTitle("one", {}, screen, "Cancel", {"OK"});
    QPointer<AlertView> second = screen->showAlertViewWithTitle("two", {}, nullptr, "Cancel");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->numberOfButtons(), 2);
    tapAlertButton(0); // "two" goes by itself
    // Takes the screen away while "one", whose delegate is that screen, is still up. The alert may
    // be destroyed or merely hidden by then; both satisfy the last check.
    delete screen->navigationController();
    settle();
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_TRUE(!first || !first->isVisible());
}

TEST_F(BaseControllerTest, OneLoadingViewAtATime)
{
    auto* screen = openScreen(new Screen);
    EXPECT_TRUE(screen->showLoadingView("first"));
    // Kept to compare identity: after two more attempts to show a loading view, the slot must
    // still hold this very object.
    LoadingView* shown = screen->loadingView();
    EXPECT_FALSE(screen->showLoadingView("second"));
    screen->showNewLoadingView();
    EXPECT_EQ(screen->loadingView(), shown);
    screen->setLoadingView("changed");
    screen->hideLoadingView();
    EXPECT_EQ(screen->loadingView(), nullptr);
    // With the slot empty the same call that was ignored above now fills it, so a hide really
    // frees the slot for the next view.
    screen->showNewLoadingView();
    EXPECT_NE(screen->loadingView(), nullptr);
    screen->hideLoadingView();
    EXPECT_EQ(screen->loadingView(), nullptr);
}

// With a first recharge on offer, recharge() opens that view directly and shows no alert. Without
// one it asks first, and only button 1 goes on to the recharge view.
TEST_F(BaseControllerTest, RechargePromptOffersTheFirstRechargeOrAsks)
{
    auto* screen = openScreen(new Screen);
    app.firstRecharge = true;
    screen->recharge();
    EXPECT_THAT(app.calls, ElementsAre("showFirstRechargeView"));
    EXPECT_EQ(topAlert(), nullptr);

    app.calls.clear();
    app.firstRecharge = false;
    screen->recharge();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->tag(), LuvoBaseViewController::kTagRechargeAlert);
    screenshot("appshell", "recharge_alert");
    tapAlertButton(1);
    EXPECT_THAT(app.calls, ElementsAre("showRechargeView"));
}

TEST_F(BaseControllerTest, ReportSendsTheChosenReasonAndCancelSendsNothing)
{
    ScopedDevServer server;
    auto* screen = openScreen(new Screen);
    screen->reportUserInRoomNews(77, 5, 0);
    settle();
    tap("actionSheetButton4"); // Cancel
    settle();
    screen->reportUserInRoomNews(77, 5, 0);
    settle();
    tap("actionSheetButton2");
    // The request leaves after the tap returns, so the test waits for the server to have received
    // it before reading it.
    waitFor([&] { return !server->requestsForFunc("10003016").isEmpty(); });
    const auto sent = server->requestsForFunc("10003016");
    // Counts the requests of both sheets together: had Cancel sent a report, there would be two.
    // It is fatal because sent[0] is read next.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].parameter["reportId"].toInt(), 77);
    EXPECT_EQ(sent[0].parameter["roomId"].toInt(), 5);
    EXPECT_EQ(sent[0].parameter["reason"].toString(), localizedString("人身攻击"));
}

// A screen reaches the doors it was handed, and a screen it pushes or presents without a context
// of its own gets the same; one made alone reads the installed doors.
TEST_F(BaseControllerTest, AScreenUsesTheContextItIsHandedAndHandsItOn)
{
    FakeScreenContext handed;
    FakeScreenContext own;
    auto* root = new Screen;
    // The context is set before the root is opened or pushes anything, so each screen shown from
    // it finds one to inherit.
    root->setContext(handed.context());
    openScreen(root);

    // `open` shows a new screen from the handed one; none: the handed screen itself.
    struct Case {
        const char* how;
        std::function<void(Screen* next)> open;
        bool ownContext;
        FakeEntryPoints* reached;
    };
    const auto pushedByTheBase = [&](Screen* next) { root->showViewControllerAnimated(next, false); };
    const Case cases[] = {
        {"the handed screen itself", {}, false, &handed.app},
        {"pushed by the base", pushedByTheBase, false, &handed.app},
        {"pushed on the navigation controller",
         [&](Screen* next) { root->navigationController()->pushViewController(next, false); }, false, &handed.app},
        {"presented on a modal stack", [&](Screen* next) { root->showModalViewControllerAnimated(next, false); }, false,
         &handed.app},
        {"pushed with a context of its own", pushedByTheBase, true, &own.app},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        for (FakeEntryPoints* fake : {&handed.app, &own.app, &app})
            fake->calls.clear();
        Screen* screen = root;
        // An empty function tests false, so the first case keeps root as the screen under test.
        if (c.open) {
            screen = new Screen;
            if (c.ownContext)
                screen->setContext(own.context());
            c.open(screen);
        }
        settle();
        screen->showRegisterView();
        EXPECT_THAT(c.reached->calls, ElementsAre("showRegisterView"));
        for (FakeEntryPoints* other : {&handed.app, &own.app, &app}) {
            if (other != c.reached) {
                EXPECT_THAT(other->calls, IsEmpty());
            }
        }
        // Returns to root alone, whether the case pushed a screen or presented one, so that the
        // next case starts from the same stack.
        if (screen != root && root->navigationController())
            root->navigationController()->popToRootViewController(false);
        if (root->presentedViewController())
            root->dismissViewController(false);
        settle();
    }

    handed.app.calls.clear();
    app.calls.clear();
    openScreen(new Screen)->showRegisterView(); // made alone
    EXPECT_THAT(app.calls, ElementsAre("showRegisterView"));
    EXPECT_THAT(handed.app.calls, IsEmpty());
}

} // namespace
