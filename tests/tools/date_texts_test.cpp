// Date, duration and count texts. The suite runs in Europe/Berlin (CET/CEST), so the
// daylight-saving changes of 31 March and 27 October 2024 fall inside the tables.
#include "tests/support/luvo_test.h"
#include "tests/tools/tools_test_support.h"

#include "Luvo/CommonTools/LuvoTools.h"

#include <QLocale>

#include <ctime>

namespace {

// Pins what a date text depends on: the zone, the virtual clock and the string table. A test sets
// now with setNow(), builds its date in the same zone and compares the finished text, so the day
// of the run does not matter.
class DateTextsTest : public VirtualClockTest {
protected:
    void SetUp() override
    {
        // CTest runs the suite with TZ=Europe/Berlin; the same when it is started by hand.
        if (qgetenv("TZ") != "Europe/Berlin") {
            // tzset() makes the C library reread TZ, which it may have cached already. It has to
            // happen before the test converts its first local time.
            qputenv("TZ", "Europe/Berlin");
            tzset();
        }
        VirtualClockTest::SetUp();
        resources_ =
            std::make_unique<ScopedResources>(QMap<QString, QByteArray>{{"Localizable.json", testStringTable()}});
    }
    void TearDown() override
    {
        resources_.reset();
        VirtualClockTest::TearDown();
    }
    static void setNow(const QString& local) { Clock::useVirtualTime(localMs(local)); }

    // Held by pointer so that the table can be installed after the base SetUp and removed before
    // the base TearDown.
    std::unique_ptr<ScopedResources> resources_;
};

struct DateCase {
    const char* now;
    const char* date;
    const char* expected;
};

TEST_F(DateTextsTest, StringFromDate)
{
    // 03:00:01 lies 8 h 59 min 59 s before noon, so hours are cut off, not rounded, and the row
    // stays under the nine-hour limit. 10 January 2023 is 360 days back and shows no year; 11
    // April 2023 is 400 days back and does. On 31 March midnight is 8.5 real hours before 09:30;
    // the wall clock would say 9.5 and choose the day word.
    const DateCase cases[] = {
        // Within 9 hours: the largest unit, with the direction word.
        {"2024-05-15 12:00", "2024-05-15 11:30", "30分钟前"},
        {"2024-05-15 12:00", "2024-05-15 11:59:55", "5秒前"},
        {"2024-05-15 12:00", "2024-05-15 12:00", "0秒前"},
        {"2024-05-15 12:00", "2024-05-15 14:00", "2小时后"},
        {"2024-05-15 12:00", "2024-05-15 03:00:01", "8小时前"},
        // 9 to 23 hours: the day word and the time.
        {"2024-05-15 20:00", "2024-05-15 10:00", "今天 10:00"},
        {"2024-05-15 06:00", "2024-05-14 20:00", "昨天 20:00"},
        {"2024-05-14 20:00", "2024-05-15 06:30", "明天 06:30"},
        // Whole days: only the neighbouring day of the month gets a word.
        {"2024-05-15 12:00", "2024-05-14 11:00", "昨天 11:00"},
        {"2024-05-15 12:00", "2024-05-16 13:00", "明天 13:00"},
        {"2024-05-25 12:00", "2024-05-05 08:00", "05-05 08:00"},
        // Across month ends the day numbers are not neighbours.
        {"2024-06-01 12:00", "2024-05-31 11:00", "05-31 11:00"},
        {"2024-05-31 12:00", "2024-06-01 13:00", "06-01 13:00"},
        {"2024-03-01 00:30", "2024-02-29 23:00", "1小时前"},
        // Years: no month unit, so days pile up until a whole year has passed.
        {"2024-01-05 12:00", "2023-01-10 12:00", "01-10 12:00"},
        {"2024-05-15 12:00", "2023-04-11 12:00", "23-04-11"},
        {"2024-05-15 12:00", "2025-06-19 12:00", "25-06-19"},
        // Clocks went forward at 02:00 on 31 March: elapsed time counts, not the wall clock.
        {"2024-03-31 05:00", "2024-03-31 01:00", "3小时前"},
        {"2024-03-31 09:30", "2024-03-31 00:00", "8小时前"},
        // Back at 03:00 on 27 October: a calendar day of 25 hours.
        {"2024-10-27 12:00", "2024-10-26 12:00", "昨天 12:00"},
        {"2024-10-27 11:30", "2024-10-26 12:00", "昨天 12:00"},
    };
    for (const auto& c : cases) {
        setNow(QString::fromLatin1(c.now));
        EXPECT_EQ(LuvoTools::stringFromDate(localTime(QString::fromLatin1(c.date))), QString::fromUtf8(c.expected))
            << "now " << c.now << ", date " << c.date;
    }
}

TEST_F(DateTextsTest, StringWithTimeInterval)
{
    struct Case {
        const char* date;
        // 20 December 2023 stands below with both values: false prints the year, true drops it and
        // adds angle brackets. A date of the current year keeps its plain form under true.
        bool hideLastYear;
        const char* expected;
    };
    const Case cases[] = {
        {"2024-05-15 12:30", false, "刚刚"}, // the future counts as now
        {"2024-05-15 12:00", false, "刚刚"},           {"2024-05-15 11:59:55", false, "5秒前"},
        {"2024-05-15 11:15", false, "45分钟前"},       {"2024-05-15 00:00", false, "12小时前"},
        {"2024-05-14 23:59", false, "昨天"},           {"2024-05-14 00:00", false, "昨天"},
        {"2024-05-13 23:59", false, "05月13日"},       {"2024-01-01 00:00", true, "01月01日"},
        {"2023-12-20 08:00", false, "2023年12月20日"}, {"2023-12-20 08:00", true, "<12月20日>"},
    };
    // With now at noon, midnight is 12 hours back and still counted in hours, while 23:59 the
    // evening before is already yesterday. Yesterday reaches back to its own midnight, 36 hours
    // ago, so calendar days decide, not spans of 24 hours.
    setNow(QStringLiteral("2024-05-15 12:00"));
    for (const auto& c : cases) {
        EXPECT_EQ(LuvoTools::stringWithTimeIntervalWithHideLastYear(localSeconds(QString::fromLatin1(c.date)),
                                                                    c.hideLastYear),
                  QString::fromUtf8(c.expected))
            << c.date;
    }
}

TEST_F(DateTextsTest, CalendarDayTexts)
{
    struct Case {
        const char* date;
        const char* dateString;
        const char* yearDate;
        // For today the day word falls away but the separating space stays, hence the leading
        // blank in " 09:05".
        const char* yearDateHourMinute;
        // Has a word for yesterday but none for tomorrow, and leaves out the year even for 30
        // December 2023.
        const char* fromTimeStamp;
    };
    const Case cases[] = {
        {"2024-01-01 09:05", "今天", "今天", " 09:05", "09:05"},
        {"2024-01-01 23:59", "今天", "今天", " 23:59", "23:59"},
        {"2024-01-02 00:00", "明天", "明天", "明天 00:00", "01-02 00:00"},
        {"2024-01-03 00:00", "01月03日", "01月03日", "01月03日 00:00", "01-03 00:00"},
        {"2023-12-31 18:30", "昨天", "昨天", "昨天 18:30", "昨天 18:30"},
        {"2023-12-30 18:30", "12月30日", "2023年 12月30日", "2023年 12月30日 18:30", "12-30 18:30"},
    };
    // New Year's Day puts yesterday into the previous year: the word wins over the year there, and
    // only 30 December brings "2023年" into the year forms.
    setNow(QStringLiteral("2024-01-01 10:00"));
    for (const auto& c : cases) {
        const double seconds = localSeconds(QString::fromLatin1(c.date));
        EXPECT_EQ(LuvoTools::formatDateString(seconds), QString::fromUtf8(c.dateString)) << c.date;
        EXPECT_EQ(LuvoTools::formatYearDate(seconds), QString::fromUtf8(c.yearDate)) << c.date;
        EXPECT_EQ(LuvoTools::formatYearDateHourMinute(seconds), QString::fromUtf8(c.yearDateHourMinute)) << c.date;
        EXPECT_EQ(LuvoTools::stringFromTimeStamp(seconds), QString::fromUtf8(c.fromTimeStamp)) << c.date;
    }
    EXPECT_EQ(LuvoTools::formatHourMinuteString(localSeconds(QStringLiteral("2023-12-30 07:04"))), "07:04");
    EXPECT_EQ(LuvoTools::formatYearString(localSeconds(QStringLiteral("2023-12-31 23:59"))), "2023");
    EXPECT_EQ(LuvoTools::getTimeStamp(localTime(QStringLiteral("2024-03-09 23:30"))), "20240309");
    // Month and day are padded to two digits but the year is not, so the year 987 gives seven
    // characters.
    EXPECT_EQ(LuvoTools::getTimeStamp(localTime(QStringLiteral("0987-11-05 10:00"))), "9871105");
}

TEST_F(DateTextsTest, DurationsAndCounts)
{
    // The minute part starts only above 60. There is no hour part and no padding: 3725 is 62 * 60
    // + 5, written 62'5".
    const std::pair<int, const char*> durations[] = {{0, "0\""},    {59, "59\""},    {60, "60\""},
                                                     {61, "1'1\""}, {600, "10'0\""}, {3725, "62'5\""}};
    for (const auto& [seconds, expected] : durations)
        EXPECT_EQ(LuvoTools::getDurationString(seconds), QString::fromLatin1(expected)) << seconds;

    // The leading unit is unpadded, the later ones have two digits, and hours appear from 3600 on:
    // 36061 = 10 * 3600 + 60 + 1.
    const std::pair<int, const char*> clocks[] = {
        {0, "0:00"}, {61, "1:01"}, {3599, "59:59"}, {3600, "1:00:00"}, {36061, "10:01:01"}};
    for (const auto& [seconds, expected] : clocks)
        EXPECT_EQ(LuvoTools::formatDurationString(seconds), QString::fromLatin1(expected)) << seconds;

    // From 10000 on the count is divided by 10000 and rounded to two decimals, so 99999 becomes
    // 9.9999 and then 10.00.
    const std::pair<int, const char*> counts[] = {{0, "0"},          {9999, "9999"},     {10000, "1.00万"},
                                                  {12345, "1.23万"}, {99999, "10.00万"}, {2147483647, "214748.36万"}};
    for (const auto& [count, expected] : counts)
        EXPECT_EQ(LuvoTools::getCountString(count), QString::fromUtf8(expected)) << count;
}

TEST_F(DateTextsTest, DecimalStyleGroupsByTheUserLocale)
{
    // A default-constructed QLocale copies the process-wide default, which is put back at the end.
    // The checks are EXPECTs, so a failure does not return early and leave the German locale to
    // later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(LuvoTools::formatDecimalStyleNumber(0), "0");
    EXPECT_EQ(LuvoTools::formatDecimalStyleNumber(1234567), "1,234,567");
    EXPECT_EQ(LuvoTools::formatDecimalStyleNumber(-9876543210), "-9,876,543,210");
    EXPECT_EQ(LuvoTools::formatDecimalStyleNumber(std::numeric_limits<qint64>::max()), "9,223,372,036,854,775,807");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(LuvoTools::formatDecimalStyleNumber(1234567), "1.234.567");
    QLocale::setDefault(previous);
}

} // namespace
