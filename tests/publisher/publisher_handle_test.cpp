// The publisher behind the handles: the camera's crop follows the picture size, pictures of
// another size are refused, the frame number survives crop and scale, and the generated camera
// and tone published through the handle to nginx are read back by ffprobe.
#include "native/src/engine/mengine.h"
#include "native/src/publisher/cmv2dscamera.h"
#include "native/src/publisher/cpublisherfactory.h"
#include "native/src/publisher/testpattern.h"
#include "tests/support/rtmp_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

namespace {

// Follows camera pictures from the crop arithmetic, through the camera's queue and worker thread,
// to a stream published by handle and read back by ffprobe. Pictures enter through SetParam, and
// the worker turns them into 320 x 240 output later, so the tests wait on the Processed and
// Dropped counters before they look at results. The handle tests install a media factory first,
// then create, configure and start capture in that order. They destroy the handle before putting
// the previous factory back, because the factory is a local of the test.
TEST(CameraSource, CropKeepsTheOutputAspectRatioWhateverThePictureSize)
{
    struct Case {
        int32_t width, height;
        CropRect crop;
    };
    // The largest centred 4:3 area is kept. For 480 x 640 the full width allows 480 * 240 / 320 =
    // 360 rows, starting at (640 - 360) / 2 = 140. For 1280 x 720 the height is the limit: 960
    // columns, starting at 160.
    for (const Case c :
         {Case{480, 640, {0, 140, 480, 360}}, Case{640, 480, {0, 0, 640, 480}}, Case{1280, 720, {160, 0, 960, 720}},
          Case{288, 352, {0, 68, 288, 216}}, Case{320, 240, {0, 0, 320, 240}}}) {
        const CropRect r = CropForOutput(c.width, c.height, 320, 240);
        EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.width, r.height}),
                  (std::vector<int32_t>{c.crop.left, c.crop.top, c.crop.width, c.crop.height}))
            << c.width << " x " << c.height;
    }
}

TEST(CameraSource, TheFrameNumberSurvivesCropAndScale)
{
    for (const auto& [w, h] : {std::pair{480, 640}, std::pair{640, 480}, std::pair{1280, 720}, std::pair{320, 240}}) {
        std::vector<uint8_t> nv12(static_cast<size_t>(w * h * 3 / 2));
        std::vector<uint8_t> i420(320 * 240 * 3 / 2);
        // The values cover all sixteen bits clear, the lowest bit alone, a mix, and all sixteen
        // set, so a block lost to the crop or blurred by scaling shows up as a wrong number.
        for (uint32_t number : {0u, 1u, 0x5A5Au, 65535u}) {
            FillTestPattern(nv12.data(), w, h, number);
            CropScaleNv12ToI420(nv12.data(), w, h, CropForOutput(w, h, 320, 240), i420.data(), 320, 240);
            EXPECT_EQ(ReadTestPatternNumber(i420.data(), 320, 240, 320), number) << w << " x " << h;
        }
    }
}

TEST(CameraSource, PicturesBeforeStartOrOfAnotherSizeAreRefused)
{
    CMV2DSCamera camera;
    std::vector<uint8_t> pixels(640 * 480 * 3 / 2, 16);
    MCameraFrame frame{0, pixels.data(), 0, 480, 640};
    // The call returns 0 even though the picture is ignored, so the counters, not the return
    // value, tell whether a picture was taken.
    EXPECT_EQ(camera.SetParam(kMParamCameraPicture, &frame), 0);
    EXPECT_EQ(camera.Accepted(), 0); // not started: ignored
    camera.Start();
    EXPECT_EQ(camera.SetParam(kMParamCameraPicture, &frame), 0);
    EXPECT_EQ(camera.Accepted(), 1);
    struct Size {
        int32_t width, height;
    };
    // 640 x 480 has as many bytes as the accepted 480 x 640, so comparing sizes by area would not
    // be enough. 481 x 640 would need 461760 bytes where the buffer holds 460800, so this case
    // relies on refusal before the pixels are read.
    for (const Size s : {Size{640, 480}, Size{480, 320}, Size{481, 640}}) {
        MCameraFrame other{0, pixels.data(), 0, s.width, s.height};
        camera.SetParam(kMParamCameraPicture, &other);
    }
    EXPECT_EQ(camera.Accepted(), 1);
    // The picture handed in before Start is not counted here, just the three with the wrong size.
    EXPECT_EQ(camera.Refused(), 3);
    EXPECT_EQ(camera.SetParam(0x12345, nullptr), 3);
}

// Waits (bounded) for the camera's worker to reach `done`.
bool WaitForWorker(const std::function<bool()>& done)
{
    // At most 2000 sleeps of 5 ms, about ten seconds. The condition is tested once more at the
    // end, so a change during the last sleep still counts.
    for (int i = 0; i < 2000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(CameraSource, RotationAndMirrorBlankTheOutputOnceAndLeaveTheCropAlone)
{
    CMV2DSCamera camera;
    camera.Start();
    std::vector<uint8_t> pixels(480 * 640 * 3 / 2);
    FillTestPattern(pixels.data(), 480, 640, 0x5A5A);
    MCameraFrame frame{0, pixels.data(), 0, 480, 640};
    std::vector<uint8_t> scaled(320 * 240 * 3 / 2);
    // The expected output is made directly, without the camera, using the crop for an unrotated
    // picture. Any turn or mirroring of the pixels would make the comparison fail.
    CropScaleNv12ToI420(pixels.data(), 480, 640, CropForOutput(480, 640, 320, 240), scaled.data(), 320, 240);
    std::vector<uint8_t> black(320 * 240 * 3 / 2, 128);
    // Black in video range is luma 16 with both chroma planes at 128.
    std::fill(black.begin(), black.begin() + 320 * 240, uint8_t{16});

    ASSERT_EQ(camera.SetParam(kMParamCameraPicture, &frame), 0);
    ASSERT_TRUE(WaitForWorker([&] { return camera.Processed() == 1; }));
    EXPECT_EQ(camera.OutputPicture(), scaled);

    struct Case {
        const char* name;
        uint32_t id;
        std::optional<int32_t> value;
        int32_t rotation;
        bool mirrored;
    };
    // The cases build on one another, so their order matters: 7 is out of range and moves the turn
    // from 2 to 3, then the null value moves it from 3 round to 0. The mirror cases expect that 0
    // to remain.
    const Case cases[] = {
        {"a quarter turn", kMParamCameraRotation, 1, 1, false},
        {"half a turn", kMParamCameraRotation, 2, 2, false},
        {"out of range: the next turn", kMParamCameraRotation, 7, 3, false},
        {"no value: the next turn, round", kMParamCameraRotation, std::nullopt, 0, false},
        {"mirror on", kMParamCameraMirror, 1, 0, true},
        {"mirror off", kMParamCameraMirror, 0, 0, false},
    };
    int32_t processed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t value = c.value.value_or(0);
        EXPECT_EQ(camera.SetParam(c.id, c.value ? &value : nullptr), 0);
        EXPECT_EQ(camera.Rotation(), c.rotation);
        EXPECT_EQ(camera.Mirrored(), c.mirrored);
        // The blank picture is expected as soon as SetParam returns. The worker has no picture
        // left at this point, so nothing can overwrite it before the comparison.
        EXPECT_EQ(camera.OutputPicture(), black);
        // The next picture is cropped and scaled as before.
        ASSERT_EQ(camera.SetParam(kMParamCameraPicture, &frame), 0);
        ++processed;
        // The counter has to reach the new total before the output is read; until then it could
        // still be the black picture.
        ASSERT_TRUE(WaitForWorker([&] { return camera.Processed() == processed; }));
        EXPECT_EQ(camera.OutputPicture(), scaled);
    }
    uint32_t word = kMCodecH264;
    EXPECT_EQ(camera.SetParam(kMParamCameraCodecWord, &word), 0);
    EXPECT_EQ(camera.CodecWord(), kMCodecH264);
}

TEST(CameraSource, DroppingTheQueuePassesOverTheWaitingPicturesOnly)
{
    CMV2DSCamera camera;
    camera.Start();
    std::vector<uint8_t> pixels(480 * 640 * 3 / 2, 16);
    MCameraFrame frame{0, pixels.data(), 0, 480, 640};
    // One picture through first; then pictures wait behind the held worker when the drop comes, and
    // two more follow it.
    ASSERT_EQ(camera.SetParam(kMParamCameraPicture, &frame), 0);
    ASSERT_TRUE(WaitForWorker([&] { return camera.Processed() == 1; }));
    // With the worker held, the pictures and the drop request pile up in a known order, whatever
    // the thread timing.
    camera.HoldWorker(true);
    // Together with the two pictures after the drop this makes kQueueUnits - 1, so the queue does
    // not have to turn any away.
    constexpr int32_t kWaiting = CMV2DSCamera::kQueueUnits - 3;
    for (int i = 0; i < kWaiting; ++i) {
        camera.SetParam(kMParamCameraPicture, &frame);
    }
    EXPECT_EQ(camera.SetParam(kMParamCameraDropQueue, nullptr), 0);
    for (int i = 0; i < 2; ++i) {
        camera.SetParam(kMParamCameraPicture, &frame);
    }
    ASSERT_EQ(camera.Accepted(), 1 + kWaiting + 2);
    camera.HoldWorker(false);
    // Each accepted picture ends up either processed or dropped, so equal sums mean that the queue
    // has been worked off.
    ASSERT_TRUE(WaitForWorker([&] { return camera.Processed() + camera.Dropped() == camera.Accepted(); }));
    EXPECT_EQ(camera.Dropped(), kWaiting) << "every waiting picture, and only those";
    EXPECT_EQ(camera.Processed(), 1 + 2);
}

TEST(PublisherHandle, DestroyedWhileCapturingWithoutAStop)
{
    CMediaFactory factory(nullptr);
    IEngineFactory* previous = MEngineSetFactory(&factory);
    MEngineHandle* handle = MPublisherCreate(nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    const MPublisherConfig config{288, 352, 320, 240, 10, 200000, -1, -1, 44100, 2, 40000, "rtmp://127.0.0.1:1/a/b"};
    ASSERT_EQ(MPublisherConfigure(handle, &config), kMEngineOk);
    ASSERT_EQ(MPublisherStartCapture(handle), kMEngineOk);
    std::vector<uint8_t> pixels(480 * 640 * 3 / 2, 16);
    MCameraFrame frame{0, pixels.data(), 0, 480, 640};
    // The worker may still be busy with this picture when the handle is destroyed on the next
    // line, which is the case under test.
    MPublisherSetCameraParam(handle, kMParamCameraPicture, &frame);
    EXPECT_EQ(MPublisherDestroy(handle), kMEngineOk); // the camera goes first; nothing reaches it after
    MEngineSetFactory(previous);
}

// Atomic because the test polls it while the publisher may report the event from another thread.
std::atomic<int> g_streaming{0};

int32_t OnEvent(int32_t code, void*, int32_t, void*, void*)
{
    if (code == kMEngineEventStreaming) {
        g_streaming = 1;
    }
    return 0;
}

TEST(PublisherHandle, GeneratedCameraAndTonePublishToNginxAndFfprobeReadsThemBack)
{
    luvotest::ScopedRtmpServer server;
    ASSERT_TRUE(server.ok()) << server.errorLog();
    const std::string url = server.url("copy", "room");
    CMediaFactory factory(nullptr);
    IEngineFactory* previous = MEngineSetFactory(&factory);

    MEngineHandle* handle = MPublisherCreate(OnEvent, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    const MPublisherConfig config{288, 352, 320, 240, 10, 200000, -1, -1, 44100, 2, 40000, url.c_str()};
    ASSERT_EQ(MPublisherConfigure(handle, &config), kMEngineOk);
    ASSERT_EQ(MPublisherStartCapture(handle), kMEngineOk);

    const std::string probeOut = server.dir() + "/probe.json";
    luvotest::ChildProcess probe;
    // ffprobe is started before the publisher so that it is already waiting when the stream
    // begins. It may analyse up to 2000000 microseconds, or two seconds, of media.
    ASSERT_TRUE(probe.start(
        {"ffprobe", "-v", "error", "-analyzeduration", "2000000", "-show_streams", "-show_format", "-of", "json", url},
        probeOut));
    // Cleared before the start, so that the wait below can't be met by an earlier event.
    g_streaming = 0;
    ASSERT_EQ(MPublisherStart(handle), kMEngineOk);
    ASSERT_TRUE(luvotest::waitUntil([] { return g_streaming.load() == 1; }, std::chrono::seconds(10)));

    std::vector<uint8_t> pixels(480 * 640 * 3 / 2);
    // The screens hand in pictures as the camera delivers them; here a few per 100 ms.
    for (uint32_t n = 0; n < 400 && probe.running(); ++n) {
        FillTestPattern(pixels.data(), 480, 640, n);
        MCameraFrame frame{0, pixels.data(), 0, 480, 640};
        EXPECT_EQ(MPublisherSetCameraParam(handle, kMParamCameraPicture, &frame), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(probe.wait(std::chrono::seconds(10)), 0);
    EXPECT_EQ(MPublisherStop(handle), kMEngineOk);
    EXPECT_EQ(MPublisherDestroy(handle), kMEngineOk);
    MEngineSetFactory(previous);

    std::ifstream in(probeOut);
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    // No sound is handed in by the test, so the aac entries show that the publisher supplied its
    // own. The preset name and the quoted channel count come from the metadata message, the other
    // entries from the streams themselves.
    for (const char* expected :
         {"\"codec_name\": \"h264\"", "\"width\": 320", "\"height\": 240", "\"codec_name\": \"aac\"",
          "\"sample_rate\": \"44100\"", "\"channels\": 2", "\"presetname\": \"Custom\"", "\"audiochannels\": \"2\""}) {
        EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
    }
}

} // namespace
