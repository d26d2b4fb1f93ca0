// 24-bit RGB family, the first in the chain: planar YUV to 24-bit RGB, 24-bit to 24-bit (copy,
// byte-order swap, nearest and bilinear rescaling in every orientation) and 24-bit RGB (bytes
// blue, green, red) to planar YUV. A 24-bit side is red-low (bytes red, green, blue) when its
// masks lie at bits 0, 8 and 16, red-high (bytes blue, green, red) otherwise; layouts that are
// not 8-8-8 are left to the fallback.
#include <algorithm>

#include "native/codecs/imgconv/imgconv_dispatch.h"
#include "native/codecs/imgconv/imgconv_simd.h"
#include "native/codecs/imgconv/rgb_families.h"
#include "native/codecs/imgconv/rgb_kernel_util.h"
#include "native/codecs/imgconv/rgb_simd.h"
#include "native/codecs/imgconv/rgb_to_planar.h"

namespace {

// YUV to three bytes in the destination's order.
template <bool Low>
inline void Put24(uint8_t* out, const ImgConvYuvTable& t, uint32_t luma, uint32_t cb, uint32_t cr)
{
    const uint32_t ty = t.y[luma], tu = t.u[cb], tv = t.v[cr];
    const uint8_t blue = t.clip[(tu + ty) >> 20];
    const uint8_t red = t.clip[(tv + ty) >> 20];
    const uint8_t green = t.clip[(((tu + tv) << 16) + ty) >> 20];
    out[0] = Low ? red : blue;
    out[1] = green;
    out[2] = Low ? blue : red;
}

// Unscaled, any orientation. The chroma cell is the pixel's kernel position shifted by the
// subsampling, less the shifted offset between the origins. With an odd offset that is the next
// cell for even kernel positions, which at the last column or row of a source of even size lies
// past the last cell: there the last cell is taken.
template <bool Low>
void FromPlanar(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvYuvTable t = ImgConvYuvTableOf(c);
    const ImgConvYuvSource s(a);
    const ImgConvSteps d = ImgConvDstSteps(a, 0);
    const ImgConvRect& b = a.band;
    const int32_t offX = (c.dstOriginX - c.srcOriginX) >> s.cx;
    const int32_t offY = (c.dstOriginY - c.srcOriginY) >> s.cy;
    const int32_t lastCol = (c.srcBounds.right - 1) >> s.cx, lastRow = (c.srcBounds.bottom - 1) >> s.cy;
    const bool vector = d.along == 3 && s.cx == 1 && ImgConvSimdRgbUsable(c);
    for (int32_t y = b.top; y < b.bottom;) {
        const intptr_t chromaRow = std::min((y >> s.cy) - offY, lastRow);
        // Two rows on one chroma row go through the vector code together.
        const int32_t rows =
            vector && y + 1 < b.bottom && std::min(((y + 1) >> s.cy) - offY, lastRow) == chromaRow ? 2 : 1;
        const uint8_t* cb = s.plane[1] + chromaRow * s.pitch[1];
        const uint8_t* cr = s.plane[2] + chromaRow * s.pitch[2];
        const uint8_t* lumas[2] = {};
        uint8_t* outs[2] = {};
        for (int32_t r = 0; r < rows; ++r) {
            lumas[r] = s.plane[0] + ImgConvSrcRow(c, y + r) * s.pitch[0] + ImgConvSrcCol(c, b.left);
            outs[r] = a.dst[0] + (y + r - b.top) * d.down;
        }
        int32_t start = b.left;
        if (vector) {
            // Pixel pairs from an even column on share their chroma sample.
            if (start & 1) {
                const int32_t k = (start >> 1) - offX;
                for (int32_t r = 0; r < rows; ++r)
                    Put24<Low>(outs[r], t, *lumas[r], cb[k], cr[k]), ++lumas[r], outs[r] += 3;
                ++start;
            }
            const int32_t count = (b.right - start) & ~7;
            const int32_t k = (start >> 1) - offX;
            ImgConvSimdI420RowsToRgb24(lumas[0], lumas[1], cb + k, cr + k, outs[0], outs[1], count, c, Low);
            start += count;
            for (int32_t r = 0; r < rows; ++r)
                lumas[r] += count, outs[r] += 3 * count;
        }
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* luma = lumas[r];
            uint8_t* out = outs[r];
            int32_t x = start;
            for (; x < b.right - 1; ++x, ++luma, out += d.along) {
                const int32_t k = (x >> s.cx) - offX;
                Put24<Low>(out, t, *luma, cb[k], cr[k]);
            }
            if (x < b.right) { // the one pixel whose cell can lie past the last
                const int32_t k = std::min((x >> s.cx) - offX, lastCol);
                Put24<Low>(out, t, *luma, cb[k], cr[k]);
            }
        }
        y += rows;
    }
}

// Nearest and bilinear-luma rescaling, each pixel through the byte writer.
template <bool Low>
void FromPlanarNearest(const ImgConvKernelArgs& a)
{
    const ImgConvYuvTable t = ImgConvYuvTableOf(*a.ctx);
    ImgConvYuvNearest(
        a, [&t](uint8_t* out, uint32_t luma, uint32_t cb, uint32_t cr) { Put24<Low>(out, t, luma, cb, cr); });
}

template <bool Low>
void FromPlanarBilinear(const ImgConvKernelArgs& a)
{
    const ImgConvYuvTable t = ImgConvYuvTableOf(*a.ctx);
    ImgConvYuvBilinear(
        a, [&t](uint8_t* out, uint32_t luma, uint32_t cb, uint32_t cr) { Put24<Low>(out, t, luma, cb, cr); });
}

// Nearest rescaling without clamps (the set-up's steps keep the positions inside the source),
// optionally exchanging the first and third byte.
template <bool Swap>
void Nearest(const ImgConvKernelArgs& a)
{
    ImgConvNearestPacked<3>(
        a, [](uint8_t* out, const uint8_t* p) { out[0] = p[Swap ? 2 : 0], out[1] = p[1], out[2] = p[Swap ? 0 : 2]; });
}

// Bilinear rescaling of each byte, clamped to the source rectangle, any orientation.
void Bilinear(const ImgConvKernelArgs& a)
{
    ImgConvBilinearPacked<3>(a, [](uint8_t* out, const ImgConvQuad& n) {
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<uint8_t>(n.Mix(i));
    });
}

using imgconv_rgb::ReadBgr24;

const ImgConvKernel kRgb24FromPlanar = {"ImgConvRgb24FromPlanar", FromPlanar<true>};
const ImgConvKernel kRgb24FromPlanarBilinear = {"ImgConvRgb24FromPlanarBilinear", FromPlanarBilinear<true>};
const ImgConvKernel kRgb24FromPlanarNearest = {"ImgConvRgb24FromPlanarNearest", FromPlanarNearest<true>};
const ImgConvKernel kBgr24FromPlanar = {"ImgConvBgr24FromPlanar", FromPlanar<false>};
const ImgConvKernel kBgr24FromPlanarBilinear = {"ImgConvBgr24FromPlanarBilinear", FromPlanarBilinear<false>};
const ImgConvKernel kBgr24FromPlanarNearest = {"ImgConvBgr24FromPlanarNearest", FromPlanarNearest<false>};
// The group-of-four and packed-store kernels differ from the per-pixel ones only in their
// stores; the generic destination steps give the same pictures for the orientations they serve.
const ImgConvKernel kCopy = {"ImgConvRgb24Copy", ImgConvCopyPacked<3>};
const ImgConvKernel kBilinear = {"ImgConvRgb24Bilinear", Bilinear};
const ImgConvKernel kBilinearPairs = {"ImgConvRgb24BilinearPairs", Bilinear};
const ImgConvKernel kNearest = {"ImgConvRgb24Nearest", Nearest<false>};
const ImgConvKernel kNearestQuad = {"ImgConvRgb24NearestQuad", Nearest<false>};
const ImgConvKernel kNearestPacked = {"ImgConvRgb24NearestPacked", Nearest<false>};
const ImgConvKernel kNearestTransposedPacked = {"ImgConvRgb24NearestTransposedPacked", Nearest<false>};
const ImgConvKernel kSwapNearestQuad = {"ImgConvRgb24SwapNearestQuad", Nearest<true>};
const ImgConvKernel kPlanarFromBgr24 = {"ImgConvPlanarFromBgr24", imgconv_rgb::PlanarPerPixel<ReadBgr24>};
const ImgConvKernel kI420FromBgr24Block = {"ImgConvI420FromBgr24Block", imgconv_rgb::I420Blocks<ReadBgr24>};
const ImgConvKernel kPlanarFromBgr24Bilinear = {"ImgConvPlanarFromBgr24Bilinear",
                                                imgconv_rgb::PlanarBilinear<ReadBgr24>};

const ImgConvKernel* FromYuv(const ImgConvContext& c, uint8_t scaling)
{
    const bool low = ImgConvDstRedLow888(c);
    switch (scaling) {
    case kUnscaled: return low ? &kRgb24FromPlanar : &kBgr24FromPlanar;
    case kScaledBilinear: return low ? &kRgb24FromPlanarBilinear : &kBgr24FromPlanarBilinear;
    default: return low ? &kRgb24FromPlanarNearest : &kBgr24FromPlanarNearest;
    }
}

const ImgConvKernel* Between24(const ImgConvContext& c, uint8_t scaling)
{
    const bool srcLow = ImgConvSrcRedLow888(c), dstLow = ImgConvDstRedLow888(c);
    const bool mode3 = c.mode == kImgConvModeAlign4;
    if (srcLow && !dstLow)
        return scaling == kScaledNearest && mode3 ? &kSwapNearestQuad : nullptr;
    if (!srcLow && dstLow)
        return nullptr;
    if (scaling == kScaledBilinear) {
        if (c.mode == kImgConvModeEvenAlignment)
            return &kBilinearPairs;
        return srcLow ? nullptr : &kBilinear;
    }
    if (scaling == kUnscaled)
        return srcLow ? nullptr : &kCopy;
    if (!mode3)
        return &kNearest;
    if (srcLow || c.flipH)
        return &kNearestQuad;
    return c.transpose ? &kNearestTransposedPacked : &kNearestPacked;
}

const ImgConvKernel* ToYuv(const ImgConvContext& c, uint8_t scaling)
{
    if (ImgConvSrcRedLow888(c) || scaling == kScaledNearest)
        return nullptr;
    if (scaling == kScaledBilinear)
        return &kPlanarFromBgr24Bilinear;
    if (c.options.orientation == 0 && c.mode == kImgConvModeAlign4 && c.dstInfo.kind == kKindI420)
        return &kI420FromBgr24Block;
    return &kPlanarFromBgr24;
}

} // namespace

const ImgConvKernel* ImgConvSelectRgb24(const ImgConvContext& c)
{
    const bool src24 = c.srcInfo.kind == kKindRgb && c.src.bitsPerPixel == 24;
    const bool dst24 = c.dstInfo.kind == kKindRgb && c.dst.bitsPerPixel == 24;
    if (!src24 && !dst24)
        return nullptr;
    if ((src24 && !ImgConvSrcRgb888(c)) || (dst24 && !ImgConvDstRgb888(c)))
        return nullptr;
    const uint8_t scaling = ImgConvScalingClass(c);
    switch (c.category) {
    case kCategoryYuvToRgb:
        return dst24 && c.src.eightBitPlanes && ImgConvPlanarUv(c.srcInfo.kind) ? FromYuv(c, scaling) : nullptr;
    case kCategoryRgbToRgb: return src24 && dst24 ? Between24(c, scaling) : nullptr;
    case kCategoryRgbToYuv: return src24 && ImgConvPlanarUv(c.dstInfo.kind) ? ToYuv(c, scaling) : nullptr;
    default: return nullptr;
    }
}

int32_t ImgConvTryRgb24(const ImgConvRect& band, const int32_t dstPitch[3], const int32_t srcPitch[3],
                        uint8_t* const dst[3], const uint8_t* const src[3], const ImgConvContext& ctx)
{
    return ImgConvTryKernel(ImgConvSelectRgb24(ctx), band, dstPitch, srcPitch, dst, src, ctx);
}
