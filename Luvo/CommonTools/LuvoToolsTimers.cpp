// Timers and display links.
#include "Luvo/CommonTools/LuvoTools.h"

#include <QDebug>

#include <cmath>

namespace {

// The text holds the class name and the address in hexadecimal. Null has its own text because the
// class name is read through the pointer.
QString describe(const QObject* object)
{
    if (!object)
        return QStringLiteral("(null)");
    return QStringLiteral("<%1: %2>")
        .arg(QString::fromLatin1(object->metaObject()->className()))
        .arg(quintptr(object), 0, 16);
}

QString describe(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("(null)");
    QString text;
    // The temporary QDebug ends with this statement, which flushes its output into text before the
    // return.
    QDebug(&text).noquote() << value;
    return text;
}

} // namespace

std::unique_ptr<ScheduledTimer> LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats(
    double seconds, QObject* target, JyTimer::TimerAction action, const QVariant& userInfo, bool repeats)
{
    // The action has no name in C++; the diagnostics name the receiver's class instead.
    const QString debug =
        QString::asprintf("timeInterval = %f, target = %s, action = %s, userInfo = %s, repeats = %d", seconds,
                          qUtf8Printable(describe(target)), target ? target->metaObject()->className() : "(null)",
                          qUtf8Printable(describe(userInfo)), repeats ? 1 : 0);
    // The timer keeps the proxy alive; the proxy holds the target weakly.
    auto proxy = std::make_shared<JyTimer>(target, std::move(action), debug);
    // Seconds become rounded milliseconds: 0.25 gives 250. Zero, negative, infinite and NaN
    // intervals give 0, and the cap of 1e12 seconds keeps the product within what llround can
    // return.
    const qint64 intervalMs =
        std::isfinite(seconds) && seconds > 0 ? std::llround(std::min(seconds, 1e12) * 1000.0) : 0;
    // The caller owns the timer and must keep the result, as dropping it destroys the timer. The
    // callback's copy of the proxy lets the proxy outlive this function.
    return std::make_unique<ScheduledTimer>(intervalMs, repeats, userInfo,
                                            [proxy](ScheduledTimer& timer) { proxy->timerCallBack(timer); });
}

std::unique_ptr<DisplayLink> LuvoTools::startDisplayLinkFrameIntervalTargetAction(int frameInterval, QObject* target,
                                                                                  DisplayLink::Action action)
{
    // Ownership passes to the caller here too, so the link lasts only as long as the returned
    // pointer.
    return std::make_unique<DisplayLink>(frameInterval, target, std::move(action));
}
