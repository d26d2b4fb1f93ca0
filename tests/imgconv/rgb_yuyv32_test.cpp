// Packed YUYV with 32-bit RGB: dispatch, kernels against the fallback, the macro-pixel's
// chroma sources, and libyuv on smooth pictures.
#include <gtest/gtest.h>
#include <libyuv.h>

#include "tests/imgconv/kernel_harness.h"

namespace imgconv_test {
namespace {

constexpr int32_t kRgb32 = kImgConvRgb32, kBgr32 = kImgConvBgr32, kYuyv = kImgConvYuyv;

TEST(YuyvRgb32Dispatch, Table)
{
    const ChoiceCase cases[] = {
        {kRgb32, kYuyv, 1, 0, 3, 0, "ImgConvYuyvFromRgb32"},
        {kBgr32, kYuyv, 1, 0, 3, 0, "ImgConvYuyvFromRgb32"},
        {kRgb32, kYuyv, 1, kH | kV, 3, 0, "ImgConvYuyvFromRgb32Flipped"},
        {kRgb32, kYuyv, 1, kT | kV, 3, 0, "ImgConvYuyvFromRgb32TransposedV"},
        {kRgb32, kYuyv, 1, kT | kH, 3, 0, "ImgConvYuyvFromRgb32TransposedH"},
        {kRgb32, kYuyv, 1, kT | kH | kV, 3, 0, "ImgConvYuyvFromRgb32TransposedH"},
        {kRgb32, kYuyv, 1, kT, 3, 0, kFallback},
        {kRgb32, kYuyv, 1, kH, 3, 0, kFallback},
        {kRgb32, kYuyv, 1, kV, 3, 0, kFallback},
        {kRgb32, kYuyv, 1, 0, 2, 0, kFallback},
        {kRgb32, kYuyv, 1, 0, 1, 0, kFallback},
        {kRgb32, kYuyv, 2, 0, 3, 0, kFallback},
        {kRgb32, kImgConvUyvy, 1, 0, 3, 0, kFallback},
        {0x17000666, kYuyv, 1, 0, 3, 0, kFallback},
        {kYuyv, kRgb32, 1, 0, 3, 0, "ImgConvRgb32FromYuyv"},
        {kYuyv, kBgr32, 1, 0, 3, 0, "ImgConvRgb32FromYuyv"},
        {kYuyv, kRgb32, 1, kV, 3, 0, kFallback},
        {kYuyv, kRgb32, 1, 0, 2, 0, kFallback},
        {kYuyv, kRgb32, 2, 0, 3, 0, kFallback},
        {kYuyv, kImgConvRgb24, 1, 0, 3, 0, kFallback},
    };
    CheckChoices(cases);
}

TEST(YuyvRgb32Kernels, MatchFallback)
{
    const KernelCase cases[] = {
        {"ImgConvYuyvFromRgb32", kRgb32, kYuyv, 1, {0}, 3, 0, Slots(OwnUnscaled()), true},
        {"ImgConvYuyvFromRgb32", kBgr32, kYuyv, 1, {0}, 3, 0, Slots(OwnUnscaled()), true},
        {"ImgConvYuyvFromRgb32Flipped", kRgb32, kYuyv, 1, {kH | kV}, 3, 0, Slots(OwnUnscaled()), true},
        {"ImgConvYuyvFromRgb32TransposedV", kRgb32, kYuyv, 1, {kT | kV}, 3, 0, Slots(OwnUnscaled()), true},
        {"ImgConvYuyvFromRgb32TransposedH",
         kBgr32,
         kYuyv,
         1,
         {kT | kH, kT | kH | kV},
         3,
         0,
         Slots(OwnUnscaled()),
         true},
        {"ImgConvRgb32FromYuyv", kYuyv, kRgb32, 1, {0}, 3, 0, nullptr, true, 0, 0},
        {"ImgConvRgb32FromYuyv", kYuyv, kBgr32, 1, {0}, 3, 0, nullptr, true, 0, 0},
    };
    for (const KernelCase& k : cases)
        RunKernelCase(k);
}

void SetPixel(Picture& p, int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r)
{
    Plane& plane = p.Storage()[0];
    plane.At(4 * x, y) = b, plane.At(4 * x + 1, y) = g, plane.At(4 * x + 2, y) = r, plane.At(4 * x + 3, y) = 0x77;
}

TEST(YuyvRgb32Vectors, ChromaFromOnePixelEach)
{
    // Blue on the left, red on the right (full-range BT.601): Cb of blue, Cr of red.
    Picture src(kRgb32, 2, 2), dst(kYuyv | kImgConvColourBt601Full, 2, 2);
    for (int32_t y = 0; y < 2; ++y)
        SetPixel(src, 0, y, 255, 0, 0), SetPixel(src, 1, y, 0, 0, 255);
    ASSERT_EQ(kImgConvOk, Convert(dst, src, Options(0, 3)));
    const Plane& p = dst.Storage()[0];
    EXPECT_EQ(29, p.At(0, 0));  // Y of blue: 255 * 7471 >> 16
    EXPECT_EQ(255, p.At(1, 0)); // Cb of blue
    EXPECT_EQ(76, p.At(2, 0));  // Y of red
    EXPECT_EQ(255, p.At(3, 0)); // Cr of red
}

TEST(YuyvRgb32Vectors, Orientation7IsOrientation3MirroredVertically)
{
    const int32_t w = 8, h = 12;
    Picture src(kRgb32, w, h);
    src.FillRandom(9);
    Picture three(kYuyv, h, w), seven(kYuyv, h, w);
    ASSERT_EQ(kImgConvOk, Convert(three, src, Options(kT | kH, 3)));
    ASSERT_EQ(kImgConvOk, Convert(seven, src, Options(kT | kH | kV, 3)));
    for (int32_t y = 0; y < w; ++y)
        for (int32_t x = 0; x < 2 * h; ++x)
            ASSERT_EQ(three.Storage()[0].At(x, y), seven.Storage()[0].At(x, w - 1 - y));
}

TEST(YuyvRgb32Vectors, Byte3IsZero)
{
    Picture src(kYuyv, 8, 4), dst(kRgb32, 8, 4);
    src.FillRandom(1);
    ASSERT_EQ(kImgConvOk, Convert(dst, src, Options(0, 3)));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(0, dst.Pixel(x, y)[3]);
}

// libyuv filters the chroma of a macro-pixel from both pixels where ours takes one pixel each,
// and keeps fewer coefficient bits; smooth pictures stay within these bounds.
constexpr int kLumaTolerance = 2;
constexpr int kChromaTolerance = 3;
constexpr int kColourTolerance = 3;

TEST(YuyvRgb32Judge, AgainstLibyuv)
{
    const int w = 160, h = 96;
    Picture rgb(kRgb32, w, h);
    rgb.FillSmooth(4);
    Picture ours(kYuyv, w, h), theirs(kYuyv, w, h);
    ASSERT_EQ(kImgConvOk, Convert(ours, rgb, Options()));
    libyuv::ARGBToYUY2(rgb.ConstPlanes()[0], rgb.Pitches()[0], theirs.Planes()[0], theirs.Pitches()[0], w, h);
    EXPECT_LE(MaxLumaDifference(ours, theirs), kLumaTolerance);
    EXPECT_LE(MaxChromaDifference(ours, theirs), kChromaTolerance);

    Picture back(kRgb32, w, h), theirsBack(kRgb32, w, h);
    ASSERT_EQ(kImgConvOk, Convert(back, theirs, Options()));
    libyuv::YUY2ToARGB(theirs.ConstPlanes()[0], theirs.Pitches()[0], theirsBack.Planes()[0], theirsBack.Pitches()[0], w,
                       h);
    EXPECT_LE(MaxDifference(back, theirsBack, 0, 0, w, h), kColourTolerance);
}

} // namespace
} // namespace imgconv_test
