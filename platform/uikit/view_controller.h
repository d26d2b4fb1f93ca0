// The platform's view controller: a screen owning its root view, with the life cycle the platform
// calls in its order, modal presentation, and the window's root controller.
//
// Life cycle: view() loads the view on first use (loadView, then viewDidLoad). Appearance calls
// come in pairs, each controller going Disappeared -> Appearing -> Appeared -> Disappearing:
//   push B over A (navigation):  A viewWillDisappear, B viewWillAppear, A viewDidDisappear, B viewDidAppear
//   pop B back to A:             B viewWillDisappear, A viewWillAppear, B viewDidDisappear, A viewDidAppear
//   present B from A (modal):    A viewWillDisappear, B viewWillAppear, B viewDidAppear, A viewDidDisappear
//   dismiss B back to A:         B viewWillDisappear, A viewWillAppear, A viewDidAppear, B viewDidDisappear
// With animation the "did" calls come when the transition has run (on the platform clock).
// Containers (navigation, tab bar, the window) pass appearance on to the child that shows. The
// screens are portrait only and never rotate.
//
// Ownership: a container or presenting controller owns its children (QObject parent). A
// controller that is popped or dismissed is deleted on the next turn of the main loop unless it
// was given a parent (or pushed or presented again) before that.
#pragma once

#include "platform/uikit/view.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class Window;

class ViewController : public QObject {
    Q_OBJECT
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    static constexpr qint64 kPresentationDurationMs = 400;

    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    // The root view, loaded on first use.
    QWidget* view();
    bool isViewLoaded() const { return view_.get() != nullptr; }
    // Replaces the root view (as loadView does). The root view knows its controller
    // (viewControllerOfView).
    void setView(QWidget* view);

    QString title() const { return title_; }
    // Also the navigation item's title.
    void setTitle(const QString& title);
    NavigationItem* navigationItem();
    TabBarItem* tabBarItem();
    void setTabBarItem(TabBarItem* item);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }

    ViewController* parentViewController() const { return parentController_; }
    // The nearest navigation / tab bar controller among this and its ancestors.
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    ViewController* presentedViewController() const { return presented_; }
    ViewController* presentingViewController() const;
    // Presents `controller` full screen over the window (from the outermost container of this).
    void presentViewController(ViewController* controller, bool animated, std::function<void()> completion = {});
    // Dismisses what this presents, or, when nothing, the presentation this belongs to.
    void dismissViewController(bool animated, std::function<void()> completion = {});

    virtual bool shouldAutorotate() const { return false; }
    virtual Qt::ScreenOrientations supportedInterfaceOrientations() const { return Qt::PortraitOrientation; }

    Appearance appearance() const { return appearance_; }
    // For containers: starts or ends an appearance change of this controller (and what it shows).
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

protected:
    // Makes the root view; the default is a white view the size of the screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // The root view was given a new frame by whoever shows it (a presentation sizes it to the
    // window, which may have turned since the view was made): containers place their content.
    virtual void viewWillLayoutSubviews() {}
    // The children that show now and share this controller's appearance.
    virtual std::vector<ViewController*> visibleChildren() const { return {}; }

    // Containers adopt and release their children, and tell a child whose view they gave a new size.
    void adoptChild(ViewController* child);
    void releaseChild(ViewController* child);
    static void layoutChild(ViewController* child) { child->viewWillLayoutSubviews(); }
    // Deletes `controller` on the next turn of the main loop unless it has a parent by then.
    static void releaseLater(ViewController* controller);

private:
    friend void setRootViewController(Window* window, ViewController* controller);
    ViewController* outermost();

    Retained<QWidget> view_;
    QString title_;
    NavigationItem* navigationItem_ = nullptr;
    TabBarItem* tabBarItem_ = nullptr;
    bool hidesBottomBarWhenPushed_ = false;
    QPointer<ViewController> parentController_;
    QPointer<ViewController> presented_;
    QPointer<ViewController> presenting_;
    Appearance appearance_ = Appearance::Disappeared;
    bool animatedAppearance_ = false;
    std::vector<QPointer<ViewController>> forwardedTo_;
    bool loading_ = false;
};

// The controller whose root view `view` is (a root view's next responder), or nullptr.
ViewController* viewControllerOfView(const QWidget* view);

// --- The window ----------------------------------------------------------------------------------

// The application's key window: the application object's when there is one, else one the toolkit
// makes (tests and tools).
Window* keyWindow();
// Tests: drops the toolkit's own window (and its screens) so the next keyWindow() is fresh.
void resetKeyWindow();
// Makes `controller` the window's root: its view fills the window and it appears. The window owns
// it; the former root disappears and is deleted.
void setRootViewController(Window* window, ViewController* controller);
ViewController* rootViewController(const Window* window);
