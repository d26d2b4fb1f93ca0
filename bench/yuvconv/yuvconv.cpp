// yuvconv --compare: times the image converter's hot paths against libyuv on the same buffers
// in one process and prints Mpixel/s (destination pixels) for both and their ratio.
//
// The renderer rows do not do the same sums on both sides: ours scales the luma bilinearly but
// takes the nearest chroma sample and converts in one pass; libyuv scales all three planes
// bilinearly (I420Scale), then rotates and converts. Below each renderer row the two outputs are
// compared (PSNR and largest difference over the picture's 32-bit pixels), so the speed is read
// beside what it buys. The other rows do the same conversion on both sides, ours through the
// converter's kernels (AVX2, and the 512-bit forms where the CPU has them), libyuv through its
// x86 rows as Debian builds it: AVX2 where it has them (I420 and YUY2 to ARGB, I420 to RGB24 and
// RGB565, ARGB and RGB565 to I420, ARGB to YUY2, NV21's chroma split, the scaler's and the rotations' SSE2/SSSE3/AVX2 rows), SSSE3 alone for
// RGB24 to ARGB, and RGB24 to I420 through its SSSE3 RGB24 to ARGB row and AVX2 ARGB rows; no
// AVX-512 (its AVX-512 rows are built by clang only). Each side's figure is the best of 25 short
// runs.
//
// Figures (a CPU with AVX-512 VBMI, pinned to one core with `taskset -c 3`, the machine shared
// with three other builds, load average 26-33; three runs, each timing the kernels of c250df36
// and then those of this change): the renderer unscaled 0.79x libyuv before, 1.43-1.52x after
// (the 512-bit rows); RGB24 to ARGB 0.79-0.81x before, 0.94-1.03x after; the other rows the same
// before and after within the runs' spread: scaled renderer 1.05-1.10x (320 x 240), 2.00-2.03x
// and 1.41-1.44x (rotated); camera 1.00-1.12x and 1.69-2.51x (rotated); rotations 1.47x and
// above; I420 to and from RGB565 1.26x, 1.56x; RGB24 to I420 0.84-0.85x; I420 to RGB24 0.90x;
// ARGB to I420 1.16-1.17x; ARGB to YUYV 0.95-0.98x; YUYV to ARGB 0.88-0.91x.
//
//   yuvconv --compare [--plain | --avx2] [--seconds S] [--case N]
//     --plain    switch the converter's vector kernels off
//     --avx2     keep its AVX2 kernels but switch their 512-bit forms off
//     --seconds  time spent per measurement (default 0.4)
//     --case     time only the N-th case of the table (from 1), e.g. to profile it alone
//   yuvconv --hash [--plain]
//     runs each case's conversion once on a cleared destination and prints a digest of the
//     destination bytes instead of timing it (kernels must not change their output)
#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "native/codecs/imgconv/imgconv.h"
#include "native/codecs/imgconv/imgconv_simd.h"

namespace {

double gSeconds = 0.4;
bool gHash = false;
int gOnlyCase = 0; // --case: 1-based row of the table to time, 0 for all
int gCasesDone = 0;

bool CaseSelected()
{
    return gOnlyCase == 0 || gCasesDone + 1 == gOnlyCase;
}

// A plane of bytes with a 64-byte aligned pitch.
struct Plane {
    int width, height, pitch;
    std::vector<uint8_t> bytes;
    Plane(int w, int h) : width(w), height(h), pitch((w + 63) & ~63), bytes(static_cast<size_t>(pitch) * h) {}
    uint8_t* data() { return bytes.data(); }
};

struct Yuv420 {
    Plane y, u, v;
    Yuv420(int w, int h) : y(w, h), u((w + 1) / 2, (h + 1) / 2), v((w + 1) / 2, (h + 1) / 2) {}
};

void Fill(Plane& p, int seed)
{
    for (int r = 0; r < p.height; ++r)
        for (int c = 0; c < p.width; ++c)
            p.bytes[static_cast<size_t>(r) * p.pitch + c] =
                static_cast<uint8_t>(128 + 90 * std::sin(c / 23.0 + seed) * std::cos(r / 17.0 - seed));
}

// Best of kRuns short runs, each repeating `work` for about gSeconds / kRuns; returns Mpixel/s.
// On a shared machine a run that other work interrupts is slow, so many short runs give each
// side a fair chance of some that are not, and the best of them is the speed of the code.
constexpr int kRuns = 25;
double Measure(double pixels, const std::function<void()>& work)
{
    using Clock = std::chrono::steady_clock;
    if (!CaseSelected())
        return 0;
    if (gHash) {
        work();
        return 1;
    }
    work(); // warm caches and lazy set-up
    double best = 0;
    for (int run = 0; run < kRuns; ++run) {
        int iterations = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        do {
            work();
            ++iterations;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < gSeconds / kRuns);
        best = std::max(best, pixels * iterations / elapsed / 1e6);
    }
    return best;
}

// FNV-1a over the bytes of every plane.
uint64_t Digest(std::initializer_list<const std::vector<uint8_t>*> planes)
{
    uint64_t h = 1469598103934665603ull;
    for (const std::vector<uint8_t>* p : planes) {
        for (uint8_t b : *p)
            h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

uint64_t gDigest = 0; // of the case's destination after our conversion (--hash)

// How far our renderer's picture is from libyuv's: ours is fitted (centred) into the whole
// destination, libyuv's `aw` x `ah` picture starts at its top-left corner. The centring may round
// either way, so the nearest placement is taken.
void PrintOutputDifference(bool selected, const Plane& ours, const Plane& theirs, int dw, int dh, int aw, int ah,
                           const char* note)
{
    if (gHash || !selected)
        return;
    double bestSquares = -1;
    int bestLargest = 0;
    for (int oy = std::max(0, (dh - ah) / 2 - 1); oy <= std::min(dh - ah, (dh - ah) / 2 + 1); ++oy) {
        for (int ox = std::max(0, (dw - aw) / 2 - 1); ox <= std::min(dw - aw, (dw - aw) / 2 + 1); ++ox) {
            double squares = 0;
            int largest = 0;
            for (int y = 0; y < ah; ++y) {
                const uint8_t* a = ours.bytes.data() + static_cast<size_t>(y + oy) * ours.pitch + ox * 4;
                const uint8_t* b = theirs.bytes.data() + static_cast<size_t>(y) * theirs.pitch;
                for (int x = 0; x < aw * 4; ++x) {
                    if (x % 4 == 3)
                        continue; // alpha
                    const int d = std::abs(int(a[x]) - int(b[x]));
                    squares += double(d) * d;
                    largest = std::max(largest, d);
                }
            }
            if (bestSquares < 0 || squares < bestSquares) {
                bestSquares = squares;
                bestLargest = largest;
            }
        }
    }
    const double mse = bestSquares / (double(aw) * ah * 3);
    const double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY;
    std::printf("%-46s outputs: PSNR %.1f dB, largest difference %d (%s)\n", "", psnr, bestLargest, note);
}

void Report(const char* name, double ours, double theirs)
{
    const bool selected = CaseSelected();
    ++gCasesDone;
    if (!selected)
        return;
    if (gHash) {
        std::printf("%-46s %016llx\n", name, static_cast<unsigned long long>(gDigest));
        return;
    }
    std::printf("%-46s %10.1f %10.1f %8.2f\n", name, ours, theirs, ours / theirs);
}

ImgConvHandle* Make(int32_t dstFormat, int dw, int dh, int32_t srcFormat, int sw, int sh, const ImgConvOptions& o)
{
    ImgConvImage dst{dstFormat, dw, dh, nullptr}, src{srcFormat, sw, sh, nullptr};
    ImgConvHandle* handle = nullptr;
    if (ImgConvCreate(&dst, &src, &o, &handle) != kImgConvOk) {
        std::fprintf(stderr, "converter set-up failed\n");
        std::exit(1);
    }
    return handle;
}

ImgConvOptions RendererOptions(int32_t orientation)
{
    ImgConvOptions o{};
    o.filter = 2;
    o.orientation = orientation;
    o.mode = kImgConvModeSplit;
    o.fit = kImgConvFitInside;
    return o;
}

// The renderer: I420 640 x 480 into the display's 32-bit layout, bilinear, fitted inside.
// libyuv scales the I420 picture to the fitted size and converts it.
void CompareRenderer(int dw, int dh, int32_t orientation)
{
    const int sw = 640, sh = 480;
    Yuv420 src(sw, sh);
    Fill(src.y, 1), Fill(src.u, 2), Fill(src.v, 3);
    Plane dst(dw * 4, dh);
    ImgConvHandle* handle = Make(kImgConvRgb32, dw, dh, kImgConvI420, sw, sh, RendererOptions(orientation));
    uint8_t* dstPlanes[3] = {dst.data(), nullptr, nullptr};
    const int32_t dstPitches[3] = {dst.pitch, 0, 0};
    const uint8_t* srcPlanes[3] = {src.y.data(), src.u.data(), src.v.data()};
    const int32_t srcPitches[3] = {src.y.pitch, src.u.pitch, src.v.pitch};

    // The fitted area: the same aspect as the source, centred.
    const bool quarter = orientation & kImgConvTranspose;
    const int kw = quarter ? dh : dw, kh = quarter ? dw : dh;
    const double scale = std::min(static_cast<double>(kw) / sw, static_cast<double>(kh) / sh);
    const int fw = std::min(kw, static_cast<int>(sw * scale)) & ~1,
              fh = std::min(kh, static_cast<int>(sh * scale)) & ~1;
    const int aw = quarter ? fh : fw, ah = quarter ? fw : fh; // destination orientation
    Yuv420 scaled(fw, fh);
    Plane rotated(aw, ah), rotatedU((aw + 1) / 2, (ah + 1) / 2), rotatedV((aw + 1) / 2, (ah + 1) / 2);
    const double pixels = static_cast<double>(aw) * ah;

    const double ours =
        Measure(pixels, [&] { ImgConvProcess(handle, dstPlanes, nullptr, dstPitches, srcPlanes, srcPitches); });
    gDigest = Digest({&dst.bytes});
    const Plane oursDst = dst;
    const double theirs = Measure(pixels, [&] {
        libyuv::I420Scale(src.y.data(), src.y.pitch, src.u.data(), src.u.pitch, src.v.data(), src.v.pitch, sw, sh,
                          scaled.y.data(), scaled.y.pitch, scaled.u.data(), scaled.u.pitch, scaled.v.data(),
                          scaled.v.pitch, fw, fh, libyuv::kFilterBilinear);
        if (!quarter) {
            libyuv::I420ToARGB(scaled.y.data(), scaled.y.pitch, scaled.u.data(), scaled.u.pitch, scaled.v.data(),
                               scaled.v.pitch, dst.data(), dst.pitch, fw, fh);
        } else {
            libyuv::I420Rotate(scaled.y.data(), scaled.y.pitch, scaled.u.data(), scaled.u.pitch, scaled.v.data(),
                               scaled.v.pitch, rotated.data(), rotated.pitch, rotatedU.data(), rotatedU.pitch,
                               rotatedV.data(), rotatedV.pitch, fw, fh, libyuv::kRotate90);
            libyuv::I420ToARGB(rotated.data(), rotated.pitch, rotatedU.data(), rotatedU.pitch, rotatedV.data(),
                               rotatedV.pitch, dst.data(), dst.pitch, aw, ah);
        }
    });
    char name[96];
    std::snprintf(name, sizeof name, "renderer I420 640x480 -> RGB32 %dx%d%s (%dx%d)", dw, dh, quarter ? " rot90" : "",
                  aw, ah);
    const bool selected = CaseSelected();
    Report(name, ours, theirs);
    PrintOutputDifference(selected, oursDst, dst, dw, dh, aw, ah,
                          "ours: nearest chroma sample; libyuv: bilinear chroma");
    ImgConvDestroy(handle);
}

void CompareRendererUnscaled()
{
    const int w = 640, h = 480;
    Yuv420 src(w, h);
    Fill(src.y, 1), Fill(src.u, 2), Fill(src.v, 3);
    Plane dst(w * 4, h);
    ImgConvHandle* handle = Make(kImgConvRgb32, w, h, kImgConvI420, w, h, RendererOptions(0));
    uint8_t* dstPlanes[3] = {dst.data(), nullptr, nullptr};
    const int32_t dstPitches[3] = {dst.pitch, 0, 0};
    const uint8_t* srcPlanes[3] = {src.y.data(), src.u.data(), src.v.data()};
    const int32_t srcPitches[3] = {src.y.pitch, src.u.pitch, src.v.pitch};
    const double pixels = static_cast<double>(w) * h;
    const double ours =
        Measure(pixels, [&] { ImgConvProcess(handle, dstPlanes, nullptr, dstPitches, srcPlanes, srcPitches); });
    gDigest = Digest({&dst.bytes});
    const Plane oursDst = dst;
    const double theirs = Measure(pixels, [&] {
        libyuv::I420ToARGB(src.y.data(), src.y.pitch, src.u.data(), src.u.pitch, src.v.data(), src.v.pitch, dst.data(),
                           dst.pitch, w, h);
    });
    const bool selected = CaseSelected();
    Report("renderer I420 640x480 -> RGB32 640x480", ours, theirs);
    PrintOutputDifference(selected, oursDst, dst, w, h, w, h, "no scaling: the same sums on both sides");
    ImgConvDestroy(handle);
}

// The camera: NV21 to I420, as captured (480 x 640) or turned to portrait from 640 x 480.
// A camera hands over a new buffer for every picture, so each call reads the next frame of a
// ring larger than the caches rather than one frame that stays cache-resident.
constexpr int kCameraRing = 64; // 64 x 450 KiB: about 29 MiB of source pictures

void CompareCamera(bool rotate)
{
    const int sw = rotate ? 640 : 480, sh = rotate ? 480 : 640;
    const int dw = 480, dh = 640;
    struct Nv21 {
        Plane y, vu;
        Nv21(int w, int h, int seed) : y(w, h), vu(2 * ((w + 1) / 2), (h + 1) / 2)
        {
            Fill(y, seed), Fill(vu, seed + 1);
        }
    };
    std::vector<Nv21> ring;
    ring.reserve(kCameraRing);
    for (int i = 0; i < kCameraRing; ++i)
        ring.emplace_back(sw, sh, 4 + i);
    Yuv420 dst(dw, dh);
    ImgConvOptions o{};
    o.filter = 1;
    o.mode = kImgConvModeSplit;
    o.fit = kImgConvFitInside;
    o.orientation = rotate ? kImgConvTranspose | kImgConvFlipVertical : 0;
    ImgConvHandle* handle = Make(kImgConvI420, dw, dh, kImgConvNv21, sw, sh, o);
    uint8_t* dstPlanes[3] = {dst.y.data(), dst.u.data(), dst.v.data()};
    const int32_t dstPitches[3] = {dst.y.pitch, dst.u.pitch, dst.v.pitch};
    const double pixels = static_cast<double>(dw) * dh;
    size_t next = 0;
    const double ours = Measure(pixels, [&] {
        Nv21& in = ring[next++ % ring.size()];
        const uint8_t* srcPlanes[3] = {in.y.data(), in.vu.data() + 1, in.vu.data()};
        const int32_t srcPitches[3] = {in.y.pitch, in.vu.pitch, in.vu.pitch};
        ImgConvProcess(handle, dstPlanes, nullptr, dstPitches, srcPlanes, srcPitches);
    });
    gDigest = Digest({&dst.y.bytes, &dst.u.bytes, &dst.v.bytes});
    const double theirs = Measure(pixels, [&] {
        Nv21& in = ring[next++ % ring.size()];
        if (rotate) {
            libyuv::NV12ToI420Rotate(in.y.data(), in.y.pitch, in.vu.data(), in.vu.pitch, dst.y.data(), dst.y.pitch,
                                     dst.v.data(), dst.v.pitch, dst.u.data(), dst.u.pitch, sw, sh, libyuv::kRotate270);
        } else {
            libyuv::NV21ToI420(in.y.data(), in.y.pitch, in.vu.data(), in.vu.pitch, dst.y.data(), dst.y.pitch,
                               dst.u.data(), dst.u.pitch, dst.v.data(), dst.v.pitch, sw, sh);
        }
    });
    Report(rotate ? "camera NV21 640x480 -> I420 480x640 rot270" : "camera NV21 480x640 -> I420 480x640", ours, theirs);
    ImgConvDestroy(handle);
}

void CompareRotation(int32_t orientation, libyuv::RotationMode rotation, const char* name)
{
    const int sw = 640, sh = 480;
    const bool quarter = orientation & kImgConvTranspose;
    const int dw = quarter ? sh : sw, dh = quarter ? sw : sh;
    Yuv420 src(sw, sh), dst(dw, dh);
    Fill(src.y, 6), Fill(src.u, 7), Fill(src.v, 8);
    ImgConvOptions o{};
    o.orientation = orientation;
    o.mode = kImgConvModeSplit;
    ImgConvHandle* handle = Make(kImgConvI420, dw, dh, kImgConvI420, sw, sh, o);
    uint8_t* dstPlanes[3] = {dst.y.data(), dst.u.data(), dst.v.data()};
    const int32_t dstPitches[3] = {dst.y.pitch, dst.u.pitch, dst.v.pitch};
    const uint8_t* srcPlanes[3] = {src.y.data(), src.u.data(), src.v.data()};
    const int32_t srcPitches[3] = {src.y.pitch, src.u.pitch, src.v.pitch};
    const double pixels = static_cast<double>(dw) * dh;
    const double ours =
        Measure(pixels, [&] { ImgConvProcess(handle, dstPlanes, nullptr, dstPitches, srcPlanes, srcPitches); });
    gDigest = Digest({&dst.y.bytes, &dst.u.bytes, &dst.v.bytes});
    const double theirs = Measure(pixels, [&] {
        libyuv::I420Rotate(src.y.data(), src.y.pitch, src.u.data(), src.u.pitch, src.v.data(), src.v.pitch,
                           dst.y.data(), dst.y.pitch, dst.u.data(), dst.u.pitch, dst.v.data(), dst.v.pitch, sw, sh,
                           rotation);
    });
    Report(name, ours, theirs);
    ImgConvDestroy(handle);
}

} // namespace

// The RGB paths (rgb_paths.cpp), timed with the same measure and report.
void CompareRgbPaths(double (*measure)(double, const std::function<void()>&),
                     void (*report)(const char*, double, double), uint64_t* digest);

int main(int argc, char** argv)
{
    bool compare = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--compare")) {
            compare = true;
        } else if (!std::strcmp(argv[i], "--hash")) {
            compare = gHash = true;
        } else if (!std::strcmp(argv[i], "--plain")) {
            ImgConvSetSimdEnabled(false);
        } else if (!std::strcmp(argv[i], "--avx2")) {
            ImgConvSetSimdWide(false);
        } else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            gSeconds = std::max(0.05, std::atof(argv[++i]));
        } else if (!std::strcmp(argv[i], "--case") && i + 1 < argc) {
            gOnlyCase = std::max(1, std::atoi(argv[++i]));
        } else {
            compare = false;
            break;
        }
    }
    if (!compare) {
        std::fprintf(stderr, "usage: %s --compare|--hash [--plain | --avx2] [--seconds S] [--case N]\n", argv[0]);
        return 2;
    }
    const char* vectors = !ImgConvSimdEnabled()     ? "off"
                          : ImgConvSimdAvx512Vbmi() ? "on (AVX2, AVX-512 BW and VBMI forms)"
                          : ImgConvSimdAvx512()     ? "on (AVX2, AVX-512 BW forms)"
                                                    : "on (AVX2)";
    std::printf("image converter vs libyuv %d, vector kernels %s; Mpixel/s of destination pixels\n", LIBYUV_VERSION,
                vectors);
    std::printf("%-46s %10s %10s %8s\n", "case", "ours", "libyuv", "ratio");
    CompareRendererUnscaled();
    CompareRenderer(320, 240, 0);
    CompareRenderer(750, 1334, 0);
    CompareRenderer(750, 1334, kImgConvTranspose | kImgConvFlipHorizontal);
    CompareCamera(false);
    CompareCamera(true);
    CompareRotation(kImgConvTranspose | kImgConvFlipHorizontal, libyuv::kRotate90, "I420 640x480 rot90");
    CompareRotation(kImgConvFlipHorizontal | kImgConvFlipVertical, libyuv::kRotate180, "I420 640x480 rot180");
    CompareRotation(kImgConvTranspose | kImgConvFlipVertical, libyuv::kRotate270, "I420 640x480 rot270");
    CompareRgbPaths(Measure, Report, &gDigest);
    return 0;
}
