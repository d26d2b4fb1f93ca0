// RGB to planar YUV kernels shared by the 16- and 24-bit families, over a pixel reader:
// per pixel in any orientation, 2 x 2 blocks for I420 without orientation, and bilinear
// sampling of the components. Chroma is never averaged: a cell takes the colour of the last
// pixel converted into it (for the blocks, their bottom-right pixel).
#pragma once

#include <algorithm>
#include <type_traits>

#include "native/codecs/imgconv/imgconv_simd.h"
#include "native/codecs/imgconv/rgb_kernel_util.h"
#include "native/codecs/imgconv/rgb_simd.h"

namespace imgconv_rgb {

struct Rgb {
    int32_t r, g, b;
};

// Red-high 5-6-5, its fields left-aligned to 8 bits with the low bits 0.
struct Read565 {
    static constexpr int32_t kBytes = 2;
    static Rgb At(const uint8_t* p)
    {
        const ImgConvRgb8 f = ImgConvExpand565(ImgConvLoad16(p));
        return {f.hi, f.mid, f.lo};
    }
};

// 24-bit bytes blue, green, red.
struct ReadBgr24 {
    static constexpr int32_t kBytes = 3;
    static Rgb At(const uint8_t* p) { return {p[2], p[1], p[0]}; }
};

// 32-bit 8-8-8 words (the top byte is not read): red-high has blue in byte 0, red-low red.
template <bool RedLow>
struct Read32 {
    static constexpr int32_t kBytes = 4;
    static constexpr bool kRedLow = RedLow;
    static Rgb At(const uint8_t* p) { return RedLow ? Rgb{p[0], p[1], p[2]} : Rgb{p[2], p[1], p[0]}; }
};

// Destination addressing of the three planes for kernel pixel (x, y) of a band.
struct YuvOut {
    uint8_t* plane[3];
    ImgConvSteps step[3];
    int32_t cx, cy; // destination chroma shifts, kernel orientation
    ImgConvRect band;
    const int32_t* mirror;

    explicit YuvOut(const ImgConvKernelArgs& a)
        : plane{a.dst[0], a.dst[1], a.dst[2]},
          step{ImgConvDstSteps(a, 0), ImgConvDstSteps(a, 1), ImgConvDstSteps(a, 2)},
          cx(ImgConvShiftOf(a.ctx->dstFactorH[1])),
          cy(ImgConvShiftOf(a.ctx->dstFactorV[1])),
          band(a.band),
          mirror(a.ctx->dstMirror)
    {}

    uint8_t* Luma(int32_t x, int32_t y) const
    {
        return plane[0] + (y - band.top) * step[0].down + (x - band.left) * step[0].along;
    }
    uint8_t* Chroma(int k, int32_t x, int32_t y) const
    {
        return plane[k] + ImgConvChromaSteps(band.top, y, 1 << cy, mirror[1]) * step[k].down +
               ImgConvChromaSteps(band.left, x, 1 << cx, mirror[0]) * step[k].along;
    }
    void Put(const ImgConvRgbToYuvTables& t, int32_t x, int32_t y, const Rgb& p) const
    {
        *Luma(x, y) = t.Y(p.r, p.g, p.b);
        *Chroma(1, x, y) = t.U(p.r, p.g, p.b);
        *Chroma(2, x, y) = t.V(p.r, p.g, p.b);
    }
};

// Unscaled, per pixel, any orientation; every pixel writes its chroma cell.
template <class Reader>
void PlanarPerPixel(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRgbToYuvTables t(c);
    const YuvOut out(a);
    const ImgConvRect& b = a.band;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const uint8_t* in = ImgConvPackedSrcRow(a, ImgConvSrcRow(c, y)) + Reader::kBytes * ImgConvSrcCol(c, b.left);
        for (int32_t x = b.left; x < b.right; ++x, in += Reader::kBytes)
            out.Put(t, x, y, Reader::At(in));
    }
}

// The product tables are linear (entry i = i x coefficient + offset), so a sum of three
// entries equals the same sum computed from the entries 0 and 1; rows of whole blocks use that
// form, which the compiler turns into vector code.
struct LinearSums {
    int32_t c[3][4]; // Y, U, V: coefficients of red, green, blue, then the offset

    explicit LinearSums(const ImgConvContext& ctx)
    {
        const auto* t = reinterpret_cast<const int32_t*>(ctx.table);
        const int32_t tables[3][3] = {
            {kYFromR, kYFromG, kYFromB}, {kNegUFromR, kNegUFromG, kUFromB}, {kUFromB, kNegVFromG, kNegVFromB}};
        for (int k = 0; k < 3; ++k) {
            c[k][3] = 0;
            for (int i = 0; i < 3; ++i) {
                const int32_t* table = t + 256 * tables[k][i];
                c[k][i] = table[1] - table[0];
                c[k][3] += table[0];
            }
        }
    }
    static uint8_t Sum(const int32_t* k, const Rgb& p)
    {
        return static_cast<uint8_t>((p.r * k[0] + p.g * k[1] + p.b * k[2] + k[3]) >> 16);
    }
};

// GCC clones the row loops for AVX2; clang cannot clone templates and builds them once.
#if defined(__clang__)
#define IMGCONV_AVX2_CLONES
#else
#define IMGCONV_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// Luma of `count` pixels of one row (vector code where the CPU has AVX2).
template <class Reader>
IMGCONV_AVX2_CLONES void LumaRow(const uint8_t* in, uint8_t* out, int32_t count, const int32_t* k)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = LinearSums::Sum(k, Reader::At(in + Reader::kBytes * i));
}

// Chroma of `count` cells from the second pixel of each pair of `in`.
template <class Reader>
IMGCONV_AVX2_CLONES void ChromaRow(const uint8_t* in, uint8_t* u, uint8_t* v, int32_t count, const LinearSums& s)
{
    for (int32_t i = 0; i < count; ++i) {
        const Rgb p = Reader::At(in + Reader::kBytes * (2 * i + 1));
        u[i] = LinearSums::Sum(s.c[1], p);
        v[i] = LinearSums::Sum(s.c[2], p);
    }
}

// Unscaled I420 without orientation, 2 x 2 per step: four luma values and the chroma of the
// block's bottom-right pixel (the last one inside the band for a partial block).
template <class Reader>
void I420Blocks(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRgbToYuvTables t(c);
    const LinearSums sums(c);
    const YuvOut out(a);
    const ImgConvRect& b = a.band;
    constexpr int32_t n = Reader::kBytes;
    constexpr bool kBgr24 = std::is_same_v<Reader, ReadBgr24>;
    // The vector rows' form of the sums, once per band.
    ImgConvSimdRgbSums vectorSums;
    if constexpr (kBgr24) {
        if (ImgConvSimdAvx2())
            vectorSums = ImgConvSimdRgbSumsOf(sums.c, false, true);
    } else if constexpr (n == 4) {
        if (ImgConvSimdAvx2())
            vectorSums = ImgConvSimdRgbSumsOf(sums.c, Reader::kRedLow, false);
    } else if constexpr (std::is_same_v<Reader, Read565>) {
        // 5-6-5 rows go through the 32-bit rows, widened a stretch at a time.
        if (ImgConvSimdAvx2())
            vectorSums = ImgConvSimdRgbSumsOf(sums.c, false, false);
    }
    for (int32_t y = b.top; y < b.bottom; y += 2) {
        const int32_t rows = y + 1 < b.bottom ? 2 : 1;
        const uint8_t* in0 = ImgConvPackedSrcRow(a, ImgConvSrcRow(c, y)) + n * ImgConvSrcCol(c, b.left);
        const uint8_t* in1 = in0 + a.srcPitch[0];
        uint8_t* l0 = out.Luma(b.left, y);
        uint8_t* l1 = l0 + out.step[0].down;
        uint8_t* u = out.Chroma(1, b.left, y);
        uint8_t* v = out.Chroma(2, b.left, y);
        int32_t x = b.left;
        // Moves every position past `pairs` converted pixel pairs.
        auto skip = [&](int32_t pairs) {
            x += 2 * pairs, in0 += 2 * n * pairs, in1 += 2 * n * pairs, l0 += 2 * pairs, l1 += 2 * pairs;
            u += pairs, v += pairs;
        };
        if constexpr (kBgr24) {
            // Groups of four pairs.
            const int32_t pairs = 4 * ((b.right - b.left) / 8);
            if (rows == 2 && vectorSums.usable && pairs > 0) {
                ImgConvSimdBgr24ToI420Rows(in0, in1, l0, l1, u, v, pairs, vectorSums);
                skip(pairs);
            }
        }
        if constexpr (n == 4) {
            // Groups of eight pairs; 32-bit loads never reach past the pixels converted.
            const int32_t pairs = 8 * ((b.right - b.left) / 16);
            if (rows == 2 && vectorSums.usable && pairs > 0) {
                ImgConvSimdRgb32ToI420Rows(in0, in1, l0, l1, u, v, pairs, vectorSums);
                skip(pairs);
            }
        }
        if constexpr (std::is_same_v<Reader, Read565>) {
            constexpr int32_t kStretch = 256; // pixels widened at once
            const int32_t total = 8 * ((b.right - b.left) / 16);
            if (rows == 2 && vectorSums.usable) {
                alignas(32) uint8_t wide[2][4 * kStretch];
                for (int32_t done = 0; done < total;) {
                    const int32_t pairs = std::min(total - done, kStretch / 2);
                    ImgConvSimdRgb32FromRgb565Row(in0, wide[0], 2 * pairs);
                    ImgConvSimdRgb32FromRgb565Row(in1, wide[1], 2 * pairs);
                    ImgConvSimdRgb32ToI420Rows(wide[0], wide[1], l0, l1, u, v, pairs, vectorSums);
                    skip(pairs);
                    done += pairs;
                }
            }
        }
        if (rows == 2) {
            const int32_t pairs = (b.right - x) / 2;
            LumaRow<Reader>(in0, l0, 2 * pairs, sums.c[0]);
            LumaRow<Reader>(in1, l1, 2 * pairs, sums.c[0]);
            ChromaRow<Reader>(in1, u, v, pairs, sums);
            skip(pairs);
        }
        for (; x < b.right; skip(1)) {
            const int32_t cols = x + 1 < b.right ? 2 : 1;
            Rgb last{};
            for (int32_t dy = 0; dy < rows; ++dy) {
                for (int32_t dx = 0; dx < cols; ++dx) {
                    last = Reader::At((dy ? in1 : in0) + n * dx);
                    (dy ? l1 : l0)[dx] = t.Y(last.r, last.g, last.b);
                }
            }
            *u = t.U(last.r, last.g, last.b);
            *v = t.V(last.r, last.g, last.b);
        }
    }
}

// Bilinear positions on the components; the interpolated values index the tables directly.
template <class Reader>
void PlanarBilinear(const ImgConvKernelArgs& a)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRgbToYuvTables t(c);
    const YuvOut out(a);
    const ImgConvRect& b = a.band;
    constexpr int32_t n = Reader::kBytes;
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const ImgConvTap row = ImgConvRowTap(c, ImgConvBilinearY(c, y));
        const uint8_t* r0 = ImgConvPackedSrcRow(a, row.index);
        const uint8_t* r1 = row.fraction ? r0 + a.srcPitch[0] : r0;
        int32_t q = ImgConvBilinearX(c, b.left);
        for (int32_t x = b.left; x < b.right; ++x, q += static_cast<int32_t>(c.hStep)) {
            const ImgConvTap col = ImgConvColumnTap(c, x, q);
            const int32_t k0 = n * col.index, k1 = col.fraction ? k0 + n : k0;
            const Rgb p = Reader::At(r0 + k0), p1 = Reader::At(r0 + k1), p2 = Reader::At(r1 + k0),
                      p3 = Reader::At(r1 + k1);
            const int32_t fx = col.fraction, fy = row.fraction;
            out.Put(t, x, y,
                    {ImgConvMix(p.r, p1.r, p2.r, p3.r, fx, fy), ImgConvMix(p.g, p1.g, p2.g, p3.g, fx, fy),
                     ImgConvMix(p.b, p1.b, p2.b, p3.b, fx, fy)});
        }
    }
}

} // namespace imgconv_rgb
