// AVX2 versions of the hot kernels, chosen at run time. Table lookups are replaced only where
// the arithmetic gives the same bytes: a Y entry is exactly luma times the entry of 1, and the
// clip bytes are clamp(k - 512) wherever the context's indices can reach (clipSafe).
#include "native/codecs/imgconv/imgconv_simd.h"

#include <immintrin.h>

#include <atomic>
#include <cstring>

#include "native/codecs/imgconv/imgconv_kernel_util.h"

namespace {

bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

std::atomic<bool> gEnabled{CpuHasAvx2()};

#define LUVO_AVX2 __attribute__((target("avx2")))

LUVO_AVX2 inline __m256i Clamp8(__m256i index) {
  const __m256i v = _mm256_sub_epi32(index, _mm256_set1_epi32(kTable32ClipBias));
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// Eight 32-bit pixels from table entries, as ImgConvRgb32Pixel computes them.
LUVO_AVX2 inline __m256i PackRgb32(__m256i ue, __m256i ve, __m256i ye, bool redLow) {
  const __m256i blue = Clamp8(_mm256_srli_epi32(_mm256_add_epi32(ue, ye), 20));
  const __m256i red = Clamp8(_mm256_srli_epi32(_mm256_add_epi32(ve, ye), 20));
  const __m256i green =
      Clamp8(_mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(_mm256_add_epi32(ue, ve), 16), ye), 20));
  const __m256i low = redLow ? red : blue;
  const __m256i high = redLow ? blue : red;
  return _mm256_or_si256(_mm256_or_si256(low, _mm256_slli_epi32(green, 8)), _mm256_slli_epi32(high, 16));
}

LUVO_AVX2 inline __m256i LoadLuma8(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Four chroma bytes to their table entries, each repeated for two pixels.
LUVO_AVX2 inline __m256i ChromaEntries4(const uint8_t* p, const uint32_t* table) {
  int32_t bytes;
  std::memcpy(&bytes, p, 4);
  const __m128i index = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes));
  const __m128i entries = _mm_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
  return _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(entries), _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
}

LUVO_AVX2 void RowsToRgb32(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint32_t* d0,
                           uint32_t* d1, int32_t count, const ImgConvContext& ctx, bool redLow) {
  const auto* words = reinterpret_cast<const uint32_t*>(ctx.table);
  const uint32_t* ut = words + ctx.tableUWord;
  const uint32_t* vt = words + ctx.tableVWord;
  const __m256i gain = _mm256_set1_epi32(static_cast<int>(words[ctx.tableYWord + 1]));
  for (int32_t i = 0; i < count; i += 8) {
    const __m256i ue = ChromaEntries4(u + i / 2, ut);
    const __m256i ve = ChromaEntries4(v + i / 2, vt);
    const __m256i ye0 = _mm256_mullo_epi32(LoadLuma8(y0 + i), gain);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d0 + i), PackRgb32(ue, ve, ye0, redLow));
    if (y1) {
      const __m256i ye1 = _mm256_mullo_epi32(LoadLuma8(y1 + i), gain);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d1 + i), PackRgb32(ue, ve, ye1, redLow));
    }
  }
}

// Horizontal bilinear step on eight columns: bytes k and k + 1 of `row` (read as one 32-bit
// gather at k, so k + 3 must lie inside the row).
LUVO_AVX2 inline __m256i Horizontal(const uint8_t* row, __m256i k, __m256i f) {
  const __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), k, 1);
  const __m256i mask = _mm256_set1_epi32(0xff);
  const __m256i p0 = _mm256_and_si256(w, mask);
  const __m256i p1 = _mm256_and_si256(_mm256_srli_epi32(w, 8), mask);
  return _mm256_srai_epi32(_mm256_add_epi32(_mm256_slli_epi32(p0, 16), _mm256_mullo_epi32(f, _mm256_sub_epi32(p1, p0))),
                           16);
}

LUVO_AVX2 int32_t BilinearRow(const ImgConvContext& ctx, const uint8_t* r0, const uint8_t* r1, int32_t fy,
                              const uint8_t* ur, const uint8_t* vr, uint32_t* d, int32_t x0, int32_t x1,
                              bool redLow) {
  const auto* words = reinterpret_cast<const uint32_t*>(ctx.table);
  const int* ut = reinterpret_cast<const int*>(words + ctx.tableUWord);
  const int* vt = reinterpret_cast<const int*>(words + ctx.tableVWord);
  const __m256i gain = _mm256_set1_epi32(static_cast<int>(words[ctx.tableYWord + 1]));
  const __m256i byteMask = _mm256_set1_epi32(0xff);
  const __m256i vfrac = _mm256_set1_epi32(fy);
  // Gathers read four bytes; keep them inside the source rectangle's luma and chroma rows.
  const int32_t right = ctx.srcRect.right;
  const int32_t kLimit = std::min(right - 4, 2 * (((right - 1) >> 1) - 3) + 1);
  const int32_t* taps = ctx.taps + 2 * (x0 - ctx.tapsLeft);
  int32_t x = x0;
  for (; x + 8 <= x1; x += 8, taps += 16) {
    if (taps[14] > kLimit) break;  // taps only grow along the row
    const __m256i pairs0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps));
    const __m256i pairs1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + 8));
    // De-interleave (index, fraction) pairs into two vectors in column order.
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i a = _mm256_permutevar8x32_epi32(pairs0, order);
    const __m256i b = _mm256_permutevar8x32_epi32(pairs1, order);
    const __m256i k = _mm256_permute2x128_si256(a, b, 0x20);
    const __m256i f = _mm256_permute2x128_si256(a, b, 0x31);
    __m256i luma = Horizontal(r0, k, f);
    if (fy) {
      const __m256i bottom = Horizontal(r1, k, f);
      luma = _mm256_srai_epi32(
          _mm256_add_epi32(_mm256_slli_epi32(luma, 16), _mm256_mullo_epi32(vfrac, _mm256_sub_epi32(bottom, luma))),
          16);
    }
    const __m256i ck = _mm256_srli_epi32(k, 1);
    const __m256i ub = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(ur), ck, 1), byteMask);
    const __m256i vb = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(vr), ck, 1), byteMask);
    const __m256i ue = _mm256_i32gather_epi32(ut, ub, 4);
    const __m256i ve = _mm256_i32gather_epi32(vt, vb, 4);
    const __m256i ye = _mm256_mullo_epi32(luma, gain);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + (x - x0)), PackRgb32(ue, ve, ye, redLow));
  }
  return x;
}

}  // namespace

void ImgConvSetSimdEnabled(bool enabled) { gEnabled = enabled && CpuHasAvx2(); }

bool ImgConvSimdEnabled() { return gEnabled; }

bool ImgConvSimdRgb32Usable(const ImgConvContext& ctx) { return gEnabled && ctx.clipSafe; }

void ImgConvSimdI420RowsToRgb32(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                uint32_t* d0, uint32_t* d1, int32_t count, const ImgConvContext& ctx,
                                bool redLow) {
  RowsToRgb32(y0, y1, u, v, d0, d1, count, ctx, redLow);
}

int32_t ImgConvSimdBilinearRgb32Row(const ImgConvContext& ctx, const uint8_t* r0, const uint8_t* r1, int32_t fy,
                                    const uint8_t* ur, const uint8_t* vr, uint8_t* d, int32_t x0, int32_t x1,
                                    bool redLow) {
  if (!gEnabled || !ctx.clipSafe || !ctx.taps) return x0;
  return BilinearRow(ctx, r0, r1, fy, ur, vr, reinterpret_cast<uint32_t*>(d), x0, x1, redLow);
}
