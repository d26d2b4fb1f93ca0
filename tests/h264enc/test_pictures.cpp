#include "tests/h264enc/test_pictures.h"
#include "tests/h264enc/noise_hash.h"

#include <algorithm>
#include <cstddef>

namespace {

uint8_t Sample(Content content, int plane, int x, int y, int frame, uint32_t seed)
{
    switch (content) {
    case Content::Flat: return static_cast<uint8_t>(plane == 0 ? 90 + frame : (plane == 1 ? 120 : 140));
    case Content::Noise:
        return static_cast<uint8_t>(NoiseHash(seed * 0x9E3779B9u ^ (plane << 28) ^ (y << 14) ^ x ^ (frame << 7)));
    case Content::Edges: {
        // Checkerboard of 12-pixel squares and thin lines: strong edges in every direction.
        const int xs = x + 2 * frame;
        const bool square = ((xs / 12) + (y / 12)) & 1;
        const bool line = (xs + y) % 23 == 0 || (xs - y + 1000) % 31 == 0;
        const int base = square ? 220 : 30;
        return static_cast<uint8_t>(line ? 255 - base : (plane == 0 ? base : 128 + (base - 128) / 3));
    }
    case Content::Gradient:
        return static_cast<uint8_t>(plane == 0 ? (x * 3 + y * 2 + frame * 5) & 255 : (x + y * 3) & 255);
    case Content::Mixed: {
        // Quadrants of the other kinds, so one picture mixes smooth and busy macroblocks.
        const bool right = x * 2 >= (plane == 0 ? 1 : 2) * 64;
        const bool bottom = y * 2 >= (plane == 0 ? 1 : 2) * 48;
        const Content part =
            right ? (bottom ? Content::Noise : Content::Edges) : (bottom ? Content::Gradient : Content::Flat);
        return Sample(part, plane, x, y, frame, seed);
    }
    }
    return 0;
}

} // namespace

std::vector<uint8_t> MakePicture(Content content, int width, int height, int frame, uint32_t seed)
{
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    std::vector<uint8_t> out(static_cast<size_t>(width) * height + 2 * cw * ch);
    uint8_t* p = out.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            *p++ = Sample(content, 0, x, y, frame, seed);
        }
    }
    for (int plane = 1; plane <= 2; ++plane) {
        for (int y = 0; y < ch; ++y) {
            for (int x = 0; x < cw; ++x) {
                *p++ = Sample(content, plane, x, y, frame, seed);
            }
        }
    }
    return out;
}

std::vector<uint8_t> ToInterleaved(const std::vector<uint8_t>& i420, int width, int height, bool vFirst)
{
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    const size_t luma = static_cast<size_t>(width) * height;
    std::vector<uint8_t> out(luma + 2 * cw * ch);
    std::copy(i420.begin(), i420.begin() + luma, out.begin());
    const uint8_t* u = i420.data() + luma;
    const uint8_t* v = u + cw * ch;
    uint8_t* uv = out.data() + luma;
    for (int i = 0; i < cw * ch; ++i) {
        uv[2 * i] = vFirst ? v[i] : u[i];
        uv[2 * i + 1] = vFirst ? u[i] : v[i];
    }
    return out;
}
