// The lucky-draw game page in a real browser over a room: the page's commands and what each does,
// the fields of the user's record it may read and write, dialogs and their callback, the game's
// frames both ways (exact, hostile texts included) while the red packets' frames stay theirs, and
// commands from a frame inside the page and main-frame navigations to another origin refused.
#include "tests/room_extras/extras_fixture.h"

#include "Luvo/roomMore/LuvoLuckyDrawViewController.h"
#include "Luvo/roomMore/RoomExtras.h"
#include "tests/support/scoped_env.h"
#include "tests/support/web_page_kit.h"

#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

constexpr int kPageMs = 60'000; // Chromium starts its processes with the first page

class LuckyDrawTest : public RoomExtrasTest {
protected:
    void SetUp() override
    {
        RoomExtrasTest::SetUp();
        asset.emplace("asset_url", (*server)->httpUrl(QString()).toString(QUrl::StripTrailingSlash));
        app.me->money = 1234;
        app.me->token = QStringLiteral("secret-token");
        app.me->nickname = QStringLiteral("luvofan");
    }

    LuvoLuckyDrawViewController* openGame(VideoChatViewController* room)
    {
        tapFeatureBoxEntry(room, "幸运抽奖");
        settle();
        auto* game = top<LuvoLuckyDrawViewController>(room);
        EXPECT_NE(game, nullptr);
        if (!game)
            return nullptr;
        EXPECT_TRUE(runUntil([&] { return game->gameId() == luvo::devserver::kGameModType; }, kPageMs))
            << "the game did not register";
        return game;
    }

    QString eval(LuvoLuckyDrawViewController* game, const QString& script)
    {
        return runScript(game->webView(), script, kPageMs);
    }

    // The page sends a command, as its script does.
    void send(LuvoLuckyDrawViewController* game, const QString& cmd, const QJsonValue& data)
    {
        const QString args = QString::fromUtf8(QJsonDocument(QJsonArray{cmd, data}).toJson(QJsonDocument::Compact));
        eval(game, QStringLiteral("send.apply(null, %1)").arg(args));
    }

    // What the app has called in the page so far: [name, argument] pairs.
    QJsonArray calls(LuvoLuckyDrawViewController* game)
    {
        return QJsonDocument::fromJson(eval(game, "JSON.stringify(calls)").toUtf8()).array();
    }
    // The arguments of the page's calls of `name`, each parsed as JSON where it is JSON text.
    QList<QJsonValue> callsOf(LuvoLuckyDrawViewController* game, const QString& name)
    {
        QList<QJsonValue> out;
        for (const QJsonValue& call : calls(game)) {
            const QJsonArray pair = call.toArray();
            if (pair.at(0).toString() != name)
                continue;
            const QJsonValue arg = pair.at(1);
            const QJsonDocument parsed = QJsonDocument::fromJson(arg.toString().toUtf8());
            out << (parsed.isObject() ? QJsonValue(parsed.object()) : arg);
        }
        return out;
    }
    // The answer to the last getProperty of `key`.
    QJsonValue property(LuvoLuckyDrawViewController* game, const QString& key)
    {
        send(game, "getProperty", QJsonObject{{"key", key}});
        QJsonValue answer = QJsonValue::Undefined;
        runUntil(
            [&] {
                for (const QJsonValue& p : callsOf(game, "dataProperty"))
                    if (p.toObject().value("key").toString() == key && p.toObject().contains("data"))
                        answer = p.toObject().value("data");
                return !answer.isUndefined();
            },
            kPageMs);
        eval(game, "calls = []");
        return answer;
    }

    std::optional<ScopedSetting> asset;
};

TEST(LuckyDrawBridge, TextsReachThePageAsStringLiterals)
{
    const struct {
        QString text;
        QString literal;
    } cases[] = {
        {"plain", "\"plain\""},
        {"it's", "\"it's\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {QStringLiteral("a\u2028b\u2029c"), "\"a\\u2028b\\u2029c\""},
        {"</script>\n", "\"</script>\\n\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LuvoLuckyDrawViewController::scriptStringLiteral(c.text), c.literal) << c.text.toStdString();

    for (const char* good : {"done", "game.onDialog", "$a._b.c9"})
        EXPECT_TRUE(LuvoLuckyDrawViewController::isDottedName(good)) << good;
    for (const char* bad : {"", "alert(1)", "a;b", "a..b", "9a", "a.", "x=1", "a b"})
        EXPECT_FALSE(LuvoLuckyDrawViewController::isDottedName(bad)) << bad;
}

TEST_F(LuckyDrawTest, CommandTable)
{
    VideoChatViewController* room = enterRoom();
    LuvoLuckyDrawViewController* game = openGame(room);
    ASSERT_TRUE(game);
    EXPECT_EQ(room->extras()->luckyDrawViewController(), game);
    // The page's own getProperty answers the balance as a number.
    ASSERT_TRUE(runUntil([&] { return !callsOf(game, "dataProperty").isEmpty(); }, kPageMs));
    EXPECT_TRUE(callsOf(game, "dataProperty").contains(QJsonValue(QJsonObject{{"key", "money"}, {"data", 1234}})));
    EXPECT_TRUE(isViewHidden(game->webView()) == false);
    screenshot("room_extras", "lucky_draw");
    // Coming back to the game (from the recharge screen, say) tells the page the balance, as text.
    send(game, "PaymentMethods", QJsonValue());
    ASSERT_TRUE(runUntil([&] { return app.calls.contains("showRechargeView"); }, kPageMs));
    eval(game, "calls = []");
    room->navigationController()->pushViewController(new ViewController, false);
    settle();
    room->navigationController()->popViewController(false);
    settle();
    ASSERT_TRUE(runUntil([&] { return !callsOf(game, "dataProperty").isEmpty(); }, kPageMs));
    EXPECT_EQ(callsOf(game, "dataProperty").front(), QJsonValue(QJsonObject{{"key", "money"}, {"data", "1234"}}));
    eval(game, "calls = []");

    // Reading: listed fields only; the token and unknown keys answer null.
    EXPECT_EQ(property(game, "nickname"), QJsonValue("luvofan"));
    EXPECT_TRUE(property(game, "token").isNull());
    EXPECT_TRUE(property(game, "noSuchKey").isNull());
    // Writing: the balance only.
    send(game, "setProperty", QJsonObject{{"key", "money"}, {"data", 99}});
    send(game, "setProperty", QJsonObject{{"key", "token"}, {"data", "stolen"}});
    EXPECT_EQ(property(game, "money"), QJsonValue(99));
    EXPECT_EQ(app.me->money, 99);
    EXPECT_EQ(app.me->token, "secret-token");

    // Loading view and toast.
    send(game, "alert", QJsonObject{{"mode", "toast"}, {"txt", "好运来"}});
    ASSERT_TRUE(runUntil([&] { return toastText() == "好运来"; }, kPageMs));

    // A dialog with one button; its callback hears 1, a callback that is not a plain name nothing.
    send(game, "alert",
         QJsonObject{
             {"mode", "dialog"}, {"txt", "中奖了"}, {"title", "恭喜"}, {"yes", 1}, {"callfunction", "dialogResult"}});
    ASSERT_TRUE(runUntil([&] { return game->noticeView() != nullptr; }, kPageMs));
    EXPECT_EQ(game->noticeView()->confirmButton()->titleForState(ControlStateNormal), localizedString("确定"));
    EXPECT_TRUE(!game->noticeView()->cancelButton() || isViewHidden(game->noticeView()->cancelButton()) ||
                game->noticeView()->cancelButton()->titleForState(ControlStateNormal).isEmpty());
    screenshot("room_extras", "lucky_draw_dialog");
    game->clickedConfirmButton();
    ASSERT_TRUE(runUntil([&] { return callsOf(game, "dialogResult").size() == 1; }, kPageMs));
    EXPECT_EQ(callsOf(game, "dialogResult").front(), QJsonValue(1));

    // Frames: the game's own type goes out (and its answer comes back); another type does not.
    send(game, "sendMessage", QJsonObject{{"MsgTag", 10010274}, {"modType", 212}, {"giftId", 1}});
    send(game, "sendMessage", QJsonObject{{"MsgTag", luvo::devserver::kMsgTagGameDraw}, {"modType", 300}});
    ASSERT_TRUE(runUntil([&] { return callsOf(game, "onMessage").size() == 1; }, kPageMs));
    EXPECT_EQ(callsOf(game, "onMessage").front().toObject().value("prize").toString(), "玫瑰 x 10");
    EXPECT_EQ(sentFrames(luvo::devserver::kMsgTagGameDraw).size(), 1);
    EXPECT_TRUE(sentFrames(10010274).isEmpty());

    // Leaving.
    QPointer<LuvoLuckyDrawViewController> alive(game);
    send(game, "quitGame", QJsonValue());
    ASSERT_TRUE(runUntil([&] { return top<LuvoLuckyDrawViewController>(room) == nullptr; }, kPageMs));
    settle();
    EXPECT_TRUE(alive.isNull());
}

TEST_F(LuckyDrawTest, GameFramesArriveExactWhileRedPacketFramesStayTheirs)
{
    VideoChatViewController* room = enterRoom();
    LuvoLuckyDrawViewController* game = openGame(room);
    ASSERT_TRUE(game);
    eval(game, "calls = []");
    const QString hostile = QStringLiteral("it's \"quoted\" \\ back\u2028line\u2029 </script><b>'); alert(1); ('");
    push(room, {{{"MsgTag", 30000301}, {"modType", 212}, {"text", "red packet"}},
                {{"MsgTag", 30000301}, {"modType", 300}, {"text", hostile}}});
    ASSERT_TRUE(runUntil([&] { return !callsOf(game, "onMessage").isEmpty(); }, kPageMs));
    eval(game, "0");
    const QList<QJsonValue> frames = callsOf(game, "onMessage");
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.front().toObject().value("text").toString(), hostile);
    EXPECT_EQ(frames.front().toObject().value("modType").toInt(), 300);

    // A page cannot take the red packets' frame types.
    send(game, "registerGame", QJsonObject{{"modType", 212}});
    eval(game, "0");
    EXPECT_EQ(game->gameId(), 300);
}

TEST_F(LuckyDrawTest, CommandsFromFramesAreRefused)
{
    VideoChatViewController* room = enterRoom();
    LuvoLuckyDrawViewController* game = openGame(room);
    ASSERT_TRUE(game);
    const QString command =
        (*server)->httpUrl("/bridge").toString() +
        "?app=" + QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("{\"cmd\":\"quitGame\",\"data\":null}")));
    std::optional<bool> frameAccepted;
    QObject::connect(game->webView(), &WebView::navigationRequested, game,
                     [&](const QUrl& url, bool mainFrame, bool ok) {
                         if (!mainFrame && url.toString().contains("app="))
                             frameAccepted = ok;
                     });
    const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{command}).toJson(QJsonDocument::Compact));
    eval(game, QStringLiteral("var f = document.createElement('iframe'); document.body.appendChild(f);"
                              "f.contentWindow.location.href = %1[0]; 0")
                   .arg(quoted));
    ASSERT_TRUE(runUntil([&] { return frameAccepted.has_value(); }, kPageMs));
    EXPECT_FALSE(*frameAccepted);
    settle();
    EXPECT_EQ(top<LuvoLuckyDrawViewController>(room), game); // the frame's quitGame did nothing
}

TEST_F(LuckyDrawTest, MainFrameNavigationsToAnotherOriginAreRefused)
{
    VideoChatViewController* room = enterRoom();
    LuvoLuckyDrawViewController* game = openGame(room);
    ASSERT_TRUE(game);
    const QUrl page = game->webView()->url();
    // The asset host's own name and scheme on another port: another origin all the same.
    QUrl elsewhere = (*server)->httpUrl("/elsewhere.html");
    elsewhere.setPort(elsewhere.port() + 1);
    std::optional<bool> accepted;
    QObject::connect(game->webView(), &WebView::navigationRequested, game,
                     [&](const QUrl& url, bool mainFrame, bool ok) {
                         if (mainFrame && url.port() == elsewhere.port())
                             accepted = ok;
                     });
    const QString quoted =
        QString::fromUtf8(QJsonDocument(QJsonArray{elsewhere.toString()}).toJson(QJsonDocument::Compact));
    eval(game, QStringLiteral("location.href = %1[0]; 0").arg(quoted));
    ASSERT_TRUE(runUntil([&] { return accepted.has_value(); }, kPageMs));
    EXPECT_FALSE(*accepted);
    // The game page stays, and still speaks to the app.
    EXPECT_EQ(game->webView()->url(), page);
    EXPECT_EQ(eval(game, "typeof send"), "function");
}

} // namespace
