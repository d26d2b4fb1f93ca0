/*
 * Lays out and runs two modal overlays, a centred alert and a bottom sheet, on top of a shared
 * base that maps button indices to titles and taps to callbacks. A tap goes from the button's
 * target to buttonTapped, then to the delegate and handler, and on into the subclass's
 * dismissWithClickedButtonIndex, which passes through beginDismissing before removing the overlay.
 * visible_ and dismissing_ gate that path, so a second tap or dismissal drops out early. Callbacks
 * may delete the overlay, which is why QPointer guards surround them. The alert keeps its buttons
 * up to date as titles change, while the sheet builds its own each time it is shown.
 */
#include "platform/uikit/alert_view.h"

#include "platform/uikit/animation.h"
#include "platform/uikit/colors.h"
#include "platform/uikit/view_controller.h"
#include "platform/window.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kAlertWidth = 270;
constexpr qreal kButtonHeight = 44;
constexpr qreal kCornerRadius = 7;
constexpr qreal kTitleMargin = 12; // around an action sheet's title
const QColor kDim(0, 0, 0, 102);
const QColor kHairline(0, 0, 0, 50);

// Shared by both overlays. The host's bounds must be applied before the caller lays out its panel,
// because both layouts measure the overlay itself. Raising comes last so that the overlay lies
// above siblings already in the host.
void fillHost(QWidget* overlay, QWidget* host)
{
    addSubview(host, overlay);
    setViewFrame(overlay, viewBounds(host));
    setViewHidden(overlay, false);
    overlay->raise();
}

} // namespace

// --- Shared --------------------------------------------------------------------------------------

QString ButtonAlertView::buttonTitleAtIndex(int index) const
{
    // QStringList::value gives a null string for an index outside the list, so -1 from
    // cancelButtonIndex() can be passed in directly.
    return buttonTitles_.value(index);
}

// Null for an index out of range, for a button since deleted, and for any index of an action sheet
// that has not been shown yet, since its buttons are made in build().
Button* ButtonAlertView::buttonAtIndex(int index) const
{
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)].data() : nullptr;
}

void ButtonAlertView::buttonTapped(int index)
{
    if (dismissing_ || !visible_)
        return;
    // Set before the callbacks so that a tap arriving while they run, for instance from a nested
    // event loop, is dropped. visible_ stays true here, because beginDismissing needs it to let
    // the dismissal below through.
    dismissing_ = true;
    QPointer<ButtonAlertView> self(this);
    tellClickedButtonAtIndex(index);
    if (self && handler_)
        handler_(index);
    // If a callback has already dismissed the alert, visible_ is false by now and this call
    // returns without telling the delegate a second time.
    if (self)
        dismissWithClickedButtonIndex(index, true);
}

bool ButtonAlertView::beginDismissing(int buttonIndex)
{
    if (!visible_)
        return false;
    // Cleared before the delegate is told, so a dismissal made from inside the will-dismiss call
    // stops at the check above instead of recursing.
    visible_ = false;
    dismissing_ = true;
    QPointer<ButtonAlertView> self(this);
    tellWillDismissWithButtonIndex(buttonIndex);
    return self;
}

// --- Alert ---------------------------------------------------------------------------------------

AlertView::AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
                     const QString& cancelButtonTitle, const QStringList& otherButtonTitles)
    : title_(title),
      message_(message),
      delegate_(delegate),
      panel_(new View),
      titleLabel_(new Label),
      messageLabel_(new Label)
{
    setObjectName(QStringLiteral("alertView"));
    setViewBackgroundColor(this, kDim);
    setViewBackgroundColor(panel_, QColor(247, 247, 247));
    ViewLayer::of(panel_)->setCornerRadius(kCornerRadius);
    setClipsToBounds(panel_, true);
    addSubview(this, panel_);
    titleLabel_->setFont(boldSystemFontOfSize(17));
    titleLabel_->setTextAlignment(Qt::AlignHCenter);
    titleLabel_->setNumberOfLines(0);
    messageLabel_->setFont(systemFontOfSize(13));
    messageLabel_->setTextAlignment(Qt::AlignHCenter);
    messageLabel_->setNumberOfLines(0);
    addSubview(panel_, titleLabel_);
    addSubview(panel_, messageLabel_);
    // Null, not emptiness, means "no cancel button": an empty but non-null title still makes one.
    // cancelIndex_ has to be set before rebuild(), which picks the bold font only when it creates
    // a button. A cancel title with two others gives indices 0, 1 and 2.
    if (!cancelButtonTitle.isNull()) {
        cancelIndex_ = 0;
        buttonTitles_.append(cancelButtonTitle);
    }
    for (const QString& other : otherButtonTitles)
        buttonTitles_.append(other);
    rebuild();
}

void AlertView::setTitle(const QString& title)
{
    title_ = title;
    rebuild();
}

void AlertView::setMessage(const QString& message)
{
    message_ = message;
    rebuild();
}

// Replaces the fields even when the style is unchanged, so text already typed does not carry over.
// Set the style first and fill the fields afterwards.
void AlertView::setAlertViewStyle(Style style)
{
    style_ = style;
    for (const auto& field : fields_)
        if (field)
            removeFromSuperview(field);
    fields_.clear();
    // No field for Default, two for LoginAndPasswordInput and one for the other two styles. In the
    // login style only field 1 hides its text.
    const int count = style == Style::Default ? 0 : style == Style::LoginAndPasswordInput ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        auto* field = new TextField;
        field->setObjectName(QStringLiteral("alertTextField%1").arg(i));
        field->setBorderStyle(TextField::BorderStyle::Line);
        field->setFont(systemFontOfSize(13));
        field->setSecureTextEntry(style == Style::SecureTextInput || (style == Style::LoginAndPasswordInput && i == 1));
        addSubview(panel_, field);
        fields_.emplace_back(field);
    }
    rebuild();
}

TextField* AlertView::textFieldAtIndex(int index) const
{
    return index >= 0 && index < int(fields_.size()) ? fields_[size_t(index)].data() : nullptr;
}

// Returns the new button's index: with a cancel button and one other already there, the added one
// is 2. Existing indices do not move.
int AlertView::addButtonWithTitle(const QString& title)
{
    buttonTitles_.append(title);
    rebuild();
    return int(buttonTitles_.size()) - 1;
}

// Relies on cancelIndex_ being 0 or -1 here. Cancel plus one other gives 1, cancel alone gives -1,
// and without a cancel button the first title, if there is one, is 0.
int AlertView::firstOtherButtonIndex() const
{
    return cancelIndex_ == 0 ? (buttonTitles_.size() > 1 ? 1 : -1) : (buttonTitles_.isEmpty() ? -1 : 0);
}

void AlertView::setPresentedFromBottomEdge(bool fromBottom)
{
    fromBottomEdge_ = fromBottom;
    layoutSubviews();
}

// Brings the labels and buttons in line with the stored texts, then lays everything out. Buttons
// are added and removed only at the end, so a surviving button keeps the index its tap target
// captured; titles are set again on all of them.
void AlertView::rebuild()
{
    titleLabel_->setText(title_);
    messageLabel_->setText(message_);
    while (buttons_.size() > size_t(buttonTitles_.size())) {
        if (buttons_.back())
            removeFromSuperview(buttons_.back());
        buttons_.pop_back();
    }
    while (buttons_.size() < size_t(buttonTitles_.size())) {
        const int index = int(buttons_.size());
        auto* button = new Button;
        button->setObjectName(QStringLiteral("alertButton%1").arg(index));
        button->setTitleFont(index == cancelIndex_ ? boldSystemFontOfSize(17) : systemFontOfSize(17));
        button->setTitleColorForState(SystemColor::kTint);
        button->setBackgroundImageForState(Image::create([] {
                                               QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
                                               pixel.fill(QColor(222, 222, 222));
                                               return pixel;
                                           }()),
                                           ControlStateHighlighted);
        // The target holds a guarded pointer and its own copy of the index, so a tap delivered
        // after the alert is gone does nothing.
        QPointer<AlertView> self(this);
        button->addTarget(this, [self, index](Button*) {
            if (self)
                self->buttonTapped(index);
        });
        addSubview(panel_, button);
        buttons_.emplace_back(button);
    }
    for (int i = 0; i < int(buttons_.size()); ++i)
        buttons_[size_t(i)]->setTitleForState(buttonTitles_.at(i));
    layoutSubviews();
}

// Stacks title, message, fields and buttons downwards in panel coordinates, with y ending as the
// panel's height. For a 20-point title, no message and two buttons, y goes 20, 40, 56, 100; in a
// 320 by 568 host the centred panel then sits at (25, 234), 270 wide and 100 high.
void AlertView::layoutSubviews()
{
    const QRectF bounds = viewBounds(this);
    // Before the alert has a host its bounds may be empty, so the screen's size stands in. show()
    // lays out again once the real size is known.
    const QSizeF host = bounds.size().isEmpty() ? QSizeF(Screen::kWidth, Screen::kHeight) : bounds.size();
    const qreal width = fromBottomEdge_ ? host.width() : kAlertWidth;
    const qreal inner = width - 32;
    qreal y = 20;
    const QSizeF titleSize = title_.isEmpty() ? QSizeF() : textSize(title_, titleLabel_->font(), {inner, 1000});
    setViewFrame(titleLabel_, {16, y, inner, titleSize.height()});
    y += titleSize.height();
    const QSizeF messageSize = message_.isEmpty() ? QSizeF() : textSize(message_, messageLabel_->font(), {inner, 1000});
    if (!message_.isEmpty())
        y += 4;
    setViewFrame(messageLabel_, {16, y, inner, messageSize.height()});
    y += messageSize.height() + 16;
    for (const auto& field : fields_) {
        setViewFrame(field, {16, y, inner, 24});
        y += 28;
    }
    const int count = int(buttons_.size());
    if (count == 2) {
        // Two buttons side by side, the cancel button on the left.
        for (int i = 0; i < 2; ++i)
            setViewFrame(buttons_[size_t(i)], {i * width / 2, y, width / 2, kButtonHeight});
        y += kButtonHeight;
    } else {
        // One button, or three and more, take a full-width row each: three add 132 to the height
        // where a pair adds 44.
        for (int i = 0; i < count; ++i) {
            setViewFrame(buttons_[size_t(i)], {0, y, width, kButtonHeight});
            y += kButtonHeight;
        }
    }
    if (fromBottomEdge_) {
        // The panel runs on past the window's edge by its corner radius, so that the window cuts
        // its lower corners square.
        setViewFrame(panel_, {0, host.height() - y, width, y + kCornerRadius});
    } else {
        setViewFrame(panel_, {(host.width() - kAlertWidth) / 2, (host.height() - y) / 2, kAlertWidth, y});
    }
    panel_->update();
}

void AlertView::drawRect(QPainter& painter, const QRectF& rect)
{
    Q_UNUSED(rect);
    // Hairlines between the buttons, drawn on the dimmed overlay just over the panel's edges.
    const QRectF panel = viewFrame(panel_);
    for (const auto& button : buttons_) {
        if (!button)
            continue;
        // Button frames are relative to the panel but the painter works in the overlay's
        // coordinates, hence the shift by the panel's origin.
        const QRectF b = viewFrame(button).translated(panel.topLeft());
        painter.fillRect(QRectF(b.left(), b.top() - 0.5, b.width(), 0.5), kHairline);
    }
}

void AlertView::show()
{
    if (visible_)
        return;
    // Set before the delegate is told, so a show() from inside willPresentAlertView returns at
    // once. Clearing dismissing_ lets an alert that was dismissed earlier take taps again.
    visible_ = true;
    dismissing_ = false;
    QPointer<AlertView> self(this);
    callOptional(delegate(), [this](AlertViewDelegate& d) { d.willPresentAlertView(this); });
    if (!self)
        return;
    fillHost(this, keyWindow());
    layoutSubviews();
    // Nothing touches the alert after this call, so the delegate may delete it here.
    callOptional(delegate(), [this](AlertViewDelegate& d) { d.didPresentAlertView(this); });
}

// The base class knows neither delegate protocol, so each subclass supplies these two hooks to
// forward the shared tap and dismissal steps to its own delegate type.
void AlertView::tellClickedButtonAtIndex(int index)
{
    callOptional(delegate(), [&](AlertViewDelegate& d) { d.alertViewClickedButtonAtIndex(this, index); });
}

void AlertView::tellWillDismissWithButtonIndex(int index)
{
    callOptional(delegate(), [&](AlertViewDelegate& d) { d.alertViewWillDismissWithButtonIndex(this, index); });
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    if (!beginDismissing(buttonIndex))
        return;
    QPointer<AlertView> self(this);
    // Runs at once or after the fade, by which time the alert may have been deleted; then the
    // did-dismiss call is not made. The alert leaves its host before the delegate hears of it, and
    // its alpha goes back to 1 so that the same object can be shown again.
    auto finish = [self, buttonIndex] {
        if (!self)
            return;
        removeFromSuperview(self);
        setViewAlpha(self, 1);
        callOptional(self->delegate(),
                     [&](AlertViewDelegate& d) { d.alertViewDidDismissWithButtonIndex(self, buttonIndex); });
    };
    if (!animated) {
        finish();
        return;
    }
    ViewAnimation::animateWithDuration(
        kDismissDurationMs, [this] { setViewAlpha(this, 0); }, [finish](bool) { finish(); });
}

// --- Action sheet --------------------------------------------------------------------------------

ActionSheet::ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                         const QString& destructiveButtonTitle, const QStringList& otherButtonTitles)
    : title_(title), delegate_(delegate)
{
    setObjectName(QStringLiteral("actionSheet"));
    // Titles go in as destructive, others, cancel, and each special index is taken as its title is
    // appended: with two others, destructive is 0 and cancel is 3. As in the alert, only a null
    // title leaves a button out.
    if (!destructiveButtonTitle.isNull()) {
        destructiveIndex_ = 0;
        buttonTitles_.append(destructiveButtonTitle);
    }
    for (const QString& other : otherButtonTitles)
        buttonTitles_.append(other);
    if (!cancelButtonTitle.isNull()) {
        cancelIndex_ = int(buttonTitles_.size());
        buttonTitles_.append(cancelButtonTitle);
    }
}

// Appends after the constructor's cancel button, whose index stays put. To keep cancel last,
// construct without one, add the titles, then pass the last index to setCancelButtonIndex. The new
// button appears at the next showInView.
int ActionSheet::addButtonWithTitle(const QString& title)
{
    buttonTitles_.append(title);
    return int(buttonTitles_.size()) - 1;
}

int ActionSheet::firstOtherButtonIndex() const
{
    for (int i = 0; i < buttonTitles_.size(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_)
            return i;
    return -1;
}

// Makes the panel and its buttons afresh from the current titles and indices. The overlay must
// already fill its host, since the width and the starting position come from its bounds.
void ActionSheet::build()
{
    for (const auto& button : buttons_)
        if (button)
            removeFromSuperview(button);
    buttons_.clear();
    if (panel_)
        removeFromSuperview(panel_);
    panel_ = new View;
    setViewBackgroundColor(panel_, QColor(235, 235, 241));
    addSubview(this, panel_);
    const qreal width = viewBounds(this).width();
    qreal y = 0;
    if (!title_.isEmpty()) {
        // A long title wraps and the title area grows with it, so that it is read whole.
        auto* area = new View;
        setViewBackgroundColor(area, Qt::white);
        auto* label = new Label;
        label->setObjectName(QStringLiteral("actionSheetTitle"));
        label->setText(title_);
        label->setFont(systemFontOfSize(13));
        label->setTextColor(QColor(143, 143, 143));
        label->setTextAlignment(Qt::AlignHCenter);
        label->setNumberOfLines(0);
        const qreal textWidth = width - 2 * kTitleMargin;
        // Rounded up so that a fractional height does not cut the last line. A 16-point text gets
        // the minimum area of 44 and sits 14 from its top; a 34-point text gets 58.
        const qreal textHeight = std::ceil(label->sizeThatFits({textWidth, 10000}).height());
        const qreal areaHeight = std::max<qreal>(44, textHeight + 2 * kTitleMargin);
        setViewFrame(area, {0, 0, width, areaHeight});
        setViewFrame(label, {kTitleMargin, (areaHeight - textHeight) / 2, textWidth, textHeight});
        addSubview(area, label);
        addSubview(panel_, area);
        y = areaHeight + 0.5;
    }
    // Rows are 44 high with a half-point gap where the panel's grey shows as a divider. Without a
    // title, two buttons and a cancel button start at 0, 44.5 and 95, and y ends at 139.5.
    for (int i = 0; i < buttonTitles_.size(); ++i) {
        if (i == cancelIndex_)
            y += 6; // the cancel button stands apart
        auto* button = new Button({0, y, width, kButtonHeight});
        button->setObjectName(QStringLiteral("actionSheetButton%1").arg(i));
        button->setTitleForState(buttonTitles_.at(i));
        button->setTitleFont(i == cancelIndex_ ? boldSystemFontOfSize(20) : systemFontOfSize(20));
        button->setTitleColorForState(i == destructiveIndex_ ? SystemColor::kRed : SystemColor::kTint);
        setViewBackgroundColor(button, Qt::white);
        QPointer<ActionSheet> self(this);
        button->addTarget(this, [self, i](Button*) {
            if (self)
                self->buttonTapped(i);
        });
        addSubview(panel_, button);
        buttons_.emplace_back(button);
        y += kButtonHeight + 0.5;
    }
    const qreal height = viewBounds(this).height();
    // Parked just below the overlay's bottom edge, which is where the slide in showInView starts.
    setViewFrame(panel_, {0, height, width, y});
}

void ActionSheet::showInView(QWidget* view)
{
    if (visible_)
        return;
    visible_ = true;
    dismissing_ = false;
    QWidget* host = view ? view->window() : keyWindow();
    fillHost(this, host);
    setViewBackgroundColor(this, Qt::transparent);
    build();
    const QRectF panel = viewFrame(panel_);
    const qreal height = viewBounds(this).height();
    // Only the panel's frame slides; the background colour changes at once, so the dimming is
    // there from the first frame. In a host 568 high, a panel of 139.5 comes to rest at 428.5.
    ViewAnimation::animateWithDuration(kAnimationDurationMs, [this, panel, height] {
        setViewFrame(panel_, QRectF(0, height - panel.height(), panel.width(), panel.height()));
        setViewBackgroundColor(this, kDim);
    });
}

void ActionSheet::tellClickedButtonAtIndex(int index)
{
    callOptional(delegate(), [&](ActionSheetDelegate& d) { d.actionSheetClickedButtonAtIndex(this, index); });
}

void ActionSheet::tellWillDismissWithButtonIndex(int index)
{
    callOptional(delegate(), [&](ActionSheetDelegate& d) { d.actionSheetWillDismissWithButtonIndex(this, index); });
}

void ActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    if (!beginDismissing(buttonIndex))
        return;
    QPointer<ActionSheet> self(this);
    auto finish = [self, buttonIndex] {
        if (!self)
            return;
        removeFromSuperview(self);
        callOptional(self->delegate(),
                     [&](ActionSheetDelegate& d) { d.actionSheetDidDismissWithButtonIndex(self, buttonIndex); });
    };
    if (!animated || !panel_) {
        finish();
        return;
    }
    // Slides the panel back below the edge while the dimming stays until finish removes the whole
    // overlay.
    const QRectF panel = viewFrame(panel_);
    const qreal height = viewBounds(this).height();
    ViewAnimation::animateWithDuration(
        kAnimationDurationMs,
        [this, panel, height] { setViewFrame(panel_, QRectF(0, height, panel.width(), panel.height())); },
        [finish](bool) { finish(); });
}
