// AVX2 rows of the RGB families' hot kernels: the check that lets their YUV-to-RGB rows (in
// imgconv_simd.h, shared with the renderer) replace the table lookups, and the RGB-to-YUV and
// RGB repacking rows. Each gives exactly the bytes of the plain loop it stands in for.
#pragma once

#include <cstdint>

#include "native/codecs/imgconv/imgconv_internal.h"

// True when the vector rows may run for this YUV-to-RGB context (AVX2 enabled, luma entries
// linear, every reachable clip index inside its clip bytes, which hold the clamp values).
bool ImgConvSimdRgbUsable(const ImgConvContext& ctx);

// Two rows of `pairs` (a multiple of 4) pixel pairs of 24-bit blue, green, red pixels to I420 through the linear
// form of the product tables (`sums`: Y, U, V coefficients of red, green, blue and the offset):
// the luma of both rows, the chroma of each pair's pixel in the second row's odd column.
// Reads nothing past the pixels it converts.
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
bool ImgConvSimdYuyvFromRgb32Row(const uint8_t* in, uint8_t* out, int32_t count, const int32_t (*sums)[4], bool redLow);

// `count` (a multiple of 8) 24-bit pixels to 32-bit ones, bytes 0-2 moved and byte 3 kept.
// Reads nothing past the pixels it converts.
void ImgConvSimdRgb32FromRgb24Row(const uint8_t* in, uint8_t* out, int32_t count);
