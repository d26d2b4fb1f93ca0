// The slice and macroblock loop: raster order, QP per row, P_Skip runs, and slices that end
// before the macroblock that would take them past the maximum slice size.
#include "native/codecs/h264enc/h264enc_internal.h"

#include <array>
#include <climits>
#include <cstring>

namespace h264enc {

namespace {

void LoadSource(H264EncContext* c, Macroblock& mb)
{
    const uint8_t* y = c->inY + mb.y * 16 * c->inStrideY + mb.x * 16;
    // The input is read once, sixteen separate rows a macroblock: the lines the macroblocks
    // eight (luma) and sixteen (chroma) on will need are asked for while this one is coded,
    // two lines on (the rows need not start on a line, so a macroblock's bytes may end in the
    // line after the one its first byte is in); near the end of a row, the next row's lines.
    // The requests of a group of macroblocks (four for luma, eight for chroma) are spread over
    // its macroblocks, four luma rows and a row of both chroma planes each: a burst of them
    // would wait for the cache's free fill slots.
    const bool nextRow = mb.y + 1 < c->mbH;
    const int group = mb.x & ~3;
    const uint8_t* ahead = group + 8 < c->mbW ? c->inY + mb.y * 16 * c->inStrideY + group * 16 + 128
                           : nextRow          ? c->inY + (mb.y + 1) * 16 * c->inStrideY + (group + 8 - c->mbW) * 16
                                              : nullptr;
    if (ahead) {
        for (int row = 4 * (mb.x & 3); row < 4 * (mb.x & 3) + 4; ++row) {
            __builtin_prefetch(ahead + row * c->inStrideY);
        }
    }
    for (int row = 0; row < 16; ++row) {
        std::memcpy(mb.src + row * 16, y + row * c->inStrideY, 16);
    }
    if (c->layout == H264ENC_LAYOUT_I420) {
        const int offset = mb.y * 8 * c->inStrideC + mb.x * 8;
        const int groupC = mb.x & ~7;
        if (groupC + 16 < c->mbW || nextRow) {
            const int aheadC = groupC + 16 < c->mbW ? mb.y * 8 * c->inStrideC + groupC * 8 + 128
                                                    : (mb.y + 1) * 8 * c->inStrideC + (groupC + 16 - c->mbW) * 8;
            const int row = mb.x & 7;
            __builtin_prefetch(c->inU + aheadC + row * c->inStrideC);
            __builtin_prefetch(c->inV + aheadC + row * c->inStrideC);
        }
        for (int row = 0; row < 8; ++row) {
            std::memcpy(mb.srcC[0] + row * 8, c->inU + offset + row * c->inStrideC, 8);
            std::memcpy(mb.srcC[1] + row * 8, c->inV + offset + row * c->inStrideC, 8);
        }
        return;
    }
    // Interleaved chroma: U first for NV12, V first for NV21.
    const int first = c->layout == H264ENC_LAYOUT_NV12 ? 0 : 1;
    const uint8_t* uv = c->inU + mb.y * 8 * c->inStrideC + mb.x * 16;
    for (int row = 0; row < 8; ++row) {
        const uint8_t* p = uv + row * c->inStrideC;
        for (int i = 0; i < 8; ++i) {
            mb.srcC[first][row * 8 + i] = p[2 * i];
            mb.srcC[1 - first][row * 8 + i] = p[2 * i + 1];
        }
    }
}

uint32_t NeighbourFlags(const H264EncContext* c, int addr, int x)
{
    const int first = c->sliceFirstMb;
    const int w = c->mbW;
    uint32_t nb = 0;
    auto mark = [&](uint32_t bit, int neighbour) {
        nb |= bit;
        nb |= IsIntraType(c->mbTypes[neighbour]) ? bit << kNbIntraShift : bit << kNbInterShift;
    };
    if (x > 0 && addr - 1 >= first) {
        mark(kNbLeft, addr - 1);
    }
    if (addr - w >= first) {
        mark(kNbTop, addr - w);
    }
    if (x < w - 1 && addr - w + 1 >= first) {
        mark(kNbTopRight, addr - w + 1);
    }
    if (x > 0 && addr - w - 1 >= first) {
        mark(kNbTopLeft, addr - w - 1);
    }
    return nb;
}

// The count and mode caches before the neighbours are filled in: row 0 and column 0 (the
// neighbours, as far as the cache has rows) unavailable, the rest 0 (counts) or 2 (DC, modes).
template <typename T, size_t kSize>
constexpr std::array<T, kSize> CacheStart(int rows, int unavailable, int inside)
{
    std::array<T, kSize> t{};
    for (size_t i = 0; i < kSize; ++i) {
        const bool edge = static_cast<int>(i) < rows || (i % 8 == 0 && static_cast<int>(i / 8) < rows);
        t[i] = static_cast<T>(edge ? unavailable : inside);
    }
    return t;
}

constexpr auto kNzLumaStart = CacheStart<uint8_t, 5 * 8>(5, kNzUnavailable, 0);
constexpr auto kNzChromaStart = CacheStart<uint8_t, 3 * 8>(3, kNzUnavailable, 0);
constexpr auto kModesStart = CacheStart<int8_t, 5 * 8>(5, -1, 2);

void LoadNeighbours(H264EncContext* c, Macroblock& mb)
{
    const int x = mb.x;
    const int addr = mb.addr;
    const int w = c->mbW;

    // Unfiltered pixels of the row above and of the left macroblock.
    uint8_t* rec = mb.rec + kRecOrigin;
    const uint8_t* above = c->lineY[(mb.y + 1) & 1] + x * 16;
    if (mb.nbIntra & kNbTop) {
        std::memcpy(rec - kRecStride, above, 16);
        if (mb.nbIntra & kNbTopRight) {
            std::memcpy(rec - kRecStride + 16, above + 16, 4);
        } else {
            std::memset(rec - kRecStride + 16, above[15], 4);
        }
    }
    if (mb.nbIntra & kNbTopLeft) {
        rec[-kRecStride - 1] = above[-1];
    }
    for (int comp = 0; comp < 2; ++comp) {
        uint8_t* recC = mb.recC[comp] + kRecOriginC;
        if (mb.nbIntra & kNbTop) {
            std::memcpy(recC - kRecStrideC, c->lineC[(mb.y + 1) & 1][comp] + x * 8, 8);
        }
    }

    // Non-zero counts of the neighbouring blocks (slice availability) and intra 4x4 modes
    // (unavailable also for inter neighbours under constrained intra).
    // First all neighbours unavailable and the blocks' own entries cleared, from templates.
    std::memcpy(mb.nzLuma, kNzLumaStart.data(), sizeof mb.nzLuma);
    std::memcpy(mb.nzChroma[0], kNzChromaStart.data(), sizeof mb.nzChroma[0]);
    std::memcpy(mb.nzChroma[1], kNzChromaStart.data(), sizeof mb.nzChroma[1]);
    std::memcpy(mb.modes, kModesStart.data(), sizeof mb.modes);
    const bool modesNeedIntra = c->constrainedIntra;
    if (mb.nb & kNbLeft) {
        const uint8_t* counts = c->mbCounts + (addr - 1) * 24;
        const int8_t* modes = c->mbModes + (addr - 1) * 16;
        const bool modesUsable = !modesNeedIntra || (mb.nb & (kNbLeft << kNbIntraShift));
        for (int r = 0; r < 4; ++r) {
            mb.nzLuma[(r + 1) * 8] = counts[r * 4 + 3];
        }
        if (modesUsable) {
            for (int r = 0; r < 4; ++r) {
                mb.modes[(r + 1) * 8] = modes[r * 4 + 3];
            }
        }
        for (int comp = 0; comp < 2; ++comp) {
            for (int r = 0; r < 2; ++r) {
                mb.nzChroma[comp][(r + 1) * 8] = counts[16 + comp * 4 + r * 2 + 1];
            }
        }
    }
    if (mb.nb & kNbTop) {
        const uint8_t* counts = c->mbCounts + (addr - w) * 24;
        const int8_t* modes = c->mbModes + (addr - w) * 16;
        const bool modesUsable = !modesNeedIntra || (mb.nb & (kNbTop << kNbIntraShift));
        // The upper macroblock's last row of blocks, whole rows at a time.
        std::memcpy(mb.nzLuma + 1, counts + 12, 4);
        if (modesUsable) {
            std::memcpy(mb.modes + 1, modes + 12, 4);
        }
        std::memcpy(mb.nzChroma[0] + 1, counts + 16 + 2, 2);
        std::memcpy(mb.nzChroma[1] + 1, counts + 16 + 4 + 2, 2);
    }
}

void LoadMacroblock(H264EncContext* c, int addr, int x, int y)
{
    Macroblock& mb = c->mb;
    mb.addr = addr;
    mb.x = x;
    mb.y = y;
    mb.nb = NeighbourFlags(c, addr, x);
    mb.nbIntra = c->constrainedIntra ? (mb.nb >> kNbIntraShift) & 0xF : mb.nb & 0xF;
    mb.qp = c->q.qp;
    mb.partitionCount = 0;
    mb.nzMask = 0;
    LoadSource(c, mb);
    LoadNeighbours(c, mb);
}

// Codes the macroblock intra (decision, luma, chroma). Returns the SAD of the chosen luma
// prediction.
int CodeIntraMacroblock(H264EncContext* c)
{
    IntraDecision d;
    DecideIntraMacroblock(c, &d, INT_MAX);
    return CodeIntraDecision(c, d);
}

} // namespace

int CodeIntraDecision(H264EncContext* c, const IntraDecision& d)
{
    Macroblock& mb = c->mb;
    int sad;
    if (d.i4Complete && d.i4Cost < d.i16Cost) {
        mb.type = kMbI4x4;
        mb.cbpLuma = 0;
        for (int block = 0; block < 16; ++block) {
            if (mb.nzLuma[(kBlockY[block] + 1) * 8 + kBlockX[block] + 1]) {
                mb.cbpLuma |= 1 << (block >> 2);
                mb.nzMask |= 1u << block;
            }
        }
        sad = d.i4SadSum;
    } else {
        mb.type = kMbI16x16;
        mb.i16Mode = d.i16Mode;
        CodeIntra16x16Luma(c);
        sad = d.i16Sad;
    }
    DecideChroma(c);
    CodeChroma(c);
    return sad;
}

void SetQuantiser(H264EncContext* c, int qp)
{
    QuantState& q = c->q;
    const bool coarse = c->rc->recoding;
    if (q.qp == qp && q.sliceType == c->sliceType && q.coarse == coarse) {
        return;
    }
    q.qp = qp;
    q.sliceType = c->sliceType;
    q.coarse = coarse;
    const int qpi = qp + c->pps.chromaQpIndexOffset;
    q.qpc = kChromaQp[qpi < 6 ? 6 : (qpi > 51 ? 51 : qpi)];
    q.qp6 = qp / 6;
    q.qpm = qp % 6;
    q.qpc6 = q.qpc / 6;
    q.qpcm = q.qpc % 6;
    q.thr = kSadThreshold[qp];
    q.lambda = kLambda[qp];
    // Dead zones: a third of a step in I slices, a sixth in P slices. A frame coded again
    // because it would overflow the buffer even so rounds every level down (a whole step of
    // dead zone) and weighs vector and partition bits four times as much: the QPs past the
    // highest.
    int32_t base = c->sliceType == kSliceI ? 0x555555 : 0x2AAAAA;
    if (coarse) {
        base = 0;
        q.lambda *= 4;
    }
    q.lumaAcOffset = base >> (9 - q.qp6);
    q.chromaAcOffset = base >> (9 - q.qpc6);
    q.lumaDcOffset = 0x555555 >> (8 - q.qp6);
    q.chromaDcOffset = 2 * q.chromaAcOffset;
}

bool CodeFrameSlices(H264EncContext* c, int frameQp, bool stopOnOverflow)
{
    Macroblock& mb = c->mb;
    c->qpPred = frameQp;
    c->rowQp = frameQp;
    // The pacing counts the macroblocks' bits, from the first slice header's end on.
    int64_t frameStart = -1;
    int addr = 0;
    while (addr < c->nMB) {
        c->sliceFirstMb = addr;
        const int32_t sliceStart = WriterBitPosition(c->bw);
        WriteSliceHeader(c, addr, c->qpPred);
        frameStart = frameStart < 0 ? WriterBitPosition(c->bw) : frameStart;
        c->skipRun = 0;
        // The position kept alongside the address: no division per macroblock.
        int x = addr % c->mbW;
        int y = addr / c->mbW;
        for (; addr < c->nMB; ++addr) {
            if (x == 0) {
                if (stopOnOverflow && y > 0 && RateControlOverflows(c, addr)) {
                    return false; // the rest could only add to what is already too much
                }
                // The quantiser changes with the row only (a slice starting inside a row keeps it).
                const int qp = RateControlRowQp(c, y);
                c->rowQp = qp < 6 ? 6 : (qp > 50 ? 50 : qp);
                SetQuantiser(c, c->rowQp);
            }
            LoadMacroblock(c, addr, x, y);
            if (c->sliceType == kSliceI) {
                const int64_t sad = CodeIntraMacroblock(c);
                mb.complexity = (sad * c->rc->ratioA) >> 16;
            } else if (c->skipBudget >= 0 && WriterBitPosition(c->bw) - frameStart > c->skipBudget * addr / c->nMB) {
                SkipPMacroblock(c);
                ++c->pacedSkips;
            } else {
                DecidePMacroblock(c);
            }

            if (mb.type == kMbPSkip) {
                ++c->skipRun;
            } else {
                const BitWriter saved = c->bw;
                const int savedSkipRun = c->skipRun;
                const int32_t savedHeaderBits = c->rc->headerBits;
                if (c->sliceType == kSliceP) {
                    PutUe(c->bw, static_cast<uint32_t>(c->skipRun));
                    c->skipRun = 0;
                }
                WriteMacroblock(c);
                if (WriterBitPosition(c->bw) - sliceStart > c->maxSliceBits + 200 && addr != c->sliceFirstMb) {
                    // Too large for this slice: end it before this macroblock, which is coded
                    // again as the first of the next slice.
                    c->bw = saved;
                    c->skipRun = savedSkipRun;
                    c->rc->headerBits = savedHeaderBits;
                    break;
                }
                if (mb.cbpLuma || mb.cbpChroma || mb.type == kMbI16x16) {
                    c->qpPred = mb.qp;
                }
            }
            RateControlAddComplexity(c, mb.complexity);
            FinishMacroblock(c);
            if (++x == c->mbW) {
                x = 0;
                ++y;
            }
        }
        if (c->skipRun > 0) {
            PutUe(c->bw, static_cast<uint32_t>(c->skipRun));
        }
        WriteTrailingBits(c->bw);
        PackUnit(c);
    }
    return true;
}

} // namespace h264enc
