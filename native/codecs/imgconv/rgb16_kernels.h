// Kernels of the 16-bit RGB family (5-6-5): from planar and semi-planar YUV, from 16- and 24-bit
// RGB, and to planar YUV. family_rgb16.cpp chooses among them.
#pragma once

#include "native/codecs/imgconv/imgconv_internal.h"

// YUV to 5-6-5 (rgb16_from_yuv.cpp).
extern const ImgConvKernel kImgConvRgb16FromPlanar;
extern const ImgConvKernel kImgConvRgb565FromPlanarBlock;
extern const ImgConvKernel kImgConvBgr565FromPlanarBlock;
extern const ImgConvKernel kImgConvRgb565FromPlanarBlockDither;
extern const ImgConvKernel kImgConvRgb565FromPlanarNearest;
extern const ImgConvKernel kImgConvBgr565FromPlanarNearest;
extern const ImgConvKernel kImgConvRgb565FromPlanarBilinear;
extern const ImgConvKernel kImgConvBgr565FromPlanarBilinear;
extern const ImgConvKernel kImgConvRgb565FromSemiPlanar;
extern const ImgConvKernel kImgConvRgb565FromSemiPlanarDither;
extern const ImgConvKernel kImgConvRgb565FromSemiPlanarTransposed;
extern const ImgConvKernel kImgConvRgb565FromSemiPlanarTransposedQuad;
extern const ImgConvKernel kImgConvRgb565FromSemiPlanarTransposedDither;

// 16- and 24-bit RGB to 5-6-5 (rgb16_from_rgb.cpp).
extern const ImgConvKernel kImgConvRgb16Copy;
extern const ImgConvKernel kImgConvRgb16CopyTransposedPairs;
extern const ImgConvKernel kImgConvRgb16Nearest;
extern const ImgConvKernel kImgConvRgb16NearestPairs;
extern const ImgConvKernel kImgConvRgb16Bilinear;
extern const ImgConvKernel kImgConvRgb16BilinearPairs;
extern const ImgConvKernel kImgConvRgb565FromRgb24;
extern const ImgConvKernel kImgConvRgb565FromRgb24Dither;
extern const ImgConvKernel kImgConvRgb565FromRgb24Nearest;
extern const ImgConvKernel kImgConvRgb565FromRgb24NearestOriented;
extern const ImgConvKernel kImgConvRgb565FromRgb24NearestBlock;
extern const ImgConvKernel kImgConvRgb565FromRgb24SwappedNearestBlock;
extern const ImgConvKernel kImgConvRgb565FromRgb24Bilinear;
extern const ImgConvKernel kImgConvRgb565FromRgb24BilinearPairs;

// 5-6-5 to planar YUV (rgb16_to_yuv.cpp).
extern const ImgConvKernel kImgConvPlanarFromRgb16;
extern const ImgConvKernel kImgConvI420FromRgb16Block;
extern const ImgConvKernel kImgConvI420FromRgb16Quad;
extern const ImgConvKernel kImgConvPlanarFromRgb16Bilinear;
