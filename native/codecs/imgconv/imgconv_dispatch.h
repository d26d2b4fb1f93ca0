// Dispatch tables: each family's choice of kernel is a table of rows tested from the top; the
// first row whose kinds, scaling, orientation and mode all match names the kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "native/codecs/imgconv/imgconv_internal.h"

// Classes of sides a row can name (a bit each, so a row can name several).
enum : uint32_t {
    kSideI420 = 1u << 0,
    kSideYuv440 = 1u << 1,
    kSideI422 = 1u << 2,
    kSideI444 = 1u << 3,
    kSideGray = 1u << 4,
    kSideYuyv = 1u << 5,
    kSideNv21 = 1u << 6,
    kSideNv12 = 1u << 7,
    kSideNv16 = 1u << 8,
    kSideRgb16 = 1u << 9,
    kSideRgb24 = 1u << 10,
    kSideRgb32 = 1u << 11,
    kSideOther = 1u << 31,
    kSidePlanar = kSideI420 | kSideYuv440 | kSideI422 | kSideI444,
    kSidePlanarOrGray = kSidePlanar | kSideGray,
};

// Scaling classes (a row names a set).
enum : uint8_t {
    kUnscaled = 1,       // both steps 0x10000
    kScaledNearest = 2,  // scaled, interpolate flag clear
    kScaledBilinear = 4, // scaled, interpolate flag set
    kAnyScaling = 7,
};

// Orientation sets: bit n allows option word 1 = n.
constexpr uint8_t Orientations(std::initializer_list<int> values)
{
    uint8_t bits = 0;
    for (int v : values)
        bits = static_cast<uint8_t>(bits | (1u << v));
    return bits;
}
constexpr uint8_t kAnyOrientation = 0xff;

// Mode sets: bit m - 1 allows kernel mode m.
constexpr uint8_t Modes(std::initializer_list<int> values)
{
    uint8_t bits = 0;
    for (int v : values)
        bits = static_cast<uint8_t>(bits | (1u << (v - 1)));
    return bits;
}
constexpr uint8_t kAnyMode = 0x0f;

struct ImgConvDispatchRow {
    uint32_t src; // kSide* bits
    uint32_t dst;
    uint8_t scaling;
    uint8_t orientations;
    uint8_t modes;
    const ImgConvKernel* kernel;
};

uint32_t ImgConvSideClass(const ImgConvFormatInfo& info);
uint8_t ImgConvScalingClass(const ImgConvContext& ctx);

// First matching row's kernel, or nullptr.
const ImgConvKernel* ImgConvMatchRows(const ImgConvDispatchRow* rows, size_t count, const ImgConvContext& ctx);

template <size_t N>
const ImgConvKernel* ImgConvMatchRows(const ImgConvDispatchRow (&rows)[N], const ImgConvContext& ctx)
{
    return ImgConvMatchRows(rows, N, ctx);
}
