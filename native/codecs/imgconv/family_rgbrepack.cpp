// RGB repacking, the last family before the fallback: 24-bit to 32-bit (unscaled, nearest,
// bilinear), 32-bit to 32-bit nearest in every orientation, and 32-bit to 24-bit for the red-low
// order. Bytes 0, 1 and 2 of a pixel move as they are; byte 3 of a 32-bit destination is left
// as it was, or written 0xff or 0 as each kernel says. Since no kernel reorders components, the
// family takes only pairs whose two sides have the same 8-8-8 order; the fallback converts the
// others.
#include "native/codecs/imgconv/imgconv_dispatch.h"
#include "native/codecs/imgconv/imgconv_simd.h"
#include "native/codecs/imgconv/rgb_families.h"
#include "native/codecs/imgconv/rgb_kernel_util.h"
#include "native/codecs/imgconv/rgb_simd.h"

namespace {

enum Byte3 { kKeep, kOpaque, kZero };

inline void Put3(uint8_t* out, const uint8_t* in)
{
    out[0] = in[0], out[1] = in[1], out[2] = in[2];
}

template <Byte3 B>
inline void Put4(uint8_t* out, const uint8_t* in)
{
    Put3(out, in);
    if (B == kOpaque)
        out[3] = 0xff;
    if (B == kZero)
        out[3] = 0;
}

// Unscaled 24-bit to 32-bit, any orientation the dispatcher allows.
template <Byte3 B>
void FromRgb24(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvSteps d = ImgConvDstSteps(a, 0);
    const ImgConvRect& b = a.band;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const uint8_t* in = ImgConvPackedSrcRow(a, ImgConvSrcRow(c, y)) + 3 * ImgConvSrcCol(c, b.left);
        uint8_t* out = a.dst[0] + (y - b.top) * d.down;
        int32_t x = b.left;
        if (B == kKeep && d.along == 4 && b.right - x >= 8 && ImgConvSimdAvx2()) {
            const int32_t count = (b.right - x) & ~7;
            ImgConvSimdRgb32FromRgb24Row(in, out, count);
            x += count, in += 3 * count, out += 4 * count;
        }
        for (; x < b.right; ++x, in += 3, out += d.along)
            Put4<B>(out, in);
    }
}

// Nearest positions without clamps (the set-up's steps keep them inside the source), from a
// source of `In` bytes per pixel to a destination of `Out`.
template <int In, int Out, Byte3 B>
void Nearest(const ImgConvKernelArgs& a)
{
    ImgConvNearestPacked<In>(a, [](uint8_t* out, const uint8_t* p) {
        if (Out == 3) {
            Put3(out, p);
        } else if (In == 4) {
            Put3(out, p), out[3] = p[3];
        } else {
            Put4<B>(out, p);
        }
    });
}

// Bilinear 24-bit to 32-bit on each byte, clamped to the source rectangle; byte 3 0xff.
void FromRgb24Bilinear(const ImgConvKernelArgs& a)
{
    ImgConvBilinearPacked<3>(a, [](uint8_t* out, const ImgConvQuad& n) {
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<uint8_t>(n.Mix(i));
        out[3] = 0xff;
    });
}

const ImgConvKernel kRgb32FromRgb24 = {"ImgConvRgb32FromRgb24", FromRgb24<kKeep>};
const ImgConvKernel kRgb32FromRgb24TransposedMirrored = {"ImgConvRgb32FromRgb24TransposedMirrored", FromRgb24<kOpaque>};
const ImgConvKernel kRgb32FromRgb24PairsTransposedMirrored = {"ImgConvRgb32FromRgb24PairsTransposedMirrored",
                                                              Nearest<3, 4, kOpaque>};
const ImgConvKernel kRgb32FromRgb24Bilinear = {"ImgConvRgb32FromRgb24Bilinear", FromRgb24Bilinear};
const ImgConvKernel kRgb32FromRgb24Nearest = {"ImgConvRgb32FromRgb24Nearest", Nearest<3, 4, kZero>};
const ImgConvKernel kRgb32Nearest = {"ImgConvRgb32Nearest", Nearest<4, 4, kKeep>};
// The 32-bit group-of-four copy of the I420 to 32-bit family, taken here for the red-low order.
const ImgConvKernel kRgb32NearestCopy = {"ImgConvRgb32NearestCopy", Nearest<4, 4, kKeep>};
const ImgConvKernel kRgb24FromRgb32Nearest = {"ImgConvRgb24FromRgb32Nearest", Nearest<4, 3, kKeep>};

constexpr int32_t kTransposedMirrored = kImgConvTranspose | kImgConvFlipHorizontal;

const ImgConvKernel* From24(const ImgConvContext& c, uint8_t scaling, bool bothLow)
{
    const int32_t n = c.options.orientation;
    const bool pairs = n == kTransposedMirrored && c.mode == kImgConvModeEvenAlignment;
    switch (scaling) {
    case kUnscaled:
        if (n == 0)
            return &kRgb32FromRgb24;
        if (n != kTransposedMirrored)
            return nullptr;
        return pairs ? &kRgb32FromRgb24PairsTransposedMirrored : &kRgb32FromRgb24TransposedMirrored;
    case kScaledBilinear: return pairs ? &kRgb32FromRgb24PairsTransposedMirrored : &kRgb32FromRgb24Bilinear;
    default: return bothLow && c.mode == kImgConvModeAlign4 ? &kRgb32FromRgb24Nearest : nullptr;
    }
}

} // namespace

const ImgConvKernel* ImgConvSelectRgbToRgb(const ImgConvContext& c)
{
    if (c.category != kCategoryRgbToRgb || c.srcInfo.kind != kKindRgb || c.dstInfo.kind != kKindRgb)
        return nullptr;
    const int32_t srcBits = c.src.bitsPerPixel, dstBits = c.dst.bitsPerPixel;
    if ((srcBits != 24 && srcBits != 32) || (dstBits != 24 && dstBits != 32))
        return nullptr;
    if (!ImgConvSrcRgb888(c) || !ImgConvDstRgb888(c))
        return nullptr;
    const bool srcLow = ImgConvSrcRedLow888(c), dstLow = ImgConvDstRedLow888(c);
    if (srcLow != dstLow)
        return nullptr;
    const uint8_t scaling = ImgConvScalingClass(c);
    const bool mode3 = c.mode == kImgConvModeAlign4;
    if (srcBits == 24)
        return dstBits == 32 ? From24(c, scaling, srcLow) : nullptr;
    if (c.interpolate)
        return nullptr;
    if (dstBits == 32) {
        if (!srcLow)
            return &kRgb32Nearest;
        return mode3 ? &kRgb32NearestCopy : nullptr;
    }
    return srcLow && mode3 ? &kRgb24FromRgb32Nearest : nullptr;
}

int32_t ImgConvTryRgbToRgb(const ImgConvRect& band, const int32_t dstPitch[3], const int32_t srcPitch[3],
                           uint8_t* const dst[3], const uint8_t* const src[3], const ImgConvContext& ctx)
{
    return ImgConvTryKernel(ImgConvSelectRgbToRgb(ctx), band, dstPitch, srcPitch, dst, src, ctx);
}
