// Intra prediction (16x16, 4x4 and chroma) and the intra mode decision: fast costs on a
// checkerboard, a fixed order of trials with thresholds, gradient-guided 4x4 candidates and an
// early abort of the 4x4 search.
#include "native/codecs/h264enc/block_kernels.h"
#include "native/codecs/h264enc/h264enc_internal.h"
#include "native/codecs/h264enc/inter_kernels.h"

#include <array>
#include <cstring>

namespace h264enc {

namespace {

// ---- 16x16 luma ---------------------------------------------------------------------------

// Checkerboard SAD (every second pixel, shifted by one on odd rows), doubled. `pred` gives
// the prediction of row y as 16 bytes; `predStep` is 0 when every row has the same prediction.
// The motion search's quadrant kernel covers the same pixels.
int SadChecker16(const uint8_t* src, const uint8_t* pred, int predStep)
{
    int quad[4];
    CheckerQuadrants(src, pred, predStep, quad);
    return 2 * (quad[0] + quad[1] + quad[2] + quad[3]);
}

int SadChecker16Vertical(const uint8_t* src, const uint8_t* top)
{
    return SadChecker16(src, top, 0);
}

int SadChecker16Horizontal(const uint8_t* src, const uint8_t* left, int leftStride)
{
#ifdef __SSE2__
    if (UseAvx2()) {
        return 2 * CheckerSadLeft16Avx2(src, left, leftStride);
    }
#endif
    alignas(16) uint8_t pred[16 * 16];
    for (int y = 0; y < 16; ++y) {
        std::memset(pred + 16 * y, left[y * leftStride], 16);
    }
    return SadChecker16(src, pred, 16);
}

int SadChecker16Flat(const uint8_t* src, int value)
{
    alignas(16) uint8_t pred[16];
    std::memset(pred, value, 16);
    return SadChecker16(src, pred, 0);
}

// ---- 4x4 luma -----------------------------------------------------------------------------

// The 4x4 search's kernels are chosen once per macroblock (kAvx2), not at every call.
template <bool kAvx2>
int ModeCost(int mode, const Edge4x4& e, const uint8_t* src)
{
#ifdef __SSE2__
    if constexpr (kAvx2) {
        return Approximate4x4SadAvx2(mode, e, src);
    }
#endif
    alignas(16) uint8_t pred[16];
    Approximate4x4C(mode, e, pred);
    return Sad4x4(src, 16, pred, 4);
}

template <bool kAvx2>
void Gradient(const uint8_t* src, int* gx, int* gy)
{
#ifdef __SSE2__
    if constexpr (kAvx2) {
        Gradient4x4Avx2(src, gx, gy);
        return;
    }
#endif
    Gradient4x4C(src, gx, gy);
}

void WritePrediction(const uint8_t* pred, uint8_t* blk)
{
    for (int y = 0; y < 4; ++y) {
        std::memcpy(blk + y * kRecStride, pred + 4 * y, 4);
    }
}

// Blocks whose top-right lies in macroblocks not yet coded (block 5: the top-right
// macroblock) never try the modes that need it: bit b for block b.
constexpr uint32_t kNoTopRightForChoice = 1u << 3 | 1u << 5 | 1u << 7 | 1u << 11 | 1u << 13 | 1u << 15;
// The blocks on the macroblock's left column and top row.
constexpr uint32_t kLeftColumn = 1u << 0 | 1u << 2 | 1u << 8 | 1u << 10;
constexpr uint32_t kTopRow = 1u << 0 | 1u << 1 | 1u << 4 | 1u << 5;
constexpr int kClassMode[8] = {1, 8, 3, 7, 0, 5, 4, 6};

// Where a block sits, from a table rather than from its column and row: its offsets in the
// reconstruction and in the source, and its entry in the neighbour grids (row + 1, column + 1).
struct BlockSite {
    uint16_t rec;
    uint8_t src;
    uint8_t grid;
};

constexpr std::array<BlockSite, 16> kBlockSites = [] {
    std::array<BlockSite, 16> t{};
    for (int b = 0; b < 16; ++b) {
        t[b] = {static_cast<uint16_t>(kBlockY[b] * 4 * kRecStride + kBlockX[b] * 4),
                static_cast<uint8_t>(kBlockY[b] * 4 * 16 + kBlockX[b] * 4),
                static_cast<uint8_t>((kBlockY[b] + 1) * 8 + kBlockX[b] + 1)};
    }
    return t;
}();

// The smaller of the left and top neighbours' modes, 2 when either is not a 4x4 block.
int PredictedMode(const int8_t* modes, int grid)
{
    const int left = modes[grid - 1];
    const int top = modes[grid - 8];
    if (left < 0 || top < 0) {
        return 2;
    }
    return left < top ? left : top;
}

struct BlockChoice {
    int mode;
    int cost;
    int sad;
};

// The search for a block with both neighbours; updates the adaptive threshold E.
template <bool kAvx2>
BlockChoice SearchBlock(H264EncContext* c, int block, const Edge4x4& e, const uint8_t* src, int predicted, bool topLeft)
{
    const int lambda4 = 4 * c->q.lambda;
    // The modes the block may try as a bit mask: without its top-right, not 3 or 7; block 0's
    // diagonal modes need the top-left macroblock's corner pixel.
    const uint32_t barred = ((kNoTopRightForChoice >> block & 1) ? (1u << 3 | 1u << 7) : 0u) |
                            (block == 0 && !topLeft ? (1u << 4 | 1u << 5 | 1u << 6) : 0u);
    auto allowed = [&](int mode) { return !((barred >> mode) & 1); };
    const int first = allowed(predicted) ? predicted : 0;
    const int a = ModeCost<kAvx2>(first, e, src);
    int& threshold = c->i4Threshold;
    if (a <= threshold) {
        threshold = (a + 3 * threshold + 1) >> 2;
        return {first, a, a};
    }

    // Direction of the strongest gradient of the block, on halved pixels.
    int gx, gy;
    Gradient<kAvx2>(src, &gx, &gy);
    const int ga = 4 * Abs(gx);
    const int gb = Abs(gy);
    int cls = ga < gb ? 0 : ga < 3 * gb ? 1 : ga < 6 * gb ? 2 : ga < 16 * gb ? 3 : 4;
    if ((gx < 0 && gy > 0) || (gx > 0 && gy < 0)) {
        cls = (8 - cls) & 7;
    }

    BlockChoice best{first, a, a};
    int tried = 0;
    int previous = 0;
    for (int k = -1; k <= 1; ++k) {
        const int mode = kClassMode[(cls + k + 8) & 7];
        if (mode == first || !allowed(mode)) {
            continue;
        }
        const int sad = ModeCost<kAvx2>(mode, e, src);
        const int cost = sad + lambda4;
        if (cost < best.cost) {
            best = {mode, cost, sad};
        }
        if (tried > 0 && cost > previous) {
            break;
        }
        previous = cost;
        ++tried;
    }
    if (first != 2 && Abs(gx) + Abs(gy) < 50) {
        const int sad = ModeCost<kAvx2>(2, e, src);
        if (sad + lambda4 < best.cost) {
            best = {2, sad + lambda4, sad};
        }
    }
    if (best.mode == first) {
        threshold = (best.cost + 3 * threshold + 1) >> 2;
    }
    return best;
}

// A block bordering a missing macroblock: a fixed pair of choices, or DC 128.
template <bool kAvx2>
BlockChoice BorderBlock(H264EncContext* c, const Edge4x4& e, const uint8_t* src, int predicted, bool left, bool top)
{
    const int lambda4 = 4 * c->q.lambda;
    auto bits = [&](int mode) { return mode == predicted ? 0 : lambda4; };
    // The search's stand-ins of these modes are their exact predictions.
    if (!left && !top) {
        const int sad = ModeCost<kAvx2>(kI4Dc128, e, src);
        return {kI4Dc128, sad + bits(2), sad};
    }
    const int directional = left ? 1 : 0;
    const int dcForm = left ? kI4DcLeftOnly : kI4DcTopOnly;
    const int sadDir = ModeCost<kAvx2>(directional, e, src);
    const int sadDc = ModeCost<kAvx2>(dcForm, e, src);
    const int costDir = sadDir + bits(directional);
    const int costDc = sadDc + bits(2);
    if (costDc < costDir) {
        return {dcForm, costDc, sadDc};
    }
    return {directional, costDir, sadDir};
}

// ---- Chroma -------------------------------------------------------------------------------

// Checkerboard SAD of both chroma planes against a prediction, doubled; stops once it passes
// `limit` (checked after every row).
int SadChecker8x2(const Macroblock& mb, const uint8_t (*pred)[64], int limit)
{
    int rows[16];
    CheckerRows8x2(mb.srcC[0], pred[0], rows);
    int sad = 0;
    for (int y = 0; y < 16; ++y) {
        sad += rows[y];
        if (2 * sad > limit) {
            return 2 * sad;
        }
    }
    return 2 * sad;
}

void ChromaPrediction(const uint8_t* rec, int mode, uint32_t nbIntra, uint8_t* out, int outStride)
{
    const uint8_t* top = rec - kRecStrideC;
    const bool hasLeft = nbIntra & kNbLeft;
    const bool hasTop = nbIntra & kNbTop;
    if (mode == kChromaVertical) {
        for (int y = 0; y < 8; ++y) {
            std::memcpy(out + y * outStride, top, 8);
        }
        return;
    }
    if (mode == kChromaHorizontal) {
        for (int y = 0; y < 8; ++y) {
            std::memset(out + y * outStride, rec[y * kRecStrideC - 1], 8);
        }
        return;
    }
    // The four 4-pixel sums of the edges, once: the top row's halves, the left column's halves.
    int st[2] = {}, sl[2] = {};
    for (int i = 0; i < 4; ++i) {
        st[0] += top[i];
        st[1] += top[4 + i];
        sl[0] += rec[i * kRecStrideC - 1];
        sl[1] += rec[(4 + i) * kRecStrideC - 1];
    }
    auto both = [&](int t, int l) {
        return hasLeft && hasTop ? (t + l + 4) >> 3 : hasLeft ? (l + 2) >> 2 : hasTop ? (t + 2) >> 2 : 128;
    };
    auto topFirst = [&](int t, int l) { return hasTop ? (t + 2) >> 2 : hasLeft ? (l + 2) >> 2 : 128; };
    auto leftFirst = [&](int t, int l) { return hasLeft ? (l + 2) >> 2 : hasTop ? (t + 2) >> 2 : 128; };
    // Blocks on the diagonal use both sides when they can, the top-right block prefers the top,
    // the bottom-left block the left. A row of the upper (lower) half is its two blocks' DCs.
    const int dc[4] = {both(st[0], sl[0]), topFirst(st[1], sl[0]), leftFirst(st[0], sl[1]), both(st[1], sl[1])};
    uint8_t rows[2][8];
    for (int half = 0; half < 2; ++half) {
        std::memset(rows[half], dc[2 * half], 4);
        std::memset(rows[half] + 4, dc[2 * half + 1], 4);
    }
    for (int y = 0; y < 8; ++y) {
        std::memcpy(out + y * outStride, rows[y >> 2], 8);
    }
}

// The 4x4 decision of DecideIntraMacroblock, its kernels fixed by kAvx2.
template <bool kAvx2>
void DecideIntra4x4(H264EncContext* c, IntraDecision* result, int interCost)
{
    Macroblock& mb = c->mb;
    const int lambda = c->q.lambda;
    const bool left = mb.nbIntra & kNbLeft;
    const bool top = mb.nbIntra & kNbTop;
    const bool topLeft = mb.nbIntra & kNbTopLeft;
    uint8_t* rec = mb.rec + kRecOrigin;
    const int m = result->i16Cost < interCost ? result->i16Cost : interCost;
    int budget = 3 * m / 8;
    const int step = (m - 3 * m / 8) / 16;
    int running = 24 * lambda;
    int sadSum = 0;
    result->i4Complete = false;
    result->i4Cost = 0xFFFF;
    const BlockQuant quant{c->q.qp6, c->q.lumaAcOffset, kQuantMf[c->q.qpm].data(), kDequantV[c->q.qpm].data()};
    // Bit b: block b lacks its left or top neighbour; has its top-right.
    const uint32_t bordered = (left ? 0u : kLeftColumn) | (top ? 0u : kTopRow);
    const uint32_t withTopRight = (~kNoTopRightForChoice & 0xFFFFu) | ((mb.nbIntra & kNbTopRight) ? 1u << 5 : 0u);
    for (int block = 0; block < 16; ++block) {
        budget += step;
        const BlockSite site = kBlockSites[block];
        uint8_t* blk = rec + site.rec;
        const uint8_t* src = mb.src + site.src;
        Edge4x4 e;
        LoadEdge4x4(blk, kRecStride, (withTopRight >> block) & 1, &e);
        const int predicted = PredictedMode(mb.modes, site.grid);
        const BlockChoice choice = (bordered >> block & 1) == 0
                                       ? SearchBlock<kAvx2>(c, block, e, src, predicted, topLeft)
                                       : BorderBlock<kAvx2>(c, e, src, predicted, !(kLeftColumn >> block & 1) || left,
                                                            !(kTopRow >> block & 1) || top);
        running += choice.cost;
        sadSum += choice.sad;
        if (running > budget) {
            // Given up before coding the block: an unfinished 4x4 decision leaves nothing the
            // chosen mode reads (its coding rewrites the whole macroblock).
            result->i4SadSum = sadSum;
            return;
        }
        bool coded = false;
#ifdef __SSE2__
        if constexpr (kAvx2) {
            // Predicted, coded and reconstructed in one pass, the prediction kept in a register.
            const int count = PredictCode4x4Avx2(choice.mode, e, src, blk, mb.levels[block], quant);
            mb.nzLuma[site.grid] = static_cast<uint8_t>(count);
            coded = true;
        }
#endif
        if (!coded) {
            alignas(16) uint8_t pred[16];
            Predict4x4C(choice.mode, e, pred);
            WritePrediction(pred, blk);
            CodeIntra4x4Block(c, block);
        }
        const int mode = choice.mode >= kI4DcLeftOnly ? 2 : choice.mode;
        mb.i4Modes[block] = static_cast<int8_t>(mode);
        mb.modes[site.grid] = static_cast<int8_t>(mode);
    }
    result->i4Complete = true;
    result->i4Cost = running;
    result->i4SadSum = sadSum;
}

} // namespace

void PredictIntra16x16(uint8_t* rec, int mode, uint32_t nbIntra)
{
    const uint8_t* top = rec - kRecStride;
    if (mode == kI16Vertical) {
        for (int y = 0; y < 16; ++y) {
            std::memcpy(rec + y * kRecStride, top, 16);
        }
        return;
    }
    if (mode == kI16Horizontal) {
        for (int y = 0; y < 16; ++y) {
            std::memset(rec + y * kRecStride, rec[y * kRecStride - 1], 16);
        }
        return;
    }
    int st = 0, sl = 0;
    for (int i = 0; i < 16; ++i) {
        st += top[i];
        sl += rec[i * kRecStride - 1];
    }
    const bool hasLeft = nbIntra & kNbLeft;
    const bool hasTop = nbIntra & kNbTop;
    const int dc = hasLeft && hasTop ? (st + sl + 16) >> 5 : hasLeft ? (sl + 8) >> 4 : hasTop ? (st + 8) >> 4 : 128;
    for (int y = 0; y < 16; ++y) {
        std::memset(rec + y * kRecStride, dc, 16);
    }
}

void PredictChroma(uint8_t* rec, int mode, uint32_t nbIntra)
{
    ChromaPrediction(rec, mode, nbIntra, rec, kRecStrideC);
}

void DecideIntraMacroblock(H264EncContext* c, IntraDecision* result, int interCost)
{
    Macroblock& mb = c->mb;
    const int lambda = c->q.lambda;
    const bool left = mb.nbIntra & kNbLeft;
    const bool top = mb.nbIntra & kNbTop;
    uint8_t* rec = mb.rec + kRecOrigin;

    // Intra 16x16: a fixed order of trials.
    if (top && !left) {
        result->i16Mode = kI16Vertical;
        result->i16Sad = SadChecker16Vertical(mb.src, rec - kRecStride);
        result->i16Cost = result->i16Sad + lambda;
    } else if (left && !top) {
        result->i16Mode = kI16Horizontal;
        result->i16Sad = SadChecker16Horizontal(mb.src, rec - 1, kRecStride);
        result->i16Cost = result->i16Sad + 3 * lambda;
    } else if (!left && !top) {
        result->i16Mode = kI16Dc;
        result->i16Sad = SadChecker16Flat(mb.src, 128);
        result->i16Cost = result->i16Sad + 3 * lambda;
    } else {
        result->i16Mode = kI16Vertical;
        result->i16Sad = SadChecker16Vertical(mb.src, rec - kRecStride);
        result->i16Cost = result->i16Sad + lambda;
        if (result->i16Cost > 512) {
            const int sad = SadChecker16Horizontal(mb.src, rec - 1, kRecStride);
            if (sad + 3 * lambda < result->i16Cost) {
                result->i16Mode = kI16Horizontal;
                result->i16Sad = sad;
                result->i16Cost = sad + 3 * lambda;
            }
        }
        if (result->i16Cost > 1536) {
            int sum = 16;
            for (int i = 0; i < 16; ++i) {
                sum += rec[i - kRecStride] + rec[i * kRecStride - 1];
            }
            const int sad = SadChecker16Flat(mb.src, sum >> 5);
            if (sad + 3 * lambda < result->i16Cost) {
                result->i16Mode = kI16Dc;
                result->i16Sad = sad;
                result->i16Cost = sad + 3 * lambda;
            }
        }
    }

    // Intra 4x4: each block is decided and coded at once, against a growing budget.
#ifdef __SSE2__
    if (UseAvx2()) {
        DecideIntra4x4<true>(c, result, interCost);
        return;
    }
#endif
    DecideIntra4x4<false>(c, result, interCost);
}

void DecideChroma(H264EncContext* c)
{
    Macroblock& mb = c->mb;
    const int lambda = c->q.lambda;
    int mode = kChromaDc;
    // The predictions tried, by mode; the chosen one is copied into the reconstruction rather
    // than formed again.
    alignas(16) uint8_t pred[3][2][64];
    bool formed = false;
    if ((mb.nbIntra & (kNbLeft | kNbTop)) == (kNbLeft | kNbTop)) {
        auto form = [&](int m) {
            for (int comp = 0; comp < 2; ++comp) {
                ChromaPrediction(mb.recC[comp] + kRecOriginC, m, mb.nbIntra, pred[m][comp], 8);
            }
        };
        form(kChromaDc);
        formed = true;
        const int dcCost = SadChecker8x2(mb, pred[kChromaDc], 0x3F00) - 2 * lambda;
        if (dcCost > 32) {
            form(kChromaVertical);
            const int vCost = SadChecker8x2(mb, pred[kChromaVertical], 1 << 30);
            int best = dcCost;
            if (vCost < dcCost) {
                best = vCost;
                mode = kChromaVertical;
            }
            if (best > 2 * c->q.thr && dcCost + 3 * lambda < vCost) {
                form(kChromaHorizontal);
                const int hCost = SadChecker8x2(mb, pred[kChromaHorizontal], 1 << 30);
                if (hCost < best) {
                    mode = kChromaHorizontal;
                }
            }
        }
    }
    mb.chromaMode = mode;
    for (int comp = 0; comp < 2; ++comp) {
        if (!formed) {
            PredictChroma(mb.recC[comp] + kRecOriginC, mode, mb.nbIntra);
            continue;
        }
        for (int y = 0; y < 8; ++y) {
            std::memcpy(mb.recC[comp] + kRecOriginC + y * kRecStrideC, pred[mode][comp] + 8 * y, 8);
        }
    }
}

} // namespace h264enc
