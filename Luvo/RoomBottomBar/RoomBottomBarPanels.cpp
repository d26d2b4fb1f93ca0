// The bottom bar's slides, its rise with the keyboard or the emoticon panel, the panels closing each
// other, and the row's layout.
#include "Luvo/RoomBottomBar/RoomBottomBar.h"

#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

#include <cmath>

namespace {

constexpr qint64 kSlideMs = 250;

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
        const QRectF frame = viewFrame(sendToBtn_);
        const qreal vertical = (frame.height() - 10) / 2;
        sendToBtn_->setImageEdgeInsets({vertical, frame.width() - 18 - 6, vertical, 6});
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
    constexpr qreal kGap = 2;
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
    QRectF field = viewFrame(chatTextField_);
    if (giftButton2_ && !isViewHidden(giftButton2_))
        field.setLeft(viewFrame(giftButton2_).right() + kGap);
    field.setRight(right);
    field.moveTop((height - field.height()) / 2);
    setViewFrame(chatTextField_, field);
}
