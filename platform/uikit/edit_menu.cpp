#include "platform/uikit/edit_menu.h"

#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>

namespace {

const char* const kItems[] = {"copy", "delete"};

QString titleOf(const QString& action)
{
    return action == QLatin1String("copy") ? localizedString(QStringLiteral("Copy"))
                                           : localizedString(QStringLiteral("Delete"));
}

QString& pasteboardText()
{
    static QString text;
    return text;
}

} // namespace

EditMenu* EditMenu::shared()
{
    static EditMenu* menu = new EditMenu;
    return menu;
}

void EditMenu::setTargetRectInView(const QRectF& rect, QWidget* view, QObject* responder)
{
    rect_ = rect;
    view_ = view;
    responder_ = responder;
}

void EditMenu::setMenuVisible(bool visible)
{
    watch(false);
    if (menu_) {
        // Chosen items call in from the menu's own buttons.
        menu_->hide();
        menu_->deleteLater();
        menu_ = nullptr;
        items_.clear();
        NotificationCenter::defaultCenter().post(kMenuControllerDidHideMenuNotification);
    }
    auto* responder = dynamic_cast<EditMenuResponder*>(responder_.data());
    if (!visible || !view_ || !responder || !view_->window())
        return;
    for (const char* item : kItems)
        if (responder->canPerformAction(QLatin1String(item)))
            items_ << QLatin1String(item);
    if (items_.isEmpty())
        return;
    QWidget* window = view_->window();
    const QRectF target(view_->mapTo(window, rect_.topLeft().toPoint()), rect_.size());
    constexpr qreal kItemWidth = 56;
    constexpr qreal kHeight = 36;
    const qreal width = kItemWidth * items_.size();
    const qreal x = std::clamp(target.center().x() - width / 2, 4.0, window->width() - width - 4);
    const qreal y = target.top() >= kHeight + 4 ? target.top() - kHeight - 2 : target.bottom() + 2;
    auto* menu = new View(QRectF(x, y, width, kHeight), window);
    menu->setObjectName(QStringLiteral("editMenu"));
    ViewLayer::of(menu)->setBackgroundColor(QColor(30, 30, 30, 235));
    ViewLayer::of(menu)->setCornerRadius(6);
    for (int i = 0; i < items_.size(); ++i) {
        const QString action = items_.at(i);
        auto* button = new Button(QRectF(kItemWidth * i, 0, kItemWidth, kHeight), menu);
        button->setObjectName(QStringLiteral("editMenu_") + action);
        button->setTitleForState(titleOf(action));
        button->setTitleColorForState(Qt::white);
        button->setTitleFont(systemFontOfSize(14));
        button->addTarget(this, [this, action](Button*) { chooseItem(action); });
    }
    menu->show();
    menu->raise();
    menu_ = menu;
    watch(true);
}

void EditMenu::watch(bool on)
{
    QObject::disconnect(viewGone_);
    if (!on) {
        qApp->removeEventFilter(this);
        return;
    }
    qApp->installEventFilter(this);
    if (view_)
        // Later, not inside the view's destruction, where its cell is half gone.
        viewGone_ = connect(
            view_, &QObject::destroyed, this, [this] { setMenuVisible(false); }, Qt::QueuedConnection);
}

bool EditMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (!menu_)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    bool away = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin: away = widget && widget != menu_ && !menu_->isAncestorOf(widget); break;
    case QEvent::Hide:
    case QEvent::HideToParent: away = !view_ || (widget && (widget == view_ || widget->isAncestorOf(view_))); break;
    default: break;
    }
    if (away)
        setMenuVisible(false); // the event goes on to where it was going
    return false;
}

void EditMenu::chooseItem(const QString& action)
{
    if (!items_.contains(action))
        return;
    QPointer<QObject> responder = responder_;
    setMenuVisible(false);
    if (auto* r = dynamic_cast<EditMenuResponder*>(responder.data()))
        r->performAction(action);
}

QString Pasteboard::string()
{
    return pasteboardText();
}

void Pasteboard::setString(const QString& text)
{
    pasteboardText() = text;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}
