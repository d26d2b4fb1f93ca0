// The small floating follow button a new viewer is offered in the lower right corner of the room.
// It fades in over a second, waits six seconds for a tap and fades out by itself. A tap runs the
// room's follow and keeps the button up to 33 s more, until the follow notification for this
// room's host arrives; when that notification asks for it, the subscribe dialog follows.
//
//   JyFollowPromptButton::startFollowPrompt(view(), roomID(), [] { follow(); }, [] { subscribe(); });
//
// Main thread only.
#pragma once

#include "platform/clock.h"
#include "platform/uikit/button.h"

#include <functional>
#include <memory>

class JyFollowPromptButton : public Button {
    Q_OBJECT
public:
    using Block = std::function<void()>;
    static constexpr qreal kRightMargin = 13;
    static constexpr qreal kBottomMargin = 93;
    static constexpr qint64 kFadeMs = 1'000;
    static constexpr qint64 kWaitMs = 6'000;
    static constexpr qint64 kWaitAfterTapMs = 33'000;

    // Makes the button and shows it in `parent`.
    static JyFollowPromptButton* startFollowPrompt(QWidget* parent, int roomID, Block onFollowBlock,
                                                   Block onSubscribeBlock);

    JyFollowPromptButton();
    ~JyFollowPromptButton() override;

    void showInParent(QWidget* parent, int roomID, Block onFollowBlock, Block onSubscribeBlock);
    void onTabbedAction();
    void onFollowChanged(const QVariantMap& userInfo);
    void dismissSelf();

    int roomID() const { return roomID_; }
    bool hasDismissTimer() const { return timerToDismiss_ && timerToDismiss_->isValid(); }

private:
    std::unique_ptr<Timer> timerToDismiss_;
    Block onFollowBlock_;
    Block onSubscribeBlock_;
    int roomID_ = 0;
    bool dismissing_ = false;
};
