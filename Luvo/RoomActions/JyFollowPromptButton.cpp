/*
 * Floats a round follow button in the lower right corner of a parent view and takes it away after
 * a wait, a tap or a follow. startFollowPrompt creates it; showInParent places it, listens for
 * follow changes and fades it in, and the tap and first timer are armed only when that fade ends.
 * A tap just runs the follow block, while the follow notification is what can bring up the
 * subscribe dialog. Timers and notification alike leave through dismissSelf, which acts once.
 */
#include "Luvo/RoomActions/JyFollowPromptButton.h"

#include "Luvo/RoomActions/JyFollowPromptDialog.h"

#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

#include <QPointer>

namespace {
const QColor kBackground(255, 96, 128, 230);

const QSizeF kButtonSize(60, 60);
} // namespace

JyFollowPromptButton* JyFollowPromptButton::startFollowPrompt(QWidget* parent, int roomID, Block onFollowBlock,
                                                              Block onSubscribeBlock)
{
    auto* button = new JyFollowPromptButton;
    button->showInParent(parent, roomID, std::move(onFollowBlock), std::move(onSubscribeBlock));
    return button;
}

JyFollowPromptButton::JyFollowPromptButton() : Button(QRectF(QPointF(0, 0), kButtonSize))
{
    setObjectName(QStringLiteral("followPromptButton"));
    setTitleForState(localizedString(QStringLiteral("关注")));
    setTitleColorForState(Qt::white);
    if (ImagePtr icon = Image::imageNamed(QStringLiteral("jy_room_attention_icon")))
        setImageForState(icon);
    setViewBackgroundColor(this, kBackground);
    // Half the width of a square button gives a circle: 60 / 2 = 30.
    ViewLayer::of(this)->setCornerRadius(kButtonSize.width() / 2);
}

JyFollowPromptButton::~JyFollowPromptButton()
{
    timerToDismiss_.reset();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void JyFollowPromptButton::showInParent(QWidget* parent, int roomID, Block onFollowBlock, Block onSubscribeBlock)
{
    addSubview(parent, this);
    const QRectF bounds = viewFrame(parent);
    setViewFrame(this, QRectF(bounds.width() - kRightMargin - kButtonSize.width(),
                              bounds.height() - kBottomMargin - kButtonSize.height(), kButtonSize.width(),
                              kButtonSize.height()));
    onFollowBlock_ = std::move(onFollowBlock);
    onSubscribeBlock_ = std::move(onSubscribeBlock);
    roomID_ = roomID;
    NotificationCenter::defaultCenter().addObserver(
        this, kFollowStatusChangedNotification, [this](const Notification& note) { onFollowChanged(note.userInfo); });
    setUserInteractionEnabled(this, false);
    setViewAlpha(this, 0);
    QPointer<JyFollowPromptButton> self(this);
    ViewAnimation::animateWithDuration(
        kFadeMs, [this] { setViewAlpha(this, 1); },
        [self](bool) {
            // A follow reported during the fade-in may already have started the dismissal; going
            // on would turn touches back on and arm a timer for a leaving button.
            if (!self || self->dismissing_)
                return;
            setUserInteractionEnabled(self, true);
            self->timerToDismiss_ = std::make_unique<Timer>(kWaitMs, false, self, [self] {
                if (self)
                    self->dismissSelf();
            });
            self->addTarget(self, [self](Button*) {
                if (self)
                    self->onTabbedAction();
            });
        });
}

void JyFollowPromptButton::onTabbedAction()
{
    QPointer<JyFollowPromptButton> self(this);
    // Replaces the first wait, and another tap starts it afresh. It is set before the block runs,
    // so that a dismissal the block causes at once still finds this timer to cancel.
    timerToDismiss_ = std::make_unique<Timer>(kWaitAfterTapMs, false, this, [self] {
        if (self)
            self->dismissSelf();
    });
    if (onFollowBlock_)
        onFollowBlock_();
}

void JyFollowPromptButton::onFollowChanged(const QVariantMap& userInfo)
{
    // An unfollow, or a change for another id, leaves the prompt up.
    if (dismissing_ || userInfo.value(QStringLiteral("userId")).toInt() != roomID_ ||
        !userInfo.value(QStringLiteral("followed")).toBool())
        return;
    // The dialog goes into the parent, not the button, so it outlives the button's removal.
    if (userInfo.value(QStringLiteral("needSubscribingPrompt")).toBool() && parentWidget()) {
        auto* dialog = new JyFollowPromptDialog;
        dialog->showInParent(parentWidget(), onSubscribeBlock_);
    }
    dismissSelf();
}

void JyFollowPromptButton::dismissSelf()
{
    if (dismissing_)
        return;
    // Set before the fade-out starts, so a second call, or a fade-in ending late, does nothing.
    dismissing_ = true;
    timerToDismiss_.reset();
    NotificationCenter::defaultCenter().removeObserver(this);
    setUserInteractionEnabled(this, false);
    QPointer<JyFollowPromptButton> self(this);
    ViewAnimation::animateWithDuration(
        kFadeMs, [this] { setViewAlpha(this, 0); },
        [self](bool) {
            if (!self)
                return;
            removeFromSuperview(self);
            self->deleteLater();
        });
}
