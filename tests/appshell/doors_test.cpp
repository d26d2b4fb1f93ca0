// The doors to other folders' screens: each is recorded by the tests' stand-in, and the delegate
// answers the ones whose screens exist while the others do nothing.
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Family/LuvoFamilyDetailsViewController.h"
#include "Luvo/Family/LuvoFamilyListViewController.h"
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"
#include "Luvo/GroupChat/LuvoMyGroupViewController.h"
#include "Luvo/NameCard/LuvoNameCardViewController.h"
#include "Luvo/NewMain/home/LuvoLookedHistoryViewController.h"
#include "Luvo/NewMain/home/LuvoMoreCategoriesViewController.h"
#include "Luvo/NewMain/home/RankingViewController.h"
#include "Luvo/News/LuvoHotShotsViewController.h"
#include "Luvo/News/LuvoMyNewsViewController.h"
#include "Luvo/News/LuvoNewsDetailViewController.h"
#include "Luvo/News/LuvoRelatedNewsViewController.h"
#include "Luvo/Setting/LuvoSettingsViewController.h"
#include "Luvo/Setting/LuvoTaskListViewController.h"
#include "tests/appshell/shell_fixture.h"
#include "tests/support/fake_entry_points.h"

#include <map>

namespace {

// One door with its sample arguments. The text is both the expected record and the key into the
// check tables below, so a change of argument or spelling has to be made in all of these places.
struct Door {
    const char* recorded; // as the stand-in records it
    // Returns the screen the door made, or null for a door that acts by itself.
    std::function<ViewController*(LuvoEntryPoints&)> call;
};

// Doors that act (or will act) themselves answer no screen here.
ViewController* act(const std::function<void()>& door)
{
    door();
    return nullptr;
}

const std::vector<Door>& doors()
{
    static const std::vector<Door> all{
        {"showNameCard 7", [](LuvoEntryPoints& a) { return act([&] { a.showNameCard(7); }); }},
        {"makeGroupDetailViewController 30", [](LuvoEntryPoints& a) { return a.makeGroupDetailViewController(30); }},
        {"makeMyGroupViewController", [](LuvoEntryPoints& a) { return a.makeMyGroupViewController(); }},
        {"makeNewsDetailViewController 5 1",
         [](LuvoEntryPoints& a) { return a.makeNewsDetailViewController(5, true); }},
        {"makeUserNewsViewController 8 Lily",
         [](LuvoEntryPoints& a) { return a.makeUserNewsViewController(8, "Lily"); }},
        {"makeHotShotsViewController 3",
         [](LuvoEntryPoints& a) {
             // Only the tag's id reaches the record, which is "3" with no "dance"; the name is
             // passed along but not compared.
             return a.makeHotShotsViewController({{"tagId", 3}, {"tagName", "dance"}});
         }},
        {"makeRelatedNewsViewController", [](LuvoEntryPoints& a) { return a.makeRelatedNewsViewController(); }},
        {"makeMoreCategoriesViewController", [](LuvoEntryPoints& a) { return a.makeMoreCategoriesViewController(); }},
        {"makeFamilyListViewController", [](LuvoEntryPoints& a) { return a.makeFamilyListViewController(); }},
        {"makeFamilyDetailsViewController 12",
         [](LuvoEntryPoints& a) { return a.makeFamilyDetailsViewController(12); }},
        {"makeLookedHistoryViewController 2 hot",
         [](LuvoEntryPoints& a) { return a.makeLookedHistoryViewController(2, "hot"); }},
        {"makeSettingsViewController", [](LuvoEntryPoints& a) { return a.makeSettingsViewController(); }},
        {"makeTaskListViewController", [](LuvoEntryPoints& a) { return a.makeTaskListViewController(); }},
        {"makeRankingViewController", [](LuvoEntryPoints& a) { return a.makeRankingViewController(); }},
        {"showApplyView", [](LuvoEntryPoints& a) { return act([&] { a.showApplyView(); }); }},
        {"checkUpdate 1", [](LuvoEntryPoints& a) { return act([&] { a.checkUpdate(true); }); }},
    };
    return all;
}

TEST(DoorsTest, TheStandInRecordsEveryDoor)
{
    FakeEntryPoints fake;
    QStringList expected;
    for (const Door& door : doors()) {
        EXPECT_EQ(door.call(*LuvoEntryPoints::shared()), nullptr) << door.recorded;
        expected << QString::fromLatin1(door.recorded);
    }
    // Comparing whole lists fails on a door that is missing, recorded twice or recorded out of
    // order.
    EXPECT_EQ(fake.calls, expected);
}

// What the screen of each make... door must be (the caller deletes it).
using ScreenCheck = std::function<void(ViewController*)>;

// Builds a check for doors whose arguments leave nothing more to compare. qobject_cast gives null
// for a null pointer too, so a door that made no screen fails here as well.
template <class T>
ScreenCheck isA()
{
    return [](ViewController* screen) { EXPECT_NE(qobject_cast<T*>(screen), nullptr); };
}

// Keyed by Door::recorded. The more-categories door is absent because its check needs the running
// shell and lives in the fixture below.
const std::map<QString, ScreenCheck>& madeScreenChecks()
{
    static const std::map<QString, ScreenCheck> checks{
        {"makeTaskListViewController", isA<LuvoTaskListViewController>()},
        {"makeMyGroupViewController", isA<LuvoMyGroupViewController>()},
        {"makeSettingsViewController", isA<LuvoSettingsViewController>()},
        {"makeNewsDetailViewController 5 1", isA<LuvoNewsDetailViewController>()},
        {"makeRelatedNewsViewController", isA<LuvoRelatedNewsViewController>()},
        {"makeFamilyListViewController", isA<LuvoFamilyListViewController>()},
        {"makeRankingViewController", isA<RankingViewController>()},
        {"makeGroupDetailViewController 30",
         [](ViewController* screen) {
             auto* detail = qobject_cast<LuvoGroupDetailViewController*>(screen);
             // A fatal assertion leaves only this lambda, not the test. The caller wraps the check
             // in ASSERT_NO_FATAL_FAILURE to stop there as well.
             ASSERT_NE(detail, nullptr);
             EXPECT_EQ(detail->groupID(), 30);
         }},
        {"makeLookedHistoryViewController 2 hot",
         [](ViewController* screen) {
             auto* history = qobject_cast<LuvoLookedHistoryViewController*>(screen);
             ASSERT_NE(history, nullptr);
             // The door's two arguments arrive as the screen's type and title: 2 and "hot".
             EXPECT_EQ(history->typeId(), 2);
             EXPECT_EQ(history->title(), "hot");
         }},
        {"makeUserNewsViewController 8 Lily",
         [](ViewController* screen) {
             auto* list = qobject_cast<LuvoMyNewsViewController*>(screen);
             // The door for any user's news answers the my-news screen, told whose news to show by
             // id and nickname.
             ASSERT_NE(list, nullptr);
             EXPECT_EQ(list->userId(), 8);
             EXPECT_EQ(list->nickName(), "Lily");
         }},
        {"makeHotShotsViewController 3",
         [](ViewController* screen) {
             auto* shots = qobject_cast<LuvoHotShotsViewController*>(screen);
             ASSERT_NE(shots, nullptr);
             EXPECT_EQ(shots->category().value("tagId").toInt(), 3);
         }},
        {"makeFamilyDetailsViewController 12",
         [](ViewController* screen) {
             auto* details = qobject_cast<LuvoFamilyDetailsViewController*>(screen);
             ASSERT_NE(details, nullptr);
             EXPECT_EQ(details->familyId(), 12);
         }},
    };
    return checks;
}

// What the doors that push a screen on the current stack push.
const std::map<QString, ScreenCheck>& pushedScreenChecks()
{
    // These doors return null and leave their screen on the navigation stack, so each check is
    // given the top of the stack instead of a returned pointer.
    static const std::map<QString, ScreenCheck> checks{
        {"showNameCard 7",
         [](ViewController* top) {
             auto* card = qobject_cast<LuvoNameCardViewController*>(top);
             ASSERT_NE(card, nullptr);
             EXPECT_EQ(card->userId(), 7);
         }},
        {"showApplyView",
         [](ViewController* top) {
             auto* page = qobject_cast<LuvoWebViewController*>(top);
             ASSERT_NE(page, nullptr);
             // The apply door opens a general web page screen, so its class alone would not tell
             // it from another page; the title does.
             EXPECT_EQ(page->title(), "申请主播");
         }},
    };
    return checks;
}

// Runs the doors against the real delegate. Both helpers take away the screen they looked at,
// because the test compares the stack's depth after each door.
class DelegateDoorsTest : public ShellTest {
protected:
    // A tag of the more-categories screen opens its short videos on the current stack.
    void checkMoreCategories(ViewController* made)
    {
        auto* more = qobject_cast<LuvoMoreCategoriesViewController*>(made);
        ASSERT_NE(more, nullptr);
        // Calling an empty std::function throws, so the handler is required before the test calls
        // it in place of a tap on a tag.
        ASSERT_TRUE(more->onCategorySelected);
        more->onCategorySelected({{"tagId", 4}, {"tagName", "sing"}});
        settle();
        auto* shots = qobject_cast<LuvoHotShotsViewController*>(app->navController()->topViewController());
        ASSERT_NE(shots, nullptr);
        EXPECT_EQ(shots->category().value("tagId").toInt(), 4);
        // Removes the short-video screen again; left there, it would fail the caller's depth
        // check.
        app->navController()->popViewController(false);
        settle();
    }
    // Expects exactly one screen more than depth, checks it while it is still on top, and only
    // then pops it. With a depth of 1 the stack must hold 2 before the pop and 1 after it.
    void checkPushed(NavigationController* nav, int depth, const ScreenCheck& check)
    {
        ASSERT_EQ(int(nav->viewControllers().size()), depth + 1);
        ASSERT_NO_FATAL_FAILURE(check(nav->topViewController()));
        nav->popViewController(false);
        settle();
    }
};

// Sorts each door by its recorded name into one of four outcomes: the more-categories check, a
// made screen, a pushed screen, or nothing at all. Whatever the outcome, the stack must be back at
// its starting depth with nothing presented.
TEST_F(DelegateDoorsTest, DoorsWithoutTheirScreensDoNothingAndTheMadeOnesOpen)
{
    launch();
    NavigationController* nav = app->selectedTabNavController();
    ASSERT_NE(nav, nullptr);
    const int depth = int(nav->viewControllers().size());
    for (const Door& door : doors()) {
        const QString name = QString::fromLatin1(door.recorded);
        if (name.startsWith("checkUpdate"))
            continue; // the update check has its own suite
        SCOPED_TRACE(door.recorded);
        ViewController* made = door.call(*app);
        // Lets a push finish before the stack is looked at.
        settle();
        const auto madeCheck = madeScreenChecks().find(name);
        const auto pushedCheck = pushedScreenChecks().find(name);
        if (name == "makeMoreCategoriesViewController") {
            ASSERT_NO_FATAL_FAILURE(checkMoreCategories(made));
            // A made screen was never put on a stack, so nothing else deletes it.
            delete made;
        } else if (madeCheck != madeScreenChecks().end()) {
            ASSERT_NO_FATAL_FAILURE(madeCheck->second(made));
            delete made;
        } else if (pushedCheck != pushedScreenChecks().end()) {
            ASSERT_NO_FATAL_FAILURE(checkPushed(nav, depth, pushedCheck->second));
        } else {
            // A door with no entry in either table lands here and may not answer a screen. Once a
            // door starts to make one, this fails until a check for it is added.
            EXPECT_EQ(made, nullptr);
        }
        // Also catches a make... door that pushes its screen as well as returning it.
        EXPECT_EQ(int(nav->viewControllers().size()), depth);
        EXPECT_EQ(nav->presentedViewController(), nullptr);
    }
}

// The shell hands its doors to the tab roots, and a screen pushed from them gets the same.
TEST_F(DelegateDoorsTest, TheTabRootsAndTheScreensPushedFromThemAreHandedTheShellsDoors)
{
    launch();
    const LuvoScreenContext doors = app->screenContext();
    EXPECT_EQ(doors.web, app->webDoor());
    EXPECT_EQ(doors.purchase, app->purchaseDoor());
    // Compares the doors one by one as pointers: a screen must hold the very same objects as the
    // shell, not equal ones.
    const auto expectHanded = [&](ViewController* controller) {
        auto* screen = qobject_cast<LuvoBaseViewController*>(controller);
        ASSERT_NE(screen, nullptr);
        // Asked separately because a screen that was handed nothing still reaches the installed
        // doors; here the context must really have been given to it.
        EXPECT_TRUE(screen->hasContext());
        const LuvoScreenContext handed = screen->context();
        EXPECT_EQ(handed.app, doors.app);
        EXPECT_EQ(handed.web, doors.web);
        EXPECT_EQ(handed.account, doors.account);
        EXPECT_EQ(handed.purchase, doors.purchase);
    };
    // Fixes the number of tabs first, so that the loop cannot pass by visiting too few of them.
    ASSERT_EQ(root()->viewControllers().size(), 4u);
    for (ViewController* tab : root()->viewControllers()) {
        auto* nav = qobject_cast<NavigationController*>(tab);
        ASSERT_NE(nav, nullptr);
        // Index 0 is the bottom of the tab's stack, its root screen.
        expectHanded(nav->viewControllers().at(0));
    }
    app->showNameCard(7);
    settle();
    expectHanded(app->navController()->topViewController());
}

// A post's author picture goes back to the author's card when the stack holds it, the same card
// with what was above it gone; a card of someone else below leaves a new card on top.
TEST_F(DelegateDoorsTest, APostsAuthorGoesBackToTheirCardOnTheStack)
{
    launch();
    constexpr int kAuthor = 7;
    const struct {
        const char* name;
        int cardBelow;
        bool back;
    } cases[] = {{"the author's card below", kAuthor, true}, {"another user's card below", 8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NavigationController* nav = app->navController();
        ASSERT_NE(nav, nullptr);
        // Measured anew in each round, before anything is pushed, so the expected depths below do
        // not depend on the round before.
        const int depth = int(nav->viewControllers().size());
        app->showNameCard(c.cardBelow);
        settle();
        auto* card = qobject_cast<LuvoNameCardViewController*>(nav->topViewController());
        ASSERT_NE(card, nullptr);
        auto* detail = qobject_cast<LuvoNewsDetailViewController*>(app->makeNewsDetailViewController(5, false));
        ASSERT_NE(detail, nullptr);
        // The card itself pushes the post, which gives the stack card, then post, as when a user
        // opens it from there.
        card->showViewControllerAnimated(detail, false);
        settle();
        ASSERT_EQ(nav->topViewController(), detail);
        detail->onBtnMaskNameCard(kAuthor);
        settle();
        auto* top = qobject_cast<LuvoNameCardViewController*>(nav->topViewController());
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->userId(), kAuthor);
        // Same user is not enough: going back must uncover the very card object pushed earlier,
        // while the other case must show a different one.
        EXPECT_EQ(top == card, c.back);
        // Going back drops the post and leaves only the card, depth + 1. Otherwise user 8's card,
        // the post and the author's new card are all there, depth + 3.
        EXPECT_EQ(int(nav->viewControllers().size()), depth + (c.back ? 1 : 3));
        nav->popToRootViewController(false);
        settle();
    }
}

TEST_F(DelegateDoorsTest, TheTaskListOnTopCollectsTheFirstRechargePrizeAndThePasswordDialogCovers)
{
    launch();
    NavigationController* nav = app->selectedTabNavController();
    ASSERT_NE(nav, nullptr);
    // The same call is made before and after the task list is pushed, so only the screen on top
    // can account for the change from false to true.
    EXPECT_FALSE(app->purchaseDoor()->drawFirstChargeRewardOnTaskList()) << "no task list on top";
    nav->pushViewController(app->makeTaskListViewController(), false);
    settle();
    EXPECT_TRUE(app->purchaseDoor()->drawFirstChargeRewardOnTaskList());

    // The set-password dialog covers the frame it is given, over the window; cancelling it runs
    // nothing.
    bool set = false;
    app->showSetPasswordView(QRectF(0, 0, 320, 568), [&set] { set = true; });
    settle();
    // Looked up by object name among the window's descendants, so it is found only if the dialog
    // was really put in this window.
    auto* dialog = window->findChild<QWidget*>(QStringLiteral("setPasswordView"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(viewFrame(dialog), QRectF(0, 0, 320, 568));
    EXPECT_FALSE(set);
}

// A purchase that ends while the user's own card is on top: the card takes the new balance at once,
// not when it next appears.
TEST_F(DelegateDoorsTest, TheInAppPurchasesEndGivesTheOwnCardOnTopTheNewBalance)
{
    launch();
    logIn(7);
    // Set before the card opens, so the card starts from a known balance of 120.
    app->userDetailInfo()->money = 120;
    // Id 0 opens the logged-in user's own card: the balance it shows below is the 120 just set.
    app->showNameCard(0);
    settle();
    auto* card = qobject_cast<LuvoNameCardViewController*>(app->navController()->topViewController());
    ASSERT_NE(card, nullptr);
    // The card's own loading has to be over first; a late result could otherwise change the
    // balance and hide whether the purchase did it.
    waitFor([&] { return card->loadingView() == nullptr; });
    settle();
    ASSERT_EQ(card->dataSource()->userInfo()->money, 120);

    app->userDetailInfo()->money = 720;
    // Tells the shell that the purchase has ended, after the user's balance has gone from 120 to
    // 720. The card has to show 720 with no screen pushed or popped in between.
    app->purchaseDoor()->onIAPDepositCompleted(QStringLiteral("order-1"));
    settle();
    // The card is still the top screen, so the new balance did not come from opening another one.
    EXPECT_EQ(app->navController()->topViewController(), card);
    EXPECT_EQ(card->dataSource()->userInfo()->money, 720);
}

} // namespace
