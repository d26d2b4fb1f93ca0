// 5-6-5 (red high) to planar YUV through the eight product tables; the fields index the tables
// left-aligned to 8 bits, so white 0xffff reads as 248, 252, 248.
#include "native/codecs/imgconv/rgb16_kernels.h"
#include "native/codecs/imgconv/rgb_to_planar.h"

using imgconv_rgb::Read565;

const ImgConvKernel kImgConvPlanarFromRgb16 = {"ImgConvPlanarFromRgb16", imgconv_rgb::PlanarPerPixel<Read565>};
const ImgConvKernel kImgConvI420FromRgb16Block = {"ImgConvI420FromRgb16Block", imgconv_rgb::I420Blocks<Read565>};
// The 4 x 4 kernel takes each 2 x 2 cell's chroma from its bottom-right pixel as the block
// kernel does; only its stores are wider.
const ImgConvKernel kImgConvI420FromRgb16Quad = {"ImgConvI420FromRgb16Quad", imgconv_rgb::I420Blocks<Read565>};
const ImgConvKernel kImgConvPlanarFromRgb16Bilinear = {"ImgConvPlanarFromRgb16Bilinear",
                                                       imgconv_rgb::PlanarBilinear<Read565>};
