// P frames: motion sequences decoded by libavcodec to exactly the encoder's reconstruction in
// every frame, skip coding of a static scene, and vectors that stay inside the search window.
#include "native/codecs/h264enc/h264enc.h"
#include "native/codecs/h264enc/h264enc_internal.h"
#include "native/codecs/h264enc/inter_kernels.h"
#include "native/codecs/platform/mcpu.h"

#include "tests/h264enc/avc_decoder.h"
#include "tests/h264enc/motion_sequences.h"
#include "tests/h264enc/nal_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Encoder {
    H264EncContext* context = nullptr;
    std::vector<uint8_t> out = std::vector<uint8_t>(1 << 20);
    H264EncFrame frame{};

    Encoder(int width, int height, int bitRate, int frameRate, int qp, int idrInterval)
    {
        H264EncParams params{};
        params.width = width;
        params.height = height;
        params.idrInterval = idrInterval;
        params.frameRate = frameRate;
        params.bitRate = bitRate;
        params.initialQp = qp;
        params.layout = H264ENC_LAYOUT_I420;
        context = H264EncCreate(&params);
    }
    ~Encoder() { H264EncDestroy(context); }

    int32_t Encode(const std::vector<uint8_t>& picture)
    {
        frame = {};
        frame.picture = picture.data();
        frame.output = out.data();
        frame.outputCapacity = static_cast<int32_t>(out.size());
        return H264EncEncodeFrame(context, &frame);
    }
};

// Every vector of the last frame lies in its macroblock's search window, widened by the
// sub-pel refinement's reach.
void ExpectVectorsInWindow(const H264EncContext* c, int frame)
{
    for (int my = 0; my < c->mbH; ++my) {
        for (int mx = 0; mx < c->mbW; ++mx) {
            const int xMin = std::max(-112, -16 * mx - 7), xMax = std::min(112, 16 * (c->mbW - mx) - 9);
            const int yMin = std::max(-112, -16 * my - 7), yMax = std::min(112, 16 * (c->mbH - my) - 9);
            for (int q = 0; q < 4; ++q) {
                const int16_t* m = c->motion + 2 * ((2 * my + q / 2) * 2 * c->mbW + 2 * mx + q % 2);
                const bool skip = c->mbTypes[my * c->mbW + mx] == h264enc::kMbPSkip;
                if (skip) {
                    continue; // the skip vector is predicted, not searched
                }
                EXPECT_TRUE(m[0] >= 4 * xMin - 3 && m[0] <= 4 * xMax + 3 && m[1] >= 4 * yMin - 3 &&
                            m[1] <= 4 * yMax + 3)
                    << "frame " << frame << " macroblock (" << mx << ", " << my << ") vector (" << m[0] << ", " << m[1]
                    << ")";
            }
        }
    }
}

struct MotionCase {
    const char* name;
    MotionSpec spec;
    int width, height;
    int bitRate;
    int qp;
    bool checkVector;      // the most frequent inter vector must be the motion itself
    int maxSliceBytes = 0; // 0: the default
};

std::ostream& operator<<(std::ostream& os, const MotionCase& c)
{
    return os << c.name;
}

class MotionRoundTrip : public ::testing::TestWithParam<MotionCase> {};

TEST_P(MotionRoundTrip, EveryFrameDecodesToTheReconstruction)
{
    const MotionCase& tc = GetParam();
    Encoder enc(tc.width, tc.height, tc.bitRate, 15, tc.qp, 30);
    ASSERT_NE(enc.context, nullptr);
    if (tc.maxSliceBytes) {
        int32_t bytes = tc.maxSliceBytes;
        ASSERT_EQ(H264EncSetParam(enc.context, H264ENC_PARAM_MAX_SLICE, &bytes), 0);
    }
    AvcDecoder decoder;
    AvcDecoder::TakeErrors();
    std::vector<uint8_t> recon(tc.width * tc.height * 3 / 2);
    std::map<std::pair<int, int>, int> vectors;
    int interMacroblocks = 0;
    int pMacroblocks = 0;
    for (int f = 0; f < 60; ++f) {
        const std::vector<uint8_t> picture = MakeMotionFrame(tc.spec, tc.width, tc.height, f);
        ASSERT_EQ(enc.Encode(picture), 0);
        ASSERT_EQ(H264EncGetReconstruction(enc.context, recon.data()), 0);
        std::vector<DecodedPicture> decoded;
        ASSERT_TRUE(decoder.Decode(enc.out.data(), enc.frame.outputLength, &decoded)) << AvcDecoder::TakeErrors();
        ASSERT_EQ(decoded.size(), 1u) << "frame " << f;
        ASSERT_TRUE(decoded[0].i420 == recon) << "frame " << f << " differs from the reconstruction";

        const H264EncContext* c = enc.context;
        if (c->sliceType != h264enc::kSliceP) {
            continue;
        }
        ExpectVectorsInWindow(c, f);
        for (int addr = 0; addr < c->nMB; ++addr) {
            ++pMacroblocks;
            const int type = c->mbTypes[addr];
            if (h264enc::IsIntraType(type)) {
                continue;
            }
            ++interMacroblocks;
            const int16_t* m = c->motion + 2 * ((2 * (addr / c->mbW)) * 2 * c->mbW + 2 * (addr % c->mbW));
            ++vectors[{m[0], m[1]}];
        }
    }
    EXPECT_EQ(AvcDecoder::TakeErrors(), "");
    EXPECT_GT(interMacroblocks, pMacroblocks / 2) << "P frames should mostly predict from the reference";
    if (tc.checkVector) {
        auto most = std::max_element(vectors.begin(), vectors.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
        ASSERT_NE(most, vectors.end());
        EXPECT_EQ(most->first.first, static_cast<int>(-4 * tc.spec.dx));
        EXPECT_EQ(most->first.second, static_cast<int>(-4 * tc.spec.dy));
    }
}

// The AVX2 kernels change the speed only: the stream is the same byte for byte without them
// (with them the macroblock writer also takes its BMI1, BMI2 and LZCNT build where the CPU has
// those).
TEST_P(MotionRoundTrip, SameBytesWithoutAvx2)
{
    if (!h264enc::SetAvx2Kernels(true)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    const MotionCase& tc = GetParam();
    auto code = [&tc](bool avx2) {
        h264enc::SetAvx2Kernels(avx2);
        Encoder enc(tc.width, tc.height, tc.bitRate, 15, tc.qp, 30);
        if (tc.maxSliceBytes) {
            int32_t bytes = tc.maxSliceBytes;
            H264EncSetParam(enc.context, H264ENC_PARAM_MAX_SLICE, &bytes);
        }
        std::vector<uint8_t> stream;
        for (int f = 0; f < 30; ++f) {
            enc.Encode(MakeMotionFrame(tc.spec, tc.width, tc.height, f));
            stream.insert(stream.end(), enc.out.begin(), enc.out.begin() + enc.frame.outputLength);
        }
        return stream;
    };
    const std::vector<uint8_t> without = code(false);
    const std::vector<uint8_t> with = code(true);
    EXPECT_FALSE(without.empty());
    EXPECT_TRUE(with == without);
}

const MotionCase kMotionCases[] = {
    {"WholePel96x64", {Motion::WholePel, 2, 1}, 96, 64, 300000, 26, true},
    {"QuarterPel96x64", {Motion::QuarterPel, 0.25, -0.75}, 96, 64, 300000, 26, true},
    {"FastWholePel64x48", {Motion::WholePel, -5, 3}, 64, 48, 300000, 26, true},
    {"Zoom96x64", {Motion::Zoom, 0, 0}, 96, 64, 300000, 26, false},
    {"Noise96x64", {Motion::Noisy, 1.5, 0.5}, 96, 64, 300000, 26, false},
    {"NoiseLowRate64x48", {Motion::Noisy, 0.75, 0.25}, 64, 48, 40000, 40, false},
    // Slices that end inside rows: predictors and skip runs restart with every slice.
    {"NoiseSmallSlices96x64", {Motion::Noisy, 1.25, -0.5}, 96, 64, 600000, 20, false, 256},
    // Sizes not a multiple of 16: vectors reach into the padded border.
    {"QuarterPelCropped90x60", {Motion::QuarterPel, -0.75, 0.5}, 90, 60, 300000, 26, false},
};

INSTANTIATE_TEST_SUITE_P(Sequences, MotionRoundTrip, ::testing::ValuesIn(kMotionCases),
                         [](const ::testing::TestParamInfo<MotionCase>& info) { return std::string(info.param.name); });

// A skip vector carried along a row to the picture's edge may reach past the reference's
// margins; its prediction is still the decoder's, every position held to the picture: here the
// last macroblock's skip vector reaches 40 pixels right (beyond the 32-pixel margin), so each row
// of its prediction repeats the reference's last column.
TEST(MotionCompensation, AVectorPastTheMarginsReadsThePictureAsADecoderDoes)
{
    constexpr int kWidth = 64, kHeight = 48, kVectorX = 4 * 40;
    Encoder enc(kWidth, kHeight, 300000, 15, 26, 30);
    ASSERT_NE(enc.context, nullptr);
    ASSERT_EQ(enc.Encode(MakeMotionFrame({Motion::WholePel, 0, 0}, kWidth, kHeight, 0)), 0);
    H264EncContext* c = enc.context;
    const h264enc::Picture& ref = c->pictures[1 - c->current];
    h264enc::ExtendBorders(c, ref);
    for (int block = 0; block < 4 * c->nMB; ++block) {
        c->motion[2 * block] = kVectorX;
        c->motion[2 * block + 1] = 0;
    }
    h264enc::Macroblock& mb = c->mb;
    mb.x = c->mbW - 1;
    mb.y = c->mbH - 1;
    mb.addr = mb.y * c->mbW + mb.x;
    const uint32_t sides = h264enc::kNbLeft | h264enc::kNbTop | h264enc::kNbTopLeft;
    mb.nb = sides | sides << h264enc::kNbInterShift;
    h264enc::SkipPMacroblock(c);

    const int lastX = c->w16 - 1;
    for (int y = 0; y < 16; ++y) {
        const uint8_t edge = ref.y[(mb.y * 16 + y) * c->stride + lastX];
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(mb.rec[h264enc::kRecOrigin + y * h264enc::kRecStride + x], edge) << x << "," << y;
        }
    }
    for (int comp = 0; comp < 2; ++comp) {
        const uint8_t* plane = comp ? ref.v : ref.u;
        for (int y = 0; y < 8; ++y) {
            const uint8_t edge = plane[(mb.y * 8 + y) * c->strideC + lastX / 2];
            for (int x = 0; x < 8; ++x) {
                ASSERT_EQ(mb.recC[comp][h264enc::kRecOriginC + y * h264enc::kRecStrideC + x], edge)
                    << "chroma " << comp << " " << x << "," << y;
            }
        }
    }
}

// A static scene, textured or flat (where intra 16x16 prediction is exact too), codes its P
// frames as all-skip.
class StaticScene : public ::testing::TestWithParam<bool> {};

TEST_P(StaticScene, PFramesAreAllSkip)
{
    constexpr int kWidth = 96, kHeight = 64;
    Encoder enc(kWidth, kHeight, 300000, 15, 26, 30);
    ASSERT_NE(enc.context, nullptr);
    std::vector<uint8_t> picture = MakeMotionFrame({Motion::Static, 0, 0}, kWidth, kHeight, 0);
    if (GetParam()) {
        std::fill(picture.begin(), picture.begin() + kWidth * kHeight, 90);
        std::fill(picture.begin() + kWidth * kHeight, picture.end(), 140);
    }
    AvcDecoder decoder;
    std::vector<uint8_t> recon(kWidth * kHeight * 3 / 2);
    for (int f = 0; f < 10; ++f) {
        ASSERT_EQ(enc.Encode(picture), 0);
        ASSERT_EQ(H264EncGetReconstruction(enc.context, recon.data()), 0);
        std::vector<DecodedPicture> decoded;
        ASSERT_TRUE(decoder.Decode(enc.out.data(), enc.frame.outputLength, &decoded));
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_TRUE(decoded[0].i420 == recon) << "frame " << f;
        if (f < 3) {
            continue; // the first P frames may still mend what the I frame quantised away
        }
        const H264EncContext* c = enc.context;
        for (int addr = 0; addr < c->nMB; ++addr) {
            EXPECT_EQ(c->mbTypes[addr], h264enc::kMbPSkip) << "frame " << f << " macroblock " << addr;
        }
        // One slice: header, a single mb_skip_run of every macroblock, the trailing bits.
        const std::vector<NalUnit> units = SplitAnnexB(enc.out.data(), enc.frame.outputLength);
        ASSERT_EQ(units.size(), 1u);
        EXPECT_LE(RbspSize(units[0]), 8u) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, StaticScene, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "Flat" : "Textured");
});

} // namespace

namespace {

// The rate control's easy picture: flat grey luma, neutral chroma (I420).
std::vector<uint8_t> FlatPicture(int width, int height)
{
    std::vector<uint8_t> picture(width * height * 3 / 2, 128);
    std::fill(picture.begin(), picture.begin() + width * height, 100);
    return picture;
}

// Its impossible one: every byte from a linear congruential sequence that goes on from *state.
void FillNoise(std::vector<uint8_t>* picture, uint32_t* state)
{
    for (uint8_t& v : *picture) {
        *state = *state * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(*state >> 24);
    }
}

// The frame just coded decodes (libavcodec) to one picture, the encoder's reconstruction.
void ExpectDecodedAs(AvcDecoder* decoder, const Encoder& enc, const std::vector<uint8_t>& recon, int f)
{
    std::vector<DecodedPicture> decoded;
    ASSERT_TRUE(decoder->Decode(enc.out.data(), enc.frame.outputLength, &decoded)) << AvcDecoder::TakeErrors();
    ASSERT_EQ(decoded.size(), 1u) << "frame " << f;
    EXPECT_TRUE(decoded[0].i420 == recon) << "frame " << f;
}

// Rate control: a 20 s sequence at 300 kbit/s and 15 frames/s of moving texture under noise
// ends within 3 % of the target, with every QP inside the rate control's bounds.
TEST(RateControl, HoldsTheTargetRate)
{
    constexpr int kWidth = 176, kHeight = 144, kFrames = 300, kRate = 300000, kFps = 15;
    for (int initialQp : {20, 44}) {
        Encoder enc(kWidth, kHeight, kRate, kFps, initialQp, 30);
        ASSERT_NE(enc.context, nullptr);
        int64_t bytes = 0;
        for (int f = 0; f < kFrames; ++f) {
            const std::vector<uint8_t> picture = MakeMotionFrame({Motion::Noisy, 1.25, 0.5}, kWidth, kHeight, f);
            ASSERT_EQ(enc.Encode(picture), 0);
            bytes += enc.frame.outputLength;
            const H264EncContext* c = enc.context;
            for (int addr = 0; addr < c->nMB; ++addr) {
                ASSERT_GE(c->mbQps[addr], 18) << "frame " << f;
                ASSERT_LE(c->mbQps[addr], 44) << "frame " << f;
            }
            if (f == 0) {
                // The first frame starts from half the initial QP's q2: three QPs lower.
                EXPECT_EQ(c->rc->frameQp, std::max(18, initialQp - 3));
            }
        }
        const double rate = bytes * 8.0 * kFps / kFrames;
        EXPECT_NEAR(rate, kRate, 0.03 * kRate) << "initial QP " << initialQp;
    }
}

// A frame that would overflow the buffer is replaced by one all-skip P slice that repeats the
// reference; when it was an IDR frame, the next frame is IDR instead.
TEST(RateControl, OverflowDropsTheFrameAndTheNextIsIdr)
{
    constexpr int kWidth = 176, kHeight = 144;
    Encoder enc(kWidth, kHeight, 100000, 10, 30, 30);
    ASSERT_NE(enc.context, nullptr);
    int32_t window = 200; // a 19500-bit buffer: one frame of noise cannot fit
    ASSERT_EQ(H264EncSetParam(enc.context, H264ENC_PARAM_RC_WINDOW, &window), 0);
    ASSERT_EQ(enc.context->rc->bufferSize, (100000 >> 8) * (200 >> 2));
    // The largest rate and window: the buffer size stays a positive 32-bit value.
    {
        Encoder big(kWidth, kHeight, INT32_MAX, 10, 30, 30);
        int32_t longest = 2000;
        ASSERT_EQ(H264EncSetParam(big.context, H264ENC_PARAM_RC_WINDOW, &longest), 0);
        EXPECT_EQ(big.context->rc->bufferSize, INT32_MAX - 8);
        int32_t rate = 1000000;
        ASSERT_EQ(H264EncSetParam(big.context, H264ENC_PARAM_BITRATE, &rate), 0);
        EXPECT_EQ(big.context->rc->bufferSize, (1000000 >> 8) * (2000 >> 2));
    }

    const std::vector<uint8_t> flat = FlatPicture(kWidth, kHeight);
    std::vector<uint8_t> noise(flat.size());
    uint32_t x = 12345;
    FillNoise(&noise, &x);

    AvcDecoder decoder;
    AvcDecoder::TakeErrors();
    std::vector<uint8_t> recon(flat.size());
    std::vector<uint8_t> previous;
    for (int f = 0; f < 11; ++f) {
        // Frame 5: a forced IDR frame; frame 9: an IDR frame with parameter sets (a frame-rate
        // change), whose SPS and PPS must then come with frame 10.
        const bool overflow = f == 5 || f == 9;
        if (f == 5) {
            int32_t unused = 0;
            ASSERT_EQ(H264EncSetParam(enc.context, H264ENC_PARAM_FORCE_IDR, &unused), 0);
        } else if (f == 9) {
            int32_t fps = 10;
            ASSERT_EQ(H264EncSetParam(enc.context, H264ENC_PARAM_FPS, &fps), 0);
        }
        ASSERT_EQ(enc.Encode(overflow ? noise : flat), 0);
        ASSERT_EQ(H264EncGetReconstruction(enc.context, recon.data()), 0);
        const std::vector<NalUnit> units = SplitAnnexB(enc.out.data(), enc.frame.outputLength);
        if (overflow) {
            EXPECT_EQ(enc.frame.idrFlag, 0);
            ASSERT_EQ(enc.frame.nalCount, 1);
            EXPECT_EQ(units[0].type, 1);
            EXPECT_EQ(units[0].refIdc, 2);
            EXPECT_EQ(recon, previous) << "the dropped frame must leave the reference alone";
        } else {
            EXPECT_EQ(enc.frame.idrFlag, f == 0 || f == 6 || f == 10 ? 1 : 0) << "frame " << f;
        }
        if (f == 10) {
            ASSERT_GE(units.size(), 3u);
            EXPECT_EQ(units[0].type, 7);
            EXPECT_EQ(units[1].type, 8);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectDecodedAs(&decoder, enc, recon, f));
        previous = recon;
    }
    EXPECT_EQ(AvcDecoder::TakeErrors(), "");
}

// The pacing cases' encoder: 176x144 at 100 kbit/s and 10 frames/s with a 200 ms window (a
// 19500-bit buffer: one frame of noise cannot fit); their flat picture and a noise picture.
struct SmallBuffer {
    static constexpr int kWidth = 176, kHeight = 144;
    Encoder enc{kWidth, kHeight, 100000, 10, 30, 30};
    const std::vector<uint8_t> flat = FlatPicture(kWidth, kHeight);
    std::vector<uint8_t> noise = std::vector<uint8_t>(flat.size());
    uint32_t seed = 12345;

    // The encoder was made and took the window.
    bool Ready()
    {
        int32_t window = 200;
        return enc.context && H264EncSetParam(enc.context, H264ENC_PARAM_RC_WINDOW, &window) == 0;
    }
};

// Codes the small buffer's flat picture but for frame 3, `cut`, every frame decoded (libavcodec)
// to the encoder's reconstruction; atCut(context, frame, reconstruction, the one before) checks
// the coding of the cut.
template <typename Check>
void CodeACut(SmallBuffer* s, const std::vector<uint8_t>& cut, Check atCut)
{
    Encoder& enc = s->enc;
    AvcDecoder decoder;
    AvcDecoder::TakeErrors();
    std::vector<uint8_t> recon(s->flat.size());
    std::vector<uint8_t> previous;
    for (int f = 0; f < 5; ++f) {
        ASSERT_EQ(enc.Encode(f == 3 ? cut : s->flat), 0);
        ASSERT_EQ(H264EncGetReconstruction(enc.context, recon.data()), 0);
        if (f == 3) {
            atCut(enc.context, enc.frame, recon, previous);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectDecodedAs(&decoder, enc, recon, f));
        previous = recon;
    }
    EXPECT_EQ(AvcDecoder::TakeErrors(), "");
}

// A frame that would overflow the buffer at the model's QP, but fits at the highest QP, is coded
// again there and kept: a sharp cut to a textured picture, after flat ones, in a 19500-bit buffer.
TEST(RateControl, AFrameThatWouldOverflowIsCodedAgainAtTheHighestQp)
{
    SmallBuffer s;
    ASSERT_TRUE(s.Ready());
    constexpr int kWidth = SmallBuffer::kWidth, kHeight = SmallBuffer::kHeight;
    // Squares of 8 that hold at any QP, under noise that costs more than the buffer holds below
    // the highest QP.
    std::vector<uint8_t> textured = s.flat;
    uint32_t x = 12345;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        x = x * 1664525u + 1013904223u;
        const int square = ((i % kWidth) / 8 + (i / kWidth) / 8) & 1 ? 60 : 180;
        textured[i] = static_cast<uint8_t>(square + static_cast<int>((x >> 24) % 49) - 24);
    }
    CodeACut(&s, textured,
             [](const H264EncContext* c, const H264EncFrame& frame, const std::vector<uint8_t>& recon,
                const std::vector<uint8_t>& previous) {
                 EXPECT_GT(frame.outputLength, 16) << "dropped";
                 EXPECT_NE(recon, previous);
                 for (int addr = 0; addr < c->nMB; ++addr) {
                     ASSERT_EQ(c->mbQps[addr], 50) << "macroblock " << addr;
                 }
                 EXPECT_LE(c->rc->fullness, c->rc->bufferSize);
             });
}

// A frame whose bits gather in its first rows is not given up early when the rows left, brought
// to the highest QP they may take, would still let it fit: a cut to a picture with a textured
// top row over flat ones is kept at the model's QP, although its first row alone, spread over
// the frame at its rate, would overflow the buffer.
TEST(RateControl, AFrameWithATexturedTopThatFitsIsNotCodedAgain)
{
    SmallBuffer s;
    ASSERT_TRUE(s.Ready());
    std::vector<uint8_t> topTextured = s.flat;
    uint32_t x = 777;
    for (int i = 0; i < SmallBuffer::kWidth * 16; ++i) {
        x = x * 1664525u + 1013904223u;
        topTextured[i] = static_cast<uint8_t>(84 + (x >> 24) % 32);
    }
    CodeACut(&s, topTextured,
             [](const H264EncContext* c, const H264EncFrame& frame, const std::vector<uint8_t>&,
                const std::vector<uint8_t>&) {
                 EXPECT_GT(frame.outputLength, 16) << "dropped";
                 EXPECT_LT(c->mbQps[0], 44) << "coded again at the highest QP";
             });
}

// A P frame that would overflow the buffer even at the highest QP is coded a third time with its
// macroblocks paced against what the buffer can take: the ones past their share are skipped
// (they repeat the reference), the others bring the new picture, and the frame is kept.
TEST(RateControl, APFrameThatOverflowsAtTheHighestQpKeepsWhatFitsAndSkipsTheRest)
{
    SmallBuffer s;
    ASSERT_TRUE(s.Ready());
    constexpr int kWidth = SmallBuffer::kWidth, kHeight = SmallBuffer::kHeight;
    Encoder& enc = s.enc;
    const std::vector<uint8_t>& flat = s.flat;
    std::vector<uint8_t>& noise = s.noise;
    FillNoise(&noise, &s.seed);

    AvcDecoder decoder;
    AvcDecoder::TakeErrors();
    std::vector<uint8_t> recon(flat.size());
    std::vector<uint8_t> previous;
    for (int f = 0; f < 4; ++f) {
        const bool overflow = f == 2;
        ASSERT_EQ(enc.Encode(overflow ? noise : flat), 0);
        ASSERT_EQ(H264EncGetReconstruction(enc.context, recon.data()), 0);
        if (overflow) {
            EXPECT_EQ(enc.frame.idrFlag, 0);
            EXPECT_LE(enc.context->rc->fullness, enc.context->rc->bufferSize);
            // Macroblocks whose luma still equals the reference's were skipped; the pacing
            // spreads the coded ones over the picture, down to its last row.
            std::vector<int> codedPerRow(kHeight / 16, 0);
            for (int my = 0; my < kHeight / 16; ++my) {
                for (int mx = 0; mx < kWidth / 16; ++mx) {
                    bool same = true;
                    for (int row = 0; row < 16 && same; ++row) {
                        const int at = (my * 16 + row) * kWidth + mx * 16;
                        same = std::equal(recon.begin() + at, recon.begin() + at + 16, previous.begin() + at);
                    }
                    codedPerRow[my] += same ? 0 : 1;
                }
            }
            int coded = 0;
            for (int n : codedPerRow) {
                coded += n;
            }
            EXPECT_GT(coded, 0) << "all skipped";
            EXPECT_LT(coded, (kWidth / 16) * (kHeight / 16)) << "nothing skipped";
            EXPECT_GT(codedPerRow.front(), 0);
            EXPECT_GT(codedPerRow.back(), 0) << "the budget ran out before the last row";
        }
        ASSERT_NO_FATAL_FAILURE(ExpectDecodedAs(&decoder, enc, recon, f));
        previous = recon;
    }
    EXPECT_EQ(AvcDecoder::TakeErrors(), "");
}

// Hard content paces every P frame from the start (no coding at the model's QP and at the
// highest QP first); once the buffer has drained after it, easy frames fit whole again and go
// back to the model's QP.
TEST(RateControl, PacingStartsAtOnceAfterAPacedFrameAndEndsWithTheHardContent)
{
    constexpr int kNoisy = 4, kFrames = 12;
    SmallBuffer s;
    ASSERT_TRUE(s.Ready());
    Encoder& enc = s.enc;
    const std::vector<uint8_t>& flat = s.flat;
    std::vector<uint8_t>& noise = s.noise;
    AvcDecoder decoder;
    AvcDecoder::TakeErrors();
    std::vector<uint8_t> recon(flat.size());
    int lastQp = 0;
    bool fitWhole = false;
    for (int f = 0; f < kFrames; ++f) {
        const bool noisy = f >= 2 && f < 2 + kNoisy;
        if (noisy) {
            FillNoise(&noise, &s.seed);
        }
        ASSERT_EQ(enc.Encode(noisy ? noise : flat), 0);
        const H264EncContext* c = enc.context;
        EXPECT_LE(c->rc->fullness, c->rc->bufferSize);
        if (noisy) {
            EXPECT_GT(enc.frame.outputLength, 16) << "frame " << f << " dropped";
            EXPECT_TRUE(c->rc->lastPPaced) << "frame " << f;
            EXPECT_GT(c->pacedSkips, 0) << "frame " << f;
        } else if (f > 2) {
            fitWhole = fitWhole || !c->rc->lastPPaced;
            EXPECT_EQ(c->rc->lastPPaced, !fitWhole) << "frame " << f << ": paced again after a frame fit whole";
        }
        lastQp = *std::max_element(c->mbQps, c->mbQps + c->nMB);
        ASSERT_EQ(H264EncGetReconstruction(enc.context, recon.data()), 0);
        ASSERT_NO_FATAL_FAILURE(ExpectDecodedAs(&decoder, enc, recon, f));
    }
    EXPECT_TRUE(fitWhole) << "still paced after the hard content";
    EXPECT_LT(lastQp, 44) << "still at the highest QP after the hard content";
    EXPECT_EQ(AvcDecoder::TakeErrors(), "");
}

// Content that needs the highest QP (fresh noise every frame) still gets every periodic IDR
// frame: the P frames before one leave the buffer room for it, skipping more of themselves.
TEST(RateControl, PFramesOfHardContentLeaveRoomForThePeriodicIdrFrame)
{
    constexpr int kWidth = 176, kHeight = 144, kInterval = 8, kFrames = 4 * kInterval;
    Encoder enc(kWidth, kHeight, 100000, 10, 30, kInterval);
    ASSERT_NE(enc.context, nullptr);
    int32_t window = 800; // 78000 bits: two or three noise frames at the highest QP
    ASSERT_EQ(H264EncSetParam(enc.context, H264ENC_PARAM_RC_WINDOW, &window), 0);
    std::vector<uint8_t> noise(kWidth * kHeight * 3 / 2);
    uint32_t x = 12345;
    AvcDecoder decoder;
    AvcDecoder::TakeErrors();
    std::vector<int> idrFrames;
    for (int f = 0; f < kFrames; ++f) {
        FillNoise(&noise, &x);
        ASSERT_EQ(enc.Encode(noise), 0);
        EXPECT_GT(enc.frame.outputLength, 16) << "frame " << f << " dropped";
        EXPECT_LE(enc.context->rc->fullness, enc.context->rc->bufferSize);
        if (enc.frame.idrFlag) {
            idrFrames.push_back(f);
        }
        std::vector<DecodedPicture> decoded;
        ASSERT_TRUE(decoder.Decode(enc.out.data(), enc.frame.outputLength, &decoded)) << AvcDecoder::TakeErrors();
        ASSERT_EQ(decoded.size(), 1u) << "frame " << f;
    }
    EXPECT_EQ(idrFrames, (std::vector<int>{0, kInterval, 2 * kInterval, 3 * kInterval})) << "IDR frames";
    EXPECT_EQ(AvcDecoder::TakeErrors(), "");
}

// A periodic IDR frame that was dropped is not tried again at every next frame while the buffer
// could not take it: the frames go on as P frames, and the IDR frame comes by twice the interval.
// One that was asked for is tried again at once (above).
TEST(RateControl, ADroppedPeriodicIdrFrameWaitsWhileTheBufferCannotTakeOne)
{
    constexpr int kWidth = 176, kHeight = 144, kInterval = 8;
    Encoder enc(kWidth, kHeight, 100000, 10, 30, kInterval);
    ASSERT_NE(enc.context, nullptr);
    int32_t window = 200;
    ASSERT_EQ(H264EncSetParam(enc.context, H264ENC_PARAM_RC_WINDOW, &window), 0);
    const std::vector<uint8_t> flat = FlatPicture(kWidth, kHeight);
    std::vector<uint8_t> noise(flat.size());
    uint32_t x = 12345;
    FillNoise(&noise, &x);

    AvcDecoder decoder;
    AvcDecoder::TakeErrors();
    std::vector<int> idrFrames;
    for (int f = 0; f < 3 * kInterval; ++f) {
        // Frame 8, the first periodic IDR frame, cannot fit even at the highest QP.
        ASSERT_EQ(enc.Encode(f == kInterval ? noise : flat), 0);
        if (f == kInterval) {
            ASSERT_EQ(enc.frame.nalCount, 1) << "not dropped";
            EXPECT_LE(enc.frame.outputLength, 16);
        }
        if (enc.frame.idrFlag) {
            idrFrames.push_back(f);
        }
        std::vector<DecodedPicture> decoded;
        ASSERT_TRUE(decoder.Decode(enc.out.data(), enc.frame.outputLength, &decoded)) << AvcDecoder::TakeErrors();
        ASSERT_EQ(decoded.size(), 1u) << "frame " << f;
    }
    EXPECT_EQ(idrFrames, (std::vector<int>{0, 2 * kInterval})) << "IDR frames";
    EXPECT_EQ(AvcDecoder::TakeErrors(), "");
}

} // namespace

#ifdef __SSE2__
namespace {

// The SSE2 (and, where the CPU has it, AVX2) kernels of the search and of chroma compensation
// against their C forms, on random pixels including the extremes that saturate 2 x source -
// reference.
TEST(InterKernels, Sse2FormsMatchTheCForms)
{
    const bool avx2 = MCpuHas(kMCpuAvx2);
    constexpr int kStride = 48;
    std::vector<uint8_t> src(16 * 16), ref(kStride * 20), d(16 * 16);
    uint32_t x = 99;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        const int v = static_cast<int>(x >> 24);
        return static_cast<uint8_t>(v < 16 ? 0 : (v > 240 ? 255 : v));
    };
    for (int trial = 0; trial < 200; ++trial) {
        for (uint8_t& v : src)
            v = next();
        for (uint8_t& v : ref)
            v = next();
        const uint8_t* r = ref.data() + 2 * kStride + 3; // unaligned on purpose

        int a[4], b[4];
        h264enc::CheckerQuadrantsC(src.data(), r, kStride, a);
        h264enc::CheckerQuadrantsSse2(src.data(), r, kStride, b);
        ASSERT_TRUE(std::equal(a, a + 4, b)) << "trial " << trial;
        // Stride 0: one row as the prediction of every row (the intra 16x16 costs).
        h264enc::CheckerQuadrantsC(src.data(), r, 0, a);
        h264enc::CheckerQuadrantsSse2(src.data(), r, 0, b);
        ASSERT_TRUE(std::equal(a, a + 4, b)) << "trial " << trial;
        ASSERT_EQ(h264enc::ActivityC(src.data()), h264enc::ActivitySse2(src.data()));
        if (avx2) {
            h264enc::CheckerQuadrantsC(src.data(), r, kStride, a);
            h264enc::CheckerQuadrantsAvx2(src.data(), r, kStride, b);
            ASSERT_TRUE(std::equal(a, a + 4, b)) << "trial " << trial;
            h264enc::CheckerQuadrantsC(src.data(), r, 0, a);
            h264enc::CheckerQuadrantsAvx2(src.data(), r, 0, b);
            ASSERT_TRUE(std::equal(a, a + 4, b)) << "trial " << trial;
            ASSERT_EQ(h264enc::ActivityC(src.data()), h264enc::ActivityAvx2(src.data()));
        }

        for (int w : {8, 16}) {
            for (int h : {4, 6, 8, 16}) { // 4 and 6: steps of two or four rows the height does not divide
                std::vector<uint8_t> dc(16 * 16), ds(16 * 16);
                ASSERT_EQ(h264enc::DoubledDifferenceC(src.data(), r, kStride, w, h, dc.data()),
                          h264enc::DoubledDifferenceSse2(src.data(), r, kStride, w, h, ds.data()));
                ASSERT_EQ(dc, ds);
                ASSERT_EQ(h264enc::HalfSadC(dc.data(), w, h, r, r + kStride + 1, kStride),
                          h264enc::HalfSadSse2(dc.data(), w, h, r, r + kStride + 1, kStride));
                // One source twice (the half-pel positions), which skips the average.
                ASSERT_EQ(h264enc::HalfSadC(dc.data(), w, h, r + 1, r + 1, kStride),
                          h264enc::HalfSadSse2(dc.data(), w, h, r + 1, r + 1, kStride));
                if (avx2 && w == 16) {
                    ASSERT_EQ(h264enc::HalfSadC(dc.data(), w, h, r, r + kStride + 1, kStride),
                              h264enc::HalfSad16Avx2(dc.data(), h, r, r + kStride + 1, kStride));
                    ASSERT_EQ(h264enc::HalfSadC(dc.data(), w, h, r + 1, r + kStride, kStride),
                              h264enc::HalfSad16Avx2(dc.data(), h, r + 1, r + kStride, kStride));
                    ASSERT_EQ(h264enc::HalfSadC(dc.data(), w, h, r + 1, r + 1, kStride),
                              h264enc::HalfSad16Avx2(dc.data(), h, r + 1, r + 1, kStride));
                }
                if (avx2) {
                    std::vector<uint8_t> da(16 * 16);
                    ASSERT_EQ(h264enc::DoubledDifferenceC(src.data(), r, kStride, w, h, dc.data()),
                              h264enc::DoubledDifferenceAvx2(src.data(), r, kStride, w, h, da.data()));
                    ASSERT_EQ(dc, da);
                }
            }
        }
        const int dx = trial % 8, dy = (trial / 8) % 8;
        for (int w : {4, 8}) {
            uint8_t pc[8 * kStride] = {}, ps[8 * kStride] = {};
            h264enc::InterpolateChromaC(r, kStride, dx, dy, w, w, pc, kStride);
            h264enc::InterpolateChromaSse2(r, kStride, dx, dy, w, w, ps, kStride);
            ASSERT_TRUE(std::equal(pc, pc + sizeof pc, ps)) << "phase " << dx << ", " << dy << " width " << w;
            if (avx2) {
                uint8_t pa[8 * kStride] = {};
                h264enc::InterpolateChromaAvx2(r, kStride, dx, dy, w, w, pa, kStride);
                ASSERT_TRUE(std::equal(pc, pc + sizeof pc, pa)) << "AVX2, phase " << dx << ", " << dy << " width " << w;
            }
        }
    }
}

// Chroma compensation where the weighted sums are largest: every phase on a reference of 255s
// next to one of 0s and 255s in a checkerboard (AVX2 against the C form).
TEST(InterKernels, ChromaInterpolationAvx2AtTheLargestSums)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    constexpr int kStride = 32;
    for (const bool checker : {false, true}) {
        std::vector<uint8_t> ref(kStride * 12);
        for (int i = 0; i < static_cast<int>(ref.size()); ++i) {
            ref[i] = checker && ((i % kStride + i / kStride) & 1) ? 0 : 255;
        }
        for (int phase = 0; phase < 64; ++phase) {
            for (int w : {4, 8}) {
                uint8_t pc[8 * kStride] = {}, pa[8 * kStride] = {};
                h264enc::InterpolateChromaC(ref.data(), kStride, phase & 7, phase >> 3, w, w, pc, kStride);
                h264enc::InterpolateChromaAvx2(ref.data(), kStride, phase & 7, phase >> 3, w, w, pa, kStride);
                ASSERT_TRUE(std::equal(pc, pc + sizeof pc, pa)) << "phase " << phase << " width " << w;
            }
        }
    }
}

// The refinement's doubled difference 2 s - r, held to 0..255, for every pair of bytes: the
// block holds every source value, the reference one value at a time.
TEST(InterKernels, DoubledDifferenceEveryBytePair)
{
    const bool avx2 = MCpuHas(kMCpuAvx2);
    std::vector<uint8_t> src(16 * 16), ref(16 * 16);
    for (int i = 0; i < 256; ++i) {
        src[i] = static_cast<uint8_t>(i);
    }
    for (int r = 0; r < 256; ++r) {
        std::fill(ref.begin(), ref.end(), static_cast<uint8_t>(r));
        for (int w : {8, 16}) {
            std::vector<uint8_t> dc(16 * 16), ds(16 * 16), da(16 * 16);
            const int sad = h264enc::DoubledDifferenceC(src.data(), ref.data(), 16, w, 16, dc.data());
            ASSERT_EQ(sad, h264enc::DoubledDifferenceSse2(src.data(), ref.data(), 16, w, 16, ds.data()));
            ASSERT_EQ(dc, ds) << "reference " << r << " width " << w;
            if (avx2) {
                ASSERT_EQ(sad, h264enc::DoubledDifferenceAvx2(src.data(), ref.data(), 16, w, 16, da.data()));
                ASSERT_EQ(dc, da) << "AVX2, reference " << r << " width " << w;
            }
        }
    }
}

// Luma compensation at every quarter-pel phase and both block sizes, on pixels that include
// the extremes the six-tap filter clips (SSE2, and AVX2 where the CPU has it: a row at a time at
// 16 wide, two rows at a time at 8 wide).
TEST(InterKernels, LumaInterpolationSse2MatchesC)
{
    const bool avx2 = MCpuHas(kMCpuAvx2);
    constexpr int kStride = 64;
    std::vector<uint8_t> ref(kStride * 40);
    uint32_t x = 7;
    for (int trial = 0; trial < 100; ++trial) {
        for (uint8_t& v : ref) {
            x = x * 1664525u + 1013904223u;
            const int r = static_cast<int>(x >> 24);
            v = static_cast<uint8_t>(trial % 4 == 0 ? (r < 128 ? 0 : 255) : r);
        }
        const uint8_t* r = ref.data() + 8 * kStride + 8 + trial % 5; // room for the taps
        for (int phase = 0; phase < 16; ++phase) {
            for (int w : {8, 16}) {
                uint8_t pc[16 * kStride] = {}, ps[16 * kStride] = {};
                h264enc::InterpolateLumaC(r, kStride, phase & 3, phase >> 2, w, w, pc, kStride);
                h264enc::InterpolateLumaSse2(r, kStride, phase & 3, phase >> 2, w, w, ps, kStride);
                ASSERT_TRUE(std::equal(pc, pc + sizeof pc, ps))
                    << "trial " << trial << " phase " << phase << " width " << w;
                if (avx2) {
                    uint8_t pa[16 * kStride] = {};
                    h264enc::InterpolateLumaAvx2(r, kStride, phase & 3, phase >> 2, w, w, pa, kStride);
                    ASSERT_TRUE(std::equal(pc, pc + sizeof pc, pa))
                        << "AVX2, trial " << trial << " phase " << phase << " width " << w;
                }
            }
        }
    }
}

// The partition's choice among the visits: every quadrant mask, predictors far off and near,
// ties (equal costs, where the first visit must win), the largest lambda and no visits.
TEST(InterKernels, CheapestVisitSse2MatchesC)
{
    const bool avx2 = MCpuHas(kMCpuAvx2);
    auto table = std::make_unique<h264enc::VisitTable>();
    uint32_t x = 5;
    auto next = [&x](int range) {
        x = x * 1664525u + 1013904223u;
        return static_cast<int>((x >> 8) % static_cast<uint32_t>(range));
    };
    for (int trial = 0; trial < 3000; ++trial) {
        const int count = trial % 7 == 0 ? next(5) : 1 + next(h264enc::kMaxVisits);
        const int spread = trial % 3 == 0 ? 4 : 128; // small spreads give ties
        for (int i = 0; i < count; ++i) {
            table->x[i] = next(2 * spread + 1) - spread;
            table->y[i] = next(2 * spread + 1) - spread;
            for (int q = 0; q < 4; ++q) {
                table->quad[q][i] = trial % 3 == 0 ? 2 * next(4) : 2 * next(8000);
            }
        }
        const int px = next(4096) - 2048, py = next(4096) - 2048;
        const int lambda = trial % 11 == 0 ? 255 : 1 + next(40);
        const int mask = 1 + next(15);
        int costC = 0, costSse2 = 0;
        const int indexC = h264enc::CheapestVisitC(*table, count, mask, px, py, lambda, &costC);
        const int indexSse2 = h264enc::CheapestVisitSse2(*table, count, mask, px, py, lambda, &costSse2);
        ASSERT_EQ(indexC, indexSse2) << "trial " << trial;
        ASSERT_EQ(costC, costSse2) << "trial " << trial;
        if (avx2) {
            int costAvx2 = 0;
            ASSERT_EQ(indexC, h264enc::CheapestVisitAvx2(*table, count, mask, px, py, lambda, &costAvx2))
                << "trial " << trial;
            ASSERT_EQ(costC, costAvx2) << "trial " << trial;
        }
    }
}

// The refinement's half-pel SADs two at a time: random blocks and references, all-0 and
// all-255 ones (the largest SAD and the rounding of the average), 16 and 8 rows, the two
// candidates overlapping or not, and each candidate one source twice (the half-pel positions).
TEST(InterKernels, HalfSadPairAvx2MatchesC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    constexpr int kStride = 48;
    std::vector<uint8_t> d(16 * 16), ref(kStride * 40);
    uint32_t x = 3;
    auto next = [&x]() {
        x = x * 1664525u + 1013904223u;
        return static_cast<uint8_t>(x >> 24);
    };
    for (int trial = 0; trial < 600; ++trial) {
        const int kind = trial % 4; // 0 random, 1 block 255 against 0, 2 block 0 against 255, 3 odd sums
        for (uint8_t& v : d) {
            v = kind == 0 ? next() : (kind == 1 ? 255 : (kind == 2 ? 0 : static_cast<uint8_t>(next() | 1)));
        }
        for (uint8_t& v : ref) {
            v = kind == 0 || kind == 3 ? next() : (kind == 1 ? 0 : 255);
        }
        const int h = trial % 2 ? 8 : 16;
        const uint8_t* a[2] = {ref.data() + (trial % 5) * kStride + trial % 7, ref.data() + (trial % 3) * kStride + 20};
        const uint8_t* b[2] = {a[0] + (trial % 3 == 0 ? 0 : 1), a[1] + kStride};
        const bool twice = (trial / 4) % 3 == 0;
        const uint8_t* const* second = twice ? a : b;
        int sadC[2], sadAvx2[2];
        h264enc::HalfSadPairC(d.data(), 16, h, a, second, kStride, sadC);
        h264enc::HalfSadPairAvx2(d.data(), h, a, second, kStride, sadAvx2);
        ASSERT_EQ(sadC[0], sadAvx2[0]) << "trial " << trial;
        ASSERT_EQ(sadC[1], sadAvx2[1]) << "trial " << trial;
    }
}

// The partitionings' floors over the visits: every count (past it the table holds garbage, here
// the largest values, whose sums would wrap), quadrant SADs from zero to the largest a
// checkerboard 8x8 can give, and equal ones.
TEST(InterKernels, QuadrantFloorsAvx2MatchesC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    auto table = std::make_unique<h264enc::VisitTable>();
    uint32_t x = 11;
    auto next = [&x](int range) {
        x = x * 1664525u + 1013904223u;
        return static_cast<int>((x >> 8) % static_cast<uint32_t>(range));
    };
    constexpr int kLargestQuad = 2 * 32 * 255;
    for (int trial = 0; trial < 2000; ++trial) {
        const int count = 1 + (trial < h264enc::kMaxVisits ? trial : next(h264enc::kMaxVisits));
        for (int q = 0; q < 4; ++q) {
            for (int i = 0; i < h264enc::kMaxVisits; ++i) {
                const int value = trial % 5 == 0 ? kLargestQuad - 2 * next(2) : 2 * next(kLargestQuad / 2 + 1);
                table->quad[q][i] = i < count ? (trial % 7 == 0 ? 6 : value) : INT_MAX - next(3);
            }
        }
        int floorsC[8], floorsAvx2[8];
        h264enc::QuadrantFloorsC(*table, count, floorsC);
        h264enc::QuadrantFloorsAvx2(*table, count, floorsAvx2);
        for (int k = 0; k < 8; ++k) {
            ASSERT_EQ(floorsC[k], floorsAvx2[k]) << "trial " << trial << " floor " << k;
        }
    }
}

} // namespace
#endif
