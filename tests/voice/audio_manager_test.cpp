// The shared recorder and player: what is posted, in which order and with which times, on the
// virtual clock with the stand-in recorder and player.
#include "Luvo/RoomBottomBar/libamr/AmrFileCodec.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "platform/dispatch.h"
#include "platform/media/audio_file_decoder.h"
#include "platform/media/audio_session.h"
#include "tests/support/child_process.h"
#include "tests/support/idle_wait.h"
#include "tests/support/luvo_test.h"
#include "tests/voice/voice_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <future>

using namespace voicetest;

namespace {

struct Posted {
    int status;
    double currentTime, leftTime, duration;
    int playingAudioId; // as an observer reads it while handling the notification
};

class AudioManagerTest : public VirtualClockTest {
public: // the case table's steps use the helpers
    void SetUp() override
    {
        VirtualClockTest::SetUp();
        AudioSession::reset();
        NotificationCenter::defaultCenter().addObserver(
            &observer, kAudioPlayerStatusNotification, [this](const Notification& n) {
                posted.push_back({n.userInfo.value("status").toInt(), n.userInfo.value("currentTime").toDouble(),
                                  n.userInfo.value("leftTime").toDouble(), n.userInfo.value("duration").toDouble(),
                                  manager()->playingAudioId()});
            });
    }
    void TearDown() override
    {
        LuvoAudioManager::releaseInstance();
        VirtualClockTest::TearDown();
    }

    static LuvoAudioManager* manager() { return LuvoAudioManager::shareInstance(); }

    // A tone of `seconds` as a WAV file in the sandbox.
    QString sound(const QString& name, double seconds)
    {
        const QString path = sandboxPath() + u'/' + name;
        EXPECT_TRUE(writeAll(path, wavFile(tone(seconds))));
        return path;
    }

    // Plays `path` and waits until its decoding (off the main queue) has come back.
    static bool playDecoded(const QString& path)
    {
        const bool ok = manager()->play(path);
        EXPECT_TRUE(runUntilIdle());
        return ok;
    }

    std::vector<int> statuses() const
    {
        std::vector<int> out;
        for (const Posted& p : posted)
            out.push_back(p.status);
        return out;
    }

    QObject observer;
    std::vector<Posted> posted;
};

// The tables' steps, outside the fixture, by the fixture's names.
void advance(qint64 ms)
{
    Clock::advance(ms);
}
LuvoAudioManager* manager()
{
    return LuvoAudioManager::shareInstance();
}

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// What is done to the manager, and the statuses it posts for it.
struct StatusRow {
    const char* name;
    std::function<void(AudioManagerTest&)> run;
    std::vector<int> statuses;
};
const StatusRow kStatusRows[] = {
    {"played to the end, a tick each second",
     [](AudioManagerTest& t) {
         EXPECT_TRUE(t.playDecoded(t.sound("a.wav", 3)));
         advance(5000);
     },
     {0, 0, 0, 2}},
    {"pause, then play with nothing resumes",
     [](AudioManagerTest& t) {
         t.playDecoded(t.sound("a.wav", 3));
         advance(1500);
         manager()->pause();
         advance(10'000);
         EXPECT_TRUE(manager()->play(QString()));
         advance(5000);
     },
     {0, 0, 1, 0, 0, 2}},
    {"a new sound while paused resumes the old one",
     [](AudioManagerTest& t) {
         t.playDecoded(t.sound("a.wav", 3));
         manager()->pause();
         EXPECT_TRUE(manager()->play(t.sound("b.wav", 1)));
         EXPECT_EQ(t.posted.back().duration, 3.0);
         manager()->stop();
     },
     {0, 1, 0, 4}},
    {"stop with nothing playing", [](AudioManagerTest&) { manager()->stop(); }, {4}},
    {"recording stops the sound",
     [](AudioManagerTest& t) {
         t.playDecoded(t.sound("a.wav", 3));
         manager()->startRecord();
         advance(5000);
     },
     {0, 5}},
    {"stopRecord without a recording", [](AudioManagerTest&) { EXPECT_TRUE(manager()->stopRecord().isNull()); }, {}},
    {"a file that is no sound",
     [](AudioManagerTest& t) {
         const QString text = sandboxPath() + "/note.wav";
         writeAll(text, "not a sound at all");
         // Known only once decoded.
         EXPECT_TRUE(t.playDecoded(text));
         EXPECT_FALSE(manager()->play(sandboxPath() + "/missing.wav"));
         EXPECT_FALSE(manager()->play(QString()));
         advance(5000);
     },
     {2, 2, 2}},
    {"a sound that breaks off",
     [](AudioManagerTest& t) {
         // Half a second of frames, a frame type no decoder knows, then the rest.
         const QString wav = t.sound("a.wav", 1), amr = sandboxPath() + "/broken.amr";
         ASSERT_EQ(convertWavToAmr(qPrintable(wav), qPrintable(amr), 1, 16), 50);
         QByteArray bytes = readAll(amr);
         bytes.insert(6 + 25 * 32, char(10 << 3 | 4));
         writeAll(amr, bytes);
         manager()->setPlayingAudioId(3);
         EXPECT_TRUE(t.playDecoded(amr));
         advance(5000);
         EXPECT_DOUBLE_EQ(t.posted.back().currentTime, 0.5);
         EXPECT_EQ(t.posted.back().playingAudioId, 3);
         EXPECT_EQ(manager()->playingAudioId(), 0);
     },
     {0, 3}},
    {"released while playing",
     [](AudioManagerTest& t) {
         t.playDecoded(t.sound("a.wav", 3));
         LuvoAudioManager::releaseInstance();
         advance(5000);
     },
     {0}},
};

TEST_F(AudioManagerTest, StatusesFollowTheCalls)
{
    for (const auto& row : kStatusRows) {
        SCOPED_TRACE(row.name);
        posted.clear();
        row.run(*this);
        EXPECT_THAT(statuses(), ElementsAreArray(row.statuses));
        LuvoAudioManager::releaseInstance();
    }
}

// What is done while a 3 s sound is still being decoded and once it is in, and the statuses posted by
// then.
struct DecodingRow {
    const char* name;
    bool decodedAhead; // the voice fetcher's decoding ahead is the one running
    std::function<void(AudioManagerTest&)> whileDecoding;
    std::vector<int> whileDecodingStatuses;
    std::function<void(AudioManagerTest&)> afterwards;
    std::vector<int> statuses;
};
const DecodingRow kDecodingRows[] = {
    {"played from its start once in",
     false,
     [](AudioManagerTest&) {},
     {},
     [](AudioManagerTest& t) {
         ASSERT_FALSE(t.posted.empty());
         EXPECT_DOUBLE_EQ(t.posted[0].duration, 3.0);
         EXPECT_DOUBLE_EQ(t.posted[0].currentTime, 0.0);
         EXPECT_EQ(t.posted[0].playingAudioId, 5);
         advance(3000);
     },
     {0, 0, 0, 2}},
    {"joins the decoding ahead",
     true,
     [](AudioManagerTest&) {},
     {},
     [](AudioManagerTest&) { advance(3000); },
     {0, 0, 0, 2}},
    {"stopped meanwhile",
     false,
     [](AudioManagerTest&) { manager()->stop(); },
     {4},
     [](AudioManagerTest&) { advance(5000); },
     {4}},
    {"paused meanwhile, resumed later",
     false,
     [](AudioManagerTest&) { manager()->pause(); },
     {1},
     [](AudioManagerTest&) {
         advance(5000);
         EXPECT_TRUE(manager()->play(QString()));
         advance(3000);
     },
     {1, 0, 0, 0, 2}},
    {"released meanwhile",
     false,
     [](AudioManagerTest&) { LuvoAudioManager::releaseInstance(); },
     {},
     [](AudioManagerTest&) { advance(5000); },
     {}},
};

// The file is decoded off the main queue while the caller goes on: here the decoding is held
// until the test lets it go.
TEST_F(AudioManagerTest, ASoundStillBeingDecodedPlaysOnceItIsIn)
{
    struct Gate {
        std::promise<void> open;
        std::shared_future<void> opened = open.get_future().share();
        std::atomic<int> decodings{0};
    };
    for (const auto& row : kDecodingRows) {
        SCOPED_TRACE(row.name);
        posted.clear();
        auto gate = std::make_shared<Gate>();
        setSoundDecodingHookForTesting([gate](const QString&) {
            ++gate->decodings;
            if (Dispatch::isMainThread())
                ADD_FAILURE() << "decoded on the main thread";
            else
                gate->opened.wait();
        });
        const QString path = sound(QStringLiteral("%1.wav").arg(&row - kDecodingRows), 3);
        const auto decoding = [&] {
            return luvotest::waitUntil([&] { return gate->decodings > 0; }, std::chrono::seconds(10));
        };
        if (row.decodedAhead) {
            Dispatch::global([path] { decodeSoundFileAhead(path); });
            ASSERT_TRUE(decoding());
        }
        manager()->setPlayingAudioId(5);
        EXPECT_TRUE(manager()->play(path));
        ASSERT_TRUE(decoding());
        // The main queue goes on while the file is decoded: nothing is posted yet, and the sound
        // counts as playing.
        EXPECT_EQ(manager()->getStatus(), AudioStatusPlaying);
        advance(1000);
        QCoreApplication::processEvents();
        EXPECT_THAT(posted, IsEmpty());
        row.whileDecoding(*this);
        EXPECT_THAT(statuses(), ElementsAreArray(row.whileDecodingStatuses));
        gate->open.set_value();
        ASSERT_TRUE(runUntilIdle());
        setSoundDecodingHookForTesting(nullptr);
        row.afterwards(*this);
        EXPECT_THAT(statuses(), ElementsAreArray(row.statuses));
        EXPECT_EQ(gate->decodings, 1);
        LuvoAudioManager::releaseInstance();
    }
}

TEST_F(AudioManagerTest, TicksCarryTheTimes)
{
    playDecoded(sound("a.wav", 3));
    advance(1500);
    manager()->pause();
    manager()->play(QString());
    advance(1000);
    ASSERT_EQ(posted.size(), 5u);
    const double expected[][3] = {{0, 3, 3}, {1, 2, 3}, {1.5, 1.5, 3}, {1.5, 1.5, 3}, {2.5, 0.5, 3}};
    for (std::size_t i = 0; i < posted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(posted[i].currentTime, expected[i][0]);
        EXPECT_DOUBLE_EQ(posted[i].leftTime, expected[i][1]);
        EXPECT_DOUBLE_EQ(posted[i].duration, expected[i][2]);
    }
    // Asked again, the same state.
    manager()->postStatus();
    EXPECT_EQ(posted.back().status, AudioStatusPlaying);
    EXPECT_DOUBLE_EQ(posted.back().currentTime, 2.5);

    // Stopped: the times are those of the sound just stopped; afterwards there is none.
    manager()->stop();
    EXPECT_DOUBLE_EQ(posted.back().currentTime, 2.5);
    manager()->postStatus();
    EXPECT_EQ(posted.back().status, AudioStatusStopped);
    EXPECT_EQ(posted.back().duration, 0.0);
    EXPECT_EQ(posted.back().currentTime, 0.0);
}

TEST_F(AudioManagerTest, TheEndIsPostedBeforeTheIdGoes)
{
    manager()->setPlayingAudioId(42);
    playDecoded(sound("a.wav", 1));
    advance(2000);
    ASSERT_THAT(statuses(), ElementsAre(0, 2));
    EXPECT_EQ(posted.back().playingAudioId, 42);
    EXPECT_EQ(manager()->playingAudioId(), 0);
    EXPECT_EQ(manager()->getStatus(), AudioStatusFinished);

    // The same for a caller's stop, and an idle stop leaves the id at 0.
    manager()->setPlayingAudioId(7);
    playDecoded(sound("a.wav", 1));
    manager()->stop();
    EXPECT_EQ(posted.back().playingAudioId, 7);
    EXPECT_EQ(manager()->playingAudioId(), 0);
    manager()->stop();
    EXPECT_EQ(posted.back().playingAudioId, 0);
    EXPECT_EQ(posted.back().duration, 0.0);
    // Paused, the sound stays the caller's.
    manager()->setPlayingAudioId(9);
    playDecoded(sound("a.wav", 1));
    manager()->pause();
    EXPECT_EQ(manager()->playingAudioId(), 9);
}

TEST_F(AudioManagerTest, ARecordingOfThreeSecondsBecomesAnAmrFile)
{
    manager()->startRecord();
    EXPECT_EQ(AudioSession::category(), AudioSession::Category::PlayAndRecord);
    EXPECT_EQ(AudioSession::overrideCategoryDefaultToSpeaker(), 1);
    EXPECT_TRUE(AudioSession::isActive());
    advance(3000);
    EXPECT_DOUBLE_EQ(manager()->timeOfRecord(), 3.0);
    const QString path = manager()->stopRecord();
    EXPECT_EQ(manager()->timeOfRecord(), 0.0);
    EXPECT_THAT(statuses(), ElementsAre(5, 6));
    const qint64 seconds = (Clock::kDefaultVirtualStart + 3000) / 1000 - 978'307'200;
    // The name is taken when the recording starts.
    EXPECT_EQ(path, Sandbox::cachesPath() + "/audioMsg/" + QString::number(seconds - 3) + ".wav");
    EXPECT_EQ(wavSamples(readAll(path)).size(), 24'000u);

    const QString amr = sandboxPath() + "/voice.amr";
    EXPECT_EQ(convertWavToAmr(qPrintable(path), qPrintable(amr), 1, 16), 150);
    EXPECT_EQ(QFileInfo(amr).size(), 6 + 150 * 32);

    // Another recording within the same second keeps the first file.
    Clock::useVirtualTime(Clock::kDefaultVirtualStart);
    manager()->startRecord();
    advance(500);
    const QString second = manager()->stopRecord();
    EXPECT_NE(second, path);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(wavSamples(readAll(second)).size(), 4000u);
}

TEST_F(AudioManagerTest, ARecorderThatFailsIsLoggedAndPostsNothing)
{
    // A file where the recordings' folder should be: nothing can be recorded.
    QDir().mkpath(Sandbox::cachesPath());
    writeAll(Sandbox::cachesPath() + "/audioMsg", "in the way");
    ::testing::internal::CaptureStderr();
    manager()->startRecord();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, ::testing::HasSubstr("startRecord"));
    EXPECT_THAT(log, ::testing::HasSubstr("Error: "));
    EXPECT_THAT(log, ::testing::HasSubstr("[wht?])"));
    EXPECT_THAT(posted, IsEmpty());
    advance(2000);
    EXPECT_EQ(manager()->timeOfRecord(), 0.0);
    EXPECT_TRUE(manager()->stopRecord().isNull());
    EXPECT_THAT(posted, IsEmpty());
}

} // namespace
