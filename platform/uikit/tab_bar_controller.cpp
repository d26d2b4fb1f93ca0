#include "platform/uikit/tab_bar_controller.h"

#include "platform/uikit/colors.h"
#include "platform/uikit/label.h"

#include <QPainter>

namespace {

QColor& appearanceColor(bool selected)
{
    static QColor normal, chosen;
    return selected ? chosen : normal;
}

} // namespace

// --- Item ----------------------------------------------------------------------------------------

TabBarItem::TabBarItem(const QString& title, const ImagePtr& image, const ImagePtr& selectedImage, int tag,
                       QObject* parent)
    : QObject(parent), title_(title), image_(image), selectedImage_(selectedImage), tag_(tag)
{}

void TabBarItem::setTitle(const QString& title)
{
    title_ = title;
    emit changed();
}

void TabBarItem::setImage(const ImagePtr& image)
{
    image_ = image;
    emit changed();
}

void TabBarItem::setSelectedImage(const ImagePtr& image)
{
    selectedImage_ = image;
    emit changed();
}

void TabBarItem::setAppearanceTitleColor(const QColor& color, bool selected)
{
    appearanceColor(selected) = color;
}

QColor TabBarItem::appearanceTitleColor(bool selected)
{
    return appearanceColor(selected);
}

// --- Bar -----------------------------------------------------------------------------------------

TabBar::TabBar(TabBarController* controller) : controller_(controller)
{
    setObjectName(QStringLiteral("tabBar"));
}

void TabBar::setBackgroundImage(const ImagePtr& image)
{
    background_ = image;
    update();
}

void TabBar::setSelectionIndicatorImage(const ImagePtr& image)
{
    indicator_ = image;
    update();
}

void TabBar::setSelectedImageTintColor(const QColor& color)
{
    selectedTint_ = color;
    refresh();
}

void TabBar::setBarTintColor(const QColor& color)
{
    barTint_ = color;
    update();
}

Button* TabBar::buttonAtIndex(int index) const
{
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)].data() : nullptr;
}

void TabBar::refresh()
{
    const std::vector<ViewController*> controllers = controller_->viewControllers();
    while (buttons_.size() > controllers.size()) {
        if (buttons_.back())
            removeFromSuperview(buttons_.back());
        buttons_.pop_back();
    }
    while (buttons_.size() < controllers.size()) {
        const int index = int(buttons_.size());
        auto* button = new Button;
        button->setObjectName(QStringLiteral("tab%1").arg(index));
        button->setTitleFont(systemFontOfSize(10));
        QPointer<TabBarController> tabs(controller_);
        button->addTarget(controller_, [tabs, index](Button*) {
            if (tabs)
                tabs->tabTapped(index);
        });
        // The item's picture above its title.
        button->setTitleEdgeInsets({30, 0, 0, 0});
        button->setImageEdgeInsets({-14, 0, 0, 0});
        addSubview(this, button);
        buttons_.emplace_back(button);
    }
    for (size_t i = 0; i < controllers.size(); ++i) {
        Button* button = buttons_[i];
        TabBarItem* item = controllers[i]->tabBarItem();
        // A screen may retitle its item at any time (the Me tab does on every login).
        connect(item, &TabBarItem::changed, this, &TabBar::refresh, Qt::UniqueConnection);
        const bool selected = int(i) == controller_->selectedIndex();
        button->setTitleForState(item->title());
        const QColor normal = TabBarItem::appearanceTitleColor(false);
        const QColor chosen = TabBarItem::appearanceTitleColor(true);
        button->setTitleColorForState(selected ? (chosen.isValid() ? chosen : selectedTint_)
                                               : (normal.isValid() ? normal : QColor(146, 146, 146)));
        button->setImageForState(selected && item->selectedImage() ? item->selectedImage() : item->image());
        button->setSelected(selected);
        // The button's image area is a rough centre; title and image insets move them apart.
        const qreal imageHeight = item->image() ? item->image()->size().height() : 0;
        button->setImageEdgeInsets({imageHeight > 0 ? -14.0 : 0.0,
                                    item->title().isEmpty() ? 0.0 : textWidth(item->title(), button->titleFont()), 0,
                                    0});
        button->setTitleEdgeInsets({30, item->image() ? -item->image()->size().width() : 0.0, 0, 0});
    }
    layoutSubviews();
    update();
}

void TabBar::layoutSubviews()
{
    const QRectF bounds = viewBounds(this);
    const int count = int(buttons_.size());
    if (count == 0)
        return;
    const qreal width = bounds.width() / count;
    for (int i = 0; i < count; ++i)
        if (buttons_[size_t(i)])
            setViewFrame(buttons_[size_t(i)], {i * width, 0, width, bounds.height()});
}

void TabBar::drawRect(QPainter& painter, const QRectF& rect)
{
    if (background_)
        background_->drawInRect(painter, rect);
    else
        painter.fillRect(rect, barTint_);
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 0.5), SystemColor::kBarHairline);
}

// --- Controller ----------------------------------------------------------------------------------

TabBarController::TabBarController(QObject* parent) : ViewController(parent)
{}

std::vector<ViewController*> TabBarController::viewControllers() const
{
    std::vector<ViewController*> list;
    for (const auto& c : controllers_)
        if (c)
            list.push_back(c);
    return list;
}

void TabBarController::setViewControllers(const std::vector<ViewController*>& controllers, bool)
{
    ViewController* old = selectedViewController();
    for (ViewController* c : viewControllers())
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) {
            if (c->isViewLoaded())
                removeFromSuperview(c->view());
            releaseChild(c);
        }
    controllers_.clear();
    for (ViewController* c : controllers) {
        adoptChild(c);
        controllers_.emplace_back(c);
    }
    const bool onScreen = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    if (old && onScreen && std::find(controllers.begin(), controllers.end(), old) == controllers.end()) {
        old->beginAppearanceTransition(false, false);
        old->endAppearanceTransition();
    }
    selectedIndex_ = -1;
    if (!controllers_.empty())
        select(0);
    else if (tabBar_)
        tabBar_->refresh();
}

ViewController* TabBarController::selectedViewController() const
{
    if (selectedIndex_ < 0 || selectedIndex_ >= int(controllers_.size()))
        return nullptr;
    return controllers_[size_t(selectedIndex_)];
}

void TabBarController::setSelectedIndex(int index)
{
    if (index < 0 || index >= int(controllers_.size()) || index == selectedIndex_)
        return;
    select(index);
}

void TabBarController::setSelectedViewController(ViewController* controller)
{
    const std::vector<ViewController*> list = viewControllers();
    const auto it = std::find(list.begin(), list.end(), controller);
    if (it != list.end())
        setSelectedIndex(int(it - list.begin()));
}

TabBar* TabBarController::tabBar()
{
    view();
    return tabBar_;
}

void TabBarController::tabTapped(int index)
{
    if (index < 0 || index >= int(controllers_.size()))
        return;
    ViewController* target = controllers_[size_t(index)];
    QPointer<TabBarController> self(this);
    const bool allowed = askOptional(delegate(), [&](TabBarControllerDelegate& d) {
                             return d.tabBarControllerShouldSelectViewController(this, target);
                         }).value_or(true);
    if (!self || !allowed)
        return;
    if (index != selectedIndex_)
        select(index);
    if (self)
        callOptional(delegate(),
                     [&](TabBarControllerDelegate& d) { d.tabBarControllerDidSelectViewController(this, target); });
}

void TabBarController::select(int index)
{
    ViewController* from = selectedViewController();
    selectedIndex_ = index;
    ViewController* to = selectedViewController();
    tabBarHidden_ = false;
    if (isViewLoaded()) {
        QWidget* root = view();
        if (to) {
            insertSubviewBelowSubview(root, to->view(), tabBar_);
            setViewHidden(to->view(), false);
        }
        tabBar_->refresh();
        layoutContent();
    }
    const bool onScreen = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, false);
        if (to)
            to->beginAppearanceTransition(true, false);
    }
    if (from && from != to && from->isViewLoaded())
        removeFromSuperview(from->view());
    if (onScreen) {
        if (from)
            from->endAppearanceTransition();
        if (to)
            to->endAppearanceTransition();
    }
}

void TabBarController::setTabBarHidden(bool hidden)
{
    tabBarHidden_ = hidden;
    layoutContent();
}

void TabBarController::loadView()
{
    auto* root = new View(Screen::bounds());
    setViewBackgroundColor(root, Qt::white);
    tabBar_ = new TabBar(this);
    addSubview(root, tabBar_);
    setView(root);
    if (ViewController* selected = selectedViewController())
        insertSubviewBelowSubview(root, selected->view(), tabBar_);
    tabBar_->refresh();
    layoutContent();
}

void TabBarController::layoutContent()
{
    if (!isViewLoaded())
        return;
    const QRectF bounds = viewBounds(view());
    setViewFrame(tabBar_, {0, bounds.height() - Screen::kTabBarHeight, bounds.width(), Screen::kTabBarHeight});
    tabBar_->layoutIfNeeded();
    setViewHidden(tabBar_, tabBarHidden_);
    if (ViewController* selected = selectedViewController(); selected && selected->isViewLoaded())
        setViewFrame(selected->view(),
                     {0, 0, bounds.width(), bounds.height() - (tabBarHidden_ ? 0 : Screen::kTabBarHeight)});
}

std::vector<ViewController*> TabBarController::visibleChildren() const
{
    if (ViewController* selected = selectedViewController())
        return {selected};
    return {};
}
