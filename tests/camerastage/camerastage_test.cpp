// The camera stage's publisher on its own: the camera it starts on with its mirroring (front first,
// the back one alone, none at all), pictures racing the stop never reaching a destroyed handle, and
// the engine's dropped-sound report told once until resume() and to nobody once the publisher has
// gone.
#include "Luvo/CameraStage/CameraStagePublisher.h"

#include "platform/dispatch.h"
#include "platform/media/media_platform.h"
#include "tests/support/luvo_test.h"
#include "tests/support/rtmp_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

class CameraStageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static QtMediaPlatform platform; // the engine's publishers: generated cameras, the tone without a microphone
        installMediaEngine(&platform);
        rtmp = new luvotest::ScopedRtmpServer;
    }
    static void TearDownTestSuite()
    {
        delete rtmp;
        rtmp = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(rtmp->ok()) << rtmp->errorLog(); }
    void TearDown() override { CameraDevice::setAvailableCameras(true, true); }

    static QString url(const char* stream) { return QString::fromStdString(rtmp->url("live", stream)); }
    // Runs the main queue until what was posted to it has run.
    static void drain()
    {
        bool done = false;
        Dispatch::main([&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }, 5000));
    }

    static luvotest::ScopedRtmpServer* rtmp;
};

luvotest::ScopedRtmpServer* CameraStageTest::rtmp = nullptr;

TEST_F(CameraStageTest, StartsOnTheFrontCameraElseTheBackOneAndNotWithout)
{
    const struct {
        bool front, back;
        bool running;
        bool onBack;
        bool mirrored;
    } cases[] = {
        {true, true, true, false, true}, {false, true, true, true, false}, {false, false, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "front " << c.front << " back " << c.back);
        CameraDevice::setAvailableCameras(c.front, c.back);
        CameraStagePublisher publisher(nullptr);
        const std::shared_ptr<CameraDevice> chosen = publisher.startCapture();
        EXPECT_EQ(publisher.session()->isRunning(), c.running);
        EXPECT_EQ(chosen != nullptr, c.running);
        if (chosen) {
            EXPECT_EQ(chosen, c.onBack ? publisher.backCamera() : publisher.frontCamera());
            EXPECT_EQ(publisher.session()->input(), chosen);
            EXPECT_EQ(publisher.session()->isVideoMirrored(), c.mirrored);
        }
    }
}

TEST_F(CameraStageTest, PicturesRacingTheStopNeverReachADestroyedHandle)
{
    CameraStagePublisher publisher(nullptr);
    publisher.start(url("race"));
    ASSERT_NE(publisher.handle(), nullptr);
    std::vector<uint8_t> pixels(480 * 640 * 3 / 2, 128);
    std::atomic<bool> go{true};
    std::atomic<qint64> offered{0};
    std::vector<std::thread> cameras;
    for (int i = 0; i < 3; ++i) {
        cameras.emplace_back([&] {
            while (go) {
                MCameraFrame frame{0, pixels.data(), 0, 480, 640};
                publisher.captureOutput(frame);
                ++offered;
            }
        });
    }
    ASSERT_TRUE(runUntil([&] { return publisher.picturesHandedIn() > 20; }, 5000));
    publisher.stop();
    const qint64 atStop = publisher.picturesHandedIn();
    const qint64 offeredAtStop = offered;
    // Every camera keeps offering pictures well past the stop.
    EXPECT_TRUE(runUntil([&] { return offered > offeredAtStop + 300; }, 5000));
    go = false;
    for (std::thread& camera : cameras)
        camera.join();
    EXPECT_EQ(publisher.handle(), nullptr);
    EXPECT_EQ(publisher.picturesHandedIn(), atStop);
}

TEST_F(CameraStageTest, DroppedSoundIsToldOnceUntilResumeAndNeverAfterThePublisherHasGone)
{
    int told = 0;
    auto publisher = std::make_unique<CameraStagePublisher>([&] { ++told; });
    publisher->startCapture();
    publisher->start(url("drops"));
    MEngineHandle* handle = publisher->handle();
    ASSERT_NE(handle, nullptr);
    // Reports from an engine thread, one of another kind among them: told once.
    std::thread engine([handle] {
        MEngineNotify(handle, kMEngineEventSoundDropped, nullptr, 0);
        MEngineNotify(handle, kMEngineEventVideoDropping, nullptr, 0);
        MEngineNotify(handle, kMEngineEventSoundDropped, nullptr, 0);
    });
    engine.join();
    drain();
    EXPECT_EQ(told, 1);
    publisher->pause();
    EXPECT_FALSE(publisher->session()->isRunning());
    EXPECT_EQ(publisher->handle(), handle);
    MEngineNotify(handle, kMEngineEventSoundDropped, nullptr, 0);
    drain();
    EXPECT_EQ(told, 1); // still being answered
    publisher->resume();
    EXPECT_TRUE(publisher->session()->isRunning());
    EXPECT_EQ(publisher->handle(), handle);
    MEngineNotify(handle, kMEngineEventSoundDropped, nullptr, 0);
    drain();
    EXPECT_EQ(told, 2);

    // A report on its way when the publisher goes reaches nobody.
    publisher->resume();
    MEngineNotify(handle, kMEngineEventSoundDropped, nullptr, 0);
    publisher.reset();
    drain();
    EXPECT_EQ(told, 2);
}

} // namespace
