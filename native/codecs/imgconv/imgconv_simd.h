// Vector versions of the hot kernels. Each produces exactly the bytes of the plain kernel it
// stands in for; the plain kernels remain the definition and the fallback on other CPUs.
#pragma once

#include <cstdint>

#include "native/codecs/imgconv/imgconv_internal.h"

// Process-wide switch (tests compare both paths); on by default when the CPU has AVX2.
void ImgConvSetSimdEnabled(bool enabled);
bool ImgConvSimdEnabled();
bool ImgConvSimdAvx2(); // enabled and the CPU has AVX2
// The 512-bit forms of some AVX2 kernels (AVX-512 BW), on by default where the CPU has them;
// switched off, those kernels run their AVX2 form (tests compare both with the plain code).
void ImgConvSetSimdWide(bool enabled);
bool ImgConvSimdAvx512();     // AVX2 enabled, the wide forms on and the CPU has AVX-512 BW
bool ImgConvSimdAvx512Vbmi(); // the same with AVX-512 VBMI (byte permutes) as well

// True when the 32-bit RGB vector code may replace table lookups for this context.
bool ImgConvSimdRgb32Usable(const ImgConvContext& ctx);

// Unscaled I420 to 32-bit RGB, `count` pixels (a multiple of 16) of one or two rows; each pair
// of columns of both rows shares one chroma sample. `y1`/`d1` nullptr for a single row.
void ImgConvSimdI420RowsToRgb32(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint32_t* d0,
                                uint32_t* d1, int32_t count, const ImgConvContext& ctx, bool redLow);

// One row of `count` pixels (a multiple of 8) whose pixel i takes the chroma u[i / 2], v[i / 2]:
// to 24-bit pixels (blue, green, red; red first when `redLow`) through the 24/32-bit table, or to
// 5-6-5 pixels (red in bits 11-15, or blue when `redLow`) through the 16-bit table. Only where
// ImgConvSimdRgbUsable(ctx) (rgb_simd.h) holds.
void ImgConvSimdI420RowToRgb24(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int32_t count,
                               const ImgConvContext& ctx, bool redLow);
// The same to 24-bit pixels for two rows sharing their chroma (y1, out1 nullptr for one row).
void ImgConvSimdI420RowsToRgb24(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* out0,
                                uint8_t* out1, int32_t count, const ImgConvContext& ctx, bool redLow);
void ImgConvSimdI420RowToRgb565(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int32_t count,
                                const ImgConvContext& ctx, bool redLow);

// Packed YUYV to 32-bit RGB (byte 3 zero), `count` pixels (a multiple of 8) from a row that
// starts on a macro-pixel. Only where ImgConvSimdRgb32Usable(ctx) and ImgConvSimdRgbUsable(ctx).
void ImgConvSimdYuyvToRgb32(const uint8_t* yuyv, uint8_t* out, int32_t count, const ImgConvContext& ctx, bool redLow);
// The leading pixels of `rows` such rows (`srcPitch` and `dstPitch` bytes apart) with the 512-bit
// code (AVX-512 BW and VBMI), which converts whole groups of 64; returns the pixels done in each
// row (0 where that code does not run).
int32_t ImgConvSimdYuyvToRgb32Rows(const uint8_t* yuyv, intptr_t srcPitch, uint8_t* out, intptr_t dstPitch,
                                   int32_t rows, int32_t count, const ImgConvContext& ctx, bool redLow);

// The bilinear I420 to 32-bit RGB kernel on a band in any orientation: converts every row's columns from
// the band's left up to the returned column (the band's left when not applicable); the caller
// converts the rest.
int32_t ImgConvSimdBilinearRgb32(const ImgConvKernelArgs& args, bool redLow);

// Layout-only plane operations.
// Copies a w x h block of bytes to a destination whose pixel (i, j) lies at
// dst + j * down + i * along (along/down: +-1 or +-pitch, one of them +-1).
void ImgConvCopyPlaneOriented(const uint8_t* src, intptr_t srcPitch, uint8_t* dst, intptr_t along, intptr_t down,
                              int32_t w, int32_t h);
// Splits interleaved byte pairs: first[i] = src[2i], second[i] = src[2i + 1].
void ImgConvSplitPairs(const uint8_t* src, uint8_t* first, uint8_t* second, int32_t count);
// Oriented copy of interleaved pairs: the bytes of pair i of source row j (at src + j * srcPitch
// + 2 i) go to first + j * down1 + i * along1 and second + j * down2 + i * along2.
void ImgConvCopyPairsOriented(const uint8_t* src, intptr_t srcPitch, uint8_t* first, intptr_t along1, intptr_t down1,
                              uint8_t* second, intptr_t along2, intptr_t down2, int32_t w, int32_t h);
