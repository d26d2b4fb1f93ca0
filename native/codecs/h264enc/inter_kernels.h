// Pixel kernels of the motion search and compensation, each in a plain C form and, on x86, an
// SSE2 form that gives the same results (the tests compare them); the busiest also in an AVX2
// form (avx2_kernels.h). The unsuffixed names pick the fastest form the build and the CPU have.
#pragma once

#include "native/codecs/h264enc/avx2_kernels.h"

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace h264enc {

// The integer search's visits, one array per field so the partition choice can cost four
// visits at once. Entries past the count may hold anything.
constexpr int kMaxVisits = 256;
struct VisitTable {
    alignas(16) int32_t x[kMaxVisits]; // full-pel vector
    alignas(16) int32_t y[kMaxVisits];
    alignas(16) int32_t quad[4][kMaxVisits]; // checkerboard SAD of each 8x8 quadrant, doubled
};

// Checkerboard SADs (every second pixel, shifted by one on odd rows) of the four 8x8 quadrants
// of a 16x16 block (source rows 16 bytes apart), raster order, not doubled.
void CheckerQuadrantsC(const uint8_t* src, const uint8_t* ref, int stride, int quad[4]);
// Half the SAD of the block d (rows 16 bytes apart, w 8 or 16) against the rounded average of
// two reference blocks a and b.
int HalfSadC(const uint8_t* d, int w, int h, const uint8_t* a, const uint8_t* b, int stride);
// HalfSad of one block d against two pairs of reference blocks: sad[k] for a[k] and b[k].
void HalfSadPairC(const uint8_t* d, int w, int h, const uint8_t* const a[2], const uint8_t* const b[2], int stride,
                  int sad[2]);
// d = 2 x source - reference clipped to 0..255 (w 8 or 16, rows 16 bytes apart); returns the
// SAD of source and reference.
int DoubledDifferenceC(const uint8_t* src, const uint8_t* ref, int stride, int w, int h, uint8_t* d);
// Bilinear eighth-pel chroma prediction of a w x h block (w 4 or 8).
void InterpolateChromaC(const uint8_t* ref, int stride, int dx, int dy, int w, int h, uint8_t* dst, int dstStride);
// Luma prediction of a w x h block (w 8 or 16) at quarter-pel phase (fx, fy): six-tap half
// samples (the centre from unrounded intermediates), quarter samples as rounded averages of
// the two nearest integer or half samples. ref points at the integer sample of the block's
// top-left corner.
void InterpolateLumaC(const uint8_t* ref, int stride, int fx, int fy, int w, int h, uint8_t* dst, int dstStride);
// The first of `count` visits with the lowest cost: the SADs of the quadrants in quadMask
// (bit q for quadrant q) plus lambda x (bits of the vector difference against the quarter-pel
// predictor (px, py) beyond the two shortest codes). Returns its index and cost; -1 and
// INT_MAX when count is 0. Vector differences stay within +-2^22 and lambda below 2^14 (far
// beyond the search window and the QP range).
int CheapestVisitC(const VisitTable& t, int count, int quadMask, int px, int py, int lambda, int* cost);
// The lowest SAD among the first `count` visits (count > 0) of each quadrant and of each
// half: floors[0..3] quadrants 0..3, [4] left (0 + 2), [5] right (1 + 3), [6] top (0 + 1),
// [7] bottom (2 + 3).
void QuadrantFloorsC(const VisitTable& t, int count, int floors[8]);
// Sum over the four 8x8 quadrants of a 16x16 block of the absolute differences from the
// quadrant's rounded mean.
int ActivityC(const uint8_t* src);
// The search's visits first .. first + n - 1 costed against the 16x16 source: for each, the
// reference block at ref + y * stride + x (its vector from the table), each quadrant's
// checkerboard SAD doubled into the table and the four doubled SADs summed into sums[i - first].
void CheckerVisitsC(const uint8_t* src, const uint8_t* ref, int stride, VisitTable& t, int first, int n, int* sums);

#ifdef __SSE2__
void CheckerQuadrantsSse2(const uint8_t* src, const uint8_t* ref, int stride, int quad[4]);
int HalfSadSse2(const uint8_t* d, int w, int h, const uint8_t* a, const uint8_t* b, int stride);
int DoubledDifferenceSse2(const uint8_t* src, const uint8_t* ref, int stride, int w, int h, uint8_t* d);
void InterpolateChromaSse2(const uint8_t* ref, int stride, int dx, int dy, int w, int h, uint8_t* dst, int dstStride);
void InterpolateLumaSse2(const uint8_t* ref, int stride, int fx, int fy, int w, int h, uint8_t* dst, int dstStride);
// InterpolateChromaC with AVX2 (each row's neighbour pairs against the weights in one
// multiply-add; 8-wide blocks two rows a register; needs the CPU check).
void InterpolateChromaAvx2(const uint8_t* ref, int stride, int dx, int dy, int w, int h, uint8_t* dst, int dstStride);
// InterpolateLumaC with AVX2 (16-wide blocks a row at a time; needs the CPU check).
void InterpolateLumaAvx2(const uint8_t* ref, int stride, int fx, int fy, int w, int h, uint8_t* dst, int dstStride);
// InterpolateChromaC of an 8-wide block of both components at one phase (the same offset in
// both planes).
void InterpolateChromaPair8Avx2(const uint8_t* refU, const uint8_t* refV, int stride, int dx, int dy, int h,
                                uint8_t* dstU, uint8_t* dstV, int dstStride);
int ActivitySse2(const uint8_t* src);
int CheapestVisitSse2(const VisitTable& t, int count, int quadMask, int px, int py, int lambda, int* cost);
#define H264ENC_INTER_KERNEL(name) name##Sse2
#else
#define H264ENC_INTER_KERNEL(name) name##C
#endif

inline void CheckerQuadrants(const uint8_t* src, const uint8_t* ref, int stride, int quad[4])
{
#ifdef __SSE2__
    if (UseAvx2()) {
        CheckerQuadrantsAvx2(src, ref, stride, quad);
        return;
    }
#endif
    H264ENC_INTER_KERNEL(CheckerQuadrants)(src, ref, stride, quad);
}

inline int HalfSad(const uint8_t* d, int w, int h, const uint8_t* a, const uint8_t* b, int stride)
{
#ifdef __SSE2__
    if (UseAvx2() && w == 16) {
        return HalfSad16Avx2(d, h, a, b, stride);
    }
#endif
    return H264ENC_INTER_KERNEL(HalfSad)(d, w, h, a, b, stride);
}

inline void HalfSadPair(const uint8_t* d, int w, int h, const uint8_t* const a[2], const uint8_t* const b[2],
                        int stride, int sad[2])
{
#ifdef __SSE2__
    if (UseAvx2() && w == 16) { // the two candidates side by side, one per lane
        HalfSadPairAvx2(d, h, a, b, stride, sad);
        return;
    }
#endif
    sad[0] = HalfSad(d, w, h, a[0], b[0], stride);
    sad[1] = HalfSad(d, w, h, a[1], b[1], stride);
}

inline int DoubledDifference(const uint8_t* src, const uint8_t* ref, int stride, int w, int h, uint8_t* d)
{
#ifdef __SSE2__
    if (UseAvx2() && w == 16) { // 8-byte rows gather into wide registers slower than SSE2 takes them
        return DoubledDifferenceAvx2(src, ref, stride, w, h, d);
    }
#endif
    return H264ENC_INTER_KERNEL(DoubledDifference)(src, ref, stride, w, h, d);
}

inline void InterpolateChroma(const uint8_t* ref, int stride, int dx, int dy, int w, int h, uint8_t* dst, int dstStride)
{
#ifdef __SSE2__
    if (UseAvx2()) {
        InterpolateChromaAvx2(ref, stride, dx, dy, w, h, dst, dstStride);
        return;
    }
#endif
    H264ENC_INTER_KERNEL(InterpolateChroma)(ref, stride, dx, dy, w, h, dst, dstStride);
}

// InterpolateChroma of both components' blocks at one phase.
inline void InterpolateChromaPair(const uint8_t* refU, const uint8_t* refV, int stride, int dx, int dy, int w, int h,
                                  uint8_t* dstU, uint8_t* dstV, int dstStride)
{
#ifdef __SSE2__
    if (UseAvx2() && w == 8) {
        InterpolateChromaPair8Avx2(refU, refV, stride, dx, dy, h, dstU, dstV, dstStride);
        return;
    }
#endif
    InterpolateChroma(refU, stride, dx, dy, w, h, dstU, dstStride);
    InterpolateChroma(refV, stride, dx, dy, w, h, dstV, dstStride);
}

inline void InterpolateLuma(const uint8_t* ref, int stride, int fx, int fy, int w, int h, uint8_t* dst, int dstStride)
{
#ifdef __SSE2__
    if (UseAvx2()) {
        InterpolateLumaAvx2(ref, stride, fx, fy, w, h, dst, dstStride);
        return;
    }
#endif
    H264ENC_INTER_KERNEL(InterpolateLuma)(ref, stride, fx, fy, w, h, dst, dstStride);
}

inline int CheapestVisit(const VisitTable& t, int count, int quadMask, int px, int py, int lambda, int* cost)
{
#ifdef __SSE2__
    if (UseAvx2()) {
        return CheapestVisitAvx2(t, count, quadMask, px, py, lambda, cost);
    }
#endif
    return H264ENC_INTER_KERNEL(CheapestVisit)(t, count, quadMask, px, py, lambda, cost);
}

inline void QuadrantFloors(const VisitTable& t, int count, int floors[8])
{
    if (count == 1) { // most searches end at their candidates, all at one position: its SADs
        const int q[4] = {t.quad[0][0], t.quad[1][0], t.quad[2][0], t.quad[3][0]};
        const int v[8] = {q[0], q[1], q[2], q[3], q[0] + q[2], q[1] + q[3], q[0] + q[1], q[2] + q[3]};
        for (int k = 0; k < 8; ++k) {
            floors[k] = v[k];
        }
        return;
    }
#ifdef __SSE2__
    if (UseAvx2()) {
        QuadrantFloorsAvx2(t, count, floors);
        return;
    }
#endif
    QuadrantFloorsC(t, count, floors);
}

// The refinement's integer and half-pel costs of a w x h block at once: d and the returned SAD
// as DoubledDifferenceC, half[k] = HalfSadC(d, w, h, n, n, stride) for n = ref + dy * stride +
// dx, (dx, dy) the k-th half-pel neighbour: up, down, left, right, up-left, up-right,
// down-left, down-right.
int RefineHalfC(const uint8_t* src, const uint8_t* ref, int stride, int w, int h, uint8_t* d, int half[8]);

// RefineHalfC as far as a form takes the neighbours in one pass over the block (AVX2: each row
// loaded once for the positions above, beside and below): returns how many of half[] it gave,
// the first four (16 wide) or all eight (8 wide); 0, and nothing done, where no form does.
inline int RefineHalfAtOnce(const uint8_t* src, const uint8_t* ref, int stride, int w, int h, uint8_t* d, int* sad,
                            int half[8])
{
#ifdef __SSE2__
    if (UseAvx2()) {
        if (w == 16) {
            *sad = RefineAxes16Avx2(src, ref, stride, h, d, half);
            return 4;
        }
        *sad = RefineHalf8Avx2(src, ref, stride, h, d, half);
        return 8;
    }
#else
    (void)src, (void)ref, (void)stride, (void)w, (void)h, (void)d, (void)sad, (void)half;
#endif
    return 0;
}

// The code lengths (SeBits) of x - 2, x and x + 2 into bits[0..2] and of y - 2, y and y + 2
// into bits[4..6]; |x| and |y| below 2^22.
inline void SeBitsAround(int x, int y, int bits[8])
{
#ifdef __SSE2__
    // An axis' three values at once: the bit length of |v| is the exponent of v as a float
    // (exact in this range) less 126, zero for zero; the code takes twice that plus one.
    const __m128i steps = _mm_setr_epi32(-2, 0, 2, 0);
    for (int axis = 0; axis < 2; ++axis) {
        const __m128i v = _mm_add_epi32(_mm_set1_epi32(axis ? y : x), steps);
        const __m128i sign = _mm_srai_epi32(v, 31);
        const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
        const __m128i exponent = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(magnitude)), 23);
        const __m128i length = _mm_and_si128(_mm_sub_epi32(exponent, _mm_set1_epi32(126)),
                                             _mm_cmpgt_epi32(magnitude, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bits + 4 * axis),
                         _mm_add_epi32(_mm_add_epi32(length, length), _mm_set1_epi32(1)));
    }
#else
    for (int k = 0; k < 3; ++k) {
        for (int axis = 0; axis < 2; ++axis) {
            const int v = (axis ? y : x) + 2 * k - 2;
            const uint32_t odd = 2u * static_cast<uint32_t>(v < 0 ? -v : v) + 1u;
            bits[4 * axis + k] = 2 * (__builtin_clz(odd) ^ 31) + 1;
        }
    }
#endif
}

// CheckerVisitsC with a 16x16 quadrant kernel `quadrants(ref, quad)`.
template <typename Quadrants>
inline void CheckerVisitsWith(Quadrants quadrants, const uint8_t* ref, int stride, VisitTable& t, int first, int n,
                              int* sums)
{
    for (int i = first; i < first + n; ++i) {
        int quad[4];
        quadrants(ref + t.y[i] * stride + t.x[i], quad);
        for (int q = 0; q < 4; ++q) {
            t.quad[q][i] = 2 * quad[q];
        }
        sums[i - first] = 2 * (quad[0] + quad[1] + quad[2] + quad[3]);
    }
}

// `packed` is the source's CheckerPackAvx2 form, filled when the AVX2 forms are on.
inline void CheckerVisits(const uint8_t* src, const uint8_t* packed, const uint8_t* ref, int stride, VisitTable& t,
                          int first, int n, int* sums)
{
#ifdef __SSE2__
    if (UseAvx2()) {
        CheckerVisitsPackedAvx2(packed, ref, stride, t, first, n, sums);
        return;
    }
#else
    (void)packed;
#endif
    CheckerVisitsWith([src, stride](const uint8_t* r, int quad[4]) { CheckerQuadrants(src, r, stride, quad); }, ref,
                      stride, t, first, n, sums);
}

inline int Activity(const uint8_t* src)
{
#ifdef __SSE2__
    if (UseAvx2()) {
        return ActivityAvx2(src);
    }
#endif
    return H264ENC_INTER_KERNEL(Activity)(src);
}

#undef H264ENC_INTER_KERNEL

} // namespace h264enc
