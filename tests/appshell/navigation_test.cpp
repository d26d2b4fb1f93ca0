// Swipe-back rules and the modal placeholder.
#include "Luvo/Common/FakeRootViewController.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNavigationController.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/screen_test_kit.h"

namespace {

class NavigationTest : public ScreenTest {
protected:
    FakeEntryPoints app;
};

TEST_F(NavigationTest, SwipeBackNeverOnTheRootNorDuringAPush)
{
    auto* root = openScreen(new LuvoBaseViewController);
    auto* nav = static_cast<LuvoNavigationController*>(root->navigationController());
    EXPECT_FALSE(nav->swipeBack()) << "on the root";

    auto* pushed = new LuvoBaseViewController;
    root->showViewControllerAnimated(pushed, true);
    EXPECT_TRUE(nav->isInTransition());
    EXPECT_FALSE(nav->interactivePopGestureRecognizer()->shouldBegin()) << "during the push";

    settle();
    EXPECT_EQ(nav->topViewController(), pushed);
    EXPECT_TRUE(pushed->hidesBottomBarWhenPushed());
    EXPECT_EQ(app.nav, nav) << "the screen that appeared points the delegate at its stack";
    EXPECT_TRUE(nav->swipeBack());
    settle();
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(nav->swipeBack());
}

TEST_F(NavigationTest, PoppingTheOnlyScreenOfAModalClosesTheModal)
{
    auto* root = new LuvoBaseViewController;
    root->setNvBarButtonType(0);
    openScreen(root);
    auto* modalScreen = new LuvoBaseViewController;
    root->showModalViewControllerAnimated(modalScreen, true);
    settle();
    auto* modal = qobject_cast<NavigationController*>(root->navigationController()->presentedViewController());
    ASSERT_NE(modal, nullptr);
    ASSERT_EQ(modal->viewControllers().size(), 2u);
    EXPECT_NE(qobject_cast<FakeRootViewController*>(modal->viewControllers().front()), nullptr);
    EXPECT_EQ(app.nav, modal);

    tap("backButton");
    settle();
    EXPECT_EQ(root->navigationController()->presentedViewController(), nullptr);
    EXPECT_EQ(app.nav, root->navigationController());
}

} // namespace
