/*
 * Renders one I420 frame by evaluating a fixed sine texture at a position derived from the frame
 * number, so any frame can be made without the ones before it. Motion is applied to the sampling
 * coordinates rather than to finished pixels, which gives fractional shifts without an
 * interpolation filter.
 */
#include "tests/h264enc/motion_sequences.h"
#include "tests/h264enc/noise_hash.h"

#include <cmath>

namespace {

// A band-limited texture: sharp enough for the search to lock on, smooth enough that
// sub-pixel shifts are meaningful.
double Texture(double x, double y, int plane)
{
    // The amplitudes sum to 105, so values stay within 23 to 233 and the added noise of up to 8
    // never reaches the clamp.
    const double p = plane * 1.7;
    return 128.0 + 50.0 * std::sin(0.21 * x + 0.6 * std::sin(0.05 * y) + p) + 35.0 * std::cos(0.17 * y - 0.09 * x + p) +
           20.0 * std::sin(0.43 * (x + y) + p);
}

uint8_t ToByte(double v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : std::lround(v)));
}

} // namespace

std::vector<uint8_t> MakeMotionFrame(const MotionSpec& spec, int width, int height, int frame)
{
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3 / 2);
    uint8_t* p = out.data();
    const double t = frame;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? width / 2 : width;
        const int h = plane ? height / 2 : height;
        const double scale = plane ? 2.0 : 1.0; // chroma samples cover two luma pixels
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Chroma positions are scaled to luma units, so the same dx, dy and centre serve
                // all three planes.
                double sx = x * scale;
                double sy = y * scale;
                switch (spec.motion) {
                case Motion::Static: break;
                case Motion::WholePel:
                case Motion::QuarterPel:
                case Motion::Noisy:
                    sx -= spec.dx * t;
                    sy -= spec.dy * t;
                    break;
                case Motion::Zoom: {
                    const double z = std::pow(1.01, t);
                    // Dividing the offset from the centre by z samples a smaller area, so the
                    // picture grows about 1% per frame.
                    sx = width / 2.0 + (sx - width / 2.0) / z;
                    sy = height / 2.0 + (sy - height / 2.0) / z;
                    break;
                }
                }
                double v = Texture(sx, sy, plane);
                if (spec.motion == Motion::Noisy) {
                    // The frame number is in the hash input, so the noise differs between frames;
                    // remainders 0 to 16 become -8 to 8.
                    v += static_cast<int>(NoiseHash((frame << 20) ^ (plane << 18) ^ (y << 9) ^ x) % 17) - 8;
                }
                *p++ = ToByte(v);
            }
        }
    }
    return out;
}
