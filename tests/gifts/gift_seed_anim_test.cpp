// The demo's rounds in the room with the seed gifts' own files: every animation kind plays, and an
// engine gift's memory goes back to the system when it ends.
#include "tests/gifts/gift_fixture.h"
#include "tests/support/chat_page_fixture.h"

#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/CCApplicationImpl.h"
#include "Luvo/RoomGifts/GiftGLView.h"
#include "Luvo/RoomGifts/MovingAwardView.h"
#include "Luvo/RoomGifts/RoomGifts.h"

#include "platform/user_defaults.h"

#include "tests/support/sound_sink.h"
#include "tests/support/web_page_kit.h"

#include <QFile>

#include <malloc.h>

#include <algorithm>
#include <set>

using namespace luvo::devserver;

namespace {

class SeedGiftAnimTest : public SeedGiftTest {
protected:
    // Runs `script` in the room's public chat page; its value as text.
    QString eval(const QString& script) { return runScript(webView(room->chat()->publicView()), script, kPageMs); }

    static constexpr int kPageMs = 60'000; // Chromium starts its processes with the first page

    // Plays the demo's gift of `round` to its end; the most anonymous memory the process held
    // while it played (kB).
    qint64 playDemoGift(int round)
    {
        room->gifts()->onReceiveGiftMsg(frameMap(service.demoFrames(100101, round)[0]));
        settleWorkers();
        qint64 most = residentAnonymousKb();
        for (int i = 0; i < 400 && (giftOnStage() || room->gifts()->player().giftQueue().operationCount() > 0); ++i) {
            play(50);
            most = std::max(most, residentAnonymousKb());
        }
        settle();
        return most;
    }
    // The process's resident anonymous memory (its heaps, stacks and other private pages), kB.
    static qint64 residentAnonymousKb()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("RssAnon:"))
                return line.mid(8).trimmed().split(' ').first().toLongLong();
        }
        return 0;
    }
};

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
        const QVariantMap gift = frameMap(frames[0]);
        kinds.insert(RoomGiftPlayer::kindFor(gift.value("luxury").toInt(), gift.value("giftCount").toInt()));
        room->gifts()->onReceiveGiftMsg(gift);
        room->gifts()->onReceiveAwardsMsg(frameMap(frames[1]));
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

// An engine gift takes several MB while it plays (its software GL context, the atlas and the frames)
// and gives them back to the system when it ends: after the demo's engine gifts one after another
// the process holds hardly more than before them. The first gift loads the GL driver, which keeps
// its own state for the process's life, so the count starts after it, from a heap that holds no
// free pages.
TEST_F(SeedGiftAnimTest, EngineGiftsGiveTheirMemoryBackWhenTheyEnd)
{
    if (mallinfo2().arena == 0)
        GTEST_SKIP() << "a sanitizer keeps a heap of its own";
    const int engineRounds[] = {0, 2, 3, 4}; // shape, vector, particle, sequence
    playDemoGift(2);
    malloc_trim(0);
    const qint64 before = residentAnonymousKb();
    qint64 most = before;
    for (int pass = 0; pass < 2; ++pass) {
        for (int round : engineRounds)
            most = std::max(most, playDemoGift(round));
    }
    const qint64 took = most - before, kept = residentAnonymousKb() - before;
    EXPECT_GT(took, 4096) << "kB: a gift took less than 4 MB, and the bound below says nothing";
    EXPECT_LT(kept, took / 4) << "kB kept after the gifts ended, of " << took << " kB they took";
}

// The demo's vector animation (the lollipop) is heard: the sections audio1 and audio2 each play
// their effect from the package on a sound device of the installed platform, and the end of the
// gift closes them. With gift animations off in the settings the gift is neither shown nor heard.
TEST_F(SeedGiftAnimTest, VectorGiftIsHeardUnlessGiftAnimationsAreOff)
{
    constexpr int kVectorRound = 2;
    for (const bool animationsOff : {false, true}) {
        SCOPED_TRACE(animationsOff ? "animations off" : "animations on");
        luvotest::SoundSinks sound;
        UserDefaults::standardUserDefaults().setBoolForKey(animationsOff, "giftAnimationDisabled");
        const QVariantMap gift = frameMap(service.demoFrames(100101, kVectorRound)[0]);
        ASSERT_EQ(RoomGiftPlayer::kindFor(gift.value("luxury").toInt(), gift.value("giftCount").toInt()),
                  RoomGiftPlayer::Kind::SWF);
        room->gifts()->onReceiveGiftMsg(gift);
        settleWorkers();
        EXPECT_EQ(giftOnStage() != nullptr, !animationsOff);
        size_t heard = 0;
        for (int i = 0; i < 400 && (giftOnStage() || room->gifts()->player().giftQueue().operationCount() > 0); ++i) {
            play(50);
            for (; heard < size_t(sound.outputsMade()) && sound.log(heard).playing; ++heard)
                ASSERT_TRUE(sound.waitForBytes(heard, 1)) << "effect " << heard << " was not heard";
        }
        EXPECT_EQ(giftOnStage(), nullptr);
        const auto devices = sound.logs();
        EXPECT_EQ(devices.size(), animationsOff ? 0u : 2u);
        for (const auto& device : devices) {
            EXPECT_GT(device.bytes.size(), 0u);
            EXPECT_TRUE(device.closed) << "the gift's end closes its effects";
        }
    }
}

// Each demo gift's chat line shows the gift's small picture: the line names the file the gift
// resource cache holds, which the local chat page can load.
TEST_F(SeedGiftAnimTest, GiftLinesShowTheCachedIcons)
{
    UserDefaults::standardUserDefaults().setBoolForKey(true, "giftAnimationDisabled");
    ASSERT_TRUE(runUntil([&] { return room->chat()->chatPagesReady(); }, kPageMs)) << "the chat pages did not load";
    for (int round = 0; round < GiftService::kDemoRounds; ++round)
        room->gifts()->onReceiveGiftMsg(frameMap(service.demoFrames(100101, round)[0]));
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
