#include "platform/notification_center.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/photo_browser.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/touch.h"
#include "tests/uikit/uikit_fixture.h"

namespace {

using Log = std::vector<std::string>;

// A screen that writes its life cycle into a shared log.
class Screen : public ViewController {
public:
    Screen(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
    ~Screen() override { log_->push_back(name_ + " deleted"); }

protected:
    void viewDidLoad() override { log_->push_back(name_ + " viewDidLoad"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + " viewWillAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + " viewDidAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + " viewWillDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + " viewDidDisappear"); }

private:
    std::string name_;
    Log* log_;
};

class LifeCycleTest : public UIKitTest {
protected:
    Log log;
};

TEST_F(LifeCycleTest, PushAndPopCallAppearanceInThePlatformsOrder)
{
    auto* a = new Screen("A", &log);
    auto* nav = new NavigationController(a);
    setRootViewController(window, nav);
    EXPECT_EQ(log, (Log{"A viewDidLoad", "A viewWillAppear", "A viewDidAppear"}));
    EXPECT_EQ(viewFrame(a->view()), QRectF(0, 64, 320, 504)) << "below the status and navigation bars";
    EXPECT_EQ(viewControllerOfView(a->view()), a);
    EXPECT_EQ(viewControllerOfView(nav->view()), nav);
    EXPECT_EQ(viewControllerOfView(window), nullptr);

    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        log.clear();
        QPointer<Screen> b = new Screen("B", &log);
        nav->pushViewController(b, animated);
        if (animated) {
            EXPECT_EQ(log, (Log{"B viewDidLoad", "A viewWillDisappear", "B viewWillAppear"}));
            advance(NavigationController::kTransitionDurationMs);
        }
        EXPECT_EQ(log, (Log{"B viewDidLoad", "A viewWillDisappear", "B viewWillAppear", "A viewDidDisappear",
                            "B viewDidAppear"}));
        EXPECT_EQ(nav->topViewController(), b);
        EXPECT_EQ(b->navigationController(), nav);
        EXPECT_EQ(nav->navigationBar()->leftView()->objectName(), "navigationBackButton");

        log.clear();
        EXPECT_EQ(nav->popViewController(animated), b);
        if (animated)
            advance(NavigationController::kTransitionDurationMs);
        drainMainQueue();
        EXPECT_EQ(log, (Log{"B viewWillDisappear", "A viewWillAppear", "B viewDidDisappear", "A viewDidAppear",
                            "B deleted"}));
        EXPECT_TRUE(b.isNull()) << "a popped screen nobody keeps goes";
    }
}

TEST_F(LifeCycleTest, PresentAndDismissCallAppearanceInThePlatformsOrder)
{
    auto* a = new Screen("A", &log);
    auto* nav = new NavigationController(a);
    setRootViewController(window, nav);
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        log.clear();
        QPointer<Screen> modal = new Screen("M", &log);
        bool presented = false;
        a->presentViewController(modal, animated, [&] { presented = true; });
        if (animated) {
            EXPECT_FALSE(presented);
            advance(ViewController::kPresentationDurationMs);
        }
        EXPECT_TRUE(presented);
        EXPECT_EQ(log, (Log{"M viewDidLoad", "A viewWillDisappear", "M viewWillAppear", "M viewDidAppear",
                            "A viewDidDisappear"}));
        // Presented from the outermost container, over the whole window.
        EXPECT_EQ(nav->presentedViewController(), modal);
        EXPECT_EQ(modal->presentingViewController(), nav);
        EXPECT_EQ(viewFrame(modal->view()), QRectF(0, 0, 320, 568));
        EXPECT_EQ(Touch::hitTest(window, {160, 300}), modal->view());

        log.clear();
        modal->dismissViewController(animated);
        if (animated)
            advance(ViewController::kPresentationDurationMs);
        drainMainQueue();
        EXPECT_EQ(log, (Log{"M viewWillDisappear", "A viewWillAppear", "A viewDidAppear", "M viewDidDisappear",
                            "M deleted"}));
        EXPECT_EQ(nav->presentedViewController(), nullptr);
        EXPECT_TRUE(modal.isNull());
    }
}

// A placeholder under a modal stack that closes the modal whenever it is about to appear.
class ClosesModal : public Screen {
public:
    using Screen::Screen;

protected:
    void viewWillAppear(bool animated) override
    {
        Screen::viewWillAppear(animated);
        dismissViewController(false);
    }
};

TEST_F(LifeCycleTest, PoppingTheOnlyScreenOfAModalStackCanCloseTheModal)
{
    auto* a = new Screen("A", &log);
    setRootViewController(window, a);
    auto* modalNav = new NavigationController;
    auto* placeholder = new ClosesModal("P", &log);
    auto* page = new Screen("Page", &log);
    modalNav->setViewControllers({placeholder, page}, false);
    a->presentViewController(modalNav, false);
    log.clear();
    modalNav->popViewController(true);
    advance(NavigationController::kTransitionDurationMs);
    drainMainQueue();
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(a->appearance(), ViewController::Appearance::Appeared);
    EXPECT_EQ(log.at(0), "P viewDidLoad");
    EXPECT_EQ(log.at(1), "Page viewWillDisappear");
    EXPECT_EQ(log.at(2), "P viewWillAppear");
    EXPECT_NE(std::find(log.begin(), log.end(), "A viewDidAppear"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "P deleted"), log.end());
}

class Tabs : public TabBarControllerDelegate {
public:
    int refuse = -1;
    TabBarController* tabs = nullptr;
    std::vector<int> selected;
    bool tabBarControllerShouldSelectViewController(TabBarController*, ViewController* c) override
    {
        const auto list = tabs->viewControllers();
        return std::find(list.begin(), list.end(), c) - list.begin() != refuse;
    }
    void tabBarControllerDidSelectViewController(TabBarController*, ViewController*) override
    {
        selected.push_back(tabs->selectedIndex());
    }
};

TEST_F(LifeCycleTest, TabsAskTheDelegateAndHideTheBarUnderAScreenThatAsks)
{
    auto* tabs = new TabBarController;
    Tabs delegate;
    delegate.tabs = tabs;
    delegate.refuse = 2;
    tabs->setDelegate(&delegate);
    auto* home = new NavigationController(new Screen("Home", &log));
    tabs->setViewControllers({home, new Screen("Find", &log), new Screen("Msg", &log)});
    setRootViewController(window, tabs);
    log.clear();

    ASSERT_TRUE(Touch::tap(window, QString("tab1")));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(log, (Log{"Find viewDidLoad", "Home viewWillDisappear", "Find viewWillAppear", "Home viewDidDisappear",
                        "Find viewDidAppear"}));
    ASSERT_TRUE(Touch::tap(window, QString("tab2")));
    EXPECT_EQ(tabs->selectedIndex(), 1) << "the delegate refused";
    EXPECT_EQ(delegate.selected, (std::vector<int>{1}));

    ASSERT_TRUE(Touch::tap(window, QString("tab0")));
    auto* detail = new Screen("Detail", &log);
    detail->setHidesBottomBarWhenPushed(true);
    home->pushViewController(detail, false);
    EXPECT_TRUE(tabs->isTabBarHidden());
    EXPECT_EQ(viewFrame(home->view()), QRectF(0, 0, 320, 568));
    home->popViewController(false);
    EXPECT_FALSE(tabs->isTabBarHidden());
    EXPECT_EQ(viewFrame(home->view()), QRectF(0, 0, 320, 568 - 49));
}

// A screen that draws its own bar over the whole screen, as a room does: it hides the navigation bar
// as it appears and shows it again for whatever it hands over to, and it reads its own height
// whenever it is laid out and when the keyboard goes down (where its bottom bar goes).
class FullScreen : public ViewController {
public:
    std::vector<qreal> heightsSeen;

protected:
    void viewDidLoad() override
    {
        NotificationCenter::defaultCenter().addObserver(
            this, kKeyboardWillHideNotification,
            [this](const Notification&) { heightsSeen.push_back(viewFrame(view()).height()); });
    }
    void viewWillAppear(bool) override { navigationController()->setNavigationBarHidden(true); }
    void viewWillDisappear(bool) override { navigationController()->setNavigationBarHidden(false); }
    void viewWillLayoutSubviews() override { heightsSeen.push_back(viewFrame(view()).height()); }
};

// A screen with a text field that has the keyboard up; the keyboard goes down as the screen goes.
class Typing : public ViewController {
protected:
    void viewDidLoad() override { field_ = new TextField(QRectF(10, 300, 300, 30), view()); }
    void viewDidAppear(bool) override { field_->becomeFirstResponder(); }
    void viewWillDisappear(bool) override { field_->resignFirstResponder(); }

private:
    TextField* field_ = nullptr;
};

// Whichever way the full-screen screen is returned to, it fills its stack's place again, and on the
// way it is never laid out (nor does it hear the keyboard go down) at the size the bar would leave
// it; the screens over it had their bar, the photo browser none.
TEST_F(LifeCycleTest, AScreenWithoutTheBarComesBackWholeWhateverCoveredIt)
{
    enum class Cover { PushedTyping, Sheet, OtherTab, PhotoBrowser };
    const struct {
        const char* name;
        Cover cover;
    } ways[] = {
        {"a screen left with the keyboard up", Cover::PushedTyping},
        {"a sheet over its stack, left with the keyboard up", Cover::Sheet},
        {"another tab", Cover::OtherTab},
        {"the photo browser", Cover::PhotoBrowser},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto* room = new FullScreen;
        auto* nav = new NavigationController(room);
        auto* tabs = new TabBarController;
        tabs->setViewControllers({nav, new Screen("Other", &log)});
        setRootViewController(window, tabs);
        drainMainQueue();
        const QRectF whole = viewBounds(nav->view());
        ASSERT_EQ(viewFrame(room->view()), whole);
        room->heightsSeen.clear();

        ViewController* pushed = nullptr;
        QPointer<ViewController> sheet;
        switch (way.cover) {
        case Cover::PushedTyping: pushed = new Typing; break;
        case Cover::PhotoBrowser: pushed = new PhotoBrowser(nullptr, nullptr); break;
        case Cover::Sheet:
            sheet = new Typing;
            nav->presentViewController(sheet, true);
            break;
        case Cover::OtherTab: ASSERT_TRUE(Touch::tap(window, QString("tab1"))); break;
        }
        if (pushed)
            nav->pushViewController(pushed, true);
        advance(1000);
        if (pushed) {
            // The screens it hands over to have the bar, the photo browser the whole screen.
            const bool fullScreen = way.cover == Cover::PhotoBrowser;
            ASSERT_EQ(nav->topViewController(), pushed);
            EXPECT_EQ(nav->isNavigationBarHidden(), fullScreen);
            EXPECT_EQ(viewFrame(pushed->view()), fullScreen ? whole : whole.adjusted(0, 64, 0, 0));
        }
        if (way.cover == Cover::PushedTyping || way.cover == Cover::Sheet) {
            ASSERT_TRUE(Keyboard::isVisible());
        }

        if (way.cover == Cover::Sheet)
            sheet->dismissViewController(true);
        else if (way.cover == Cover::OtherTab)
            ASSERT_TRUE(Touch::tap(window, QString("tab0")));
        else
            nav->popViewController(true);
        advance(1000);
        drainMainQueue();
        EXPECT_FALSE(Keyboard::isVisible());
        EXPECT_TRUE(nav->isNavigationBarHidden());
        EXPECT_EQ(viewFrame(room->view()), whole);
        for (const qreal height : room->heightsSeen)
            EXPECT_EQ(height, whole.height()) << "laid out, or told the keyboard went, at another size";
        setRootViewController(window, nullptr);
        drainMainQueue();
    }
}

TEST_F(LifeCycleTest, SwipeBackAsksTheGesturesDelegate)
{
    class OnlyWhen : public GestureRecognizerDelegate {
    public:
        bool allow = false;
        bool gestureRecognizerShouldBegin(GestureRecognizer*) override { return allow; }
    } gate;
    auto* nav = new NavigationController(new Screen("A", &log));
    setRootViewController(window, nav);
    nav->pushViewController(new Screen("B", &log), false);
    nav->interactivePopGestureRecognizer()->setDelegate(&gate);
    EXPECT_FALSE(nav->swipeBack());
    gate.allow = true;
    nav->interactivePopGestureRecognizer()->setEnabled(false);
    EXPECT_FALSE(nav->swipeBack());
    nav->interactivePopGestureRecognizer()->setEnabled(true);
    EXPECT_TRUE(nav->swipeBack());
    advance(NavigationController::kTransitionDurationMs);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(nav->swipeBack()) << "never on the root";
}

TEST_F(LifeCycleTest, BarItemsRunTheirActionsWhenTapped)
{
    auto* a = new Screen("A", &log);
    auto* nav = new NavigationController(a);
    int taps = 0;
    auto* item = new BarButtonItem("Done", [&] { ++taps; });
    item->setObjectName("done");
    a->navigationItem()->setRightBarButtonItem(item);
    a->setTitle("Title");
    setRootViewController(window, nav);
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "Title");
    ASSERT_TRUE(Touch::tap(window, QString("done")));
    EXPECT_EQ(taps, 1);
    item->setEnabled(false);
    drainMainQueue();
    ASSERT_TRUE(Touch::tap(window, QString("done")));
    EXPECT_EQ(taps, 1);
}

} // namespace
