#include "native/src/publisher/testpattern.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int32_t kBits = 16;
}

void FillTestPattern(uint8_t* nv12, int32_t width, int32_t height, uint32_t number)
{
    uint8_t* luma = nv12;
    uint8_t* chroma = nv12 + static_cast<size_t>(width) * height;
    // The number's rows sit in the middle, where any centred crop keeps them.
    const int32_t bandTop = height / 2 - height / 16;
    const int32_t bandBottom = height / 2 + height / 16;
    const int32_t span = std::min(width, height * 4 / 3);
    const int32_t left = (width - span) / 2;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = luma + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            if (y >= bandTop && y < bandBottom) {
                // Across the centred 4:3 part only, which is what the camera keeps.
                const int32_t bit = std::clamp((x - left) * kBits / span, 0, kBits - 1);
                row[x] = (number >> (kBits - 1 - bit)) & 1 ? 235 : 16;
            } else {
                row[x] = static_cast<uint8_t>(40 + ((x + 4 * number) % width) * 180 / width);
            }
        }
    }
    for (int32_t y = 0; y < height / 2; ++y) {
        uint8_t* row = chroma + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width / 2; ++x) {
            const bool inBand = 2 * y >= bandTop && 2 * y < bandBottom;
            row[2 * x] = inBand ? 128 : static_cast<uint8_t>(64 + (x * 8 / (width / 2)) * 16);
            row[2 * x + 1] = inBand ? 128 : static_cast<uint8_t>(192 - (y * 8 / (height / 2)) * 16);
        }
    }
}

uint32_t ReadTestPatternNumber(const uint8_t* luma, int32_t width, int32_t height, int32_t stride)
{
    // The middle of every block, in the middle of the band: far from edges blurred by scaling
    // and coding.
    const int32_t y = height / 2;
    uint32_t number = 0;
    for (int32_t bit = 0; bit < kBits; ++bit) {
        const int32_t x = (2 * bit + 1) * width / (2 * kBits);
        number = (number << 1) | (luma[static_cast<size_t>(y) * stride + x] > 128 ? 1u : 0u);
    }
    return number;
}
