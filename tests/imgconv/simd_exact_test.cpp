// The vector YUV-to-32-bit-RGB arithmetic replaces the table lookups of the plain kernels; it must
// give their bytes for every luma, U and V value. Checked exhaustively (all 256^3 triples) for
// each colour setting whose context lets the vector code run.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "native/codecs/imgconv/imgconv_internal.h"
#include "native/codecs/imgconv/imgconv_kernel_util.h"
#include "native/codecs/imgconv/imgconv_simd.h"
#include "native/codecs/imgconv/rgb_simd.h"

namespace {

struct Setting {
    int32_t colour, brightness, contrast, saturation;
};

// Converts rows of all 256 luma values (the second row reversed) against every U and V pair, as
// I420 rows to 32-bit and to 24-bit pixels and as a packed YUYV row (both its vector forms), and compares each pixel with
// the table arithmetic (24-bit pixels: its bytes 0-2); returns the number of differing pixels.
template <bool RedLow>
int64_t Mismatches(const ImgConvContext& ctx)
{
    uint8_t y0[256], y1[256], u[128], v[128];
    for (int i = 0; i < 256; ++i)
        y0[i] = static_cast<uint8_t>(i), y1[i] = static_cast<uint8_t>(255 - i);
    uint32_t d0[256], d1[256], packed[256], packedWide[256];
    uint8_t yuyv[512], rgb0[3 * 256], rgb1[3 * 256];
    const auto same24 = [](const uint8_t* p, uint32_t pixel) {
        return p[0] == (pixel & 0xff) && p[1] == ((pixel >> 8) & 0xff) && p[2] == ((pixel >> 16) & 0xff);
    };
    const auto* words = reinterpret_cast<const uint32_t*>(ctx.table);
    int64_t bad = 0;
    for (int uv = 0; uv < 256; ++uv) {
        std::memset(u, uv, sizeof u);
        for (int vv = 0; vv < 256; ++vv) {
            std::memset(v, vv, sizeof v);
            ImgConvSimdI420RowsToRgb32(y0, y1, u, v, d0, d1, 256, ctx, RedLow);
            ImgConvSimdI420RowsToRgb24(y0, y1, u, v, rgb0, rgb1, 256, ctx, RedLow);
            for (int m = 0; m < 128; ++m) {
                yuyv[4 * m] = y0[2 * m], yuyv[4 * m + 1] = static_cast<uint8_t>(uv);
                yuyv[4 * m + 2] = y0[2 * m + 1], yuyv[4 * m + 3] = static_cast<uint8_t>(vv);
            }
            // The packed row on its AVX2 form, then on its 512-bit form where the CPU has one.
            ImgConvSetSimdWide(false);
            ImgConvSimdYuyvToRgb32(yuyv, reinterpret_cast<uint8_t*>(packed), 256, ctx, RedLow);
            ImgConvSetSimdWide(true);
            if (ImgConvSimdAvx512())
                ImgConvSimdYuyvToRgb32(yuyv, reinterpret_cast<uint8_t*>(packedWide), 256, ctx, RedLow);
            else
                std::memcpy(packedWide, packed, sizeof packed);
            const uint32_t ue = words[ctx.tableUWord + uv], ve = words[ctx.tableVWord + vv];
            for (int i = 0; i < 256; ++i) {
                const uint32_t expected = ImgConvRgb32Pixel<RedLow>(ctx.table, ue, ve, words[ctx.tableYWord + y0[i]]);
                const uint32_t second = ImgConvRgb32Pixel<RedLow>(ctx.table, ue, ve, words[ctx.tableYWord + y1[i]]);
                bad += d0[i] != expected;
                bad += packed[i] != expected;
                bad += packedWide[i] != expected;
                bad += d1[i] != second;
                bad += !same24(rgb0 + 3 * i, expected);
                bad += !same24(rgb1 + 3 * i, second);
            }
        }
    }
    return bad;
}

// The same for 5-6-5 pixels through the 16-bit table: each index shifted by the bits its field
// drops, then that field's clip byte.
template <bool RedLow>
int64_t Mismatches565(const ImgConvContext& ctx)
{
    uint8_t y[256], u[128], v[128];
    for (int i = 0; i < 256; ++i)
        y[i] = static_cast<uint8_t>(i);
    uint16_t out[256];
    const auto* words = reinterpret_cast<const uint32_t*>(ctx.table);
    const uint8_t* clip = ctx.table;
    int64_t bad = 0;
    for (int uv = 0; uv < 256; ++uv) {
        std::memset(u, uv, sizeof u);
        for (int vv = 0; vv < 256; ++vv) {
            std::memset(v, vv, sizeof v);
            ImgConvSimdI420RowToRgb565(y, u, v, reinterpret_cast<uint8_t*>(out), 256, ctx, RedLow);
            const uint32_t ue = words[ctx.tableUWord + uv], ve = words[ctx.tableVWord + vv];
            for (int i = 0; i < 256; ++i) {
                const uint32_t ye = words[ctx.tableYWord + y[i]];
                const uint32_t blue = clip[((ue + ye) >> 20) >> 3], red = clip[((ve + ye) >> 20) >> 3];
                const uint32_t green = clip[((((ue + ve) << 16) + ye) >> 20) >> 2];
                const uint32_t expected = RedLow ? blue << 11 | green << 5 | red : red << 11 | green << 5 | blue;
                bad += out[i] != expected;
            }
        }
    }
    return bad;
}

TEST(SimdExact, YuvToRgb32EveryTriple)
{
    if (!ImgConvSimdAvx2())
        GTEST_SKIP() << "no AVX2 on this CPU";
    const Setting settings[] = {
        {kImgConvColourBt601Limited, 0, 0, 0},     {kImgConvColourBt601Full, 0, 0, 0},
        {kImgConvColourBt709Limited, 0, 0, 0},     {kImgConvColourBt709Full, 0, 0, 0},
        {kImgConvColourBt601Limited, 40, -30, 60}, {kImgConvColourBt709Full, -128, 128, -128},
        {kImgConvColourBt601Full, 128, -128, 128},
    };
    int usable = 0;
    for (const Setting& s : settings) {
        for (const int32_t format : {kImgConvRgb32, kImgConvBgr32}) {
            ImgConvImage dst{format, 64, 48, nullptr}, src{kImgConvI420 | s.colour, 64, 48, nullptr};
            ImgConvOptions o{};
            o.mode = kImgConvModeAlign4;
            o.brightness = s.brightness, o.contrast = s.contrast, o.saturation = s.saturation;
            ImgConvHandle* handle = nullptr;
            ASSERT_EQ(kImgConvOk, ImgConvCreate(&dst, &src, &o, &handle));
            const ImgConvContext& ctx = *ImgConvHandleRecord(handle, 0)->context;
            if (ImgConvSimdRgb32Usable(ctx)) {
                ++usable;
                const int64_t bad = ctx.dstRgbShift[0] == 0 ? Mismatches<true>(ctx) : Mismatches<false>(ctx);
                EXPECT_EQ(0, bad) << "colour " << s.colour << " brightness " << s.brightness << " contrast "
                                  << s.contrast << " saturation " << s.saturation << " format " << format;
                if (usable == 1) {
                    // Entries read from the table rather than formed (a table the forms do not describe).
                    ImgConvContext gathered = ctx;
                    gathered.chromaComputed = false;
                    EXPECT_EQ(0,
                              gathered.dstRgbShift[0] == 0 ? Mismatches<true>(gathered) : Mismatches<false>(gathered));
                }
            }
            ImgConvDestroy(handle);
        }
    }
    // The four plain colour settings always take the vector path.
    EXPECT_GE(usable, 8);
}

} // namespace

namespace {

TEST(SimdExact, YuvToRgb565EveryTriple)
{
    if (!ImgConvSimdAvx2())
        GTEST_SKIP() << "no AVX2 on this CPU";
    const Setting settings[] = {
        {kImgConvColourBt601Limited, 0, 0, 0},
        {kImgConvColourBt709Full, 0, 0, 0},
        {kImgConvColourBt601Full, -60, 20, -40},
    };
    int usable = 0;
    for (const Setting& s : settings) {
        for (const int32_t format : {kImgConvRgb565, kImgConvBgr565}) {
            ImgConvImage dst{format, 64, 48, nullptr}, src{kImgConvI420 | s.colour, 64, 48, nullptr};
            ImgConvOptions o{};
            o.mode = kImgConvModeAlign4;
            o.brightness = s.brightness, o.contrast = s.contrast, o.saturation = s.saturation;
            ImgConvHandle* handle = nullptr;
            ASSERT_EQ(kImgConvOk, ImgConvCreate(&dst, &src, &o, &handle));
            const ImgConvContext& ctx = *ImgConvHandleRecord(handle, 0)->context;
            if (ImgConvSimdRgbUsable(ctx)) {
                ++usable;
                const int64_t bad = format == kImgConvBgr565 ? Mismatches565<true>(ctx) : Mismatches565<false>(ctx);
                EXPECT_EQ(0, bad) << "colour " << s.colour << " format " << format;
            }
            ImgConvDestroy(handle);
        }
    }
    EXPECT_GE(usable, 4);
}

} // namespace
