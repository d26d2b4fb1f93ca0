// Format reduction, set-up (steps, fit, kernel mode, rectangles, tables), the interface's
// argument checks and the split processing of a picture into interior and border bands.
#include <gtest/gtest.h>

#include <vector>

#include "native/codecs/imgconv/imgconv_internal.h"
#include "native/codecs/platform/mplatform.h"
#include "tests/imgconv/test_picture.h"

bool operator==(const ImgConvRect& a, const ImgConvRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::ostream& operator<<(std::ostream& os, const ImgConvRect& r)
{
    return os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace imgconv_test {
namespace {

struct ContextHolder {
    ImgConvBandRecord* record = nullptr;
    int32_t code = 0;
    ~ContextHolder() { ImgConvReleaseContext(record); }
    const ImgConvContext& ctx() const { return *record->context; }
};

void Make(ContextHolder& h, ImgConvImage dst, ImgConvImage src, const ImgConvOptions& o)
{
    h.code = ImgConvSetUp(&dst, &src, &o, &h.record);
}

TEST(FormatReduction, KindsFlagsAndPlaneLayouts)
{
    struct Case {
        int32_t format;
        int32_t kind;
        int32_t flags;
        std::vector<int32_t> words; // masks (b, g, r) or factors (h0..2, v0..2)
        int32_t bytes0;
        int32_t planes;
    };
    const Case cases[] = {
        {kImgConvRgb565, kKindRgb, 16, {0x1f, 0x7e0, 0xf800}, 2, 1},
        {kImgConvBgr565, kKindRgb, 16, {0xf800, 0x7e0, 0x1f}, 2, 1},
        {kImgConvRgb32, kKindRgb, 32, {0xff, 0xff00, 0xff0000}, 4, 1},
        {kImgConvBgr32, kKindRgb, 32, {0xff0000, 0xff00, 0xff}, 4, 1},
        {kImgConvRgb32Alias, kKindRgb, 32, {0xff, 0xff00, 0xff0000}, 4, 1},
        {kImgConvPalette4, kKindRgb, 4, {0, 0, 0}, 1, 1},
        {kImgConvI420, kKindI420, kColour601Limited, {1, 2, 2, 1, 2, 2}, 1, 3},
        {kImgConvI422 | kImgConvColourBt709Full, kKindI422, kColour709Full, {1, 2, 2, 1, 1, 1}, 1, 3},
        {kImgConvYuv440 | kImgConvColourBt601Full, kKindYuv440, kColour601Full, {1, 1, 1, 1, 2, 2}, 1, 3},
        {kImgConvYv12, kKindYv12, kColour601Limited, {1, 2, 2, 1, 2, 2}, 1, 3},
        {0x50000833, kKindPlanarGeneric, kColour601Limited, {1, 4, 4, 1, 4, 4}, 1, 3},
        {0x50000a33, kKindPlanarGenericVu, kColour601Limited, {1, 4, 4, 1, 4, 4}, 1, 3},
        {kImgConvYuyv, kKindYuyv, kColour601Limited, {0, 0, 0, 0, 0, 0}, 2, 1},
        {0x50000310, 528, kColour601Limited, {0, 0, 0, 0, 0, 0}, 2, 1},
        {0x50000600, 579, kColour601Limited, {0, 0, 0, 0, 0, 0}, 3, 1},
        {kImgConvGray | kImgConvColourBt709Limited, kKindGray, kColour709Limited, {0, 0, 0, 0, 0, 0}, 1, 1},
        {kImgConvNv21, kKindNv21, kColour601Limited, {1, 2, 2, 1, 2, 2}, 1, 3},
        {kImgConvNv16, kKindNv16, kColour601Limited, {1, 2, 2, 1, 1, 1}, 1, 3},
        {0x70000008, kKindPackedPairs, kColour601Limited, {0, 0, 0, 0, 0, 0}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatName(c.format));
        ImgConvFormatInfo info;
        ImgConvPlaneSet planes;
        ASSERT_EQ(kImgConvOk, ImgConvReduceFormat({c.format, 4, 4, nullptr}, &info, &planes));
        EXPECT_EQ(c.kind, info.kind);
        EXPECT_EQ(c.flags, info.flags);
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(c.words[i], info.words[i]) << i;
        EXPECT_EQ(c.bytes0, planes.bytesPerPixel[0]);
        EXPECT_EQ(c.planes, planes.planeCount);
    }
    // Packed group offsets.
    ImgConvFormatInfo info;
    ImgConvPlaneSet planes;
    ASSERT_EQ(kImgConvOk, ImgConvReduceFormat({kImgConvUyvy, 4, 4, nullptr}, &info, &planes));
    EXPECT_EQ(1, planes.offsetY);
    EXPECT_EQ(0, planes.offsetU);
    EXPECT_EQ(2, planes.offsetV);
    EXPECT_TRUE(planes.packedYuv);
}

TEST(FormatReduction, RefusedCodes)
{
    for (const int32_t format : {0x64000000 | 0x03000000, 0x18000777, 0x37000555, 0x42000000, 0x50000c11, 0x70000006,
                                 0x20000000, 0x17000fff, 0x1500077a}) {
        ImgConvFormatInfo info;
        ImgConvPlaneSet planes;
        EXPECT_EQ(kImgConvUnsupported, ImgConvReduceFormat({format, 4, 4, nullptr}, &info, &planes))
            << FormatName(format);
    }
    ImgConvHandle* handle = reinterpret_cast<ImgConvHandle*>(1);
    ImgConvImage dst{0x67000000, 4, 4, nullptr}, src{kImgConvI420, 4, 4, nullptr};
    const ImgConvOptions o{};
    EXPECT_EQ(kImgConvUnsupported, ImgConvCreate(&dst, &src, &o, &handle));
    EXPECT_EQ(nullptr, handle);
}

TEST(SetUp, StepsInversesAndFlags)
{
    struct Case {
        int32_t sw, sh, dw, dh, orientation;
        uint32_t h, v, hi, vi;
        bool doubleSize;
    };
    for (const Case& c : {Case{640, 480, 320, 240, 0, 0x20000, 0x20000, 0x8000, 0x8000, false},
                          Case{320, 240, 640, 480, 0, 0x8000, 0x8000, 0x20000, 0x20000, true},
                          Case{480, 640, 320, 240, kImgConvTranspose, 0x20000, 0x20000, 0x8000, 0x8000, false}}) {
        ContextHolder h;
        Make(h, {kImgConvRgb32, c.dw, c.dh, nullptr}, {kImgConvI420, c.sw, c.sh, nullptr},
             Options(c.orientation, 1, 2));
        ASSERT_EQ(kImgConvOk, h.code);
        EXPECT_EQ(c.h, h.ctx().hStep);
        EXPECT_EQ(c.v, h.ctx().vStep);
        EXPECT_EQ(c.hi, h.ctx().hInverse);
        EXPECT_EQ(c.vi, h.ctx().vInverse);
        EXPECT_EQ(c.doubleSize, h.ctx().doubleSize);
        EXPECT_EQ(kCategoryYuvToRgb, h.ctx().category);
    }
    // Interpolation of an unscaled conversion is dropped.
    ContextHolder h;
    Make(h, {kImgConvRgb32, 64, 64, nullptr}, {kImgConvI420, 64, 64, nullptr}, Options(0, 1, 2));
    EXPECT_FALSE(h.ctx().interpolate);
    EXPECT_TRUE(h.ctx().unscaled);
    EXPECT_EQ((ImgConvRect{1, 1, 65, 65}), h.ctx().dstRect);
}

TEST(SetUp, FitInsideAndFill)
{
    {
        ImgConvOptions o = Options(0, kImgConvModeAlign4);
        o.fit = kImgConvFitInside;
        ContextHolder h;
        Make(h, {kImgConvI420, 320, 320, nullptr}, {kImgConvI420, 640, 480, nullptr}, o);
        ASSERT_EQ(kImgConvOk, h.code);
        EXPECT_EQ(40, h.record->dstOriginY);
        EXPECT_EQ(240, h.record->dstHeight);
        EXPECT_EQ(320, h.record->dstWidth);
        EXPECT_EQ(0x20000u, h.ctx().vStep);
    }
    {
        ImgConvOptions o = Options(0, kImgConvModeAlign4);
        o.fit = kImgConvFitFill;
        ContextHolder h;
        Make(h, {kImgConvI420, 320, 320, nullptr}, {kImgConvI420, 640, 480, nullptr}, o);
        ASSERT_EQ(kImgConvOk, h.code);
        EXPECT_EQ(80, h.ctx().srcOriginX);
        EXPECT_EQ(480, h.record->srcWidth);
        EXPECT_EQ(0x18000u, h.ctx().hStep);
        EXPECT_EQ(0x18000u, h.ctx().vStep);
        EXPECT_EQ(0xaaaau, h.ctx().hInverse);
        EXPECT_EQ((ImgConvRect{-52, 0, 374, 321}), h.ctx().dstRect);
    }
}

TEST(SetUp, KernelModeRule)
{
    struct Case {
        int32_t src, dst, sw, dw, filter, orientation, mode, expected;
    };
    const Case cases[] = {
        {kImgConvI420, kImgConvI420, 64, 32, 2, 3, 4, 4},      {kImgConvI420, kImgConvI420, 64, 32, 2, 1, 4, 2},
        {kImgConvI420, kImgConvI420, 64, 64, 2, 0, 4, 3},      {kImgConvNv21, kImgConvI420, 64, 64, 0, 0, 3, 3},
        {kImgConvNv12, kImgConvI420, 64, 64, 0, 0, 3, 2},      {kImgConvI420, kImgConvYuyv, 64, 32, 0, 0, 3, 2},
        {kImgConvI420, kImgConvYuyv, 64, 32, 0, 3, 3, 3},      {kImgConvI420, kImgConvYuyv, 64, 64, 0, 0, 3, 3},
        {kImgConvPalette8, kImgConvRgb32, 64, 64, 0, 0, 3, 1}, {0x50000833, kImgConvI420, 64, 64, 0, 0, 3, 1},
        {kImgConvI420, kImgConvRgb32, 64, 64, 0, 0, 7, 1},
    };
    for (const Case& c : cases) {
        ContextHolder h;
        static const uint8_t palette[1024] = {};
        Make(h, {c.dst, c.dw, c.dw, nullptr}, {c.src, c.sw, c.sw, palette}, Options(c.orientation, c.mode, c.filter));
        ASSERT_EQ(kImgConvOk, h.code);
        EXPECT_EQ(c.expected, h.ctx().mode) << FormatName(c.src) << " -> " << FormatName(c.dst);
    }
}

// Map bytes of a YUV-to-YUV context.
std::vector<uint8_t> MapOf(int32_t srcFormat, int32_t dstFormat, int32_t brightness, int32_t contrast,
                           int32_t saturation)
{
    ImgConvOptions o{};
    o.brightness = brightness;
    o.contrast = contrast;
    o.saturation = saturation;
    ContextHolder h;
    Make(h, {dstFormat, 8, 8, nullptr}, {srcFormat, 8, 8, nullptr}, o);
    EXPECT_TRUE(h.ctx().mapTable);
    return std::vector<uint8_t>(h.ctx().table, h.ctx().table + 512);
}

TEST(SetUp, LumaAndChromaMaps)
{
    const int32_t limited = kImgConvI420, full = kImgConvI420 | kImgConvColourBt601Full;
    auto m = MapOf(limited, full, 0, 0, 0);
    EXPECT_EQ(0, m[16]);
    EXPECT_EQ(255, m[235]);
    EXPECT_EQ(0, m[256 + 16]);
    EXPECT_EQ(128, m[256 + 128]);
    EXPECT_EQ(255, m[256 + 240]);
    m = MapOf(full, limited, 0, 0, 0);
    EXPECT_EQ(16, m[0]);
    EXPECT_EQ(234, m[255]);
    EXPECT_EQ(16, m[256 + 0]);
    EXPECT_EQ(128, m[256 + 128]);
    EXPECT_EQ(239, m[256 + 255]);
    m = MapOf(limited, limited, 10, 0, 0);
    EXPECT_EQ(10, m[0]);
    EXPECT_EQ(245, m[235]);
    m = MapOf(limited, limited, 0, 32, 0);
    EXPECT_EQ(0, m[16]);
    EXPECT_EQ(128, m[128]);
    m = MapOf(limited, limited, 0, 0, -64);
    EXPECT_EQ(64, m[256 + 0]);
    EXPECT_EQ(192, m[256 + 255]);
    EXPECT_EQ(100, m[100]);

    // Different matrices of one range need no map.
    ContextHolder h;
    Make(h, {kImgConvI420 | kImgConvColourBt709Limited, 8, 8, nullptr}, {kImgConvI420, 8, 8, nullptr},
         ImgConvOptions{});
    EXPECT_FALSE(h.ctx().mapTable);
    EXPECT_EQ(nullptr, h.ctx().table);
}

TEST(SetUp, RgbToYuvTableGivesTruncatedValues)
{
    ContextHolder h;
    Make(h, {kImgConvI420, 8, 8, nullptr}, {kImgConvRgb24, 8, 8, nullptr}, ImgConvOptions{});
    const auto* t = reinterpret_cast<const int32_t*>(h.ctx().table);
    auto y = [&](int r, int g, int b) {
        return (t[kYFromR * 256 + r] + t[kYFromG * 256 + g] + t[kYFromB * 256 + b]) >> 16;
    };
    auto u = [&](int r, int g, int b) {
        return (t[kNegUFromR * 256 + r] + t[kNegUFromG * 256 + g] + t[kUFromB * 256 + b]) >> 16;
    };
    auto v = [&](int r, int g, int b) {
        return (t[kUFromB * 256 + r] + t[kNegVFromG * 256 + g] + t[kNegVFromB * 256 + b]) >> 16;
    };
    EXPECT_EQ(234, y(255, 255, 255));
    EXPECT_EQ(127, u(255, 255, 255));
    EXPECT_EQ(127, v(255, 255, 255));
    EXPECT_EQ(16, y(0, 0, 0));
    EXPECT_EQ(128, u(0, 0, 0));
}

TEST(Interface, ArgumentChecks)
{
    ImgConvImage dst{kImgConvI420, 16, 16, nullptr}, src{kImgConvI420, 16, 16, nullptr};
    const ImgConvOptions o{};
    ImgConvHandle* handle = nullptr;
    EXPECT_EQ(kImgConvBadArgument, ImgConvCreate(nullptr, &src, &o, &handle));
    EXPECT_EQ(kImgConvBadArgument, ImgConvCreate(&dst, &src, nullptr, &handle));
    ImgConvImage empty{kImgConvI420, 0, 16, nullptr};
    EXPECT_EQ(kImgConvBadArgument, ImgConvCreate(&empty, &src, &o, &handle));
    EXPECT_EQ(nullptr, handle);

    ASSERT_EQ(kImgConvOk, ImgConvCreate(&dst, &src, &o, &handle));
    Picture s(kImgConvI420, 16, 16), d(kImgConvI420, 16, 16);
    s.FillRandom(1);
    d.FillGuards();
    const uint8_t* noSource[3] = {nullptr, s.ConstPlanes()[1], s.ConstPlanes()[2]};
    EXPECT_EQ(kImgConvBadArgument, ImgConvProcess(handle, d.Planes(), nullptr, d.Pitches(), noSource, s.Pitches()));
    EXPECT_EQ(kImgConvBadArgument,
              ImgConvProcess(nullptr, d.Planes(), nullptr, d.Pitches(), s.ConstPlanes(), s.Pitches()));
    EXPECT_EQ(kImgConvBadArgument, ImgConvProcess(handle, d.Planes(), nullptr, nullptr, s.ConstPlanes(), s.Pitches()));
    for (const Plane& p : d.Storage())
        for (uint8_t b : p.bytes)
            ASSERT_EQ(kGuard, b);
    ImgConvDestroy(handle);
    ImgConvDestroy(nullptr);
}

TEST(Interface, AliasFormatConvertsLikeTheLayout)
{
    Picture s(kImgConvI420, 32, 16);
    s.FillRandom(4);
    Picture a(kImgConvRgb32Alias, 32, 16), b(kImgConvRgb32, 32, 16);
    ImgConvImage d = a.Image();
    ASSERT_EQ(kImgConvOk, Convert(a, s, Options()));
    ASSERT_EQ(kImgConvOk, Convert(b, s, Options()));
    EXPECT_EQ(kImgConvRgb32Alias, d.format);
    EXPECT_TRUE(a.SameContent(b));
}

int FailAfter(void* user, int32_t)
{
    int* budget = static_cast<int*>(user);
    return (*budget)-- <= 0;
}

TEST(Interface, OutOfMemoryAtEveryAllocation)
{
    ImgConvImage dst{kImgConvRgb32, 320, 240, nullptr}, src{kImgConvI420, 640, 480, nullptr};
    ImgConvOptions o = Options(0, kImgConvModeSplit, 2);
    // Handle, then per context record, context, table and column taps: count the allocations.
    int allocations = 0;
    for (int budget = 0;; ++budget) {
        int left = budget;
        MMemSetFailHook(FailAfter, &left);
        ImgConvHandle* handle = reinterpret_cast<ImgConvHandle*>(1);
        const int32_t code = ImgConvCreate(&dst, &src, &o, &handle);
        MMemSetFailHook(nullptr, nullptr);
        if (code == kImgConvOk) {
            ImgConvDestroy(handle);
            allocations = budget;
            break;
        }
        EXPECT_EQ(kImgConvNoMemory, code) << budget;
        EXPECT_EQ(nullptr, handle);
    }
    EXPECT_EQ(13, allocations);
}

// Records which context converts which rectangle.
struct Recorder {
    std::vector<std::pair<int32_t, ImgConvRect>> rects;
    std::vector<ImgConvRect> bands;
    ImgConvObserver observer{this,
                             [](void* user, const ImgConvBandRecord& r, const ImgConvRect& rect) {
                                 static_cast<Recorder*>(user)->rects.push_back({r.context->options.mode, rect});
                             },
                             [](void* user, const ImgConvContext&, const ImgConvRect& band) {
                                 static_cast<Recorder*>(user)->bands.push_back(band);
                             }};
    Recorder() { ImgConvSetObserver(&observer); }
    ~Recorder() { ImgConvSetObserver(nullptr); }
};

TEST(SplitProcessing, InteriorAndBorderBands)
{
    Picture s(kImgConvI420, 16, 16), d(kImgConvI420, 16, 16, 64);
    s.FillRandom(2);
    ImgConvImage di = d.Image(), si = s.Image();
    const ImgConvOptions o = Options(0, kImgConvModeSplit);
    ImgConvHandle* handle = nullptr;
    ASSERT_EQ(kImgConvOk, ImgConvCreate(&di, &si, &o, &handle));
    const ImgConvRect rect{1, 1, 11, 7};
    {
        Recorder r;
        ImgConvProcess(handle, d.Planes(), &rect, d.Pitches(), s.ConstPlanes(), s.Pitches());
        const std::vector<std::pair<int32_t, ImgConvRect>> expected = {{1, {1, 1, 11, 4}}, {1, {1, 4, 11, 7}}};
        ASSERT_EQ(expected.size(), r.rects.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].first, r.rects[i].first);
            EXPECT_EQ(expected[i].second, r.rects[i].second);
        }
    }
    {
        // A destination plane at 4n + 2 sends the interior to the context aligned to 2.
        Recorder r;
        uint8_t* planes[3] = {d.Planes()[0] + 2, d.Planes()[1], d.Planes()[2]};
        ImgConvProcess(handle, planes, &rect, d.Pitches(), s.ConstPlanes(), s.Pitches());
        const std::vector<std::pair<int32_t, ImgConvRect>> expected = {
            {2, {2, 2, 10, 6}}, {1, {1, 1, 11, 2}}, {1, {1, 6, 11, 7}}, {1, {1, 2, 2, 6}}, {1, {10, 2, 11, 6}}};
        ASSERT_EQ(expected.size(), r.rects.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].first, r.rects[i].first);
            EXPECT_EQ(expected[i].second, r.rects[i].second);
        }
    }
    {
        Recorder r;
        ImgConvProcess(handle, d.Planes(), nullptr, d.Pitches(), s.ConstPlanes(), s.Pitches());
        ASSERT_EQ(1u, r.rects.size());
        EXPECT_EQ(3, r.rects[0].first);
        EXPECT_EQ((ImgConvRect{0, 0, 16, 16}), r.rects[0].second);
    }
    ImgConvDestroy(handle);
}

TEST(BandPipeline, TransposedConversionsWorkInBandsOfRows)
{
    for (const auto& [bandWord, expected] :
         {std::pair{0, std::vector<int32_t>{32, 32, 32, 4}}, std::pair{4, std::vector<int32_t>{64, 36}}}) {
        Picture s(kImgConvI420, 100, 40), d(kImgConvI420, 40, 100);
        s.FillRandom(3);
        ImgConvOptions o = Options(kImgConvTranspose, 1);
        o.bandHeight = bandWord;
        Recorder r;
        ASSERT_EQ(kImgConvOk, Convert(d, s, o));
        std::vector<int32_t> widths; // kernel columns are destination rows
        for (const ImgConvRect& b : r.bands)
            widths.push_back(b.right - b.left);
        EXPECT_EQ(expected, widths);
    }
}

} // namespace
} // namespace imgconv_test
