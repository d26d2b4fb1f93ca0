// I420 to 32-bit RGB (unscaled, nearest, bilinear luma) and 32-bit nearest rescaling. This is
// the family that draws the video: the renderer's aligned interior of an unscaled picture goes
// to the block kernel and every band of a scaled picture without orientation to the bilinear one.
#include "native/codecs/imgconv/imgconv_dispatch.h"
#include "native/codecs/imgconv/imgconv_kernel_util.h"
#include "native/codecs/imgconv/imgconv_simd.h"
#include "native/codecs/imgconv/rgb_kernel_util.h"

namespace {

bool RedLow(const ImgConvContext& c)
{
    return c.dstRgbShift[0] == 0;
}

// Two rows and two columns per step; the four pixels of a group share the chroma of its
// upper-left source pixel.
template <bool Low>
void BlockImpl(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvSteps s = ImgConvDstSteps(a, 0);
    const ImgConvYuvTable t = ImgConvYuvTableOf(c);
    const ImgConvRect& b = a.band;
    const bool simd = s.along == 4 && ImgConvSimdRgb32Usable(c);
    for (int32_t y = b.top; y < b.bottom; y += 2) {
        const int32_t sy = ImgConvSrcRow(c, y);
        const bool pair = y + 1 < b.bottom;
        const uint8_t* y0 = a.src[0] + static_cast<intptr_t>(sy) * a.srcPitch[0];
        const uint8_t* y1 = y0 + a.srcPitch[0];
        const uint8_t* u = a.src[1] + static_cast<intptr_t>(sy >> 1) * a.srcPitch[1];
        const uint8_t* v = a.src[2] + static_cast<intptr_t>(sy >> 1) * a.srcPitch[2];
        uint8_t* d0 = a.dst[0] + (y - b.top) * s.down;
        uint8_t* d1 = d0 + s.down;
        int32_t x = b.left;
        if (simd) {
            // Whole groups of eight columns whose chroma pairs line up with the source's.
            const int32_t sx = ImgConvSrcCol(c, x);
            if (!(sx & 1)) {
                const int32_t count = (b.right - x) & ~15;
                ImgConvSimdI420RowsToRgb32(y0 + sx, pair ? y1 + sx : nullptr, u + (sx >> 1), v + (sx >> 1),
                                           reinterpret_cast<uint32_t*>(d0), reinterpret_cast<uint32_t*>(d1), count, c,
                                           Low);
                x += count;
            }
        }
        for (; x < b.right; x += 2) {
            const int32_t sx = ImgConvSrcCol(c, x);
            const uint32_t ue = t.u[u[sx >> 1]];
            const uint32_t ve = t.v[v[sx >> 1]];
            const intptr_t o = (x - b.left) * s.along;
            const bool two = x + 1 < b.right;
            ImgConvStore32(d0 + o, ImgConvRgb32Pixel<Low>(c.table, ue, ve, t.y[y0[sx]]));
            if (two)
                ImgConvStore32(d0 + o + s.along, ImgConvRgb32Pixel<Low>(c.table, ue, ve, t.y[y0[sx + 1]]));
            if (pair) {
                ImgConvStore32(d1 + o, ImgConvRgb32Pixel<Low>(c.table, ue, ve, t.y[y1[sx]]));
                if (two)
                    ImgConvStore32(d1 + o + s.along, ImgConvRgb32Pixel<Low>(c.table, ue, ve, t.y[y1[sx + 1]]));
            }
        }
    }
}

void Block(const ImgConvKernelArgs& a)
{
    RedLow(*a.ctx) ? BlockImpl<true>(a) : BlockImpl<false>(a);
}

// Every pixel sampled on its own at its nearest source position; no clamps, the destination
// area maps inside the source.
template <bool Low>
void NearestImpl(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvSteps s = ImgConvDstSteps(a, 0);
    const ImgConvYuvTable t = ImgConvYuvTableOf(c);
    const ImgConvRect& b = a.band;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const int32_t py = ImgConvNearestY(c, y);
        const uint8_t* yr = a.src[0] + static_cast<intptr_t>(py >> 16) * a.srcPitch[0];
        const uint8_t* ur = a.src[1] + static_cast<intptr_t>(py >> 17) * a.srcPitch[1];
        const uint8_t* vr = a.src[2] + static_cast<intptr_t>(py >> 17) * a.srcPitch[2];
        uint8_t* d = a.dst[0] + (y - b.top) * s.down;
        int32_t px = ImgConvNearestX(c, b.left);
        for (int32_t x = b.left; x < b.right; ++x, px += static_cast<int32_t>(c.hStep), d += s.along) {
            ImgConvStore32(d, ImgConvRgb32Pixel<Low>(c.table, t.u[ur[px >> 17]], t.v[vr[px >> 17]], t.y[yr[px >> 16]]));
        }
    }
}

void Nearest(const ImgConvKernelArgs& a)
{
    RedLow(*a.ctx) ? NearestImpl<true>(a) : NearestImpl<false>(a);
}

// Bilinear luma with pixel centres aligned; chroma is the nearest sample at the integer
// position. Sampling stays inside the source rectangle.
template <bool Low>
void BilinearImpl(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvSteps s = ImgConvDstSteps(a, 0);
    const ImgConvYuvTable t = ImgConvYuvTableOf(c);
    const ImgConvRect& b = a.band;
    // The vector code converts the columns it can reach; plain code does the rest of each row.
    const int32_t start = ImgConvSimdBilinearRgb32(a, Low);
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const ImgConvTap row = ImgConvRowTap(c, ImgConvBilinearY(c, y));
        const uint8_t* r0 = a.src[0] + static_cast<intptr_t>(row.index) * a.srcPitch[0];
        const uint8_t* r1 = row.fraction ? r0 + a.srcPitch[0] : r0;
        const uint8_t* ur = a.src[1] + static_cast<intptr_t>(row.index / 2) * a.srcPitch[1];
        const uint8_t* vr = a.src[2] + static_cast<intptr_t>(row.index / 2) * a.srcPitch[2];
        const int32_t fy = row.fraction;
        uint8_t* d = a.dst[0] + (y - b.top) * s.down;
        int32_t x = start;
        d += (x - b.left) * s.along;
        int32_t px = ImgConvBilinearX(c, x);
        for (; x < b.right; ++x, px += static_cast<int32_t>(c.hStep), d += s.along) {
            const ImgConvTap col = ImgConvColumnTap(c, x, px);
            const int32_t k = col.index;
            const int32_t k1 = col.fraction ? k + 1 : k;
            const int32_t luma = ImgConvMix(r0[k], r0[k1], r1[k], r1[k1], col.fraction, fy);
            ImgConvStore32(d, ImgConvRgb32Pixel<Low>(c.table, t.u[ur[k >> 1]], t.v[vr[k >> 1]], t.y[luma]));
        }
    }
}

void Bilinear(const ImgConvKernelArgs& a)
{
    RedLow(*a.ctx) ? BilinearImpl<true>(a) : BilinearImpl<false>(a);
}

// 32-bit pixels copied unchanged from their nearest source position, any orientation.
void NearestCopy(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvSteps s = ImgConvDstSteps(a, 0);
    const ImgConvRect& b = a.band;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const uint8_t* r = a.src[0] + static_cast<intptr_t>(ImgConvNearestY(c, y) >> 16) * a.srcPitch[0];
        uint8_t* d = a.dst[0] + (y - b.top) * s.down;
        int32_t px = ImgConvNearestX(c, b.left);
        for (int32_t x = b.left; x < b.right; ++x, px += static_cast<int32_t>(c.hStep), d += s.along) {
            const uint8_t* p = r + static_cast<intptr_t>(px >> 16) * 4;
            d[0] = p[0], d[1] = p[1], d[2] = p[2], d[3] = p[3];
        }
    }
}

} // namespace

// The fallback's result for scaled I420 to 32-bit RGB with interpolation in any orientation is
// the bilinear kernel's (same taps, same mix, chroma of the integer position); the fallback
// uses it for the rotated bands this family leaves to it.
bool ImgConvBilinearRgb32Serves(const ImgConvContext& c)
{
    return c.category == kCategoryYuvToRgb && c.srcInfo.kind == kKindI420 && c.dstInfo.flags == 32 &&
           ImgConvDstRgb888(c) && c.interpolate && ImgConvScalingClass(c) == kScaledBilinear;
}

void ImgConvBilinearRgb32(const ImgConvKernelArgs& a)
{
    Bilinear(a);
}

// Unscaled, the block routine's shared chroma is each pixel's own when the band's first source
// row and column are even: every 2 x 2 group then covers one chroma sample.
bool ImgConvBlockRgb32Serves(const ImgConvContext& c, const ImgConvRect& band)
{
    return c.category == kCategoryYuvToRgb && c.srcInfo.kind == kKindI420 && c.dstInfo.flags == 32 &&
           ImgConvDstRgb888(c) && ImgConvScalingClass(c) == kUnscaled && !(ImgConvSrcRow(c, band.top) & 1) &&
           !(ImgConvSrcCol(c, band.left) & 1);
}

void ImgConvBlockRgb32(const ImgConvKernelArgs& a)
{
    Block(a);
}

namespace {

const ImgConvKernel kBlock = {"ImgConvRgb32FromI420Block", Block};
const ImgConvKernel kTransposedMirrored = {"ImgConvRgb32FromI420TransposedMirrored", Block};
const ImgConvKernel kBilinear = {"ImgConvRgb32FromI420Bilinear", Bilinear};
const ImgConvKernel kNearestBlock = {"ImgConvRgb32FromI420NearestBlock", Nearest};
const ImgConvKernel kNearestTransposedMirroredBlock = {"ImgConvRgb32FromI420NearestTransposedMirroredBlock", Nearest};
const ImgConvKernel kNearest = {"ImgConvRgb32FromI420Nearest", Nearest};
const ImgConvKernel kNearestTransposedMirrored = {"ImgConvRgb32FromI420NearestTransposedMirrored", Nearest};
const ImgConvKernel kNearestCopy = {"ImgConvRgb32NearestCopy", NearestCopy};

constexpr uint8_t k0 = Orientations({0});
constexpr uint8_t k37 = Orientations({3, 7});

// I420 to 32-bit RGB; orientations other than 0, 3 and 7, and unscaled bands outside mode 3,
// are left to the fallback.
const ImgConvDispatchRow kRows[] = {
    {kSideI420, kSideRgb32, kUnscaled, k0, Modes({3}), &kBlock},
    {kSideI420, kSideRgb32, kUnscaled, k37, Modes({3}), &kTransposedMirrored},
    {kSideI420, kSideRgb32, kScaledBilinear, k0, kAnyMode, &kBilinear},
    {kSideI420, kSideRgb32, kScaledNearest, k0, Modes({3}), &kNearestBlock},
    {kSideI420, kSideRgb32, kScaledNearest, k37, Modes({3}), &kNearestTransposedMirroredBlock},
    {kSideI420, kSideRgb32, kScaledNearest, k0, Modes({1, 2, 4}), &kNearest},
    {kSideI420, kSideRgb32, kScaledNearest, k37, Modes({1, 2, 4}), &kNearestTransposedMirrored},
};

bool SameMasks(const ImgConvContext& c)
{
    for (int i = 0; i < 3; ++i) {
        if (c.srcInfo.words[i] != c.dstInfo.words[i])
            return false;
    }
    return true;
}

bool BothRedLow(const ImgConvContext& c)
{
    return ImgConvSrcRedLow888(c) && ImgConvDstRedLow888(c);
}

} // namespace

const ImgConvKernel* ImgConvSelectI420Rgb32(const ImgConvContext& c)
{
    if (c.category == kCategoryYuvToRgb && c.srcInfo.kind == kKindI420) {
        if (c.dstInfo.kind != kKindRgb || c.dstInfo.flags != 32 || !ImgConvDstRgb888(c))
            return nullptr;
        return ImgConvMatchRows(kRows, c);
    }
    // 32-bit rescaling copies pixels as they are, so both sides must share one layout.
    if (c.category == kCategoryRgbToRgb && c.srcInfo.flags == 32 && c.dstInfo.flags == 32 &&
        c.options.mode == kImgConvModeAlign4 && ImgConvScalingClass(c) == kScaledNearest && SameMasks(c) &&
        !BothRedLow(c))
        return &kNearestCopy;
    return nullptr;
}

int32_t ImgConvTryI420Rgb32(const ImgConvRect& band, const int32_t dstPitch[3], const int32_t srcPitch[3],
                            uint8_t* const dst[3], const uint8_t* const src[3], const ImgConvContext& ctx)
{
    return ImgConvTryKernel(ImgConvSelectI420Rgb32(ctx), band, dstPitch, srcPitch, dst, src, ctx);
}
