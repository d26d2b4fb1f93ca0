#include "tests/imgconv/test_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace imgconv_test {

namespace {

// Three-plane pictures give V a wider pitch than U, so a kernel that steps through V by U's
// pitch reads the wrong rows.
constexpr int32_t kVSlack = 8;

int32_t Layout(int32_t format)
{
    const uint32_t nibble = static_cast<uint32_t>(format) >> 28;
    return nibble == 5 || nibble == 7 || nibble == 6 ? format & ~0x3000 : format;
}

bool IsRgb(int32_t format)
{
    const uint32_t nibble = static_cast<uint32_t>(format) >> 28;
    return nibble == 1 || nibble == 3;
}

int32_t RgbBytes(int32_t format)
{
    return ((format >> 24) & 15) - 3;
}

// `slack` widens the pitch past the right margin.
Plane MakePlane(int32_t width, int32_t height, int32_t margin, int32_t slack = 0)
{
    Plane p;
    p.width = width;
    p.height = height;
    p.margin = margin;
    p.pitch = width + 2 * margin + slack;
    p.bytes.assign(static_cast<size_t>(p.pitch) * (height + 2 * margin), kGuard);
    return p;
}

uint8_t Smooth(double x, double y, double phase)
{
    const double v = 128 + 70 * std::sin(x / 37.0 + phase) * std::cos(y / 29.0 - phase) + 0.2 * (x - y);
    return static_cast<uint8_t>(std::lround(std::fmin(250.0, std::fmax(5.0, v))));
}

} // namespace

bool Plane::GuardsIntact() const
{
    for (int32_t y = 0; y < height + 2 * margin; ++y) {
        for (int32_t x = 0; x < pitch; ++x) {
            const bool inside = y >= margin && y < margin + height && x >= margin && x < margin + width;
            if (!inside && bytes[static_cast<size_t>(y) * pitch + x] != kGuard)
                return false;
        }
    }
    return true;
}

Picture::Picture(int32_t format, int32_t width, int32_t height, int32_t margin)
    : format_(format), width_(width), height_(height)
{
    const int32_t layout = Layout(format);
    const int32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    if (IsRgb(format)) {
        storage_.push_back(MakePlane(width * RgbBytes(format), height, margin));
    } else {
        switch (layout) {
        case kImgConvI420:
        case kImgConvYv12:
            storage_ = {MakePlane(width, height, margin), MakePlane(cw, ch, margin),
                        MakePlane(cw, ch, margin, kVSlack)};
            break;
        case kImgConvI422:
            storage_ = {MakePlane(width, height, margin), MakePlane(cw, height, margin),
                        MakePlane(cw, height, margin, kVSlack)};
            break;
        case kImgConvYuv440:
            storage_ = {MakePlane(width, height, margin), MakePlane(width, ch, margin),
                        MakePlane(width, ch, margin, kVSlack)};
            break;
        case kImgConvI444:
            storage_ = {MakePlane(width, height, margin), MakePlane(width, height, margin),
                        MakePlane(width, height, margin, kVSlack)};
            break;
        case kImgConvNv21:
        case kImgConvNv12: storage_ = {MakePlane(width, height, margin), MakePlane(2 * cw, ch, margin)}; break;
        case kImgConvNv16: storage_ = {MakePlane(width, height, margin), MakePlane(2 * cw, height, margin)}; break;
        case kImgConvYuyv: storage_ = {MakePlane(4 * cw, height, margin)}; break;
        default: // gray
            storage_ = {MakePlane(width, height, margin)};
            break;
        }
    }
    Bind();
}

void Picture::Bind()
{
    const int32_t layout = Layout(format_);
    for (int i = 0; i < 3; ++i) {
        Plane& p = storage_[std::min<size_t>(i, storage_.size() - 1)];
        planes_[i] = p.Origin();
        pitches_[i] = p.pitch;
    }
    if (storage_.size() == 2) { // semi-planar: U and V addresses inside the chroma plane
        uint8_t* chroma = storage_[1].Origin();
        planes_[1] = layout == kImgConvNv21 ? chroma + 1 : chroma;
        planes_[2] = layout == kImgConvNv21 ? chroma : chroma + 1;
    } else if (storage_.size() == 1) {
        planes_[1] = planes_[2] = nullptr;
    }
    for (int i = 0; i < 3; ++i)
        const_planes_[i] = planes_[i];
}

void Picture::FillGuards()
{
    for (Plane& p : storage_)
        std::fill(p.bytes.begin(), p.bytes.end(), kGuard);
}

void Picture::FillRandom(uint32_t seed)
{
    std::mt19937 rng(seed);
    for (Plane& p : storage_) {
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x)
                p.At(x, y) = static_cast<uint8_t>(rng());
    }
}

void Picture::FillSmooth(uint32_t seed)
{
    const double phase = seed * 0.7;
    for (size_t i = 0; i < storage_.size(); ++i) {
        Plane& p = storage_[i];
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x)
                p.At(x, y) = Smooth(x, y, phase + 1.3 * i + (x % 2) * 0.0);
    }
    // Interleaved layouts: make each component smooth on its own grid.
    const int32_t layout = Layout(format_);
    if (IsRgb(format_)) {
        const int32_t bytes = RgbBytes(format_);
        Plane& p = storage_[0];
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x)
                for (int32_t k = 0; k < bytes; ++k)
                    p.At(x * bytes + k, y) = Smooth(x, y, phase + 0.9 * k);
    } else if (layout == kImgConvYuyv) {
        Plane& p = storage_[0];
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t g = 0; g < (width_ + 1) / 2; ++g) {
                p.At(4 * g, y) = Smooth(2 * g, y, phase);
                p.At(4 * g + 2, y) = Smooth(2 * g + 1, y, phase);
                p.At(4 * g + 1, y) = Smooth(g, y, phase + 1.3);
                p.At(4 * g + 3, y) = Smooth(g, y, phase + 2.6);
            }
    } else if (storage_.size() == 2) {
        Plane& p = storage_[1];
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t c = 0; c < p.width / 2; ++c) {
                p.At(2 * c, y) = Smooth(c, y, phase + 1.3);
                p.At(2 * c + 1, y) = Smooth(c, y, phase + 2.6);
            }
    }
}

bool Picture::GuardsIntact() const
{
    for (const Plane& p : storage_)
        if (!p.GuardsIntact())
            return false;
    return true;
}

int32_t Picture::ChromaWidth() const
{
    const int32_t layout = Layout(format_);
    return layout == kImgConvI444 || layout == kImgConvYuv440 ? width_ : (width_ + 1) / 2;
}

int32_t Picture::ChromaHeight() const
{
    const int32_t layout = Layout(format_);
    return layout == kImgConvI420 || layout == kImgConvYv12 || layout == kImgConvYuv440 || layout == kImgConvNv21 ||
                   layout == kImgConvNv12
               ? (height_ + 1) / 2
               : height_;
}

uint8_t Picture::Y(int32_t x, int32_t y) const
{
    return Layout(format_) == kImgConvYuyv ? storage_[0].At(2 * x, y) : storage_[0].At(x, y);
}

uint8_t Picture::U(int32_t cx, int32_t cy) const
{
    switch (Layout(format_)) {
    case kImgConvYuyv: return storage_[0].At(4 * cx + 1, cy);
    case kImgConvNv21: return storage_[1].At(2 * cx + 1, cy);
    case kImgConvNv12:
    case kImgConvNv16: return storage_[1].At(2 * cx, cy);
    default: return storage_[1].At(cx, cy);
    }
}

uint8_t Picture::V(int32_t cx, int32_t cy) const
{
    switch (Layout(format_)) {
    case kImgConvYuyv: return storage_[0].At(4 * cx + 3, cy);
    case kImgConvNv21: return storage_[1].At(2 * cx, cy);
    case kImgConvNv12:
    case kImgConvNv16: return storage_[1].At(2 * cx + 1, cy);
    default: return storage_[2].At(cx, cy);
    }
}

const uint8_t* Picture::Pixel(int32_t x, int32_t y) const
{
    return &storage_[0].Origin()[static_cast<intptr_t>(y) * storage_[0].pitch + x * RgbBytes(format_)];
}

bool Picture::SameContent(const Picture& other) const
{
    if (storage_.size() != other.storage_.size())
        return false;
    for (size_t i = 0; i < storage_.size(); ++i) {
        const Plane& a = storage_[i];
        const Plane& b = other.storage_[i];
        for (int32_t y = 0; y < a.height; ++y)
            for (int32_t x = 0; x < a.width; ++x)
                if (a.At(x, y) != b.At(x, y))
                    return false;
    }
    return true;
}

void FillYuv(Picture& p, uint8_t y, uint8_t u, uint8_t v)
{
    std::vector<Plane>& planes = p.Storage();
    for (int32_t r = 0; r < planes[0].height; ++r)
        for (int32_t c = 0; c < planes[0].width; ++c)
            planes[0].At(c, r) = y;
    for (int32_t r = 0; r < planes[1].height; ++r)
        for (int32_t c = 0; c < planes[1].width; ++c)
            planes[1].At(c, r) = u, planes[2].At(c, r) = v;
}

uint16_t Word16(const Picture& p, int32_t x, int32_t y)
{
    const uint8_t* b = p.Pixel(x, y);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

int32_t Convert(Picture& dst, const Picture& src, const ImgConvOptions& options, const ImgConvRect* rect)
{
    ImgConvImage d = dst.Image(), s = src.Image();
    ImgConvHandle* handle = nullptr;
    const int32_t code = ImgConvCreate(&d, &s, &options, &handle);
    if (code != kImgConvOk)
        return code;
    EXPECT_EQ(kImgConvOk, ImgConvProcess(handle, dst.Planes(), rect, dst.Pitches(), src.ConstPlanes(), src.Pitches()));
    ImgConvDestroy(handle);
    return code;
}

ImgConvOptions Options(int32_t orientation, int32_t mode, int32_t filter)
{
    ImgConvOptions o{};
    o.orientation = orientation;
    o.mode = mode;
    o.filter = filter;
    return o;
}

std::string FormatName(int32_t format)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(format));
    return text;
}

int MaxDifference(const Picture& ours, const Picture& theirs, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    int worst = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(ours.Pixel(x, y)[k] - theirs.Pixel(x, y)[k]));
    return worst;
}

int MaxLumaDifference(const Picture& ours, const Picture& theirs)
{
    int worst = 0;
    for (int32_t y = 0; y < ours.height(); ++y)
        for (int32_t x = 0; x < ours.width(); ++x)
            worst = std::max(worst, std::abs(ours.Y(x, y) - theirs.Y(x, y)));
    return worst;
}

int MaxChromaDifference(const Picture& ours, const Picture& theirs)
{
    int worst = 0;
    for (int32_t y = 0; y < ours.ChromaHeight(); ++y)
        for (int32_t x = 0; x < ours.ChromaWidth(); ++x)
            worst = std::max({worst, std::abs(ours.U(x, y) - theirs.U(x, y)), std::abs(ours.V(x, y) - theirs.V(x, y))});
    return worst;
}

} // namespace imgconv_test
