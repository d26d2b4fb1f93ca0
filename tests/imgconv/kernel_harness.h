// Shared pieces of the kernel tests: the kernel the chain chooses for a conversion, and the
// differential run of one kernel against the fallback on the same bands (whole areas, odd
// origins, one- and two-pixel bands, each orientation given), with the fallback converting every
// pixel its own way and told through its chroma-pick seam which sample a kernel documents taking.
// Guard bytes and a pre-filled destination show anything written outside the band.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "native/codecs/imgconv/imgconv_internal.h"
#include "tests/imgconv/test_picture.h"

namespace imgconv_test {

constexpr int32_t kT = kImgConvTranspose, kH = kImgConvFlipHorizontal, kV = kImgConvFlipVertical;
constexpr const char* kFallback = "ImgConvConvertGeneric";

// One conversion to choose a kernel for; the source is 64 x 48.
struct ChoiceCase {
    int32_t src;
    int32_t dst;
    int32_t scale; // 1: unscaled; 2: halved; -2: doubled
    int32_t orientation;
    int32_t mode;
    int32_t filter;
    const char* kernel;
    int32_t dither = 0;
    int32_t brightness = 0;
};
std::string ChooseKernel(const ChoiceCase& c);
// Every row must name the kernel the chain chooses.
void CheckChoices(const ChoiceCase* cases, size_t count);
template <size_t N>
void CheckChoices(const ChoiceCase (&cases)[N])
{
    CheckChoices(cases, N);
}

// Which source pixels the fallback takes U and V from for kernel pixel (x, y) of band b, given
// the pixel (col, row) it reads.
using ChromaModel = std::function<ImgConvChromaPick(const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y,
                                                    int32_t col, int32_t row)>;

// Byte 3 of 32-bit destination pixels.
enum : int32_t {
    kByte3AsFallback = -1, // compared like every other byte
    kByte3Kept = -2,       // the kernel leaves it as it was
};

struct KernelCase {
    const char* kernel;
    int32_t src, dst;
    int32_t scale; // 1 unscaled, 2 halved, -2 doubled
    std::vector<int32_t> orientations;
    int32_t mode;
    int32_t filter;
    ChromaModel model = nullptr; // nullptr: each pixel's own sample, like the fallback
    bool evenBands = false;      // small bands on even positions (2 x 2 kernels)
    int32_t dither = 0;
    int32_t byte3 = kByte3AsFallback; // or the value the kernel writes there
    int32_t expectFilter = -1;        // build the expectation with this filter (a kernel that samples nearest)
};

// On the plain and on the vector code.
void RunKernelCase(const KernelCase& k);
// On the code the current SIMD setting selects.
void RunKernelCaseOnCurrentPath(const KernelCase& k);

// `v` moved down to an even distance from `origin`.
inline int32_t Even(int32_t v, int32_t origin)
{
    return origin + ((v - origin) & ~1);
}
// The shift of a chroma subsampling factor of 1 or 2.
inline int32_t Shift(int32_t factor)
{
    return factor == 2 ? 1 : 0;
}

// Chroma models shared by the families.
ImgConvChromaPick SamePick(int32_t col, int32_t row);
// Unscaled: the source pixel of the 2 x 2 kernel block's first pixel, blocks counted from the band
// (rows grouped by `rowGroup`).
ChromaModel BlockFirst(int32_t rowGroup = 2);
// Unscaled: the last band pixel of the pixel's 2 x 2 cell (rows paired from the band's top).
ChromaModel CellLast();
// Unscaled planar sources read at the cell of the shifted position minus the shifted offset.
ChromaModel CellShifted();

// Packed YUYV destinations: the U slot belongs to the macro-pixel's pixel at the lower address,
// the V slot to the other; `from` gives the source position whose chroma a pixel's slot takes.
using SlotSource =
    std::function<std::pair<int32_t, int32_t>(const ImgConvContext&, const ImgConvRect&, int32_t x, int32_t y)>;
ChromaModel Slots(SlotSource from);
// Unscaled: each slot from its own pixel.
SlotSource OwnUnscaled();

} // namespace imgconv_test
