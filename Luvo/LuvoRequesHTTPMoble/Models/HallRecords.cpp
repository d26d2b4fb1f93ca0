#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"

#include "Luvo/LuvoRequesHTTPMoble/Models/DayTexts.h"

// startTime is in milliseconds; the day texts take seconds.

QString ActionInfo::startYear() const
{
    return DayTexts::formatYearString(startTime / 1000.0);
}

QString ActionInfo::startDate() const
{
    return DayTexts::formatDateString(startTime / 1000.0);
}

QString ActionInfo::startHourMinute() const
{
    return DayTexts::formatHourMinuteString(startTime / 1000.0);
}
