// Kernels of the packed YUYV family: planar, gray and 24-bit RGB sources into packed YUYV, and
// packed YUYV reoriented. A macro-pixel is Y of its left pixel, U, Y of its right pixel, V; the
// byte after each pixel's Y is that pixel's chroma slot (U for the left pixel, V for the right).
#pragma once

#include "native/codecs/imgconv/imgconv_internal.h"

// Planar source (I420, 4:4:0, I422, I444).
extern const ImgConvKernel kImgConvYuyvFromPlanarWords;
extern const ImgConvKernel kImgConvYuyvFromI420TransposedMirrored;
extern const ImgConvKernel kImgConvYuyvFromPlanarPairs;
extern const ImgConvKernel kImgConvYuyvFromPlanarNearestPairs;
extern const ImgConvKernel kImgConvYuyvFromPlanar;
extern const ImgConvKernel kImgConvYuyvFromPlanarNearest;
// Gray source.
extern const ImgConvKernel kImgConvYuyvFromGrayWords;
extern const ImgConvKernel kImgConvYuyvFromGrayPairs;
extern const ImgConvKernel kImgConvYuyvFromGrayNearestPairs;
extern const ImgConvKernel kImgConvYuyvFromGray;
extern const ImgConvKernel kImgConvYuyvFromGrayNearest;
// 24-bit RGB source, read as bytes blue, green, red.
extern const ImgConvKernel kImgConvYuyvFromRgb24Words;
extern const ImgConvKernel kImgConvYuyvFromRgb24Pairs;
extern const ImgConvKernel kImgConvYuyvFromRgb24NearestPairs;
extern const ImgConvKernel kImgConvYuyvFromRgb24;
extern const ImgConvKernel kImgConvYuyvFromRgb24Nearest;
// Packed YUYV source, unscaled.
extern const ImgConvKernel kImgConvYuyvCopy;
extern const ImgConvKernel kImgConvYuyvRotate180;
extern const ImgConvKernel kImgConvYuyvTransposedV;
extern const ImgConvKernel kImgConvYuyvTransposedH;
