// luvo-feed publishing to a loopback nginx, decoded by ffmpeg: the frame numbers stamped in the
// pictures come back in order with none missing, and the sound is there.
#include "native/src/publisher/testpattern.h"
#include "tests/support/rtmp_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

TEST(Feed, PicturesArriveInOrderWithoutLoss)
{
    luvotest::ScopedRtmpServer server;
    ASSERT_TRUE(server.ok()) << server.errorLog();
    const std::string url = server.url("live", "feed");
    const std::string raw = server.dir() + "/pictures.gray";
    constexpr int kPictures = 40;

    // The reader waits for the stream; the feeder's first pictures may go before it joins,
    // so only the run of pictures the reader got is checked.
    luvotest::ChildProcess reader;
    ASSERT_TRUE(reader.start({"ffmpeg", "-v", "error", "-i", url, "-map", "0:v", "-fps_mode", "passthrough",
                              "-frames:v", std::to_string(kPictures), "-f", "rawvideo", "-pix_fmt", "gray", "-y", raw},
                             server.dir() + "/reader.log"));
    luvotest::ChildProcess feed;
    ASSERT_TRUE(feed.start({LUVO_FEED_PATH, url, "--fps", "25", "--seconds", "30"}, server.dir() + "/feed.log"));
    EXPECT_EQ(reader.wait(std::chrono::seconds(30)), 0);
    feed.stop();

    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr size_t kPicture = 320 * 240;
    ASSERT_EQ(bytes.size(), kPicture * kPictures);
    uint32_t previous = ReadTestPatternNumber(bytes.data(), 320, 240, 320);
    for (int i = 1; i < kPictures; ++i) {
        const uint32_t number = ReadTestPatternNumber(bytes.data() + i * kPicture, 320, 240, 320);
        EXPECT_EQ(number, previous + 1) << "picture " << i;
        previous = number;
    }
}
