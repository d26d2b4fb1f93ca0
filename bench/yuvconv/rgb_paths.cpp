// yuvconv --compare, the RGB paths: 5-6-5, 24-bit, 32-bit and packed YUYV conversions of a
// 640 x 480 picture through split handles, against libyuv's functions for the same layouts.
#include <libyuv.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "native/codecs/imgconv/imgconv.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// One picture's planes, pitches 64-byte aligned, filled with smooth content.
struct Picture {
    std::vector<uint8_t> bytes[3];
    uint8_t* planes[3] = {};
    int32_t pitches[3] = {};

    Picture(int rowBytes0, int rows0, int rowBytes12 = 0, int rows12 = 0)
    {
        Add(0, rowBytes0, rows0);
        if (rowBytes12)
            Add(1, rowBytes12, rows12), Add(2, rowBytes12, rows12);
    }
    void Add(int i, int rowBytes, int rows)
    {
        pitches[i] = (rowBytes + 63) & ~63;
        bytes[i].resize(static_cast<size_t>(pitches[i]) * rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < rowBytes; ++c)
                bytes[i][static_cast<size_t>(r) * pitches[i] + c] =
                    static_cast<uint8_t>(128 + 90 * std::sin(c / 29.0 + i) * std::cos(r / 19.0 - i));
        planes[i] = bytes[i].data();
    }
    const uint8_t* const* In() const { return const_cast<const uint8_t* const*>(planes); }
};

Picture I420()
{
    return Picture(kWidth, kHeight, kWidth / 2, kHeight / 2);
}
Picture Packed(int bytesPerPixel)
{
    return Picture(kWidth * bytesPerPixel, kHeight);
}

using Measure = double (*)(double pixels, const std::function<void()>& work);
using Report = void (*)(const char* name, double ours, double theirs);

uint64_t* gDigest = nullptr;

// FNV-1a over the destination's planes.
uint64_t Digest(const Picture& p)
{
    uint64_t h = 1469598103934665603ull;
    for (const std::vector<uint8_t>& plane : p.bytes) {
        for (uint8_t b : plane)
            h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

void Compare(Measure measure, Report report, const char* name, int32_t dstFormat, Picture& dst, int32_t srcFormat,
             const Picture& src, const std::function<void()>& theirs)
{
    ImgConvImage d{dstFormat, kWidth, kHeight, nullptr}, s{srcFormat, kWidth, kHeight, nullptr};
    ImgConvOptions o{};
    o.mode = kImgConvModeSplit;
    ImgConvHandle* handle = nullptr;
    if (ImgConvCreate(&d, &s, &o, &handle) != kImgConvOk) {
        std::fprintf(stderr, "converter set-up failed for %s\n", name);
        std::exit(1);
    }
    const double pixels = static_cast<double>(kWidth) * kHeight;
    const double ours =
        measure(pixels, [&] { ImgConvProcess(handle, dst.planes, nullptr, dst.pitches, src.In(), src.pitches); });
    *gDigest = Digest(dst);
    report(name, ours, measure(pixels, theirs));
    ImgConvDestroy(handle);
}

} // namespace

void CompareRgbPaths(Measure measure, Report report, uint64_t* digest)
{
    gDigest = digest;
    const int w = kWidth, h = kHeight;
    {
        Picture src = I420(), dst = Packed(2);
        Compare(measure, report, "I420 640x480 -> RGB565", kImgConvRgb565, dst, kImgConvI420, src, [&] {
            libyuv::I420ToRGB565(src.planes[0], src.pitches[0], src.planes[1], src.pitches[1], src.planes[2],
                                 src.pitches[2], dst.planes[0], dst.pitches[0], w, h);
        });
    }
    {
        Picture src = Packed(2), dst = I420();
        Compare(measure, report, "RGB565 640x480 -> I420", kImgConvI420, dst, kImgConvRgb565, src, [&] {
            libyuv::RGB565ToI420(src.planes[0], src.pitches[0], dst.planes[0], dst.pitches[0], dst.planes[1],
                                 dst.pitches[1], dst.planes[2], dst.pitches[2], w, h);
        });
    }
    {
        Picture src = Packed(3), dst = I420();
        Compare(measure, report, "RGB24 640x480 -> I420", kImgConvI420, dst, kImgConvRgb24, src, [&] {
            libyuv::RGB24ToI420(src.planes[0], src.pitches[0], dst.planes[0], dst.pitches[0], dst.planes[1],
                                dst.pitches[1], dst.planes[2], dst.pitches[2], w, h);
        });
    }
    {
        Picture src = I420(), dst = Packed(3);
        Compare(measure, report, "I420 640x480 -> RGB24", kImgConvRgb24, dst, kImgConvI420, src, [&] {
            libyuv::I420ToRGB24(src.planes[0], src.pitches[0], src.planes[1], src.pitches[1], src.planes[2],
                                src.pitches[2], dst.planes[0], dst.pitches[0], w, h);
        });
    }
    {
        Picture src = Packed(4), dst = I420();
        Compare(measure, report, "ARGB 640x480 -> I420 (fallback)", kImgConvI420, dst, kImgConvRgb32, src, [&] {
            libyuv::ARGBToI420(src.planes[0], src.pitches[0], dst.planes[0], dst.pitches[0], dst.planes[1],
                               dst.pitches[1], dst.planes[2], dst.pitches[2], w, h);
        });
    }
    {
        Picture src = Packed(4), dst = Packed(2);
        Compare(measure, report, "ARGB 640x480 -> YUYV", kImgConvYuyv, dst, kImgConvRgb32, src,
                [&] { libyuv::ARGBToYUY2(src.planes[0], src.pitches[0], dst.planes[0], dst.pitches[0], w, h); });
    }
    {
        Picture src = Packed(2), dst = Packed(4);
        Compare(measure, report, "YUYV 640x480 -> ARGB", kImgConvRgb32, dst, kImgConvYuyv, src,
                [&] { libyuv::YUY2ToARGB(src.planes[0], src.pitches[0], dst.planes[0], dst.pitches[0], w, h); });
    }
    {
        Picture src = Packed(3), dst = Packed(4);
        Compare(measure, report, "RGB24 640x480 -> ARGB", kImgConvRgb32, dst, kImgConvRgb24, src,
                [&] { libyuv::RGB24ToARGB(src.planes[0], src.pitches[0], dst.planes[0], dst.pitches[0], w, h); });
    }
}
