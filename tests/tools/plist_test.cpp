// The property-list codec against Python's plistlib, both ways, and what it refuses.
#include "Luvo/CommonTools/PropertyList.h"

#include <QDateTime>
#include <QProcess>
#include <QSize>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Runs a Python program with `input` on its standard input; its standard output, or a null array
// when it failed.
QByteArray python(const char* program, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(program)});
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30'000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

TEST(PropertyListTest, WrittenValuesReadBackInPython)
{
    const QVariantMap value{
        {"text", QString::fromUtf8("中文 <b>&amp;</b>")},
        {"count", 42},
        {"negative", qint64(-7)},
        {"huge", quint64(18446744073709551615ULL)},
        {"ratio", 1.25},
        {"yes", true},
        {"no", false},
        {"when", utc(2026, 12, 14, 6, 30, 15)},
        {"list", QVariantList{1, "two", QVariantList{-3.5, false}}},
        {"nested", QVariantMap{{"inner", QVariantMap{{"empty", QVariantList{}}}}}},
        {"none", QVariantMap{}},
    };
    const std::optional<QByteArray> xml = propertyListOfValue(value);
    ASSERT_TRUE(xml);
    const QByteArray seen = python(R"(
import datetime, json, plistlib, sys
value = plistlib.loads(sys.stdin.buffer.read())
print(json.dumps(value, sort_keys=True, ensure_ascii=False, default=lambda d: d.isoformat()))
)",
                                   *xml);
    EXPECT_EQ(QString::fromUtf8(seen).trimmed(),
              QString::fromUtf8(R"({"count": 42, "huge": 18446744073709551615, "list": [1, "two", [-3.5, false]], )"
                                R"("negative": -7, "nested": {"inner": {"empty": []}}, "no": false, "none": {}, )"
                                R"("ratio": 1.25, "text": "中文 <b>&amp;</b>", "when": "2026-12-14T06:30:15", )"
                                R"("yes": true})"));
}

TEST(PropertyListTest, PythonsListsReadAsValues)
{
    const QByteArray xml = python(R"(
import datetime, plistlib, sys
sys.stdout.buffer.write(plistlib.dumps({
    "text": "a < b & \"c\" 中文",
    "count": 7, "negative": -9223372036854775808, "huge": 2**64 - 1,
    "ratio": 0.1, "yes": True, "no": False,
    "when": datetime.datetime(1999, 12, 31, 23, 59, 58),
    "rows": [{"id": 1, "tags": ["x", "y"]}, {"id": 2, "tags": []}],
}))
)");
    ASSERT_FALSE(xml.isEmpty());
    const std::optional<QVariant> value = valueOfPropertyList(xml);
    ASSERT_TRUE(value);
    const QVariantMap map = value->toMap();
    EXPECT_EQ(map.value("text").toString(), QString::fromUtf8("a < b & \"c\" 中文"));
    EXPECT_EQ(map.value("count"), QVariant(qint64(7)));
    EXPECT_EQ(map.value("negative"), QVariant(std::numeric_limits<qint64>::min()));
    EXPECT_EQ(map.value("huge"), QVariant(quint64(18446744073709551615ULL)));
    EXPECT_EQ(map.value("ratio").toDouble(), 0.1);
    EXPECT_EQ(map.value("yes"), QVariant(true));
    EXPECT_EQ(map.value("no"), QVariant(false));
    EXPECT_EQ(map.value("when").toDateTime(), utc(1999, 12, 31, 23, 59, 58));
    const QVariantList rows = map.value("rows").toList();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("tags").toList(), (QVariantList{"x", "y"}));
    EXPECT_EQ(rows[1].toMap().value("id"), QVariant(qint64(2)));
    // And back out again, unchanged.
    const std::optional<QByteArray> again = propertyListOfValue(*value);
    ASSERT_TRUE(again);
    EXPECT_EQ(valueOfPropertyList(*again), value);
}

QByteArray nested(int depth)
{
    return "<plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) + "<true/>" +
           QByteArray("</array>").repeated(depth) + "</plist>";
}

TEST(PropertyListTest, Refusals)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } unread[] = {
        {"binary list", QByteArray("bplist00\x08", 9)},
        {"a NUL byte", QByteArray("<plist version=\"1.0\"><string>a") + '\0' + "b</string></plist>"},
        {"raw bytes", "<plist version=\"1.0\"><data>AAE=</data></plist>"},
        {"raw bytes inside",
         "<plist version=\"1.0\"><dict><key>k</key><array><data>AAE=</data></array></dict></plist>"},
        {"too deep", nested(kMaxPropertyListDepth + 2)},
        {"not a list", "hello"},
        {"empty", ""},
    };
    for (const auto& r : unread)
        EXPECT_FALSE(valueOfPropertyList(r.bytes)) << r.name;
    EXPECT_TRUE(valueOfPropertyList(nested(kMaxPropertyListDepth)));

    QVariant deep = QVariantList{};
    for (int i = 0; i < kMaxPropertyListDepth + 1; ++i)
        deep = QVariantList{deep};
    const struct {
        const char* name;
        QVariant value;
    } unwritten[] = {
        {"no kind", QVariant(QSize(1, 2))},
        {"nothing", QVariant()},
        {"a NUL in a text", QVariant(QString("a") + QChar(0) + "b")},
        {"a NUL in a key", QVariantMap{{QString("k") + QChar(0), 1}}},
        {"a date out of range", utc(1900, 1, 1, 0, 0, 0)},
        {"a kindless item", QVariantList{1, QVariant(QSize())}},
        {"too deep", deep},
    };
    for (const auto& r : unwritten)
        EXPECT_FALSE(propertyListOfValue(r.value)) << r.name;
}

} // namespace
