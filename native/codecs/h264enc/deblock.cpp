// In-loop deblocking, macroblock by macroblock in coding order (the order a decoder filters
// in), and the store of the reconstruction into the picture that becomes the reference.
#include "native/codecs/h264enc/h264enc_internal.h"

#include <cstring>

namespace h264enc {

namespace {

EdgeFilter ParamsFor(int qpAverage)
{
    return {kAlpha[qpAverage], kBeta[qpAverage], qpAverage};
}

// Boundary strengths of one macroblock: [direction][edge][segment], direction 0 for the
// vertical edges (left edge first), 1 for the horizontal ones (top edge first); -1 marks an
// edge outside the picture.
void ComputeStrengths(const H264EncContext* c, int bs[2][4][4])
{
    const Macroblock& mb = c->mb;
    const int w = c->mbW;
    // Vectors are held per 8x8 block, 2 * mbW blocks a row; this macroblock's first block.
    const int motionRow = 2 * 2 * w;
    const int16_t* motion = c->motion + 2 * (2 * mb.y * 2 * w + 2 * mb.x);
    // The 4x4 blocks with coefficients as bit masks, four bits per edge: rows[e] holds bit s
    // for the block at column s of row e, columns[e] bit s for the block at row s of column e.
    uint32_t rows = 0;
    uint32_t columns = 0;
    if (!IsIntraType(mb.type)) {
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 4; ++col) {
                const uint32_t coded = mb.nzLuma[(r + 1) * 8 + col + 1] != 0 ? 1u : 0u;
                rows |= coded << (r * 4 + col);
                columns |= coded << (col * 4 + r);
            }
        }
    }
    for (int dir = 0; dir < 2; ++dir) {
        const bool exists = dir == 0 ? mb.x > 0 : mb.y > 0;
        const int neighbour = dir == 0 ? mb.addr - 1 : mb.addr - w;
        if (IsIntraType(mb.type)) {
            for (int edge = 0; edge < 4; ++edge) {
                const int s = edge == 0 ? (exists ? 4 : -1) : 3;
                bs[dir][edge][0] = bs[dir][edge][1] = bs[dir][edge][2] = bs[dir][edge][3] = s;
            }
            continue;
        }
        const uint32_t lines = dir == 0 ? columns : rows;
        const int motionBefore = dir == 0 ? 2 : motionRow;
        for (int edge = 0; edge < 4; ++edge) {
            int* s = bs[dir][edge];
            if (edge == 0 && (!exists || IsIntraType(c->mbTypes[neighbour]))) {
                const int all = exists ? 4 : -1;
                s[0] = s[1] = s[2] = s[3] = all;
                continue;
            }
            // Whether the vectors across the edge differ by a whole sample, per 8x8 half of the
            // edge; edges 1 and 3 lie inside an 8x8 block, which has one vector.
            int moved[2] = {0, 0};
            if ((edge & 1) == 0) {
                for (int half = 0; half < 2; ++half) {
                    const int bx = dir == 0 ? edge / 2 : half;
                    const int by = dir == 0 ? half : edge / 2;
                    const int16_t* mq = motion + by * motionRow + 2 * bx;
                    const int16_t* mp = mq - motionBefore;
                    moved[half] = (Abs(mq[0] - mp[0]) >= 4 || Abs(mq[1] - mp[1]) >= 4) ? 1 : 0;
                }
            }
            // Segments with coefficients on either side: this macroblock's blocks along the
            // edge and the ones before it (in the neighbour for the first edge).
            uint32_t coded = (lines >> (4 * edge)) & 0xF;
            if (edge > 0) {
                coded |= (lines >> (4 * (edge - 1))) & 0xF;
            } else {
                const uint8_t* counts = c->mbCounts + neighbour * 24;
                for (int seg = 0; seg < 4; ++seg) {
                    coded |= (dir == 0 ? counts[seg * 4 + 3] : counts[12 + seg]) != 0 ? 1u << seg : 0u;
                }
            }
            for (int seg = 0; seg < 4; ++seg) {
                s[seg] = (coded >> seg) & 1 ? 2 : moved[seg >> 1];
            }
        }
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
    ComputeStrengths(c, bs);
    const int qp = c->mbQps[mb.addr];
    const int qpc = kChromaQp[Clip3(0, 51, qp + c->pps.chromaQpIndexOffset)];
    for (int dir = 0; dir < 2; ++dir) {
        const int neighbour = dir == 0 ? mb.addr - 1 : mb.addr - c->mbW;
        const int across = dir == 0 ? 1 : stride;
        const int acrossC = dir == 0 ? 1 : strideC;
        for (int edge = 0; edge < 4; ++edge) {
            const int* s = bs[dir][edge];
            if (s[0] < 0 || (s[0] | s[1] | s[2] | s[3]) == 0) {
                continue;
            }
            EdgeFilter luma;
            EdgeFilter chromaParams;
            if (edge == 0) {
                const int qpn = c->mbQps[neighbour];
                const int qpcn = kChromaQp[Clip3(0, 51, qpn + c->pps.chromaQpIndexOffset)];
                luma = ParamsFor((qp + qpn + 1) >> 1);
                chromaParams = ParamsFor((qpc + qpcn + 1) >> 1);
            } else {
                luma = ParamsFor(qp);
                chromaParams = ParamsFor(qpc);
            }
            const bool vertical = dir == 0;
            if (luma.alpha && luma.beta) {
                FilterLumaEdge(y + edge * 4 * across, stride, vertical, s, luma);
            }
            if ((edge & 1) || !chromaParams.alpha || !chromaParams.beta) {
                continue;
            }
            const int offsetC = (edge / 2) * 4 * acrossC;
            FilterChromaEdges(chroma[0] + offsetC, chroma[1] + offsetC, strideC, vertical, s, chromaParams);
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

    // Unfiltered edges for the intra prediction of the neighbours still to come.
    const uint8_t* rec = mb.rec + kRecOrigin;
    std::memcpy(c->lineY[mb.y & 1] + mb.x * 16, rec + 15 * kRecStride, 16);
    for (int i = 0; i < 16; ++i) {
        c->leftY[i] = rec[i * kRecStride + 15];
    }
    for (int comp = 0; comp < 2; ++comp) {
        const uint8_t* recC = mb.recC[comp] + kRecOriginC;
        std::memcpy(c->lineC[mb.y & 1][comp] + mb.x * 8, recC + 7 * kRecStrideC, 8);
        for (int i = 0; i < 8; ++i) {
            c->leftC[comp][i] = recC[i * kRecStrideC + 7];
        }
    }

    // Store, then filter in place: the left and upper neighbours are already final except for
    // the pixels this macroblock's edges change.
    const Picture& pic = c->pictures[c->current];
    uint8_t* y = pic.y + mb.y * 16 * c->stride + mb.x * 16;
    for (int r = 0; r < 16; ++r) {
        std::memcpy(y + r * c->stride, rec + r * kRecStride, 16);
    }
    uint8_t* planes[2] = {pic.u, pic.v};
    for (int comp = 0; comp < 2; ++comp) {
        uint8_t* dst = planes[comp] + mb.y * 8 * c->strideC + mb.x * 8;
        const uint8_t* recC = mb.recC[comp] + kRecOriginC;
        for (int r = 0; r < 8; ++r) {
            std::memcpy(dst + r * c->strideC, recC + r * kRecStrideC, 8);
        }
    }
    Deblock(c);
}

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
            std::memset(row - p.margin, row[0], p.margin);
            std::memset(row + p.width, row[p.width - 1], p.margin);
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
