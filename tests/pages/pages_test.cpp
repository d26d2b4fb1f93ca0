// Pages and lists a user meets, from the application's start, through the window and the
// devserver: the mall sells a prop through the page's bridge, a game greets the signed-in player,
// the paid show's ticket page lists its ticket and sells it, and the names and times the lists
// show are the hosts' and users' own and agree between screens.
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LuvoRankCell.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/HDRoom/HDVideoViewController.h"
#include "Luvo/LoginRegistration/LuvoIAPViewController.h"
#include "Luvo/NewMain/home/JyForecastCell.h"
#include "Luvo/NewMain/home/LuvoForecastViewController.h"
#include "Luvo/NewMain/home/LuvoGameViewController.h"
#include "Luvo/NewMain/home/TimeLineButton.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/roomMore/LuvoFansRankViewController.h"
#include "Luvo/roomMore/MarqueeMsgLayer.h"
#include "devserver/areas/vote_handlers.h"
#include "platform/clock.h"
#include "platform/string_table.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "tests/pages/pages_fixture.h"
#include "tests/support/chat_page_fixture.h"

#include <QDateTime>

#include <algorithm>

namespace pagestest {
namespace {

class PagesFlowTest : public PagesTest {
protected:
    // The ranking rows that show, top to bottom.
    QList<LuvoRankCell*> rankCells() const
    {
        QList<LuvoRankCell*> cells;
        for (LuvoRankCell* cell : window->findChildren<LuvoRankCell*>())
            if (isShowing(cell))
                cells << cell;
        std::sort(cells.begin(), cells.end(), [this](QWidget* a, QWidget* b) {
            return a->mapTo(window, QPoint(0, 0)).y() < b->mapTo(window, QPoint(0, 0)).y();
        });
        return cells;
    }
    QStringList rankNames() const
    {
        QStringList names;
        for (LuvoRankCell* cell : rankCells())
            names << cell->nameLabel()->text();
        return names;
    }
    // The room of the hall's tile, once logged in to its channel.
    template <class Room>
    Room* enterFromTile(int roomId)
    {
        const QString tile = QStringLiteral("roomTile%1").arg(roomId);
        waitUntilShowing(tile, kReplyMs);
        tap(tile);
        Room* room = nullptr;
        runUntil(
            [&] {
                settle(100);
                room = qobject_cast<Room*>(topScreen());
                if (showing(QStringLiteral("roomGuideView")))
                    tap(QStringLiteral("roomGuideView"));
                return room && room->isConnected();
            },
            kReplyMs);
        return room;
    }
};

TEST_F(PagesFlowTest, TheMallSellsAPropAndTheApplicationHearsTheBalanceAndTheProp)
{
    launch();
    ASSERT_FALSE(me()->isVip());
    tapShown(QStringLiteral("tab1"));
    // The tab covers itself while its first reply is out.
    tapWhenReachable(QStringLiteral("shop"), kReplyMs);
    LuvoWebViewController* page = waitForPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), localizedString(QStringLiteral("商城")));
    // The page knows its user from the bridge, and lists what it sells.
    EXPECT_EQ(waitForText(page, "#balance", "余额 1200"), me()->nickname + " 余额 1200 秀币");
    EXPECT_EQ(waitForText(page, "#item1 .name", "VIP"), "VIP");
    EXPECT_EQ(waitForText(page, "#item1 .price", "800"), "800 秀币");
    waitForPaintedPages(window, {page->webView()});
    screenshot("pages", "mall");

    clickInPage(page, "#buy1");
    EXPECT_EQ(waitForText(page, "#state", "购买成功"), "购买成功");
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return me()->money == kSeedBalance - 800 && me()->isVip();
        },
        kReplyMs))
        << "balance " << me()->money << ", VIP " << me()->isVip();
    EXPECT_FALSE(me()->isSuperVip());
    EXPECT_EQ(waitForText(page, "#balance", "余额 400"), me()->nickname + " 余额 400 秀币");
    waitForPaintedPages(window, {page->webView()});
    screenshot("pages", "mall_bought");

    // What it costs more than the balance leaves it as it was.
    clickInPage(page, "#buy2");
    EXPECT_EQ(waitForText(page, "#state", "余额不足"), "余额不足");
    settle(300);
    EXPECT_EQ(me()->money, kSeedBalance - 800);
    EXPECT_FALSE(me()->isSuperVip());
    // Short of coins, the page offers the recharge screen.
    const auto rechargeShown = [&] {
        return waitForScript(page,
                             QStringLiteral("(function(){var e=document.querySelector('#recharge');"
                                            "return e&&e.offsetParent?e.textContent:'none';})()"),
                             [](const QString& text) { return text != QLatin1String("none"); });
    };
    EXPECT_EQ(rechargeShown(), "去充值");
    waitForPaintedPages(window, {page->webView()});
    screenshot("pages", "mall_short");
    clickInPage(page, "#recharge");
    auto* recharge = waitForTop<LuvoIAPViewController>();
    ASSERT_NE(recharge, nullptr);
    // Back from a recharge, the page shows the balance the application holds now.
    me()->money = kSeedBalance - 800 + 600;
    recharge->navigationController()->popViewController(false);
    settle();
    EXPECT_EQ(waitForText(page, "#balance", "余额 1000"), me()->nickname + " 余额 1000 秀币");
}

TEST_F(PagesFlowTest, AGameGreetsTheSignedInPlayerAndTheRankingsNameHostsAsTheirRoomsDo)
{
    launch();
    tapShown(QStringLiteral("tab1"));
    tapWhenReachable(QStringLiteral("game"), kReplyMs);
    auto* games = waitForTop<LuvoGameViewController>();
    ASSERT_NE(games, nullptr);
    waitUntilShowing(QStringLiteral("game1"), kReplyMs);
    tapShown(QStringLiteral("game1"));
    LuvoWebViewController* page = waitForPage();
    ASSERT_NE(page, nullptr);
    // The player is the account signed in, whatever the address's name says.
    EXPECT_EQ(waitForText(page, "#userId", QString::number(kSeedUser)), QString::number(kSeedUser));
    EXPECT_EQ(waitForText(page, "#nickname", me()->nickname), me()->nickname);
    EXPECT_EQ(waitForText(page, "#state", "幸运转盘"), "幸运转盘");
    waitForPaintedPages(window, {page->webView()});
    screenshot("pages", "game");
    nav()->popViewController(false);
    settle(600);
    nav()->popViewController(false);
    settle(600);

    tapWhenReachable(QStringLiteral("ranking"), kReplyMs);
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return !rankCells().isEmpty();
        },
        kReplyMs));
    const QStringList names = rankNames();
    EXPECT_TRUE(names.contains(QStringLiteral("小鹿"))) << names.join(u',').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("星光主播"))) << names.join(u',').toStdString();
    settle(1000);
    screenshot("pages", "ranking");
}

TEST_F(PagesFlowTest, TheTicketPageListsTheShowsTicketAndSellsIt)
{
    // The show starts 90 s after the devserver did; the application's clock runs from a quarter of
    // an hour before, inside the sale, so that the waits below cannot carry it past the start.
    Clock::useVirtualTime(QDateTime::currentMSecsSinceEpoch() - 15 * 60'000);
    launch();
    auto* viewer = enterFromTile<HDVideoViewController>(100103);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return viewer->ticket().buyTicketBtn() != nullptr;
        },
        kReplyMs));
    LuvoWebViewController* page = openTicketPage(viewer);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(waitForText(page, "#ticket9001 .title", "阿杰的高清专场"), "阿杰的高清专场");
    EXPECT_EQ(waitForText(page, "#ticket9001 .price", "100"), "100 秀币");
    waitForPaintedPages(window, {page->webView()});
    screenshot("pages", "ticket_page");

    clickInPage(page, "#buy9001");
    EXPECT_EQ(waitForText(page, "#state", "购票成功"), "购票成功");
    // The page hands the balance left to the application.
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return me()->money == kSeedBalance - 100;
        },
        kReplyMs))
        << me()->money;
    waitForPaintedPages(window, {page->webView()});
    screenshot("pages", "ticket_bought");
    // The room hears that its viewer holds the ticket now: nothing more to buy there.
    EXPECT_TRUE(runUntil(
        [&] {
            settle(100);
            return viewer->ticket().buyTicketBtn() == nullptr;
        },
        kReplyMs));
}

TEST_F(PagesFlowTest, TheFansRankingAndTheMarqueeNameUsersByNicknameBiggestSpenderFirst)
{
    launch();
    auto* room = enterFromTile<VideoChatViewController>(100101);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(room->isConnected());

    // The marquee's lines name the host as the host is called and the demo's own giver, never the
    // signed-in user, who sent nothing.
    const QJsonArray group = luvo::devserver::RoomExtrasService::demoMarqueeGroup(now());
    const QString giver = group[0]["sUser"]["nickname"].toString();
    ASSERT_FALSE(giver.isEmpty());
    (*server)->pushFrame(100101, luvo::devserver::RoomExtrasService::marqueeFrame(group));
    QString drawn;
    runUntil(
        [&] {
            settle(100);
            drawn.clear();
            bool shownLine = false;
            for (MarqueeMsgLayer* line : window->findChildren<MarqueeMsgLayer*>()) {
                drawn += line->drawnTexts().join(QString()) + u'|';
                shownLine = shownLine || (isShowing(line) && line->drawnTexts().join(QString()).contains(giver));
            }
            return shownLine;
        },
        kReplyMs);
    EXPECT_TRUE(drawn.contains(giver)) << drawn.toStdString();
    EXPECT_FALSE(drawn.contains(me()->nickname)) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains(QStringLiteral("小鹿"))) << drawn.toStdString();
    for (const char* placeholder : {"luvofan", "nightowl", "星光主播"})
        EXPECT_FALSE(drawn.contains(QLatin1String(placeholder))) << drawn.toStdString();
    screenshot("pages", "marquee");

    waitUntilShowing(QStringLiteral("magicBoxButton"), kReplyMs);
    tapShown(QStringLiteral("magicBoxButton"));
    settle(300);
    JyBadgeBtn* fansEntry = nullptr;
    for (JyBadgeBtn* entry : room->magicPannel()->btnArray())
        if (entry->titleForState() == localizedString(QStringLiteral("粉丝榜")))
            fansEntry = entry;
    ASSERT_NE(fansEntry, nullptr);
    Touch::tap(fansEntry);
    auto* fans = waitForTop<LuvoFansRankViewController>();
    ASSERT_NE(fans, nullptr);
    tapShown(QStringLiteral("todayRankButton"));
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return rankCells().size() == 4;
        },
        kReplyMs));
    EXPECT_EQ(rankNames(),
              (QStringList{me()->nickname, QStringLiteral("神秘人"), QStringLiteral("Bob"), QStringLiteral("Ann")}));
    settle(1000);
    screenshot("pages", "fans_today");
}

TEST_F(PagesFlowTest, TheHallsForecastStripTellsTheForecastScreensTimes)
{
    launch();
    waitUntilShowing(QStringLiteral("timeLineMask"), kReplyMs);
    // Each item of the strip: its title, then its time.
    QList<QPair<QString, QString>> strip;
    for (TimeLineView* item : window->findChildren<TimeLineView*>()) {
        if (!isShowing(item))
            continue;
        const QList<Label*> labels = item->findChildren<Label*>(QString(), Qt::FindDirectChildrenOnly);
        if (labels.size() == 2)
            strip.append({labels[0]->text(), labels[1]->text()});
    }
    // Three shows today: every place of the strip names its show.
    ASSERT_EQ(strip.size(), 3);
    screenshot("pages", "hall_strip");

    tapShown(QStringLiteral("timeLineMask"));
    ASSERT_NE(waitForTop<LuvoForecastViewController>(), nullptr);
    QList<QPair<QString, QString>> listed;
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            listed.clear();
            for (JyForecastCell* cell : window->findChildren<JyForecastCell*>())
                if (isShowing(cell))
                    listed.append({cell->lblTitle()->text(), cell->lblTime()->text()});
            return listed.size() >= 2;
        },
        kReplyMs));
    for (const auto& [title, time] : std::as_const(strip)) {
        SCOPED_TRACE(title.toStdString());
        // A show of today reads its time of day in both places.
        EXPECT_TRUE(QTime::fromString(time, QStringLiteral("HH:mm")).isValid()) << time.toStdString();
        EXPECT_TRUE(listed.contains(qMakePair(title, time)));
    }
    settle(1000);
    screenshot("pages", "forecast");
}

} // namespace
} // namespace pagestest
