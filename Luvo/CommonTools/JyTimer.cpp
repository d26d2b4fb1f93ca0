#include "Luvo/CommonTools/JyTimer.h"

#include "platform/diagnostics.h"

JyTimer::JyTimer(QObject* target, TimerAction action, QString debugString)
    : JyObject(target), timerAction_(std::move(action)), strDebug_(std::move(debugString))
{}

JyTimer::JyTimer(QObject* target, DisplayLinkAction action, QString debugString)
    : JyObject(target), displayLinkAction_(std::move(action)), strDebug_(std::move(debugString))
{}

void JyTimer::timerCallBack(ScheduledTimer& timer)
{
    QObject* receiver = userData();
    if (!receiver || !timerAction_)
        return;
    // The receiver may drop the timer, and with it this proxy, inside the call.
    const TimerAction action = timerAction_;
    action(*receiver, timer);
}

void JyTimer::displayLinkCallBack(DisplayLink& link)
{
    QObject* receiver = userData();
    if (!receiver || !displayLinkAction_)
        return;
    const DisplayLinkAction action = displayLinkAction_;
    const QString debug = strDebug_;
    action(*receiver, link);
    LUVO_LOG(debug);
}
