// Planar and semi-planar YUV to 5-6-5 through the set-up's 16-bit table: per pixel, in 2 x 2
// blocks sharing one chroma sample, nearest and bilinear-luma rescaling, with the optional
// error-diffusion dither whose carries run through a band in the kernel's own pixel order.
#include "native/codecs/imgconv/imgconv_simd.h"
#include "native/codecs/imgconv/rgb16_kernels.h"
#include "native/codecs/imgconv/rgb_kernel_util.h"
#include "native/codecs/imgconv/rgb_simd.h"

namespace {

// Dither carries: the dropped low bits of each component, handed on to the next pixel.
struct Carry {
    uint32_t r = 3, g = 1, b = 3;
};

template <bool Low, bool Dither>
inline uint32_t Pixel(const ImgConvYuvTable& t, uint32_t luma, uint32_t cb, uint32_t cr, Carry& k)
{
    const uint32_t ty = t.y[luma], tu = t.u[cb], tv = t.v[cr];
    uint32_t b = (tu + ty) >> 20;
    uint32_t r = (tv + ty) >> 20;
    uint32_t g = (((tu + tv) << 16) + ty) >> 20;
    if (Dither) {
        b += k.b, r += k.r, g += k.g;
        k.b = b & 7, k.r = r & 7, k.g = g & 3;
    }
    const uint32_t red = t.clip[r >> 3], green = t.clip[g >> 2], blue = t.clip[b >> 3];
    return Low ? blue << 11 | green << 5 | red : red << 11 | green << 5 | blue;
}

// One pixel at a time, each with its own chroma sample, any orientation.
template <bool Low, bool Dither>
void PerPixel(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvYuvTable t = ImgConvYuvTableOf(c);
    const ImgConvYuvSource s(a);
    const ImgConvSteps d = ImgConvDstSteps(a, 0);
    const ImgConvRect& b = a.band;
    Carry k;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const int32_t sy = ImgConvSrcRow(c, y);
        uint8_t* out = a.dst[0] + (y - b.top) * d.down;
        for (int32_t x = b.left; x < b.right; ++x, out += d.along) {
            const int32_t sx = ImgConvSrcCol(c, x);
            const auto at = s.ChromaAt(sx, sy);
            ImgConvStore16(out, Pixel<Low, Dither>(t, s.Luma(sx, sy), s.Cb(at), s.Cr(at), k));
        }
    }
}

// 2 x 2 blocks sharing the chroma of their top-left source pixel. The dither runs through a
// block row by row, or column by column for the transposed semi-planar kernels. Pixels of a
// partial block outside the band are skipped.
template <bool Low, bool Dither, bool ColumnMajor>
void Block(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvYuvTable t = ImgConvYuvTableOf(c);
    const ImgConvYuvSource s(a);
    const ImgConvSteps d = ImgConvDstSteps(a, 0);
    const ImgConvRect& b = a.band;
    const bool vector =
        !Dither && !ColumnMajor && d.along == 2 && s.chromaBytes == 1 && s.cx == 1 && ImgConvSimdRgbUsable(c);
    Carry k;
    for (int32_t y = b.top; y < b.bottom; y += 2) {
        const int32_t sy = ImgConvSrcRow(c, y);
        const bool twoRows = y + 1 < b.bottom;
        const uint8_t* y0 = s.plane[0] + sy * s.pitch[0];
        const uint8_t* y1 = y0 + s.pitch[0];
        uint8_t* out0 = a.dst[0] + (y - b.top) * d.down;
        uint8_t* out1 = out0 + d.down;
        int32_t x = b.left;
        if (vector && twoRows) {
            // Groups of four blocks, pixel pairs sharing their chroma sample along both rows.
            const int32_t count = (b.right - x) & ~7;
            const int32_t sx = ImgConvSrcCol(c, x);
            const auto at = s.ChromaAt(sx, sy);
            ImgConvSimdI420RowToRgb565(y0 + sx, s.plane[1] + at.cb, s.plane[2] + at.cr, out0, count, c, Low);
            ImgConvSimdI420RowToRgb565(y1 + sx, s.plane[1] + at.cb, s.plane[2] + at.cr, out1, count, c, Low);
            x += count;
        }
        if (!Dither && twoRows) {
            // Whole blocks, without the edge tests.
            for (; x + 1 < b.right; x += 2) {
                const int32_t sx = ImgConvSrcCol(c, x);
                const auto at = s.ChromaAt(sx, sy);
                const uint32_t cb = s.Cb(at), cr = s.Cr(at);
                const intptr_t o = (x - b.left) * d.along;
                ImgConvStore16(out0 + o, Pixel<Low, false>(t, y0[sx], cb, cr, k));
                ImgConvStore16(out0 + o + d.along, Pixel<Low, false>(t, y0[sx + 1], cb, cr, k));
                ImgConvStore16(out1 + o, Pixel<Low, false>(t, y1[sx], cb, cr, k));
                ImgConvStore16(out1 + o + d.along, Pixel<Low, false>(t, y1[sx + 1], cb, cr, k));
            }
        }
        for (; x < b.right; x += 2) {
            const int32_t sx = ImgConvSrcCol(c, x);
            const auto at = s.ChromaAt(sx, sy);
            const uint32_t cb = s.Cb(at), cr = s.Cr(at);
            const bool twoCols = x + 1 < b.right;
            const intptr_t o = (x - b.left) * d.along;
            auto put = [&](int dx, int dy) {
                if ((dx && !twoCols) || (dy && !twoRows))
                    return;
                const uint32_t luma = (dy ? y1 : y0)[sx + dx];
                ImgConvStore16((dy ? out1 : out0) + o + dx * d.along, Pixel<Low, Dither>(t, luma, cb, cr, k));
            };
            if (ColumnMajor) {
                put(0, 0), put(0, 1), put(1, 0), put(1, 1);
            } else {
                put(0, 0), put(1, 0), put(0, 1), put(1, 1);
            }
        }
    }
}

// Nearest-neighbour rescaling. The dither word is not looked at.
template <bool Low>
void Nearest(const ImgConvKernelArgs& a)
{
    const ImgConvYuvTable t = ImgConvYuvTableOf(*a.ctx);
    Carry k;
    ImgConvYuvNearest(a, [&](uint8_t* out, uint32_t luma, uint32_t cb, uint32_t cr) {
        ImgConvStore16(out, Pixel<Low, false>(t, luma, cb, cr, k));
    });
}

// Bilinear luma, chroma at the integer position; the dither carries run along the band.
template <bool Low, bool Dither>
void Bilinear(const ImgConvKernelArgs& a)
{
    const ImgConvYuvTable t = ImgConvYuvTableOf(*a.ctx);
    Carry k;
    ImgConvYuvBilinear(a, [&](uint8_t* out, uint32_t luma, uint32_t cb, uint32_t cr) {
        ImgConvStore16(out, Pixel<Low, Dither>(t, luma, cb, cr, k));
    });
}

void RunPerPixel(const ImgConvKernelArgs& a)
{
    const bool low = ImgConvDstRedLow565(*a.ctx);
    if (a.ctx->dither) {
        low ? PerPixel<true, true>(a) : PerPixel<false, true>(a);
    } else {
        low ? PerPixel<true, false>(a) : PerPixel<false, false>(a);
    }
}

void RunRgbBilinear(const ImgConvKernelArgs& a)
{
    a.ctx->dither ? Bilinear<false, true>(a) : Bilinear<false, false>(a);
}
void RunBgrBilinear(const ImgConvKernelArgs& a)
{
    a.ctx->dither ? Bilinear<true, true>(a) : Bilinear<true, false>(a);
}

} // namespace

const ImgConvKernel kImgConvRgb16FromPlanar = {"ImgConvRgb16FromPlanar", RunPerPixel};
const ImgConvKernel kImgConvRgb565FromPlanarBlock = {"ImgConvRgb565FromPlanarBlock", Block<false, false, false>};
const ImgConvKernel kImgConvBgr565FromPlanarBlock = {"ImgConvBgr565FromPlanarBlock", Block<true, false, false>};
const ImgConvKernel kImgConvRgb565FromPlanarBlockDither = {"ImgConvRgb565FromPlanarBlockDither",
                                                           Block<false, true, false>};
const ImgConvKernel kImgConvRgb565FromPlanarNearest = {"ImgConvRgb565FromPlanarNearest", Nearest<false>};
const ImgConvKernel kImgConvBgr565FromPlanarNearest = {"ImgConvBgr565FromPlanarNearest", Nearest<true>};
const ImgConvKernel kImgConvRgb565FromPlanarBilinear = {"ImgConvRgb565FromPlanarBilinear", RunRgbBilinear};
const ImgConvKernel kImgConvBgr565FromPlanarBilinear = {"ImgConvBgr565FromPlanarBilinear", RunBgrBilinear};
// The semi-planar kernels' pair stores and their transposed placement are what the generic
// destination steps give for the orientations they are chosen for (0, 4 and 5).
const ImgConvKernel kImgConvRgb565FromSemiPlanar = {"ImgConvRgb565FromSemiPlanar", Block<false, false, false>};
const ImgConvKernel kImgConvRgb565FromSemiPlanarDither = {"ImgConvRgb565FromSemiPlanarDither",
                                                          Block<false, true, false>};
const ImgConvKernel kImgConvRgb565FromSemiPlanarTransposed = {"ImgConvRgb565FromSemiPlanarTransposed",
                                                              Block<false, false, true>};
const ImgConvKernel kImgConvRgb565FromSemiPlanarTransposedQuad = {"ImgConvRgb565FromSemiPlanarTransposedQuad",
                                                                  Block<false, false, true>};
const ImgConvKernel kImgConvRgb565FromSemiPlanarTransposedDither = {"ImgConvRgb565FromSemiPlanarTransposedDither",
                                                                    Block<false, true, true>};
