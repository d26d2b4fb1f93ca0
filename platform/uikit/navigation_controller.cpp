/*
 * Keeps a stack of child screens and moves between them. A push, a pop or a replaced stack changes
 * stack_ first and then goes through transition(), which places the incoming view, tells both
 * screens about their appearance and, if animated, slides them until a timer calls
 * finishTransition(). A stack change that comes during a slide finishes that slide first. The bar
 * builds its views from the top screen's navigation item and rebuilds them when the item changes.
 * Delegates and screens run their own code in the middle of these steps, so the controller and
 * transition_ are checked again afterwards.
 */
#include "platform/uikit/navigation_controller.h"

#include "platform/dispatch.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/colors.h"
#include "platform/uikit/label.h"
#include "platform/uikit/tab_bar_controller.h"

#include <QPainter>

namespace {

constexpr qreal kItemMargin = 8;

// The bar is shown or hidden for the whole stack, but each screen keeps the bar as it had it while
// it showed, under this property of its own: a screen returned to by a pop gets that bar back
// before it is placed and told it will appear, so what the screens over it did with the bar on
// their way (a leaving screen showing the bar for the next, a keyboard that goes down as its screen
// leaves) never lays it out at a size it will not have.
constexpr char kOwnBarHidden[] = "navigationBarHiddenWhileShown";

// A screen with nothing kept yet gives an invalid QVariant when the property is read, which
// transition() takes as a sign to leave the bar as it stands.
void keepBar(ViewController* controller, bool hidden)
{
    if (controller)
        controller->setProperty(kOwnBarHidden, hidden);
}

} // namespace

// --- Bar button item -----------------------------------------------------------------------------

BarButtonItem::BarButtonItem(const QString& title, std::function<void()> action, QObject* parent)
    : QObject(parent), title_(title), action_(std::move(action))
{}

BarButtonItem::BarButtonItem(QWidget* customView, QObject* parent) : QObject(parent), customView_(customView)
{}

void BarButtonItem::setTitle(const QString& title)
{
    title_ = title;
    emit changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    enabled_ = enabled;
    emit changed();
}

void BarButtonItem::setTintColor(const QColor& color)
{
    tint_ = color;
    emit changed();
}

void BarButtonItem::setTitlePositionAdjustment(const QPointF& adjustment)
{
    titleAdjustment_ = adjustment;
    emit changed();
}

// Checks the enabled state itself, as the item can be triggered directly and not just through its
// button in the bar.
void BarButtonItem::trigger()
{
    if (enabled_ && action_)
        action_();
}

// --- Navigation item -----------------------------------------------------------------------------

NavigationItem::NavigationItem(const QString& title, QObject* parent) : QObject(parent), title_(title)
{}

void NavigationItem::setTitle(const QString& title)
{
    title_ = title;
    emit changed();
}

void NavigationItem::setTitleView(QWidget* view)
{
    titleView_ = view;
    emit changed();
}

// Shared by the left and right slots. The item replaced is deleted only while it is still this
// object's child, so one that has been given another parent lives on. Deletion waits for the event
// loop, which lets an item be replaced from within its own action.
void NavigationItem::take(QPointer<BarButtonItem>& slot, BarButtonItem* item)
{
    // Without this, setting the same item again would delete the very item being kept.
    if (slot == item)
        return;
    if (slot && slot->parent() == this)
        slot->deleteLater();
    slot = item;
    if (item) {
        item->setParent(this);
        // An item that is taken out and set again, or set on both sides, would otherwise be
        // connected twice and report each change twice.
        connect(item, &BarButtonItem::changed, this, &NavigationItem::changed, Qt::UniqueConnection);
    }
    emit changed();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem* item)
{
    take(left_, item);
}

void NavigationItem::setRightBarButtonItem(BarButtonItem* item)
{
    take(right_, item);
}

void NavigationItem::setHidesBackButton(bool hides)
{
    hidesBackButton_ = hides;
    emit changed();
}

// --- Navigation bar ------------------------------------------------------------------------------

NavigationBar::NavigationBar(NavigationController* controller)
    : controller_(controller), titleFont_(boldSystemFontOfSize(17)), titleLabel_(new Label)
{
    setObjectName(QStringLiteral("navigationBar"));
    titleLabel_->setObjectName(QStringLiteral("navigationTitle"));
    titleLabel_->setTextAlignment(Qt::AlignHCenter);
    titleLabel_->setFont(titleFont_);
    addSubview(this, titleLabel_);
}

void NavigationBar::setBarTintColor(const QColor& color)
{
    barTint_ = color;
    update();
}

void NavigationBar::setTintColor(const QColor& color)
{
    // The tint is copied into the buttons as they are made, so they have to be rebuilt; the bar's
    // own colour is read while painting and needs just an update.
    tint_ = color;
    refresh();
}

void NavigationBar::setBackgroundImage(const ImagePtr& image)
{
    background_ = image;
    update();
}

void NavigationBar::setShadowImage(const ImagePtr& image)
{
    shadow_ = image;
    // Tells a bar that was given a null image, which has no hairline, from one that was given
    // none, which has it.
    hasShadowImage_ = true;
    update();
}

void NavigationBar::setTitleTextAttributes(const QColor& color, const QFont& font)
{
    titleColor_ = color;
    titleFont_ = font;
    titleLabel_->setTextColor(color);
    titleLabel_->setFont(font);
}

void NavigationBar::clearItemViews()
{
    for (QWidget* view : {titleView_.data(), leftView_.data(), rightView_.data()})
        if (view)
            removeFromSuperview(view);
    titleView_ = nullptr;
    leftView_ = nullptr;
    rightView_ = nullptr;
    ownItemViews_.clear();
}

// A custom view is used as it is and takes over just the enabled state. For a text item a new
// button is made at each refresh, with the item's values copied in, so a later change to the item
// shows after the next refresh.
QWidget* NavigationBar::viewForItem(BarButtonItem* item, const QString& name)
{
    if (QWidget* custom = item->customView()) {
        custom->setEnabled(item->isEnabled());
        return custom;
    }
    auto* button = Button::buttonWithType(Button::Type::System);
    button->setObjectName(item->objectName().isEmpty() ? name : item->objectName());
    button->setTitleForState(item->title());
    button->setTitleFont(systemFontOfSize(17));
    const QColor tint = item->tintColor().isValid() ? item->tintColor() : tint_;
    button->setTitleColorForState(tint);
    button->setEnabled(item->isEnabled());
    const QPointF shift = item->titlePositionAdjustment();
    // Opposite insets on facing sides move the title without changing the room it has: an
    // adjustment of (3, -2) gives -2, 3, 2, -3.
    button->setTitleEdgeInsets({shift.y(), shift.x(), -shift.y(), -shift.x()});
    // The item can be deleted while its button still stands in the bar, so the tap checks that it
    // is there.
    QPointer<BarButtonItem> guard(item);
    button->addTarget(item, [guard](Button*) {
        if (guard)
            guard->trigger();
    });
    // The title's width plus 10, but at least 44 so that a short title is still easy to hit: a 60
    // point title gives 70, a 20 point one gives 44.
    const qreal width = std::max<qreal>(textWidth(item->title(), button->titleFont()) + 10, 44);
    setViewFrame(button, {0, 0, width, 30});
    ownItemViews_.emplace_back(button);
    return button;
}

// Rebuilds the item views from nothing, so it can be called at any time. With an empty stack the
// bar is left without items or title.
void NavigationBar::refresh()
{
    clearItemViews();
    ViewController* top = controller_->topViewController();
    if (!top) {
        titleLabel_->setText({});
        return;
    }
    NavigationItem* item = top->navigationItem();
    // Just the top screen's item is watched. The item watched before is disconnected, so changes
    // to a screen that is covered do not rebuild the bar; its current values are read when it is
    // on top again.
    if (watched_ != item) {
        if (watched_)
            disconnect(watched_, &NavigationItem::changed, this, &NavigationBar::refreshLater);
        watched_ = item;
        connect(item, &NavigationItem::changed, this, &NavigationBar::refreshLater);
    }
    titleLabel_->setText(item->title());
    if (QWidget* titleView = item->titleView()) {
        titleView_ = titleView;
        addSubview(this, titleView);
    }
    setViewHidden(titleLabel_, titleView_ != nullptr);
    // The screen's own left item wins over the back button, which in turn needs a screen below
    // this one and an item that does not hide it.
    if (BarButtonItem* left = item->leftBarButtonItem()) {
        leftView_ = viewForItem(left, QStringLiteral("navigationLeftItem"));
    } else if (controller_->viewControllers().size() > 1 && !item->hidesBackButton()) {
        auto* back = Button::buttonWithType(Button::Type::System);
        back->setObjectName(QStringLiteral("navigationBackButton"));
        back->setTitleForState(QStringLiteral("Back"));
        back->setTitleFont(systemFontOfSize(17));
        back->setTitleColorForState(tint_);
        setViewFrame(back, {0, 0, 60, 30});
        QPointer<NavigationController> nav(controller_);
        back->addTarget(controller_, [nav](Button*) {
            if (nav)
                nav->popViewController(true);
        });
        ownItemViews_.emplace_back(back);
        leftView_ = back;
    }
    if (BarButtonItem* right = item->rightBarButtonItem())
        rightView_ = viewForItem(right, QStringLiteral("navigationRightItem"));
    for (QWidget* view : {leftView_.data(), rightView_.data()})
        if (view) {
            addSubview(this, view);
            setViewHidden(view, false);
        }
    // The views are new and still at the origin or wherever their owner left them, so they are
    // placed at once.
    layoutSubviews();
}

void NavigationBar::refreshLater()
{
    // Items change in bursts (title, then buttons); one refresh on the next turn takes them all.
    if (refreshPending_)
        return;
    refreshPending_ = true;
    Dispatch::main(this, [this] {
        // Cleared before the refresh, so that a change made while it runs books another one.
        refreshPending_ = false;
        refresh();
    });
}

void NavigationBar::layoutSubviews()
{
    const QRectF bounds = viewBounds(this);
    // The bar's own 44 points sit under the status bar's 20.
    const qreal top = bounds.height() - Screen::kNavigationBarHeight;
    // In a bar 64 points high the top is 20 and the middle 42, so a button 30 high runs from 27 to
    // 57.
    const qreal middle = top + Screen::kNavigationBarHeight / 2;
    qreal leftEdge = kItemMargin, rightEdge = bounds.width() - kItemMargin;
    if (leftView_) {
        const QSizeF size = viewFrame(leftView_).size();
        setViewFrame(leftView_, {kItemMargin, middle - size.height() / 2, size.width(), size.height()});
        leftEdge = kItemMargin + size.width();
    }
    if (rightView_) {
        const QSizeF size = viewFrame(rightView_).size();
        setViewFrame(rightView_, {bounds.width() - kItemMargin - size.width(), middle - size.height() / 2, size.width(),
                                  size.height()});
        rightEdge = bounds.width() - kItemMargin - size.width();
    }
    // The title stays centred on the bar, so the side with less room sets the width for both. On a
    // 320 point bar with a 60 point back button and no right item, the left edge is 68 and the
    // right 312: the rooms are 92 and 152, half is 88, and the label runs from 72 to 248. Items
    // that reach past the middle leave a width of 0.
    const qreal half = std::max(std::min(bounds.width() / 2 - leftEdge, rightEdge - bounds.width() / 2) - 4, 0.0);
    if (titleView_) {
        const QSizeF size = viewFrame(titleView_).size();
        setViewFrame(titleView_,
                     {bounds.width() / 2 - size.width() / 2, middle - size.height() / 2, size.width(), size.height()});
    }
    setViewFrame(titleLabel_, {bounds.width() / 2 - half, top, 2 * half, Screen::kNavigationBarHeight});
}

void NavigationBar::drawRect(QPainter& painter, const QRectF& rect)
{
    if (background_)
        background_->drawInRect(painter, rect);
    else
        painter.fillRect(rect, barTint_);
    const bool hairline = !hasShadowImage_ || (shadow_ && !shadow_->size().isEmpty());
    if (hairline)
        painter.fillRect(QRectF(rect.left(), rect.bottom() - 0.5, rect.width(), 0.5), SystemColor::kBarHairline);
}

// --- Gesture -------------------------------------------------------------------------------------

bool GestureRecognizer::shouldBegin()
{
    // A disabled gesture is refused without asking the delegate; an enabled one begins when there
    // is no answer.
    if (!enabled_)
        return false;
    return askOptional(delegate(),
                       [this](GestureRecognizerDelegate& d) { return d.gestureRecognizerShouldBegin(this); })
        .value_or(true);
}

// --- Navigation controller -----------------------------------------------------------------------

NavigationController::NavigationController(ViewController* rootViewController, QObject* parent)
    : ViewController(parent), popGesture_(new GestureRecognizer(this))
{
    // The root goes straight into the stack with no transition; loadView() puts its view in place
    // later.
    if (rootViewController) {
        adoptChild(rootViewController);
        stack_.emplace_back(rootViewController);
    }
}

// The stack holds weak pointers, so a screen destroyed elsewhere is skipped and the list has no
// nulls.
std::vector<ViewController*> NavigationController::viewControllers() const
{
    std::vector<ViewController*> list;
    for (const auto& c : stack_)
        if (c)
            list.push_back(c);
    return list;
}

ViewController* NavigationController::topViewController() const
{
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

ViewController* NavigationController::visibleViewController() const
{
    if (ViewController* presented = presentedViewController())
        return presented;
    return topViewController();
}

NavigationBar* NavigationController::navigationBar()
{
    // The bar is made in loadView(), so asking for it loads the controller's view if need be.
    view();
    return bar_;
}

void NavigationController::loadView()
{
    auto* root = new View(Screen::bounds());
    setViewBackgroundColor(root, Qt::white);
    bar_ = new NavigationBar(this);
    setViewFrame(bar_, {0, 0, Screen::kWidth, Screen::kStatusBarHeight + Screen::kNavigationBarHeight});
    addSubview(root, bar_);
    // Set before layoutContent(), which does nothing until the view counts as loaded.
    setView(root);
    if (ViewController* top = topViewController()) {
        QWidget* content = top->view();
        insertSubviewBelowSubview(root, content, bar_);
    }
    bar_->refresh();
    layoutContent();
}

QRectF NavigationController::contentFrame() const
{
    // Before the view is loaded the screen's bounds stand in, so that asking for the frame does
    // not load it. With bounds of 375 by 667 and the bar showing, the content starts at 64 and is
    // 603 high.
    const QRectF bounds =
        isViewLoaded() ? viewBounds(const_cast<NavigationController*>(this)->view()) : Screen::bounds();
    if (barHidden_)
        return bounds;
    const qreal top = Screen::kStatusBarHeight + Screen::kNavigationBarHeight;
    return {0, top, bounds.width(), bounds.height() - top};
}

// During a transition this lays out just the bar: the two screens stand at places the slide has
// given them, and moving the top one to its final frame would cut the slide short.
void NavigationController::layoutContent()
{
    if (!isViewLoaded())
        return;
    const QRectF bounds = viewBounds(view());
    setViewFrame(bar_, {0, 0, bounds.width(), Screen::kStatusBarHeight + Screen::kNavigationBarHeight});
    setViewHidden(bar_, barHidden_);
    ViewController* top = topViewController();
    // A top screen on its way off the screen (a presentation over the stack, another tab) keeps its
    // place: what it does with the bar as it goes is for whatever covers it, and it sets its own
    // bar again as it comes back.
    if (top && top->isViewLoaded() && !transition_ && top->appearance() != Appearance::Disappearing)
        placeContent(top);
}

void NavigationController::placeContent(ViewController* controller, std::optional<QRectF> frame)
{
    // A screen whose view changes size lays itself out again, as after any new bounds: its view made
    // at the screen's size and placed under the bar, or the bar shown or hidden by the screen itself
    // while it was being pushed.
    const QSizeF before = viewFrame(controller->view()).size();
    setViewFrame(controller->view(), frame.value_or(contentFrame()));
    // A change of place alone, such as the start of a slide, does not lay the screen out again.
    if (viewFrame(controller->view()).size() != before)
        layoutChild(controller);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    // Takes effect for the stack at once, whoever asks; the code below decides whether the top
    // screen also keeps it as its own.
    barHidden_ = hidden;
    // The screen on show chose it; during a transition the choice is the incoming screen's, kept
    // once it has come in.
    if (ViewController* top = topViewController();
        top && !transition_ &&
        (top->appearance() == Appearance::Appearing || top->appearance() == Appearance::Appeared))
        keepBar(top, hidden);
    layoutContent();
}

std::vector<ViewController*> NavigationController::visibleChildren() const
{
    if (ViewController* top = topViewController())
        return {top};
    return {};
}

bool NavigationController::onScreen() const
{
    return appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
}

// One screen in the stack that hides the tab bar hides it for those pushed over it too, until that
// screen is popped. A controller whose tab is not selected leaves the tab bar to the one that is.
void NavigationController::updateTabBar()
{
    TabBarController* tabs = tabBarController();
    if (!tabs || tabs->selectedViewController() != this)
        return;
    bool hide = false;
    for (ViewController* c : viewControllers())
        hide = hide || c->hidesBottomBarWhenPushed();
    tabs->setTabBarHidden(hide);
}

void NavigationController::pushViewController(ViewController* controller, bool animated)
{
    // A screen that already has a parent, including one in this stack, or that is being presented
    // is refused without a change.
    if (!controller || controller->parentViewController() || controller->presentingViewController())
        return;
    if (transition_)
        finishTransition();
    ViewController* from = topViewController();
    adoptChild(controller);
    stack_.emplace_back(controller);
    transition(from, controller, true, animated, {});
}

ViewController* NavigationController::popViewController(bool animated)
{
    if (transition_)
        finishTransition();
    const std::vector<ViewController*> list = viewControllers();
    if (list.size() < 2)
        return nullptr;
    ViewController* from = list.back();
    stack_.pop_back();
    // The stack is already shorter here, so the bar refreshes for the screen returned to. The
    // popped one is handed over as released and stays a child until finishTransition() lets it go.
    transition(from, list[list.size() - 2], false, animated, {from});
    return from;
}

std::vector<ViewController*> NavigationController::popToViewController(ViewController* controller, bool animated)
{
    if (transition_)
        finishTransition();
    std::vector<ViewController*> list = viewControllers();
    const auto at = std::find(list.begin(), list.end(), controller);
    // Nothing to pop: the controller is not in the stack, or is on top already.
    if (at == list.end() || at + 1 == list.end())
        return {};
    std::vector<ViewController*> popped(at + 1, list.end());
    stack_.erase(stack_.begin() + (at - list.begin()) + 1, stack_.end());
    // From four screens back to the second, the third and fourth are popped; the fourth is the one
    // that slides away, and both are released at the end.
    transition(popped.back(), controller, false, animated, popped);
    return popped;
}

std::vector<ViewController*> NavigationController::popToRootViewController(bool animated)
{
    const std::vector<ViewController*> list = viewControllers();
    if (list.empty())
        return {};
    return popToViewController(list.front(), animated);
}

void NavigationController::setViewControllers(const std::vector<ViewController*>& controllers, bool animated)
{
    if (transition_)
        finishTransition();
    ViewController* from = topViewController();
    // Worked out before the stack is emptied: the screens that the new list leaves out.
    std::vector<ViewController*> released;
    for (ViewController* old : viewControllers())
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end())
            released.push_back(old);
    stack_.clear();
    for (ViewController* c : controllers) {
        if (!c)
            continue;
        if (c->parentViewController() != this)
            adoptChild(c);
        stack_.emplace_back(c);
    }
    ViewController* to = topViewController();
    // With the same screen on top there is nothing to slide, so the others are released at once.
    // The bar is still refreshed, as the back button depends on how many screens lie below.
    if (from == to) {
        for (ViewController* old : released)
            releaseChild(old);
        if (isViewLoaded())
            navigationBar()->refresh();
        updateTabBar();
        return;
    }
    // If the old top is still in the new stack, the new one covers it, as in a push. If it is
    // gone, it slides away as in a pop, even when the new top was not in the stack before. A first
    // screen has nothing to replace and comes in without animation.
    const bool push = from == nullptr || std::find(controllers.begin(), controllers.end(), from) != controllers.end();
    transition(from, to, push, animated && from, released);
}

void NavigationController::transition(ViewController* from, ViewController* to, bool push, bool animated,
                                      std::vector<ViewController*> released)
{
    // Set before the delegate is told, so that a stack change made from there finds this
    // transition and finishes it first.
    transition_ = Transition{from, to, animated, push, {}};
    for (ViewController* r : released)
        transition_->released.emplace_back(r);
    QPointer<NavigationController> self(this);
    callOptional(delegate(), [&](NavigationControllerDelegate& d) {
        d.navigationControllerWillShowViewControllerAnimated(this, to, animated);
    });
    if (!self || !transition_)
        return;
    if (!isViewLoaded()) {
        // Nothing shows yet: the stack changes, the views come when the controller's view loads.
        finishTransition();
        return;
    }
    // A screen returned to comes in with the bar it had, before anything on the way lays it out.
    if (const QVariant kept = to ? to->property(kOwnBarHidden) : QVariant(); kept.isValid()) {
        barHidden_ = kept.toBool();
        setViewHidden(bar_, barHidden_);
    }
    QWidget* root = view();
    QRectF content = contentFrame();
    QWidget* toView = to ? to->view() : nullptr;
    if (!self || !transition_)
        return;
    const qreal width = content.width();
    if (toView) {
        // A pushed screen goes over the old one and a screen returned to goes under it, so the old
        // one uncovers it as it leaves. Both stay below the bar.
        if (push)
            insertSubviewBelowSubview(root, toView, bar_);
        else if (from && from->isViewLoaded())
            insertSubviewBelowSubview(root, toView, from->view());
        else
            insertSubviewBelowSubview(root, toView, bar_);
        setViewHidden(toView, false);
        // With a width of 375 a push starts at x 375 while the old screen moves to -125; a pop
        // starts at -125 while the old one moves to 375. Without animation the view goes straight
        // to its final frame.
        placeContent(to, animated ? content.translated(push ? width : -width / 3, 0) : content);
    }
    bar_->refresh();
    updateTabBar();
    if (onScreen()) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to && self)
            to->beginAppearanceTransition(true, animated);
    }
    if (!self || !transition_)
        return;
    // The screen coming in showed or hid the bar as it was about to appear: it comes in, and is
    // laid out, at the place that leaves it (what it does on the way sees its final size).
    if (const QRectF settled = contentFrame(); toView && settled != content) {
        content = settled;
        placeContent(to, animated ? content.translated(push ? width : -width / 3, 0) : content);
    }
    if (!animated) {
        finishTransition();
        return;
    }
    QWidget* fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    ViewAnimation::animateWithDuration(kTransitionDurationMs, [=] {
        if (toView)
            setViewFrame(toView, content);
        if (fromView)
            setViewFrame(fromView, content.translated(push ? -width / 3 : width, 0));
    });
    // The handle is kept because a new stack change may finish this transition early;
    // finishTransition() cancels it, so a late call cannot end the next slide.
    transitionEnd_ = Clock::after(kTransitionDurationMs, this, [this] { finishTransition(); });
}

void NavigationController::finishTransition()
{
    if (!transition_)
        return;
    transitionEnd_.cancel();
    // Moved out and cleared before any screen or delegate is called, so that they can start a new
    // transition and a second call here returns at once.
    const Transition t = std::move(*transition_);
    transition_.reset();
    QPointer<NavigationController> self(this);
    if (t.from && t.from != t.to && t.from->isViewLoaded())
        removeFromSuperview(t.from->view());
    // Sets the final frame even if the slide was cut short.
    if (t.to && t.to->isViewLoaded())
        placeContent(t.to);
    // Keeps what the incoming screen did with the bar on its way in, which
    // setNavigationBarHidden() does not record during a transition. This comes before the screen
    // is told it has appeared, so a choice it makes then is recorded after this one and stands.
    if (t.to && t.to == topViewController())
        keepBar(t.to, barHidden_);
    if (onScreen()) {
        if (t.from)
            t.from->endAppearanceTransition();
        if (t.to)
            t.to->endAppearanceTransition();
    }
    if (!self)
        return;
    // The appearance calls above may have put a screen back with setViewControllers(), so one that
    // is in the stack again is not released.
    for (const auto& r : t.released)
        if (r && std::find(stack_.begin(), stack_.end(), r) == stack_.end())
            releaseChild(r);
    if (t.to)
        callOptional(delegate(), [&](NavigationControllerDelegate& d) {
            d.navigationControllerDidShowViewControllerAnimated(this, t.to, t.animated);
        });
}

bool NavigationController::swipeBack()
{
    // The number of screens is checked first, so the gesture's delegate is not asked at the root.
    if (viewControllers().size() < 2 || !popGesture_->shouldBegin())
        return false;
    popViewController(true);
    return true;
}
