// YUV copy kernels that keep the layout: semi-planar 4:2:2 flipped, transposed or rescaled,
// and packed YUYV rescaled, by nearest neighbour.
#include "native/codecs/imgconv/imgconv_kernel_util.h"
#include "native/codecs/imgconv/yuvcopy_kernels.h"

namespace {

// Flips and transposes of semi-planar 4:2:2. Without a transpose each destination pair is the
// source pair under the first pixel of its column pair, in its own row. Transposed, a
// destination pair spans two source rows: U from the even one and V from the odd one, of the
// source pair under the destination row's source column.
void SemiPlanar422Oriented(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    ImgConvCopyLumaOriented(a);
    const ImgConvSteps su = ImgConvDstSteps(a, 1), sw = ImgConvDstSteps(a, 2);
    if (!c.transpose) {
        for (int32_t y = b.top; y < b.bottom; ++y) {
            const intptr_t row = ImgConvSrcRow(c, y);
            for (int32_t x = b.left; x < b.right; x += 2) {
                const intptr_t offset = ImgConvSrcCol(c, x) & ~1;
                const intptr_t cell = (x - b.left) >> 1;
                a.dst[1][(y - b.top) * su.down + cell * su.along] = a.src[1][row * a.srcPitch[1] + offset];
                a.dst[2][(y - b.top) * sw.down + cell * sw.along] = a.src[2][row * a.srcPitch[2] + offset];
            }
        }
        return;
    }
    for (int32_t y = b.top; y < b.bottom; y += 2) {
        const intptr_t even = ImgConvSrcRow(c, y);
        const intptr_t odd = ImgConvSrcRow(c, y + 1 < b.bottom ? y + 1 : y);
        const intptr_t cell = (y - b.top) >> 1;
        for (int32_t x = b.left; x < b.right; ++x) {
            const intptr_t offset = ImgConvSrcCol(c, x) & ~1;
            a.dst[1][(x - b.left) * su.along + cell * su.down] = a.src[1][even * a.srcPitch[1] + offset];
            a.dst[2][(x - b.left) * sw.along + cell * sw.down] = a.src[2][odd * a.srcPitch[2] + offset];
        }
    }
}

// Nearest-neighbour semi-planar 4:2:2: each destination row takes its own source row (clamped
// at the top of the source rectangle); a destination pair takes the source pair under the
// position of its first column.
void SemiPlanar422NearestQuad(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const intptr_t row = ImgConvClampTopRow(c, ImgConvNearestY(c, y));
        const uint8_t* sy = a.src[0] + row * a.srcPitch[0];
        uint8_t* d = a.dst[0] + static_cast<intptr_t>(y - b.top) * a.dstPitch[0];
        uint8_t* du = a.dst[1] + static_cast<intptr_t>(y - b.top) * a.dstPitch[1];
        uint8_t* dv = a.dst[2] + static_cast<intptr_t>(y - b.top) * a.dstPitch[2];
        int32_t px = ImgConvNearestX(c, b.left);
        for (int32_t x = b.left; x < b.right; ++x, px += static_cast<int32_t>(c.hStep)) {
            d[x - b.left] = sy[px >> 16];
            if ((x - b.left) & 1)
                continue;
            const intptr_t offset = (px >> 16) & ~1;
            du[x - b.left] = a.src[1][row * a.srcPitch[1] + offset];
            dv[x - b.left] = a.src[2][row * a.srcPitch[2] + offset];
        }
    }
}

// Nearest-neighbour packed YUYV: luma per pixel; each destination group takes the source group
// under the position of its first band pixel.
void YuyvNearestPairs(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const intptr_t row = ImgConvClampTopRow(c, ImgConvNearestY(c, y));
        const uint8_t* s = a.src[0] + row * a.srcPitch[0];
        uint8_t* d = a.dst[0] + static_cast<intptr_t>(y - b.top) * a.dstPitch[0];
        uint8_t* du = a.dst[1] + static_cast<intptr_t>(y - b.top) * a.dstPitch[1];
        uint8_t* dv = a.dst[2] + static_cast<intptr_t>(y - b.top) * a.dstPitch[2];
        int32_t px = ImgConvNearestX(c, b.left);
        for (int32_t x = b.left; x < b.right; ++x, px += static_cast<int32_t>(c.hStep)) {
            d[2 * (x - b.left)] = s[2 * (px >> 16)];
            if (x != b.left && (x & 1))
                continue; // the group's first band pixel decides
            const intptr_t group = 4 * ((x >> 1) - (b.left >> 1));
            const intptr_t source = 4 * ((px >> 16) >> 1);
            du[group] = a.src[1][row * a.srcPitch[1] + source];
            dv[group] = a.src[2][row * a.srcPitch[2] + source];
        }
    }
}

} // namespace

const ImgConvKernel kImgConvSemiPlanar422RowCopy = {"ImgConvSemiPlanar422RowCopy", SemiPlanar422Oriented};
const ImgConvKernel kImgConvSemiPlanar422Mirror = {"ImgConvSemiPlanar422Mirror", SemiPlanar422Oriented};
const ImgConvKernel kImgConvSemiPlanar422Transpose = {"ImgConvSemiPlanar422Transpose", SemiPlanar422Oriented};
const ImgConvKernel kImgConvSemiPlanar422TransposeMirror = {"ImgConvSemiPlanar422TransposeMirror",
                                                            SemiPlanar422Oriented};
const ImgConvKernel kImgConvSemiPlanar422NearestQuad = {"ImgConvSemiPlanar422NearestQuad", SemiPlanar422NearestQuad};
const ImgConvKernel kImgConvYuyvNearestPairs = {"ImgConvYuyvNearestPairs", YuyvNearestPairs};
