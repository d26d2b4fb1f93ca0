#include "platform/uikit/progress.h"

#include "platform/notification_center.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/text_input.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr qint64 kSpinnerTurnMs = 1000;
constexpr qint64 kSpinnerFrameMs = kSpinnerTurnMs / 12;
const QColor kHudBox(0, 0, 0, 204);

} // namespace

// --- Activity indicator --------------------------------------------------------------------------

ActivityIndicatorView::ActivityIndicatorView(Style style, QWidget* parent) : View(parent), style_(style)
{
    const qreal side = style == Style::WhiteLarge ? 37 : 20;
    setViewFrame(this, {0, 0, side, side});
    color_ = style == Style::Gray ? QColor(Qt::gray) : QColor(Qt::white);
    setViewHidden(this, true);
    setUserInteractionEnabled(this, false);
}

void ActivityIndicatorView::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    hidesWhenStopped_ = hides;
    if (!animating_)
        setViewHidden(this, hides);
}

void ActivityIndicatorView::startAnimating()
{
    if (animating_)
        return;
    animating_ = true;
    start_ = Clock::now();
    setViewHidden(this, false);
    tick();
}

void ActivityIndicatorView::stopAnimating()
{
    animating_ = false;
    redraw_.cancel();
    if (hidesWhenStopped_)
        setViewHidden(this, true);
    update();
}

void ActivityIndicatorView::tick()
{
    update();
    if (animating_)
        redraw_ = Clock::after(kSpinnerFrameMs, this, [this] { tick(); });
}

void ActivityIndicatorView::drawRect(QPainter& painter, const QRectF& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const int step = animating_ ? int(((Clock::now() - start_) / kSpinnerFrameMs) % 12) : 0;
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    painter.translate(rect.center());
    for (int i = 0; i < 12; ++i) {
        QColor c = color_;
        c.setAlphaF(0.25 + 0.75 * (((i - step) % 12 + 12) % 12) / 11.0);
        painter.setPen(QPen(c, radius / 5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius * 0.9));
        painter.rotate(30);
    }
}

// --- Progress bar --------------------------------------------------------------------------------

ProgressBar::ProgressBar(const QRectF& frame, QWidget* parent) : View(frame, parent)
{}

void ProgressBar::setProgress(float progress, bool)
{
    progress_ = std::clamp(progress, 0.0f, 1.0f);
    update();
}

void ProgressBar::setProgressTintColor(const QColor& color)
{
    progressTint_ = color;
    update();
}

void ProgressBar::setTrackTintColor(const QColor& color)
{
    trackTint_ = color;
    update();
}

void ProgressBar::drawRect(QPainter& painter, const QRectF& rect)
{
    // The bar is 2 points thick, centred in the view's height.
    const QRectF track(rect.left(), rect.center().y() - 1, rect.width(), 2);
    painter.fillRect(track, trackTint_);
    painter.fillRect(QRectF(track.left(), track.top(), track.width() * progress_, track.height()), progressTint_);
}

// --- Overlay -------------------------------------------------------------------------------------

ProgressHUD::ProgressHUD(QWidget* parent) : box_(new View), label_(new Label), detailsLabel_(new Label)
{
    setObjectName(QStringLiteral("progressHUD"));
    setViewFrame(this, parent ? viewBounds(parent) : Screen::bounds());
    setViewBackgroundColor(box_, kHudBox);
    ViewLayer::of(box_)->setCornerRadius(10);
    setUserInteractionEnabled(box_, false);
    label_->setFont(boldSystemFontOfSize(16));
    label_->setTextColor(Qt::white);
    label_->setTextAlignment(Qt::AlignHCenter);
    detailsLabel_->setFont(boldSystemFontOfSize(12));
    detailsLabel_->setTextColor(Qt::white);
    detailsLabel_->setTextAlignment(Qt::AlignHCenter);
    detailsLabel_->setNumberOfLines(0);
    addSubview(this, box_);
    addSubview(box_, label_);
    addSubview(box_, detailsLabel_);
    setViewHidden(this, true);
    updateIndicator();
    // The keyboard sits over the window's lower part: a box that would fall under it moves up
    // while it shows, so a message about what was just typed can be read.
    for (const char* notice : {kKeyboardWillShowNotification, kKeyboardWillHideNotification})
        NotificationCenter::defaultCenter().addObserver(this, notice, [this](const Notification&) {
            if (showing_)
                layoutSubviews();
        });
}

void ProgressHUD::setMode(Mode mode)
{
    mode_ = mode;
    updateIndicator();
}

void ProgressHUD::setLayoutMode(int mode)
{
    layoutMode_ = mode;
    layoutSubviews();
}

void ProgressHUD::setLabelText(const QString& text)
{
    label_->setText(text);
    layoutSubviews();
}

void ProgressHUD::setDetailsLabelText(const QString& text)
{
    detailsLabel_->setText(text);
    layoutSubviews();
}

void ProgressHUD::setLabelFont(const QFont& font)
{
    label_->setFont(font);
    layoutSubviews();
}

void ProgressHUD::setDetailsLabelFont(const QFont& font)
{
    detailsLabel_->setFont(font);
    layoutSubviews();
}

void ProgressHUD::setCustomView(QWidget* view)
{
    customView_ = view;
    updateIndicator();
}

void ProgressHUD::setXOffset(qreal offset)
{
    xOffset_ = offset;
    layoutSubviews();
}

void ProgressHUD::setYOffset(qreal offset)
{
    yOffset_ = offset;
    layoutSubviews();
}

void ProgressHUD::setProgress(float progress)
{
    progress_ = progress;
    if (auto* bar = qobject_cast<ProgressBar*>(indicator_))
        bar->setProgress(progress);
}

void ProgressHUD::updateIndicator()
{
    QWidget* wanted = nullptr;
    if (mode_ == ModeCustomView) {
        wanted = customView_;
    } else if (mode_ == ModeIndeterminate) {
        wanted = qobject_cast<ActivityIndicatorView*>(indicator_) ? indicator_.data() : nullptr;
        if (!wanted) {
            auto* spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge);
            spinner->startAnimating();
            wanted = spinner;
        }
    } else if (mode_ != ModeText) {
        wanted = qobject_cast<ProgressBar*>(indicator_) ? indicator_.data() : nullptr;
        if (!wanted) {
            auto* bar = new ProgressBar({0, 0, 120, 10});
            bar->setProgressTintColor(Qt::white);
            bar->setProgress(progress_);
            wanted = bar;
        }
    }
    if (indicator_ != wanted) {
        if (indicator_)
            removeFromSuperview(indicator_);
        indicator_ = wanted;
        if (wanted) {
            addSubview(box_, wanted);
            setViewHidden(wanted, false);
        }
    }
    layoutSubviews();
}

void ProgressHUD::layoutSubviews()
{
    const QRectF bounds = viewBounds(this);
    const qreal maxWidth = bounds.width() - 4 * kMargin;
    const QSizeF indicator = indicator_ ? viewFrame(indicator_).size() : QSizeF();
    const QSizeF label = label_->text().isEmpty()
                             ? QSizeF()
                             : textSize(label_->text(), label_->font(), {maxWidth, 1e6}, LineBreakMode::TailTruncation);
    const QSizeF details = detailsLabel_->text().isEmpty()
                               ? QSizeF()
                               : textSize(detailsLabel_->text(), detailsLabel_->font(), {maxWidth, 1e6});
    constexpr qreal kPadding = 4;
    constexpr qreal kHorizontalGap = 8;
    qreal width = 0, height = 0;
    const bool sideBySide = layoutMode_ == LayoutHorizontal && !indicator.isEmpty() && !label.isEmpty();
    if (sideBySide) {
        const qreal line = std::max(indicator.height(), label.height());
        width = indicator.width() + kHorizontalGap + label.width();
        height = line;
    } else {
        width = std::max(indicator.width(), label.width());
        height = indicator.height();
        if (!label.isEmpty())
            height += (height > 0 ? kPadding : 0) + label.height();
    }
    if (!details.isEmpty()) {
        width = std::max(width, details.width());
        height += (height > 0 ? kPadding : 0) + details.height();
    }
    width += 2 * kMargin;
    height += 2 * kMargin;
    QRectF box(bounds.center().x() + xOffset_ - width / 2, bounds.center().y() + yOffset_ - height / 2, width, height);
    if (Keyboard::isVisible() && window()) {
        const qreal keyboardTop = mapFrom(window(), Keyboard::frame().topLeft()).y();
        if (box.bottom() > keyboardTop - kMargin)
            box.moveBottom(std::max(height, keyboardTop - kMargin));
    }
    setViewFrame(box_, box);
    qreal y = kMargin;
    if (sideBySide) {
        const qreal line = std::max(indicator.height(), label.height());
        const qreal left = (width - (indicator.width() + kHorizontalGap + label.width())) / 2;
        setViewFrame(indicator_, {left, y + (line - indicator.height()) / 2, indicator.width(), indicator.height()});
        setViewFrame(label_, {left + indicator.width() + kHorizontalGap, y + (line - label.height()) / 2, label.width(),
                              label.height()});
        y += line;
    } else {
        if (indicator_) {
            setViewFrame(indicator_, {(width - indicator.width()) / 2, y, indicator.width(), indicator.height()});
            y += indicator.height();
        }
        if (!label.isEmpty()) {
            y += indicator.isEmpty() ? 0 : kPadding;
            setViewFrame(label_, {(width - label.width()) / 2, y, label.width(), label.height()});
            y += label.height();
        } else {
            setViewFrame(label_, {});
        }
    }
    if (!details.isEmpty()) {
        y += y > kMargin ? kPadding : 0;
        setViewFrame(detailsLabel_, {(width - details.width()) / 2, y, details.width(), details.height()});
    } else {
        setViewFrame(detailsLabel_, {});
    }
}

void ProgressHUD::show(bool animated)
{
    ++hideGeneration_;
    showing_ = true;
    setViewHidden(this, false);
    raise();
    layoutSubviews();
    if (!animated) {
        setViewAlpha(this, 1);
        return;
    }
    setViewAlpha(this, 0);
    ViewAnimation::animateWithDuration(kAnimationDurationMs, [this] { setViewAlpha(this, 1); });
}

void ProgressHUD::hide(bool animated)
{
    delayedHide_.cancel();
    showing_ = false;
    const int generation = ++hideGeneration_;
    if (!animated) {
        finishHide();
        return;
    }
    QPointer<ProgressHUD> self(this);
    ViewAnimation::animateWithDuration(
        kAnimationDurationMs, [this] { setViewAlpha(this, 0); },
        [self, generation](bool) {
            if (self && self->hideGeneration_ == generation)
                self->finishHide();
        });
}

void ProgressHUD::hideAfterDelay(bool animated, qint64 delayMs)
{
    delayedHide_.cancel();
    delayedHide_ = Clock::after(delayMs, this, [this, animated] { hide(animated); });
}

void ProgressHUD::finishHide()
{
    setViewHidden(this, true);
    setViewAlpha(this, 1);
    if (removeOnHide_)
        removeFromSuperview(this);
}

void ProgressHUD::mousePressEvent(QMouseEvent* event)
{
    // The overlay takes every touch on it: nothing under it is reachable while it shows.
    event->accept();
    if (clickOutSideToHide_ && showing_)
        hide(true);
}
