// The host's fans ranking from the extras feature: how contributions read, today's list over the
// room socket asked again 5 s after each answer while its tab shows (and not after), a host who is
// not live opening on the all-time tab over HTTP, and stored tabs fetched once, or again while empty.
#include "tests/room_extras/extras_feature_fixture.h"

#include "Luvo/roomMore/LuvoFansRankViewController.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

class FansTest : public ExtrasFeatureTest {
protected:
    // The feature's entry: the host is live while the room has a stream address.
    LuvoFansRankViewController* openFans(bool live)
    {
        room->state().videoUrl = live ? QStringLiteral("rtmp://127.0.0.1/live/100101") : QString();
        feature->openFans();
        settle();
        auto* fans = top<LuvoFansRankViewController>();
        EXPECT_NE(fans, nullptr);
        return fans;
    }
    QList<int> storedRequests() const
    {
        QList<int> slotTypes;
        for (const auto& request : dev().requestsForFunc("10003013"))
            slotTypes << request.parameter.value("slotType").toVariant().toInt();
        return slotTypes;
    }
    luvo::devserver::DevServer& dev() const { return server->server(); }
    void weekMonthWeek(bool weekEmpty);
};

TEST(FansContribution, ReadsInHundredMillionsOrTenThousands)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {{1.5e8, "1.50亿"},  {1e8, "1.00亿"},      {2e7, "2000.00万"},
                 {1e7, "1000.00万"}, {9999999, "9999999"}, {0, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(LuvoFansRankViewController::contributionText(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST_F(FansTest, TodayRefreshesWhileItsTabShows)
{
    attach();
    LuvoFansRankViewController* fans = openFans(true);
    ASSERT_TRUE(fans);
    EXPECT_EQ(fans->selectedTab(), LuvoFansRankViewController::Today);
    waitFor([&] { return fans->list(LuvoFansRankViewController::Today).size() == 4; });
    settle(0);
    EXPECT_EQ(sentFrames(10010233).size(), 1);
    EXPECT_EQ(fans->rankTableView()->numberOfRowsInSection(0), 4);
    screenshot("room_extras", "fans_today");

    advance(LuvoFansRankViewController::kTodayRefreshMs);
    waitFor([&] { return sentFrames(10010233).size() == 2; });
    // Another tab breaks the loop: no more asking, and the room forwards nothing.
    tap("weekRankButton");
    waitFor([&] { return !fans->list(LuvoFansRankViewController::Week).isEmpty(); });
    EXPECT_EQ(room->childScreen(), nullptr);
    settle(0);
    advance(3 * LuvoFansRankViewController::kTodayRefreshMs);
    drainMainQueue();
    EXPECT_EQ(sentFrames(10010233).size(), 2);
    screenshot("room_extras", "fans_week");
}

TEST_F(FansTest, NotLiveOpensOnAllTimeWithoutAskingTheRoom)
{
    attach();
    LuvoFansRankViewController* fans = openFans(false);
    ASSERT_TRUE(fans);
    EXPECT_EQ(fans->selectedTab(), LuvoFansRankViewController::Super);
    waitFor([&] { return fans->list(LuvoFansRankViewController::Super).size() == 3; });
    settle(0);
    EXPECT_EQ(storedRequests(), QList<int>{3});
    EXPECT_TRUE(sentFrames(10010233).isEmpty());
    EXPECT_EQ(room->childScreen(), nullptr);
    screenshot("room_extras", "fans_super");
}

// Week, month, week again: the second week asks again only when the first answer was empty.
void FansTest::weekMonthWeek(bool weekEmpty)
{
    if (weekEmpty)
        extras.setFansList(kRoom, 1, {});
    attach();
    LuvoFansRankViewController* fans = openFans(false);
    ASSERT_TRUE(fans);
    using Tab = LuvoFansRankViewController::Tab;
    waitFor([&] { return !fans->list(Tab::Super).isEmpty(); });
    tap("weekRankButton");
    waitFor([&] { return !fans->list(Tab::Week).isEmpty() || !fans->noRecordLabel()->isHidden(); });
    tap("monthRankButton");
    waitFor([&] { return !fans->list(Tab::Month).isEmpty(); });
    const bool labelAfterMonth = fans->noRecordLabel()->isHidden();
    EXPECT_TRUE(labelAfterMonth);
    tap("weekRankButton");
    if (weekEmpty)
        waitFor([&] { return storedRequests().size() == 4 && !fans->noRecordLabel()->isHidden(); });
    settle(0);
    QList<int> expected{3, 1, 2};
    if (weekEmpty)
        expected << 1;
    EXPECT_EQ(storedRequests(), expected);
    EXPECT_EQ(fans->noRecordLabel()->isHidden(), !weekEmpty);
}

TEST_F(FansTest, WeekWithEntriesIsAskedOnce)
{
    weekMonthWeek(false);
}

TEST_F(FansTest, EmptyWeekIsAskedAgain)
{
    weekMonthWeek(true);
}

} // namespace
