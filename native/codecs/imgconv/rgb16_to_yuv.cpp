// 5-6-5 (red high) to planar YUV through the eight product tables. Chroma is not averaged: a
// chroma cell takes the colour of one of its pixels, the last one converted into it.
#include "native/codecs/imgconv/rgb16_kernels.h"
#include "native/codecs/imgconv/rgb_kernel_util.h"

namespace {

// Destination addressing of the three planes for kernel pixel (x, y) of a band.
struct YuvOut {
  uint8_t* plane[3];
  ImgConvSteps step[3];
  int32_t cx, cy;  // destination chroma shifts, kernel orientation
  ImgConvRect band;

  explicit YuvOut(const ImgConvKernelArgs& a)
      : plane{a.dst[0], a.dst[1], a.dst[2]},
        step{ImgConvDstSteps(a, 0), ImgConvDstSteps(a, 1), ImgConvDstSteps(a, 2)},
        cx(ImgConvShiftOf(a.ctx->dstFactorH[1])),
        cy(ImgConvShiftOf(a.ctx->dstFactorV[1])),
        band(a.band) {}

  uint8_t* Luma(int32_t x, int32_t y) const {
    return plane[0] + (y - band.top) * step[0].down + (x - band.left) * step[0].along;
  }
  uint8_t* Chroma(int k, int32_t x, int32_t y) const {
    return plane[k] + ((y >> cy) - (band.top >> cy)) * step[k].down + ((x >> cx) - (band.left >> cx)) * step[k].along;
  }
  void Put(const ImgConvRgbToYuvTables& t, int32_t x, int32_t y, const ImgConvRgb8& p) const {
    *Luma(x, y) = t.Y(p.hi, p.mid, p.lo);
    *Chroma(1, x, y) = t.U(p.hi, p.mid, p.lo);
    *Chroma(2, x, y) = t.V(p.hi, p.mid, p.lo);
  }
};

const uint8_t* SrcRow(const ImgConvKernelArgs& a, int32_t row) {
  return a.src[0] + static_cast<intptr_t>(row) * a.srcPitch[0];
}

// Per pixel, any orientation; every pixel writes its chroma cell.
void PerPixel(const ImgConvKernelArgs& a) {
  const ImgConvContext& c = *a.ctx;
  const ImgConvRgbToYuvTables t(c);
  const YuvOut out(a);
  const ImgConvRect& b = a.band;
  for (int32_t y = b.top; y < b.bottom; ++y) {
    const uint8_t* in = SrcRow(a, ImgConvSrcRow(c, y)) + 2 * ImgConvSrcCol(c, b.left);
    for (int32_t x = b.left; x < b.right; ++x, in += 2) out.Put(t, x, y, ImgConvExpand565(ImgConvLoad16(in)));
  }
}

// I420 without orientation, 2 x 2 per step: four luma values and the chroma of the block's
// bottom-right pixel (the last one inside the band for a partial block).
void Block(const ImgConvKernelArgs& a) {
  const ImgConvContext& c = *a.ctx;
  const ImgConvRgbToYuvTables t(c);
  const YuvOut out(a);
  const ImgConvRect& b = a.band;
  for (int32_t y = b.top; y < b.bottom; y += 2) {
    const int32_t rows = y + 1 < b.bottom ? 2 : 1;
    const uint8_t* in0 = SrcRow(a, ImgConvSrcRow(c, y)) + 2 * ImgConvSrcCol(c, b.left);
    const uint8_t* in1 = in0 + a.srcPitch[0];
    uint8_t* l0 = out.Luma(b.left, y);
    uint8_t* l1 = l0 + out.step[0].down;
    uint8_t* u = out.Chroma(1, b.left, y);
    uint8_t* v = out.Chroma(2, b.left, y);
    for (int32_t x = b.left; x < b.right; x += 2, in0 += 4, in1 += 4, l0 += 2, l1 += 2, ++u, ++v) {
      const int32_t cols = x + 1 < b.right ? 2 : 1;
      ImgConvRgb8 last{};
      for (int32_t dy = 0; dy < rows; ++dy) {
        const uint8_t* in = dy ? in1 : in0;
        uint8_t* l = dy ? l1 : l0;
        for (int32_t dx = 0; dx < cols; ++dx) {
          last = ImgConvExpand565(ImgConvLoad16(in + 2 * dx));
          l[dx] = t.Y(last.hi, last.mid, last.lo);
        }
      }
      *u = t.U(last.hi, last.mid, last.lo);
      *v = t.V(last.hi, last.mid, last.lo);
    }
  }
}

// Bilinear positions on the fields expanded to 8 bits; the interpolated values index the
// tables directly. Chroma cells as in the per-pixel kernel.
void Bilinear(const ImgConvKernelArgs& a) {
  const ImgConvContext& c = *a.ctx;
  const ImgConvRgbToYuvTables t(c);
  const YuvOut out(a);
  const ImgConvRect& b = a.band;
  for (int32_t y = b.top; y < b.bottom; ++y) {
    const ImgConvTap row = ImgConvRowTap(c, ImgConvBilinearY(c, y));
    const uint8_t* r0 = SrcRow(a, row.index);
    const uint8_t* r1 = row.fraction ? r0 + a.srcPitch[0] : r0;
    int32_t q = ImgConvBilinearX(c, b.left);
    for (int32_t x = b.left; x < b.right; ++x, q += static_cast<int32_t>(c.hStep)) {
      const ImgConvTap col = ImgConvColumnTap(c, x, q);
      const int32_t k0 = 2 * col.index, k1 = col.fraction ? k0 + 2 : k0;
      const ImgConvRgb8 p = ImgConvExpand565(ImgConvLoad16(r0 + k0)), q1 = ImgConvExpand565(ImgConvLoad16(r0 + k1));
      const ImgConvRgb8 p2 = ImgConvExpand565(ImgConvLoad16(r1 + k0)), q2 = ImgConvExpand565(ImgConvLoad16(r1 + k1));
      const int32_t fx = col.fraction, fy = row.fraction;
      out.Put(t, x, y,
              {ImgConvMix(p.hi, q1.hi, p2.hi, q2.hi, fx, fy), ImgConvMix(p.mid, q1.mid, p2.mid, q2.mid, fx, fy),
               ImgConvMix(p.lo, q1.lo, p2.lo, q2.lo, fx, fy)});
    }
  }
}

}  // namespace

const ImgConvKernel kImgConvPlanarFromRgb16 = {"ImgConvPlanarFromRgb16", PerPixel};
const ImgConvKernel kImgConvI420FromRgb16Block = {"ImgConvI420FromRgb16Block", Block};
// The 4 x 4 kernel takes each 2 x 2 cell's chroma from its bottom-right pixel as the block
// kernel does; only its stores are wider.
const ImgConvKernel kImgConvI420FromRgb16Quad = {"ImgConvI420FromRgb16Quad", Block};
const ImgConvKernel kImgConvPlanarFromRgb16Bilinear = {"ImgConvPlanarFromRgb16Bilinear", Bilinear};
