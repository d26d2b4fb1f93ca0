// RGB repacking between 24- and 32-bit pixels: dispatch, kernels against the fallback with
// each kernel's own byte 3, source origins, and libyuv for the byte moves.
#include <gtest/gtest.h>
#include <libyuv.h>

#include "tests/imgconv/kernel_harness.h"

namespace imgconv_test {
namespace {

constexpr int32_t kRgb24 = kImgConvRgb24, kBgr24 = kImgConvBgr24;
constexpr int32_t kRgb32 = kImgConvRgb32, kBgr32 = kImgConvBgr32;

TEST(RgbRepackDispatch, Table)
{
    const ChoiceCase cases[] = {
        {kRgb24, kRgb32, 1, 0, 1, 0, "ImgConvRgb32FromRgb24"},
        {kBgr24, kBgr32, 1, 0, 3, 0, "ImgConvRgb32FromRgb24"},
        {kRgb24, kRgb32, 1, kT | kH, 2, 0, "ImgConvRgb32FromRgb24PairsTransposedMirrored"},
        {kRgb24, kRgb32, 1, kT | kH, 3, 0, "ImgConvRgb32FromRgb24TransposedMirrored"},
        {kRgb24, kRgb32, 1, kT | kH | kV, 3, 0, kFallback},
        {kRgb24, kRgb32, 1, kH, 1, 0, kFallback},
        {kRgb24, kRgb32, 2, kT | kH, 2, 2, "ImgConvRgb32FromRgb24PairsTransposedMirrored"},
        {kRgb24, kRgb32, 2, kT | kH, 1, 2, "ImgConvRgb32FromRgb24Bilinear"},
        {kBgr24, kBgr32, -2, kV, 2, 2, "ImgConvRgb32FromRgb24Bilinear"},
        {kBgr24, kBgr32, 2, kT, 3, 0, "ImgConvRgb32FromRgb24Nearest"},
        {kBgr24, kBgr32, 2, 0, 2, 0, kFallback},
        {kRgb24, kRgb32, 2, 0, 3, 0, kFallback},
        {kRgb24, kBgr32, 1, 0, 1, 0, kFallback}, // the orders differ: the fallback swaps red and blue
        {kBgr24, kRgb32, 2, 0, 2, 2, kFallback},
        {kRgb24, kImgConvRgb565, 1, 0, 1, 0, "ImgConvRgb565FromRgb24"},
        // 32-bit sources.
        {kRgb32, kRgb32, 1, 0, 1, 0, "ImgConvRgb32Nearest"},
        {kRgb32, kRgb32, 2, kT | kV, 2, 0, "ImgConvRgb32Nearest"},
        {kRgb32, kRgb32, 2, 0, 3, 0, "ImgConvRgb32NearestCopy"}, // the I420 to 32-bit family's
        {kRgb32, kRgb32, 2, 0, 1, 2, kFallback},
        {kBgr32, kBgr32, 2, kH, 3, 0, "ImgConvRgb32NearestCopy"},
        {kBgr32, kBgr32, 1, 0, 3, 0, "ImgConvRgb32NearestCopy"},
        {kBgr32, kBgr32, 2, 0, 2, 0, kFallback},
        {kRgb32, kBgr32, 2, 0, 3, 0, kFallback},
        {kBgr32, kBgr24, 2, kT, 3, 0, "ImgConvRgb24FromRgb32Nearest"},
        {kBgr32, kBgr24, 2, 0, 1, 0, kFallback},
        {kBgr32, kBgr24, 2, 0, 3, 2, kFallback},
        {kRgb32, kRgb24, 1, 0, 3, 0, kFallback},
        {kRgb32, kImgConvRgb565, 1, 0, 3, 0, kFallback},
    };
    CheckChoices(cases);
}

TEST(RgbRepackKernels, MatchFallback)
{
    const std::vector<int32_t> all = {0, kT, kH, kV, kT | kH, kT | kV, kH | kV, kT | kH | kV};
    const KernelCase cases[] = {
        {"ImgConvRgb32FromRgb24", kRgb24, kRgb32, 1, {0}, 1, 0, nullptr, false, 0, kByte3Kept},
        {"ImgConvRgb32FromRgb24", kBgr24, kBgr32, 1, {0}, 3, 0, nullptr, true, 0, kByte3Kept},
        {"ImgConvRgb32FromRgb24TransposedMirrored", kRgb24, kRgb32, 1, {kT | kH}, 1, 0, nullptr, false, 0, 0xff},
        {"ImgConvRgb32FromRgb24PairsTransposedMirrored", kRgb24, kRgb32, 1, {kT | kH}, 2, 0, nullptr, true, 0, 0xff},
        // Taken with interpolation, but sampling the nearest pixel.
        {"ImgConvRgb32FromRgb24PairsTransposedMirrored", kRgb24, kRgb32, 2, {kT | kH}, 2, 2, nullptr, true, 0, 0xff, 0},
        {"ImgConvRgb32FromRgb24Bilinear", kRgb24, kRgb32, -2, {0, kT | kV, kT | kH}, 1, 2, nullptr, false, 0, 0xff},
        {"ImgConvRgb32FromRgb24Bilinear", kBgr24, kBgr32, 2, {kH}, 2, 2, nullptr, true, 0, 0xff},
        {"ImgConvRgb32FromRgb24Nearest", kBgr24, kBgr32, 2, {0, kT | kH | kV}, 3, 0, nullptr, true, 0, 0},
        {"ImgConvRgb32Nearest", kRgb32, kRgb32, 1, all, 1, 0},
        {"ImgConvRgb32Nearest", kRgb32, kRgb32, -2, {0, kT | kH}, 2, 0, nullptr, true},
        {"ImgConvRgb32NearestCopy", kBgr32, kBgr32, 2, {0, kT, kH | kV}, 3, 0, nullptr, true},
        {"ImgConvRgb24FromRgb32Nearest", kBgr32, kBgr24, 2, {0, kT | kV}, 3, 0, nullptr, true},
    };
    for (const KernelCase& k : cases)
        RunKernelCase(k);
}

TEST(RgbRepackVectors, SourceOriginInBothUnscaledOrientations)
{
    Picture src(kRgb24, 6, 4);
    src.FillRandom(13);
    const uint8_t* want = src.Pixel(2, 1);
    for (const int32_t orientation : {0, kT | kH}) {
        const bool t = orientation & kT;
        Picture dst(kRgb32, t ? 3 : 4, t ? 4 : 3);
        const ImgConvImage si{kRgb24, 4, 3, nullptr}, di = dst.Image();
        ImgConvOptions o = Options(orientation, kImgConvModeAnyAlignment);
        o.srcOriginX = 2, o.srcOriginY = 1;
        ImgConvHandle* handle = nullptr;
        ASSERT_EQ(kImgConvOk, ImgConvCreate(&di, &si, &o, &handle));
        ASSERT_EQ(kImgConvOk,
                  ImgConvProcess(handle, dst.Planes(), nullptr, dst.Pitches(), src.ConstPlanes(), src.Pitches()));
        ImgConvDestroy(handle);
        // Kernel pixel (0, 0) lands top left, or top right when transposed and mirrored.
        const uint8_t* got = dst.Pixel(t ? 2 : 0, 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(want[k], got[k]) << "orientation " << orientation;
        EXPECT_EQ(t ? 0xff : kGuard, got[3]);
    }
}

TEST(RgbRepackJudge, ByteMovesMatchLibyuv)
{
    const int w = 66, h = 40;
    Picture rgb(kRgb24, w, h);
    rgb.FillRandom(17);
    Picture ours(kRgb32, w, h), theirs(kRgb32, w, h);
    ASSERT_EQ(kImgConvOk, Convert(ours, rgb, Options()));
    libyuv::RGB24ToARGB(rgb.ConstPlanes()[0], rgb.Pitches()[0], theirs.Planes()[0], theirs.Pitches()[0], w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(theirs.Pixel(x, y)[k], ours.Pixel(x, y)[k]) << x << "," << y;

    Picture back(kRgb24, w, h), theirsBack(kRgb24, w, h);
    ASSERT_EQ(kImgConvOk, Convert(back, theirs, Options()));
    libyuv::ARGBToRGB24(theirs.ConstPlanes()[0], theirs.Pitches()[0], theirsBack.Planes()[0], theirsBack.Pitches()[0],
                        w, h);
    EXPECT_TRUE(back.SameContent(theirsBack));
    EXPECT_TRUE(back.SameContent(rgb));
}

} // namespace
} // namespace imgconv_test
