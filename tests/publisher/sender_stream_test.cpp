// A stream our encoders and sender push to a loopback nginx, read back by ffprobe: H.264 at the
// configured size, AAC in the configured channels, and the metadata the sender wrote.
#include "native/src/codecwrap/caacencoder.h"
#include "native/src/codecwrap/ch264encoder.h"
#include "native/src/publisher/cthreadrtmp.h"
#include "tests/support/rtmp_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Sends live video and audio from the real encoders to a local RTMP server and checks what ffprobe
// reports about the stream. ffprobe starts first as the reader; then the sender connects, and the
// test waits for the streaming event, which the callback turns into this flag, before it sends any
// media. Each pass of the loop encodes one moving picture and enough sine-wave sound to keep pace
// with it, until ffprobe exits or the frame limit is reached. The JSON that ffprobe wrote is then
// searched for the expected values.
std::atomic<int> g_streaming{0};

int32_t OnEvent(int32_t code, void*, int32_t, void*, void*)
{
    if (code == kMEngineEventStreaming) {
        g_streaming = 1;
    }
    return 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(SenderStream, FfprobeReadsBackTheConfiguredStreamAndMetadata)
{
    luvotest::ScopedRtmpServer server;
    ASSERT_TRUE(server.ok()) << server.errorLog();
    const std::string url = server.url("copy", "feed");

    MEngineHandle handle{};
    handle.callback = OnEvent;
    CThreadRtmp sender(&handle);
    // The handle and the sender refer to each other. Both live on the test's stack, and the
    // sender, declared later, is destroyed first.
    handle.sender = &sender;
    // The rate of 44100 and the 2 channels are repeated as plain numbers in the sound loop and in
    // the final checks, so they must change together.
    const MAudioFormat audio{kMCodecAAC, 0, 2, 16, 0, 44100, 40000, 0};
    MVideoFormat video{kMCodecH264, 0, 320, 240, 10, 200000, 0};
    sender.SetAudioFormat(&audio);
    sender.SetVideoFormat(&video);
    CAACEncoder aac;
    CH264Encoder h264;
    ASSERT_EQ(aac.SetConfig(kMCodecCfgAudioFormat, &audio), kMCodecOk);
    ASSERT_EQ(h264.SetConfig(kMCodecCfgVideoFormat, &video), kMCodecOk);

    // The reader waits on the stream name until the publisher arrives.
    const std::string probeOut = server.dir() + "/probe.json";
    luvotest::ChildProcess probe;
    ASSERT_TRUE(probe.start({"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", url}, probeOut));

    // Cleared before Connect, so that an event raised during the call is not overwritten.
    g_streaming = 0;
    ASSERT_EQ(sender.Connect(url.c_str()), kMEngineOk);
    ASSERT_TRUE(luvotest::waitUntil([] { return g_streaming.load() == 1; }, std::chrono::seconds(10)));

    // One 4:2:0 picture: 76800 luma bytes and half as many chroma bytes, 115200 in all. The loop
    // rewrites the luma only; the chroma stays at 128, which is no colour.
    std::vector<uint8_t> picture(320 * 240 * 3 / 2, 128);
    std::vector<uint8_t> coded(200000);
    std::vector<uint8_t> pcm(4096);
    int64_t samples = 0;
    // Feed until the reader has seen enough (bounded); the short pause between pictures only
    // keeps the loop from flooding the loopback.
    for (int frame = 0; frame < 600 && probe.running(); ++frame) {
        for (size_t p = 0; p < 320 * 240; ++p) {
            // A ramp across the width that moves on by 3 levels a frame, so successive pictures
            // differ. In frame 1, column 0 holds 3 and column 253 wraps to 0.
            picture[p] = static_cast<uint8_t>((p % 320 + 3 * frame) & 0xFF);
        }
        int32_t written = 0;
        int32_t key = 0;
        ASSERT_EQ(h264.Process(picture.data(), static_cast<int32_t>(picture.size()), coded.data(),
                               static_cast<int32_t>(coded.size()), &written, &key),
                  kMCodecOk);
        sender.Send(coded.data(), written, CThreadRtmp::kVideo, key != 0);
        // Sound follows a picture clock of 10 frames a second. After frame 0 it must reach 4410
        // samples, which takes five blocks of 1024 (5120); frame 1 needs 8820 and adds four more.
        while (samples * 10 < (frame + 1) * 44100LL) {
            for (int i = 0; i < 1024; ++i, ++samples) {
                const auto s = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 1000 * samples / 44100.0));
                for (int c = 0; c < 2; ++c) {
                    // Samples are 16-bit, low byte first, the same in both channels: 1024 * 2 * 2
                    // bytes fill the 4096-byte block exactly.
                    pcm[(i * 2 + c) * 2] = static_cast<uint8_t>(s & 0xFF);
                    pcm[(i * 2 + c) * 2 + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
                }
            }
            ASSERT_EQ(
                aac.Process(pcm.data(), 4096, coded.data(), static_cast<int32_t>(coded.size()), &written, nullptr),
                kMCodecOk);
            sender.Send(coded.data(), written, CThreadRtmp::kAudio, true);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Waited for before Disconnect, so that ffprobe can finish while the stream is still open,
    // even if the loop ended at its frame limit.
    EXPECT_EQ(probe.wait(std::chrono::seconds(10)), 0);
    sender.Disconnect();

    const std::string json = ReadFile(probeOut);
    // The searches match ffprobe's text exactly, including the space after the colon and the
    // quotes around the sample rate, which the width and the channel count do not have.
    EXPECT_NE(json.find("\"codec_name\": \"h264\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"width\": 320"), std::string::npos) << json;
    EXPECT_NE(json.find("\"height\": 240"), std::string::npos) << json;
    EXPECT_NE(json.find("\"codec_name\": \"aac\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"sample_rate\": \"44100\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"channels\": 2"), std::string::npos) << json;
    EXPECT_NE(json.find("\"presetname\": \"Custom\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"videokeyframe_frequency\": \"8\""), std::string::npos) << json;
}
