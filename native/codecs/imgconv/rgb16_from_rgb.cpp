// 16- and 24-bit RGB to 5-6-5: copies, nearest and bilinear rescaling, and the 24-bit reduction
// with its optional dither. Components are truncated, never rounded; a 16-bit kernel keeps the
// layout it is given, so both 5-6-5 orders share them.
#include "native/codecs/imgconv/rgb16_kernels.h"
#include "native/codecs/imgconv/rgb_kernel_util.h"

namespace {

// Nearest 16-bit rescaling; the set-up's steps keep the positions inside the source.
void Nearest16(const ImgConvKernelArgs& a)
{
    ImgConvNearestPacked<2>(a, [](uint8_t* out, const uint8_t* p) { out[0] = p[0], out[1] = p[1]; });
}

// Bilinear 16-bit rescaling on the fields expanded to 8 bits, clamped to the source rectangle.
void Bilinear16(const ImgConvKernelArgs& a)
{
    ImgConvBilinearPacked<2>(a, [](uint8_t* out, const ImgConvQuad& n) {
        const ImgConvRgb8 p = ImgConvExpand565(ImgConvLoad16(n.p00)), q1 = ImgConvExpand565(ImgConvLoad16(n.p01));
        const ImgConvRgb8 p2 = ImgConvExpand565(ImgConvLoad16(n.p10)), q2 = ImgConvExpand565(ImgConvLoad16(n.p11));
        const int32_t fx = n.fx, fy = n.fy;
        ImgConvStore16(out, ImgConvPack565(ImgConvMix(p.hi, q1.hi, p2.hi, q2.hi, fx, fy),
                                           ImgConvMix(p.mid, q1.mid, p2.mid, q2.mid, fx, fy),
                                           ImgConvMix(p.lo, q1.lo, p2.lo, q2.lo, fx, fy)));
    });
}

// 24-bit pixel bytes to 5-6-5: byte 2 to bits 11-15 and byte 0 to bits 0-4, or the other way
// round when swapping (a red-low source to a red-high destination).
template <bool Swap>
inline uint32_t From24(const uint8_t* p)
{
    return Swap ? ImgConvPack565(p[0], p[1], p[2]) : ImgConvPack565(p[2], p[1], p[0]);
}

// Unscaled reduction without orientation, truncating or with the dither carries (bytes 2, 1,
// 0 start at 3, 1, 3; a sum above 255 saturates before the shift and carries its low bits).
template <bool Dither>
void From24Unscaled(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    uint32_t carry[3] = {3, 1, 3};
    const uint32_t mask[3] = {7, 3, 7};
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const uint8_t* in = ImgConvPackedSrcRow(a, ImgConvSrcRow(c, y)) + 3 * ImgConvSrcCol(c, b.left);
        uint8_t* out = a.dst[0] + (y - b.top) * static_cast<intptr_t>(a.dstPitch[0]);
        for (int32_t x = b.left; x < b.right; ++x, in += 3, out += 2) {
            if (!Dither) {
                ImgConvStore16(out, From24<false>(in));
                continue;
            }
            uint32_t field[3];
            for (int i = 0; i < 3; ++i) {
                const uint32_t sum = in[2 - i] + carry[i];
                carry[i] = sum & mask[i];
                field[i] = sum > 255 ? 255 : sum;
            }
            ImgConvStore16(out, ImgConvPack565(static_cast<int32_t>(field[0]), static_cast<int32_t>(field[1]),
                                               static_cast<int32_t>(field[2])));
        }
    }
}

// Nearest 24-bit sampling, clamped at the source rectangle's edges, any orientation.
template <bool Swap>
void From24Nearest(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvSteps d = ImgConvDstSteps(a, 0);
    const ImgConvRect& b = a.band;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const uint8_t* in = ImgConvPackedSrcRow(a, ImgConvClampTopRow(c, ImgConvNearestY(c, y)));
        uint8_t* out = a.dst[0] + (y - b.top) * d.down;
        int32_t q = ImgConvNearestX(c, b.left);
        for (int32_t x = b.left; x < b.right; ++x, q += static_cast<int32_t>(c.hStep), out += d.along) {
            ImgConvStore16(out, From24<Swap>(in + 3 * ImgConvClampedCol(c, x, q)));
        }
    }
}

// Bilinear 24-bit sampling of each byte, clamped, any orientation.
void From24Bilinear(const ImgConvKernelArgs& a)
{
    ImgConvBilinearPacked<3>(a, [](uint8_t* out, const ImgConvQuad& n) {
        ImgConvStore16(out, ImgConvPack565(n.Mix(2), n.Mix(1), n.Mix(0)));
    });
}

} // namespace

// The pair and unrolled kernels differ from the per-pixel ones only in their stores; the
// generic steps give the same pictures for the orientations they are chosen for.
const ImgConvKernel kImgConvRgb16Copy = {"ImgConvRgb16Copy", ImgConvCopyPacked<2>};
const ImgConvKernel kImgConvRgb16CopyTransposedPairs = {"ImgConvRgb16CopyTransposedPairs", ImgConvCopyPacked<2>};
const ImgConvKernel kImgConvRgb16Nearest = {"ImgConvRgb16Nearest", Nearest16};
const ImgConvKernel kImgConvRgb16NearestPairs = {"ImgConvRgb16NearestPairs", Nearest16};
const ImgConvKernel kImgConvRgb16Bilinear = {"ImgConvRgb16Bilinear", Bilinear16};
const ImgConvKernel kImgConvRgb16BilinearPairs = {"ImgConvRgb16BilinearPairs", Bilinear16};
const ImgConvKernel kImgConvRgb565FromRgb24 = {"ImgConvRgb565FromRgb24", From24Unscaled<false>};
const ImgConvKernel kImgConvRgb565FromRgb24Dither = {"ImgConvRgb565FromRgb24Dither", From24Unscaled<true>};
const ImgConvKernel kImgConvRgb565FromRgb24Nearest = {"ImgConvRgb565FromRgb24Nearest", From24Nearest<false>};
const ImgConvKernel kImgConvRgb565FromRgb24NearestOriented = {"ImgConvRgb565FromRgb24NearestOriented",
                                                              From24Nearest<false>};
const ImgConvKernel kImgConvRgb565FromRgb24NearestBlock = {"ImgConvRgb565FromRgb24NearestBlock", From24Nearest<false>};
const ImgConvKernel kImgConvRgb565FromRgb24SwappedNearestBlock = {"ImgConvRgb565FromRgb24SwappedNearestBlock",
                                                                  From24Nearest<true>};
const ImgConvKernel kImgConvRgb565FromRgb24Bilinear = {"ImgConvRgb565FromRgb24Bilinear", From24Bilinear};
const ImgConvKernel kImgConvRgb565FromRgb24BilinearPairs = {"ImgConvRgb565FromRgb24BilinearPairs", From24Bilinear};
