// Small helpers the kernels share: destination addressing, source positions, colour lookup.
#pragma once

#include <cstdint>
#include <cstring>

#include "native/codecs/imgconv/imgconv_internal.h"

// Destination steps of plane i for kernel pixels: along a kernel row and from row to row
// (exchanged when the conversion transposes; negative under a flip).
struct ImgConvSteps {
    intptr_t along;
    intptr_t down;
};

inline ImgConvSteps ImgConvDstSteps(const ImgConvKernelArgs& a, int plane)
{
    const intptr_t bpp = a.ctx->dst.bytesPerPixel[plane];
    const intptr_t pitch = a.dstPitch[plane];
    return a.ctx->transpose ? ImgConvSteps{pitch, bpp} : ImgConvSteps{bpp, pitch};
}

// Chroma shift of a subsampling factor (1 or 2).
inline int32_t ImgConvShiftOf(int32_t factor)
{
    return factor == 2 ? 1 : 0;
}

// Unscaled source column and row of kernel pixel (x, y).
inline int32_t ImgConvSrcCol(const ImgConvContext& c, int32_t x)
{
    return x - c.dstOriginX + c.srcOriginX;
}
inline int32_t ImgConvSrcRow(const ImgConvContext& c, int32_t y)
{
    return y - c.dstOriginY + c.srcOriginY;
}

// Nearest-neighbour 16.16 positions of kernel pixel (x, y).
inline int32_t ImgConvNearestX(const ImgConvContext& c, int32_t x)
{
    return static_cast<int32_t>((static_cast<uint32_t>(c.srcOriginX) << 16) +
                                c.hStep * static_cast<uint32_t>(x - c.dstOriginX));
}
inline int32_t ImgConvNearestY(const ImgConvContext& c, int32_t y)
{
    return static_cast<int32_t>((static_cast<uint32_t>(c.srcOriginY) << 16) +
                                c.vStep * static_cast<uint32_t>(y - c.dstOriginY));
}

// Source row of a nearest position, with the clamp at the source rectangle's top.
inline int32_t ImgConvClampTopRow(const ImgConvContext& c, int32_t position)
{
    const int32_t row = position >> 16;
    return row < c.srcRect.top ? c.srcRect.top : row;
}

// Source column of a nearest position with the clamps at the destination rectangle's edges.
inline int32_t ImgConvClampedCol(const ImgConvContext& c, int32_t x, int32_t position)
{
    if (x < c.dstRect.left)
        return c.srcRect.left;
    if (x >= c.dstRect.right - 1)
        return c.srcRect.right - 1;
    return position >> 16;
}

// Bilinear sampling positions (pixel centres aligned), clamped to the source rectangle.
struct ImgConvTap {
    int32_t index;    // first sample
    int32_t fraction; // 0..0xffff; 0 means the first sample alone
};

inline int32_t ImgConvBilinearX(const ImgConvContext& c, int32_t x)
{
    const uint32_t h = c.hStep;
    return static_cast<int32_t>((static_cast<uint32_t>(c.srcOriginX) << 16) +
                                h * static_cast<uint32_t>(x - c.dstOriginX + 1) - h / 2 - 0x8000);
}
inline int32_t ImgConvBilinearY(const ImgConvContext& c, int32_t y)
{
    const uint32_t v = c.vStep;
    return static_cast<int32_t>((static_cast<uint32_t>(c.srcOriginY) << 16) +
                                v * static_cast<uint32_t>(y - c.dstOriginY + 1) - v / 2 - 0x8000);
}

inline ImgConvTap ImgConvColumnTap(const ImgConvContext& c, int32_t x, int32_t position)
{
    if (x < c.dstRect.left)
        return {c.srcRect.left, 0};
    if (x >= c.dstRect.right - 1)
        return {c.srcRect.right - 1, 0};
    return {position >> 16, position & 0xffff};
}

inline ImgConvTap ImgConvRowTap(const ImgConvContext& c, int32_t position)
{
    if (position >> 16 < c.srcRect.top)
        return {c.srcRect.top, 0};
    const int32_t row = position >> 16;
    if (row >= c.srcRect.bottom - 1)
        return {c.srcRect.bottom - 1, 0};
    return {row, position & 0xffff};
}

// The bilinear mix of four 8-bit samples, truncating.
inline int32_t ImgConvMix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t fx, int32_t fy)
{
    const int32_t top = (a * 65536 + fx * (b - a)) >> 16;
    const int32_t bottom = (c * 65536 + fx * (d - c)) >> 16;
    return (top * 65536 + fy * (bottom - top)) >> 16;
}

// Row `row` of a packed (single-plane) source.
inline const uint8_t* ImgConvPackedSrcRow(const ImgConvKernelArgs& a, int32_t row)
{
    return a.src[0] + static_cast<intptr_t>(row) * a.srcPitch[0];
}

// Unscaled copy of a packed source of `Bytes` bytes per pixel to a destination of the same
// layout, any orientation.
template <int Bytes>
inline void ImgConvCopyPacked(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvSteps d = ImgConvDstSteps(a, 0);
    const ImgConvRect& b = a.band;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const uint8_t* in = ImgConvPackedSrcRow(a, ImgConvSrcRow(c, y)) + Bytes * ImgConvSrcCol(c, b.left);
        uint8_t* out = a.dst[0] + (y - b.top) * d.down;
        if (d.along == Bytes) {
            std::memcpy(out, in, Bytes * static_cast<size_t>(b.right - b.left));
            continue;
        }
        for (int32_t x = b.left; x < b.right; ++x, in += Bytes, out += d.along) {
            for (int i = 0; i < Bytes; ++i)
                out[i] = in[i];
        }
    }
}

// Nearest rescaling of a packed source of `Bytes` bytes per pixel, any orientation, without
// clamps (the set-up's steps keep the positions inside the source): `pixel(out, in)` writes one
// destination pixel from the source pixel at `in`.
template <int Bytes, class Pixel>
inline void ImgConvNearestPacked(const ImgConvKernelArgs& a, Pixel pixel)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvSteps d = ImgConvDstSteps(a, 0);
    const ImgConvRect& b = a.band;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const uint8_t* in = ImgConvPackedSrcRow(a, ImgConvNearestY(c, y) >> 16);
        uint8_t* out = a.dst[0] + (y - b.top) * d.down;
        int32_t q = ImgConvNearestX(c, b.left);
        for (int32_t x = b.left; x < b.right; ++x, q += static_cast<int32_t>(c.hStep), out += d.along)
            pixel(out, in + Bytes * (q >> 16));
    }
}

// The four source pixels around a bilinear position (top-left, top-right, bottom-left,
// bottom-right) and the position's fractions.
struct ImgConvQuad {
    const uint8_t* p00;
    const uint8_t* p01;
    const uint8_t* p10;
    const uint8_t* p11;
    int32_t fx, fy;
    // Byte i of the four pixels mixed.
    int32_t Mix(int i) const { return ImgConvMix(p00[i], p01[i], p10[i], p11[i], fx, fy); }
};

// Bilinear rescaling of a packed source of `Bytes` bytes per pixel, clamped to the source
// rectangle, any orientation: `pixel(out, quad)` writes one destination pixel from its four
// neighbours.
template <int Bytes, class Pixel>
inline void ImgConvBilinearPacked(const ImgConvKernelArgs& a, Pixel pixel)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvSteps d = ImgConvDstSteps(a, 0);
    const ImgConvRect& b = a.band;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const ImgConvTap row = ImgConvRowTap(c, ImgConvBilinearY(c, y));
        const uint8_t* r0 = ImgConvPackedSrcRow(a, row.index);
        const uint8_t* r1 = row.fraction ? r0 + a.srcPitch[0] : r0;
        uint8_t* out = a.dst[0] + (y - b.top) * d.down;
        int32_t q = ImgConvBilinearX(c, b.left);
        for (int32_t x = b.left; x < b.right; ++x, q += static_cast<int32_t>(c.hStep), out += d.along) {
            const ImgConvTap col = ImgConvColumnTap(c, x, q);
            const int32_t k0 = Bytes * col.index, k1 = col.fraction ? k0 + Bytes : k0;
            pixel(out, ImgConvQuad{r0 + k0, r0 + k1, r1 + k0, r1 + k1, col.fraction, row.fraction});
        }
    }
}

// YUV to a 32-bit pixel through the category-1 table: blue in byte 0 and red in byte 2 for the
// red-high layout, the other way round for the red-low one; byte 3 is 0.
template <bool RedLow>
inline uint32_t ImgConvRgb32Pixel(const uint8_t* table, uint32_t ue, uint32_t ve, uint32_t ye)
{
    const uint32_t blue = table[(ue + ye) >> 20];
    const uint32_t red = table[(ve + ye) >> 20];
    const uint32_t green = table[(((ue + ve) << 16) + ye) >> 20];
    return RedLow ? red | green << 8 | blue << 16 : blue | green << 8 | red << 16;
}

inline void ImgConvStore32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}
