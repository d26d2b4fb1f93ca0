// Packed YUYV and 32-bit RGB: 32-bit RGB to YUYV (unscaled, mode 3, orientations 0, 3, 5, 6
// and 7) and YUYV to 32-bit RGB (unscaled, unrotated, mode 3). Both 8-8-8 component orders are
// read and written as they are laid out, as in the I420 to 32-bit family; byte 3 is written 0.
#include "native/codecs/imgconv/imgconv_dispatch.h"
#include "native/codecs/imgconv/imgconv_simd.h"
#include "native/codecs/imgconv/rgb_families.h"
#include "native/codecs/imgconv/rgb_kernel_util.h"
#include "native/codecs/imgconv/rgb_simd.h"
#include "native/codecs/imgconv/rgb_to_planar.h"

namespace {

using imgconv_rgb::Read32;
using imgconv_rgb::Rgb;

// 32-bit RGB to YUYV. Two horizontally neighbouring destination pixels make a macro-pixel: the
// luma of both, the Cb of the left one and the Cr of the right one (chroma is not averaged).
// The kernel pixels that become neighbours are a kernel row's (x, x + 1), or a kernel column's
// (y, y + 1) when transposing; a negative destination step between them means the second one
// is the left pixel.
template <bool Low, bool Transposed>
void YuyvFromRgb32(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRgbToYuvTables t(c);
    const ImgConvSteps d = ImgConvDstSteps(a, 0);
    const ImgConvRect& b = a.band;
    const intptr_t pairStep = Transposed ? d.down : d.along;
    auto put = [&](uint8_t* at, const uint8_t* first, const uint8_t* second) {
        // `second` is nullptr when the band ends inside the macro-pixel: only `first`'s slots.
        const Rgb p = Read32<Low>::At(first);
        if (!second) {
            if (pairStep > 0) {
                at[0] = t.Y(p.r, p.g, p.b), at[1] = t.U(p.r, p.g, p.b);
            } else {
                at[0] = t.Y(p.r, p.g, p.b), at[1] = t.V(p.r, p.g, p.b);
            }
            return;
        }
        const Rgb q = Read32<Low>::At(second);
        const Rgb& left = pairStep > 0 ? p : q;
        const Rgb& right = pairStep > 0 ? q : p;
        uint8_t* base = pairStep > 0 ? at : at + pairStep;
        base[0] = t.Y(left.r, left.g, left.b);
        base[1] = t.U(left.r, left.g, left.b);
        base[2] = t.Y(right.r, right.g, right.b);
        base[3] = t.V(right.r, right.g, right.b);
    };
    // Upright rows of whole macro-pixels go to the vector code.
    const bool vector = !Transposed && d.along == 2 && ImgConvSimdAvx2();
    const imgconv_rgb::LinearSums sums(c);
    ImgConvSimdRgbSums vectorSums;
    if (vector)
        vectorSums = ImgConvSimdRgbSumsOf(sums.c, Low, false);
    for (int32_t y = b.top; y < b.bottom; y += 2) {
        const uint8_t* row0 = ImgConvPackedSrcRow(a, ImgConvSrcRow(c, y));
        const uint8_t* row1 = y + 1 < b.bottom ? row0 + a.srcPitch[0] : nullptr;
        uint8_t* out = a.dst[0] + (y - b.top) * d.down;
        int32_t x = b.left;
        const int32_t count = (b.right - x) & ~7;
        const intptr_t sx = 4 * static_cast<intptr_t>(ImgConvSrcCol(c, x));
        if (vectorSums.usable && count > 0) {
            ImgConvSimdYuyvFromRgb32Row(row0 + sx, out, count, vectorSums);
            if (row1)
                ImgConvSimdYuyvFromRgb32Row(row1 + sx, out + d.down, count, vectorSums);
            x += count, out += count * d.along;
        }
        for (; x < b.right; x += 2, out += 2 * d.along) {
            const intptr_t sx = 4 * static_cast<intptr_t>(ImgConvSrcCol(c, x));
            const bool col1 = x + 1 < b.right;
            const uint8_t* p00 = row0 + sx;
            const uint8_t* p10 = col1 ? p00 + 4 : nullptr;
            const uint8_t* p01 = row1 ? row1 + sx : nullptr;
            const uint8_t* p11 = row1 && col1 ? p01 + 4 : nullptr;
            if (Transposed) {
                // A kernel column's two rows make one macro-pixel; at an odd band height the last
                // row's pixel converts alone.
                put(out, p00, p01);
                if (p10)
                    put(out + d.along, p10, p11);
            } else {
                put(out, p00, p10);
                if (p01)
                    put(out + d.down, p01, p11);
            }
        }
    }
}

// YUYV to 32-bit RGB: each pixel with its macro-pixel's Cb and Cr.
template <bool Low>
void Rgb32FromYuyv(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvYuvTable t = ImgConvYuvTableOf(c);
    const ImgConvRect& b = a.band;
    const bool vector = ImgConvSimdRgbUsable(c) && ImgConvSimdRgb32Usable(c);
    // Rows starting on a macro-pixel: the 512-bit code converts their leading pixels first, all
    // rows in one call (the source rows of an unscaled, unrotated band follow each other).
    int32_t wide = 0;
    if (vector && !(ImgConvSrcCol(c, b.left) & 1)) {
        const intptr_t first = static_cast<intptr_t>(ImgConvSrcRow(c, b.top)) * a.srcPitch[0];
        wide = ImgConvSimdYuyvToRgb32Rows(a.src[0] + first + 2 * ImgConvSrcCol(c, b.left), a.srcPitch[0], a.dst[0],
                                          a.dstPitch[0], b.bottom - b.top, b.right - b.left, c, Low);
    }
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const intptr_t row = static_cast<intptr_t>(ImgConvSrcRow(c, y)) * a.srcPitch[0];
        const uint8_t* luma = a.src[0] + row;
        const uint8_t* cb = a.src[1] + row;
        const uint8_t* cr = a.src[2] + row;
        uint8_t* out = a.dst[0] + (y - b.top) * static_cast<intptr_t>(a.dstPitch[0]) + 4 * wide;
        int32_t x = b.left + wide;
        int32_t sx = ImgConvSrcCol(c, x);
        if (sx & 1) { // a band starting on a macro-pixel's second pixel
            const intptr_t m = 4 * (sx >> 1);
            ImgConvStore32(out, ImgConvRgb32Pixel<Low>(c.table, t.u[cb[m]], t.v[cr[m]], t.y[luma[2 * sx]]));
            ++x, ++sx, out += 4;
        }
        if (vector) {
            const int32_t count = (b.right - x) & ~7;
            ImgConvSimdYuyvToRgb32(luma + 2 * sx, out, count, c, Low);
            x += count, sx += count, out += 4 * count;
        }
        for (; x < b.right; x += 2, sx += 2, out += 8) {
            const intptr_t m = 2 * sx;
            const uint32_t ue = t.u[cb[m]], ve = t.v[cr[m]];
            ImgConvStore32(out, ImgConvRgb32Pixel<Low>(c.table, ue, ve, t.y[luma[m]]));
            if (x + 1 < b.right)
                ImgConvStore32(out + 4, ImgConvRgb32Pixel<Low>(c.table, ue, ve, t.y[luma[m + 2]]));
        }
    }
}

void FromRgb32(const ImgConvKernelArgs& a)
{
    ImgConvSrcRedLow888(*a.ctx) ? YuyvFromRgb32<true, false>(a) : YuyvFromRgb32<false, false>(a);
}
void FromRgb32Transposed(const ImgConvKernelArgs& a)
{
    ImgConvSrcRedLow888(*a.ctx) ? YuyvFromRgb32<true, true>(a) : YuyvFromRgb32<false, true>(a);
}
void ToRgb32(const ImgConvKernelArgs& a)
{
    ImgConvDstRedLow888(*a.ctx) ? Rgb32FromYuyv<true>(a) : Rgb32FromYuyv<false>(a);
}

const ImgConvKernel kYuyvFromRgb32 = {"ImgConvYuyvFromRgb32", FromRgb32};
const ImgConvKernel kYuyvFromRgb32Flipped = {"ImgConvYuyvFromRgb32Flipped", FromRgb32};
const ImgConvKernel kYuyvFromRgb32TransposedV = {"ImgConvYuyvFromRgb32TransposedV", FromRgb32Transposed};
const ImgConvKernel kYuyvFromRgb32TransposedH = {"ImgConvYuyvFromRgb32TransposedH", FromRgb32Transposed};
const ImgConvKernel kRgb32FromYuyv = {"ImgConvRgb32FromYuyv", ToRgb32};

constexpr uint8_t kMode3 = Modes({3});

const ImgConvDispatchRow kRows[] = {
    {kSideRgb32, kSideYuyv, kUnscaled, Orientations({0}), kMode3, &kYuyvFromRgb32},
    {kSideRgb32, kSideYuyv, kUnscaled, Orientations({6}), kMode3, &kYuyvFromRgb32Flipped},
    {kSideRgb32, kSideYuyv, kUnscaled, Orientations({5}), kMode3, &kYuyvFromRgb32TransposedV},
    {kSideRgb32, kSideYuyv, kUnscaled, Orientations({3, 7}), kMode3, &kYuyvFromRgb32TransposedH},
    {kSideYuyv, kSideRgb32, kUnscaled, Orientations({0}), kMode3, &kRgb32FromYuyv},
};

} // namespace

const ImgConvKernel* ImgConvSelectYuyvRgb32(const ImgConvContext& c)
{
    if (c.category == kCategoryRgbToYuv && !ImgConvSrcRgb888(c))
        return nullptr;
    if (c.category == kCategoryYuvToRgb && !ImgConvDstRgb888(c))
        return nullptr;
    if (c.category != kCategoryRgbToYuv && c.category != kCategoryYuvToRgb)
        return nullptr;
    return ImgConvMatchRows(kRows, c);
}

int32_t ImgConvTryYuyvRgb32(const ImgConvRect& band, const int32_t dstPitch[3], const int32_t srcPitch[3],
                            uint8_t* const dst[3], const uint8_t* const src[3], const ImgConvContext& ctx)
{
    return ImgConvTryKernel(ImgConvSelectYuyvRgb32(ctx), band, dstPitch, srcPitch, dst, src, ctx);
}
