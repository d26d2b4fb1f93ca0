// 16-bit RGB family: 5-6-5 from planar YUV, from semi-planar 4:2:0, from 16- and 24-bit RGB, and
// 5-6-5 to planar YUV. The choice reads the context only. 16-bit sides come in two layouts,
// red-high (red in bits 11-15) and red-low (blue there); 24-bit sides in red-high (bytes blue,
// green, red) and red-low (bytes red, green, blue). The kernels always make 5-6-5 values, so
// 16-bit formats with other component widths are left to the fallback.
#include "native/codecs/imgconv/imgconv_dispatch.h"
#include "native/codecs/imgconv/rgb16_kernels.h"
#include "native/codecs/imgconv/rgb_families.h"
#include "native/codecs/imgconv/rgb_kernel_util.h"

namespace {

// Planar YUV to 5-6-5, every orientation.
const ImgConvKernel* FromPlanar(const ImgConvContext& c, uint8_t scaling, bool low)
{
    switch (scaling) {
    case kUnscaled:
        if (c.mode != kImgConvModeAlign4)
            return &kImgConvRgb16FromPlanar;
        if (!c.dither)
            return low ? &kImgConvBgr565FromPlanarBlock : &kImgConvRgb565FromPlanarBlock;
        return low ? nullptr : &kImgConvRgb565FromPlanarBlockDither;
    case kScaledNearest: return low ? &kImgConvBgr565FromPlanarNearest : &kImgConvRgb565FromPlanarNearest;
    default: return low ? &kImgConvBgr565FromPlanarBilinear : &kImgConvRgb565FromPlanarBilinear;
    }
}

// Semi-planar 4:2:0 (V before U) to red-high 5-6-5, unscaled; the pair-store kernels neither
// flip horizontally nor transpose without the vertical flip.
const ImgConvKernel* FromSemiPlanar(const ImgConvContext& c)
{
    const int32_t n = c.options.orientation;
    const bool upright = n == 0 || n == kImgConvFlipVertical;
    const bool transposed = n == (kImgConvTranspose | kImgConvFlipVertical);
    if (!upright && !transposed)
        return nullptr;
    if (c.mode == kImgConvModeEvenAlignment) {
        if (upright)
            return c.dither ? &kImgConvRgb565FromSemiPlanarDither : &kImgConvRgb565FromSemiPlanar;
        return c.dither ? &kImgConvRgb565FromSemiPlanarTransposedDither : &kImgConvRgb565FromSemiPlanarTransposed;
    }
    if (c.mode == kImgConvModeAlign4 && !c.dither)
        return upright ? &kImgConvRgb565FromSemiPlanar : &kImgConvRgb565FromSemiPlanarTransposedQuad;
    return nullptr;
}

// 5-6-5 to 5-6-5 of the same layout.
const ImgConvKernel* From16(const ImgConvContext& c, uint8_t scaling, bool low)
{
    const int32_t n = c.options.orientation;
    switch (scaling) {
    case kUnscaled:
        if (low)
            return nullptr;
        if (n == (kImgConvTranspose | kImgConvFlipHorizontal) &&
            (c.mode == kImgConvModeEvenAlignment || c.mode == kImgConvModeAlign4))
            return &kImgConvRgb16CopyTransposedPairs;
        return &kImgConvRgb16Copy;
    case kScaledNearest:
        return c.mode == kImgConvModeAlign4 && n == 0 ? &kImgConvRgb16NearestPairs : &kImgConvRgb16Nearest;
    default:
        if (c.mode == kImgConvModeEvenAlignment)
            return &kImgConvRgb16BilinearPairs;
        return low ? nullptr : &kImgConvRgb16Bilinear;
    }
}

// Red-high 5-6-5 to planar YUV.
const ImgConvKernel* ToPlanar(const ImgConvContext& c, uint8_t scaling)
{
    if (scaling == kScaledNearest)
        return nullptr;
    if (scaling == kScaledBilinear)
        return &kImgConvPlanarFromRgb16Bilinear;
    if (c.dstInfo.kind == kKindI420 && c.options.orientation == 0) {
        if (c.mode == kImgConvModeEvenAlignment)
            return &kImgConvI420FromRgb16Block;
        if (c.mode == kImgConvModeAlign4)
            return &kImgConvI420FromRgb16Quad;
    }
    return &kImgConvPlanarFromRgb16;
}

// 24-bit to 5-6-5. A red-high source never goes to a red-low destination; a red-low source goes
// to a red-low one unchanged in byte order, or to a red-high one with bytes 0 and 2 exchanged.
const ImgConvKernel* From24(const ImgConvContext& c, uint8_t scaling)
{
    const bool srcLow = ImgConvSrcRedLow888(c), dstLow = ImgConvDstRedLow565(c);
    if (!srcLow && dstLow)
        return nullptr;
    const bool same = srcLow == dstLow; // red-high to red-high or red-low to red-low
    const bool highToHigh = same && !srcLow;
    const bool upright = c.options.orientation == 0;
    const bool mode3 = c.mode == kImgConvModeAlign4;
    switch (scaling) {
    case kUnscaled:
        if (!highToHigh || !upright)
            return nullptr;
        return c.dither ? &kImgConvRgb565FromRgb24Dither : &kImgConvRgb565FromRgb24;
    case kScaledNearest:
        if (mode3 && !(upright && highToHigh))
            return same ? &kImgConvRgb565FromRgb24NearestBlock : &kImgConvRgb565FromRgb24SwappedNearestBlock;
        if (!highToHigh)
            return nullptr;
        return upright ? &kImgConvRgb565FromRgb24Nearest : &kImgConvRgb565FromRgb24NearestOriented;
    default:
        if (c.mode == kImgConvModeEvenAlignment)
            return same ? &kImgConvRgb565FromRgb24BilinearPairs : nullptr;
        return highToHigh ? &kImgConvRgb565FromRgb24Bilinear : nullptr;
    }
}

} // namespace

const ImgConvKernel* ImgConvSelectRgb16(const ImgConvContext& c)
{
    const int32_t srcBits = c.src.bitsPerPixel, dstBits = c.dst.bitsPerPixel;
    if (srcBits != 16 && dstBits != 16)
        return nullptr;
    const bool srcRgb = c.srcInfo.kind == kKindRgb, dstRgb = c.dstInfo.kind == kKindRgb;
    if ((srcRgb && srcBits == 16 && !ImgConvSrc565(c)) || (dstRgb && dstBits == 16 && !ImgConvDst565(c)))
        return nullptr;
    const uint8_t scaling = ImgConvScalingClass(c);

    if (c.category == kCategoryYuvToRgb && dstRgb && dstBits == 16) {
        if (c.src.eightBitPlanes && ImgConvPlanarUv(c.srcInfo.kind))
            return FromPlanar(c, scaling, ImgConvDstRedLow565(c));
        if (c.srcInfo.kind == kKindNv21)
            return ImgConvDstRedLow565(c) || scaling != kUnscaled ? nullptr : FromSemiPlanar(c);
        return nullptr;
    }
    if (c.category == kCategoryRgbToRgb && srcRgb && dstRgb) {
        if (srcBits == 16 && dstBits == 16) {
            const bool low = ImgConvSrcRedLow565(c);
            return low == ImgConvDstRedLow565(c) ? From16(c, scaling, low) : nullptr;
        }
        if (srcBits == 24 && dstBits == 16)
            return ImgConvSrcRgb888(c) ? From24(c, scaling) : nullptr;
        return nullptr;
    }
    if (ImgConvPlanarUv(c.dstInfo.kind) && srcRgb && srcBits == 16)
        return ImgConvSrcRedLow565(c) ? nullptr : ToPlanar(c, scaling);
    return nullptr;
}

int32_t ImgConvTryRgb16(const ImgConvRect& band, const int32_t dstPitch[3], const int32_t srcPitch[3],
                        uint8_t* const dst[3], const uint8_t* const src[3], const ImgConvContext& ctx)
{
    return ImgConvTryKernel(ImgConvSelectRgb16(ctx), band, dstPitch, srcPitch, dst, src, ctx);
}
