// The network source fed recorded streams message by message (no connection): the stream's own
// AAC configuration is used from its first message, every NAL unit of a video message reaches
// the decoder, the PCM ring is trimmed, pictures are passed over only behind the sound heard, a
// stream begun again on the connection is followed, and the process ignores only SIGPIPE.
#include "native/src/player/cnetsource.h"

#include "native/src/codecwrap/imv2codec.h"
#include "native/src/engine/mengineobjects.h"
#include "native/src/player/flvtags.h"
#include "tests/player/player_test_support.h"
#include "tests/support/rtmp_server.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using playertest::Picture;

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RtmpPacket Packet(uint8_t type, uint32_t timestamp, std::vector<uint8_t>& body)
{
    RtmpPacket packet{};
    packet.messageType = type;
    packet.timestamp = timestamp;
    packet.body = reinterpret_cast<char*>(body.data());
    packet.bodySize = static_cast<uint32_t>(body.size());
    packet.bytesRead = packet.bodySize;
    return packet;
}

// Audio tag bodies of an ADTS file as a player receives them: the AudioSpecificConfig made from
// the first header, then one raw frame per message.
std::vector<std::vector<uint8_t>> AdtsAsMessages(const std::string& path)
{
    const std::vector<uint8_t> file = ReadAll(path);
    std::vector<std::vector<uint8_t>> messages;
    for (size_t at = 0; at + 7 <= file.size();) {
        const uint8_t* h = file.data() + at;
        if (h[0] != 0xff || (h[1] & 0xf0) != 0xf0) {
            break;
        }
        const size_t length = ((h[3] & 3u) << 11) | (h[4] << 3) | (h[5] >> 5);
        const size_t header = (h[1] & 1) ? 7 : 9;
        if (length < header || at + length > file.size()) {
            break;
        }
        if (messages.empty()) {
            const uint32_t profile = (h[2] >> 6) + 1;
            const uint32_t index = (h[2] >> 2) & 15;
            const uint32_t channels = ((h[2] & 1u) << 2) | (h[3] >> 6);
            const uint32_t asc = (profile << 11) | (index << 7) | (channels << 3);
            messages.push_back({0xaf, 0, static_cast<uint8_t>(asc >> 8), static_cast<uint8_t>(asc)});
        }
        std::vector<uint8_t> frame{0xaf, 1};
        frame.insert(frame.end(), h + header, h + length);
        messages.push_back(std::move(frame));
        at += length;
    }
    return messages;
}

MAudioFormat PlayerAudioFormat(uint32_t codec = kMCodecAAC)
{
    return {codec, 0, 2, 16, 0, 44100, 0, 0};
}

// A source whose sound passes through as PCM, beside H.264 video.
void SetPcmAndVideo(CNetSource& source)
{
    const MVideoFormat video{kMCodecH264, 0, 320, 240, 0, 0, 0};
    source.SetVideoFormat(&video);
    const MAudioFormat format = PlayerAudioFormat(kMCodecPCM);
    source.SetAudioFormat(&format);
}

// Puts one PCM chunk stamped `at` (lasting nothing) into a source that passes PCM through, and
// hands it out as the sound output's pull does.
void HandOutSound(CNetSource& source, uint32_t at)
{
    const uint8_t chunk[4] = {};
    source.PutAudio(chunk, 4, 0, at);
    ASSERT_EQ(source.Start(), 1);
    ASSERT_TRUE(luvotest::waitUntil([&] { return source.PcmCount() == 1; }, 10s));
    source.Stop();
    uint8_t out[16];
    int32_t length = 0, duration = 0;
    uint32_t stamp = 0;
    ASSERT_EQ(source.ReadAudio(out, sizeof out, &length, &stamp, &duration), 0);
    ASSERT_EQ(stamp, at);
}

TEST(NetSource, TheStreamsOwnAudioConfigurationIsUsedFromItsFirstMessage)
{
    struct Case {
        const char* file;
        int32_t rate;         // what the source then reports
        int32_t chunkSamples; // per channel, per decoded frame; 0: any
    } cases[] = {
        {"aaclc_16k_mono.aac", 16000, 1024},
        {"heaac_v1_44k_stereo.aac", 44100, 2048},
        {"heaac_v2_48k_stereo.aac", 44100, 0}, // resampled down to the output rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto messages = AdtsAsMessages(playertest::fixture(c.file));
        ASSERT_GT(messages.size(), 10u);
        CNetSource source(nullptr);
        const MAudioFormat format = PlayerAudioFormat();
        source.SetAudioFormat(&format);
        uint32_t timestamp = 0;
        for (auto& m : messages) {
            source.OnRtmpAudio(Packet(kRtmpAudio, timestamp, m));
            timestamp += 23;
        }
        ASSERT_EQ(source.Start(), 1);
        // Every raw frame becomes one chunk: none is lost to a wrong configuration.
        const int32_t frames = static_cast<int32_t>(messages.size()) - 1;
        EXPECT_TRUE(luvotest::waitUntil([&] { return source.PcmCount() >= frames - 1; }, 10s)) << source.PcmCount();
        source.Stop();
        MAudioFormat reported{};
        ASSERT_EQ(source.GetAudioFormat(&reported), 0);
        EXPECT_EQ(reported.sampleRate, c.rate);
        EXPECT_EQ(reported.channels, 2);
        std::vector<uint8_t> chunk(CNetSource::kPcmItemBytes);
        int32_t length = 0, duration = 0;
        uint32_t stamp = 0;
        // The first chunks may be shorter while the decoder fills its delay line.
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(source.ReadAudio(chunk.data(), static_cast<int32_t>(chunk.size()), &length, &stamp, &duration),
                      0);
        }
        if (c.chunkSamples) {
            EXPECT_EQ(length, c.chunkSamples * 2 * 2);
            EXPECT_EQ(duration, c.chunkSamples * 1000 / c.rate);
        }
    }
}

// The recorded stream's pictures converted as the reference's are.
Picture Convert(const MPicture& picture)
{
    Picture out;
    out.width = picture.width;
    out.height = picture.height;
    out.bgra.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    SwsContext* scaler =
        sws_getContext(picture.width, picture.height, AV_PIX_FMT_YUV420P, picture.width, picture.height,
                       AV_PIX_FMT_BGRA, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    const uint8_t* planes[3] = {picture.luma, picture.u, picture.v};
    const int pitches[3] = {picture.lumaStride, picture.chromaStride, picture.chromaStride};
    uint8_t* destination[1] = {out.bgra.data()};
    const int destinationPitch[1] = {picture.width * 4};
    sws_scale(scaler, planes, pitches, 0, picture.height, destination, destinationPitch);
    sws_freeContext(scaler);
    return out;
}

TEST(NetSource, EveryNalUnitOfAVideoMessageReachesTheDecoder)
{
    // x264's first picture travels as SEI + IDR in one message; each later one as its slices.
    const std::string path = playertest::fixture("h264high_aaclc_44k_mono.flv");
    const std::vector<uint8_t> file = ReadAll(path);
    const std::vector<Picture> reference = playertest::referencePictures(path);
    ASSERT_FALSE(reference.empty());

    CNetSource source(nullptr);
    const MAudioFormat audio = PlayerAudioFormat();
    source.SetAudioFormat(&audio);
    const MVideoFormat video{kMCodecH264, 0, 320, 240, 0, 0, 0};
    source.SetVideoFormat(&video);
    size_t at = FlvFileHeaderSize(file.data(), file.size());
    ASSERT_GT(at, 0u);
    FlvTag tag{};
    int videoMessages = 0;
    while (size_t used = FlvReadTag(file.data() + at, file.size() - at, &tag)) {
        std::vector<uint8_t> body(tag.body, tag.body + tag.size);
        if (tag.type == kRtmpVideo) {
            source.OnRtmpVideo(Packet(kRtmpVideo, tag.timestamp, body));
            // The end-of-sequence message carries no picture and is not queued.
            videoMessages += FlvReadAvcBody(tag.body, tag.size).kind != kFlvAvcNone ? 1 : 0;
        }
        at += used;
    }
    ASSERT_EQ(source.VideoCount(), videoMessages);

    // With the sound starved, pictures are decoded without waiting for it.
    std::vector<uint8_t> pcm(64);
    int32_t length = 0, duration = 0;
    uint32_t stamp = 0;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(source.ReadAudio(pcm.data(), 64, &length, &stamp, &duration), 5);
    }
    MPicture* picture = nullptr;
    ASSERT_EQ(source.GetParam(kNetParamPicture, &picture), 0);
    ASSERT_NE(picture, nullptr);
    std::vector<Picture> decoded;
    CPictureInfo info{};
    while (source.VideoCount() > 0) {
        const int64_t before = source.PicturesDecoded();
        ASSERT_EQ(source.ReadVideo(0, &info, &stamp, &duration), 0) << "unit " << decoded.size();
        // Every read took a unit, the first at 0 ms too: the reader shows what each made.
        EXPECT_EQ(info.valid, 1) << "unit " << decoded.size();
        if (source.PicturesDecoded() > before) {
            decoded.push_back(Convert(*picture));
        }
    }
    // Every message but the configuration makes a picture (the file's B-frames hold the last two
    // back, as nothing flushes a live decoder), equal to libavcodec's own decode of the file.
    ASSERT_EQ(decoded.size() + 2, reference.size());
    for (size_t i = 0; i < decoded.size(); ++i) {
        EXPECT_GE(playertest::psnr(decoded[i], reference[i]), 60.0) << "picture " << i;
    }
    EXPECT_EQ(info.width, reference[0].width);
}

TEST(NetSource, SoundThatPilesUpIsTrimmedBackToTheLowMark)
{
    // Raw PCM passes the decoder, so the ring can be filled quickly.
    CNetSource source(nullptr);
    const MAudioFormat format = PlayerAudioFormat(kMCodecPCM);
    source.SetAudioFormat(&format);
    const uint8_t chunk[4] = {1, 2, 3, 4};
    const int32_t items = CNetSource::kTrimHighDefault + 100;
    ASSERT_LT(items, CMediaRing::kSlots);
    for (int32_t i = 0; i < items; ++i) {
        source.PutAudio(chunk, 4, 0, static_cast<uint32_t>(i * 10));
    }
    ASSERT_EQ(source.Start(), 1);
    ASSERT_TRUE(luvotest::waitUntil([&] { return source.PcmCount() == items; }, 10s)) << source.PcmCount();
    source.Stop();

    uint8_t out[16];
    int32_t length = 0, duration = 0;
    uint32_t stamp = 0;
    ASSERT_EQ(source.ReadAudio(out, sizeof out, &length, &stamp, &duration), 0);
    EXPECT_EQ(source.PcmCount(), CNetSource::kTrimLowDefault);
    // The oldest chunks went: the one handed out is the newest but the low mark's worth.
    EXPECT_EQ(stamp, static_cast<uint32_t>((items - CNetSource::kTrimLowDefault - 1) * 10));

    // Marks asked for beyond the ring are brought inside it.
    int32_t high = 10000, low = 8000;
    EXPECT_EQ(source.SetParam(kNetParamTrimHigh, &high), 0);
    EXPECT_EQ(source.SetParam(kNetParamTrimLow, &low), 0);
    for (int32_t i = source.PcmCount(); i < CMediaRing::kSlots - 1; ++i) {
        source.PutAudio(chunk, 4, 0, 0);
    }
    ASSERT_EQ(source.Start(), 1);
    ASSERT_TRUE(luvotest::waitUntil([&] { return source.PcmCount() == CMediaRing::kSlots - 1; }, 10s));
    source.Stop();
    ASSERT_EQ(source.ReadAudio(out, sizeof out, &length, &stamp, &duration), 0);
    EXPECT_LT(source.PcmCount(), CMediaRing::kSlots - 2);
}

// While the video trails the sound, units are decoded without being shown; a picture is passed
// over only once the sound being heard is the sync window past it. The device holds sound that is
// still to be heard (100 ms and more): measured from the sound handed to it, a picture 20 ms late
// would already be lost.
TEST(NetSource, PicturesArePassedOverOnlyOnceTheSoundHeardIsAWindowPastThem)
{
    const struct {
        const char* name;
        int32_t ahead; // what the output says it holds; -1: it has said nothing
        int32_t passed;
    } rows[] = {
        {"the output has said nothing", -1, 3},
        {"the device holds nothing", 0, 3},
        {"the device holds 100 ms", 100, 0},
    };
    const uint8_t unit[] = {0, 0, 0, 1, 0x09, 0xf0};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CNetSource source(nullptr);
        SetPcmAndVideo(source);
        // The sound handed out is at 1200 ms (lasting nothing); the pictures run from 1000 ms,
        // 40 ms apart.
        ASSERT_NO_FATAL_FAILURE(HandOutSound(source, 1200));
        int32_t duration = 0;
        uint32_t stamp = 0;
        if (row.ahead >= 0) {
            int32_t ahead = row.ahead;
            ASSERT_EQ(source.SetParam(kNetParamSoundAhead, &ahead), 0);
        }
        for (uint32_t i = 0; i < 10; ++i) {
            source.PutVideo(unit, sizeof unit, 1000 + 40 * i);
        }
        // Each read shows the last unit it decoded; the ones before it in the same read are passed
        // over. Reads stop taking units once the video is a window ahead of the sound.
        int32_t passed = 0;
        for (;;) {
            const int32_t before = source.VideoCount();
            CPictureInfo info{};
            source.ReadVideo(1, &info, &stamp, &duration);
            const int32_t taken = before - source.VideoCount();
            EXPECT_EQ(info.valid, taken > 0 ? 1 : 0) << "a read that took nothing has nothing to show";
            if (taken == 0) {
                break;
            }
            passed += taken - 1;
        }
        EXPECT_EQ(passed, row.passed);
    }
}

// A publisher that comes back on the same connection starts a new stream there, its timestamps
// from zero: once its sound is handed out, its pictures are taken at once instead of waiting for
// the sound to reach the old stream's times. Timestamps far back start a new stream by themselves;
// after the server's word that the stream begins, any step back does.
TEST(NetSource, AStreamBegunAgainOnTheConnectionIsFollowed)
{
    const struct {
        const char* name;
        uint32_t oldAt; // where the old stream stopped, ms
        bool begins;    // the server says the stream begins before the new one
        bool followed;
    } rows[] = {
        {"timestamps far back", 60000, false, true},
        {"a stream begin, then a small step back", 600, true, true},
        {"a small step back alone (one stream)", 600, false, false},
    };
    const uint8_t unit[] = {0, 0, 0, 1, 0x09, 0xf0};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CNetSource source(nullptr);
        SetPcmAndVideo(source);
        CPictureInfo info{};
        uint32_t stamp = 0;
        int32_t duration = 0;
        ASSERT_NO_FATAL_FAILURE(HandOutSound(source, row.oldAt));
        source.PutVideo(unit, sizeof unit, row.oldAt);
        source.ReadVideo(1, &info, &stamp, &duration);
        ASSERT_EQ(source.VideoCount(), 0);

        if (row.begins) {
            source.OnRtmpStreamBegin();
        }
        ASSERT_NO_FATAL_FAILURE(HandOutSound(source, 0));
        source.PutVideo(unit, sizeof unit, 0);
        source.PutVideo(unit, sizeof unit, 40);
        source.ReadVideo(1, &info, &stamp, &duration);
        EXPECT_EQ(source.VideoCount() < 2, row.followed) << "the new stream's pictures wait for the old times";
        EXPECT_EQ(info.newStream, row.followed ? 1 : 0);
    }
}

TEST(NetSource, StreamEmptinessFollowsTheSoundAndVideoRules)
{
    CNetSource source(nullptr);
    const MVideoFormat video{kMCodecH264, 0, 320, 240, 0, 0, 0};
    source.SetVideoFormat(&video);
    int32_t empty = -1;
    source.IsVideoEmpty(&empty);
    EXPECT_EQ(empty, 1); // video only, nothing queued
    const MAudioFormat audio = PlayerAudioFormat();
    source.SetAudioFormat(&audio);
    source.IsVideoEmpty(&empty);
    EXPECT_EQ(empty, 0); // with sound the source never reports empty
    source.IsAudioEmpty(&empty);
    EXPECT_EQ(empty, 0);

    // The first unit lasts nothing; a unit whose time goes backwards lasts 66 ms; a unit stamped 0
    // continues the clock.
    for (int i = 0; i < 20; ++i) {
        uint8_t pcm[4];
        int32_t length = 0, duration = 0;
        uint32_t stamp = 0;
        source.ReadAudio(pcm, 4, &length, &stamp, &duration);
    }
    const uint8_t unit[] = {0, 0, 0, 1, 0x09, 0xf0};
    struct Step {
        uint32_t put;
        uint32_t stamp;
        int32_t duration;
    } steps[] = {{1000, 1000, 0}, {1040, 1040, 40}, {900, 900, 66}, {0, 966, 66}};
    for (const Step& s : steps) {
        source.PutVideo(unit, sizeof unit, s.put);
        CPictureInfo info{};
        uint32_t stamp = 0;
        int32_t duration = 0;
        source.ReadVideo(1, &info, &stamp, &duration);
        EXPECT_EQ(stamp, s.stamp) << s.put;
        EXPECT_EQ(duration, s.duration) << s.put;
        EXPECT_EQ(info.width, 320);
    }
}

TEST(NetSource, ConnectingIgnoresBrokenPipesButNoOtherSignal)
{
    // As the process was started: a shell starts a command in the background with interrupts
    // ignored.
    struct sigaction termBefore {
    }, interruptBefore{};
    sigaction(SIGTERM, nullptr, &termBefore);
    sigaction(SIGINT, nullptr, &interruptBefore);
    playertest::EventLog log;
    playertest::EventLog::current = &log;
    MEngineHandle handle{};
    handle.callback = playertest::EventLog::callback;
    CNetSource source(&handle);
    // Nothing listens on the port: the connection fails at once or on the loop.
    source.SetUrl(("rtmp://127.0.0.1:" + std::to_string(luvotest::freeLoopbackPort()) + "/live/none").c_str());
    const int32_t connected = source.Connect();
    EXPECT_TRUE(connected == 1 || log.waitFor(kMEngineEventConnectionFailed, 1, 5000)) << connected;
    source.Disconnect();
    playertest::EventLog::current = nullptr;

    struct sigaction pipe {
    }, term{}, interrupt{};
    sigaction(SIGPIPE, nullptr, &pipe);
    sigaction(SIGTERM, nullptr, &term);
    sigaction(SIGINT, nullptr, &interrupt);
    EXPECT_EQ(pipe.sa_handler, SIG_IGN);
    EXPECT_EQ(term.sa_handler, termBefore.sa_handler);
    EXPECT_EQ(interrupt.sa_handler, interruptBefore.sa_handler);
    // A broken pipe no longer ends the process.
    raise(SIGPIPE);
}

} // namespace
