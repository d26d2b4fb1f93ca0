// A timer target that stands between a platform timer (or display link) and the object that wants
// the ticks. The timer keeps its JyTimer alive; the JyTimer holds the real receiver only weakly, so
// a screen that owns a repeating timer can go away without first stopping it: the timer then keeps
// firing into nothing until its owner invalidates it.
//
//   auto proxy = std::make_shared<JyTimer>(screen, JyTimer::action(&Screen::onTick), "tick");
//   ScheduledTimer timer(1000, true, {}, [proxy](ScheduledTimer& t) { proxy->timerCallBack(t); });
//
// LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats sets this up. Main thread only.
#pragma once

#include "Luvo/CommonTools/DisplayLink.h"
#include "Luvo/CommonTools/JyObject.h"
#include "Luvo/CommonTools/ScheduledTimer.h"

#include <QString>

#include <functional>
#include <type_traits>

class JyTimer : public JyObject {
public:
    // The receiver's operation, called with the receiver and the timer or link that ticked.
    using TimerAction = std::function<void(QObject& receiver, ScheduledTimer& timer)>;
    using DisplayLinkAction = DisplayLink::Action;

    // initWithTarget:andAction:andDebugString: (the receiver is `userData`, held weakly).
    JyTimer(QObject* target, TimerAction action, QString debugString);
    JyTimer(QObject* target, DisplayLinkAction action, QString debugString);

    // One tick: nothing when the receiver has gone or no operation is set for this kind of tick.
    void timerCallBack(ScheduledTimer& timer);
    // The same for a display link; also writes a diagnostic with strDebug after each call.
    void displayLinkCallBack(DisplayLink& link);

    const QString& strDebug() const { return strDebug_; }

    // The operation `method` of receivers of class R as an action. A receiver that is not an R
    // (after setUserData) is skipped.
    template <class R, class Sender>
    static std::function<void(QObject&, Sender&)> action(void (R::*method)(Sender&))
    {
        static_assert(std::is_base_of_v<QObject, R>, "timer receivers are QObjects");
        return [method](QObject& receiver, Sender& sender) {
            if (auto* typed = dynamic_cast<R*>(&receiver))
                (typed->*method)(sender);
        };
    }

private:
    TimerAction timerAction_;
    DisplayLinkAction displayLinkAction_;
    QString strDebug_;
};
