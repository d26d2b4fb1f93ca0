// 4x4 block kernels of the mode decisions and the residual coding, each in a plain C form and,
// on x86, an SSE2 form that gives the same results (the kernel tests compare them); the grid of
// sixteen SADs also in an AVX2 form (avx2_kernels.h). The unsuffixed names pick the fastest
// form the build and the CPU have.
#pragma once

#include "native/codecs/h264enc/avx2_kernels.h"

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace h264enc {

// SAD of two 4x4 blocks.
int Sad4x4C(const uint8_t* a, int aStride, const uint8_t* b, int bStride);

// SAD of a 16x16 source block (rows 16 bytes apart) and a prediction (rows predStride apart).
int Sad16x16C(const uint8_t* src, const uint8_t* pred, int predStride);

// SADs of the sixteen 4x4 blocks of a 16x16 block (source 16-byte aligned, rows 16 bytes
// apart), raster order.
void Sad4x4Grid16C(const uint8_t* src, const uint8_t* pred, int predStride, int sad[16]);

// Difference sums (source - prediction) of the sixteen 4x4 blocks of a 16x16 block (source
// rows 16 bytes apart), raster order: the DCs of their forward transforms.
void ResidualSums4x4Grid16C(const uint8_t* src, const uint8_t* pred, int predStride, int32_t sum[16]);

// SADs and difference sums (source - prediction) of the four 4x4 blocks of an 8x8 block
// (source rows 8 bytes apart), raster order.
void SadSum4x4Grid8C(const uint8_t* src, const uint8_t* pred, int predStride, int sad[4], int sum[4]);

// The blocks of a 16x16 block (as Sad4x4Grid16C) whose SAD reaches `threshold`: bit b for
// block b in decoding order.
uint32_t Sad4x4Mask16C(const uint8_t* src, const uint8_t* pred, int predStride, int threshold);

// SadSum4x4Grid8C of both chroma components (`src` the Cb block with the Cr block 64 bytes
// after it; predictions predCb and predCr, rows predStride apart, the 8 bytes before each row
// readable): the difference sums into
// dc (Cb's four, then Cr's), into *bound the larger component's sum of their magnitudes, and
// as the result bit n (Cb's blocks 0..3, then Cr's 4..7) where block n's SAD reaches
// `threshold`.
uint32_t ChromaSadSumsC(const uint8_t* src, const uint8_t* predCb, const uint8_t* predCr, int predStride, int threshold,
                        int32_t dc[8], int32_t* bound);

// The residual writer's view of the `count` levels of a block (4, 15 or 16; the SSE2 form reads
// exactly those). Returns masks: bit i set where levels[i] is not zero, bit 16 + i where
// |levels[i]| is above one (the levels that end the trailing ones), bit 32 + i where levels[i]
// is negative (the trailing ones' signs). codes[i] is the level's
// code before the suffix split, 2 * |level| - 2 + (level < 0), held to 64 (the first code the
// writer's table leaves out); 0 where the level is zero and past `count`.
uint64_t LevelCodesC(const int16_t* levels, int count, uint8_t codes[16]);

// Neighbour pixels of one 4x4 block in one 16-byte row, in the order they run around the
// block's corner: the left column bottom to top, the corner, the top row and its top-right
// (the last top pixel four times when the top-right is missing). Bytes 0, 14 and 15 repeat their
// neighbours so that every filter of the edge has both taps in the row.
struct Edge4x4 {
    alignas(16) uint8_t p[16];
    int T(int i) const { return p[6 + i]; } // top row, i from -1 (the corner) to 7
    int L(int j) const { return p[4 - j]; } // left column, j from -1 (the corner) to 3
};

// Loads the edge of the block at `blk` (rows `stride` apart). Inline: the mode decision loads
// one for every block it tries.
inline void LoadEdge4x4(const uint8_t* blk, int stride, bool topRight, Edge4x4* e)
{
    const uint8_t* top = blk - stride;
    uint8_t* p = e->p;
    p[4] = blk[-1];
    p[3] = blk[stride - 1];
    p[2] = blk[2 * stride - 1];
    p[1] = blk[3 * stride - 1];
    p[0] = p[1];
    if (topRight) {
        std::memcpy(p + 5, top - 1, 9);
    } else {
        std::memcpy(p + 5, top - 1, 5);
        std::memset(p + 10, top[3], 4);
    }
    p[14] = p[13];
    p[15] = p[13];
}

// 4x4 prediction forms: the nine modes, then DC from the left column only, from the top row
// only, and 128.
enum { kI4DcLeftOnly = 9, kI4DcTopOnly = 10, kI4Dc128 = 11 };

// The exact prediction of `mode` (0..11) as 16 bytes, raster order.
void Predict4x4C(int mode, const Edge4x4& e, uint8_t* out);

// Cheaper stand-ins for the diagonal modes 3..8 in the mode decision (other modes as the exact
// prediction): 3 and 4 take the neighbour pixel on the mode's diagonal, 5 and 7 truncating pair
// averages, 6 and 8 rounding pair averages; positions the exact prediction filters with three
// taps take the pair of the two outer taps.
void Approximate4x4C(int mode, const Edge4x4& e, uint8_t* out);

// A quantiser's parameters for one kind of block: QP / 6, the dead-zone offset, and the
// multipliers and dequantisation scales of QP % 6 (as QuantiseBlockC takes them), gathered once
// for a run of blocks.
struct BlockQuant {
    int qp6;
    int32_t offset;
    const uint16_t* mf;
    const uint8_t* v;
};

// An intra 4x4 block coded with the exact prediction of `mode`: the prediction written to rec
// (rows kRecStride apart), the residual against src (rows 16 bytes apart) transformed and
// quantised (levels in scan order, as QuantiseBlockC), and where any level is not zero the
// inverse added onto the prediction. Returns the number of non-zero levels.
int PredictCode4x4C(int mode, const Edge4x4& e, const uint8_t* src, uint8_t* rec, int16_t* levels, const BlockQuant& q);

// ForwardTransform4x4C and QuantiseBlockC of each block b in `blocks` (bit b, lowest first):
// the source at src + srcOffsets[b] against the prediction at pred + predOffsets[b] (rows
// srcStride and predStride apart), the dequantised values into coef[b], the levels into
// levels[b] and their number of non-zero ones into counts[b]. With `acOnly` the DC level is
// dropped (zero in levels and coef, not counted). Returns the blocks with a non-zero count;
// blocks outside `blocks` are left alone.
uint32_t TransformQuantiseBlocksC(uint32_t blocks, const uint8_t* src, int srcStride, const uint16_t* srcOffsets,
                                  const uint8_t* pred, int predStride, const uint16_t* predOffsets, int16_t (*coef)[16],
                                  int16_t (*levels)[16], uint8_t* counts, bool acOnly, int qp6, int32_t offset,
                                  const uint16_t* mf, const uint8_t* v);

// InverseTransformAdd4x4C of each block b in `blocks` (bit b): coef[b] onto dst + offsets[b]
// (rows dstStride apart).
void InverseTransformAddBlocksC(uint32_t blocks, const int16_t (*coef)[16], uint8_t* dst, int dstStride,
                                const uint16_t* offsets);

// The intra 16x16 DC levels (raster order) back to the DC values the decoder derives at `qp`
// (raster order); returns bit 4 row + column set where that value is not zero.
uint32_t InverseLumaDcC(const int16_t levels[16], int qp, int32_t dcOut[16]);

// Checkerboard SADs (even columns of even rows, odd columns of odd rows) of the sixteen rows
// of two 8x8 blocks each side, the blocks' rows 8 bytes apart and the second block right after
// the first: rows[0..7] the first block's, rows[8..15] the second's.
void CheckerRows8x2C(const uint8_t* a, const uint8_t* b, int rows[16]);

// Gradients of a 4x4 block (rows 16 bytes apart) on halved pixels: with col[x] and row[y] the
// sums of the halved pixels of column x and row y, gx = 2 col[0] + col[1] - col[2] - 2 col[3]
// and gy the same of the rows.
void Gradient4x4C(const uint8_t* src, int* gx, int* gy);

// Checkerboard SAD (even columns of even rows, odd columns of odd rows) of a 16x16 block (rows
// 16 bytes apart) against the horizontal prediction from its left column, left[y * leftStride]
// for row y.
int CheckerSadLeft16C(const uint8_t* src, const uint8_t* left, int leftStride);

#ifdef __SSE2__
void CheckerRows8x2Sse2(const uint8_t* a, const uint8_t* b, int rows[16]);
int Sad4x4Sse2(const uint8_t* a, int aStride, const uint8_t* b, int bStride);
int Sad16x16Sse2(const uint8_t* src, const uint8_t* pred, int predStride);
void Sad4x4Grid16Sse2(const uint8_t* src, const uint8_t* pred, int predStride, int sad[16]);
void SadSum4x4Grid8Sse2(const uint8_t* src, const uint8_t* pred, int predStride, int sad[4], int sum[4]);
uint32_t Sad4x4Mask16Sse2(const uint8_t* src, const uint8_t* pred, int predStride, int threshold);
uint32_t ChromaSadSumsSse2(const uint8_t* src, const uint8_t* predCb, const uint8_t* predCr, int predStride,
                           int threshold, int32_t dc[8], int32_t* bound);

// Inline: the residual writer takes it for every coded block. The block as two vectors of eight
// (15 levels: the second moved down a lane, its last lane zero), each compared once with zero
// and once, by magnitude (saturating, so -32768 counts as large), with one; the packed
// comparisons give both masks, the packed sign words the third. The codes from the magnitudes and the signs, saturating, held
// to 64 and packed unsigned (a zero level's -2 becomes 0).
inline uint64_t LevelCodesSse2(const int16_t* levels, int count, uint8_t codes[16])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i two = _mm_set1_epi16(2);
    const __m128i limit = _mm_set1_epi16(64);
    __m128i low;
    __m128i high;
    if (count == 4) {
        low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(levels));
        high = zero;
    } else {
        low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels));
        high = count == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 8))
                           : _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 7)), 2);
    }
    const __m128i lowMagnitude = _mm_max_epi16(low, _mm_subs_epi16(zero, low));
    const __m128i highMagnitude = _mm_max_epi16(high, _mm_subs_epi16(zero, high));
    const uint32_t nonzero = ~static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(high, zero))));
    const uint32_t large = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpgt_epi16(lowMagnitude, one), _mm_cmpgt_epi16(highMagnitude, one))));
    // 2 * |level| - 2 - (0 or -1 from the sign).
    const __m128i lowSign = _mm_srai_epi16(low, 15);
    const __m128i highSign = _mm_srai_epi16(high, 15);
    const uint64_t negative = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(lowSign, highSign)));
    const __m128i lowCode =
        _mm_min_epi16(_mm_sub_epi16(_mm_subs_epi16(_mm_adds_epi16(lowMagnitude, lowMagnitude), two), lowSign), limit);
    const __m128i highCode = _mm_min_epi16(
        _mm_sub_epi16(_mm_subs_epi16(_mm_adds_epi16(highMagnitude, highMagnitude), two), highSign), limit);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes), _mm_packus_epi16(lowCode, highCode));
    return (nonzero & 0xFFFF) | large << 16 | negative << 32;
}
#define H264ENC_BLOCK_KERNEL(name) name##Sse2
#else
#define H264ENC_BLOCK_KERNEL(name) name##C
#endif

inline int Sad4x4(const uint8_t* a, int aStride, const uint8_t* b, int bStride)
{
    return H264ENC_BLOCK_KERNEL(Sad4x4)(a, aStride, b, bStride);
}

inline int Sad16x16(const uint8_t* src, const uint8_t* pred, int predStride)
{
    return H264ENC_BLOCK_KERNEL(Sad16x16)(src, pred, predStride);
}

inline void ResidualSums4x4Grid16(const uint8_t* src, const uint8_t* pred, int predStride, int32_t sum[16])
{
#ifdef __SSE2__
    if (UseAvx2()) {
        ResidualSums4x4Grid16Avx2(src, pred, predStride, sum);
        return;
    }
#endif
    ResidualSums4x4Grid16C(src, pred, predStride, sum);
}

inline uint32_t Sad4x4Mask16(const uint8_t* src, const uint8_t* pred, int predStride, int threshold)
{
#ifdef __SSE2__
    if (UseAvx2()) {
        return Sad4x4Mask16Avx2(src, pred, predStride, threshold);
    }
#endif
    return H264ENC_BLOCK_KERNEL(Sad4x4Mask16)(src, pred, predStride, threshold);
}

inline uint32_t ChromaSadSums(const uint8_t* src, const uint8_t* predCb, const uint8_t* predCr, int predStride,
                              int threshold, int32_t dc[8], int32_t* bound)
{
#ifdef __SSE2__
    if (UseAvx2()) {
        return ChromaSadSumsAvx2(src, predCb, predCr, predStride, threshold, dc, bound);
    }
#endif
    return H264ENC_BLOCK_KERNEL(ChromaSadSums)(src, predCb, predCr, predStride, threshold, dc, bound);
}

inline uint64_t LevelCodes(const int16_t* levels, int count, uint8_t codes[16])
{
    return H264ENC_BLOCK_KERNEL(LevelCodes)(levels, count, codes);
}

inline void CheckerRows8x2(const uint8_t* a, const uint8_t* b, int rows[16])
{
    H264ENC_BLOCK_KERNEL(CheckerRows8x2)(a, b, rows);
}

#undef H264ENC_BLOCK_KERNEL

} // namespace h264enc
