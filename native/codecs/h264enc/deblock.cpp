// In-loop deblocking, macroblock by macroblock in coding order (the order a decoder filters
// in), and the store of the reconstruction into the picture that becomes the reference.
#include "native/codecs/h264enc/deblock_kernels.h"
#include "native/codecs/h264enc/h264enc_internal.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace h264enc {

namespace {

EdgeFilter ParamsFor(int qpAverage)
{
    return {kAlpha[qpAverage], kBeta[qpAverage], qpAverage};
}

// The strengths of an intra macroblock, by whether it has a left and an upper neighbour
// (bit 0 and bit 1 of the index): 4 on the macroblock edges, 3 inside.
struct IntraStrengths {
    alignas(16) uint8_t bs[32];
    uint32_t filtered;
};
constexpr IntraStrengths MakeIntraStrengths(int neighbours)
{
    IntraStrengths t{};
    for (int dir = 0; dir < 2; ++dir) {
        const bool exists = (neighbours >> dir) & 1;
        for (int i = 0; i < 16; ++i) {
            t.bs[dir * 16 + i] = static_cast<uint8_t>(i < 4 ? (exists ? 4 : 0) : 3);
        }
        t.filtered |= (exists ? 0xFu : 0xEu) << (4 * dir);
    }
    return t;
}
constexpr IntraStrengths kIntraStrengths[4] = {MakeIntraStrengths(0), MakeIntraStrengths(1), MakeIntraStrengths(2),
                                               MakeIntraStrengths(3)};

int NeighbourKind(const H264EncContext* c, bool exists, int addr)
{
    return exists ? (IsIntraType(c->mbTypes[addr]) ? 2 : 1) : 0;
}

// Filters the macroblock's edges in the picture; its counts, type and QP are stored first.
void Deblock(H264EncContext* c, const uint8_t* counts, uint8_t* y, uint8_t* u, uint8_t* v)
{
    const Macroblock& mb = c->mb;
    const int addr = mb.addr;
    const int w = c->mbW;
    const bool hasLeft = mb.x > 0;
    const bool hasTop = mb.y > 0;

    alignas(32) uint8_t strengths[32];
    const uint8_t* bs;
    uint32_t filtered;
    if (IsIntraType(mb.type)) {
        const IntraStrengths& t = kIntraStrengths[(hasLeft ? 1 : 0) | (hasTop ? 2 : 0)];
        bs = t.bs;
        filtered = t.filtered;
    } else {
        const StrengthSources sources{counts,
                                      hasLeft ? counts - 24 : counts,
                                      hasTop ? counts - 24 * w : counts,
                                      c->motion + 2 * (2 * mb.y * 2 * w + 2 * mb.x),
                                      2 * 2 * w,
                                      NeighbourKind(c, hasLeft, addr - 1),
                                      NeighbourKind(c, hasTop, addr - w)};
        filtered = InterStrengths(sources, strengths);
        bs = strengths;
    }
    if (filtered == 0) {
        return;
    }

    // The inner edges' parameters; the macroblock edges' from the mean with the neighbour's QP.
    const int qp = c->mbQps[addr];
    const int chromaOffset = c->pps.chromaQpIndexOffset;
    const int qpc = kChromaQp[Clip3(0, 51, qp + chromaOffset)];
    // Each from the tables rather than copied from another: a copy would load the eight bytes
    // just stored as two words, a load that waits for the stores to complete.
    int lumaQp[3] = {qp, qp, qp};
    int chromaQp[3] = {qpc, qpc, qpc};
    const int neighbours[2] = {addr - 1, addr - w};
    for (int dir = 0; dir < 2; ++dir) {
        if (filtered & (1u << (4 * dir))) {
            const int qpn = c->mbQps[neighbours[dir]];
            const int qpcn = kChromaQp[Clip3(0, 51, qpn + chromaOffset)];
            lumaQp[1 + dir] = (qp + qpn + 1) >> 1;
            chromaQp[1 + dir] = (qpc + qpcn + 1) >> 1;
        }
    }
    EdgeFilter luma[3];
    EdgeFilter chroma[3];
    for (int i = 0; i < 3; ++i) {
        luma[i] = ParamsFor(lumaQp[i]);
        chroma[i] = ParamsFor(chromaQp[i]);
    }
    // Edges whose alpha or beta is 0 filter nothing: left out.
    auto usable = [filtered](const EdgeFilter params[3]) {
        uint32_t mask = filtered;
        if (!params[0].alpha || !params[0].beta) {
            mask &= 0x11u;
        }
        for (int dir = 0; dir < 2; ++dir) {
            if (!params[1 + dir].alpha || !params[1 + dir].beta) {
                mask &= ~(1u << (4 * dir));
            }
        }
        return mask;
    };
    const uint32_t lumaEdges = usable(luma);
    if (lumaEdges != 0) {
        FilterLumaMacroblock(y, c->stride, bs, lumaEdges, luma);
    }
    const uint32_t chromaEdges = usable(chroma) & 0x55u;
    if (chromaEdges != 0) {
        FilterChromaMacroblock(u, v, c->strideC, bs, chromaEdges, chroma);
    }
}

} // namespace

void FinishMacroblock(H264EncContext* c)
{
    Macroblock& mb = c->mb;
    const int addr = mb.addr;
    c->mbTypes[addr] = static_cast<uint8_t>(mb.type);
    // Without residual no mb_qp_delta was sent: the decoder (and its filter) keeps the
    // predicted QP, which the slice loop has left in qpPred.
    c->mbQps[addr] = static_cast<int8_t>(c->qpPred);

    uint8_t* counts = c->mbCounts + addr * 24;
    int8_t* modes = c->mbModes + addr * 16;
    for (int r = 0; r < 4; ++r) {
        std::memcpy(counts + r * 4, mb.nzLuma + (r + 1) * 8 + 1, 4);
    }
    if (mb.type == kMbI4x4) {
        for (int r = 0; r < 4; ++r) {
            std::memcpy(modes + r * 4, mb.modes + (r + 1) * 8 + 1, 4);
        }
    } else {
        std::memset(modes, 2, 16); // DC: what the 4x4 mode prediction takes from other macroblocks
    }
    for (int comp = 0; comp < 2; ++comp) {
        // Each row's two blocks at once.
        std::memcpy(counts + 16 + comp * 4, mb.nzChroma[comp] + 8 + 1, 2);
        std::memcpy(counts + 16 + comp * 4 + 2, mb.nzChroma[comp] + 16 + 1, 2);
    }

    // Unfiltered edges for the intra prediction of the neighbours still to come. Every pointer
    // and stride is held in a local: the byte stores could otherwise alias the context.
    uint8_t* rec = mb.rec + kRecOrigin;
    uint8_t* recC[2] = {mb.recC[0] + kRecOriginC, mb.recC[1] + kRecOriginC};
    const int parity = mb.y & 1;
    std::memcpy(c->lineY[parity] + mb.x * 16, rec + 15 * kRecStride, 16);
    std::memcpy(c->lineC[parity][0] + mb.x * 8, recC[0] + 7 * kRecStrideC, 8);
    std::memcpy(c->lineC[parity][1] + mb.x * 8, recC[1] + 7 * kRecStrideC, 8);

    // Store, then filter in place: the left and upper neighbours are already final except for
    // the pixels this macroblock's edges change. The next macroblock codes in the same
    // buffers, so each row's right pixel also goes to the column left of the row, where its
    // prediction reads it (when the next one has no left neighbour, its prediction leaves that
    // column alone): the whole row stored again ending there, over the padding right of the
    // row above (and, for row 0, over the top-right pixels, which the next macroblock's
    // neighbours load sets whenever its prediction uses them).
    const Picture& pic = c->pictures[c->current];
    const int stride = c->stride;
    const int strideC = c->strideC;
    uint8_t* y = pic.y + mb.y * 16 * stride + mb.x * 16;
    for (int r = 0; r < 16; ++r) {
        uint8_t row[16];
        std::memcpy(row, rec + r * kRecStride, 16);
        std::memcpy(y + r * stride, row, 16);
        std::memcpy(rec + r * kRecStride - 16, row, 16);
    }
    uint8_t* u = pic.u + mb.y * 8 * strideC + mb.x * 8;
    uint8_t* v = pic.v + mb.y * 8 * strideC + mb.x * 8;
    for (int r = 0; r < 8; ++r) {
        uint8_t rowU[8], rowV[8];
        std::memcpy(rowU, recC[0] + r * kRecStrideC, 8);
        std::memcpy(rowV, recC[1] + r * kRecStrideC, 8);
        std::memcpy(u + r * strideC, rowU, 8);
        std::memcpy(v + r * strideC, rowV, 8);
        std::memcpy(recC[0] + r * kRecStrideC - 8, rowU, 8);
        std::memcpy(recC[1] + r * kRecStrideC - 8, rowV, 8);
    }
    Deblock(c, counts, y, u, v);
}

namespace {

// A margin of 16 or 32 bytes set to one value: stores of the value spread over a register
// instead of a memset call for each side of each row.
inline void FillMargin(uint8_t* dst, uint8_t value, int margin)
{
#ifdef __SSE2__
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    for (int i = 0; i < margin; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    }
#else
    std::memset(dst, value, margin);
#endif
}

} // namespace

void ExtendBorders(H264EncContext* c, const Picture& picture)
{
    const int w = c->w16;
    const int h = c->h16;
    struct Plane {
        uint8_t* origin;
        int width, height, stride, margin;
    };
    const Plane planes[3] = {{picture.y, w, h, c->stride, 32},
                             {picture.u, w / 2, h / 2, c->strideC, 16},
                             {picture.v, w / 2, h / 2, c->strideC, 16}};
    for (const Plane& p : planes) {
        for (int r = 0; r < p.height; ++r) {
            uint8_t* row = p.origin + r * p.stride;
            FillMargin(row - p.margin, row[0], p.margin);
            FillMargin(row + p.width, row[p.width - 1], p.margin);
        }
        const uint8_t* firstRow = p.origin - p.margin;
        const uint8_t* lastRow = p.origin + (p.height - 1) * p.stride - p.margin;
        for (int r = 1; r <= p.margin; ++r) {
            std::memcpy(p.origin - r * p.stride - p.margin, firstRow, p.width + 2 * p.margin);
            std::memcpy(p.origin + (p.height - 1 + r) * p.stride - p.margin, lastRow, p.width + 2 * p.margin);
        }
    }
}

} // namespace h264enc
