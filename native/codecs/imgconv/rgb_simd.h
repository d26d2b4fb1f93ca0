// AVX2 rows of the RGB families' hot YUV-to-RGB kernels. Each gives exactly the bytes of the
// plain loop it stands in for: chroma entries are gathered, the luma entry is luma times the
// entry of 1 and the clip bytes are computed, both only after ImgConvSimdRgbUsable has checked
// the context's table for exactly that.
#pragma once

#include <cstdint>

#include "native/codecs/imgconv/imgconv_internal.h"

// True when the vector rows may run for this YUV-to-RGB context (AVX2 enabled, luma entries
// linear, every reachable clip index inside its clip bytes, which hold the clamp values).
bool ImgConvSimdRgbUsable(const ImgConvContext& ctx);

// `count` pixels (a multiple of 8) of a planar row whose pixel i takes the chroma u[i / 2],
// v[i / 2], through the 16-bit table: 5-6-5 pixels to `out` (red in bits 11-15, or in bits 0-4
// when `redLow`).
void ImgConvSimdRgb565Row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int32_t count,
                          const ImgConvContext& ctx, bool redLow);

// The same through the 24/32-bit table, three bytes per pixel (blue, green, red; red, green,
// blue when `redLow`).
void ImgConvSimdRgb24Row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int32_t count,
                         const ImgConvContext& ctx, bool redLow);

// `count` pixels (a multiple of 8) of a packed YUYV row starting on a macro-pixel, to 32-bit
// pixels with byte 3 zero.
void ImgConvSimdRgb32FromYuyvRow(const uint8_t* yuyv, uint8_t* out, int32_t count, const ImgConvContext& ctx,
                                 bool redLow);

// Two rows of `pairs` (a multiple of 4) pixel pairs of 24-bit blue, green, red pixels to I420 through the linear
// form of the product tables (`sums`: Y, U, V coefficients of red, green, blue and the offset):
// the luma of both rows, the chroma of each pair's pixel in the second row's odd column.
// Reads up to 4 bytes past the pixels it converts, so the caller keeps 2 pixels in hand.
// Returns false, having written nothing, when a coefficient is outside -65536..65534 (the
// 16-bit multiply-adds could not hold it; the colour sets' coefficients are far inside).
bool ImgConvSimdBgr24ToI420Rows(const uint8_t* in0, const uint8_t* in1, uint8_t* luma0, uint8_t* luma1, uint8_t* u,
                                uint8_t* v, int32_t pairs, const int32_t (*sums)[4]);

// The same for 32-bit pixels (blue in byte 0, or red when `redLow`; byte 3 not read), `pairs`
// a multiple of 8. Reads only the pixels it converts. Returns false, having written nothing,
// under the same condition.
bool ImgConvSimdRgb32ToI420Rows(const uint8_t* in0, const uint8_t* in1, uint8_t* luma0, uint8_t* luma1, uint8_t* u,
                                uint8_t* v, int32_t pairs, const int32_t (*sums)[4], bool redLow);

// `count` (a multiple of 8) 32-bit pixels (blue in byte 0, or red when `redLow`) of one row to
// `count` / 2 YUYV macro-pixels: luma of both pixels, Cb of the left one, Cr of the right one,
// through the linear form of the product tables.
// Returns false, having written nothing, under the same condition as above.
bool ImgConvSimdYuyvFromRgb32Row(const uint8_t* in, uint8_t* out, int32_t count, const int32_t (*sums)[4],
                                 bool redLow);

// `count` (a multiple of 8) 24-bit pixels to 32-bit ones, bytes 0-2 moved and byte 3 kept.
// Reads up to 4 bytes past the pixels it converts, so the caller keeps 2 pixels in hand.
void ImgConvSimdRgb32FromRgb24Row(const uint8_t* in, uint8_t* out, int32_t count);
