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

namespace {

struct Door {
    const char* recorded; // as the stand-in records it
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
    EXPECT_EQ(fake.calls, expected);
}

using DelegateDoorsTest = ShellTest;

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
        settle();
        if (name == "makeMoreCategoriesViewController") {
            auto* more = qobject_cast<LuvoMoreCategoriesViewController*>(made);
            ASSERT_NE(more, nullptr);
            // A tag opens its short videos on the current stack.
            ASSERT_TRUE(more->onCategorySelected);
            more->onCategorySelected({{"tagId", 4}, {"tagName", "sing"}});
            settle();
            auto* shots = qobject_cast<LuvoHotShotsViewController*>(app->navController()->topViewController());
            ASSERT_NE(shots, nullptr);
            EXPECT_EQ(shots->category().value("tagId").toInt(), 4);
            app->navController()->popViewController(false);
            settle();
            delete made;
        } else if (name == "makeTaskListViewController") {
            ASSERT_NE(qobject_cast<LuvoTaskListViewController*>(made), nullptr);
            delete made;
        } else if (name == "makeGroupDetailViewController 30") {
            auto* detail = qobject_cast<LuvoGroupDetailViewController*>(made);
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->groupID(), 30);
            delete made;
        } else if (name == "makeMyGroupViewController") {
            ASSERT_NE(qobject_cast<LuvoMyGroupViewController*>(made), nullptr);
            delete made;
        } else if (name == "makeLookedHistoryViewController 2 hot") {
            auto* history = qobject_cast<LuvoLookedHistoryViewController*>(made);
            ASSERT_NE(history, nullptr);
            EXPECT_EQ(history->typeId(), 2);
            EXPECT_EQ(history->title(), "hot");
            delete made;
        } else if (name == "makeSettingsViewController") {
            ASSERT_NE(qobject_cast<LuvoSettingsViewController*>(made), nullptr);
            delete made;
        } else if (name == "makeNewsDetailViewController 5 1") {
            ASSERT_NE(qobject_cast<LuvoNewsDetailViewController*>(made), nullptr);
            delete made;
        } else if (name == "makeUserNewsViewController 8 Lily") {
            auto* list = qobject_cast<LuvoMyNewsViewController*>(made);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->userId(), 8);
            EXPECT_EQ(list->nickName(), "Lily");
            delete made;
        } else if (name == "makeHotShotsViewController 3") {
            auto* shots = qobject_cast<LuvoHotShotsViewController*>(made);
            ASSERT_NE(shots, nullptr);
            EXPECT_EQ(shots->category().value("tagId").toInt(), 3);
            delete made;
        } else if (name == "makeRelatedNewsViewController") {
            ASSERT_NE(qobject_cast<LuvoRelatedNewsViewController*>(made), nullptr);
            delete made;
        } else if (name == "makeFamilyListViewController") {
            ASSERT_NE(qobject_cast<LuvoFamilyListViewController*>(made), nullptr);
            delete made;
        } else if (name == "makeFamilyDetailsViewController 12") {
            auto* details = qobject_cast<LuvoFamilyDetailsViewController*>(made);
            ASSERT_NE(details, nullptr);
            EXPECT_EQ(details->familyId(), 12);
            delete made;
        } else if (name == "makeRankingViewController") {
            ASSERT_NE(qobject_cast<RankingViewController*>(made), nullptr);
            delete made;
        } else if (name == "showNameCard 7") {
            // The card is pushed on the current stack.
            ASSERT_EQ(int(nav->viewControllers().size()), depth + 1);
            auto* card = qobject_cast<LuvoNameCardViewController*>(nav->topViewController());
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->userId(), 7);
            nav->popViewController(false);
            settle();
        } else if (name == "showApplyView") {
            // The application page is pushed on the current stack.
            ASSERT_EQ(int(nav->viewControllers().size()), depth + 1);
            auto* page = qobject_cast<LuvoWebViewController*>(nav->topViewController());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->title(), "申请主播");
            nav->popViewController(false);
            settle();
        } else {
            EXPECT_EQ(made, nullptr);
        }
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
    const auto expectHanded = [&](ViewController* controller) {
        auto* screen = qobject_cast<LuvoBaseViewController*>(controller);
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->hasContext());
        const LuvoScreenContext handed = screen->context();
        EXPECT_EQ(handed.app, doors.app);
        EXPECT_EQ(handed.web, doors.web);
        EXPECT_EQ(handed.account, doors.account);
        EXPECT_EQ(handed.purchase, doors.purchase);
    };
    ASSERT_EQ(root()->viewControllers().size(), 4u);
    for (ViewController* tab : root()->viewControllers()) {
        auto* nav = qobject_cast<NavigationController*>(tab);
        ASSERT_NE(nav, nullptr);
        expectHanded(nav->viewControllers().at(0));
    }
    app->showNameCard(7);
    settle();
    expectHanded(app->navController()->topViewController());
}

TEST_F(DelegateDoorsTest, TheTaskListOnTopCollectsTheFirstRechargePrizeAndThePasswordDialogCovers)
{
    launch();
    NavigationController* nav = app->selectedTabNavController();
    ASSERT_NE(nav, nullptr);
    EXPECT_FALSE(app->purchaseDoor()->drawFirstChargeRewardOnTaskList()) << "no task list on top";
    nav->pushViewController(app->makeTaskListViewController(), false);
    settle();
    EXPECT_TRUE(app->purchaseDoor()->drawFirstChargeRewardOnTaskList());

    // The set-password dialog covers the frame it is given, over the window; cancelling it runs
    // nothing.
    bool set = false;
    app->showSetPasswordView(QRectF(0, 0, 320, 568), [&set] { set = true; });
    settle();
    auto* dialog = window->findChild<QWidget*>(QStringLiteral("setPasswordView"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(viewFrame(dialog), QRectF(0, 0, 320, 568));
    EXPECT_FALSE(set);
}

} // namespace
