// Layout-only plane operations: oriented block copies (flips and transposes) and splitting of
// interleaved chroma pairs. Vector code uses SSE2, which every x86-64 CPU has; the plain loops
// define the result and serve other CPUs and the switched-off path.
#include <cstring>

#include "native/codecs/imgconv/imgconv_simd.h"

#if defined(__SSE2__)
#include <immintrin.h>
#define LUVO_HAVE_SSE2 1
#else
#define LUVO_HAVE_SSE2 0
#endif

namespace {

void CopyScalar(const uint8_t* src, intptr_t srcPitch, uint8_t* dst, intptr_t along, intptr_t down, int32_t w,
                int32_t h)
{
    for (int32_t j = 0; j < h; ++j) {
        const uint8_t* s = src + j * srcPitch;
        uint8_t* d = dst + j * down;
        for (int32_t i = 0; i < w; ++i)
            d[i * along] = s[i];
    }
}

#if LUVO_HAVE_SSE2

inline __m128i Reverse16(__m128i v)
{
    // Bytes 15..0: swap bytes within words, then words within the register.
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
}

// Transposes a 16 x 16 byte block: out[i] holds column i of the sixteen rows.
inline void Transpose16(const __m128i in[16], __m128i out[16])
{
    __m128i a[16], b[16];
    for (int i = 0; i < 8; ++i) {
        a[2 * i] = _mm_unpacklo_epi8(in[2 * i], in[2 * i + 1]);
        a[2 * i + 1] = _mm_unpackhi_epi8(in[2 * i], in[2 * i + 1]);
    }
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 2; ++k) {
            b[4 * i + k] = _mm_unpacklo_epi16(a[4 * i + k], a[4 * i + 2 + k]);
            b[4 * i + 2 + k] = _mm_unpackhi_epi16(a[4 * i + k], a[4 * i + 2 + k]);
        }
    }
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 4; ++k) {
            a[8 * i + k] = _mm_unpacklo_epi32(b[8 * i + k], b[8 * i + 4 + k]);
            a[8 * i + 4 + k] = _mm_unpackhi_epi32(b[8 * i + k], b[8 * i + 4 + k]);
        }
    }
    for (int k = 0; k < 8; ++k) {
        b[k] = _mm_unpacklo_epi64(a[k], a[8 + k]);
        b[8 + k] = _mm_unpackhi_epi64(a[k], a[8 + k]);
    }
    // After the four stages register r holds columns in the order 0, 8, 4, 12, 2, 10, ... of
    // bit-reversed indices; put them back in column order.
    static constexpr int kOrder[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int k = 0; k < 16; ++k)
        out[kOrder[k]] = b[k];
}

void CopyTransposed(const uint8_t* src, intptr_t srcPitch, uint8_t* dst, intptr_t along, intptr_t down, int32_t w,
                    int32_t h)
{
    const int32_t w16 = w & ~15, h16 = h & ~15;
    for (int32_t j = 0; j < h16; j += 16) {
        for (int32_t i = 0; i < w16; i += 16) {
            __m128i in[16], out[16];
            for (int r = 0; r < 16; ++r)
                in[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (j + r) * srcPitch + i));
            Transpose16(in, out);
            for (int c = 0; c < 16; ++c) {
                uint8_t* d = dst + (i + c) * along;
                if (down == 1) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j), out[c]);
                } else {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d - j - 15), Reverse16(out[c]));
                }
            }
        }
        if (w16 < w)
            CopyScalar(src + j * srcPitch + w16, srcPitch, dst + j * down + w16 * along, along, down, w - w16, 16);
    }
    if (h16 < h)
        CopyScalar(src + h16 * srcPitch, srcPitch, dst + h16 * down, along, down, w, h - h16);
}

__attribute__((target("avx2"))) void CopyReversedRows(const uint8_t* src, intptr_t srcPitch, uint8_t* dst,
                                                      intptr_t down, int32_t w, int32_t h)
{
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11,
                                             10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (int32_t j = 0; j < h; ++j) {
        const uint8_t* s = src + j * srcPitch;
        uint8_t* d = dst + j * down;
        int32_t i = 0;
        for (; i + 32 <= w; i += 32) {
            const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), reverse);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d - i - 31), _mm256_permute2x128_si256(v, v, 1));
        }
        for (; i + 16 <= w; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d - i - 15), Reverse16(v));
        }
        for (; i < w; ++i)
            d[-i] = s[i];
    }
}

#endif // LUVO_HAVE_SSE2

} // namespace

void ImgConvCopyPlaneOriented(const uint8_t* src, intptr_t srcPitch, uint8_t* dst, intptr_t along, intptr_t down,
                              int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0)
        return;
    if (along == 1) {
        for (int32_t j = 0; j < h; ++j)
            std::memcpy(dst + j * down, src + j * srcPitch, static_cast<size_t>(w));
        return;
    }
#if LUVO_HAVE_SSE2
    if (ImgConvSimdEnabled()) {
        if (along == -1 && ImgConvSimdAvx2())
            return CopyReversedRows(src, srcPitch, dst, down, w, h);
        if (down == 1 || down == -1)
            return CopyTransposed(src, srcPitch, dst, along, down, w, h);
    }
#endif
    CopyScalar(src, srcPitch, dst, along, down, w, h);
}

void ImgConvSplitPairs(const uint8_t* src, uint8_t* first, uint8_t* second, int32_t count)
{
    int32_t i = 0;
#if LUVO_HAVE_SSE2
    if (ImgConvSimdEnabled()) {
        const __m128i mask = _mm_set1_epi16(0xff);
        for (; i + 16 <= count; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(first + i),
                             _mm_packus_epi16(_mm_and_si128(a, mask), _mm_and_si128(b, mask)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(second + i),
                             _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
        }
    }
#endif
    for (; i < count; ++i) {
        first[i] = src[2 * i];
        second[i] = src[2 * i + 1];
    }
}

void ImgConvCopyPairsOriented(const uint8_t* src, intptr_t srcPitch, uint8_t* first, intptr_t along1, intptr_t down1,
                              uint8_t* second, intptr_t along2, intptr_t down2, int32_t w, int32_t h)
{
    // Split sixteen rows at a time into blocks on the stack, then place each block.
    uint8_t a[16 * 64], b[16 * 64];
    for (int32_t j = 0; j < h; j += 16) {
        const int32_t rows = h - j < 16 ? h - j : 16;
        for (int32_t i = 0; i < w; i += 64) {
            const int32_t cols = w - i < 64 ? w - i : 64;
            for (int32_t r = 0; r < rows; ++r)
                ImgConvSplitPairs(src + (j + r) * srcPitch + 2 * i, a + 64 * r, b + 64 * r, cols);
            ImgConvCopyPlaneOriented(a, 64, first + j * down1 + i * along1, along1, down1, cols, rows);
            ImgConvCopyPlaneOriented(b, 64, second + j * down2 + i * along2, along2, down2, cols, rows);
        }
    }
}
