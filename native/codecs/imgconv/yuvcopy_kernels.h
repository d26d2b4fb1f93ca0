// Kernels of the YUV sample-copy family: every destination sample is a copy of one source
// sample (or 0x80 for the chroma of a gray source). Kernel coordinates are the source's; the
// comments at each kernel say which source sample a destination chroma sample takes.
#pragma once

#include "native/codecs/imgconv/imgconv_internal.h"

// Planar destinations.
extern const ImgConvKernel kImgConvPlanarResampleChroma;
extern const ImgConvKernel kImgConvPlanarCopyQuad;
extern const ImgConvKernel kImgConvPlanarCopy;
extern const ImgConvKernel kImgConvI420FromSemiPlanar;
extern const ImgConvKernel kImgConvI420FromSemiPlanarTransposedQuad;
extern const ImgConvKernel kImgConvI420FromSemiPlanarTransposedPairs;
extern const ImgConvKernel kImgConvI420FromSemiPlanarNearestQuad;
extern const ImgConvKernel kImgConvI420FromSemiPlanarNearest;
extern const ImgConvKernel kImgConvI420FromYuyv;
extern const ImgConvKernel kImgConvI420FromSemiPlanar422;

// Planar or gray to semi-planar.
extern const ImgConvKernel kImgConvSemiPlanarFromPlanar;
extern const ImgConvKernel kImgConvSemiPlanarFromPlanarMirrored;
extern const ImgConvKernel kImgConvSemiPlanarFromPlanarTransposed;
extern const ImgConvKernel kImgConvSemiPlanarFromPlanarTransposedMirrored;
extern const ImgConvKernel kImgConvSemiPlanar422FromPlanar;
extern const ImgConvKernel kImgConvSemiPlanar422FromPlanarMirrored;
extern const ImgConvKernel kImgConvSemiPlanar422FromPlanarTransposed;
extern const ImgConvKernel kImgConvSemiPlanar422FromPlanarTransposedMirrored;

// Semi-planar 4:2:2 and packed YUYV to themselves.
extern const ImgConvKernel kImgConvSemiPlanar422RowCopy;
extern const ImgConvKernel kImgConvSemiPlanar422Mirror;
extern const ImgConvKernel kImgConvSemiPlanar422Transpose;
extern const ImgConvKernel kImgConvSemiPlanar422TransposeMirror;
extern const ImgConvKernel kImgConvSemiPlanar422NearestQuad;
extern const ImgConvKernel kImgConvYuyvNearestPairs;

// Luma of a band as an oriented copy of the source block it maps to (unscaled).
void ImgConvCopyLumaOriented(const ImgConvKernelArgs& a);
