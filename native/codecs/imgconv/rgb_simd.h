// AVX2 rows of the RGB families' hot kernels: the check that lets their YUV-to-RGB rows (in
// imgconv_simd.h, shared with the renderer) replace the table lookups, and the RGB-to-YUV and
// RGB repacking rows. Each gives exactly the bytes of the plain loop it stands in for.
#pragma once

#include <cstdint>

#include "native/codecs/imgconv/imgconv_internal.h"

// True when the vector rows may run for this YUV-to-RGB context (AVX2 enabled, luma entries
// linear, every reachable clip index inside its clip bytes, which hold the clamp values).
bool ImgConvSimdRgbUsable(const ImgConvContext& ctx);
// The table half of that check (luma entries linear, clip bytes the clamp values wherever the
// indices reach), made once at set-up into ctx.rgbRowsExact.
bool ImgConvRgbRowsExact(const ImgConvContext& ctx);

// The linear form of the product tables (`sums`: Y, U, V coefficients of red, green, blue and the
// offset) laid out for the RGB-to-YUV rows below, made once per band by ImgConvSimdRgbSumsOf.
// A sum of eight pixels' components in two 16-bit multiply-adds: per 32-bit lane the two byte
// picks of the pixel it reads, the two coefficient pairs and the offset.
struct ImgConvSimdPairForm {
    alignas(32) int8_t pick[2][32];
    alignas(32) int32_t coef[2][8];
    alignas(32) int32_t offset[8];
};

struct ImgConvSimdRgbSums {
    bool usable = false;       // every coefficient within -65536..65534, which the 16-bit multiply-adds hold
    bool paired = false;       // `luma` holds the luma sum of each lane's own pixel
    bool chromaPaired = false; // `chroma` holds Cb (even lanes) and Cr (odd lanes) of each odd pixel (32-bit)
    bool redLow = false;       // red in byte 0 of the pixels (32-bit rows)
    int32_t halves[3][3];      // Y, U, V: each coefficient c as c >> 1 (low 16 bits) and c - (c >> 1) (high)
    int32_t offsets[3];
    ImgConvSimdPairForm luma, chroma;
};

// The form for 32-bit pixels (blue in byte 0, or red when `redLow`), or for 24-bit blue, green,
// red pixels when `bgr24`. `usable` false (the colour sets' coefficients are far inside) leaves
// the rows to the plain loops.
ImgConvSimdRgbSums ImgConvSimdRgbSumsOf(const int32_t (*sums)[4], bool redLow, bool bgr24);

// Two rows of `pairs` (a multiple of 4) pixel pairs of 24-bit blue, green, red pixels to I420
// through `sums` (made for 24-bit pixels, and usable): the luma of both rows, the chroma of each
// pair's pixel in the second row's odd column. Reads nothing past the pixels it converts.
void ImgConvSimdBgr24ToI420Rows(const uint8_t* in0, const uint8_t* in1, uint8_t* luma0, uint8_t* luma1, uint8_t* u,
                                uint8_t* v, int32_t pairs, const ImgConvSimdRgbSums& sums);

// The same for 32-bit pixels (byte 3 not read; `sums` made for their order), `pairs` a multiple
// of 8. Reads only the pixels it converts.
void ImgConvSimdRgb32ToI420Rows(const uint8_t* in0, const uint8_t* in1, uint8_t* luma0, uint8_t* luma1, uint8_t* u,
                                uint8_t* v, int32_t pairs, const ImgConvSimdRgbSums& sums);

// `count` (a multiple of 8) 32-bit pixels (`sums` made for their order, and usable) of one row to
// `count` / 2 YUYV macro-pixels: luma of both pixels, Cb of the left one, Cr of the right one.
void ImgConvSimdYuyvFromRgb32Row(const uint8_t* in, uint8_t* out, int32_t count, const ImgConvSimdRgbSums& sums);

// `count` (a multiple of 16) red-high 5-6-5 pixels to 32-bit words with blue in byte 0, green in
// byte 1, red in byte 2 and 0 in byte 3, each field left-aligned to 8 bits with the low bits 0.
void ImgConvSimdRgb32FromRgb565Row(const uint8_t* in, uint8_t* out, int32_t count);

// `count` (a multiple of 8) 24-bit pixels to 32-bit ones, bytes 0-2 moved and byte 3 kept.
// Reads nothing past the pixels it converts.
void ImgConvSimdRgb32FromRgb24Row(const uint8_t* in, uint8_t* out, int32_t count);
