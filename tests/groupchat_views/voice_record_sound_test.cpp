// Voices recorded through a real sound server: a PulseAudio of the suite's own whose one source, the
// process's default microphone, is a 440 Hz tone, handed over either two seconds at a time ahead of
// the clock (built as groupchat_voice_record_sound) or a second at a time once it has passed, as a
// microphone with a large latency (built again as groupchat_voice_record_late_sound). The chat's
// record button is held as a finger holds it. A suite of its own: the server and its source are up
// before Qt Multimedia looks for a microphone. The source keeps its own pace, so the cases run on
// real time and wait on states; how long the main thread stays away from its event loop across a
// release is measured on real time too.
#include "tests/groupchat_views/groupchat_views_fixture.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoRecordButton.h"
#include "Luvo/GroupChat/LuvoGroupChatVoiceInput.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "tests/support/sound_server.h"
#include "tests/voice/voice_test_support.h"

#include "platform/media/audio_recorder.h"
#include "platform/notification_center.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using luvotest::ScopedSoundServer;

using VoiceRecordSoundTest = SoundServerChatTest<ScopedSoundServer::Microphone::LUVO_RECORD_MICROPHONE>;

// Seconds at the end of 8 kHz samples without the tone (10 ms pieces whose peak stays below 1000).
double silentTail(const std::vector<int16_t>& samples)
{
    constexpr std::size_t kPiece = 80;
    std::size_t end = samples.size() / kPiece * kPiece;
    while (end >= kPiece) {
        const auto [low, high] = std::minmax_element(samples.begin() + long(end - kPiece), samples.begin() + long(end));
        if (std::max(-int(*low), int(*high)) >= 1000)
            break;
        end -= kPiece;
    }
    return double(samples.size() - end) / 8000;
}

// The voice files in the recordings folder.
QStringList recordings()
{
    return QDir(LuvoAudioManager::recordingsFolder()).entryList({"*.wav"}, QDir::Files);
}

// Runs the event loop `ms` longer, so that the gap meter ticks after whatever just ran.
void runFor(int ms)
{
    QElapsedTimer since;
    since.start();
    runUntil([&] { return since.elapsed() >= ms; }, ms + 5000);
}

// The chat's record button on a screen of its own, and the voices it sent (the last: `wav`, `told`).
struct RecordButton {
    explicit RecordButton(JyChatView* chat) : input(&screen, chat, new LuvoRecordButton(screen.view()))
    {
        input.onRecorded = [this](const QString& file, double seconds) {
            wav = file;
            told = seconds;
            ++sent;
        };
    }
    LuvoBaseViewController screen;
    LuvoGroupChatVoiceInput input;
    QString wav;
    double told = -1;
    int sent = 0;
};

// Every hold past the first second sends a voice as long as the hold, told with its own length, and
// holding the tone to its end: what the source still had on its way at the release is in it.
TEST_F(VoiceRecordSoundTest, AHeldRecordingIsAsLongAsTheHold)
{
    RecordButton button(chat);
    LuvoGroupChatVoiceInput& input = button.input;
    QString& wav = button.wav;
    double& told = button.told;
    for (const double hold : {1.5, 2.5, 3.5}) {
        SCOPED_TRACE(hold);
        wav.clear();
        told = -1;
        // The hold as the test sees it lies between the press and the voice sent (outside) and between
        // the recording seen running and the release (inside); a busy machine may stretch the gaps
        // between them, so the length told is checked against both rather than against one reading.
        QElapsedTimer outside;
        outside.start();
        input.onBtnRecordingTouchDown();
        ASSERT_TRUE(runUntil([&] { return input.isRecording(); }, 5000));
        QElapsedTimer inside;
        inside.start();
        runUntil([&] { return inside.elapsed() >= qint64(hold * 1000); }, 10000);
        const double insideSeconds = inside.elapsed() / 1000.0;
        input.onBtnRecordingTouchupInside();
        ASSERT_TRUE(runUntil([&] { return told >= 0; }, 5000)) << "no voice sent";
        const double outsideSeconds = outside.elapsed() / 1000.0;
        EXPECT_GE(told, insideSeconds - 0.01) << "the length the message tells";
        EXPECT_LE(told, outsideSeconds + 0.01) << "the length the message tells";
        EXPECT_EQ(int(told), int(hold)) << "told " << told;
        // The file is as long as it says (read a moment before the recorder stopped).
        const std::vector<int16_t> samples = voicetest::wavSamples(voicetest::readAll(wav));
        EXPECT_NEAR(samples.size() / 8000.0, told, 0.05) << "the file's length";
        EXPECT_LT(silentTail(samples), 0.1) << "seconds of the file's end without the tone";
        ASSERT_GE(samples.size(), 1600u);
        const std::vector<int16_t> last(samples.end() - 1600, samples.end());
        EXPECT_NEAR(voicetest::frequency(last), 440, 10) << "the tone to the file's end";
        QFile::remove(wav);
    }
}

// Releasing the button keeps the window answering while the voice waits for its last words from
// the microphone (a microphone of a large latency hands them over up to a second later): the main
// thread never stays away from its event loop for 100 ms, and the voice sent is still whole.
TEST_F(VoiceRecordSoundTest, TheWindowAnswersWhileAKeptVoiceTakesItsLastWords)
{
    RecordButton button(chat);
    button.input.onBtnRecordingTouchDown();
    ASSERT_TRUE(runUntil([&] { return button.input.isRecording(); }, 5000));
    runFor(2500);
    std::optional<voicetest::MainThreadGap> gap(std::in_place);
    button.input.onBtnRecordingTouchupInside();
    ASSERT_TRUE(runUntil([&] { return button.sent == 1; }, 5000)) << "no voice sent";
    runFor(50);
    const double longest = gap->longestMs();
    gap.reset();
    RecordProperty("longestGapMs", int(longest));
    EXPECT_LT(longest, 100) << "ms the main thread stayed away from its event loop across the release";
    const std::vector<int16_t> samples = voicetest::wavSamples(voicetest::readAll(button.wav));
    EXPECT_LT(silentTail(samples), 0.1) << "seconds of the file's end without the tone";
    QFile::remove(button.wav);
}

// A recording thrown away (the finger slid off and lifted, the system took the touch, the
// application went to the background, the group was left, or a release before the first second)
// ends without waiting for the microphone: the window answers throughout, nothing is sent and no
// file stays.
TEST_F(VoiceRecordSoundTest, ARecordingThrownAwayWaitsForNothing)
{
    struct Case {
        const char* name;
        int holdMs;
        std::function<void(LuvoGroupChatVoiceInput&)> end;
    };
    const Case cases[] = {
        {"slid off and lifted", 1500, [](LuvoGroupChatVoiceInput& input) { input.onBtnRecordingTouchupOutside(); }},
        {"touch cancelled", 1500, [](LuvoGroupChatVoiceInput& input) { input.onBtnRecordTouchCancel(); }},
        {"to the background", 1500,
         [](LuvoGroupChatVoiceInput&) { NotificationCenter::defaultCenter().post(kApplicationResignActive); }},
        {"group left", 1500, [](LuvoGroupChatVoiceInput& input) { input.abort(); }},
        {"too short", 700, [](LuvoGroupChatVoiceInput& input) { input.onBtnRecordingTouchupInside(); }},
    };
    RecordButton button(chat);
    LuvoGroupChatVoiceInput& input = button.input;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(runUntil([&] { return !input.isBusy() && recordings().isEmpty(); }, 5000));
        input.onBtnRecordingTouchDown();
        ASSERT_TRUE(runUntil([&] { return input.isRecording(); }, 5000));
        runFor(c.holdMs);
        std::optional<voicetest::MainThreadGap> gap(std::in_place);
        c.end(input);
        EXPECT_TRUE(runUntil(
            [&] {
                return LuvoAudioManager::shareInstance()->getStatus() == AudioStatusRecordStopped &&
                       recordings().isEmpty();
            },
            5000))
            << "the recording is still on, or its file stays";
        runFor(50);
        EXPECT_LT(gap->longestMs(), 100) << "ms the main thread stayed away from its event loop";
        RecordProperty(std::string(c.name) + " longestGapMs", int(gap->longestMs()));
        gap.reset();
        EXPECT_EQ(button.sent, 0);
        if (button.sent)
            QFile::remove(button.wav);
    }
}

// A kept voice whose screen goes while the voice still waits for its last words leaves no file
// behind (one sent before it went is the screen's).
TEST_F(VoiceRecordSoundTest, AKeptVoiceWhoseScreenWentLeavesNoFile)
{
    LuvoBaseViewController screen;
    auto* button = new LuvoRecordButton(screen.view());
    auto input = std::make_unique<LuvoGroupChatVoiceInput>(&screen, chat, button);
    input->onRecorded = [](const QString& file, double) { QFile::remove(file); };
    input->onBtnRecordingTouchDown();
    ASSERT_TRUE(runUntil([&] { return input->isRecording(); }, 5000));
    runFor(1500);
    input->onBtnRecordingTouchupInside();
    ASSERT_TRUE(runUntil([&] { return !input->isRecording(); }, 5000));
    input.reset();
    // Once the microphone's last block has come (later on a loaded machine), the file goes.
    EXPECT_TRUE(runUntil(
        [&] {
            return LuvoAudioManager::shareInstance()->getStatus() == AudioStatusRecordStopped && recordings().isEmpty();
        },
        5000))
        << recordings().join(u' ').toStdString();
}

// A kept recording's wait ends once the microphone has handed over all it heard before the stop,
// counted as taken from it even when the disk takes none of it (a full disk), rather than lasting
// the two seconds a microphone that stopped delivering gets.
TEST_F(VoiceRecordSoundTest, AKeptRecordingOnAFullDiskWaitsOnlyForTheMicrophone)
{
    const std::unique_ptr<AudioRecorder> recorder = AudioRecorder::initWithPath("/dev/full", {8000, 1, 16});
    ASSERT_TRUE(recorder->prepareToRecord()) << recorder->errorDescription().toStdString();
    ASSERT_TRUE(recorder->record());
    runFor(1500);
    QElapsedTimer waited;
    waited.start();
    bool finished = false;
    recorder->finish([&] { finished = true; });
    ASSERT_TRUE(runUntil([&] { return finished; }, 5000));
    RecordProperty("waitedMs", int(waited.elapsed()));
    EXPECT_LT(waited.elapsed(), 1500) << "ms the recording waited at its stop";
}

} // namespace
