// The movie player stand-in and the paid show's preview on it: a clip made by ffmpeg is decoded,
// shown at its times on the virtual clock, started over at its end when asked, fitted inside its
// view, paused, resumed and sought, its length told once; its sound, from a file or from the
// devserver, reaches the sound output in step with the pictures, stops on pause and with the
// player, and starts over with a repeating clip; addresses it must not open are refused.
#include "Luvo/Room/LuvoPreviewVideoView.h"
#include "devserver/areas/hd_handlers.h"
#include "platform/movie/movie_player.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"
#include "tests/support/sound_sink.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

// The devserver with the seed's paid show, which serves the show's preview clip: four seconds with
// a 440 Hz tone, whole (the server serves no ranges). The show's own clock stands still, so its
// start never comes.
struct PreviewClipServer {
    ScopedDevServer server;
    luvo::devserver::HDShowService show;
    bool loaded = false;

    PreviewClipServer()
    {
        QString error;
        loaded = show.load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error);
        if (loaded)
            show.install(server.server(), QString(), [] { return qint64(0); });
    }
    QUrl clipUrl()
    {
        // (One argument per place: "%2100103" would read as place 21.)
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2%3.mp4")
                        .arg(server.server().port())
                        .arg(QLatin1String(luvo::devserver::kPreviewClipPrefix))
                        .arg(100103));
    }
};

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
    static QUrl soundClipUrl() { return QUrl::fromLocalFile(folder->filePath(QStringLiteral("sound.mp4"))); }
    static constexpr int kRate = 44100; // the output's rate
    static qint64 framesOf(double seconds) { return qint64(seconds * kRate); }

    // Runs the virtual clock a frame at a time until `done` (the decoder works on real time; a
    // loaded machine may take long, and only a failing wait takes the whole bound).
    static bool playUntil(const std::function<bool()>& done)
    {
        return runUntil(
            [&] {
                advance(20);
                return done();
            },
            30000);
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

// Sound is handed to the output as the clip's clock reaches it, at most a tenth of a second ahead.
TEST_F(MoviePlayerTest, AClipPlaysItsSoundInStepAndStopsOnPauseAndWithThePlayer)
{
    PreviewClipServer web;
    ASSERT_TRUE(web.loaded);
    const struct {
        const char* name;
        QUrl url;
        double toneHz; // 0: a clip without sound
    } clips[] = {
        {"a film on this device", soundClipUrl(), 440},
        {"a film from the web", web.clipUrl(), 440},
        {"a film without sound", clipUrl(), 0},
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.name);
        luvotest::SoundSinks sound;
        MoviePlayerController player(clip.url);
        player.play();
        if (clip.toneHz == 0) {
            ASSERT_TRUE(playUntil([&] { return player.picturesShown() >= 5; }));
            EXPECT_FALSE(player.hasSound());
            EXPECT_EQ(sound.outputsMade(), 0);
            continue;
        }
        ASSERT_TRUE(playUntil([&] { return sound.frames(0) >= framesOf(0.5); }))
            << player.picturesShown() << " pictures, " << sound.outputsMade() << " outputs, "
            << (player.failed() ? "failed" : "not failed");
        EXPECT_TRUE(player.hasSound());
        EXPECT_EQ(sound.outputsOpen(), 1);
        EXPECT_TRUE(sound.playing());
        EXPECT_EQ(sound.log(0).rate, kRate);
        EXPECT_NEAR(sound.log(0).toneHz(), clip.toneHz, clip.toneHz * 0.03);
        EXPECT_LE(sound.frames(0), framesOf(player.currentPlaybackTime() + 0.1)) << "never ahead of the pictures";

        // Paused, the output takes nothing and holds still.
        player.pause();
        const qint64 paused = sound.frames(0);
        EXPECT_FALSE(sound.playing());
        advance(1000);
        drainMainQueue();
        EXPECT_EQ(sound.frames(0), paused);

        // Sought back while paused, it goes on from there when played.
        player.setCurrentPlaybackTime(0.2);
        player.play();
        ASSERT_TRUE(playUntil([&] { return sound.frames(0) >= paused + framesOf(0.4); }));
        EXPECT_TRUE(sound.playing());
        EXPECT_NEAR(sound.log(0).toneHz(paused), clip.toneHz, clip.toneHz * 0.03);

        // Stopped (the screen left), the output is given back.
        player.stop();
        EXPECT_EQ(sound.outputsOpen(), 0);
        EXPECT_FALSE(player.hasSound());
        const qint64 stopped = sound.frames(0);
        advance(1000);
        drainMainQueue();
        EXPECT_EQ(sound.frames(0), stopped);
    }
}

TEST_F(MoviePlayerTest, ARepeatingClipStartsItsSoundOverWithItsPictures)
{
    PreviewClipServer web;
    ASSERT_TRUE(web.loaded);
    const struct {
        const char* name;
        QUrl url;
        double seconds; // one pass
    } clips[] = {
        {"a film on this device", soundClipUrl(), 1},
        // The devserver serves no ranges: the clip starts over by being opened again.
        {"a film from the web", web.clipUrl(), 4},
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.name);
        luvotest::SoundSinks sound;
        MoviePlayerController player(clip.url);
        player.setRepeatMode(MoviePlayerController::RepeatMode::One);
        player.play();
        ASSERT_TRUE(
            playUntil([&] { return player.timesLooped() == 1 && sound.frames(0) >= framesOf(clip.seconds + 0.3); }));
        EXPECT_FALSE(player.failed());
        EXPECT_NEAR(sound.log(0).toneHz(framesOf(clip.seconds)), 440, 440 * 0.03) << "the second pass sounds";
        EXPECT_LT(sound.log(0).silentFrames(), framesOf(0.1)) << "no gap where the clip starts over";
        EXPECT_EQ(sound.outputsMade(), 1);
    }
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
