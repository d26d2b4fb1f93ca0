#include "native/codecs/h264enc/inter_kernels.h"

#include "native/codecs/h264enc/h264enc_internal.h"

#include <climits>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace h264enc {

namespace {

void CopyBlock(const uint8_t* ref, int stride, int w, int h, uint8_t* dst, int dstStride)
{
    for (int y = 0; y < h; ++y) {
        std::memcpy(dst + y * dstStride, ref + y * stride, w);
    }
}

inline int Tap6(const uint8_t* p, int step)
{
    return p[-2 * step] - 5 * p[-step] + 20 * p[0] + 20 * p[step] - 5 * p[2 * step] + p[3 * step];
}

inline int Tap6(const int* p, int step)
{
    return p[-2 * step] - 5 * p[-step] + 20 * p[0] + 20 * p[step] - 5 * p[2 * step] + p[3 * step];
}

inline int Avg(int a, int b)
{
    return (a + b + 1) >> 1;
}

// Half-sample planes of a block of up to 16 x 16 with one extra column and row: hh[y][x] the
// position half a pixel right of integer sample (x, y), vv half a pixel below it, jj both.
constexpr int kPlane = 17;

struct HalfPlanes {
    uint8_t hh[kPlane * kPlane];
    uint8_t vv[kPlane * kPlane];
    uint8_t jj[kPlane * kPlane];
};

// Half samples of w x h positions with the filter along `step` (1: the position right of each
// sample, stride: the one below). Inlined, so each call filters along a step the compiler
// knows.
inline __attribute__((always_inline)) void BuildHalfC(const uint8_t* ref, int stride, int step, int w, int h,
                                                      uint8_t* out)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = ref + y * stride;
        for (int x = 0; x < w; ++x) {
            out[y * kPlane + x] = Clip255((Tap6(p + x, step) + 16) >> 5);
        }
    }
}

// The centre positions from the unrounded horizontal intermediates of six rows.
void BuildHalfJ(const uint8_t* ref, int stride, int w, int h, uint8_t* out)
{
    constexpr int kRows = kPlane + 5;
    int mid[kRows * kPlane];
    for (int y = 0; y < h + 5; ++y) {
        const uint8_t* p = ref + (y - 2) * stride;
        for (int x = 0; x < w; ++x) {
            mid[y * kPlane + x] = Tap6(p + x, 1);
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out[y * kPlane + x] = Clip255((Tap6(mid + (y + 2) * kPlane + x, kPlane) + 512) >> 10);
        }
    }
}

} // namespace

// ---- C forms -------------------------------------------------------------------------------

void CheckerQuadrantsC(const uint8_t* src, const uint8_t* ref, int stride, int quad[4])
{
    quad[0] = quad[1] = quad[2] = quad[3] = 0;
    for (int row = 0; row < 16; ++row) {
        const uint8_t* a = src + row * 16;
        const uint8_t* b = ref + row * stride;
        for (int col = row & 1; col < 16; col += 2) {
            quad[(row >> 3) * 2 + (col >> 3)] += Abs(a[col] - b[col]);
        }
    }
}

int HalfSadC(const uint8_t* d, int w, int h, const uint8_t* a, const uint8_t* b, int stride)
{
    int sad = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            sad += Abs(d[y * 16 + x] - ((a[y * stride + x] + b[y * stride + x] + 1) >> 1));
        }
    }
    return sad >> 1;
}

void HalfSadPairC(const uint8_t* d, int w, int h, const uint8_t* const a[2], const uint8_t* const b[2], int stride,
                  int sad[2])
{
    for (int k = 0; k < 2; ++k) {
        sad[k] = HalfSadC(d, w, h, a[k], b[k], stride);
    }
}

int DoubledDifferenceC(const uint8_t* src, const uint8_t* ref, int stride, int w, int h, uint8_t* d)
{
    int sad = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int s = src[y * 16 + x];
            const int r = ref[y * stride + x];
            d[y * 16 + x] = Clip255(2 * s - r);
            sad += Abs(s - r);
        }
    }
    return sad;
}

void InterpolateChromaC(const uint8_t* ref, int stride, int dx, int dy, int w, int h, uint8_t* dst, int dstStride)
{
    if (dx == 0 && dy == 0) {
        CopyBlock(ref, stride, w, h, dst, dstStride);
        return;
    }
    const int wa = (8 - dx) * (8 - dy), wb = dx * (8 - dy), wc = (8 - dx) * dy, wd = dx * dy;
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = ref + y * stride;
        for (int x = 0; x < w; ++x) {
            dst[y * dstStride + x] = static_cast<uint8_t>(
                (wa * p[x] + wb * p[x + 1] + wc * p[x + stride] + wd * p[x + stride + 1] + 32) >> 6);
        }
    }
}

void InterpolateLumaC(const uint8_t* ref, int stride, int fx, int fy, int w, int h, uint8_t* dst, int dstStride)
{
    if (fx == 0 && fy == 0) {
        CopyBlock(ref, stride, w, h, dst, dstStride);
        return;
    }
    HalfPlanes planes;
    const uint8_t* hh = planes.hh;
    const uint8_t* vv = planes.vv;
    const uint8_t* jj = planes.jj;
    // The half-sample planes each phase reads (by phase fx + 4 * fy).
    constexpr uint32_t kUsesH =
        1u << 1 | 1u << 2 | 1u << 3 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 13 | 1u << 14 | 1u << 15;
    constexpr uint32_t kUsesV =
        1u << 4 | 1u << 5 | 1u << 7 | 1u << 8 | 1u << 9 | 1u << 11 | 1u << 12 | 1u << 13 | 1u << 15;
    constexpr uint32_t kUsesJ = 1u << 6 | 1u << 9 | 1u << 10 | 1u << 11 | 1u << 14;
    const uint32_t phaseBit = 1u << (fx + 4 * fy);
    if (phaseBit & kUsesH) {
        BuildHalfC(ref, stride, 1, w, h + 1, planes.hh);
    }
    if (phaseBit & kUsesV) {
        BuildHalfC(ref, stride, stride, w + 1, h, planes.vv);
    }
    if (phaseBit & kUsesJ) {
        BuildHalfJ(ref, stride, w, h, planes.jj);
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* g = ref + y * stride;
        const uint8_t* b = hh + y * kPlane;  // half right
        const uint8_t* s = b + kPlane;       // half right, one row down
        const uint8_t* hv = vv + y * kPlane; // half down
        const uint8_t* j = jj + y * kPlane;  // centre
        uint8_t* out = dst + y * dstStride;
        for (int x = 0; x < w; ++x) {
            int v;
            switch (fx + 4 * fy) {
            case 1: v = Avg(g[x], b[x]); break;
            case 2: v = b[x]; break;
            case 3: v = Avg(b[x], g[x + 1]); break;
            case 4: v = Avg(g[x], hv[x]); break;
            case 5: v = Avg(b[x], hv[x]); break;
            case 6: v = Avg(b[x], j[x]); break;
            case 7: v = Avg(b[x], hv[x + 1]); break;
            case 8: v = hv[x]; break;
            case 9: v = Avg(hv[x], j[x]); break;
            case 10: v = j[x]; break;
            case 11: v = Avg(j[x], hv[x + 1]); break;
            case 12: v = Avg(hv[x], g[x + stride]); break;
            case 13: v = Avg(hv[x], s[x]); break;
            case 14: v = Avg(j[x], s[x]); break;
            default: v = Avg(hv[x + 1], s[x]); break;
            }
            out[x] = static_cast<uint8_t>(v);
        }
    }
}

int CheapestVisitC(const VisitTable& t, int count, int quadMask, int px, int py, int lambda, int* cost)
{
    int best = INT_MAX;
    int index = -1;
    for (int i = 0; i < count; ++i) {
        int sad = 0;
        for (int q = 0; q < 4; ++q) {
            sad += (quadMask >> q) & 1 ? t.quad[q][i] : 0;
        }
        if (sad >= best) {
            continue; // vector costs are never negative
        }
        const int total = sad + VectorCost(lambda, 4 * t.x[i] - px, 4 * t.y[i] - py);
        if (total < best) {
            best = total;
            index = i;
        }
    }
    *cost = best;
    return index;
}

void QuadrantFloorsC(const VisitTable& t, int count, int floors[8])
{
    for (int k = 0; k < 8; ++k) {
        floors[k] = INT_MAX;
    }
    for (int i = 0; i < count; ++i) {
        const int q[4] = {t.quad[0][i], t.quad[1][i], t.quad[2][i], t.quad[3][i]};
        const int v[8] = {q[0], q[1], q[2], q[3], q[0] + q[2], q[1] + q[3], q[0] + q[1], q[2] + q[3]};
        for (int k = 0; k < 8; ++k) {
            floors[k] = v[k] < floors[k] ? v[k] : floors[k];
        }
    }
}

void CheckerVisitsC(const uint8_t* src, const uint8_t* ref, int stride, VisitTable& t, int first, int n, int* sums)
{
    CheckerVisitsWith([src, stride](const uint8_t* r, int quad[4]) { CheckerQuadrantsC(src, r, stride, quad); }, ref,
                      stride, t, first, n, sums);
}

int RefineHalfC(const uint8_t* src, const uint8_t* ref, int stride, int w, int h, uint8_t* d, int half[8])
{
    static constexpr int kDx[8] = {0, 0, -1, 1, -1, 1, -1, 1};
    static constexpr int kDy[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
    const int sad = DoubledDifferenceC(src, ref, stride, w, h, d);
    for (int k = 0; k < 8; ++k) {
        const uint8_t* n = ref + kDy[k] * stride + kDx[k];
        half[k] = HalfSadC(d, w, h, n, n, stride);
    }
    return sad;
}

int ActivityC(const uint8_t* src)
{
    int activity = 0;
    for (int q = 0; q < 4; ++q) {
        const uint8_t* p = src + (q >> 1) * 8 * 16 + (q & 1) * 8;
        int sum = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                sum += p[y * 16 + x];
            }
        }
        const int mean = (sum + 32) >> 6;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                activity += Abs(p[y * 16 + x] - mean);
            }
        }
    }
    return activity;
}

// ---- SSE2 forms ----------------------------------------------------------------------------

#ifdef __SSE2__

namespace {

inline __m128i Load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i Load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Two rows of eight bytes, `stride` apart, in one register (the second in the high half).
inline __m128i Load8Pair(const uint8_t* p, int stride)
{
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(Load8(p)), reinterpret_cast<const double*>(p + stride)));
}

inline int Low(__m128i v)
{
    return _mm_cvtsi128_si32(v);
}

inline int High(__m128i v)
{
    return _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
}

// Whole-sample prediction: a row copy of a known width in registers (a library call per row
// costs more than the copy at these widths). w is 4, 8 or 16.
void CopyBlockSse2(const uint8_t* ref, int stride, int w, int h, uint8_t* dst, int dstStride)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* from = ref + y * stride;
        uint8_t* to = dst + y * dstStride;
        if (w == 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), Load16(from));
        } else if (w == 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to), Load8(from));
        } else {
            uint32_t four;
            std::memcpy(&four, from, 4);
            std::memcpy(to, &four, 4);
        }
    }
}

// The six-tap filter on 16-bit lanes: a0 + a5 - 5 (a1 + a4) + 20 (a2 + a3). On samples it
// stays within -2550..10710, so 16 bits are exact.
inline __m128i Tap6Epi16(__m128i a0, __m128i a1, __m128i a2, __m128i a3, __m128i a4, __m128i a5)
{
    const __m128i outer = _mm_add_epi16(a0, a5);
    const __m128i inner = _mm_add_epi16(a2, a3);
    const __m128i middle = _mm_add_epi16(a1, a4);
    return _mm_add_epi16(_mm_sub_epi16(outer, _mm_add_epi16(_mm_slli_epi16(middle, 2), middle)),
                         _mm_add_epi16(_mm_slli_epi16(inner, 4), _mm_slli_epi16(inner, 2)));
}

// Eight samples p[0..7] at step `step` apart per tap, widened: the six taps around each.
inline __m128i Tap6Row8(const uint8_t* p, int step)
{
    const __m128i zero = _mm_setzero_si128();
    auto at = [&](int k) { return _mm_unpacklo_epi8(Load8(p + k * step), zero); };
    return Tap6Epi16(at(-2), at(-1), at(0), at(1), at(2), at(3));
}

// Rounded, clipped half sample of eight filter sums, stored as eight bytes.
inline void StoreHalf8(__m128i sum, uint8_t* out)
{
    const __m128i v = _mm_srai_epi16(_mm_add_epi16(sum, _mm_set1_epi16(16)), 5);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
}

// Half samples of w x h positions (w a multiple of 8) with the filter along `step` (1: the
// position right of each sample, stride: the one below).
void BuildHalfSse2(const uint8_t* ref, int stride, int step, int w, int h, uint8_t* out)
{
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; x += 8) {
            StoreHalf8(Tap6Row8(ref + y * stride + x, step), out + y * kPlane + x);
        }
    }
}

// Centre samples: the vertical filter over unrounded horizontal sums. Those reach 10710, so
// the second pass multiplies and adds pairs into 32 bits (madd) before rounding.
void BuildHalfJSse2(const uint8_t* ref, int stride, int w, int h, uint8_t* out)
{
    constexpr int kRows = kPlane + 5;
    alignas(16) int16_t mid[kRows * 16];
    for (int y = 0; y < h + 5; ++y) {
        for (int x = 0; x < w; x += 8) {
            _mm_store_si128(reinterpret_cast<__m128i*>(mid + y * 16 + x), Tap6Row8(ref + (y - 2) * stride + x, 1));
        }
    }
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i minusFive = _mm_set1_epi16(-5);
    const __m128i twenty = _mm_set1_epi16(20);
    const __m128i round = _mm_set1_epi32(512);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; x += 8) {
            auto row = [&](int k) { return _mm_load_si128(reinterpret_cast<const __m128i*>(mid + (y + k) * 16 + x)); };
            const __m128i m0 = row(0), m1 = row(1), m2 = row(2), m3 = row(3), m4 = row(4), m5 = row(5);
            __m128i half[2];
            for (int part = 0; part < 2; ++part) {
                auto pair = [part](__m128i a, __m128i b) {
                    return part == 0 ? _mm_unpacklo_epi16(a, b) : _mm_unpackhi_epi16(a, b);
                };
                const __m128i sum = _mm_add_epi32(
                    _mm_add_epi32(_mm_madd_epi16(pair(m0, m5), ones), _mm_madd_epi16(pair(m1, m4), minusFive)),
                    _mm_madd_epi16(pair(m2, m3), twenty));
                half[part] = _mm_srai_epi32(_mm_add_epi32(sum, round), 10);
            }
            const __m128i words = _mm_packs_epi32(half[0], half[1]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + y * kPlane + x), _mm_packus_epi16(words, words));
        }
    }
}

// The samples a phase's prediction reads: the prediction is the rounded average of `first`
// and `second`, or `first` alone.
enum LumaSource : uint8_t {
    kSrcNone,
    kSrcInteger,      // g: the integer samples
    kSrcIntegerRight, // g one sample right
    kSrcIntegerDown,  // g one row down
    kSrcHalfH,        // b: half right
    kSrcHalfHDown,    // s: half right, one row down
    kSrcHalfV,        // h: half down
    kSrcHalfVRight,   // h one sample right
    kSrcCentre,       // j
};

struct PhaseSources {
    LumaSource first, second;
};

// By phase fx + 4 * fy, as the C form's cases.
constexpr PhaseSources kPhaseSources[16] = {
    {kSrcInteger, kSrcNone},         {kSrcInteger, kSrcHalfH},    {kSrcHalfH, kSrcNone},
    {kSrcHalfH, kSrcIntegerRight},   {kSrcInteger, kSrcHalfV},    {kSrcHalfH, kSrcHalfV},
    {kSrcHalfH, kSrcCentre},         {kSrcHalfH, kSrcHalfVRight}, {kSrcHalfV, kSrcNone},
    {kSrcHalfV, kSrcCentre},         {kSrcCentre, kSrcNone},      {kSrcCentre, kSrcHalfVRight},
    {kSrcHalfV, kSrcIntegerDown},    {kSrcHalfV, kSrcHalfHDown},  {kSrcCentre, kSrcHalfHDown},
    {kSrcHalfVRight, kSrcHalfHDown},
};

} // namespace

void CheckerQuadrantsSse2(const uint8_t* src, const uint8_t* ref, int stride, int quad[4])
{
    const __m128i even = _mm_set1_epi16(0x00FF); // bytes 0, 2, 4, ...
    const __m128i odd = _mm_set1_epi16(static_cast<short>(0xFF00));
    // A row pair in one register: the even row's even columns and the odd row's odd columns
    // are exactly the pixels the checkerboard takes from both rows, so one SAD serves two rows.
    auto pair = [&](const uint8_t* p, int step) {
        return _mm_or_si128(_mm_and_si128(Load16(p), even), _mm_and_si128(Load16(p + step), odd));
    };
    __m128i half[2];
    for (int h = 0; h < 2; ++h) {
        __m128i sum = _mm_setzero_si128();
        for (int row = 8 * h; row < 8 * h + 8; row += 2) {
            sum = _mm_add_epi64(sum, _mm_sad_epu8(pair(src + row * 16, 16), pair(ref + row * stride, stride)));
        }
        half[h] = sum; // left quadrant in the low lane, right in the high
    }
    quad[0] = Low(half[0]);
    quad[1] = High(half[0]);
    quad[2] = Low(half[1]);
    quad[3] = High(half[1]);
}

int HalfSadSse2(const uint8_t* d, int w, int h, const uint8_t* a, const uint8_t* b, int stride)
{
    __m128i sum = _mm_setzero_si128();
    if (a == b) { // the half-pel positions: a row's average with itself is the row
        if (w == 16) {
            for (int y = 0; y < h; ++y) {
                sum = _mm_add_epi64(sum, _mm_sad_epu8(Load16(d + y * 16), Load16(a + y * stride)));
            }
            return (Low(sum) + High(sum)) >> 1;
        }
        int y = 0;
        for (; y + 2 <= h; y += 2) {
            sum = _mm_add_epi64(sum, _mm_sad_epu8(Load8Pair(d + y * 16, 16), Load8Pair(a + y * stride, stride)));
        }
        if (y < h) {
            sum = _mm_add_epi64(sum, _mm_sad_epu8(Load8(d + y * 16), Load8(a + y * stride)));
        }
        return (Low(sum) + High(sum)) >> 1;
    }
    if (w == 16) {
        for (int y = 0; y < h; ++y) {
            const __m128i avg = _mm_avg_epu8(Load16(a + y * stride), Load16(b + y * stride));
            sum = _mm_add_epi64(sum, _mm_sad_epu8(Load16(d + y * 16), avg));
        }
        return (Low(sum) + High(sum)) >> 1;
    }
    // Eight-wide blocks two rows a register.
    int y = 0;
    for (; y + 2 <= h; y += 2) {
        const __m128i avg = _mm_avg_epu8(Load8Pair(a + y * stride, stride), Load8Pair(b + y * stride, stride));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(Load8Pair(d + y * 16, 16), avg));
    }
    if (y < h) {
        const __m128i avg = _mm_avg_epu8(Load8(a + y * stride), Load8(b + y * stride));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(Load8(d + y * 16), avg));
    }
    return (Low(sum) + High(sum)) >> 1;
}

int DoubledDifferenceSse2(const uint8_t* src, const uint8_t* ref, int stride, int w, int h, uint8_t* d)
{
    // 2 s - r held to 0..255 is s plus what s exceeds r by, less what r exceeds s by (one of the
    // two is zero), each step saturating at the end it moves towards.
    auto doubled = [](__m128i s, __m128i r) {
        return _mm_subs_epu8(_mm_adds_epu8(s, _mm_subs_epu8(s, r)), _mm_subs_epu8(r, s));
    };
    __m128i sad = _mm_setzero_si128();
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + y * 16;
        const uint8_t* r = ref + y * stride;
        uint8_t* out = d + y * 16;
        if (w == 16) {
            const __m128i s16 = Load16(s);
            const __m128i r16 = Load16(r);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), doubled(s16, r16));
            sad = _mm_add_epi64(sad, _mm_sad_epu8(s16, r16));
        } else {
            const __m128i s8 = Load8(s);
            const __m128i r8 = Load8(r);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), doubled(s8, r8));
            sad = _mm_add_epi64(sad, _mm_sad_epu8(s8, r8));
        }
    }
    return Low(sad) + High(sad);
}

void InterpolateChromaSse2(const uint8_t* ref, int stride, int dx, int dy, int w, int h, uint8_t* dst, int dstStride)
{
    if (dx == 0 && dy == 0) {
        CopyBlockSse2(ref, stride, w, h, dst, dstStride);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i ka = _mm_set1_epi16(static_cast<short>((8 - dx) * (8 - dy)));
    const __m128i kb = _mm_set1_epi16(static_cast<short>(dx * (8 - dy)));
    const __m128i kc = _mm_set1_epi16(static_cast<short>((8 - dx) * dy));
    const __m128i kd = _mm_set1_epi16(static_cast<short>(dx * dy));
    const __m128i round = _mm_set1_epi16(32);
    auto row = [&](const uint8_t* p) { return _mm_unpacklo_epi8(Load8(p), zero); };
    __m128i a = row(ref);
    __m128i b = row(ref + 1);
    for (int y = 0; y < h; ++y) {
        const uint8_t* next = ref + (y + 1) * stride;
        const __m128i c = row(next);
        const __m128i d = row(next + 1);
        __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, ka), _mm_mullo_epi16(b, kb)),
                                  _mm_add_epi16(_mm_mullo_epi16(c, kc), _mm_mullo_epi16(d, kd)));
        v = _mm_srli_epi16(_mm_add_epi16(v, round), 6);
        const __m128i packed = _mm_packus_epi16(v, v);
        if (w == 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * dstStride), packed);
        } else {
            const int32_t four = Low(packed);
            std::memcpy(dst + y * dstStride, &four, 4);
        }
        a = c;
        b = d;
    }
}

// A row's samples p[x] and p[x + 1] side by side for x from 0 to 7 (the low eight bytes of each
// load).
__attribute__((target("avx2"), always_inline)) inline __m128i NeighbourPairs(const uint8_t* p)
{
    return _mm_unpacklo_epi8(Load8(p), Load8(p + 1));
}

// The weights are at most 64 apart from the copy (which is not filtered here) and at most 56
// each, so they fit in signed bytes, and a row's two products and both rows' sums stay within
// 255 x 64.
__attribute__((target("avx2"))) void InterpolateChromaAvx2(const uint8_t* ref, int stride, int dx, int dy, int w, int h,
                                                           uint8_t* dst, int dstStride)
{
    if (dx == 0 && dy == 0) {
        CopyBlockSse2(ref, stride, w, h, dst, dstStride);
        return;
    }
    auto weights = [](int left, int right) { return static_cast<short>(left | right << 8); };
    const short top = weights((8 - dx) * (8 - dy), dx * (8 - dy));
    const short bottom = weights((8 - dx) * dy, dx * dy);
    if (w == 8) {
        const __m256i wTop = _mm256_set1_epi16(top);
        const __m256i wBottom = _mm256_set1_epi16(bottom);
        const __m256i round = _mm256_set1_epi16(32);
        __m128i current = NeighbourPairs(ref);
        for (int y = 0; y < h; y += 2) { // h is even
            const __m128i next = NeighbourPairs(ref + (y + 1) * stride);
            const __m128i after = NeighbourPairs(ref + (y + 2) * stride);
            const __m256i upper = _mm256_inserti128_si256(_mm256_castsi128_si256(current), next, 1);
            const __m256i lower = _mm256_inserti128_si256(_mm256_castsi128_si256(next), after, 1);
            __m256i v = _mm256_add_epi16(_mm256_maddubs_epi16(upper, wTop), _mm256_maddubs_epi16(lower, wBottom));
            v = _mm256_srli_epi16(_mm256_add_epi16(v, round), 6);
            const __m256i packed = _mm256_packus_epi16(v, v);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * dstStride), _mm256_castsi256_si128(packed));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (y + 1) * dstStride),
                             _mm256_extracti128_si256(packed, 1));
            current = after;
        }
        return;
    }
    // 4 wide: two rows a register, four pairs each.
    const __m128i wTop = _mm_set1_epi16(top);
    const __m128i wBottom = _mm_set1_epi16(bottom);
    const __m128i round = _mm_set1_epi16(32);
    auto pairs4 = [](const uint8_t* p) {
        int32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + 1, 4);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b));
    };
    __m128i current = pairs4(ref);
    for (int y = 0; y < h; y += 2) {
        const __m128i next = pairs4(ref + (y + 1) * stride);
        const __m128i after = pairs4(ref + (y + 2) * stride);
        __m128i v = _mm_add_epi16(_mm_maddubs_epi16(_mm_unpacklo_epi64(current, next), wTop),
                                  _mm_maddubs_epi16(_mm_unpacklo_epi64(next, after), wBottom));
        v = _mm_srli_epi16(_mm_add_epi16(v, round), 6);
        const __m128i packed = _mm_packus_epi16(v, v);
        const int32_t first = _mm_cvtsi128_si32(packed);
        const int32_t second = _mm_cvtsi128_si32(_mm_srli_si128(packed, 4));
        std::memcpy(dst + y * dstStride, &first, 4);
        std::memcpy(dst + (y + 1) * dstStride, &second, 4);
        current = after;
    }
}

// Both components at once, a row of each a register: U in the low lane, V in the high one.
__attribute__((target("avx2"))) void InterpolateChromaPair8Avx2(const uint8_t* refU, const uint8_t* refV, int stride,
                                                                int dx, int dy, int h, uint8_t* dstU, uint8_t* dstV,
                                                                int dstStride)
{
    if (dx == 0 && dy == 0) { // two rows of each a step (heights are even)
        const ptrdiff_t s1 = stride, d1 = dstStride;
        for (int y = 0; y < h; y += 2, refU += 2 * s1, refV += 2 * s1, dstU += 2 * d1, dstV += 2 * d1) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dstU), Load8(refU));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dstU + d1), Load8(refU + s1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dstV), Load8(refV));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dstV + d1), Load8(refV + s1));
        }
        return;
    }
    auto weights = [](int left, int right) { return static_cast<short>(left | right << 8); };
    const __m256i wTop = _mm256_set1_epi16(weights((8 - dx) * (8 - dy), dx * (8 - dy)));
    const __m256i wBottom = _mm256_set1_epi16(weights((8 - dx) * dy, dx * dy));
    const __m256i round = _mm256_set1_epi16(32);
    auto rows = [&](int y) __attribute__((target("avx2")))
    {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(NeighbourPairs(refU + y * stride)),
                                       NeighbourPairs(refV + y * stride), 1);
    };
    __m256i current = rows(0);
    for (int y = 0; y < h; ++y) {
        const __m256i next = rows(y + 1);
        __m256i v = _mm256_add_epi16(_mm256_maddubs_epi16(current, wTop), _mm256_maddubs_epi16(next, wBottom));
        v = _mm256_srli_epi16(_mm256_add_epi16(v, round), 6);
        const __m256i packed = _mm256_packus_epi16(v, v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dstU + y * dstStride), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dstV + y * dstStride), _mm256_extracti128_si256(packed, 1));
        current = next;
    }
}

namespace {

// The column right of a block's half-down samples, for the phases that read one sample right.
inline void HalfDownRightColumn(const uint8_t* ref, int stride, int w, int h, uint8_t* out)
{
    for (int y = 0; y < h; ++y) {
        out[y * kPlane + w] = Clip255((Tap6(ref + y * stride + w, stride) + 16) >> 5);
    }
}

void BuildHalfRightSse2(const uint8_t* ref, int stride, int w, int h, uint8_t* out)
{
    BuildHalfSse2(ref, stride, 1, w, h, out);
}

void BuildHalfDownSse2(const uint8_t* ref, int stride, int w, int h, uint8_t* out, bool right)
{
    BuildHalfSse2(ref, stride, stride, w, h, out);
    if (right) {
        HalfDownRightColumn(ref, stride, w, h, out);
    }
}

// The phases' common part: the half-sample planes a phase reads (built by `buildH`: half right,
// h rows of w, one more for a phase that reads a row down; `buildV`: half down, w columns and
// the one right of them for a phase that reads it; `buildJ`: the centre), then the average of its
// two sources row by row.
template <typename BuildH, typename BuildV, typename BuildJ>
inline __attribute__((always_inline)) void InterpolateLumaWith(const uint8_t* ref, int stride, int fx, int fy, int w,
                                                               int h, uint8_t* dst, int dstStride, BuildH buildH,
                                                               BuildV buildV, BuildJ buildJ)
{
    if (fx == 0 && fy == 0) {
        CopyBlockSse2(ref, stride, w, h, dst, dstStride);
        return;
    }
    const PhaseSources sources = kPhaseSources[fx + 4 * fy];
    auto uses = [&](LumaSource a, LumaSource b) {
        return sources.first == a || sources.second == a || sources.first == b || sources.second == b;
    };
    alignas(16) HalfPlanes planes;
    if (uses(kSrcHalfH, kSrcHalfHDown)) {
        buildH(ref, stride, w, uses(kSrcHalfHDown, kSrcHalfHDown) ? h + 1 : h, planes.hh);
    }
    if (uses(kSrcHalfV, kSrcHalfVRight)) {
        buildV(ref, stride, w, h, planes.vv, uses(kSrcHalfVRight, kSrcHalfVRight));
    }
    if (uses(kSrcCentre, kSrcCentre)) {
        buildJ(ref, stride, w, h, planes.jj);
    }
    // Each source as its first row and the step between rows, found once per block.
    struct Rows {
        const uint8_t* first;
        int step;
    };
    auto rowsOf = [&](LumaSource src) -> Rows {
        switch (src) {
        case kSrcInteger: return {ref, stride};
        case kSrcIntegerRight: return {ref + 1, stride};
        case kSrcIntegerDown: return {ref + stride, stride};
        case kSrcHalfH: return {planes.hh, kPlane};
        case kSrcHalfHDown: return {planes.hh + kPlane, kPlane};
        case kSrcHalfV: return {planes.vv, kPlane};
        case kSrcHalfVRight: return {planes.vv + 1, kPlane};
        case kSrcCentre: return {planes.jj, kPlane};
        case kSrcNone: break;
        }
        return {nullptr, 0};
    };
    const Rows first = rowsOf(sources.first);
    const Rows second = sources.second == kSrcNone ? first : rowsOf(sources.second);
    for (int y = 0; y < h; ++y) {
        const uint8_t* a = first.first + y * first.step;
        const uint8_t* b = second.first + y * second.step;
        uint8_t* out = dst + y * dstStride;
        // The average of a row with itself is the row: one path for both kinds of phase.
        if (w == 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_avg_epu8(Load16(a), Load16(b)));
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_avg_epu8(Load8(a), Load8(b)));
        }
    }
}

// Sixteen samples p[0..15] at step `step` apart per tap, widened: the six taps around each.
__attribute__((target("avx2"), always_inline)) inline __m256i Tap6Row16(const uint8_t* p, int step)
{
    auto at = [ p, step ](int k) __attribute__((target("avx2")))
    {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * step)));
    };
    const __m256i outer = _mm256_add_epi16(at(-2), at(3));
    const __m256i middle = _mm256_add_epi16(at(-1), at(2));
    const __m256i inner = _mm256_add_epi16(at(0), at(1));
    return _mm256_add_epi16(_mm256_sub_epi16(outer, _mm256_add_epi16(_mm256_slli_epi16(middle, 2), middle)),
                            _mm256_add_epi16(_mm256_slli_epi16(inner, 4), _mm256_slli_epi16(inner, 2)));
}

// Sixteen 16-bit lanes packed with unsigned saturation into sixteen bytes, in order.
__attribute__((target("avx2"), always_inline)) inline __m128i PackBytes16(__m256i v)
{
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), _MM_SHUFFLE(3, 1, 2, 0)));
}

// The six-tap filter down six rows of the first pass's 16-bit sums, rounded and scaled back to 16-bit
// samples ((sum + 512) >> 10). Unpacking and packing within lanes undo each other: the samples stay
// in order.
__attribute__((target("avx2"), always_inline)) inline __m256i Tap6Columns(__m256i m0, __m256i m1, __m256i m2,
                                                                          __m256i m3, __m256i m4, __m256i m5)
{
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i minusFive = _mm256_set1_epi16(-5);
    const __m256i twenty = _mm256_set1_epi16(20);
    const __m256i round = _mm256_set1_epi32(512);
    const __m256i low = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(m0, m5), ones),
                                                          _mm256_madd_epi16(_mm256_unpacklo_epi16(m1, m4), minusFive)),
                                         _mm256_madd_epi16(_mm256_unpacklo_epi16(m2, m3), twenty));
    const __m256i high = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(m0, m5), ones),
                                                           _mm256_madd_epi16(_mm256_unpackhi_epi16(m1, m4), minusFive)),
                                          _mm256_madd_epi16(_mm256_unpackhi_epi16(m2, m3), twenty));
    const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(low, round), 10),
                                             _mm256_srai_epi32(_mm256_add_epi32(high, round), 10));
    return words;
}

// BuildHalfSse2 for blocks 16 wide, a row of sixteen at once.
__attribute__((target("avx2"))) void BuildHalf16Avx2(const uint8_t* ref, int stride, int step, int w, int h,
                                                     uint8_t* out, int outStride = kPlane)
{
    (void)w;
    const __m256i round = _mm256_set1_epi16(16);
    for (int y = 0; y < h; ++y) {
        const __m256i v = _mm256_srai_epi16(_mm256_add_epi16(Tap6Row16(ref + y * stride, step), round), 5);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * outStride), PackBytes16(v));
    }
}

// BuildHalfJSse2 for blocks 16 wide: the intermediates a row of sixteen at once, the vertical
// pass on pairs multiplied and added into 32 bits.
__attribute__((target("avx2"))) void BuildHalfJ16IntoAvx2(const uint8_t* ref, int stride, int h, uint8_t* out,
                                                          int outStride)
{
    constexpr int kRows = kPlane + 5;
    __m256i mid[kRows];
    for (int y = 0; y < h + 5; ++y) {
        mid[y] = Tap6Row16(ref + (y - 2) * stride, 1);
    }
    for (int y = 0; y < h; ++y) {
        const __m256i m0 = mid[y], m1 = mid[y + 1], m2 = mid[y + 2], m3 = mid[y + 3], m4 = mid[y + 4], m5 = mid[y + 5];
        const __m256i words = Tap6Columns(m0, m1, m2, m3, m4, m5);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * outStride), PackBytes16(words));
    }
}

__attribute__((target("avx2"))) void BuildHalfJ16Avx2(const uint8_t* ref, int stride, int w, int h, uint8_t* out)
{
    (void)w;
    BuildHalfJ16IntoAvx2(ref, stride, h, out, kPlane);
}

__attribute__((target("avx2"))) void BuildHalfRight16Avx2(const uint8_t* ref, int stride, int w, int h, uint8_t* out)
{
    BuildHalf16Avx2(ref, stride, 1, w, h, out);
}

__attribute__((target("avx2"))) void BuildHalfDown16Avx2(const uint8_t* ref, int stride, int w, int h, uint8_t* out,
                                                         bool right)
{
    BuildHalf16Avx2(ref, stride, stride, w, h, out);
    if (right) {
        HalfDownRightColumn(ref, stride, w, h, out);
    }
}

// Blocks 8 wide: sixteen half-down samples a row cover the column right of the block as well.
__attribute__((target("avx2"))) void BuildHalfDown8Avx2(const uint8_t* ref, int stride, int w, int h, uint8_t* out,
                                                        bool)
{
    BuildHalf16Avx2(ref, stride, stride, w, h, out);
}

// Eight samples p[0..7] of rows y (low lane) and y + 1 (high lane), widened: the six horizontal
// taps around each, from one 16-byte load per row and byte alignments of its two halves.
__attribute__((target("avx2"), always_inline)) inline __m256i Tap6RowPair8(const uint8_t* p, int stride)
{
    const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p - 2)), Load16(p + stride - 2), 1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_unpacklo_epi8(bytes, zero); // p[-2..5]
    const __m256i hi = _mm256_unpackhi_epi8(bytes, zero); // p[6..13]
    const __m256i outer = _mm256_add_epi16(lo, _mm256_alignr_epi8(hi, lo, 10));
    const __m256i middle = _mm256_add_epi16(_mm256_alignr_epi8(hi, lo, 2), _mm256_alignr_epi8(hi, lo, 8));
    const __m256i inner = _mm256_add_epi16(_mm256_alignr_epi8(hi, lo, 4), _mm256_alignr_epi8(hi, lo, 6));
    return _mm256_add_epi16(_mm256_sub_epi16(outer, _mm256_add_epi16(_mm256_slli_epi16(middle, 2), middle)),
                            _mm256_add_epi16(_mm256_slli_epi16(inner, 4), _mm256_slli_epi16(inner, 2)));
}

// Stores the low eight bytes of each lane: rows y and y + 1 of a plane.
__attribute__((target("avx2"), always_inline)) inline void StoreRowPair8(__m256i v, uint8_t* out)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(v));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + kPlane), _mm256_extracti128_si256(v, 1));
}

// BuildHalfSse2 along the rows for blocks 8 wide, two rows at once.
__attribute__((target("avx2"))) void BuildHalfRight8Avx2(const uint8_t* ref, int stride, int w, int h, uint8_t* out)
{
    (void)w;
    const __m256i round = _mm256_set1_epi16(16);
    int y = 0;
    for (; y + 1 < h; y += 2) {
        const __m256i v = _mm256_srai_epi16(_mm256_add_epi16(Tap6RowPair8(ref + y * stride, stride), round), 5);
        StoreRowPair8(_mm256_packus_epi16(v, v), out + y * kPlane);
    }
    if (y < h) {
        StoreHalf8(Tap6Row8(ref + y * stride, 1), out + y * kPlane);
    }
}

// BuildHalfJSse2 for blocks 8 wide: the horizontal sums of two rows a register, the vertical
// pass on two output rows at once from register pairs of consecutive rows.
__attribute__((target("avx2"))) void BuildHalfJ8Avx2(const uint8_t* ref, int stride, int w, int h, uint8_t* out)
{
    (void)w;
    constexpr int kMaxPairs = (kPlane + 5 + 1) / 2;
    // even[i]: sum rows 2i and 2i + 1 (rows from two above the block); odd[i]: rows 2i + 1 and
    // 2i + 2. A last row without a partner is alone in the low lane.
    __m256i even[kMaxPairs], odd[kMaxPairs];
    const int rows = h + 5;
    const int pairs = (rows + 1) / 2;
    for (int i = 0; i < pairs; ++i) {
        const uint8_t* p = ref + (2 * i - 2) * stride;
        even[i] = 2 * i + 1 < rows ? Tap6RowPair8(p, stride) : _mm256_castsi128_si256(Tap6Row8(p, 1));
    }
    for (int i = 0; i + 1 < pairs; ++i) {
        odd[i] = _mm256_permute2x128_si256(even[i], even[i + 1], 0x21);
    }
    for (int y = 0; y < h; y += 2) { // h is even
        const int i = y / 2;
        const __m256i m0 = even[i], m1 = odd[i], m2 = even[i + 1], m3 = odd[i + 1], m4 = even[i + 2], m5 = odd[i + 2];
        const __m256i words = Tap6Columns(m0, m1, m2, m3, m4, m5);
        StoreRowPair8(_mm256_packus_epi16(words, words), out + y * kPlane);
    }
}

} // namespace

void InterpolateLumaSse2(const uint8_t* ref, int stride, int fx, int fy, int w, int h, uint8_t* dst, int dstStride)
{
    InterpolateLumaWith(ref, stride, fx, fy, w, h, dst, dstStride, BuildHalfRightSse2, BuildHalfDownSse2,
                        BuildHalfJSse2);
}

// The 16-wide blocks' planes a row at a time; 8-wide blocks' two rows at a time (the half-down
// plane a row of sixteen at a time, which includes the column right of the block).
__attribute__((target("avx2"))) void InterpolateLumaAvx2(const uint8_t* ref, int stride, int fx, int fy, int w, int h,
                                                         uint8_t* dst, int dstStride)
{
    if (w == 16) {
        if ((fx | fy) == 0) { // whole samples: four rows a step (heights are 8 or 16), no width test a row
            const ptrdiff_t s1 = stride, d1 = dstStride;
            for (int y = 0; y < h; y += 4, ref += 4 * s1, dst += 4 * d1) {
                for (int k = 0; k < 4; ++k) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k * d1), Load16(ref + k * s1));
                }
            }
            return;
        }
        // The half-sample phases take one plane as it is: it is built straight into the block.
        if (fy == 0 && fx == 2) {
            BuildHalf16Avx2(ref, stride, 1, w, h, dst, dstStride);
            return;
        }
        if (fx == 0 && fy == 2) {
            BuildHalf16Avx2(ref, stride, stride, w, h, dst, dstStride);
            return;
        }
        if (fx == 2 && fy == 2) {
            BuildHalfJ16IntoAvx2(ref, stride, h, dst, dstStride);
            return;
        }
        InterpolateLumaWith(ref, stride, fx, fy, w, h, dst, dstStride, BuildHalfRight16Avx2, BuildHalfDown16Avx2,
                            BuildHalfJ16Avx2);
    } else {
        InterpolateLumaWith(ref, stride, fx, fy, w, h, dst, dstStride, BuildHalfRight8Avx2, BuildHalfDown8Avx2,
                            BuildHalfJ8Avx2);
    }
}

namespace {

// Bit length of each lane (0 for 0), for lanes 0 .. 2^24 - 1: the exponent of the lane
// converted to float, which is exact in that range.
inline __m128i BitLengthEpi32(__m128i v)
{
    const __m128i exponent = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(v)), 23);
    return _mm_and_si128(_mm_sub_epi32(exponent, _mm_set1_epi32(126)), _mm_cmpgt_epi32(v, _mm_setzero_si128()));
}

inline __m128i AbsEpi32(__m128i v)
{
    const __m128i sign = _mm_srai_epi32(v, 31);
    return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
}

} // namespace

// Costs four visits at a time into a table, then takes the first lowest: the same choice as
// the C form's running minimum, without its unpredictable branches. The vector cost is
// lambda x (2 bl(dx) + 1 + 2 bl(dy) + 1 - 2) = 2 lambda x (bl(dx) + bl(dy)); both factors
// fit in 16 bits, so one multiply-add of the low halves forms it.
int CheapestVisitSse2(const VisitTable& t, int count, int quadMask, int px, int py, int lambda, int* cost)
{
    __m128i select[4];
    for (int q = 0; q < 4; ++q) {
        select[q] = _mm_set1_epi32(-((quadMask >> q) & 1));
    }
    const __m128i predX = _mm_set1_epi32(px);
    const __m128i predY = _mm_set1_epi32(py);
    const __m128i lambda2 = _mm_set1_epi32(2 * lambda);
    alignas(16) int32_t totals[kMaxVisits];
    for (int i = 0; i < count; i += 4) {
        auto load = [i](const int32_t* a) { return _mm_load_si128(reinterpret_cast<const __m128i*>(a + i)); };
        __m128i sad = _mm_and_si128(load(t.quad[0]), select[0]);
        for (int q = 1; q < 4; ++q) {
            sad = _mm_add_epi32(sad, _mm_and_si128(load(t.quad[q]), select[q]));
        }
        const __m128i dx = _mm_sub_epi32(_mm_slli_epi32(load(t.x), 2), predX);
        const __m128i dy = _mm_sub_epi32(_mm_slli_epi32(load(t.y), 2), predY);
        const __m128i bits = _mm_add_epi32(BitLengthEpi32(AbsEpi32(dx)), BitLengthEpi32(AbsEpi32(dy)));
        _mm_store_si128(reinterpret_cast<__m128i*>(totals + i), _mm_add_epi32(sad, _mm_madd_epi16(bits, lambda2)));
    }
    int best = INT_MAX;
    int index = -1;
    for (int i = 0; i < count; ++i) {
        if (totals[i] < best) {
            best = totals[i];
            index = i;
        }
    }
    *cost = best;
    return index;
}

int ActivitySse2(const uint8_t* src)
{
    const __m128i zero = _mm_setzero_si128();
    int activity = 0;
    for (int half = 0; half < 2; ++half) {
        const uint8_t* p = src + half * 8 * 16;
        __m128i sum = zero;
        for (int y = 0; y < 8; ++y) {
            sum = _mm_add_epi64(sum, _mm_sad_epu8(Load16(p + y * 16), zero));
        }
        const int left = (Low(sum) + 32) >> 6;
        const int right = (High(sum) + 32) >> 6;
        const __m128i mean =
            _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(left)), _mm_set1_epi8(static_cast<char>(right)));
        __m128i dev = zero;
        for (int y = 0; y < 8; ++y) {
            dev = _mm_add_epi64(dev, _mm_sad_epu8(Load16(p + y * 16), mean));
        }
        activity += Low(dev) + High(dev);
    }
    return activity;
}

#endif // __SSE2__

} // namespace h264enc
