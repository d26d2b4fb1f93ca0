// What a publisher captures on Qt: camera frames turned into NV12, the generated picture where
// no camera is used, and the application's engine making publishers.
#include "native/src/engine/mengineobjects.h"
#include "native/src/publisher/testpattern.h"
#include "platform/media/capture_sources.h"
#include "platform/media/media_platform.h"
#include "tests/support/luvo_test.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <vector>

namespace {

// A frame of `format` whose every byte is written by `fill(plane, row, column)`.
QVideoFrame MakeFrame(QSize size, QVideoFrameFormat::PixelFormat format,
                      const std::function<uint8_t(int, int, int)>& fill)
{
    QVideoFrame frame{QVideoFrameFormat(size, format)};
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int plane = 0; plane < frame.planeCount(); ++plane) {
        const int pitch = frame.bytesPerLine(plane);
        for (int at = 0; at < frame.mappedBytes(plane); ++at) {
            frame.bits(plane)[at] = fill(plane, at / pitch, at % pitch);
        }
    }
    frame.unmap();
    return frame;
}

TEST(CaptureSources, CameraFramesBecomeNv12WithoutTheirRowPadding)
{
    // NV12 is copied as it stands: byte (plane, row, column) must land at its place in the
    // packed output whatever the frame's row pitch.
    const auto code = [](int plane, int row, int column) { return uint8_t(plane * 100 + row * 7 + column); };
    for (const QSize size : {QSize(34, 20), QSize(35, 21)}) {
        SCOPED_TRACE(size.width());
        Nv12Picture picture;
        ASSERT_TRUE(ConvertToNv12(MakeFrame(size, QVideoFrameFormat::Format_NV12, code), &picture));
        EXPECT_EQ(picture.width, 34); // an odd edge is cut
        EXPECT_EQ(picture.height, 20);
        ASSERT_EQ(picture.pixels.size(), size_t(34 * 20 * 3 / 2));
        const uint8_t* chroma = picture.pixels.data() + 34 * 20;
        EXPECT_EQ(picture.pixels[0], code(0, 0, 0));
        EXPECT_EQ(picture.pixels[5 * 34 + 33], code(0, 5, 33));
        EXPECT_EQ(chroma[9 * 34 + 32], code(1, 9, 32));
        EXPECT_EQ(chroma[9 * 34 + 33], code(1, 9, 33));
    }

    // Any other format goes through RGB: known colours give the video-range values.
    const struct {
        const char* name;
        uint8_t b, g, r;
        uint8_t y, u, v;
    } colours[] = {
        {"black", 0, 0, 0, 16, 128, 128},
        {"white", 255, 255, 255, 235, 128, 128},
        {"red", 0, 0, 255, 82, 90, 240},
        {"blue", 255, 0, 0, 41, 240, 110},
    };
    for (const auto& colour : colours) {
        SCOPED_TRACE(colour.name);
        const auto bgra = [&](int, int, int column) {
            const uint8_t bytes[4] = {colour.b, colour.g, colour.r, 255};
            return bytes[column % 4];
        };
        Nv12Picture picture;
        ASSERT_TRUE(ConvertToNv12(MakeFrame(QSize(16, 8), QVideoFrameFormat::Format_BGRA8888, bgra), &picture));
        ASSERT_EQ(picture.pixels.size(), size_t(16 * 8 * 3 / 2));
        EXPECT_NEAR(picture.pixels[3 * 16 + 5], colour.y, 1);
        EXPECT_NEAR(picture.pixels[16 * 8 + 2 * 16 + 6], colour.u, 1);
        EXPECT_NEAR(picture.pixels[16 * 8 + 2 * 16 + 7], colour.v, 1);
    }
}

class CaptureFeed : public VirtualClockTest {};

TEST_F(CaptureFeed, WithoutACameraTheGeneratedPictureArrivesAtTheFrameRate)
{
    std::vector<uint32_t> numbers;
    CameraFeed feed(
        [&](const MCameraFrame& frame) {
            EXPECT_EQ(frame.width, 480);
            EXPECT_EQ(frame.height, 640);
            numbers.push_back(ReadTestPatternNumber(frame.pixels, frame.width, frame.height, frame.width));
        },
        false);
    ASSERT_TRUE(feed.start(10));
    EXPECT_FALSE(feed.usesCamera());
    Clock::advance(1000);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    feed.stop();
    Clock::advance(1000);
    EXPECT_EQ(numbers.size(), 10u);
}

TEST(CaptureSources, TheApplicationsEngineMakesPublishers)
{
    QtMediaPlatform platform([] { return new CPacedAudioDevice; });
    installMediaEngine(&platform);
    MEngineHandle* handle = MPublisherCreate(nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    const MPublisherConfig config{288, 352, 320, 240, 10, 200000, -1, -1, 44100, 2, 40000, "rtmp://127.0.0.1:1/live/x"};
    EXPECT_EQ(MPublisherConfigure(handle, &config), 0);
    EXPECT_EQ(MPublisherStartCapture(handle), 0);
    Nv12Picture picture{480, 640, std::vector<uint8_t>(480 * 640 * 3 / 2)};
    FillTestPattern(picture.pixels.data(), picture.width, picture.height, 0);
    MCameraFrame frame{0, picture.pixels.data(), 0, picture.width, picture.height};
    CameraFeed::publisherSink(handle)(frame);
    EXPECT_EQ(MPublisherDestroy(handle), 0);
}

} // namespace
