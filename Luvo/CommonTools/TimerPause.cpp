#include "Luvo/CommonTools/TimerPause.h"

#include <QHash>

#include <cmath>

namespace {

QHash<const Timer*, QVariantMap>& store()
{
    static QHash<const Timer*, QVariantMap> records;
    return records;
}

bool isPaused(const Timer& timer)
{
    const auto& records = store();
    const auto found = records.constFind(&timer);
    return found != records.cend() && found->value(QLatin1String(TimerPause::kIsPausedKey)).toBool();
}

} // namespace

namespace TimerPause {

QVariantMap& pauseDictionary(const Timer& timer)
{
    return store()[&timer];
}

void pause(Timer& timer)
{
    if (!timer.isValid() || isPaused(timer))
        return;
    QVariantMap& record = pauseDictionary(timer);
    const double remaining = double(timer.fireDate() - Clock::now()) / 1000.0;
    record.insert(QLatin1String(kRemainingTimeIntervalKey), remaining);
    timer.setFireDate(Timer::kDistantFuture);
    record.insert(QLatin1String(kIsPausedKey), true);
}

void resume(Timer& timer)
{
    if (!timer.isValid() || !isPaused(timer))
        return;
    QVariantMap& record = pauseDictionary(timer);
    const double remainingMs = record.value(QLatin1String(kRemainingTimeIntervalKey)).toDouble() * 1000.0;
    const qint64 now = Clock::now();
    // A timer that was already waiting for the distant future when paused goes on waiting.
    if (!(remainingMs < double(Timer::kDistantFuture - now)))
        timer.setFireDate(Timer::kDistantFuture);
    else
        timer.setFireDate(now + std::llround(remainingMs));
    record.insert(QLatin1String(kIsPausedKey), false);
}

void clear(const Timer& timer)
{
    // Only this timer's record: other timers paused at this moment must still be resumable.
    store().remove(&timer);
}

int recordCount()
{
    return int(store().size());
}

} // namespace TimerPause
