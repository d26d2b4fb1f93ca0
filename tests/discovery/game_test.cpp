// The game list: the personal address (each value a query component, read back the same by Qt and
// by Python), the grid with its new marks remembered across visits, and a guest's tap; the game's
// page in a real browser, its start turning the wheel to a result.
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/NewMain/home/LuvoGameViewController.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/webview/web_view.h"
#include "tests/discovery/discovery_fixture.h"
#include "tests/support/web_page_kit.h"

#include <QJsonDocument>
#include <QProcess>
#include <QUrlQuery>

#include <cmath>

namespace {

using GameTest = DiscoveryTest;

// The query of `url` as Python's urllib.parse reads it, keys in order with their values.
QList<QPair<QString, QString>> pythonQuery(const QString& url)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import json, sys, urllib.parse\n"
                                                            "q = urllib.parse.urlsplit(sys.argv[1]).query\n"
                                                            "print(json.dumps(urllib.parse.parse_qsl(q, "
                                                            "keep_blank_values=True, strict_parsing=True)))"),
                                             url});
    EXPECT_TRUE(python.waitForFinished(20'000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QList<QPair<QString, QString>> items;
    for (const QJsonValue& pair : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        items.append({pair[0].toString(), pair[1].toString()});
    return items;
}

TEST(GameAddress, EachValueRoundTripsAsOneQueryItem)
{
    const QString portrait = QStringLiteral("http://127.0.0.1:8080/CDN/output/img/portrait/7_128.bmp");
    for (const QString& nickname : {QStringLiteral("plain"), QStringLiteral("a&b=c d"), QStringLiteral("小鹿 ♪"),
                                    QStringLiteral("x&img=evil#frag+1%")}) {
        SCOPED_TRACE(nickname.toStdString());
        const QString url = LuvoGameViewController::personalAddress(
            QStringLiteral("http://127.0.0.1:8080/gamepage/echo?game=1&uid="), 90007, 999, nickname, portrait);
        const QList<QPair<QString, QString>> expected{
            {"game", "1"}, {"uid", QString::number(90007 + 9 * 999 - 90009)}, {"name", nickname}, {"img", portrait}};
        EXPECT_TRUE(url.endsWith(QStringLiteral("&img=") + portrait)); // the address as it is
        EXPECT_EQ(QUrlQuery(QUrl(url)).queryItems(QUrl::FullyDecoded), expected);
        EXPECT_EQ(pythonQuery(url), expected);
    }
}

TEST_F(GameTest, TheGridMarksNewGamesAndRemembersOpenedOnes)
{
    app.logined = false;
    app.me->userId = 0;
    auto* games = openScreen(new LuvoGameViewController);
    waitFor([&] { return games->panel() != nullptr; });
    settleAll();
    EXPECT_EQ(viewFrame(games->panel()).height(), 190); // five games, two rows
    EXPECT_EQ(games->panel()->getNewTagButtonCount(), 5);
    // A guest: plain addresses, and a tap only asks for the login.
    const QString plain = games->gameList().first()->downloadUrl;
    EXPECT_TRUE(plain.endsWith("game=1&uid=")) << plain.toStdString();
    tap(QStringLiteral("game1"));
    EXPECT_TRUE(app.calls.contains("showLoginView"));
    EXPECT_EQ(games->panel()->getNewTagButtonCount(), 5);
    screenshot("discover", "games");

    // Logged in and back on screen: the 999 games get the personal address, once.
    app.logined = true;
    app.me->userId = 7;
    for (int i = 0; i < 2; ++i) {
        app.nav->pushViewController(new LuvoBaseViewController, false);
        settle();
        app.nav->popViewController(false);
        settle();
    }
    const QString personal = games->gameList().first()->downloadUrl;
    EXPECT_EQ(personal, LuvoGameViewController::personalAddress(plain, 7, 999, "luvofan", ""));
    EXPECT_EQ(games->gameList()[1]->downloadUrl.count("name="), 0); // roomSource 1 stays plain
    tap(QStringLiteral("game1"));
    settle();
    auto* page = qobject_cast<LuvoWebViewController*>(app.nav->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(games->panel()->getNewTagButtonCount(), 4);
    app.nav->popViewController(false);
    settle();

    // A later visit remembers the opened game.
    auto* again = openScreen(new LuvoGameViewController);
    waitFor([&] { return again->panel() != nullptr; });
    EXPECT_EQ(again->panel()->getNewTagButtonCount(), 4);
    EXPECT_FALSE(again->panel()->findButton(0)->newTag());
}

// The wheel opened from the list plays: each start turns it to one of its sectors and names it,
// and a start while it turns is not taken.
TEST_F(GameTest, StartTurnsTheWheelToAResult)
{
    constexpr int kPageWaitMs = 60'000; // Chromium starts its processes with the first page
    app.logined = true;
    app.me->userId = 7;
    auto* games = openScreen(new LuvoGameViewController);
    waitFor([&] { return games->panel() != nullptr; });
    settleAll();
    tap(QStringLiteral("game1"));
    settle();
    auto* page = qobject_cast<LuvoWebViewController*>(app.nav->topViewController());
    ASSERT_NE(page, nullptr);
    WebView* web = page->webView();
    ASSERT_TRUE(runUntil(
        [&] { return !web->isLoading() && runScript(web, "document.title", kPageWaitMs) == "幸运转盘"; }, kPageWaitMs));
    settle(); // the loading view's fade
    EXPECT_EQ(page->loadingView(), nullptr);
    const auto eval = [&](const QString& script) { return runScript(web, script, kPageWaitMs); };
    const QStringList sectors =
        eval("Array.prototype.map.call(document.querySelectorAll('#board span'),function(s){return s.textContent;})"
             ".join(',')")
            .split(u',');
    ASSERT_EQ(sectors.size(), 6);
    ASSERT_TRUE(drawnWithin(web, kPageWaitMs, kPageWaitMs));
    const QStringList at = eval("(function(){var r=document.getElementById('start').getBoundingClientRect();"
                                "return (r.left+r.width/2)+','+(r.top+r.height/2);})()")
                               .split(u',');
    ASSERT_EQ(at.size(), 2);
    const QPointF start(web->mapTo(window, QPoint(int(at.at(0).toDouble()), int(at.at(1).toDouble()))));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(eval("document.getElementById('start').disabled"), "false");
        tap(start);
        ASSERT_TRUE(runUntil([&] { return eval("document.getElementById('start').disabled") == "true"; }, kPageWaitMs))
            << "the start was not taken";
        EXPECT_EQ(eval("document.getElementById('result').textContent"), "转动中…");
        tap(start); // while it turns: not taken
        ASSERT_TRUE(
            runUntil([&] { return eval("document.getElementById('start').disabled") == "false"; }, kPageWaitMs));
        const QString result = eval("document.getElementById('result').textContent");
        ASSERT_TRUE(result.startsWith("转到了：")) << result.toStdString();
        EXPECT_TRUE(sectors.contains(result.mid(4))) << result.toStdString();
        // The sector named is the one under the pointer at the top: the board's turn brings its middle there.
        const int index = int(sectors.indexOf(result.mid(4)));
        const double turned =
            eval("(function(){var m=new DOMMatrix(getComputedStyle(document.getElementById('board')).transform);"
                 "return Math.round(Math.atan2(m.b,m.a)*180/Math.PI);})()")
                .toDouble();
        const int atTop = ((int(std::lround(turned)) + index * 60 + 30) % 360 + 360) % 360;
        EXPECT_TRUE(atTop <= 1 || atTop >= 359) << "sector " << index << " stands at " << atTop << " degrees";
    }
    ASSERT_TRUE(drawnWithin(web, kPageWaitMs, kPageWaitMs));
    screenshot("discover", "game_wheel_result");
}

} // namespace
