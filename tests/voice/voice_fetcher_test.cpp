// The voice fetcher against the devserver's storage: one download per address, addresses kept
// apart by the whole address, and nothing fetched or kept that is not a voice message of a
// configured media host.
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/RoomBottomBar/libamr/LuvoVoiceFetcher.h"
#include "devserver/areas/upload_handlers.h"
#include "platform/media/audio_file_decoder.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"
#include "tests/voice/voice_test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <optional>

using namespace voicetest;
using luvo::devserver::Reply;

namespace {

constexpr char kTone[] = "/storage/seed/voice/tone.amr";
constexpr char kSoxTone[] = "/storage/seed/voice/sox/tone.amr";

class VoiceFetcherTest : public DevServerTest {
protected:
    void SetUp() override
    {
        DevServerTest::SetUp();
        uploads.emplace(accounts);
        QString error;
        ASSERT_TRUE(uploads->load(&error)) << error.toStdString();
        uploads->install(devServer());
    }

    QString url(const char* path) const { return base() + QLatin1String(path); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    quint16 port() const { return const_cast<VoiceFetcherTest*>(this)->devServer().port(); }
    qsizetype downloads(const char* path) { return devServer().requestsForPath(QLatin1String(path)).size(); }

    // Fetches and waits for the answer.
    std::optional<QString> fetch(const QString& address, bool talk = false)
    {
        std::optional<QString> result;
        (talk ? LuvoVoiceFetcher::fetchTalk
              : LuvoVoiceFetcher::fetchVoice)(address, &owner, [&](const QString& path) { result = path; });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }, 10'000));
        return result;
    }

    // What the folder holds besides recordings.
    QStringList folderFiles() const { return QDir(LuvoVoiceFetcher::folder()).entryList(QDir::Files); }

    luvo::devserver::AccountService accounts;
    std::optional<luvo::devserver::UploadService> uploads;
    QObject owner;
};

TEST_F(VoiceFetcherTest, TwoAsksOneDownload)
{
    std::vector<QString> answers;
    for (int i = 0; i < 2; ++i)
        LuvoVoiceFetcher::fetchVoice(url(kTone), &owner, [&](const QString& path) { answers.push_back(path); });
    ASSERT_TRUE(runUntil([&] { return answers.size() == 2; }, 10'000));
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[0], LuvoVoiceFetcher::voicePathForUrl(url(kTone)));
    EXPECT_EQ(wavSamples(readAll(answers[0])).size(), 50u * 160);
    // Asked again later: the converted copy, no download; the AMR file was not kept.
    EXPECT_EQ(fetch(url(kTone)), answers[0]);
    EXPECT_EQ(downloads(kTone), 1);
    EXPECT_EQ(folderFiles(), QStringList{QFileInfo(answers[0]).fileName()});
}

TEST_F(VoiceFetcherTest, AFetchedVoiceIsDecodedBeforeItIsHandedOver)
{
    // The player on the main queue takes these samples instead of decoding the file itself.
    const std::optional<QString> path = fetch(url(kTone));
    ASSERT_TRUE(path && !path->isNull());
    const DecodedSound ahead = soundDecodedAhead(*path);
    ASSERT_TRUE(ahead.ok);
    EXPECT_EQ(ahead.pcm, decodeSoundFile(*path).pcm);
    // A file changed since is decoded again by its player.
    ASSERT_TRUE(writeAll(*path, wavFile(tone(0.5))));
    EXPECT_FALSE(soundDecodedAhead(*path).ok);
}

TEST_F(VoiceFetcherTest, AddressesWithTheSameFileNameStayApart)
{
    const QString localhost = QStringLiteral("http://localhost:%1").arg(port());
    const ScopedSetting hosts(LuvoTools::kMediaHostsSetting, base() + u',' + localhost);
    const QString ours = fetch(url(kTone)).value_or(QString());
    const QString sox = fetch(url(kSoxTone)).value_or(QString());
    const QString otherHost = fetch(localhost + QLatin1String(kTone)).value_or(QString());
    for (const QString& path : {ours, sox, otherHost})
        ASSERT_EQ(wavSamples(readAll(path)).size(), 50u * 160) << qPrintable(path);
    EXPECT_NE(ours, sox);
    EXPECT_NE(ours, otherHost);
    EXPECT_NE(wavSamples(readAll(ours)), wavSamples(readAll(sox)));
    EXPECT_EQ(wavSamples(readAll(ours)), wavSamples(readAll(otherHost)));
}

TEST_F(VoiceFetcherTest, NothingPlayableComesOfABadAddressOrFile)
{
    // More than a voice message can hold, with its mark.
    devServer().handlePath("/storage/seed/voice/big.amr", [](const auto&) {
        return Reply::raw("#!AMR\n" + QByteArray(LuvoVoiceFetcher::kMaxVoiceBytes, '\x3c'), "audio/amr");
    });
    const struct {
        const char* name;
        QString address;
        const char* path; // the request the devserver sees, if any
        qsizetype requests;
    } rows[] = {
        {"a host that is not configured", QStringLiteral("http://localhost:%1%2").arg(port()).arg(kTone), kTone, 0},
        {"a user part", QStringLiteral("http://u@127.0.0.1:%1%2").arg(port()).arg(kTone), kTone, 0},
        {"no mark", url("/storage/seed/voice/hostile/nomark.amr"), "/storage/seed/voice/hostile/nomark.amr", 1},
        {"junk without a frame", url("/storage/seed/voice/hostile/junk.amr"), "/storage/seed/voice/hostile/junk.amr",
         1},
        {"too large", url("/storage/seed/voice/big.amr"), "/storage/seed/voice/big.amr", 1},
        {"not there", url("/storage/seed/voice/none.amr"), "/storage/seed/voice/none.amr", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fetch(row.address), QString());
        EXPECT_EQ(downloads(row.path), row.requests);
        EXPECT_THAT(folderFiles(), ::testing::IsEmpty());
    }
    // Silence of one byte a frame is decoded no further than a voice message can last.
    devServer().handlePath("/storage/seed/voice/silence.amr", [](const auto&) {
        return Reply::raw("#!AMR\n" + QByteArray(100'000, char(15 << 3 | 4)), "audio/amr");
    });
    const QString silence = fetch(url("/storage/seed/voice/silence.amr")).value_or(QString());
    EXPECT_EQ(QFileInfo(silence).size(), 48 + 320 * 50 * LuvoVoiceFetcher::kMaxVoiceSeconds);
    // A file cut short plays what it holds.
    const QString cut = fetch(url("/storage/seed/voice/hostile/cut.amr")).value_or(QString());
    EXPECT_EQ(wavSamples(readAll(cut)).size(), 20u * 160);
}

TEST_F(VoiceFetcherTest, NoAnswerOnceTheOwnerIsGone)
{
    bool called = false;
    {
        QObject gone;
        LuvoVoiceFetcher::fetchVoice(url(kTone), &gone, [&](const QString&) { called = true; });
    }
    ASSERT_TRUE(runUntil([&] { return downloads(kTone) == 1; }, 10'000));
    ASSERT_TRUE(Dispatch::waitForGlobal(10'000));
    drainMainQueue();
    EXPECT_FALSE(called);
    // The file is there for the next ask all the same.
    EXPECT_TRUE(QFileInfo::exists(LuvoVoiceFetcher::voicePathForUrl(url(kTone))));
}

TEST_F(VoiceFetcherTest, ConvertedCopiesKeepToTheirTotal)
{
    // Three copies of 30 MB played hours ago (the oldest first), and a larger recording.
    const QString folder = LuvoVoiceFetcher::folder();
    const auto place = [&](const QString& name, qint64 size, int hoursAgo) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600 * hoursAgo), QFileDevice::FileModificationTime);
    };
    place(QString(64, u'a') + ".wav", 30 << 20, 3);
    place(QString(64, u'b') + ".wav", 30 << 20, 2);
    place(QString(64, u'c') + ".wav", 30 << 20, 1);
    place("120.wav", 100 << 20, 4);
    const QString fresh = fetch(url(kTone)).value_or(QString());
    ASSERT_FALSE(fresh.isEmpty());
    EXPECT_THAT(folderFiles(),
                ::testing::UnorderedElementsAre("120.wav", QString(64, u'b') + ".wav", QString(64, u'c') + ".wav",
                                                QFileInfo(fresh).fileName()));
}

TEST_F(VoiceFetcherTest, SentRecordingsAndTalkFiles)
{
    // A recording just sent plays from its address without a download.
    const QString recording = sandboxPath() + "/sent.wav";
    ASSERT_TRUE(writeAll(recording, wavFile(tone(0.5))));
    const QString sent = url("/storage/2026/12/sent.amr");
    EXPECT_TRUE(LuvoVoiceFetcher::adoptRecording(recording, sent));
    EXPECT_EQ(fetch(sent), LuvoVoiceFetcher::voicePathForUrl(sent));
    EXPECT_EQ(readAll(LuvoVoiceFetcher::voicePathForUrl(sent)), readAll(recording));
    EXPECT_EQ(devServer().requestsForPath("/storage/2026/12/sent.amr").size(), 0);
    EXPECT_FALSE(LuvoVoiceFetcher::adoptRecording(recording, "http://elsewhere.example/sent.amr"));

    // A talk file comes as it is.
    const QString talk = fetch(url(kSoxTone), true).value_or(QString());
    EXPECT_EQ(readAll(talk), readAll(QString::fromUtf8(LUVO_SEED_DIR) + "/uploads/seed/voice/sox/tone.amr"));
}

} // namespace
