// The movie player stand-in and the paid show's preview on it: a clip made by ffmpeg is decoded,
// shown at its times on the virtual clock, started over at its end when asked, fitted inside its
// view, paused, resumed and sought, its length told once and its sound played along; addresses it
// must not open are refused.
#include "Luvo/LuvoPreviewVideoView.h"
#include "platform/movie/movie_player.h"
#include "tests/support/luvo_test.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

class MoviePlayerTest : public VirtualClockTest {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        // One second at 10 pictures a second, 64 x 48 (4:3).
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10",
                                                "-t", "1", "-pix_fmt", "yuv420p", "-c:v", "mpeg4", clipPath()});
        ASSERT_TRUE(ffmpeg.waitForFinished(30000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        // The same picture with a second of tone.
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",
                                                "error",
                                                "-y",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc=size=64x48:rate=10",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine=frequency=440:duration=1",
                                                "-t",
                                                "1",
                                                "-pix_fmt",
                                                "yuv420p",
                                                "-c:v",
                                                "mpeg4",
                                                "-c:a",
                                                "aac",
                                                folder->filePath(QStringLiteral("sound.mp4"))});
        ASSERT_TRUE(ffmpeg.waitForFinished(30000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static QString clipPath() { return folder->filePath(QStringLiteral("clip.mp4")); }
    static QUrl clipUrl() { return QUrl::fromLocalFile(clipPath()); }

    // Runs the virtual clock a frame at a time until `done` (the decoder works on real time).
    static bool playUntil(const std::function<bool()>& done)
    {
        return runUntil([&] {
            advance(20);
            return done();
        });
    }

    static QTemporaryDir* folder;
};

QTemporaryDir* MoviePlayerTest::folder = nullptr;

TEST_F(MoviePlayerTest, PlaysTheClipOnceAndFinishes)
{
    MoviePlayerController player(clipUrl());
    int finished = 0;
    QObject::connect(&player, &MoviePlayerController::playbackDidFinish, [&] { ++finished; });
    player.play();
    EXPECT_EQ(player.playbackState(), MoviePlayerController::PlaybackState::Playing);
    ASSERT_TRUE(playUntil([&] { return finished == 1; }));
    EXPECT_EQ(player.picturesShown(), 10);
    EXPECT_EQ(player.timesLooped(), 0);
    EXPECT_EQ(player.playbackState(), MoviePlayerController::PlaybackState::Stopped);
    EXPECT_FALSE(player.failed());
    EXPECT_EQ(player.currentPicture().size(), QSize(64, 48));
}

TEST_F(MoviePlayerTest, RepeatingStartsOverAtTheEndAndKeepsTheClipsPace)
{
    MoviePlayerController player(clipUrl());
    player.setRepeatMode(MoviePlayerController::RepeatMode::One);
    player.play();
    const qint64 start = Clock::now();
    ASSERT_TRUE(playUntil([&] { return player.timesLooped() == 2; }));
    // The third pass starts two seconds of clip time in; pictures are never shown early.
    EXPECT_GE(Clock::now() - start, 2000);
    EXPECT_EQ(player.picturesShown(), 21);
    player.stop();
    EXPECT_EQ(player.playbackState(), MoviePlayerController::PlaybackState::Stopped);
}

TEST_F(MoviePlayerTest, ThePictureIsFittedInsideTheViewOnBlack)
{
    QWidget host;
    host.resize(100, 100);
    MoviePlayerController player(clipUrl());
    player.view()->setParent(&host);
    player.view()->setGeometry(0, 0, 100, 100);
    player.setScalingMode(MoviePlayerController::ScalingMode::AspectFit);
    player.play();
    ASSERT_TRUE(playUntil([&] { return player.picturesShown() > 0; }));
    const QImage shown = player.view()->grab().toImage();
    // 4:3 in a square: 100 x 75, centred, black bands of 12.5 above and below.
    EXPECT_EQ(shown.pixelColor(50, 5), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(50, 95), QColor(Qt::black));
    EXPECT_NE(shown.pixelColor(50, 30), QColor(Qt::black));
}

TEST_F(MoviePlayerTest, PausesResumesSeeksAndTellsItsLengthOnce)
{
    MoviePlayerController player(clipUrl());
    int durations = 0;
    int finished = 0;
    QObject::connect(&player, &MoviePlayerController::durationAvailable, [&] { ++durations; });
    QObject::connect(&player, &MoviePlayerController::playbackDidFinish, [&] { ++finished; });
    EXPECT_EQ(player.duration(), 0);
    player.play();
    ASSERT_TRUE(playUntil([&] { return durations == 1 && player.picturesShown() >= 3; }));
    EXPECT_NEAR(player.duration(), 1.0, 0.05);

    player.pause();
    EXPECT_EQ(player.playbackState(), MoviePlayerController::PlaybackState::Paused);
    const double pausedAt = player.currentPlaybackTime();
    const int shown = player.picturesShown();
    advance(2000);
    EXPECT_EQ(player.currentPlaybackTime(), pausedAt);
    EXPECT_EQ(player.picturesShown(), shown);

    // Sought near the end while paused: resuming shows the last two pictures only, then finishes.
    player.setCurrentPlaybackTime(0.8);
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 0.8);
    player.play();
    ASSERT_TRUE(playUntil([&] { return finished == 1; }));
    EXPECT_EQ(player.picturesShown(), shown + 2);
    EXPECT_EQ(durations, 1);
    EXPECT_FALSE(player.failed());
    player.setCurrentPlaybackTime(0.5); // a stopped player stays where it is
    EXPECT_EQ(player.currentPlaybackTime(), 0);
}

TEST_F(MoviePlayerTest, AClipOnThisDevicePlaysItsSound)
{
    MoviePlayerController withSound(QUrl::fromLocalFile(folder->filePath(QStringLiteral("sound.mp4"))));
    withSound.play();
    EXPECT_TRUE(withSound.hasSound());
    withSound.pause();
    withSound.setCurrentPlaybackTime(0.5);
    withSound.play();
    EXPECT_TRUE(withSound.hasSound());
    withSound.stop();
    EXPECT_FALSE(withSound.hasSound());

    MoviePlayerController silent(clipUrl());
    silent.play();
    EXPECT_FALSE(silent.hasSound());
    MoviePlayerController remote(QUrl(QStringLiteral("http://127.0.0.1:9/clip.mp4")));
    remote.play();
    EXPECT_FALSE(remote.hasSound());
}

TEST_F(MoviePlayerTest, AddressesItMustNotOpenFailWithoutPictures)
{
    const QUrl refused[] = {QUrl(QStringLiteral("pipe:0")), QUrl(QStringLiteral("subfile:,start,0,end,0,:/etc/passwd")),
                            QUrl::fromLocalFile(folder->filePath(QStringLiteral("missing.mp4")))};
    for (const QUrl& url : refused) {
        SCOPED_TRACE(url.toString().toStdString());
        MoviePlayerController player(url);
        int finished = 0;
        QObject::connect(&player, &MoviePlayerController::playbackDidFinish, [&] { ++finished; });
        player.play();
        ASSERT_TRUE(playUntil([&] { return finished == 1; }));
        EXPECT_TRUE(player.failed());
        EXPECT_EQ(player.picturesShown(), 0);
    }
}

TEST_F(MoviePlayerTest, APreviewMadeTwiceKeepsOnePlayerAndStopsByItself)
{
    QWidget stage;
    auto* preview = new LuvoPreviewVideoView(QRectF(0, 0, 320, 240), clipUrl().toString(), &stage);
    MoviePlayerController* first = preview->moviePlayer();
    ASSERT_NE(first, nullptr);
    preview->initWithFrameWithVideoURL(QRectF(0, 0, 320, 240), clipUrl().toString());
    EXPECT_EQ(preview->moviePlayer(), first);
    EXPECT_EQ(preview->findChildren<MoviePlayerController*>().size(), 1);
    ASSERT_TRUE(playUntil([&] { return first->timesLooped() == 1; })) << "the preview loops";

    QPointer<LuvoPreviewVideoView> guard(preview);
    preview->onVideoStop();
    EXPECT_EQ(first->playbackState(), MoviePlayerController::PlaybackState::Stopped);
    EXPECT_EQ(guard ? guard->parent() : nullptr, nullptr) << "the preview leaves its stage";
    delete guard.data();
}

} // namespace
