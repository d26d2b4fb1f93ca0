// Packed YUYV kernels. Every kernel stores each band pixel's Y where the destination steps put
// it and one chroma byte after it (its slot), except the per-pixel kernels, which write both
// chroma bytes of the pixel's macro-pixel cell. The kernels differ in which source chroma a
// slot takes; word and pair kernels convert whole 2 x 2 blocks, and finish a band of odd size
// with the pair rule so that nothing outside the band is written.
#include "native/codecs/imgconv/yuyv_kernels.h"

#include "native/codecs/imgconv/imgconv_kernel_util.h"

namespace {

struct Yuv {
    uint8_t y, u, v;
};

// Sources, addressed by source row and column.
struct PlanarSource {
    const ImgConvKernelArgs& a;
    int32_t sh, sv;
    Yuv At(intptr_t r, intptr_t c) const
    {
        return {a.src[0][r * a.srcPitch[0] + c], a.src[1][(r >> sv) * a.srcPitch[1] + (c >> sh)],
                a.src[2][(r >> sv) * a.srcPitch[2] + (c >> sh)]};
    }
};

struct GraySource {
    const ImgConvKernelArgs& a;
    Yuv At(intptr_t r, intptr_t c) const { return {a.src[0][r * a.srcPitch[0] + c], 128, 128}; }
};

struct Rgb24Source {
    const ImgConvKernelArgs& a;
    const int32_t* t;
    Yuv At(intptr_t r, intptr_t c) const
    {
        const uint8_t* p = a.src[0] + r * a.srcPitch[0] + 3 * c;
        const int32_t blue = p[0], green = p[1], red = p[2];
        return {
            static_cast<uint8_t>((t[kYFromR * 256 + red] + t[kYFromG * 256 + green] + t[kYFromB * 256 + blue]) >> 16),
            static_cast<uint8_t>((t[kNegUFromR * 256 + red] + t[kNegUFromG * 256 + green] + t[kUFromB * 256 + blue]) >>
                                 16),
            static_cast<uint8_t>((t[kUFromB * 256 + red] + t[kNegVFromG * 256 + green] + t[kNegVFromB * 256 + blue]) >>
                                 16)};
    }
};

struct YuyvSource {
    const ImgConvKernelArgs& a;
    Yuv At(intptr_t r, intptr_t c) const
    {
        const intptr_t group = 4 * (c >> 1);
        return {a.src[0][r * a.srcPitch[0] + 2 * c], a.src[1][r * a.srcPitch[1] + group],
                a.src[2][r * a.srcPitch[2] + group]};
    }
};

// Source positions of band pixels.
enum class Sampling { Unscaled, Nearest, NearestPairs };

template <Sampling S>
struct Positions {
    const ImgConvContext& c;
    int32_t left;
    intptr_t Row(int32_t y) const
    {
        return S == Sampling::Unscaled ? ImgConvSrcRow(c, y) : ImgConvClampTopRow(c, ImgConvNearestY(c, y));
    }
    intptr_t Col(int32_t x) const
    {
        if (S == Sampling::Unscaled)
            return ImgConvSrcCol(c, x);
        const int32_t position = ImgConvNearestX(c, x);
        // Pair kernels decide the edge clamps on the even column of each pair.
        const int32_t decide = S == Sampling::NearestPairs ? left + ((x - left) & ~1) : x;
        if (decide < c.dstRect.left)
            return c.srcRect.left;
        if (decide >= c.dstRect.right - 1)
            return c.srcRect.right - 1;
        return position >> 16;
    }
};

// Placement of band pixel (x, y) and whether its slot is U (the lower address of its macro-pixel).
struct Placement {
    const ImgConvKernelArgs& a;
    ImgConvSteps s;
    int32_t firstParity; // destination column parity of the band's first pixel
    explicit Placement(const ImgConvKernelArgs& args)
        : a(args), s(ImgConvDstSteps(args, 0)), firstParity(static_cast<int32_t>((args.dst[0] - args.dst[1] + 1) >> 1))
    {}
    uint8_t* At(int32_t x, int32_t y) const
    {
        return a.dst[0] + (y - a.band.top) * s.down + (x - a.band.left) * s.along;
    }
    bool SlotIsU(int32_t x, int32_t y) const
    {
        const intptr_t columnBytes = a.ctx->transpose ? (y - a.band.top) * s.down : (x - a.band.left) * s.along;
        return ((firstParity + columnBytes / 2) & 1) == 0;
    }
};

// How a slot chooses its chroma. `Block` gives the source position whose chroma the slot of
// pixel (x, y) takes; returning false falls back to the pixel's own chroma.
enum class Rule { Own, PlanarWords, I420TransposedMirrored, Rgb24Words, YuyvTransposed };

template <Rule R, class Source, Sampling S>
void Slots(const ImgConvKernelArgs& a, const Source& src)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    const Positions<S> pos{c, b.left};
    const Placement place(a);
    // Word kernels need their macro-pixels to line up with the band's column (or row) pairs.
    const bool aligned = R == Rule::I420TransposedMirrored ? place.firstParity == 1 : place.firstParity == 0;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const int32_t y0 = b.top + ((y - b.top) & ~1);
        const bool fullRows = y0 + 1 < b.bottom;
        const intptr_t r = pos.Row(y);
        for (int32_t x = b.left; x < b.right; ++x) {
            const int32_t x0 = b.left + ((x - b.left) & ~1);
            const bool fullCols = x0 + 1 < b.right;
            const intptr_t col = pos.Col(x);
            const Yuv own = src.At(r, col);
            const bool slotU = place.SlotIsU(x, y);
            Yuv from = own;
            if (R == Rule::PlanarWords && aligned && fullRows && fullCols) {
                from = src.At(pos.Row(y0), pos.Col(x0) + (y - y0));
            } else if (R == Rule::I420TransposedMirrored && aligned && fullRows && fullCols) {
                from = src.At(pos.Row(y0), pos.Col(x0));
            } else if (R == Rule::Rgb24Words && aligned && fullCols) {
                from = src.At(r, pos.Col(x0));
            } else if (R == Rule::YuyvTransposed && fullRows && (col & 1)) {
                // Odd source columns take their chroma from the other row of the pair.
                from = src.At(pos.Row(y == y0 ? y0 + 1 : y0), col);
            }
            uint8_t* p = place.At(x, y);
            p[0] = own.y;
            p[1] = slotU ? from.u : from.v;
        }
    }
}

// Per-pixel kernels: each pixel writes its Y and both chroma bytes of the macro-pixel cell it
// falls in (counted on the destination's grid: under a flip of an odd width the kernel's pairs
// are not the destination's), so a macro-pixel keeps the chroma of its later pixel.
template <class Source, Sampling S>
void PerPixel(const ImgConvKernelArgs& a, const Source& src)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    const Positions<S> pos{c, b.left};
    const ImgConvSteps s0 = ImgConvDstSteps(a, 0), s1 = ImgConvDstSteps(a, 1), s2 = ImgConvDstSteps(a, 2);
    const int32_t dh = ImgConvShiftOf(c.dstFactorH[1]), dv = ImgConvShiftOf(c.dstFactorV[1]);
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const intptr_t r = pos.Row(y);
        const intptr_t cellRow = ImgConvChromaSteps(b.top, y, 1 << dv, c.dstMirror[1]);
        for (int32_t x = b.left; x < b.right; ++x) {
            const Yuv v = src.At(r, pos.Col(x));
            const intptr_t cellCol = ImgConvChromaSteps(b.left, x, 1 << dh, c.dstMirror[0]);
            a.dst[0][(y - b.top) * s0.down + (x - b.left) * s0.along] = v.y;
            a.dst[1][cellRow * s1.down + cellCol * s1.along] = v.u;
            a.dst[2][cellRow * s2.down + cellCol * s2.along] = v.v;
        }
    }
}

PlanarSource Planar(const ImgConvKernelArgs& a)
{
    return {a, ImgConvShiftOf(a.ctx->srcFactorH[1]), ImgConvShiftOf(a.ctx->srcFactorV[1])};
}
Rgb24Source Rgb24(const ImgConvKernelArgs& a)
{
    return {a, reinterpret_cast<const int32_t*>(a.ctx->table)};
}

void PlanarWords(const ImgConvKernelArgs& a)
{
    Slots<Rule::PlanarWords, PlanarSource, Sampling::Unscaled>(a, Planar(a));
}
void I420TransposedMirrored(const ImgConvKernelArgs& a)
{
    Slots<Rule::I420TransposedMirrored, PlanarSource, Sampling::Unscaled>(a, Planar(a));
}
void PlanarPairs(const ImgConvKernelArgs& a)
{
    Slots<Rule::Own, PlanarSource, Sampling::Unscaled>(a, Planar(a));
}
void PlanarNearestPairs(const ImgConvKernelArgs& a)
{
    Slots<Rule::Own, PlanarSource, Sampling::NearestPairs>(a, Planar(a));
}
void PlanarPerPixel(const ImgConvKernelArgs& a)
{
    PerPixel<PlanarSource, Sampling::Unscaled>(a, Planar(a));
}
void PlanarNearest(const ImgConvKernelArgs& a)
{
    PerPixel<PlanarSource, Sampling::Nearest>(a, Planar(a));
}

// Gray has no chroma to choose: words and pairs give the same bytes.
void GrayPairs(const ImgConvKernelArgs& a)
{
    Slots<Rule::Own, GraySource, Sampling::Unscaled>(a, GraySource{a});
}
void GrayNearestPairs(const ImgConvKernelArgs& a)
{
    Slots<Rule::Own, GraySource, Sampling::NearestPairs>(a, GraySource{a});
}
void GrayPerPixel(const ImgConvKernelArgs& a)
{
    PerPixel<GraySource, Sampling::Unscaled>(a, GraySource{a});
}
void GrayNearest(const ImgConvKernelArgs& a)
{
    PerPixel<GraySource, Sampling::Nearest>(a, GraySource{a});
}

void Rgb24Words(const ImgConvKernelArgs& a)
{
    Slots<Rule::Rgb24Words, Rgb24Source, Sampling::Unscaled>(a, Rgb24(a));
}
void Rgb24Pairs(const ImgConvKernelArgs& a)
{
    Slots<Rule::Own, Rgb24Source, Sampling::Unscaled>(a, Rgb24(a));
}
void Rgb24NearestPairs(const ImgConvKernelArgs& a)
{
    Slots<Rule::Own, Rgb24Source, Sampling::NearestPairs>(a, Rgb24(a));
}
void Rgb24PerPixel(const ImgConvKernelArgs& a)
{
    PerPixel<Rgb24Source, Sampling::Unscaled>(a, Rgb24(a));
}
void Rgb24Nearest(const ImgConvKernelArgs& a)
{
    PerPixel<Rgb24Source, Sampling::Nearest>(a, Rgb24(a));
}

// Packed YUYV to itself: a copy and a half turn keep every chroma pair with its two luma bytes;
// a quarter turn builds each new macro-pixel from two source rows.
void YuyvOwn(const ImgConvKernelArgs& a)
{
    Slots<Rule::Own, YuyvSource, Sampling::Unscaled>(a, YuyvSource{a});
}
void YuyvTransposed(const ImgConvKernelArgs& a)
{
    Slots<Rule::YuyvTransposed, YuyvSource, Sampling::Unscaled>(a, YuyvSource{a});
}

} // namespace

const ImgConvKernel kImgConvYuyvFromPlanarWords = {"ImgConvYuyvFromPlanarWords", PlanarWords};
const ImgConvKernel kImgConvYuyvFromI420TransposedMirrored = {"ImgConvYuyvFromI420TransposedMirrored",
                                                              I420TransposedMirrored};
const ImgConvKernel kImgConvYuyvFromPlanarPairs = {"ImgConvYuyvFromPlanarPairs", PlanarPairs};
const ImgConvKernel kImgConvYuyvFromPlanarNearestPairs = {"ImgConvYuyvFromPlanarNearestPairs", PlanarNearestPairs};
const ImgConvKernel kImgConvYuyvFromPlanar = {"ImgConvYuyvFromPlanar", PlanarPerPixel};
const ImgConvKernel kImgConvYuyvFromPlanarNearest = {"ImgConvYuyvFromPlanarNearest", PlanarNearest};
const ImgConvKernel kImgConvYuyvFromGrayWords = {"ImgConvYuyvFromGrayWords", GrayPairs};
const ImgConvKernel kImgConvYuyvFromGrayPairs = {"ImgConvYuyvFromGrayPairs", GrayPairs};
const ImgConvKernel kImgConvYuyvFromGrayNearestPairs = {"ImgConvYuyvFromGrayNearestPairs", GrayNearestPairs};
const ImgConvKernel kImgConvYuyvFromGray = {"ImgConvYuyvFromGray", GrayPerPixel};
const ImgConvKernel kImgConvYuyvFromGrayNearest = {"ImgConvYuyvFromGrayNearest", GrayNearest};
const ImgConvKernel kImgConvYuyvFromRgb24Words = {"ImgConvYuyvFromRgb24Words", Rgb24Words};
const ImgConvKernel kImgConvYuyvFromRgb24Pairs = {"ImgConvYuyvFromRgb24Pairs", Rgb24Pairs};
const ImgConvKernel kImgConvYuyvFromRgb24NearestPairs = {"ImgConvYuyvFromRgb24NearestPairs", Rgb24NearestPairs};
const ImgConvKernel kImgConvYuyvFromRgb24 = {"ImgConvYuyvFromRgb24", Rgb24PerPixel};
const ImgConvKernel kImgConvYuyvFromRgb24Nearest = {"ImgConvYuyvFromRgb24Nearest", Rgb24Nearest};
const ImgConvKernel kImgConvYuyvCopy = {"ImgConvYuyvCopy", YuyvOwn};
const ImgConvKernel kImgConvYuyvRotate180 = {"ImgConvYuyvRotate180", YuyvOwn};
const ImgConvKernel kImgConvYuyvTransposedV = {"ImgConvYuyvTransposedV", YuyvTransposed};
const ImgConvKernel kImgConvYuyvTransposedH = {"ImgConvYuyvTransposedH", YuyvTransposed};
