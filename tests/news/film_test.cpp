// Films: the export (ffprobe reads it back: the index before the media data, the same length),
// the first picture of a rotated film upright, the film composer, and two film posts in a row
// that each upload their own file.
#include "Luvo/Common/LuvoRecordButton.h"
#include "Luvo/News/LuvoPublishNewsViewController.h"
#include "Luvo/News/RoomNewsObject.h"
#include "tests/news/news_fixture.h"

#include "platform/movie/media_export.h"
#include "platform/uikit/navigation_controller.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

struct Results : PublishNewsViewControllerDelegate {
    void didFinishEditingContentAndMode(const PublishNewsResult& result, bool) override { results << result; }
    QList<PublishNewsResult> results;
};

QString seedFilm()
{
    return luvo::devserver::DevServerOptions::defaultSeedDir() + QStringLiteral("/media/preview-100103.mp4");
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

TEST_F(FilmTest, TheExportPutsTheIndexFirstKeepsTheLengthAndTheFirstPictureStandsUpright)
{
    const QString out = dir.filePath("out.mp4");
    QString error;
    ASSERT_TRUE(MediaExport::exportMp4(seedFilm(), out, &error)) << error.toStdString();
    const QStringList boxes = topLevelBoxes(out);
    ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat")) << boxes.join(' ').toStdString();
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat"));
    EXPECT_NEAR(probedDuration(out), probedDuration(seedFilm()), 0.05);
    EXPECT_NEAR(MediaExport::duration(out), probedDuration(out), 0.05);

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

    // Not a film: nothing is left behind.
    const QString notAFilm = cacheFile("notes.mp4", "plain text");
    EXPECT_FALSE(MediaExport::exportMp4(notAFilm, dir.filePath("bad.mp4"), &error));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("bad.mp4")));
    EXPECT_TRUE(MediaExport::firstFrame(notAFilm).isNull());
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
