// The marquee feature on its own, on a fake room context over the devserver's room hub: the
// announced groups reach the strip the room gave, with the gift pictures asked of the room's loader;
// once the room is left the line on screen is the last one.
#include "Luvo/roomMore/RoomMarquee.h"

#include "platform/uikit/view.h"
#include "tests/support/room_feature_test.h"

namespace {

constexpr int kAnnouncement = 50010102;

QVariantMap giftLine(const QString& to)
{
    return {{"type", 1},
            {"time", double(Clock::kDefaultVirtualStart)},
            {"sUser", QVariantMap{{"nickname", "Ann"}, {"isMys", 0}}},
            {"dUser", QVariantMap{{"nickname", to}}},
            {"gift", QVariantMap{{"unit", "朵"}, {"iphoneSmallIcon", "http://gifts/" + to + ".png"}}},
            {"count", 99}};
}

QVariantMap announcement(const QVariantList& lines)
{
    return {{"MsgTag", kAnnouncement}, {"MsgList", lines}};
}

class MarqueeFeatureTest : public RoomFeatureTest<RoomMarquee> {
protected:
    void attach()
    {
        openScreen(room->screen());
        strip = new View(QRectF(0, FakeRoomContext::kStageHeight - 34, 320, 30));
        setClipsToBounds(strip, true);
        strip->setHidden(true);
        addSubview(room->slot(RoomContext::Slot::Stage), strip);
        feature = std::make_unique<RoomMarquee>();
        feature->setStrip(strip);
        feature->attach(*room);
        room->join();
        waitFor([&] { return room->isConnected(); });
    }
    QStringList linesOnStrip() const
    {
        QStringList names;
        for (auto* line : strip->findChildren<GiftMsgLayer*>())
            names << line->to;
        return names;
    }
    // Runs the clock in 10 ms steps, as the lines move.
    void run(qint64 ms)
    {
        for (qint64 done = 0; done < ms; done += 10)
            advance(10);
    }

    QPointer<View> strip;
};

TEST_F(MarqueeFeatureTest, AnnouncedGroupsRunOnTheRoomsStripUntilTheRoomIsLeft)
{
    attach();
    push({announcement({giftLine("A")}), announcement({}), {{"MsgTag", kAnnouncement}}});
    EXPECT_FALSE(strip->isHidden());
    EXPECT_EQ(linesOnStrip(), QStringList{"A"});
    EXPECT_EQ(room->giftIcons, QStringList{"http://gifts/A.png"});
    EXPECT_EQ(feature->marquee().groupCount(), 1); // the empty groups were not queued

    push({announcement({giftLine("B")})});
    EXPECT_EQ(feature->marquee().groupCount(), 2);
    feature->leave();
    run(60'000);
    EXPECT_TRUE(linesOnStrip().isEmpty());
    EXPECT_EQ(room->giftIcons, QStringList{"http://gifts/A.png"}); // B never ran
    push({announcement({giftLine("C")})});
    run(1'000);
    EXPECT_TRUE(linesOnStrip().isEmpty());
}

} // namespace
