#include "native/codecs/h264enc/inter_kernels.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace h264enc {

namespace {

int Abs(int v)
{
    return v < 0 ? -v : v;
}

uint8_t Clip(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void CopyBlock(const uint8_t* ref, int stride, int w, int h, uint8_t* dst, int dstStride)
{
    for (int y = 0; y < h; ++y) {
        std::memcpy(dst + y * dstStride, ref + y * stride, w);
    }
}

}  // namespace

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

int DoubledDifferenceC(const uint8_t* src, const uint8_t* ref, int stride, int w, int h, uint8_t* d)
{
    int sad = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int s = src[y * 16 + x];
            const int r = ref[y * stride + x];
            d[y * 16 + x] = Clip(2 * s - r);
            sad += Abs(s - r);
        }
    }
    return sad;
}

void InterpolateChromaC(const uint8_t* ref, int stride, int dx, int dy, int w, int h, uint8_t* dst,
                        int dstStride)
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

inline int Low(__m128i v)
{
    return _mm_cvtsi128_si32(v);
}

inline int High(__m128i v)
{
    return _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
}

}  // namespace

void CheckerQuadrantsSse2(const uint8_t* src, const uint8_t* ref, int stride, int quad[4])
{
    const __m128i even = _mm_set1_epi16(0x00FF);  // bytes 0, 2, 4, ...
    const __m128i odd = _mm_set1_epi16(static_cast<short>(0xFF00));
    __m128i top = _mm_setzero_si128();
    __m128i bottom = _mm_setzero_si128();
    for (int row = 0; row < 16; ++row) {
        const __m128i mask = (row & 1) ? odd : even;
        const __m128i a = _mm_and_si128(Load16(src + row * 16), mask);
        const __m128i b = _mm_and_si128(Load16(ref + row * stride), mask);
        const __m128i sad = _mm_sad_epu8(a, b);  // left half in the low lane, right in the high
        if (row < 8) {
            top = _mm_add_epi64(top, sad);
        } else {
            bottom = _mm_add_epi64(bottom, sad);
        }
    }
    quad[0] = Low(top);
    quad[1] = High(top);
    quad[2] = Low(bottom);
    quad[3] = High(bottom);
}

int HalfSadSse2(const uint8_t* d, int w, int h, const uint8_t* a, const uint8_t* b, int stride)
{
    __m128i sum = _mm_setzero_si128();
    if (w == 16) {
        for (int y = 0; y < h; ++y) {
            const __m128i avg = _mm_avg_epu8(Load16(a + y * stride), Load16(b + y * stride));
            sum = _mm_add_epi64(sum, _mm_sad_epu8(Load16(d + y * 16), avg));
        }
        return (Low(sum) + High(sum)) >> 1;
    }
    for (int y = 0; y < h; ++y) {
        const __m128i avg = _mm_avg_epu8(Load8(a + y * stride), Load8(b + y * stride));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(Load8(d + y * 16), avg));
    }
    return Low(sum) >> 1;
}

int DoubledDifferenceSse2(const uint8_t* src, const uint8_t* ref, int stride, int w, int h, uint8_t* d)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sad = zero;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; x += 8) {
            const __m128i s8 = Load8(src + y * 16 + x);
            const __m128i r8 = Load8(ref + y * stride + x);
            const __m128i s16 = _mm_unpacklo_epi8(s8, zero);
            const __m128i r16 = _mm_unpacklo_epi8(r8, zero);
            const __m128i v = _mm_sub_epi16(_mm_add_epi16(s16, s16), r16);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + y * 16 + x), _mm_packus_epi16(v, v));
            sad = _mm_add_epi64(sad, _mm_sad_epu8(s8, r8));
        }
    }
    return Low(sad);
}

void InterpolateChromaSse2(const uint8_t* ref, int stride, int dx, int dy, int w, int h, uint8_t* dst,
                           int dstStride)
{
    if (dx == 0 && dy == 0) {
        CopyBlock(ref, stride, w, h, dst, dstStride);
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
        const __m128i mean = _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(left)),
                                                _mm_set1_epi8(static_cast<char>(right)));
        __m128i dev = zero;
        for (int y = 0; y < 8; ++y) {
            dev = _mm_add_epi64(dev, _mm_sad_epu8(Load16(p + y * 16), mean));
        }
        activity += Low(dev) + High(dev);
    }
    return activity;
}

#endif  // __SSE2__

}  // namespace h264enc
