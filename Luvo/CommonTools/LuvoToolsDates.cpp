// Texts of dates, times, durations and counts.
#include "Luvo/CommonTools/LuvoTools.h"

#include "Luvo/CommonTools/LocalizedFormat.h"

#include "Luvo/LuvoRequesHTTPMoble/Models/DayTexts.h"
#include "platform/clock.h"
#include "platform/epoch_time.h"
#include "platform/string_table.h"
#include "platform/text_key.h"

#include <QLocale>

#include <cmath>

using luvo_tools_detail::localizedFormat;

namespace {

constexpr double kDaySeconds = 86400.0;

QDateTime localTimeOf(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs(std::floor(seconds * 1000.0)), Qt::LocalTime);
}

QDateTime localNow()
{
    return QDateTime::fromMSecsSinceEpoch(Clock::now(), Qt::LocalTime);
}

double nowSeconds()
{
    return double(Clock::now()) / 1000.0;
}

// Local midnight of today, in seconds since 1970. The other day boundaries are fixed steps of
// 86400 s from it.
double midnightToday()
{
    const QDateTime midnight(localNow().date(), QTime(0, 0), Qt::LocalTime);
    return double(midnight.toMSecsSinceEpoch()) / 1000.0;
}

// The difference from `from` to `to` (from <= to) in calendar units, each as large as it can be
// before the next smaller one: whole years, then whole days (calendar days, so a day across a
// daylight-saving change is 23 or 25 hours long), then the elapsed hours, minutes and seconds.
struct CalendarDifference {
    qint64 years = 0;
    qint64 days = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
};

CalendarDifference calendarDifference(const QDateTime& from, const QDateTime& to, bool countYears)
{
    CalendarDifference difference;
    QDateTime cursor = from;
    if (countYears) {
        int years = to.date().year() - from.date().year();
        while (years > 0 && from.addYears(years) > to)
            --years;
        difference.years = years;
        cursor = from.addYears(years);
    }
    qint64 days = cursor.date().daysTo(to.date());
    while (days > 0 && cursor.addDays(days) > to)
        --days;
    difference.days = days;
    cursor = cursor.addDays(days);
    const qint64 rest = std::max<qint64>(cursor.msecsTo(to), 0) / 1000;
    difference.hours = rest / 3600;
    difference.minutes = rest % 3600 / 60;
    difference.seconds = rest % 60;
    return difference;
}

// "%d%@%@": the largest non-zero unit of hours, minutes and seconds (seconds when all are 0),
// followed by its word and the direction word.
QString elapsedText(const CalendarDifference& difference, const QString& suffix)
{
    qint64 number = difference.seconds;
    const char* unit = textKey("seconds");
    if (difference.hours != 0) {
        number = difference.hours;
        unit = textKey("hours");
    } else if (difference.minutes != 0) {
        number = difference.minutes;
        unit = textKey("minutes");
    }
    return QString::number(number) + localizedString(QString::fromLatin1(unit)) + suffix;
}

// "%@ %02d:%02d" of a day word and the time of day.
QString dayWordWithTime(const char* key, const QDateTime& time)
{
    return QString::asprintf("%s %02d:%02d", qUtf8Printable(localizedString(QString::fromLatin1(key))),
                             time.time().hour(), time.time().minute());
}

QString dateTimeText(const QDateTime& time)
{
    return localizedFormat("date time",
                           {time.date().month(), time.date().day(), time.time().hour(), time.time().minute()});
}

QString monthDayText(const QDateTime& time)
{
    return localizedFormat("%02dMonth%02dDay", {time.date().month(), time.date().day()});
}

QString yearText(const QDateTime& time)
{
    return localizedFormat("%d年", {time.date().year()});
}

} // namespace

QString LuvoTools::stringFromDate(const QDateTime& date)
{
    const QDateTime now = localNow();
    const QDateTime moment = date.toLocalTime();
    const bool later = moment > now;
    const QString suffix = localizedString(later ? QStringLiteral("later") : QStringLiteral("ago"));
    const CalendarDifference difference =
        later ? calendarDifference(now, moment, true) : calendarDifference(moment, now, true);

    if (difference.years != 0) {
        return QString::asprintf("%02d-%02d-%02d", moment.date().year() % 100, moment.date().month(),
                                 moment.date().day());
    }
    if (difference.days != 0) {
        const int day = moment.date().day();
        const int today = now.date().day();
        if (later && day == today + 1)
            return dayWordWithTime("Tomorrow", moment);
        if (!later && day + 1 == today)
            return dayWordWithTime("Yestoday", moment);
        return dateTimeText(moment);
    }
    if (difference.hours < 9)
        return elapsedText(difference, suffix);
    if (moment.date().day() == now.date().day())
        return dayWordWithTime("Today", moment);
    return dayWordWithTime(later ? "Tomorrow" : "Yestoday", moment);
}

QString LuvoTools::stringWithTimeIntervalWithHideLastYear(double seconds, bool hideLastYear)
{
    const double now = nowSeconds();
    if (seconds > now)
        seconds = now;
    const QDateTime moment = localTimeOf(seconds);
    if (moment.date().year() == localNow().date().year()) {
        const double midnight = midnightToday();
        if (seconds >= midnight && seconds < midnight + kDaySeconds) {
            const CalendarDifference difference = calendarDifference(moment, localNow(), false);
            if (difference.hours == 0 && difference.minutes == 0 && difference.seconds == 0)
                return localizedString(QStringLiteral("Just"));
            return elapsedText(difference, localizedString(QStringLiteral("ago")));
        }
        if (seconds >= midnight - kDaySeconds && seconds < midnight)
            return localizedString(QStringLiteral("Yestoday"));
        return monthDayText(moment);
    }
    if (hideLastYear)
        return localizedFormat("%@", {formatDateString(seconds)});
    return localizedFormat("%@年%@", {formatYearString(seconds), formatDateString(seconds)});
}

QString LuvoTools::formatDateString(double seconds)
{
    return DayTexts::formatDateString(seconds);
}

QString LuvoTools::formatYearDate(double seconds)
{
    const double midnight = midnightToday();
    if (seconds >= midnight - kDaySeconds && seconds < midnight + 2 * kDaySeconds)
        return formatDateString(seconds);
    const QDateTime moment = localTimeOf(seconds);
    if (moment.date().year() == localNow().date().year())
        return monthDayText(moment);
    return yearText(moment) + u' ' + monthDayText(moment);
}

QString LuvoTools::formatYearDateHourMinute(double seconds)
{
    const QDateTime moment = localTimeOf(seconds);
    const QString timeOfDay = QString::asprintf(" %02d:%02d", moment.time().hour(), moment.time().minute());
    const double midnight = midnightToday();
    if (seconds >= midnight && seconds < midnight + kDaySeconds)
        return timeOfDay;
    if (seconds >= midnight + kDaySeconds && seconds < midnight + 2 * kDaySeconds)
        return localizedString(QStringLiteral("Tomorrow")) + timeOfDay;
    if (seconds >= midnight - kDaySeconds && seconds < midnight)
        return localizedString(QStringLiteral("Yestoday")) + timeOfDay;
    if (moment.date().year() == localNow().date().year())
        return monthDayText(moment) + timeOfDay;
    return yearText(moment) + u' ' + monthDayText(moment) + timeOfDay;
}

QString LuvoTools::formatHourMinuteString(double seconds)
{
    return DayTexts::formatHourMinuteString(seconds);
}

QString LuvoTools::formatYearString(double seconds)
{
    return DayTexts::formatYearString(seconds);
}

QString LuvoTools::stringFromTimeStamp(double seconds)
{
    const QDateTime moment = localTimeOf(seconds);
    const double midnight = midnightToday();
    if (seconds >= midnight && seconds < midnight + kDaySeconds)
        return QString::asprintf("%02d:%02d", moment.time().hour(), moment.time().minute());
    if (seconds >= midnight - kDaySeconds && seconds < midnight)
        return dayWordWithTime("Yestoday", moment);
    return dateTimeText(moment);
}

QString LuvoTools::getTimeStamp(const QDateTime& date)
{
    const QDate day = date.toLocalTime().date();
    return QString::asprintf("%d%02d%02d", day.year(), day.month(), day.day());
}

QString LuvoTools::getDurationString(int seconds)
{
    if (seconds <= 60)
        return QString::number(seconds) + u'"';
    return QString::number(seconds / 60) + u'\'' + QString::number(seconds % 60) + u'"';
}

QString LuvoTools::formatDurationString(int seconds)
{
    if (seconds >= 3600)
        return QString::asprintf("%d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return QString::asprintf("%d:%02d", seconds / 60, seconds % 60);
}

QString LuvoTools::getCountString(int count)
{
    if (count < 10000)
        return QString::number(count);
    // Single precision on purpose: 12345 reads 1.23, as the counts have always been shown.
    const float tenThousands = float(count) / 10000.0f;
    return localizedFormat("%.2fwan", {double(tenThousands)});
}

QString LuvoTools::formatDecimalStyleNumber(qint64 number)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(number);
}
