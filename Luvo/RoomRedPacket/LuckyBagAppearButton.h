// The lucky bag: a button that pops up in the middle of the room for 10 s when the server
// announces a bag; a tap claims it. At most one shows; a new one replaces it. Main thread only.
#pragma once

#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "platform/uikit/button.h"

#include <QPointer>

#include <memory>

class Timer;

class LuckyBagAppearButton : public Button {
    Q_OBJECT
public:
    static constexpr qint64 kCloseAfterMs = 10'000;

    LuckyBagAppearButton();
    ~LuckyBagAppearButton() override;

    void appearInParentVideoChatViewControllerLuckyStarID(QWidget* parent, RoomRedPackets* room, int luckyStarId);
    void onButton();
    void onTimer();
    void disappear(bool animated);
    int luckyStarID() const { return luckyStarID_; }

private:
    QPointer<RoomRedPackets> redPackets_;
    std::unique_ptr<Timer> timerDismissSelf_;
    int luckyStarID_ = 0;
};
