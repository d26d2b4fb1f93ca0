/*
 * Loads a controller's view on first request, tells controllers when they appear and disappear,
 * slides one screen over another and back, and puts a root controller into the window.
 * parentController_ leads from a child to its container, while presenting_ and presented_ join the
 * outermost controller of one such tree to the screen shown over it. Presenting, dismissing and
 * changing the root each pair beginAppearanceTransition with endAppearanceTransition, and both are
 * passed on to visible children. Ownership follows the QObject parent: a controller let go without
 * one is deleted through Dispatch::main, but a replaced root at once.
 */
#include "platform/uikit/view_controller.h"

#include "platform/application.h"
#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/window.h"

#include <memory>

namespace {

constexpr char kRootControllerProperty[] = "luvo.rootViewController";
// On a root view: its controller. The controller deletes its root view when it goes, so the
// pointer never outlives it.
constexpr char kViewControllerProperty[] = "luvo.viewController";

// The fallback window for when there is no Application: keyWindow makes it on demand and
// resetKeyWindow drops it.
std::unique_ptr<Window>& toolkitWindow()
{
    static std::unique_ptr<Window> window;
    return window;
}

// A screen that shows only in landscape turns the window while it is on top; any other turns it
// back to portrait.
void orientWindowFor(QWidget* host, const ViewController* controller)
{
    auto* window = qobject_cast<Window*>(host);
    if (!window || !controller)
        return;
    const Qt::ScreenOrientations orientations = controller->supportedInterfaceOrientations();
    // Landscape alone gives true; portrait with landscape gives false, and so does an empty set,
    // so in doubt the window stands upright.
    const bool landscapeOnly = !(orientations & Qt::PortraitOrientation) &&
                               (orientations & (Qt::LandscapeOrientation | Qt::InvertedLandscapeOrientation));
    window->setLandscape(landscapeOnly);
}

} // namespace

ViewController::ViewController(QObject* parent) : QObject(parent)
{}

ViewController::~ViewController()
{
    // The root view goes with its controller, wherever it is shown.
    if (QWidget* view = view_.get()) {
        // Emptied before the delete, so that view_ does not refer to a view that is being
        // destroyed.
        view_.reset(nullptr);
        delete view;
    }
}

QWidget* ViewController::view()
{
    // loading_ stops recursion: a loadView that calls view() before setView gets null back instead
    // of loading again. It is cleared before viewDidLoad, which can call view() freely because
    // view_ is set by then.
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        if (!view_)
            setView(new View(Screen::bounds()));
        loading_ = false;
        viewDidLoad();
    }
    return view_.get();
}

void ViewController::setView(QWidget* view)
{
    // The old view loses its back pointer before view_ lets go of it, so viewControllerOfView
    // finds a controller only through its current root view.
    if (QWidget* old = view_.get(); old && old != view)
        old->setProperty(kViewControllerProperty, QVariant());
    view_ = view;
    if (view)
        view->setProperty(kViewControllerProperty, QVariant::fromValue<QObject*>(this));
}

ViewController* viewControllerOfView(const QWidget* view)
{
    return view ? qobject_cast<ViewController*>(view->property(kViewControllerProperty).value<QObject*>()) : nullptr;
}

// An override has to hand its view to setView; if it does not, view() falls back to a plain View
// without this white background.
void ViewController::loadView()
{
    auto* root = new View(Screen::bounds());
    setViewBackgroundColor(root, Qt::white);
    setView(root);
}

void ViewController::setTitle(const QString& title)
{
    title_ = title;
    navigationItem()->setTitle(title);
}

NavigationItem* ViewController::navigationItem()
{
    if (!navigationItem_)
        navigationItem_ = new NavigationItem(title_, this);
    return navigationItem_;
}

TabBarItem* ViewController::tabBarItem()
{
    if (!tabBarItem_)
        tabBarItem_ = new TabBarItem(title_, nullptr, nullptr, 0, this);
    return tabBarItem_;
}

void ViewController::setTabBarItem(TabBarItem* item)
{
    if (item == tabBarItem_)
        return;
    // An item is deleted only while this controller is its parent; one that has since moved to
    // another owner is left alone. The new item is then taken over in the same way.
    if (tabBarItem_ && tabBarItem_->parent() == this)
        tabBarItem_->deleteLater();
    tabBarItem_ = item;
    if (item)
        item->setParent(this);
}

NavigationController* ViewController::navigationController() const
{
    // The walk starts at this controller but skips it as a result, so a navigation controller gets
    // the one around it, not itself. Presentation links are not followed.
    for (const ViewController* c = this; c; c = c->parentController_)
        if (auto* nav = qobject_cast<NavigationController*>(const_cast<ViewController*>(c)); nav && nav != this)
            return nav;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const
{
    for (const ViewController* c = this; c; c = c->parentController_)
        if (auto* tabs = qobject_cast<TabBarController*>(const_cast<ViewController*>(c)); tabs && tabs != this)
            return tabs;
    return nullptr;
}

// Climbs containers only and stops at a presentation: for a screen in a navigation controller in a
// tab bar controller it gives the tab bar controller, even if that is itself presented.
ViewController* ViewController::outermost()
{
    ViewController* c = this;
    while (c->parentController_)
        c = c->parentController_;
    return c;
}

// presenting_ is set on the controller that was presented, so a screen inside a presented
// container has to ask its outermost one.
ViewController* ViewController::presentingViewController() const
{
    const ViewController* c = this;
    while (c->parentController_)
        c = c->parentController_;
    return c->presenting_;
}

void ViewController::adoptChild(ViewController* child)
{
    child->setParent(this);
    child->parentController_ = this;
}

// Each link is cut only if it still points here. A child already adopted by another container
// keeps its new links, and releaseLater then spares it because it has a parent.
void ViewController::releaseChild(ViewController* child)
{
    if (child->parentController_ == this)
        child->parentController_ = nullptr;
    if (child->parent() == this)
        child->setParent(nullptr);
    releaseLater(child);
}

// Deletion waits for the main loop because the caller may still be running inside the controller's
// own methods. Giving it a parent before then keeps it alive.
void ViewController::releaseLater(ViewController* controller)
{
    QPointer<ViewController> guard(controller);
    Dispatch::main([guard] {
        if (guard && !guard->parent())
            delete guard.data();
    });
}

// Asking for the direction already under way or reached does nothing, so viewWillAppear does not
// come twice in a row. A transition may be reversed halfway: Appearing goes straight to
// Disappearing.
void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared)
            return;
        // Loaded before the state changes, so viewDidLoad comes ahead of viewWillAppear.
        view();
        appearance_ = Appearance::Appearing;
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared)
            return;
        appearance_ = Appearance::Disappearing;
    }
    animatedAppearance_ = animated;
    QPointer<ViewController> self(this);
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    // The hook above may have deleted this controller; no member may be touched then.
    if (!self)
        return;
    // The children told of the start are remembered, so that the same ones hear of the end even if
    // visibleChildren has changed in between.
    forwardedTo_.clear();
    for (ViewController* child : visibleChildren()) {
        forwardedTo_.emplace_back(child);
        child->beginAppearanceTransition(appearing, animated);
    }
}

void ViewController::endAppearanceTransition()
{
    QPointer<ViewController> self(this);
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(animatedAppearance_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(animatedAppearance_);
    } else {
        return;
    }
    if (!self)
        return;
    // Moved to a local list because a child's hook may begin a new transition here, which refills
    // forwardedTo_, or delete this controller; the loop uses no member.
    const auto children = std::move(forwardedTo_);
    forwardedTo_.clear();
    for (const QPointer<ViewController>& child : children)
        if (child)
            child->endAppearanceTransition();
}

void ViewController::presentViewController(ViewController* controller, bool animated, std::function<void()> completion)
{
    if (!controller || controller == this)
        return;
    ViewController* presenter = outermost();
    // Presenting goes on from the top of an existing chain of presentations.
    while (presenter->presented_)
        presenter = presenter->presented_->outermost();
    // A refused controller leaves everything as it was, and the completion is not called.
    if (controller->presenting_ || controller->parentController_) {
        LUVO_LOG(QStringLiteral("a controller that is already shown cannot be presented"));
        return;
    }
    QWidget* presenterView = presenter->view();
    QWidget* host = presenterView->window();
    // False when the presenter's view is itself the window. The new view then becomes its subview,
    // and hiding the presenter would hide both.
    const bool coversPresenter = host != presenterView;
    orientWindowFor(host, controller);
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    controller->setParent(presenter);

    QWidget* view = controller->view();
    const QRectF full = viewBounds(host);
    // Animated, the view starts one height below its place: in a host 480 high it begins at y =
    // 480 and slides up to 0.
    setViewFrame(view, animated ? full.translated(0, full.height()) : full);
    controller->viewWillLayoutSubviews();
    addSubview(host, view);
    // addSubview carries the hidden flag over, so a view hidden earlier would otherwise stay
    // unseen.
    setViewHidden(view, false);

    presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    // Either controller may be deleted while the animation runs, so finish checks both.
    QPointer<ViewController> presented(controller), from(presenter);
    auto finish = [presented, from, coversPresenter, completion] {
        if (presented)
            presented->endAppearanceTransition();
        // The presenter is hidden only if this controller is still the one it presents; after a
        // dismissal in the meantime it has to stay visible.
        if (from) {
            from->endAppearanceTransition();
            // The platform takes the covered screen off the window once it is hidden.
            if (coversPresenter && from->presented_ == presented && from->isViewLoaded())
                setViewHidden(from->view(), true);
        }
        if (completion)
            completion();
    };
    if (!animated) {
        finish();
        return;
    }
    ViewAnimation::animateWithDuration(
        kPresentationDurationMs, [view, full] { setViewFrame(view, full); }, [finish](bool) { finish(); });
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    // A controller that presents something dismisses that; otherwise the presentation its own
    // outermost container belongs to ends. With neither, only the completion runs.
    ViewController* presenter = presented_ ? this : nullptr;
    if (!presenter) {
        ViewController* root = outermost();
        presenter = root->presenting_;
        if (!presenter) {
            if (completion)
                completion();
            return;
        }
    }
    ViewController* presented = presenter->presented_;
    if (!presented)
        return;
    // Whatever the dismissed controller presents in turn goes with it, at once.
    if (presented->presented_)
        presented->dismissViewController(false);

    QWidget* view = presented->view();
    // Presenting may have hidden this view at its end, so it must show again before the upper one
    // slides away.
    if (presenter->isViewLoaded())
        setViewHidden(presenter->view(), false);
    presented->beginAppearanceTransition(false, animated);
    presenter->beginAppearanceTransition(true, animated);
    QPointer<ViewController> gone(presented), back(presenter);
    auto finish = [gone, back, completion] {
        if (back)
            back->endAppearanceTransition();
        if (gone) {
            gone->endAppearanceTransition();
            if (back && back->presented_ == gone)
                back->presented_ = nullptr;
            gone->presenting_ = nullptr;
            if (gone->isViewLoaded()) {
                // Read before the removal: once the view has no parent, window() would return the
                // view itself.
                QWidget* host = gone->view()->window();
                removeFromSuperview(gone->view());
                if (back)
                    orientWindowFor(host, back->outermost());
            }
            // releaseLater deletes only a controller without a parent, so the presenter's
            // ownership ends here. The completion below can still keep the controller by giving it
            // a new parent.
            if (gone->parent() == back.data())
                gone->setParent(nullptr);
            releaseLater(gone);
        }
        if (completion)
            completion();
    };
    if (!animated) {
        finish();
        return;
    }
    QWidget* host = view->parentWidget() ? view->parentWidget() : view;
    const QRectF below = viewBounds(host).translated(0, viewBounds(host).height());
    ViewAnimation::animateWithDuration(
        kPresentationDurationMs, [view, below] { setViewFrame(view, below); }, [finish](bool) { finish(); });
}

// --- The window ----------------------------------------------------------------------------------

Window* keyWindow()
{
    if (Application* app = Application::sharedApplication())
        return &app->keyWindow();
    auto& window = toolkitWindow();
    if (!window)
        window = std::make_unique<Window>();
    return window.get();
}

// Pointers that keyWindow returned for the fallback window dangle after this; the next call makes
// a new one. An Application's window is not affected.
void resetKeyWindow()
{
    toolkitWindow().reset();
}

ViewController* rootViewController(const Window* window)
{
    return qobject_cast<ViewController*>(window->property(kRootControllerProperty).value<QObject*>());
}

void setRootViewController(Window* window, ViewController* controller)
{
    ViewController* old = rootViewController(window);
    if (old == controller)
        return;
    if (old) {
        // Both halves run while the old controller is still the window's root, so its hooks find
        // it in place.
        old->beginAppearanceTransition(false, false);
        old->endAppearanceTransition();
    }
    window->setProperty(kRootControllerProperty, QVariant::fromValue<QObject*>(controller));
    if (controller) {
        // The window becomes the owner, so the controller goes with it.
        controller->setParent(window);
        QWidget* view = controller->view();
        orientWindowFor(window, controller);
        window->setRootView(view);
        setViewFrame(view, QRectF(window->bounds()));
        controller->beginAppearanceTransition(true, false);
        controller->endAppearanceTransition();
    } else {
        window->setRootView(new QWidget);
    }
    // Deleted last, once the window has its new root view, because the destructor takes the old
    // view along. This happens at once, so the old controller must not be used after the call.
    if (old)
        delete old;
}
