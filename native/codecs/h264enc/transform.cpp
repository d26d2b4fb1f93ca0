// Integer transforms, quantisation with dead-zone offsets, coefficient pruning and the
// reconstruction the decoder will see.
#include "native/codecs/h264enc/block_kernels.h"
#include "native/codecs/h264enc/h264enc_internal.h"
#include "native/codecs/platform/mcpu.h"

#include <array>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace h264enc {

namespace {

// Raster index of chroma block k (2x2 raster) inside the 8x8 plane, and of luma block b.
inline int ChromaBlockOffset(int k, int stride)
{
    return (k >> 1) * 4 * stride + (k & 1) * 4;
}

inline int LumaBlockOffset(int block, int stride)
{
    return kBlockY[block] * 4 * stride + kBlockX[block] * 4;
}

int32_t ClampLevel(int32_t level)
{
    return level > kMaxLevel ? kMaxLevel : (level < -kMaxLevel ? -kMaxLevel : level);
}

} // namespace

void ForwardTransform4x4C(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int16_t* coef)
{
    int32_t t[16];
    for (int i = 0; i < 4; ++i) {
        const uint8_t* s = src + i * srcStride;
        const uint8_t* p = pred + i * predStride;
        const int32_t d0 = s[0] - p[0], d1 = s[1] - p[1], d2 = s[2] - p[2], d3 = s[3] - p[3];
        const int32_t a = d0 + d3, b = d1 + d2, e = d0 - d3, f = d1 - d2;
        t[4 * i + 0] = a + b;
        t[4 * i + 1] = 2 * e + f;
        t[4 * i + 2] = a - b;
        t[4 * i + 3] = e - 2 * f;
    }
    for (int j = 0; j < 4; ++j) {
        const int32_t a = t[j] + t[12 + j], b = t[4 + j] + t[8 + j];
        const int32_t e = t[j] - t[12 + j], f = t[4 + j] - t[8 + j];
        coef[j] = static_cast<int16_t>(a + b);
        coef[4 + j] = static_cast<int16_t>(2 * e + f);
        coef[8 + j] = static_cast<int16_t>(a - b);
        coef[12 + j] = static_cast<int16_t>(e - 2 * f);
    }
}

int QuantiseBlockC(int16_t* coef, int16_t* levels, int qp6, int32_t offset, const uint16_t* mf, const uint8_t* v)
{
    const int qbits = 15 + qp6;
    int count = 0;
    for (int s = 0; s < 16; ++s) {
        const int r = kZigzag4x4[s];
        const int32_t c = coef[r];
        const int32_t level = (Abs(c) * mf[r] + offset) >> qbits;
        if (level == 0) {
            levels[s] = 0;
            coef[r] = 0;
            continue;
        }
        const int32_t signedLevel = c < 0 ? -level : level;
        levels[s] = static_cast<int16_t>(signedLevel);
        coef[r] = static_cast<int16_t>((signedLevel * v[r]) << qp6);
        ++count;
    }
    return count;
}

#ifdef __SSE2__

void ForwardTransform4x4Sse2(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int16_t* coef)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i r[4];
    for (int i = 0; i < 4; ++i) {
        int32_t s, p;
        std::memcpy(&s, src + i * srcStride, 4);
        std::memcpy(&p, pred + i * predStride, 4);
        r[i] =
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(s), zero), _mm_unpacklo_epi8(_mm_cvtsi32_si128(p), zero));
    }
    // The same butterflies down the columns, twice, with a transpose between: the forward
    // transform has no rounding, so the order of the passes does not matter.
    for (int pass = 0; pass < 2; ++pass) {
        const __m128i a = _mm_add_epi16(r[0], r[3]), b = _mm_add_epi16(r[1], r[2]);
        const __m128i e = _mm_sub_epi16(r[0], r[3]), f = _mm_sub_epi16(r[1], r[2]);
        const __m128i o0 = _mm_add_epi16(a, b);
        const __m128i o1 = _mm_add_epi16(_mm_slli_epi16(e, 1), f);
        const __m128i o2 = _mm_sub_epi16(a, b);
        const __m128i o3 = _mm_sub_epi16(e, _mm_slli_epi16(f, 1));
        // 4x4 transpose of the low halves.
        const __m128i t0 = _mm_unpacklo_epi16(o0, o1); // 00 10 01 11 02 12 03 13
        const __m128i t1 = _mm_unpacklo_epi16(o2, o3); // 20 30 21 31 22 32 23 33
        const __m128i u0 = _mm_unpacklo_epi32(t0, t1); // 00 10 20 30 01 11 21 31
        const __m128i u1 = _mm_unpackhi_epi32(t0, t1); // 02 12 22 32 03 13 23 33
        r[0] = u0;
        r[1] = _mm_unpackhi_epi64(u0, u0);
        r[2] = u1;
        r[3] = _mm_unpackhi_epi64(u1, u1);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(coef), _mm_unpacklo_epi64(r[0], r[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(coef + 8), _mm_unpacklo_epi64(r[2], r[3]));
}

namespace {

// The quantiser's arithmetic on the raster block: levels (raster order) into `level`, the
// dequantised values back into coef; returns the number of non-zero levels. Inlined into the
// SSE2 and SSSE3 forms, which differ only in the scan.
inline __attribute__((always_inline)) int QuantiseRasterSse2(int16_t* coef, int qp6, int32_t offset, const uint16_t* mf,
                                                             const uint8_t* v, __m128i level[2])
{
    const __m128i shift = _mm_cvtsi32_si128(15 + qp6);
    const __m128i dequantShift = _mm_cvtsi32_si128(qp6);
    const __m128i round = _mm_set1_epi32(offset);
    const __m128i zero = _mm_setzero_si128();
    __m128i zeroLanes = _mm_setzero_si128();
    for (int h = 0; h < 2; ++h) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * h));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mf + 8 * h));
        const __m128i sign = _mm_srai_epi16(c, 15);
        const __m128i a = _mm_sub_epi16(_mm_xor_si128(c, sign), sign);
        const __m128i lo = _mm_mullo_epi16(a, m);
        const __m128i hi = _mm_mulhi_epu16(a, m);
        const __m128i p0 = _mm_srl_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), round), shift);
        const __m128i p1 = _mm_srl_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), round), shift);
        const __m128i magnitude = _mm_packs_epi32(p0, p1);
        level[h] = _mm_sub_epi16(_mm_xor_si128(magnitude, sign), sign);
        const __m128i scale = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + 8 * h)), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coef + 8 * h),
                         _mm_sll_epi16(_mm_mullo_epi16(level[h], scale), dequantShift));
        zeroLanes = _mm_sub_epi16(zeroLanes, _mm_cmpeq_epi16(level[h], zero));
    }
    // Each lane counted its zero levels (0..2); a sum of the lanes avoids a popcount, which
    // without the POPCNT instruction is a library call.
    const __m128i pairs = _mm_madd_epi16(zeroLanes, _mm_set1_epi16(1));
    const __m128i quads = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
    const int zeros = _mm_cvtsi128_si32(_mm_add_epi32(quads, _mm_shuffle_epi32(quads, _MM_SHUFFLE(2, 3, 0, 1))));
    return 16 - zeros;
}

} // namespace

int QuantiseBlockSse2(int16_t* coef, int16_t* levels, int qp6, int32_t offset, const uint16_t* mf, const uint8_t* v)
{
    __m128i level[2];
    const int nonzero = QuantiseRasterSse2(coef, qp6, offset, mf, v, level);
    alignas(16) int16_t raster[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(raster), level[0]);
    _mm_store_si128(reinterpret_cast<__m128i*>(raster + 8), level[1]);
    for (int s = 0; s < 16; ++s) {
        levels[s] = raster[kZigzag4x4[s]];
    }
    return nonzero;
}

// As the SSE2 form, with the zigzag scan as byte shuffles: each output half takes its lanes
// from both raster halves (-1 selects zero).
__attribute__((target("ssse3"))) int QuantiseBlockSsse3(int16_t* coef, int16_t* levels, int qp6, int32_t offset,
                                                        const uint16_t* mf, const uint8_t* v)
{
    __m128i level[2];
    const int nonzero = QuantiseRasterSse2(coef, qp6, offset, mf, v, level);
    // Scan positions 0..7 are raster 0 1 4 8 5 2 3 6, positions 8..15 raster 9 12 13 10 7 11 14 15.
    const __m128i lowFromLow = _mm_setr_epi8(0, 1, 2, 3, 8, 9, -1, -1, 10, 11, 4, 5, 6, 7, 12, 13);
    const __m128i lowFromHigh = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 0, 1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i highFromLow = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 14, 15, -1, -1, -1, -1, -1, -1);
    const __m128i highFromHigh = _mm_setr_epi8(2, 3, 8, 9, 10, 11, 4, 5, -1, -1, 6, 7, 12, 13, 14, 15);
    const __m128i low = _mm_or_si128(_mm_shuffle_epi8(level[0], lowFromLow), _mm_shuffle_epi8(level[1], lowFromHigh));
    const __m128i high =
        _mm_or_si128(_mm_shuffle_epi8(level[0], highFromLow), _mm_shuffle_epi8(level[1], highFromHigh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(levels), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + 8), high);
    return nonzero;
}

#endif // __SSE2__

void ForwardTransform4x4(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int16_t* coef)
{
#ifdef __SSE2__
    if (UseAvx2()) {
        ForwardTransform4x4Avx2(src, srcStride, pred, predStride, coef);
        return;
    }
    ForwardTransform4x4Sse2(src, srcStride, pred, predStride, coef);
#else
    ForwardTransform4x4C(src, srcStride, pred, predStride, coef);
#endif
}

namespace {

// Inline at its callers: a call between them and the kernel would copy the arguments that
// go on the stack once more.
inline __attribute__((always_inline)) int TransformQuantise4x4(const uint8_t* src, int srcStride, const uint8_t* pred,
                                                               int predStride, int16_t* coef, int16_t* levels, int qp6,
                                                               int32_t offset, const uint16_t* mf, const uint8_t* v)
{
#ifdef __SSE2__
    if (UseAvx2()) {
        return TransformQuantise4x4Avx2(src, srcStride, pred, predStride, coef, levels, qp6, offset, mf, v);
    }
#endif
    ForwardTransform4x4(src, srcStride, pred, predStride, coef);
    return QuantiseBlock(coef, levels, qp6, offset, mf, v);
}

} // namespace

namespace {

// A run of TransformQuantise4x4 calls over a block mask, `code` the transform and quantiser of
// one block.
template <class Code>
inline __attribute__((always_inline)) uint32_t
TransformQuantiseBlocksWith(Code code, uint32_t blocks, const uint8_t* src, int srcStride, const uint16_t* srcOffsets,
                            const uint8_t* pred, int predStride, const uint16_t* predOffsets, int16_t (*coef)[16],
                            int16_t (*levels)[16], uint8_t* counts, bool acOnly)
{
    uint32_t nonzero = 0;
    for (; blocks != 0; blocks &= blocks - 1) {
        const int b = __builtin_ctz(blocks);
        int count = code(src + srcOffsets[b], srcStride, pred + predOffsets[b], predStride, coef[b], levels[b]);
        if (acOnly) {
            count -= levels[b][0] != 0 ? 1 : 0;
            levels[b][0] = 0;
            coef[b][0] = 0;
        }
        counts[b] = static_cast<uint8_t>(count);
        nonzero |= static_cast<uint32_t>(count != 0) << b;
    }
    return nonzero;
}

// Where the blocks sit: luma blocks in decoding order in the 16-byte source rows and in the
// reconstruction; chroma blocks (Cb's four, then Cr's) in the two 8x8 sources one after the
// other and in the two reconstructions from the first one's origin.
constexpr std::array<uint16_t, 16> kLumaSrcOffsets = [] {
    std::array<uint16_t, 16> t{};
    for (int b = 0; b < 16; ++b) {
        t[b] = static_cast<uint16_t>(kBlockY[b] * 4 * 16 + kBlockX[b] * 4);
    }
    return t;
}();
constexpr std::array<uint16_t, 16> kLumaRecOffsets = [] {
    std::array<uint16_t, 16> t{};
    for (int b = 0; b < 16; ++b) {
        t[b] = static_cast<uint16_t>(kBlockY[b] * 4 * kRecStride + kBlockX[b] * 4);
    }
    return t;
}();
constexpr std::array<uint16_t, 8> kChromaSrcOffsets = {0, 4, 32, 36, 64, 68, 96, 100};
constexpr std::array<uint16_t, 8> kChromaRecOffsets = [] {
    std::array<uint16_t, 8> t{};
    for (int n = 0; n < 8; ++n) {
        t[n] = static_cast<uint16_t>((n >> 2) * 9 * kRecStrideC + ((n & 3) >> 1) * 4 * kRecStrideC + (n & 1) * 4);
    }
    return t;
}();

inline uint32_t TransformQuantiseBlocks(uint32_t blocks, const uint8_t* src, int srcStride, const uint16_t* srcOffsets,
                                        const uint8_t* pred, int predStride, const uint16_t* predOffsets,
                                        int16_t (*coef)[16], int16_t (*levels)[16], uint8_t* counts, bool acOnly,
                                        int qp6, int32_t offset, const uint16_t* mf, const uint8_t* v)
{
    if (blocks == 0) {
        return 0;
    }
#ifdef __SSE2__
    if (UseAvx2()) {
        return TransformQuantiseBlocksAvx2(blocks, src, srcStride, srcOffsets, pred, predStride, predOffsets, coef,
                                           levels, counts, acOnly, qp6, offset, mf, v);
    }
#endif
    auto code = [&](const uint8_t* s, int ss, const uint8_t* p, int ps, int16_t* cf, int16_t* lv) {
        return TransformQuantise4x4(s, ss, p, ps, cf, lv, qp6, offset, mf, v);
    };
    return TransformQuantiseBlocksWith(code, blocks, src, srcStride, srcOffsets, pred, predStride, predOffsets, coef,
                                       levels, counts, acOnly);
}

} // namespace

uint32_t TransformQuantiseBlocksC(uint32_t blocks, const uint8_t* src, int srcStride, const uint16_t* srcOffsets,
                                  const uint8_t* pred, int predStride, const uint16_t* predOffsets, int16_t (*coef)[16],
                                  int16_t (*levels)[16], uint8_t* counts, bool acOnly, int qp6, int32_t offset,
                                  const uint16_t* mf, const uint8_t* v)
{
    auto code = [&](const uint8_t* s, int ss, const uint8_t* p, int ps, int16_t* cf, int16_t* lv) {
        ForwardTransform4x4C(s, ss, p, ps, cf);
        return QuantiseBlockC(cf, lv, qp6, offset, mf, v);
    };
    return TransformQuantiseBlocksWith(code, blocks, src, srcStride, srcOffsets, pred, predStride, predOffsets, coef,
                                       levels, counts, acOnly);
}

int QuantiseBlock(int16_t* coef, int16_t* levels, int qp6, int32_t offset, const uint16_t* mf, const uint8_t* v)
{
#ifdef __SSE2__
    if (UseAvx2()) {
        return QuantiseBlockAvx2(coef, levels, qp6, offset, mf, v);
    }
    static const bool ssse3 = MCpuHas(kMCpuSsse3);
    if (ssse3) {
        return QuantiseBlockSsse3(coef, levels, qp6, offset, mf, v);
    }
    return QuantiseBlockSse2(coef, levels, qp6, offset, mf, v);
#else
    return QuantiseBlockC(coef, levels, qp6, offset, mf, v);
#endif
}

void InverseTransformAdd4x4C(const int16_t* coef, uint8_t* dst, int dstStride)
{
    int32_t t[16];
    for (int i = 0; i < 4; ++i) { // rows first, as the decoder does
        const int16_t* d = coef + 4 * i;
        const int32_t e0 = d[0] + d[2], e1 = d[0] - d[2];
        const int32_t e2 = (d[1] >> 1) - d[3], e3 = d[1] + (d[3] >> 1);
        t[4 * i + 0] = e0 + e3;
        t[4 * i + 1] = e1 + e2;
        t[4 * i + 2] = e1 - e2;
        t[4 * i + 3] = e0 - e3;
    }
    for (int j = 0; j < 4; ++j) {
        const int32_t e0 = t[j] + t[8 + j], e1 = t[j] - t[8 + j];
        const int32_t e2 = (t[4 + j] >> 1) - t[12 + j], e3 = t[4 + j] + (t[12 + j] >> 1);
        const int32_t r[4] = {e0 + e3, e1 + e2, e1 - e2, e0 - e3};
        for (int i = 0; i < 4; ++i) {
            uint8_t* p = dst + i * dstStride + j;
            *p = Clip255(*p + ((r[i] + 32) >> 6));
        }
    }
}

#ifdef __SSE2__

namespace {

// Transposes a 4x4 block of 32-bit values held one row per register.
void Transpose4x4Epi32(__m128i r[4])
{
    const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]); // 00 10 01 11
    const __m128i t1 = _mm_unpacklo_epi32(r[2], r[3]); // 20 30 21 31
    const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]); // 02 12 03 13
    const __m128i t3 = _mm_unpackhi_epi32(r[2], r[3]); // 22 32 23 33
    r[0] = _mm_unpacklo_epi64(t0, t1);
    r[1] = _mm_unpackhi_epi64(t0, t1);
    r[2] = _mm_unpacklo_epi64(t2, t3);
    r[3] = _mm_unpackhi_epi64(t2, t3);
}

// One pass of the inverse core transform on four vectors at once (x[k] holds input k).
void InverseButterfly(__m128i x[4])
{
    const __m128i e0 = _mm_add_epi32(x[0], x[2]);
    const __m128i e1 = _mm_sub_epi32(x[0], x[2]);
    const __m128i e2 = _mm_sub_epi32(_mm_srai_epi32(x[1], 1), x[3]);
    const __m128i e3 = _mm_add_epi32(x[1], _mm_srai_epi32(x[3], 1));
    x[0] = _mm_add_epi32(e0, e3);
    x[1] = _mm_add_epi32(e1, e2);
    x[2] = _mm_sub_epi32(e1, e2);
    x[3] = _mm_sub_epi32(e0, e3);
}

} // namespace

// 32-bit lanes throughout, so every int16 input gives the C form's result (16-bit lanes could
// overflow in the first pass).
void InverseTransformAdd4x4Sse2(const int16_t* coef, uint8_t* dst, int dstStride)
{
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8));
    // Sign-extend to 32 bits: the value in the upper half of each lane, then shifted down.
    __m128i x[4] = {_mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 16), _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 16),
                    _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 16), _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 16)};
    Transpose4x4Epi32(x); // x[k]: column k of every row, so the row pass works across registers
    InverseButterfly(x);
    Transpose4x4Epi32(x); // back to rows for the column pass
    InverseButterfly(x);  // x[i]: output row i
    const __m128i round = _mm_set1_epi32(32);
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i residual = _mm_srai_epi32(_mm_add_epi32(x[i], round), 6);
        uint32_t row;
        std::memcpy(&row, dst + i * dstStride, 4);
        const __m128i pixels = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(row)), zero);
        // Saturating steps keep far out-of-range sums on the side they clip to.
        const __m128i sum = _mm_adds_epi16(pixels, _mm_packs_epi32(residual, residual));
        row = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
        std::memcpy(dst + i * dstStride, &row, 4);
    }
}

#endif // __SSE2__

void InverseTransformAdd4x4(const int16_t* coef, uint8_t* dst, int dstStride)
{
#ifdef __SSE2__
    if (UseAvx2()) {
        InverseTransformAdd4x4Avx2(coef, dst, dstStride);
        return;
    }
    InverseTransformAdd4x4Sse2(coef, dst, dstStride);
#else
    InverseTransformAdd4x4C(coef, dst, dstStride);
#endif
}

void InverseTransformAddBlocksC(uint32_t blocks, const int16_t (*coef)[16], uint8_t* dst, int dstStride,
                                const uint16_t* offsets)
{
    for (; blocks != 0; blocks &= blocks - 1) {
        const int b = __builtin_ctz(blocks);
        InverseTransformAdd4x4C(coef[b], dst + offsets[b], dstStride);
    }
}

namespace {

inline void InverseTransformAddBlocks(uint32_t blocks, const int16_t (*coef)[16], uint8_t* dst, int dstStride,
                                      const uint16_t* offsets)
{
    if (blocks == 0) {
        return;
    }
#ifdef __SSE2__
    if (UseAvx2()) {
        InverseTransformAddBlocksAvx2(blocks, coef, dst, dstStride, offsets);
        return;
    }
#endif
    for (; blocks != 0; blocks &= blocks - 1) {
        const int b = __builtin_ctz(blocks);
        InverseTransformAdd4x4(coef[b], dst + offsets[b], dstStride);
    }
}

} // namespace

void DcOnlyAdd4x4C(int dc, uint8_t* dst, int dstStride)
{
    const int add = (dc + 32) >> 6;
    if (add == 0) {
        return;
    }
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            dst[y * dstStride + x] = Clip255(dst[y * dstStride + x] + add);
        }
    }
}

#ifdef __SSE2__
// The block's sixteen pixels in one register, a saturating byte add or subtract: with the
// value held to 255 either way, saturation is the C form's clip.
void DcOnlyAdd4x4Sse2(int dc, uint8_t* dst, int dstStride)
{
    int add = (dc + 32) >> 6;
    add = add > 255 ? 255 : (add < -255 ? -255 : add);
    int32_t rows[4];
    for (int y = 0; y < 4; ++y) {
        std::memcpy(&rows[y], dst + y * dstStride, 4);
    }
    // Both saturating steps, one of them by zero: no branch on the sign (nor on a zero add).
    const int up = add > 0 ? add : 0;
    const int down = add < 0 ? -add : 0;
    const __m128i pixels = _mm_setr_epi32(rows[0], rows[1], rows[2], rows[3]);
    const __m128i out = _mm_subs_epu8(_mm_adds_epu8(pixels, _mm_set1_epi8(static_cast<char>(up))),
                                      _mm_set1_epi8(static_cast<char>(down)));
    alignas(16) int32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), out);
    for (int y = 0; y < 4; ++y) {
        std::memcpy(dst + y * dstStride, &words[y], 4);
    }
}
#endif

void DcOnlyAdd4x4(int dc, uint8_t* dst, int dstStride)
{
#ifdef __SSE2__
    DcOnlyAdd4x4Sse2(dc, dst, dstStride);
#else
    DcOnlyAdd4x4C(dc, dst, dstStride);
#endif
}

namespace {
constexpr uint8_t kByZeroRun[6] = {3, 2, 2, 1, 1, 1};
} // namespace

int PruneScoreC(const int16_t* levels, int first, int count)
{
    int score = 0;
    int zeros = 0;
    for (int s = first; s < count; ++s) {
        const int level = levels[s];
        if (level == 0) {
            ++zeros;
            continue;
        }
        if (level > 1 || level < -1) {
            return 9;
        }
        score += zeros < 6 ? kByZeroRun[zeros] : 0;
        zeros = 0;
    }
    return score;
}

#ifdef __SSE2__
namespace {

// Sixteen levels (or a DC block's four) as bit masks (non-zero, magnitude above 1): any large level
// decides at once; otherwise the score comes from the masks without a loop. A level scores 3, 2 or
// 1 when the zeros below it (down to the level before or to `first`) number at most 0, 2 or 5, one
// point for each bound it meets: with the non-zero mask moved up a bit and a mark at `first` (the
// level before the first), the levels with a mark within k + 1 positions below them are the ones
// with at most k zeros there, and the three counts of those add up to the score.
// Inline, so the residual coding's calls (whose `first` and `count` are constants) fold the
// range masks; 16 or 4 levels only.
inline __attribute__((always_inline)) int PruneScoreMasks(const int16_t* levels, int first, int count)
{
    // The four levels of a DC block are read alone, the lanes after them zero (and out of range).
    const __m128i zero = _mm_setzero_si128();
    const bool whole = count == 16;
    const __m128i lo = whole ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels))
                             : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(levels));
    const __m128i hi = whole ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 8)) : zero;
    const __m128i one = _mm_set1_epi16(1);
    const __m128i minusOne = _mm_set1_epi16(-1);
    auto large = [&](__m128i v) { return _mm_or_si128(_mm_cmpgt_epi16(v, one), _mm_cmplt_epi16(v, minusOne)); };
    const uint32_t range = ((1u << count) - 1) & ~((1u << first) - 1);
    const uint32_t largeBits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(large(lo), large(hi)))) & range;
    const uint32_t nonzero = ~static_cast<uint32_t>(_mm_movemask_epi8(
                                 _mm_packs_epi16(_mm_cmpeq_epi16(lo, zero), _mm_cmpeq_epi16(hi, zero)))) &
                             range;
    const uint64_t levelsUp = uint64_t{nonzero} << 1;
    const uint64_t marks = levelsUp | uint64_t{1} << first;
    const uint64_t within1 = marks << 1;
    const uint64_t within3 = within1 | marks << 2 | marks << 3;
    const uint64_t within6 = within3 | marks << 4 | marks << 5 | marks << 6;
    // The three masks (bits 1 to 16) side by side in one word, then one population count.
    uint64_t x = (levelsUp & within1) | (levelsUp & within3) << 21 | (levelsUp & within6) << 42;
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    const int score = static_cast<int>((x * 0x0101010101010101ull) >> 56);
    return largeBits ? 9 : score;
}

} // namespace

int PruneScoreSse2(const int16_t* levels, int first, int count)
{
    if (count != 16 && count != 4) {
        return PruneScoreC(levels, first, count);
    }
    return PruneScoreMasks(levels, first, count);
}
#endif

int PruneScore(const int16_t* levels, int first, int count)
{
#ifdef __SSE2__
    return PruneScoreSse2(levels, first, count);
#else
    return PruneScoreC(levels, first, count);
#endif
}

namespace {

// PruneScore of a whole block (16 levels) or a DC block (4), inline.
inline int PruneScoreOf(const int16_t* levels, int first, int count)
{
#ifdef __SSE2__
    return PruneScoreMasks(levels, first, count);
#else
    return PruneScoreC(levels, first, count);
#endif
}

} // namespace

int PredictCode4x4C(int mode, const Edge4x4& e, const uint8_t* src, uint8_t* rec, int16_t* levels, const BlockQuant& q)
{
    constexpr int recStride = kRecStride;
    uint8_t pred[16];
    Predict4x4C(mode, e, pred);
    for (int y = 0; y < 4; ++y) {
        std::memcpy(rec + y * recStride, pred + 4 * y, 4);
    }
    int16_t coef[16];
    ForwardTransform4x4C(src, 16, rec, recStride, coef);
    const int count = QuantiseBlockC(coef, levels, q.qp6, q.offset, q.mf, q.v);
    if (count) {
        InverseTransformAdd4x4C(coef, rec, recStride);
    }
    return count;
}

int CodeIntra4x4Block(H264EncContext* c, int block)
{
    Macroblock& mb = c->mb;
    const QuantState& q = c->q;
    uint8_t* rec = mb.rec + kRecOrigin + LumaBlockOffset(block, kRecStride);
    const uint8_t* src = mb.src + LumaBlockOffset(block, 16);
    alignas(16) int16_t coef[16];
    const int count = TransformQuantise4x4(src, 16, rec, kRecStride, coef, mb.levels[block], q.qp6, q.lumaAcOffset,
                                           kQuantMf[q.qpm].data(), kDequantV[q.qpm].data());
    if (count) {
        InverseTransformAdd4x4(coef, rec, kRecStride);
    }
    mb.nzLuma[(kBlockY[block] + 1) * 8 + kBlockX[block] + 1] = static_cast<uint8_t>(count);
    return count;
}

namespace {

// The rows' pass of the 4x4 Hadamard transform of the intra 16x16 DCs, in 32 bits.
template <typename T>
void HadamardRows(const T* in, int32_t t[16])
{
    for (int i = 0; i < 4; ++i) {
        const T* r = in + 4 * i;
        const int32_t s0 = r[0] + r[1], s1 = r[0] - r[1], s2 = r[2] + r[3], s3 = r[2] - r[3];
        t[4 * i + 0] = s0 + s2;
        t[4 * i + 1] = s0 - s2;
        t[4 * i + 2] = s1 - s3;
        t[4 * i + 3] = s1 + s3;
    }
}

} // namespace

uint32_t InverseLumaDcC(const int16_t levels[16], int qp, int32_t dcOut[16])
{
    int32_t t[16];
    HadamardRows(levels, t);
    const int32_t scale = 16 * kDequantV[qp % 6][0];
    const int qp6 = qp / 6;
    uint32_t nonzero = 0;
    for (int j = 0; j < 4; ++j) { // columns
        const int32_t s0 = t[j] + t[4 + j], s1 = t[j] - t[4 + j];
        const int32_t s2 = t[8 + j] + t[12 + j], s3 = t[8 + j] - t[12 + j];
        const int32_t f[4] = {s0 + s2, s0 - s2, s1 - s3, s1 + s3};
        for (int i = 0; i < 4; ++i) {
            // The decoder's scaling, rounded below QP 36, so the reconstructions agree at every QP.
            const int32_t value =
                qp >= 36 ? (f[i] * scale) << (qp6 - 6) : (f[i] * scale + (1 << (5 - qp6))) >> (6 - qp6);
            dcOut[4 * i + j] = value;
            nonzero |= static_cast<uint32_t>(value != 0) << (4 * i + j);
        }
    }
    return nonzero;
}

void LumaDcLevelsC(const int32_t dc[16], int mf, int32_t offset, int qbits, int16_t levels[16])
{
    // First pass plain, second halved.
    int32_t t[16];
    HadamardRows(dc, t);
    for (int j = 0; j < 4; ++j) {
        const int32_t s0 = t[j] + t[4 + j], s1 = t[j] - t[4 + j];
        const int32_t s2 = t[8 + j] + t[12 + j], s3 = t[8 + j] - t[12 + j];
        const int32_t h[4] = {(s0 + s2) >> 1, (s0 - s2) >> 1, (s1 - s3) >> 1, (s1 + s3) >> 1};
        for (int i = 0; i < 4; ++i) {
            const int32_t value = h[i];
            const int32_t level = ((value < 0 ? -value : value) * mf + offset) >> qbits;
            levels[4 * i + j] = static_cast<int16_t>(ClampLevel(value < 0 ? -level : level));
        }
    }
}

namespace {

void LumaDcLevels(const int32_t dc[16], int mf, int32_t offset, int qbits, int16_t levels[16])
{
#ifdef __SSE2__
    if (UseAvx2()) {
        LumaDcLevelsAvx2(dc, mf, offset, qbits, levels);
        return;
    }
#endif
    LumaDcLevelsC(dc, mf, offset, qbits, levels);
}

uint32_t InverseLumaDc(const int16_t levels[16], int qp, int32_t dcOut[16])
{
#ifdef __SSE2__
    if (UseAvx2()) {
        return InverseLumaDcAvx2(levels, qp, dcOut);
    }
#endif
    return InverseLumaDcC(levels, qp, dcOut);
}

// A mask of the sixteen blocks in raster order (bit 4 row + column) in decoding order: in each
// pair of block rows, the second row's first two blocks trade places with the first row's last
// two.
inline uint32_t RasterToDecodingOrder(uint32_t raster)
{
    return (raster & 0xC3C3u) | (raster & 0x0C0Cu) << 2 | (raster & 0x3030u) >> 2;
}

} // namespace

namespace {

// The blocks of each set of 8x8 quadrants (bit q for quadrant q), as a decoding-order block mask.
constexpr uint16_t kQuadrantBlocks[16] = {0x0000, 0x000F, 0x00F0, 0x00FF, 0x0F00, 0x0F0F, 0x0FF0, 0x0FFF,
                                          0xF000, 0xF00F, 0xF0F0, 0xF0FF, 0xFF00, 0xFF0F, 0xFFF0, 0xFFFF};

// Decoding-order counts (four bytes a quadrant) into the neighbour grid's four rows of four: a
// quadrant's upper two blocks are its first two bytes, its lower two the last two.
inline void StoreLumaCounts(const uint8_t counts[16], uint8_t* nz)
{
    uint32_t q[4];
    std::memcpy(q, counts, sizeof q);
    const uint32_t rows[4] = {(q[0] & 0xFFFFu) | q[1] << 16, q[0] >> 16 | (q[1] & 0xFFFF0000u),
                              (q[2] & 0xFFFFu) | q[3] << 16, q[2] >> 16 | (q[3] & 0xFFFF0000u)};
    for (int r = 0; r < 4; ++r) {
        std::memcpy(nz + (r + 1) * 8 + 1, &rows[r], 4);
    }
}

} // namespace

void CodeIntra16x16Luma(H264EncContext* c)
{
    Macroblock& mb = c->mb;
    const QuantState& q = c->q;
    const uint16_t* mf = kQuantMf[q.qpm].data();
    const uint8_t* v = kDequantV[q.qpm].data();
    uint8_t* rec = mb.rec + kRecOrigin;
    PredictIntra16x16(rec, mb.i16Mode, mb.nbIntra);

    alignas(16) int16_t coef[16][16]; // by decoding-order block
    // The blocks' DCs before quantisation are their residual sums: taken at once, so the blocks
    // go through the transform and the quantiser in one call, their AC levels alone.
    int32_t dc[16]; // raster of blocks
    ResidualSums4x4Grid16(mb.src, rec, kRecStride, dc);
    alignas(16) uint8_t acCount[16];
    const uint32_t acBlocks =
        TransformQuantiseBlocks(0xFFFFu, mb.src, 16, kLumaSrcOffsets.data(), rec, kRecStride, kLumaRecOffsets.data(),
                                coef, mb.levels, acCount, true, q.qp6, q.lumaAcOffset, mf, v);

    // 4x4 Hadamard of the DCs (halved), quantised at qbits + 1, then in scan order.
    alignas(32) int16_t dcLevels[16]; // raster
    LumaDcLevels(dc, mf[0], q.lumaDcOffset, 16 + q.qp6, dcLevels);
    int dcCount = 0;
    for (int s = 0; s < 16; ++s) {
        const int16_t level = dcLevels[kZigzag4x4[s]];
        mb.lumaDc[s] = level;
        dcCount += level != 0;
    }
    mb.lumaDcCount = dcCount;
    int32_t dcRec[16]; // raster of blocks

    // The blocks with AC and those with a DC alone as masks, walked bit by bit.
    uint32_t dcBlocks = RasterToDecodingOrder(InverseLumaDc(dcLevels, q.qp, dcRec));
    StoreLumaCounts(acCount, mb.nzLuma);
    dcBlocks &= ~acBlocks;
    for (uint32_t left = acBlocks; left != 0; left &= left - 1) {
        const int b = __builtin_ctz(left);
        coef[b][0] = static_cast<int16_t>(dcRec[kBlockY[b] * 4 + kBlockX[b]]);
    }
    InverseTransformAddBlocks(acBlocks, coef, rec, kRecStride, kLumaRecOffsets.data());
    for (uint32_t left = dcBlocks; left != 0; left &= left - 1) {
        const int b = __builtin_ctz(left);
        DcOnlyAdd4x4(dcRec[kBlockY[b] * 4 + kBlockX[b]], rec + LumaBlockOffset(b, kRecStride), kRecStride);
    }
    mb.cbpLuma = acBlocks != 0 ? 15 : 0;
    mb.nzMask = (dcCount ? (1u << 27) : 0) | acBlocks;
}

void CodeInterLuma(H264EncContext* c)
{
    CodeInterLuma(c, Sad4x4Mask16(c->mb.src, c->mb.rec + kRecOrigin, kRecStride, c->q.thr));
}

void CodeInterLuma(H264EncContext* c, uint32_t todo)
{
    Macroblock& mb = c->mb;
    const QuantState& q = c->q;
    const uint16_t* mf = kQuantMf[q.qpm].data();
    const uint8_t* v = kDequantV[q.qpm].data();
    uint8_t* rec = mb.rec + kRecOrigin;
    alignas(16) int16_t coef[16][16];
    alignas(16) uint8_t count[16] = {};
    int quadrantScore[4] = {};
    // `todo`: the blocks whose SAD reaches the threshold, bit b for block b, taken lowest
    // first. A block left without coefficients keeps whatever levels it held: the writer and
    // the pruning read a block's levels only where its count is not zero.
    // Bit b: block b has coefficients.
    const uint32_t coded =
        TransformQuantiseBlocks(todo, mb.src, 16, kLumaSrcOffsets.data(), rec, kRecStride, kLumaRecOffsets.data(), coef,
                                mb.levels, count, false, q.qp6, q.lumaAcOffset, mf, v);
    // The pruning scores of the coded blocks, walked from their mask.
    for (uint32_t left = coded; left != 0; left &= left - 1) {
        const int b = __builtin_ctz(left);
        quadrantScore[b >> 2] += PruneScoreOf(mb.levels[b], 0, 16);
    }
    // Kept: the coded blocks of the quadrants scoring above 3, when the whole scores 6 or more.
    // A quadrant scores only with coded blocks, so the kept quadrants are the coded pattern.
    const int total = quadrantScore[0] + quadrantScore[1] + quadrantScore[2] + quadrantScore[3];
    uint32_t quadrants = 0;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        quadrants |= static_cast<uint32_t>(quadrantScore[quadrant] > 3) << quadrant;
    }
    quadrants &= total >= 6 ? 0xFu : 0u;
    if (quadrants == 0) {
        // Nothing kept (most inter macroblocks): no counts and nothing to reconstruct.
        mb.nzMask = 0;
        mb.cbpLuma = 0;
        const uint32_t none = 0;
        for (int r = 0; r < 4; ++r) {
            std::memcpy(mb.nzLuma + (r + 1) * 8 + 1, &none, 4);
        }
        return;
    }
    const uint32_t kept = coded & kQuadrantBlocks[quadrants];
    mb.nzMask = kept;
    mb.cbpLuma = static_cast<int>(quadrants);
    // The counts of the dropped quadrants to zero, four bytes a quadrant.
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        uint32_t word;
        std::memcpy(&word, count + 4 * quadrant, 4);
        word &= 0u - (quadrants >> quadrant & 1);
        std::memcpy(count + 4 * quadrant, &word, 4);
    }
    StoreLumaCounts(count, mb.nzLuma);
    InverseTransformAddBlocks(kept, coef, rec, kRecStride, kLumaRecOffsets.data());
}

uint32_t QuantiseChromaDcC(const int32_t dc[8], int mf, int32_t offset, int qbits, int16_t levels[8])
{
    uint32_t nonzero = 0;
    for (int comp = 0; comp < 2; ++comp) {
        const int32_t* d = dc + 4 * comp;
        const int32_t f[4] = {d[0] + d[1] + d[2] + d[3], d[0] - d[1] + d[2] - d[3], d[0] + d[1] - d[2] - d[3],
                              d[0] - d[1] - d[2] + d[3]};
        for (int i = 0; i < 4; ++i) {
            int32_t level = ((f[i] < 0 ? -f[i] : f[i]) * mf + offset) >> qbits;
            level = ClampLevel(f[i] < 0 ? -level : level);
            levels[4 * comp + i] = static_cast<int16_t>(level);
            nonzero |= static_cast<uint32_t>(level != 0) << (4 * comp + i);
        }
    }
    return nonzero;
}

void DequantiseChromaDcC(const int16_t levels[8], int32_t scale, int shift, int32_t values[8])
{
    for (int comp = 0; comp < 2; ++comp) {
        const int16_t* l = levels + 4 * comp;
        const int32_t f[4] = {l[0] + l[1] + l[2] + l[3], l[0] - l[1] + l[2] - l[3], l[0] + l[1] - l[2] - l[3],
                              l[0] - l[1] - l[2] + l[3]};
        for (int k = 0; k < 4; ++k) {
            values[4 * comp + k] = ((f[k] * scale) << shift) >> 5;
        }
    }
}

namespace {

uint32_t QuantiseChromaDc(const int32_t dc[8], int mf, int32_t offset, int qbits, int16_t levels[8])
{
#ifdef __SSE2__
    if (UseAvx2()) {
        return QuantiseChromaDcAvx2(dc, mf, offset, qbits, levels);
    }
#endif
    return QuantiseChromaDcC(dc, mf, offset, qbits, levels);
}

void DequantiseChromaDc(const int16_t levels[8], int32_t scale, int shift, int32_t values[8])
{
#ifdef __SSE2__
    if (UseAvx2()) {
        DequantiseChromaDcAvx2(levels, scale, shift, values);
        return;
    }
#endif
    DequantiseChromaDcC(levels, scale, shift, values);
}

constexpr uint8_t kNibbleBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Bit n set where values[n] is not zero.
inline uint32_t NonZeroMask8(const int32_t values[8])
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values)), zero);
    const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 4)), zero);
    const __m128i words = _mm_packs_epi32(low, high);
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(words, words))) & 0xFFu;
#else
    uint32_t mask = 0;
    for (int n = 0; n < 8; ++n) {
        mask |= static_cast<uint32_t>(values[n] != 0) << n;
    }
    return mask;
#endif
}

} // namespace

void CodeChroma(H264EncContext* c)
{
    Macroblock& mb = c->mb;
    const QuantState& q = c->q;
    const bool inter = !IsIntraType(mb.type);
    const uint16_t* mf = kQuantMf[q.qpcm].data();
    const uint8_t* v = kDequantV[q.qpcm].data();
    const int acThreshold = q.thr - q.thr / 4;

    alignas(16) int16_t coef[8][16];
    alignas(8) uint8_t acCount[8] = {};
    int32_t dc[2][4];
    int acScore = 0;
    // The blocks whose SAD reaches the AC threshold, bit n for block n (Cb's four, then Cr's),
    // taken lowest first; the others keep their old levels with a zero count (as luma's).
    // `bound`: a component's Hadamard outputs are at most the sum of its four DCs' magnitudes.
    int32_t bound;
    const uint32_t todo = ChromaSadSums(mb.srcC[0], mb.recC[0] + kRecOriginC, mb.recC[1] + kRecOriginC, kRecStrideC,
                                        acThreshold, dc[0], &bound);
    // When the bound stays below the first step in both components, every DC level is zero
    // without the transform.
    const int qbits = 16 + q.qpc6;
    const bool dcZero = static_cast<int64_t>(bound) * mf[0] + q.chromaDcOffset < (int64_t{1} << qbits);
    if (todo == 0 && dcZero) {
        // No chroma residual at all (most inter macroblocks): no levels, no reconstruction.
        std::memset(mb.chromaDc, 0, sizeof mb.chromaDc);
        mb.chromaDcCount[0] = mb.chromaDcCount[1] = 0;
        const uint16_t none = 0;
        for (int comp = 0; comp < 2; ++comp) {
            std::memcpy(mb.nzChroma[comp] + 9, &none, 2);
            std::memcpy(mb.nzChroma[comp] + 17, &none, 2);
        }
        mb.nzMask &= 0x0800FFFFu;
        mb.cbpChroma = 0;
        return;
    }
    // Bit n: block n has AC levels.
    const uint32_t withAc = TransformQuantiseBlocks(todo, mb.srcC[0], 8, kChromaSrcOffsets.data(),
                                                    mb.recC[0] + kRecOriginC, kRecStrideC, kChromaRecOffsets.data(),
                                                    coef, mb.chromaAc, acCount, true, q.qpc6, q.chromaAcOffset, mf, v);
    for (uint32_t left = inter ? withAc : 0u; left != 0; left &= left - 1) {
        acScore += PruneScoreOf(mb.chromaAc[__builtin_ctz(left)], 1, 16);
    }

    // 2x2 Hadamard of each component's DCs, quantised at qbits + 1.
    int dcScore = 0;
    uint32_t nonzeroDc = 0;
    if (dcZero) {
        std::memset(mb.chromaDc, 0, sizeof mb.chromaDc);
    } else {
        nonzeroDc = QuantiseChromaDc(dc[0], mf[0], q.chromaDcOffset, qbits, mb.chromaDc[0]);
    }
    for (int comp = 0; comp < 2; ++comp) {
        const int count = kNibbleBits[(nonzeroDc >> (4 * comp)) & 0xF];
        mb.chromaDcCount[comp] = count;
        if (inter && count) {
            dcScore += PruneScoreOf(mb.chromaDc[comp], 0, 4);
        }
    }

    bool keepAc = true;
    if (inter) {
        if (acScore + 2 * dcScore < 6) {
            keepAc = false;
            for (int comp = 0; comp < 2; ++comp) {
                std::memset(mb.chromaDc[comp], 0, sizeof mb.chromaDc[comp]);
                mb.chromaDcCount[comp] = 0;
            }
        } else if (acScore < 3) {
            keepAc = false;
        }
    }

    // The blocks to reconstruct as two masks (with AC; with a DC alone), walked bit by bit: no
    // test per block, and none at all for a macroblock without chroma residual.
    const uint32_t acBlocks = keepAc ? withAc : 0u;
    if (!keepAc) {
        std::memset(acCount, 0, sizeof acCount);
    }
    for (int comp = 0; comp < 2; ++comp) {
        std::memcpy(mb.nzChroma[comp] + 9, acCount + 4 * comp, 2);
        std::memcpy(mb.nzChroma[comp] + 17, acCount + 4 * comp + 2, 2);
    }
    // Without DC levels (most inter macroblocks) their values are zero: no inverse transform.
    int32_t dcValues[8] = {};
    uint32_t dcBlocks = 0;
    if ((mb.chromaDcCount[0] | mb.chromaDcCount[1]) != 0) {
        DequantiseChromaDc(mb.chromaDc[0], 16 * v[0], q.qpc6, dcValues);
        dcBlocks = NonZeroMask8(dcValues) & ~acBlocks;
    }
    for (uint32_t left = acBlocks; left != 0; left &= left - 1) {
        const int n = __builtin_ctz(left);
        coef[n][0] = static_cast<int16_t>(dcValues[n]);
    }
    InverseTransformAddBlocks(acBlocks, coef, mb.recC[0] + kRecOriginC, kRecStrideC, kChromaRecOffsets.data());
    for (uint32_t left = dcBlocks; left != 0; left &= left - 1) {
        const int n = __builtin_ctz(left);
        DcOnlyAdd4x4(dcValues[n], mb.recC[n >> 2] + kRecOriginC + ChromaBlockOffset(n & 3, kRecStrideC), kRecStrideC);
    }
    mb.nzMask = (mb.nzMask & 0x0800FFFFu) | acBlocks << 16 | static_cast<uint32_t>(mb.chromaDcCount[0] != 0) << 24 |
                static_cast<uint32_t>(mb.chromaDcCount[1] != 0) << 25;
    mb.cbpChroma = acBlocks != 0 ? 2 : ((mb.chromaDcCount[0] | mb.chromaDcCount[1]) ? 1 : 0);
}

} // namespace h264enc
