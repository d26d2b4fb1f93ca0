#include "platform/uikit/button.h"

#include "platform/uikit/colors.h"
#include "platform/uikit/label.h"

#include <QFontMetricsF>
#include <QPainter>

Button::Button(QWidget* parent) : QAbstractButton(parent), font_(systemFontOfSize(15))
{
    setFocusPolicy(Qt::NoFocus);
    setPaintsOwnLayer(this);
    connect(this, &QAbstractButton::pressed, this, [this] { sendActionsForControlEvents(ControlEvent::TouchDown); });
    connect(this, &QAbstractButton::clicked, this,
            [this] { sendActionsForControlEvents(ControlEvent::TouchUpInside); });
}

Button::Button(const QRectF& frame, QWidget* parent) : Button(parent)
{
    setViewFrame(this, frame);
}

Button* Button::buttonWithType(Type type)
{
    auto* button = new Button;
    button->type_ = type;
    if (type == Type::System)
        button->font_ = systemFontOfSize(18);
    return button;
}

void Button::setTitleForState(const QString& title, int state)
{
    if (title.isNull())
        titles_.remove(state);
    else
        titles_.insert(state, title);
    update();
}

QString Button::titleForState(int state) const
{
    return lookup(titles_, state);
}

void Button::setTitleColorForState(const QColor& color, int state)
{
    if (color.isValid())
        titleColors_.insert(state, color);
    else
        titleColors_.remove(state);
    update();
}

QColor Button::titleColorForState(int state) const
{
    QColor color = lookup(titleColors_, state);
    if (color.isValid())
        return color;
    if (type_ == Type::System)
        return (state & ControlStateDisabled) ? SystemColor::kGray : SystemColor::kTint;
    return Qt::white;
}

void Button::setImageForState(const ImagePtr& image, int state)
{
    if (image)
        images_.insert(state, image);
    else
        images_.remove(state);
    update();
}

ImagePtr Button::imageForState(int state) const
{
    return lookup(images_, state);
}

void Button::setBackgroundImageForState(const ImagePtr& image, int state)
{
    if (image)
        backgrounds_.insert(state, image);
    else
        backgrounds_.remove(state);
    update();
}

ImagePtr Button::backgroundImageForState(int state) const
{
    return lookup(backgrounds_, state);
}

template <class T>
T Button::lookup(const QMap<int, T>& values, int state) const
{
    auto exact = values.constFind(state);
    if (exact != values.constEnd())
        return exact.value();
    // A combined state falls back on its single parts, then on normal.
    for (int part : {ControlStateDisabled, ControlStateHighlighted, ControlStateSelected}) {
        if (!(state & part))
            continue;
        auto single = values.constFind(part);
        if (single != values.constEnd())
            return single.value();
    }
    return values.value(ControlStateNormal);
}

void Button::setTitleFont(const QFont& font)
{
    font_ = font;
    update();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    contentInsets_ = insets;
    update();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets)
{
    imageInsets_ = insets;
    update();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets)
{
    titleInsets_ = insets;
    update();
}

void Button::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

int Button::state() const
{
    int state = ControlStateNormal;
    if (isDown())
        state |= ControlStateHighlighted;
    if (!isEnabled())
        state |= ControlStateDisabled;
    if (selected_)
        state |= ControlStateSelected;
    return state;
}

QSizeF Button::titleMetrics(const QString& title) const
{
    if (measuredSize_.isEmpty() || title != measuredTitle_ || font_ != measuredFont_) {
        const QFontMetricsF metrics(font_);
        measuredTitle_ = title;
        measuredFont_ = font_;
        measuredSize_ = QSizeF(metrics.horizontalAdvance(title), metrics.lineSpacing());
    }
    return measuredSize_;
}

void Button::layoutContent(QRectF* imageOut, QRectF* titleOut) const
{
    const QRectF content = insetRect(QRectF(QPointF(), viewFrame(this).size()), contentInsets_);
    const ImagePtr image = currentImage();
    const QString title = currentTitle();
    QSizeF imageSize = image ? image->size() : QSizeF();
    // As on the platform, the image never gets larger than the content: a bigger picture (a
    // downloaded portrait) is shrunk to fit, proportions kept.
    if (imageSize.width() > content.width() || imageSize.height() > content.height())
        imageSize = imageSize.scaled(content.size(), Qt::KeepAspectRatio);
    QSizeF titleSize;
    if (!title.isEmpty()) {
        const QSizeF measured = titleMetrics(title);
        titleSize =
            QSizeF(std::min(measured.width(), std::max(content.width() - imageSize.width(), 0.0)), measured.height());
    }
    // An icon boxed in by its insets with a title inset that starts below it (the platform's idiom
    // for an icon with its title under it): the image takes the box its insets leave and the title
    // is centred across the whole content under it, as that idiom comes out on the platform.
    const bool boxed =
        imageInsets_.top >= 0 && imageInsets_.left >= 0 && imageInsets_.bottom >= 0 && imageInsets_.right >= 0;
    if (image && !title.isEmpty() && boxed && titleInsets_.left < 0 &&
        titleInsets_.top >= imageInsets_.top + imageSize.height()) {
        const QRectF box = insetRect(content, imageInsets_);
        QSizeF fitted = image->size();
        if (fitted.width() > box.width() || fitted.height() > box.height())
            fitted = fitted.scaled(box.size(), Qt::KeepAspectRatio);
        if (imageOut)
            *imageOut = QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                               fitted.width(), fitted.height());
        if (titleOut)
            *titleOut = QRectF(content.left(), content.top() + titleInsets_.top, content.width(),
                               std::max(0.0, content.height() - titleInsets_.top - titleInsets_.bottom));
        return;
    }
    const qreal total = imageSize.width() + titleSize.width();
    const qreal left = content.left() + (content.width() - total) / 2;
    QRectF imageRect(left, content.top() + (content.height() - imageSize.height()) / 2, imageSize.width(),
                     imageSize.height());
    QRectF titleRect(left + imageSize.width(), content.top() + (content.height() - titleSize.height()) / 2,
                     titleSize.width(), titleSize.height());
    // Insets move each part by half their difference, as the platform's centred layout does.
    imageRect.translate((imageInsets_.left - imageInsets_.right) / 2, (imageInsets_.top - imageInsets_.bottom) / 2);
    titleRect.translate((titleInsets_.left - titleInsets_.right) / 2, (titleInsets_.top - titleInsets_.bottom) / 2);
    if (imageOut)
        *imageOut = imageRect;
    if (titleOut)
        *titleOut = titleRect;
}

QRectF Button::imageRect() const
{
    QRectF rect;
    layoutContent(&rect, nullptr);
    return rect;
}

QRectF Button::titleRect() const
{
    QRectF rect;
    layoutContent(nullptr, &rect);
    return rect;
}

void Button::addTarget(QObject* target, std::function<void(Button*)> action, ControlEvent event)
{
    targets_.add(target, std::move(action), event);
}

void Button::removeAllTargets()
{
    targets_.clear();
}

void Button::sendActionsForControlEvents(ControlEvent event)
{
    targets_.run(this, event);
}

bool Button::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void Button::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ViewLayer* layer = ViewLayer::find(this);
    if (layer)
        layer->paintBackground(painter);
    const QRectF bounds(QPointF(), viewFrame(this).size());
    if (const ImagePtr background = currentBackgroundImage())
        background->drawInRect(painter, bounds);
    QRectF imageRect, titleRect;
    layoutContent(&imageRect, &titleRect);
    if (const ImagePtr image = currentImage())
        image->drawInRect(painter, imageRect);
    const QString title = currentTitle();
    if (!title.isEmpty()) {
        painter.setFont(font_);
        QColor color = currentTitleColor();
        if (type_ == Type::System && isDown())
            color.setAlphaF(0.3);
        painter.setPen(color);
        // A title that fits is shown whole; only one that does not is shaped again to be cut.
        const qreal room = titleRect.width() + 0.5;
        const QString shown =
            titleMetrics(title).width() <= room ? title : QFontMetricsF(font_).elidedText(title, Qt::ElideMiddle, room);
        painter.drawText(titleRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    if (layer)
        layer->paintBorder(painter);
}
