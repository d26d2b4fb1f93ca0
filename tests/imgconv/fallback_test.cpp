// The fallback kernel on its own: colour through the lookup tables, RGB packing and
// unpacking, palettes, packed YUV with exchanged luma, gray and the 16-bit dither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/codecs/imgconv/imgconv_internal.h"
#include "tests/imgconv/test_picture.h"

namespace imgconv_test {
namespace {

// Converts the whole destination with the fallback kernel only (non-split handle).
void RunFallback(Picture& dst, const Picture& src, const ImgConvOptions& options, const void* palette = nullptr)
{
    ImgConvImage d = dst.Image(), s = src.Image();
    s.palette = palette;
    ImgConvHandle* handle = nullptr;
    ASSERT_EQ(kImgConvOk, ImgConvCreate(&d, &s, &options, &handle));
    ImgConvRunBandsWith(&kImgConvGeneric, ImgConvHandleRecord(handle, 0), dst.Planes(), nullptr, dst.Pitches(),
                        src.ConstPlanes(), src.Pitches());
    ImgConvDestroy(handle);
    EXPECT_TRUE(dst.GuardsIntact());
}

TEST(Fallback, I420ToRgb32WhiteAndBlack)
{
    struct Case {
        uint8_t y;
        uint8_t expected;
    };
    for (const Case c : {Case{235, 255}, Case{16, 0}, Case{255, 255}, Case{0, 0}}) {
        Picture src(kImgConvI420, 6, 4), dst(kImgConvRgb32, 6, 4);
        FillYuv(src, c.y, 128, 128);
        RunFallback(dst, src, Options(0, 1));
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                const uint8_t* p = dst.Pixel(x, y);
                ASSERT_EQ(c.expected, p[0]);
                ASSERT_EQ(c.expected, p[1]);
                ASSERT_EQ(c.expected, p[2]);
                ASSERT_EQ(0, p[3]);
            }
    }
}

TEST(Fallback, Rgb32ToRgb32KeepsAllFourBytes)
{
    for (const int32_t format : {kImgConvRgb32, kImgConvBgr32}) {
        Picture src(format, 7, 5), dst(format, 7, 5);
        src.FillRandom(9);
        RunFallback(dst, src, Options(0, 1));
        EXPECT_TRUE(dst.SameContent(src)) << FormatName(format);
    }
}

TEST(Fallback, RgbPackingTruncates)
{
    Picture src(kImgConvRgb24, 2, 1), dst(kImgConvRgb565, 2, 1);
    uint8_t* p = src.Planes()[0];
    p[0] = 0x10, p[1] = 0x20, p[2] = 0x30;
    p[3] = p[4] = p[5] = 0xff;
    RunFallback(dst, src, Options(0, 1));
    EXPECT_EQ(0x3102, Word16(dst, 0, 0));
    EXPECT_EQ(0xffff, Word16(dst, 1, 0));

    Picture wide(kImgConvRgb32, 1, 1), narrow(kImgConvRgb565, 1, 1);
    narrow.Planes()[0][0] = 0xff, narrow.Planes()[0][1] = 0xff;
    RunFallback(wide, narrow, Options(0, 1));
    const uint8_t* q = wide.Pixel(0, 0);
    EXPECT_EQ(0xf8, q[0]);
    EXPECT_EQ(0xfc, q[1]);
    EXPECT_EQ(0xf8, q[2]);
    EXPECT_EQ(0, q[3]);
}

TEST(Fallback, GrayGivesNeutralChroma)
{
    Picture src(kImgConvGray, 5, 3), dst(kImgConvI420, 5, 3);
    src.FillRandom(4);
    RunFallback(dst, src, Options(0, 1));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            ASSERT_EQ(src.Y(x, y), dst.Y(x, y));
    for (int32_t y = 0; y < dst.ChromaHeight(); ++y)
        for (int32_t x = 0; x < dst.ChromaWidth(); ++x) {
            ASSERT_EQ(128, dst.U(x, y));
            ASSERT_EQ(128, dst.V(x, y));
        }
}

TEST(Fallback, Palettes)
{
    uint8_t palette[256 * 4];
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = static_cast<uint8_t>(i), palette[4 * i + 1] = static_cast<uint8_t>(255 - i);
        palette[4 * i + 2] = static_cast<uint8_t>(i ^ 0x55), palette[4 * i + 3] = 0x77;
    }
    Picture src8(kImgConvRgb565, 3, 1); // storage only: one byte per pixel is enough
    ImgConvImage eight{kImgConvPalette8, 3, 1, palette};
    Picture dst(kImgConvRgb32, 3, 1);
    uint8_t* indices = src8.Planes()[0];
    indices[0] = 0, indices[1] = 7, indices[2] = 200;
    {
        ImgConvImage d = dst.Image();
        ImgConvOptions o = Options(0, 1);
        ImgConvHandle* handle = nullptr;
        ASSERT_EQ(kImgConvOk, ImgConvCreate(&d, &eight, &o, &handle));
        ImgConvRunBandsWith(&kImgConvGeneric, ImgConvHandleRecord(handle, 0), dst.Planes(), nullptr, dst.Pitches(),
                            src8.ConstPlanes(), src8.Pitches());
        ImgConvDestroy(handle);
    }
    for (int x = 0; x < 3; ++x) {
        const int i = indices[x];
        EXPECT_EQ(palette[4 * i], dst.Pixel(x, 0)[0]);
        EXPECT_EQ(palette[4 * i + 1], dst.Pixel(x, 0)[1]);
        EXPECT_EQ(palette[4 * i + 2], dst.Pixel(x, 0)[2]);
        EXPECT_EQ(0, dst.Pixel(x, 0)[3]);
    }
    // One bit per pixel: the leftmost pixel is the most significant bit.
    ImgConvImage one{kImgConvPalette1, 8, 1, palette};
    Picture bits(kImgConvRgb565, 8, 1), out(kImgConvRgb32, 8, 1);
    bits.Planes()[0][0] = 0x80;
    ImgConvImage d = out.Image();
    ImgConvOptions o = Options(0, 1);
    ImgConvHandle* handle = nullptr;
    ASSERT_EQ(kImgConvOk, ImgConvCreate(&d, &one, &o, &handle));
    ImgConvRunBandsWith(&kImgConvGeneric, ImgConvHandleRecord(handle, 0), out.Planes(), nullptr, out.Pitches(),
                        bits.ConstPlanes(), bits.Pitches());
    ImgConvDestroy(handle);
    EXPECT_EQ(palette[4], out.Pixel(0, 0)[0]);
    for (int x = 1; x < 8; ++x)
        EXPECT_EQ(palette[0], out.Pixel(x, 0)[0]) << x;
}

TEST(Fallback, PackedKindWithExchangedLuma)
{
    Picture src(kImgConvYuyv, 4, 2), dst(kImgConvI420, 4, 2);
    src.FillRandom(6);
    ImgConvImage d = dst.Image(), s{0x50000110, 4, 2, nullptr}; // Y U Y V with luma exchanged
    ImgConvOptions o = Options(0, 1);
    ImgConvHandle* handle = nullptr;
    ASSERT_EQ(kImgConvOk, ImgConvCreate(&d, &s, &o, &handle));
    ImgConvRunBandsWith(&kImgConvGeneric, ImgConvHandleRecord(handle, 0), dst.Planes(), nullptr, dst.Pitches(),
                        src.ConstPlanes(), src.Pitches());
    ImgConvDestroy(handle);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(src.Y(x ^ 1, y), dst.Y(x, y));
    // Chroma of the pair is unchanged: the last pixel written (row 1) decides.
    EXPECT_EQ(src.U(0, 1), dst.U(0, 0));
    EXPECT_EQ(src.V(1, 1), dst.V(1, 0));
}

// A band that starts at an odd column of a packed YUYV destination writes each pixel's chroma
// into the pixel's own macro-pixel, not into its left neighbour's.
TEST(Fallback, PackedDestinationBandAtAnOddColumn)
{
    Picture src(kImgConvI444, 6, 1), dst(kImgConvYuyv, 6, 1);
    src.FillRandom(8);
    ImgConvImage d = dst.Image(), s = src.Image();
    const ImgConvOptions o = Options(0, 1);
    ImgConvHandle* handle = nullptr;
    ASSERT_EQ(kImgConvOk, ImgConvCreate(&d, &s, &o, &handle));
    const ImgConvRect rect{1, 0, 3, 1};
    ImgConvRunBandsWith(&kImgConvGeneric, ImgConvHandleRecord(handle, 0), dst.Planes(), &rect, dst.Pitches(),
                        src.ConstPlanes(), src.Pitches());
    ImgConvDestroy(handle);
    EXPECT_EQ(src.U(1, 0), dst.U(0, 0));
    EXPECT_EQ(src.V(1, 0), dst.V(0, 0));
    EXPECT_EQ(src.U(2, 0), dst.U(1, 0));
    EXPECT_EQ(src.V(2, 0), dst.V(1, 0));
    EXPECT_EQ(kGuard, dst.U(2, 0));
}

TEST(Fallback, DitherOf16BitOutput)
{
    Picture src(kImgConvI420, 6, 2), plain(kImgConvRgb565, 6, 2), dithered(kImgConvRgb565, 6, 2);
    FillYuv(src, 100, 128, 128);
    RunFallback(plain, src, Options(0, 1));
    ImgConvOptions o = Options(0, 1);
    o.dither = 1;
    RunFallback(dithered, src, o);
    const uint16_t pattern[4] = {0x630c, 0x632c, 0x6b0d, 0x632c};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(0x630c, Word16(plain, x, y));
            // The errors run on across the row end: row 1 continues the sequence.
            EXPECT_EQ(pattern[(y * 6 + x) % 4], Word16(dithered, x, y)) << x << "," << y;
        }
}

// Transposed and flipped conversions into subsampled destinations of odd size: every chroma store
// lands inside its plane, through the fallback kernel and through whatever kernel the handle picks,
// also in the bands past the first 32 rows.
TEST(Fallback, TransposedOddSizesStayInsideTheChromaPlanes)
{
    struct Case {
        int32_t dstFormat;
        int32_t width, height; // source; the destination is transposed
        int32_t orientation;
    };
    const Case cases[] = {
        {kImgConvNv12, 33, 2, 5}, {kImgConvNv12, 33, 3, 7}, {kImgConvNv12, 65, 5, 5},
        {kImgConvNv12, 3, 33, 5}, {kImgConvNv21, 35, 4, 3}, {kImgConvI420, 33, 2, 5},
        {kImgConvI420, 67, 3, 7}, {kImgConvNv16, 33, 3, 5}, {kImgConvI422, 33, 5, 1},
    };
    for (const Case& c : cases) {
        for (const bool fallbackOnly : {true, false}) {
            SCOPED_TRACE(FormatName(c.dstFormat) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                         " orientation " + std::to_string(c.orientation) +
                         (fallbackOnly ? " fallback" : " dispatched"));
            Picture src(kImgConvRgb24, c.width, c.height), dst(c.dstFormat, c.height, c.width);
            src.FillRandom(3);
            if (fallbackOnly) {
                RunFallback(dst, src, Options(c.orientation, 0));
            } else {
                ASSERT_EQ(kImgConvOk, Convert(dst, src, Options(c.orientation, 0)));
                EXPECT_TRUE(dst.GuardsIntact());
            }
        }
    }
}

} // namespace
} // namespace imgconv_test
