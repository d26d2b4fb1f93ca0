// YUV copy kernels from planar or gray to semi-planar 4:2:0 and 4:2:2, unscaled, every
// orientation the dispatch table lists. One routine serves all of them: placement comes from the
// destination steps, and the chroma rule is the same in every orientation.
#include "native/codecs/imgconv/imgconv_kernel_util.h"
#include "native/codecs/imgconv/yuvcopy_kernels.h"

namespace {

// Each destination chroma sample takes the source chroma of the first pixel (in source
// orientation) of its kernel block: two columns wide, and two rows high for a 4:2:0
// destination or a transposed 4:2:2 one (a 4:2:2 row keeps its own source row). A transposed
// 4:2:2 destination thus repeats the chroma of even source columns on both rows of a pair. A
// gray source gives 0x80.
void SemiPlanarFromPlanar(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    ImgConvCopyLumaOriented(a);
    const int32_t dh = ImgConvShiftOf(c.dstFactorH[1]), dv = ImgConvShiftOf(c.dstFactorV[1]);
    const int32_t sh = ImgConvShiftOf(c.srcFactorH[1]), sv = ImgConvShiftOf(c.srcFactorV[1]);
    const bool gray = c.srcInfo.kind == kKindGray;
    const ImgConvSteps su = ImgConvDstSteps(a, 1), sw = ImgConvDstSteps(a, 2);
    const int32_t rowGroup = 1 << dv;
    for (int32_t y = b.top; y < b.bottom; y += rowGroup) {
        const intptr_t srcRow = ImgConvSrcRow(c, y) >> sv;
        const intptr_t cellRow = (y - b.top) >> dv;
        for (int32_t x = b.left; x < b.right; x += 1 << dh) {
            const intptr_t cellCol = (x - b.left) >> dh;
            const intptr_t srcCol = ImgConvSrcCol(c, b.left + ((x - b.left) & ~1)) >> sh;
            const uint8_t u = gray ? 0x80 : a.src[1][srcRow * a.srcPitch[1] + srcCol];
            const uint8_t v = gray ? 0x80 : a.src[2][srcRow * a.srcPitch[2] + srcCol];
            a.dst[1][cellRow * su.down + cellCol * su.along] = u;
            a.dst[2][cellRow * sw.down + cellCol * sw.along] = v;
        }
    }
}

} // namespace

const ImgConvKernel kImgConvSemiPlanarFromPlanar = {"ImgConvSemiPlanarFromPlanar", SemiPlanarFromPlanar};
const ImgConvKernel kImgConvSemiPlanarFromPlanarMirrored = {"ImgConvSemiPlanarFromPlanarMirrored",
                                                            SemiPlanarFromPlanar};
const ImgConvKernel kImgConvSemiPlanarFromPlanarTransposed = {"ImgConvSemiPlanarFromPlanarTransposed",
                                                              SemiPlanarFromPlanar};
const ImgConvKernel kImgConvSemiPlanarFromPlanarTransposedMirrored = {"ImgConvSemiPlanarFromPlanarTransposedMirrored",
                                                                      SemiPlanarFromPlanar};
const ImgConvKernel kImgConvSemiPlanar422FromPlanar = {"ImgConvSemiPlanar422FromPlanar", SemiPlanarFromPlanar};
const ImgConvKernel kImgConvSemiPlanar422FromPlanarMirrored = {"ImgConvSemiPlanar422FromPlanarMirrored",
                                                               SemiPlanarFromPlanar};
const ImgConvKernel kImgConvSemiPlanar422FromPlanarTransposed = {"ImgConvSemiPlanar422FromPlanarTransposed",
                                                                 SemiPlanarFromPlanar};
const ImgConvKernel kImgConvSemiPlanar422FromPlanarTransposedMirrored = {
    "ImgConvSemiPlanar422FromPlanarTransposedMirrored", SemiPlanarFromPlanar};
