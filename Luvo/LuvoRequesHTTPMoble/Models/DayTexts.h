// Calendar texts of a moment, given in seconds since 1970, in the device's time zone. The words
// come from the string table ("Today", "Tomorrow", "Yestoday", "%02dMonth%02dDay").
#pragma once

#include <QString>

namespace DayTexts {

// The year, "%d".
QString formatYearString(double seconds);
// "Today", "Tomorrow" or "Yestoday" for the three days around the clock's now (each day counted
// as 86400 s from local midnight today); otherwise month and day through "%02dMonth%02dDay".
QString formatDateString(double seconds);
// Hour and minute, "%02d:%02d".
QString formatHourMinuteString(double seconds);

} // namespace DayTexts
