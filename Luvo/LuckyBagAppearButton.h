// The lucky bag: a button that pops up in the middle of the room for 10 s when the server
// announces a bag; a tap claims it. At most one shows; a new one replaces it. Main thread only.
#pragma once

#include "Luvo/VideoChatViewController.h"

#include "platform/uikit/button.h"

#include <QPointer>

#include <memory>

class Timer;

class LuckyBagAppearButton : public Button, public RoomDisappearing {
    Q_OBJECT
public:
    static constexpr qint64 kCloseAfterMs = 10'000;

    LuckyBagAppearButton();
    ~LuckyBagAppearButton() override;

    void appearInParentVideoChatViewControllerLuckyStarID(QWidget* parent, VideoChatViewController* room,
                                                          int luckyStarId);
    void onButton();
    void onTimer();
    void disappear(bool animated);
    void disappear() override { disappear(false); }
    int luckyStarID() const { return luckyStarID_; }

private:
    QPointer<VideoChatViewController> videoChatViewCtrller_;
    std::unique_ptr<Timer> timerDismissSelf_;
    int luckyStarID_ = 0;
};
