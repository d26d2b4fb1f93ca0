// YUV copy kernels with planar destinations: planar copies with chroma duplicated or dropped,
// and I420 from NV21, semi-planar 4:2:2 and packed YUYV.
#include <algorithm>
#include <cstring>

#include "native/codecs/imgconv/imgconv_kernel_util.h"
#include "native/codecs/imgconv/imgconv_simd.h"
#include "native/codecs/imgconv/yuvcopy_kernels.h"

namespace {

uint8_t* DstAt(const ImgConvKernelArgs& a, int plane, intptr_t row, intptr_t col)
{
    const ImgConvSteps s = ImgConvDstSteps(a, plane);
    return a.dst[plane] + row * s.down + col * s.along;
}

// Chroma of planar copies: the destination sample of pixel (x, y) takes the source sample at
// the pixel's position shifted by the source's subsampling, minus the shifted origin offset
// (never past the source's last sample, where an odd offset would step); where several pixels
// share a destination sample the last one in scan order wins.
void PlanarResampleChroma(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    ImgConvCopyLumaOriented(a);
    const int32_t sx = ImgConvShiftOf(c.srcFactorH[1]), sy = ImgConvShiftOf(c.srcFactorV[1]);
    const int32_t dx = ImgConvShiftOf(c.dstFactorH[1]), dy = ImgConvShiftOf(c.dstFactorV[1]);
    const int32_t offX = c.dstOriginX - c.srcOriginX, offY = c.dstOriginY - c.srcOriginY;
    const int32_t lastCol = (c.srcBounds.right - 1) >> sx, lastRow = (c.srcBounds.bottom - 1) >> sy;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const intptr_t srcRow = std::min((y >> sy) - (offY >> sy), lastRow);
        // Destination cells on the destination's own grid (a flipped odd height pairs rows otherwise).
        const intptr_t dstRow = ImgConvChromaSteps(b.top, y, 1 << dy, c.dstMirror[1]);
        for (int32_t x = b.left; x < b.right; ++x) {
            const intptr_t srcCol = std::min((x >> sx) - (offX >> sx), lastCol);
            const intptr_t dstCol = ImgConvChromaSteps(b.left, x, 1 << dx, c.dstMirror[0]);
            for (int p = 1; p < 3; ++p)
                *DstAt(a, p, dstRow, dstCol) = a.src[p][srcRow * a.srcPitch[p] + srcCol];
        }
    }
}

// Same-layout copy without reorientation: each destination chroma sample of the band takes the
// source sample of its own cell, shifted by the origin offset; cells an odd offset would take
// past the source's last column or row repeat the last one.
void PlanarCopy(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    ImgConvCopyLumaOriented(a);
    const int32_t sx = ImgConvShiftOf(c.srcFactorH[1]), sy = ImgConvShiftOf(c.srcFactorV[1]);
    const int32_t offX = c.dstOriginX - c.srcOriginX, offY = c.dstOriginY - c.srcOriginY;
    const int32_t cellLeft = b.left >> sx, cellRight = ((b.right - 1) >> sx) + 1;
    const int32_t cellTop = b.top >> sy, cellBottom = ((b.bottom - 1) >> sy) + 1;
    const int32_t srcLeft = cellLeft - (offX >> sx), srcTop = cellTop - (offY >> sy);
    const int32_t lastCol = (c.srcBounds.right - 1) >> sx, lastRow = (c.srcBounds.bottom - 1) >> sy;
    const int32_t cols = cellRight - cellLeft, inside = std::max(0, std::min(cols, lastCol + 1 - srcLeft));
    for (int p = 1; p < 3; ++p) {
        for (int32_t j = 0; j < cellBottom - cellTop; ++j) {
            const uint8_t* in = a.src[p] + static_cast<intptr_t>(std::min(srcTop + j, lastRow)) * a.srcPitch[p];
            uint8_t* out = a.dst[p] + static_cast<intptr_t>(j) * a.dstPitch[p];
            std::memcpy(out, in + srcLeft, static_cast<size_t>(inside));
            std::memset(out + inside, in[lastCol], static_cast<size_t>(cols - inside));
        }
    }
}

// NV21 to I420, unscaled. Destination chroma row (y - top) / 2 and column (x / 2 - left / 2)
// take the pair under the last band pixel of their 2 x 2 cell (scan order).
void I420FromSemiPlanar(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    ImgConvCopyLumaOriented(a);
    const uint8_t* firstOf = std::min(a.src[1], a.src[2]);
    const bool uFirst = a.src[1] < a.src[2];
    const int32_t cellLeft = b.left >> 1, cellRight = ((b.right - 1) >> 1) + 1;
    for (int32_t j = 0; b.top + 2 * j < b.bottom; ++j) {
        const int32_t yLast = std::min(b.top + 2 * j + 1, b.bottom - 1);
        const uint8_t* pairs = firstOf + static_cast<intptr_t>(ImgConvSrcRow(c, yLast) >> 1) * a.srcPitch[1];
        uint8_t* du = a.dst[1] + static_cast<intptr_t>(j) * a.dstPitch[1];
        uint8_t* dv = a.dst[2] + static_cast<intptr_t>(j) * a.dstPitch[2];
        auto pairAt = [&](int32_t cell) {
            const int32_t xLast = std::min(2 * cell + 1, b.right - 1);
            return pairs + (ImgConvSrcCol(c, xLast) & ~1);
        };
        // Cells whose last pixel is their odd column lie on a run of consecutive pairs.
        const int32_t runEnd = (2 * (cellRight - 1) + 1 <= b.right - 1) ? cellRight : cellRight - 1;
        if (runEnd > cellLeft) {
            uint8_t* first = uFirst ? du : dv;
            uint8_t* second = uFirst ? dv : du;
            ImgConvSplitPairs(pairAt(cellLeft), first, second, runEnd - cellLeft);
        }
        for (int32_t cell = std::max(runEnd, cellLeft); cell < cellRight; ++cell) {
            const uint8_t* p = pairAt(cell);
            du[cell - cellLeft] = p[a.src[1] - firstOf];
            dv[cell - cellLeft] = p[a.src[2] - firstOf];
        }
    }
}

// NV21 to I420 with transpose and vertical flip: source rows become destination columns. The
// chroma cell of kernel block (2i, 2j) takes the pair of the block's first source row and column.
void I420FromSemiPlanarTransposed(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    ImgConvCopyLumaOriented(a);
    const int32_t sr = ImgConvSrcRow(c, b.top), sc = ImgConvSrcCol(c, b.left);
    const uint8_t* firstOf = std::min(a.src[1], a.src[2]);
    const bool uFirst = a.src[1] < a.src[2];
    const uint8_t* pairs = firstOf + static_cast<intptr_t>(sr >> 1) * a.srcPitch[1] + 2 * (sc >> 1);
    const ImgConvSteps su = ImgConvDstSteps(a, 1), sv = ImgConvDstSteps(a, 2);
    const int32_t cw = (b.right - b.left + 1) >> 1, ch = (b.bottom - b.top + 1) >> 1;
    if (uFirst) {
        ImgConvCopyPairsOriented(pairs, a.srcPitch[1], a.dst[1], su.along, su.down, a.dst[2], sv.along, sv.down, cw,
                                 ch);
    } else {
        ImgConvCopyPairsOriented(pairs, a.srcPitch[1], a.dst[2], sv.along, sv.down, a.dst[1], su.along, su.down, cw,
                                 ch);
    }
}

// Band row y of an unoriented nearest luma copy, the source row clamped at the source
// rectangle's top; returns that source row.
inline int32_t NearestLumaRow(const ImgConvKernelArgs& a, int32_t y)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    const int32_t row = ImgConvClampTopRow(c, ImgConvNearestY(c, y));
    const uint8_t* sy = a.src[0] + static_cast<intptr_t>(row) * a.srcPitch[0];
    uint8_t* d = a.dst[0] + static_cast<intptr_t>(y - b.top) * a.dstPitch[0];
    int32_t px = ImgConvNearestX(c, b.left);
    for (int32_t x = b.left; x < b.right; ++x, px += static_cast<int32_t>(c.hStep))
        d[x - b.left] = sy[px >> 16];
    return row;
}

// Nearest-neighbour NV21 to I420 in 4 x 4 blocks: a chroma cell takes the pair under the source
// position of the first pixel of its 2 x 2 block (even row and column of the band).
void I420FromSemiPlanarNearestQuad(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    const uint8_t* firstOf = std::min(a.src[1], a.src[2]);
    const intptr_t uOff = a.src[1] - firstOf, vOff = a.src[2] - firstOf;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const int32_t row = NearestLumaRow(a, y);
        if ((y - b.top) & 1)
            continue;
        const uint8_t* pairs = firstOf + static_cast<intptr_t>(row >> 1) * a.srcPitch[1];
        uint8_t* du = a.dst[1] + static_cast<intptr_t>((y - b.top) >> 1) * a.dstPitch[1];
        uint8_t* dv = a.dst[2] + static_cast<intptr_t>((y - b.top) >> 1) * a.dstPitch[2];
        for (int32_t x = b.left; x < b.right; x += 2) {
            const uint8_t* p = pairs + ((ImgConvNearestX(c, x) >> 16) & ~1);
            du[(x - b.left) >> 1] = p[uOff];
            dv[(x - b.left) >> 1] = p[vOff];
        }
    }
}

// NV21 to I420 row by row, unscaled or nearest: every pixel writes the chroma cell of its image
// position, so the cell keeps the pair of its last band pixel.
void I420FromSemiPlanarNearest(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    const uint8_t* firstOf = std::min(a.src[1], a.src[2]);
    const intptr_t uOff = a.src[1] - firstOf, vOff = a.src[2] - firstOf;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const int32_t row = NearestLumaRow(a, y);
        // Only the last band row of each cell row decides.
        if (y + 1 < b.bottom && (y & 1) == 0)
            continue;
        const uint8_t* pairs = firstOf + static_cast<intptr_t>(row >> 1) * a.srcPitch[1];
        uint8_t* du = a.dst[1] + static_cast<intptr_t>((y >> 1) - (b.top >> 1)) * a.dstPitch[1];
        uint8_t* dv = a.dst[2] + static_cast<intptr_t>((y >> 1) - (b.top >> 1)) * a.dstPitch[2];
        for (int32_t x = b.left; x < b.right; ++x) {
            if (x + 1 < b.right && (x & 1) == 0)
                continue;
            const uint8_t* p = pairs + ((ImgConvNearestX(c, x) >> 16) & ~1);
            du[(x >> 1) - (b.left >> 1)] = p[uOff];
            dv[(x >> 1) - (b.left >> 1)] = p[vOff];
        }
    }
}

// Packed YUYV to I420: a chroma cell takes the group of its second band line (the last line of
// the pair) under its last band pixel.
void I420FromYuyv(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const uint8_t* s = a.src[0] + static_cast<intptr_t>(ImgConvSrcRow(c, y)) * a.srcPitch[0];
        uint8_t* d = a.dst[0] + static_cast<intptr_t>(y - b.top) * a.dstPitch[0];
        for (int32_t x = b.left; x < b.right; ++x)
            d[x - b.left] = s[2 * ImgConvSrcCol(c, x)];
    }
    const int32_t cellLeft = b.left >> 1, cellRight = ((b.right - 1) >> 1) + 1;
    for (int32_t j = 0; b.top + 2 * j < b.bottom; ++j) {
        const intptr_t row = ImgConvSrcRow(c, std::min(b.top + 2 * j + 1, b.bottom - 1));
        uint8_t* du = a.dst[1] + static_cast<intptr_t>(j) * a.dstPitch[1];
        uint8_t* dv = a.dst[2] + static_cast<intptr_t>(j) * a.dstPitch[2];
        for (int32_t cell = cellLeft; cell < cellRight; ++cell) {
            const intptr_t group = 4 * (ImgConvSrcCol(c, std::min(2 * cell + 1, b.right - 1)) >> 1);
            du[cell - cellLeft] = a.src[1][row * a.srcPitch[1] + group];
            dv[cell - cellLeft] = a.src[2][row * a.srcPitch[2] + group];
        }
    }
}

// Semi-planar 4:2:2 to I420: a chroma cell takes the pair of its first band line under its
// first band pixel.
void I420FromSemiPlanar422(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    ImgConvCopyLumaOriented(a);
    const int32_t cellLeft = b.left >> 1, cellRight = ((b.right - 1) >> 1) + 1;
    for (int32_t j = 0; b.top + 2 * j < b.bottom; ++j) {
        const intptr_t row = ImgConvSrcRow(c, b.top + 2 * j);
        uint8_t* du = a.dst[1] + static_cast<intptr_t>(j) * a.dstPitch[1];
        uint8_t* dv = a.dst[2] + static_cast<intptr_t>(j) * a.dstPitch[2];
        for (int32_t cell = cellLeft; cell < cellRight; ++cell) {
            const intptr_t offset = ImgConvSrcCol(c, std::max(2 * cell, b.left)) & ~1;
            du[cell - cellLeft] = a.src[1][row * a.srcPitch[1] + offset];
            dv[cell - cellLeft] = a.src[2][row * a.srcPitch[2] + offset];
        }
    }
}

} // namespace

void ImgConvCopyLumaOriented(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    const ImgConvSteps s = ImgConvDstSteps(a, 0);
    const uint8_t* src =
        a.src[0] + static_cast<intptr_t>(ImgConvSrcRow(c, b.top)) * a.srcPitch[0] + ImgConvSrcCol(c, b.left);
    ImgConvCopyPlaneOriented(src, a.srcPitch[0], a.dst[0], s.along, s.down, b.right - b.left, b.bottom - b.top);
}

const ImgConvKernel kImgConvPlanarResampleChroma = {"ImgConvPlanarResampleChroma", PlanarResampleChroma};
const ImgConvKernel kImgConvPlanarCopyQuad = {"ImgConvPlanarCopyQuad", PlanarCopy};
const ImgConvKernel kImgConvPlanarCopy = {"ImgConvPlanarCopy", PlanarCopy};
const ImgConvKernel kImgConvI420FromSemiPlanar = {"ImgConvI420FromSemiPlanar", I420FromSemiPlanar};
const ImgConvKernel kImgConvI420FromSemiPlanarTransposedQuad = {"ImgConvI420FromSemiPlanarTransposedQuad",
                                                                I420FromSemiPlanarTransposed};
const ImgConvKernel kImgConvI420FromSemiPlanarTransposedPairs = {"ImgConvI420FromSemiPlanarTransposedPairs",
                                                                 I420FromSemiPlanarTransposed};
const ImgConvKernel kImgConvI420FromSemiPlanarNearestQuad = {"ImgConvI420FromSemiPlanarNearestQuad",
                                                             I420FromSemiPlanarNearestQuad};
const ImgConvKernel kImgConvI420FromSemiPlanarNearest = {"ImgConvI420FromSemiPlanarNearest", I420FromSemiPlanarNearest};
const ImgConvKernel kImgConvI420FromYuyv = {"ImgConvI420FromYuyv", I420FromYuyv};
const ImgConvKernel kImgConvI420FromSemiPlanar422 = {"ImgConvI420FromSemiPlanar422", I420FromSemiPlanar422};
