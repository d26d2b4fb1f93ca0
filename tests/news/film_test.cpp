// Films: the export (H.264 and AAC at medium quality whatever the film came in, smaller, the
// length kept, the index first, whole-percent progress up to 100 and a failure that never says
// otherwise; ffprobe reads the results back), the first picture of a rotated film upright, the
// film composer with its preview that pauses and seeks, and two film posts in a row that each
// upload their own file.
#include "Luvo/Common/LuvoRecordButton.h"
#include "Luvo/News/LuvoFilmPreview.h"
#include "Luvo/News/LuvoPublishNewsViewController.h"
#include "Luvo/News/NewsDetailMediaPanels.h"
#include "Luvo/News/RoomNewsObject.h"
#include "tests/news/news_fixture.h"

#include "platform/mediaexport/asset_export_session.h"
#include "platform/movie/media_export.h"
#include "platform/movie/movie_player.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>

namespace {

struct Results : PublishNewsViewControllerDelegate {
    void didFinishEditingContentAndMode(const PublishNewsResult& result, bool) override { results << result; }
    QList<PublishNewsResult> results;
};

QString seedFilm()
{
    return luvo::devserver::DevServerOptions::defaultSeedDir() + QStringLiteral("/media/preview-100103.mp4");
}

// ffprobe's word on a file's streams and format.
QJsonObject probed(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height:format=duration",
                            "-of", "json", path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// ffprobe's word on a file's length, in seconds; negative when it cannot say.
double probedDuration(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return -1;
    return probe.readAllStandardOutput().trimmed().toDouble();
}

// The top-level boxes of an MP4 file, in order.
QStringList topLevelBoxes(const QString& path)
{
    QFile file(path);
    QStringList boxes;
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    const QByteArray bytes = file.readAll();
    qsizetype at = 0;
    while (at + 8 <= bytes.size()) {
        quint64 size = qFromBigEndian<quint32>(bytes.constData() + at);
        if (size == 1 && at + 16 <= bytes.size())
            size = qFromBigEndian<quint64>(bytes.constData() + at + 8);
        boxes << QString::fromLatin1(bytes.mid(at + 4, 4));
        if (size < 8)
            break;
        at += qsizetype(size);
    }
    return boxes;
}

} // namespace

class FilmTest : public NewsTest {
protected:
    void SetUp() override
    {
        NewsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        app.window = window;
        root = openScreen(new LuvoBaseViewController);
    }
    // A one-second film whose encoded picture has a red band along its top edge, marked to be
    // shown turned a quarter (the marking is written on a copy, as ffmpeg writes it only there).
    QString rotatedFilm()
    {
        const QString plain = dir.filePath("plain.mp4");
        const QString path = dir.filePath("rotated.mp4");
        EXPECT_TRUE(run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                   "color=c=blue:s=64x32:d=1:r=10,drawbox=x=0:y=0:w=64:h=8:color=red:t=fill", "-c:v",
                                   "libx264", "-pix_fmt", "yuv420p", plain}));
        EXPECT_TRUE(
            run("ffmpeg", {"-v", "error", "-y", "-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", path}));
        return path;
    }
    // ffmpeg's own first picture of a film, turned as its players turn it.
    QImage referenceFirstFrame(const QString& film)
    {
        const QString png = dir.filePath("first.png");
        EXPECT_TRUE(run("ffmpeg", {"-v", "error", "-y", "-i", film, "-frames:v", "1", png}));
        return QImage(png);
    }
    static bool run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
    LuvoPublishNewsViewController* openFilm(const QString& film, const std::shared_ptr<Results>& to)
    {
        auto* composer = new LuvoPublishNewsViewController(film, to);
        root->navigationController()->pushViewController(composer, false);
        settle();
        return composer;
    }
    void publish(LuvoPublishNewsViewController* composer)
    {
        composer->onBtnPublishNews();
        waitFor([&] { return root->navigationController()->topViewController() == root || showsText("转码失败"); });
        settle();
    }

    QTemporaryDir dir;
    LuvoBaseViewController* root = nullptr;
};

// One export on the global queue, as the composer runs it: every percent it told, and its one end.
struct ExportRun {
    QList<int> percents;
    QList<AssetExportSession::Status> ends;
    std::shared_ptr<AssetExportSession> session;
};

TEST_F(FilmTest, FilmsOfAnyCodecsExportSmallerAsH264AndAacWithTheirLengthAndTheIndexFirst)
{
    struct Case {
        const char* name;
        QStringList make; // ffmpeg's arguments after the inputs
        const char* file;
        bool sound;
        QSize size; // of the export
    } cases[] = {
        // Neither codec goes into MP4 as it is.
        {"lossless pictures and PCM sound in Matroska",
         {"-c:v", "ffv1", "-c:a", "pcm_s16le"},
         "lossless.mkv",
         true,
         QSize(320, 240)},
        // Larger than the medium box: fitted into it.
        {"MPEG-4 pictures at a high rate, AAC sound",
         {"-s", "640x480", "-c:v", "mpeg4", "-q:v", "2", "-c:a", "aac"},
         "large.mp4",
         true,
         QSize(480, 360)},
        // Upright pictures fit the box turned upright.
        {"Motion JPEG, upright, silent",
         {"-vf", "scale=360:640,setsar=1", "-c:v", "mjpeg", "-an"},
         "upright.avi",
         false,
         QSize(270, 480)},
        // Stored upright but with pixels wider than tall: a player shows it 4:3, and so does the export.
        {"Motion JPEG, stored upright, shown 4:3 by its wide pixels, silent",
         {"-vf", "scale=360:640,setsar=64/27", "-c:v", "mjpeg", "-an"},
         "stretched.avi",
         false,
         QSize(480, 360)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString film = dir.filePath(c.file);
        ASSERT_TRUE(run("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=2",
                                              "-f", "lavfi", "-i", "sine=f=440:d=2", "-shortest"} +
                                      c.make + QStringList{film}));
        const QString out = dir.filePath(QStringLiteral("%1.out.mp4").arg(c.file));
        ExportRun e;
        e.session = std::make_shared<AssetExportSession>(film, out);
        e.session->exportAsynchronously([&e](int percent) { e.percents << percent; },
                                        [&e](AssetExportSession::Status status) { e.ends << status; });
        waitFor([&] { return !e.ends.isEmpty(); });
        settle(0);
        ASSERT_EQ(e.ends, QList<AssetExportSession::Status>{AssetExportSession::Status::Completed})
            << e.session->error().toStdString();
        ASSERT_FALSE(e.percents.isEmpty());
        EXPECT_EQ(e.percents.last(), 100);
        EXPECT_TRUE(std::is_sorted(e.percents.begin(), e.percents.end()));
        EXPECT_EQ(std::adjacent_find(e.percents.begin(), e.percents.end()), e.percents.end()); // each once

        const QJsonObject info = probed(out);
        QStringList codecs;
        for (const QJsonValue& stream : info.value("streams").toArray()) {
            const QJsonObject o = stream.toObject();
            codecs << o.value("codec_name").toString();
            if (o.value("codec_type").toString() == "video") {
                EXPECT_EQ(QSize(o.value("width").toInt(), o.value("height").toInt()), c.size);
            }
        }
        EXPECT_EQ(codecs, c.sound ? QStringList({"h264", "aac"}) : QStringList{"h264"});
        EXPECT_NEAR(probedDuration(out), probedDuration(film), 0.1);
        EXPECT_LT(QFileInfo(out).size(), QFileInfo(film).size());
        const QStringList boxes = topLevelBoxes(out);
        ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat")) << boxes.join(' ').toStdString();
        EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat"));
    }
}

TEST_F(FilmTest, AFailedOrCancelledExportSaysSoAndLeavesNoFile)
{
    const QString film = dir.filePath("whole.mp4");
    ASSERT_TRUE(run("ffmpeg",
                    {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=1", "-c:v", "libx264", film}));
    QFile whole(film);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    struct Case {
        const char* name;
        QString source;
        bool cancelled;
        AssetExportSession::Status end;
    } cases[] = {
        {"not a film", cacheFile("notes.mp4", "plain text"), false, AssetExportSession::Status::Failed},
        {"a film cut off before its index", cacheFile("cut.mp4", whole.read(whole.size() / 2)), false,
         AssetExportSession::Status::Failed},
        {"no such file", dir.filePath("missing.mp4"), false, AssetExportSession::Status::Failed},
        {"cancelled", film, true, AssetExportSession::Status::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath("failed.mp4");
        ExportRun e;
        e.session = std::make_shared<AssetExportSession>(c.source, out);
        if (c.cancelled)
            e.session->cancel();
        e.session->exportAsynchronously([&e](int percent) { e.percents << percent; },
                                        [&e](AssetExportSession::Status status) { e.ends << status; });
        waitFor([&] { return !e.ends.isEmpty(); });
        settle(0);
        EXPECT_EQ(e.ends, QList<AssetExportSession::Status>{c.end});
        EXPECT_EQ(e.session->status(), c.end);
        EXPECT_FALSE(e.percents.contains(100));
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_EQ(e.session->error().isEmpty(), c.cancelled);
    }
}

TEST_F(FilmTest, TheFirstPictureOfARotatedFilmStandsUprightAndTheExportKeepsItsTurn)
{
    const QString rotated = rotatedFilm();
    const QImage upright = MediaExport::firstFrame(rotated);
    const QImage reference = referenceFirstFrame(rotated);
    ASSERT_EQ(reference.size(), QSize(32, 64));
    ASSERT_EQ(upright.size(), reference.size());
    // The red band stands on the same side as ffmpeg shows it.
    for (const QPoint at : {QPoint(3, 32), QPoint(28, 32), QPoint(16, 4), QPoint(16, 60)}) {
        const QColor ours = upright.pixelColor(at);
        const QColor theirs = reference.pixelColor(at);
        EXPECT_NEAR(ours.red(), theirs.red(), 40) << at.x() << "," << at.y();
        EXPECT_NEAR(ours.blue(), theirs.blue(), 40) << at.x() << "," << at.y();
    }
    const QString out = dir.filePath("rotated.out.mp4");
    AssetExportSession session(rotated, out);
    ASSERT_EQ(session.exportSynchronously(), AssetExportSession::Status::Completed) << session.error().toStdString();
    EXPECT_EQ(MediaExport::firstFrame(out).size(), QSize(32, 64));
    EXPECT_TRUE(MediaExport::firstFrame(cacheFile("notes.txt", "plain text")).isNull());
}

TEST_F(FilmTest, ThePreviewPausesAndSeeks)
{
    auto results = std::make_shared<Results>();
    auto* composer = openFilm(seedFilm(), results);
    MoviePlayerController* player = composer->moviePlayer();
    ASSERT_NE(player, nullptr);
    // Loaded at the start and waiting there, paused, with its first picture.
    waitFor([&] {
        settle(20);
        return player->picturesShown() > 0;
    });
    EXPECT_EQ(player->playbackState(), MoviePlayerController::PlaybackState::Paused);
    EXPECT_EQ(player->currentPlaybackTime(), 0);
    EXPECT_TRUE(composer->filmPreview()->playButton()->isVisible());
    EXPECT_EQ(player->duration(), 4.0);
    EXPECT_EQ(composer->filmPreview()->timeLabel()->text(), NewsDetailVideoPanel::formatTimeHud(0, 4));

    tap("newsPlayVideo");
    EXPECT_EQ(player->playbackState(), MoviePlayerController::PlaybackState::Playing);
    EXPECT_FALSE(composer->filmPreview()->playButton()->isVisible());
    waitFor([&] {
        settle(50);
        return player->currentPlaybackTime() >= 1.0;
    });
    tap("newsVideoControl");
    EXPECT_EQ(player->playbackState(), MoviePlayerController::PlaybackState::Paused);
    EXPECT_TRUE(composer->filmPreview()->playButton()->isVisible());
    const double pausedAt = player->currentPlaybackTime();
    settle(1000);
    EXPECT_EQ(player->currentPlaybackTime(), pausedAt);

    // A seek while paused shows the picture at the new place and stays paused there.
    const int shown = player->picturesShown();
    NewsVideoSlider* slider = composer->filmPreview()->slider();
    const QPointF at = slider->mapTo(window, QPointF(slider->width() * 0.75, slider->height() / 2.0));
    drag(at, at);
    waitFor([&] {
        settle(20);
        return player->picturesShown() > shown;
    });
    EXPECT_EQ(player->playbackState(), MoviePlayerController::PlaybackState::Paused);
    EXPECT_NEAR(player->currentPlaybackTime(), 3.0, 0.1);
    EXPECT_EQ(composer->filmPreview()->timeLabel()->text(),
              NewsDetailVideoPanel::formatTimeHud(player->currentPlaybackTime(), 4));
    screenshot("news", "film_preview_paused");

    // Played to its end it waits at the start again.
    tap("newsVideoControl");
    waitFor([&] {
        settle(100);
        return player->playbackState() == MoviePlayerController::PlaybackState::Paused;
    });
    EXPECT_EQ(player->currentPlaybackTime(), 0);
    EXPECT_TRUE(composer->filmPreview()->playButton()->isVisible());
}

TEST_F(FilmTest, TwoFilmPostsInARowEachUploadTheirOwnExport)
{
    auto results = std::make_shared<Results>();
    const QString films[] = {seedFilm(), rotatedFilm()};
    QList<QByteArray> exported;
    for (const QString& film : films) {
        auto* composer = openFilm(film, results);
        EXPECT_EQ(composer->recordStatus(), LuvoPublishNewsViewController::kFilm);
        EXPECT_FALSE(composer->recordButton()->isVisible());
        if (exported.isEmpty()) {
            composer->textView()->setText(QStringLiteral("旅行"));
            composer->textViewDidChange(composer->textView()); // as if typed
            waitFor([&] {
                settle(20);
                return composer->moviePlayer()->picturesShown() > 0;
            });
            screenshot("news", "film_mode");
        }
        publish(composer);
        ASSERT_EQ(results->results.size(), exported.size() + 1);
        QFile file(results->results.last().videoURL);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        exported << file.readAll();
    }
    const PublishNewsResult& first = results->results.first();
    const PublishNewsResult& second = results->results.last();
    EXPECT_NE(first.videoURL, second.videoURL);
    EXPECT_EQ(first.content, QStringLiteral("旅行"));
    EXPECT_EQ(second.content, QStringLiteral("我发布了一段视频"));
    EXPECT_EQ(first.duration, std::floor(probedDuration(seedFilm()) + 0.5));
    EXPECT_EQ(second.image->uprightBitmap().size(), QSize(32, 64));

    QList<std::shared_ptr<RoomNewsObject>> items;
    for (const PublishNewsResult& r : results->results) {
        auto info = std::make_shared<UserNewsInfo>();
        info->mediaType = 3;
        info->mediaDur = int(r.duration);
        items << RoomNewsObject::create(info, RoomNewsUploadInfo{r.image, {}, r.videoURL, {}});
    }
    for (const auto& item : items)
        item->upload();
    waitFor([&] { return items[0]->getState() == 0 && items[1]->getState() == 0; });
    const auto sent = requests(luvo::devserver::kFuncPublishNews);
    ASSERT_EQ(sent.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(uploads->storage().file(items[i]->getNewsInfo()->mediaUrl.section("/storage", 1)), exported[i]) << i;
        EXPECT_FALSE(QFileInfo::exists(results->results[i].videoURL)) << i;
    }
}

TEST_F(FilmTest, AFailedExportLetsTheUserPublishAgainAndALeftComposerTakesItsExportAlong)
{
    auto results = std::make_shared<Results>();
    auto* composer = openFilm(cacheFile("broken.mp4", "no film here"), results);
    publish(composer);
    EXPECT_TRUE(showsText(QStringLiteral("转码失败")));
    EXPECT_TRUE(composer->navigationItem()->rightBarButtonItem()->isEnabled());
    EXPECT_TRUE(results->results.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(composer->mp4Path()));

    const QString dropped = openFilm(seedFilm(), results)->mp4Path();
    EXPECT_NE(dropped, composer->mp4Path());
}
