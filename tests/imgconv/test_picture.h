// Pictures for converter tests: planes with guard bytes around them, filled with smooth or random
// content, bound to the plane and pitch arrays the converter takes.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "native/codecs/imgconv/imgconv.h"

namespace imgconv_test {

// Byte value of the guard area around every plane.
constexpr uint8_t kGuard = 0xa5;

struct Plane {
    int32_t width = 0;  // bytes per row
    int32_t height = 0; // rows
    int32_t margin = 0; // guard bytes on each side
    int32_t pitch = 0;
    std::vector<uint8_t> bytes;

    uint8_t* Origin() { return bytes.data() + static_cast<size_t>(margin) * pitch + margin; }
    const uint8_t* Origin() const { return bytes.data() + static_cast<size_t>(margin) * pitch + margin; }
    uint8_t& At(int32_t x, int32_t y) { return Origin()[static_cast<intptr_t>(y) * pitch + x]; }
    uint8_t At(int32_t x, int32_t y) const { return Origin()[static_cast<intptr_t>(y) * pitch + x]; }
    // True when every guard byte still holds kGuard.
    bool GuardsIntact() const;
};

// One picture in one of the converter's formats (the subset tests use).
class Picture {
public:
    Picture(int32_t format, int32_t width, int32_t height, int32_t margin = 16);

    int32_t format() const { return format_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    ImgConvImage Image() const { return {format_, width_, height_, nullptr}; }

    // Plane and pitch arrays for ImgConvProcess.
    uint8_t* const* Planes() { return planes_; }
    const uint8_t* const* ConstPlanes() const { return const_planes_; }
    const int32_t* Pitches() const { return pitches_; }

    std::vector<Plane>& Storage() { return storage_; }
    const std::vector<Plane>& Storage() const { return storage_; }

    void FillGuards();              // every byte, content and guards, to kGuard
    void FillRandom(uint32_t seed); // random content, guards kept
    void FillSmooth(uint32_t seed); // smooth gradients and waves, guards kept
    bool GuardsIntact() const;

    // Sample access by picture coordinates (the formats' natural planes).
    uint8_t Y(int32_t x, int32_t y) const;
    uint8_t U(int32_t cx, int32_t cy) const; // chroma grid coordinates
    uint8_t V(int32_t cx, int32_t cy) const;
    int32_t ChromaWidth() const;
    int32_t ChromaHeight() const;
    // 32-bit pixel bytes (RGB formats).
    const uint8_t* Pixel(int32_t x, int32_t y) const;

    bool SameContent(const Picture& other) const;

private:
    void Bind();

    int32_t format_, width_, height_;
    std::vector<Plane> storage_;
    uint8_t* planes_[3] = {};
    const uint8_t* const_planes_[3] = {};
    int32_t pitches_[3] = {};
};

// Sets every sample of a three-plane YUV picture.
void FillYuv(Picture& p, uint8_t y, uint8_t u, uint8_t v);
// The 16-bit pixel word of a 5-6-5 picture.
uint16_t Word16(const Picture& p, int32_t x, int32_t y);

// Converts `src` into `dst` with a fresh handle; returns the create code (process must succeed).
int32_t Convert(Picture& dst, const Picture& src, const ImgConvOptions& options, const ImgConvRect* rect = nullptr);

ImgConvOptions Options(int32_t orientation = 0, int32_t mode = kImgConvModeSplit, int32_t filter = 0);

std::string FormatName(int32_t format);

// Largest differences between our picture and an outside judge's of the same format: of the red,
// green and blue bytes of RGB pixels in columns x0 to x1 and rows y0 to y1 (ends excluded), of
// luma, and of chroma.
int MaxDifference(const Picture& ours, const Picture& theirs, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int MaxLumaDifference(const Picture& ours, const Picture& theirs);
int MaxChromaDifference(const Picture& ours, const Picture& theirs);

} // namespace imgconv_test
