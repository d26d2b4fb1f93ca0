// The 16-bit RGB family: its dispatch table, every kernel against the fallback, the colour and
// dither vectors, and libyuv as the outside judge of 5-6-5 colour on smooth pictures.
#include <gtest/gtest.h>
#include <libyuv.h>

#include <cstdlib>

#include "native/codecs/imgconv/imgconv_simd.h"
#include "tests/imgconv/kernel_harness.h"

namespace imgconv_test {
namespace {

constexpr int32_t kRgb565 = kImgConvRgb565, kBgr565 = kImgConvBgr565;
constexpr int32_t kRgb24 = kImgConvRgb24, kBgr24 = kImgConvBgr24; // bytes b, g, r / r, g, b
constexpr int32_t kI420 = kImgConvI420;

// Pins the choice for YUV sources; no pixel is converted. Neighbouring rows often differ in one
// field to mark a boundary: an unscaled I420 block conversion to red-high 5-6-5 has a dithering
// kernel, while the same row with a red-low destination falls back.
TEST(Rgb16Dispatch, PlanarAndSemiPlanarSources)
{
    // Fields in order are source, destination, scale, orientation, mode, filter and expected
    // kernel. A trailing 1 turns dither on, and brightness stays 0.
    const ChoiceCase cases[] = {
        {kI420, kRgb565, 1, 0, 1, 0, "ImgConvRgb16FromPlanar"},
        {kImgConvI444, kBgr565, 1, kT | kH, 2, 0, "ImgConvRgb16FromPlanar", 1},
        {kI420, kRgb565, 1, 0, 3, 0, "ImgConvRgb565FromPlanarBlock"},
        {kImgConvI422, kBgr565, 1, kV, 3, 0, "ImgConvBgr565FromPlanarBlock"},
        {kI420, kRgb565, 1, kT, 3, 0, "ImgConvRgb565FromPlanarBlockDither", 1},
        {kI420, kBgr565, 1, 0, 3, 0, kFallback, 1}, // red-low block with dither
        {kI420, kRgb565, 2, kH, 1, 0, "ImgConvRgb565FromPlanarNearest", 1},
        {kImgConvYuv440, kBgr565, -2, 0, 3, 0, "ImgConvBgr565FromPlanarNearest"},
        {kI420, kRgb565, 2, 0, 1, 2, "ImgConvRgb565FromPlanarBilinear"},
        {kI420, kBgr565, -2, kT | kV, 3, 2, "ImgConvBgr565FromPlanarBilinear", 1},
        {kImgConvYv12, kRgb565, 1, 0, 3, 0, kFallback},
        {kImgConvGray, kRgb565, 1, 0, 3, 0, kFallback},
        {kI420, 0x15000444, 1, 0, 3, 0, kFallback}, // 5-5-5 is left to the fallback
        // Semi-planar 4:2:0 (V first): the set-up lowers mode 3 to 2 for these sources.
        {kImgConvNv21, kRgb565, 1, 0, 2, 0, "ImgConvRgb565FromSemiPlanar"},
        {kImgConvNv21, kRgb565, 1, kV, 3, 0, "ImgConvRgb565FromSemiPlanar"},
        {kImgConvNv21, kRgb565, 1, 0, 2, 0, "ImgConvRgb565FromSemiPlanarDither", 1},
        {kImgConvNv21, kRgb565, 1, kT | kV, 2, 0, "ImgConvRgb565FromSemiPlanarTransposed"},
        {kImgConvNv21, kRgb565, 1, kT | kV, 2, 0, "ImgConvRgb565FromSemiPlanarTransposedDither", 1},
        {kImgConvNv21, kRgb565, 1, kT | kH, 2, 0, kFallback},
        {kImgConvNv21, kRgb565, 1, kH, 2, 0, kFallback},
        {kImgConvNv21, kRgb565, 1, 0, 1, 0, kFallback},
        {kImgConvNv21, kBgr565, 1, 0, 2, 0, kFallback},
        {kImgConvNv21, kRgb565, 2, 0, 2, 0, kFallback},
        {kImgConvNv12, kRgb565, 1, 0, 2, 0, kFallback},
        // Conversions without a 16-bit side are not this family's.
        {kI420, kImgConvRgb32, 1, 0, 3, 0, "ImgConvRgb32FromI420Block"},
        {kImgConvNv21, kI420, 1, 0, 3, 0, "ImgConvI420FromSemiPlanar"},
    };
    CheckChoices(cases);
}

// Pins the choice for RGB sources, where mode and orientation matter as much as the formats.
// Halving 24-bit to 5-6-5 upright gives the plain nearest kernel even in mode 3; with a horizontal
// flip, mode 3 gives the block kernel and mode 1 the oriented one.
TEST(Rgb16Dispatch, RgbSourcesAndPlanarDestinations)
{
    const ChoiceCase cases[] = {
        {kRgb565, kRgb565, 1, 0, 1, 0, "ImgConvRgb16Copy"},
        {kRgb565, kRgb565, 1, kT | kH, 1, 0, "ImgConvRgb16Copy"},
        {kRgb565, kRgb565, 1, kT | kH, 2, 0, "ImgConvRgb16CopyTransposedPairs"},
        {kRgb565, kRgb565, 1, kT | kH, 3, 0, "ImgConvRgb16CopyTransposedPairs"},
        {kBgr565, kBgr565, 1, 0, 1, 0, kFallback},
        {kRgb565, kBgr565, 1, 0, 1, 0, kFallback},
        {kRgb565, kRgb565, 2, 0, 3, 0, "ImgConvRgb16NearestPairs"},
        {kBgr565, kBgr565, 2, kV, 3, 0, "ImgConvRgb16Nearest"},
        {kBgr565, kBgr565, -2, 0, 1, 0, "ImgConvRgb16Nearest"},
        {kBgr565, kBgr565, 2, 0, 2, 2, "ImgConvRgb16BilinearPairs"},
        {kRgb565, kRgb565, 2, kT, 1, 2, "ImgConvRgb16Bilinear"},
        {kBgr565, kBgr565, 2, 0, 1, 2, kFallback},
        // 24-bit to 5-6-5.
        {kRgb24, kRgb565, 1, 0, 1, 0, "ImgConvRgb565FromRgb24"},
        {kRgb24, kRgb565, 1, 0, 3, 0, "ImgConvRgb565FromRgb24Dither", 1},
        {kRgb24, kRgb565, 1, kV, 3, 0, kFallback},
        {kBgr24, kBgr565, 1, 0, 3, 0, kFallback},
        {kRgb24, kRgb565, 2, 0, 3, 0, "ImgConvRgb565FromRgb24Nearest"},
        {kRgb24, kRgb565, 2, kH, 3, 0, "ImgConvRgb565FromRgb24NearestBlock"},
        {kRgb24, kRgb565, 2, kH, 1, 0, "ImgConvRgb565FromRgb24NearestOriented"},
        {kBgr24, kBgr565, 2, 0, 3, 0, "ImgConvRgb565FromRgb24NearestBlock"},
        {kBgr24, kBgr565, 2, 0, 1, 0, kFallback},
        {kBgr24, kRgb565, -2, kT, 3, 0, "ImgConvRgb565FromRgb24SwappedNearestBlock"},
        {kBgr24, kRgb565, 2, kT, 1, 0, kFallback},
        {kRgb24, kRgb565, 2, kT, 2, 2, "ImgConvRgb565FromRgb24BilinearPairs"},
        {kBgr24, kBgr565, 2, 0, 2, 2, "ImgConvRgb565FromRgb24BilinearPairs"},
        {kBgr24, kRgb565, 2, 0, 2, 2, kFallback},
        {kRgb24, kRgb565, -2, 0, 1, 2, "ImgConvRgb565FromRgb24Bilinear"},
        {kBgr24, kBgr565, -2, 0, 1, 2, kFallback},
        {kRgb24, kBgr565, 2, 0, 3, 0, kFallback}, // red-high 24-bit never to red-low 16-bit
        // 5-6-5 to planar YUV.
        {kRgb565, kI420, 1, 0, 2, 0, "ImgConvI420FromRgb16Block"},
        {kRgb565, kI420, 1, 0, 3, 0, "ImgConvI420FromRgb16Quad"},
        {kRgb565, kI420, 1, 0, 1, 0, "ImgConvPlanarFromRgb16"},
        {kRgb565, kI420, 1, kT | kV, 3, 0, "ImgConvPlanarFromRgb16"},
        {kRgb565, kImgConvI422, 1, 0, 3, 0, "ImgConvPlanarFromRgb16"},
        {kRgb565, kImgConvI444, 2, kH, 1, 2, "ImgConvPlanarFromRgb16Bilinear"},
        {kRgb565, kI420, 2, 0, 3, 0, kFallback},
        {kBgr565, kI420, 1, 0, 3, 0, kFallback},
        {kRgb565, kImgConvNv21, 1, 0, 3, 0, kFallback},
    };
    CheckChoices(cases);
}

TEST(Rgb16Kernels, FromYuvMatchFallback)
{
    // The eight combinations of transpose and the two flips. The first kernel is run on the full
    // set, the others on orientations for which the chain chooses them; a case with any other
    // orientation would stop at the name check.
    const std::vector<int32_t> all = {0, kT, kH, kV, kT | kH, kT | kV, kH | kV, kT | kH | kV};
    // The two block kernels and the semi-planar ones take one chroma sample per 2 x 2 block, so
    // they need BlockFirst; without it the fallback would use each pixel's own sample and differ,
    // most clearly for 4:4:4 sources. The `nullptr, false` in some rows only fills the fields in
    // front of dither.
    const KernelCase cases[] = {
        {"ImgConvRgb16FromPlanar", kI420, kRgb565, 1, all, 1, 0},
        {"ImgConvRgb16FromPlanar", kImgConvI422, kBgr565, 1, {0, kT | kH}, 2, 0, nullptr, false, 1},
        {"ImgConvRgb565FromPlanarBlock", kI420, kRgb565, 1, {0, kT, kH | kV}, 3, 0, BlockFirst(), true},
        {"ImgConvBgr565FromPlanarBlock", kImgConvI444, kBgr565, 1, {0, kT | kV}, 3, 0, BlockFirst(), true},
        {"ImgConvRgb565FromPlanarNearest", kI420, kRgb565, 2, {0, kT | kV}, 1, 0},
        {"ImgConvBgr565FromPlanarNearest", kImgConvI422, kBgr565, -2, {kH}, 3, 0},
        {"ImgConvRgb565FromPlanarBilinear", kI420, kRgb565, -2, {0, kT | kH}, 1, 2, nullptr, false, 1},
        {"ImgConvBgr565FromPlanarBilinear", kImgConvYuv440, kBgr565, 2, {0}, 1, 2},
        {"ImgConvRgb565FromSemiPlanar", kImgConvNv21, kRgb565, 1, {0, kV}, 2, 0, BlockFirst(), true},
        {"ImgConvRgb565FromSemiPlanarTransposed", kImgConvNv21, kRgb565, 1, {kT | kV}, 2, 0, BlockFirst(), true},
    };
    for (const KernelCase& k : cases)
        RunKernelCase(k);
}

TEST(Rgb16Kernels, FromRgbMatchFallback)
{
    // RGB to RGB has no chroma to pick, so no row has a model. The pair and block kernels still
    // set the even-bands flag, which needs the `nullptr` in front of it.
    const KernelCase cases[] = {
        {"ImgConvRgb16Copy", kRgb565, kRgb565, 1, {0, kT, kH, kV, kH | kV, kT | kV}, 1, 0},
        {"ImgConvRgb16CopyTransposedPairs", kRgb565, kRgb565, 1, {kT | kH}, 2, 0, nullptr, true},
        {"ImgConvRgb16Nearest", kRgb565, kRgb565, 2, {0, kT | kH}, 1, 0},
        {"ImgConvRgb16Nearest", kBgr565, kBgr565, -2, {0, kV}, 2, 0},
        {"ImgConvRgb16NearestPairs", kRgb565, kRgb565, 2, {0}, 3, 0, nullptr, true},
        {"ImgConvRgb16Bilinear", kRgb565, kRgb565, -2, {0, kH}, 1, 2},
        {"ImgConvRgb16BilinearPairs", kBgr565, kBgr565, 2, {0, kT}, 2, 2, nullptr, true},
        {"ImgConvRgb565FromRgb24", kRgb24, kRgb565, 1, {0}, 1, 0},
        {"ImgConvRgb565FromRgb24Nearest", kRgb24, kRgb565, 2, {0}, 1, 0},
        {"ImgConvRgb565FromRgb24NearestOriented", kRgb24, kRgb565, -2, {kT | kV, kH}, 1, 0},
        {"ImgConvRgb565FromRgb24NearestBlock", kRgb24, kRgb565, 2, {kH}, 3, 0, nullptr, true},
        {"ImgConvRgb565FromRgb24NearestBlock", kBgr24, kBgr565, 2, {0}, 3, 0, nullptr, true},
        {"ImgConvRgb565FromRgb24SwappedNearestBlock", kBgr24, kRgb565, -2, {0, kT}, 3, 0, nullptr, true},
        {"ImgConvRgb565FromRgb24Bilinear", kRgb24, kRgb565, -2, {0, kT | kH}, 1, 2},
        {"ImgConvRgb565FromRgb24BilinearPairs", kBgr24, kBgr565, 2, {0}, 2, 2, nullptr, true},
    };
    for (const KernelCase& k : cases)
        RunKernelCase(k);
}

// The per-pixel and bilinear kernels agree with the fallback's own chroma choice. The block and
// quad kernels store the chroma of a cell's last pixel instead: for the cell at (0, 0) that is
// pixel (1, 1), which CellLast reproduces, clamped to the band.
TEST(Rgb16Kernels, ToPlanarMatchFallback)
{
    const KernelCase cases[] = {
        {"ImgConvPlanarFromRgb16", kRgb565, kI420, 1, {0, kT, kH | kV, kT | kH | kV}, 1, 0},
        {"ImgConvPlanarFromRgb16", kRgb565, kImgConvI422, 1, {kT | kH}, 3, 0},
        {"ImgConvPlanarFromRgb16", kRgb565, kImgConvYuv440, 1, {0}, 3, 0},
        {"ImgConvI420FromRgb16Block", kRgb565, kI420, 1, {0}, 2, 0, CellLast(), true},
        {"ImgConvI420FromRgb16Quad", kRgb565, kI420, 1, {0}, 3, 0, CellLast(), true},
        {"ImgConvPlanarFromRgb16Bilinear", kRgb565, kI420, 2, {0, kT | kV}, 1, 2},
        {"ImgConvPlanarFromRgb16Bilinear", kRgb565, kImgConvI444, -2, {kH}, 2, 2},
    };
    for (const KernelCase& k : cases)
        RunKernelCase(k);
}

// The block kernels widen 5-6-5 rows a stretch of 256 pixels at a time for the vector rows: rows
// of one whole stretch, of several with a short last one, and with pixels left for the plain loop
// must give the plain code's bytes and write nothing outside the picture.
TEST(Rgb16Kernels, WideRowsToPlanarMatchThePlainCode)
{
    // 262 is one stretch of 256 and 6 pixels more; 600 is two stretches and 88 more.
    for (const int32_t width : {262, 600}) {
        // For an upright, unscaled conversion mode 2 selects the block kernel and mode 3 the quad
        // kernel.
        for (const int32_t mode : {2, 3}) {
            Picture src(kRgb565, width, 6);
            src.FillRandom(static_cast<uint32_t>(width + mode));
            Picture vector(kI420, width, 6), plain(kI420, width, 6);
            // Relies on SIMD being on at this point, which the other tests ensure by switching it
            // back on when they finish.
            ASSERT_EQ(kImgConvOk, Convert(vector, src, Options(0, mode)));
            ImgConvSetSimdEnabled(false);
            ASSERT_EQ(kImgConvOk, Convert(plain, src, Options(0, mode)));
            ImgConvSetSimdEnabled(true);
            EXPECT_TRUE(vector.SameContent(plain)) << "width " << width << " mode " << mode;
            EXPECT_TRUE(vector.GuardsIntact()) << "width " << width << " mode " << mode;
        }
    }
}

// --- Colour and dither vectors ---------------------------------------------------------------

ImgConvOptions Dithered(int32_t mode, int32_t orientation = 0)
{
    ImgConvOptions o = Options(orientation, mode);
    o.dither = 1;
    return o;
}

// Mid-grey (luma 100, BT.601 limited) makes 0x630c without dither; the carries run the values
// 0x630c, 0x632c, 0x6b0d, 0x632c in the kernel's pixel order and on across rows.
constexpr uint32_t kGreySequence[4] = {0x630c, 0x632c, 0x6b0d, 0x632c};

// Checks exact dithered words on a uniform grey, where a difference between pixels can come only
// from the carries. Split into fields the sequence reads 12/24/12, 12/25/12, 13/24/13, 12/25/12.
// Red and blue average 12.25 steps of 8 and green 24.5 steps of 4, both 98: dither keeps on
// average what truncation to 12/24/12 loses.
TEST(Rgb16Vectors, GreyWithAndWithoutDither)
{
    const int32_t w = 8, h = 4;
    Picture src(kI420, w, h);
    // Chroma 128 is neutral, so red, green and blue come out equal.
    FillYuv(src, 100, 128, 128);
    // Mode 1 selects the per-pixel kernel and mode 3 the block kernel; without dither their order
    // of pixels must not matter.
    for (const int32_t mode : {1, 3}) {
        Picture plain(kRgb565, w, h);
        ASSERT_EQ(kImgConvOk, Convert(plain, src, Options(0, mode)));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(0x630cu, Word16(plain, x, y)) << "mode " << mode;
    }
    // Per pixel: the sequence runs along the rows and continues into the next row.
    Picture rows(kRgb565, w, h);
    ASSERT_EQ(kImgConvOk, Convert(rows, src, Dithered(1)));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            EXPECT_EQ(kGreySequence[(y * w + x) % 4], Word16(rows, x, y)) << x << "," << y;
    // 2 x 2 blocks: top-left, top-right, bottom-left, bottom-right, then the next block.
    Picture blocks(kRgb565, w, h);
    ASSERT_EQ(kImgConvOk, Convert(blocks, src, Dithered(3)));
    // A block holds four pixels and the sequence has period four, so each block starts at the
    // first value again. Pixel (3, 2) is the top right of its block and gets index 1 + 0 = 1.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            EXPECT_EQ(kGreySequence[(x & 1) + 2 * (y & 1)], Word16(blocks, x, y)) << x << "," << y;
    // Each band starts afresh: the second rectangle's first pixel has the first value again.
    Picture halves(kRgb565, w, h);
    const ImgConvRect top{0, 0, w, 1}, rest{0, 1, w, h};
    ASSERT_EQ(kImgConvOk, Convert(halves, src, Dithered(1), &top));
    ASSERT_EQ(kImgConvOk, Convert(halves, src, Dithered(1), &rest));
    EXPECT_EQ(kGreySequence[0], Word16(halves, 0, 1));
    EXPECT_EQ(kGreySequence[1], Word16(halves, 1, 1));
}

// Mode 2 selects the semi-planar kernels. As the source is uniform, the words show nothing but the
// order in which the carry visits the pixels, which differs between the upright and the transposed
// kernel.
TEST(Rgb16Vectors, SemiPlanarDitherOrders)
{
    const int32_t w = 8, h = 4;
    Picture src(kImgConvNv21, w, h);
    // Plane 0 is luma and gets 100; what follows is chroma and gets the neutral 128, so the order
    // of V and U does not matter.
    for (size_t i = 0; i < src.Storage().size(); ++i) {
        Plane& p = src.Storage()[i];
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x)
                p.At(x, y) = i == 0 ? 100 : 128;
    }
    Picture upright(kRgb565, w, h);
    ASSERT_EQ(kImgConvOk, Convert(upright, src, Dithered(2)));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            EXPECT_EQ(kGreySequence[(x & 1) + 2 * (y & 1)], Word16(upright, x, y));
    // Transposed blocks run down a source column first: (x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1).
    // Destination pixel (X, Y) shows source pixel (w - 1 - Y, X) under orientation 5.
    Picture turned(kRgb565, h, w);
    ASSERT_EQ(kImgConvOk, Convert(turned, src, Dithered(2, kT | kV)));
    for (int32_t Y = 0; Y < w; ++Y)
        for (int32_t X = 0; X < h; ++X) {
            // The order belongs to the source, so the index comes from source coordinates.
            // Destination (0, 0) shows source (7, 0), an odd column and an even row: index 2, the
            // word 0x6b0d. One row further down is source (6, 0), where a block starts with index
            // 0.
            const int32_t sx = w - 1 - Y, sy = X;
            EXPECT_EQ(kGreySequence[2 * (sx & 1) + (sy & 1)], Word16(turned, X, Y)) << X << "," << Y;
        }
}

// Full range spans luma 0 to 255 and limited range 16 to 235; either end must reach exactly black
// or white in 5-6-5. With neutral chroma the matrix drops out, so the BT.709 row expects the same
// white.
TEST(Rgb16Vectors, WhiteAndBlackByRange)
{
    struct Case {
        int32_t colour;
        uint8_t luma;
        uint32_t word;
    };
    for (const Case c : {Case{kImgConvColourBt601Full, 255, 0xffff}, Case{kImgConvColourBt601Full, 0, 0},
                         Case{kImgConvColourBt601Limited, 235, 0xffff}, Case{kImgConvColourBt601Limited, 16, 0},
                         Case{kImgConvColourBt709Full, 255, 0xffff}}) {
        for (const int32_t mode : {1, 3}) {
            // The colour flag is part of the format value and sits on the YUV side; the RGB side
            // carries none.
            Picture src(kI420 | c.colour, 4, 4);
            FillYuv(src, c.luma, 128, 128);
            Picture dst(kRgb565, 4, 4);
            ASSERT_EQ(kImgConvOk, Convert(dst, src, Options(0, mode)));
            // Braces turn the luma into an int, because a uint8_t would be streamed as a
            // character.
            EXPECT_EQ(c.word, Word16(dst, 3, 3))
                << "colour " << c.colour << " luma " << int{c.luma} << " mode " << mode;
        }
    }
}

TEST(Rgb16Vectors, Rgb24Truncates)
{
    Picture src(kRgb24, 4, 1), dst(kRgb565, 4, 1);
    // Four pixels in the order b, g, r. The first packs to 0x30 >> 3 = 6, 0x20 >> 2 = 8 and 0x10
    // >> 3 = 2, which is 0x3000 + 0x100 + 2 = 0x3102. 254 already reaches the top step of each
    // field, and 6 stays below the first step of 8.
    const uint8_t bytes[12] = {0x10, 0x20, 0x30, 254, 254, 254, 6, 0, 6, 255, 255, 255};
    for (int i = 0; i < 12; ++i)
        src.Storage()[0].At(i, 0) = bytes[i];
    ASSERT_EQ(kImgConvOk, Convert(dst, src, Options(0, 1)));
    EXPECT_EQ(0x3102u, Word16(dst, 0, 0));
    EXPECT_EQ(0xffffu, Word16(dst, 1, 0));
    EXPECT_EQ(0x0000u, Word16(dst, 2, 0));
    EXPECT_EQ(0xffffu, Word16(dst, 3, 0));
    // With dither the first pixel leaves carries 3, 1, 3; 254 + 3 saturates at 255 and carries 1
    // (from the unclamped sum), so 6 + 1 stays below one step; white saturates whatever the carry.
    ASSERT_EQ(kImgConvOk, Convert(dst, src, Dithered(1)));
    EXPECT_EQ(0x3102u, Word16(dst, 0, 0));
    EXPECT_EQ(0xffffu, Word16(dst, 1, 0));
    // Green steps are 4 wide: 254 + 1 = 255 from the pixel before leaves a carry of 3, and 0 + 3
    // is still below one step, so this pixel stays black.
    EXPECT_EQ(0x0000u, Word16(dst, 2, 0));
    EXPECT_EQ(0xffffu, Word16(dst, 3, 0));
}

TEST(Rgb16Vectors, Rgb565ToI420FullRange)
{
    struct Case {
        uint32_t word;
        uint8_t y, u, v;
    };
    // The three modes select three different kernels for this conversion, and on a uniform picture
    // they must agree even though they take chroma from different pixels.
    for (const int32_t mode : {1, 2, 3}) {
        for (const Case c : {Case{0xffff, 250, 126, 126}, Case{0xf800, 74, 86, 252}, Case{0x0000, 0, 128, 128}}) {
            Picture src(kRgb565, 4, 4), dst(kI420 | kImgConvColourBt601Full, 4, 4);
            // A 16-bit pixel is stored low byte first, at byte offsets 2x and 2x + 1.
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 4; ++x)
                    src.Storage()[0].At(2 * x, y) = c.word & 0xff, src.Storage()[0].At(2 * x + 1, y) = c.word >> 8;
            ASSERT_EQ(kImgConvOk, Convert(dst, src, Options(0, mode)));
            EXPECT_EQ(c.y, dst.Y(3, 3)) << std::hex << c.word << " mode " << mode;
            // A 4 x 4 picture has 2 x 2 chroma samples; (1, 1) is the last one.
            EXPECT_EQ(c.u, dst.U(1, 1)) << std::hex << c.word;
            EXPECT_EQ(c.v, dst.V(1, 1)) << std::hex << c.word;
        }
    }
}

// --- libyuv as the outside judge ---------------------------------------------------------------

// libyuv rounds BT.601 with fewer coefficient bits and its 5-6-5 reader replicates the top bits
// into the dropped ones, where ours leaves them 0; its RGB to YUV also averages each 2 x 2 chroma
// cell where ours takes one pixel. On smooth pictures the results stay within these bounds.
constexpr int kFieldTolerance = 1;  // 5-6-5 fields, in their own steps
constexpr int kLumaTolerance = 5;   // 8-bit luma from 5-6-5 pixels
constexpr int kChromaTolerance = 6; // 8-bit chroma, one pixel against a 2 x 2 average

TEST(Rgb16Judge, I420ToRgb565)
{
    const int w = 160, h = 96;
    Picture src(kI420, w, h);
    src.FillSmooth(3);
    Picture ours(kRgb565, w, h), theirs(kRgb565, w, h);
    ASSERT_EQ(kImgConvOk, Convert(ours, src, Options()));
    libyuv::I420ToRGB565(src.ConstPlanes()[0], src.Pitches()[0], src.ConstPlanes()[1], src.Pitches()[1],
                         src.ConstPlanes()[2], src.Pitches()[2], theirs.Planes()[0], theirs.Pitches()[0], w, h);
    int worst = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Compared field by field, since a single red step changes the word by 2048 and would
            // swamp the rest. The casts to int matter: an unsigned difference such as 24 - 25
            // would wrap around.
            const uint32_t a = Word16(ours, x, y), b = Word16(theirs, x, y);
            worst = std::max({worst, std::abs(int(a >> 11) - int(b >> 11)),
                              std::abs(int(a >> 5 & 63) - int(b >> 5 & 63)), std::abs(int(a & 31) - int(b & 31))});
        }
    EXPECT_LE(worst, kFieldTolerance);
}

// Luma and chroma have separate bounds because chroma also carries the gap between one pixel and a
// 2 x 2 average.
void ExpectNearI420(const Picture& ours, const Picture& theirs)
{
    EXPECT_LE(MaxLumaDifference(ours, theirs), kLumaTolerance);
    EXPECT_LE(MaxChromaDifference(ours, theirs), kChromaTolerance);
}

TEST(Rgb16Judge, Rgb565ToI420)
{
    const int w = 160, h = 96;
    // Smooth 8-bit components packed to 5-6-5 (smooth bytes would not make smooth fields).
    Picture rgb(kImgConvRgb32, w, h), src(kRgb565, w, h);
    rgb.FillSmooth(5);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = rgb.Pixel(x, y);
            // Truncates like our own 24-bit path and puts red in the top bits: the bytes 0x10,
            // 0x20, 0x30 give 0x3102 here as well.
            const uint32_t word = (p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3;
            src.Storage()[0].At(2 * x, y) = word & 0xff;
            src.Storage()[0].At(2 * x + 1, y) = word >> 8;
        }
    Picture ours(kI420, w, h), theirs(kI420, w, h);
    // Both converters read the same packed words, so what was lost in packing is common to them
    // and does not use up the tolerance.
    ASSERT_EQ(kImgConvOk, Convert(ours, src, Options()));
    libyuv::RGB565ToI420(src.ConstPlanes()[0], src.Pitches()[0], theirs.Planes()[0], theirs.Pitches()[0],
                         theirs.Planes()[1], theirs.Pitches()[1], theirs.Planes()[2], theirs.Pitches()[2], w, h);
    ExpectNearI420(ours, theirs);
}

// The 32-bit layout is b, g, r and a fourth byte in memory, which is what libyuv calls ARGB, so
// the plane goes in unchanged. The source has full 8-bit components, so the handling of dropped
// bits plays no part here; rounding and chroma averaging remain.
TEST(Rgb16Judge, Argb32ToI420)
{
    const int w = 160, h = 96;
    Picture src(kImgConvRgb32, w, h);
    src.FillSmooth(7);
    Picture ours(kI420, w, h), theirs(kI420, w, h);
    ASSERT_EQ(kImgConvOk, Convert(ours, src, Options()));
    libyuv::ARGBToI420(src.ConstPlanes()[0], src.Pitches()[0], theirs.Planes()[0], theirs.Pitches()[0],
                       theirs.Planes()[1], theirs.Pitches()[1], theirs.Planes()[2], theirs.Pitches()[2], w, h);
    ExpectNearI420(ours, theirs);
}

} // namespace
} // namespace imgconv_test
