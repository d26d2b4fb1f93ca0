// YUV sample-copy family: layouts among themselves where every destination sample is a copy of
// one source sample. It never applies the luma and chroma map, so conversions that need it
// (range change, brightness, contrast, saturation) are left to the fallback.
#include "native/codecs/imgconv/imgconv_dispatch.h"
#include "native/codecs/imgconv/yuvcopy_kernels.h"

namespace {

// Conversions are chosen by matching a context against a row table on source and destination
// layout, scaling class, orientation and mode, and the chosen kernel is then run on one band. The
// constants here are the table's shorthand sets. Orientation numbers are sums of transpose 1,
// horizontal flip 2 and vertical flip 4, so 6 flips both ways and 5 transposes and flips
// vertically. No row lists 7, so that orientation matches only where a row takes any.
constexpr uint8_t kNone = Orientations({0});
constexpr uint8_t kNoneOrV = Orientations({0, 4});
// Both values contain the horizontal bit without transpose: 2 alone, and 2 + 4 = 6. The vertical
// flip is the only difference, so one kernel serves the pair.
constexpr uint8_t kHOrHV = Orientations({2, 6});
constexpr uint8_t kTOrTV = Orientations({1, 5});
constexpr uint8_t kTV = Orientations({5});
// 1 + 2 = 3, transpose with horizontal flip; it has kernels of its own, apart from the kTOrTV
// ones.
constexpr uint8_t kTH = Orientations({3});
constexpr uint8_t kV = Orientations({4});
// Mode 3 is kImgConvModeAlign4. Rows for the remaining modes spell out 1, 2 and 4, so the two
// groups never overlap.
constexpr uint8_t kMode3 = Modes({3});
// Lets the nearest-neighbour NV21 kernel also take unscaled bands in modes 1, 2 and 4; in mode 3
// each scaling class has its own row.
constexpr uint8_t kNearestOrUnscaled = kUnscaled | kScaledNearest;
// Used on the destination side only, where one row covers both chroma byte orders; as a source,
// the table names kSideNv21 alone.
constexpr uint32_t kSemiPlanar420 = kSideNv21 | kSideNv12;

// Tested from the top; for NV21 to I420 the order matters (transposed rows first, then the
// unscaled copy, then the nearest-neighbour rows).
const ImgConvDispatchRow kRows[] = {
    {kSideI420, kSideYuv440 | kSideI422, kUnscaled, kNoneOrV, kAnyMode, &kImgConvPlanarResampleChroma},
    {kSideYuv440 | kSideI422, kSideI420, kUnscaled, kNoneOrV, kAnyMode, &kImgConvPlanarResampleChroma},
    {kSideI420, kSideI420, kUnscaled, kNone, kMode3, &kImgConvPlanarCopyQuad},
    {kSideYuv440, kSideYuv440, kUnscaled, kNone, kMode3, &kImgConvPlanarCopyQuad},
    {kSideI422, kSideI422, kUnscaled, kNone, kMode3, &kImgConvPlanarCopyQuad},
    {kSideI444, kSideI444, kUnscaled, kNone, kMode3, &kImgConvPlanarCopyQuad},
    {kSideI420, kSideI420, kUnscaled, kNone, Modes({1, 2, 4}), &kImgConvPlanarCopy},
    {kSideYuv440, kSideYuv440, kUnscaled, kNone, Modes({1, 2, 4}), &kImgConvPlanarCopy},
    {kSideI422, kSideI422, kUnscaled, kNone, Modes({1, 2, 4}), &kImgConvPlanarCopy},
    {kSideI444, kSideI444, kUnscaled, kNone, Modes({1, 2, 4}), &kImgConvPlanarCopy},
    {kSideNv21, kSideI420, kUnscaled, kTV, kMode3, &kImgConvI420FromSemiPlanarTransposedQuad},
    {kSideNv21, kSideI420, kUnscaled, kTV, Modes({2}), &kImgConvI420FromSemiPlanarTransposedPairs},
    {kSideNv21, kSideI420, kUnscaled, kNone, kMode3, &kImgConvI420FromSemiPlanar},
    {kSideNv21, kSideI420, kScaledNearest, kNone, kMode3, &kImgConvI420FromSemiPlanarNearestQuad},
    {kSideNv21, kSideI420, kNearestOrUnscaled, kNone, Modes({1, 2, 4}), &kImgConvI420FromSemiPlanarNearest},
    {kSideYuyv, kSideI420, kUnscaled, kNone, kMode3, &kImgConvI420FromYuyv},
    {kSideNv16, kSideI420, kUnscaled, kNone, kMode3, &kImgConvI420FromSemiPlanar422},
    {kSidePlanarOrGray, kSemiPlanar420, kUnscaled, kNoneOrV, kMode3, &kImgConvSemiPlanarFromPlanar},
    {kSidePlanarOrGray, kSemiPlanar420, kUnscaled, kHOrHV, kMode3, &kImgConvSemiPlanarFromPlanarMirrored},
    {kSidePlanarOrGray, kSemiPlanar420, kUnscaled, kTOrTV, kMode3, &kImgConvSemiPlanarFromPlanarTransposed},
    {kSidePlanarOrGray, kSemiPlanar420, kUnscaled, kTH, kMode3, &kImgConvSemiPlanarFromPlanarTransposedMirrored},
    {kSidePlanarOrGray, kSideNv16, kUnscaled, kNoneOrV, kMode3, &kImgConvSemiPlanar422FromPlanar},
    {kSidePlanarOrGray, kSideNv16, kUnscaled, kHOrHV, kMode3, &kImgConvSemiPlanar422FromPlanarMirrored},
    {kSidePlanarOrGray, kSideNv16, kUnscaled, kTOrTV, kMode3, &kImgConvSemiPlanar422FromPlanarTransposed},
    {kSidePlanarOrGray, kSideNv16, kUnscaled, kTH, kMode3, &kImgConvSemiPlanar422FromPlanarTransposedMirrored},
    {kSideNv16, kSideNv16, kUnscaled, kV, kMode3, &kImgConvSemiPlanar422RowCopy},
    {kSideNv16, kSideNv16, kUnscaled, kHOrHV, kMode3, &kImgConvSemiPlanar422Mirror},
    {kSideNv16, kSideNv16, kUnscaled, kTV, kMode3, &kImgConvSemiPlanar422Transpose},
    {kSideNv16, kSideNv16, kUnscaled, kTH, kMode3, &kImgConvSemiPlanar422TransposeMirror},
    {kSideNv16, kSideNv16, kScaledNearest, kNone, kMode3, &kImgConvSemiPlanar422NearestQuad},
    {kSideYuyv, kSideYuyv, kScaledNearest, kNone, Modes({2}), &kImgConvYuyvNearestPairs},
};

} // namespace

const ImgConvKernel* ImgConvSelectYuvCopy(const ImgConvContext& ctx)
{
    // The rows have no column for the map, so a context that carries one must be turned away
    // before matching, or a kernel would copy samples unmapped.
    if (ctx.mapTable || ctx.category != kCategoryYuvToYuv)
        return nullptr;
    // For example, unscaled NV21 to I420 at orientation 0 gets kImgConvI420FromSemiPlanar in mode
    // 3 but kImgConvI420FromSemiPlanarNearest in mode 1.
    return ImgConvMatchRows(kRows, ctx);
}

// Selection is repeated on every call, from ctx alone. The destination pitches come before the
// source pitches and have the same type, so swapping them would still compile.
int32_t ImgConvTryYuvCopy(const ImgConvRect& band, const int32_t dstPitch[3], const int32_t srcPitch[3],
                          uint8_t* const dst[3], const uint8_t* const src[3], const ImgConvContext& ctx)
{
    return ImgConvTryKernel(ImgConvSelectYuvCopy(ctx), band, dstPitch, srcPitch, dst, src, ctx);
}
