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
