// What a tap in the chat page opens: the user menu by room kind (never for the viewer's own names),
// its entries, the six links, the VIP offer's buttons; and the toolbar's popover lists with their
// sizes and choices.
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/RoomAudience/JyRoomMenu.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/room_controls/room_controls_fixture.h"
#include "tests/support/scoped_env.h"

namespace {

using ChatEventsTest = RoomControlsTest;

TEST_F(ChatEventsTest, UserMenuByRoomKindAndNeverForOneself)
{
    VideoChatViewController* room = enter();
    // Calling showMenu directly skips the tap on the page, so the refusal checked here is the
    // room's own.
    room->audience()->showMenu(kViewer, "me", false);
    EXPECT_EQ(room->popupMenu(), nullptr);
    room->roomState().myMysId = 90001; // the viewer's mystery id is also the viewer
    room->audience()->showMenu(90001, "mask", true);
    EXPECT_EQ(room->popupMenu(), nullptr);

    struct Row {
        const char* name;
        int roomMode;
        QStringList titles;
    };
    // These three entries end the list in both room modes; the gift and chat entries come before
    // them only in mode 0.
    const QStringList kicks{localizedString("踢出1分钟"), localizedString("踢出1小时"), localizedString("禁言5分钟")};
    const Row rows[] = {
        {"normal room: usage 1", 0,
         QStringList{"Lily", localizedString("送TA礼物"), localizedString("与TA聊天")} + kicks},
        {"HD mode room: usage 0", 1, QStringList{"Lily"} + kicks},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        room->setRoomMode(r.roomMode);
        room->audience()->showMenu(20002, "Lily", false);
        // static_cast keeps a null pointer null, so the ASSERT on the next line still stops the
        // test before the menu is read.
        auto* menu = static_cast<JyRoomMenu*>(room->popupMenu());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->entryTitles(), r.titles);
        EXPECT_EQ(viewTag(menu), 20002);
        // The name on top counts as a row: mode 0 has 6 titles and 240 of height, mode 1 has 4
        // titles and 160.
        EXPECT_EQ(viewFrame(menu).height(), 40 * r.titles.size());
        EXPECT_EQ(viewFrame(menu).width(), 120);
        if (r.roomMode == 0)
            screenshot("room_controls", "user_menu");
        // The menu has to be gone before the next pass, or the row for the next mode could be
        // checked against the old one.
        tap(QPointF(10, 300)); // a tap outside closes it
        settle(0);
        EXPECT_EQ(room->popupMenu(), nullptr);
    }
    room->setRoomMode(0);
}

TEST_F(ChatEventsTest, MenuEntriesActOnTheChosenUser)
{
    VideoChatViewController* room = enter();
    room->audience()->showMenu(20002, "Lily", false);
    tap("menuChatWith"); // public chat addressed to the user
    settle(0);
    EXPECT_EQ(room->bottomBar()->recipientLabel()->text(), "Lily");
    EXPECT_FALSE(room->bottomBar()->privateBtn()->isSelected());

    // Each choice below starts from a menu shown anew for the same user, so no step leans on the
    // menu of the step before.
    room->audience()->showMenu(20002, "Lily", false);
    tap("menuShutUp");
    EXPECT_EQ(waitForSent(kSilence, 1).last().value("userId").toInt(), 20002);

    room->audience()->showMenu(20002, "Lily", false);
    tap("menuKickOneMin");
    // Unlike the silence entry, a kick asks first: the frame is awaited only after the alert's
    // button 1 is tapped.
    ASSERT_NE(topAlert(), nullptr);
    tapAlertButton(1);
    const QVariantMap kick = waitForSent(kKick, 1).last();
    EXPECT_EQ(kick.value("userId").toInt(), 20002);
    // The interval carries the entry's length, 1 for the one-minute kick.
    EXPECT_EQ(kick.value("interval").toInt(), 1);

    room->audience()->showMenu(20002, "Lily", false);
    tap("menuSendGift");
    settle(300);
    EXPECT_TRUE(room->bottomBar()->giftBtn()->isSelected());
    EXPECT_EQ(room->gifts()->giftTargetName(), "Lily");
    EXPECT_EQ(room->gifts()->giftTargetUserId(), 20002);
}

TEST_F(ChatEventsTest, PopoverListsSizeAndChoice)
{
    VideoChatViewController* room = enter();
    room->gifts()->onGiftCountBtnClicked();
    ASSERT_NE(room->bottomBar()->curPopover(), nullptr);
    EXPECT_EQ(room->bottomBar()->popType(), 2);
    EXPECT_EQ(viewFrame(room->bottomBar()->curPopover()).size(), QSizeF(150, 280)); // 12 rows scroll
    screenshot("room_controls", "count_popover");
    // Rows count from 0, so 11 is the last of the 12. Choosing a row sets the gift count and
    // closes the list, which is why it is opened again before row 0 is chosen.
    room->bottomBar()->didSelectItemAt(11);
    EXPECT_EQ(room->gifts()->giftCount(), 3344);
    EXPECT_EQ(room->bottomBar()->curPopover(), nullptr);
    room->gifts()->onGiftCountBtnClicked();
    room->bottomBar()->didSelectItemAt(0);
    EXPECT_EQ(room->gifts()->giftCount(), 1);

    struct Row {
        int targets; // chat targets besides everyone and the host
        qreal height;
    };
    // Targets pile up over the passes, because the ids start at 60000 each time and a listed id is
    // not added twice. With everyone and the host the list holds 2, then 8, then 9 entries; the
    // last pass adds only 60006. The height is the same for 8 and 9, so it has stopped growing by
    // then.
    const Row rows[] = {{0, 100}, {6, 280}, {7, 280}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.targets);
        for (int i = 0; i < r.targets; ++i)
            room->bottomBar()->addUserToMsgList(60000 + i, QStringLiteral("u%1").arg(i));
        tap("sendToBtn");
        ASSERT_NE(room->bottomBar()->curPopover(), nullptr);
        EXPECT_EQ(viewFrame(room->bottomBar()->curPopover()).height(), r.height);
        EXPECT_EQ(viewFrame(room->bottomBar()->curPopover()).width(), 180);
        tap(QPointF(300, 100)); // outside the list
        settle(0);
        EXPECT_EQ(room->bottomBar()->curPopover(), nullptr);
    }
    room->bottomBar()->addUserToMsgList(60000, "again"); // already listed: selected, not added
    // Everyone, the host and the seven users 60000 to 60006 make 9. The match goes by id, since
    // the name given here differs from the listed one.
    EXPECT_EQ(room->roomState().msgToArray.size(), 9);
    // Everyone and the host hold places 0 and 1, so the first user added, 60000, is at 2.
    EXPECT_EQ(room->roomState().selMsgToIndex, 2);
}

TEST_F(ChatEventsTest, ChatPageLinks)
{
    ScopedSetting web(QStringLiteral("mobile_web_url"), QStringLiteral("http://m.example/"));
    VideoChatViewController* room = enter();
    // The shop page is looked for later on top of this same navigation controller.
    app.nav = room->navigationController();
    struct Row {
        int link;
        QString call;
    };
    // For link 6 no call is expected: value(0) on an empty list gives an empty string instead of
    // reading out of range.
    const Row rows[] = {{0, "showRechargeView"}, {1, "showRegisterView"}, {2, "showLoginView"}, {6, ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.link);
        // Without this, value(0) would still give the first link's call on every later pass.
        app.calls.clear();
        room->chat()->onEventClicked(r.link);
        EXPECT_EQ(app.calls.value(0), r.call);
    }
    // Link 3 stands outside the table because its result is a page on the navigation stack, not a
    // recorded call.
    room->chat()->onEventClicked(3);
    settle(1'000);
    auto* shop = dynamic_cast<LuvoWebViewController*>(room->navigationController()->topViewController());
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->url(), "http://m.example/shop/?referrerId=100101");
}

TEST_F(ChatEventsTest, TheVipOffersButtonsCloseItOrOpenTheShopOverTheRoom)
{
    ScopedSetting web(QStringLiteral("mobile_web_url"), QStringLiteral("http://m.example/"));
    VideoChatViewController* room = enter();
    app.nav = room->navigationController();
    // Each button in turn: "I Got It" only closes the offer; "购买VIP" puts the shop page on top,
    // the room under it.
    for (const int button : {0, 1}) {
        SCOPED_TRACE(button);
        // The closing button has to go first: button 1 leaves the shop on top, and a later pass
        // for button 0 would find it there.
        const bool wantsShop = button == 1;
        // The offer comes as a frame from the room's server, sent anew in each pass because the
        // answer closes it.
        push(room, {{{"MsgTag", 40000002}, {"content", "Become a VIP"}}});
        ASSERT_NE(topAlert(), nullptr);
        ASSERT_EQ(topAlert()->tag(), LuvoBaseVideoViewController::kTagVipAlert);
        if (wantsShop)
            screenshot("room_controls", "vip_offer");
        tapAlertButton(button);
        settle(1'000);
        EXPECT_EQ(topAlert(), nullptr);
        EXPECT_FALSE(room->isExiting()) << "the room and its stream stay";
        EXPECT_TRUE(app.calls.filter("enterVideoChatRoom").isEmpty());
        NavigationController* nav = room->navigationController();
        ASSERT_NE(nav, nullptr);
        auto* shop = dynamic_cast<LuvoWebViewController*>(nav->topViewController());
        // One check serves both buttons: after button 0 the top page must not be a web page, after
        // button 1 it must be.
        EXPECT_EQ(shop != nullptr, wantsShop);
        if (!shop)
            continue;
        EXPECT_EQ(shop->url(), "http://m.example/shop/?referrerId=100101");
        const std::vector<ViewController*> stack = nav->viewControllers();
        // The size is unsigned, so with fewer than two controllers the index below would wrap
        // around to a huge number.
        ASSERT_GE(stack.size(), 2u);
        // Comparing pointers shows that the very room entered above lies under the shop, not a
        // second one.
        EXPECT_EQ(stack[stack.size() - 2], room);
        screenshot("room_controls", "vip_shop_over_room");
    }
}

} // namespace
