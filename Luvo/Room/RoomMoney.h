#pragma once
// The balance a room frame's "leftMoney" carries. It is 64-bit: a fortune above 2^31 coins is
// kept, not cut to the 32-bit limit; out-of-range values clamp, a value that is not a number is 0.
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

#include <QVariantMap>

#include <cmath>
#include <limits>

inline qint64 frameLeftMoney(const QVariantMap& frame)
{
    const double left = jsonDouble(frame.value(QStringLiteral("leftMoney")));
    if (!std::isfinite(left))
        return 0;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    const double whole = std::trunc(left);
    return whole >= double(kMax) ? kMax : whole <= double(kMin) ? kMin : qint64(whole);
}
