// The gift panel's own controls in a normal room, driven by touches against the devserver's scripted
// room and gift data: the count and target lists open over the panel's pickers, their choices show
// on the panel and go with the gift; the balance as money frames bring it; adding money; what a
// guest's taps do; the page dots while the pages move; a sent gift's chat line ends in its picture.
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomLoginPrompt.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/GiftButton.h"
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "devserver/areas/gift_handlers.h"
#include "devserver/areas/seat_handlers.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/popover.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/table_view_controller.h"
#include "platform/uikit/touch.h"
#include "platform/user_defaults.h"
#include "tests/support/room_screen_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPainter>
#include <QUrl>

namespace {

constexpr int kGift = 10010208;
constexpr int kReflashMoney = 10010238;

// How far apart two pictures look: both drawn 16 x 16 on white, the mean difference of their
// channels where either has ink (0: alike; 255: opposites), so a small drawing's white margin
// makes no two pictures alike.
int pictureDifference(const QImage& a, const QImage& b)
{
    const auto drawn = [](const QImage& picture) {
        QImage out(16, 16, QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, 16, 16), picture);
        return out;
    };
    const QImage x = drawn(a), y = drawn(b);
    const auto ink = [](QRgb p) { return qMin(qRed(p), qMin(qGreen(p), qBlue(p))) < 235; };
    qint64 sum = 0;
    int inked = 0;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            if (!ink(p) && !ink(q))
                continue;
            ++inked;
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    }
    return inked ? int(sum / (inked * 3)) : 0;
}

class GiftPanelControlsTest : public RoomScreenFixture {
protected:
    void SetUp() override
    {
        RoomScreenFixture::SetUp();
        UserDefaults::standardUserDefaults().setIntegerForKey(1, "ShowChatWarning");
        QString error;
        ASSERT_TRUE(gifts.load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error)) << error.toStdString();
        gifts.install(dev());
    }

    // Enters the room and waits for its gift list to fill the panel.
    VideoChatViewController* enter()
    {
        VideoChatViewController* room = enterRoom();
        waitFor([&] { return !room->gifts()->panel()->giftButtons().isEmpty(); });
        waitFor([&] {
            for (GiftButton* button : room->gifts()->panel()->giftButtons())
                if (!button->info())
                    return false;
            return true;
        });
        settle(0);
        return room;
    }
    void openPanel(VideoChatViewController* room)
    {
        tap("giftButton");
        settle(300);
        ASSERT_TRUE(room->bottomBar()->giftBtn()->isSelected());
        ASSERT_TRUE(panelShown(room));
    }
    static bool panelShown(VideoChatViewController* room)
    {
        return viewFrame(room->gifts()->panel()).bottom() <= viewBounds(room->view()).height();
    }
    // Chooses `row` of the list in the popover on screen with a finger, scrolling it there first.
    void chooseRow(VideoChatViewController* room, int row)
    {
        auto* popover = static_cast<PopoverController*>(room->bottomBar()->curPopover());
        ASSERT_NE(popover, nullptr);
        auto* list = qobject_cast<TableViewController*>(popover->contentViewController());
        ASSERT_NE(list, nullptr);
        TableView* table = list->tableView();
        ASSERT_NE(table, nullptr);
        const QRectF bubble = popover->contentFrame();
        if (row >= 8)
            drag(bubble.center() + QPointF(0, 100), bubble.center() - QPointF(0, 100));
        settle(500);
        TableViewCell* cell = table->cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr) << "row " << row << " does not show";
        Touch::tap(cell);
        settle(300);
    }

    luvo::devserver::GiftService gifts;
};

TEST_F(GiftPanelControlsTest, TheChosenCountShowsAndGoesWithTheGift)
{
    VideoChatViewController* room = enter();
    openPanel(room);
    LuvoRoomGiftPanel* panel = room->gifts()->panel();
    EXPECT_EQ(panel->countLabel()->text(), "1");

    struct Row {
        int row;
        int count;
    };
    const Row rows[] = {{11, 3344}, {4, 50}, {0, 1}};
    int sent = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        tap("giftCountBtn");
        ASSERT_NE(room->bottomBar()->curPopover(), nullptr) << "the count button opens the list";
        EXPECT_EQ(room->bottomBar()->popType(), 2);
        // Above the count button, 150 wide, 12 rows in 280.
        const QRectF list = viewFrame(room->bottomBar()->curPopover());
        const QRectF button(room->gifts()->panel()->giftCountBtn()->mapTo(room->view(), QPoint(0, 0)),
                            viewFrame(room->gifts()->panel()->giftCountBtn()).size());
        EXPECT_EQ(list.size(), QSizeF(150, 280));
        EXPECT_LE(list.bottom(), button.top());
        if (r.row == 11)
            screenshot("giftpanel", "count_popover");
        chooseRow(room, r.row);
        EXPECT_EQ(room->bottomBar()->curPopover(), nullptr);
        EXPECT_EQ(panel->countLabel()->text(), QString::number(r.count));

        tap(QString("gift%1").arg(panel->giftButtons().first()->info()->giftId));
        tap("sendGiftBtn");
        const QList<QVariantMap> frames = [&] {
            waitFor([&] { return sentFrames(kGift).size() > sent; });
            return sentFrames(kGift);
        }();
        sent = int(frames.size());
        EXPECT_EQ(frames.last().value("giftCount").toInt(), r.count);
        EXPECT_EQ(frames.last().value("dUserId").toInt(), kRoom);
        if (r.row == 11)
            screenshot("giftpanel", "count_3344");
    }
}

// The count list, longer than its bubble, rests on whole rows, at its start and scrolled to its
// end: no row shows cut at the bubble's edge, just above the send row.
TEST_F(GiftPanelControlsTest, TheCountListRestsOnWholeRows)
{
    VideoChatViewController* room = enter();
    openPanel(room);
    tap("giftCountBtn");
    auto* popover = static_cast<PopoverController*>(room->bottomBar()->curPopover());
    ASSERT_NE(popover, nullptr);
    TableView* table = qobject_cast<TableViewController*>(popover->contentViewController())->tableView();
    const QRectF bubble(popover->mapTo(window, QPoint(0, 0)), QSizeF(popover->size()));
    // The rows drawn in the bubble, each as much of it as shows.
    const auto cutRows = [&] {
        const QRectF shown = bubble & QRectF(table->mapTo(window, QPoint(0, 0)), QSizeF(table->size()));
        QStringList cut;
        for (int row = 0; row < 12; ++row) {
            TableViewCell* cell = table->cellForRowAtIndexPath({0, row});
            if (!cell || !cell->isVisibleTo(window))
                continue;
            const QRectF at(cell->mapTo(window, QPoint(0, 0)), QSizeF(cell->size()));
            if (at.intersects(shown) && !shown.contains(at))
                cut << QString::number(row);
        }
        return cut;
    };
    settle(300);
    EXPECT_EQ(cutRows(), QStringList());
    screenshot("giftpanel", "count_list_start");
    const QPointF middle = Touch::centerInWindow(popover);
    for (int i = 0; i < 3; ++i)
        drag(middle + QPointF(0, 100), middle - QPointF(0, 100));
    settle(1000);
    ASSERT_NE(table->cellForRowAtIndexPath({0, 11}), nullptr);
    EXPECT_EQ(cutRows(), QStringList());
    screenshot("giftpanel", "count_list_end");
}

TEST_F(GiftPanelControlsTest, TheChosenTargetShowsAndReceivesTheGift)
{
    VideoChatViewController* room = enter();
    ASSERT_FALSE(room->roomState().giftToArray.isEmpty());
    const QString host = room->roomState().giftToArray.first()->nickname;
    ASSERT_FALSE(host.isEmpty());
    EXPECT_EQ(room->gifts()->panel()->targetLabel()->text(), host) << "the host until another is chosen";

    // "送TA礼物" of a user's menu opens the panel with that user as target.
    room->audience()->showMenu(20002, "Lily", false);
    tap("menuSendGift");
    settle(300);
    ASSERT_TRUE(panelShown(room));
    EXPECT_EQ(room->gifts()->panel()->targetLabel()->text(), "Lily");
    screenshot("giftpanel", "target_from_menu");

    struct Row {
        int row;
        QString name;
        int userId;
    };
    const Row rows[] = {{0, host, kRoom}, {1, "Lily", 20002}};
    int sent = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        tap("giftTargetBtn");
        ASSERT_NE(room->bottomBar()->curPopover(), nullptr) << "the target button opens the list";
        EXPECT_EQ(room->bottomBar()->popType(), 3);
        EXPECT_EQ(viewFrame(room->bottomBar()->curPopover()).size(), QSizeF(160, 100));
        if (r.row == 0)
            screenshot("giftpanel", "target_popover");
        chooseRow(room, r.row);
        EXPECT_EQ(room->gifts()->panel()->targetLabel()->text(), r.name);

        tap(QString("gift%1").arg(room->gifts()->panel()->giftButtons().first()->info()->giftId));
        tap("sendGiftBtn");
        waitFor([&] { return sentFrames(kGift).size() > sent; });
        const QList<QVariantMap> frames = sentFrames(kGift);
        sent = int(frames.size());
        EXPECT_EQ(frames.last().value("dUserId").toInt(), r.userId);
    }
}

TEST_F(GiftPanelControlsTest, TheBalanceFollowsTheMoneyFrames)
{
    app.me->money = 98765;
    VideoChatViewController* room = enter();
    Label* money = room->gifts()->panel()->moneyLabel();
    EXPECT_EQ(money->text(), "98,765") << "the user's balance when the panel is made";

    const struct {
        double leftMoney;
        QString shown;
    } rows[] = {{1234567, "1,234,567"}, {999, "999"}, {0, "0"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.leftMoney);
        push(room, {{{"MsgTag", kReflashMoney}, {"leftMoney", r.leftMoney}}});
        EXPECT_EQ(money->text(), r.shown);
        EXPECT_EQ(app.me->money, qint64(r.leftMoney));
        if (r.leftMoney == 1234567) {
            openPanel(room);
            screenshot("giftpanel", "balance");
        }
    }
}

TEST_F(GiftPanelControlsTest, ABoughtGiftIsPaidForAndThePanelShowsWhatIsLeft)
{
    // The server's purse: a bought gift costs its price times its count, a short balance buys none.
    const luvo::devserver::PurchaseService purse{luvo::devserver::AccountService()};
    purse.setBalance(kViewer, 1200);
    gifts.setWallet([purse](int userId, qint64 coins) { return purse.spend(userId, coins); });
    app.me->money = 1200;
    VideoChatViewController* room = enter();
    openPanel(room);
    Label* money = room->gifts()->panel()->moneyLabel();
    ASSERT_EQ(money->text(), "1,200");
    const std::shared_ptr<GiftInfo> gift = room->gifts()->panel()->giftButtons().first()->info();
    const qint64 left = 1200 - gift->sendPrice;
    ASSERT_GE(left, 0);

    tap(QString("gift%1").arg(gift->giftId));
    tap("sendGiftBtn");
    waitFor([&] { return app.me->money != 1200; });
    settle(0);
    EXPECT_EQ(app.me->money, left);
    EXPECT_EQ(purse.balance(kViewer), left);
    EXPECT_EQ(money->text(), LuvoTools::formatDecimalStyleNumber(left));
    screenshot("giftpanel", "balance_after_gift");

    // More than is left: nothing is taken and the balance stays.
    purse.setBalance(kViewer, 0);
    const int sent = int(sentFrames(kGift).size());
    tap("sendGiftBtn");
    waitFor([&] { return sentFrames(kGift).size() > sent; });
    settle(300);
    EXPECT_EQ(purse.balance(kViewer), 0);
    EXPECT_EQ(app.me->money, left);
}

// A sent gift's chat line ends in the gift's small picture, which is the gift the panel shows,
// smaller: each gift's own, nearer its own icon than the other's.
TEST_F(GiftPanelControlsTest, AGiftsChatLineEndsInThePictureThePanelShowsForIt)
{
    VideoChatViewController* room = enter();
    WebView* page = webView(room->chat()->publicView());
    openPanel(room);
    LuvoRoomGiftPanel* panel = room->gifts()->panel();
    const int rose = 1001, lollipop = 1002; // the first tab's
    QMap<int, QImage> icons;
    for (int giftId : {rose, lollipop}) {
        auto* button = panel->findChild<GiftButton*>(QString("gift%1").arg(giftId));
        ASSERT_NE(button, nullptr);
        waitFor([&] { return button->imageForState() != nullptr; });
        icons[giftId] = button->imageForState()->bitmap();
    }
    // The picture at the end of the latest gift line, once it has loaded: its address, or "".
    const QString lastPicture = "(function () { var all = document.querySelectorAll('#lines .android_content img');"
                                " var i = all[all.length - 1];"
                                " return all.length === %1 && i.complete && i.naturalWidth > 0 ? i.src : ''; })()";
    int lines = 0;
    for (int giftId : {rose, lollipop}) {
        SCOPED_TRACE(giftId);
        tap(QString("gift%1").arg(giftId));
        tap("sendGiftBtn");
        ++lines;
        QString address;
        waitFor([&] { return !(address = eval(page, lastPicture.arg(lines))).isEmpty(); });
        const QUrl url(address);
        ASSERT_TRUE(url.isLocalFile()) << qPrintable(address); // the gift cache's file
        const QImage small(url.toLocalFile());
        ASSERT_FALSE(small.isNull()) << qPrintable(address);
        const int other = giftId == rose ? lollipop : rose;
        EXPECT_LT(pictureDifference(small, icons[giftId]), 12) << "the line's picture is not the gift's";
        EXPECT_LT(pictureDifference(small, icons[giftId]), pictureDifference(small, icons[other]));
    }
    room->showHideGiftPanel(false); // the lines in view
    settle(1000);
    paintedScreenshot("giftpanel", "gift_lines");
}

TEST_F(GiftPanelControlsTest, AddMoneyOpensTheRechargeScreen)
{
    VideoChatViewController* room = enter();
    openPanel(room);
    app.calls.clear();
    tap("addMoneyBtn");
    EXPECT_EQ(app.calls, QStringList{"showRechargeView"});
}

TEST_F(GiftPanelControlsTest, AGuestsMoneyAndSendTapsCloseThePanelForTheLogin)
{
    signIn(0);
    VideoChatViewController* room = enter();
    EXPECT_EQ(room->gifts()->panel()->moneyLabel()->text(), "") << "a guest has no balance";
    for (const char* button : {"addMoneyBtn", "sendGiftBtn"}) {
        SCOPED_TRACE(button);
        room->showHideLoginPanel(false);
        settle(300);
        openPanel(room);
        app.calls.clear();
        tap(button);
        settle(300);
        EXPECT_FALSE(room->bottomBar()->giftBtn()->isSelected());
        EXPECT_FALSE(panelShown(room));
        ASSERT_NE(room->loginPrompt()->panel(), nullptr);
        EXPECT_FALSE(isViewHidden(room->loginPrompt()->panel()));
        EXPECT_FALSE(app.calls.contains("showRechargeView"));
        if (QString(button) == "sendGiftBtn")
            screenshot("giftpanel", "guest_send");
    }
    EXPECT_TRUE(sentFrames(kGift).isEmpty());
}

TEST_F(GiftPanelControlsTest, PageDotsFollowThePagesWhileTheyMove)
{
    QJsonArray stock;
    for (int i = 0; i < 25; ++i) // four pages
        stock.append(QJsonObject{
            {"giftId", 1001 + i % 2}, {"giftName", QString("库存%1").arg(i)}, {"sendPrice", 1}, {"quantity", 1 + i}});
    gifts.setStock(stock);
    VideoChatViewController* room = enter();
    openPanel(room);
    LuvoRoomGiftPanel* panel = room->gifts()->panel();
    tap("giftTab9999");
    waitFor([&] { return panel->giftButtons().size() == 25; });
    ASSERT_EQ(panel->giftPageControl()->numberOfPages(), 4);

    // A finger pulls the second page in: the dots move once its edge is passed, not at the end.
    const QPointF pages = Touch::centerInWindow(panel->contentScroll());
    drag(pages + QPointF(140, 0), pages - QPointF(140, 0));
    settle(1000);
    EXPECT_EQ(panel->contentScroll()->contentOffset().x(), 320);
    EXPECT_EQ(panel->giftPageControl()->currentPage(), 1);
    screenshot("giftpanel", "page_dots");

    struct Row {
        qreal offset;
        int page;
    };
    const Row rows[] = {{330, 1}, {639, 1}, {959, 2}, {960, 3}, {319, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.offset);
        panel->contentScroll()->setContentOffset({r.offset, 0});
        EXPECT_EQ(panel->giftPageControl()->currentPage(), r.page);
        EXPECT_EQ(panel->giftPageControlIndex(), r.page);
    }
}

} // namespace
