// Milliseconds since 1970 from a double, as a server or a file gives them: any value becomes a
// moment a date can hold (NaN is 1970; values past about 273,000 years either way are held there),
// so a converted time is never an out-of-range cast.
//
//   QDateTime::fromMSecsSinceEpoch(epochMs(record.publishedTime))
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>

inline qint64 epochMs(double ms)
{
    constexpr double kLimit = 8.64e15; // 10^8 days, the widest range dates are usually given
    if (std::isnan(ms))
        return 0;
    return qint64(std::clamp(ms, -kLimit, kLimit));
}
