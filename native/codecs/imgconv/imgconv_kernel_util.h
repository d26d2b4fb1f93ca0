// Small helpers the kernels share: destination addressing, source positions, colour lookup.
#pragma once

#include <cstdint>

#include "native/codecs/imgconv/imgconv_internal.h"

// Destination steps of plane i for kernel pixels: along a kernel row and from row to row
// (exchanged when the conversion transposes; negative under a flip).
struct ImgConvSteps {
  intptr_t along;
  intptr_t down;
};

inline ImgConvSteps ImgConvDstSteps(const ImgConvKernelArgs& a, int plane) {
  const intptr_t bpp = a.ctx->dst.bytesPerPixel[plane];
  const intptr_t pitch = a.dstPitch[plane];
  return a.ctx->transpose ? ImgConvSteps{pitch, bpp} : ImgConvSteps{bpp, pitch};
}

// Unscaled source column and row of kernel pixel (x, y).
inline int32_t ImgConvSrcCol(const ImgConvContext& c, int32_t x) { return x - c.dstOriginX + c.srcOriginX; }
inline int32_t ImgConvSrcRow(const ImgConvContext& c, int32_t y) { return y - c.dstOriginY + c.srcOriginY; }

// Nearest-neighbour 16.16 positions of kernel pixel (x, y).
inline int32_t ImgConvNearestX(const ImgConvContext& c, int32_t x) {
  return static_cast<int32_t>((static_cast<uint32_t>(c.srcOriginX) << 16) +
                              c.hStep * static_cast<uint32_t>(x - c.dstOriginX));
}
inline int32_t ImgConvNearestY(const ImgConvContext& c, int32_t y) {
  return static_cast<int32_t>((static_cast<uint32_t>(c.srcOriginY) << 16) +
                              c.vStep * static_cast<uint32_t>(y - c.dstOriginY));
}

// Source row of a nearest position, with the clamp at the source rectangle's top.
inline int32_t ImgConvClampTopRow(const ImgConvContext& c, int32_t position) {
  const int32_t row = position >> 16;
  return row < c.srcRect.top ? c.srcRect.top : row;
}

// Source column of a nearest position with the clamps at the destination rectangle's edges.
inline int32_t ImgConvClampedCol(const ImgConvContext& c, int32_t x, int32_t position) {
  if (x < c.dstRect.left) return c.srcRect.left;
  if (x >= c.dstRect.right - 1) return c.srcRect.right - 1;
  return position >> 16;
}

// Bilinear sampling positions (pixel centres aligned), clamped to the source rectangle.
struct ImgConvTap {
  int32_t index;     // first sample
  int32_t fraction;  // 0..0xffff; 0 means the first sample alone
};

inline int32_t ImgConvBilinearX(const ImgConvContext& c, int32_t x) {
  const uint32_t h = c.hStep;
  return static_cast<int32_t>((static_cast<uint32_t>(c.srcOriginX) << 16) +
                              h * static_cast<uint32_t>(x - c.dstOriginX + 1) - h / 2 - 0x8000);
}
inline int32_t ImgConvBilinearY(const ImgConvContext& c, int32_t y) {
  const uint32_t v = c.vStep;
  return static_cast<int32_t>((static_cast<uint32_t>(c.srcOriginY) << 16) +
                              v * static_cast<uint32_t>(y - c.dstOriginY + 1) - v / 2 - 0x8000);
}

inline ImgConvTap ImgConvColumnTap(const ImgConvContext& c, int32_t x, int32_t position) {
  if (x < c.dstRect.left) return {c.srcRect.left, 0};
  if (x >= c.dstRect.right - 1) return {c.srcRect.right - 1, 0};
  return {position >> 16, position & 0xffff};
}

inline ImgConvTap ImgConvRowTap(const ImgConvContext& c, int32_t position) {
  if (position >> 16 < c.srcRect.top) return {c.srcRect.top, 0};
  const int32_t row = position >> 16;
  if (row >= c.srcRect.bottom - 1) return {c.srcRect.bottom - 1, 0};
  return {row, position & 0xffff};
}

// The bilinear mix of four 8-bit samples, truncating.
inline int32_t ImgConvMix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t fx, int32_t fy) {
  const int32_t top = (a * 65536 + fx * (b - a)) >> 16;
  const int32_t bottom = (c * 65536 + fx * (d - c)) >> 16;
  return (top * 65536 + fy * (bottom - top)) >> 16;
}

// YUV to a 32-bit pixel through the category-1 table: blue in byte 0 and red in byte 2 for the
// red-high layout, the other way round for the red-low one; byte 3 is 0.
template <bool RedLow>
inline uint32_t ImgConvRgb32Pixel(const uint8_t* table, uint32_t ue, uint32_t ve, uint32_t ye) {
  const uint32_t blue = table[(ue + ye) >> 20];
  const uint32_t red = table[(ve + ye) >> 20];
  const uint32_t green = table[(((ue + ve) << 16) + ye) >> 20];
  return RedLow ? red | green << 8 | blue << 16 : blue | green << 8 | red << 16;
}

inline void ImgConvStore32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}
