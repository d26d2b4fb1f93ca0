// The bottom bar's slides, its rise with the keyboard or the emoticon panel, the panels closing each
// other, and the row's layout.
#include "Luvo/RoomBottomBar/RoomBottomBar.h"

#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kSlideMs = 250;
constexpr qreal kGap = 2;
// The chat target's button: its least width, the text's inset from its left, the room its arrow
// takes at its right; the field keeps at least this width beside it.
constexpr qreal kRecipientLeastWidth = 52;
constexpr qreal kRecipientInset = 2;
constexpr qreal kRecipientArrowSpace = 22;
constexpr qreal kMinFieldWidth = 52;

} // namespace

// --- Panels -----------------------------------------------------------------------------------------

void RoomBottomBar::showHideBottomPanel(bool show)
{
    QWidget* panel = bar();
    if (!panel || !room())
        return;
    const qreal height = viewFrame(room()).height();
    QPointer<QWidget> guard(panel);
    ViewAnimation::animateWithDuration(kSlideMs, [guard, show, height] {
        if (!guard)
            return;
        QRectF frame = viewFrame(guard);
        frame.moveTop(show ? height - frame.height() : height);
        setViewFrame(guard, frame);
    });
}

bool RoomBottomBar::hidePopupViews()
{
    if (!emoBtn_)
        return false; // the controls are not built yet
    bool closed = false;
    if (chatTextField_->isFirstResponder()) {
        chatTextField_->resignFirstResponder();
        closed = true;
    }
    if (emoBtn_->isSelected()) {
        emoBtn_->setSelected(false);
        showHideEmotionPanel(false);
        closed = true;
    }
    if (giftButton_->isSelected()) {
        giftButton_->setSelected(false);
        context()->events().bar.giftPanelAsked.post(false);
        closed = true;
    }
    return closed;
}

void RoomBottomBar::moveBottomViewbyHeight(qreal height, double seconds)
{
    QWidget* panel = bar();
    if (!panel || !room())
        return;
    const qreal viewHeight = viewFrame(room()).height();
    QPointer<QWidget> guard(panel);
    ViewAnimation::animateWithDuration(qint64(seconds * 1000), [guard, height, viewHeight] {
        if (!guard)
            return;
        QRectF frame = viewFrame(guard);
        frame.moveTop(viewHeight - height - frame.height());
        setViewFrame(guard, frame);
    });
}

void RoomBottomBar::showHideEmotionPanel(bool show)
{
    if (!emotionPannel_ || !room())
        return;
    const qreal viewHeight = viewFrame(room()).height();
    const qreal panelHeight = viewFrame(emotionPannel_).height();
    bringSubviewToFront(room(), emotionPannel_);
    QPointer<QWidget> emotions(emotionPannel_);
    ViewAnimation::animateWithDuration(kSlideMs, [emotions, show, viewHeight, panelHeight] {
        if (!emotions)
            return;
        QRectF frame = viewFrame(emotions);
        frame.moveTop(show ? viewHeight - panelHeight : viewHeight);
        setViewFrame(emotions, frame);
    });
    moveBottomViewbyHeight(show ? panelHeight : 0, kSlideMs / 1000.0);
}

void RoomBottomBar::keyboardWillShow(const QVariantMap& info)
{
    if (giftButton_->isSelected()) {
        giftButton_->setSelected(false);
        context()->events().bar.giftPanelAsked.post(false);
    }
    if (emoBtn_->isSelected()) {
        emoBtn_->setSelected(false);
        showHideEmotionPanel(false);
    }
    const QRectF end = info.value(QLatin1String(kKeyboardFrameEndUserInfoKey)).toRectF();
    moveBottomViewbyHeight(std::floor(end.height()),
                           info.value(QLatin1String(kKeyboardAnimationDurationUserInfoKey)).toDouble());
}

void RoomBottomBar::keyboardWillHide(const QVariantMap& info)
{
    if (emoBtn_->isSelected())
        return; // the emoticon panel takes the keyboard's place
    moveBottomViewbyHeight(0, info.value(QLatin1String(kKeyboardAnimationDurationUserInfoKey)).toDouble());
}

// --- Layout -----------------------------------------------------------------------------------------

void RoomBottomBar::applyRoleLook()
{
    // The chat target's arrow sits at the right end of its button; the send button's picture.
    if (sendToBtn_) {
        sendToBtn_->setImageForState(Image::imageNamed(QStringLiteral("room_bg_3_1")));
        sendToBtn_->setImageForState(Image::imageNamed(QStringLiteral("room_bg_3_1_pressed")), ControlStateHighlighted);
        sendToBtn_->setBackgroundImageForState(Image::imageNamed(QStringLiteral("room_bg_3")));
    }
    if (btnSendText_) {
        const QString send = localizedString(QStringLiteral("Send"));
        btnSendText_->setTitleForState(send);
        btnSendText_->setTitleForState(send, ControlStateHighlighted);
        btnSendText_->setBackgroundImageForState(Image::imageNamed(QStringLiteral("room_tool bar_btn_normal")));
        btnSendText_->setBackgroundImageForState(Image::imageNamed(QStringLiteral("room_tool bar_btn_pressed")),
                                                 ControlStateHighlighted);
    }
    layoutBottomPanel();
}

void RoomBottomBar::layoutBottomPanel()
{
    QWidget* panel = bar();
    if (!panel || !chatTextField_)
        return;
    const qreal height = viewFrame(panel).height();
    qreal right = viewFrame(panel).width() - 4;
    for (QWidget* item : {static_cast<QWidget*>(giftButton_.data()), static_cast<QWidget*>(btnSendText_.data()),
                          static_cast<QWidget*>(rowButton_.data()), static_cast<QWidget*>(speechBtn_.data()),
                          static_cast<QWidget*>(emoBtn_.data())}) {
        if (!item || isViewHidden(item))
            continue;
        QRectF frame = viewFrame(item);
        frame.moveRight(right);
        frame.moveTop((height - frame.height()) / 2);
        setViewFrame(item, frame);
        right = frame.left() - kGap;
    }
    // From the left: the chat target, the private toggle, the HD room's second gift button, then
    // the field up to the buttons on the right.
    QList<QWidget*> row;
    for (QWidget* item : {static_cast<QWidget*>(sendToBtn_.data()), static_cast<QWidget*>(privateBtn_.data()),
                          static_cast<QWidget*>(giftButton2_.data())}) {
        if (item && !isViewHidden(item))
            row << item;
    }
    qreal left = viewFrame(chatTextField_).left();
    if (!row.isEmpty()) {
        qreal others = 0;
        for (QWidget* item : row.mid(1))
            others += viewFrame(item).width() + kGap;
        left = viewFrame(row.first()).left();
        layoutRecipient(right - kMinFieldWidth - kGap - others - left);
        for (QWidget* item : row) {
            QRectF frame = viewFrame(item);
            frame.moveLeft(left);
            setViewFrame(item, frame);
            left = frame.right() + kGap;
        }
    }
    QRectF field = viewFrame(chatTextField_);
    field.setLeft(left);
    field.setRight(right);
    field.moveTop((height - field.height()) / 2);
    setViewFrame(chatTextField_, field);
}

void RoomBottomBar::layoutRecipient(qreal most)
{
    if (!sendToBtn_ || !recipientLabel_)
        return;
    // The button widens for its name, from its own width up to `most` (the field keeps its
    // least); the label stands left of the arrow (when the button has one) and shrinks its font
    // for what is still too wide.
    const qreal arrow = sendToBtn_->imageForState() ? kRecipientArrowSpace : kRecipientInset;
    const qreal wanted = kRecipientInset + textWidth(recipientLabel_->text(), recipientLabel_->font()) + arrow;
    QRectF button = viewFrame(sendToBtn_);
    button.setWidth(std::clamp(std::ceil(wanted), kRecipientLeastWidth, std::max(kRecipientLeastWidth, most)));
    setViewFrame(sendToBtn_, button);
    const qreal vertical = (button.height() - 10) / 2;
    sendToBtn_->setImageEdgeInsets({vertical, button.width() - 18 - 6, vertical, 6});
    setViewFrame(recipientLabel_, QRectF(button.left() + kRecipientInset, 0, button.width() - kRecipientInset - arrow,
                                         viewFrame(bar()).height()));
}
