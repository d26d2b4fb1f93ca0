// Loop-filter kernels over one macroblock edge: the plain C definition, an SSE2 form that
// computes the same integers eight lines at a time and, for luma, an AVX2 form that takes all
// sixteen lines at once and, for chroma, both planes' edge at once.
#include "native/codecs/h264enc/deblock_kernels.h"

#include "native/codecs/h264enc/avx2_kernels.h"
#include "native/codecs/h264enc/h264enc_internal.h"

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace h264enc {

namespace {

// Whether the edge's alpha and beta let a line be filtered at all.
bool Filterable(int p1, int p0, int q0, int q1, const EdgeFilter& e)
{
    return Abs(p0 - q0) < e.alpha && Abs(p1 - p0) < e.beta && Abs(q1 - q0) < e.beta;
}

// p0 and q0 of the bS < 4 filter: the delta clipped to +-tc, the results to 0..255.
void NormalP0Q0(uint8_t* pix, int across, int p1, int p0, int q0, int q1, int tc)
{
    const int delta = Clip3(-tc, tc, (((q0 - p0) * 4) + (p1 - q1) + 4) >> 3);
    pix[-across] = Clip255(p0 + delta);
    pix[0] = Clip255(q0 - delta);
}

// (2 * a1 + a0 + b1 + 2) >> 2, the pixel next to the edge in the bS 4 filter's weak form:
// p0 with a = p and b = q, q0 with a = q and b = p.
uint8_t WeakInner(int a1, int a0, int b1)
{
    return static_cast<uint8_t>((2 * a1 + a0 + b1 + 2) >> 2);
}

// One line across the edge: `pix` at q0, `across` from q0 to q1.
void LumaLine(uint8_t* pix, int across, int bS, int tc0, const EdgeFilter& e)
{
    const int beta = e.beta;
    const int p0 = pix[-across], p1 = pix[-2 * across], p2 = pix[-3 * across];
    const int q0 = pix[0], q1 = pix[across], q2 = pix[2 * across];
    if (!Filterable(p1, p0, q0, q1, e)) {
        return;
    }
    const int ap = Abs(p2 - p0);
    const int aq = Abs(q2 - q0);
    if (bS < 4) {
        NormalP0Q0(pix, across, p1, p0, q0, q1, tc0 + (ap < beta) + (aq < beta));
        if (ap < beta) {
            pix[-2 * across] = static_cast<uint8_t>(p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - 2 * p1) >> 1));
        }
        if (aq < beta) {
            pix[across] = static_cast<uint8_t>(q1 + Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - 2 * q1) >> 1));
        }
        return;
    }
    const bool strong = Abs(p0 - q0) < ((e.alpha >> 2) + 2);
    if (strong && ap < beta) {
        const int p3 = pix[-4 * across];
        pix[-across] = static_cast<uint8_t>((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
        pix[-2 * across] = static_cast<uint8_t>((p2 + p1 + p0 + q0 + 2) >> 2);
        pix[-3 * across] = static_cast<uint8_t>((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
    } else {
        pix[-across] = WeakInner(p1, p0, q1);
    }
    if (strong && aq < beta) {
        const int q3 = pix[3 * across];
        pix[0] = static_cast<uint8_t>((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
        pix[across] = static_cast<uint8_t>((p0 + q0 + q1 + q2 + 2) >> 2);
        pix[2 * across] = static_cast<uint8_t>((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
    } else {
        pix[0] = WeakInner(q1, q0, p1);
    }
}

void ChromaLine(uint8_t* pix, int across, int bS, int tc0, const EdgeFilter& e)
{
    const int p0 = pix[-across], p1 = pix[-2 * across];
    const int q0 = pix[0], q1 = pix[across];
    if (!Filterable(p1, p0, q0, q1, e)) {
        return;
    }
    if (bS < 4) {
        NormalP0Q0(pix, across, p1, p0, q0, q1, tc0 + 1);
    } else {
        pix[-across] = WeakInner(p1, p0, q1);
        pix[0] = WeakInner(q1, q0, p1);
    }
}

// One edge as four segments of `kLinesPerSegment` lines, each filtered with its own bS.
template <int kLinesPerSegment, void (*Line)(uint8_t*, int, int, int, const EdgeFilter&)>
void FilterEdgeC(uint8_t* pix, int stride, bool vertical, const int bs[4], const EdgeFilter& e)
{
    const int across = vertical ? 1 : stride;
    const int along = vertical ? stride : 1;
    for (int seg = 0; seg < 4; ++seg) {
        if (bs[seg] <= 0) {
            continue;
        }
        const int tc0 = bs[seg] < 4 ? kTc0[e.indexA][bs[seg] - 1] : 0;
        for (int i = 0; i < kLinesPerSegment; ++i) {
            Line(pix + (seg * kLinesPerSegment + i) * along, across, bs[seg], tc0, e);
        }
    }
}

#ifdef __SSE2__

// Helpers on 16-bit lanes, one line of an edge a lane.
__m128i AbsDiff(__m128i a, __m128i b)
{
    return _mm_sub_epi16(_mm_max_epi16(a, b), _mm_min_epi16(a, b));
}

// `a` in the lanes where `mask` is set, `b` elsewhere.
__m128i Blend(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The lines that the edge's alpha and beta let be filtered at all.
__m128i FilterMask(__m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i alpha, __m128i beta)
{
    const __m128i mask = _mm_and_si128(_mm_cmplt_epi16(AbsDiff(p0, q0), alpha), _mm_cmplt_epi16(AbsDiff(p1, p0), beta));
    return _mm_and_si128(mask, _mm_cmplt_epi16(AbsDiff(q1, q0), beta));
}

// (2 * a1 + a0 + b1 + 2) >> 2, the pixel next to the edge in the bS 4 filter's weak form:
// p0 with a = p and b = q, q0 with a = q and b = p.
__m128i WeakInner(__m128i a1, __m128i a0, __m128i b1)
{
    return _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(a1, 1), _mm_add_epi16(a0, b1)), _mm_set1_epi16(2)),
                          2);
}

// The strong bS 4 filter on one side of the edge (a3 .. a1 and, in pq0 = p0 + q0, a0), with b1
// the other side's second pixel: out[0..2] are the new a0, a1, a2.
void StrongSide(__m128i a3, __m128i a2, __m128i a1, __m128i b1, __m128i pq0, __m128i out[3])
{
    const __m128i two = _mm_set1_epi16(2);
    const __m128i four = _mm_set1_epi16(4);
    out[0] = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(a2, b1), _mm_slli_epi16(_mm_add_epi16(a1, pq0), 1)), four), 3);
    out[1] = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(a2, a1), pq0), two), 2);
    out[2] = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(a3, 1), _mm_add_epi16(a2, _mm_slli_epi16(a2, 1))),
                                    _mm_add_epi16(a1, pq0)),
                      four),
        3);
}

// p0 and q0 of the bS < 4 filter: the delta clipped to +-tc, the results to 0..255.
void NormalP0Q0(__m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i tc, __m128i* p0n, __m128i* q0n)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i max = _mm_set1_epi16(255);
    __m128i delta = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1));
    delta = _mm_srai_epi16(_mm_add_epi16(delta, _mm_set1_epi16(4)), 3);
    delta = _mm_max_epi16(_mm_sub_epi16(zero, tc), _mm_min_epi16(tc, delta));
    *p0n = _mm_min_epi16(max, _mm_max_epi16(zero, _mm_add_epi16(p0, delta)));
    *q0n = _mm_min_epi16(max, _mm_max_epi16(zero, _mm_sub_epi16(q0, delta)));
}

// Eight lines of a luma edge as 16-bit lanes: v[0..7] = p3, p2, p1, p0, q0, q1, q2, q3.
// tc0 lanes below 0 are left alone (bS 0); `strong` selects the bS 4 filter for all lanes.
void LumaLanes(__m128i* v, __m128i alpha, __m128i beta, __m128i tc0, bool strong)
{
    const __m128i p3 = v[0], p2 = v[1], p1 = v[2], p0 = v[3];
    const __m128i q0 = v[4], q1 = v[5], q2 = v[6], q3 = v[7];
    __m128i mask = FilterMask(p1, p0, q0, q1, alpha, beta);
    const __m128i ap = _mm_cmplt_epi16(AbsDiff(p2, p0), beta);
    const __m128i aq = _mm_cmplt_epi16(AbsDiff(q2, q0), beta);
    if (!strong) {
        mask = _mm_and_si128(mask, _mm_cmpgt_epi16(tc0, _mm_set1_epi16(-1)));
        const __m128i tc = _mm_sub_epi16(_mm_sub_epi16(tc0, ap), aq);
        __m128i p0n, q0n;
        NormalP0Q0(p1, p0, q0, q1, tc, &p0n, &q0n);
        const __m128i zero = _mm_setzero_si128();
        const __m128i avg = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(p0, q0), _mm_set1_epi16(1)), 1);
        const __m128i ntc0 = _mm_sub_epi16(zero, tc0);
        __m128i dp = _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(p2, avg), _mm_slli_epi16(p1, 1)), 1);
        __m128i dq = _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(q2, avg), _mm_slli_epi16(q1, 1)), 1);
        dp = _mm_max_epi16(ntc0, _mm_min_epi16(tc0, dp));
        dq = _mm_max_epi16(ntc0, _mm_min_epi16(tc0, dq));
        v[3] = Blend(mask, p0n, p0);
        v[4] = Blend(mask, q0n, q0);
        v[2] = Blend(_mm_and_si128(mask, ap), _mm_add_epi16(p1, dp), p1);
        v[5] = Blend(_mm_and_si128(mask, aq), _mm_add_epi16(q1, dq), q1);
        return;
    }
    const __m128i small = _mm_cmplt_epi16(AbsDiff(p0, q0), _mm_add_epi16(_mm_srai_epi16(alpha, 2), _mm_set1_epi16(2)));
    const __m128i sp = _mm_and_si128(mask, _mm_and_si128(small, ap));
    const __m128i sq = _mm_and_si128(mask, _mm_and_si128(small, aq));
    const __m128i pq0 = _mm_add_epi16(p0, q0);
    __m128i ps[3], qs[3];
    StrongSide(p3, p2, p1, q1, pq0, ps);
    StrongSide(q3, q2, q1, p1, pq0, qs);
    v[3] = Blend(mask, Blend(sp, ps[0], WeakInner(p1, p0, q1)), p0);
    v[2] = Blend(sp, ps[1], p1);
    v[1] = Blend(sp, ps[2], p2);
    v[4] = Blend(mask, Blend(sq, qs[0], WeakInner(q1, q0, p1)), q0);
    v[5] = Blend(sq, qs[1], q1);
    v[6] = Blend(sq, qs[2], q2);
}

// Filters 16 lines given as 8 vectors of 16 bytes (p3 .. q3).
void LumaVectors16(__m128i* bytes, const int bs[4], const EdgeFilter& e)
{
    const bool strong = bs[0] == 4;
    const __m128i alpha = _mm_set1_epi16(static_cast<int16_t>(e.alpha));
    const __m128i beta = _mm_set1_epi16(static_cast<int16_t>(e.beta));
    int tc[4];
    for (int s = 0; s < 4; ++s) {
        tc[s] = bs[s] > 0 && bs[s] < 4 ? kTc0[e.indexA][bs[s] - 1] : -1;
    }
    const __m128i zero = _mm_setzero_si128();
    __m128i lo[8], hi[8];
    for (int i = 0; i < 8; ++i) {
        lo[i] = _mm_unpacklo_epi8(bytes[i], zero);
        hi[i] = _mm_unpackhi_epi8(bytes[i], zero);
    }
    LumaLanes(lo, alpha, beta, _mm_setr_epi16(tc[0], tc[0], tc[0], tc[0], tc[1], tc[1], tc[1], tc[1]), strong);
    LumaLanes(hi, alpha, beta, _mm_setr_epi16(tc[2], tc[2], tc[2], tc[2], tc[3], tc[3], tc[3], tc[3]), strong);
    for (int i = 1; i < 7; ++i) {
        bytes[i] = _mm_packus_epi16(lo[i], hi[i]);
    }
}

// 16 rows of 8 bytes <-> 8 vectors of 16 bytes (one per column). Inline: the columns then stay in
// registers between the transposes and the filter.
// The rows' low 8 bytes are used.
__attribute__((always_inline)) inline void TransposeRows16x8(const __m128i r[16], __m128i* cols)
{
    __m128i a[8], b[8], c[8];
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h) { // rows 0..7, then 8..15
        __m128i* aa = a + 4 * h;
        __m128i* bb = b + 4 * h;
        bb[0] = _mm_unpacklo_epi16(aa[0], aa[1]);
        bb[1] = _mm_unpackhi_epi16(aa[0], aa[1]);
        bb[2] = _mm_unpacklo_epi16(aa[2], aa[3]);
        bb[3] = _mm_unpackhi_epi16(aa[2], aa[3]);
        __m128i* cc = c + 4 * h;
        cc[0] = _mm_unpacklo_epi32(bb[0], bb[2]);
        cc[1] = _mm_unpackhi_epi32(bb[0], bb[2]);
        cc[2] = _mm_unpacklo_epi32(bb[1], bb[3]);
        cc[3] = _mm_unpackhi_epi32(bb[1], bb[3]);
    }
    for (int k = 0; k < 4; ++k) {
        cols[2 * k] = _mm_unpacklo_epi64(c[k], c[4 + k]);
        cols[2 * k + 1] = _mm_unpackhi_epi64(c[k], c[4 + k]);
    }
}

__attribute__((always_inline)) inline void Transpose16x8(const uint8_t* src, int stride, __m128i* cols)
{
    __m128i r[16];
    for (int i = 0; i < 16; ++i) {
        r[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i * stride));
    }
    TransposeRows16x8(r, cols);
}

// Eight columns of sixteen lines back to rows: lines 0..7 to `top`, 8..15 to `bottom`.
__attribute__((always_inline)) inline void Transpose8x16(const __m128i* cols, uint8_t* top, uint8_t* bottom, int stride)
{
    __m128i d[8];
    for (int k = 0; k < 4; ++k) {
        d[2 * k] = _mm_unpacklo_epi8(cols[2 * k], cols[2 * k + 1]);     // lines 0..7
        d[2 * k + 1] = _mm_unpackhi_epi8(cols[2 * k], cols[2 * k + 1]); // lines 8..15
    }
    for (int h = 0; h < 2; ++h) {
        const __m128i e0 = _mm_unpacklo_epi16(d[h], d[2 + h]);
        const __m128i e1 = _mm_unpackhi_epi16(d[h], d[2 + h]);
        const __m128i e2 = _mm_unpacklo_epi16(d[4 + h], d[6 + h]);
        const __m128i e3 = _mm_unpackhi_epi16(d[4 + h], d[6 + h]);
        const __m128i f[4] = {_mm_unpacklo_epi32(e0, e2), _mm_unpackhi_epi32(e0, e2), _mm_unpacklo_epi32(e1, e3),
                              _mm_unpackhi_epi32(e1, e3)};
        uint8_t* rows = h == 0 ? top : bottom;
        for (int k = 0; k < 4; ++k) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(rows + (2 * k) * stride), f[k]);
            _mm_storeh_pd(reinterpret_cast<double*>(rows + (2 * k + 1) * stride), _mm_castsi128_pd(f[k]));
        }
    }
}

// The luma filter of the SSE2 form on sixteen 16-bit lanes, one line each.
#define H264ENC_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// tc0 by indexA and bS + 1 (bS -1 .. 4) for a byte shuffle: -1 where bS has none (0, the edges
// outside the picture, and 4, which the strong filters take).
struct TcRow {
    alignas(16) int8_t tc[16];
};

constexpr std::array<TcRow, 52> MakeTcRows()
{
    std::array<TcRow, 52> rows{};
    for (int indexA = 0; indexA < 52; ++indexA) {
        for (int k = 0; k < 16; ++k) {
            const int bS = k - 1;
            rows[indexA].tc[k] = static_cast<int8_t>(bS >= 1 && bS <= 3 ? kTc0[indexA][bS - 1] : -1);
        }
    }
    return rows;
}

constexpr std::array<TcRow, 52> kTcRows = MakeTcRows();

// An edge's four strengths as the bytes of a word, segment 0 in the low one.
inline uint32_t StrengthWord(const int bs[4])
{
    return (bs[0] & 0xFF) | (bs[1] & 0xFF) << 8 | (bs[2] & 0xFF) << 16 | static_cast<uint32_t>(bs[3] & 0xFF) << 24;
}

inline uint32_t StrengthWord(const uint8_t* bs)
{
    uint32_t word;
    std::memcpy(&word, bs, 4);
    return word;
}

// The edge's tc0 (-1 where it has none) in byte lanes, segment s in the lanes `spread` gives it
// (byte s of the strength word holds it): one shuffle of the strengths into indices, one of
// the row by them.
H264ENC_AVX2_INLINE __m128i TcBytes(uint32_t bs, const EdgeFilter& e, __m128i spread)
{
    const __m128i index = _mm_add_epi8(_mm_cvtsi32_si128(static_cast<int>(bs)), _mm_set1_epi8(1)); // bS + 1
    const __m128i row = _mm_load_si128(reinterpret_cast<const __m128i*>(kTcRows[e.indexA].tc));
    return _mm_shuffle_epi8(row, _mm_shuffle_epi8(index, spread));
}

H264ENC_AVX2_INLINE __m256i AbsDiff(__m256i a, __m256i b)
{
    return _mm256_abs_epi16(_mm256_sub_epi16(a, b));
}

H264ENC_AVX2_INLINE __m256i Blend(__m256i mask, __m256i a, __m256i b)
{
    return _mm256_blendv_epi8(b, a, mask);
}

H264ENC_AVX2_INLINE __m256i CmpLt(__m256i a, __m256i b)
{
    return _mm256_cmpgt_epi16(b, a);
}

// (2 a1 + a0 + b1 + 2) >> 2 as the rounded mean of a1 and (a0 + b1) >> 1: the halving's
// dropped bit cannot change the result.
H264ENC_AVX2_INLINE __m256i WeakInner(__m256i a1, __m256i a0, __m256i b1)
{
    return _mm256_avg_epu16(a1, _mm256_srli_epi16(_mm256_add_epi16(a0, b1), 1));
}

H264ENC_AVX2_INLINE void StrongSide(__m256i a3, __m256i a2, __m256i a1, __m256i b1, __m256i pq0, __m256i out[3])
{
    const __m256i two = _mm256_set1_epi16(2);
    const __m256i four = _mm256_set1_epi16(4);
    out[0] = _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(a2, b1), _mm256_slli_epi16(_mm256_add_epi16(a1, pq0), 1)),
                         four),
        3);
    out[1] = _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(a2, a1), pq0), two), 2);
    out[2] = _mm256_srai_epi16(
        _mm256_add_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(a3, 1), _mm256_add_epi16(a2, _mm256_slli_epi16(a2, 1))),
                             _mm256_add_epi16(a1, pq0)),
            four),
        3);
}

H264ENC_AVX2_INLINE void LumaLanes(__m256i* v, __m256i alpha, __m256i beta, __m256i tc0, bool strong)
{
    const __m256i p3 = v[0], p2 = v[1], p1 = v[2], p0 = v[3];
    const __m256i q0 = v[4], q1 = v[5], q2 = v[6], q3 = v[7];
    __m256i mask = _mm256_and_si256(_mm256_and_si256(CmpLt(AbsDiff(p0, q0), alpha), CmpLt(AbsDiff(p1, p0), beta)),
                                    CmpLt(AbsDiff(q1, q0), beta));
    const __m256i ap = CmpLt(AbsDiff(p2, p0), beta);
    const __m256i aq = CmpLt(AbsDiff(q2, q0), beta);
    const __m256i zero = _mm256_setzero_si256();
    if (!strong) {
        mask = _mm256_and_si256(mask, _mm256_cmpgt_epi16(tc0, _mm256_set1_epi16(-1)));
        const __m256i tc = _mm256_sub_epi16(_mm256_sub_epi16(tc0, ap), aq);
        const __m256i max = _mm256_set1_epi16(255);
        __m256i delta = _mm256_add_epi16(_mm256_slli_epi16(_mm256_sub_epi16(q0, p0), 2), _mm256_sub_epi16(p1, q1));
        delta = _mm256_srai_epi16(_mm256_add_epi16(delta, _mm256_set1_epi16(4)), 3);
        delta = _mm256_max_epi16(_mm256_sub_epi16(zero, tc), _mm256_min_epi16(tc, delta));
        const __m256i p0n = _mm256_min_epi16(max, _mm256_max_epi16(zero, _mm256_add_epi16(p0, delta)));
        const __m256i q0n = _mm256_min_epi16(max, _mm256_max_epi16(zero, _mm256_sub_epi16(q0, delta)));
        // (p2 + avg - 2 p1) >> 1 is ((p2 + avg) >> 1) - p1: p1 is whole.
        const __m256i avg = _mm256_avg_epu16(p0, q0); // (p0 + q0 + 1) >> 1
        const __m256i ntc0 = _mm256_sub_epi16(zero, tc0);
        __m256i dp = _mm256_sub_epi16(_mm256_srai_epi16(_mm256_add_epi16(p2, avg), 1), p1);
        __m256i dq = _mm256_sub_epi16(_mm256_srai_epi16(_mm256_add_epi16(q2, avg), 1), q1);
        dp = _mm256_max_epi16(ntc0, _mm256_min_epi16(tc0, dp));
        dq = _mm256_max_epi16(ntc0, _mm256_min_epi16(tc0, dq));
        v[3] = Blend(mask, p0n, p0);
        v[4] = Blend(mask, q0n, q0);
        v[2] = Blend(_mm256_and_si256(mask, ap), _mm256_add_epi16(p1, dp), p1);
        v[5] = Blend(_mm256_and_si256(mask, aq), _mm256_add_epi16(q1, dq), q1);
        return;
    }
    const __m256i small = CmpLt(AbsDiff(p0, q0), _mm256_add_epi16(_mm256_srai_epi16(alpha, 2), _mm256_set1_epi16(2)));
    const __m256i sp = _mm256_and_si256(mask, _mm256_and_si256(small, ap));
    const __m256i sq = _mm256_and_si256(mask, _mm256_and_si256(small, aq));
    const __m256i pq0 = _mm256_add_epi16(p0, q0);
    __m256i ps[3], qs[3];
    StrongSide(p3, p2, p1, q1, pq0, ps);
    StrongSide(q3, q2, q1, p1, pq0, qs);
    v[3] = Blend(mask, Blend(sp, ps[0], WeakInner(p1, p0, q1)), p0);
    v[2] = Blend(sp, ps[1], p1);
    v[1] = Blend(sp, ps[2], p2);
    v[4] = Blend(mask, Blend(sq, qs[0], WeakInner(q1, q0, p1)), q0);
    v[5] = Blend(sq, qs[1], q1);
    v[6] = Blend(sq, qs[2], q2);
}

// One edge of sixteen lines as 16-bit lanes, v[0..7] = p3 .. q3, with the strength word `bs`.
H264ENC_AVX2_INLINE void LumaEdgeLanes(__m256i* v, uint32_t bs, const EdgeFilter& e)
{
    // Four lines a segment.
    const __m256i tc0 =
        _mm256_cvtepi8_epi16(TcBytes(bs, e, _mm_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3)));
    LumaLanes(v, _mm256_set1_epi16(static_cast<int16_t>(e.alpha)), _mm256_set1_epi16(static_cast<int16_t>(e.beta)), tc0,
              (bs & 0xFF) == 4);
}

// Filters 16 lines given as 8 vectors of 16 bytes (p3 .. q3), all in one pass.
H264ENC_AVX2_INLINE void LumaVectors16Avx2(__m128i* bytes, uint32_t bs, const EdgeFilter& e)
{
    __m256i lanes[8];
    for (int i = 0; i < 8; ++i) {
        lanes[i] = _mm256_cvtepu8_epi16(bytes[i]);
    }
    LumaEdgeLanes(lanes, bs, e);
    for (int i = 1; i < 7; ++i) {
        const __m256i packed = _mm256_packus_epi16(lanes[i], lanes[i]); // lines 0-7 twice, 8-15 twice
        bytes[i] = _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
}

// The chroma filter of the SSE2 form on sixteen lanes: eight lines of each chroma plane.
H264ENC_AVX2_INLINE void ChromaLanes(__m256i* v, const EdgeFilter& e, uint32_t bs)
{
    const __m256i p1 = v[0], p0 = v[1], q0 = v[2], q1 = v[3];
    const __m256i alpha = _mm256_set1_epi16(static_cast<int16_t>(e.alpha));
    const __m256i beta = _mm256_set1_epi16(static_cast<int16_t>(e.beta));
    __m256i mask = _mm256_and_si256(_mm256_and_si256(CmpLt(AbsDiff(p0, q0), alpha), CmpLt(AbsDiff(p1, p0), beta)),
                                    CmpLt(AbsDiff(q1, q0), beta));
    if ((bs & 0xFF) == 4) {
        v[1] = Blend(mask, WeakInner(p1, p0, q1), p0);
        v[2] = Blend(mask, WeakInner(q1, q0, p1), q0);
        return;
    }
    // Two lines a segment in each plane; chroma's tc is tc0 + 1 where there is one.
    const __m128i tc0 = TcBytes(bs, e, _mm_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3));
    const __m256i tc = _mm256_cvtepi8_epi16(_mm_sub_epi8(tc0, _mm_cmpgt_epi8(tc0, _mm_set1_epi8(-1))));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i max = _mm256_set1_epi16(255);
    mask = _mm256_and_si256(mask, _mm256_cmpgt_epi16(tc, zero));
    __m256i delta = _mm256_add_epi16(_mm256_slli_epi16(_mm256_sub_epi16(q0, p0), 2), _mm256_sub_epi16(p1, q1));
    delta = _mm256_srai_epi16(_mm256_add_epi16(delta, _mm256_set1_epi16(4)), 3);
    delta = _mm256_max_epi16(_mm256_sub_epi16(zero, tc), _mm256_min_epi16(tc, delta));
    v[1] = Blend(mask, _mm256_min_epi16(max, _mm256_max_epi16(zero, _mm256_add_epi16(p0, delta))), p0);
    v[2] = Blend(mask, _mm256_min_epi16(max, _mm256_max_epi16(zero, _mm256_sub_epi16(q0, delta))), q0);
}

// Chroma: eight lines as 16-bit lanes p1, p0, q0, q1; tc lanes below 0 are left alone.
void ChromaLanes(__m128i* v, const EdgeFilter& e, const int bs[4])
{
    const __m128i p1 = v[0], p0 = v[1], q0 = v[2], q1 = v[3];
    const __m128i alpha = _mm_set1_epi16(static_cast<int16_t>(e.alpha));
    const __m128i beta = _mm_set1_epi16(static_cast<int16_t>(e.beta));
    __m128i mask = FilterMask(p1, p0, q0, q1, alpha, beta);
    if (bs[0] == 4) {
        v[1] = Blend(mask, WeakInner(p1, p0, q1), p0);
        v[2] = Blend(mask, WeakInner(q1, q0, p1), q0);
        return;
    }
    int t[4];
    for (int s = 0; s < 4; ++s) {
        t[s] = bs[s] > 0 ? kTc0[e.indexA][bs[s] - 1] + 1 : -1;
    }
    const __m128i tc = _mm_setr_epi16(t[0], t[0], t[1], t[1], t[2], t[2], t[3], t[3]);
    mask = _mm_and_si128(mask, _mm_cmpgt_epi16(tc, _mm_setzero_si128()));
    __m128i p0n, q0n;
    NormalP0Q0(p1, p0, q0, q1, tc, &p0n, &q0n);
    v[1] = Blend(mask, p0n, p0);
    v[2] = Blend(mask, q0n, q0);
}

// A vertical chroma edge's eight rows of four bytes (p1 p0 q0 q1) as four vectors of eight
// 16-bit lines.
void ChromaColumns(const uint8_t* pix, int stride, __m128i v[4])
{
    const __m128i zero = _mm_setzero_si128();
    __m128i r[8];
    for (int i = 0; i < 8; ++i) {
        int32_t word;
        std::memcpy(&word, pix - 2 + i * stride, 4);
        r[i] = _mm_cvtsi32_si128(word);
    }
    const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpacklo_epi16(a2, a3);
    const __m128i c0 = _mm_unpacklo_epi32(b0, b1), c1 = _mm_unpackhi_epi32(b0, b1);
    v[0] = _mm_unpacklo_epi8(c0, zero);
    v[1] = _mm_unpackhi_epi8(c0, zero);
    v[2] = _mm_unpacklo_epi8(c1, zero);
    v[3] = _mm_unpackhi_epi8(c1, zero);
}

#endif // __SSE2__

} // namespace

void FilterLumaEdgeC(uint8_t* pix, int stride, bool vertical, const int bs[4], const EdgeFilter& e)
{
    FilterEdgeC<4, LumaLine>(pix, stride, vertical, bs, e);
}

void FilterChromaEdgeC(uint8_t* pix, int stride, bool vertical, const int bs[4], const EdgeFilter& e)
{
    FilterEdgeC<2, ChromaLine>(pix, stride, vertical, bs, e);
}

#ifdef __SSE2__

void FilterLumaEdgeSse2(uint8_t* pix, int stride, bool vertical, const int bs[4], const EdgeFilter& e)
{
    __m128i v[8];
    if (vertical) {
        Transpose16x8(pix - 4, stride, v);
        LumaVectors16(v, bs, e);
        Transpose8x16(v, pix - 4, pix - 4 + 8 * stride, stride);
        return;
    }
    for (int i = 0; i < 8; ++i) {
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pix + (i - 4) * stride));
    }
    LumaVectors16(v, bs, e);
    for (int i = 1; i < 7; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pix + (i - 4) * stride), v[i]);
    }
}

namespace {

H264ENC_AVX2_INLINE void LumaEdgeAvx2(uint8_t* pix, int stride, bool vertical, uint32_t bs, const EdgeFilter& e)
{
    __m128i v[8];
    if (vertical) {
        Transpose16x8(pix - 4, stride, v);
        LumaVectors16Avx2(v, bs, e);
        Transpose8x16(v, pix - 4, pix - 4 + 8 * stride, stride);
        return;
    }
    for (int i = 0; i < 8; ++i) {
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pix + (i - 4) * stride));
    }
    LumaVectors16Avx2(v, bs, e);
    for (int i = 1; i < 7; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pix + (i - 4) * stride), v[i]);
    }
}

} // namespace

__attribute__((target("avx2"))) void FilterLumaEdgeAvx2(uint8_t* pix, int stride, bool vertical, const int bs[4],
                                                        const EdgeFilter& e)
{
    LumaEdgeAvx2(pix, stride, vertical, StrengthWord(bs), e);
}

void FilterChromaEdgeSse2(uint8_t* pix, int stride, bool vertical, const int bs[4], const EdgeFilter& e)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i v[4];
    if (!vertical) {
        for (int i = 0; i < 4; ++i) {
            v[i] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pix + (i - 2) * stride)), zero);
        }
        ChromaLanes(v, e, bs);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pix - stride), _mm_packus_epi16(v[1], v[1]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pix), _mm_packus_epi16(v[2], v[2]));
        return;
    }
    ChromaColumns(pix, stride, v);
    ChromaLanes(v, e, bs);
    alignas(16) uint8_t p0[16], q0[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(p0), _mm_packus_epi16(v[1], v[1]));
    _mm_store_si128(reinterpret_cast<__m128i*>(q0), _mm_packus_epi16(v[2], v[2]));
    for (int i = 0; i < 8; ++i) {
        pix[i * stride - 1] = p0[i];
        pix[i * stride] = q0[i];
    }
}

namespace {

void StoreWord(uint8_t* p, int32_t word)
{
    std::memcpy(p, &word, 4);
}

H264ENC_AVX2_INLINE void ChromaEdgesAvx2(uint8_t* u, uint8_t* v, int stride, bool vertical, uint32_t bs,
                                         const EdgeFilter& e)
{
    __m256i lanes[4];
    if (!vertical) {
        for (int i = 0; i < 4; ++i) {
            const __m128i rows =
                _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + (i - 2) * stride)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + (i - 2) * stride)));
            lanes[i] = _mm256_cvtepu8_epi16(rows);
        }
        ChromaLanes(lanes, e, bs);
        const __m256i p0 = _mm256_packus_epi16(lanes[1], lanes[1]); // U's bytes in the low lane, V's in the high
        const __m256i q0 = _mm256_packus_epi16(lanes[2], lanes[2]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u - stride), _mm256_castsi256_si128(p0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v - stride), _mm256_extracti128_si256(p0, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u), _mm256_castsi256_si128(q0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm256_extracti128_si256(q0, 1));
        return;
    }
    __m128i cu[4], cv[4];
    ChromaColumns(u, stride, cu);
    ChromaColumns(v, stride, cv);
    for (int k = 0; k < 4; ++k) {
        lanes[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(cu[k]), cv[k], 1);
    }
    ChromaLanes(lanes, e, bs);
    // Back to rows of p1 p0 q0 q1 (p1 and q1 as they were): the columns' bytes interleaved
    // twice give four rows a 128-bit lane, U's in the low lanes and V's in the high ones.
    const __m256i outer = _mm256_packus_epi16(lanes[0], lanes[1]); // p1 rows, p0 rows
    const __m256i inner = _mm256_packus_epi16(lanes[2], lanes[3]); // q0 rows, q1 rows
    const __m256i even = _mm256_unpacklo_epi8(outer, inner);       // p1 q0 of each row
    const __m256i odd = _mm256_unpackhi_epi8(outer, inner);        // p0 q1 of each row
    const __m256i rows[2] = {_mm256_unpacklo_epi8(even, odd), _mm256_unpackhi_epi8(even, odd)};
    for (int h = 0; h < 2; ++h) {
        const __m128i rowsU = _mm256_castsi256_si128(rows[h]);
        const __m128i rowsV = _mm256_extracti128_si256(rows[h], 1);
        uint8_t* pu = u - 2 + 4 * h * stride;
        uint8_t* pv = v - 2 + 4 * h * stride;
        StoreWord(pu, _mm_cvtsi128_si32(rowsU));
        StoreWord(pu + stride, _mm_extract_epi32(rowsU, 1));
        StoreWord(pu + 2 * stride, _mm_extract_epi32(rowsU, 2));
        StoreWord(pu + 3 * stride, _mm_extract_epi32(rowsU, 3));
        StoreWord(pv, _mm_cvtsi128_si32(rowsV));
        StoreWord(pv + stride, _mm_extract_epi32(rowsV, 1));
        StoreWord(pv + 2 * stride, _mm_extract_epi32(rowsV, 2));
        StoreWord(pv + 3 * stride, _mm_extract_epi32(rowsV, 3));
    }
}

} // namespace

__attribute__((target("avx2"))) void FilterChromaEdgesAvx2(uint8_t* u, uint8_t* v, int stride, bool vertical,
                                                           const int bs[4], const EdgeFilter& e)
{
    ChromaEdgesAvx2(u, v, stride, vertical, StrengthWord(bs), e);
}

#endif // __SSE2__

} // namespace h264enc

// Whole macroblocks.

namespace h264enc {

namespace {

// The strengths of one edge as the per-edge kernels take them.
void EdgeInts(const uint8_t* bs, int out[4])
{
    for (int s = 0; s < 4; ++s) {
        out[s] = bs[s];
    }
}

// Calls edge(offset, vertical, strengths, params) for each edge of `filtered` in the decoder's
// order, `offset` from the macroblock's first pixel to the edge's: edge e lies e * edgeSpacing
// pixels in (4 for luma; 2 for chroma, whose edges are luma's 0 and 2).
template <typename Edge>
void ForEachEdge(uint32_t filtered, const uint8_t bs[32], const EdgeFilter params[3], int stride, int edgeSpacing,
                 Edge edge)
{
    for (uint32_t left = filtered; left != 0; left &= left - 1) {
        const int bit = __builtin_ctz(left);
        const int dir = bit >> 2;
        const int e = bit & 3;
        const int offset = (e * edgeSpacing) * (dir == 0 ? 1 : stride);
        edge(offset, dir == 0, bs + bit * 4, e == 0 ? params[1 + dir] : params[0]);
    }
}

} // namespace

namespace {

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
uint32_t Moved(const int16_t* q, const int16_t* p)
{
    // |d| >= 4 as one unsigned compare per component, without a branch between them.
    return static_cast<uint32_t>(static_cast<uint32_t>(q[0] - p[0] + 3) > 6u) |
           static_cast<uint32_t>(static_cast<uint32_t>(q[1] - p[1] + 3) > 6u);
}

// The four segments' strengths of an inter edge (byte s for segment s) from the segments with
// coefficients on either side (bits 0-3 of the index) and the two 8x8 halves whose vectors
// moved (bits 4-5).
using EdgeBytes = std::array<uint8_t, 4>;
constexpr std::array<EdgeBytes, 64> MakeEdgeStrengths()
{
    std::array<EdgeBytes, 64> t{};
    for (uint32_t i = 0; i < 64; ++i) {
        for (uint32_t seg = 0; seg < 4; ++seg) {
            t[i][seg] = static_cast<uint8_t>((i >> seg) & 1 ? 2 : (i >> (4 + (seg >> 1))) & 1);
        }
    }
    return t;
}
constexpr std::array<EdgeBytes, 64> kEdgeStrengths = MakeEdgeStrengths();

} // namespace

uint32_t InterStrengthsC(const StrengthSources& s, uint8_t bs[32])
{
    // Vectors per 8x8 block: this macroblock's four.
    const int16_t* m00 = s.motion;
    const int16_t* m01 = m00 + 2;
    const int16_t* m10 = m00 + s.motionRow;
    const int16_t* m11 = m10 + 2;
    // The 4x4 blocks with coefficients, bit row * 4 + column; lines[dir] has nibble e for the
    // blocks along edge e of direction dir (bit s for segment s).
    const uint32_t rows = NonzeroBits16(s.counts);
    const uint32_t lines[2] = {TransposeBits4x4(rows), rows};
    // Inner edges: 1 and 3 lie inside an 8x8 block, which has one vector; 2 between them.
    const uint32_t moved2[2] = {Moved(m01, m00) | Moved(m11, m10) << 1, Moved(m10, m00) | Moved(m11, m01) << 1};
    uint32_t filtered = 0;
    for (int dir = 0; dir < 2; ++dir) {
        const uint32_t l = lines[dir];
        const int kind = dir == 0 ? s.left : s.top;
        EdgeBytes first{}; // no neighbour: 0
        uint32_t any = 0;
        if (kind == 2) {
            first = {4, 4, 4, 4};
            any = 1;
        } else if (kind == 1) {
            // The neighbour's blocks along the shared edge: the left one's last column, the
            // upper one's last row.
            const uint32_t n = NonzeroBits16(dir == 0 ? s.leftCounts : s.topCounts);
            const uint32_t before = (dir == 0 ? TransposeBits4x4(n) : n) >> 12;
            const uint32_t moved = dir == 0 ? Moved(m00, m00 - 2) | Moved(m10, m10 - 2) << 1
                                            : Moved(m00, m00 - s.motionRow) | Moved(m01, m01 - s.motionRow) << 1;
            const uint32_t index = ((l | before) & 0xF) | moved << 4;
            first = kEdgeStrengths[index];
            any = index != 0 ? 1u : 0u;
        }
        std::memcpy(bs + 16 * dir, first.data(), 4);
        for (int edge = 1; edge < 4; ++edge) {
            const uint32_t index =
                (((l >> (4 * edge)) | (l >> (4 * (edge - 1)))) & 0xF) | (edge == 2 ? moved2[dir] << 4 : 0);
            std::memcpy(bs + 16 * dir + 4 * edge, kEdgeStrengths[index].data(), 4);
            any |= index != 0 ? 1u << edge : 0u;
        }
        filtered |= any << (4 * dir);
    }
    return filtered;
}

namespace {

// A macroblock's edges one call of the one-edge kernel each: the plain and SSE2 forms.
using EdgeKernel = void (*)(uint8_t*, int, bool, const int*, const EdgeFilter&);

template <EdgeKernel Edge>
void FilterLumaMacroblockWith(uint8_t* y, int stride, const uint8_t bs[32], uint32_t filtered,
                              const EdgeFilter params[3])
{
    ForEachEdge(filtered, bs, params, stride, 4,
                [&](int offset, bool vertical, const uint8_t* edgeBs, const EdgeFilter& e) {
                    int ints[4];
                    EdgeInts(edgeBs, ints);
                    Edge(y + offset, stride, vertical, ints, e);
                });
}

template <EdgeKernel Edge>
void FilterChromaMacroblockWith(uint8_t* u, uint8_t* v, int stride, const uint8_t bs[32], uint32_t filtered,
                                const EdgeFilter params[3])
{
    // Chroma has the luma edges 0 and 2, four chroma lines apart.
    ForEachEdge(filtered & 0x55u, bs, params, stride, 2,
                [&](int offset, bool vertical, const uint8_t* edgeBs, const EdgeFilter& e) {
                    int ints[4];
                    EdgeInts(edgeBs, ints);
                    Edge(u + offset, stride, vertical, ints, e);
                    Edge(v + offset, stride, vertical, ints, e);
                });
}

} // namespace

void FilterLumaMacroblockC(uint8_t* y, int stride, const uint8_t bs[32], uint32_t filtered, const EdgeFilter params[3])
{
    FilterLumaMacroblockWith<FilterLumaEdgeC>(y, stride, bs, filtered, params);
}

void FilterChromaMacroblockC(uint8_t* u, uint8_t* v, int stride, const uint8_t bs[32], uint32_t filtered,
                             const EdgeFilter params[3])
{
    FilterChromaMacroblockWith<FilterChromaEdgeC>(u, v, stride, bs, filtered, params);
}

#ifdef __SSE2__

namespace {

// Bytes for the strengths' shuffles: the vertical edges' blocks (byte edge * 4 + segment of
// the raster counts), the blocks left of them inside the macroblock and in the left one, and
// each segment's 8x8 pair of vectors (edges 1 and 3 lie inside an 8x8 block: none).
alignas(16) constexpr int8_t kColumnsOf[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
alignas(16) constexpr int8_t kLeftOfColumns[16] = {-1, -1, -1, -1, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14};
alignas(16) constexpr int8_t kLastColumn[16] = {3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
alignas(16) constexpr int8_t kPairOfSegment[16] = {0, 0, 4, 4, -1, -1, -1, -1, 8, 8, 12, 12, -1, -1, -1, -1};

// Edge 0's bytes of each direction set to what a missing (0) or intra (4) neighbour gives, by
// neighbour kind (0 none, 1 inter, 2 intra): the mask of bytes to replace, and their value.
struct EdgeZero {
    alignas(16) int8_t mask[16];
    alignas(16) int8_t value[16];
};
constexpr EdgeZero MakeEdgeZero(int kind)
{
    EdgeZero z{};
    for (int i = 0; i < 4; ++i) {
        z.mask[i] = static_cast<int8_t>(kind == 1 ? 0 : -1);
        z.value[i] = static_cast<int8_t>(kind == 2 ? 4 : 0);
    }
    return z;
}
constexpr EdgeZero kEdgeZero[3] = {MakeEdgeZero(0), MakeEdgeZero(1), MakeEdgeZero(2)};

H264ENC_AVX2_INLINE __m128i Load16(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

H264ENC_AVX2_INLINE __m128i Load32Bits(const void* p)
{
    int32_t word;
    std::memcpy(&word, p, 4);
    return _mm_cvtsi32_si128(word);
}

// Eight rows of a 16x16 block per 128-bit lane interleaved byte by byte, then by words, then by
// double words: vector m holds columns 2m and 2m + 1, eight bytes each.
H264ENC_AVX2_INLINE void TransposeHalf(const __m256i r[8], __m256i c[8])
{
    __m256i a[8], b[8];
    for (int i = 0; i < 4; ++i) {
        a[2 * i] = _mm256_unpacklo_epi8(r[2 * i], r[2 * i + 1]);     // columns 0-7
        a[2 * i + 1] = _mm256_unpackhi_epi8(r[2 * i], r[2 * i + 1]); // columns 8-15
    }
    for (int h = 0; h < 2; ++h) { // rows 0-3, then 4-7
        const __m256i* aa = a + 4 * h;
        __m256i* bb = b + 4 * h;
        bb[0] = _mm256_unpacklo_epi16(aa[0], aa[2]); // columns 0-3
        bb[1] = _mm256_unpackhi_epi16(aa[0], aa[2]); // 4-7
        bb[2] = _mm256_unpacklo_epi16(aa[1], aa[3]); // 8-11
        bb[3] = _mm256_unpackhi_epi16(aa[1], aa[3]); // 12-15
    }
    for (int k = 0; k < 4; ++k) {
        c[2 * k] = _mm256_unpacklo_epi32(b[k], b[4 + k]);
        c[2 * k + 1] = _mm256_unpackhi_epi32(b[k], b[4 + k]);
    }
}

// The vertical pass's 16 rows of 32 bytes <-> 32 columns of 16 bytes, one 16x16 block per
// 128-bit lane (the same steps turn the columns back into rows): each half of the rows
// transposed into pairs of columns, then the halves' columns joined. Half by half keeps fewer
// vectors live than all sixteen rows at every step.
H264ENC_AVX2_INLINE void Transpose16x16Lanes(__m256i r[16])
{
    __m256i top[8], bottom[8];
    TransposeHalf(r, top);
    TransposeHalf(r + 8, bottom);
    for (int m = 0; m < 8; ++m) {
        r[2 * m] = _mm256_unpacklo_epi64(top[m], bottom[m]);
        r[2 * m + 1] = _mm256_unpackhi_epi64(top[m], bottom[m]);
    }
}

// The four edges of a direction on lines -4 .. 15 across them, those of `mask`, each edge's
// lines at fixed places (not picked by a run-time index) so they can stay in registers.
H264ENC_AVX2_INLINE void LumaEdgesInOrder(__m256i lines[20], const uint8_t* bs, uint32_t mask, const EdgeFilter& outer,
                                          const EdgeFilter& inner)
{
    if (mask & 1u) {
        LumaEdgeLanes(lines, StrengthWord(bs), outer);
    }
    if (mask & 2u) {
        LumaEdgeLanes(lines + 4, StrengthWord(bs + 4), inner);
    }
    if (mask & 4u) {
        LumaEdgeLanes(lines + 8, StrengthWord(bs + 8), inner);
    }
    if (mask & 8u) {
        LumaEdgeLanes(lines + 12, StrengthWord(bs + 12), inner);
    }
}

// Two columns (or rows) of 16-bit lanes packed to bytes: a's sixteen in the low lane, b's in
// the high one.
H264ENC_AVX2_INLINE __m256i PackPair(__m256i a, __m256i b)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), _MM_SHUFFLE(3, 1, 2, 0));
}

// The vertical edges of `mask` (bit e for edge e) with more than the left edge: the 16 rows
// transposed once into columns -4 .. 15 of 16-bit lanes, every edge filtered on them in turn,
// and the columns transposed back (the columns right of the macroblock go through unchanged).
H264ENC_AVX2_INLINE void LumaVerticalEdges(uint8_t* y, int stride, const uint8_t* bs, uint32_t mask,
                                           const EdgeFilter params[3])
{
    __m256i rows[16];
    uint8_t* origin = y - 4;
    for (int r = 0; r < 16; ++r) {
        rows[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(origin + r * stride));
    }
    Transpose16x16Lanes(rows); // rows[k]: column k - 4 in the low lane, k + 12 in the high one
    __m256i col[20];
    for (int k = 0; k < 16; ++k) {
        col[k] = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(rows[k]));
    }
    for (int k = 0; k < 4; ++k) {
        col[16 + k] = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(rows[k], 1));
    }
    LumaEdgesInOrder(col, bs, mask, params[1], params[0]);
    for (int k = 0; k < 4; ++k) {
        rows[k] = PackPair(col[k], col[16 + k]);
    }
    for (int k = 4; k < 16; k += 2) {
        const __m256i pair = PackPair(col[k], col[k + 1]);
        rows[k] = _mm256_blend_epi32(rows[k], pair, 0x0F);
        rows[k + 1] = _mm256_permute2x128_si256(pair, rows[k + 1], 0x31);
    }
    Transpose16x16Lanes(rows);
    for (int r = 0; r < 16; ++r) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(origin + r * stride), rows[r]);
    }
}

// The horizontal edges of `mask` with more than the top edge: rows -4 .. 15 as 16-bit lanes,
// filtered edge by edge and stored once.
H264ENC_AVX2_INLINE void LumaHorizontalEdges(uint8_t* y, int stride, const uint8_t* bs, uint32_t mask,
                                             const EdgeFilter params[3])
{
    __m256i row[20];
#pragma GCC unroll 20
    for (int k = 0; k < 20; ++k) {
        row[k] = _mm256_cvtepu8_epi16(Load16(y + (k - 4) * stride));
    }
    LumaEdgesInOrder(row, bs, mask, params[2], params[0]);
    for (int k = 1; k < 19; k += 2) {
        const __m256i pair = PackPair(row[k], row[k + 1]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + (k - 4) * stride), _mm256_castsi256_si128(pair));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + (k - 3) * stride), _mm256_extracti128_si256(pair, 1));
    }
}

} // namespace

__attribute__((target("avx2"))) uint32_t InterStrengthsAvx2(const StrengthSources& s, uint8_t bs[32])
{
    const __m128i zero = _mm_setzero_si128();
    // Coefficients on either side: 2.
    const __m128i own = Load16(s.counts);
    const __m128i leftCounts = s.left == 1 ? Load16(s.leftCounts) : zero;
    const __m128i topCounts = s.top == 1 ? Load16(s.topCounts) : zero;
    const __m128i columns = _mm_shuffle_epi8(own, Load16(kColumnsOf));
    const __m128i before =
        _mm_or_si128(_mm_shuffle_epi8(own, Load16(kLeftOfColumns)), _mm_shuffle_epi8(leftCounts, Load16(kLastColumn)));
    const __m128i above = _mm_alignr_epi8(own, topCounts, 12); // the upper one's last row, then rows 0-2
    const __m256i either = _mm256_or_si256(_mm256_set_m128i(own, columns), _mm256_set_m128i(above, before));
    const __m256i coded = _mm256_andnot_si256(_mm256_cmpeq_epi8(either, _mm256_setzero_si256()), _mm256_set1_epi8(2));

    // Vectors a whole sample apart: 1. Each 8x8 pair as a 32-bit (x, y) lane, vertical edges'
    // pairs in the low lane (edge 0 rows 0-7, 8-15, edge 2 rows 0-7, 8-15), horizontal edges'
    // in the high one.
    const int16_t* m = s.motion;
    const __m128i row0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m));
    const __m128i row1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + s.motionRow));
    const __m128i leftMv = s.left == 1 ? _mm_unpacklo_epi32(Load32Bits(m - 2), Load32Bits(m + s.motionRow - 2)) : zero;
    const __m128i topMv = s.top == 1 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m - s.motionRow)) : zero;
    const __m128i byColumn = _mm_unpacklo_epi32(row0, row1); // m00 m10 m01 m11
    const __m256i q = _mm256_set_m128i(_mm_unpacklo_epi64(row0, row1), byColumn);
    const __m256i p = _mm256_set_m128i(_mm_unpacklo_epi64(topMv, row0), _mm_unpacklo_epi64(leftMv, byColumn));
    const __m256i far = _mm256_cmpgt_epi16(_mm256_abs_epi16(_mm256_sub_epi16(q, p)), _mm256_set1_epi16(3));
    const __m256i movedPairs =
        _mm256_cmpeq_epi32(_mm256_cmpeq_epi32(far, _mm256_setzero_si256()), _mm256_setzero_si256());
    const __m256i moved = _mm256_and_si256(
        _mm256_shuffle_epi8(movedPairs, _mm256_broadcastsi128_si256(Load16(kPairOfSegment))), _mm256_set1_epi8(1));

    __m256i strengths = _mm256_max_epu8(coded, moved);
    const EdgeZero& zl = kEdgeZero[s.left];
    const EdgeZero& zt = kEdgeZero[s.top];
    const __m256i replace = _mm256_set_m128i(Load16(zt.mask), Load16(zl.mask));
    const __m256i value = _mm256_set_m128i(Load16(zt.value), Load16(zl.value));
    strengths = _mm256_blendv_epi8(strengths, value, replace);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bs), strengths);
    // An edge is filtered where any of its four bytes is set.
    const int none = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(strengths, _mm256_setzero_si256())));
    return static_cast<uint32_t>(none ^ 0xFF);
}

__attribute__((target("avx2"))) void FilterLumaMacroblockAvx2(uint8_t* y, int stride, const uint8_t bs[32],
                                                              uint32_t filtered, const EdgeFilter params[3])
{
    // The left or top edge alone (the most common case after none) through the one-edge
    // kernel; more edges through a pass that loads and stores the pixels once.
    const uint32_t vertical = filtered & 0xFu;
    if (vertical == 1) {
        LumaEdgeAvx2(y, stride, true, StrengthWord(bs), params[1]);
    } else if (vertical != 0) {
        LumaVerticalEdges(y, stride, bs, vertical, params);
    }
    const uint32_t horizontal = filtered >> 4;
    if (horizontal == 1) {
        LumaEdgeAvx2(y, stride, false, StrengthWord(bs + 16), params[2]);
    } else if (horizontal != 0) {
        LumaHorizontalEdges(y, stride, bs + 16, horizontal, params);
    }
}

namespace {

// Both chroma edges of a direction at once: edge 0 reads and changes lines -2 .. 1 across it,
// edge 2 lines 2 .. 5, so they are independent. Lines -2 .. 5 across the edges, eight 16-bit
// vectors of U's eight lines and V's (vertical edges: the rows transposed to columns once).
H264ENC_AVX2_INLINE void ChromaEdgePair(__m256i lanes[8], const uint8_t* bs, const EdgeFilter params[3], int dir)
{
    ChromaLanes(lanes, params[1 + dir], StrengthWord(bs));
    ChromaLanes(lanes + 4, params[0], StrengthWord(bs + 8));
}

H264ENC_AVX2_INLINE void ChromaVerticalPair(uint8_t* u, uint8_t* v, int stride, const uint8_t* bs,
                                            const EdgeFilter params[3])
{
    // Rows 0-7 of U then of V, eight bytes from column -2: transposed, a vector per column.
    __m128i r[16];
    for (int i = 0; i < 8; ++i) {
        r[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u - 2 + i * stride));
        r[8 + i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v - 2 + i * stride));
    }
    __m128i cols[8];
    TransposeRows16x8(r, cols);
    __m256i lanes[8];
    for (int k = 0; k < 8; ++k) {
        lanes[k] = _mm256_cvtepu8_epi16(cols[k]);
    }
    ChromaEdgePair(lanes, bs, params, 0);
    // Columns 1, 2, 5 and 6 (each edge's p0 and q0) changed.
    const __m256i inner0 = PackPair(lanes[1], lanes[2]);
    const __m256i inner2 = PackPair(lanes[5], lanes[6]);
    cols[1] = _mm256_castsi256_si128(inner0);
    cols[2] = _mm256_extracti128_si256(inner0, 1);
    cols[5] = _mm256_castsi256_si128(inner2);
    cols[6] = _mm256_extracti128_si256(inner2, 1);
    // Back to rows: U's eight lines, then V's.
    Transpose8x16(cols, u - 2, v - 2, stride);
}

H264ENC_AVX2_INLINE void ChromaHorizontalPair(uint8_t* u, uint8_t* v, int stride, const uint8_t* bs,
                                              const EdgeFilter params[3])
{
    __m256i lanes[8];
    for (int i = 0; i < 8; ++i) {
        const __m128i rows =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + (i - 2) * stride)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + (i - 2) * stride)));
        lanes[i] = _mm256_cvtepu8_epi16(rows);
    }
    ChromaEdgePair(lanes, bs, params, 1);
    // Rows -1, 0 (edge 0's p0 and q0) and 3, 4 (edge 2's): two rows of a plane a 128-bit lane.
    for (int first = 1; first < 8; first += 4) {
        const __m256i packed = _mm256_packus_epi16(lanes[first], lanes[first + 1]);
        const __m128i rowsU = _mm256_castsi256_si128(packed);
        const __m128i rowsV = _mm256_extracti128_si256(packed, 1);
        uint8_t* pu = u + (first - 2) * stride;
        uint8_t* pv = v + (first - 2) * stride;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pu), rowsU);
        _mm_storeh_pd(reinterpret_cast<double*>(pu + stride), _mm_castsi128_pd(rowsU));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pv), rowsV);
        _mm_storeh_pd(reinterpret_cast<double*>(pv + stride), _mm_castsi128_pd(rowsV));
    }
}

} // namespace

__attribute__((target("avx2"))) void FilterChromaMacroblockAvx2(uint8_t* u, uint8_t* v, int stride,
                                                                const uint8_t bs[32], uint32_t filtered,
                                                                const EdgeFilter params[3])
{
    // Edges 0 and 2 of each direction, four chroma lines apart: both of a direction in one
    // pass, one alone by itself.
    for (int dir = 0; dir < 2; ++dir) {
        const uint32_t edges = (filtered >> (4 * dir)) & 5u;
        const uint8_t* dirBs = bs + 16 * dir;
        if (edges == 5u) {
            if (dir == 0) {
                ChromaVerticalPair(u, v, stride, dirBs, params);
            } else {
                ChromaHorizontalPair(u, v, stride, dirBs, params);
            }
        } else if (edges != 0) {
            const int e = edges == 1u ? 0 : 2;
            const int offset = 2 * e * (dir == 0 ? 1 : stride);
            ChromaEdgesAvx2(u + offset, v + offset, stride, dir == 0, StrengthWord(dirBs + 4 * e),
                            e == 0 ? params[1 + dir] : params[0]);
        }
    }
}

#endif // __SSE2__

#ifdef __SSE2__

void FilterLumaMacroblockSse2(uint8_t* y, int stride, const uint8_t bs[32], uint32_t filtered,
                              const EdgeFilter params[3])
{
    FilterLumaMacroblockWith<FilterLumaEdgeSse2>(y, stride, bs, filtered, params);
}

void FilterChromaMacroblockSse2(uint8_t* u, uint8_t* v, int stride, const uint8_t bs[32], uint32_t filtered,
                                const EdgeFilter params[3])
{
    FilterChromaMacroblockWith<FilterChromaEdgeSse2>(u, v, stride, bs, filtered, params);
}

#endif // __SSE2__

} // namespace h264enc
