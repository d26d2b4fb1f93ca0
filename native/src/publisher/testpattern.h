// The generated camera picture: moving colour bars with the frame number stamped across the
// middle rows as 16 black or white blocks over the centred 4:3 part, so a viewer (or a test) can read back order and losses.
#pragma once

#include <cstdint>

// Fills a width x height NV12 picture (both even, width at least 64) for frame `number`.
void FillTestPattern(uint8_t* nv12, int32_t width, int32_t height, uint32_t number);

// Reads the stamped number back from a luma plane of any size the pattern was scaled to
// (rows `stride` bytes apart); the blocks span the picture's width.
uint32_t ReadTestPatternNumber(const uint8_t* luma, int32_t width, int32_t height, int32_t stride);
