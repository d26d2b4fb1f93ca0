// The families' dispatch tables, tested as tables: for a conversion (formats, scaling,
// orientation, kernel mode, colour adjustments) the chain chooses one named kernel, or the
// fallback when every family declines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "native/codecs/imgconv/imgconv_internal.h"
#include "tests/imgconv/kernel_harness.h"
#include "tests/imgconv/test_picture.h"

namespace imgconv_test {
namespace {

TEST(Dispatch, I420ToRgb32)
{
    const ChoiceCase cases[] = {
        {kImgConvI420, kImgConvRgb32, 1, 0, 3, 0, "ImgConvRgb32FromI420Block"},
        {kImgConvI420, kImgConvBgr32, 1, 0, 3, 0, "ImgConvRgb32FromI420Block"},
        {kImgConvI420, kImgConvRgb32, 1, kT | kH, 3, 0, "ImgConvRgb32FromI420TransposedMirrored"},
        {kImgConvI420, kImgConvRgb32, 1, kT | kH | kV, 3, 0, "ImgConvRgb32FromI420TransposedMirrored"},
        {kImgConvI420, kImgConvRgb32, 1, 0, 2, 0, kFallback}, // the split handle's 2-aligned interior
        {kImgConvI420, kImgConvRgb32, 1, 0, 1, 2, kFallback},
        {kImgConvI420, kImgConvRgb32, 2, 0, 1, 2, "ImgConvRgb32FromI420Bilinear"},
        {kImgConvI420, kImgConvRgb32, -2, 0, 3, 2, "ImgConvRgb32FromI420Bilinear"},
        {kImgConvI420, kImgConvRgb32, 2, kT | kH, 3, 2, kFallback}, // rotated scaled bands
        {kImgConvI420, kImgConvRgb32, 2, 0, 3, 0, "ImgConvRgb32FromI420NearestBlock"},
        {kImgConvI420, kImgConvRgb32, 2, kT | kH, 3, 0, "ImgConvRgb32FromI420NearestTransposedMirroredBlock"},
        {kImgConvI420, kImgConvRgb32, 2, 0, 1, 0, "ImgConvRgb32FromI420Nearest"},
        {kImgConvI420, kImgConvRgb32, 2, kT | kH | kV, 2, 0, "ImgConvRgb32FromI420NearestTransposedMirrored"},
        {kImgConvI420, kImgConvRgb32, 1, kH, 3, 0, kFallback},
        {kImgConvI420, kImgConvRgb32, 1, kT | kV, 3, 0, kFallback},
        {kImgConvI422, kImgConvRgb32, 1, 0, 3, 0, kFallback},
        {kImgConvI420, kImgConvRgb24, 1, 0, 3, 0, "ImgConvBgr24FromPlanar"}, // the 24-bit RGB family
        {kImgConvI420, 0x17000666, 1, 0, 3, 0, kFallback},                   // not 8 bits a component
        // 32-bit rescaling copies pixels of one layout only.
        {kImgConvRgb32, kImgConvRgb32, 2, kH, 3, 0, "ImgConvRgb32NearestCopy"},
        {kImgConvRgb32, kImgConvRgb32, 2, 0, 2, 0, "ImgConvRgb32Nearest"}, // RGB repacking
        {kImgConvRgb32, kImgConvRgb32, 2, 0, 3, 2, kFallback},
        {kImgConvBgr32, kImgConvBgr32, 2, 0, 3, 0, "ImgConvRgb32NearestCopy"}, // RGB repacking
        {kImgConvBgr32, kImgConvRgb32, 2, 0, 3, 0, kFallback},
        {kImgConvRgb32, kImgConvRgb32, 1, 0, 3, 0, "ImgConvRgb32Nearest"}, // RGB repacking
    };
    CheckChoices(cases);
}

TEST(Dispatch, YuvCopies)
{
    const ChoiceCase cases[] = {
        {kImgConvI420, kImgConvI422, 1, kV, 1, 0, "ImgConvPlanarResampleChroma"},
        {kImgConvYuv440, kImgConvI420, 1, 0, 3, 0, "ImgConvPlanarResampleChroma"},
        {kImgConvI422, kImgConvI444, 1, 0, 3, 0, kFallback},
        {kImgConvI444, kImgConvI444, 1, 0, 3, 0, "ImgConvPlanarCopyQuad"},
        {kImgConvI420, kImgConvI420, 1, 0, 1, 0, "ImgConvPlanarCopy"},
        {kImgConvI420, kImgConvI420, 1, 0, 3, 0, "ImgConvPlanarCopyQuad"},
        {kImgConvI420, kImgConvI420, 1, 0, 3, 0, kFallback, /*dither=*/0,
         /*brightness=*/10}, // brightness needs the map
        {kImgConvI420, kImgConvI420 | kImgConvColourBt601Full, 1, 0, 3, 0, kFallback},
        {kImgConvNv21, kImgConvI420, 1, kT | kV, 3, 0, "ImgConvI420FromSemiPlanarTransposedQuad"},
        {kImgConvNv21, kImgConvI420, 1, kT | kV, 2, 0, "ImgConvI420FromSemiPlanarTransposedPairs"},
        {kImgConvNv21, kImgConvI420, 1, kT | kV, 1, 0, kFallback},
        {kImgConvNv21, kImgConvI420, 1, kT | kH | kV, 3, 0, kFallback},
        {kImgConvNv21, kImgConvI420, 1, kT, 3, 0, kFallback},
        {kImgConvNv21, kImgConvI420, 1, kT | kH, 3, 0, kFallback},
        {kImgConvNv21, kImgConvI420, 1, 0, 3, 0, "ImgConvI420FromSemiPlanar"},
        {kImgConvNv21, kImgConvI420, 2, 0, 3, 0, "ImgConvI420FromSemiPlanarNearestQuad"},
        {kImgConvNv21, kImgConvI420, 2, 0, 1, 0, "ImgConvI420FromSemiPlanarNearest"},
        {kImgConvNv21, kImgConvI420, 1, 0, 2, 0, "ImgConvI420FromSemiPlanarNearest"},
        {kImgConvNv21, kImgConvI420, 2, 0, 3, 2, kFallback},
        {kImgConvNv12, kImgConvI420, 1, 0, 3, 0, kFallback}, // set-up lowers NV12 to mode 2
        {kImgConvYuyv, kImgConvI420, 1, 0, 3, 0, "ImgConvI420FromYuyv"},
        {kImgConvNv16, kImgConvI420, 1, 0, 3, 0, "ImgConvI420FromSemiPlanar422"},
        {kImgConvI420, kImgConvNv21, 1, kV, 3, 0, "ImgConvSemiPlanarFromPlanar"},
        {kImgConvGray, kImgConvNv12, 1, kH, 3, 0, "ImgConvSemiPlanarFromPlanarMirrored"},
        {kImgConvI444, kImgConvNv12, 1, kT, 3, 0, "ImgConvSemiPlanarFromPlanarTransposed"},
        {kImgConvI422, kImgConvNv21, 1, kT | kH, 3, 0, "ImgConvSemiPlanarFromPlanarTransposedMirrored"},
        {kImgConvI420, kImgConvNv16, 1, 0, 3, 0, "ImgConvSemiPlanar422FromPlanar"},
        {kImgConvI420, kImgConvNv16, 1, kH | kV, 3, 0, "ImgConvSemiPlanar422FromPlanarMirrored"},
        {kImgConvI420, kImgConvNv16, 1, kT | kV, 3, 0, "ImgConvSemiPlanar422FromPlanarTransposed"},
        {kImgConvI420, kImgConvNv16, 1, kT | kH, 3, 0, "ImgConvSemiPlanar422FromPlanarTransposedMirrored"},
        {kImgConvI420, kImgConvNv16, 1, kT | kH | kV, 3, 0, kFallback},
        {kImgConvI420, kImgConvNv21, 1, 0, 1, 0, kFallback},
        {kImgConvNv16, kImgConvNv16, 1, 0, 3, 0, kFallback},
        {kImgConvNv16, kImgConvNv16, 1, kT, 3, 0, kFallback},
        {kImgConvNv16, kImgConvNv16, 1, kV, 3, 0, "ImgConvSemiPlanar422RowCopy"},
        {kImgConvNv16, kImgConvNv16, 1, kH, 3, 0, "ImgConvSemiPlanar422Mirror"},
        {kImgConvNv16, kImgConvNv16, 1, kH | kV, 3, 0, "ImgConvSemiPlanar422Mirror"},
        {kImgConvNv16, kImgConvNv16, 1, kT | kV, 3, 0, "ImgConvSemiPlanar422Transpose"},
        {kImgConvNv16, kImgConvNv16, 1, kT | kH, 3, 0, "ImgConvSemiPlanar422TransposeMirror"},
        {kImgConvNv16, kImgConvNv16, 2, 0, 3, 0, "ImgConvSemiPlanar422NearestQuad"},
        {kImgConvYuyv, kImgConvYuyv, 2, 0, 2, 0, "ImgConvYuyvNearestPairs"},
        {kImgConvI420, kImgConvGray, 1, 0, 3, 0, kFallback},
    };
    CheckChoices(cases);
}

TEST(Dispatch, PlanarRescaling)
{
    const ChoiceCase cases[] = {
        {kImgConvI420, kImgConvI420, 1, kT | kV, 3, 0, "ImgConvPlanarCopyOriented"},
        {kImgConvI420, kImgConvI420, 1, kH, 1, 0, "ImgConvPlanarCopyOriented"},
        {kImgConvI444, kImgConvI444, 1, kT | kH | kV, 2, 0, "ImgConvPlanarCopyOriented"},
        {kImgConvI420, kImgConvI422, 1, 0, 1, 0, "ImgConvPlanarResampleChroma"}, // the copy family first
        {kImgConvI420, kImgConvI422, 1, kT | kH, 3, 0, "ImgConvUpsampleI420Transposed"},
        {kImgConvI420, kImgConvYuv440, 1, kT | kH | kV, 1, 0, "ImgConvUpsampleI420Transposed"},
        {kImgConvI420, kImgConvI422, 2, kT | kH, 1, 0, "ImgConvUpsampleI420Nearest"},
        {kImgConvI420, kImgConvI422, 2, kH, 1, 0, kFallback},
        {kImgConvI420, kImgConvI420, 2, 0, 3, 0, "ImgConvI420Nearest"},
        {kImgConvI420, kImgConvI420, 2, 0, 2, 2, "ImgConvI420Bilinear"},
        {kImgConvI420, kImgConvI420, 2, 0, 3, 2, "ImgConvI420Bilinear"}, // set-up lowers 3 to 2
        {kImgConvI420, kImgConvI420, 2, 0, 2, 0, kFallback},
        {kImgConvI420, kImgConvI420, 2, 0, 1, 2, kFallback},
        {kImgConvI420, kImgConvI420, 2, kH, 3, 0, kFallback},
        {kImgConvI422, kImgConvI422, 2, 0, 3, 0, "ImgConvI422Nearest"},
        {kImgConvI422, kImgConvI422, -2, 0, 2, 2, "ImgConvI422Bilinear"},
        {kImgConvYuv440, kImgConvYuv440, 2, 0, 3, 0, "ImgConvYuv440Nearest"},
        {kImgConvYuv440, kImgConvYuv440, 2, 0, 2, 2, "ImgConvYuv440Bilinear"},
        {kImgConvI444, kImgConvI444, 2, 0, 3, 0, "ImgConvI444Nearest"},
        {kImgConvI444, kImgConvI444, 2, 0, 2, 2, "ImgConvI444Bilinear"},
        // The map is never skipped: brightness or a range change goes to the fallback.
        {kImgConvI420, kImgConvI420, 1, kT | kV, 3, 0, kFallback, /*dither=*/0, /*brightness=*/-20},
        {kImgConvI420, kImgConvI420 | kImgConvColourBt709Full, 2, 0, 3, 0, kFallback},
    };
    CheckChoices(cases);
}

TEST(Dispatch, PackedYuyv)
{
    const ChoiceCase cases[] = {
        {kImgConvI420, kImgConvYuyv, 1, 0, 3, 0, "ImgConvYuyvFromPlanarWords"},
        {kImgConvI444, kImgConvYuyv, 1, kV, 3, 0, "ImgConvYuyvFromPlanarWords"},
        {kImgConvI420, kImgConvYuyv, 1, kT | kH | kV, 3, 0, "ImgConvYuyvFromI420TransposedMirrored"},
        {kImgConvI422, kImgConvYuyv, 1, kT | kH, 3, 0, "ImgConvYuyvFromPlanarPairs"},
        {kImgConvI420, kImgConvYuyv, 1, kH, 3, 0, "ImgConvYuyvFromPlanarPairs"},
        {kImgConvI420, kImgConvYuyv, 1, kT, 2, 0, "ImgConvYuyvFromPlanarPairs"},
        {kImgConvI420, kImgConvYuyv, 1, 0, 1, 0, "ImgConvYuyvFromPlanar"},
        {kImgConvI420, kImgConvYuyv, 2, kT | kH, 3, 0, "ImgConvYuyvFromPlanarNearestPairs"},
        {kImgConvI420, kImgConvYuyv, 2, 0, 3, 0, "ImgConvYuyvFromPlanarNearestPairs"}, // lowered to 2
        {kImgConvI420, kImgConvYuyv, 2, 0, 1, 0, "ImgConvYuyvFromPlanarNearest"},
        {kImgConvI420, kImgConvYuyv, 2, 0, 2, 2, kFallback},
        {kImgConvI420, kImgConvYuyv, 1, 0, 3, 0, kFallback, /*dither=*/0, /*brightness=*/8},
        {kImgConvGray, kImgConvYuyv, 1, kV, 3, 0, "ImgConvYuyvFromGrayWords"},
        {kImgConvGray, kImgConvYuyv, 1, kT, 2, 0, "ImgConvYuyvFromGrayPairs"},
        {kImgConvGray, kImgConvYuyv, 1, 0, 1, 0, "ImgConvYuyvFromGray"},
        {kImgConvGray, kImgConvYuyv, -2, kH, 2, 0, "ImgConvYuyvFromGrayNearestPairs"},
        {kImgConvGray, kImgConvYuyv, -2, kH, 1, 0, "ImgConvYuyvFromGrayNearest"},
        {kImgConvRgb24, kImgConvYuyv, 1, 0, 3, 0, "ImgConvYuyvFromRgb24Words"},
        {kImgConvRgb24, kImgConvYuyv, 1, kT | kV, 3, 0, "ImgConvYuyvFromRgb24Pairs"},
        {kImgConvRgb24, kImgConvYuyv, 1, 0, 1, 0, "ImgConvYuyvFromRgb24"},
        {kImgConvRgb24, kImgConvYuyv, 2, 0, 2, 0, "ImgConvYuyvFromRgb24NearestPairs"},
        {kImgConvRgb24, kImgConvYuyv, 2, 0, 1, 0, "ImgConvYuyvFromRgb24Nearest"},
        {kImgConvBgr24, kImgConvYuyv, 1, 0, 3, 0, kFallback},
        {kImgConvRgb32, kImgConvYuyv, 1, 0, 3, 0, "ImgConvYuyvFromRgb32"}, // the packed YUYV and 32-bit RGB family
        {kImgConvYuyv, kImgConvYuyv, 1, 0, 3, 0, "ImgConvYuyvCopy"},
        {kImgConvYuyv, kImgConvYuyv, 1, kH | kV, 3, 0, "ImgConvYuyvRotate180"},
        {kImgConvYuyv, kImgConvYuyv, 1, kT | kV, 3, 0, "ImgConvYuyvTransposedV"},
        {kImgConvYuyv, kImgConvYuyv, 1, kT | kH, 3, 0, "ImgConvYuyvTransposedH"},
        {kImgConvYuyv, kImgConvYuyv, 1, kT | kH | kV, 3, 0, "ImgConvYuyvTransposedH"},
        {kImgConvYuyv, kImgConvYuyv, 1, kT, 3, 0, kFallback},
        {kImgConvYuyv, kImgConvYuyv, 1, kH, 3, 0, kFallback},
        {kImgConvYuyv, kImgConvYuyv, 1, kV, 3, 0, kFallback},
        {kImgConvYuyv, kImgConvYuyv, 1, 0, 2, 0, kFallback},
        {0x50000110, kImgConvYuyv, 1, 0, 3, 0, kFallback}, // the luma-swapped YUYV kind
    };
    CheckChoices(cases);
}

// Conversions the families leave to the fallback come out right there.
TEST(Dispatch, DeclinedConversionsKeepTheirMeaning)
{
    // Brightness reaches packed YUYV and rotated planar destinations.
    for (const auto& [format, orientation] : {std::pair{kImgConvYuyv, 0}, std::pair{kImgConvI420, kT | kV}}) {
        Picture src(kImgConvI420, 16, 8);
        for (Plane& p : src.Storage())
            std::fill(p.bytes.begin(), p.bytes.end(), 100);
        const bool quarter = orientation & kT;
        Picture dst(format, quarter ? 8 : 16, quarter ? 16 : 8);
        ImgConvOptions o = Options(orientation);
        o.brightness = 10;
        ASSERT_EQ(kImgConvOk, Convert(dst, src, o));
        for (int32_t y = 0; y < dst.height(); ++y)
            for (int32_t x = 0; x < dst.width(); ++x)
                ASSERT_EQ(110, dst.Y(x, y)) << FormatName(format);
    }
    // 32-bit rescaling between the two component orders exchanges red and blue bytes.
    Picture src(kImgConvRgb32, 16, 8), dst(kImgConvBgr32, 8, 4);
    src.FillRandom(12);
    ASSERT_EQ(kImgConvOk, Convert(dst, src, Options(0, kImgConvModeAlign4)));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint8_t* s = src.Pixel(2 * x, 2 * y);
            const uint8_t* d = dst.Pixel(x, y);
            ASSERT_EQ(s[2], d[0]);
            ASSERT_EQ(s[1], d[1]);
            ASSERT_EQ(s[0], d[2]);
        }
}

// Nearest pair kernels decide the edge clamps once per column pair, per-pixel kernels per column.
TEST(Sampling, NearestPairKernelsDecideEdgesPerPair)
{
    Picture src(kImgConvI420, 48, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 48; ++x)
            src.Storage()[0].At(x, y) = static_cast<uint8_t>(x);
    for (const auto& [mode, column3] :
         {std::pair{kImgConvModeEvenAlignment, 8}, std::pair{kImgConvModeAnyAlignment, 9}}) {
        Picture dst(kImgConvYuyv, 16, 4);
        ImgConvOptions o = Options(0, mode);
        o.srcRectLeft = 8, o.srcRectRight = 48, o.srcRectBottom = 4;
        ASSERT_EQ(kImgConvOk, Convert(dst, src, o));
        EXPECT_EQ(8, dst.Y(2, 0));
        EXPECT_EQ(column3, dst.Y(3, 0)) << "mode " << mode;
        EXPECT_EQ(12, dst.Y(4, 0));
    }
}

// Fits that crop a small source past its edge or leave an odd offset between the origins, and
// flipped odd sizes: the chain reads nothing outside the source (the planes' guard bytes would
// show in the picture; the sanitizer build sees reads past a plane), writes nothing outside the
// destination and gives the fallback's picture. Chroma is uniform so that kernels taking a
// neighbouring cell's sample agree with the fallback.
TEST(Sampling, FitsAndOddEdgesStayInsideBothPictures)
{
    struct Case {
        int32_t src, dst;
        int32_t srcWidth, srcHeight, dstWidth, dstHeight;
        int32_t orientation, mode, filter, fit;
        ImgConvRect rect = {}; // destination rectangle converted, the whole picture when empty
    };
    constexpr int32_t kFill = kImgConvFitFill, kInside = kImgConvFitInside;
    const Case cases[] = {
        {kImgConvRgb565, kImgConvRgb565, 1, 1, 1, 16, 0, 1, 0, kFill},
        {kImgConvRgb565, kImgConvRgb565, 1, 1, 18, 17, kT | kH, 1, 0, kFill},
        {kImgConvRgb24, kImgConvRgb24, 1, 1, 18, 1, 0, 1, 0, kFill},
        {kImgConvBgr24, kImgConvBgr24, 2, 1, 1, 16, kT | kV, 1, 0, kFill},
        {kImgConvRgb24, kImgConvRgb565, 1, 1, 13, 16, kT | kH | kV, 1, 1, kFill},
        {kImgConvI420, kImgConvBgr565, 13, 1, 16, 1, 0, 1, 1, kFill},
        {kImgConvI422, kImgConvRgb565, 1, 1, 66, 64, kV, 1, 1, kFill},
        {kImgConvI420, kImgConvBgr32, 1, 1, 1, 14, 0, 1, 0, kFill},
        {kImgConvRgb24, kImgConvYuyv, 1, 1, 79, 45, kV, 1, 0, kFill},
        {kImgConvI420, kImgConvRgb24, 2, 1, 1, 1, 0, 1, 0, kFill},
        {kImgConvI420, kImgConvRgb24, 6, 16, 16, 16, 0, 1, 0, kInside}, // unscaled, odd offset
        {kImgConvI420, kImgConvYuv440, 8, 65, 30, 45, kT | kH | kV, 3, 1, 0},
        {kImgConvI444, kImgConvYuyv, 3, 1, 33, 11, kH, 1, 1, 0, {0, 0, 12, 1}},
        {kImgConvYuv440, kImgConvYuv440, 17, 17, 17, 17, kV, 1, 1, 0, {0, 0, 16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatName(c.src) + " " + std::to_string(c.srcWidth) + "x" + std::to_string(c.srcHeight) + " to " +
                     FormatName(c.dst) + " " + std::to_string(c.dstWidth) + "x" + std::to_string(c.dstHeight) +
                     " orientation " + std::to_string(c.orientation) + " mode " + std::to_string(c.mode) + " fit " +
                     std::to_string(c.fit));
        Picture src(c.src, c.srcWidth, c.srcHeight);
        src.FillRandom(5);
        for (size_t i = 1; i < src.Storage().size(); ++i) {
            Plane& chroma = src.Storage()[i];
            for (int32_t y = 0; y < chroma.height; ++y)
                for (int32_t x = 0; x < chroma.width; ++x)
                    chroma.At(x, y) = static_cast<uint8_t>(60 + 100 * (i - 1));
        }
        ImgConvOptions o = Options(c.orientation, c.mode, c.filter);
        o.fit = c.fit;
        Picture ours(c.dst, c.dstWidth, c.dstHeight), reference(c.dst, c.dstWidth, c.dstHeight);
        const ImgConvImage d = ours.Image(), s = src.Image();
        ImgConvHandle* handle = nullptr;
        ASSERT_EQ(kImgConvOk, ImgConvCreate(&d, &s, &o, &handle));
        const ImgConvRect* rect = c.rect.right > c.rect.left ? &c.rect : nullptr;
        EXPECT_EQ(kImgConvOk,
                  ImgConvProcess(handle, ours.Planes(), rect, ours.Pitches(), src.ConstPlanes(), src.Pitches()));
        ImgConvSetFallbackReferenceOnly(true);
        ImgConvRunBandsWith(&kImgConvGeneric, ImgConvHandleRecord(handle, 0), reference.Planes(), rect,
                            reference.Pitches(), src.ConstPlanes(), src.Pitches());
        ImgConvSetFallbackReferenceOnly(false);
        ImgConvDestroy(handle);
        EXPECT_TRUE(ours.SameContent(reference));
        EXPECT_TRUE(ours.GuardsIntact());
    }
}

// Bilinear sampling aligns pixel centres: halving samples between source pixels, doubling starts
// left of the first column (which is then used alone) and never blends the last row with a row
// below it.
TEST(Sampling, BilinearPixelCentres)
{
    Picture src(kImgConvI420, 8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            src.Storage()[0].At(x, y) = static_cast<uint8_t>(20 * y + 2 * x);
    Picture half(kImgConvI420, 4, 4);
    ASSERT_EQ(kImgConvOk, Convert(half, src, Options(0, kImgConvModeEvenAlignment, 2)));
    EXPECT_EQ((0 + 2 + 20 + 22) / 4, half.Y(0, 0));
    Picture twice(kImgConvI420, 16, 16);
    ASSERT_EQ(kImgConvOk, Convert(twice, src, Options(0, kImgConvModeEvenAlignment, 2)));
    EXPECT_EQ(src.Y(0, 0), twice.Y(0, 0)); // column 0 alone, row 0 alone
    EXPECT_EQ(135, twice.Y(0, 14));        // rows 6 and 7, weight 0.75
    EXPECT_EQ(140, twice.Y(0, 15));        // row 7 alone
    EXPECT_EQ(140, twice.Y(1, 15));        // columns 0 and 1 of row 7, weight 0.25, truncated
    EXPECT_EQ(src.Y(7, 7), twice.Y(15, 15));
}

TEST(Dispatch, FamiliesInChainOrder)
{
    int count = 0;
    const ImgConvFamily* families = ImgConvFamilies(&count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(families[i].name);
    auto position = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    // The YUV copies come before the planar rescaling, then packed YUYV, then I420 to 32-bit RGB.
    EXPECT_LT(position("yuv-copy"), position("planar-scale"));
    EXPECT_LT(position("planar-scale"), position("yuyv"));
    EXPECT_LT(position("yuyv"), position("i420-rgb32"));
    EXPECT_LT(position("i420-rgb32"), count);
}

} // namespace
} // namespace imgconv_test
