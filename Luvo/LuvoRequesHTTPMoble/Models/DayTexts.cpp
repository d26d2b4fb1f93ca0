#include "Luvo/LuvoRequesHTTPMoble/Models/DayTexts.h"

#include "platform/clock.h"
#include "platform/epoch_time.h"
#include "platform/string_table.h"

#include <QDateTime>

#include <cmath>
#include <initializer_list>

namespace {

constexpr double kDaySeconds = 86400.0;

QDateTime localTimeOf(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs(std::floor(seconds * 1000.0)), Qt::LocalTime);
}

// Fills the "%d" and "%02d" placeholders of a string-table format in order. Only these two are
// understood, so a translated text can never make us read arguments that are not there.
QString fillIntegers(const QString& format, std::initializer_list<int> values)
{
    QString result;
    auto next = values.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QStringView rest = QStringView(format).mid(i);
        if (next != values.end() && rest.startsWith(u"%02d")) {
            result += QStringLiteral("%1").arg(*next++, 2, 10, QLatin1Char('0'));
            i += 3;
        } else if (next != values.end() && rest.startsWith(u"%d")) {
            result += QString::number(*next++);
            i += 1;
        } else {
            result += format[i];
        }
    }
    return result;
}

} // namespace

namespace DayTexts {

QString formatYearString(double seconds)
{
    return QString::number(localTimeOf(seconds).date().year());
}

QString formatDateString(double seconds)
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::now(), Qt::LocalTime).date();
    const double midnight = double(QDateTime(today, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch()) / 1000.0;
    if (seconds >= midnight && seconds < midnight + kDaySeconds)
        return localizedString(QStringLiteral("Today"));
    if (seconds >= midnight + kDaySeconds && seconds < midnight + 2 * kDaySeconds)
        return localizedString(QStringLiteral("Tomorrow"));
    if (seconds >= midnight - kDaySeconds && seconds < midnight)
        return localizedString(QStringLiteral("Yestoday"));
    const QDate date = localTimeOf(seconds).date();
    return fillIntegers(localizedString(QStringLiteral("%02dMonth%02dDay")), {date.month(), date.day()});
}

QString formatHourMinuteString(double seconds)
{
    const QTime time = localTimeOf(seconds).time();
    return QString::asprintf("%02d:%02d", time.hour(), time.minute());
}

} // namespace DayTexts
