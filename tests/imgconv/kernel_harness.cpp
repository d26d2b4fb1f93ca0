/*
 * Checks one conversion kernel against the fallback byte for byte, and looks up by name which
 * kernel a conversion gets. For each orientation and pair of origins a handle is built, the chosen
 * kernel's name is asserted, and kernel and fallback convert the same random source over the same
 * bands into two fresh pictures that must then match. Where a kernel takes chroma from another
 * pixel than its own, a model tells the fallback which sample to use, based on the band last
 * reported to the observer. Observer, picker and SIMD switch are shared state, set for a run and
 * put back afterwards.
 */
#include "tests/imgconv/kernel_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "native/codecs/imgconv/imgconv_kernel_util.h"
#include "native/codecs/imgconv/imgconv_simd.h"

namespace imgconv_test {

namespace {

// State behind the two callbacks of a reference run: the observer stores the band, and the picker
// hands it to the model together with the context. Both callbacks hold this object's address, so a
// copied Harness would still use the old one. The picker may be installed only with a model set,
// since calling an empty std::function throws.
struct Harness {
    ChromaModel model;
    const ImgConvContext* ctx = nullptr;
    ImgConvRect band{};
    ImgConvObserver observer{this, nullptr, [](void* user, const ImgConvContext&, const ImgConvRect& band) {
                                 static_cast<Harness*>(user)->band = band;
                             }};
    ImgConvChromaPicker picker{this, [](void* user, int32_t x, int32_t y, int32_t col, int32_t row) {
                                   auto* h = static_cast<Harness*>(user);
                                   return h->model(*h->ctx, h->band, x, y, col, row);
                               }};
};

struct Variant {
    int32_t srcOriginX, srcOriginY, dstOriginX, dstOriginY;
};

// A failed creation is recorded but does not stop the caller, which has to assert on the pointer
// before using it and destroy the handle when done.
ImgConvHandle* Make(const ImgConvImage& d, const ImgConvImage& s, const ImgConvOptions& o)
{
    ImgConvHandle* handle = nullptr;
    EXPECT_EQ(kImgConvOk, ImgConvCreate(&d, &s, &o, &handle));
    return handle;
}

bool Is32(int32_t format)
{
    // Bits 24 to 27 of the format decide: 0x15000444 gives 5 there and is not a 32-bit format.
    return ((format >> 24) & 15) == 7;
}

} // namespace

// Only sets up and chooses, so null plane pointers are enough. With scale 2 and a transpose the
// destination is 24 x 32: the size is scaled first, then swapped.
std::string ChooseKernel(const ChoiceCase& c)
{
    const int32_t sw = 64, sh = 48;
    int32_t dw = c.scale == 1 ? sw : c.scale == 2 ? sw / 2 : sw * 2;
    int32_t dh = c.scale == 1 ? sh : c.scale == 2 ? sh / 2 : sh * 2;
    if (c.orientation & kImgConvTranspose)
        std::swap(dw, dh);
    ImgConvImage dst{c.dst, dw, dh, nullptr}, src{c.src, sw, sh, nullptr};
    ImgConvOptions o = Options(c.orientation, c.mode, c.filter);
    o.dither = c.dither;
    o.brightness = c.brightness;
    ImgConvBandRecord* record = nullptr;
    if (ImgConvSetUp(&dst, &src, &o, &record) != kImgConvOk)
        return "set-up failed";
    // Copied into a string before the context the choice was made on is released.
    std::string name = ImgConvChooseKernel(*record->context, nullptr)->name;
    ImgConvReleaseContext(record);
    return name;
}

void CheckChoices(const ChoiceCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const ChoiceCase& c = cases[i];
        // EXPECT rather than ASSERT, so one wrong row does not hide those after it; a failed
        // set-up shows up here as the kernel name.
        EXPECT_EQ(c.kernel, ChooseKernel(c))
            << "row " << i << ": " << FormatName(c.src) << " -> " << FormatName(c.dst) << " scale " << c.scale
            << " orientation " << c.orientation << " mode " << c.mode << " filter " << c.filter << " dither "
            << c.dither << " brightness " << c.brightness;
    }
}

ImgConvChromaPick SamePick(int32_t col, int32_t row)
{
    return {col, row, col, row};
}

// `rowGroup` must be a power of two, as it serves as a mask. With the band's top at 3, row 6 and
// groups of 2, y0 is 3 + (3 & ~1) = 5; a group of 1 leaves the row as it is.
ChromaModel BlockFirst(int32_t rowGroup)
{
    return [rowGroup](const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y, int32_t, int32_t) {
        const int32_t y0 = b.top + ((y - b.top) & ~(rowGroup - 1));
        return SamePick(ImgConvSrcCol(c, Even(x, b.left)), ImgConvSrcRow(c, y0));
    };
}

ChromaModel CellLast()
{
    return [](const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y, int32_t, int32_t) {
        // Rows pair from the band's top but columns from destination column 0, and both stop at
        // the band's edge. In a band with top 1 and bottom 4, row 3 would pair with row 4 and is
        // clamped to 3.
        const int32_t yLast = std::min(Even(y, b.top) + 1, b.bottom - 1);
        const int32_t xLast = std::min(2 * (x >> 1) + 1, b.right - 1);
        return SamePick(ImgConvSrcCol(c, xLast), ImgConvSrcRow(c, yLast));
    };
}

ChromaModel CellShifted()
{
    return [](const ImgConvContext& c, const ImgConvRect&, int32_t x, int32_t y, int32_t, int32_t) {
        // Position and offset are shifted separately, which differs from shifting their
        // difference: x = 4 with offset 1 gives 2 - 0 = 2, where (4 - 1) >> 1 would give 1.
        const int32_t sx = Shift(c.srcFactorH[1]), sy = Shift(c.srcFactorV[1]);
        // Never past the source's last cell (an odd offset would step past it).
        const int32_t cx = std::min((x >> sx) - ((c.dstOriginX - c.srcOriginX) >> sx), (c.srcBounds.right - 1) >> sx);
        const int32_t cy = std::min((y >> sy) - ((c.dstOriginY - c.srcOriginY) >> sy), (c.srcBounds.bottom - 1) >> sy);
        // A pick is in pixels, not chroma cells, so cell 2 of a halved plane goes back as column
        // 4.
        return SamePick(cx << sx, cy << sy);
    };
}

// The two pixels sharing a macro-pixel lie side by side in kernel coordinates, or one above the
// other when transposed. At the band's end the second is clamped to the first, so a lone pixel
// supplies both slots.
ChromaModel Slots(SlotSource from)
{
    return [from](const ImgConvContext& c, const ImgConvRect& b, int32_t x, int32_t y, int32_t, int32_t) {
        int32_t x0 = x, y0 = y, x1 = x, y1 = y;
        if (c.transpose) {
            y0 = Even(y, b.top);
            y1 = std::min(y0 + 1, b.bottom - 1);
        } else {
            x0 = Even(x, b.left);
            x1 = std::min(x0 + 1, b.right - 1);
        }
        // A horizontal flip puts the later pixel at the lower address. Swapping both pairs is
        // harmless, because the coordinate that does not vary is equal in both.
        if (c.flipH)
            std::swap(x0, x1), std::swap(y0, y1);
        const auto u = from(c, b, x0, y0), v = from(c, b, x1, y1);
        return ImgConvChromaPick{u.first, u.second, v.first, v.second};
    };
}

SlotSource OwnUnscaled()
{
    return [](const ImgConvContext& c, const ImgConvRect&, int32_t x, int32_t y) {
        return std::pair{ImgConvSrcCol(c, x), ImgConvSrcRow(c, y)};
    };
}

namespace {

// The bands a case runs on from the destination origin (ax, ay): the whole dw x dh area, one- and
// two-pixel bands (on even positions for 2 x 2 kernels) and, for the others, an area with odd edges.
std::vector<ImgConvRect> BandsFor(const KernelCase& k, int32_t ax, int32_t ay, int32_t dw, int32_t dh)
{
    const int32_t p = k.evenBands ? 2 : 1;
    // After the whole area come 1 x 1, 2 x 1, 1 x 2 and 2 x 2 bands. The smallest destination is 6
    // wide (12 rows halved and transposed), which the last band just fits with p = 2: columns 4
    // and 5. The YUYV case below picks by index, so keep the order.
    std::vector<ImgConvRect> rects = {{ax, ay, ax + dw, ay + dh},
                                      {ax + p, ay + p, ax + p + 1, ay + p + 1},
                                      {ax + p, ay + p, ax + p + 2, ay + p + 1},
                                      {ax + p, ay + p, ax + p + 1, ay + p + 2},
                                      {ax + 2 * p, ay + p, ax + 2 * p + 2, ay + p + 2}};
    if (!k.evenBands)
        rects.push_back({ax + 1, ay + 1, ax + dw - 1, ay + dh - 2});
    // Pair and word kernels store a pixel's own chroma slot only, where the fallback writes both
    // bytes of the shared macro-pixel: compare them on whole pairs.
    if (k.dst == kImgConvYuyv && k.mode != 1)
        rects = {rects[0], rects[4]};
    return rects;
}

// The fallback's bytes for `rect` in `expected`, each pixel converted its own way and its chroma
// taken where the case's model says.
void RunFallbackReference(const KernelCase& k, ImgConvBandRecord* record, const ImgConvRect& rect, const Picture& src,
                          Picture& expected)
{
    Harness h;
    h.model = k.model;
    h.ctx = record->context;
    // The observer has to be in place before the run, because the model needs the band and
    // `h.band` starts out empty.
    ImgConvSetObserver(&h.observer);
    if (k.model)
        ImgConvSetFallbackChromaPicker(&h.picker);
    ImgConvSetFallbackReferenceOnly(true);
    ImgConvRunBandsWith(&kImgConvGeneric, record, expected.Planes(), &rect, expected.Pitches(), src.ConstPlanes(),
                        src.Pitches());
    ImgConvSetFallbackReferenceOnly(false);
    ImgConvSetFallbackChromaPicker(nullptr);
    // Both callbacks carry the address of the local `h`, so neither may stay installed after the
    // return.
    ImgConvSetObserver(nullptr);
}

// The kernel's bytes against the fallback's: nothing written outside, byte 3 of 32-bit pixels as
// the case says, every other byte the same.
void CompareWithFallback(const KernelCase& k, const ImgConvRect& rect, Picture& ours, const Picture& expected)
{
    ASSERT_TRUE(ours.GuardsIntact());
    if (Is32(k.dst) && k.byte3 != kByte3AsFallback) {
        // Check the kernel's own byte 3, then compare the rest.
        const uint8_t want = k.byte3 == kByte3Kept ? kGuard : static_cast<uint8_t>(k.byte3);
        Plane& mine = ours.Storage()[0];
        const Plane& theirs = expected.Storage()[0];
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x) {
                ASSERT_EQ(want, mine.At(4 * x + 3, y)) << "pixel " << x << "," << y;
                // Once checked, byte 3 is overwritten with the fallback's, so that the comparison
                // of the whole pictures below can still be exact.
                mine.At(4 * x + 3, y) = theirs.At(4 * x + 3, y);
            }
    }
    ASSERT_TRUE(ours.SameContent(expected));
}

} // namespace

void RunKernelCaseOnCurrentPath(const KernelCase& k)
{
    const int32_t sw = 20, sh = 12;
    // Kernels that work in 2 x 2 blocks get even destination origins only, which together with the
    // even steps in BandsFor keeps their small bands on even positions.
    const std::vector<Variant> variants = k.evenBands ? std::vector<Variant>{{0, 0, 0, 0}, {3, 1, 0, 0}, {2, 2, 2, 4}}
                                                      : std::vector<Variant>{{0, 0, 0, 0}, {3, 1, 0, 0}, {1, 2, 3, 1}};
    for (const int32_t orientation : k.orientations) {
        for (const Variant& var : variants) {
            int32_t dw = k.scale == 1 ? sw : k.scale == 2 ? sw / 2 : sw * 2;
            int32_t dh = k.scale == 1 ? sh : k.scale == 2 ? sh / 2 : sh * 2;
            if (orientation & kImgConvTranspose)
                std::swap(dw, dh);
            Picture src(k.src, sw + var.srcOriginX + 2, sh + var.srcOriginY + 2);
            // The seed depends on orientation and origin alone, so the plain and the vector pass
            // convert identical sources.
            src.FillRandom(static_cast<uint32_t>(orientation * 31 + var.srcOriginX));
            const ImgConvImage si{k.src, sw, sh, nullptr}, di{k.dst, dw, dh, nullptr};
            ImgConvOptions o = Options(orientation, k.mode, k.filter);
            o.srcOriginX = var.srcOriginX, o.srcOriginY = var.srcOriginY;
            o.dstOriginX = var.dstOriginX, o.dstOriginY = var.dstOriginY;
            o.dither = k.dither;
            ImgConvHandle* handle = Make(di, si, o);
            ASSERT_NE(nullptr, handle);
            ImgConvBandRecord* record = ImgConvHandleRecord(handle, 0);
            const ImgConvKernel* kernel = ImgConvChooseKernel(*record->context, nullptr);
            ASSERT_STREQ(k.kernel, kernel->name) << "orientation " << orientation;
            // Normally one handle serves both sides. With `expectFilter` set, the fallback runs
            // from a second handle that differs in the filter alone.
            ImgConvHandle* reference = handle;
            if (k.expectFilter >= 0) {
                o.filter = k.expectFilter;
                reference = Make(di, si, o);
                ASSERT_NE(nullptr, reference);
            }
            ImgConvBandRecord* expectRecord = ImgConvHandleRecord(reference, 0);

            const int32_t ax = var.dstOriginX, ay = var.dstOriginY;
            for (const ImgConvRect& rect : BandsFor(k, ax, ay, dw, dh)) {
                SCOPED_TRACE(::testing::Message()
                             << k.kernel << " orientation " << orientation << " origins " << var.srcOriginX << ","
                             << var.srcOriginY << "/" << var.dstOriginX << "," << var.dstOriginY << " rect "
                             << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom);
                // Fresh pictures for each band, so bytes left by an earlier band cannot hide a
                // missing or stray write.
                Picture ours(k.dst, dw + ax + 2, dh + ay + 2), expected(k.dst, dw + ax + 2, dh + ay + 2);
                ImgConvRunBandsWith(kernel, record, ours.Planes(), &rect, ours.Pitches(), src.ConstPlanes(),
                                    src.Pitches());
                RunFallbackReference(k, expectRecord, rect, src, expected);
                ASSERT_NO_FATAL_FAILURE(CompareWithFallback(k, rect, ours, expected));
            }
            // The two may be the same handle, which must be destroyed once.
            if (reference != handle)
                ImgConvDestroy(reference);
            ImgConvDestroy(handle);
        }
    }
}

void RunKernelCase(const KernelCase& k)
{
    // Plain and vector code must both give the fallback's bytes.
    for (const bool vector : {false, true}) {
        SCOPED_TRACE(vector ? "vector code" : "plain code");
        ImgConvSetSimdEnabled(vector);
        // A fatal failure inside returns from that call only, so the vector pass still runs and
        // the switch below is still restored.
        RunKernelCaseOnCurrentPath(k);
    }
    ImgConvSetSimdEnabled(true);
}

} // namespace imgconv_test
