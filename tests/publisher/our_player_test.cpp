// Our player reads our publisher through nginx: luvo-feed's frame numbers, read back from the
// pictures the player presents, come in order with none lost. A player that falls behind (a busy
// machine) passes over pictures the sound heard has left a sync window behind: no more pictures
// may be missing than it passed over. A feeder started again on the same name is followed.
#include "native/src/engine/mengine.h"
#include "native/src/engine/mengineobjects.h"
#include "native/src/player/cplayer.h"
#include "native/src/publisher/cpublisherfactory.h"
#include "native/src/publisher/testpattern.h"
#include "tests/player/player_test_support.h"
#include "tests/support/rtmp_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

// The frame number luvo-feed stamped in a presented picture.
uint32_t PictureNumber(const playertest::Picture& picture)
{
    // The blocks are black or white: the green byte of each BGRA pixel serves as luma.
    std::vector<uint8_t> green(static_cast<size_t>(picture.width * picture.height));
    for (size_t i = 0; i < green.size(); ++i) {
        green[i] = picture.bgra[i * 4 + 1];
    }
    return ReadTestPatternNumber(green.data(), picture.width, picture.height, picture.width);
}

// A loopback nginx, and our player on the test platform once `play` has started it.
class OurPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ok()) << server.errorLog();
        playertest::EventLog::current = &events;
        previous = MEngineSetFactory(&factory);
    }
    void TearDown() override
    {
        MEngineSetFactory(previous);
        playertest::EventLog::current = nullptr;
    }
    // luvo-feed publishing to `url` at 10 pictures a second.
    bool startFeed(luvotest::ChildProcess& feed, const std::string& url, const char* log)
    {
        return feed.start({LUVO_FEED_PATH, url, "--fps", "10", "--seconds", "120"}, server.dir() + "/" + log);
    }
    void play(const std::string& url)
    {
        handle = MPlayerCreate(playertest::EventLog::callback);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(playertest::openAndStart(handle, url, &view), 0);
    }
    CNetSource* source() { return static_cast<CPlayer*>(handle->player)->Source(); }

    luvotest::ScopedRtmpServer server;
    playertest::TestPlatform platform;
    playertest::EventLog events;
    CMediaFactory factory{&platform};
    IEngineFactory* previous = nullptr;
    MEngineHandle* handle = nullptr;
    int view = 0;
};

} // namespace

TEST_F(OurPlayer, ReadsOurPublisherInOrderWithoutLoss)
{
    const std::string url = server.url("live", "ours");
    luvotest::ChildProcess feed;
    ASSERT_TRUE(startFeed(feed, url, "feed.log"));
    play(url);
    EXPECT_TRUE(events.waitFor(kMEngineEventPlaybackStarted, 1, 20000));
    EXPECT_TRUE(luvotest::waitUntil([&] { return platform.pictureCount() >= 30; }, std::chrono::seconds(30)));
    EXPECT_EQ(MPlayerStop(handle), 0);
    const int64_t passedOver = source()->PicturesPassedOver();
    EXPECT_EQ(MPlayerDestroy(handle), 0);
    feed.stop();

    const auto pictures = platform.pictures();
    ASSERT_GE(pictures.size(), 30u);
    std::vector<uint32_t> numbers;
    for (const auto& picture : pictures) {
        ASSERT_EQ(picture.width, 320);
        ASSERT_EQ(picture.height, 240);
        numbers.push_back(PictureNumber(picture));
    }
    int64_t missing = 0;
    for (size_t i = 1; i < numbers.size(); ++i) {
        // A picture may be presented twice; none may come back out of order.
        ASSERT_GE(numbers[i], numbers[i - 1]) << "picture " << i << ": " << numbers[i - 1] << " then " << numbers[i];
        missing += numbers[i] > numbers[i - 1] ? numbers[i] - numbers[i - 1] - 1 : 0;
    }
    EXPECT_LE(missing, passedOver) << "pictures missing beyond those the player passed over";
    EXPECT_GE(numbers.back() - numbers.front(), 20u);
}

// The host's network blinks: the feeder is killed and started again on the same name while the
// server keeps the player's connection and tells it nothing (as `make run`'s nginx). The new
// stream's timestamps start again from zero, its sound ahead of its first picture; the player
// follows it, and the new feeder's pictures reach the renderer within a few seconds.
TEST_F(OurPlayer, FollowsAFeederStartedAgainOnTheSameName)
{
    const std::string url = server.url("quiet", "again");
    luvotest::ChildProcess feed;
    ASSERT_TRUE(startFeed(feed, url, "feed.log"));
    play(url);
    // The first feeder has been on air for a while: its timestamps are far past the new one's.
    ASSERT_TRUE(luvotest::waitUntil([&] { return source()->LastVideoTime() >= 12000; }, std::chrono::seconds(40)));

    feed.signal(SIGKILL);
    feed.wait(std::chrono::seconds(5));
    luvotest::ChildProcess again;
    ASSERT_TRUE(startFeed(again, url, "again.log"));
    const size_t before = platform.pictureCount();
    EXPECT_TRUE(luvotest::waitUntil([&] { return platform.pictureCount() >= before + 20; }, std::chrono::seconds(8)))
        << "the picture froze: " << platform.pictureCount() - before << " pictures since the feeder came back";
    EXPECT_EQ(events.count(kMEngineEventConnectionFailed), 0) << "the connection itself stayed";
    EXPECT_LT(PictureNumber(platform.lastPicture()), 100u) << "the last picture is not the new feeder's";
    EXPECT_EQ(MPlayerStop(handle), 0);
    EXPECT_EQ(MPlayerDestroy(handle), 0);
    again.stop();
}
