// The red packet screens pushed from the room: the list with its grab buttons and the win page
// over it, the detail of one packet, and the send screen's checks and frames. Replies are the
// room frames the devserver pushes, as the room passes them on.
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomGifts/GiftButton.h"
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/RoomRedPacket/JyRedPaperGiftListCell.h"
#include "Luvo/RoomRedPacket/LuvoDeliverRedPaperViewController.h"
#include "Luvo/RoomRedPacket/LuvoRedPaperDetailViewController.h"
#include "Luvo/RoomRedPacket/LuvoRedPaperListViewController.h"
#include "Luvo/RoomRedPacket/RedPaperAppearView.h"
#include "Luvo/RoomRedPacket/RedPaperCells.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "devserver/areas/gift_handlers.h"
#include "devserver/areas/redpacket_handlers.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/text_input.h"
#include "tests/support/room_screen_fixture.h"

#include <QPointer>

#include <algorithm>

namespace {

// The tags name message kinds, not directions: the tests find a grab the room wrote with
// sentFrames(kGrab) and push its result as a frame with MsgTag kGrab. The list and detail tags
// serve both ways in the same manner.
constexpr int kGiftList = 10010273;
constexpr int kSend = 10010274;
constexpr int kGrab = 10010275;
constexpr int kList = 10010276;
constexpr int kDetail = 10010277;
// The base time of the packets. It is a double because the value is far beyond a 32-bit int, and
// tests add small offsets to it to put packets in order.
constexpr double kT0 = 1'700'000'000'000.0;

// Empty means either that no toast exists under root or that it is hidden, so comparing with an
// empty string checks that nothing shows. The root matters: a toast is looked for in the view it
// was put on, which may be the list, the detail, the form or the room.
QString toastText(QWidget* root)
{
    auto* hud = qobject_cast<ProgressHUD*>(viewWithTag(root, ToastView::kTag));
    return hud && !isViewHidden(hud) ? hud->detailsLabelText() : QString();
}

// One record as it stands inside redList. It carries no status and no winner, so the room takes it
// as still grabbable.
QVariantMap packet(const QString& id, double giveTime)
{
    return {{"redPaperId", id},     {"sUserId", 901},      {"sNickname", "小红"},
            {"giveTime", giveTime}, {"moneyCount", 12000}, {"redCount", 5}};
}

class RedPaperScreensTest : public RoomScreenFixture {
protected:
    // The cast gives null when another kind of screen is on top, so a caller's check for null also
    // proves that the expected screen was pushed.
    template <class Screen>
    Screen* top(VideoChatViewController* room)
    {
        NavigationController* nav = room->navigationController();
        return nav ? qobject_cast<Screen*>(nav->topViewController()) : nullptr;
    }
    // Goes through the room's own button handler, then waits out the push. Null means the list did
    // not come up.
    LuvoRedPaperListViewController* openList(VideoChatViewController* room)
    {
        room->redPackets()->onRedPaperBtnClicked();
        settle(600);
        return top<LuvoRedPaperListViewController>(room);
    }
    // Reaches the form the way a user does, through the list. With an empty gifts nothing is
    // pushed, and the form keeps waiting for its gift list: the caller then has a devserver
    // service answer it or lets the wait run out.
    LuvoDeliverRedPaperViewController* openSend(VideoChatViewController* room, const QVariantList& gifts)
    {
        openList(room);
        tap("btnDeliverRedPaper");
        settle(400);
        auto* send = top<LuvoDeliverRedPaperViewController>(room);
        if (send && !gifts.isEmpty())
            push(room, {{{"MsgTag", kGiftList}, {"modType", 212}, {"giftList", gifts}}});
        return send;
    }
    // Empties the field first, so that what an earlier round typed does not join the new text. The
    // tap gives the field the focus, and the text then goes in as typing, which lets the field's
    // own limits act on it.
    void fill(const QString& field, const QString& text)
    {
        auto* tf = window->findChild<TextField*>(field);
        ASSERT_NE(tf, nullptr);
        tf->setText(QString());
        tap(field);
        type(text);
    }
    // Five packets of ten 1000-coin gifts typed in, the keyboard still up for the second field.
    void fillTenThousandCoins()
    {
        // Lets the loading view fade after the gift list came in, so that it does not take the
        // taps meant for the fields.
        settle(500);
        fill("redPaperCountField", "5");
        // Ten is the number of gifts in total, not for each packet: 10 gifts at 1000 coins make
        // 10000, the least sum the form accepts, and the five packets share them.
        fill("giftCountField", "10");
        // The callers accept a hidden keyboard as one that covers nothing, so without this check
        // they would pass even if it had never come up.
        ASSERT_TRUE(Keyboard::isVisible());
    }
};

TEST_F(RedPaperScreensTest, ListShowsTheRoomsPacketsAndAWinOverItself)
{
    VideoChatViewController* room = enterRoom();
    auto* list = openList(room);
    ASSERT_NE(list, nullptr);
    // Before any list frame the screen stands empty. The rows come with the push below, while the
    // screen is already open.
    EXPECT_EQ(list->redPaperTabView()->numberOfRowsInSection(0), 0);
    push(room,
         {{{"MsgTag", kList}, {"modType", 212}, {"redList", QVariantList{packet("A", kT0), packet("B", kT0 + 9)}}}});
    EXPECT_EQ(list->redPaperTabView()->numberOfRowsInSection(0), 2);
    screenshot("redpacket", "list");
    // Row 1 is B here because a list reply is shown in the order it came, although B is the later
    // packet. The frame checked below confirms which packet the button belongs to.
    auto* cell = qobject_cast<RedPaperListCell*>(list->redPaperTabView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(cell, nullptr);
    cell->btnGetRedPaper()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    waitFor([&] { return sentFrames(kGrab).size() == 1; });
    EXPECT_EQ(sentFrames(kGrab)[0].value("redPaperId").toString(), QStringLiteral("B"));
    // The spinner runs from the tap until the room hears the result, which is pushed next.
    EXPECT_TRUE(cell->activityIndicator()->isAnimating());
    // The viewer's own id in dUserId makes this a win for this account. The win text is put
    // together from count, unit and gift name: 3, 个 and 跑车.
    push(room, {{{"MsgTag", kGrab},
                 {"modType", 212},
                 {"redPaperId", "B"},
                 {"dUserId", kViewer},
                 {"giftCount", 3},
                 {"unit", "个"},
                 {"giftName", "跑车"}}});
    settle(700);
    // The win page is looked up under the list's own view, not in the room, because the screen on
    // top is the one that shows the result.
    auto* win = list->view()->findChild<RedPaperAppearView*>();
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(win->isWinPage());
    EXPECT_EQ(win->lblWinInfo()->text(), QStringLiteral("抢中3个跑车!"));
    EXPECT_FALSE(win->isCloseTimerRunning());
    // The won packet is listed last with its gift.
    auto* won = qobject_cast<RedPaperListCell*>(list->redPaperTabView()->cellForRowAtIndexPath({0, 1}));
    EXPECT_EQ(won->lblHaveGot()->text(), QStringLiteral("3个跑车"));
    screenshot("redpacket", "list_win");
    // A miss with the toast flag is told here.
    push(room, {{{"MsgTag", kGrab}, {"modType", 212}, {"redPaperId", "A"}}});
    EXPECT_EQ(toastText(list->view()), QStringLiteral("迟了一步，红包被抢光啦"));
    // Back in the room: no second pop-up for the packet.
    room->navigationController()->popToViewController(room, false);
    settle(1000);
    EXPECT_EQ(room->redPackets()->rpav(), nullptr);
}

TEST_F(RedPaperScreensTest, DetailShowsOnlyItsOwnPacket)
{
    VideoChatViewController* room = enterRoom();
    // The list arrives before the screen is opened, so this also shows that the screen takes its
    // rows from what the room already holds.
    push(room, {{{"MsgTag", kList}, {"modType", 212}, {"redList", QVariantList{packet("A", kT0)}}}});
    auto* list = openList(room);
    ASSERT_NE(list, nullptr);
    // Calls the table's delegate method directly. Row 0 is A, the one packet listed.
    list->tableViewDidSelectRowAtIndexPath(list->redPaperTabView(), {0, 0});
    settle(400);
    auto* detail = top<LuvoRedPaperDetailViewController>(room);
    ASSERT_NE(detail, nullptr);
    waitFor([&] { return sentFrames(kDetail).size() == 1; });
    EXPECT_EQ(sentFrames(kDetail)[0].value("redPaperId").toString(), QStringLiteral("A"));
    const QVariantList winners{QVariantMap{
        {"dNickname", "阿杰"}, {"giftCount", 2}, {"unit", "个"}, {"giftName", "玫瑰"}, {"getRedTime", kT0 + 5000}}};
    // The same winners under another packet's id. The screen compares the id with its own and
    // leaves both its list and its sender line empty.
    push(room, {{{"MsgTag", kDetail},
                 {"modType", 212},
                 {"redPaperId", "other"},
                 {"sNickname", "别人"},
                 {"giveTime", kT0},
                 {"getRedUserList", winners}}});
    EXPECT_TRUE(detail->winnerList().isEmpty());
    EXPECT_EQ(detail->lblFrom()->text(), QString());
    push(room, {{{"MsgTag", kDetail},
                 {"modType", 212},
                 {"redPaperId", "A"},
                 {"sNickname", "小红"},
                 {"giveTime", kT0},
                 {"getRedUserList", winners}}});
    EXPECT_EQ(detail->winnerList().size(), 1);
    EXPECT_EQ(detail->lblFrom()->text(), QStringLiteral("小红 的红包"));
    // The winners make the packet a missed one in the room, without a toast.
    EXPECT_EQ(room->redPackets()->searchRedPaper("A")->value("status").toInt(), 2);
    EXPECT_EQ(toastText(detail->view()), QString());
    screenshot("redpacket", "detail");
}

TEST_F(RedPaperScreensTest, SendScreenChecksBeforeSending)
{
    // The prices are picked for the table below: 100 roses at 100 coins make exactly 10000, and
    // one piece at 9999 falls a single coin short.
    const QVariantList gifts{QVariantMap{{"giftId", 1}, {"giftName", "玫瑰"}, {"price", 100}},
                             QVariantMap{{"giftId", 2}, {"giftName", "金币"}, {"price", 9999}}};
    // One case of the form. giftRow 0 keeps the gift the form has chosen by itself, the first one,
    // and 1 picks the second from the pop-up. An empty toast means that none may show, recharge
    // that an alert opens, and sends that a frame goes out.
    struct Row {
        const char* name;
        QString packets, giftsCount;
        int giftRow;
        qint64 balance;
        const char* toast;
        bool recharge;
        bool sends;
    };
    // The first row fails on two counts: 29 gifts are fewer than 30 packets, and 29 x 100 = 2900
    // is below 10000. Its toast shows that the gift count is checked first. In the fourth, 100 x
    // 100 = 10000 is one coin above the balance of 9999. The last balance is above 2147483647, so
    // squeezed into 32 bits it would turn negative and look too small.
    const Row rows[] = {
        {"30 packets, 29 gifts", "30", "29", 0, 1'000'000, "礼物总数必须大于等于红包数哦~", false, false},
        {"exactly 10000 coins", "30", "100", 0, 1'000'000, "", false, true},
        {"9999 coins", "1", "1", 1, 1'000'000, "至少派发总计10000秀币的红包哦", false, false},
        {"a short balance", "5", "100", 0, 9'999, "", true, false},
        {"a balance above 2^31", "5", "100", 0, 3'000'000'000LL, "", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the room is entered, so that the form finds this round's balance when it
        // opens.
        app.me->money = row.balance;
        VideoChatViewController* room = enterRoom();
        auto* send = openSend(room, gifts);
        ASSERT_NE(send, nullptr);
        if (row.giftRow == 1) {
            tap("btnGiftSelect");
            settle(300);
            auto* cell = send->giftTableView()->cellForRowAtIndexPath({0, 1});
            ASSERT_NE(cell, nullptr);
            // The choice is made through the row's button, as the form's handler expects a button
            // and finds the gift from it.
            send->onGiftCellBtn(cell->findChild<Button*>("redPaperGiftRow"));
            settle(300);
        }
        fill("redPaperCountField", row.packets);
        fill("giftCountField", row.giftsCount);
        // The button is enabled even for the rows that must fail: the checks run on the tap, not
        // while typing.
        ASSERT_TRUE(send->btnDeliver()->isEnabled());
        // Becomes null by itself when the form is deleted, so the test can ask afterwards whether
        // the screen is still there without touching a dangling pointer.
        const QPointer<LuvoDeliverRedPaperViewController> shown = send;
        tap("btnDeliver");
        settle(500);
        // A packet that goes out takes the screen away with it.
        if (shown) {
            EXPECT_EQ(toastText(send->view()), QString::fromUtf8(row.toast));
        }
        EXPECT_EQ(topAlert() != nullptr, row.recharge);
        // The alert has to go before the round ends, or it would still be on top when the next row
        // looks for one.
        if (topAlert())
            tapAlertButton(0);
        if (row.sends) {
            // Exactly one frame, though two rows send: each round enters a new room, and its
            // frames are counted from the start.
            waitFor([&] { return sentFrames(kSend).size() == 1; });
            EXPECT_EQ(room->navigationController()->topViewController(), room);
            // The toast is looked for in the room's view, since the form that sent the packet is
            // gone.
            EXPECT_EQ(toastText(room->view()), QStringLiteral("红包上路了，感谢土豪！"));
        } else {
            ASSERT_FALSE(shown.isNull());
            EXPECT_EQ(room->navigationController()->topViewController(), send);
        }
        // Leaves whatever the round left open and then the room itself, so that the next row
        // starts from a new room. After a send the room is already on top and there is nothing to
        // pop. The settle lets pending events run.
        room->navigationController()->popToViewController(room, false);
        room->onBackButtonTaped(nullptr);
        settle(0);
    }
}

TEST_F(RedPaperScreensTest, SendScreenFieldsDelayAndFailures)
{
    app.me->money = 1'000'000;
    VideoChatViewController* room = enterRoom();
    auto* send = openSend(room, {QVariantMap{{"giftId", 1}, {"giftName", "玫瑰"}, {"price", 100}}});
    ASSERT_NE(send, nullptr);
    settle(500); // the loading view fades once the gift list is in
    screenshot("redpacket", "send");
    struct Field {
        const char* field;
        const char* typed;
        const char* shown;
    };
    // The limits act while typing: a leading zero falls away, packets stop at 30 and gifts at
    // 1000. The rows run on one form in this order, so 30 packets and 120 gifts stay behind for
    // the total below.
    const Field fields[] = {
        {"redPaperCountField", "05", "5"},
        {"redPaperCountField", "45", "30"},
        {"giftCountField", "1001", "1000"},
        {"giftCountField", "120", "120"},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.typed);
        fill(f.field, f.typed);
        EXPECT_EQ(window->findChild<TextField*>(f.field)->text(), QString::fromLatin1(f.shown));
    }
    // 120 gifts at 100 coins make 12000. The number of packets does not enter the sum.
    EXPECT_EQ(send->lblShowMoney()->text(), LuvoTools::formatDecimalStyleNumber(12000) + localizedString("Money"));

    // The delay wheel is mirrored around 3 minutes.
    QStringList titles;
    for (int row = 0; row < send->pickerViewNumberOfRowsInComponent(nullptr, 0); ++row)
        titles << send->pickerViewTitleForRowForComponent(nullptr, row, 0);
    const QString m = localizedString("分钟");
    EXPECT_EQ(titles, QStringList({"10" + m, "5" + m, "3" + m, "5" + m, "10" + m}));
    tap("btnDeliverDelay");
    tap("btnTimeSelect");
    settle(300);
    // Row 0 is the upper of the two rows for 10 minutes. The null picker above was enough for
    // titles, while a choice is made on the form's own wheel.
    send->pickerViewDidSelectRowInComponent(send->plainPicker(), 0, 0);
    settle(300);
    EXPECT_EQ(send->btnTimeSelect()->currentTitle(), "10" + m);
    // Opening the wheel on 10 minutes and tapping outside keeps 10 minutes.
    tap("btnTimeSelect");
    settle(300);
    tap("btnMask");
    settle(300);
    // The tag carries the chosen delay besides the title, and 2 is its value for 10 minutes.
    // Opening the wheel must not reset it to the row in the middle, 3 minutes.
    EXPECT_EQ(viewTag(send->btnTimeSelect()), 2);
    // Delay chosen, then back to now: no delayTime.
    tap("btnDeliverNow");
    // A send that cannot go out leaves the screen as it is.
    room->closeWS(); // the socket is gone; nothing can be written until the room connects again
    settle(0);
    tap("btnDeliver");
    settle(500);
    // The form closes only after the frame could be written. Here the write fails, so the typed
    // values stay and the room shows no thanks for a packet that never left.
    EXPECT_EQ(room->navigationController()->topViewController(), send);
    EXPECT_EQ(toastText(room->view()), QString());
}

// Too little money for the packet, sent while a field still edits: the recharge offer opens over
// the form, its button clear of the keyboard (which lies over everything in the window), and it
// answers a finger: its button opens the recharge, a tap on the dim ground above it closes it.
TEST_F(RedPaperScreensTest, AShortBalancesRechargeOfferStandsClearOfTheKeyboard)
{
    // Far below the 10000 coins that fillTenThousandCoins() asks for, so the tap on send ends in
    // the offer.
    app.me->money = 1'089;
    app.firstRecharge = true;
    // Has the app open the real first recharge view over the view it is given, so that its place
    // and its buttons can be measured and tapped.
    app.firstRechargeOffer = [](QWidget* view) {
        FirstRechargeManager::sharedInstance()->showFirstRechargeViewIsNotEnoughMoney(view, true);
    };
    // Two ways to close the offer, each in a room of its own. byButton is also the expected answer
    // to whether the recharge opens.
    const struct {
        const char* way;
        bool byButton;
    } ways[] = {{"its button", true}, {"the ground above it", false}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // The calls are kept in app across rounds. Without clearing, the showRechargeView of the
        // first round would still be found in the second, where it must be absent.
        app.calls.clear();
        VideoChatViewController* room = enterRoom();
        auto* send = openSend(room, {QVariantMap{{"giftId", 2001}, {"giftName", "跑车"}, {"price", 1000}}});
        ASSERT_NE(send, nullptr);
        fillTenThousandCoins();
        tap("btnDeliver");
        settle(500);
        ASSERT_TRUE(showing("firstRechargeNoticeView"));
        QWidget* button = shown("noticeConfirmButton");
        ASSERT_NE(button, nullptr);
        // Mapped to the window, because the keyboard's frame is given there too. Rectangles from
        // different parents could not be compared.
        const QRectF buttonInWindow(button->mapTo(window, QPoint(0, 0)), QSizeF(button->size()));
        // Passes when the keyboard has gone or when the button ends at or above its upper edge.
        EXPECT_TRUE(!Keyboard::isVisible() || buttonInWindow.bottom() <= Keyboard::frame().top())
            << "the keyboard covers the offer's button from " << Keyboard::frame().top() << " down; it ends at "
            << buttonInWindow.bottom();
        if (w.byButton) {
            screenshot("redpacket", "send_short_balance");
            tapShown("noticeConfirmButton");
        } else {
            // Aims halfway between the top of the form and the top of the panel: on the dim
            // ground, clear of the panel and below the navigation bar.
            const QRectF panel(shown("noticeView")->mapTo(window, QPoint(0, 0)), QSizeF(shown("noticeView")->size()));
            const qreal formTop = send->view()->mapTo(window, QPoint(0, 0)).y();
            tap(QPointF(panel.center().x(), (formTop + panel.top()) / 2));
        }
        settle(500);
        EXPECT_FALSE(showing("firstRechargeNoticeView"));
        EXPECT_EQ(app.calls.contains("showRechargeView"), w.byButton);
        // Neither way sends the packet, and the form stays open behind the offer, so the user can
        // go on from there.
        EXPECT_TRUE(sentFrames(kSend).isEmpty());
        EXPECT_EQ(room->navigationController()->topViewController(), send);
        room->navigationController()->popToViewController(room, false);
        room->onBackButtonTaped(nullptr);
        settle(0);
    }
    // The manager is a shared instance that outlives the room, so it is released here and does not
    // carry its state into later tests.
    FirstRechargeManager::releaseInstance();
}

// Both counts typed, the keyboard lies over the total and the send button; a tap on the form's
// ground, or on a line of text, puts it away, and the button is in reach: the packet goes out.
TEST_F(RedPaperScreensTest, ATapOnTheFormPutsTheKeyboardAwayFromTheSendButton)
{
    app.me->money = 1'000'000;
    // The points are in the form's own coordinates and are mapped to the window before the tap.
    // One hits bare ground, the other a label, which must not swallow the tap.
    const struct {
        const char* where;
        QPointF inForm;
    } taps[] = {{"the ground beside the fields", {10, 120}}, {"an explanation line", {160, 152}}};
    for (const auto& t : taps) {
        SCOPED_TRACE(t.where);
        VideoChatViewController* room = enterRoom();
        auto* send = openSend(room, {QVariantMap{{"giftId", 2001}, {"giftName", "跑车"}, {"price", 1000}}});
        ASSERT_NE(send, nullptr);
        fillTenThousandCoins();
        tap(QPointF(send->view()->mapTo(window, t.inForm.toPoint())));
        settle(500);
        QWidget* button = send->btnDeliver();
        const QRectF buttonInWindow(button->mapTo(window, QPoint(0, 0)), QSizeF(button->size()));
        EXPECT_TRUE(!Keyboard::isVisible() || buttonInWindow.bottom() <= Keyboard::frame().top())
            << "the keyboard covers the send button from " << Keyboard::frame().top() << " down; it ends at "
            << buttonInWindow.bottom();
        // Putting the keyboard away ends the editing but keeps the text, and the total still
        // stands at 10 x 1000 = 10000.
        EXPECT_EQ(send->tf2()->text(), QStringLiteral("10"));
        EXPECT_EQ(send->lblShowMoney()->text(), LuvoTools::formatDecimalStyleNumber(10000) + localizedString("Money"));
        screenshot("redpacket", "send_keyboard_put_away");
        // Waits up to five seconds for the button to be in reach instead of tapping at once, so a
        // button that stays covered fails here.
        tapWhenReachable("btnDeliver", 5'000);
        waitFor([&] { return sentFrames(kSend).size() == 1; });
        settle(500);
        EXPECT_EQ(room->navigationController()->topViewController(), room);
        EXPECT_EQ(toastText(room->view()), QStringLiteral("红包上路了，感谢土豪！"));
        room->navigationController()->popToViewController(room, false);
        room->onBackButtonTaped(nullptr);
        settle(0);
    }
}

// The send form prices each gift as the gift panel of the same room does: the room's gift list is
// the one price list, roses included; each shows whole in the form's pop-up.
TEST_F(RedPaperScreensTest, TheFormPricesEachGiftAsTheGiftPanelDoes)
{
    // Both services are installed before the room is entered, so that its first requests for gifts
    // and packets find an answer.
    luvo::devserver::GiftService giftList;
    QString error;
    ASSERT_TRUE(giftList.load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
    giftList.install(dev());
    luvo::devserver::RedPacketService packets;
    packets.install(dev());
    VideoChatViewController* room = enterRoom();
    // The panel's prices, a catalogue tab at a time.
    LuvoRoomGiftPanel* panel = room->gifts()->panel();
    waitFor([&] { return !panel->tabs().isEmpty() && !panel->giftButtons().isEmpty(); });
    // Keyed by name, as the form's rows are compared by the name they show. A gift found under
    // several tabs keeps the price read last.
    QMap<QString, int> panelPrices;
    for (Button* tab : panel->tabs()) {
        tab->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        // The buttons get their gifts some time after the tab is tapped. Each try settles first,
        // so the tab has time to change before its buttons are looked at, and then wants a gift on
        // each of them, since info() is read right after.
        waitFor([&] {
            settle(100);
            const QList<GiftButton*> buttons = panel->giftButtons();
            return std::all_of(buttons.begin(), buttons.end(), [](GiftButton* b) { return b->info() != nullptr; });
        });
        for (GiftButton* button : panel->giftButtons())
            panelPrices[button->info()->giftName] = button->info()->sendPrice;
    }
    // Guards the comparison below: with no rose in the panel, the check on the form's roses would
    // prove nothing.
    ASSERT_TRUE(panelPrices.contains(QStringLiteral("玫瑰")));

    // No gifts are pushed by hand: the form's list comes from the same service that filled the
    // panel.
    auto* send = openSend(room, {});
    ASSERT_NE(send, nullptr);
    waitFor([&] { return send->giftTableView()->numberOfRowsInSection(0) > 0; });
    settle(500);
    tap("btnGiftSelect");
    settle(300);
    screenshot("redpacket", "send_gift_prices");
    QWidget* container = shown("giftListContainer");
    ASSERT_NE(container, nullptr);
    const QRectF popUp(container->mapTo(window, QPoint(0, 0)), QSizeF(container->size()));
    QStringList names;
    for (int row = 0; row < send->giftTableView()->numberOfRowsInSection(0); ++row) {
        auto* cell = qobject_cast<JyRedPaperGiftListCell*>(send->giftTableView()->cellForRowAtIndexPath({0, row}));
        ASSERT_NE(cell, nullptr);
        const QRectF rowInWindow(cell->mapTo(window, QPoint(0, 0)), QSizeF(cell->size()));
        // The cell's whole rectangle must lie within the pop-up, so a row cut off at its edge
        // fails as well as one scrolled out of it.
        EXPECT_TRUE(popUp.contains(rowInWindow)) << "row " << row << " does not show whole in the pop-up";
        const QString name = cell->lblLeft()->text();
        names << name;
        // Checked before the price is read, because operator[] on the map would quietly add a
        // missing name with price 0.
        ASSERT_TRUE(panelPrices.contains(name)) << name.toStdString() << " is not in the gift panel";
        EXPECT_EQ(cell->lblRight()->text(), QString::number(panelPrices[name]) + localizedString("Money"))
            << name.toStdString();
    }
    EXPECT_TRUE(names.contains(QStringLiteral("玫瑰")));
}

TEST_F(RedPaperScreensTest, SendFrameLeavesOutDelayWhenSentNow)
{
    VideoChatViewController* room = enterRoom();
    // Calls the room's writer directly, without the form and its checks. The arguments after the
    // first are the gift count, the packet count and the delay in minutes, and a delay of 0 means
    // now.
    ASSERT_TRUE(room->redPackets()->sendDeliverRedPaperMsgGiftCountRedPaperCountDelay(1, 120, 5, 0));
    ASSERT_TRUE(room->redPackets()->sendDeliverRedPaperMsgGiftCountRedPaperCountDelay(1, 120, 5, 10));
    waitFor([&] { return sentFrames(kSend).size() == 2; });
    // Sent now, the frame has no delayTime key at all, rather than one with the value 0. The
    // frames stand in the order they were sent.
    EXPECT_FALSE(sentFrames(kSend)[0].contains("delayTime"));
    EXPECT_EQ(sentFrames(kSend)[0].value("giftCount").toInt(), 120);
    EXPECT_EQ(sentFrames(kSend)[0].value("redCount").toInt(), 5);
    EXPECT_EQ(sentFrames(kSend)[1].value("delayTime").toInt(), 10);
}

TEST_F(RedPaperScreensTest, NoGiftListInFifteenSecondsGoesBackWithAToast)
{
    VideoChatViewController* room = enterRoom();
    auto* send = openSend(room, {});
    ASSERT_NE(send, nullptr);
    // Nothing answers the request for the gift list in this test. The first wait runs out the
    // form's fifteen seconds, the second lets it slide back to the list, where the toast shows.
    settle(15'000);
    settle(500);
    auto* list = top<LuvoRedPaperListViewController>(room);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(toastText(list->view()), QStringLiteral("网络连接失败，请重试"));
}

TEST_F(RedPaperScreensTest, DevServerPacketGrabbedFromThePopUp)
{
    luvo::devserver::RedPacketService packets;
    packets.install(dev());
    VideoChatViewController* room = enterRoom();
    // The room asks for the packet list once the owner's information is in; a packet dropped
    // before the list is answered would come again in the list (the list takes doubles as they
    // come). The first red packet frame, the list's answer, makes the room's list.
    waitFor([&] { return sentFrames(kList).size() == 1 && room->redPackets()->redPaperList() != nullptr; });
    // 100 gifts in 5 packets, so one grab brings 100 / 5 = 20, the number in the win text below.
    packets.dropPacket(dev(), kRoom, 100102, 1002, 100, 5);
    waitFor([&] { return room->redPackets()->rpav() != nullptr; });
    // Lets the pop-up finish its bounce before its button is tapped.
    settle(700);
    tap("redPaperWinButton");
    waitFor([&] { return qobject_cast<RedPaperAppearView*>(room->redPackets()->rpav())->isWinPage(); });
    EXPECT_EQ(qobject_cast<RedPaperAppearView*>(room->redPackets()->rpav())->lblWinInfo()->text(),
              QStringLiteral("抢中20个棒棒糖!"));
    // The one packet of the room has been won, so nothing is left to grab and the dot goes out.
    EXPECT_EQ(room->redPackets()->redPaperBtn()->badge(), 0);
}

TEST_F(RedPaperScreensTest, TheDetailNamesTheGrabberAsTheAccountDoesUnderItsBar)
{
    // The seed account luvofan: "Luvo Fan" to itself and to everyone in the room.
    constexpr int kLuvoFan = 200001;
    // Has to come before the room is entered, because the room is joined as the account signed in
    // at that time.
    signIn(kLuvoFan);
    luvo::devserver::RedPacketService packets;
    packets.install(dev());
    VideoChatViewController* room = enterRoom();
    waitFor([&] { return sentFrames(kList).size() == 1; });
    packets.dropPacket(dev(), kRoom, 100102, 1002, 100, 5);
    waitFor([&] { return room->redPackets()->rpav() != nullptr; });
    settle(700);
    tap("redPaperWinButton");
    waitFor([&] { return qobject_cast<RedPaperAppearView*>(room->redPackets()->rpav())->isWinPage(); });
    // The win page has no close timer and would stay over the room, so it is taken away by hand
    // before the list is opened.
    qobject_cast<RedPaperAppearView*>(room->redPackets()->rpav())->disappear(false);
    settle(300);

    auto* list = openList(room);
    ASSERT_NE(list, nullptr);
    NavigationController* nav = room->navigationController();
    EXPECT_FALSE(nav->isNavigationBarHidden());
    // The dropped packet is the one in the list, so row 0 is the packet just won.
    list->tableViewDidSelectRowAtIndexPath(list->redPaperTabView(), {0, 0});
    settle(400);
    auto* detail = top<LuvoRedPaperDetailViewController>(room);
    ASSERT_NE(detail, nullptr);
    // The winners come with the server's answer to the detail request, some time after the screen
    // is up.
    waitFor([&] { return !detail->winnerList().isEmpty(); });
    settle(300);
    const QVariantMap winner = detail->winnerList().first().toMap();
    EXPECT_EQ(winner.value("dNickname").toString(), QStringLiteral("Luvo Fan"));
    // The portrait must be a full address on the local devserver, not a bare path. Its port is
    // left out of the check.
    EXPECT_TRUE(winner.value("portrait_path_128").toString().startsWith("http://127.0.0.1:"));
    auto* cell = qobject_cast<RedPaperDetailCell*>(detail->tabView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->lblWinner()->text(), QStringLiteral("Luvo Fan"));
    // Its bar: the title and the way back, to the list and then to the room.
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(detail->title(), localizedString(QStringLiteral("红包详情")));
    screenshot("redpacket", "detail_bar");
    tap("backButton");
    settle(600);
    EXPECT_EQ(nav->topViewController(), list);
    tap("backButton");
    settle(600);
    EXPECT_EQ(nav->topViewController(), room);
    // The room shows no navigation bar while the list and the detail do, so it has to be hidden
    // again on the way back.
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

} // namespace
