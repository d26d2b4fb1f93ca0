// The countdown to a paid show's start, over the room's stage while tickets are on sale: the
// localized "直播倒计时: " and the time left in days (only when a day or more is left), hours,
// minutes and seconds, each with its unit and at least two digits. Rewritten every second by the
// platform clock; the first text comes one second after the label is made. Main thread only.
#pragma once

#include "platform/clock.h"
#include "platform/uikit/label.h"

#include <QDateTime>

#include <memory>

class RoomBuyTicketInfo;

class LuvoCountdownLabel : public Label {
    Q_OBJECT
public:
    // Starts counting at once.
    LuvoCountdownLabel(const QRectF& frame, std::shared_ptr<RoomBuyTicketInfo> info, QWidget* parent = nullptr);
    ~LuvoCountdownLabel() override;

    // YES starts the timer (when none runs); NO stops it and takes the label away.
    void settingTimerStart(bool start);
    bool isCounting() const { return CountdownTimer_ != nullptr; }
    void settingCountdownLabelText(const QString& text);
    // The time part of the text for `secondsLeft` whole seconds before the start.
    static QString countdownText(qint64 secondsLeft);

private:
    void buyTicketTimer();
    void timerInvalidate();
    void fireMethod();

    std::shared_ptr<RoomBuyTicketInfo> buyTicketInfo_;
    std::unique_ptr<Timer> CountdownTimer_;
    bool timeStart_ = false;
    QDateTime startMoment_; // the show's start to the second, in the device's time zone
};
