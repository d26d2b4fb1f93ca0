// Streams that ffmpeg publishes to a loopback nginx, played through the player handles: the
// start event, pictures equal to libavcodec's decode of the same stream, the tone in the sound,
// starvation and the publisher leaving, whether the server says so or only falls silent.
#include "native/src/engine/mengine.h"
#include "native/src/player/cplayer.h"
#include "tests/player/player_test_support.h"
#include "tests/support/rtmp_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace std::chrono_literals;
using luvotest::ScopedRtmpServer;
using luvotest::StreamPublisher;
using playertest::EventLog;
using playertest::TestPlatform;

class PlayerStream : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new ScopedRtmpServer;
        // The test pattern with its 1 kHz tone, made once; tests publish it as it is.
        pattern = server->dir() + "/pattern.flv";
        luvotest::ChildProcess ffmpeg;
        std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
        for (const std::string& a : StreamPublisher::testPattern(4.0)) {
            if (a != "-re") {
                argv.push_back(a);
            }
        }
        argv.push_back(pattern);
        ffmpeg.start(argv);
        made = ffmpeg.wait(60s) == 0;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(server->ok()) << server->errorLog();
        ASSERT_TRUE(made);
        EventLog::current = &events;
        previous = MEngineSetFactory(&factory);
    }
    void TearDown() override
    {
        if (handle) {
            EXPECT_EQ(MPlayerStop(handle), 0);
            EXPECT_EQ(MPlayerDestroy(handle), 0);
        }
        EXPECT_EQ(platform.retainedViews(), 0);
        MEngineSetFactory(previous);
        EventLog::current = nullptr;
    }

    // Publishes `source` under a fresh stream name and starts a player on it.
    void play(const std::vector<std::string>& source, const std::string& stream, const std::string& app = "live")
    {
        const std::string url = server->url(app, stream);
        ASSERT_TRUE(publisher.start(source, url, server->dir() + "/" + stream + ".log"));
        handle = MPlayerCreate(EventLog::callback);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(playertest::openAndStart(handle, url, &view), 0);
        ASSERT_TRUE(events.waitFor(kMEngineEventPlaybackStarted, 1, 10000));
    }

    playertest::Capture* sink() { return platform.lastSink(); }

    static ScopedRtmpServer* server;
    static std::string pattern;
    static bool made;
    TestPlatform platform;
    CPlayerFactory factory{&platform};
    IEngineFactory* previous = nullptr;
    EventLog events;
    StreamPublisher publisher;
    MEngineHandle* handle = nullptr;
    int view = 0;
};

ScopedRtmpServer* PlayerStream::server = nullptr;
std::string PlayerStream::pattern;
bool PlayerStream::made = false;

TEST_F(PlayerStream, BaselineWithAacLcShowsTheDecodedPicturesAndPlaysTheTone)
{
    play(StreamPublisher::file(pattern), "lc");
    ASSERT_TRUE(luvotest::waitUntil([&] { return !publisher.running(); }, 15s));
    // Let the last of the stream play out.
    const size_t played = sink()->byteCount();
    luvotest::waitUntil([&] { return sink()->byteCount() > played + 176400 / 2; }, 3s);
    ASSERT_EQ(MPlayerStop(handle), 0);

    const auto references = playertest::referencePictures(pattern);
    const auto pictures = platform.pictures();
    ASSERT_GE(pictures.size(), 25u) << "pictures shown";
    double worst = 99;
    size_t last = 0;
    for (const auto& picture : pictures) {
        size_t index = 0;
        worst = std::min(worst, playertest::bestPsnr(picture, references, &index));
        EXPECT_GE(index + 2, last) << "pictures out of order";
        last = index;
    }
    EXPECT_GE(worst, 35.0) << "converted pictures against libavcodec + libswscale";

    ASSERT_EQ(sink()->sampleRate(), 44100);
    sink()->writeWav(playertest::outputDir() + "/lc_tone.wav");
    const auto tone = playertest::measureTone(sink()->samples(), 2, 44100, 500, 2000, 1.0);
    ASSERT_TRUE(tone.found);
    EXPECT_NEAR(tone.frequency, 1000, 3);
    // The level the encoded tone has when libavcodec decodes the same stream.
    int32_t rate = 0, channels = 0;
    const std::vector<int16_t> decoded = playertest::referenceSound(pattern, &rate, &channels);
    const auto reference = playertest::measureTone(decoded, channels, rate, 500, 2000, 1.0);
    ASSERT_TRUE(reference.found);
    EXPECT_NEAR(tone.levelDb, reference.levelDb, 1.0);
}

TEST_F(PlayerStream, HighEfficiencyAacStreamsPlayAtTheirLevel)
{
    struct Case {
        const char* file;
        const char* stream;
    } cases[] = {{"heaac_v1_44k_stereo.aac", "hev1"}, {"heaac_v2_48k_stereo.aac", "hev2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = playertest::fixture(c.file);
        play(StreamPublisher::file(path, true), c.stream);
        ASSERT_TRUE(luvotest::waitUntil([&] { return !publisher.running(); }, 15s));
        luvotest::waitUntil([&] { return false; }, 500ms); // the tail plays out
        EXPECT_EQ(MPlayerStop(handle), 0);
        EXPECT_EQ(MPlayerDestroy(handle), 0);
        handle = nullptr;

        int32_t rate = 0, channels = 0;
        const std::vector<int16_t> reference = playertest::referenceSound(path, &rate, &channels);
        const std::vector<int16_t> played = platform.lastSink()->samples();
        platform.lastSink()->writeWav(playertest::outputDir() + "/" + c.stream + ".wav");
        auto level = [](const std::vector<int16_t>& pcm, double* seconds, int32_t r, int32_t ch) {
            double sum = 0;
            size_t loud = 0;
            for (int16_t s : pcm) {
                sum += static_cast<double>(s) * s;
                loud += std::abs(s) > 64 ? 1 : 0;
            }
            *seconds = static_cast<double>(loud) / r / ch;
            return 10 * std::log10(sum / static_cast<double>(loud + 1) / 32768.0 / 32768.0 + 1e-20);
        };
        double referenceSeconds = 0, playedSeconds = 0;
        const double referenceDb = level(reference, &referenceSeconds, rate, channels);
        const double playedDb = level(played, &playedSeconds, 44100, 2);
        EXPECT_NEAR(playedDb, referenceDb, 2.0);
        EXPECT_GE(playedSeconds, 0.7 * referenceSeconds) << "sound lost";
        EXPECT_GT(platform.pictureCount(), 10u);
    }
}

TEST_F(PlayerStream, StarvationReportsBufferingAndAGonePublisherEndsTheStream)
{
    play(StreamPublisher::testPattern(30.0), "starve");
    ASSERT_TRUE(luvotest::waitUntil([&] { return platform.pictureCount() >= 5; }, 10s));
    // A start that found the stream not yet flowing may already have reported once.
    const int before = events.count(kMEngineEventBuffering);
    publisher.pause();
    ASSERT_TRUE(events.waitFor(kMEngineEventBuffering, before + 1, 15000));
    for (const auto& e : events.events()) {
        if (e.code == kMEngineEventBuffering) {
            EXPECT_TRUE(e.object == 1 || e.object == 3 || e.object == 4) << e.object;
        }
    }
    publisher.resume();
    publisher.stop();
    EXPECT_TRUE(events.waitFor(kMEngineEventConnectionFailed, 1, 10000));
}

// The publisher goes for good: whether the server tells its players ("live": the unpublish word) or
// keeps their connections with no more than a stream EOF ("quiet", as `make run`'s), the player's
// owner hears that the stream ended.
TEST_F(PlayerStream, APublisherGoneForGoodEndsTheStreamWhateverTheServerSays)
{
    for (const char* app : {"live", "quiet"}) {
        SCOPED_TRACE(app);
        play(StreamPublisher::testPattern(30.0), std::string("gone-") + app, app);
        const size_t shown = platform.pictureCount();
        ASSERT_TRUE(luvotest::waitUntil([&] { return platform.pictureCount() >= shown + 5; }, 10s));
        const int ended = events.count(kMEngineEventConnectionFailed);
        publisher.stop();
        EXPECT_TRUE(events.waitFor(kMEngineEventConnectionFailed, ended + 1, 15000)) << "the player waits on";
        EXPECT_EQ(MPlayerStop(handle), 0);
        EXPECT_EQ(MPlayerDestroy(handle), 0);
        handle = nullptr;
    }
}

TEST_F(PlayerStream, AServerThatCannotBeReachedFailsTheStart)
{
    handle = MPlayerCreate(EventLog::callback);
    ASSERT_NE(handle, nullptr);
    MPlayerOpenParams params{};
    params.view = &view;
    params.right = 320;
    params.bottom = 240;
    std::snprintf(params.url, sizeof params.url, "rtmp://127.0.0.1:%u/live/x", luvotest::freeLoopbackPort());
    ASSERT_EQ(MPlayerOpen(handle, &params), 0);
    const int32_t started = MPlayerStart(handle);
    // Refused at once, or later on the connection's loop.
    EXPECT_TRUE(started == kPlayerConnectFailed || started == 0) << started;
    EXPECT_TRUE(events.waitFor(kMEngineEventConnectionFailed, 1, 5000));
    EXPECT_EQ(MPlayerStart(handle), kMEngineBadHandle); // a failed start still moved the state
}

} // namespace
