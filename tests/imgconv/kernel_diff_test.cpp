// Every YUV family kernel runs on the same bands as the fallback kernel (kernel_harness.h) and
// must give the fallback's bytes. Where a kernel documents its own choice of chroma sample, the
// fallback is told that choice through its chroma-pick seam, so the expectation is the fallback
// reading the documented sample.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "native/codecs/imgconv/imgconv_internal.h"
#include "native/codecs/imgconv/imgconv_kernel_util.h"
#include "native/codecs/imgconv/imgconv_simd.h"
#include "tests/imgconv/kernel_harness.h"
#include "tests/imgconv/test_picture.h"

namespace imgconv_test {
namespace {

// Compares the converter's specialised kernels, and the fallback's own shortcuts, byte for byte
// with the fallback's plain per-pixel results. The small coordinate helpers map a destination
// pixel to a source column or row; the chroma models and slot sources build on them to state which
// source position a kernel reads its chroma from. Tables of KernelCase pair kernels with formats,
// orientations and such a model, and the harness runs each row. The later tests drive the fallback
// twice over the same band, or send odd-sized bands through the public call and look for stray
// writes. The KernelDiff tests run once with SIMD off and once with it on, a global setting that
// the fixture restores.
int32_t Sc(const ImgConvContext& c, int32_t x)
{
    return ImgConvSrcCol(c, x);
}
int32_t Sr(const ImgConvContext& c, int32_t y)
{
    return ImgConvSrcRow(c, y);
}
// The nearest position carries 16 fraction bits, and the shift keeps the whole column: 0x28000,
// which is 2.5, gives column 2.
int32_t NearestCol(const ImgConvContext& c, int32_t x)
{
    return ImgConvNearestX(c, x) >> 16;
}
// Unlike the column, the row needs no shift here, but it goes through the top-row clamp so that
// the expectation reads the same row as a clamped conversion.
int32_t NearestRow(const ImgConvContext& c, int32_t y)
{
    return ImgConvClampTopRow(c, ImgConvNearestY(c, y));
}
// Keeps just the index of the bilinear tap. The chroma models name a single sample, so the rest of
// the tap has no use here.
int32_t TapCol(const ImgConvContext& c, int32_t x)
{
    return ImgConvColumnTap(c, x, ImgConvBilinearX(c, x)).index;
}
int32_t TapRow(const ImgConvContext& c, int32_t y)
{
    return ImgConvRowTap(c, ImgConvBilinearY(c, y)).index;
}

// --- The documented chroma choices ------------------------------------------------------------

// Semi-planar destinations: rows grouped in pairs for 4:2:0 or a transposed 4:2:2.
ChromaModel SemiPlanarFirst()
{
    // The block height depends on the destination's vertical chroma factor, which is known only
    // once a context exists. The outer lambda therefore builds the BlockFirst model on each call
    // and invokes it at once; a shift of 1 gives a height of 2, a shift of 0 gives 1.
    return [](const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y, int32_t col, int32_t row) {
        return BlockFirst(1 << Shift(c.dstFactorV[1]))(c, b, x, y, col, row);
    };
}

ChromaModel CellFirstLine()
{
    return [](const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y, int32_t, int32_t) {
        // Columns pair up on the picture's even grid, not from the band's left edge. For a band
        // with left = 3, x = 3 rounds down to 2, and the max brings it back to 3; x = 5 gives 4.
        // Without the max the model would name a column outside the band.
        return SamePick(Sc(c, std::max(2 * (x >> 1), b.left)), Sr(c, Even(y, b.top)));
    };
}

ChromaModel SemiPlanar422Oriented()
{
    return [](const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y, int32_t, int32_t) {
        // Without a transpose, both chroma components come from the first column of the pair, on
        // the pixel's own row.
        if (!c.transpose)
            return SamePick(Sc(c, Even(x, b.left)), Sr(c, y));
        const int32_t y0 = Even(y, b.top);
        // Under a transpose the two components come from different rows: the first position uses
        // the pair's first row, the second the row after it. The min covers a lone last row: with
        // bottom = 5 and y0 = 4, row 5 would lie outside the band, so both positions use row 4.
        return ImgConvChromaPick{Sc(c, x), Sr(c, y0), Sc(c, x), Sr(c, std::min(y0 + 1, b.bottom - 1))};
    };
}

ChromaModel NearestBlockFirst()
{
    return [](const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y, int32_t, int32_t) {
        // One nearest sample, taken at the block's first column and first row, serves the whole 2
        // x 2 block.
        return SamePick(NearestCol(c, Even(x, b.left)), NearestRow(c, Even(y, b.top)));
    };
}

ChromaModel NearestPairFirst()
{
    return [](const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y, int32_t, int32_t) {
        // Pairs follow the picture's even columns, as in CellFirstLine, so a band starting on an
        // odd column has a lone first pixel. The row stays the pixel's own, since vertical
        // neighbours share no chroma in this choice.
        return SamePick(NearestCol(c, std::max(2 * (x >> 1), b.left)), NearestRow(c, y));
    };
}

// Same-layout rescaling: which of the block's positions a layout's chroma takes.
ChromaModel Rescaled(bool bilinear, bool secondRow, bool secondCol)
{
    // The flags are captured by value because the returned model outlives this call.
    return [=](const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y, int32_t, int32_t) {
        // The second column or row of a pair is clamped to the band. With left = 0, right = 5 and
        // x = 4, the pair would end at column 5, so x1 falls back to 4.
        const int32_t x1 = std::min(Even(x, b.left) + 1, b.right - 1);
        const int32_t y1 = std::min(Even(y, b.top) + 1, b.bottom - 1);
        // A flag that is off keeps the pixel's own coordinate rather than the first of its pair,
        // which suits a direction in which chroma isn't halved.
        const int32_t px = secondCol ? x1 : x, py = secondRow ? y1 : y;
        return bilinear ? SamePick(TapCol(c, px), TapRow(c, py)) : SamePick(NearestCol(c, px), NearestRow(c, py));
    };
}

// Slot sources for Slots (kernel_harness.h).
SlotSource OwnNearest()
{
    return [](const ImgConvContext& c, const ImgConvRect&, int32_t x, int32_t y) {
        return std::pair{NearestCol(c, x), NearestRow(c, y)};
    };
}

SlotSource PlanarWords()
{
    return [](const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y) {
        const int32_t x0 = Even(x, b.left), y0 = Even(y, b.top);
        // A block cut off by the band's right or bottom edge has no word pair to follow, so its
        // pixels read their own positions. With right = 5, x0 = 4 fails the test because 4 + 1 >=
        // 5.
        if (x0 + 1 >= b.right || y0 + 1 >= b.bottom)
            return std::pair{Sc(c, x), Sr(c, y)};
        // Inside a full block the second destination row takes the next source column of the first
        // source row, not the next source row. For x0 = 4 and y0 = 2, both pixels of row 3 read
        // column Sc(4) + 1 on row Sr(2).
        return std::pair{Sc(c, x0) + (y - y0), Sr(c, y0)};
    };
}

SlotSource I420TransposedMirrored()
{
    return [](const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y) {
        const int32_t x0 = Even(x, b.left), y0 = Even(y, b.top);
        // Cut-off blocks fall back to each pixel's own position, as in PlanarWords; the difference
        // lies in full blocks, where all four pixels share the position of the first.
        if (x0 + 1 >= b.right || y0 + 1 >= b.bottom)
            return std::pair{Sc(c, x), Sr(c, y)};
        return std::pair{Sc(c, x0), Sr(c, y0)};
    };
}

SlotSource Rgb24Words()
{
    return [](const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y) {
        const int32_t x0 = Even(x, b.left);
        // Only the column is shared, by the two pixels of a complete pair. The row is the pixel's
        // own, so a band with an odd number of rows needs no special case.
        return std::pair{x0 + 1 < b.right ? Sc(c, x0) : Sc(c, x), Sr(c, y)};
    };
}

// A quarter turn of packed YUYV: odd source columns take their chroma from the other row.
SlotSource YuyvTransposed()
{
    return [](const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y) {
        const int32_t y0 = Even(y, b.top);
        // The partner row within the pair: for y0 = 2, row 2 maps to 3 and row 3 maps to 2.
        const int32_t other = y == y0 ? y0 + 1 : y0;
        const bool odd = Sc(c, x) & 1;
        // The swap needs both rows of the pair. When y0 is the band's last row, y0 + 1 equals
        // b.bottom and the pixel keeps its own row, even on an odd source column.
        return std::pair{Sc(c, x), Sr(c, odd && y0 + 1 < b.bottom ? other : y)};
    };
}

// Runs the fallback over `rect` (nullptr: the whole picture) into `converted` the way it converts,
// and into `reference` through its own per-pixel loop.
void RunFallbackBothWays(ImgConvBandRecord* record, const Picture& src, const ImgConvRect* rect, Picture& converted,
                         Picture& reference)
{
    // The first run leaves the fallback free to borrow faster routines. Both runs use the same
    // record, rectangle and source, so a difference can come only from the route taken.
    ImgConvRunBandsWith(&kImgConvGeneric, record, converted.Planes(), rect, converted.Pitches(), src.ConstPlanes(),
                        src.Pitches());
    ImgConvSetFallbackReferenceOnly(true);
    ImgConvRunBandsWith(&kImgConvGeneric, record, reference.Planes(), rect, reference.Pitches(), src.ConstPlanes(),
                        src.Pitches());
    // The switch isn't tied to the record, so it has to be turned off again; left on, later
    // comparisons would check the per-pixel loop against itself and prove nothing.
    ImgConvSetFallbackReferenceOnly(false);
}

class KernelDiff : public ::testing::TestWithParam<bool> {
protected:
    // The test parameter decides whether the vector code may run. It has to be set before the test
    // body, because the harness runs its cases on whichever path is current.
    void SetUp() override { ImgConvSetSimdEnabled(GetParam()); }
    // Turns SIMD back on even after the Plain run or a failed assertion, so that tests outside
    // this fixture, such as the odd-band one below, don't depend on which test ran before them.
    void TearDown() override { ImgConvSetSimdEnabled(true); }
};

// The name generator makes failures readable: a test ends in /Plain for false and /Vector for
// true, rather than in an index.
INSTANTIATE_TEST_SUITE_P(Paths, KernelDiff, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Vector" : "Plain"; });

TEST_P(KernelDiff, I420ToRgb32)
{
    // A kernel may have several rows, one for each format pair or set of orientations it is
    // checked with. A null model leaves the fallback with its own chroma choice; a model such as
    // BlockFirst replaces that choice, so it must describe what the kernel really reads or the row
    // fails.
    const KernelCase cases[] = {
        {"ImgConvRgb32FromI420Block", kImgConvI420, kImgConvRgb32, 1, {0}, 3, 0, BlockFirst()},
        {"ImgConvRgb32FromI420Block", kImgConvI420, kImgConvBgr32, 1, {0}, 3, 0, BlockFirst()},
        {"ImgConvRgb32FromI420TransposedMirrored",
         kImgConvI420,
         kImgConvRgb32,
         1,
         {kT | kH, kT | kH | kV},
         3,
         0,
         BlockFirst()},
        {"ImgConvRgb32FromI420Bilinear", kImgConvI420, kImgConvRgb32, 2, {0}, 1, 2, nullptr},
        {"ImgConvRgb32FromI420Bilinear", kImgConvI420, kImgConvBgr32, -2, {0}, 3, 2, nullptr},
        {"ImgConvRgb32FromI420NearestBlock", kImgConvI420, kImgConvRgb32, 2, {0}, 3, 0, nullptr},
        {"ImgConvRgb32FromI420NearestTransposedMirroredBlock",
         kImgConvI420,
         kImgConvRgb32,
         -2,
         {kT | kH},
         3,
         0,
         nullptr},
        {"ImgConvRgb32FromI420Nearest", kImgConvI420, kImgConvRgb32, -2, {0}, 1, 0, nullptr},
        {"ImgConvRgb32FromI420NearestTransposedMirrored",
         kImgConvI420,
         kImgConvRgb32,
         2,
         {kT | kH, kT | kH | kV},
         2,
         0,
         nullptr},
        {"ImgConvRgb32NearestCopy", kImgConvRgb32, kImgConvRgb32, 2, {0, kT, kH | kV, kT | kH | kV}, 3, 0, nullptr},
    };
    for (const KernelCase& k : cases)
        RunKernelCaseOnCurrentPath(k);
}

// Copies and chroma resampling between the planar, semi-planar and packed YUV layouts.
const KernelCase kYuvCopies[] = {
    {"ImgConvPlanarResampleChroma", kImgConvI420, kImgConvI422, 1, {0, kV}, 1, 0, CellShifted()},
    {"ImgConvPlanarResampleChroma", kImgConvYuv440, kImgConvI420, 1, {0, kV}, 1, 0, CellShifted()},
    {"ImgConvPlanarCopyQuad", kImgConvI420, kImgConvI420, 1, {0}, 3, 0, CellShifted()},
    {"ImgConvPlanarCopy", kImgConvI422, kImgConvI422, 1, {0}, 1, 0, CellShifted()},
    {"ImgConvI420FromSemiPlanar", kImgConvNv21, kImgConvI420, 1, {0}, 3, 0, CellLast(), true},
    {"ImgConvI420FromSemiPlanarTransposedQuad", kImgConvNv21, kImgConvI420, 1, {kT | kV}, 3, 0, BlockFirst(), true},
    {"ImgConvI420FromSemiPlanarTransposedPairs", kImgConvNv21, kImgConvI420, 1, {kT | kV}, 2, 0, BlockFirst(), true},
    {"ImgConvI420FromSemiPlanarNearestQuad", kImgConvNv21, kImgConvI420, 2, {0}, 3, 0, NearestBlockFirst(), true},
    {"ImgConvI420FromSemiPlanarNearest", kImgConvNv21, kImgConvI420, -2, {0}, 1, 0, nullptr},
    {"ImgConvI420FromSemiPlanarNearest", kImgConvNv21, kImgConvI420, 1, {0}, 2, 0, nullptr},
    {"ImgConvI420FromYuyv", kImgConvYuyv, kImgConvI420, 1, {0}, 3, 0, CellLast(), true},
    {"ImgConvI420FromSemiPlanar422", kImgConvNv16, kImgConvI420, 1, {0}, 3, 0, CellFirstLine(), true},
    {"ImgConvSemiPlanarFromPlanar", kImgConvI420, kImgConvNv21, 1, {0, kV}, 3, 0, SemiPlanarFirst(), true},
    {"ImgConvSemiPlanarFromPlanarMirrored",
     kImgConvI444,
     kImgConvNv12,
     1,
     {kH, kH | kV},
     3,
     0,
     SemiPlanarFirst(),
     true},
    {"ImgConvSemiPlanarFromPlanarTransposed",
     kImgConvI422,
     kImgConvNv21,
     1,
     {kT, kT | kV},
     3,
     0,
     SemiPlanarFirst(),
     true},
    {"ImgConvSemiPlanarFromPlanarTransposedMirrored",
     kImgConvGray,
     kImgConvNv12,
     1,
     {kT | kH},
     3,
     0,
     SemiPlanarFirst(),
     true},
    {"ImgConvSemiPlanar422FromPlanar", kImgConvI420, kImgConvNv16, 1, {0, kV}, 3, 0, SemiPlanarFirst(), true},
    {"ImgConvSemiPlanar422FromPlanarMirrored",
     kImgConvYuv440,
     kImgConvNv16,
     1,
     {kH, kH | kV},
     3,
     0,
     SemiPlanarFirst(),
     true},
    {"ImgConvSemiPlanar422FromPlanarTransposed",
     kImgConvI444,
     kImgConvNv16,
     1,
     {kT, kT | kV},
     3,
     0,
     SemiPlanarFirst(),
     true},
    {"ImgConvSemiPlanar422FromPlanarTransposedMirrored",
     kImgConvI420,
     kImgConvNv16,
     1,
     {kT | kH},
     3,
     0,
     SemiPlanarFirst(),
     true},
    {"ImgConvSemiPlanar422RowCopy", kImgConvNv16, kImgConvNv16, 1, {kV}, 3, 0, SemiPlanar422Oriented(), true},
    {"ImgConvSemiPlanar422Mirror", kImgConvNv16, kImgConvNv16, 1, {kH, kH | kV}, 3, 0, SemiPlanar422Oriented(), true},
    {"ImgConvSemiPlanar422Transpose", kImgConvNv16, kImgConvNv16, 1, {kT | kV}, 3, 0, SemiPlanar422Oriented(), true},
    {"ImgConvSemiPlanar422TransposeMirror",
     kImgConvNv16,
     kImgConvNv16,
     1,
     {kT | kH},
     3,
     0,
     SemiPlanar422Oriented(),
     true},
    {"ImgConvSemiPlanar422NearestQuad", kImgConvNv16, kImgConvNv16, 2, {0}, 3, 0, NearestPairFirst(), true},
    {"ImgConvYuyvNearestPairs", kImgConvYuyv, kImgConvYuyv, -2, {0}, 2, 0, NearestPairFirst(), true},
};

TEST_P(KernelDiff, YuvCopies)
{
    // The table above is shared by both paths, so a new row is checked with and without SIMD. Its
    // model must hold for every orientation listed in that row; a kernel whose choice changes with
    // the orientation needs a model that looks at the context, as SemiPlanar422Oriented does.
    for (const KernelCase& k : kYuvCopies)
        RunKernelCaseOnCurrentPath(k);
}

TEST_P(KernelDiff, PlanarRescaling)
{
    // The Rescaled flags differ between the filters. The nearest rows for I420, I422 and Yuv440
    // all take the second row and second column of the block. The bilinear rows take the second
    // position only where chroma is halved: I422 uses the second column with the pixel's own row,
    // Yuv440 the second row with its own column. I444 has a chroma sample for each pixel, so it
    // needs no model.
    const KernelCase cases[] = {
        {"ImgConvPlanarCopyOriented",
         kImgConvI420,
         kImgConvI420,
         1,
         {kT, kH, kV, kT | kH, kT | kV, kH | kV, kT | kH | kV},
         1,
         0,
         nullptr},
        {"ImgConvPlanarCopyOriented", kImgConvI422, kImgConvI422, 1, {kT | kH, kH | kV}, 3, 0, nullptr},
        {"ImgConvPlanarCopyOriented", kImgConvI444, kImgConvI444, 1, {kT | kV}, 2, 0, nullptr},
        {"ImgConvUpsampleI420Transposed", kImgConvI420, kImgConvI422, 1, {kT | kH, kT | kH | kV}, 1, 0, nullptr},
        {"ImgConvUpsampleI420Nearest", kImgConvI420, kImgConvYuv440, 2, {0, kT | kH}, 1, 0, nullptr},
        {"ImgConvI420Nearest", kImgConvI420, kImgConvI420, 2, {0}, 3, 0, Rescaled(false, true, true), true},
        {"ImgConvI420Bilinear", kImgConvI420, kImgConvI420, -2, {0}, 2, 2, Rescaled(true, true, true), true},
        {"ImgConvI422Nearest", kImgConvI422, kImgConvI422, -2, {0}, 3, 0, Rescaled(false, true, true), true},
        {"ImgConvI422Bilinear", kImgConvI422, kImgConvI422, 2, {0}, 2, 2, Rescaled(true, false, true), true},
        {"ImgConvYuv440Nearest", kImgConvYuv440, kImgConvYuv440, 2, {0}, 3, 0, Rescaled(false, true, true), true},
        {"ImgConvYuv440Bilinear", kImgConvYuv440, kImgConvYuv440, -2, {0}, 2, 2, Rescaled(true, true, false), true},
        {"ImgConvI444Nearest", kImgConvI444, kImgConvI444, -2, {0}, 3, 0, nullptr, true},
        {"ImgConvI444Bilinear", kImgConvI444, kImgConvI444, 2, {0}, 2, 2, nullptr, true},
    };
    for (const KernelCase& k : cases)
        RunKernelCaseOnCurrentPath(k);
}

TEST_P(KernelDiff, PackedYuyv)
{
    // All eight combinations of the three orientation flags, for the rows below whose kernel and
    // chroma choice don't depend on the orientation.
    const std::vector<int32_t> all = {0, kT, kH, kV, kT | kH, kT | kV, kH | kV, kT | kH | kV};
    // Most models here are a slot source wrapped by Slots, because the two pixels of a packed pair
    // each carry one chroma byte and may read it from different places. The gray rows pass none: a
    // gray source has no chroma position to choose. The single-pixel kernels also pass none and
    // must match the fallback's own choice.
    const KernelCase cases[] = {
        {"ImgConvYuyvFromPlanarWords", kImgConvI420, kImgConvYuyv, 1, {0, kV}, 3, 0, Slots(PlanarWords()), true},
        {"ImgConvYuyvFromPlanarWords", kImgConvI444, kImgConvYuyv, 1, {0}, 3, 0, Slots(PlanarWords()), true},
        {"ImgConvYuyvFromI420TransposedMirrored",
         kImgConvI420,
         kImgConvYuyv,
         1,
         {kT | kH, kT | kH | kV},
         3,
         0,
         Slots(I420TransposedMirrored()),
         true},
        {"ImgConvYuyvFromPlanarPairs",
         kImgConvI422,
         kImgConvYuyv,
         1,
         {kT, kH, kT | kV, kT | kH, kH | kV},
         3,
         0,
         Slots(OwnUnscaled()),
         true},
        {"ImgConvYuyvFromPlanarNearestPairs", kImgConvI444, kImgConvYuyv, -2, all, 2, 0, Slots(OwnNearest()), true},
        {"ImgConvYuyvFromPlanar", kImgConvI420, kImgConvYuyv, 1, all, 1, 0, nullptr},
        {"ImgConvYuyvFromPlanarNearest", kImgConvI422, kImgConvYuyv, 2, {0, kH}, 1, 0, nullptr},
        {"ImgConvYuyvFromGrayWords", kImgConvGray, kImgConvYuyv, 1, {0, kV}, 3, 0, nullptr, true},
        {"ImgConvYuyvFromGrayPairs", kImgConvGray, kImgConvYuyv, 1, {kT | kH}, 2, 0, nullptr, true},
        {"ImgConvYuyvFromGrayNearestPairs", kImgConvGray, kImgConvYuyv, -2, {kT}, 2, 0, nullptr, true},
        {"ImgConvYuyvFromGray", kImgConvGray, kImgConvYuyv, 1, {0}, 1, 0, nullptr},
        {"ImgConvYuyvFromGrayNearest", kImgConvGray, kImgConvYuyv, 2, {0}, 1, 0, nullptr},
        {"ImgConvYuyvFromRgb24Words", kImgConvRgb24, kImgConvYuyv, 1, {0, kV}, 3, 0, Slots(Rgb24Words()), true},
        {"ImgConvYuyvFromRgb24Pairs", kImgConvRgb24, kImgConvYuyv, 1, {kT, kH | kV}, 3, 0, Slots(OwnUnscaled()), true},
        {"ImgConvYuyvFromRgb24NearestPairs",
         kImgConvRgb24,
         kImgConvYuyv,
         2,
         {0, kT | kH},
         2,
         0,
         Slots(OwnNearest()),
         true},
        {"ImgConvYuyvFromRgb24", kImgConvRgb24, kImgConvYuyv, 1, {0, kT}, 1, 0, nullptr},
        {"ImgConvYuyvFromRgb24Nearest", kImgConvRgb24, kImgConvYuyv, -2, {0}, 1, 0, nullptr},
        {"ImgConvYuyvCopy", kImgConvYuyv, kImgConvYuyv, 1, {0}, 3, 0, Slots(OwnUnscaled()), true},
        {"ImgConvYuyvRotate180", kImgConvYuyv, kImgConvYuyv, 1, {kH | kV}, 3, 0, Slots(OwnUnscaled()), true},
        {"ImgConvYuyvTransposedV", kImgConvYuyv, kImgConvYuyv, 1, {kT | kV}, 3, 0, Slots(YuyvTransposed()), true},
        {"ImgConvYuyvTransposedH",
         kImgConvYuyv,
         kImgConvYuyv,
         1,
         {kT | kH, kT | kH | kV},
         3,
         0,
         Slots(YuyvTransposed()),
         true},
    };
    for (const KernelCase& k : cases)
        RunKernelCaseOnCurrentPath(k);
}

// The fallback converts the renderer's rotated scaled bands with the bilinear routine; that
// must give the bytes of its own per-pixel loop in every orientation (halving, enlarging, and a
// fivefold reduction whose columns the vector code reads with gathers).
TEST_P(KernelDiff, FallbackBorrowsTheBilinearRoutineExactly)
{
    struct Size {
        int32_t dw, dh, sw, sh;
    };
    for (int32_t orientation = 0; orientation < 8; ++orientation) {
        // Sizes are given as destination then source, before any turn. The last one reduces 190
        // columns to 37, a little over five to one, and 45 rows to 9, exactly five to one.
        for (const auto& [dw, dh, sw, sh] : {Size{23, 17, 45, 35}, Size{90, 70, 45, 35}, Size{37, 9, 190, 45}}) {
            const bool quarter = orientation & kT;
            Picture src(kImgConvI420, sw, sh);
            // Seeding with the orientation makes a failure repeatable, and both output formats of
            // a size read the same pixels.
            src.FillRandom(static_cast<uint32_t>(orientation));
            for (const int32_t format : {kImgConvRgb32, kImgConvBgr32}) {
                // A quarter turn swaps the destination's sides so that the scale stays as listed:
                // 23 x 17 becomes 17 x 23. The reference takes its format and size from the first
                // picture, which keeps the two comparable.
                Picture fast(format, quarter ? dh : dw, quarter ? dw : dh),
                    reference(fast.format(), fast.width(), fast.height());
                ImgConvImage di = fast.Image(), si = src.Image();
                const ImgConvOptions o = Options(orientation, kImgConvModeAnyAlignment, 2);
                ImgConvHandle* handle = nullptr;
                ASSERT_EQ(kImgConvOk, ImgConvCreate(&di, &si, &o, &handle));
                // The test works on the handle's record directly, because it has to name the
                // fallback kernel itself instead of letting the converter select one. The record
                // comes from the handle, so the handle is destroyed only after both runs.
                ImgConvBandRecord* record = ImgConvHandleRecord(handle, 0);
                RunFallbackBothWays(record, src, nullptr, fast, reference);
                ImgConvDestroy(handle);
                EXPECT_TRUE(fast.SameContent(reference)) << "orientation " << orientation << " " << dw << "x" << dh;
                // Equal content alone wouldn't show a write outside the picture, hence the
                // separate guard check on the borrowed route.
                EXPECT_TRUE(fast.GuardsIntact());
            }
        }
    }
}

// Unscaled, the fallback borrows the block routine for bands that start on even source rows and
// columns; bands of every parity must keep the fallback's own bytes.
TEST_P(KernelDiff, FallbackBorrowsTheBlockRoutineExactly)
{
    // The bands start on even and odd positions and include a single pixel, {5, 2, 6, 3}, and one
    // whole 2 x 2 block, {4, 4, 6, 6}. All fit in the 30 x 22 picture before it is turned.
    const ImgConvRect rects[] = {{0, 0, 30, 22}, {1, 1, 29, 21}, {2, 3, 17, 10}, {5, 2, 6, 3}, {4, 4, 6, 6}};
    for (int32_t orientation = 0; orientation < 8; ++orientation) {
        // An odd origin shifts the source parity under the same bands, so a band that starts on an
        // even destination column can still start on an odd source column.
        for (const auto& [srcX, srcY] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}}) {
            const bool quarter = orientation & kT;
            // The source picture is four pixels larger each way than the 30 x 22 image described
            // to the converter, which leaves room for the shifted origin: 1 + 30 = 31 columns of
            // 34.
            Picture src(kImgConvI420, 34, 26);
            src.FillRandom(static_cast<uint32_t>(orientation + 8 * srcX));
            // Serves only for its size and image description; the conversions write to a and b.
            Picture fast(kImgConvRgb32, quarter ? 22 : 30, quarter ? 30 : 22);
            ImgConvImage di = fast.Image(), si{kImgConvI420, 30, 22, nullptr};
            ImgConvOptions o = Options(orientation, kImgConvModeAnyAlignment);
            o.srcOriginX = srcX, o.srcOriginY = srcY;
            ImgConvHandle* handle = nullptr;
            ASSERT_EQ(kImgConvOk, ImgConvCreate(&di, &si, &o, &handle));
            ImgConvBandRecord* record = ImgConvHandleRecord(handle, 0);
            for (const ImgConvRect& r : rects) {
                // The bands are listed for the unturned picture. A quarter turn swaps their axes
                // too: {2, 3, 17, 10} becomes {3, 2, 10, 17}, which fits the 22 x 30 destination.
                const ImgConvRect rect = quarter ? ImgConvRect{r.top, r.left, r.bottom, r.right} : r;
                // New pictures for each band, so that pixels written for an earlier band can't
                // hide a missing write.
                Picture a(kImgConvRgb32, fast.width(), fast.height()), b(kImgConvRgb32, fast.width(), fast.height());
                RunFallbackBothWays(record, src, &rect, a, b);
                ASSERT_TRUE(a.SameContent(b)) << "orientation " << orientation << " origin " << srcX << "," << srcY
                                              << " rect " << rect.left << "," << rect.top;
                ASSERT_TRUE(a.GuardsIntact());
            }
            ImgConvDestroy(handle);
        }
    }
}

// 32-bit RGB to I420 has no family; the fallback converts unscaled bands that start on an even
// row and column in 2 x 2 blocks. Every orientation, both component orders, every colour set,
// bands of every parity and widths on both sides of the vector groups must keep its own
// per-pixel bytes.
TEST_P(KernelDiff, FallbackBorrowsTheRgb32ToI420BlocksExactly)
{
    // {2, 2, 35, 21} starts even but ends odd, which leaves a cut-off column and row after the 2 x
    // 2 blocks. {0, 0, 1, 1} has no full block at all, and {2, 0, 21, 1} is 19 pixels wide but a
    // single row high.
    const ImgConvRect rects[] = {{0, 0, 38, 22}, {1, 1, 37, 21}, {2, 3, 17, 10}, {2, 2, 35, 21},
                                 {4, 4, 6, 6},   {0, 0, 1, 1},   {2, 0, 21, 1}};
    for (int32_t orientation = 0; orientation < 8; ++orientation) {
        for (const int32_t format : {kImgConvRgb32, kImgConvBgr32}) {
            for (const auto& [srcX, srcY] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}}) {
                // The bands are unscaled, but the filter is still part of the options, so the
                // comparison is made with both values.
                for (const int32_t filter : {0, 2}) {
                    const bool quarter = orientation & kT;
                    Picture src(format, 40, 24);
                    src.FillRandom(static_cast<uint32_t>(orientation + 8 * srcX + 16 * srcY));
                    // Each colour set (its product coefficients) in two of the orientations.
                    const int32_t colours[] = {kImgConvColourBt601Limited, kImgConvColourBt601Full,
                                               kImgConvColourBt709Limited, kImgConvColourBt709Full};
                    Picture fast(kImgConvI420, quarter ? 22 : 38, quarter ? 38 : 22);
                    ImgConvImage di = fast.Image(), si{format, 38, 22, nullptr};
                    // The colour set is added to the description of the YUV destination only; a
                    // and b keep the plain format, as their plane layout doesn't depend on it.
                    // Orientation 5 picks index 5 % 4 = 1, the full-range BT.601 set.
                    di.format |= colours[orientation % 4];
                    ImgConvOptions o = Options(orientation, kImgConvModeAnyAlignment, filter);
                    o.srcOriginX = srcX, o.srcOriginY = srcY;
                    ImgConvHandle* handle = nullptr;
                    ASSERT_EQ(kImgConvOk, ImgConvCreate(&di, &si, &o, &handle));
                    ImgConvBandRecord* record = ImgConvHandleRecord(handle, 0);
                    for (const ImgConvRect& r : rects) {
                        const ImgConvRect rect = quarter ? ImgConvRect{r.top, r.left, r.bottom, r.right} : r;
                        Picture a(kImgConvI420, fast.width(), fast.height()),
                            b(kImgConvI420, fast.width(), fast.height());
                        RunFallbackBothWays(record, src, &rect, a, b);
                        ASSERT_TRUE(a.SameContent(b))
                            << "orientation " << orientation << " format " << format << " origin " << srcX << ","
                            << srcY << " filter " << filter << " rect " << rect.left << "," << rect.top << ","
                            << rect.right << "," << rect.bottom;
                        ASSERT_TRUE(a.GuardsIntact());
                    }
                    ImgConvDestroy(handle);
                }
            }
        }
    }
}

// A lone handle in mode 2 or 3 can hand the pair and word kernels a band of odd size: they
// write its pixels' luma and chroma slots and nothing else.
TEST(KernelDiffOddBands, PairKernelsStayInsideTheirBand)
{
    struct Case {
        int32_t src, orientation, mode;
    };
    for (const Case c :
         {Case{kImgConvI420, 0, 3}, Case{kImgConvI420, kT | kH, 3}, Case{kImgConvI422, kH, 2}, Case{kImgConvGray, 0, 3},
          Case{kImgConvRgb24, kT, 2}, Case{kImgConvYuyv, kT | kV, 3}, Case{kImgConvYuyv, 0, 3}}) {
        const int32_t w = 12, h = 8;
        const bool quarter = c.orientation & kT;
        Picture src(c.src, w, h), dst(kImgConvYuyv, quarter ? h : w, quarter ? w : h);
        src.FillRandom(5);
        // One pixel, a 3 x 1 row and a 1 x 3 column, each with an odd width and height. They fit
        // both the 12 x 8 and the turned 8 x 12 destination, so they aren't swapped.
        for (const ImgConvRect rect : {ImgConvRect{3, 3, 4, 4}, ImgConvRect{2, 3, 5, 4}, ImgConvRect{3, 2, 4, 5}}) {
            // The destination is reused for each band, so it is refilled first; otherwise bytes
            // written for the previous band would count as stray writes.
            dst.FillGuards();
            ImgConvImage di = dst.Image(), si = src.Image();
            const ImgConvOptions o = Options(c.orientation, c.mode);
            ImgConvHandle* handle = nullptr;
            ASSERT_EQ(kImgConvOk, ImgConvCreate(&di, &si, &o, &handle));
            // Goes through the public call, so the converter itself selects the kernel for the
            // handle's mode and the odd band reaches it as it would for a caller.
            ASSERT_EQ(kImgConvOk,
                      ImgConvProcess(handle, dst.Planes(), &rect, dst.Pitches(), src.ConstPlanes(), src.Pitches()));
            ImgConvDestroy(handle);
            ASSERT_TRUE(dst.GuardsIntact());
            const Plane& p = dst.Storage()[0];
            for (int32_t y = 0; y < p.height; ++y)
                for (int32_t x = 0; x < p.width; ++x) {
                    // YUYV holds two bytes per pixel, so x / 2 is the pixel that owns a byte. For
                    // the band {3, 3, 4, 4} only bytes 6 and 7 of row 3 may change; byte 5, the
                    // chroma slot of pixel 2 in the same pair, must keep its guard value.
                    const bool inside = y >= rect.top && y < rect.bottom && x / 2 >= rect.left && x / 2 < rect.right;
                    // Bytes inside the band aren't compared, since this test checks only where the
                    // kernels write; the tables above check the values.
                    if (!inside) {
                        ASSERT_EQ(kGuard, p.At(x, y)) << "byte " << x << "," << y << " src " << FormatName(c.src);
                    }
                }
        }
    }
}

} // namespace
} // namespace imgconv_test
