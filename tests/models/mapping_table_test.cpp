// One mapping table per family of records: each row fills a record that already holds some
// values ("preset") from a reply, then checks fields by name. The rows cover numeric text, null,
// a missing key, unknown keys, values above 2^31 and nested lists.
#include "tests/models/model_test_support.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/HttpResponseResult.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "tests/support/luvo_test.h"

#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// One row of a table: make builds a fresh record, preset and then reply are mapped onto it, and
// expected lists the fields to check. The type of an expected QVariant counts as well as its
// value, so each is built with the helper that matches the field's C++ type.
struct MappingRow {
    const char* what;
    std::function<LuvoObjectPtr()> make;
    const char* preset; // mapped first: the values a missing key or a null must keep
    const char* reply;
    std::vector<std::pair<const char*, QVariant>> expected;
};

// The lambda returns its std::shared_ptr<T> as a LuvoObjectPtr, which lets one table hold records
// of different classes.
template <class T>
std::function<LuvoObjectPtr()> make()
{
    return [] { return std::make_shared<T>(); };
}

QVariant i32(int v)
{
    return QVariant::fromValue(v);
}
QVariant i64(qint64 v)
{
    return QVariant::fromValue(v);
}
QVariant dbl(double v)
{
    return QVariant::fromValue(v);
}
// For float fields; the values used, such as 12.25, are exact in binary, so comparing for equality
// works.
QVariant flt(float v)
{
    return QVariant::fromValue(v);
}
QVariant boolean(bool v)
{
    return QVariant::fromValue(v);
}
QVariant text(const char* v)
{
    return QVariant::fromValue(QString::fromUtf8(v));
}
// Serves for lists and objects, since JSONValue gives nothing for a bare scalar. List fields hold
// the parsed JSON as it came, so nested objects are expected as maps and not as records.
QVariant json(const char* v)
{
    return JSONValue(QString::fromUtf8(v));
}

// Preset and reply go through the same mapping onto the same record, so a field that a null or a
// missing key leaves alone shows its preset value and not just a default.
void runTable(const std::vector<MappingRow>& rows)
{
    for (const MappingRow& row : rows) {
        SCOPED_TRACE(row.what);
        LuvoObjectPtr record = row.make();
        setJSONObjectValue(QString::fromUtf8(row.preset), *record);
        setJSONObjectValue(QString::fromUtf8(row.reply), *record);
        for (const auto& [name, expected] : row.expected) {
            // A misspelled field name does not slip through: fieldOf answers with a text naming
            // the missing field, which matches no expected value.
            const QVariant actual = fieldOf(*record, name);
            // QVariant equality converts between number types, so int 5 equals qint64 5; the types
            // need a check of their own.
            EXPECT_EQ(actual.metaType(), expected.metaType()) << name;
            EXPECT_EQ(actual, expected) << name << ": " << ::testing::PrintToString(actual) << " expected "
                                        << ::testing::PrintToString(expected);
        }
    }
}

} // namespace

// Time-dependent rules are not involved here, but the records read the platform clock.
using MappingTable = VirtualClockTest;

// In the first row the userId "5abc" reads as 5 and the null nickname keeps "old", while token,
// city and richMax are missing from the reply and keep their presets. An actorLevel of 3000000000
// lies above the int range and clamps to kIntMax, a richLevel of -3000000000 to kIntMin; gender
// 1.9 is cut to 1. The number sent as phoneNum becomes its digits as text.
TEST_F(MappingTable, UserRecords)
{
    // A value of the wrong kind leaves the field as it was: a list does not replace the nickname,
    // nor an object the photoList or fansCount. An object sent for lastNews leaves that record
    // pointer null, whereas validId keeps the raw object, which UserInfo turns into a record when
    // asked.
    runTable({
        {"MeInfo fills all four levels from one object",
         make<MeInfo>(),
         R"({"nickname":"old","token":"t0","city":7,"richMax":11})",
         R"({"userId":"5abc","nickname":null,"money":9007199254740993,"earnTotal":"4294967296",
             "actorLevel":3000000000,"richLevel":-3000000000,"gender":1.9,"roomId":"77",
             "livestarttime":1700000000123,"qqVipExpireTime":"1.5e9x","phoneNum":13800138000,
             "props":[{"propId":100001},[1,[2,null]]],"unknownKey":{"x":1},"onLive":1})",
         {{"userId", i32(5)},
          {"nickname", text("old")},
          {"token", text("t0")},
          {"city", i32(7)},
          {"richMax", i64(11)},
          {"money", i64(9007199254740993LL)},
          {"earnTotal", i64(4294967296LL)},
          {"actorLevel", i32(kIntMax)},
          {"richLevel", i32(kIntMin)},
          {"gender", i32(1)},
          {"roomId", i32(77)},
          {"livestarttime", dbl(1700000000123.0)},
          {"qqVipExpireTime", dbl(1.5e9)},
          {"phoneNum", text("13800138000")},
          {"props", json(R"([{"propId":100001},[1,[2,null]]])")}}},
        {"a lucky number arrives as a raw object",
         make<UserInfo>(),
         "{}",
         R"({"validId":{"id":8888,"idType":1},"userMedal":[{"medalId":1,"medalPrice":[]}]})",
         {{"validId", json(R"({"id":8888,"idType":1})")}, {"userMedal", json(R"([{"medalId":1,"medalPrice":[]}])")}}},
        {"fields of another kind keep their values",
         make<UserDetailInfo>(),
         R"({"nickname":"keep","photoList":[1],"fansCount":4})",
         R"({"nickname":["x"],"photoList":{"a":1},"fansCount":{"n":1},"lastNews":{"newsId":1}})",
         {{"nickname", text("keep")},
          {"photoList", json("[1]")},
          {"fansCount", i32(4)},
          {"lastNews", QVariant::fromValue(std::shared_ptr<UserNewsInfo>())}}},
        {"the lucky number record",
         make<LuckyIdInfo>(),
         R"({"isLight":1})",
         R"({"id":"123456","leftTime":"86400.5","idType":true,"isLight":null})",
         {{"id", i32(123456)}, {"leftTime", dbl(86400.5)}, {"idType", i32(1)}, {"isLight", i32(1)}}},
    });
}

// Numbers sent for text fields become text, so redPaperId 123456789012 keeps digits that an int
// could not hold. eState is null in the reply and has no preset, so it stays at 0.
TEST_F(MappingTable, RoomRecords)
{
    // Object values for posterUrl and ticketInfo leave the pointers null, so whoever needs them
    // must build the records from the reply. Lists such as medal and addressList come through
    // unconverted, and the "100002" in propList is still a text. A price of 2147483648 is one
    // above the int range and clamps.
    runTable({
        {"audience member over the user chain",
         make<AudienceInfo>(),
         R"({"identity":2})",
         R"({"userId":3000000000,"nickname":12,"propList":[100001,"100002"],"platform":"3",
             "onLive":"1","medal":[{"type":1},{"type":[2]}],"identity":null,"vip":1})",
         {{"userId", i32(kIntMax)},
          {"nickname", text("12")},
          {"platform", i32(3)},
          {"onLive", boolean(true)},
          {"identity", i32(2)},
          {"propList", json(R"([100001,"100002"])")},
          {"medal", json(R"([{"type":1},{"type":[2]}])")}}},
        {"red packet",
         make<RedPaperInfo>(),
         R"({"nickname":"sender"})",
         R"({"redPaperId":123456789012,"money":"250","bTabbed":1,"eState":null,"nickname":null,
             "enqueueTime":5})",
         {{"redPaperId", text("123456789012")},
          {"money", i32(250)},
          {"bTabbed", boolean(true)},
          {"eState", i32(0)},
          {"nickname", text("sender")}}},
        {"ticket: record fields are left to the handlers",
         make<TicketInfo>(),
         "{}",
         R"({"ticketId":"9","posterUrl":{"a":"x"},"startTime":"1700000000000","previewTime":30.7,
             "price":2147483648})",
         {{"ticketId", i32(9)},
          {"posterUrl", QVariant::fromValue(std::shared_ptr<PosterUrlInfo>())},
          {"startTime", dbl(1700000000000.0)},
          {"previewTime", i32(30)},
          {"price", i32(kIntMax)}}},
        {"ticket frame",
         make<RoomBuyTicketInfo>(),
         R"({"mediaAddress":"rtmp://a"})",
         R"({"ticketState":2,"addressList":[["rtmp://b"],[]],"ticketInfo":{"ticketId":1}})",
         {{"ticketState", i32(2)},
          {"mediaAddress", text("rtmp://a")},
          {"addressList", json(R"([["rtmp://b"],[]])")},
          {"ticketInfo", QVariant::fromValue(std::shared_ptr<TicketInfo>())}}},
        {"fans row over UserRoomInfo",
         make<RankedFans>(),
         "{}",
         R"({"userId":3,"onlineCount":"12","contribution":"5000000000.5","amount":-1})",
         {{"userId", i32(3)}, {"onlineCount", i32(12)}, {"contribution", dbl(5000000000.5)}, {"amount", i32(-1)}}},
        {"parking spot and song",
         make<ParkInfo>(),
         "{}",
         R"({"position":"1","carPrice":"99.5","doTime":20240101,"ifLimit":false})",
         {{"position", i32(1)}, {"carPrice", dbl(99.5)}, {"doTime", text("20240101")}, {"ifLimit", i32(0)}}},
    });
}

// Field names match by exact case: origPrice 5 does not overwrite origprice 1000. nowprice is sent
// as 4294967296, or 2^32, which would come out as 0 if the upper bits were cut off; the clamp
// gives kIntMax instead.
TEST_F(MappingTable, GiftRecords)
{
    // RankedGift fills both its own fields and those of GiftInfo from one flat object. In the prop
    // row the empty list inside propPriceArray is kept, so code that walks such a list must expect
    // entries that are no objects.
    runTable({
        {"gift",
         make<GiftInfo>(),
         R"({"iphoneIcon":"http://x/1.png"})",
         R"({"giftId":"12","sendPrice":2147483648,"giftName":"玫瑰","iphoneIcon":null,"belong":"0"})",
         {{"giftId", i32(12)},
          {"sendPrice", i32(kIntMax)},
          {"giftName", text("玫瑰")},
          {"iphoneIcon", text("http://x/1.png")},
          {"belong", i32(0)}}},
        {"gift ranking row over GiftInfo",
         make<RankedGift>(),
         "{}",
         R"({"giftId":5,"total":"9","userId":7,"nickname":"n","catalogName":"c"})",
         {{"giftId", i32(5)}, {"total", i32(9)}, {"userId", i32(7)}, {"catalogName", text("c")}}},
        {"resource URL parts",
         make<GiftResInfo>(),
         "{}",
         R"({"iphoneIcon_preURL":"http://cdn/gift/","iphoneIcon_sufURL":".png","other":"x"})",
         {{"iphoneIcon_preURL", text("http://cdn/gift/")},
          {"iphoneIcon_sufURL", text(".png")},
          {"iphoneZip_preURL", QVariant::fromValue(QString())}}},
        {"prop with nested price entries",
         make<PropInfo>(),
         "{}",
         R"({"propId":100002,"leftTime":"3600","propPriceArray":[{"propPrice":10,"periodOfValidity":30},[]]})",
         {{"propId", i32(100002)},
          {"leftTime", dbl(3600.0)},
          {"propPriceArray", json(R"([{"propPrice":10,"periodOfValidity":30},[]])")}}},
        {"coupon and car",
         make<CarInfo>(),
         "{}",
         R"({"origprice":"1000","nowprice":4294967296,"origPrice":5})",
         {{"origprice", i32(1000)}, {"nowprice", i32(kIntMax)}}},
        {"award: records are mapped by the handler",
         make<AwardInfo>(),
         "{}",
         R"({"winType":"500","count":3,"dateTime":"12:00","giftInfo":{"giftId":1}})",
         {{"winType", i32(500)},
          {"count", i32(3)},
          {"dateTime", text("12:00")},
          {"giftInfo", QVariant::fromValue(std::shared_ptr<GiftInfo>())}}},
    });
}

// The CityInfo row shows that names are not translated: id and parent_id match neither cityId nor
// parentId, so both stay 0 while name is filled. Code that wants the numbers has to read them from
// the map itself.
TEST_F(MappingTable, HallRecords)
{
    // The float fields take a text, a number and a boolean: "0.5", 12.25 and true, the last giving
    // 1.0. rank reads the leading digit of "3rd", and actRoom turns the number 1001 into text.
    runTable({
        {"hall section",
         make<PlateInfo>(),
         R"({"title":"Hot"})",
         R"({"id":"9","type":2,"title":null,"result":[{"userId":1},{"nested":[[]]}],"roomTotal":3000000000})",
         {{"id", i32(9)},
          {"type", i32(2)},
          {"title", text("Hot")},
          {"result", json(R"([{"userId":1},{"nested":[[]]}])")},
          {"roomTotal", i32(kIntMax)}}},
        {"contest ranking with floats",
         make<RankInfo>(),
         "{}",
         R"({"giftScore":"0.5","totalScore":12.25,"ticketScore":true,"rank":"3rd"})",
         {{"giftScore", flt(0.5f)}, {"totalScore", flt(12.25f)}, {"ticketScore", flt(1.0f)}, {"rank", i32(3)}}},
        {"forecast entry",
         make<ActionInfo>(),
         R"({"actTitle":"t"})",
         R"({"startTime":"1700000000000.5","isSub":"1","actRoom":1001})",
         {{"startTime", dbl(1700000000000.5)}, {"isSub", i32(1)}, {"actRoom", text("1001")}, {"actTitle", text("t")}}},
        {"category with sub-categories",
         make<OneCatalogueInfo>(),
         "{}",
         R"({"parentCataId":1,"cataList":[{"cataId":2,"cataName":"x"}]})",
         {{"parentCataId", i32(1)}, {"cataList", json(R"([{"cataId":2,"cataName":"x"}])")}}},
        {"city filled by its own names only",
         make<CityInfo>(),
         "{}",
         R"({"id":110100,"parent_id":110000,"name":"北京"})",
         {{"cityId", i32(0)}, {"parentId", i32(0)}, {"name", text("北京")}}},
    });
}

// The leftTime of the first row is the highest qint64; a trip through a double would round it up
// to 2^63, outside the type. Inside medalPrice the price 5000000000 stays as parsed, and
// MedalPrice itself holds it in a qint64, so neither clamps.
TEST_F(MappingTable, SocialRecords)
{
    // Nested objects are not flattened: the mediaType inside mediaSource does not reach the post's
    // own mediaType, which stays 0. In the family row the list familyLeaders is stored raw while
    // honorInfo, a single record, stays null.
    runTable({
        {"medal with 64-bit time left and price entries",
         make<MedalInfo>(),
         "{}",
         R"({"medalId":"3","leftTime":9223372036854775807,"medalPrice":[{"period":30,"price":5000000000}]})",
         {{"medalId", i32(3)},
          {"leftTime", i64(std::numeric_limits<qint64>::max())},
          {"medalPrice", json(R"([{"period":30,"price":5000000000}])")}}},
        {"medal price",
         make<MedalPrice>(),
         "{}",
         R"({"period":"30","price":"5000000000"})",
         {{"period", i32(30)}, {"price", i64(5000000000LL)}}},
        {"dynamic message",
         make<FetchMessageInfo>(),
         R"({"title":"keep"})",
         R"({"id":"42","title":null,"msgtime":1700000000000,"isnew":true,"img":"a.png"})",
         {{"id", i32(42)},
          {"title", text("keep")},
          {"msgtime", dbl(1700000000000.0)},
          {"isnew", i32(1)},
          {"img", text("a.png")}}},
        {"family: record fields stay with the screens",
         make<FamilyInfo>(),
         "{}",
         R"({"familyId":1,"familyLeaders":[{"userId":1},{"userId":2}],"honorInfo":{"consumeTotalRank":1}})",
         {{"familyId", i32(1)},
          {"familyLeaders", json(R"([{"userId":1},{"userId":2}])")},
          {"honorInfo", QVariant::fromValue(std::shared_ptr<FamilyHonorInfo>())}}},
        {"message centre row",
         make<UserMessageInfo>(),
         "{}",
         R"({"to":"5","from":6,"count":2147483648,"message":"hi","roomportrait_path_128":"p.jpg"})",
         {{"to", i32(5)},
          {"from", i32(6)},
          {"count", i32(kIntMax)},
          {"message", text("hi")},
          {"roomportrait_path_128", text("p.jpg")}}},
        {"news post",
         make<UserNewsInfo>(),
         "{}",
         R"({"newsId":7,"publishedTime":"1700000000000","thumb":"x","mediaSource":{"mediaType":1}})",
         {{"newsId", i32(7)}, {"publishedTime", dbl(1700000000000.0)}, {"mediaType", i32(0)}}},
    });
}

// TagCode comes as text in the first row and still reads as 30001005, the number
// json_mapping_test.cpp compares with kTagCodeTokenInvalid. Derived results fill the inherited
// TagCode and their own fields from the same object.
TEST_F(MappingTable, ReplyResults)
{
    // A null TagCode without a preset leaves the 0 the record started with, the same value an
    // explicit 0 gives. The rooms inside roomList stay plain maps; recordsOf can turn such maps
    // into records.
    runTable({
        {"update check over HttpResponseResult",
         make<HttpResponseUpdateResult>(),
         R"({"checkResult":2})",
         R"({"TagCode":"30001005","latestVersionName":"2.0","checkResult":null,"latestVersionCode":20})",
         {{"TagCode", i32(30001005)},
          {"latestVersionName", text("2.0")},
          {"checkResult", i32(2)},
          {"latestVersionCode", i32(20)}}},
        {"null TagCode keeps the previous value",
         make<HttpResponseResult>(),
         "{}",
         R"({"TagCode":null,"data":[1]})",
         {{"TagCode", i32(0)}}},
        {"room list",
         make<HttpResponseRoomListResult>(),
         "{}",
         R"({"TagCode":0,"pageTotal":"3","roomList":[{"roomId":1,"tags":[1,2]}]})",
         {{"TagCode", i32(0)}, {"pageTotal", i32(3)}, {"roomList", json(R"([{"roomId":1,"tags":[1,2]}])")}}},
        {"login",
         make<HttpLoginResult>(),
         "{}",
         R"({"TagCode":0,"userId":"12","token":"abc"})",
         {{"userId", i32(12)}, {"token", text("abc")}, {"nickname", QVariant::fromValue(QString())}}},
    });
}
