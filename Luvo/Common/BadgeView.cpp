#include "Luvo/Common/BadgeView.h"

#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QPainter>

namespace {

constexpr char kBadgeProperty[] = "luvo.badge";
constexpr qreal kDotSide = 8;

QFont badgeFont()
{
    return systemFontOfSize(13);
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

// Makes `badge` the view's badge; it sticks out of the view's edges, so the view stops clipping.
void attachBadge(QWidget* view, QWidget* badge)
{
    addSubview(view, badge);
    setClipsToBounds(view, false);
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

BadgeView::BadgeView(int number, QWidget* parent) : View(QRectF(0, 0, 16.5, 17), parent), num_(number)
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
    const QFont font = systemFontOfSize(17);
    const qreal width = textWidth(text, font);
    auto* label = new Label(QRectF(0, 0, width, 21));
    label->setFont(font);
    label->setText(text);
    addSubview(view, label);
    ImageView* dot = makeDot();
    setViewFrame(dot, {width, 0, kDotSide, kDotSide});
    attachBadge(view, dot);
}
