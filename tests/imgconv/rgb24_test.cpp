// The 24-bit RGB family: dispatch, kernels against the fallback, byte orders, the full-range
// red vector, chroma from one pixel, the orientations of halving, and libyuv on smooth pictures.
#include <gtest/gtest.h>
#include <libyuv.h>

#include "tests/imgconv/kernel_harness.h"

namespace imgconv_test {
namespace {

constexpr int32_t kRgb24 = kImgConvRgb24, kBgr24 = kImgConvBgr24; // bytes b, g, r / r, g, b
constexpr int32_t kI420 = kImgConvI420;

TEST(Rgb24Dispatch, Table)
{
    const ChoiceCase cases[] = {
        {kI420, kRgb24, 1, 0, 3, 0, "ImgConvBgr24FromPlanar"},
        {kImgConvI444, kBgr24, 1, kT | kH, 1, 0, "ImgConvRgb24FromPlanar"},
        {kImgConvI422, kRgb24, 2, 0, 1, 2, "ImgConvBgr24FromPlanarBilinear"},
        {kImgConvYuv440, kBgr24, -2, kV, 1, 2, "ImgConvRgb24FromPlanarBilinear"},
        {kI420, kRgb24, 2, kT, 3, 0, "ImgConvBgr24FromPlanarNearest"},
        {kI420, kBgr24, -2, 0, 1, 0, "ImgConvRgb24FromPlanarNearest"},
        {kImgConvNv21, kRgb24, 1, 0, 3, 0, kFallback},
        {kImgConvGray, kRgb24, 1, 0, 3, 0, kFallback},
        {kI420, 0x16000666, 1, 0, 3, 0, kFallback}, // not 8-8-8
        // 24 to 24 bits.
        {kRgb24, kRgb24, 1, kT | kH | kV, 1, 0, "ImgConvRgb24Copy"},
        {kRgb24, kRgb24, 2, 0, 2, 2, "ImgConvRgb24BilinearPairs"},
        {kRgb24, kRgb24, -2, kT, 1, 2, "ImgConvRgb24Bilinear"},
        {kRgb24, kRgb24, 2, 0, 3, 0, "ImgConvRgb24NearestPacked"},
        {kRgb24, kRgb24, 2, kV, 3, 0, "ImgConvRgb24NearestPacked"},
        {kRgb24, kRgb24, 2, kT, 3, 0, "ImgConvRgb24NearestTransposedPacked"},
        {kRgb24, kRgb24, 2, kT | kV, 3, 0, "ImgConvRgb24NearestTransposedPacked"},
        {kRgb24, kRgb24, 2, kH, 3, 0, "ImgConvRgb24NearestQuad"},
        {kRgb24, kRgb24, 2, kT | kH, 3, 0, "ImgConvRgb24NearestQuad"},
        {kRgb24, kRgb24, 2, kH | kV, 3, 0, "ImgConvRgb24NearestQuad"},
        {kRgb24, kRgb24, 2, kT | kH | kV, 3, 0, "ImgConvRgb24NearestQuad"},
        {kRgb24, kRgb24, 2, kT, 1, 0, "ImgConvRgb24Nearest"},
        {kBgr24, kBgr24, 1, 0, 3, 0, kFallback},
        {kBgr24, kBgr24, 2, 0, 2, 2, "ImgConvRgb24BilinearPairs"},
        {kBgr24, kBgr24, 2, 0, 1, 2, kFallback},
        {kBgr24, kBgr24, 2, kV, 3, 0, "ImgConvRgb24NearestQuad"},
        {kBgr24, kBgr24, -2, 0, 2, 0, "ImgConvRgb24Nearest"},
        {kBgr24, kRgb24, 2, kT, 3, 0, "ImgConvRgb24SwapNearestQuad"},
        {kBgr24, kRgb24, 2, 0, 1, 0, kFallback},
        {kBgr24, kRgb24, 1, 0, 3, 0, kFallback},
        {kRgb24, kBgr24, 2, 0, 3, 0, kFallback},
        // 24-bit blue, green, red to planar YUV.
        {kRgb24, kI420, 1, 0, 3, 0, "ImgConvI420FromBgr24Block"},
        {kRgb24, kI420, 1, 0, 2, 0, "ImgConvPlanarFromBgr24"},
        {kRgb24, kI420, 1, kH, 3, 0, "ImgConvPlanarFromBgr24"},
        {kRgb24, kImgConvI422, 1, 0, 3, 0, "ImgConvPlanarFromBgr24"},
        {kRgb24, kImgConvI444, 2, kT, 1, 2, "ImgConvPlanarFromBgr24Bilinear"},
        {kRgb24, kI420, 2, 0, 3, 0, kFallback},
        {kBgr24, kI420, 1, 0, 3, 0, kFallback},
        {kRgb24, kImgConvNv12, 1, 0, 3, 0, kFallback},
        // 24-bit to other sizes is not this family's.
        {kRgb24, kImgConvRgb32, 1, 0, 3, 0, "ImgConvRgb32FromRgb24"}, // the repacking family
        {kRgb24, kImgConvYuyv, 1, 0, 3, 0, "ImgConvYuyvFromRgb24Words"},
    };
    CheckChoices(cases);
}

TEST(Rgb24Kernels, MatchFallback)
{
    const std::vector<int32_t> all = {0, kT, kH, kV, kT | kH, kT | kV, kH | kV, kT | kH | kV};
    const KernelCase cases[] = {
        {"ImgConvBgr24FromPlanar", kI420, kRgb24, 1, all, 1, 0, CellShifted()},
        {"ImgConvRgb24FromPlanar", kImgConvI422, kBgr24, 1, {0, kT | kV}, 3, 0, CellShifted()},
        {"ImgConvBgr24FromPlanarBilinear", kI420, kRgb24, -2, {0, kT | kH}, 1, 2},
        {"ImgConvRgb24FromPlanarBilinear", kImgConvYuv440, kBgr24, 2, {kV}, 1, 2},
        {"ImgConvBgr24FromPlanarNearest", kI420, kRgb24, 2, {0, kT}, 3, 0},
        {"ImgConvRgb24FromPlanarNearest", kImgConvI444, kBgr24, -2, {kH}, 1, 0},
        {"ImgConvRgb24Copy", kRgb24, kRgb24, 1, all, 1, 0},
        {"ImgConvRgb24Bilinear", kRgb24, kRgb24, -2, {0, kT | kV}, 1, 2},
        {"ImgConvRgb24BilinearPairs", kBgr24, kBgr24, 2, {0, kH}, 2, 2, nullptr, true},
        {"ImgConvRgb24Nearest", kRgb24, kRgb24, 2, {0, kT | kH}, 1, 0},
        {"ImgConvRgb24NearestPacked", kRgb24, kRgb24, 2, {0, kV}, 3, 0, nullptr, true},
        {"ImgConvRgb24NearestTransposedPacked", kRgb24, kRgb24, -2, {kT, kT | kV}, 3, 0, nullptr, true},
        {"ImgConvRgb24NearestQuad", kRgb24, kRgb24, 2, {kH, kT | kH | kV}, 3, 0, nullptr, true},
        {"ImgConvRgb24NearestQuad", kBgr24, kBgr24, 2, {0}, 3, 0, nullptr, true},
        {"ImgConvRgb24SwapNearestQuad", kBgr24, kRgb24, -2, {0, kT | kH}, 3, 0, nullptr, true},
        {"ImgConvPlanarFromBgr24", kRgb24, kI420, 1, all, 1, 0},
        {"ImgConvPlanarFromBgr24", kRgb24, kImgConvI422, 1, {kT | kH}, 3, 0},
        {"ImgConvI420FromBgr24Block", kRgb24, kI420, 1, {0}, 3, 0, CellLast(), true},
        {"ImgConvPlanarFromBgr24Bilinear", kRgb24, kI420, 2, {0, kT | kV}, 1, 2},
        {"ImgConvPlanarFromBgr24Bilinear", kRgb24, kImgConvI444, -2, {kH}, 2, 2},
    };
    for (const KernelCase& k : cases)
        RunKernelCase(k);
}

void SetBytes(Picture& p, int32_t x, int32_t y, uint8_t b0, uint8_t b1, uint8_t b2)
{
    Plane& plane = p.Storage()[0];
    plane.At(3 * x, y) = b0, plane.At(3 * x + 1, y) = b1, plane.At(3 * x + 2, y) = b2;
}

TEST(Rgb24Vectors, FullRangeRedAndOnePixelChroma)
{
    // Red (bytes blue 0, green 0, red 255) with the full-range BT.601 set: Y 76, Cb 84, Cr 255.
    for (const int32_t mode : {1, 3}) {
        Picture src(kRgb24, 4, 4), dst(kI420 | kImgConvColourBt601Full, 4, 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                SetBytes(src, x, y, 0, 0, 255);
        // The second cell's bottom-right pixel is white: the cell's chroma is white's, not a mean.
        SetBytes(src, 3, 1, 255, 255, 255);
        ASSERT_EQ(kImgConvOk, Convert(dst, src, Options(0, mode)));
        EXPECT_EQ(76, dst.Y(0, 0));
        EXPECT_EQ(84, dst.U(0, 0));
        EXPECT_EQ(255, dst.V(0, 0));
        EXPECT_EQ(255, dst.Y(3, 1));
        EXPECT_EQ(128, dst.U(1, 0)) << "mode " << mode;
        EXPECT_EQ(128, dst.V(1, 0)) << "mode " << mode;
    }
}

TEST(Rgb24Vectors, ByteOrderFollowsTheMasks)
{
    // Full-range luma 76, Cb 84, Cr 255 is (nearly) pure red.
    Picture src(kI420 | kImgConvColourBt601Full, 2, 2);
    src.Storage()[0].At(0, 0) = src.Storage()[0].At(1, 0) = src.Storage()[0].At(0, 1) = src.Storage()[0].At(1, 1) = 76;
    src.Storage()[1].At(0, 0) = 84;
    src.Storage()[2].At(0, 0) = 255;
    Picture high(kRgb24, 2, 2), low(kBgr24, 2, 2);
    ASSERT_EQ(kImgConvOk, Convert(high, src, Options(0, 3)));
    ASSERT_EQ(kImgConvOk, Convert(low, src, Options(0, 3)));
    EXPECT_GE(high.Storage()[0].At(2, 0), 250); // bytes blue, green, red
    EXPECT_LE(high.Storage()[0].At(0, 0), 5);
    EXPECT_GE(low.Storage()[0].At(0, 0), 250); // bytes red, green, blue
    EXPECT_LE(low.Storage()[0].At(2, 0), 5);
}

TEST(Rgb24Vectors, HalvingInEveryOrientation)
{
    const int32_t sw = 16, sh = 8;
    Picture src(kRgb24, sw, sh);
    src.FillRandom(21);
    for (const int32_t mode : {1, 3}) {
        for (int32_t n = 0; n < 8; ++n) {
            const bool t = n & kT;
            const int32_t w = (t ? sh : sw) / 2, h = (t ? sw : sh) / 2;
            Picture dst(kRgb24, w, h);
            ASSERT_EQ(kImgConvOk, Convert(dst, src, Options(n, mode)));
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const int32_t xx = (n & kH) ? w - 1 - x : x, yy = (n & kV) ? h - 1 - y : y;
                    const int32_t sx = 2 * (t ? yy : xx), sy = 2 * (t ? xx : yy);
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(src.Storage()[0].At(3 * sx + k, sy), dst.Storage()[0].At(3 * x + k, y))
                            << "orientation " << n << " mode " << mode << " pixel " << x << "," << y;
                }
        }
    }
}

// libyuv keeps fewer coefficient bits and averages each 2 x 2 chroma cell where ours takes one
// pixel (RGB to YUV) or the nearest sample (YUV to RGB); smooth pictures stay within these.
constexpr int kLumaTolerance = 2;
constexpr int kChromaTolerance = 3;
constexpr int kColourTolerance = 3;

TEST(Rgb24Judge, AgainstLibyuv)
{
    const int w = 160, h = 96;
    Picture rgb(kRgb24, w, h);
    rgb.FillSmooth(6);
    Picture ours(kI420, w, h), theirs(kI420, w, h);
    ASSERT_EQ(kImgConvOk, Convert(ours, rgb, Options()));
    libyuv::RGB24ToI420(rgb.ConstPlanes()[0], rgb.Pitches()[0], theirs.Planes()[0], theirs.Pitches()[0],
                        theirs.Planes()[1], theirs.Pitches()[1], theirs.Planes()[2], theirs.Pitches()[2], w, h);
    EXPECT_LE(MaxLumaDifference(ours, theirs), kLumaTolerance);
    EXPECT_LE(MaxChromaDifference(ours, theirs), kChromaTolerance);

    Picture back(kRgb24, w, h), theirsBack(kRgb24, w, h);
    ASSERT_EQ(kImgConvOk, Convert(back, theirs, Options()));
    libyuv::I420ToRGB24(theirs.ConstPlanes()[0], theirs.Pitches()[0], theirs.ConstPlanes()[1], theirs.Pitches()[1],
                        theirs.ConstPlanes()[2], theirs.Pitches()[2], theirsBack.Planes()[0], theirsBack.Pitches()[0],
                        w, h);
    EXPECT_LE(MaxDifference(back, theirsBack, 0, 0, w, h), kColourTolerance);
}

} // namespace
} // namespace imgconv_test
