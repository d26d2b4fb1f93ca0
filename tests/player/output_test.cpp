// The sound output on a capture sink paced by the virtual clock, and the video renderer on the
// test surface.
#include "native/codecs/imgconv/imgconv.h"
#include "native/src/codecwrap/imv2codec.h"
#include "native/src/player/cmv2audiooutput.h"
#include "native/src/player/cmv2videorenderer.h"
#include "tests/player/player_test_support.h"
#include "tests/support/rtmp_server.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;
using playertest::Capture;
using playertest::TestPlatform;
using playertest::VirtualTime;

// Hands out the chunks it was given, in order, then nothing.
class ScriptedSupplier : public IPcmSupplier {
public:
    explicit ScriptedSupplier(int32_t channels, int32_t rate = 44100) : channels_(channels), rate_(rate) {}
    void add(std::vector<uint8_t> chunk)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        chunks_.push_back(std::move(chunk));
    }
    // Returns 0 with one whole chunk per call, or 5 with the out-parameters untouched once the
    // queue is empty. The pointer handed out stays good until the next successful pull, because an
    // empty pull leaves current_ alone.
    int32_t PullPcm(const uint8_t** data, int32_t* length, uint32_t* timestamp, int32_t* channels,
                    int32_t* sampleRate) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (chunks_.empty()) {
            return 5;
        }
        // The chunk moves into current_ before pop_front destroys its slot, so *data does not
        // point into a dead vector.
        current_ = std::move(chunks_.front());
        chunks_.pop_front();
        *data = current_.data();
        *length = static_cast<int32_t>(current_.size());
        *timestamp = 0;
        *channels = channels_;
        *sampleRate = rate_;
        return 0;
    }

private:
    std::mutex mutex_;
    std::deque<std::vector<uint8_t>> chunks_;
    std::vector<uint8_t> current_;
    int32_t channels_;
    int32_t rate_;
};

// Byte i is seed + 7i + i/256, modulo 256: with seed 1 the run begins 1, 8, 15. Without the last
// term the pattern would repeat every 256 bytes; with it byte 256 is 2 rather than 1, so data
// shifted by a whole 4096-byte buffer does not compare equal.
std::vector<uint8_t> Ramp(size_t bytes, uint8_t seed)
{
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    }
    return out;
}

bool StartsWith(const std::vector<uint8_t>& whole, const std::vector<uint8_t>& part)
{
    return whole.size() >= part.size() && std::equal(part.begin(), part.end(), whole.begin());
}

std::vector<uint8_t> Bytes(Capture* sink)
{
    const std::vector<int16_t> samples = sink->samples();
    const auto* p = reinterpret_cast<const uint8_t*>(samples.data());
    return {p, p + samples.size() * 2};
}

MAudioFormat Format(int32_t rate, int32_t channels)
{
    return {kMCodecAAC, 0, channels, 16, 0, rate, 0, 0};
}

TEST(AudioOutput, AChunkLargerThanTheBufferIsPlayedWholeAndPlayingGoesOn)
{
    // Destruction runs in reverse order of declaration, so the output goes before the supplier,
    // platform and clock it was given. Keep the clock first and the output last.
    VirtualTime time;
    TestPlatform platform;
    ScriptedSupplier supplier(2);
    // Two HE-AAC frames of stereo PCM (8192 bytes each) into 4096-byte buffers, then a small one.
    const std::vector<uint8_t> a = Ramp(8192, 1), b = Ramp(8192, 2), c = Ramp(1000, 3);
    for (const auto& chunk : {a, b, c}) {
        supplier.add(chunk);
    }
    CMV2PlatAudioOutput output(&platform);
    const MAudioFormat format = Format(44100, 2);
    ASSERT_EQ(output.Open(&format, &supplier, nullptr), 0);
    ASSERT_EQ(output.Start(), 0);
    Capture* sink = platform.lastSink();
    // The target is the 17384 bytes of the chunks plus 4096 more, so the capture has to run on
    // past the last chunk. Each round moves the clock 20 ms, worth 3528 bytes at 44100 Hz stereo,
    // and waits up to 200 ms of real time. A wait that times out is no failure in itself; the
    // checks below decide.
    for (int i = 0; i < 50 && sink->byteCount() < 8192 * 2 + 1000 + 4096; ++i) {
        time.advanceMs(20);
        luvotest::waitUntil([&] { return sink->byteCount() >= 4096 * static_cast<size_t>(i + 1); }, 200ms);
    }
    std::vector<uint8_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), c.begin(), c.end());
    const std::vector<uint8_t> played = Bytes(sink);
    EXPECT_TRUE(StartsWith(played, expected)) << played.size();
    // With the supplier empty the output keeps running on silence.
    ASSERT_GT(played.size(), expected.size());
    EXPECT_EQ(played.back(), 0);
    EXPECT_EQ(output.Close(), 0);
}

// Both outputs run on one clock, so time that moves for one also moves for the other. Neither
// supplier holds a chunk, so the byte counts grow without supplied PCM.
TEST(AudioOutput, StoppingOneOutputLeavesTheOthersPlaying)
{
    VirtualTime time;
    TestPlatform platform;
    ScriptedSupplier first(2), second(2);
    CMV2PlatAudioOutput one(&platform), two(&platform);
    const MAudioFormat format = Format(44100, 2);
    ASSERT_EQ(one.Open(&format, &first, nullptr), 0);
    // lastSink() returns the newest device, so this pointer has to be taken before the second
    // output opens.
    Capture* sinkOne = platform.lastSink();
    ASSERT_EQ(two.Open(&format, &second, nullptr), 0);
    Capture* sinkTwo = platform.lastSink();
    ASSERT_EQ(one.Start(), 0);
    ASSERT_EQ(two.Start(), 0);
    // Takes the count before moving the clock, so bytes delivered during the advance are seen.
    // True means that at least one more byte came within 2 s of real time.
    auto advance = [&](Capture* sink) {
        const size_t before = sink->byteCount();
        time.advanceMs(100);
        return luvotest::waitUntil([&] { return sink->byteCount() > before; }, 2s);
    };
    ASSERT_TRUE(advance(sinkOne));
    ASSERT_TRUE(advance(sinkTwo));

    EXPECT_EQ(one.Stop(), 0);
    EXPECT_EQ(one.state(), CMV2PlatAudioOutput::kStopped);
    // Read after Stop has returned and compared after the clock has moved for the second sink, so
    // equality shows that the stopped output let those 100 ms pass.
    const size_t stoppedAt = sinkOne->byteCount();
    EXPECT_TRUE(advance(sinkTwo)) << "the other output stopped too";
    EXPECT_EQ(sinkOne->byteCount(), stoppedAt);

    // A stopped output starts again.
    ASSERT_EQ(one.Start(), 0);
    EXPECT_TRUE(advance(sinkOne));
}

TEST(AudioOutput, FormatsAndChannelConversion)
{
    VirtualTime time;
    TestPlatform platform;
    struct Case {
        int32_t rate;
        int32_t channels;
        int32_t expected;
    } formats[] = {
        {48000, 2, 0}, {512, 2, 0}, {8000, 1, 0}, {44000, 2, kAudioOutUnsupported}, {44100, 3, kAudioOutUnsupported}};
    // 44000 Hz with two channels and 44100 Hz with three are refused separately, so rate and
    // channel count are each tested with the other at an accepted value.
    for (const Case& c : formats) {
        ScriptedSupplier supplier(2);
        CMV2PlatAudioOutput output(&platform);
        const MAudioFormat format = Format(c.rate, c.channels);
        EXPECT_EQ(output.Open(&format, &supplier, nullptr), c.expected) << c.rate << " Hz " << c.channels;
    }
    CMV2PlatAudioOutput unopened(&platform);
    EXPECT_EQ(unopened.Stop(), 0);
    EXPECT_EQ(unopened.Close(), 5);

    // Mono chunks into a stereo output are doubled; stereo into mono keeps the first channel; a
    // slower stream is resampled to the output's rate.
    struct Conversion {
        int32_t sourceChannels;
        int32_t outputChannels;
        std::vector<int16_t> in;
        std::vector<int16_t> out;
        int32_t sourceRate;
    } conversions[] = {{1, 2, {100, -200, 300}, {100, 100, -200, -200, 300, 300}, 44100},
                       {2, 1, {100, 7, -200, 8, 300, 9}, {100, -200, 300}, 44100},
                       {1, 1, {0, 1000, 2000, 1000}, {0, 500, 1000, 1500, 2000, 1500, 1000, 1000}, 22050}};
    // In the last case 22050 Hz becomes 44100 Hz, so four samples become eight: a midpoint follows
    // each sample, such as 500 between 0 and 1000, and the final 1000 is repeated as it has no
    // successor.
    for (const Conversion& c : conversions) {
        ScriptedSupplier supplier(c.sourceChannels, c.sourceRate);
        const auto* p = reinterpret_cast<const uint8_t*>(c.in.data());
        supplier.add({p, p + c.in.size() * 2});
        CMV2PlatAudioOutput output(&platform);
        const MAudioFormat format = Format(44100, c.outputChannels);
        ASSERT_EQ(output.Open(&format, &supplier, nullptr), 0);
        ASSERT_EQ(output.Start(), 0);
        Capture* sink = platform.lastSink();
        time.advanceMs(100);
        ASSERT_TRUE(luvotest::waitUntil([&] { return sink->byteCount() >= c.out.size() * 2; }, 2s));
        std::vector<int16_t> played = sink->samples();
        // The wait guarantees at least this many samples, so resize only cuts off what was played
        // after the converted chunk.
        played.resize(c.out.size());
        EXPECT_EQ(played, c.out) << c.sourceChannels << " to " << c.outputChannels << " at " << c.sourceRate;
    }
}

// A flat I420 picture of one colour.
struct FlatPicture {
    // Chroma planes are half size in both directions, with odd sizes rounded down. cr takes its
    // length from cb, which works because members are initialised in declaration order: cb has to
    // stay declared before cr.
    FlatPicture(int32_t width, int32_t height, uint8_t y, uint8_t u, uint8_t v)
        : luma(static_cast<size_t>(width) * height, y),
          cb(static_cast<size_t>(width / 2) * (height / 2), u),
          cr(cb.size(), v)
    {
        picture = {width, width / 2, width, height, luma.data(), cb.data(), cr.data()};
    }
    std::vector<uint8_t> luma, cb, cr;
    // Holds raw pointers into the three vectors, so it is usable only while this object lives; a
    // copied FlatPicture would still point at the original's planes.
    MPicture picture;
};

TEST(VideoRenderer, PicturesReachTheViewConvertedIntoTheDrawingRectangle)
{
    TestPlatform platform;
    int view = 0;
    // An odd rectangle is drawn one pixel smaller; the last column stays as it was.
    const MDisplayRecord record{&view, 0, 0, 33, 17, 0};
    CMV2VideoRenderer renderer(&platform);
    ASSERT_EQ(renderer.Open(&record, 33, 17, 0), 0);
    EXPECT_EQ(renderer.Open(&record, 33, 17, 0), 0); // a second Open changes nothing
    EXPECT_EQ(platform.retainedViews(), 1);
    const MOverlayRect rect{0, 0, 33, 17};
    renderer.Start(&rect, 1, 0);
    FlatPicture red(16, 16, 81, 90, 240); // BT.601 limited-range red
    ASSERT_EQ(renderer.Draw(&red.picture, kImgConvI420), 0);
    ASSERT_EQ(platform.pictureCount(), 1u);
    const playertest::Picture shown = platform.pictures()[0];
    ASSERT_EQ(shown.width, 33);
    ASSERT_EQ(shown.height, 17);
    // Points at the blue byte; green and red follow at 1 and 2. For (16, 8) the offset is (8 * 33
    // + 16) * 4 = 1120.
    auto pixel = [&](int x, int y) { return &shown.bgra[(static_cast<size_t>(y) * 33 + x) * 4]; };
    // Fitted inside 32 x 16 with its aspect: a 16 x 16 square in the middle.
    EXPECT_NEAR(pixel(16, 8)[2], 255, 3); // red
    EXPECT_NEAR(pixel(16, 8)[1], 0, 3);
    EXPECT_NEAR(pixel(16, 8)[0], 0, 3);
    for (int y = 0; y < 17; ++y) {
        EXPECT_EQ(pixel(32, y)[2], 0) << y;
    }
    for (int x = 0; x < 33; ++x) {
        EXPECT_EQ(pixel(x, 16)[2], 0) << x;
    }

    // Paused, nothing is drawn; cleared, drawing resumes. Unknown ids are refused.
    const int32_t on = 1, off = 0;
    EXPECT_EQ(renderer.SetParam(kRenderParamPause, &on), 0);
    // A paused Draw returns 0 like a real one, so only the unchanged picture count shows that it
    // was skipped.
    EXPECT_EQ(renderer.Draw(&red.picture, kImgConvI420), 0);
    EXPECT_EQ(platform.pictureCount(), 1u);
    EXPECT_EQ(renderer.SetParam(kRenderParamPause, &off), 0);
    EXPECT_EQ(renderer.Draw(&red.picture, kImgConvI420), 0);
    EXPECT_EQ(platform.pictureCount(), 2u);
    EXPECT_EQ(renderer.SetParam(12345, &on), 3);

    // A picture of another size gets a converter of its own; an empty one cannot be drawn.
    FlatPicture larger(64, 32, 81, 90, 240);
    EXPECT_EQ(renderer.Draw(&larger.picture, kImgConvI420), 0);
    FlatPicture empty(0, 0, 0, 0, 0);
    EXPECT_EQ(renderer.Draw(&empty.picture, kImgConvI420), 3);
    EXPECT_EQ(renderer.Close(), 0);
    EXPECT_EQ(platform.retainedViews(), 0);
    EXPECT_EQ(renderer.Draw(&red.picture, kImgConvI420), 0); // closed: nothing, no error
    // The three are the first red picture, the one after the pause and the larger one; the paused,
    // empty and closed draws add nothing.
    EXPECT_EQ(platform.pictureCount(), 3u);

    // No view, no overlay.
    const MDisplayRecord noView{nullptr, 0, 0, 32, 16, 0};
    CMV2VideoRenderer blind(&platform);
    EXPECT_EQ(blind.Open(&noView, 32, 16, 0), 1);
}

} // namespace
