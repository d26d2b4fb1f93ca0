// Synthetic motion sequences for the inter-frame tests: a smooth texture moved by whole or
// quarter pixels per frame, zoomed about the centre, or moved under fresh noise.
#pragma once

#include <cstdint>
#include <vector>

enum class Motion { Static, WholePel, QuarterPel, Zoom, Noisy };

struct MotionSpec {
    Motion motion;
    double dx, dy; // pixels per frame (translations)
};

// Frame `frame` of the sequence as I420 (even width and height).
std::vector<uint8_t> MakeMotionFrame(const MotionSpec& spec, int width, int height, int frame);
