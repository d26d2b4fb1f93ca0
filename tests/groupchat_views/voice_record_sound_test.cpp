// Voices recorded through a real sound server: a PulseAudio of the suite's own whose one source, the
// process's default microphone, is a 440 Hz tone, handed over either two seconds at a time ahead of
// the clock (built as groupchat_voice_record_sound) or a second at a time once it has passed, as a
// microphone with a large latency (built again as groupchat_voice_record_late_sound). The chat's
// record button is held as a finger holds it. A suite of its own: the server and its source are up
// before Qt Multimedia looks for a microphone. The source keeps its own pace, so the case runs on
// real time and waits on states.
#include "tests/groupchat_views/groupchat_views_fixture.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoRecordButton.h"
#include "Luvo/GroupChat/LuvoGroupChatVoiceInput.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "tests/support/sound_server.h"
#include "tests/voice/voice_test_support.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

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

// Every hold past the first second sends a voice as long as the hold, told with its own length, and
// holding the tone to its end: what the source still had on its way at the release is in it.
TEST_F(VoiceRecordSoundTest, AHeldRecordingIsAsLongAsTheHold)
{
    LuvoBaseViewController screen;
    auto* button = new LuvoRecordButton(screen.view());
    LuvoGroupChatVoiceInput input(&screen, chat, button);
    QString wav;
    double told = -1;
    input.onRecorded = [&](const QString& file, double seconds) {
        wav = file;
        told = seconds;
    };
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

} // namespace
