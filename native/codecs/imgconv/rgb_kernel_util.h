// What the RGB kernel families share: layout tests on the mask positions and the small pixel
// helpers.
#pragma once

#include <cstdint>

#include "native/codecs/imgconv/imgconv_kernel_util.h"

// The planar YUV kinds with U before V the RGB families convert (I420, 4:4:0, 4:2:2, 4:4:4).
inline bool ImgConvPlanarUv(int32_t kind)
{
    return kind >= kKindI420 && kind <= kKindI444;
}

// A side's red, green and blue mask positions (trailing zero counts) and widths.
inline bool ImgConvMasksAt(const int32_t shift[3], int32_t red, int32_t green, int32_t blue)
{
    return shift[0] == red && shift[1] == green && shift[2] == blue;
}
inline bool ImgConvWidths(const int32_t bits[3], int32_t red, int32_t green, int32_t blue)
{
    return bits[0] == red && bits[1] == green && bits[2] == blue;
}

// 8-8-8 layouts (24 or 32 bits): red-high has bytes blue, green, red; red-low red, green, blue.
inline bool ImgConvSrcRgb888(const ImgConvContext& c)
{
    return ImgConvWidths(c.srcRgbBits, 8, 8, 8) &&
           (ImgConvMasksAt(c.srcRgbShift, 16, 8, 0) || ImgConvMasksAt(c.srcRgbShift, 0, 8, 16));
}
inline bool ImgConvDstRgb888(const ImgConvContext& c)
{
    return ImgConvWidths(c.dstRgbBits, 8, 8, 8) &&
           (ImgConvMasksAt(c.dstRgbShift, 16, 8, 0) || ImgConvMasksAt(c.dstRgbShift, 0, 8, 16));
}
inline bool ImgConvSrcRedLow888(const ImgConvContext& c)
{
    return ImgConvMasksAt(c.srcRgbShift, 0, 8, 16);
}
inline bool ImgConvDstRedLow888(const ImgConvContext& c)
{
    return ImgConvMasksAt(c.dstRgbShift, 0, 8, 16);
}

// 5-6-5 layouts: red-high has red in bits 11-15, red-low blue there.
inline bool ImgConvSrc565(const ImgConvContext& c)
{
    return ImgConvWidths(c.srcRgbBits, 5, 6, 5) &&
           (ImgConvMasksAt(c.srcRgbShift, 11, 5, 0) || ImgConvMasksAt(c.srcRgbShift, 0, 5, 11));
}
inline bool ImgConvDst565(const ImgConvContext& c)
{
    return ImgConvWidths(c.dstRgbBits, 5, 6, 5) &&
           (ImgConvMasksAt(c.dstRgbShift, 11, 5, 0) || ImgConvMasksAt(c.dstRgbShift, 0, 5, 11));
}
inline bool ImgConvSrcRedLow565(const ImgConvContext& c)
{
    return ImgConvMasksAt(c.srcRgbShift, 0, 5, 11);
}
inline bool ImgConvDstRedLow565(const ImgConvContext& c)
{
    return ImgConvMasksAt(c.dstRgbShift, 0, 5, 11);
}

// The set-up's YUV-to-RGB table: its clip bytes and its Y, U and V words.
struct ImgConvYuvTable {
    const uint8_t* clip;
    const uint32_t* y;
    const uint32_t* u;
    const uint32_t* v;
};
inline ImgConvYuvTable ImgConvYuvTableOf(const ImgConvContext& c)
{
    const auto* words = reinterpret_cast<const uint32_t*>(c.table);
    return {c.table, words + c.tableYWord, words + c.tableUWord, words + c.tableVWord};
}

// Where the YUV-to-RGB kernels read: planes 1 and 2 step by their bytes per sample (2 for
// semi-planar chroma, whose planes point at the first U and first V byte of the interleaved
// plane), each plane by its own pitch.
struct ImgConvYuvSource {
    const uint8_t* plane[3];
    intptr_t pitch[3];
    int32_t chromaBytes;
    int32_t cx, cy; // chroma shifts

    explicit ImgConvYuvSource(const ImgConvKernelArgs& a)
        : plane{a.src[0], a.src[1], a.src[2]},
          pitch{a.srcPitch[0], a.srcPitch[1], a.srcPitch[2]},
          chromaBytes(a.ctx->src.bytesPerPixel[1]),
          cx(ImgConvShiftOf(a.ctx->srcFactorH[1])),
          cy(ImgConvShiftOf(a.ctx->srcFactorV[1]))
    {}

    // Offsets of the U and V samples of source pixel (col, row) in planes 1 and 2.
    struct ChromaOffsets {
        intptr_t cb, cr;
    };

    uint32_t Luma(int32_t col, int32_t row) const { return plane[0][row * pitch[0] + col]; }
    ChromaOffsets ChromaAt(int32_t col, int32_t row) const
    {
        const intptr_t cell = row >> cy, along = static_cast<intptr_t>(col >> cx) * chromaBytes;
        return {cell * pitch[1] + along, cell * pitch[2] + along};
    }
    uint32_t Cb(const ChromaOffsets& at) const { return plane[1][at.cb]; }
    uint32_t Cr(const ChromaOffsets& at) const { return plane[2][at.cr]; }
};

// Nearest rescaling of a YUV source, any orientation: columns outside the destination rectangle
// and rows above the source rectangle take its edge, chroma is the sample at the chosen position.
// `pixel(out, luma, cb, cr)` writes one destination pixel.
template <class Pixel>
inline void ImgConvYuvNearest(const ImgConvKernelArgs& a, Pixel pixel)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvYuvSource s(a);
    const ImgConvSteps d = ImgConvDstSteps(a, 0);
    const ImgConvRect& b = a.band;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const int32_t row = ImgConvClampTopRow(c, ImgConvNearestY(c, y));
        uint8_t* out = a.dst[0] + (y - b.top) * d.down;
        int32_t q = ImgConvNearestX(c, b.left);
        for (int32_t x = b.left; x < b.right; ++x, q += static_cast<int32_t>(c.hStep), out += d.along) {
            const int32_t col = ImgConvClampedCol(c, x, q);
            const ImgConvYuvSource::ChromaOffsets at = s.ChromaAt(col, row);
            pixel(out, s.Luma(col, row), s.Cb(at), s.Cr(at));
        }
    }
}

// Bilinear luma with pixel centres aligned, clamped to the source rectangle, any orientation;
// chroma is the sample at the left interpolation column and the upper row.
template <class Pixel>
inline void ImgConvYuvBilinear(const ImgConvKernelArgs& a, Pixel pixel)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvYuvSource s(a);
    const ImgConvSteps d = ImgConvDstSteps(a, 0);
    const ImgConvRect& b = a.band;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const ImgConvTap row = ImgConvRowTap(c, ImgConvBilinearY(c, y));
        const uint8_t* r0 = s.plane[0] + row.index * s.pitch[0];
        const uint8_t* r1 = row.fraction ? r0 + s.pitch[0] : r0;
        uint8_t* out = a.dst[0] + (y - b.top) * d.down;
        int32_t q = ImgConvBilinearX(c, b.left);
        for (int32_t x = b.left; x < b.right; ++x, q += static_cast<int32_t>(c.hStep), out += d.along) {
            const ImgConvTap col = ImgConvColumnTap(c, x, q);
            const int32_t k0 = col.index, k1 = col.fraction ? k0 + 1 : k0;
            const int32_t luma = ImgConvMix(r0[k0], r0[k1], r1[k0], r1[k1], col.fraction, row.fraction);
            const ImgConvYuvSource::ChromaOffsets at = s.ChromaAt(k0, row.index);
            pixel(out, static_cast<uint32_t>(luma), s.Cb(at), s.Cr(at));
        }
    }
}

inline uint32_t ImgConvLoad16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}
inline void ImgConvStore16(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// A 5-6-5 value's fields left-aligned to 8 bits, low bits 0 (no bit replication).
struct ImgConvRgb8 {
    int32_t hi, mid, lo; // bits 11-15, 5-10, 0-4 of the 16-bit value
};
inline ImgConvRgb8 ImgConvExpand565(uint32_t value)
{
    return {static_cast<int32_t>((value >> 11) << 3), static_cast<int32_t>((value >> 3) & 0xfc),
            static_cast<int32_t>((value & 0x1f) << 3)};
}
inline uint32_t ImgConvPack565(int32_t hi, int32_t mid, int32_t lo)
{
    return static_cast<uint32_t>((hi >> 3) << 11 | (mid >> 2) << 5 | (lo >> 3));
}

// RGB to YUV through the eight product tables (16 fraction bits, truncated; no clamping).
struct ImgConvRgbToYuvTables {
    const int32_t* t;
    explicit ImgConvRgbToYuvTables(const ImgConvContext& c) : t(reinterpret_cast<const int32_t*>(c.table)) {}
    uint8_t Y(int32_t r, int32_t g, int32_t b) const
    {
        return static_cast<uint8_t>((t[kYFromR * 256 + r] + t[kYFromG * 256 + g] + t[kYFromB * 256 + b]) >> 16);
    }
    uint8_t U(int32_t r, int32_t g, int32_t b) const
    {
        return static_cast<uint8_t>((t[kNegUFromR * 256 + r] + t[kNegUFromG * 256 + g] + t[kUFromB * 256 + b]) >> 16);
    }
    uint8_t V(int32_t r, int32_t g, int32_t b) const
    {
        return static_cast<uint8_t>((t[kUFromB * 256 + r] + t[kNegVFromG * 256 + g] + t[kNegVFromB * 256 + b]) >> 16);
    }
};
