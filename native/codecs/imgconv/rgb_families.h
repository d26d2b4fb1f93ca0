// The RGB kernel families: 24-bit RGB, 16-bit RGB (5-6-5), packed YUYV with 32-bit RGB and RGB
// repacking. Each chooses a kernel from the context alone; nullptr (or 3 from its dispatcher)
// leaves the band to the next family in the chain.
#pragma once

#include "native/codecs/imgconv/imgconv_internal.h"

const ImgConvKernel* ImgConvSelectRgb24(const ImgConvContext& ctx); // family_rgb24.cpp
int32_t ImgConvTryRgb24(const ImgConvRect&, const int32_t[3], const int32_t[3], uint8_t* const[3],
                        const uint8_t* const[3], const ImgConvContext&);
const ImgConvKernel* ImgConvSelectRgb16(const ImgConvContext& ctx); // family_rgb16.cpp
int32_t ImgConvTryRgb16(const ImgConvRect&, const int32_t[3], const int32_t[3], uint8_t* const[3],
                        const uint8_t* const[3], const ImgConvContext&);
const ImgConvKernel* ImgConvSelectYuyvRgb32(const ImgConvContext& ctx); // family_yuyvrgb32.cpp
int32_t ImgConvTryYuyvRgb32(const ImgConvRect&, const int32_t[3], const int32_t[3], uint8_t* const[3],
                            const uint8_t* const[3], const ImgConvContext&);
const ImgConvKernel* ImgConvSelectRgbToRgb(const ImgConvContext& ctx); // family_rgbrepack.cpp
int32_t ImgConvTryRgbToRgb(const ImgConvRect&, const int32_t[3], const int32_t[3], uint8_t* const[3],
                           const uint8_t* const[3], const ImgConvContext&);
