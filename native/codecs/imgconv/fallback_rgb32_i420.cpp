// 32-bit RGB to I420 for the fallback. No family takes this pair, so the fallback converts it;
// unscaled bands without a horizontal flip or transposition go through the 2 x 2 block routine
// of the RGB families, which gives the fallback's bytes: the same product-table sums, and each
// chroma cell from its last pixel inside the band (the one the fallback's loop writes last).
#include "native/codecs/imgconv/imgconv_internal.h"
#include "native/codecs/imgconv/rgb_to_planar.h"

bool ImgConvRgb32ToI420Serves(const ImgConvContext& c, const ImgConvRect& band)
{
    // Blocks pair rows and columns from the band's corner, so the corner must open a chroma cell.
    return c.category == kCategoryRgbToYuv && c.srcInfo.kind == kKindRgb && c.srcInfo.flags == 32 &&
           c.srcInfo.palette == nullptr && ImgConvSrcRgb888(c) && c.dstInfo.kind == kKindI420 && c.dstFactorH[1] == 2 &&
           c.dstFactorV[1] == 2 && c.dstFactorH[2] == 2 && c.dstFactorV[2] == 2 && c.unscaled && !c.transpose &&
           !c.flipH && !(band.left & 1) && !(band.top & 1);
}

void ImgConvRgb32ToI420(const ImgConvKernelArgs& a)
{
    if (ImgConvSrcRedLow888(*a.ctx)) {
        imgconv_rgb::I420Blocks<imgconv_rgb::Read32<true>>(a);
    } else {
        imgconv_rgb::I420Blocks<imgconv_rgb::Read32<false>>(a);
    }
}
