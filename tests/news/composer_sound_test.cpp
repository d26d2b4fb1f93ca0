// The post composer's voice recorded through a real sound server: a PulseAudio of the suite's own
// whose one source, the process's default microphone, is a 440 Hz tone of a large latency (handed
// over a second at a time, once it has passed). A suite of its own: the server and its source are
// up before Qt Multimedia looks for a microphone. The source keeps its own pace, so the case runs on
// real time and waits on states; how long the main thread stays away from its event loop across the
// release is measured on real time too.
#include "Luvo/News/LuvoPublishNewsViewController.h"
#include "Luvo/RoomBottomBar/libamr/AmrFileCodec.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "tests/news/news_fixture.h"
#include "tests/support/sound_server.h"
#include "tests/voice/voice_test_support.h"

#include "platform/uikit/navigation_controller.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <optional>

namespace {

using luvotest::ScopedSoundServer;

struct Results : PublishNewsViewControllerDelegate {
    void didFinishEditingContentAndMode(const PublishNewsResult& result, bool) override { results << result; }
    QList<PublishNewsResult> results;
};

class ComposerSoundTest : public NewsTest {
protected:
    static void SetUpTestSuite() { sound = new ScopedSoundServer(ScopedSoundServer::Microphone::LateTone); }
    static void TearDownTestSuite()
    {
        delete sound;
        sound = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(sound->ok()) << sound->errorLog();
        NewsTest::SetUp();
        Clock::useRealTime();
        app.window = window;
        root = openScreen(new LuvoBaseViewController);
    }
    void TearDown() override
    {
        LuvoAudioManager::releaseInstance();
        NewsTest::TearDown();
    }
    // Runs the event loop `ms` longer.
    static void runFor(int ms)
    {
        QElapsedTimer since;
        since.start();
        runUntil([&] { return since.elapsed() >= ms; }, ms + 5000);
    }

    // A picture post's composer on top, its record button held `holdMs` past the recorder's start.
    LuvoPublishNewsViewController* recordOn(const std::shared_ptr<Results>& results, int holdMs)
    {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(QColor(90, 160, 200));
        auto* composer = new LuvoPublishNewsViewController(Image::create(picture), results);
        root->navigationController()->pushViewController(composer, false);
        settle();
        composer->onRecordBtnTouchDown();
        if (!runUntil([&] { return composer->recordStatus() == LuvoPublishNewsViewController::kRecording; }))
            ADD_FAILURE() << "the recorder did not start";
        runFor(holdMs);
        return composer;
    }

    static inline ScopedSoundServer* sound = nullptr;
    LuvoBaseViewController* root = nullptr;
};

// Lifting the finger from a held record button keeps the window answering while the voice waits for
// its last words from the microphone (up to a second later): the main thread never stays away from
// its event loop for 100 ms. A publish tapped meanwhile waits for the voice and sends it whole.
TEST_F(ComposerSoundTest, TheWindowAnswersWhileAKeptVoiceTakesItsLastWordsAndAPublishWaitsForIt)
{
    auto results = std::make_shared<Results>();
    LuvoPublishNewsViewController* composer = recordOn(results, 2500);
    std::optional<voicetest::MainThreadGap> gap(std::in_place);
    composer->onRecordBtnTouchUpInside();
    EXPECT_EQ(composer->recordStatus(), LuvoPublishNewsViewController::kRecorded);
    const double told = composer->recordTime();
    composer->onBtnPublishNews();
    ASSERT_TRUE(runUntil([&] { return !results->results.isEmpty(); })) << "nothing published";
    runFor(50);
    EXPECT_LT(gap->longestMs(), 100) << "ms the main thread stayed away from its event loop across the release";
    RecordProperty("longestGapMs", int(gap->longestMs()));
    gap.reset();

    const PublishNewsResult& r = results->results.first();
    ASSERT_TRUE(r.audio.endsWith(".amr")) << "published without its voice";
    EXPECT_DOUBLE_EQ(r.duration, told);
    // One AMR frame is 20 ms; the tone holds to the end.
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("voice.wav"));
    const int frames = convertAmrToWav(QFile::encodeName(r.audio).constData(), QFile::encodeName(wav).constData());
    EXPECT_NEAR(frames * 0.02, told, 0.05) << "the voice's length";
    const std::vector<int16_t> samples = voicetest::wavSamples(voicetest::readAll(wav));
    ASSERT_GE(samples.size(), 1600u);
    EXPECT_NEAR(voicetest::frequency({samples.end() - 1600, samples.end()}), 440, 10) << "the tone to the voice's end";
    QFile::remove(r.audio);
}

// While the kept voice still waits for its last words, a tap on it plays it once it has come, and
// clearing it leaves no file behind.
TEST_F(ComposerSoundTest, APlayOrAClearWhileTheVoiceWaitsHasItsWay)
{
    auto results = std::make_shared<Results>();
    LuvoPublishNewsViewController* composer = recordOn(results, 1500);
    composer->onRecordBtnTouchUpInside(); // lifted: kept
    composer->onRecordBtnTouchUpInside(); // a tap on the recorded voice
    EXPECT_TRUE(runUntil([&] { return composer->recordStatus() == LuvoPublishNewsViewController::kPlaying; }))
        << "the voice does not play";
    EXPECT_TRUE(QFileInfo::exists(composer->recordFilePath()));
    composer->onRecordBtnTouchUpInside();       // paused
    composer->onRecordBottomBtnTouchUpInside(); // cleared
    EXPECT_EQ(composer->recordStatus(), LuvoPublishNewsViewController::kNone);
    root->navigationController()->popViewController(false);
    settle();

    composer = recordOn(results, 1500);
    composer->onRecordBtnTouchUpInside();
    composer->onRecordBottomBtnTouchUpInside();
    EXPECT_EQ(composer->recordStatus(), LuvoPublishNewsViewController::kNone);
    // Once the microphone's last block has come (later on a loaded machine), the file goes.
    EXPECT_TRUE(runUntil(
        [] { return QDir(LuvoAudioManager::recordingsFolder()).entryList({"*.wav"}, QDir::Files).isEmpty(); }, 5000))
        << "the cleared voice's file stays";
    EXPECT_TRUE(results->results.isEmpty());
}

} // namespace
