#include "native/codecs/h264enc/block_kernels.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace h264enc {

int Sad4x4C(const uint8_t* a, int aStride, const uint8_t* b, int bStride)
{
    int sad = 0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int d = a[y * aStride + x] - b[y * bStride + x];
            sad += d < 0 ? -d : d;
        }
    }
    return sad;
}

int SadSum4x4C(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int* sum)
{
    int sad = 0;
    int total = 0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int d = a[y * aStride + x] - b[y * bStride + x];
            sad += d < 0 ? -d : d;
            total += d;
        }
    }
    *sum = total;
    return sad;
}

#ifdef __SSE2__

namespace {

// The four 4-byte rows of a block side by side. A block whose rows touch (the intra search's
// predictions) is one load: it was just written byte by byte, and one wide load waits for
// those stores once instead of four times.
__m128i LoadBlock4x4(const uint8_t* p, int stride)
{
    if (stride == 4) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    uint32_t rows[4];
    for (int y = 0; y < 4; ++y) {
        std::memcpy(&rows[y], p + y * stride, 4);
    }
    return _mm_set_epi32(static_cast<int>(rows[3]), static_cast<int>(rows[2]), static_cast<int>(rows[1]),
                         static_cast<int>(rows[0]));
}

int AddHalves(__m128i sad)
{
    return _mm_cvtsi128_si32(sad) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sad, sad));
}

}  // namespace

int Sad4x4Sse2(const uint8_t* a, int aStride, const uint8_t* b, int bStride)
{
    return AddHalves(_mm_sad_epu8(LoadBlock4x4(a, aStride), LoadBlock4x4(b, bStride)));
}

int SadSum4x4Sse2(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int* sum)
{
    const __m128i va = LoadBlock4x4(a, aStride);
    const __m128i vb = LoadBlock4x4(b, bStride);
    // The sum of a - b is the sum of a minus the sum of b; each comes from a SAD against zero.
    const __m128i zero = _mm_setzero_si128();
    *sum = AddHalves(_mm_sad_epu8(va, zero)) - AddHalves(_mm_sad_epu8(vb, zero));
    return AddHalves(_mm_sad_epu8(va, vb));
}

#endif  // __SSE2__

}  // namespace h264enc
