// A received voice message heard through a real sound server: a PulseAudio of the suite's own
// with a null sink, reached as the application reaches the machine's sound (Qt Multimedia), its
// monitor recorded; also on a machine too busy to keep the main thread on time. A suite of its own:
// its first voice is the first sound the process makes, and the server is up before Qt Multimedia
// looks for one. The sound device keeps its own pace, so these cases run on real time and wait on
// the table's states.
#include "tests/groupchat_views/groupchat_views_fixture.h"

#include "Luvo/GroupChat/JyVoiceRecord.h"
#include "Luvo/RoomBottomBar/libamr/AmrFileCodec.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "tests/support/sound_server.h"
#include "tests/voice/voice_test_support.h"

#include <QFile>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace {

using luvotest::ScopedSoundServer;

class VoiceSoundTest : public SoundServerChatTest<ScopedSoundServer::Microphone::None> {
protected:
    void SetUp() override
    {
        SoundServerChatTest::SetUp();
        startServer();
    }

    // A voice message of a tone `seconds` long at `amplitude`, served as AMR at `path`.
    void serveVoice(const QString& path, double seconds, int amplitude)
    {
        const QString wav = sandboxPath() + QStringLiteral("/sent.wav");
        const QString amr = sandboxPath() + QStringLiteral("/sent.amr");
        ASSERT_TRUE(voicetest::writeAll(wav, voicetest::wavFile(voicetest::tone(seconds, 1000, amplitude))));
        ASSERT_GT(convertWavToAmr(QFile::encodeName(wav).constData(), QFile::encodeName(amr).constData(), 1, 16), 0);
        const QByteArray bytes = voicetest::readAll(amr);
        devServer().handlePath(path, [bytes](const auto&) { return luvo::devserver::Reply::raw(bytes, "audio/amr"); });
    }

    // Spins until the monitor has heard nothing loud for a tenth of a second.
    static void untilQuiet()
    {
        runUntil(
            [] {
                const int64_t quietFrom = sound->monitorLevel().frames - ScopedSoundServer::kMonitorRate / 10;
                return quietFrom > 0 && sound->monitorLevel(quietFrom).loudFrames == 0;
            },
            10000);
    }

    // Plays `voice` with a tap and waits until it has ended; the seconds the monitor heard of it.
    // `whilePlaying` runs once half a second of its sound is heard.
    double playWhole(const std::shared_ptr<JyVoiceRecord>& voice, const std::function<void()>& whilePlaying = {})
    {
        untilQuiet();
        const int64_t from = sound->monitorLevel().frames;
        chat->onPlayVoice(voice);
        EXPECT_TRUE(runUntil([&] { return voice->eVoiceStatus == JyVoicePlaying; }, 10000));
        if (whilePlaying) {
            const double halfSecond = kLoudShare * ScopedSoundServer::kMonitorRate / 2;
            EXPECT_TRUE(runUntil([&] { return sound->monitorLevel(from).loudFrames >= halfSecond; }, 10000));
            whilePlaying();
        }
        // The voice ends by itself once its sound is over.
        EXPECT_TRUE(runUntil([&] { return voice->eVoiceStatus == JyVoiceReady; }, 20000));
        untilQuiet();
        return sound->monitorLevel(from).loudFrames / kLoudShare / ScopedSoundServer::kMonitorRate;
    }

    static constexpr int kAmplitude = 16000;
    // Of a sine at that amplitude, the share of samples the monitor counts as loud (-20 dBFS).
    static inline const double kLoudShare = 1 - 2 / std::numbers::pi * std::asin(3277.0 / kAmplitude);
};

// Received voices, each tapped once: fetched, converted, played on the sound server and heard to
// their ends, however long the device takes to start and whatever whole seconds the message says
// (a message carries its length with the fraction dropped: a voice of 2.6 s says 2).
TEST_F(VoiceSoundTest, AReceivedVoiceIsHeardWholeAtItsFirstTap)
{
    const struct {
        const char* name;
        double seconds;
        double told;
    } cases[] = {
        {"the process's first sound, 2.6 s told as 2", 2.6, 2},
        {"a later one, 3.4 s told as 3", 3.4, 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/storage/voice/%1.amr").arg(++n);
        serveVoice(path, c.seconds, kAmplitude);
        auto voice = chat->addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj(url(path), c.told, kT + n, 5, nullptr);
        chat->reloadData();
        const double heardSeconds = playWhole(voice);
        EXPECT_NEAR(heardSeconds, c.seconds, 0.15) << "heard " << heardSeconds << " s of " << c.seconds << " s";
        EXPECT_EQ(chat->playingRecord(), nullptr);
    }
}

// A machine too busy to run the main thread for a second and a half while a voice plays: the sound
// device starves meanwhile and plays the rest late. The voice is heard to its end, not cut where
// its length and a second from its beginning would have put the end. The output's underruns meet
// the end of its bytes here, and the sound server's answers then come late: the output is released
// safely all the same.
TEST_F(VoiceSoundTest, AVoiceHeldUpByABusyMachineIsHeardToItsEnd)
{
    const QString path = QStringLiteral("/storage/voice/busy.amr");
    serveVoice(path, 2.6, kAmplitude);
    auto voice = chat->addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj(url(path), 2, kT + 1, 5, nullptr);
    chat->reloadData();
    const double heardSeconds = playWhole(voice, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); });
    EXPECT_NEAR(heardSeconds, 2.6, 0.15) << "heard " << heardSeconds << " s of 2.6 s";
}

} // namespace
