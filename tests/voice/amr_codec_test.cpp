// The voice file conversions: sizes and frame types of our files, the hostile inputs the readers
// must survive, and agreement with the peers (ffprobe, ffmpeg's own AMR decoder, sox).
#include "Luvo/RoomBottomBar/libamr/AmrFileCodec.h"
#include "tests/support/luvo_test.h"
#include "tests/voice/voice_test_support.h"

#include <opencore-amrnb/interf_enc.h>

#include <QFile>
#include <QtEndian>

#include <cmath>

using namespace voicetest;

namespace {

class AmrCodecTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return sandboxPath() + u'/' + name; }

    // Writes `wav` and converts it; the AMR file's bytes (null when none was left).
    QByteArray toAmr(const QByteArray& wav, int channels = 1, int bits = 16, int* frames = nullptr)
    {
        EXPECT_TRUE(writeAll(path("in.wav"), wav));
        QFile::remove(path("out.amr"));
        const int n = convertWavToAmr(qPrintable(path("in.wav")), qPrintable(path("out.amr")), channels, bits);
        if (frames)
            *frames = n;
        return QFile::exists(path("out.amr")) ? readAll(path("out.amr")) : QByteArray();
    }

    // Writes `amr` and converts it back; the WAV file's bytes (null when none was written).
    QByteArray toWav(const QByteArray& amr, int* frames = nullptr)
    {
        EXPECT_TRUE(writeAll(path("in.amr"), amr));
        QFile::remove(path("out.wav"));
        const int n = convertAmrToWav(qPrintable(path("in.amr")), qPrintable(path("out.wav")));
        if (frames)
            *frames = n;
        return QFile::exists(path("out.wav")) ? readAll(path("out.wav")) : QByteArray();
    }

    // Our frames of a tone, without the file's mark.
    QList<QByteArray> toneFrames(double seconds)
    {
        const QByteArray amr = toAmr(wavFile(tone(seconds)));
        QList<QByteArray> frames;
        for (qsizetype at = amrfile::kMagicSize; at + 32 <= amr.size(); at += 32)
            frames.append(amr.mid(at, 32));
        return frames;
    }
};

quint32 le32At(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

TEST_F(AmrCodecTest, ThreeSecondsOfToneAndBack)
{
    const std::vector<std::int16_t> input = tone(3);
    int frames = 0;
    const QByteArray amr = toAmr(wavFile(input), 1, 16, &frames);
    EXPECT_EQ(frames, 150);
    ASSERT_EQ(amr.size(), 6 + 150 * 32);
    EXPECT_TRUE(amr.startsWith("#!AMR\n"));
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(amrfile::frameType(static_cast<std::uint8_t>(amr[6 + 32 * i])), 7) << "frame " << i;

    const QByteArray wav = toWav(amr, &frames);
    EXPECT_EQ(frames, 150);
    ASSERT_EQ(wav.size(), 48 + 48'000);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(le32At(wav, 4), 48'040u);
    EXPECT_EQ(le32At(wav, 16), 20u); // the fmt chunk's size
    EXPECT_EQ(wav.mid(40, 4), "data");
    EXPECT_EQ(le32At(wav, 44), 48'000u);
    const std::vector<std::int16_t> output = wavSamples(wav);
    EXPECT_NEAR(frequency(output), 1000, 20);
    EXPECT_NEAR(rmsDb(output), rmsDb(input), 1.0);
}

TEST_F(AmrCodecTest, AmrReaderSurvivesHostileFiles)
{
    const QList<QByteArray> f = toneFrames(0.2);
    ASSERT_EQ(f.size(), 10);
    const QByteArray magic("#!AMR\n");
    const QByteArray clean = magic + f.join();
    const std::vector<std::int16_t> cleanSamples = wavSamples(toWav(clean));
    QByteArray otherTypes; // SID, the other systems' SIDs, the types for future use, no data
    otherTypes += QByteArray(1, char(8 << 3 | 4)) + QByteArray(5, '\x11');
    for (int type = 9; type <= 15; ++type)
        otherTypes += char(type << 3 | 4);
    QByteArray mode0Frames; // a mode other than the first frame's
    for (int i = 0; i < 3; ++i)
        mode0Frames += char(0 << 3 | 4) + QByteArray(12, '\x5A');

    const struct {
        const char* name;
        QByteArray amr;
        int frames;
        bool sameAsClean; // the samples of the clean file come out
    } rows[] = {
        {"no mark", f.join(), 0, false},
        {"mark cut short", "#!AM", 0, false},
        {"clean", clean, 10, true},
        {"cut last frame", clean + f[0].left(20), 10, true},
        {"cut after a header byte", clean + f[0].left(1), 10, true},
        {"junk between frames", magic + f[0] + "\xFF\x80" + f.mid(1, 4).join() + "\x81\xFE\x83" + f.mid(5).join(), 10,
         true},
        {"frame types 8 to 15", magic + f.mid(0, 2).join() + otherTypes, 2 + 8, false},
        {"another mode after the first frame", magic + f[0] + mode0Frames, 4, false},
        {"mark alone", magic, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int frames = -1;
        const QByteArray wav = toWav(row.amr, &frames);
        EXPECT_EQ(frames, row.frames);
        if (!row.amr.startsWith(magic)) {
            EXPECT_TRUE(wav.isNull()) << "a WAV file was written";
            continue;
        }
        ASSERT_EQ(wav.size(), 48 + 320 * row.frames);
        EXPECT_EQ(le32At(wav, 4), 40u + 320 * row.frames);
        EXPECT_EQ(le32At(wav, 44), 320u * row.frames);
        if (row.sameAsClean) {
            EXPECT_EQ(wavSamples(wav), cleanSamples);
        }
    }
}

TEST_F(AmrCodecTest, AmrReaderStopsAtItsBound)
{
    const QByteArray amr = toAmr(wavFile(tone(0.2)));
    ASSERT_TRUE(writeAll(path("in.amr"), amr));
    EXPECT_EQ(convertAmrToWav(qPrintable(path("in.amr")), qPrintable(path("out.wav")), 4), 4);
    const QByteArray wav = readAll(path("out.wav"));
    EXPECT_EQ(wav.size(), 48 + 4 * 320);
    EXPECT_EQ(le32At(wav, 44), 4u * 320);
}

TEST_F(AmrCodecTest, WavReaderFollowsTheChunks)
{
    const std::vector<std::int16_t> input = tone(0.2);
    const double reference = rmsDb(wavSamples(toWav(toAmr(wavFile(input)))));
    const auto layout = [](int tag = 1, int fmtSize = 16, int channels = 1, int bits = 16, QByteArray before = {},
                           qint64 dataSize = -1) { return WavLayout{tag, fmtSize, channels, bits, before, dataSize}; };
    const QByteArray list = chunk("LIST", QByteArray("INFOISFT\x05\0\0\0Luvo\0", 17)); // odd size, padded
    const struct {
        const char* name;
        WavLayout layout;
        int channels, bits; // the caller's
        int frames;
    } rows[] = {
        {"fmt 16", layout(), 1, 16, 10},
        {"fmt 18", layout(1, 18), 1, 16, 10},
        {"fmt 20", layout(1, 20), 1, 16, 10},
        {"fmt 40, extensible PCM", layout(0xFFFE, 40), 1, 16, 10},
        {"LIST and fact before data", layout(1, 16, 1, 16, list + chunk("fact", QByteArray("\x40\x06\0\0", 4))), 1, 16,
         10},
        {"odd chunk", layout(1, 16, 1, 16, chunk("junk", "abc")), 1, 16, 10},
        {"data size past the end", layout(1, 16, 1, 16, {}, 1'000'000), 1, 16, 10},
        {"stereo", layout(1, 16, 2), 2, 16, 10},
        {"8-bit", layout(1, 16, 1, 8), 1, 8, 10},
        {"8-bit stereo", layout(1, 16, 2, 8), 2, 8, 10},
        {"the caller expects mono", layout(1, 16, 2), 1, 16, 0},
        {"IEEE float", layout(3, 16, 1, 32), 1, 32, 0},
        {"A-law", layout(6, 16, 1, 8), 1, 8, 0},
        {"a chunk past the end", layout(1, 16, 1, 16, chunk("LIST", "INFO", 100'000)), 1, 16, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int frames = -1;
        const QByteArray amr = toAmr(wavFile(input, row.layout), row.channels, row.bits, &frames);
        EXPECT_EQ(frames, row.frames);
        if (row.frames == 0) {
            EXPECT_TRUE(amr.isNull()) << "an AMR file was left";
            continue;
        }
        ASSERT_EQ(amr.size(), 6 + 32 * row.frames);
        const std::vector<std::int16_t> output = wavSamples(toWav(amr));
        EXPECT_NEAR(rmsDb(output), reference, 1.0);
        EXPECT_NEAR(frequency(output), 1000, 50);
    }
    // Not a WAV file at all.
    int frames = -1;
    EXPECT_TRUE(toAmr("RIFX" + wavFile(input).mid(4), 1, 16, &frames).isNull());
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(convertWavToAmr(qPrintable(path("missing.wav")), qPrintable(path("out.amr")), 1, 16), 0);
    EXPECT_FALSE(QFile::exists(path("out.amr")));
}

// --- Peers ----------------------------------------------------------------------------------

class AmrPeersTest : public AmrCodecTest {
protected:
    // sox's decoding of an AMR file: its samples.
    std::vector<std::int16_t> soxDecode(const QByteArray& amr)
    {
        writeAll(path("sox-in.amr"), amr);
        const QByteArray out = run("sox", {"-t", "amr-nb", path("sox-in.amr"), "-t", "wav", "-e", "signed-integer",
                                           "-b", "16", path("sox-out.wav")});
        EXPECT_FALSE(out.isNull()) << "sox could not decode";
        return wavSamples(readAll(path("sox-out.wav")));
    }

    QByteArray soxEncode(const QByteArray& wav, int mode)
    {
        writeAll(path("sox-in.wav"), wav);
        const QString out = path(QStringLiteral("sox-%1.amr").arg(mode));
        EXPECT_FALSE(run("sox", {path("sox-in.wav"), "-t", "amr-nb", "-C", QString::number(mode), out}).isNull());
        return readAll(out);
    }
};

TEST_F(AmrPeersTest, FfprobeAndFfmpegReadOurFile)
{
    const std::vector<std::int16_t> input = tone(3);
    const QByteArray amr = toAmr(wavFile(input));
    ASSERT_TRUE(writeAll(path("ours.amr"), amr));
    const QString probe = QString::fromUtf8(
        run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels:format=duration", "-of",
                        "default=noprint_wrappers=1", path("ours.amr")}));
    EXPECT_TRUE(probe.contains("codec_name=amr_nb")) << qPrintable(probe);
    EXPECT_TRUE(probe.contains("sample_rate=8000")) << qPrintable(probe);
    EXPECT_TRUE(probe.contains("channels=1")) << qPrintable(probe);
    const qsizetype at = probe.indexOf("duration=");
    ASSERT_GE(at, 0);
    EXPECT_NEAR(probe.mid(at + 9).section(u'\n', 0, 0).toDouble(), 3.0, 0.15);

    // ffmpeg's own decoder hears the same tone.
    ASSERT_FALSE(run("ffmpeg", {"-v", "error", "-y", "-c:a", "amrnb", "-i", path("ours.amr"), "-ac", "1", "-ar", "8000",
                                "-c:a", "pcm_s16le", path("ffmpeg.wav")})
                     .isNull());
    const std::vector<std::int16_t> theirs = wavSamples(readAll(path("ffmpeg.wav")));
    const std::vector<std::int16_t> ours = wavSamples(toWav(amr));
    ASSERT_NEAR(double(theirs.size()), double(ours.size()), 320);
    EXPECT_NEAR(frequency(theirs), frequency(ours), 5);
    EXPECT_NEAR(rmsDb(theirs), rmsDb(ours), 2.0);
}

TEST_F(AmrPeersTest, SoxAndWeDecodeAlike)
{
    const QByteArray wav = wavFile(tone(1, 440, 6000));
    const QByteArray magic("#!AMR\n");
    QList<QByteArray> files{toAmr(wav)};
    QByteArray sox[8];
    for (int mode = 0; mode <= 7; ++mode) {
        sox[mode] = soxEncode(wav, mode);
        ASSERT_TRUE(sox[mode].startsWith(magic)) << "mode " << mode;
        EXPECT_EQ(amrfile::frameType(static_cast<std::uint8_t>(sox[mode][6])), mode);
        files.append(sox[mode]);
    }
    // Two modes spliced in one file.
    files.append(sox[2].left(6 + 16 * 20) + sox[6].mid(6 + 27 * 20));

    // A DTX file from the encoder: the tone, then silence (SID and no-data frames).
    std::vector<std::int16_t> speech = tone(0.5, 440, 6000);
    speech.resize(speech.size() + 8000, 0);
    QByteArray dtx = magic;
    void* encoder = Encoder_Interface_init(1);
    unsigned char out[64];
    for (std::size_t at = 0; at + 160 <= speech.size(); at += 160)
        dtx.append(reinterpret_cast<const char*>(out),
                   Encoder_Interface_Encode(encoder, MR122, reinterpret_cast<const short*>(&speech[at]), out, 0));
    Encoder_Interface_exit(encoder);
    EXPECT_TRUE(dtx.contains(char(8 << 3 | 4)) || dtx.contains(char(15 << 3 | 4))) << "no DTX frames";
    files.append(dtx);

    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "ours" : i <= 8 ? "sox mode " + std::to_string(i - 1) : i == 9 ? "spliced" : "DTX");
        const std::vector<std::int16_t> ours = wavSamples(toWav(files[i]));
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(ours, soxDecode(files[i]));
    }
}

} // namespace
