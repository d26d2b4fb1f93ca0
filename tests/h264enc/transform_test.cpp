// Quantiser set-up, coefficient pruning of inter macroblocks, and the intra decisions at the
// picture's corner, on the encoder's internal stages.
#include "native/codecs/h264enc/h264enc_internal.h"

#include "tests/h264enc/test_pictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace h264enc;

namespace {

class Stages : public ::testing::Test {
protected:
    void SetUp() override
    {
        H264EncParams p{};
        p.width = 64;
        p.height = 64;
        p.initialQp = 30;
        c = H264EncCreate(&p);
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override { H264EncDestroy(c); }

    // An inter macroblock at QP 30 in a P slice whose source is the prediction (128) plus
    // `diff` over the listed 4x4 blocks (decoding order).
    void InterMacroblock(std::initializer_list<std::pair<int, int>> blockDiffs)
    {
        c->sliceType = kSliceP;
        SetQuantiser(c, 30);
        Macroblock& mb = c->mb;
        mb.type = kMbP16x16;
        std::memset(mb.src, 128, sizeof mb.src);
        for (int y = 0; y < 16; ++y) {
            std::memset(mb.rec + kRecOrigin + y * kRecStride, 128, 16);
        }
        for (auto [block, diff] : blockDiffs) {
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    mb.src[(kBlockY[block] * 4 + y) * 16 + kBlockX[block] * 4 + x] = static_cast<uint8_t>(128 + diff);
                }
            }
        }
    }

    int Count(int block) const { return c->mb.nzLuma[(kBlockY[block] + 1) * 8 + kBlockX[block] + 1]; }

    H264EncContext* c = nullptr;
};

TEST_F(Stages, DeadZoneIsAThirdInISlicesAndASixthInPSlices)
{
    c->sliceType = kSliceI;
    SetQuantiser(c, 30);
    EXPECT_EQ(c->q.lumaAcOffset, 0x555555 >> (9 - 5));
    EXPECT_EQ(c->q.lumaDcOffset, 0x555555 >> (8 - 5));
    EXPECT_EQ(c->q.qpc, 30); // QP + 1 = 31 through the chroma table
    EXPECT_EQ(c->q.chromaAcOffset, 0x555555 >> (9 - 5));
    EXPECT_EQ(c->q.chromaDcOffset, 2 * c->q.chromaAcOffset);
    EXPECT_EQ(c->q.thr, 66);
    EXPECT_EQ(c->q.lambda, 8);
    c->sliceType = kSliceP;
    SetQuantiser(c, 30);
    EXPECT_EQ(c->q.lumaAcOffset, 0x2AAAAA >> (9 - 5));
    EXPECT_EQ(c->q.lumaDcOffset, 0x555555 >> (8 - 5));
    SetQuantiser(c, 50);
    EXPECT_EQ(c->q.qpc, 39);
    EXPECT_EQ(c->q.lumaAcOffset, 0x2AAAAA >> 1);
}

TEST_F(Stages, PruneScoreByLevelsAndZeroRuns)
{
    struct Case {
        std::vector<int16_t> levels;
        int first;
        int score;
    };
    const Case cases[] = {
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 3},
        {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 2},
        {{0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1},
        {{0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
        {{1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 0, 3 + 3 + 2 + 1},
        {{1, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 3 + 0},
        {{1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 9},
        {{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 2}, // AC block: counts from 1
    };
    for (const Case& k : cases) {
        EXPECT_EQ(PruneScore(k.levels.data(), k.first, 16), k.score);
    }
}

TEST_F(Stages, InterLumaPruning)
{
    // A uniform difference of 5 quantises to a single DC level of 1 (score 3): two such blocks
    // in two quadrants score 6 in total, but each quadrant only 3, so no luma is coded.
    InterMacroblock({{0, 5}, {4, 5}});
    CodeInterLuma(c);
    EXPECT_EQ(c->mb.cbpLuma, 0);
    EXPECT_EQ(Count(0) + Count(4), 0);

    // A difference of 10 gives a level of 2: score 9 keeps the quadrant and the macroblock.
    InterMacroblock({{5, 10}});
    CodeInterLuma(c);
    EXPECT_EQ(c->mb.cbpLuma, 1 << 1);
    EXPECT_EQ(Count(5), 1);
    EXPECT_EQ(c->mb.levels[5][0], 2);
    EXPECT_EQ(c->mb.rec[kRecOrigin + 12], 128 + 10); // reconstructed onto the prediction

    // Below the SAD threshold (thr[30] = 66) a block is not coded at all.
    for (int sad : {65, 66}) {
        InterMacroblock({{1, 10}});
        c->mb.src[0] = static_cast<uint8_t>(128 + sad); // one pixel of block 0
        CodeInterLuma(c);
        EXPECT_EQ(Count(0) > 0, sad >= 66) << sad;
    }
}

TEST_F(Stages, InterChromaPruning)
{
    InterMacroblock({});
    for (int comp = 0; comp < 2; ++comp) {
        std::memset(c->mb.srcC[comp], 128, 64);
        for (int y = 0; y < 8; ++y) {
            std::memset(c->mb.recC[comp] + kRecOriginC + y * kRecStrideC, 128, 8);
        }
    }
    // Cb +3 on the left half and -3 on the right: every block stays below the AC threshold and
    // the DCs give one level at the second scan position (score 2; 2 * 2 < 6): dropped.
    for (int y = 0; y < 8; ++y) {
        std::memset(c->mb.srcC[0] + y * 8, 128 + 3, 4);
        std::memset(c->mb.srcC[0] + y * 8 + 4, 128 - 3, 4);
    }
    CodeChroma(c);
    EXPECT_EQ(c->mb.cbpChroma, 0);
    // Intra macroblocks keep every chroma coefficient.
    c->mb.type = kMbI16x16;
    CodeChroma(c);
    EXPECT_EQ(c->mb.cbpChroma, 1);
}

TEST(IntraDecision, FirstMacroblockUsesDc128AndOneSidedChoices)
{
    H264EncParams p{};
    p.width = 16;
    p.height = 16;
    p.initialQp = 20;
    H264EncContext* c = H264EncCreate(&p);
    ASSERT_NE(c, nullptr);
    // Strong edges make intra 4x4 win, so every block's choice is visible.
    const std::vector<uint8_t> picture = MakePicture(Content::Edges, 16, 16, 0);
    std::vector<uint8_t> out(1 << 16);
    H264EncFrame frame{};
    frame.picture = picture.data();
    frame.output = out.data();
    frame.outputCapacity = static_cast<int32_t>(out.size());
    ASSERT_EQ(H264EncEncodeFrame(c, &frame), 0);
    const Macroblock& mb = c->mb;
    ASSERT_EQ(mb.type, kMbI4x4);
    EXPECT_EQ(mb.chromaMode, kChromaDc);
    EXPECT_EQ(mb.i4Modes[0], 2);  // DC 128
    for (int block : {1, 4, 5}) { // top row: horizontal or left-only DC
        EXPECT_TRUE(mb.i4Modes[block] == 1 || mb.i4Modes[block] == 2) << block;
    }
    for (int block : {2, 8, 10}) { // left column: vertical or top-only DC
        EXPECT_TRUE(mb.i4Modes[block] == 0 || mb.i4Modes[block] == 2) << block;
    }
    H264EncDestroy(c);
}

} // namespace
