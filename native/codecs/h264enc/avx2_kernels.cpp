#include "native/codecs/h264enc/avx2_kernels.h"

#include "native/codecs/h264enc/block_kernels.h"
#include "native/codecs/h264enc/h264enc_internal.h"
#include "native/codecs/h264enc/inter_kernels.h"
#include "native/codecs/platform/mcpu.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace h264enc {

std::atomic<bool> gAvx2Kernels{MCpuHas(kMCpuAvx2)};

bool SetAvx2Kernels(bool on)
{
    gAvx2Kernels.store(on && MCpuHas(kMCpuAvx2), std::memory_order_relaxed);
    return UseAvx2();
}

bool UseBmiWriter()
{
    static const bool bmi = MCpuHas(kMCpuBmiLzcnt);
    return bmi && UseAvx2();
}

#ifdef __SSE2__

#define H264ENC_AVX2 __attribute__((target("avx2")))
#define H264ENC_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

H264ENC_AVX2_INLINE __m128i Load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Rows r (low lane) and r + k (high lane) of 16 bytes, `step` bytes apart.
H264ENC_AVX2_INLINE __m256i Rows(const uint8_t* p, int step, int r, int k)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p + r * step)), Load16(p + (r + k) * step), 1);
}

// Rows r to r + 3 of 8 bytes, in order.
H264ENC_AVX2_INLINE __m256i Rows8(const uint8_t* p, int step, int r)
{
    auto load8 = [](const uint8_t* q) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)); };
    const __m128i low = _mm_unpacklo_epi64(load8(p + r * step), load8(p + (r + 1) * step));
    const __m128i high = _mm_unpacklo_epi64(load8(p + (r + 2) * step), load8(p + (r + 3) * step));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The two lanes' 64-bit sums added: [sum of lanes 0 and 2, sum of lanes 1 and 3].
H264ENC_AVX2_INLINE __m128i FoldLanes(__m256i v)
{
    return _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

H264ENC_AVX2_INLINE __m256i Load32(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

H264ENC_AVX2_INLINE __m256i Load8x32(const int32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

H264ENC_AVX2_INLINE int Low(__m128i v)
{
    return _mm_cvtsi128_si32(v);
}

H264ENC_AVX2_INLINE int High(__m128i v)
{
    return _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
}

// Rows r and r + 2 with their even columns, rows r + 1 and r + 3 with their odd ones: the
// checkerboard's pixels of four rows in one register.
H264ENC_AVX2_INLINE __m256i CheckerRows(const uint8_t* p, int step, int r)
{
    const __m256i oddColumns = _mm256_set1_epi16(static_cast<short>(0xFF00));
    return _mm256_blendv_epi8(Rows(p, step, r, 2), Rows(p, step, r + 1, 2), oddColumns);
}

// Bit length of each lane (0 for 0), for lanes 0 .. 2^24 - 1: the exponent of the lane
// converted to float, which is exact in that range.
H264ENC_AVX2_INLINE __m256i BitLength(__m256i v)
{
    const __m256i exponent = _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(v)), 23);
    return _mm256_and_si256(_mm256_sub_epi32(exponent, _mm256_set1_epi32(126)),
                            _mm256_cmpgt_epi32(v, _mm256_setzero_si256()));
}

} // namespace

H264ENC_AVX2 void CheckerQuadrantsAvx2(const uint8_t* src, const uint8_t* ref, int stride, int quad[4])
{
    for (int h = 0; h < 2; ++h) {
        const int r = 8 * h;
        const __m256i sum =
            _mm256_add_epi64(_mm256_sad_epu8(CheckerRows(src, 16, r), CheckerRows(ref, stride, r)),
                             _mm256_sad_epu8(CheckerRows(src, 16, r + 4), CheckerRows(ref, stride, r + 4)));
        const __m128i both = FoldLanes(sum); // left quadrant low, right high
        quad[2 * h] = Low(both);
        quad[2 * h + 1] = High(both);
    }
}

H264ENC_AVX2 int CheckerSadLeft16Avx2(const uint8_t* src, const uint8_t* left, int leftStride)
{
    // The column inserted byte by byte into a register (no round trip through memory).
    __m128i column = _mm_cvtsi32_si128(left[0]);
    column = _mm_insert_epi8(column, left[leftStride], 1);
    column = _mm_insert_epi8(column, left[2 * leftStride], 2);
    column = _mm_insert_epi8(column, left[3 * leftStride], 3);
    column = _mm_insert_epi8(column, left[4 * leftStride], 4);
    column = _mm_insert_epi8(column, left[5 * leftStride], 5);
    column = _mm_insert_epi8(column, left[6 * leftStride], 6);
    column = _mm_insert_epi8(column, left[7 * leftStride], 7);
    column = _mm_insert_epi8(column, left[8 * leftStride], 8);
    column = _mm_insert_epi8(column, left[9 * leftStride], 9);
    column = _mm_insert_epi8(column, left[10 * leftStride], 10);
    column = _mm_insert_epi8(column, left[11 * leftStride], 11);
    column = _mm_insert_epi8(column, left[12 * leftStride], 12);
    column = _mm_insert_epi8(column, left[13 * leftStride], 13);
    column = _mm_insert_epi8(column, left[14 * leftStride], 14);
    column = _mm_insert_epi8(column, left[15 * leftStride], 15);
    // The checkerboard takes the even columns of row r and the odd ones of row r + 1: against
    // them, the prediction is the column's 16-bit word r / 2 in every word.
    const __m256i words = _mm256_broadcastsi128_si256(column);
    __m256i pick = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3,
                                    2, 3, 2, 3);
    const __m256i nextRows = _mm256_set1_epi8(4);
    __m256i sum = _mm256_setzero_si256();
    for (int r = 0; r < 16; r += 4) {
        sum = _mm256_add_epi64(sum, _mm256_sad_epu8(CheckerRows(src, 16, r), _mm256_shuffle_epi8(words, pick)));
        pick = _mm256_add_epi8(pick, nextRows);
    }
    const __m128i both = FoldLanes(sum);
    return Low(both) + High(both);
}

H264ENC_AVX2 int HalfSad16Avx2(const uint8_t* d, int h, const uint8_t* a, const uint8_t* b, int stride)
{
    __m256i sum = _mm256_setzero_si256();
    if (a == b) { // a row's average with itself is the row
        for (int y = 0; y < h; y += 2) {
            sum = _mm256_add_epi64(sum, _mm256_sad_epu8(Load32(d + y * 16), Rows(a, stride, y, 1)));
        }
    } else {
        for (int y = 0; y < h; y += 2) {
            const __m256i avg = _mm256_avg_epu8(Rows(a, stride, y, 1), Rows(b, stride, y, 1));
            sum = _mm256_add_epi64(sum, _mm256_sad_epu8(Load32(d + y * 16), avg));
        }
    }
    const __m128i both = FoldLanes(sum);
    return (Low(both) + High(both)) >> 1;
}

H264ENC_AVX2 void CheckerPackAvx2(const uint8_t* src, uint8_t* packed)
{
    for (int k = 0; k < 4; ++k) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(packed + 32 * k), CheckerRows(src, 16, 4 * k));
    }
}

H264ENC_AVX2 void CheckerVisitsPackedAvx2(const uint8_t* packed, const uint8_t* ref, int stride, VisitTable& t,
                                          int first, int n, int* sums)
{
    // The source rows are memory operands of the SADs: no registers held for them.
    const __m256i oddColumns = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const ptrdiff_t s1 = stride;
    const ptrdiff_t s3 = 3 * s1;
    const ptrdiff_t s4 = 4 * s1;
    for (int i = first; i < first + n; ++i) {
        // Four rows a step from one pointer moved on by four rows: base plus stride multiples
        // address them, no arithmetic of their own.
        const uint8_t* p = ref + t.y[i] * s1 + t.x[i];
        __m256i sum[2];
        for (int k = 0; k < 4; ++k, p += s4) {
            const __m256i even = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + 2 * s1), 1);
            const __m256i odd = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p + s1)), Load16(p + s3), 1);
            const __m256i source = _mm256_load_si256(reinterpret_cast<const __m256i*>(packed + 32 * k));
            const __m256i sad = _mm256_sad_epu8(source, _mm256_blendv_epi8(even, odd, oddColumns));
            sum[k >> 1] = (k & 1) ? _mm256_add_epi64(sum[k >> 1], sad) : sad;
        }
        // The lower quadrants' sums into the upper halves of the upper ones' 64-bit lanes (a
        // quadrant's SAD is below 2^14), folded: dwords quadrants 0, 2, 1, 3, then doubled.
        const __m128i quads = FoldLanes(_mm256_add_epi64(sum[0], _mm256_slli_epi64(sum[1], 32)));
        const __m128i doubled = _mm_add_epi32(quads, quads);
        t.quad[0][i] = _mm_cvtsi128_si32(doubled);
        t.quad[2][i] = _mm_extract_epi32(doubled, 1);
        t.quad[1][i] = _mm_extract_epi32(doubled, 2);
        t.quad[3][i] = _mm_extract_epi32(doubled, 3);
        const __m128i pairs = _mm_add_epi32(doubled, _mm_unpackhi_epi64(doubled, doubled));
        sums[i - first] = _mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_srli_epi64(pairs, 32)));
    }
}

// Two rows of d a step. The rows above a pair are the rows below the pair before: each is loaded
// once. A SAD stays below 2^16, so two positions share an accumulator (the second in the upper
// halves of its 64-bit lanes). The diagonals are left out: at this size few blocks want them.
H264ENC_AVX2 int RefineAxes16Avx2(const uint8_t* src, const uint8_t* ref, int stride, int h, uint8_t* d, int axes[4])
{
    const ptrdiff_t s1 = stride;
    auto pair = [s1](const uint8_t* p) H264ENC_AVX2 {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + s1), 1);
    };
    __m256i above = pair(ref - s1);
    __m256i upDown = _mm256_setzero_si256(), leftRight = _mm256_setzero_si256();
    __m256i integer = _mm256_setzero_si256();
    for (int y = 0; y < h; y += 2) {
        const uint8_t* row = ref + y * s1;
        const __m256i s = Load32(src + 16 * y);
        const __m256i r = pair(row);
        // As in DoubledDifferenceAvx2: s plus what it exceeds r by, less what r exceeds it by.
        const __m256i dd = _mm256_subs_epu8(_mm256_adds_epu8(s, _mm256_subs_epu8(s, r)), _mm256_subs_epu8(r, s));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * y), dd);
        integer = _mm256_add_epi64(integer, _mm256_sad_epu8(s, r));
        const __m256i below = pair(row + s1);
        auto add = [dd](__m256i acc, __m256i first, __m256i second) H264ENC_AVX2 {
            return _mm256_add_epi64(_mm256_add_epi64(acc, _mm256_sad_epu8(dd, first)),
                                    _mm256_slli_epi64(_mm256_sad_epu8(dd, second), 32));
        };
        upDown = add(upDown, above, below);
        leftRight = add(leftRight, pair(row - 1), pair(row + 1));
        above = below;
    }
    // The lanes of the two accumulators side by side and added, then the register's halves.
    const __m256i both =
        _mm256_add_epi64(_mm256_unpacklo_epi64(upDown, leftRight), _mm256_unpackhi_epi64(upDown, leftRight));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(axes), _mm_srli_epi32(FoldLanes(both), 1));
    const __m128i total = FoldLanes(integer);
    return Low(total) + High(total);
}

// A row a lane, two a step. One 16-byte load from a pixel left of a reference row holds all
// three horizontal positions: shuffled, the left and right neighbours side by side in the lane's
// two SAD groups, against the row of d twice; the rows above and below the same way give the
// diagonals, and their centres side by side the up and down positions.
H264ENC_AVX2 int RefineHalf8Avx2(const uint8_t* src, const uint8_t* ref, int stride, int h, uint8_t* d, int half[8])
{
    const ptrdiff_t s1 = stride;
    auto pair = [s1](const uint8_t* p) H264ENC_AVX2 {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + s1), 1);
    };
    auto load8 = [](const uint8_t* p) H264ENC_AVX2 { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    const __m256i sides = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 2, 3,
                                           4, 5, 6, 7, 8, 9);
    __m256i above = pair(ref - s1 - 1); // rows y - 1 and y from one pixel left
    __m256i aboveCentre = _mm256_srli_si256(above, 1);
    const __m256i zero = _mm256_setzero_si256();
    __m256i upDown = zero, leftRight = zero, upperDiagonals = zero, lowerDiagonals = zero, integer = zero;
    for (int y = 0; y < h; y += 2) {
        const uint8_t* row = ref + y * s1;
        const __m256i current = pair(row - 1);
        const __m256i below = pair(row + s1 - 1);
        const __m256i r = _mm256_srli_si256(current, 1); // the reference rows in their low eight bytes
        const __m256i belowCentre = _mm256_srli_si256(below, 1);
        // The source's rows through 8-byte loads: the block may end the source's buffer.
        const __m256i s =
            _mm256_inserti128_si256(_mm256_castsi128_si256(load8(src + 16 * y)), load8(src + 16 * y + 16), 1);
        const __m256i dd = _mm256_subs_epu8(_mm256_adds_epu8(s, _mm256_subs_epu8(s, r)), _mm256_subs_epu8(r, s));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16 * y), _mm256_castsi256_si128(dd));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16 * y + 16), _mm256_extracti128_si256(dd, 1));
        integer = _mm256_add_epi64(integer, _mm256_sad_epu8(s, r)); // the upper groups unused
        const __m256i twice = _mm256_unpacklo_epi64(dd, dd);
        upDown = _mm256_add_epi64(upDown, _mm256_sad_epu8(twice, _mm256_unpacklo_epi64(aboveCentre, belowCentre)));
        leftRight = _mm256_add_epi64(leftRight, _mm256_sad_epu8(twice, _mm256_shuffle_epi8(current, sides)));
        upperDiagonals = _mm256_add_epi64(upperDiagonals, _mm256_sad_epu8(twice, _mm256_shuffle_epi8(above, sides)));
        lowerDiagonals = _mm256_add_epi64(lowerDiagonals, _mm256_sad_epu8(twice, _mm256_shuffle_epi8(below, sides)));
        above = below;
        aboveCentre = belowCentre;
    }
    // Each sum is below 2^15: the 64-bit pairs of two sums picked into the four 32-bit lanes.
    auto four = [](__m256i first, __m256i second) H264ENC_AVX2 {
        const __m128 a = _mm_castsi128_ps(FoldLanes(first));
        const __m128 b = _mm_castsi128_ps(FoldLanes(second));
        return _mm_srli_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))), 1);
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(half), four(upDown, leftRight));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(half + 4), four(upperDiagonals, lowerDiagonals));
    return Low(FoldLanes(integer));
}

// 2 x source - reference of two 16-byte rows (or four 8-byte rows) at a time; unpacking and
// packing within lanes keep the rows in place.
H264ENC_AVX2 void HalfSadPairAvx2(const uint8_t* d, int h, const uint8_t* const a[2], const uint8_t* const b[2],
                                  int stride, int sad[2])
{
    __m256i sum = _mm256_setzero_si256();
    auto rows = [stride](const uint8_t* const p[2], int y) H264ENC_AVX2 {
        const int o = y * stride;
        return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p[0] + o)), Load16(p[1] + o), 1);
    };
    if (a[0] == b[0] && a[1] == b[1] && h % 2 == 0) {
        // The half-pel positions give the same rows twice, and a row's average with itself is
        // the row: no second load, no average; two rows of each position a register, against
        // two rows of d, each position's sums in its own register.
        __m256i second = _mm256_setzero_si256();
        const ptrdiff_t s1 = stride;
        auto pair = [s1](const uint8_t* p) H264ENC_AVX2 {
            return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + s1), 1);
        };
        for (int y = 0; y < h; y += 2) {
            const __m256i dd = Load32(d + y * 16);
            sum = _mm256_add_epi64(sum, _mm256_sad_epu8(dd, pair(a[0] + y * s1)));
            second = _mm256_add_epi64(second, _mm256_sad_epu8(dd, pair(a[1] + y * s1)));
        }
        const __m128i first = FoldLanes(sum);
        const __m128i other = FoldLanes(second);
        sad[0] = (Low(first) + High(first)) >> 1;
        sad[1] = (Low(other) + High(other)) >> 1;
        return;
    } else {
        for (int y = 0; y < h; ++y) {
            const __m256i dd = _mm256_broadcastsi128_si256(Load16(d + y * 16));
            sum = _mm256_add_epi64(sum, _mm256_sad_epu8(dd, _mm256_avg_epu8(rows(a, y), rows(b, y))));
        }
    }
    const __m128i low = _mm256_castsi256_si128(sum);
    const __m128i high = _mm256_extracti128_si256(sum, 1);
    sad[0] = (Low(low) + High(low)) >> 1;
    sad[1] = (Low(high) + High(high)) >> 1;
}

H264ENC_AVX2 int DoubledDifferenceAvx2(const uint8_t* src, const uint8_t* ref, int stride, int w, int h, uint8_t* d)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i sad = zero;
    int y = 0;
    const int rowsPerStep = w == 16 ? 2 : 4;
    for (; y + rowsPerStep <= h; y += rowsPerStep) {
        const __m256i s = w == 16 ? Rows(src, 16, y, 1) : Rows8(src, 16, y);
        const __m256i r = w == 16 ? Rows(ref, stride, y, 1) : Rows8(ref, stride, y);
        // 2 s - r held to 0..255 is s plus what s exceeds r by, less what r exceeds s by (one of
        // the two is zero), each step saturating at the end it moves towards.
        const __m256i v = _mm256_subs_epu8(_mm256_adds_epu8(s, _mm256_subs_epu8(s, r)), _mm256_subs_epu8(r, s));
        if (w == 16) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + y * 16), v);
        } else {
            const __m128i first = _mm256_castsi256_si128(v), second = _mm256_extracti128_si256(v, 1);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + y * 16), first);
            _mm_storeh_pd(reinterpret_cast<double*>(d + (y + 1) * 16), _mm_castsi128_pd(first));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + (y + 2) * 16), second);
            _mm_storeh_pd(reinterpret_cast<double*>(d + (y + 3) * 16), _mm_castsi128_pd(second));
        }
        sad = _mm256_add_epi64(sad, _mm256_sad_epu8(s, r));
    }
    const __m128i sums = FoldLanes(sad);
    int total = Low(sums) + High(sums);
    for (; y < h; ++y) { // heights the wide steps do not divide
        for (int x = 0; x < w; ++x) {
            const int sv = src[y * 16 + x];
            const int rv = ref[y * stride + x];
            const int v = 2 * sv - rv;
            d[y * 16 + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            total += sv > rv ? sv - rv : rv - sv;
        }
    }
    return total;
}

// Eight visits at a time, with a running minimum for each floor.
H264ENC_AVX2 void QuadrantFloorsAvx2(const VisitTable& t, int count, int floors[8])
{
    const __m256i none = _mm256_set1_epi32(INT_MAX);
    __m256i low[8];
    for (__m256i& v : low) {
        v = none;
    }
    // Eight visits' quadrant SADs (`keep` their lanes to take, the others as the most a floor
    // can be) into the running minimums.
    auto step = [&](int i, __m256i keep) H264ENC_AVX2 {
        __m256i q[4];
        for (int k = 0; k < 4; ++k) {
            q[k] = _mm256_blendv_epi8(none, Load8x32(t.quad[k] + i), keep);
        }
        const __m256i halves[4] = {_mm256_add_epi32(q[0], q[2]), _mm256_add_epi32(q[1], q[3]),
                                   _mm256_add_epi32(q[0], q[1]), _mm256_add_epi32(q[2], q[3])};
        for (int k = 0; k < 4; ++k) {
            low[k] = _mm256_min_epi32(low[k], q[k]);
            // Past the count a sum wraps; only the kept lanes' sums are taken.
            low[4 + k] = _mm256_min_epi32(low[4 + k], _mm256_blendv_epi8(none, halves[k], keep));
        }
    };
    int i = 0;
    const __m256i all = _mm256_set1_epi32(-1);
    for (; i + 8 <= count; i += 8) { // whole groups: every lane taken (the compiler drops the blends)
        step(i, all);
    }
    if (i < count) { // entries past the count hold anything
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        step(i, _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes));
    }
    // The eight minimums across their lanes at once: pairs of registers interleaved and folded,
    // then pairs of those, then the 128-bit halves; floors k in lane k.
    __m256i pairs[4];
    for (int k = 0; k < 4; ++k) {
        pairs[k] = _mm256_min_epi32(_mm256_unpacklo_epi32(low[2 * k], low[2 * k + 1]),
                                    _mm256_unpackhi_epi32(low[2 * k], low[2 * k + 1]));
    }
    __m256i quads[2];
    for (int k = 0; k < 2; ++k) {
        quads[k] = _mm256_min_epi32(_mm256_unpacklo_epi64(pairs[2 * k], pairs[2 * k + 1]),
                                    _mm256_unpackhi_epi64(pairs[2 * k], pairs[2 * k + 1]));
    }
    const __m256i all8 = _mm256_min_epi32(_mm256_permute2x128_si256(quads[0], quads[1], 0x20),
                                          _mm256_permute2x128_si256(quads[0], quads[1], 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(floors), all8);
}

// Eight visits at a time, with a running minimum; then the first visit at that minimum. The
// vector cost is 2 lambda x (bl(dx) + bl(dy)) as in the SSE2 form.
H264ENC_AVX2 int CheapestVisitAvx2(const VisitTable& t, int count, int quadMask, int px, int py, int lambda, int* cost)
{
    if (count <= 0) {
        *cost = INT_MAX;
        return -1;
    }
    const __m256i predX = _mm256_set1_epi32(px);
    const __m256i predY = _mm256_set1_epi32(py);
    const __m256i lambda2 = _mm256_set1_epi32(2 * lambda);
    const __m256i none = _mm256_set1_epi32(INT_MAX);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i counts = _mm256_set1_epi32(count);
    alignas(32) int32_t totals[kMaxVisits];
    __m256i best = none;
    // The totals of eight visits a step from `sadOf(i)`, their SADs.
    auto scan = [&](auto sadOf) H264ENC_AVX2 {
        for (int i = 0; i < count; i += 8) {
            const __m256i sad = sadOf(i);
            const __m256i dx = _mm256_sub_epi32(_mm256_slli_epi32(Load8x32(t.x + i), 2), predX);
            const __m256i dy = _mm256_sub_epi32(_mm256_slli_epi32(Load8x32(t.y + i), 2), predY);
            const __m256i bits = _mm256_add_epi32(BitLength(_mm256_abs_epi32(dx)), BitLength(_mm256_abs_epi32(dy)));
            __m256i total = _mm256_add_epi32(sad, _mm256_madd_epi16(bits, lambda2));
            // Entries past the count hold anything: never the cheapest.
            const __m256i valid = _mm256_cmpgt_epi32(counts, _mm256_add_epi32(lanes, _mm256_set1_epi32(i)));
            total = _mm256_blendv_epi8(none, total, valid);
            _mm256_store_si256(reinterpret_cast<__m256i*>(totals + i), total);
            best = _mm256_min_epi32(best, total);
        }
    };
    // A partition covers one quadrant or two: their SADs are taken as they are, without the
    // selection masks every mask else needs.
    const int rest = quadMask & (quadMask - 1); // the mask without its lowest quadrant
    if (quadMask != 0 && (rest & (rest - 1)) == 0) {
        const int32_t* first = t.quad[__builtin_ctz(static_cast<unsigned>(quadMask))];
        if (rest == 0) {
            scan([first](int i) H264ENC_AVX2 { return Load8x32(first + i); });
        } else {
            const int32_t* second = t.quad[__builtin_ctz(static_cast<unsigned>(rest))];
            scan([first, second](int i)
                     H264ENC_AVX2 { return _mm256_add_epi32(Load8x32(first + i), Load8x32(second + i)); });
        }
    } else {
        __m256i select[4];
        for (int q = 0; q < 4; ++q) {
            select[q] = _mm256_set1_epi32(-((quadMask >> q) & 1));
        }
        scan([&](int i) H264ENC_AVX2 {
            __m256i sad = _mm256_and_si256(Load8x32(t.quad[0] + i), select[0]);
            for (int q = 1; q < 4; ++q) {
                sad = _mm256_add_epi32(sad, _mm256_and_si256(Load8x32(t.quad[q] + i), select[q]));
            }
            return sad;
        });
    }
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(best), _mm256_extracti128_si256(best, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    const int lowest = _mm_cvtsi128_si32(m);
    const __m256i target = _mm256_set1_epi32(lowest);
    for (int i = 0; i < count; i += 8) {
        const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(totals + i));
        const int hits = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, target)));
        if (hits != 0) {
            *cost = lowest;
            return i + __builtin_ctz(static_cast<unsigned>(hits));
        }
    }
    *cost = INT_MAX; // every cost at INT_MAX, as the running minimum of the C form would leave it
    return -1;
}

H264ENC_AVX2 int ActivityAvx2(const uint8_t* src)
{
    const __m256i zero = _mm256_setzero_si256();
    int activity = 0;
    for (int half = 0; half < 2; ++half) {
        __m256i sum = zero;
        for (int k = 0; k < 4; ++k) {
            sum = _mm256_add_epi64(sum, _mm256_sad_epu8(Load32(src + half * 128 + k * 32), zero));
        }
        const __m128i sums = FoldLanes(sum);
        const int left = (Low(sums) + 32) >> 6;
        const int right = (High(sums) + 32) >> 6;
        const __m256i mean = _mm256_broadcastsi128_si256(
            _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(left)), _mm_set1_epi8(static_cast<char>(right))));
        __m256i dev = zero;
        for (int k = 0; k < 4; ++k) {
            dev = _mm256_add_epi64(dev, _mm256_sad_epu8(Load32(src + half * 128 + k * 32), mean));
        }
        const __m128i devs = FoldLanes(dev);
        activity += Low(devs) + High(devs);
    }
    return activity;
}

// Rows r, r + 2 (lanes) interleaved by 4-byte groups with rows r + 1, r + 3 put two rows of
// one block in each 8-byte half: one SAD covers a block row's left or right two blocks.
// Two rows a register: each row's byte pairs summed (a multiply-add with ones), the source's
// less the prediction's, two row pairs added, then the pairs' sums in fours; a block row's
// sums are the two lanes' added.
H264ENC_AVX2 void ResidualSums4x4Grid16Avx2(const uint8_t* src, const uint8_t* pred, int predStride, int32_t sum[16])
{
    const __m256i ones8 = _mm256_set1_epi8(1);
    for (int by = 0; by < 4; ++by) {
        __m256i pairs = _mm256_setzero_si256();
        for (int r = 0; r < 4; r += 2) {
            const int y = 4 * by + r;
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + y * 16));
            const __m256i p = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pred + y * predStride))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(pred + (y + 1) * predStride)), 1);
            pairs = _mm256_add_epi16(pairs,
                                     _mm256_sub_epi16(_mm256_maddubs_epi16(s, ones8), _mm256_maddubs_epi16(p, ones8)));
        }
        const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + 4 * by),
                         _mm_add_epi32(_mm256_castsi256_si128(fours), _mm256_extracti128_si256(fours, 1)));
    }
}

// The SSE2 form's arithmetic on the whole block in one register; the zigzag scan as byte
// shuffles of the block and of its halves swapped (-1 selects zero): scan positions 0..7 are
// raster 0 1 4 8 5 2 3 6, positions 8..15 raster 9 12 13 10 7 11 14 15.
namespace {

// The quantiser on a raster block held in a register: levels in scan order, the dequantised
// values back into coef; returns the number of non-zero levels.
// The quantiser's constants, loaded once for a run of blocks.
struct Quantiser {
    __m256i mf;
    __m256i scale;
    __m256i round;
    __m128i shift;
    __m128i dequantShift;
};

H264ENC_AVX2_INLINE Quantiser MakeQuantiser(int qp6, int32_t offset, const uint16_t* mf, const uint8_t* v)
{
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mf)), _mm256_cvtepu8_epi16(Load16(v)),
            _mm256_set1_epi32(offset), _mm_cvtsi32_si128(15 + qp6), _mm_cvtsi32_si128(qp6)};
}

// The levels of a raster block, raster order.
H264ENC_AVX2_INLINE __m256i QuantiseLanes(const Quantiser& q, __m256i c)
{
    // The magnitude (-32768 gives 32768 as an unsigned lane) and, below, the level given the
    // coefficient's sign (a zero coefficient's level is zero: the dead zone is below one step).
    const __m256i a = _mm256_abs_epi16(c);
    const __m256i lo = _mm256_mullo_epi16(a, q.mf);
    const __m256i hi = _mm256_mulhi_epu16(a, q.mf);
    // Unpacking and packing within lanes undo each other: the levels come out in raster order.
    const __m256i p0 = _mm256_srl_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), q.round), q.shift);
    const __m256i p1 = _mm256_srl_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(lo, hi), q.round), q.shift);
    const __m256i magnitude = _mm256_packs_epi32(p0, p1);
    return _mm256_sign_epi16(magnitude, c);
}

H264ENC_AVX2_INLINE __m256i DequantiseLanes(const Quantiser& q, __m256i level)
{
    return _mm256_sll_epi16(_mm256_mullo_epi16(level, q.scale), q.dequantShift);
}

// Raster levels stored in scan order.
H264ENC_AVX2_INLINE void StoreScan(__m256i level, int16_t* levels)
{
    const __m256i swapped = _mm256_permute4x64_epi64(level, _MM_SHUFFLE(1, 0, 3, 2));
    const __m256i fromSame = _mm256_setr_epi8(0, 1, 2, 3, 8, 9, -1, -1, 10, 11, 4, 5, 6, 7, 12, 13, //
                                              2, 3, 8, 9, 10, 11, 4, 5, -1, -1, 6, 7, 12, 13, 14, 15);
    const __m256i fromOther = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, 0, 1, -1, -1, -1, -1, -1, -1, -1, -1, //
                                               -1, -1, -1, -1, -1, -1, -1, -1, 14, 15, -1, -1, -1, -1, -1, -1);
    const __m256i scan = _mm256_or_si256(_mm256_shuffle_epi8(level, fromSame), _mm256_shuffle_epi8(swapped, fromOther));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels), scan);
}

// The number of non-zero levels: two bytes of 1 per zero level, summed (no POPCNT needed).
H264ENC_AVX2_INLINE int CountNonZero(__m256i level)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i zeroBytes = _mm256_and_si256(_mm256_cmpeq_epi16(level, zero), _mm256_set1_epi8(1));
    const __m128i sums = FoldLanes(_mm256_sad_epu8(zeroBytes, zero));
    return 16 - ((Low(sums) + High(sums)) >> 1);
}

// The quantiser on a raster block held in a register: levels in scan order, the dequantised
// values into *dequantised; returns the number of non-zero levels.
H264ENC_AVX2_INLINE int QuantiseLevels(__m256i c, __m256i* dequantised, int16_t* levels, int qp6, int32_t offset,
                                       const uint16_t* mf, const uint8_t* v)
{
    const Quantiser q = MakeQuantiser(qp6, offset, mf, v);
    const __m256i level = QuantiseLanes(q, c);
    *dequantised = DequantiseLanes(q, level);
    StoreScan(level, levels);
    return CountNonZero(level);
}

// QuantiseLevels with the dequantised values stored to coef.
H264ENC_AVX2_INLINE int QuantiseRegister(__m256i c, int16_t* coef, int16_t* levels, int qp6, int32_t offset,
                                         const uint16_t* mf, const uint8_t* v)
{
    __m256i dequantised;
    const int count = QuantiseLevels(c, &dequantised, levels, qp6, offset, mf, v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(coef), dequantised);
    return count;
}

// Four rows of four bytes as sixteen 16-bit lanes.
H264ENC_AVX2_INLINE __m256i Rows4x4(const uint8_t* p, int stride)
{
    int32_t w[4];
    for (int i = 0; i < 4; ++i) {
        std::memcpy(&w[i], p + i * stride, 4);
    }
    return _mm256_cvtepu8_epi16(_mm_setr_epi32(w[0], w[1], w[2], w[3]));
}

// The forward 4x4 transform of src - pred with the whole block in one register, rows 0 and 1
// in the low lane, 2 and 3 in the high one. Both passes take the same butterflies on four
// values (a = x0 + x3, b = x1 + x2, e = x0 - x3, f = x1 - x2 give a + b, 2e + f, a - b,
// e - 2f): along each row within its 64 bits, then down the columns across the 64-bit rows,
// so no transpose is needed. Without rounding the order of the passes does not matter.
H264ENC_AVX2_INLINE __m256i ForwardTransformDifference(__m256i x)
{
    const __m256i plusMinus = _mm256_setr_epi16(1, 1, -1, 1, 1, 1, -1, 1, 1, 1, -1, 1, 1, 1, -1, 1);
    const __m256i plusMinusEf = _mm256_setr_epi16(1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1);
    // Rows: [x3 x2 x1 x0] and the pairs swapped ([s1 s0 s3 s2]) by byte shuffles in each row.
    const __m256i reverse = _mm256_setr_epi8(6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10, 11, 8, 9, //
                                             6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10, 11, 8, 9);
    const __m256i swapPairs = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, //
                                               2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
    __m256i s = _mm256_add_epi16(x, _mm256_shuffle_epi8(x, reverse)); // a b b a
    __m256i d = _mm256_sub_epi16(x, _mm256_shuffle_epi8(x, reverse)); // e f -f -e
    // [a + b, ., a - b, .] and [2e + f, ., e - 2f, .]: interleaved into the row's four outputs.
    __m256i sums = _mm256_add_epi16(_mm256_sign_epi16(s, plusMinus), _mm256_shuffle_epi8(s, swapPairs));
    __m256i diffs =
        _mm256_add_epi16(_mm256_slli_epi16(d, 1), _mm256_sign_epi16(_mm256_shuffle_epi8(d, swapPairs), plusMinusEf));
    const __m256i h = _mm256_blend_epi16(sums, _mm256_slli_epi32(diffs, 16), 0xAA);
    // Columns: the same on whole rows, [r3 r2 | r1 r0] and the rows swapped in each lane.
    const __m256i flipped = _mm256_permute4x64_epi64(h, _MM_SHUFFLE(0, 1, 2, 3));
    s = _mm256_add_epi16(h, flipped); // [a b | b a]
    d = _mm256_sub_epi16(h, flipped); // [e f | -f -e]
    const __m256i rowSign = _mm256_setr_epi16(1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1, 1, 1);
    const __m256i rowSignEf = _mm256_setr_epi16(1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1);
    sums = _mm256_add_epi16(_mm256_sign_epi16(s, rowSign), _mm256_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    diffs = _mm256_add_epi16(_mm256_slli_epi16(d, 1),
                             _mm256_sign_epi16(_mm256_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 3, 2)), rowSignEf));
    return _mm256_unpacklo_epi64(sums, diffs);
}

H264ENC_AVX2_INLINE __m256i ForwardTransformRegister(const uint8_t* src, int srcStride, const uint8_t* pred,
                                                     int predStride)
{
    return ForwardTransformDifference(_mm256_sub_epi16(Rows4x4(src, srcStride), Rows4x4(pred, predStride)));
}

// The inverse transform's butterflies on one row of four 32-bit values per 128-bit lane:
// e0 = d0 + d2, e1 = d0 - d2, e2 = (d1 >> 1) - d3, e3 = d1 + (d3 >> 1), then e0 + e3, e1 + e2,
// e1 - e2, e0 - e3.
H264ENC_AVX2_INLINE __m256i InverseRows(__m256i d)
{
    const __m256i halved = _mm256_blend_epi32(d, _mm256_srai_epi32(d, 1), 0xAA);                    // d0 d1>>1 d2 d3>>1
    const __m256i e03 = _mm256_add_epi32(d, _mm256_shuffle_epi32(halved, _MM_SHUFFLE(1, 0, 3, 2))); // e0 e3 . .
    const __m256i e12 = _mm256_sub_epi32(halved, _mm256_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 3, 2))); // e1 e2 . .
    const __m256i z = _mm256_unpacklo_epi64(e03, e12);                                              // e0 e3 e1 e2
    const __m256i first = _mm256_shuffle_epi32(z, _MM_SHUFFLE(0, 2, 2, 0));                         // e0 e1 e1 e0
    const __m256i second = _mm256_shuffle_epi32(z, _MM_SHUFFLE(1, 3, 3, 1));                        // e3 e2 e2 e3
    return _mm256_add_epi32(first, _mm256_sign_epi32(second, _mm256_setr_epi32(1, 1, -1, -1, 1, 1, -1, -1)));
}

} // namespace

// Each 128-bit lane holds two 8-byte rows; a byte shuffle gathers the left block's halves of
// both rows into the low 64 bits and the right block's into the high ones, so each SAD
// against the prediction (or zero) gives two blocks' partial sums at once.
namespace {

// SadSum4x4Grid8C's SADs and sums as four 32-bit lanes each.
H264ENC_AVX2_INLINE void SadSum4x4Grid8Register(const uint8_t* src, const uint8_t* pred, int predStride, __m128i* sad,
                                                __m128i* sum)
{
    const __m256i split = _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15, //
                                           0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    const __m256i zero = _mm256_setzero_si256();
    __m128i sads[2], sums[2];
    for (int half = 0; half < 2; ++half) {
        const __m256i a = _mm256_shuffle_epi8(Load32(src + 32 * half), split);
        const __m256i b = _mm256_shuffle_epi8(Rows8(pred, predStride, 4 * half), split);
        // [left, right] per lane, rows 0-1 and 2-3 of the half: fold the lanes.
        sads[half] = FoldLanes(_mm256_sad_epu8(a, b));
        sums[half] = _mm_sub_epi64(FoldLanes(_mm256_sad_epu8(a, zero)), FoldLanes(_mm256_sad_epu8(b, zero)));
    }
    auto blocks = [](__m128i top, __m128i bottom) __attribute__((target("avx2")))
    {
        return _mm_unpacklo_epi64(_mm_shuffle_epi32(top, _MM_SHUFFLE(2, 0, 2, 0)),
                                  _mm_shuffle_epi32(bottom, _MM_SHUFFLE(2, 0, 2, 0)));
    };
    *sad = blocks(sads[0], sads[1]);
    *sum = blocks(sums[0], sums[1]);
}

} // namespace

// Rows first, as the decoder does, in 32 bits as the C form (the dequantised values use the
// whole 16-bit range): rows 0 and 1 in one register, 2 and 3 in the other, a row per lane, so
// the column pass works on whole lanes and needs no transpose.
namespace {

// The residual of the inverse transform, 16-bit: rows 0 and 3 in the low lane, 1 and 2 in the
// high one. `low` and `high` hold coefficients 0..7 and 8..15.
H264ENC_AVX2_INLINE __m256i InverseResidual(__m128i low, __m128i high)
{
    const __m256i r01 = InverseRows(_mm256_cvtepi16_epi32(low));
    const __m256i r23 = InverseRows(_mm256_cvtepi16_epi32(high));
    // Columns: [e0 | e3] and [e1 | e2] from the rows' sums and differences.
    const __m256i s = _mm256_add_epi32(r01, _mm256_blend_epi32(r23, _mm256_srai_epi32(r23, 1), 0xF0));
    const __m256i d = _mm256_sub_epi32(_mm256_blend_epi32(r01, _mm256_srai_epi32(r01, 1), 0xF0), r23);
    const __m256i x = _mm256_permute2x128_si256(s, d, 0x20); // e0 | e1
    const __m256i y = _mm256_permute2x128_si256(s, d, 0x31); // e3 | e2
    const __m256i round = _mm256_set1_epi32(32);
    const __m256i out01 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(x, y), round), 6);
    const __m256i out32 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(x, y), round), 6);
    // Packing within lanes: [row 0, row 3 | row 1, row 2].
    return _mm256_packs_epi32(out01, out32);
}

} // namespace

H264ENC_AVX2_INLINE void InverseTransformAddRegister(const int16_t* coef, uint8_t* dst, int dstStride)
{
    const __m256i residual = InverseResidual(Load16(reinterpret_cast<const uint8_t*>(coef)),
                                             Load16(reinterpret_cast<const uint8_t*>(coef + 8)));
    // The prediction loaded in the residual's order of rows.
    int32_t rows[4];
    for (int i = 0; i < 4; ++i) {
        std::memcpy(&rows[i], dst + i * dstStride, 4);
    }
    const __m256i pred = _mm256_cvtepu8_epi16(_mm_setr_epi32(rows[0], rows[3], rows[1], rows[2]));
    const __m256i sum = _mm256_adds_epi16(pred, residual);
    const __m256i bytes = _mm256_packus_epi16(sum, sum);
    const __m128i low = _mm256_castsi256_si128(bytes);
    const __m128i high = _mm256_extracti128_si256(bytes, 1);
    const int32_t out[4] = {_mm_cvtsi128_si32(low), _mm_cvtsi128_si32(high), _mm_extract_epi32(high, 1),
                            _mm_extract_epi32(low, 1)};
    for (int i = 0; i < 4; ++i) {
        std::memcpy(dst + i * dstStride, &out[i], 4);
    }
}

H264ENC_AVX2 void InverseTransformAdd4x4Avx2(const int16_t* coef, uint8_t* dst, int dstStride)
{
    InverseTransformAddRegister(coef, dst, dstStride);
}

namespace {

// InverseTransformAddBlocksAvx2's loop, the encoder's strides as constants (rows' addresses as
// displacements).
template <int kStride>
H264ENC_AVX2_INLINE void InverseTransformAddRun(uint32_t blocks, const int16_t (*coef)[16], uint8_t* dst, int dstStride,
                                                const uint16_t* offsets)
{
    if constexpr (kStride != 0) {
        dstStride = kStride;
    }
    for (; blocks != 0; blocks &= blocks - 1) {
        const int b = __builtin_ctz(blocks);
        InverseTransformAddRegister(coef[b], dst + offsets[b], dstStride);
    }
}

} // namespace

H264ENC_AVX2 void InverseTransformAddBlocksAvx2(uint32_t blocks, const int16_t (*coef)[16], uint8_t* dst, int dstStride,
                                                const uint16_t* offsets)
{
    if (dstStride == kRecStride) {
        InverseTransformAddRun<kRecStride>(blocks, coef, dst, dstStride, offsets);
    } else if (dstStride == kRecStrideC) {
        InverseTransformAddRun<kRecStrideC>(blocks, coef, dst, dstStride, offsets);
    } else {
        InverseTransformAddRun<0>(blocks, coef, dst, dstStride, offsets);
    }
}

// The 2x2 Hadamard transform of each group of four lanes (a component's DCs): sums and
// differences of the neighbouring lanes, then of the neighbouring pairs.
H264ENC_AVX2_INLINE __m256i Hadamard2x2(__m256i d)
{
    const __m256i pairs = _mm256_add_epi32(_mm256_sign_epi32(d, _mm256_setr_epi32(1, -1, 1, -1, 1, -1, 1, -1)),
                                           _mm256_shuffle_epi32(d, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_add_epi32(_mm256_sign_epi32(pairs, _mm256_setr_epi32(1, 1, -1, -1, 1, 1, -1, -1)),
                            _mm256_shuffle_epi32(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
}

// The quantiser of the DC transforms: |value| * mf plus the dead zone, shifted down by qbits,
// held to kMaxLevel and given the value's sign (a zero value's level is zero: the dead zone
// is below one step).
H264ENC_AVX2_INLINE __m256i QuantiseDcLanes(__m256i value, int mf, int32_t offset, int qbits)
{
    const __m256i scaled =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(value), _mm256_set1_epi32(mf)), _mm256_set1_epi32(offset));
    const __m256i level =
        _mm256_min_epi32(_mm256_srl_epi32(scaled, _mm_cvtsi32_si128(qbits)), _mm256_set1_epi32(kMaxLevel));
    return _mm256_sign_epi32(level, value);
}

// The rows' pass of the 4x4 Hadamard transform within each row of four lanes: the pairs' sums
// and differences (s0 s1 s2 s3), then s0 + s2, s0 - s2, s1 - s3, s1 + s3.
H264ENC_AVX2_INLINE __m256i RowTransforms(__m256i x)
{
    const __m256i pairs = _mm256_add_epi32(_mm256_sign_epi32(x, _mm256_setr_epi32(1, -1, 1, -1, 1, -1, 1, -1)),
                                           _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m256i firsts = _mm256_shuffle_epi32(pairs, _MM_SHUFFLE(1, 1, 0, 0));
    const __m256i seconds = _mm256_shuffle_epi32(pairs, _MM_SHUFFLE(3, 3, 2, 2));
    return _mm256_add_epi32(firsts, _mm256_sign_epi32(seconds, _mm256_setr_epi32(1, -1, -1, 1, 1, -1, -1, 1)));
}

// The same, halved.
H264ENC_AVX2_INLINE __m256i HalvedRowTransforms(__m256i x)
{
    return _mm256_srai_epi32(RowTransforms(x), 1);
}

// The columns' pass of the 4x4 Hadamard transform on rows r0 .. r3 (the transform is exact
// and separable, so the passes go in either order): output rows 0 and 1 in `rows01`'s lanes,
// 2 and 3 in `rows23`'s.
H264ENC_AVX2_INLINE void ColumnTransforms(__m128i r0, __m128i r1, __m128i r2, __m128i r3, __m256i* rows01,
                                          __m256i* rows23)
{
    const __m128i s0 = _mm_add_epi32(r0, r1), s1 = _mm_sub_epi32(r0, r1);
    const __m128i s2 = _mm_add_epi32(r2, r3), s3 = _mm_sub_epi32(r2, r3);
    *rows01 = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_add_epi32(s0, s2)), _mm_sub_epi32(s0, s2), 1);
    *rows23 = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_sub_epi32(s1, s3)), _mm_add_epi32(s1, s3), 1);
}

// The decoder's scaling of the intra 16x16 DCs at `qp`, rounded below QP 36.
H264ENC_AVX2_INLINE __m256i ScaleLumaDc(__m256i f, int qp)
{
    const int qp6 = qp / 6;
    const __m256i product = _mm256_mullo_epi32(f, _mm256_set1_epi32(16 * kDequantV[qp % 6][0]));
    return qp >= 36 ? _mm256_sll_epi32(product, _mm_cvtsi32_si128(qp6 - 6))
                    : _mm256_sra_epi32(_mm256_add_epi32(product, _mm256_set1_epi32(1 << (5 - qp6))),
                                       _mm_cvtsi32_si128(6 - qp6));
}

H264ENC_AVX2 void LumaDcLevelsAvx2(const int32_t dc[16], int mf, int32_t offset, int qbits, int16_t levels[16])
{
    const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dc));
    const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dc + 4));
    const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dc + 8));
    const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dc + 12));
    // The columns' pass first (exact before the halving).
    __m256i rows01, rows23;
    ColumnTransforms(r0, r1, r2, r3, &rows01, &rows23);
    const __m256i levels01 = QuantiseDcLanes(HalvedRowTransforms(rows01), mf, offset, qbits);
    const __m256i levels23 = QuantiseDcLanes(HalvedRowTransforms(rows23), mf, offset, qbits);
    // Packing works within lanes: rows 0, 2, 1, 3 as 64-bit quarters, put back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(levels01, levels23), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels), packed);
}

H264ENC_AVX2 uint32_t InverseLumaDcAvx2(const int16_t levels[16], int qp, int32_t dcOut[16])
{
    auto row = [levels](int i) H264ENC_AVX2 {
        return _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(levels + 4 * i)));
    };
    const __m128i r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    __m256i rows01, rows23;
    ColumnTransforms(r0, r1, r2, r3, &rows01, &rows23);
    const __m256i out01 = ScaleLumaDc(RowTransforms(rows01), qp);
    const __m256i out23 = ScaleLumaDc(RowTransforms(rows23), qp);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dcOut), out01);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dcOut + 8), out23);
    const __m256i zero = _mm256_setzero_si256();
    const uint32_t zeros01 =
        static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(out01, zero))));
    const uint32_t zeros23 =
        static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(out23, zero))));
    return ~(zeros01 | zeros23 << 8) & 0xFFFFu;
}

H264ENC_AVX2 uint32_t QuantiseChromaDcAvx2(const int32_t dc[8], int mf, int32_t offset, int qbits, int16_t levels[8])
{
    const __m256i level =
        QuantiseDcLanes(Hadamard2x2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dc))), mf, offset, qbits);
    const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(level), _mm256_extracti128_si256(level, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(levels), packed);
    const __m128i zero = _mm_cmpeq_epi16(packed, _mm_setzero_si128());
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(zero, zero))) & 0xFFu;
}

H264ENC_AVX2 void DequantiseChromaDcAvx2(const int16_t levels[8], int32_t scale, int shift, int32_t values[8])
{
    const __m256i f = Hadamard2x2(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels))));
    const __m256i scaled = _mm256_sll_epi32(_mm256_mullo_epi32(f, _mm256_set1_epi32(scale)), _mm_cvtsi32_si128(shift));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values), _mm256_srai_epi32(scaled, 5));
}

H264ENC_AVX2 int QuantiseBlockAvx2(int16_t* coef, int16_t* levels, int qp6, int32_t offset, const uint16_t* mf,
                                   const uint8_t* v)
{
    // Two 16-byte loads, as the transform stored the block: one wide load over two narrower
    // stores waits for them to retire instead of taking their data.
    const __m256i c = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(reinterpret_cast<const uint8_t*>(coef))),
                                              Load16(reinterpret_cast<const uint8_t*>(coef + 8)), 1);
    return QuantiseRegister(c, coef, levels, qp6, offset, mf, v);
}

H264ENC_AVX2 void ForwardTransform4x4Avx2(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride,
                                          int16_t* coef)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(coef), ForwardTransformRegister(src, srcStride, pred, predStride));
}

H264ENC_AVX2 int TransformQuantise4x4Avx2(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride,
                                          int16_t* coef, int16_t* levels, int qp6, int32_t offset, const uint16_t* mf,
                                          const uint8_t* v)
{
    return QuantiseRegister(ForwardTransformRegister(src, srcStride, pred, predStride), coef, levels, qp6, offset, mf,
                            v);
}

// ---- 4x4 intra prediction ----------------------------------------------------------------

namespace {

// The rows a 4x4 prediction picks its pixels from, each byte i of a row a function of the edge
// bytes p[i - 1], p[i] and p[i + 1].
enum EdgeRow : uint8_t {
    kRowEdge,      // p[i]
    kRowPairUp,    // (p[i] + p[i + 1] + 1) >> 1
    kRowPairDown,  // (p[i] + p[i + 1]) >> 1
    kRowOuterUp,   // (p[i - 1] + p[i + 1] + 1) >> 1
    kRowOuterDown, // (p[i - 1] + p[i + 1]) >> 1
    kRowTap3,      // (p[i - 1] + 2 p[i] + p[i + 1] + 2) >> 2
    kRowCount,
    kRowUnset = 0xFF
};

struct EdgePick {
    EdgeRow row;
    int index;
};

// Where the exact prediction (or, with `approx`, the mode decision's stand-in) of `mode` (not
// DC) takes pixel (x, y) from: the positions of the C forms with T(i) at byte 6 + i and L(j) at
// byte 4 - j, a pair average at the lower of its two bytes, a three-tap filter or outer pair at
// its centre.
constexpr EdgePick Pick(int mode, bool approx, int x, int y)
{
    switch (mode) {
    case 0: return {kRowEdge, 6 + x};
    case 1: return {kRowEdge, 4 - y};
    case 3: return approx ? EdgePick{kRowEdge, 6 + (x + y + 1 > 7 ? 7 : x + y + 1)} : EdgePick{kRowTap3, 7 + x + y};
    case 4: return {approx ? kRowEdge : kRowTap3, 5 + x - y};
    case 5:
    case 6: {
        // Vertical-right; horizontal-down is its mirror image on the main diagonal, along the
        // left column instead of the top row.
        const bool mirrored = mode == 6;
        const int sx = mirrored ? y : x;
        const int sy = mirrored ? x : y;
        const int z = 2 * sx - sy;
        const int i = sx - (sy >> 1);
        const EdgeRow pair = approx && !mirrored ? kRowPairDown : kRowPairUp;
        const EdgeRow three = !approx ? kRowTap3 : (mirrored ? kRowOuterUp : kRowOuterDown);
        if (z >= 0 && (z & 1) == 0) {
            return {pair, mirrored ? 4 - i : 5 + i};
        }
        if (z >= 0) {
            return {three, mirrored ? 5 - i : 5 + i};
        }
        if (z == -1) {
            return {three, 5};
        }
        return {three, mirrored ? 4 + sy : 6 - sy};
    }
    case 7: {
        const int i = x + (y >> 1);
        if (y & 1) {
            return {approx ? kRowOuterDown : kRowTap3, 7 + i};
        }
        return {approx ? kRowPairDown : kRowPairUp, 6 + i};
    }
    default: { // 8, horizontal-up
        const int z = x + 2 * y;
        const int j = y + (x >> 1);
        if (z > 5) {
            return {kRowPairUp, 0}; // L(3) and its copy
        }
        if (z == 5) {
            return {approx ? kRowPairUp : kRowTap3, 1};
        }
        if (z & 1) {
            return {approx ? kRowOuterUp : kRowTap3, 3 - j};
        }
        return {kRowPairUp, 3 - j};
    }
    }
}

// A prediction as two byte shuffles of two rows (-128 selects zero), OR-ed. The shuffles first
// and 16-byte aligned, the rows as byte offsets into the kernels' array of rows: the kernels
// load both without arithmetic on the row numbers.
struct alignas(16) EdgeShuffle {
    int8_t pick[2][16];
    EdgeRow rows[2];
    uint8_t rowOffsets[2];
};

constexpr EdgeShuffle MakeEdgeShuffle(int mode, bool approx)
{
    EdgeShuffle s{{}, {kRowUnset, kRowUnset}, {}};
    for (int k = 0; k < 16; ++k) {
        const EdgePick p = Pick(mode, approx, k & 3, k >> 2);
        // Every form reads at most two rows (the kernel tests check every form).
        const int slot = s.rows[0] == kRowUnset || s.rows[0] == p.row ? 0 : 1;
        s.rows[slot] = p.row;
        s.pick[slot][k] = static_cast<int8_t>(p.index);
        s.pick[1 - slot][k] = -128;
    }
    if (s.rows[1] == kRowUnset) {
        s.rows[1] = s.rows[0];
    }
    for (int slot = 0; slot < 2; ++slot) {
        s.rowOffsets[slot] = static_cast<uint8_t>(16 * s.rows[slot]);
    }
    return s;
}

struct EdgeShuffles {
    EdgeShuffle form[2][9]; // [approx][mode]; DC has none
};

constexpr EdgeShuffles MakeEdgeShuffles()
{
    EdgeShuffles t{};
    for (int approx = 0; approx < 2; ++approx) {
        for (int mode = 0; mode < 9; ++mode) {
            if (mode != 2) {
                t.form[approx][mode] = MakeEdgeShuffle(mode, approx != 0);
            }
        }
    }
    return t;
}

constexpr EdgeShuffles kEdgeShuffles = MakeEdgeShuffles();

// Whether any form of the exact predictions (or, with `approx`, of the stand-ins) reads `row`.
constexpr bool ReadsRow(bool approx, EdgeRow row)
{
    for (int mode = 0; mode < 9; ++mode) {
        const EdgeShuffle& s = kEdgeShuffles.form[approx][mode];
        if (mode != 2 && (s.rows[0] == row || s.rows[1] == row)) {
            return true;
        }
    }
    return false;
}

static_assert(!ReadsRow(false, kRowPairDown) && !ReadsRow(false, kRowOuterUp) && !ReadsRow(false, kRowOuterDown),
              "the exact predictions read the edge, its rounding pair averages and its three-tap filters only");
static_assert(!ReadsRow(true, kRowTap3), "the stand-ins read no three-tap filter");

H264ENC_AVX2_INLINE __m128i Predict4x4Register(int mode, bool approx, const Edge4x4& e)
{
    const uint8_t* p = e.p;
    if (mode == 2 || mode >= kI4DcLeftOnly) {
        const int st = p[6] + p[7] + p[8] + p[9];
        const int sl = p[1] + p[2] + p[3] + p[4];
        const int dc = mode == 2               ? (st + sl + 4) >> 3
                       : mode == kI4DcLeftOnly ? (sl + 2) >> 2
                       : mode == kI4DcTopOnly  ? (st + 2) >> 2
                                               : 128;
        return _mm_set1_epi8(static_cast<char>(dc));
    }
    const EdgeShuffle& s = kEdgeShuffles.form[approx][mode];
    const __m128i edge = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_srli_si128(edge, 1);
    const __m128i prev = _mm_slli_si128(edge, 1);
    const __m128i one = _mm_set1_epi8(1);
    // A truncating average is the rounding one less the odd bit of the sum; the three-tap filter
    // is the rounding average of the centre and the outer pair's truncating average. Only the
    // rows the forms read are formed (checked below where the table is made).
    __m128i rows[kRowCount];
    rows[kRowEdge] = edge;
    rows[kRowPairUp] = _mm_avg_epu8(edge, next);
    const __m128i outerUp = _mm_avg_epu8(prev, next);
    const __m128i outerDown = _mm_sub_epi8(outerUp, _mm_and_si128(_mm_xor_si128(prev, next), one));
    if (approx) {
        rows[kRowPairDown] = _mm_sub_epi8(rows[kRowPairUp], _mm_and_si128(_mm_xor_si128(edge, next), one));
        rows[kRowOuterUp] = outerUp;
        rows[kRowOuterDown] = outerDown;
    } else {
        rows[kRowTap3] = _mm_avg_epu8(edge, outerDown);
    }
    auto pick = [&](int slot) H264ENC_AVX2 {
        const __m128i row = _mm_load_si128(
            reinterpret_cast<const __m128i*>(reinterpret_cast<const uint8_t*>(rows) + s.rowOffsets[slot]));
        return _mm_shuffle_epi8(row, _mm_load_si128(reinterpret_cast<const __m128i*>(s.pick[slot])));
    };
    return _mm_or_si128(pick(0), pick(1));
}

// The sixteen pixels of a 4x4 block (rows 16 bytes apart), raster order.
H264ENC_AVX2_INLINE __m128i Block4x4(const uint8_t* src)
{
    auto row = [src](int y) {
        int32_t v;
        std::memcpy(&v, src + 16 * y, 4);
        return v;
    };
    return _mm_setr_epi32(row(0), row(1), row(2), row(3));
}

} // namespace

H264ENC_AVX2 void Gradient4x4Avx2(const uint8_t* src, int* gx, int* gy)
{
    const __m128i halved = _mm_and_si128(_mm_srli_epi16(Block4x4(src), 1), _mm_set1_epi8(0x7F));
    // Low lane: the column weights 2 1 -1 -2 along each row; high lane: the row weights.
    const __m256i weights = _mm256_setr_epi8(2, 1, -1, -2, 2, 1, -1, -2, 2, 1, -1, -2, 2, 1, -1, -2, 2, 2, 2, 2, 1, 1,
                                             1, 1, -1, -1, -1, -1, -2, -2, -2, -2);
    // Pairs of products stay within 16 bits (127 x 2 x 2); then four 32-bit sums a lane.
    const __m256i pairs = _mm256_maddubs_epi16(_mm256_broadcastsi128_si256(halved), weights);
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
    const __m256i halves = _mm256_add_epi32(quads, _mm256_shuffle_epi32(quads, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m256i sums = _mm256_add_epi32(halves, _mm256_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
    *gx = _mm256_cvtsi256_si32(sums);
    *gy = _mm_cvtsi128_si32(_mm256_extracti128_si256(sums, 1));
}

H264ENC_AVX2 void Predict4x4Avx2(int mode, const Edge4x4& e, uint8_t* out)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Predict4x4Register(mode, false, e));
}

H264ENC_AVX2 int Approximate4x4SadAvx2(int mode, const Edge4x4& e, const uint8_t* src)
{
    const __m128i sad = _mm_sad_epu8(Predict4x4Register(mode, true, e), Block4x4(src));
    return Low(sad) + High(sad);
}

// ---- Residual coding of whole macroblocks ---------------------------------------------------

namespace {

// SAD lanes (at most 16 x 255) compared with a threshold: all-ones where the SAD reaches it.
// The threshold less one, held to -1 .. 32767, keeps the comparison within 16 bits.
H264ENC_AVX2_INLINE __m128i Reaches(__m128i sads16, int threshold)
{
    const int below = threshold - 1 < -1 ? -1 : (threshold - 1 > 32767 ? 32767 : threshold - 1);
    return _mm_cmpgt_epi16(sads16, _mm_set1_epi16(static_cast<short>(below)));
}

} // namespace

namespace {

// Where Sad4x4Mask16Avx2's byte of each block (decoding order) lies: the bytes come out as the
// raster blocks 0 4 1 5 8 12 9 13 2 6 3 7 10 14 11 15.
constexpr std::array<int8_t, 16> kMaskOrder = [] {
    constexpr int packed[16] = {0, 4, 1, 5, 8, 12, 9, 13, 2, 6, 3, 7, 10, 14, 11, 15};
    std::array<int8_t, 16> t{};
    for (int b = 0; b < 16; ++b) {
        for (int i = 0; i < 16; ++i) {
            if (packed[i] == kBlockY[b] * 4 + kBlockX[b]) {
                t[b] = static_cast<int8_t>(i);
            }
        }
    }
    return t;
}();

// The low 32 bits of each 64-bit lane of two registers, interleaved (values below 2^32).
H264ENC_AVX2_INLINE __m256i Interleave64(__m256i even, __m256i odd)
{
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

} // namespace

// A block row's rows r, r + 2 (first lane) and r + 1, r + 3 (second) interleaved by 4-byte
// groups put two rows of one block in each 64-bit SAD; the block rows' SADs are then merged
// two by two as 32-bit pairs and the lanes added once for all sixteen blocks, compared as
// 16-bit values and gathered into decoding order by one byte shuffle.
namespace {

template <int kPredStride>
H264ENC_AVX2_INLINE uint32_t Sad4x4Mask16Register(const uint8_t* src, const uint8_t* pred, int predStride,
                                                  int threshold)
{
    if constexpr (kPredStride != 0) {
        predStride = kPredStride;
    }
    __m256i left[4], right[4]; // per block row: [blocks 0, 1 | 0, 1], [2, 3 | 2, 3] partial sums
    for (int by = 0; by < 4; ++by) {
        const int r = 4 * by;
        const __m256i a0 = Load32(src + 16 * r), a1 = Load32(src + 16 * (r + 2));
        const __m256i b0 = Rows(pred, predStride, r, 1), b1 = Rows(pred, predStride, r + 2, 1);
        left[by] = _mm256_sad_epu8(_mm256_unpacklo_epi32(a0, a1), _mm256_unpacklo_epi32(b0, b1));
        right[by] = _mm256_sad_epu8(_mm256_unpackhi_epi32(a0, a1), _mm256_unpackhi_epi32(b0, b1));
    }
    // [by even, by odd] per block column, then the lanes added: raster 0 4 1 5 | 2 6 3 7 and
    // 8 12 9 13 | 10 14 11 15.
    const __m256i l01 = Interleave64(left[0], left[1]), r01 = Interleave64(right[0], right[1]);
    const __m256i l23 = Interleave64(left[2], left[3]), r23 = Interleave64(right[2], right[3]);
    const __m256i top =
        _mm256_add_epi32(_mm256_permute2x128_si256(l01, r01, 0x20), _mm256_permute2x128_si256(l01, r01, 0x31));
    const __m256i bottom =
        _mm256_add_epi32(_mm256_permute2x128_si256(l23, r23, 0x20), _mm256_permute2x128_si256(l23, r23, 0x31));
    const __m256i words = _mm256_packs_epi32(top, bottom);
    const int below = threshold - 1 < -1 ? -1 : (threshold - 1 > 32767 ? 32767 : threshold - 1);
    const __m256i reached = _mm256_cmpgt_epi16(words, _mm256_set1_epi16(static_cast<short>(below)));
    const __m128i bytes = _mm_packs_epi16(_mm256_castsi256_si128(reached), _mm256_extracti128_si256(reached, 1));
    const __m128i decoding =
        _mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMaskOrder.data())));
    return static_cast<uint32_t>(_mm_movemask_epi8(decoding));
}

} // namespace

// The encoder's stride as a constant: the rows' addresses are displacements.
H264ENC_AVX2 uint32_t Sad4x4Mask16Avx2(const uint8_t* src, const uint8_t* pred, int predStride, int threshold)
{
    return predStride == kRecStride ? Sad4x4Mask16Register<kRecStride>(src, pred, predStride, threshold)
                                    : Sad4x4Mask16Register<0>(src, pred, predStride, threshold);
}

namespace {

// Both components' [k0, k2, k1, k3 | k0, k2, k1, k3] (the two halves of a block's rows) added
// to [Cb k0 k1 k2 k3 | Cr k0 k1 k2 k3].
H264ENC_AVX2_INLINE __m256i MergeChromaBlocks(__m256i cb, __m256i cr)
{
    const __m256i added =
        _mm256_add_epi32(_mm256_permute2x128_si256(cb, cr, 0x20), _mm256_permute2x128_si256(cb, cr, 0x31));
    return _mm256_shuffle_epi32(added, _MM_SHUFFLE(3, 1, 2, 0));
}

} // namespace

// Each SAD runs on a register of four rows of one component, the rows in the order 0, 2 | 1, 3
// of a block row (the prediction's rows read from 8 bytes before their start, so each row is
// the high half of a 16-byte load) and split by a byte shuffle into the left block's and the
// right block's 4-byte groups, so every 64-bit sum belongs to one block. The four components'
// halves are then merged into one register of eight blocks: no per-half lane folding.
namespace {

template <int kPredStride>
H264ENC_AVX2_INLINE uint32_t ChromaSadSumsRegister(const uint8_t* src, const uint8_t* predCb, const uint8_t* predCr,
                                                   int predStride, int threshold, int32_t dc[8], int32_t* bound)
{
    if constexpr (kPredStride != 0) {
        predStride = kPredStride;
    }
    const __m256i split = _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15, //
                                           0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    const __m256i zero = _mm256_setzero_si256();
    // [upper blocks' sum of a lane, lower blocks' sum] in 32-bit pairs: left block | right block.
    __m256i sads[2], sums[2];
    for (int comp = 0; comp < 2; ++comp) {
        const uint8_t* p = (comp ? predCr : predCb) - 8;
        __m256i halfSads[2], halfSums[2];
        for (int half = 0; half < 2; ++half) {
            const int r = 4 * half;
            const __m256i a = _mm256_shuffle_epi8(
                _mm256_permute4x64_epi64(Load32(src + 64 * comp + 8 * r), _MM_SHUFFLE(3, 1, 2, 0)), split);
            const __m256i b = _mm256_shuffle_epi8(
                _mm256_unpackhi_epi64(Rows(p, predStride, r, 1), Rows(p, predStride, r + 2, 1)), split);
            halfSads[half] = _mm256_sad_epu8(a, b);
            halfSums[half] = _mm256_sub_epi64(_mm256_sad_epu8(a, zero), _mm256_sad_epu8(b, zero));
        }
        // 64-bit lanes [left, right | left, right] of the upper and the lower blocks interleaved
        // as 32-bit: [k0, k2, k1, k3] per 128-bit half.
        sads[comp] = _mm256_blend_epi32(halfSads[0], _mm256_slli_epi64(halfSads[1], 32), 0xAA);
        sums[comp] = _mm256_blend_epi32(halfSums[0], _mm256_slli_epi64(halfSums[1], 32), 0xAA);
    }
    const __m256i blockSads = MergeChromaBlocks(sads[0], sads[1]);
    const __m256i blockSums = MergeChromaBlocks(sums[0], sums[1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dc), blockSums);
    const __m256i magnitudes = _mm256_abs_epi32(blockSums);
    const __m256i pairs = _mm256_hadd_epi32(magnitudes, magnitudes);
    const __m256i totals = _mm256_hadd_epi32(pairs, pairs);
    *bound = _mm_cvtsi128_si32(_mm_max_epi32(_mm256_castsi256_si128(totals), _mm256_extracti128_si256(totals, 1)));
    const __m256i reached = _mm256_cmpgt_epi32(blockSads, _mm256_set1_epi32(threshold <= 0 ? -1 : threshold - 1));
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(reached)));
}

} // namespace

H264ENC_AVX2 uint32_t ChromaSadSumsAvx2(const uint8_t* src, const uint8_t* predCb, const uint8_t* predCr,
                                        int predStride, int threshold, int32_t dc[8], int32_t* bound)
{
    return predStride == kRecStrideC
               ? ChromaSadSumsRegister<kRecStrideC>(src, predCb, predCr, predStride, threshold, dc, bound)
               : ChromaSadSumsRegister<0>(src, predCb, predCr, predStride, threshold, dc, bound);
}

// The prediction stays in a register from the edge's shuffles to the reconstruction, and so do
// the coefficients from the transform to the inverse: the block's pixels are read once and its
// reconstruction written once. The levels counted with POPCNT, as TransformQuantiseBlocksAvx2.
__attribute__((target("avx2,popcnt"))) int PredictCode4x4Avx2(int mode, const Edge4x4& e, const uint8_t* src,
                                                              uint8_t* rec, int16_t* levels, const BlockQuant& q)
{
    constexpr int recStride = kRecStride;
    const __m128i pred = Predict4x4Register(mode, false, e);
    const __m256i difference = _mm256_sub_epi16(_mm256_cvtepu8_epi16(Block4x4(src)), _mm256_cvtepu8_epi16(pred));
    const Quantiser quantiser = MakeQuantiser(q.qp6, q.offset, q.mf, q.v);
    const __m256i level = QuantiseLanes(quantiser, ForwardTransformDifference(difference));
    const __m256i dequantised = DequantiseLanes(quantiser, level);
    StoreScan(level, levels);
    const uint32_t zeroBytes =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(level, _mm256_setzero_si256())));
    const int count = 16 - (_mm_popcnt_u32(zeroBytes) >> 1);
    __m128i out = pred;
    if (count != 0) {
        const __m256i residual =
            InverseResidual(_mm256_castsi256_si128(dequantised), _mm256_extracti128_si256(dequantised, 1));
        // The prediction's rows as the residual's: [0, 3 | 1, 2].
        const __m256i predRows = _mm256_cvtepu8_epi16(_mm_shuffle_epi32(pred, _MM_SHUFFLE(2, 1, 3, 0)));
        const __m256i bytes = _mm256_packus_epi16(_mm256_adds_epi16(predRows, residual), _mm256_setzero_si256());
        // [0, 3 | 1, 2] unpacked to [0, 1, 3, 2], then in order.
        out = _mm_shuffle_epi32(_mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1)),
                                _MM_SHUFFLE(2, 3, 1, 0));
    }
    const int32_t row0 = _mm_cvtsi128_si32(out);
    const int32_t row1 = _mm_extract_epi32(out, 1);
    const int32_t row2 = _mm_extract_epi32(out, 2);
    const int32_t row3 = _mm_extract_epi32(out, 3);
    std::memcpy(rec, &row0, 4);
    std::memcpy(rec + recStride, &row1, 4);
    std::memcpy(rec + 2 * recStride, &row2, 4);
    std::memcpy(rec + 3 * recStride, &row3, 4);
    return count;
}

namespace {

// TransformQuantiseBlocksAvx2's loop; the encoder's strides as constants make the rows'
// addresses plain displacements.
template <int kSrcStride, int kPredStride>
__attribute__((target("avx2,popcnt"), always_inline)) inline uint32_t
TransformQuantiseRun(uint32_t blocks, const uint8_t* src, int srcStride, const uint16_t* srcOffsets,
                     const uint8_t* pred, int predStride, const uint16_t* predOffsets, int16_t (*coef)[16],
                     int16_t (*levels)[16], uint8_t* counts, bool acOnly, const Quantiser& q)
{
    if constexpr (kSrcStride != 0) {
        srcStride = kSrcStride;
        predStride = kPredStride;
    }
    const __m256i keep = _mm256_insert_epi16(_mm256_set1_epi16(-1), acOnly ? 0 : -1, 0);
    uint32_t nonzero = 0;
    for (; blocks != 0; blocks &= blocks - 1) {
        const int b = __builtin_ctz(blocks);
        const __m256i c = ForwardTransformRegister(src + srcOffsets[b], srcStride, pred + predOffsets[b], predStride);
        const __m256i level = _mm256_and_si256(QuantiseLanes(q, c), keep);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(coef[b]), DequantiseLanes(q, level));
        StoreScan(level, levels[b]);
        const uint32_t zeroBytes =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(level, _mm256_setzero_si256())));
        const int count = 16 - (_mm_popcnt_u32(zeroBytes) >> 1);
        counts[b] = static_cast<uint8_t>(count);
        nonzero |= static_cast<uint32_t>(count != 0) << b;
    }
    return nonzero;
}

} // namespace

// The quantiser's constants stay in registers across the blocks, and each block's coefficients
// in registers from the transform to the stores; a block's count is a population count of its
// zero lanes' byte mask (POPCNT, which the callers check for).
__attribute__((target("avx2,popcnt"))) uint32_t
TransformQuantiseBlocksAvx2(uint32_t blocks, const uint8_t* src, int srcStride, const uint16_t* srcOffsets,
                            const uint8_t* pred, int predStride, const uint16_t* predOffsets, int16_t (*coef)[16],
                            int16_t (*levels)[16], uint8_t* counts, bool acOnly, int qp6, int32_t offset,
                            const uint16_t* mf, const uint8_t* v)
{
    const Quantiser q = MakeQuantiser(qp6, offset, mf, v);
    if (srcStride == 16 && predStride == kRecStride) { // luma
        return TransformQuantiseRun<16, kRecStride>(blocks, src, srcStride, srcOffsets, pred, predStride, predOffsets,
                                                    coef, levels, counts, acOnly, q);
    }
    if (srcStride == 8 && predStride == kRecStrideC) { // chroma
        return TransformQuantiseRun<8, kRecStrideC>(blocks, src, srcStride, srcOffsets, pred, predStride, predOffsets,
                                                    coef, levels, counts, acOnly, q);
    }
    return TransformQuantiseRun<0, 0>(blocks, src, srcStride, srcOffsets, pred, predStride, predOffsets, coef, levels,
                                      counts, acOnly, q);
}

#endif // __SSE2__

} // namespace h264enc
