// The property-list codec against Python's plistlib, both ways, and what it refuses.
#include "Luvo/CommonTools/PropertyList.h"

#include <QDateTime>
#include <QProcess>
#include <QSize>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <random>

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

// The value through libplist's own tree and writer: the bytes the codec's writer must match.
plist_t libplistNode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::Bool: return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong: return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::ULongLong: {
        // The library writes an integer unsigned only when it read it so.
        const QByteArray xml =
            "<plist version=\"1.0\"><integer>" + QByteArray::number(value.toULongLong()) + "</integer></plist>";
        plist_t node = nullptr;
        plist_from_memory(xml.constData(), uint32_t(xml.size()), &node);
        return node;
    }
    case QMetaType::Double: return plist_new_real(value.toDouble());
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - 978307200000;
        const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return plist_new_date(int32_t(secs), int32_t((ms - secs * 1000) * 1000));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList())
            plist_array_append_item(array, libplistNode(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), libplistNode(it.value()));
        return dict;
    }
    default: ADD_FAILURE() << value.typeName(); return plist_new_bool(false);
    }
}

QByteArray libplistXml(const QVariant& value)
{
    plist_t root = libplistNode(value);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    const QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    plist_free(root);
    return bytes;
}

TEST(PropertyListTest, WrittenByteForByteAsLibplistWritesThem)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        QVariant value;
    } cases[] = {
        {"texts", QVariantList{"", "plain", QString::fromUtf8("中文：房间 [x_01good]"), "a<b>&c\"'\t\n\r",
                               "&amp;&&<<>>", QString::fromUtf8("emoji \xF0\x9F\x98\x80 end"),
                               QString(QChar(0xd800)) + "<lone" + QChar(0xdc00)}},
        {"numbers", QVariantList{0, -1, 42, std::numeric_limits<int>::min(), std::numeric_limits<qint64>::min(),
                                 std::numeric_limits<qint64>::max(), quint64(18446744073709551615ULL),
                                 quint64(9223372036854775808ULL), quint64(5)}},
        {"reals", QVariantList{0.0, -0.0, 1.5, -1.5, 0.1, 1e-7, 1e300, 5e-324, 1e16, 1e17, 1.7e12 - 10, 123456.9999996,
                               nan, -nan, inf, -inf}},
        {"booleans", QVariantList{true, false}},
        {"dates", QVariantList{utc(2026, 12, 14, 6, 30, 15), utc(2026, 12, 14, 6, 30, 15, 999),
                               utc(2000, 12, 30, 20, 13, 20, 500), utc(2000, 12, 31, 23, 59, 59, 1),
                               utc(1933, 1, 1, 0, 0, 0), utc(2068, 12, 31, 23, 59, 59, 999)}},
        {"empty containers", QVariantMap{{"a", QVariantList{}}, {"d", QVariantMap{}}, {"s", QStringList{}}}},
        {"keys", QVariantMap{{"", 1}, {"k&<>", "v"}, {QString::fromUtf8("键"), QVariantMap{{"inner", true}}}}},
        {"nesting", QVariantList{QVariantList{QVariantList{QVariantMap{{"x", QStringList{"p", "q&"}}}}}, 3}},
        {"a bare text", QString("top")},
        {"a bare number", 7},
    };
    for (const auto& c : cases) {
        const std::optional<QByteArray> ours = propertyListOfValue(c.value);
        ASSERT_TRUE(ours) << c.name;
        EXPECT_EQ(*ours, libplistXml(c.value)) << c.name;
    }

    // Cache-like rows with reals and times spread over their ranges, and keys beyond the ones kept.
    std::mt19937_64 random(7);
    QVariantList rows;
    for (int i = 0; i < 500; ++i) {
        const qint64 bits = qint64(random());
        double real = 0;
        std::memcpy(&real, &bits, sizeof real);
        rows.append(QVariantMap{
            {"msgType", int(random() % 7)},
            {"msgtime", double(random() % 2'000'000'000'000) / double(1 + random() % 1000)},
            {"bits", real},
            {"message", QString::fromUtf8("第%1条 <b>&</b>").arg(i)},
            {QStringLiteral("key%1").arg(i % 90), qint64(random())},
            {"when", QDateTime::fromSecsSinceEpoch(qint64(random() % 4'000'000'000) - 1'000'000'000, QTimeZone::utc())
                         .addMSecs(qint64(random() % 1000))}});
    }
    const std::optional<QByteArray> ours = propertyListOfValue(rows);
    ASSERT_TRUE(ours);
    EXPECT_EQ(*ours, libplistXml(rows));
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
