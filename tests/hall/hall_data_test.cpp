// The hall's data source against the devserver: the plate rule, the page sizes and roads of the
// follow-up requests, the city they name, and replies arriving in any order.
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/NewMain/home/LuvoHallDataSource.h"
#include "tests/hall/hall_fixture.h"

#include <QJsonArray>

using luvo::devserver::Reply;
using namespace std::chrono_literals;

namespace {

QJsonObject room(int id, const QString& poster = {})
{
    return {{"roomId", id},
            {"nickname", QStringLiteral("r%1").arg(id)},
            {"poster_path_272", poster},
            {"portrait_path_128", QStringLiteral("p/%1.bmp").arg(id)}};
}

QJsonArray rooms(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(room(500 + i, QStringLiteral("/x/%1.bmp").arg(i)));
    return list;
}

QJsonObject plate(int id, int type, int cdnState, const QJsonArray& result)
{
    return {{"id", id},
            {"type", type},
            {"title", QStringLiteral("p%1").arg(id)},
            {"cdnState", cdnState},
            {"result", result}};
}

class HallDataTest : public HallTest {
protected:
    // Sends the hall request and waits until every follow-up has been answered.
    void load(LuvoHallDataSource& source, qsizetype followUps)
    {
        const qsizetype before = devServer().requestCount();
        source.requestPartsListArray();
        waitFor([&] { return devServer().requestCount() >= before + 1 + followUps; });
        drainMainQueue();
        waitFor([&] { return !source.hotPersonListArray().isEmpty() || followUps < 4; });
    }
    QList<int> plateIds(const LuvoHallDataSource& source)
    {
        QList<int> ids;
        for (const auto& p : source.partListArray())
            ids << p->id;
        return ids;
    }
};

TEST_F(HallDataTest, PlateRuleKeepsEvenRoomsFillsEmptyPlatesByTheirRoadAndSkipsNulls)
{
    QJsonArray withNull = rooms(2);
    withNull.insert(1, QJsonValue::Null);
    devServer().queueFuncReply(
        luvo::devserver::kFuncHallParts,
        Reply::success(
            {{"pathPrefix", "http://pics/img/"},
             {"plateList", QJsonArray{plate(1, 1, 0, rooms(5)), plate(2, 2, 0, {}),
                                      plate(3, 3, 0, QJsonArray{QJsonObject{{"activityId", 9}}}), plate(4, 1, 2, {}),
                                      plate(5, 1, 1, {}), plate(6, 1, 0, rooms(1)), plate(8, 1, 0, withNull)}}}));
    LuvoHallDataSource source;
    // Plates 2 and 4, then banners, forecast, recommended and hot anchors.
    load(source, 6);
    waitFor([&] {
        const auto& held = source.partListArray();
        return held.size() == 8 && held.first()->id == 16 && held[2]->result.size() == 2 &&
               !held[4]->result.isEmpty() && source.timeLineArray().size() == 3 && source.bRefreshBanner() &&
               !source.hotPersonListArray().isEmpty();
    });

    const auto& plates = source.partListArray();
    ASSERT_EQ(plateIds(source), (QList<int>{16, 1, 2, 3, 4, 5, 6, 8}));
    const auto first = recordsOf<UserRoomInfo>(plates[1]->result);
    ASSERT_EQ(first.size(), 4); // 5 rooms keep 4
    EXPECT_EQ(first[0]->poster_path_272, "http://pics/img/x/0.bmp");
    EXPECT_EQ(first[0]->portrait_path_128, "http://pics/img/p/500.bmp");
    EXPECT_EQ(recordsOf<ActivityInfo>(plates[3]->result).size(), 1);
    EXPECT_TRUE(plates[5]->result.isEmpty());                        // cdnState 1: never filled
    EXPECT_EQ(plates[6]->result.size(), 1);                          // one room: kept as filled, not drawn
    EXPECT_EQ(recordsOf<UserRoomInfo>(plates[7]->result).size(), 1); // the null entry skipped
    EXPECT_EQ(plates[2]->result.size(), 2);                          // filled by its own request
    EXPECT_EQ(plates[2]->subTitle, "看新人");

    struct Expected {
        int cataId;
        int offset;
        bool cdn;
    };
    const Expected expected[] = {{2, 2, false}, {4, 4, true}, {16, 6, true}};
    const auto sent = requests(luvo::devserver::kFuncSubCataRoomList);
    ASSERT_EQ(sent.size(), 3);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.cataId);
        const auto it = std::find_if(sent.begin(), sent.end(), [&](const auto& r) {
            return r.parameter.value("cataId").toVariant().toInt() == e.cataId;
        });
        ASSERT_NE(it, sent.end());
        EXPECT_EQ(it->parameter.value("offset").toVariant().toInt(), e.offset);
        EXPECT_EQ(it->parameter.value("start").toVariant().toInt(), 0);
        EXPECT_EQ(it->parameter.value("cityId").toVariant().toInt(), 5); // a guest's user default
        EXPECT_EQ(onCdn(*it), e.cdn);
    }
    const auto hot = requests(luvo::devserver::kFuncRoomList);
    ASSERT_EQ(hot.size(), 1);
    EXPECT_EQ(hot[0].parameter.value("catalogId").toVariant().toInt(), 17);
    EXPECT_EQ(hot[0].parameter.value("offset").toVariant().toInt(), 24);
    EXPECT_EQ(source.hotPersonListArray().first()->result.size(), 24); // the first 24 of 25
    EXPECT_EQ(source.timeLineArray().size(), 3);
    EXPECT_FALSE(isJSONNull(source.timeLineArray()[2])); // three shows today
    EXPECT_TRUE(source.bRefreshBanner());
}

TEST_F(HallDataTest, AUserAsksTheMainEntranceForItsCityAndCdnState2Plates)
{
    logIn();
    LuvoHallDataSource source;
    load(source, 6); // seed: plates 2 and 4 are empty
    for (const auto& request : requests(luvo::devserver::kFuncSubCataRoomList)) {
        SCOPED_TRACE(request.parameter.value("cataId").toVariant().toInt());
        EXPECT_EQ(request.parameter.value("cityId").toVariant().toInt(), 3);
        const bool recommended = request.parameter.value("cataId").toVariant().toInt() == 16;
        EXPECT_EQ(onCdn(request), recommended); // 16 always on the CDN; plate 4 (cdnState 2) on the main entrance
    }
}

TEST_F(HallDataTest, RepliesInAnyOrderAndANewRecommendedPlateReplacesTheOld)
{
    // The recommended plate arrives before the plate that the hall reply named first.
    devServer().queueFuncReply(luvo::devserver::kFuncHallParts,
                               Reply::success({{"plateList", QJsonArray{plate(2, 2, 0, {})}}}));
    devServer().queueFuncReply(luvo::devserver::kFuncSubCataRoomList,
                               Reply::success({{"roomTotal", 2}, {"roomList", rooms(2)}}).after(300ms));
    LuvoHallDataSource source;
    load(source, 5);
    waitFor([&] { return source.partListArray().size() == 2 && !source.partListArray()[1]->result.isEmpty(); });
    EXPECT_EQ(plateIds(source), (QList<int>{16, 2}));

    // A hall reply with another code keeps the plates; the follow-ups run again, and the new
    // recommended plate takes the old one's place instead of standing beside it.
    devServer().queueFuncReply(luvo::devserver::kFuncHallParts, Reply::error(200, 1234, "busy"));
    const qsizetype before = requests(luvo::devserver::kFuncSubCataRoomList).size();
    source.requestPartsListArray();
    waitFor([&] { return requests(luvo::devserver::kFuncSubCataRoomList).size() == before + 1; });
    waitFor([&] { return requests(luvo::devserver::kFuncRoomList).size() == 2; });
    drainMainQueue();
    EXPECT_EQ(plateIds(source), (QList<int>{16, 2}));
}

TEST_F(HallDataTest, EachFollowUpMayAnswerLastAndTheHallEndsTheSame)
{
    struct Case {
        const char* late;
        Reply reply;
    };
    const Case cases[] = {
        {luvo::devserver::kFuncSubCataRoomList, Reply::success({{"roomTotal", 2}, {"roomList", rooms(2)}})},
        {luvo::devserver::kFuncActivity,
         Reply::success({{"activityList", QJsonArray{QJsonObject{{"activityId", 9}, {"imgURL", "/b/9.bmp"}}}}})},
        {luvo::devserver::kFuncForecast,
         Reply::success({{"actList", QJsonArray{QJsonObject{{"actId", 4}, {"roomId", 501}}}}})},
        {luvo::devserver::kFuncRoomList, Reply::success({{"roomList", rooms(3)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.late);
        devServer().queueFuncReply(luvo::devserver::kFuncHallParts,
                                   Reply::success({{"plateList", QJsonArray{plate(2, 2, 0, {})}}}));
        Reply late = c.reply;
        devServer().queueFuncReply(c.late, late.after(200ms));
        LuvoHallDataSource source;
        source.requestPartsListArray();
        waitFor([&] {
            const auto& plates = source.partListArray();
            return plates.size() == 2 && !plates[0]->result.isEmpty() && !plates[1]->result.isEmpty() &&
                   source.bRefreshBanner() && !source.timeLineArray().isEmpty() &&
                   !source.hotPersonListArray().isEmpty();
        });
        drainMainQueue();
        EXPECT_EQ(plateIds(source), (QList<int>{16, 2}));
        EXPECT_EQ(source.timeLineArray().size(), 3);
        EXPECT_EQ(source.hotPersonListArray().size(), 1);
    }
}

TEST_F(HallDataTest, AnEmptyRecommendedReplyMakesNoPlateAndAFailedHallAsksNothingMore)
{
    devServer().queueFuncReply(luvo::devserver::kFuncHallParts, Reply::success({{"plateList", QJsonArray{}}}));
    devServer().queueFuncReply(luvo::devserver::kFuncSubCataRoomList, Reply::success({{"roomList", QJsonArray{}}}));
    LuvoHallDataSource source;
    load(source, 4);
    EXPECT_TRUE(source.partListArray().isEmpty());

    bool replied = true;
    source.onHallReply = [&](bool r) { replied = r; };
    devServer().queueFuncReply(luvo::devserver::kFuncHallParts, Reply::dropped());
    const qsizetype before = devServer().requestCount();
    source.requestPartsListArray();
    waitFor([&] { return !replied; });
    drainMainQueue();
    EXPECT_EQ(devServer().requestCount(), before + 1);
}

} // namespace
