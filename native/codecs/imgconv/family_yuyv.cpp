// Packed YUYV family: planar, gray and 24-bit RGB into packed YUYV, and packed YUYV reoriented.
// It never interpolates and copies YUV samples unchanged, so conversions that need the luma and
// chroma map are left to the fallback.
#include "native/codecs/imgconv/imgconv_dispatch.h"
#include "native/codecs/imgconv/rgb_kernel_util.h"
#include "native/codecs/imgconv/yuyv_kernels.h"

namespace {

constexpr uint8_t k04 = Orientations({0, 4});
constexpr uint8_t k37 = Orientations({3, 7});
constexpr uint8_t kMode1 = Modes({1, 4}); // modes other than 2 and 3 count as 1
constexpr uint8_t kMode3 = Modes({3});
constexpr uint8_t kModes23 = Modes({2, 3});
constexpr uint8_t kAny = kAnyOrientation;

// Word kernels for the 4-aligned interior, pair kernels for the 2-aligned one, per-pixel kernels
// for border strips. Scaled bands with the interpolate flag set match no row.
const ImgConvDispatchRow kRows[] = {
    // Planar sources.
    {kSideI420, kSideYuyv, kUnscaled, k37, kMode3, &kImgConvYuyvFromI420TransposedMirrored},
    {kSidePlanar, kSideYuyv, kUnscaled, kAny, kMode1, &kImgConvYuyvFromPlanar},
    {kSidePlanar, kSideYuyv, kUnscaled, k04, kMode3, &kImgConvYuyvFromPlanarWords},
    {kSidePlanar, kSideYuyv, kUnscaled, kAny, kModes23, &kImgConvYuyvFromPlanarPairs},
    {kSidePlanar, kSideYuyv, kScaledNearest, kAny, kMode1, &kImgConvYuyvFromPlanarNearest},
    {kSidePlanar, kSideYuyv, kScaledNearest, kAny, kModes23, &kImgConvYuyvFromPlanarNearestPairs},
    // Gray.
    {kSideGray, kSideYuyv, kUnscaled, kAny, kMode1, &kImgConvYuyvFromGray},
    {kSideGray, kSideYuyv, kUnscaled, k04, kMode3, &kImgConvYuyvFromGrayWords},
    {kSideGray, kSideYuyv, kUnscaled, kAny, kModes23, &kImgConvYuyvFromGrayPairs},
    {kSideGray, kSideYuyv, kScaledNearest, kAny, kMode1, &kImgConvYuyvFromGrayNearest},
    {kSideGray, kSideYuyv, kScaledNearest, kAny, kModes23, &kImgConvYuyvFromGrayNearestPairs},
    // 24-bit RGB (red in the high byte).
    {kSideRgb24, kSideYuyv, kUnscaled, kAny, kMode1, &kImgConvYuyvFromRgb24},
    {kSideRgb24, kSideYuyv, kUnscaled, k04, kMode3, &kImgConvYuyvFromRgb24Words},
    {kSideRgb24, kSideYuyv, kUnscaled, kAny, kModes23, &kImgConvYuyvFromRgb24Pairs},
    {kSideRgb24, kSideYuyv, kScaledNearest, kAny, kMode1, &kImgConvYuyvFromRgb24Nearest},
    {kSideRgb24, kSideYuyv, kScaledNearest, kAny, kModes23, &kImgConvYuyvFromRgb24NearestPairs},
    // Packed YUYV to itself: unscaled, mode 3, four orientations.
    {kSideYuyv, kSideYuyv, kUnscaled, Orientations({0}), kMode3, &kImgConvYuyvCopy},
    {kSideYuyv, kSideYuyv, kUnscaled, Orientations({6}), kMode3, &kImgConvYuyvRotate180},
    {kSideYuyv, kSideYuyv, kUnscaled, Orientations({5}), kMode3, &kImgConvYuyvTransposedV},
    {kSideYuyv, kSideYuyv, kUnscaled, k37, kMode3, &kImgConvYuyvTransposedH},
};

} // namespace

const ImgConvKernel* ImgConvSelectYuyv(const ImgConvContext& ctx)
{
    if (ctx.category == kCategoryYuvToYuv && ctx.mapTable)
        return nullptr;
    if (ctx.category == kCategoryRgbToYuv && ImgConvSrcRedLow888(ctx))
        return nullptr;
    if (ctx.category != kCategoryYuvToYuv && ctx.category != kCategoryRgbToYuv)
        return nullptr;
    return ImgConvMatchRows(kRows, ctx);
}

int32_t ImgConvTryYuyv(const ImgConvRect& band, const int32_t dstPitch[3], const int32_t srcPitch[3],
                       uint8_t* const dst[3], const uint8_t* const src[3], const ImgConvContext& ctx)
{
    return ImgConvTryKernel(ImgConvSelectYuyv(ctx), band, dstPitch, srcPitch, dst, src, ctx);
}
