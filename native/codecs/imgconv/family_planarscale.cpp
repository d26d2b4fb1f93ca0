// Planar YUV rescaling: copies with any orientation between pictures of one planar layout,
// nearest and bilinear rescaling of one layout, and I420 to planar 4:2:2 or 4:4:0 (chroma
// repeated) transposed or by nearest neighbour. Samples are copied or interpolated as they are,
// so conversions that need the luma and chroma map are left to the fallback.
#include "native/codecs/imgconv/imgconv_dispatch.h"
#include "native/codecs/imgconv/imgconv_kernel_util.h"
#include "native/codecs/imgconv/imgconv_simd.h"
#include "native/codecs/imgconv/yuvcopy_kernels.h"

namespace {

struct Shifts {
    int32_t sh, sv, dh, dv; // plane-1 shifts of source and destination (kernel orientation)
};

Shifts ChromaShifts(const ImgConvContext& c)
{
    return {ImgConvShiftOf(c.srcFactorH[1]), ImgConvShiftOf(c.srcFactorV[1]), ImgConvShiftOf(c.dstFactorH[1]),
            ImgConvShiftOf(c.dstFactorV[1])};
}

// Destination chroma cell of kernel pixel (x, y): the cell of its position in the destination's
// grid (along a flipped axis of odd length the kernel's pairs are not the destination's), counted
// from the band's first cell.
inline uint8_t* ChromaCell(const ImgConvKernelArgs& a, int plane, const Shifts& s, int32_t x, int32_t y)
{
    const ImgConvSteps st = ImgConvDstSteps(a, plane);
    const ImgConvRect& b = a.band;
    const ImgConvContext& c = *a.ctx;
    return a.dst[plane] + ImgConvChromaSteps(b.top, y, 1 << s.dv, c.dstMirror[1]) * st.down +
           ImgConvChromaSteps(b.left, x, 1 << s.dh, c.dstMirror[0]) * st.along;
}

// Point sampling, unscaled: every pixel copies its luma and writes its chroma cell with the source
// chroma of its own position, so a cell keeps the value of its last pixel in scan order. For
// one layout with the origins an even distance apart this is an exact oriented copy.
void PlanarCopyOriented(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    const Shifts s = ChromaShifts(c);
    ImgConvCopyLumaOriented(a);
    const int32_t offX = c.srcOriginX - c.dstOriginX, offY = c.srcOriginY - c.dstOriginY;
    // Whole cells are copied only where the kernel's pairs are the destination's: a flipped axis
    // of odd length pairs them across two destination cells.
    const bool pairsKept =
        (!s.dh || c.dstMirror[0] < 0 || (c.dstMirror[0] & 1)) && (!s.dv || c.dstMirror[1] < 0 || (c.dstMirror[1] & 1));
    const bool blockCopy = s.sh == s.dh && s.sv == s.dv && !((offX & s.sh) || (offY & s.sv)) && pairsKept;
    if (blockCopy) {
        const int32_t cellLeft = b.left >> s.dh, cellTop = b.top >> s.dv;
        const int32_t w = ((b.right - 1) >> s.dh) + 1 - cellLeft, h = ((b.bottom - 1) >> s.dv) + 1 - cellTop;
        for (int p = 1; p < 3; ++p) {
            const ImgConvSteps st = ImgConvDstSteps(a, p);
            const uint8_t* src = a.src[p] + static_cast<intptr_t>((ImgConvSrcRow(c, b.top) >> s.sv)) * a.srcPitch[p] +
                                 (ImgConvSrcCol(c, b.left) >> s.sh);
            ImgConvCopyPlaneOriented(src, a.srcPitch[p], a.dst[p], st.along, st.down, w, h);
        }
        return;
    }
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const intptr_t row = ImgConvSrcRow(c, y) >> s.sv;
        for (int32_t x = b.left; x < b.right; ++x) {
            const intptr_t col = ImgConvSrcCol(c, x) >> s.sh;
            for (int p = 1; p < 3; ++p)
                *ChromaCell(a, p, s, x, y) = a.src[p][row * a.srcPitch[p] + col];
        }
    }
}

// I420 to 4:2:2 or 4:4:0 by nearest neighbour: luma at the clamped nearest position, chroma of
// that position; a destination cell keeps its last pixel's value.
void UpsampleI420Nearest(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    const Shifts s = ChromaShifts(c);
    const ImgConvSteps st = ImgConvDstSteps(a, 0);
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const intptr_t row = ImgConvClampTopRow(c, ImgConvNearestY(c, y));
        int32_t px = ImgConvNearestX(c, b.left);
        for (int32_t x = b.left; x < b.right; ++x, px += static_cast<int32_t>(c.hStep)) {
            const intptr_t col = ImgConvClampedCol(c, x, px);
            a.dst[0][(y - b.top) * st.down + (x - b.left) * st.along] = a.src[0][row * a.srcPitch[0] + col];
            for (int p = 1; p < 3; ++p)
                *ChromaCell(a, p, s, x, y) = a.src[p][(row >> s.sv) * a.srcPitch[p] + (col >> s.sh)];
        }
    }
}

// Same-layout rescaling in 2 x 2 blocks, orientation 0. Which source chroma a block's
// destination chroma takes depends on the layout (see the tables below).
enum class Layout { I420, I422, Yuv440, I444 };

struct Sample {
    int32_t row, col; // integer source position
};

template <Layout L, bool Bilinear>
void RescaleImpl(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    auto rowOf = [&](int32_t y, int32_t* fraction) {
        if (Bilinear) {
            const ImgConvTap t = ImgConvRowTap(c, ImgConvBilinearY(c, y));
            *fraction = t.fraction;
            return t.index;
        }
        *fraction = 0;
        return ImgConvClampTopRow(c, ImgConvNearestY(c, y));
    };
    auto colOf = [&](int32_t x, int32_t* fraction) {
        if (Bilinear) {
            const ImgConvTap t = ImgConvColumnTap(c, x, ImgConvBilinearX(c, x));
            *fraction = t.fraction;
            return t.index;
        }
        *fraction = 0;
        return ImgConvNearestX(c, x) >> 16;
    };
    auto luma = [&](int32_t row, int32_t fy, int32_t col, int32_t fx) {
        const uint8_t* r0 = a.src[0] + static_cast<intptr_t>(row) * a.srcPitch[0];
        const uint8_t* r1 = fy ? r0 + a.srcPitch[0] : r0;
        const int32_t k1 = fx ? col + 1 : col;
        return static_cast<uint8_t>(ImgConvMix(r0[col], r0[k1], r1[col], r1[k1], fx, fy));
    };
    auto chroma = [&](int plane, int32_t row, int32_t col) { return a.src[plane][row * a.srcPitch[plane] + col]; };

    for (int32_t y0 = b.top; y0 < b.bottom; y0 += 2) {
        const int32_t y1 = y0 + 1 < b.bottom ? y0 + 1 : y0;
        int32_t fy0, fy1;
        const int32_t row0 = rowOf(y0, &fy0), row1 = rowOf(y1, &fy1);
        for (int32_t x0 = b.left; x0 < b.right; x0 += 2) {
            const int32_t x1 = x0 + 1 < b.right ? x0 + 1 : x0;
            int32_t fx0, fx1;
            const int32_t col0 = colOf(x0, &fx0), col1 = colOf(x1, &fx1);
            const int32_t rows[2] = {row0, row1}, fys[2] = {fy0, fy1}, cols[2] = {col0, col1}, fxs[2] = {fx0, fx1};
            for (int j = 0; j < 2 && y0 + j < b.bottom; ++j) {
                uint8_t* d = a.dst[0] + static_cast<intptr_t>(y0 + j - b.top) * a.dstPitch[0];
                for (int i = 0; i < 2 && x0 + i < b.right; ++i)
                    d[x0 + i - b.left] = luma(rows[j], fys[j], cols[i], fxs[i]);
            }
            const int32_t cx = (x0 - b.left) >> 1, cy = (y0 - b.top) >> 1;
            for (int p = 1; p < 3; ++p) {
                uint8_t* d = a.dst[p];
                const intptr_t pitch = a.dstPitch[p];
                if (L == Layout::I420) {
                    d[cy * pitch + cx] = chroma(p, row1 >> 1, col1 >> 1);
                } else if (L == Layout::I422) {
                    // Nearest: both rows take the second row's chroma; bilinear: each row its own.
                    for (int j = 0; j < 2 && y0 + j < b.bottom; ++j)
                        d[(y0 + j - b.top) * pitch + cx] = chroma(p, Bilinear ? rows[j] : row1, col1 >> 1);
                } else if (L == Layout::Yuv440) {
                    for (int i = 0; i < 2 && x0 + i < b.right; ++i)
                        d[cy * pitch + (x0 + i - b.left)] = chroma(p, row1 >> 1, Bilinear ? cols[i] : col1);
                } else {
                    for (int j = 0; j < 2 && y0 + j < b.bottom; ++j)
                        for (int i = 0; i < 2 && x0 + i < b.right; ++i)
                            d[(y0 + j - b.top) * pitch + (x0 + i - b.left)] = chroma(p, rows[j], cols[i]);
                }
            }
        }
    }
}

const ImgConvKernel kPlanarCopyOriented = {"ImgConvPlanarCopyOriented", PlanarCopyOriented};
const ImgConvKernel kUpsampleI420Transposed = {"ImgConvUpsampleI420Transposed", PlanarCopyOriented};
const ImgConvKernel kUpsampleI420Nearest = {"ImgConvUpsampleI420Nearest", UpsampleI420Nearest};
const ImgConvKernel kI420Nearest = {"ImgConvI420Nearest", RescaleImpl<Layout::I420, false>};
const ImgConvKernel kI420Bilinear = {"ImgConvI420Bilinear", RescaleImpl<Layout::I420, true>};
const ImgConvKernel kI422Nearest = {"ImgConvI422Nearest", RescaleImpl<Layout::I422, false>};
const ImgConvKernel kI422Bilinear = {"ImgConvI422Bilinear", RescaleImpl<Layout::I422, true>};
const ImgConvKernel kYuv440Nearest = {"ImgConvYuv440Nearest", RescaleImpl<Layout::Yuv440, false>};
const ImgConvKernel kYuv440Bilinear = {"ImgConvYuv440Bilinear", RescaleImpl<Layout::Yuv440, true>};
const ImgConvKernel kI444Nearest = {"ImgConvI444Nearest", RescaleImpl<Layout::I444, false>};
const ImgConvKernel kI444Bilinear = {"ImgConvI444Bilinear", RescaleImpl<Layout::I444, true>};

constexpr uint8_t kOrient0 = Orientations({0});

const ImgConvDispatchRow kRows[] = {
    {kSideI420, kSideYuv440 | kSideI422, kUnscaled, Orientations({3, 7}), kAnyMode, &kUpsampleI420Transposed},
    {kSideI420, kSideYuv440 | kSideI422, kScaledNearest, Orientations({0, 3, 7}), kAnyMode, &kUpsampleI420Nearest},
    {kSideI420, kSideI420, kUnscaled, kAnyOrientation, kAnyMode, &kPlanarCopyOriented},
    {kSideI420, kSideI420, kScaledNearest, kOrient0, Modes({3}), &kI420Nearest},
    {kSideI420, kSideI420, kScaledBilinear, kOrient0, Modes({2}), &kI420Bilinear},
    {kSideI422, kSideI422, kUnscaled, kAnyOrientation, kAnyMode, &kPlanarCopyOriented},
    {kSideI422, kSideI422, kScaledNearest, kOrient0, Modes({3}), &kI422Nearest},
    {kSideI422, kSideI422, kScaledBilinear, kOrient0, Modes({2}), &kI422Bilinear},
    {kSideYuv440, kSideYuv440, kUnscaled, kAnyOrientation, kAnyMode, &kPlanarCopyOriented},
    {kSideYuv440, kSideYuv440, kScaledNearest, kOrient0, Modes({3}), &kYuv440Nearest},
    {kSideYuv440, kSideYuv440, kScaledBilinear, kOrient0, Modes({2}), &kYuv440Bilinear},
    {kSideI444, kSideI444, kUnscaled, kAnyOrientation, kAnyMode, &kPlanarCopyOriented},
    {kSideI444, kSideI444, kScaledNearest, kOrient0, Modes({3}), &kI444Nearest},
    {kSideI444, kSideI444, kScaledBilinear, kOrient0, Modes({2}), &kI444Bilinear},
};

} // namespace

const ImgConvKernel* ImgConvSelectPlanarScale(const ImgConvContext& ctx)
{
    if (ctx.category != kCategoryYuvToYuv || ctx.mapTable)
        return nullptr;
    return ImgConvMatchRows(kRows, ctx);
}

int32_t ImgConvTryPlanarScale(const ImgConvRect& band, const int32_t dstPitch[3], const int32_t srcPitch[3],
                              uint8_t* const dst[3], const uint8_t* const src[3], const ImgConvContext& ctx)
{
    return ImgConvTryKernel(ImgConvSelectPlanarScale(ctx), band, dstPitch, srcPitch, dst, src, ctx);
}
