// The sun on the room's bottom bar: it fills second by second (a wedge of the full sun over the
// grey one) and, once full, asks the room to credit one sunshine on at most five ticks; a credit
// (the count rising by exactly one) bounces the count badge and starts the filling again. Tapping
// it gives sunshine to the host (the room's onSunShineBtn). Main thread only.
#pragma once

#include "Luvo/Common/JyControllers.h"

#include <QPainterPath>
#include <QPointer>

#include <memory>

class Label;
class Timer;
class RoomRedPackets;

class JySunShineBtn : public JyButton {
    Q_OBJECT
public:
    static constexpr qreal kSunSize = 20;
    static constexpr int kCreditTicks = 5;
    inline static const QString kBounceKey = QStringLiteral("SunNumberAnimation");

    JySunShineBtn(const QRectF& frame, RoomRedPackets* target);
    ~JySunShineBtn() override;

    int number() const { return number_; }
    void setNumber(int number);
    float percent() const { return percent_; }
    void setPercent(float percent);
    int interval() const { return interval_; }
    void setInterval(int interval);
    int maxNumber() const { return maxNumber_; }
    void setMaxNumber(int maxNumber) { maxNumber_ = maxNumber; }

    void onSunShineIncrease();
    void playAnimation();
    // The full sun's origin in `view`'s coordinates.
    QPointF sunPosition(const QWidget* view) const;
    void onApplicationResignActive();

    // What tests look at.
    int counter() const { return counter_; }
    bool isFilling() const { return timerSunShineIncrease_ != nullptr; }
    Label* lblNumber() const { return lblNumber_; }
    // The part of the full sun shown, in the sun's coordinates.
    QPainterPath maskPath() const { return maskPath_; }

private:
    // Whether the room's user is logged in (the red packets' context; false without one).
    bool userLogined() const;
    class SunView;
    void stopFilling();

    SunView* sun_ = nullptr;
    Label* lblNumber_ = nullptr;
    std::unique_ptr<Timer> timerSunShineIncrease_;
    QPointer<RoomRedPackets> redPackets_;
    bool observing_ = false;
    int counter_ = 0;
    float percent_ = 0;
    int number_ = -1;
    int interval_ = 0;
    int maxNumber_ = 0;
    QPainterPath maskPath_;
};
