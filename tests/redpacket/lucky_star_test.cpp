// Lucky stars over the stage and the lucky bag: the records kept by id in position order, the top
// column and its refresh, the bottom row from 80 %, the remaining-amount texts, and the bag's
// replacement, award and time-out; a reconnection starts the stars afresh.
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/RoomRedPacket/LuckyBagAppearButton.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "Luvo/RoomRedPacket/UILuckyStarCell.h"
#include "platform/string_table.h"
#include "platform/uikit/label.h"
#include "tests/support/room_screen_fixture.h"

namespace {

// Pushes frames into an entered room and checks what its red packet feature then holds: the star
// records, the top column, the bottom cell and the bag. star() and progress() build the frames,
// and ids() reads the records back in their stored order. Whether the header bar shows decides
// which star view is looked at, the column with the bar and the bottom cell without it. Time moves
// through settle(), so the bag's time-out is checked without really waiting.
constexpr int kProgress = 10010270;
constexpr int kBag = 10010271;
constexpr int kClaim = 10010272;

QVariantMap star(int id, int position, int current, int goal, const QVariantMap& more = {})
{
    QVariantMap record{{"id", id},     {"position", position}, {"current", current},
                       {"goal", goal}, {"unit", "朵"},         {"icon", ""}};
    // Inserting into the map replaces a value already there, so the extra fields can add keys such
    // as lastGoal or override one of the basic ones.
    for (auto it = more.begin(); it != more.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

QVariantMap progress(const QVariantList& stars)
{
    return {{"MsgTag", kProgress}, {"modType", 211}, {"list", stars}};
}

class LuckyStarTest : public RoomScreenFixture {
protected:
    static QList<int> ids(const VideoChatViewController* room)
    {
        QList<int> ids;
        for (const QVariant& record : room->redPackets()->luckyStarRecord())
            ids << record.toMap().value("id").toInt();
        return ids;
    }
};

TEST_F(LuckyStarTest, RecordsKeptInPositionOrderAndTheColumnRefreshedInPlace)
{
    VideoChatViewController* room = enterRoom();
    room->header()->setShowing(true);
    // The stars arrive as 3, 1, 2 and are kept as 1, 2, 3. Each id equals its position here, so
    // the ids alone show the order.
    push(room, {progress({star(3, 3, 10, 100), star(1, 1, 10, 100), star(2, 2, 10, 100)})});
    EXPECT_EQ(ids(room), QList<int>({1, 2, 3}));
    UILuckyStarTopView* top = room->redPackets()->luckyStarTopView();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->cells().size(), 3);
    EXPECT_TRUE(room->redPackets()->isLuckyStarTimerRunning());
    screenshot("redpacket", "stars_top");
    // The same stars again: refreshed in place; a changed record replaces its own.
    push(room, {progress({star(2, 2, 60, 100)})});
    EXPECT_EQ(room->redPackets()->luckyStarTopView(), top);
    // Position 2 is the cell at index 1, and 100 - 60 leaves 40. The new text in the same column
    // shows that the cell was updated without a rebuild.
    EXPECT_EQ(top->cells()[1]->lblInformation()->text(), localizedString("还差") + "40朵");
    // One more star: a new column.
    push(room, {progress({star(4, 4, 1, 100)})});
    EXPECT_NE(room->redPackets()->luckyStarTopView(), top);
    // The frame named only star 4, so a progress frame adds to the records and doesn't replace the
    // whole list: three kept and one new make four.
    EXPECT_EQ(room->redPackets()->luckyStarTopView()->cells().size(), 4);
    // An empty reply changes nothing.
    push(room, {progress({})});
    EXPECT_EQ(ids(room), QList<int>({1, 2, 3, 4}));
    // The bar hides: the column and its timer go.
    room->header()->setShowing(false);
    settle(0);
    EXPECT_EQ(room->redPackets()->luckyStarTopView(), nullptr);
    EXPECT_FALSE(room->redPackets()->isLuckyStarTimerRunning());
}

TEST_F(LuckyStarTest, BottomRowFromEightyPercent)
{
    struct Row {
        const char* name;
        QVariantMap record;
        bool shows;
    };
    // The share is counted within the current cycle: the second-cycle row gives (1850 - 1000) /
    // (2000 - 1000) = 85 %. When the goal equals the last goal that divisor is 0, and the star
    // must still show. A star at 95 % stays hidden once it has a first-cycle winner or has ended
    // for the day.
    const Row rows[] = {
        {"79 %", star(1, 1, 79, 100), false},
        {"80 %", star(1, 1, 80, 100), true},
        {"second cycle, counted from the last goal", star(1, 1, 1850, 2000, {{"lastGoal", 1000}}), true},
        {"first-cycle winner named by nickName: skipped", star(1, 1, 95, 100, {{"nickName", "w"}}), false},
        {"ended for the day", star(1, 1, 95, 100, {{"finishFlag", 1}}), false},
        {"goal equal to the last goal", star(1, 1, 1000, 1000, {{"lastGoal", 1000}}), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row enters the room anew and leaves it at the end, since records are kept by id
        // and all rows use id 1.
        VideoChatViewController* room = enterRoom();
        room->header()->setShowing(false);
        push(room, {progress({row.record})});
        UILuckyStarCell* bottom = room->redPackets()->luckyStarBottomView();
        EXPECT_EQ(bottom != nullptr, row.shows);
        if (bottom && QString(row.name) == "80 %") {
            // Its grey introduction shows once per visit.
            QWidget* introduce = subviews(bottom).last();
            EXPECT_FALSE(isViewHidden(introduce));
            screenshot("redpacket", "stars_bottom");
        }
        room->onBackButtonTaped(nullptr);
        settle(0);
    }
}

TEST_F(LuckyStarTest, RemainingAmountTexts)
{
    const QString ten = localizedString("超过一千万去掉4个0，加上一个万字");
    // Without the placeholder the replacement below would do nothing and the expected text would
    // carry no number.
    ASSERT_TRUE(ten.contains("%d"));
    struct Row {
        double remaining;
        QString text;
    };
    // From ten million on, the amount is given in units of ten thousand with the rest cut off:
    // 12345678 becomes 1234, not 1235. 9999999 is one below that limit and is written out in full.
    // At zero or less there is nothing left to count and the draw text takes over.
    const Row rows[] = {
        {12345678, localizedString("还差") + QString(ten).replace("%d", "1234") + "朵"},
        {9999999, localizedString("还差") + "9999999朵"},
        {1, localizedString("还差") + "1朵"},
        {0, localizedString("开奖")},
        {-5, localizedString("开奖")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(UILuckyStarCell::formatCurrentStringUnit(row.remaining, "朵"), row.text) << row.remaining;
}

TEST_F(LuckyStarTest, AReconnectionDropsTheStarsOfTheConnectionBefore)
{
    VideoChatViewController* room = enterRoom();
    room->header()->setShowing(true);
    push(room, {progress({star(9, 1, 10, 100)})});
    ASSERT_NE(room->redPackets()->luckyStarTopView(), nullptr);
    room->reopenWS();
    // Checked straight after the call, with no settling in between, so the column has to go as
    // part of reopening and not when the new connection is up.
    EXPECT_EQ(room->redPackets()->luckyStarTopView(), nullptr);
    EXPECT_FALSE(room->redPackets()->isLuckyStarTimerRunning());
    // The next frame has to travel over the new connection, so it is pushed only once that is
    // open.
    waitFor([&] { return room->isConnected(); });
    push(room, {progress({star(3, 1, 10, 100)})});
    // The new star takes the position the old one had but has another id, so finding 3 without 9
    // shows that the old record was dropped and not merely updated.
    EXPECT_TRUE(ids(room).contains(3));
    EXPECT_FALSE(ids(room).contains(9));
}

TEST_F(LuckyStarTest, BagReplacedClosedByItsAwardAndGoneAtTenSeconds)
{
    VideoChatViewController* room = enterRoom();
    // The bag's tag is the lucky star's only with its module: alone, or another module's, no bag.
    push(room, {{{"MsgTag", kBag}, {"id", 5}}, {{"MsgTag", kBag}, {"modType", 212}, {"id", 6}}});
    EXPECT_EQ(room->redPackets()->lbab(), nullptr);
    push(room, {{{"MsgTag", kBag}, {"modType", 211}, {"id", 7}}});
    // A QPointer turns null when its widget is destroyed, which lets the check below tell a bag
    // that was deleted from one that was only hidden or detached.
    QPointer<QWidget> first = room->redPackets()->lbab();
    ASSERT_NE(first, nullptr);
    settle(700);
    screenshot("redpacket", "lucky_bag");
    push(room, {{{"MsgTag", kBag}, {"modType", 211}, {"id", 8}}});
    settle(0);
    EXPECT_TRUE(first.isNull());
    auto* bag = qobject_cast<LuckyBagAppearButton*>(room->redPackets()->lbab());
    ASSERT_NE(bag, nullptr);
    EXPECT_EQ(bag->luckyStarID(), 8);
    // Another bag's award leaves it; its own closes it.
    settle(700);
    // An award names its bag in giftId, while the bag's own frame uses id. Here 9 doesn't match
    // the open bag 8, so the bag stays.
    push(room, {{{"MsgTag", kClaim}, {"modType", 211}, {"giftId", 9}}});
    settle(400);
    EXPECT_EQ(room->redPackets()->lbab(), bag);
    push(room, {{{"MsgTag", kClaim}, {"modType", 211}, {"giftId", 8}}});
    settle(400);
    EXPECT_EQ(room->redPackets()->lbab(), nullptr);
    // A tap claims the bag; an untouched one goes after 10 s.
    push(room, {{{"MsgTag", kBag}, {"modType", 211}, {"id", 11}}});
    settle(700);
    tap("luckyBagButton");
    // The claim tag works both ways: the awards above were pushed to the client, and this is the
    // first frame the client itself sends with it, so a count of one is enough.
    waitFor([&] { return sentFrames(kClaim).size() == 1; });
    EXPECT_EQ(sentFrames(kClaim)[0].value("id").toInt(), 11);
    push(room, {{{"MsgTag", kBag}, {"modType", 211}, {"id", 12}}});
    // The bag is still there 10.5 s after its frame and gone by 11 s, so its ten seconds don't
    // start with the frame's arrival but a little later.
    settle(10'500);
    EXPECT_NE(room->redPackets()->lbab(), nullptr);
    settle(500);
    EXPECT_EQ(room->redPackets()->lbab(), nullptr);
}

} // namespace
