// Image converter parameters as a caller could pass them: formats, sizes, options, rectangles
// and pitches from the input, pictures allocated to exactly what the pitches and sizes need.
#include "native/codecs/imgconv/imgconv.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Turns the fuzzer's bytes into one conversion: formats, sizes, options and rectangles are drawn
// one after another, a handle is created, both pictures are allocated, and a single process call
// runs. Input hands out the bytes, and PlanesOf gives the pitches and rows that Picture allocates.
// The order of the draws is the input format, so moving or adding a draw changes what saved inputs
// mean, and so does editing this list, which is indexed by a byte modulo its length. No output is
// compared; a run fails only by a crash or a sanitizer report.
constexpr int32_t kFormats[] = {kImgConvRgb565, kImgConvBgr565,   kImgConvRgb24,    kImgConvBgr24,    kImgConvRgb32,
                                kImgConvBgr32,  kImgConvPalette1, kImgConvPalette4, kImgConvPalette8, kImgConvI420,
                                kImgConvYuv440, kImgConvI422,     kImgConvI444,     kImgConvYv12,     kImgConvYvyu,
                                kImgConvYuyv,   kImgConvUyvy,     kImgConvVyuy,     kImgConvGray,     kImgConvNv21,
                                kImgConvNv12,   kImgConvNv16,     kImgConvNv61};

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Past the end of the input this keeps returning 0, so a short or empty input still yields a
    // full set of parameters.
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // The limit must be above 0; results run from 0 to limit - 1.
    int32_t Small(int32_t limit) { return Byte() % limit; }
    int32_t Signed() { return int32_t(int8_t(Byte())); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

int32_t Layout(int32_t format)
{
    // Clears bits 12 and 13, where the fuzzer entry puts its colour value of 0 to 3, so that the
    // format compares equal to the plain constants again.
    return format & ~0x3000;
}

// Bytes per row of each plane, and rows, for a picture of this format.
struct Planes {
    int32_t pitch[3] = {0, 0, 0};
    int32_t rows[3] = {0, 0, 0};
    int32_t count = 1;
    bool semiPlanar = false;
};

Planes PlanesOf(int32_t format, int32_t w, int32_t h)
{
    Planes p;
    // Halves round up so that an odd last column or row keeps its chroma: w = 5 gives cw = 3, and
    // a packed 4:2:2 row of 4 * 3 = 12 bytes.
    const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const int32_t layout = Layout(format);
    switch (layout) {
    case kImgConvRgb565:
    case kImgConvBgr565:
        p.pitch[0] = 2 * w;
        p.rows[0] = h;
        break;
    case kImgConvRgb24:
    case kImgConvBgr24:
        p.pitch[0] = 3 * w;
        p.rows[0] = h;
        break;
    case kImgConvRgb32:
    case kImgConvBgr32:
        p.pitch[0] = 4 * w;
        p.rows[0] = h;
        break;
    case kImgConvPalette1:
        p.pitch[0] = (w + 7) / 8;
        p.rows[0] = h;
        break;
    case kImgConvPalette4:
        p.pitch[0] = (w + 1) / 2;
        p.rows[0] = h;
        break;
    case kImgConvPalette8:
    case kImgConvGray:
        p.pitch[0] = w;
        p.rows[0] = h;
        break;
    case kImgConvYvyu:
    case kImgConvYuyv:
    case kImgConvUyvy:
    case kImgConvVyuy:
        p.pitch[0] = 4 * cw;
        p.rows[0] = h;
        break;
    case kImgConvNv21:
    // Only two planes are allocated, yet the third pitch is set too, because both chroma pointers
    // step through the same interleaved rows.
    case kImgConvNv12: p = {{w, 2 * cw, 2 * cw}, {h, ch, ch}, 2, true}; break;
    case kImgConvNv16:
    case kImgConvNv61: p = {{w, 2 * cw, 2 * cw}, {h, h, h}, 2, true}; break;
    case kImgConvI420:
    case kImgConvYv12: p = {{w, cw, cw}, {h, ch, ch}, 3}; break;
    case kImgConvI422: p = {{w, cw, cw}, {h, h, h}, 3}; break;
    case kImgConvYuv440: p = {{w, w, w}, {h, ch, ch}, 3}; break;
    default: p = {{w, w, w}, {h, h, h}, 3}; break; // I444
    }
    return p;
}

// One picture: each plane its own allocation of exactly pitch x rows bytes, so that any
// access outside shows under the address sanitizer.
struct Picture {
    Picture(int32_t format, int32_t w, int32_t h, uint8_t fill) : layout(PlanesOf(format, w, h))
    {
        for (int i = 0; i < layout.count; ++i) {
            storage[i].assign(size_t(layout.pitch[i]) * size_t(layout.rows[i]), fill);
        }
        for (int i = 0; i < 3; ++i) {
            pitch[i] = layout.pitch[i];
        }
        plane[0] = storage[0].data();
        if (layout.semiPlanar) {
            const bool vFirst = Layout(format) == kImgConvNv21 || Layout(format) == kImgConvNv61;
            // The two chroma pointers share storage[1] and sit one byte apart; plane[2] gets the
            // first byte when vFirst is set, plane[1] otherwise.
            plane[1] = storage[1].data() + (vFirst ? 1 : 0);
            plane[2] = storage[1].data() + (vFirst ? 0 : 1);
        } else if (layout.count == 3) {
            plane[1] = storage[1].data();
            plane[2] = storage[2].data();
        }
    }
    Planes layout;
    std::vector<uint8_t> storage[3];
    uint8_t* plane[3] = {nullptr, nullptr, nullptr};
    int32_t pitch[3] = {0, 0, 0};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    const int32_t colour = in.Small(4) << 12;
    int32_t srcFormat = kFormats[in.Small(sizeof kFormats / sizeof kFormats[0])];
    int32_t dstFormat = kFormats[in.Small(sizeof kFormats / sizeof kFormats[0])];
    if (srcFormat >> 28 >= 5)
        srcFormat |= colour;
    if (dstFormat >> 28 >= 5)
        dstFormat |= colour;
    const int32_t sw = 1 + in.Small(80), sh = 1 + in.Small(80);
    const int32_t dw = 1 + in.Small(80), dh = 1 + in.Small(80);
    ImgConvOptions options{};
    options.filter = in.Small(3);
    options.orientation = in.Small(8);
    options.bandHeight = in.Small(2) ? 4 : 0;
    options.mode = in.Small(5) | (in.Small(2) ? kImgConvModeSplit : 0);
    options.fit = in.Small(3);
    options.dither = in.Small(2);
    options.brightness = in.Signed();
    options.contrast = in.Signed();
    options.saturation = in.Signed();
    // A source rectangle inside the picture (the caller's side of the contract).
    if (in.Small(4) == 0) {
        options.srcRectLeft = in.Small(sw), options.srcRectTop = in.Small(sh);
        // With sw = 10 and left = 7, Small(3) adds 0 to 2, so right falls in 8 to 10: the
        // rectangle is never empty and never passes the picture's edge.
        options.srcRectRight = options.srcRectLeft + 1 + in.Small(sw - options.srcRectLeft);
        options.srcRectBottom = options.srcRectTop + 1 + in.Small(sh - options.srcRectTop);
    }
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = i * 0x010203u;
    const ImgConvImage dst{dstFormat, dw, dh, nullptr};
    const ImgConvImage src{srcFormat, sw, sh, palette};
    ImgConvHandle* handle = nullptr;
    // A refused combination is a normal outcome and ends the run before any picture is allocated.
    if (ImgConvCreate(&dst, &src, &options, &handle) != kImgConvOk) {
        return 0;
    }
    Picture source(srcFormat, sw, sh, in.Byte()), target(dstFormat, dw, dh, 0);
    const uint8_t* const sourcePlanes[3] = {source.plane[0], source.plane[1], source.plane[2]};
    ImgConvRect rect{in.Small(dw), in.Small(dh), 0, 0};
    rect.right = rect.left + 1 + in.Small(dw - rect.left);
    rect.bottom = rect.top + 1 + in.Small(dh - rect.top);
    // The return value is ignored on purpose of the check: an error code is as acceptable as
    // success, as long as no access leaves the allocations.
    ImgConvProcess(handle, target.plane, in.Small(2) ? &rect : nullptr, target.pitch, sourcePlanes, source.pitch);
    ImgConvDestroy(handle);
    return 0;
}
