// The countdown to a paid show's start, over the room's stage: "days hh:mm:ss" until the ticket's
// start time, redrawn every second by the platform clock. Main thread only.
#pragma once

#include "platform/clock.h"
#include "platform/uikit/label.h"

#include <memory>

class RoomBuyTicketInfo;

class LuvoCountdownLabel : public Label {
    Q_OBJECT
public:
    // Starts counting at once.
    LuvoCountdownLabel(const QRectF& frame, std::shared_ptr<RoomBuyTicketInfo> info, QWidget* parent = nullptr);
    ~LuvoCountdownLabel() override;

    // NO stops the timer and takes the label away; YES (re)starts the timer.
    void settingTimerStart(bool start);
    bool isCounting() const { return timer_ != nullptr; }
    // The text for `msLeft` milliseconds before the start (none left: the start has come).
    static QString countdownText(qint64 msLeft);

private:
    void tick();

    std::shared_ptr<RoomBuyTicketInfo> info_;
    std::unique_ptr<Timer> timer_;
};
