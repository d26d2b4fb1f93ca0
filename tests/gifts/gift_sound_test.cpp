// The lollipop's sound effects heard through a real sound server: a PulseAudio of the suite's own
// with a null sink, reached as the application reaches the machine's sound (the media platform on
// Qt Multimedia, installed as the application's start does). A suite of its own: its first gift is
// the first sound the process makes, and the server is up before Qt Multimedia looks for one.
#include "tests/gifts/gift_fixture.h"

#include "Luvo/RoomGifts/RoomGiftPlayer.h"
#include "Luvo/RoomGifts/RoomGifts.h"

#include "platform/media/media_platform.h"

#include "native/src/player/mmediaplatform.h"

#include "tests/support/sound_server.h"

#include <cstdint>

namespace {

using luvotest::ScopedSoundServer;

class GiftSoundTest : public SeedGiftTest {
protected:
    static void SetUpTestSuite() { server = new ScopedSoundServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(server->ok()) << server->errorLog();
        previous_ = MMediaPlatformInstalled();
        installMediaEngine(&media_);
        SeedGiftTest::SetUp();
    }
    void TearDown() override
    {
        SeedGiftTest::TearDown();
        MMediaPlatformInstall(previous_);
    }

    // Whether the gift still plays or waits to.
    bool giftPending() { return giftOnStage() || room->gifts()->player().giftQueue().operationCount() > 0; }

    // Spins the main thread (the clock stands) until the monitor has heard an effect from frame
    // `from` on and then fallen quiet again; the frame where the quiet starts, or -1 when the
    // effect is not heard.
    static int64_t hearEffect(int64_t from)
    {
        if (!runUntil([&] { return server->monitorLevel(from).loudFrames >= kHeardLoudFrames; }, 10000))
            return -1;
        int64_t quietFrom = -1;
        runUntil(
            [&] {
                const int64_t now = server->monitorLevel().frames;
                quietFrom = now - kQuietFrames;
                return quietFrom > from && server->monitorLevel(quietFrom).loudFrames == 0;
            },
            10000);
        return quietFrom;
    }

    // What an effect must reach on the monitor to count as heard: 50 ms of frames above -20 dBFS,
    // and a peak above -14 dBFS over the whole gift (the lollipop's chimes peak near -4 and -8 dBFS).
    static constexpr int64_t kHeardLoudFrames = ScopedSoundServer::kMonitorRate / 20;
    static constexpr int kHeardPeak = 6554;
    // The monitor counts as quiet again after this long without a loud frame.
    static constexpr int64_t kQuietFrames = ScopedSoundServer::kMonitorRate / 10;

    static ScopedSoundServer* server;

private:
    QtMediaPlatform media_;
    IMediaPlatform* previous_ = nullptr;
};

ScopedSoundServer* GiftSoundTest::server = nullptr;

// Lollipops sent into the room, as the room receives them, in order in one process. One the room
// animates (100 of them, worth 1000 coins) opens one stream on the sound server for each of its two
// effects and is heard, at the process's first send and at a later one; a single lollipop (10
// coins) is below the room's animation threshold and is neither shown nor heard. The gift plays on
// the clock; once an effect's stream has opened, the clock waits until the monitor hears it.
TEST_F(GiftSoundTest, AnAnimatedLollipopIsHeardAtEverySend)
{
    constexpr int kVectorRound = 2;
    const QVariantMap demo = demoGift(kVectorRound);
    ASSERT_EQ(demo.value("giftName").toString(), QStringLiteral("棒棒糖"));
    struct Send {
        const char* what;
        int count;
        int streams; // one for each effect heard
    };
    const Send sends[] = {
        {"the process's first send", 100, 2},
        {"a single lollipop", 1, 0},
        {"a later send", 100, 2},
    };
    for (const Send& send : sends) {
        SCOPED_TRACE(send.what);
        QVariantMap lollipop = demo;
        lollipop["giftCount"] = send.count;
        ASSERT_EQ(RoomGiftPlayer::kindFor(lollipop.value("luxury").toInt(), send.count), RoomGiftPlayer::Kind::SWF);
        const int streamsBefore = server->streamsOpened();
        const int64_t giftFrom = server->monitorLevel().frames;
        int64_t effectFrom = giftFrom;
        int heard = 0;
        room->gifts()->onReceiveGiftMsg(lollipop);
        settleWorkers();
        EXPECT_EQ(giftOnStage() != nullptr, send.streams > 0);
        for (int i = 0; i < 400 && giftPending(); ++i) {
            play(50);
            for (; server->streamsOpened() - streamsBefore > heard; ++heard) {
                effectFrom = hearEffect(effectFrom);
                ASSERT_GE(effectFrom, 0) << "effect " << heard + 1 << " opened a stream and was not heard";
            }
        }
        EXPECT_FALSE(giftPending());
        EXPECT_EQ(server->streamsOpened() - streamsBefore, send.streams);
        if (send.streams > 0) {
            EXPECT_GE(server->monitorLevel(giftFrom).peak, kHeardPeak);
        }
        EXPECT_TRUE(runUntil([&] { return server->streamsOpen() == 0; }, 10000)) << "the gift's end closes its streams";
    }
}

} // namespace
