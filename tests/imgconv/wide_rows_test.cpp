// The 512-bit rows convert the leading pixels of a row and leave the rest to the AVX2 and plain
// code. On pictures wide enough for all three, the 512-bit, the AVX2 and the plain code must
// give the same bytes (the arithmetic itself is checked exhaustively in simd_exact_test).
#include <gtest/gtest.h>

#include "native/codecs/imgconv/imgconv_simd.h"
#include "tests/imgconv/test_picture.h"

namespace imgconv_test {
namespace {

struct WideCase {
    const char* name;
    int32_t src, dst;
    int32_t sw, sh, dw, dh;
    int32_t filter;
    int32_t orientation = 0;
};

// Widths leave a remainder for the AVX2 steps and a few pixels for the plain loop.
const WideCase kCases[] = {
    {"YUYV to 32-bit", kImgConvYuyv, kImgConvRgb32, 90, 6, 90, 6, 0},
    {"YUYV to 32-bit, red first", kImgConvYuyv, kImgConvBgr32, 90, 6, 90, 6, 0},
    {"YUYV BT.709 full range to 32-bit", kImgConvYuyv | kImgConvColourBt709Full, kImgConvRgb32, 154, 3, 154, 3, 0},
    {"32-bit to I420, odd height", kImgConvRgb32, kImgConvI420, 102, 7, 102, 7, 0},
    {"32-bit, red first, to I420", kImgConvBgr32, kImgConvI420, 102, 6, 102, 6, 0},
    {"32-bit to I420 BT.709 full range", kImgConvRgb32, kImgConvI420 | kImgConvColourBt709Full, 166, 4, 166, 4, 0},
    {"24-bit to 32-bit, byte 3 kept", kImgConvRgb24, kImgConvRgb32, 90, 3, 90, 3, 0},
    {"renderer unscaled", kImgConvI420, kImgConvRgb32, 150, 6, 150, 6, 2},
    {"renderer unscaled, red first, odd height", kImgConvI420, kImgConvBgr32, 150, 5, 150, 5, 2},
    {"renderer unscaled BT.709 full range", kImgConvI420 | kImgConvColourBt709Full, kImgConvRgb32, 198, 4, 198, 4, 2},
    {"renderer halving both axes", kImgConvI420, kImgConvRgb32, 182, 40, 91, 20, 2},
    {"renderer halving, red first", kImgConvI420, kImgConvBgr32, 182, 40, 91, 20, 2},
    {"renderer halving the width only", kImgConvI420, kImgConvRgb32, 182, 20, 91, 20, 2},
    {"renderer halving the width, enlarging the height", kImgConvI420, kImgConvRgb32, 182, 10, 91, 23, 2},
    {"renderer halving BT.709 full range", kImgConvI420 | kImgConvColourBt709Full, kImgConvRgb32, 256, 8, 128, 4, 2},
    {"renderer halving, upside down", kImgConvI420, kImgConvRgb32, 182, 40, 91, 20, 2, kImgConvFlipVertical},
};

enum class Path { kPlain, kAvx2, kWide };

Picture ConvertOn(Path path, const WideCase& c, const Picture& src)
{
    ImgConvSetSimdEnabled(path != Path::kPlain);
    ImgConvSetSimdWide(path == Path::kWide);
    Picture dst(c.dst, c.dw, c.dh);
    EXPECT_EQ(kImgConvOk, Convert(dst, src, Options(c.orientation, kImgConvModeSplit, c.filter)));
    ImgConvSetSimdEnabled(true);
    ImgConvSetSimdWide(true);
    return dst;
}

TEST(WideRows, SameBytesOnEveryPath)
{
    if (!ImgConvSimdAvx512())
        GTEST_SKIP() << "no AVX-512 BW on this CPU";
    for (const WideCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Picture src(c.src, c.sw, c.sh);
        src.FillRandom(static_cast<uint32_t>(c.sw + c.sh));
        const Picture plain = ConvertOn(Path::kPlain, c, src);
        const Picture avx2 = ConvertOn(Path::kAvx2, c, src);
        const Picture wide = ConvertOn(Path::kWide, c, src);
        EXPECT_TRUE(avx2.SameContent(plain));
        EXPECT_TRUE(wide.SameContent(plain));
        EXPECT_TRUE(wide.GuardsIntact());
    }
}

} // namespace
} // namespace imgconv_test
