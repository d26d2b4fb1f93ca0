// In-loop deblocking, macroblock by macroblock in coding order (the order a decoder filters
// in), and the store of the reconstruction into the picture that becomes the reference.
#include "native/codecs/h264enc/h264enc_internal.h"

#include <array>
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

// Bit i set where byte i of the sixteen is non-zero; the bytes are coefficient counts (at most
// 16), so two 64-bit words do it without a branch per block.
uint32_t NonzeroBits16(const uint8_t* bytes)
{
    uint32_t bits = 0;
    for (int half = 0; half < 2; ++half) {
        uint64_t x;
        std::memcpy(&x, bytes + 8 * half, 8);
        x = (x | (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
        x = ((x + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull) >> 7;
        bits |= static_cast<uint32_t>((x * 0x0102040810204080ull) >> 56) << (8 * half);
    }
    return bits;
}

// The 4x4 bit matrix with bit r * 4 + c moved to bit c * 4 + r.
uint32_t TransposeBits4x4(uint32_t x)
{
    uint32_t t = (x ^ (x >> 3)) & 0x0A0Au;
    x ^= t ^ (t << 3);
    t = (x ^ (x >> 6)) & 0x00CCu;
    x ^= t ^ (t << 6);
    return x;
}

// Whether two 8x8 blocks' vectors differ by a whole sample in either component.
unsigned Moved(const int16_t* q, const int16_t* p)
{
    // |d| >= 4 as one unsigned compare per component, without a branch between them.
    return static_cast<unsigned>(static_cast<uint32_t>(q[0] - p[0] + 3) > 6u) |
           static_cast<unsigned>(static_cast<uint32_t>(q[1] - p[1] + 3) > 6u);
}

// The four segments' strengths of an inter edge from the segments with coefficients on
// either side (bits 0-3) and the two 8x8 halves whose vectors moved (bits 4-5).
struct EdgeStrengths {
    int s[4];
};
constexpr std::array<EdgeStrengths, 64> MakeStrengthTable()
{
    std::array<EdgeStrengths, 64> t{};
    for (int i = 0; i < 64; ++i) {
        for (int seg = 0; seg < 4; ++seg) {
            t[i].s[seg] = (i >> seg) & 1 ? 2 : (i >> (4 + (seg >> 1))) & 1;
        }
    }
    return t;
}
constexpr std::array<EdgeStrengths, 64> kStrengths = MakeStrengthTable();

// Boundary strengths of one macroblock: [direction][edge][segment], direction 0 for the
// vertical edges (left edge first), 1 for the horizontal ones (top edge first); -1 marks an
// edge outside the picture. filtered[direction] gets bit e for each edge e with a segment to
// filter. Reads this macroblock's counts from mbCounts, so they are stored first.
void ComputeStrengths(const H264EncContext* c, int bs[2][4][4], unsigned filtered[2])
{
    const Macroblock& mb = c->mb;
    const int w = c->mbW;
    const bool exists[2] = {mb.x > 0, mb.y > 0};
    if (IsIntraType(mb.type)) {
        for (int dir = 0; dir < 2; ++dir) {
            const int first = exists[dir] ? 4 : -1;
            for (int edge = 0; edge < 4; ++edge) {
                const int s = edge == 0 ? first : 3;
                bs[dir][edge][0] = bs[dir][edge][1] = bs[dir][edge][2] = bs[dir][edge][3] = s;
            }
            filtered[dir] = exists[dir] ? 0xFu : 0xEu;
        }
        return;
    }
    // Vectors are held per 8x8 block, 2 * mbW blocks a row; this macroblock's four blocks.
    const int motionRow = 2 * 2 * w;
    const int16_t* m00 = c->motion + 2 * (2 * mb.y * 2 * w + 2 * mb.x);
    const int16_t* m01 = m00 + 2;
    const int16_t* m10 = m00 + motionRow;
    const int16_t* m11 = m10 + 2;
    // The 4x4 blocks with coefficients, bit r * 4 + col; columns[dir] has nibble e for the
    // blocks along edge e of direction dir (bit s for segment s).
    const uint32_t rows = NonzeroBits16(c->mbCounts + mb.addr * 24);
    const uint32_t lines[2] = {TransposeBits4x4(rows), rows};
    const int neighbour[2] = {mb.addr - 1, mb.addr - w};
    // Inner edges: 1 and 3 lie inside an 8x8 block, which has one vector; 2 between them.
    const unsigned moved2[2] = {Moved(m01, m00) | Moved(m11, m10) << 1, Moved(m10, m00) | Moved(m11, m01) << 1};
    for (int dir = 0; dir < 2; ++dir) {
        const uint32_t l = lines[dir];
        unsigned any = 0;
        if (!exists[dir]) {
            bs[dir][0][0] = bs[dir][0][1] = bs[dir][0][2] = bs[dir][0][3] = -1;
        } else if (IsIntraType(c->mbTypes[neighbour[dir]])) {
            bs[dir][0][0] = bs[dir][0][1] = bs[dir][0][2] = bs[dir][0][3] = 4;
            any = 1;
        } else {
            // The neighbour's blocks along the shared edge: the left one's last column, the
            // upper one's last row.
            const uint32_t n = NonzeroBits16(c->mbCounts + neighbour[dir] * 24);
            const uint32_t before = (dir == 0 ? TransposeBits4x4(n) : n) >> 12;
            const unsigned moved = dir == 0 ? Moved(m00, m00 - 2) | Moved(m10, m10 - 2) << 1
                                            : Moved(m00, m00 - motionRow) | Moved(m01, m01 - motionRow) << 1;
            const unsigned index = ((l | before) & 0xF) | moved << 4;
            std::memcpy(bs[dir][0], kStrengths[index].s, sizeof(EdgeStrengths));
            any = index != 0 ? 1u : 0u;
        }
        for (int edge = 1; edge < 4; ++edge) {
            const unsigned index =
                (((l >> (4 * edge)) | (l >> (4 * (edge - 1)))) & 0xF) | (edge == 2 ? moved2[dir] << 4 : 0);
            std::memcpy(bs[dir][edge], kStrengths[index].s, sizeof(EdgeStrengths));
            any |= index != 0 ? 1u << edge : 0u;
        }
        filtered[dir] = any;
    }
}

void Deblock(H264EncContext* c)
{
    const Macroblock& mb = c->mb;
    const Picture& pic = c->pictures[c->current];
    const int stride = c->stride;
    const int strideC = c->strideC;
    uint8_t* y = pic.y + mb.y * 16 * stride + mb.x * 16;
    uint8_t* chroma[2] = {pic.u + mb.y * 8 * strideC + mb.x * 8, pic.v + mb.y * 8 * strideC + mb.x * 8};

    int bs[2][4][4];
    unsigned filtered[2];
    ComputeStrengths(c, bs, filtered);
    const int qp = c->mbQps[mb.addr];
    const int qpc = kChromaQp[Clip3(0, 51, qp + c->pps.chromaQpIndexOffset)];
    // The inner edges' parameters; the macroblock edge's from the mean with the neighbour's QP.
    const EdgeFilter lumaInner = ParamsFor(qp);
    const EdgeFilter chromaInner = ParamsFor(qpc);
    for (int dir = 0; dir < 2; ++dir) {
        const int neighbour = dir == 0 ? mb.addr - 1 : mb.addr - c->mbW;
        const int across = dir == 0 ? 1 : stride;
        const int acrossC = dir == 0 ? 1 : strideC;
        const bool vertical = dir == 0;
        int qpOuter = qp;
        int qpcOuter = qpc;
        if (filtered[dir] & 1) {
            const int qpn = c->mbQps[neighbour];
            const int qpcn = kChromaQp[Clip3(0, 51, qpn + c->pps.chromaQpIndexOffset)];
            qpOuter = (qp + qpn + 1) >> 1;
            qpcOuter = (qpc + qpcn + 1) >> 1;
        }
        const EdgeFilter lumaOuter = ParamsFor(qpOuter);
        const EdgeFilter chromaOuter = ParamsFor(qpcOuter);
        // The edges to filter walked from their mask, luma's then chroma's (edges 0 and 2 of
        // both planes): other planes, so the order between them does not matter.
        for (unsigned left = filtered[dir]; left != 0; left &= left - 1) {
            const int edge = __builtin_ctz(left);
            const EdgeFilter& luma = edge == 0 ? lumaOuter : lumaInner;
            if (luma.alpha && luma.beta) {
                FilterLumaEdge(y + edge * 4 * across, stride, vertical, bs[dir][edge], luma);
            }
        }
        for (unsigned left = filtered[dir] & 5u; left != 0; left &= left - 1) {
            const int edge = __builtin_ctz(left);
            const EdgeFilter& params = edge == 0 ? chromaOuter : chromaInner;
            if (params.alpha && params.beta) {
                const int offsetC = (edge / 2) * 4 * acrossC;
                FilterChromaEdges(chroma[0] + offsetC, chroma[1] + offsetC, strideC, vertical, bs[dir][edge], params);
            }
        }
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
        for (int k = 0; k < 4; ++k) {
            counts[16 + comp * 4 + k] = mb.nzChroma[comp][((k >> 1) + 1) * 8 + (k & 1) + 1];
        }
    }

    // Unfiltered edges for the intra prediction of the neighbours still to come. Every pointer
    // and stride is held in a local: the byte stores could otherwise alias the context. The
    // next macroblock codes in the same buffers, so the right column moves straight into the
    // column left of them, where its prediction reads it (when the next one has no left
    // neighbour, its prediction leaves that column alone).
    uint8_t* rec = mb.rec + kRecOrigin;
    uint8_t* recC[2] = {mb.recC[0] + kRecOriginC, mb.recC[1] + kRecOriginC};
    const int parity = mb.y & 1;
    std::memcpy(c->lineY[parity] + mb.x * 16, rec + 15 * kRecStride, 16);
    std::memcpy(c->lineC[parity][0] + mb.x * 8, recC[0] + 7 * kRecStrideC, 8);
    std::memcpy(c->lineC[parity][1] + mb.x * 8, recC[1] + 7 * kRecStrideC, 8);
    for (int i = 0; i < 16; ++i) {
        rec[i * kRecStride - 1] = rec[i * kRecStride + 15];
    }
    for (int i = 0; i < 8; ++i) {
        recC[0][i * kRecStrideC - 1] = recC[0][i * kRecStrideC + 7];
        recC[1][i * kRecStrideC - 1] = recC[1][i * kRecStrideC + 7];
    }

    // Store, then filter in place: the left and upper neighbours are already final except for
    // the pixels this macroblock's edges change.
    const Picture& pic = c->pictures[c->current];
    const int stride = c->stride;
    const int strideC = c->strideC;
    uint8_t* y = pic.y + mb.y * 16 * stride + mb.x * 16;
    for (int r = 0; r < 16; ++r) {
        std::memcpy(y + r * stride, rec + r * kRecStride, 16);
    }
    uint8_t* u = pic.u + mb.y * 8 * strideC + mb.x * 8;
    uint8_t* v = pic.v + mb.y * 8 * strideC + mb.x * 8;
    for (int r = 0; r < 8; ++r) {
        std::memcpy(u + r * strideC, recC[0] + r * kRecStrideC, 8);
        std::memcpy(v + r * strideC, recC[1] + r * kRecStrideC, 8);
    }
    Deblock(c);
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
