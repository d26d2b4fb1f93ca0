// Converter set-up: options and image descriptions become a context (steps, rectangles,
// orientation, kernel mode, colour lookup table) and the band record the pipeline reads.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "native/codecs/imgconv/imgconv_internal.h"
#include "native/codecs/imgconv/imgconv_kernel_util.h"
#include "native/codecs/imgconv/imgconv_tables.h"
#include "native/codecs/imgconv/rgb_simd.h"
#include "native/codecs/platform/mplatform.h"

namespace {

// Whether every U and V entry of the table is what its form computes, in 32-bit arithmetic.
bool ChromaFormsMatch(const ImgConvContext& ctx)
{
    const auto* words = reinterpret_cast<const uint32_t*>(ctx.table);
    for (int uv = 0; uv < 2; ++uv) {
        const ImgConvChromaForm& f = ctx.chromaForm[uv];
        const uint32_t* entries = words + (uv == 0 ? ctx.tableUWord : ctx.tableVWord);
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t high = (f.highBase + i * f.highStep) >> 12, low = (f.lowBase + i * f.lowStep) >> 12;
            if (entries[i] != (high << 16 | (low & 0xffff)))
                return false;
        }
    }
    return true;
}

int32_t Clamp128(int32_t value)
{
    return value < -128 ? -128 : value > 128 ? 128 : value;
}

int32_t TrailingZeros(uint32_t mask)
{
    if (mask == 0)
        return 0;
    int32_t n = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++n;
    }
    return n;
}

int32_t BitCount(uint32_t mask)
{
    int32_t n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

int32_t RoundDown(int32_t value, int32_t g)
{
    const int32_t r = value % g;
    return r < 0 ? value - r - g : value - r;
}

int32_t RoundUp(int32_t value, int32_t g)
{
    return -RoundDown(-value, g);
}

bool IsPackedYuv(int32_t kind)
{
    return (kind >= 512 && kind <= 531) || (kind >= 576 && kind <= 581) || kind == kKindPackedPairs;
}

bool IsSemiPlanar420(int32_t kind)
{
    return kind == kKindNv21 || kind == kKindNv12;
}

// Subsampling factors of a side's planes (horizontal, vertical).
void PlaneFactors(const ImgConvFormatInfo& info, int32_t h[3], int32_t v[3])
{
    const int32_t kind = info.kind;
    if ((kind >= 512 && kind <= 531) || kind == kKindPackedPairs) {
        h[0] = 1, h[1] = 2, h[2] = 2;
        v[0] = 1, v[1] = 1, v[2] = 1;
    } else if (kind == kKindRgb || kind == kKindGray || (kind >= 576 && kind <= 581)) {
        for (int i = 0; i < 3; ++i)
            h[i] = v[i] = 1;
    } else {
        for (int i = 0; i < 3; ++i) {
            h[i] = info.words[i];
            v[i] = info.words[3 + i];
        }
    }
}

void RgbBitsAndShifts(const ImgConvFormatInfo& info, int32_t bits[3], int32_t shifts[3])
{
    if (info.kind != kKindRgb)
        return;
    // words hold blue, green, red; the context keeps red, green, blue.
    for (int i = 0; i < 3; ++i) {
        const uint32_t mask = static_cast<uint32_t>(info.words[2 - i]);
        bits[i] = BitCount(mask);
        shifts[i] = TrailingZeros(mask);
    }
}

int32_t NormaliseColour(int32_t value)
{
    return value == kColour601Full || value == kColour709Full || value == kColour709Limited ? value : kColour601Limited;
}

// The kernel mode rule; steps are those before the fit.
int32_t KernelMode(int32_t mode, const ImgConvContext& ctx, bool srcPalette)
{
    const int32_t srcKind = ctx.srcInfo.kind;
    const int32_t dstKind = ctx.dstInfo.kind;
    const int32_t orientation = ctx.options.orientation;
    const bool unscaled = ctx.hStep == 0x10000 && ctx.vStep == 0x10000;
    if (mode < 2 || mode > 4)
        mode = 1;
    if (srcKind == kKindPlanarGeneric || srcKind == kKindPlanarGenericVu || dstKind == kKindPlanarGeneric ||
        dstKind == kKindPlanarGenericVu || srcPalette)
        return 1;
    if (mode == 4) {
        if (srcKind == kKindI420 && dstKind == kKindI420 && ctx.interpolate &&
            (orientation == 0 || orientation == 3 || orientation == 5))
            return 4;
        mode = 3;
    }
    if (mode == 3) {
        const bool packed = IsPackedYuv(srcKind) || IsPackedYuv(dstKind);
        if ((ctx.interpolate || packed) && !unscaled)
            mode = 2;
        if (!ctx.interpolate && IsSemiPlanar420(srcKind) && !(srcKind == kKindNv21 && dstKind == kKindI420))
            mode = 2;
        if (srcKind == kKindI420 && dstKind == kKindYuyv && !unscaled && orientation == 3)
            mode = 3;
    }
    return mode;
}

// Keeps the aspect ratio: fit inside shrinks the destination area, fill crops the source.
void Fit(ImgConvContext& ctx, ImgConvBandRecord& rec)
{
    if (ctx.hStep == ctx.vStep)
        return;
    const int32_t g = ctx.mode == 2 ? 2 : ctx.mode == 3 ? 4 : 1;
    ImgConvOptions& o = ctx.options;
    const bool t = ctx.transpose;
    // Destination extents and origins along the kernel's x and y.
    int32_t& extX = t ? rec.dstHeight : rec.dstWidth;
    int32_t& extY = t ? rec.dstWidth : rec.dstHeight;
    int32_t& orgX = t ? o.dstOriginY : o.dstOriginX;
    int32_t& orgY = t ? o.dstOriginX : o.dstOriginY;
    int32_t& srcW = rec.srcWidth;
    int32_t& srcH = rec.srcHeight;

    if (o.fit & kImgConvFitInside) {
        if (ctx.hStep > ctx.vStep) {
            const int32_t n = RoundDown(static_cast<int32_t>(int64_t{extX} * srcH / srcW), g);
            const int32_t d = RoundUp((extY + 1 - n) >> 1, g);
            orgY += d;
            extY -= 2 * d;
            ctx.vStep = ctx.hStep;
            ctx.vInverse = ctx.hInverse;
        } else {
            const int32_t n = RoundDown(static_cast<int32_t>(int64_t{extY} * srcW / srcH), g);
            const int32_t d = RoundUp((extX + 1 - n) >> 1, g);
            orgX += d;
            extX -= 2 * d;
            ctx.hStep = ctx.vStep;
            ctx.hInverse = ctx.vInverse;
        }
    }
    if ((o.fit & kImgConvFitFill) && ctx.hStep != ctx.vStep) {
        if (ctx.hStep > ctx.vStep) {
            const int32_t n = RoundDown(static_cast<int32_t>(int64_t{extX} * srcH / extY), g);
            const int32_t d = RoundDown((srcW + 1 - n) >> 1, g);
            o.srcOriginX += d;
            srcW -= 2 * d;
            ctx.hStep = ctx.vStep;
            ctx.hInverse = ctx.vInverse;
        } else {
            const int32_t n = RoundDown(static_cast<int32_t>(int64_t{extY} * srcW / extX), g);
            const int32_t d = RoundDown((srcH + 1 - n) >> 1, g);
            o.srcOriginY += d;
            srcH -= 2 * d;
            ctx.vStep = ctx.hStep;
            ctx.vInverse = ctx.hInverse;
        }
    }
}

// See ImgConvContext::plainInside; extents are the destination area's in kernel orientation.
bool PlainPositionsInside(const ImgConvContext& ctx, int32_t extentX, int32_t extentY)
{
    const ImgConvRect& s = ctx.srcBounds;
    for (int32_t x = ctx.dstOriginX; x < ctx.dstOriginX + extentX; ++x) {
        const int32_t col = ImgConvNearestX(ctx, x) >> 16;
        if (col < s.left || col >= s.right)
            return false;
    }
    for (int32_t y = ctx.dstOriginY; y < ctx.dstOriginY + extentY; ++y) {
        const int32_t row = ImgConvNearestY(ctx, y) >> 16;
        if (row < s.top || row >= s.bottom)
            return false;
    }
    return true;
}

int32_t BuildTable(ImgConvContext& ctx)
{
    switch (ctx.category) {
    case kCategoryYuvToRgb: {
        const bool rgb16 = ctx.dstInfo.flags == 16;
        ctx.tableSize = rgb16 ? kTable16Size : kTable32Size;
        ctx.tableYWord = rgb16 ? kTable16YWord : kTable32YWord;
        ctx.tableUWord = rgb16 ? kTable16UWord : kTable32UWord;
        ctx.tableVWord = rgb16 ? kTable16VWord : kTable32VWord;
        break;
    }
    case kCategoryRgbToYuv: ctx.tableSize = kTableRgbToYuvSize; break;
    case kCategoryYuvToYuv: ctx.tableSize = ctx.mapTable ? kTableMapSize : 0; break;
    default: ctx.tableSize = 0; break;
    }
    if (ctx.tableSize == 0)
        return kImgConvOk;
    ctx.table = static_cast<uint8_t*>(MMemAlloc(nullptr, ctx.tableSize));
    if (!ctx.table)
        return kImgConvNoMemory;

    const ImgConvColourAdjust adjust{ctx.options.brightness, ctx.options.contrast, ctx.options.saturation};
    switch (ctx.category) {
    case kCategoryYuvToRgb: {
        ImgConvColourAdjust yuvAdjust = adjust;
        if (ctx.srcInfo.kind == kKindGray)
            yuvAdjust.contrast = yuvAdjust.saturation = 0;
        ImgConvBuildYuvToRgbTable(ctx.table, ctx.srcInfo.flags, yuvAdjust, ctx.dstInfo.flags == 16, ctx.dstRgbBits,
                                  ctx.chromaForm);
        ctx.chromaComputed = ChromaFormsMatch(ctx);
        break;
    }
    case kCategoryRgbToYuv: ImgConvBuildRgbToYuvTable(reinterpret_cast<int32_t*>(ctx.table), ctx.dstInfo.flags); break;
    default: {
        int32_t srcColour = ctx.srcInfo.flags, dstColour = ctx.dstInfo.flags;
        ImgConvBuildMapTable(ctx.table, &srcColour, &dstColour, adjust);
        ctx.srcInfo.flags = srcColour;
        ctx.dstInfo.flags = dstColour;
        break;
    }
    }
    return kImgConvOk;
}

// Orientation flags, the filter and the colour adjustments (clamped) from the options.
void ReadOrientationAndAdjust(ImgConvContext& ctx)
{
    ImgConvOptions& o = ctx.options;
    ctx.transpose = (o.orientation & kImgConvTranspose) != 0;
    ctx.flipH = (o.orientation & kImgConvFlipHorizontal) != 0;
    ctx.flipV = (o.orientation & kImgConvFlipVertical) != 0;
    ctx.interpolate = o.filter == 2;
    o.brightness = Clamp128(o.brightness);
    o.contrast = Clamp128(o.contrast);
    o.saturation = Clamp128(o.saturation);
}

// Steps (16.16), truncated like the reference arithmetic; an unscaled picture needs no interpolation.
void SetSteps(ImgConvContext& ctx, const ImgConvImage& dstImage, const ImgConvImage& srcImage)
{
    const double kx = ctx.transpose ? dstImage.height : dstImage.width;
    const double ky = ctx.transpose ? dstImage.width : dstImage.height;
    ctx.hStep = static_cast<uint32_t>(static_cast<int64_t>(srcImage.width / kx * 65536.0));
    ctx.vStep = static_cast<uint32_t>(static_cast<int64_t>(srcImage.height / ky * 65536.0));
    ctx.hInverse = static_cast<uint32_t>(static_cast<int64_t>(kx / srcImage.width * 65536.0));
    ctx.vInverse = static_cast<uint32_t>(static_cast<int64_t>(ky / srcImage.height * 65536.0));
    if (ctx.interpolate && ctx.hStep == 0x10000 && ctx.vStep == 0x10000)
        ctx.interpolate = false;
    const bool rgbSource = ctx.srcInfo.kind == kKindRgb;
    ctx.rgbInterpolate[0] = ctx.rgbInterpolate[1] = rgbSource && ctx.interpolate;
    ctx.doubleSize = ctx.hStep == 0x8000 && ctx.vStep == 0x8000;
    ctx.unscaled = ctx.hStep == 0x10000 && ctx.vStep == 0x10000;
}

// The conversion's category, the colour spaces of YUV sides and whether a YUV copy needs the map table.
void SetCategory(ImgConvContext& ctx)
{
    const ImgConvOptions& o = ctx.options;
    const bool srcYuv = ctx.srcInfo.kind != kKindRgb;
    const bool dstYuv = ctx.dstInfo.kind != kKindRgb;
    ctx.category =
        srcYuv ? (dstYuv ? kCategoryYuvToYuv : kCategoryYuvToRgb) : (dstYuv ? kCategoryRgbToYuv : kCategoryRgbToRgb);
    if (srcYuv)
        ctx.srcInfo.flags = NormaliseColour(ctx.srcInfo.flags);
    if (dstYuv)
        ctx.dstInfo.flags = NormaliseColour(ctx.dstInfo.flags);
    if (ctx.category == kCategoryYuvToYuv) {
        ctx.mapTable =
            o.brightness || o.contrast || o.saturation || (ctx.srcInfo.flags & 0xffff) != (ctx.dstInfo.flags & 0xffff);
    }
}

// After the fit: the scale flags and mode again, mirrored destination steps, origins and mirror
// lines in kernel orientation.
void SetOriginsAndMirrors(ImgConvContext& ctx, const ImgConvBandRecord& rec)
{
    const ImgConvOptions& o = ctx.options;
    ctx.doubleSize = ctx.hStep == 0x8000 && ctx.vStep == 0x8000;
    if (ctx.hStep == 0x10000 && ctx.vStep == 0x10000) {
        ctx.unscaled = true;
        ctx.i420Interpolate = false;
        if (ctx.mode == 4)
            ctx.mode = 3;
        if (ctx.mapTable && ctx.mode == 3)
            ctx.mode = 2;
    }
    if (ctx.flipH) {
        for (int32_t& bytes : ctx.dst.bytesPerPixel)
            bytes = -bytes;
    }
    ctx.srcOriginX = o.srcOriginX;
    ctx.srcOriginY = o.srcOriginY;
    ctx.dstOriginX = o.dstOriginX;
    ctx.dstOriginY = o.dstOriginY;
    if (ctx.transpose) {
        for (int i = 0; i < 3; ++i)
            std::swap(ctx.dstFactorH[i], ctx.dstFactorV[i]);
        std::swap(ctx.dstOriginX, ctx.dstOriginY);
    }
    const int32_t mirrorX = ctx.flipH ? 2 * o.dstOriginX + rec.dstWidth - 1 : -1;
    const int32_t mirrorY = ctx.flipV ? 2 * o.dstOriginY + rec.dstHeight - 1 : -1;
    ctx.dstMirror[0] = ctx.transpose ? mirrorY : mirrorX;
    ctx.dstMirror[1] = ctx.transpose ? mirrorX : mirrorY;
}

// The area the source rectangle covers, in kernel orientation, the source bounds and whether
// plain positions stay inside them.
void SetCoveredArea(ImgConvContext& ctx, const ImgConvImage& srcImage, const ImgConvBandRecord& rec)
{
    const int64_t h = ctx.hStep, v = ctx.vStep;
    const ImgConvRect& s = ctx.srcRect;
    const int64_t sx = ctx.srcOriginX, sy = ctx.srcOriginY, dx = ctx.dstOriginX, dy = ctx.dstOriginY;
    ctx.dstRect.left = static_cast<int32_t>(((s.left - sx) * 65536 + h / 2 + 0x8000) / h + dx);
    ctx.dstRect.right = static_cast<int32_t>(((s.right - sx) * 65536 + h / 2 - 0x8000) / h + dx + 1);
    ctx.dstRect.top = static_cast<int32_t>(((s.top - sy) * 65536 + v / 2 + 0x8000) / v + dy);
    ctx.dstRect.bottom = static_cast<int32_t>(((s.bottom - sy - 1) * 65536 + v / 2 + 0x8000) / v + dy + 1);
    ctx.dither = ctx.options.dither;
    ctx.srcBounds = {std::min(0, s.left), std::min(0, s.top), std::max(srcImage.width, s.right),
                     std::max(srcImage.height, s.bottom)};
    ctx.plainInside = ctx.interpolate || PlainPositionsInside(ctx, ctx.transpose ? rec.dstHeight : rec.dstWidth,
                                                              ctx.transpose ? rec.dstWidth : rec.dstHeight);
}

// Derived data of the fast kernels: clip safety, exact rows and the I420 interpolation's column taps.
int32_t PrepareFastKernels(ImgConvContext& ctx, const ImgConvBandRecord& rec)
{
    if (ctx.category == kCategoryYuvToRgb && ctx.dstInfo.flags != 16)
        ctx.clipSafe = ImgConvYuvToRgbClipSafe(ctx.table);
    if (ctx.category == kCategoryYuvToRgb)
        ctx.rgbRowsExact = ImgConvRgbRowsExact(ctx);
    if (ctx.category != kCategoryYuvToRgb || ctx.srcInfo.kind != kKindI420 || !ctx.interpolate)
        return kImgConvOk;
    ctx.tapsLeft = ctx.dstOriginX;
    ctx.tapsCount = ctx.transpose ? rec.dstHeight : rec.dstWidth;
    if (ctx.tapsCount <= 0)
        return kImgConvOk;
    const int32_t bytes = ctx.tapsCount * static_cast<int32_t>(sizeof(int32_t) + sizeof(uint16_t));
    ctx.tapIndex = static_cast<int32_t*>(MMemAlloc(nullptr, bytes));
    if (!ctx.tapIndex)
        return kImgConvNoMemory;
    ctx.tapFraction = reinterpret_cast<uint16_t*>(ctx.tapIndex + ctx.tapsCount);
    for (int32_t i = 0; i < ctx.tapsCount; ++i) {
        const int32_t x = ctx.tapsLeft + i;
        const ImgConvTap tap = ImgConvColumnTap(ctx, x, ImgConvBilinearX(ctx, x));
        ctx.tapIndex[i] = tap.index;
        ctx.tapFraction[i] = static_cast<uint16_t>(tap.fraction);
    }
    return kImgConvOk;
}

// The band record the pipeline reads.
void FillBandRecord(ImgConvContext& ctx, ImgConvBandRecord& rec)
{
    const ImgConvOptions& o = ctx.options;
    rec.i420Interpolate = ctx.i420Interpolate;
    rec.src = ctx.src;
    rec.dst = ctx.dst;
    for (int i = 0; i < 3; ++i)
        rec.dstBytesPerPixel[i] = std::abs(ctx.dst.bytesPerPixel[i]);
    PlaneFactors(ctx.dstInfo, rec.dstFactorH, rec.dstFactorV);
    rec.context = &ctx;
    rec.transpose = ctx.transpose;
    rec.flipH = ctx.flipH;
    rec.flipV = ctx.flipV;
    rec.srcOriginX = o.srcOriginX;
    rec.srcOriginY = o.srcOriginY;
    rec.dstOriginX = o.dstOriginX;
    rec.dstOriginY = o.dstOriginY;
    rec.bandHeight = o.bandHeight;
    rec.orientation = o.orientation;
    rec.filter = o.filter;
}

int32_t SetUp(const ImgConvImage& dstImage, const ImgConvImage& srcImage, const ImgConvOptions& options,
              ImgConvContext& ctx, ImgConvBandRecord& rec)
{
    ctx.options = options;

    // Format reduction, destination first.
    if (ImgConvReduceFormat(dstImage, &ctx.dstInfo, &ctx.dst) != kImgConvOk)
        return kImgConvUnsupported;
    if (ImgConvReduceFormat(srcImage, &ctx.srcInfo, &ctx.src) != kImgConvOk)
        return kImgConvUnsupported;

    const ImgConvOptions& o = ctx.options;
    ReadOrientationAndAdjust(ctx);
    SetSteps(ctx, dstImage, srcImage);
    PlaneFactors(ctx.srcInfo, ctx.srcFactorH, ctx.srcFactorV);
    PlaneFactors(ctx.dstInfo, ctx.dstFactorH, ctx.dstFactorV);
    RgbBitsAndShifts(ctx.srcInfo, ctx.srcRgbBits, ctx.srcRgbShift);
    RgbBitsAndShifts(ctx.dstInfo, ctx.dstRgbBits, ctx.dstRgbShift);

    // Source rectangle, before the fit moves the source origin.
    if (o.srcRectLeft || o.srcRectTop || o.srcRectRight || o.srcRectBottom) {
        ctx.srcRect = {o.srcRectLeft, o.srcRectTop, o.srcRectRight, o.srcRectBottom};
    } else {
        ctx.srcRect = {o.srcOriginX, o.srcOriginY, o.srcOriginX + srcImage.width, o.srcOriginY + srcImage.height};
    }
    SetCategory(ctx);

    rec.srcWidth = srcImage.width;
    rec.srcHeight = srcImage.height;
    rec.dstWidth = dstImage.width;
    rec.dstHeight = dstImage.height;
    const bool srcPalette = ctx.srcInfo.kind == kKindRgb && ctx.srcInfo.flags <= 8;
    ctx.mode = KernelMode(o.mode, ctx, srcPalette);
    ctx.i420Interpolate = ctx.mode == 4;
    Fit(ctx, rec);

    if (int32_t code = BuildTable(ctx); code != kImgConvOk)
        return code;
    SetOriginsAndMirrors(ctx, rec);
    if (ctx.hStep == 0 || ctx.vStep == 0)
        return kImgConvBadArgument;
    SetCoveredArea(ctx, srcImage, rec);
    if (int32_t code = PrepareFastKernels(ctx, rec); code != kImgConvOk)
        return code;
    FillBandRecord(ctx, rec);
    return kImgConvOk;
}

} // namespace

int32_t ImgConvSetUp(const ImgConvImage* dst, const ImgConvImage* src, const ImgConvOptions* options,
                     ImgConvBandRecord** record)
{
    if (record)
        *record = nullptr;
    if (!dst || !src || !options || !record)
        return kImgConvBadArgument;
    if (dst->width == 0 || dst->height == 0 || src->width == 0 || src->height == 0)
        return kImgConvBadArgument;
    // Negative sizes have no meaning for a picture and would turn every extent upside down.
    if (dst->width < 0 || dst->height < 0 || src->width < 0 || src->height < 0)
        return kImgConvBadArgument;

    auto* rec = static_cast<ImgConvBandRecord*>(MMemAlloc(nullptr, sizeof(ImgConvBandRecord)));
    auto* ctx = static_cast<ImgConvContext*>(MMemAlloc(nullptr, sizeof(ImgConvContext)));
    if (!rec || !ctx) {
        MMemFree(nullptr, rec);
        MMemFree(nullptr, ctx);
        return kImgConvNoMemory;
    }
    *rec = ImgConvBandRecord{};
    *ctx = ImgConvContext{};
    rec->context = ctx;
    const int32_t code = SetUp(*dst, *src, *options, *ctx, *rec);
    if (code != kImgConvOk) {
        ImgConvReleaseContext(rec);
        return code;
    }
    *record = rec;
    return kImgConvOk;
}

void ImgConvReleaseContext(ImgConvBandRecord* record)
{
    if (!record)
        return;
    if (record->context) {
        MMemFree(nullptr, record->context->table);
        MMemFree(nullptr, record->context->tapIndex);
        MMemFree(nullptr, record->context);
    }
    MMemFree(nullptr, record);
}
