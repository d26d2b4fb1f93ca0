// The encoder wrappers: whole AAC frames per call, key frames with their parameter sets every
// 8 pictures whatever the frame rate.
#include "native/src/codecwrap/caacencoder.h"
#include "native/src/codecwrap/ch264encoder.h"
#include "native/src/publisher/flvbodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Synthesised sound and moving pictures go through the two encoder wrappers, and the coded bytes
// are checked for their framing. Tone makes a 1000 Hz sine at 44100 Hz as interleaved
// little-endian 16-bit samples, the same value in each channel. Each encoder is configured with
// SetConfig before its output is asked for, and GetConfig then reports what the caller needs. The
// H.264 output is also passed through SplitAnnexB and BuildAvcSequenceHeader, so the encoder and
// the FLV code must agree on the stream's form.
std::vector<uint8_t> Tone(int32_t samples, int32_t channels)
{
    std::vector<uint8_t> pcm(static_cast<size_t>(samples * channels * 2));
    for (int32_t i = 0; i < samples; ++i) {
        const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000 * i / 44100.0));
        for (int32_t c = 0; c < channels; ++c) {
            const size_t at = static_cast<size_t>((i * channels + c) * 2);
            pcm[at] = static_cast<uint8_t>(s & 0xFF);
            pcm[at + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
        }
    }
    return pcm;
}

} // namespace

TEST(AacEncoder, CodesOneRawFramePerThousandTwentyFourSamples)
{
    struct Case {
        int32_t channels;
        int32_t samples;
        int32_t inputBytes; // reported input size per frame
    };
    // A frame is 1024 samples of two bytes per channel: 1024 * 2 * 2 = 4096 for stereo and 2048
    // for mono. The reported size stays that of one frame even when a call hands in three.
    for (const Case c : {Case{2, 1024, 4096}, Case{2, 3 * 1024, 4096}, Case{1, 2 * 1024, 2048}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.samples << " samples");
        CAACEncoder encoder;
        const MAudioFormat format{kMCodecAAC, 0, c.channels, 16, 0, 44100, 40000, 0};
        ASSERT_EQ(encoder.SetConfig(kMCodecCfgAudioFormat, &format), kMCodecOk);
        int32_t inputBytes = 0;
        ASSERT_EQ(encoder.GetConfig(kMCodecCfgInputBytes, &inputBytes), kMCodecOk);
        EXPECT_EQ(inputBytes, c.inputBytes);
        const auto pcm = Tone(c.samples, c.channels);
        std::vector<uint8_t> out(16384);
        int32_t written = 0;
        ASSERT_EQ(encoder.Process(pcm.data(), static_cast<int32_t>(pcm.size()), out.data(),
                                  static_cast<int32_t>(out.size()), &written, nullptr),
                  kMCodecOk);
        EXPECT_GT(written, 0);
        // Raw frames: no ADTS sync word in front.
        EXPECT_FALSE(out[0] == 0xFF && (out[1] & 0xF0) == 0xF0);
    }
    CAACEncoder encoder;
    int32_t written = 0;
    uint8_t out[16];
    EXPECT_EQ(encoder.Process(nullptr, 4096, out, 16, &written, nullptr), kMCodecBadArgument);
    const MAudioFormat six{kMCodecAAC, 0, 6, 16, 0, 44100, 40000, 0};
    EXPECT_EQ(encoder.SetConfig(kMCodecCfgAudioFormat, &six), kMCodecBadArgument);
}

TEST(H264Encoder, KeyFramesCarryTheirParameterSetsEveryEighthPicture)
{
    CH264Encoder encoder;
    MVideoFormat format{kMCodecH264, 0, 320, 240, 10, 200000, 0};
    ASSERT_EQ(encoder.SetConfig(kMCodecCfgVideoFormat, &format), kMCodecOk);
    uint8_t sets[256];
    // The parameter sets can't be had before a picture has been coded; the same query succeeds
    // after the loop.
    EXPECT_EQ(encoder.GetConfig(kMCodecCfgParameterSets, sets), kMCodecNotCreated);

    std::vector<uint8_t> picture(320 * 240 * 3 / 2, 128);
    std::vector<uint8_t> out(200000);
    std::vector<int> keys;
    for (int i = 0; i < 20; ++i) {
        for (size_t p = 0; p < 320 * 240; ++p) {
            // A diagonal ramp that shifts by 7 levels per picture, so successive pictures differ.
            // The chroma bytes after the luma plane stay at the neutral 128.
            picture[p] = static_cast<uint8_t>((p % 320 + p / 320 + 7 * i) & 0xFF);
        }
        int32_t written = 0;
        int32_t key = 0;
        ASSERT_EQ(encoder.Process(picture.data(), static_cast<int32_t>(picture.size()), out.data(),
                                  static_cast<int32_t>(out.size()), &written, &key),
                  kMCodecOk);
        ASSERT_GT(written, 4);
        const auto units = SplitAnnexB({out.data(), static_cast<size_t>(written)});
        ASSERT_FALSE(units.empty());
        if (key) {
            keys.push_back(i);
            // The low five bits of a unit's first byte are its type; 7 is a sequence parameter
            // set, which must lead the key frame.
            EXPECT_EQ(units[0][0] & 0x1F, 7) << "picture " << i;
            EXPECT_FALSE(BuildAvcSequenceHeader({out.data(), static_cast<size_t>(written)}).empty());
        }
    }
    // At 10 pictures a second a one-second interval would give keys at 0 and 10, so this list
    // shows the interval is counted in pictures.
    EXPECT_EQ(keys, (std::vector<int>{0, 8, 16}));
    ASSERT_EQ(encoder.GetConfig(kMCodecCfgParameterSets, sets), kMCodecOk);
    EXPECT_GT(sets[0], 8);
}
