// The demo's rounds in the room with the seed gifts' own files: every animation kind plays.
#include "devserver/areas/gift_handlers.h"
#include "tests/gifts/gift_fixture.h"
#include "tests/support/chat_page_fixture.h"

#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomFrameHandlers.h"
#include "Luvo/RoomGifts/CCApplicationImpl.h"
#include "Luvo/RoomGifts/GiftGLView.h"
#include "Luvo/RoomGifts/MovingAwardView.h"
#include "Luvo/RoomGifts/RoomGifts.h"

#include "platform/user_defaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <set>

using namespace luvo::devserver;

namespace {

class SeedGiftAnimTest : public GiftAnimTest {
protected:
    void SetUp() override
    {
        GiftAnimTest::SetUp();
        QString error;
        ASSERT_TRUE(service.load(DevServerOptions::defaultSeedDir(), &error)) << qPrintable(error);
        // The resource addresses the gift list's templates give, with the seed's files in the cache.
        auto& templates = *room->roomState().giftResInfo;
        const QString prefix = url(0, {}).chopped(2);
        templates.iphoneIcon_preURL = templates.iphoneSmallIcon_preURL = prefix;
        templates.iphoneGif_preURL = templates.iphoneZip_preURL = prefix;
        templates.iphoneIcon_sufURL = QStringLiteral("/icon.png");
        templates.iphoneSmallIcon_sufURL = QStringLiteral("/small.png");
        templates.iphoneGif_sufURL = QStringLiteral("/anim.gif");
        templates.iphoneZip_sufURL = QStringLiteral("/anim.zip");
        for (int giftId : {1001, 1002, 2001, 2002}) {
            for (const char* file : {"icon.png", "small.png", "anim.gif", "anim.zip"}) {
                QFile seed(DevServerOptions::defaultSeedDir() + QStringLiteral("/gifts/%1/%2").arg(giftId).arg(file));
                if (seed.open(QIODevice::ReadOnly))
                    cache(url(giftId, QString::fromLatin1(file)), seed.readAll());
            }
        }
    }

    void TearDown() override
    {
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("giftAnimationDisabled"));
        GiftAnimTest::TearDown();
    }

    // Runs `script` in the room's public chat page; its value as text.
    QString eval(const QString& script)
    {
        std::optional<QString> result;
        room->chat()->chatWebView()->evaluateJavaScript(script, [&](const QString& value) { result = value; });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }, kPageMs)) << script.toStdString();
        return result.value_or(QString());
    }

    static constexpr int kPageMs = 60'000; // Chromium starts its processes with the first page
    GiftService service;
};

QVariantMap mapOf(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap();
}

// Each demo round, handled by the room as the frames come, plays its own animation kind with the
// seed gift's own files (the picture, the GIF, the packages), so all five are seen in five rounds;
// the award slides in as a banner.
TEST_F(SeedGiftAnimTest, DemoRoundsPlayEveryKindWithTheSeedFiles)
{
    const char* const names[] = {"shape", "gif", "vector", "particle", "sequence"};
    std::set<RoomGiftPlayer::Kind> kinds;
    for (int round = 0; round < GiftService::kDemoRounds; ++round) {
        SCOPED_TRACE(round);
        const QStringList frames = service.demoFrames(100101, round);
        ASSERT_EQ(frames.size(), 2);
        const QVariantMap gift = mapOf(frames[0]);
        kinds.insert(RoomGiftPlayer::kindFor(gift.value("luxury").toInt(), gift.value("giftCount").toInt()));
        room->gifts()->onReceiveGiftMsg(gift);
        room->gifts()->onReceiveAwardsMsg(mapOf(frames[1]));
        settleWorkers();
        ASSERT_NE(giftOnStage(), nullptr);
        play(800);
        EXPECT_GT(shownPixels(), 1000);
        EXPECT_FALSE(room->view()->findChildren<MovingAwardView*>().isEmpty());
        screenshot("gifts", QStringLiteral("seed_%1").arg(QLatin1String(names[round])));
        for (int i = 0; i < 400 && (giftOnStage() || room->gifts()->player().giftQueue().operationCount() > 0); ++i)
            play(50);
        EXPECT_EQ(giftOnStage(), nullptr);
        EXPECT_EQ(CCApplicationImpl::sharedApplication(), nullptr);
        // The banner's wait ends too before the next round.
        for (int i = 0; i < 400 && room->gifts()->player().bannerQueue().operationCount() > 0; ++i)
            play(50);
    }
    EXPECT_EQ(kinds.size(), 5u);
}

// Each demo gift's chat line shows the gift's small picture: the line names the file the gift
// resource cache holds, which the local chat page can load.
TEST_F(SeedGiftAnimTest, GiftLinesShowTheCachedIcons)
{
    UserDefaults::standardUserDefaults().setBoolForKey(true, "giftAnimationDisabled");
    ASSERT_TRUE(runUntil([&] { return room->chat()->chatPagesReady(); }, kPageMs)) << "the chat pages did not load";
    for (int round = 0; round < GiftService::kDemoRounds; ++round)
        room->gifts()->onReceiveGiftMsg(mapOf(service.demoFrames(100101, round)[0]));
    // Each picture of the page, "ok" once loaded, else its address.
    const QString script =
        QStringLiteral("Array.from(document.querySelectorAll('#lines img')).map(function (i) {"
                       " return i.complete && i.naturalWidth > 0 ? 'ok' : i.getAttribute('src'); }).join(' ')");
    const QString allLoaded = QStringList(GiftService::kDemoRounds, QStringLiteral("ok")).join(u' ');
    QString shown;
    EXPECT_TRUE(runUntil([&] { return (shown = eval(script)) == allLoaded; }, 20000)) << qPrintable(shown);
    settle();
    waitForPaintedPages(window);
    screenshot("gifts", "chat_gift_icons");
}

} // namespace
