// Films: the export (H.264 and AAC at medium quality whatever the film came in, smaller, the
// length kept, the index first, whole-percent progress up to 100 and a failure that never says
// otherwise; ffprobe reads the results back), sound that changes its form part way, films made to
// cost (a huge picture behind a small header, absurd sound, too long, a header that lies about the
// length) refused before they cost, films of many picture streams that cost what one costs, the
// first picture of a rotated film upright, the film's own picture track read over a still or a
// cover in front of it, the film composer with its first frame read off the main thread and its
// preview that pauses and seeks, and two film posts in a row that each upload their own file.
#include "Luvo/Common/LuvoRecordButton.h"
#include "Luvo/News/LuvoFilmPreview.h"
#include "Luvo/News/LuvoPublishNewsViewController.h"
#include "Luvo/News/NewsDetailMediaPanels.h"
#include "Luvo/News/RoomNewsObject.h"
#include "tests/news/news_fixture.h"
#include "tests/support/idle_wait.h"

#include "platform/filmreader/film_reader.h"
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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <dlfcn.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Decoders libavcodec opened on this thread: the readers' own and those libavformat makes to read a
// film's stream information. The test binary puts its avcodec_open2 (below) in front of
// libavcodec's, so every opening is seen, whoever asks for it.
thread_local int decodersOpened = 0;

} // namespace

// Counts each decoder opened on this thread (decodersOpened) and hands the call on to libavcodec.
extern "C" int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options)
{
    using Open = int (*)(AVCodecContext*, const AVCodec*, AVDictionary**);
    static const auto libavcodecs = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "avcodec_open2"));
    const int result = libavcodecs(context, codec, options);
    if (result >= 0 && context->codec && av_codec_is_decoder(context->codec))
        ++decodersOpened;
    return result;
}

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

// How much the process's resident memory peaks above where it stood when this was made (Linux:
// the high-water mark is reset here).
class PeakMemory {
public:
    PeakMemory()
    {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        EXPECT_TRUE(reset.open(QIODevice::WriteOnly) && reset.write("5") == 1);
        reset.close();
        start_ = field("VmRSS:");
    }
    qint64 grownMegabytes() const { return (field("VmHWM:") - start_) / 1024; }

private:
    static qint64 field(const char* name)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(name))
                return line.mid(qsizetype(strlen(name))).trimmed().split(' ').first().toLongLong(); // kB
        }
        return 0;
    }
    qint64 start_ = 0;
};

// An MP4 file whose track headers and picture sample entries all say `width` x `height`, whatever
// its pictures are.
QByteArray withHeaderSize(QByteArray mp4, quint16 width, quint16 height)
{
    // Past the file type box, whose brands name "avc1" too.
    const qsizetype from = qsizetype(qFromBigEndian<quint32>(mp4.constData()));
    for (qsizetype at = mp4.indexOf("tkhd", from); at >= 4; at = mp4.indexOf("tkhd", at + 4)) {
        char* box = mp4.data() + at - 4;
        const quint32 size = qFromBigEndian<quint32>(box);
        qToBigEndian<quint32>(quint32(width) << 16, box + size - 8); // 16.16 fixed point
        qToBigEndian<quint32>(quint32(height) << 16, box + size - 4);
    }
    for (qsizetype at = mp4.indexOf("avc1", from); at >= 4; at = mp4.indexOf("avc1", at + 4)) {
        qToBigEndian<quint16>(width, mp4.data() + at - 4 + 32);
        qToBigEndian<quint16>(height, mp4.data() + at - 4 + 34);
    }
    return mp4;
}

// The decoders a film's opening by the readers makes (reading its stream information); -1 when it
// refuses the film.
int decodersMadeOpening(const QString& film)
{
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    const int before = decodersOpened;
    const FilmReader::Check check = FilmReader::open(&format, QFile::encodeName(film).constData(), &options);
    av_dict_free(&options);
    if (check != FilmReader::Check::Ok)
        return -1;
    avformat_close_input(&format);
    return decodersOpened - before;
}

// A WAV file of 16-bit mono silence at `rate` samples a second.
QByteArray waveFile(quint32 rate, quint32 samples)
{
    QByteArray wav("RIFF....WAVEfmt ");
    const auto put32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    put32(16);
    put16(1);        // PCM
    put16(1);        // one channel
    put32(rate);     // samples a second
    put32(rate * 2); // bytes a second
    put16(2);
    put16(16);
    wav.append("data");
    put32(samples * 2);
    wav.append(QByteArray(qsizetype(samples) * 2, '\0'));
    qToLittleEndian<quint32>(quint32(wav.size() - 8), wav.data() + 4);
    return wav;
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
    // ffmpeg's `arguments` (inputs, codecs) into `name` in the test's folder; its path.
    QString made(const QString& name, const QStringList& arguments)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(run("ffmpeg", QStringList{"-v", "error", "-y"} + arguments + QStringList{path}))
            << qPrintable(name);
        return path;
    }
    // `name` in the test's folder with these bytes.
    QString written(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return file.fileName();
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

TEST_F(FilmTest, SoundThatChangesItsFormPartWayIsExportedWhole)
{
    const auto sound = [this](const char* name, const char* tone, const char* channels, const char* rate) {
        return made(name, {"-f", "lavfi", "-i", tone, "-ac", channels, "-ar", rate, "-c:a", "libmp3lame", "-b:a", "32k",
                           "-write_xing", "0", "-id3v2_version", "0"});
    };
    const QByteArray stereo = bytesOf(sound("stereo.mp3", "sine=f=440:d=2", "2", "44100"));
    const QByteArray mono = bytesOf(sound("mono.mp3", "sine=f=660:d=2", "1", "44100"));
    const QByteArray slower = bytesOf(sound("slower.mp3", "sine=f=660:d=2", "1", "22050"));
    const QString stereoThenMono = written("stereo-then-mono.mp3", stereo + mono);
    struct Case {
        const char* name;
        QString film;
        bool pictures;
    } cases[] = {
        {"an MP3 file, stereo then mono", stereoThenMono, false},
        {"the same under pictures in Matroska",
         made("stereo-then-mono.mkv",
              {"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=4", "-i", stereoThenMono, "-c:v", "mpeg4", "-c:a", "copy"}),
         true},
        {"an MP3 file at 44.1 kHz, then at half the rate", written("halved.mp3", stereo + slower), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath("changing.out.mp4");
        AssetExportSession session(c.film, out);
        ASSERT_EQ(session.exportSynchronously(), AssetExportSession::Status::Completed)
            << session.error().toStdString();
        QStringList codecs;
        for (const QJsonValue& stream : probed(out).value("streams").toArray())
            codecs << stream.toObject().value("codec_name").toString();
        EXPECT_EQ(codecs, c.pictures ? QStringList({"h264", "aac"}) : QStringList{"aac"});
        // Both parts are there, the second at its own pace.
        EXPECT_NEAR(probedDuration(out), 4.0, 0.15);
    }
}

TEST_F(FilmTest, FilmsMadeToCostAreRefusedBeforeTheyCost)
{
    // 32 x 24 in the container, and a PNG picture that says 16000 x 16000 (under a kilobyte; read
    // whole it takes 800 MB).
    QByteArray huge = bytesOf(made("small.mkv", {"-f", "lavfi", "-i", "color=c=blue:s=32x24:r=5", "-frames:v", "1",
                                                 "-c:v", "png", "-pix_fmt", "rgb24"}));
    const qsizetype header = huge.indexOf("IHDR") + 4;
    ASSERT_GT(header, 4);
    qToBigEndian<quint32>(16000, huge.data() + header);
    qToBigEndian<quint32>(16000, huge.data() + header + 4);
    // 31 minutes of a tiny picture once a second, and the same with a header saying ten seconds.
    const QString long31 = made("long.mkv", {"-f", "lavfi", "-i", "color=c=red:s=16x16:r=1:d=1860", "-c:v", "libx264",
                                             "-preset", "ultrafast", "-g", "600"});
    QByteArray understated = bytesOf(long31);
    const qsizetype duration = understated.indexOf(QByteArray::fromHex("448988")) + 3;
    ASSERT_GT(duration, 3);
    qToBigEndian<double>(10'000.0, understated.data() + duration); // milliseconds

    struct Case {
        const char* name;
        QString film;
        QString error;
    } cases[] = {
        {"one 16000 x 16000 picture behind a small header", written("huge.mkv", huge),
         QStringLiteral("the film's picture size is out of range")},
        {"sound at one sample a second", written("slow.wav", waveFile(1, 1000)),
         QStringLiteral("the film's sound is out of range")},
        {"longer than half an hour", long31, QStringLiteral("the film is too long")},
        {"a header that says ten seconds of a 31-minute film", written("understated.mkv", understated),
         QStringLiteral("the film is too long")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath("costly.out.mp4");
        const PeakMemory memory;
        MediaExport::firstFrame(c.film);
        AssetExportSession session(c.film, out);
        EXPECT_EQ(session.exportSynchronously(), AssetExportSession::Status::Failed);
        EXPECT_EQ(session.error(), c.error);
        EXPECT_FALSE(QFileInfo::exists(out));
        // A few small pictures' worth, not the picture the film asks for.
        EXPECT_LT(memory.grownMegabytes(), 64);
    }
    EXPECT_TRUE(MediaExport::firstFrame(dir.filePath("huge.mkv")).isNull());
}

// A film of forty picture streams costs what one picture stream costs in each reader: only the
// picture (and sound) the readers use is probed and read, each reader making one decoder to read
// the stream information and one to read the pictures, whatever number of streams the film holds. Pictures wider than the bound behind
// headers that say 320 x 240 are refused before their memory, though each is no more pixels than
// the bound allows.
TEST_F(FilmTest, AFilmOfManyPictureStreamsCostsWhatItsOnePictureCosts)
{
    // One picture stream encoded once, then copied forty times over.
    const auto forty = [&](const QString& name, const QString& one) {
        QStringList arguments{"-i", one};
        for (int i = 0; i < 40; ++i)
            arguments << "-map"
                      << "0:v";
        return made(name, arguments + QStringList{"-c", "copy"});
    };
    const QString square = made("square.mp4", {"-f", "lavfi", "-i", "testsrc=s=2048x2048:r=5:d=0.4", "-c:v", "libx264",
                                               "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    const QString wide = made("wide.mp4", {"-f", "lavfi", "-i", "color=c=blue:s=16384x1024:r=5:d=0.2", "-c:v",
                                           "libx264", "-preset", "ultrafast", "-qp", "51", "-pix_fmt", "yuv420p"});
    const struct {
        const char* name;
        QString film;
        int decoders; // made reading the stream information; -1: refused
        QString error;
    } cases[] = {
        {"forty 2048 x 2048 picture streams", forty("many.mp4", square), 1, QString()},
        {"forty 16384 x 1024 picture streams behind headers of 320 x 240",
         written("wide-behind-small.mp4", withHeaderSize(bytesOf(forty("wide40.mp4", wide)), 320, 240)), -1,
         QStringLiteral("the film's picture size is out of range")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodersMadeOpening(c.film), c.decoders);
        const bool read = c.decoders > 0;
        // Reading the stream information, and the pictures once the film is taken.
        const int readersDecoders = read ? 2 : 1;
        {
            const PeakMemory memory;
            const int before = decodersOpened;
            EXPECT_EQ(MediaExport::firstFrame(c.film).isNull(), !read);
            EXPECT_EQ(decodersOpened - before, readersDecoders) << "the first picture";
            EXPECT_LT(memory.grownMegabytes(), 100) << "the first picture";
        }
        {
            const PeakMemory memory;
            const int before = decodersOpened;
            const double seconds = MediaExport::duration(c.film);
            EXPECT_NEAR(seconds, read ? 0.4 : -1, 0.05);
            EXPECT_EQ(decodersOpened - before, 1) << "the length";
            EXPECT_LT(memory.grownMegabytes(), 100) << "the length";
        }
        {
            const QString out = dir.filePath("many.out.mp4");
            const PeakMemory memory;
            const int before = decodersOpened;
            AssetExportSession session(c.film, out);
            EXPECT_EQ(session.exportSynchronously(),
                      read ? AssetExportSession::Status::Completed : AssetExportSession::Status::Failed);
            EXPECT_EQ(session.error(), c.error);
            EXPECT_EQ(decodersOpened - before, readersDecoders) << "the export";
            EXPECT_LT(memory.grownMegabytes(), 100) << "the export";
            if (read)
                EXPECT_EQ(probed(out).value("streams").toArray().size(), 1) << "one picture, no sound";
            QFile::remove(out);
        }
    }
}

TEST_F(FilmTest, APickedFilmIsReadOffTheMainThread)
{
    // A film that is read only as fast as another thread writes it: that thread lets its first
    // reader wait until the main thread says it is free (at most ten seconds, so a main thread
    // stuck in the read cannot hang the test), then ends the film; later readers find it ended.
    const QString slow = dir.filePath("slow.mkv");
    ASSERT_EQ(mkfifo(QFile::encodeName(slow).constData(), 0600), 0);
    std::atomic<bool> mainFree{false};
    std::atomic<bool> readWhileMainFree{false};
    std::atomic<bool> firstReaderLetGo{false};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const QByteArray path = QFile::encodeName(slow);
        const int first = ::open(path.constData(), O_WRONLY);
        for (int i = 0; i < 1000 && !mainFree; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        readWhileMainFree = mainFree.load();
        ::close(first);
        firstReaderLetGo = true;
        while (!done) {
            const int later = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (later >= 0)
                ::close(later);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Whatever happens below, the writer lets every reader go before the test ends.
    struct StopWriter {
        std::atomic<bool>& done;
        std::thread& thread;
        ~StopWriter()
        {
            done = true;
            thread.join();
        }
    } const stopWriter{done, writer};
    auto results = std::make_shared<Results>();
    auto* composer = openFilm(slow, results);
    mainFree = true;
    waitFor([&] { return firstReaderLetGo.load(); });
    EXPECT_TRUE(readWhileMainFree);
    EXPECT_TRUE(showsText(QStringLiteral("本地视频")));
    // Both readers, the first frame's and the preview's, end on the ended film.
    ASSERT_TRUE(runUntilIdle());
    waitFor([&] {
        settle(20);
        return composer->moviePlayer()->failed();
    });
    EXPECT_EQ(composer->photoImageView()->image(), nullptr);
    screenshot("news", "film_unreadable");

    // A film that can be read shows its first frame under the preview once it has been read.
    auto* picked = openFilm(seedFilm(), results);
    waitFor([&] { return picked->photoImageView()->image() != nullptr; });
    EXPECT_EQ(picked->photoImageView()->image()->uprightBitmap().size(), MediaExport::firstFrame(seedFilm()).size());
    waitFor([&] {
        settle(20);
        return picked->moviePlayer()->picturesShown() > 0;
    });
    screenshot("news", "film_picked");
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

// A film whose picture track comes after a still picture: a one-frame track in front of it (a
// poster some phones write) or a cover picture. The first picture, the length and the export are
// the film's: blue pictures for two seconds, never the red still.
TEST_F(FilmTest, TheFilmsOwnPictureTrackIsReadOverAStillInFrontOfIt)
{
    const QStringList still{"-f", "lavfi", "-i", "color=c=red:s=64x48:r=1:d=1"};
    const QStringList film{"-f", "lavfi", "-i", "color=c=blue:s=64x48:r=10:d=2"};
    const QStringList both{"-map", "0:v", "-map", "1:v", "-pix_fmt", "yuv420p"};
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"a one-frame still track, the first and the default",
         made("still-first.mp4", still + film + both + QStringList{"-c:v", "libx264"})},
        {"a one-frame still track marked as the default after the film",
         made("still-default.mp4",
              film + still + both +
                  QStringList{"-c:v", "libx264", "-disposition:v:0", "0", "-disposition:v:1", "default"})},
        {"a cover picture",
         made("cover.mp4", still + film + both +
                               QStringList{"-c:v:0", "png", "-c:v:1", "libx264", "-disposition:v:0", "attached_pic"})},
    };
    const auto isBlue = [](const QImage& picture) {
        const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        return picture.size() == QSize(64, 48) && centre.blue() > 200 && centre.red() < 60;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage first = MediaExport::firstFrame(c.path);
        EXPECT_TRUE(isBlue(first)) << "the first picture is the film's";
        EXPECT_NEAR(MediaExport::duration(c.path), 2.0, 0.15);
        const QString out = dir.filePath("still.out.mp4");
        AssetExportSession session(c.path, out);
        ASSERT_EQ(session.exportSynchronously(), AssetExportSession::Status::Completed)
            << session.error().toStdString();
        EXPECT_NEAR(probedDuration(out), 2.0, 0.15) << "the export holds the film";
        EXPECT_TRUE(isBlue(MediaExport::firstFrame(out))) << "the export's pictures are the film's";
        EXPECT_TRUE(isBlue(referenceFirstFrame(out))) << "as ffmpeg reads the export";
        QFile::remove(out);
    }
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
