#include "Luvo/Common/BadgeView.h"

#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

namespace {

constexpr qreal kBadgeFontSize = 13;
constexpr QRectF kBadgeFrame(0, 0, 16.5, 17);
constexpr qreal kNewMarkFontSize = 17;

constexpr char kBadgeProperty[] = "luvo.badge";
constexpr qreal kDotSide = 8;

QFont badgeFont()
{
    return systemFontOfSize(kBadgeFontSize);
}

void removeBadge(QWidget* view)
{
    if (QWidget* badge = viewBadge(view))
        removeFromSuperview(badge);
    setViewBadge(view, nullptr);
}

ImageView* makeDot()
{
    return new ImageView(Image::imageNamed(QStringLiteral("news1_bg")));
}

// A widget shows nothing of its children outside its own rectangle, and a badge stands out over
// its view's corner (a tab's anchor is 5 points wide): the badge lives in the view's parent, just
// above the view, at the same place, and follows the view's place, visibility and parent. A view
// without a parent keeps its badge as a child until it gets one.
class BadgeFollower : public QObject {
public:
    BadgeFollower(QWidget* view, QWidget* badge) : QObject(badge), view_(view), badge_(badge)
    {
        offset_ = viewFrame(badge).topLeft();
        view->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange: place(); break;
        // Showing and hiding only follow: a window being closed hides its whole tree on the way
        // to destroying it, and nothing may be moved between parents then.
        case QEvent::Show:
        case QEvent::Hide:
            if (view_ && badge_ && badge_->parentWidget() == view_->parentWidget())
                badge_->setVisible(!view_->isHidden());
            break;
        default: break;
        }
        return false;
    }

private:
    void place()
    {
        QWidget* parent = view_ ? view_->parentWidget() : nullptr;
        if (!parent || !badge_)
            return;
        if (badge_->parentWidget() != parent)
            addSubview(parent, badge_);
        const QRectF frame = viewFrame(view_);
        setViewFrame(badge_, QRectF(frame.topLeft() + offset_, viewFrame(badge_).size()));
        badge_->setVisible(!view_->isHidden());
        badge_->raise();
    }

    QPointer<QWidget> view_;
    QPointer<QWidget> badge_;
    QPointF offset_; // the badge's place in the view's own points
};

// Makes `badge` the view's badge at its frame in the view's points; it sticks out of the view's
// edges, so the view stops clipping.
void attachBadge(QWidget* view, QWidget* badge)
{
    addSubview(view, badge);
    setClipsToBounds(view, false);
    QObject::connect(view, &QObject::destroyed, badge, &QObject::deleteLater);
    new BadgeFollower(view, badge);
    setViewBadge(view, badge);
}

// A "new" mark goes only where there is no badge yet; asking for none takes any badge off.
bool needsNewMark(QWidget* view, bool isNew)
{
    if (viewBadge(view)) {
        if (!isNew)
            removeBadge(view);
        return false;
    }
    return isNew;
}

} // namespace

BadgeView::BadgeView(int number, QWidget* parent) : View(kBadgeFrame, parent), num_(number)
{
    setUserInteractionEnabled(this, false);
    str_ = number < 100 ? QString::number(number) : QStringLiteral("\u00B7\u00B7\u00B7");
    if (ImagePtr background = Image::imageNamed(QStringLiteral("news1_bg")))
        background_ = background->stretchableImageWithLeftCapWidthTopCapHeight(7, 8);
    autoResizeView();
}

void BadgeView::autoResizeView()
{
    const qreal needed = textWidth(str_, badgeFont()) + 8;
    QRectF frame = viewFrame(this);
    if (needed > frame.width()) {
        frame.setWidth(needed);
        setViewFrame(this, frame);
    }
}

void BadgeView::drawRect(QPainter& painter, const QRectF& rect)
{
    if (background_)
        background_->drawInRect(painter, rect);
    painter.setFont(badgeFont());
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, str_);
}

QWidget* viewBadge(const QWidget* view)
{
    return qobject_cast<QWidget*>(view->property(kBadgeProperty).value<QObject*>());
}

void setViewBadge(QWidget* view, QWidget* badge)
{
    QWidget* old = viewBadge(view);
    if (old == badge)
        return;
    if (badge)
        retainViewInstance(badge);
    view->setProperty(kBadgeProperty, QVariant::fromValue<QObject*>(badge));
    if (old)
        releaseViewInstance(old);
}

void setBadgeWithNumber(QWidget* view, int number)
{
    if (auto* badge = qobject_cast<BadgeView*>(viewBadge(view)); badge && badge->getNumber() == number)
        return;
    removeBadge(view);
    if (number <= 0)
        return;
    auto* badge = new BadgeView(number);
    const QSizeF size = viewFrame(badge).size();
    setViewFrame(badge, {viewFrame(view).width() - size.width() / 2, -size.height() / 2, size.width(), size.height()});
    attachBadge(view, badge);
}

void setBadgeWithIsNew(QWidget* view, bool isNew)
{
    if (!needsNewMark(view, isNew))
        return;
    ImageView* dot = makeDot();
    setViewFrame(dot, {viewFrame(view).width() - kDotSide / 2, -kDotSide / 2, kDotSide, kDotSide});
    attachBadge(view, dot);
}

void setBadgeWithForLabelWithIsNew(QWidget* view, const QString& text, bool isNew)
{
    if (!needsNewMark(view, isNew))
        return;
    const QFont font = systemFontOfSize(kNewMarkFontSize);
    const qreal width = textWidth(text, font);
    auto* label = new Label(QRectF(0, 0, width, 21));
    label->setFont(font);
    label->setText(text);
    addSubview(view, label);
    ImageView* dot = makeDot();
    setViewFrame(dot, {width, 0, kDotSide, kDotSide});
    attachBadge(view, dot);
}
