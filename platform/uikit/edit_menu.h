// The shared edit menu (a dark strip of items such as "copy" pointing at a rectangle of a view)
// and the general pasteboard. The menu asks its responder which items it offers and hands the
// chosen one back; kMenuControllerDidHideMenuNotification is posted whenever it goes away: an item
// chosen, a touch elsewhere, or its view no longer on screen.
//
//   EditMenu::shared()->setTargetRectInView(bubble->geometry(), contentView(), this);
//   EditMenu::shared()->setMenuVisible(true);
#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>

class Button;
class QWidget;

// Posted when the shared edit menu goes away (an item was chosen, or it was hidden).
inline constexpr char kMenuControllerDidHideMenuNotification[] = "kMenuControllerDidHideMenuNotification";

class EditMenuResponder {
public:
    virtual ~EditMenuResponder() = default;
    // Whether the menu offers `action` ("copy", "delete").
    virtual bool canPerformAction(const QString& action) const { return false; }
    virtual void performAction(const QString& action) {}
};

class EditMenu : public QObject {
    Q_OBJECT
public:
    static EditMenu* shared();

    // Where the menu points, and who answers it (a QObject that is an EditMenuResponder).
    void setTargetRectInView(const QRectF& rect, QWidget* view, QObject* responder);
    void setMenuVisible(bool visible);
    bool isMenuVisible() const { return !menu_.isNull(); }
    // The items offered while visible.
    QStringList items() const { return items_; }
    // Chooses an item, as a tap on it does; the menu goes away.
    void chooseItem(const QString& action);
    QWidget* menuView() const { return menu_; }

protected:
    // While the menu shows: a touch anywhere but on the menu, or its view leaving the screen (a
    // screen pushed over it, popped, or gone), puts it away.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EditMenu() = default;
    void watch(bool on);
    QRectF rect_;
    QPointer<QWidget> view_;
    QPointer<QObject> responder_;
    QPointer<QWidget> menu_;
    QStringList items_;
    QMetaObject::Connection viewGone_;
};

// The general pasteboard: the process's text, also put on the system clipboard.
namespace Pasteboard {
QString string();
void setString(const QString& text);
} // namespace Pasteboard
