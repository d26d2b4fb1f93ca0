// The room's feature box through the window: its entries in the grid, each an icon with its title
// under it, and each opening its screen; the screens the room pushes keep their bar with the back
// button, which brings the room back.
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "tests/room_controls/room_controls_fixture.h"

#include <QFontMetricsF>

namespace {

class FeatureBoxTest : public RoomControlsTest {
protected:
    JyMagicPannel* openBox(VideoChatViewController* room)
    {
        tap("magicBoxButton");
        settle(300);
        return room->magicPannel();
    }
    static JyBadgeBtn* entry(JyMagicPannel* box, const char* title)
    {
        for (JyBadgeBtn* button : box->btnArray())
            if (button->titleForState() == localizedString(QString::fromUtf8(title)))
                return button;
        return nullptr;
    }
};

TEST_F(FeatureBoxTest, EntriesShowTheirIconWithTheTitleUnderItInTheGrid)
{
    VideoChatViewController* room = enter();
    JyMagicPannel* box = openBox(room);
    ASSERT_FALSE(isViewHidden(box));
    const char* const titles[] = {"麦序", "粉丝榜", "周星排名", "点歌", "比赛投票", "红包", "幸运抽奖"};
    ASSERT_GE(box->btnArray().size(), std::size(titles));
    for (int i = 0; i < int(std::size(titles)); ++i) {
        SCOPED_TRACE(titles[i]);
        JyBadgeBtn* button = box->btnArray().at(i);
        EXPECT_EQ(button->titleForState(), localizedString(QString::fromUtf8(titles[i])));
        EXPECT_EQ(viewFrame(button), QRectF((i % 4) * 80, (i / 4) * 90, 80, 90));
        ASSERT_TRUE(button->currentImage()) << "the package has the entry's icon";
        const QRectF icon = button->imageRect();
        const QRectF title = button->titleRect();
        // The icon in the square its insets leave, the whole title centred under it, in the cell.
        EXPECT_TRUE(QRectF(14, 14, 52, 52).contains(icon)) << icon.x() << "," << icon.y();
        EXPECT_GT(icon.width(), 40);
        EXPECT_GE(title.top(), icon.bottom());
        EXPECT_EQ(title.center().x(), 40);
        EXPECT_TRUE(QRectF(0, 0, 80, 90).contains(title));
        EXPECT_GE(title.width(), QFontMetricsF(button->titleFont()).horizontalAdvance(button->titleForState()));
    }
    EXPECT_EQ(box->contentSize().height(), 90 * ((box->btnArray().size() + 3) / 4));
    screenshot("room", "feature_box");
}

TEST_F(FeatureBoxTest, EachEntryOpensItsScreenWhoseBarLeadsBack)
{
    VideoChatViewController* room = enter();
    NavigationController* nav = room->navigationController();
    ASSERT_NE(nav, nullptr);
    const struct {
        const char* title;
        const char* screen;
    } rows[] = {{"粉丝榜", "LuvoFansRankViewController"},
                {"周星排名", "LuvoGiftRankViewController"},
                {"点歌", "LuvoVODViewController"},
                {"红包", "LuvoRedPaperListViewController"},
                {"幸运抽奖", "LuvoLuckyDrawViewController"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title);
        JyMagicPannel* box = openBox(room);
        JyBadgeBtn* button = entry(box, r.title);
        ASSERT_NE(button, nullptr);
        Touch::tap(button);
        settle(600);
        ViewController* top = nav->topViewController();
        ASSERT_NE(top, room);
        EXPECT_STREQ(top->metaObject()->className(), r.screen);
        EXPECT_FALSE(nav->isNavigationBarHidden()) << "the pushed screen shows its bar";
        if (std::string(r.title) == "红包")
            screenshot("redpacket", "list_bar");
        tap("backButton");
        settle(600);
        EXPECT_EQ(nav->topViewController(), room);
        EXPECT_TRUE(nav->isNavigationBarHidden()) << "the room draws its own bar again";
    }
}

} // namespace

namespace {

// A red packet arriving while a chat tab shows blinks the feature-box tab's dot; opening the box
// stops it and hides the "new" mark. In the co-host queue mode, opening the box asks for the queue.
TEST_F(FeatureBoxTest, TheTabMarksCallToTheBoxAndOpeningItAsksForTheQueue)
{
    VideoChatViewController* room = enter();
    ASSERT_TRUE(room->tabs()->imgDotMark());
    EXPECT_TRUE(isViewHidden(room->tabs()->imgDotMark()));
    push(room, {{{"MsgTag", 10010274},
                 {"modType", 212},
                 {"redPaperId", "A"},
                 {"sNickname", "小红"},
                 {"giveTime", 1'700'000'000'000.0}},
                {{"MsgTag", 10010251}, {"modeNumber", 2}}});
    EXPECT_FALSE(isViewHidden(room->tabs()->imgDotMark()));
    EXPECT_TRUE(room->tabs()->imgDotMark()->isAnimating());
    settle(1000);
    screenshot("room", "feature_box_tab_dot");

    const int asked = int(sentFrames(10010253).size());
    setViewHidden(room->tabs()->imgNewTag(), false);
    if (auto* popup = room->redPackets()->rpav())
        setViewHidden(popup, true); // the pop-up lies over the tabs
    tap("magicBoxButton");
    settle(300);
    EXPECT_TRUE(isViewHidden(room->tabs()->imgDotMark()));
    EXPECT_FALSE(room->tabs()->imgDotMark()->isAnimating());
    EXPECT_TRUE(isViewHidden(room->tabs()->imgNewTag()));
    waitForSent(10010253, asked + 1);
}

} // namespace
