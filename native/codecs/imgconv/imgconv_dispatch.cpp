/*
 * Boils a conversion context down to one bit each for source layout, destination layout, scaling,
 * orientation and mode, then tests those bits against a family's table. A row matches when all
 * five of its sets contain the context's bit, and the scan stops there, so specific rows must
 * stand above general ones.
 */
#include "native/codecs/imgconv/imgconv_dispatch.h"

uint32_t ImgConvSideClass(const ImgConvFormatInfo& info)
{
    // Kinds without a case, such as kKindNv61, become kSideOther, so a row reaches them through
    // that bit alone.
    switch (info.kind) {
    case kKindI420: return kSideI420;
    case kKindYuv440: return kSideYuv440;
    case kKindI422: return kSideI422;
    case kKindI444: return kSideI444;
    case kKindGray: return kSideGray;
    case kKindYuyv: return kSideYuyv;
    case kKindNv21: return kSideNv21;
    case kKindNv12: return kSideNv12;
    case kKindNv16: return kSideNv16;
    case kKindRgb:
        switch (info.flags) {
        case 16: return kSideRgb16;
        case 24: return kSideRgb24;
        case 32: return kSideRgb32;
        default: return kSideOther; // palettes
        }
    default: return kSideOther;
    }
}

uint8_t ImgConvScalingClass(const ImgConvContext& ctx)
{
    if (ctx.hStep == 0x10000 && ctx.vStep == 0x10000)
        return kUnscaled;
    return ctx.interpolate ? kScaledBilinear : kScaledNearest;
}

const ImgConvKernel* ImgConvMatchRows(const ImgConvDispatchRow* rows, size_t count, const ImgConvContext& ctx)
{
    const uint32_t src = ImgConvSideClass(ctx.srcInfo);
    const uint32_t dst = ImgConvSideClass(ctx.dstInfo);
    const uint8_t scaling = ImgConvScalingClass(ctx);
    const int32_t orientation = ctx.options.orientation;
    // Must come before the shifts below, which need values in range; mode 3, for example, becomes
    // bit 2, value 4.
    if (orientation < 0 || orientation > 7 || ctx.mode < 1 || ctx.mode > 4)
        return nullptr;
    const uint8_t orientationBit = static_cast<uint8_t>(1u << orientation);
    const uint8_t modeBit = static_cast<uint8_t>(1u << (ctx.mode - 1));
    for (size_t i = 0; i < count; ++i) {
        const ImgConvDispatchRow& row = rows[i];
        if ((row.src & src) && (row.dst & dst) && (row.scaling & scaling) && (row.orientations & orientationBit) &&
            (row.modes & modeBit))
            return row.kernel;
    }
    return nullptr;
}
