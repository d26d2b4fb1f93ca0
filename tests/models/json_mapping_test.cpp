// The generic operations: JSONValue, the writer (read back by an independent parser),
// setJSONObjectValue on texts, replaceNSNull and the single-value readers.
#include "tests/models/model_test_support.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/HttpResponseResult.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <limits>

namespace {

// Compares by key set, so the order of the written fields does not matter. A text that did not
// parse gives an empty set, and every expected key then counts as missing.
QSet<QString> keysOf(const QVariant& object)
{
    const QStringList keys = object.toMap().keys();
    return QSet<QString>(keys.begin(), keys.end());
}

QSet<QString> setOf(std::initializer_list<const char*> names)
{
    QSet<QString> result;
    for (const char* name : names)
        result.insert(QString::fromLatin1(name));
    return result;
}

} // namespace

// A bare scalar such as 5 or null is valid JSON, yet JSONValue answers it with an invalid
// QVariant, just as it does a broken or empty text. A valid result here is a list or a map.
TEST(JSONValue, GivesContainersOnlyForObjectAndArrayTexts)
{
    struct Case {
        const char* text;
        int expectedType; // QMetaType id, or UnknownType for nothing
    };
    const Case cases[] = {
        {"[]", QMetaType::QVariantList},
        {"{}", QMetaType::QVariantMap},
        {" {\"a\": [1, {\"b\": null}]} ", QMetaType::QVariantMap},
        {"{", QMetaType::UnknownType},
        {"5", QMetaType::UnknownType},
        {"null", QMetaType::UnknownType},
        {"\"text\"", QMetaType::UnknownType},
        {"", QMetaType::UnknownType},
        {"not json", QMetaType::UnknownType},
        {"[1,]", QMetaType::UnknownType},
    };
    for (const Case& c : cases) {
        const QVariant value = JSONValue(QString::fromUtf8(c.text));
        EXPECT_EQ(value.typeId(), c.expectedType) << c.text;
    }
    EXPECT_TRUE(JSONValue("[]").toList().isEmpty());
    EXPECT_TRUE(JSONValue(QString()).isNull());
}

TEST(JSONValue, KeepsLargeIntegersExactAndNullsAsNull)
{
    // The value 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so
    // it survives only if integers are read as integers. min is the lowest qint64, the very edge
    // of the range.
    const QVariantMap map =
        JSONValue(R"({"big":9007199254740993,"min":-9223372036854775808,"n":null,"f":1.5})").toMap();
    EXPECT_EQ(map.value("big").toLongLong(), 9007199254740993LL);
    EXPECT_EQ(map.value("min").toLongLong(), std::numeric_limits<qint64>::min());
    EXPECT_TRUE(isJSONNull(map.value("n")));
    EXPECT_EQ(map.value("f").toDouble(), 1.5);
}

// TagCode starts at 3 so that any write would show. The first text is an array whose element has a
// TagCode of 7; the mapping must not reach into it, since only an object at the top level counts.
TEST(SetJSONObjectValue, TextThatIsNoObjectLeavesTheObjectUntouched)
{
    for (const char* text : {R"([{"TagCode":7}])", "{", "", "12"}) {
        HttpResponseResult result;
        result.TagCode = 3;
        setJSONObjectValue(QString::fromUtf8(text), result);
        EXPECT_EQ(result.TagCode, 3) << text;
    }
    // The same call with a real object does write, so the loop above passes because of its texts
    // and not because the mapping does nothing.
    HttpResponseResult result;
    setJSONObjectValue(QStringLiteral(R"({"TagCode":30001005})"), result);
    EXPECT_EQ(result.TagCode, kTagCodeTokenInvalid);
}

TEST(SetJSONObjectValue, ReachesEveryLevelThroughABaseReference)
{
    auto me = std::make_shared<MeInfo>();
    LuvoObject& base = *me;
    setJSONObjectValue(QStringLiteral(R"({"userId":5,"roomId":6,"fansCount":7,"token":"t"})"), base);
    EXPECT_EQ(me->userId, 5);
    EXPECT_EQ(me->roomId, 6);
    EXPECT_EQ(me->fansCount, 7);
    EXPECT_EQ(me->token, "t");
}

// setObjectFromClass handles the fields one class declares itself. With UserRoomInfo it takes
// roomId and leaves userId at 0, since another class of the chain declares that one.
// setObjectFromAllClass then starts at UserDetailInfo and climbs, which adds userId; token stays
// nil because neither call covers the class that declares it.
TEST(SetObjectFromClass, FillsOnlyTheFieldsOfTheClassGiven)
{
    MeInfo me;
    const QVariantMap dic = JSONValue(R"({"userId":5,"roomId":6,"token":"t"})").toMap();
    setObjectFromClass(dic, me, &UserRoomInfo::staticMetaObject);
    EXPECT_EQ(me.roomId, 6);
    EXPECT_EQ(me.userId, 0);
    EXPECT_TRUE(me.token.isNull());

    setObjectFromAllClass(dic, me, &UserDetailInfo::staticMetaObject); // from there up
    EXPECT_EQ(me.userId, 5);
    EXPECT_TRUE(me.token.isNull());

    GiftInfo gift; // a class that is not the object's: nothing happens
    setObjectFromClass(dic, gift, &UserInfo::staticMetaObject);
    EXPECT_EQ(gift.giftId, 0);
}

// ---- The writer, read back by json-parser -----------------------------------------------------

TEST(GetJSONString, LeavesNilTextsOutAndWritesZeros)
{
    HttpLoginResult login;
    // The text mixes a quote, a backslash, a slash, a newline, a control character and two
    // non-ASCII letters, so reading it back unchanged shows that the writer escapes what JSON
    // requires.
    login.nickname = QStringLiteral("a\"b\\c/\n\u00e9\u4e2d\x01");
    const QVariant parsed = parseIndependently(login.getJSONString());
    ASSERT_TRUE(parsed.isValid()) << login.getJSONString().toStdString();
    EXPECT_EQ(keysOf(parsed), setOf({"TagCode", "userId", "nickname"})); // token is nil
    EXPECT_EQ(parsed.toMap().value("userId"), QVariant::fromValue(0LL));
    EXPECT_EQ(parsed.toMap().value("nickname").toString(), login.nickname);

    login.token = QStringLiteral(""); // empty, not nil: written
    EXPECT_TRUE(keysOf(parseIndependently(login.getJSONString())).contains("token"));
}

TEST(GetJSONString, ClassUnderTheRootWritesOnlyItsOwnFields)
{
    LuckyIdInfo lucky;
    lucky.id = 8888;
    const QVariant parsed = parseIndependently(lucky.getJSONString());
    EXPECT_EQ(keysOf(parsed), setOf({"id", "leftTime", "idType", "isLight"}));
    EXPECT_EQ(parsed.toMap().value("id"), QVariant::fromValue(8888LL));
}

TEST(GetJSONString, WritesTheWholeClassChain)
{
    AudienceInfo member;
    member.userId = 9;
    member.nickname = QStringLiteral("n");
    member.onLive = true;
    member.propList = {100001, 5};
    const QVariant parsed = parseIndependently(member.getJSONString());
    // Every number, boolean and list of both levels; only the texts that hold something.
    EXPECT_EQ(keysOf(parsed), setOf({"userId", "nickname", "city", "actorLevel", "richLevel", "gender", "actorTag",
                                     "qqVipExpireTime", "userMedal", "liveType", "icon", "roomMode", "isMys", "mysType",
                                     "propList", "platform", "identity", "medal", "onLive"}));
    const QVariantMap map = parsed.toMap();
    EXPECT_EQ(map.value("onLive"), QVariant::fromValue(1LL)); // a boolean as a number
    EXPECT_EQ(map.value("propList"), QVariant(QVariantList{QVariant::fromValue(100001LL), QVariant::fromValue(5LL)}));
}

TEST(GetJSONString, KeepsNumbersExact)
{
    MeInfo me;
    me.money = 9007199254740993LL; // 2^53 + 1: lost if it ever passed through a double
    me.earnTotal = std::numeric_limits<qint64>::min();
    // A whole number of 13 digits held as a double; printing with the usual six significant digits
    // would cut it to 1.7e+12.
    me.livestarttime = 1700000000123.0;
    const QVariantMap map = parseIndependently(me.getJSONString()).toMap();
    EXPECT_EQ(map.value("money"), QVariant::fromValue(9007199254740993LL));
    EXPECT_EQ(map.value("earnTotal"), QVariant::fromValue(std::numeric_limits<qint64>::min()));
    EXPECT_EQ(map.value("livestarttime").toDouble(), 1700000000123.0);

    RankInfo rank;
    // Widened to double, 0.1f is about 0.10000000149, so the exact comparison with 0.1 holds only
    // if the number is printed with float precision.
    rank.giftScore = 0.1f; // written by its own shortest text
    EXPECT_EQ(parseIndependently(rank.getJSONString()).toMap().value("giftScore").toDouble(), 0.1);
}

TEST(GetJSONString, RemovesTheRootProtocolNames)
{
    // description is a field with a value, yet it is dropped because the root protocol uses that
    // name. Checking photoName as well rules out a failed write, which would also leave
    // description missing.
    PhotoInfo photo;
    photo.description = QStringLiteral("seaside");
    photo.photoName = QStringLiteral("p");
    const QSet<QString> keys = keysOf(parseIndependently(photo.getJSONString()));
    EXPECT_FALSE(keys.contains("description"));
    EXPECT_TRUE(keys.contains("photoName"));
}

// The writer is all or nothing: one field it cannot carry makes the whole text null instead of
// being left out. The cases are a record, an image, a record inside a list, which means containers
// are looked into, and a NaN, for which JSON has no number.
TEST(GetJSONString, IsNullWhenAFieldHoldsWhatJSONCannotCarry)
{
    SeatInfo seat;
    EXPECT_FALSE(seat.getJSONString().isNull()); // an empty record field is nil: left out
    EXPECT_FALSE(keysOf(parseIndependently(seat.getJSONString())).contains("seatUserInfo"));
    seat.seatUserInfo = std::make_shared<UserInfo>();
    EXPECT_TRUE(seat.getJSONString().isNull());

    UserNewsInfo news;
    news.thumb = QImage(2, 2, QImage::Format_RGB32);
    EXPECT_TRUE(news.getJSONString().isNull());

    UserDetailInfo detail;
    detail.photoList.append(recordVariant(std::make_shared<PhotoInfo>()));
    EXPECT_TRUE(detail.getJSONString().isNull());

    ActionInfo action;
    action.startTime = std::nan("");
    EXPECT_TRUE(action.getJSONString().isNull());
}

TEST(SetDic, NilFieldRemovesAnExistingKey)
{
    HttpLoginResult login;
    // token is nil in the record, so the stale entry has to go; merely skipping nil fields would
    // leave the old value standing. The key "other" belongs to no field and must survive.
    QVariantMap dic{{"token", "stale"}, {"other", 1}};
    login.setDicFromClass(dic, &HttpLoginResult::staticMetaObject);
    EXPECT_FALSE(dic.contains("token"));
    EXPECT_TRUE(dic.contains("other"));
    EXPECT_FALSE(dic.contains("TagCode")); // the ancestor's fields need setDicFromAllClass
    login.setDicFromAllClass(dic, login.metaObject());
    EXPECT_TRUE(dic.contains("TagCode"));
}

// ---- replaceNSNull and the value readers ------------------------------------------------------

TEST(ReplaceNSNull, DropsNullsAtEveryDepth)
{
    // Traced: "a" goes together with its key, the list "b" loses its two nulls, the inner object
    // loses "c" and keeps "d", and [null] becomes an empty list that stays in place.
    const QVariant value = JSONValue(R"({"a":null,"b":[1,null,{"c":null,"d":2},null,[null]],"e":"x"})");
    const QVariant expected = JSONValue(R"({"b":[1,{"d":2},[]],"e":"x"})");
    EXPECT_EQ(replaceNSNull(value), expected);
    EXPECT_EQ(replaceNSNull(QVariant(7)), QVariant(7));
    EXPECT_FALSE(replaceNSNull(QVariant()).isValid());
}

TEST(JsonValueReaders, ReadNumbersAndTextsLikeTheMapping)
{
    struct Case {
        QVariant value;
        int asInt;
        qint64 asInt64;
        double asDouble;
        // Texts have a boolean rule of their own: "Yes" and "true" are true though they read as 0,
        // and ".5" is false though as a double it reads as 0.5.
        bool asBool;
    };
    const qint64 i64max = std::numeric_limits<qint64>::max();
    const int imax = std::numeric_limits<int>::max();
    const int imin = std::numeric_limits<int>::min();
    // Texts are read from the front as far as they make a number, so "12abc" is 12. The integer
    // readers stop at the point: "1.5e3x" is 1 for them but 1500 as a double. Values out of range
    // clamp, so "99999999999" gives the highest int yet fits a qint64. Doubles are cut toward
    // zero, -3.9 to -3.
    const Case cases[] = {
        {QVariant("12abc"), 12, 12, 12.0, true},
        {QVariant("  -7 "), -7, -7, -7.0, true},
        {QVariant("+3"), 3, 3, 3.0, true},
        {QVariant("abc"), 0, 0, 0.0, false},
        {QVariant(""), 0, 0, 0.0, false},
        {QVariant("1.5e3x"), 1, 1, 1500.0, true},
        {QVariant("1e"), 1, 1, 1.0, true},
        {QVariant(".5"), 0, 0, 0.5, false},
        {QVariant("0070"), 70, 70, 70.0, true},
        {QVariant("Yes"), 0, 0, 0.0, true},
        {QVariant("true"), 0, 0, 0.0, true},
        {QVariant("no"), 0, 0, 0.0, false},
        {QVariant("99999999999"), imax, 99999999999LL, 99999999999.0, true},
        {QVariant("-99999999999999999999"), imin, std::numeric_limits<qint64>::min(), -1e20, true},
        {QVariant::fromValue(3.9), 3, 3, 3.9, true},
        {QVariant::fromValue(-3.9), -3, -3, -3.9, true},
        {QVariant::fromValue(1e30), imax, i64max, 1e30, true},
        {QVariant::fromValue(3000000000LL), imax, 3000000000LL, 3e9, true},
        {QVariant::fromValue(true), 1, 1, 1.0, true},
        {QVariant::fromValue(false), 0, 0, 0.0, false},
        {jsonNull(), 0, 0, 0.0, false},
        {QVariant(QVariantList{1}), 0, 0, 0.0, false},
        {QVariant(), 0, 0, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.value));
        EXPECT_EQ(jsonInt(c.value), c.asInt);
        EXPECT_EQ(jsonInt64(c.value), c.asInt64);
        EXPECT_DOUBLE_EQ(jsonDouble(c.value), c.asDouble);
        EXPECT_EQ(jsonBool(c.value), c.asBool);
    }
}

// The cast goes by the record's runtime class: a MeInfo is also a UserInfo, so both casts give the
// same shared record, while GiftInfo gives null. A plain map is not turned into a record here;
// recordsOf does that.
TEST(RecordVariant, CastsOnlyToTheRecordsClassOrItsBases)
{
    auto me = std::make_shared<MeInfo>();
    const QVariant held = recordVariant(me);
    EXPECT_EQ(recordCast<MeInfo>(held), me);
    EXPECT_EQ(recordCast<UserInfo>(held), me);
    EXPECT_EQ(recordCast<GiftInfo>(held), nullptr);
    EXPECT_EQ(recordCast<UserInfo>(QVariant(QVariantMap{{"userId", 1}})), nullptr);
}

TEST(RecordsOf, FillsObjectsKeepsItsOwnRecordsAndSkipsTheRest)
{
    auto kept = std::make_shared<UserRoomInfo>();
    kept->userId = 2;
    const QVariantList entries = {
        QVariantMap{{"userId", 1}, {"nickname", "one"}, {"roomId", 10}},
        recordVariant(kept),                         // a record of a subclass: taken as it is
        recordVariant(std::make_shared<GiftInfo>()), // a record of another class: skipped
        7,
        QString("text"),
        jsonNull(),
        QVariantList{QVariantMap{{"userId", 3}}},
    };
    // Two of the seven entries qualify: the map becomes a new UserInfo and the kept record is
    // passed on as the same pointer. The nested list is not searched, so userId 3 does not turn
    // up.
    const QList<std::shared_ptr<UserInfo>> users = recordsOf<UserInfo>(entries);
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(users[0]->userId, 1);
    EXPECT_EQ(users[0]->nickname, "one");
    EXPECT_EQ(users[1], kept);
    EXPECT_TRUE(recordsOf<UserInfo>({}).isEmpty());
}
