// Optimised kernels against their plain C definitions, byte for byte, on random pictures.
#include "native/codecs/h264enc/block_kernels.h"
#include "native/codecs/h264enc/cavlc_kernels.h"
#include "native/codecs/h264enc/deblock_kernels.h"
#include "native/codecs/h264enc/h264enc_internal.h"
#include "native/codecs/h264enc/inter_kernels.h"
#include "native/codecs/platform/mcpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

using namespace h264enc;

namespace {

#ifdef __SSE2__

using EdgeKernel = void (*)(uint8_t*, int, bool, const int*, const EdgeFilter&);

// Random edges: pixels near the edge values (so the filter conditions pass and fail in
// mixed ways), every QP, mixed strengths per segment or a uniform strong edge.
void CompareEdgeKernels(EdgeKernel reference, EdgeKernel optimised, int lines)
{
    std::mt19937 rng(lines);
    constexpr int kStride = 48;
    for (int trial = 0; trial < 4000; ++trial) {
        std::vector<uint8_t> a(kStride * 24);
        const int base = static_cast<int>(rng() % 256);
        const int spread = 1 + static_cast<int>(rng() % 40);
        for (uint8_t& p : a) {
            p = static_cast<uint8_t>(std::clamp(base + static_cast<int>(rng() % (2 * spread + 1)) - spread, 0, 255));
        }
        std::vector<uint8_t> b = a;
        const bool vertical = rng() & 1;
        int bs[4];
        if (rng() % 4 == 0) {
            bs[0] = bs[1] = bs[2] = bs[3] = 4;
        } else {
            for (int& s : bs) {
                s = static_cast<int>(rng() % 4);
            }
        }
        const int qp = 16 + static_cast<int>(rng() % 36);
        const EdgeFilter e{kAlpha[qp], kBeta[qp], qp};
        const int offset = 4 * kStride + 8; // room for four lines before the edge
        reference(a.data() + offset, kStride, vertical, bs, e);
        optimised(b.data() + offset, kStride, vertical, bs, e);
        ASSERT_EQ(a, b) << "trial " << trial << " qp " << qp << (vertical ? " vertical" : " horizontal");
    }
    (void)lines;
}

TEST(Kernels, LumaEdgeSse2MatchesC)
{
    CompareEdgeKernels(&FilterLumaEdgeC, &FilterLumaEdgeSse2, 16);
}

TEST(Kernels, LumaEdgeAvx2MatchesC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    CompareEdgeKernels(&FilterLumaEdgeC, &FilterLumaEdgeAvx2, 16);
}

// Both chroma planes' edge at once, the second plane 16 columns right of the first.
TEST(Kernels, ChromaEdgesAvx2MatchC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    CompareEdgeKernels(
        [](uint8_t* pix, int stride, bool vertical, const int* bs, const EdgeFilter& e) {
            FilterChromaEdgeC(pix, stride, vertical, bs, e);
            FilterChromaEdgeC(pix + 16, stride, vertical, bs, e);
        },
        [](uint8_t* pix, int stride, bool vertical, const int* bs, const EdgeFilter& e) {
            FilterChromaEdgesAvx2(pix, pix + 16, stride, vertical, bs, e);
        },
        8);
}

TEST(Kernels, ChromaEdgeSse2MatchesC)
{
    CompareEdgeKernels(&FilterChromaEdgeC, &FilterChromaEdgeSse2, 8);
}

// Whole macroblocks: strengths from random counts (mostly zero) and vectors near the whole-
// sample threshold with every kind of neighbour, and the luma and chroma filters over random
// sets of edges with their own strengths and parameters, on random pixels near one value.
TEST(Kernels, MacroblockDeblockAvx2MatchesC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    std::mt19937 rng(29);
    // Three macroblocks' counts and a 3x3 grid of macroblocks' 8x8 vectors: the middle one's
    // neighbours to the left and above.
    constexpr int kMotionRow = 2 * 6;
    for (int trial = 0; trial < 20000; ++trial) {
        uint8_t counts[3][16];
        for (auto& mbCounts : counts) {
            for (uint8_t& n : mbCounts) {
                n = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 16) : 0;
            }
        }
        int16_t motion[6 * kMotionRow];
        const int base = static_cast<int>(rng() % 200) - 100;
        for (int16_t& m : motion) {
            m = static_cast<int16_t>(base + static_cast<int>(rng() % 11) - 5);
        }
        const StrengthSources sources{counts[0],
                                      counts[1],
                                      counts[2],
                                      motion + 2 * kMotionRow + 2 * 2,
                                      kMotionRow,
                                      static_cast<int>(rng() % 3),
                                      static_cast<int>(rng() % 3)};
        uint8_t a[32], b[32];
        const uint32_t maskA = InterStrengthsC(sources, a);
        const uint32_t maskB = InterStrengthsAvx2(sources, b);
        ASSERT_EQ(maskA, maskB) << "trial " << trial;
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "trial " << trial;
    }

    constexpr int kStride = 64; // room for the vertical pass's 32-byte rows from column -4
    for (int trial = 0; trial < 4000; ++trial) {
        std::vector<uint8_t> pa(kStride * 24);
        const int base = static_cast<int>(rng() % 256);
        const int spread = 1 + static_cast<int>(rng() % 40);
        for (uint8_t& p : pa) {
            p = static_cast<uint8_t>(std::clamp(base + static_cast<int>(rng() % (2 * spread + 1)) - spread, 0, 255));
        }
        std::vector<uint8_t> pb = pa;
        // Edge 0 of each direction strong or not; the inner edges below 4.
        uint8_t bs[32];
        for (int i = 0; i < 32; ++i) {
            bs[i] = static_cast<uint8_t>(rng() % 4);
        }
        for (int dir = 0; dir < 2; ++dir) {
            if (rng() % 3 == 0) {
                std::memset(bs + 16 * dir, 4, 4);
            }
        }
        const uint32_t filtered = rng() % 4 == 0 ? 0xFFu : rng() % 256;
        EdgeFilter params[3];
        for (EdgeFilter& e : params) {
            const int qp = 16 + static_cast<int>(rng() % 36);
            e = {kAlpha[qp], kBeta[qp], qp};
        }
        const int origin = 4 * kStride + 8;
        if (trial & 1) {
            FilterLumaMacroblockC(pa.data() + origin, kStride, bs, filtered, params);
            FilterLumaMacroblockAvx2(pb.data() + origin, kStride, bs, filtered, params);
        } else { // two 8x8 planes side by side
            FilterChromaMacroblockC(pa.data() + origin, pa.data() + origin + 24, kStride, bs, filtered, params);
            FilterChromaMacroblockAvx2(pb.data() + origin, pb.data() + origin + 24, kStride, bs, filtered, params);
        }
        ASSERT_EQ(pa, pb) << "trial " << trial << (trial & 1 ? " luma" : " chroma") << " edges " << filtered;
    }
}

#endif

} // namespace

namespace {

#ifdef __SSE2__

// The transform and the quantiser (SSE2, SSSE3 and, where the CPU has it, AVX2, alone and in
// one pass) against their C forms on random blocks and residual ranges at every QP from 6.
TEST(Kernels, TransformAndQuantiserSse2AndSsse3MatchC)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 20000; ++trial) {
        uint8_t src[4 * 24], pred[4 * 24];
        const int range = 1 + static_cast<int>(rng() % 256);
        for (int i = 0; i < 4 * 24; ++i) {
            src[i] = static_cast<uint8_t>(rng() % 256);
            pred[i] = static_cast<uint8_t>(std::clamp(src[i] + static_cast<int>(rng() % range) - range / 2, 0, 255));
        }
        int16_t a[16], b[16];
        ForwardTransform4x4C(src, 24, pred, 24, a);
        ForwardTransform4x4Sse2(src, 24, pred, 24, b);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << trial;
        int16_t raw[16];
        std::memcpy(raw, a, sizeof raw);

        const int qp = 6 + static_cast<int>(rng() % 45);
        const int32_t offset = (trial & 1 ? 0x555555 : 0x2AAAAA) >> (9 - qp / 6);
        int16_t levelsA[16], levelsB[16];
        int16_t c[16], d[16];
        std::memcpy(c, b, sizeof c);
        std::memcpy(d, b, sizeof d);
        const int countA =
            QuantiseBlockC(a, levelsA, qp / 6, offset, kQuantMf[qp % 6].data(), kDequantV[qp % 6].data());
        const int countB =
            QuantiseBlockSse2(b, levelsB, qp / 6, offset, kQuantMf[qp % 6].data(), kDequantV[qp % 6].data());
        ASSERT_EQ(countA, countB) << trial;
        ASSERT_EQ(0, std::memcmp(levelsA, levelsB, sizeof levelsA)) << trial;
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << trial;
        if (__builtin_cpu_supports("ssse3")) {
            int16_t levelsC[16];
            const int countC =
                QuantiseBlockSsse3(c, levelsC, qp / 6, offset, kQuantMf[qp % 6].data(), kDequantV[qp % 6].data());
            ASSERT_EQ(countA, countC) << trial;
            ASSERT_EQ(0, std::memcmp(levelsA, levelsC, sizeof levelsA)) << trial;
            ASSERT_EQ(0, std::memcmp(a, c, sizeof a)) << trial;
        }
        if (MCpuHas(kMCpuAvx2)) {
            int16_t levelsD[16];
            const int countD =
                QuantiseBlockAvx2(d, levelsD, qp / 6, offset, kQuantMf[qp % 6].data(), kDequantV[qp % 6].data());
            ASSERT_EQ(countA, countD) << trial;
            ASSERT_EQ(0, std::memcmp(levelsA, levelsD, sizeof levelsA)) << trial;
            ASSERT_EQ(0, std::memcmp(a, d, sizeof a)) << trial;
            // The transform alone, and transform and quantiser in one pass.
            int16_t e[16], f[16], levelsF[16];
            ForwardTransform4x4Avx2(src, 24, pred, 24, e);
            ASSERT_EQ(0, std::memcmp(raw, e, sizeof raw)) << trial;
            const int countF = TransformQuantise4x4Avx2(src, 24, pred, 24, f, levelsF, qp / 6, offset,
                                                        kQuantMf[qp % 6].data(), kDequantV[qp % 6].data());
            ASSERT_EQ(countA, countF) << trial;
            ASSERT_EQ(0, std::memcmp(levelsA, levelsF, sizeof levelsA)) << trial;
            ASSERT_EQ(0, std::memcmp(a, f, sizeof a)) << trial;
        }
    }
}

#endif

} // namespace

namespace {

#ifdef __SSE2__

// The 4x4 SADs of the mode decisions and residual pruning (SSE2, and AVX2 where the CPU has
// it), and the residual sums that give the intra 16x16 blocks' DCs (AVX2), at the strides the
// encoder uses and at odd ones, including the extremes 0 and 255.
TEST(Kernels, BlockSadsSse2MatchC)
{
    std::mt19937 rng(17);
    // Random bytes, or only 0 and 255.
    auto fill = [&rng](std::span<uint8_t> bytes, bool extremes) {
        for (uint8_t& p : bytes) {
            p = extremes ? ((rng() & 1) ? 255 : 0) : static_cast<uint8_t>(rng());
        }
    };
    for (int trial = 0; trial < 20000; ++trial) {
        const int aStride = 4 + static_cast<int>(rng() % 29);
        const int bStride = 4 + static_cast<int>(rng() % 29);
        std::vector<uint8_t> a(4 * aStride), b(4 * bStride);
        const bool extremes = trial % 8 == 0;
        fill(a, extremes);
        fill(b, extremes);
        ASSERT_EQ(Sad4x4C(a.data(), aStride, b.data(), bStride), Sad4x4Sse2(a.data(), aStride, b.data(), bStride))
            << trial;
    }
    for (int trial = 0; trial < 2000; ++trial) {
        alignas(16) uint8_t src[16 * 16];
        const int predStride = 16 + static_cast<int>(rng() % 24);
        std::vector<uint8_t> pred(16 * predStride + 1);
        const bool extremes = trial % 8 == 0;
        fill(src, extremes);
        fill(pred, extremes);
        const uint8_t* p = pred.data() + (trial & 1); // unaligned rows too
        int gridC[16], gridSse2[16];
        Sad4x4Grid16C(src, p, predStride, gridC);
        Sad4x4Grid16Sse2(src, p, predStride, gridSse2);
        ASSERT_TRUE(std::equal(gridC, gridC + 16, gridSse2)) << trial;
        ASSERT_EQ(Sad16x16C(src, p, predStride), Sad16x16Sse2(src, p, predStride)) << trial;

        int sadC[4], sadSse2[4], sumC[4], sumSse2[4];
        SadSum4x4Grid8C(src, p, predStride, sadC, sumC);
        SadSum4x4Grid8Sse2(src, p, predStride, sadSse2, sumSse2);
        ASSERT_TRUE(std::equal(sadC, sadC + 4, sadSse2)) << trial;
        ASSERT_TRUE(std::equal(sumC, sumC + 4, sumSse2)) << trial;

        if (MCpuHas(kMCpuAvx2)) {
            int32_t sumsC[16], sumsAvx2[16];
            ResidualSums4x4Grid16C(src, p, predStride, sumsC);
            ResidualSums4x4Grid16Avx2(src, p, predStride, sumsAvx2);
            ASSERT_TRUE(std::equal(sumsC, sumsC + 16, sumsAvx2)) << trial;
        }
    }
}

// The chroma decision's checkerboard row SADs: random planes, near-equal planes (small sums)
// and planes of only 0 and 255 (the largest byte differences).
TEST(Kernels, CheckerRows8x2Sse2MatchesC)
{
    std::mt19937 rng(31);
    for (int trial = 0; trial < 20000; ++trial) {
        alignas(16) uint8_t a[128], b[128];
        const int kind = trial % 3;
        for (int i = 0; i < 128; ++i) {
            a[i] = kind == 2 ? ((rng() & 1) ? 255 : 0) : static_cast<uint8_t>(rng());
            b[i] = kind == 1 ? static_cast<uint8_t>(std::clamp(a[i] + static_cast<int>(rng() % 5) - 2, 0, 255))
                             : (kind == 2 ? ((rng() & 1) ? 255 : 0) : static_cast<uint8_t>(rng()));
        }
        int rowsC[16], rowsSse2[16];
        CheckerRows8x2C(a, b, rowsC);
        CheckerRows8x2Sse2(a, b, rowsSse2);
        ASSERT_TRUE(std::equal(rowsC, rowsC + 16, rowsSse2)) << trial;
    }
}

// The DC transforms' quantisers, the chroma one (both components at once) with its inverse and
// the intra 16x16 one, at every QP with the dead zones the encoder uses: DCs anywhere in the
// range of a block's residual sums, small ones around the dead zone, and the extremes (whose
// levels are held to the largest); the inverse on levels up to the largest of either sign.
TEST(Kernels, DcQuantisersAvx2MatchC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    std::mt19937 rng(41);
    for (int trial = 0; trial < 20000; ++trial) {
        const int qpc = static_cast<int>(rng() % 52);
        const int qbits = 16 + qpc / 6;
        const int32_t offset = 2 * ((trial & 1 ? 0x555555 : 0x2AAAAA) >> (9 - qpc / 6));
        const int mf = kQuantMf[qpc % 6][0];
        const int kind = trial % 3;
        int32_t dc[8];
        for (int32_t& d : dc) {
            d = kind == 0   ? static_cast<int32_t>(rng() % 8161) - 4080
                : kind == 1 ? static_cast<int32_t>(rng() % 81) - 40
                            : (rng() % 2 ? 4080 : -4080);
        }
        int16_t levelsC[8], levelsAvx2[8];
        const uint32_t nonzeroC = QuantiseChromaDcC(dc, mf, offset, qbits, levelsC);
        ASSERT_EQ(nonzeroC, QuantiseChromaDcAvx2(dc, mf, offset, qbits, levelsAvx2)) << "trial " << trial;
        ASSERT_TRUE(std::equal(levelsC, levelsC + 8, levelsAvx2)) << "trial " << trial;

        // The intra 16x16 DCs at the same QP: sixteen block sums of the same kinds.
        int32_t lumaDc[16];
        for (int32_t& d : lumaDc) {
            d = kind == 0   ? static_cast<int32_t>(rng() % 8161) - 4080
                : kind == 1 ? static_cast<int32_t>(rng() % 81) - 40
                            : (rng() % 2 ? 4080 : -4080);
        }
        const int32_t lumaOffset = 0x555555 >> (8 - qpc / 6);
        const int lumaMf = kQuantMf[qpc % 6][0];
        int16_t lumaC[16], lumaAvx2[16];
        LumaDcLevelsC(lumaDc, lumaMf, lumaOffset, qbits, lumaC);
        LumaDcLevelsAvx2(lumaDc, lumaMf, lumaOffset, qbits, lumaAvx2);
        ASSERT_TRUE(std::equal(lumaC, lumaC + 16, lumaAvx2)) << "trial " << trial;

        int16_t levels[8];
        for (int16_t& l : levels) {
            l = static_cast<int16_t>(kind == 2 ? (rng() % 2 ? kMaxLevel : -kMaxLevel)
                                               : static_cast<int>(rng() % (2 * kMaxLevel + 1)) - kMaxLevel);
        }
        const int32_t scale = 16 * kDequantV[qpc % 6][0];
        int32_t valuesC[8], valuesAvx2[8];
        DequantiseChromaDcC(levels, scale, qpc / 6, valuesC);
        DequantiseChromaDcAvx2(levels, scale, qpc / 6, valuesAvx2);
        ASSERT_TRUE(std::equal(valuesC, valuesC + 8, valuesAvx2)) << "trial " << trial;
    }
}

// The residual writer's masks (non-zero levels, levels above one in magnitude, negative levels)
// and level codes at the block lengths it codes: sparse and dense random levels around +-1 and
// around the table's last code (+-32, +-33), the int16 extremes, and a large level of either
// sign just past the block that neither may take in.
TEST(Kernels, LevelCodesSse2MatchesC)
{
    std::mt19937 rng(29);
    for (int trial = 0; trial < 20000; ++trial) {
        for (const int count : {4, 15, 16}) {
            int16_t levels[17];
            const int density = static_cast<int>(rng() % 5); // 0: all zero .. 4: every level
            for (int16_t& v : levels) {
                const bool set = density > 0 && static_cast<int>(rng() % 4) < density;
                const int kind = static_cast<int>(rng() % 5);
                const int sign = rng() % 2 ? 1 : -1;
                v = !set        ? 0
                    : kind == 0 ? -32768
                    : kind == 1 ? 32767
                    : kind == 2 ? static_cast<int16_t>(sign * static_cast<int>(31 + rng() % 4))
                                : static_cast<int16_t>((rng() % 7) - 3);
            }
            levels[count] = trial % 2 ? 5 : -5;
            uint8_t codesC[16];
            uint8_t codesSse2[16];
            const uint64_t expected = LevelCodesC(levels, count, codesC);
            const uint64_t nonzero = expected & 0xFFFF;
            ASSERT_EQ(nonzero & ~((1u << count) - 1), 0u);
            ASSERT_EQ(expected >> 16 & 0xFFFF & ~nonzero, 0u); // a large level is non-zero
            ASSERT_EQ(expected >> 32 & ~nonzero, 0u);          // and so is a negative one
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(expected >> (32 + i) & 1, levels[i] < 0 ? 1u : 0u) << "trial " << trial << " level " << i;
            }
            ASSERT_EQ(expected, LevelCodesSse2(levels, count, codesSse2)) << "trial " << trial << " count " << count;
            ASSERT_TRUE(std::equal(codesC, codesC + 16, codesSse2)) << "trial " << trial << " count " << count;
        }
    }
}

#endif

} // namespace

namespace {

#ifdef __SSE2__

// The pruning score: blocks of zeros and ones in every pattern density, with a large level now
// and then (anywhere, or only where the AC score skips it), from the first or second level, and
// the four-level DC blocks.
TEST(Kernels, PruneScoreSse2MatchesC)
{
    std::mt19937 rng(31);
    for (int trial = 0; trial < 20000; ++trial) {
        int16_t levels[16];
        const int density = 1 + static_cast<int>(rng() % 8);
        for (int16_t& l : levels) {
            l = static_cast<int16_t>(static_cast<int>(rng() % 8) < density ? ((rng() & 1) ? 1 : -1) : 0);
        }
        if (trial % 5 == 0) {
            levels[trial % 3 == 0 ? 0 : rng() % 16] =
                static_cast<int16_t>((rng() & 1) ? 2 + rng() % 50 : -2 - rng() % 50);
        }
        const int first = trial & 1;
        const int count = trial % 7 == 0 ? 4 : 16;
        ASSERT_EQ(PruneScoreC(levels, first, count), PruneScoreSse2(levels, first, count)) << trial;
    }
}

// The DC-only add: DCs that round to nothing, small ones either way, and ones past the whole
// pixel range, which must clip (on pixels at and near both ends).
TEST(Kernels, DcOnlyAddSse2MatchesC)
{
    std::mt19937 rng(29);
    const int dcs[] = {0, 31, 32, -32, -33, 64, -64, 700, -700, 16300, -16300, 16320, -16320, 16400, -16400, 4000000};
    for (int trial = 0; trial < 2000; ++trial) {
        const int dc = trial < 16 ? dcs[trial] : static_cast<int>(rng() % 40000) - 20000;
        constexpr int kStride = 24;
        uint8_t a[4 * kStride], b[4 * kStride];
        for (uint8_t& p : a) {
            const int r = static_cast<int>(rng() % 6);
            p = static_cast<uint8_t>(r == 0 ? 0 : (r == 1 ? 255 : rng()));
        }
        std::memcpy(b, a, sizeof a);
        DcOnlyAdd4x4C(dc, a, kStride);
        DcOnlyAdd4x4Sse2(dc, b, kStride);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "dc " << dc;
    }
}

// The inverse transform with the add and clip (SSE2, and AVX2 where the CPU has it), on the
// dequantised sizes the encoder produces and on the whole int16 range (where 16-bit
// intermediates would overflow).
TEST(Kernels, InverseTransformAddSse2MatchesC)
{
    const bool avx2 = MCpuHas(kMCpuAvx2);
    std::mt19937 rng(23);
    for (int trial = 0; trial < 20000; ++trial) {
        int16_t coef[16];
        const int range = trial % 3 == 0 ? 65536 : (trial % 3 == 1 ? 4096 : 64);
        for (int16_t& v : coef) {
            v = static_cast<int16_t>(static_cast<int>(rng() % range) - range / 2);
        }
        constexpr int kStride = 24;
        uint8_t a[4 * kStride], b[4 * kStride];
        for (uint8_t& p : a) {
            p = static_cast<uint8_t>(rng());
        }
        uint8_t c[4 * kStride];
        std::memcpy(b, a, sizeof a);
        std::memcpy(c, a, sizeof a);
        InverseTransformAdd4x4C(coef, a, kStride);
        InverseTransformAdd4x4Sse2(coef, b, kStride);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << trial;
        if (avx2) {
            InverseTransformAdd4x4Avx2(coef, c, kStride);
            ASSERT_EQ(0, std::memcmp(a, c, sizeof a)) << "AVX2, trial " << trial;
        }
    }
}

#endif

} // namespace

namespace {

#ifdef __SSE2__

// The 4x4 predictions and the mode decision's stand-ins, every form, on edges loaded as the
// encoder loads them (with and without the top-right) from random pixels, from near-flat ones
// (where the averages' rounding decides) and from only 0 and 255 (the sums' extremes). The
// stand-ins' SAD against the C stand-in itself must be zero, so any byte that differs shows.
TEST(Kernels, Intra4x4PredictionsAvx2MatchC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    std::mt19937 rng(37);
    constexpr int kStride = 16;
    for (int trial = 0; trial < 6000; ++trial) {
        uint8_t pixels[5 * kStride];
        const int kind = trial % 3;
        const int base = static_cast<int>(rng() % 256);
        for (uint8_t& p : pixels) {
            p = kind == 0   ? static_cast<uint8_t>(rng())
                : kind == 1 ? static_cast<uint8_t>(std::clamp(base + static_cast<int>(rng() % 4) - 1, 0, 255))
                            : ((rng() & 1) ? 255 : 0);
        }
        Edge4x4 e;
        LoadEdge4x4(pixels + kStride + 4, kStride, (trial & 4) != 0, &e);
        alignas(16) uint8_t src[4 * 16];
        for (uint8_t& p : src) {
            p = static_cast<uint8_t>(rng());
        }
        for (int mode = 0; mode <= kI4Dc128; ++mode) {
            alignas(16) uint8_t c[16], avx2[16];
            Predict4x4C(mode, e, c);
            Predict4x4Avx2(mode, e, avx2);
            ASSERT_EQ(0, std::memcmp(c, avx2, 16)) << "mode " << mode << ", trial " << trial;

            Approximate4x4C(mode, e, c);
            alignas(16) uint8_t asSource[4 * 16] = {};
            for (int y = 0; y < 4; ++y) {
                std::memcpy(asSource + 16 * y, c + 4 * y, 4);
            }
            ASSERT_EQ(0, Approximate4x4SadAvx2(mode, e, asSource))
                << "stand-in of mode " << mode << ", trial " << trial;
            ASSERT_EQ(Sad4x4C(src, 16, c, 4), Approximate4x4SadAvx2(mode, e, src))
                << "stand-in of mode " << mode << ", trial " << trial;
        }
    }
}

#endif

} // namespace

namespace {

#ifdef __SSE2__

// The 4x4 mode decision's gradients: random blocks, blocks of only 0 and 255 (the largest
// weighted sums, either sign) and flat blocks (zero), against a block given as gradients.
TEST(Kernels, Gradient4x4Avx2MatchesC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    std::mt19937 rng(43);
    for (int trial = 0; trial < 20000; ++trial) {
        alignas(16) uint8_t src[4 * 16];
        const int kind = trial % 3;
        const uint8_t flat = static_cast<uint8_t>(rng());
        for (uint8_t& p : src) {
            p = kind == 0 ? static_cast<uint8_t>(rng()) : kind == 1 ? ((rng() & 1) ? 255 : 0) : flat;
        }
        int gxC, gyC, gxAvx2, gyAvx2;
        Gradient4x4C(src, &gxC, &gyC);
        Gradient4x4Avx2(src, &gxAvx2, &gyAvx2);
        ASSERT_EQ(gxC, gxAvx2) << trial;
        ASSERT_EQ(gyC, gyAvx2) << trial;
    }
    // Left half 255, right half 0: 127 x 4 x (2 + 1) across, nothing down; and transposed.
    alignas(16) uint8_t ramp[4 * 16] = {};
    for (int y = 0; y < 4; ++y) {
        ramp[y * 16] = ramp[y * 16 + 1] = 255;
    }
    int gx, gy;
    Gradient4x4Avx2(ramp, &gx, &gy);
    EXPECT_EQ(1524, gx);
    EXPECT_EQ(0, gy);
}

// The horizontal 16x16 prediction's checkerboard SAD: the C form against the checkerboard
// quadrants of the prediction written out (the form the encoder uses without AVX2), and the AVX2
// form against the C form, on random pixels, on pixels of only 0 and 255 and on a block that
// equals its prediction, at the reconstruction's stride and at odd ones.
TEST(Kernels, CheckerSadLeft16Avx2MatchesC)
{
    std::mt19937 rng(41);
    for (int trial = 0; trial < 3000; ++trial) {
        const int kind = trial % 3;
        const int leftStride = trial % 4 == 0 ? kRecStride : 1 + static_cast<int>(rng() % 40);
        std::vector<uint8_t> left(16 * leftStride);
        alignas(16) uint8_t src[16 * 16];
        alignas(16) uint8_t pred[16 * 16];
        auto pixel = [&] { return kind == 1 ? ((rng() & 1) ? 255 : 0) : static_cast<uint8_t>(rng()); };
        for (uint8_t& p : left) {
            p = pixel();
        }
        for (int y = 0; y < 16; ++y) {
            std::memset(pred + 16 * y, left[y * leftStride], 16);
        }
        for (int i = 0; i < 256; ++i) {
            src[i] = kind == 2 ? pred[i] : pixel();
        }
        int quad[4];
        CheckerQuadrantsC(src, pred, 16, quad);
        const int expected = CheckerSadLeft16C(src, left.data(), leftStride);
        ASSERT_EQ(quad[0] + quad[1] + quad[2] + quad[3], expected) << trial;
        if (kind == 2) {
            ASSERT_EQ(0, expected);
        }
        if (MCpuHas(kMCpuAvx2)) {
            ASSERT_EQ(expected, CheckerSadLeft16Avx2(src, left.data(), leftStride)) << trial;
        }
    }
}

// ---- Motion search and refinement kernels ----

// Pixels of one of three kinds: any value, only 0 and 255 (2 x source - reference saturates both
// ways, SADs are largest), or near one value (small differences).
uint8_t SearchPixel(std::mt19937& rng, int kind)
{
    switch (kind) {
    case 0: return static_cast<uint8_t>(rng());
    case 1: return (rng() & 1) ? 255 : 0;
    default: return static_cast<uint8_t>(120 + rng() % 9);
    }
}

// The search's batched SADs from the packed source against the C form, on a reference with a
// margin around the window: batches of every size the search makes, starting at the table's
// start and past it, each vector anywhere in the window including its corners.
TEST(Kernels, CheckerVisitsPackedAvx2MatchesC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    constexpr int kRange = 20;
    struct Case {
        int first;
        int n;
    };
    constexpr Case kCases[] = {{0, 0}, {0, 1}, {0, 6}, {5, 1}, {6, 3}, {9, 8}, {250, 6}};
    std::mt19937 rng(77);
    for (int trial = 0; trial < 300; ++trial) {
        const int kind = trial % 3;
        const int stride = 16 + 2 * kRange + 1 + static_cast<int>(rng() % 8);
        std::vector<uint8_t> plane(stride * (16 + 2 * kRange));
        for (uint8_t& p : plane) {
            p = SearchPixel(rng, kind);
        }
        alignas(32) uint8_t src[16 * 16];
        alignas(32) uint8_t packed[128];
        for (uint8_t& p : src) {
            p = SearchPixel(rng, kind);
        }
        CheckerPackAvx2(src, packed);
        const uint8_t* ref = plane.data() + kRange * stride + kRange;
        for (const Case& c : kCases) {
            auto c1 = std::make_unique<VisitTable>();
            for (int i = 0; i < kMaxVisits; ++i) {
                const bool corner = i % 5 == 0;
                c1->x[i] = corner ? ((i & 2) ? kRange : -kRange) : static_cast<int>(rng() % (2 * kRange + 1)) - kRange;
                c1->y[i] = corner ? ((i & 4) ? kRange : -kRange) : static_cast<int>(rng() % (2 * kRange + 1)) - kRange;
                for (int q = 0; q < 4; ++q) {
                    c1->quad[q][i] = -1;
                }
            }
            auto c2 = std::make_unique<VisitTable>(*c1);
            int sumsC[8] = {}, sumsAvx2[8] = {};
            CheckerVisitsC(src, ref, stride, *c1, c.first, c.n, sumsC);
            CheckerVisitsPackedAvx2(packed, ref, stride, *c2, c.first, c.n, sumsAvx2);
            ASSERT_TRUE(std::equal(sumsC, sumsC + 8, sumsAvx2)) << trial << " first " << c.first << " n " << c.n;
            for (int q = 0; q < 4; ++q) {
                ASSERT_TRUE(std::equal(c1->quad[q], c1->quad[q] + kMaxVisits, c2->quad[q]))
                    << trial << " quadrant " << q << " first " << c.first << " n " << c.n;
            }
        }
    }
}

// The refinement's one-pass forms against the C form: difference block, integer SAD and the
// eight half-pel SADs, for every partition size, at several strides, the 8-wide blocks on the
// right of the source as well (whose last row ends the source's buffer).
TEST(Kernels, RefineHalfAvx2MatchesC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    struct Case {
        int w, h, column;
    };
    constexpr Case kCases[] = {{16, 16, 0}, {16, 8, 0}, {8, 16, 0}, {8, 16, 8}, {8, 8, 0}, {8, 8, 8}};
    std::mt19937 rng(78);
    for (int trial = 0; trial < 1000; ++trial) {
        const int kind = trial % 3;
        for (const Case& c : kCases) {
            const int stride = 18 + static_cast<int>(rng() % 40);
            std::vector<uint8_t> plane(stride * (c.h + 2));
            for (uint8_t& p : plane) {
                p = SearchPixel(rng, kind);
            }
            std::vector<uint8_t> source(16 * 16);
            for (uint8_t& p : source) {
                p = SearchPixel(rng, kind);
            }
            const uint8_t* src = source.data() + (16 - c.h) * 16 + c.column;
            const uint8_t* ref = plane.data() + stride + 1;
            alignas(32) uint8_t dC[16 * 16] = {}, dAvx2[16 * 16] = {};
            int halfC[8], halfAvx2[8];
            const int sadC = RefineHalfC(src, ref, stride, c.w, c.h, dC, halfC);
            // The 16-wide form gives the axis positions only.
            const int sadAvx2 = c.w == 16 ? RefineAxes16Avx2(src, ref, stride, c.h, dAvx2, halfAvx2)
                                          : RefineHalf8Avx2(src, ref, stride, c.h, dAvx2, halfAvx2);
            const int positions = c.w == 16 ? 4 : 8;
            const std::string where = std::to_string(trial) + " " + std::to_string(c.w) + "x" + std::to_string(c.h);
            ASSERT_EQ(sadC, sadAvx2) << where;
            for (int y = 0; y < c.h; ++y) {
                ASSERT_TRUE(std::equal(dC + 16 * y, dC + 16 * y + c.w, dAvx2 + 16 * y)) << where << " row " << y;
            }
            ASSERT_TRUE(std::equal(halfC, halfC + positions, halfAvx2)) << where;
        }
    }
}

// Both chroma components in one pass against the C form on each: every eighth-pel phase, blocks
// of the heights compensation uses and a short one, on two different planes.
TEST(Kernels, ChromaPair8Avx2MatchesC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    constexpr int kStride = 40;
    std::mt19937 rng(79);
    for (int trial = 0; trial < 60; ++trial) {
        const int kind = trial % 3;
        std::vector<uint8_t> u(kStride * 12), v(kStride * 12);
        for (uint8_t& p : u) {
            p = SearchPixel(rng, kind);
        }
        for (uint8_t& p : v) {
            p = SearchPixel(rng, kind);
        }
        const int column = 1 + trial % 7;
        for (int phase = 0; phase < 64; ++phase) {
            for (const int h : {8, 2}) {
                const int dx = phase & 7, dy = phase >> 3;
                uint8_t uC[8 * kStride] = {}, vC[8 * kStride] = {}, uAvx2[8 * kStride] = {}, vAvx2[8 * kStride] = {};
                InterpolateChromaC(u.data() + column, kStride, dx, dy, 8, h, uC, kStride);
                InterpolateChromaC(v.data() + column, kStride, dx, dy, 8, h, vC, kStride);
                InterpolateChromaPair8Avx2(u.data() + column, v.data() + column, kStride, dx, dy, h, uAvx2, vAvx2,
                                           kStride);
                ASSERT_TRUE(std::equal(uC, uC + sizeof uC, uAvx2)) << trial << " phase " << phase << " h " << h;
                ASSERT_TRUE(std::equal(vC, vC + sizeof vC, vAvx2)) << trial << " phase " << phase << " h " << h;
            }
        }
    }
}

// The refinement's code lengths around a vector difference against SeBits one by one: zero and
// the values next to it, where the offsets cross zero, powers of two and their neighbours, and
// the largest differences allowed.
TEST(Kernels, SeBitsAroundMatchesSeBits)
{
    std::vector<int> values = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, (1 << 22) - 3, -((1 << 22) - 3)};
    for (int k = 2; k < 21; ++k) {
        for (const int d : {-3, -2, -1, 0, 1, 2, 3}) {
            values.push_back((1 << k) + d);
            values.push_back(-((1 << k) + d));
        }
    }
    for (const int x : values) {
        for (const int y : {0, 3, -7, x}) {
            int bits[8];
            SeBitsAround(x, y, bits);
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(bits[k], SeBits(x + 2 * k - 2)) << x << " offset " << 2 * k - 2;
                ASSERT_EQ(bits[4 + k], SeBits(y + 2 * k - 2)) << y << " offset " << 2 * k - 2;
            }
        }
    }
}

// Compensation of the halves of a macroblock whose two partitions have one vector each: luma
// 16x8 and 8x16 and the chroma blocks under them, every phase, the SSE2 and AVX2 forms against
// the C form on the whole destination (nothing written outside the block).
TEST(Kernels, HalfBlockCompensationMatchesC)
{
    struct Case {
        int w, h;
    };
    constexpr Case kCases[] = {{16, 8}, {8, 16}};
    constexpr int kStride = 48;
    const bool avx2 = MCpuHas(kMCpuAvx2);
    std::mt19937 rng(80);
    for (int trial = 0; trial < 30; ++trial) {
        const int kind = trial % 3;
        std::vector<uint8_t> plane(kStride * 32), u(kStride * 20), v(kStride * 20);
        for (std::vector<uint8_t>* p : {&plane, &u, &v}) {
            for (uint8_t& x : *p) {
                x = SearchPixel(rng, kind);
            }
        }
        const uint8_t* ref = plane.data() + 4 * kStride + 4 + trial % 5; // room for the taps
        for (const Case& c : kCases) {
            for (int phase = 0; phase < 16; ++phase) {
                const int fx = phase & 3, fy = phase >> 2;
                uint8_t outC[16 * kStride] = {}, outSse2[16 * kStride] = {}, outAvx2[16 * kStride] = {};
                InterpolateLumaC(ref, kStride, fx, fy, c.w, c.h, outC, kStride);
                InterpolateLumaSse2(ref, kStride, fx, fy, c.w, c.h, outSse2, kStride);
                ASSERT_TRUE(std::equal(outC, outC + sizeof outC, outSse2)) << c.w << "x" << c.h << " phase " << phase;
                if (avx2) {
                    InterpolateLumaAvx2(ref, kStride, fx, fy, c.w, c.h, outAvx2, kStride);
                    ASSERT_TRUE(std::equal(outC, outC + sizeof outC, outAvx2))
                        << "AVX2 " << c.w << "x" << c.h << " phase " << phase;
                }
            }
            for (int phase = 0; phase < 64; ++phase) {
                const int dx = phase & 7, dy = phase >> 3, w = c.w / 2, h = c.h / 2;
                const uint8_t* refU = u.data() + kStride + 1 + trial % 3;
                const uint8_t* refV = v.data() + kStride + 1 + trial % 3;
                uint8_t uC[8 * kStride] = {}, vC[8 * kStride] = {}, uOpt[8 * kStride] = {}, vOpt[8 * kStride] = {};
                InterpolateChromaC(refU, kStride, dx, dy, w, h, uC, kStride);
                InterpolateChromaC(refV, kStride, dx, dy, w, h, vC, kStride);
                InterpolateChromaSse2(refU, kStride, dx, dy, w, h, uOpt, kStride);
                ASSERT_TRUE(std::equal(uC, uC + sizeof uC, uOpt)) << w << "x" << h << " phase " << phase;
                if (avx2) {
                    InterpolateChromaAvx2(refU, kStride, dx, dy, w, h, uOpt, kStride);
                    ASSERT_TRUE(std::equal(uC, uC + sizeof uC, uOpt)) << "AVX2 " << w << "x" << h << " phase " << phase;
                    if (w == 8) {
                        InterpolateChromaPair8Avx2(refU, refV, kStride, dx, dy, h, uOpt, vOpt, kStride);
                        ASSERT_TRUE(std::equal(uC, uC + sizeof uC, uOpt)) << "pair, phase " << phase;
                        ASSERT_TRUE(std::equal(vC, vC + sizeof vC, vOpt)) << "pair, phase " << phase;
                    }
                }
            }
        }
    }
}

#endif

} // namespace

namespace {

#ifdef __SSE2__

// The residual writer's non-zero levels in order (codes, positions, runs) at the block lengths it
// codes: every density
// from none to all, so the low and high halves of the block each hold from none to eight, with
// small, large and escape-sized levels of either sign.
TEST(Kernels, CompactLevelsAvx2MatchesC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "no AVX2";
    }
    std::mt19937 rng(41);
    for (int trial = 0; trial < 20000; ++trial) {
        for (const int count : {4, 15, 16}) {
            int16_t levels[17];
            const int density = static_cast<int>(rng() % 9); // eighths of the levels set
            for (int16_t& v : levels) {
                const int magnitude =
                    rng() % 8 == 0 ? 1 + static_cast<int>(rng() % 40) : 1 + static_cast<int>(rng() % 2);
                v = static_cast<int>(rng() % 8) < density ? static_cast<int16_t>(rng() % 2 ? magnitude : -magnitude)
                                                          : int16_t{0};
            }
            levels[count] = 7;
            BlockLevels expected;
            BlockLevels actual;
            std::memset(&actual, 0xEE, sizeof actual);
            const uint64_t masks = CompactLevelsC(levels, count, &expected);
            ASSERT_EQ(masks, CompactLevelsAvx2(levels, count, &actual)) << "trial " << trial << " count " << count;
            const int n = __builtin_popcount(static_cast<uint32_t>(masks & 0xFFFF));
            ASSERT_TRUE(std::equal(expected.code, expected.code + 4 + n, actual.code))
                << "trial " << trial << " count " << count;
            ASSERT_TRUE(std::equal(expected.position, expected.position + n, actual.position))
                << "trial " << trial << " count " << count;
            if (n > 1) {
                ASSERT_TRUE(std::equal(expected.run + 1, expected.run + n, actual.run + 1))
                    << "trial " << trial << " count " << count;
            }
        }
    }
}

// The coeff_token tables and counts of a macroblock's luma blocks and of its chroma AC blocks from random
// counts (0 to 16, the largest mean above the shuffle table's 15), with the blocks to the left,
// above, both or neither outside the slice.
TEST(Kernels, TokenTablesSsse3MatchC)
{
    if (!MCpuHas(kMCpuSsse3)) {
        GTEST_SKIP() << "no SSSE3";
    }
    struct Case {
        const char* name;
        bool left;
        bool top;
    };
    const Case cases[] = {
        {"inside", true, true},
        {"left edge", false, true},
        {"top edge", true, false},
        {"corner", false, false},
    };
    std::mt19937 rng(37);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 2000; ++trial) {
            // Mostly small counts, as coded blocks have, and now and then full ones.
            auto count = [&] { return static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 17 : rng() % 4); };
            alignas(16) uint8_t luma[40];
            alignas(16) uint8_t chroma[48];
            for (uint8_t& v : luma) {
                v = count();
            }
            for (uint8_t& v : chroma) {
                v = count();
            }
            for (int r = 0; r < 5; ++r) {
                luma[r * 8] = c.left ? luma[r * 8] : kNzUnavailable;
            }
            for (int col = 0; col < 8; ++col) {
                luma[col] = c.top ? luma[col] : kNzUnavailable;
            }
            for (int comp = 0; comp < 2; ++comp) {
                for (int r = 0; r < 3; ++r) {
                    chroma[comp * 24 + r * 8] = c.left ? chroma[comp * 24 + r * 8] : kNzUnavailable;
                }
                for (int col = 0; col < 8; ++col) {
                    chroma[comp * 24 + col] = c.top ? chroma[comp * 24 + col] : kNzUnavailable;
                }
            }
            uint8_t expected[16], expectedCounts[16];
            alignas(16) uint8_t actual[16];
            alignas(16) uint8_t actualCounts[16];
            TokenTablesC(luma, kLumaTokenLanes, expected, expectedCounts);
            LumaTokenTablesSsse3(luma, actual, actualCounts);
            ASSERT_TRUE(std::equal(expected, expected + 16, actual)) << c.name << " luma, trial " << trial;
            ASSERT_TRUE(std::equal(expectedCounts, expectedCounts + 16, actualCounts))
                << c.name << " luma, trial " << trial;
            TokenTablesC(chroma, kChromaTokenLanes, expected, expectedCounts);
            ChromaTokenTablesSsse3(chroma, actual, actualCounts);
            ASSERT_TRUE(std::equal(expected, expected + 8, actual)) << c.name << " chroma, trial " << trial;
            ASSERT_TRUE(std::equal(expectedCounts, expectedCounts + 8, actualCounts))
                << c.name << " chroma, trial " << trial;
        }
    }
}

// The intra 4x4 mode codes from random modes 0 .. 8 with the neighbouring macroblocks' modes
// there, outside the picture, or there only in part (constrained intra leaves inter neighbours
// out).
TEST(Kernels, IntraModeCodesSsse3MatchC)
{
    if (!MCpuHas(kMCpuSsse3)) {
        GTEST_SKIP() << "no SSSE3";
    }
    struct Case {
        const char* name;
        int missingPercent; // of the neighbour entries
    };
    const Case cases[] = {
        {"all there", 0},
        {"some missing", 30},
        {"all missing", 100},
    };
    std::mt19937 rng(43);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 4000; ++trial) {
            int8_t cache[40];
            int8_t modes[16];
            for (int i = 0; i < 40; ++i) {
                const bool neighbour = i < 8 || i % 8 == 0;
                const bool missing = neighbour && static_cast<int>(rng() % 100) < c.missingPercent;
                cache[i] = static_cast<int8_t>(missing ? -1 : static_cast<int>(rng() % 9));
            }
            for (int8_t& m : modes) {
                m = static_cast<int8_t>(rng() % 9);
            }
            uint8_t expectedLength[16], expectedValue[16];
            alignas(16) uint8_t length[16];
            alignas(16) uint8_t value[16];
            IntraModeCodesC(cache, modes, expectedLength, expectedValue);
            IntraModeCodesSsse3(cache, modes, length, value);
            ASSERT_TRUE(std::equal(expectedLength, expectedLength + 16, length)) << c.name << ", trial " << trial;
            ASSERT_TRUE(std::equal(expectedValue, expectedValue + 16, value)) << c.name << ", trial " << trial;
        }
    }
}

#endif

} // namespace

namespace {

#ifdef __SSE2__

// The residual coding's whole-macroblock masks: the luma blocks and the chroma blocks whose SAD
// reaches a threshold, with the chroma DC sums and their bound. Random pictures, near-equal
// ones (SADs around small thresholds) and ones of only 0 and 255 (the largest SADs and sums);
// thresholds at and around a block's SAD, and out of range either way.
TEST(Kernels, MacroblockSadMasksMatchC)
{
    std::mt19937 rng(43);
    const bool avx2 = MCpuHas(kMCpuAvx2);
    for (int trial = 0; trial < 4000; ++trial) {
        const int kind = trial % 3;
        // The encoder's luma and chroma strides (the kernels' forms for them) and others.
        const int strideKind = trial / 3 % 3;
        const int predStride = strideKind == 0   ? kRecStride
                               : strideKind == 1 ? kRecStrideC
                                                 : 17 + static_cast<int>(rng() % 23);
        alignas(16) uint8_t src[16 * 16];
        std::vector<uint8_t> pred(16 * predStride + 9);
        for (uint8_t& p : pred) {
            p = kind == 2 ? ((rng() & 1) ? 255 : 0) : static_cast<uint8_t>(rng());
        }
        const uint8_t* p = pred.data() + 8 + (trial & 2 ? 1 : 0); // the chroma kernel reads 8 bytes before a row
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int near = std::clamp(p[y * predStride + x] + static_cast<int>(rng() % 7) - 3, 0, 255);
                src[y * 16 + x] = kind == 1 ? static_cast<uint8_t>(near)
                                            : (kind == 2 ? ((rng() & 1) ? 255 : 0) : static_cast<uint8_t>(rng()));
            }
        }
        int sads[16];
        Sad4x4Grid16C(src, p, predStride, sads);
        const int thresholds[] = {sads[rng() % 16], sads[rng() % 16] + 1, static_cast<int>(rng() % 4200), 0, -5, 40000};
        for (const int threshold : thresholds) {
            const uint32_t expected = Sad4x4Mask16C(src, p, predStride, threshold);
            ASSERT_EQ(expected, Sad4x4Mask16Sse2(src, p, predStride, threshold)) << trial << " " << threshold;
            if (avx2) {
                ASSERT_EQ(expected, Sad4x4Mask16Avx2(src, p, predStride, threshold)) << trial << " " << threshold;
            }

            // The chroma blocks: the source's first 128 bytes as Cb and Cr, predictions from the
            // picture's left and right halves.
            const uint8_t* predCr = p + 8;
            int32_t dcC[8], dcOther[8], boundC, boundOther;
            const uint32_t chromaC = ChromaSadSumsC(src, p, predCr, predStride, threshold, dcC, &boundC);
            ASSERT_EQ(chromaC, ChromaSadSumsSse2(src, p, predCr, predStride, threshold, dcOther, &boundOther));
            ASSERT_TRUE(std::equal(dcC, dcC + 8, dcOther)) << trial;
            ASSERT_EQ(boundC, boundOther) << trial;
            if (avx2) {
                ASSERT_EQ(chromaC, ChromaSadSumsAvx2(src, p, predCr, predStride, threshold, dcOther, &boundOther));
                ASSERT_TRUE(std::equal(dcC, dcC + 8, dcOther)) << trial;
                ASSERT_EQ(boundC, boundOther) << trial;
            }
        }
    }
}

#endif

} // namespace

namespace {

#ifdef __SSE2__

// An intra 4x4 block predicted, coded and reconstructed in one pass: every mode on random
// edges, sources near the prediction (few levels, often none) and anywhere (many, and sums
// that clip at both ends), at every QP from 6; the reconstruction around the block untouched.
TEST(Kernels, PredictCode4x4Avx2MatchesC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    std::mt19937 rng(47);
    constexpr int kStride = kRecStride;
    for (int trial = 0; trial < 3000; ++trial) {
        alignas(16) uint8_t pixels[6 * kStride];
        for (uint8_t& p : pixels) {
            p = trial % 5 == 0 ? ((rng() & 1) ? 255 : 0) : static_cast<uint8_t>(rng());
        }
        Edge4x4 e;
        LoadEdge4x4(pixels + kStride + 4, kStride, (trial & 1) != 0, &e);
        const int qp = 6 + static_cast<int>(rng() % 46);
        const int32_t offset = (trial & 2 ? 0x555555 : 0x2AAAAA) >> (9 - qp / 6);
        for (int mode = 0; mode <= kI4Dc128; ++mode) {
            alignas(16) uint8_t pred[16];
            Predict4x4C(mode, e, pred);
            alignas(16) uint8_t src[4 * 16];
            const int spread = trial % 3 == 0 ? 6 : 256;
            for (int i = 0; i < 4 * 16; ++i) {
                const int near = pred[(i / 16) * 4 + (i % 4)] + static_cast<int>(rng() % spread) - spread / 2;
                src[i] = static_cast<uint8_t>(std::clamp(near, 0, 255));
            }
            uint8_t recC[6 * kStride], recAvx2[6 * kStride];
            std::memcpy(recC, pixels, sizeof recC);
            std::memcpy(recAvx2, pixels, sizeof recAvx2);
            int16_t levelsC[16], levelsAvx2[16];
            const uint16_t* mf = kQuantMf[qp % 6].data();
            const uint8_t* v = kDequantV[qp % 6].data();
            const BlockQuant quant{qp / 6, offset, mf, v};
            const int countC = PredictCode4x4C(mode, e, src, recC + kStride + 4, levelsC, quant);
            const int countAvx2 = PredictCode4x4Avx2(mode, e, src, recAvx2 + kStride + 4, levelsAvx2, quant);
            ASSERT_EQ(countC, countAvx2) << "mode " << mode << ", trial " << trial;
            ASSERT_TRUE(std::equal(levelsC, levelsC + 16, levelsAvx2)) << "mode " << mode << ", trial " << trial;
            ASSERT_EQ(0, std::memcmp(recC, recAvx2, sizeof recC)) << "mode " << mode << ", trial " << trial;
        }
    }
}

#endif

} // namespace

namespace {

#ifdef __SSE2__

// Runs of 4x4 transforms and quantisers over a block mask, as the residual coding lays the
// blocks out (luma blocks in decoding order, both chroma components' blocks) and luma at an odd
// prediction stride (the kernel's form for strides other than the encoder's): all the blocks or
// a random few, with and without the DC level, at every QP from 6 on random residuals of every
// range. Blocks outside the mask keep what they held.
TEST(Kernels, TransformQuantiseBlocksAvx2MatchesC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    std::mt19937 rng(53);
    constexpr int kOddStride = 33;
    uint16_t lumaSrc[16], lumaPred[16], lumaPredOdd[16];
    for (int b = 0; b < 16; ++b) {
        lumaSrc[b] = static_cast<uint16_t>(kBlockY[b] * 4 * 16 + kBlockX[b] * 4);
        lumaPred[b] = static_cast<uint16_t>(kBlockY[b] * 4 * kRecStride + kBlockX[b] * 4);
        lumaPredOdd[b] = static_cast<uint16_t>(kBlockY[b] * 4 * kOddStride + kBlockX[b] * 4);
    }
    const uint16_t chromaSrc[8] = {0, 4, 32, 36, 64, 68, 96, 100};
    uint16_t chromaPred[8];
    for (int n = 0; n < 8; ++n) {
        chromaPred[n] =
            static_cast<uint16_t>((n >> 2) * 9 * kRecStrideC + ((n & 3) >> 1) * 4 * kRecStrideC + (n & 1) * 4);
    }
    struct Layout {
        int srcStride;
        int predStride;
        const uint16_t* srcOffsets;
        const uint16_t* predOffsets;
        uint32_t all;
    };
    const Layout layouts[] = {{16, kRecStride, lumaSrc, lumaPred, 0xFFFFu},
                              {8, kRecStrideC, chromaSrc, chromaPred, 0xFFu},
                              {16, kOddStride, lumaSrc, lumaPredOdd, 0xFFFFu}};
    for (int trial = 0; trial < 3000; ++trial) {
        const Layout& layout = layouts[trial % 3];
        const int range = 1 + static_cast<int>(rng() % 256);
        alignas(16) uint8_t src[256];
        uint8_t pred[17 * kRecStride];
        for (uint8_t& p : pred) {
            p = static_cast<uint8_t>(rng());
        }
        for (uint8_t& p : src) {
            p = static_cast<uint8_t>(std::clamp(static_cast<int>(rng() % 256) % range + 128 - range / 2, 0, 255));
        }
        const int qp = 6 + static_cast<int>(rng() % 46);
        const int32_t offset = (trial & 2 ? 0x555555 : 0x2AAAAA) >> (9 - qp / 6);
        const uint32_t blocks = trial % 4 == 0 ? layout.all : static_cast<uint32_t>(rng()) & layout.all;
        const bool acOnly = (trial & 4) != 0;
        alignas(32) int16_t coefC[16][16], coefAvx2[16][16], levelsC[16][16], levelsAvx2[16][16];
        uint8_t countsC[16], countsAvx2[16];
        for (int i = 0; i < 16; ++i) {
            countsC[i] = countsAvx2[i] = 99;
            for (int j = 0; j < 16; ++j) {
                coefC[i][j] = coefAvx2[i][j] = levelsC[i][j] = levelsAvx2[i][j] = static_cast<int16_t>(i * 16 + j);
            }
        }
        const int srcStride = layout.srcStride;
        const int predStride = layout.predStride;
        const uint16_t* srcOffsets = layout.srcOffsets;
        const uint16_t* predOffsets = layout.predOffsets;
        const uint16_t* mf = kQuantMf[qp % 6].data();
        const uint8_t* v = kDequantV[qp % 6].data();
        const uint32_t nonzeroC =
            TransformQuantiseBlocksC(blocks, src, srcStride, srcOffsets, pred, predStride, predOffsets, coefC, levelsC,
                                     countsC, acOnly, qp / 6, offset, mf, v);
        const uint32_t nonzeroAvx2 =
            TransformQuantiseBlocksAvx2(blocks, src, srcStride, srcOffsets, pred, predStride, predOffsets, coefAvx2,
                                        levelsAvx2, countsAvx2, acOnly, qp / 6, offset, mf, v);
        ASSERT_EQ(nonzeroC, nonzeroAvx2) << trial;
        ASSERT_EQ(0, std::memcmp(coefC, coefAvx2, sizeof coefC)) << trial;
        ASSERT_EQ(0, std::memcmp(levelsC, levelsAvx2, sizeof levelsC)) << trial;
        ASSERT_EQ(0, std::memcmp(countsC, countsAvx2, sizeof countsC)) << trial;
    }
}

#endif

} // namespace

namespace {

#ifdef __SSE2__

// Inverse transforms and adds over a block mask: random masks of the sixteen luma blocks in
// decoding order at the luma stride, and at the chroma stride and an odd one (the kernel's
// forms by stride), coefficients of the encoder's sizes and of the whole int16 range, onto
// pixels near both ends; blocks outside the mask stay as they were.
TEST(Kernels, InverseTransformAddBlocksAvx2MatchesC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    std::mt19937 rng(61);
    const int strides[] = {kRecStride, kRecStrideC, 21};
    for (int trial = 0; trial < 3000; ++trial) {
        const int stride = strides[trial % 3];
        uint16_t offsets[16];
        for (int b = 0; b < 16; ++b) {
            offsets[b] = static_cast<uint16_t>(kBlockY[b] * 4 * stride + kBlockX[b] * 4);
        }
        int16_t coef[16][16];
        const int range = trial % 2 ? 65536 : 4096;
        for (auto& block : coef) {
            for (int16_t& c : block) {
                c = static_cast<int16_t>(static_cast<int>(rng() % range) - range / 2);
            }
        }
        uint8_t a[16 * kRecStride], b[16 * kRecStride];
        for (uint8_t& p : a) {
            const int r = static_cast<int>(rng() % 4);
            p = static_cast<uint8_t>(r == 0 ? 0 : (r == 1 ? 255 : rng()));
        }
        std::memcpy(b, a, sizeof a);
        const uint32_t blocks = trial % 5 == 0 ? 0xFFFFu : static_cast<uint32_t>(rng()) & 0xFFFFu;
        InverseTransformAddBlocksC(blocks, coef, a, stride, offsets);
        InverseTransformAddBlocksAvx2(blocks, coef, b, stride, offsets);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << trial;
    }
}

#endif

} // namespace

namespace {

#ifdef __SSE2__

// The intra 16x16 DCs' inverse at every QP (both sides of QP 36, where the rounding stops):
// sparse small levels (many DC values zero), dense ones, and the largest of either sign.
TEST(Kernels, InverseLumaDcAvx2MatchesC)
{
    if (!MCpuHas(kMCpuAvx2)) {
        GTEST_SKIP() << "the CPU has no AVX2";
    }
    std::mt19937 rng(67);
    for (int trial = 0; trial < 20000; ++trial) {
        const int qp = static_cast<int>(rng() % 52);
        const int kind = trial % 3;
        int16_t levels[16];
        for (int16_t& l : levels) {
            l = static_cast<int16_t>(kind == 0   ? (rng() % 4 == 0 ? static_cast<int>(rng() % 5) - 2 : 0)
                                     : kind == 1 ? static_cast<int>(rng() % 201) - 100
                                                 : (rng() % 2 ? kMaxLevel : -kMaxLevel));
        }
        int32_t outC[16], outAvx2[16];
        const uint32_t maskC = InverseLumaDcC(levels, qp, outC);
        ASSERT_EQ(maskC, InverseLumaDcAvx2(levels, qp, outAvx2)) << "trial " << trial << " qp " << qp;
        ASSERT_TRUE(std::equal(outC, outC + 16, outAvx2)) << "trial " << trial << " qp " << qp;
    }
}

#endif

} // namespace
