// The rules the records carry: VIP and gift-star tests, updateProps, the lucky number, the QQ VIP
// end, the red packet time-out, gift URLs, the carrier record's persisting setters, the
// forecast's day texts and the packaged city list.
#include "tests/models/model_test_support.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/bundle.h"
#include "platform/string_table.h"
#include "tests/support/luvo_test.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

using RecordRules = VirtualClockTest;

namespace {

std::shared_ptr<MeInfo> meFrom(const char* json)
{
    auto me = std::make_shared<MeInfo>();
    setJSONObjectValue(QString::fromUtf8(json), *me);
    return me;
}

} // namespace

// Holding 100001 makes a user both VIP and super VIP, 100002 VIP alone. An id sent as the text
// "100001" counts too. In the last row 100003 is neither, 100002 stands under another key, and the
// bare 7 is no object, so nothing matches.
TEST(UserRecords, VipTestsReadPropIds)
{
    struct Case {
        const char* reply;
        bool vip;
        bool superVip;
    };
    const Case cases[] = {
        {"{}", false, false},
        {R"({"props":[]})", false, false},
        {R"({"props":[{"propId":100002}]})", true, false},
        {R"({"props":[{"propId":100001}]})", true, true},
        {R"({"props":[{"propId":5},{"propId":"100001"}]})", true, true},
        {R"({"props":[{"propId":100003},{"other":100002},7]})", false, false},
    };
    for (const Case& c : cases) {
        const auto me = meFrom(c.reply);
        EXPECT_EQ(me->isVip(), c.vip) << c.reply;
        EXPECT_EQ(me->isSuperVip(), c.superVip) << c.reply;
    }
}

// A prop the user already has is not added twice: with 100002 present, kPropIdVip leaves the count
// at 1. Holding VIP does not stand in for super VIP, so the last row grows from two entries to
// three.
TEST(UserRecords, UpdatePropsAddsAPropOnce)
{
    struct Case {
        const char* reply;
        int propId;
        int expectedCount;
        bool vip;
        bool superVip;
    };
    const Case cases[] = {
        {"{}", kPropIdVip, 1, true, false},
        {R"({"props":[]})", kPropIdSuperVip, 1, true, true},
        {R"({"props":[{"propId":100002}]})", kPropIdVip, 1, true, false},
        {R"({"props":[{"propId":7},{"propId":100002}]})", kPropIdSuperVip, 3, true, true},
    };
    for (const Case& c : cases) {
        const auto me = meFrom(c.reply);
        // A copy taken before the call; QVariantList is copy-on-write, so a change to me->props
        // does not reach it.
        const QVariantList before = me->props;
        me->updateProps(c.propId);
        EXPECT_EQ(me->props.size(), c.expectedCount) << c.reply;
        EXPECT_EQ(me->props.mid(0, before.size()), before) << c.reply; // existing entries kept
        EXPECT_EQ(me->isVip(), c.vip) << c.reply;
        EXPECT_EQ(me->isSuperVip(), c.superVip) << c.reply;
    }
    // What updateProps adds is an ordinary JSON entry: the writer can carry it.
    const auto me = meFrom("{}");
    me->updateProps(kPropIdVip);
    EXPECT_EQ(parseIndependently(me->getJSONString()).toMap().value("props"), JSONValue(R"([{"propId":100002}])"));
}

TEST(UserRecords, BindPhoneActorAndHandBuiltRecords)
{
    MeInfo me;
    EXPECT_FALSE(me.isBindPhone());
    // An empty number counts as no phone, just like a nil one.
    me.phoneNum = QStringLiteral("");
    EXPECT_FALSE(me.isBindPhone());
    me.phoneNum = QStringLiteral("13800138000");
    EXPECT_TRUE(me.isBindPhone());

    UserInfo user; // filled by hand, as from a room message
    user.userId = 12;
    user.nickname = QStringLiteral("n");
    EXPECT_FALSE(user.isActor());
    EXPECT_EQ(user.richLevel, 0);
    EXPECT_TRUE(user.portrait_path_128.isNull());
    EXPECT_TRUE(user.userMedal.isEmpty());
    EXPECT_EQ(user.validId(), nullptr);
    user.actorTag = 1;
    EXPECT_TRUE(user.isActor());

    const MeInfo loggedOut; // what logout installs
    EXPECT_EQ(loggedOut.userId, 0);
    EXPECT_TRUE(loggedOut.token.isNull());
    EXPECT_EQ(loggedOut.money, 0);
}

// The mapping stores the reply's raw object for validId; the getter turns it into a LuckyIdInfo
// and hands out that same one again later. A raw value that is no object gives null, and
// setValidId replaces whatever was there, with null clearing it.
TEST(UserRecords, ValidIdBecomesOneRecord)
{
    UserInfo user;
    setJSONObjectValue(QStringLiteral(R"({"validId":{"id":8888,"idType":1}})"), user);
    const auto first = user.validId();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 8888);
    EXPECT_EQ(first->idType, 1);
    EXPECT_EQ(user.validId(), first); // the same record on every read

    UserInfo odd; // a value that is no object is no lucky number
    setJSONObjectValue(QStringLiteral(R"({"validId":0})"), odd);
    EXPECT_EQ(odd.validId(), nullptr);

    auto mine = std::make_shared<LuckyIdInfo>();
    odd.setValidId(mine);
    EXPECT_EQ(odd.validId(), mine);
    odd.setValidId(nullptr);
    EXPECT_EQ(odd.validId(), nullptr);
}

TEST_F(RecordRules, QQVipEndsAtItsEndTime)
{
    UserInfo user;
    // The clock counts milliseconds, qqVipExpireTime seconds. Dividing by 1000.0 keeps the
    // fraction, so advancing 1000 ms below lands on the end time itself.
    const double nowSeconds = double(now()) / 1000.0;
    EXPECT_FALSE(user.isValidQQVip()); // 0
    user.qqVipExpireTime = nowSeconds + 1;
    EXPECT_TRUE(user.isValidQQVip());
    advance(1000);
    EXPECT_FALSE(user.isValidQQVip()); // strictly before the end only
}

// Unlike the props of MeInfo, propList holds bare ids: 100001 or its text counts, an object with a
// propId does not. A gift star needs a medal object whose type is 1, as number or text; the bare 1
// in the last row is skipped.
TEST(RoomRecords, AudienceVipAndGiftStar)
{
    struct Case {
        const char* reply;
        bool vip;
        bool superVip;
        bool giftStar;
    };
    const Case cases[] = {
        {"{}", false, false, false},
        {R"({"propList":[],"medal":[]})", false, false, false},
        {R"({"propList":[100002],"medal":[{"type":2}]})", true, false, false},
        {R"({"propList":[100001],"medal":[{"type":3},{"type":1}]})", true, true, true},
        {R"({"propList":[1,"100001"],"medal":[{"type":"1"}]})", true, true, true},
        {R"({"propList":[{"propId":100001}],"medal":[1]})", false, false, false},
    };
    for (const Case& c : cases) {
        AudienceInfo member;
        setJSONObjectValue(QString::fromUtf8(c.reply), member);
        EXPECT_EQ(member.isVip(), c.vip) << c.reply;
        EXPECT_EQ(member.isSuperVip(), c.superVip) << c.reply;
        EXPECT_EQ(member.isGiftStar(), c.giftStar) << c.reply;
    }
}

TEST_F(RecordRules, RedPacketDisablesItselfOnceAfterThirtySeconds)
{
    struct Step {
        qint64 advanceMs;
        bool autoDisable;
        bool tabed;
        int eState;
    };
    // The steps add up to ages of 0, 29.9, 30.0 and 35.0 seconds. At 30.0 the packet reports
    // autoDisable and moves eState to 2; the next call reports false again, so a caller polling it
    // acts once.
    const Step untapped[] = {
        {0, false, true, 0},
        {29'900, false, true, 0},
        {100, true, false, 2}, // 30.0 s
        {5'000, false, false, 2},
    };
    RedPaperInfo packet;
    EXPECT_EQ(packet.eState, 0);
    EXPECT_FALSE(packet.bTabbed);
    for (const Step& step : untapped) {
        advance(step.advanceMs);
        // Both outputs start as the opposite of what the first step expects, so a call that left
        // them unwritten would fail.
        bool autoDisable = true, tabed = false;
        packet.autoDisableTabed(autoDisable, tabed);
        SCOPED_TRACE(now());
        EXPECT_EQ(autoDisable, step.autoDisable);
        EXPECT_EQ(tabed, step.tabed);
        EXPECT_EQ(packet.eState, step.eState);
    }

    RedPaperInfo tapped;
    tapped.bTabbed = true;
    // The clock adds these up, so the ages are 0, 30 and 90 seconds. A tapped packet does not time
    // out: eState stays 0 well past the limit, and tabed is false from the start.
    for (qint64 age : {0, 30'000, 60'000}) {
        advance(age);
        bool autoDisable = true, tabed = true;
        tapped.autoDisableTabed(autoDisable, tabed);
        EXPECT_FALSE(autoDisable);
        EXPECT_FALSE(tabed);
        EXPECT_EQ(tapped.eState, 0);
    }

    RedPaperInfo grabbedByServer; // old but not new any more: nothing to disable
    advance(30'000);
    // With eState at 1 the time-out must not overwrite it with 2, even though the 30 seconds have
    // passed.
    grabbedByServer.eState = 1;
    bool autoDisable = true, tabed = true;
    grabbedByServer.autoDisableTabed(autoDisable, tabed);
    EXPECT_FALSE(autoDisable);
    EXPECT_FALSE(tabed);
    EXPECT_EQ(grabbedByServer.eState, 1);
}

// The join is plain text: prefix, id, suffix. An id of 0 or -3 gets no special treatment and gives
// a URL as well.
TEST(GiftRecords, ResourceUrlsJoinPrefixIdAndSuffix)
{
    GiftResInfo res;
    setJSONObjectValue(QStringLiteral(R"({
        "iphoneIcon_preURL":"http://cdn/i/","iphoneIcon_sufURL":".png",
        "iphoneSmallIcon_preURL":"http://cdn/s/","iphoneSmallIcon_sufURL":"_s.png",
        "iphoneGif_preURL":"http://cdn/g/","iphoneGif_sufURL":".gif",
        "iphoneZip_preURL":"http://cdn/z/","iphoneZip_sufURL":".zip"})"),
                       res);
    struct Case {
        int giftId;
        const char* icon;
        const char* small;
        const char* gif;
        const char* zip;
    };
    const Case cases[] = {
        {12, "http://cdn/i/12.png", "http://cdn/s/12_s.png", "http://cdn/g/12.gif", "http://cdn/z/12.zip"},
        {0, "http://cdn/i/0.png", "http://cdn/s/0_s.png", "http://cdn/g/0.gif", "http://cdn/z/0.zip"},
        {-3, "http://cdn/i/-3.png", "http://cdn/s/-3_s.png", "http://cdn/g/-3.gif", "http://cdn/z/-3.zip"},
    };
    for (const Case& c : cases) {
        GiftInfo gift;
        gift.giftId = c.giftId;
        // A URL already in the gift is replaced, not kept.
        gift.iphoneIcon = QStringLiteral("stale");
        res.setGiftResUrl(gift);
        EXPECT_EQ(gift.iphoneIcon, c.icon);
        EXPECT_EQ(gift.iphoneSmallIcon, c.small);
        EXPECT_EQ(gift.iphoneGif, c.gif);
        EXPECT_EQ(gift.iphoneZip, c.zip);
    }
}

TEST(GiftRecords, CarrierStateAndNumberPersist)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    UnicomOrderInfo info;

    // setState writes state 1 to both the record and the user defaults, but kStateNoNumber, which
    // is 4, stays in the record, so the stored state remains 1.
    info.setState(1);
    EXPECT_EQ(info.State(), 1);
    EXPECT_EQ(defaults.objectForKey("UnicomState"), QVariant::fromValue(qint64(1)));
    info.setState(UnicomOrderInfo::kStateNoNumber); // changes the record only
    EXPECT_EQ(info.State(), 4);
    EXPECT_EQ(defaults.integerForKey("UnicomState"), 1);

    // The number is personal data: it goes to the secret store, never the user defaults.
    SecretStore& secrets = SecretStore::shared();
    info.setUsermob(QStringLiteral("18600000000"));
    EXPECT_EQ(info.usermob(), "18600000000");
    EXPECT_EQ(secrets.stringForKey("UnicomMob"), "18600000000");
    EXPECT_FALSE(defaults.objectForKey("UnicomMob").isValid());
    // A nil and an empty number are both ignored; otherwise either would wipe the number already
    // stored.
    info.setUsermob(QString());
    info.setUsermob(QStringLiteral(""));
    EXPECT_EQ(info.usermob(), "18600000000");
    EXPECT_EQ(secrets.stringForKey("UnicomMob"), "18600000000");

    // The mapping goes through the same setters; a JSON null never reaches them.
    setJSONObjectValue(QStringLiteral(R"({"State":2,"usermob":null,"is3G":true})"), info);
    EXPECT_EQ(defaults.integerForKey("UnicomState"), 2);
    EXPECT_EQ(info.usermob(), "18600000000");
    EXPECT_TRUE(info.is3G);

    // Both survive a restart.
    UserDefaults::resetStandardUserDefaults();
    SecretStore::resetShared();
    // Both stores are asked for anew after the reset instead of through the references above, so
    // the values must come from what was saved.
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("UnicomState"), 2);
    EXPECT_EQ(SecretStore::shared().stringForKey("UnicomMob"), "18600000000");
    QFile saved(UserDefaults::standardUserDefaults().filePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Searches the raw file, so the number would be found under whatever key it was stored.
    EXPECT_FALSE(saved.readAll().contains("18600000000"));
}

// The suite runs with TZ=Asia/Shanghai (UTC+8, no daylight saving).
TEST_F(RecordRules, ForecastDayTextsInTheDeviceTimeZone)
{
    // The expected days and hours hold for UTC+8, so a wrong zone stops the test here instead of
    // failing row by row.
    ASSERT_EQ(QDateTime::fromMSecsSinceEpoch(0).offsetFromUtc(), 8 * 3600) << "TZ not applied";
    // Now: 2024-03-05 10:00 local.
    const QDateTime nowLocal(QDate(2024, 3, 5), QTime(10, 0), Qt::LocalTime);
    Clock::useVirtualTime(nowLocal.toMSecsSinceEpoch());
    // startTime is a double of milliseconds since 1970, so the local day and time are converted to
    // that form.
    const auto at = [](QDate day, QTime time) {
        return double(QDateTime(day, time, Qt::LocalTime).toMSecsSinceEpoch());
    };
    const QString monthDay = localizedString("%02dMonth%02dDay");
    const auto fill = [&](int month, int day) { // whatever the translation, two %02d in order
        QString text = monthDay;
        // Each round replaces the first "%02d" left, four characters long, so the month goes in
        // before the day: 3 and 7 become 03 and 07.
        for (int value : {month, day})
            text.replace(text.indexOf("%02d"), 4, QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')));
        return text;
    };
    struct Case {
        double startTime;
        QString year;
        QString date;
        QString hourMinute;
    };
    // What counts is the calendar day, not the distance in hours. With now at 5 March 10:00, 6
    // March 09:05 is less than 24 hours ahead and already Tomorrow, while 3 March 23:59 is one
    // minute too early for Yestoday and shows its date. For a day in another year startDate still
    // gives month and day alone; the year comes from startYear.
    const Case cases[] = {
        {at({2024, 3, 5}, {0, 0}), "2024", localizedString("Today"), "00:00"},
        {at({2024, 3, 5}, {23, 59, 59}), "2024", localizedString("Today"), "23:59"},
        {at({2024, 3, 6}, {9, 5}), "2024", localizedString("Tomorrow"), "09:05"},
        {at({2024, 3, 4}, {21, 30}), "2024", localizedString("Yestoday"), "21:30"},
        {at({2024, 3, 7}, {0, 0}), "2024", fill(3, 7), "00:00"},
        {at({2024, 3, 3}, {23, 59}), "2024", fill(3, 3), "23:59"},
        {at({2023, 12, 31}, {8, 1}), "2023", fill(12, 31), "08:01"},
        {0.0, "1970", fill(1, 1), "08:00"}, // the first moment of 1970, seen from UTC+8
    };
    for (const Case& c : cases) {
        ActionInfo action;
        action.startTime = c.startTime;
        SCOPED_TRACE(QString::number(c.startTime, 'f', 0).toStdString());
        EXPECT_EQ(action.startYear(), c.year);
        EXPECT_EQ(action.startDate(), c.date);
        EXPECT_EQ(action.startHourMinute(), c.hourMinute);
    }
}

TEST(HallRecords, PackagedCityListIsATreeOfProvincesAndCities)
{
    const QString path = Bundle::pathForResource("city", "json");
    ASSERT_FALSE(path.isNull());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QVariantList entries = JSONValue(QString::fromUtf8(file.readAll())).toList();
    ASSERT_FALSE(entries.isEmpty());

    // All entries are read before any parent is looked up, so a city may stand ahead of its
    // province in the file. A parentId of 0 marks a province.
    QSet<int> provinces;
    QSet<int> ids;
    std::vector<std::shared_ptr<CityInfo>> cities;
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        auto city = std::make_shared<CityInfo>(); // filled by hand, as the city screen does
        // The mapping would not fill these two, as id and parent_id differ from the field names
        // cityId and parentId.
        city->cityId = jsonInt(map.value("id"));
        city->parentId = jsonInt(map.value("parent_id"));
        city->name = map.value("name").toString();
        EXPECT_GT(city->cityId, 0);
        EXPECT_FALSE(city->name.isEmpty()) << city->cityId;
        EXPECT_FALSE(ids.contains(city->cityId)) << "duplicate id " << city->cityId;
        ids.insert(city->cityId);
        if (city->parentId == 0)
            provinces.insert(city->cityId);
        cities.push_back(city);
    }
    // Ties the test to the packaged data: changing the set of provinces in the file means changing
    // this number.
    EXPECT_EQ(provinces.size(), 34);
    for (const auto& city : cities) {
        // A parent other than 0 has to be a province, which limits the tree to two levels; a city
        // under a city would fail here.
        if (city->parentId != 0) {
            EXPECT_TRUE(provinces.contains(city->parentId)) << city->cityId;
        }
    }
    for (int province : provinces) { // every province has at least one city to pick
        EXPECT_TRUE(std::any_of(cities.begin(), cities.end(), [&](const auto& c) { return c->parentId == province; }))
            << province;
    }
}
