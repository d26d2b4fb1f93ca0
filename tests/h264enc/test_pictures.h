// Synthetic I420 pictures for the encoder tests: flat areas, noise, hard edges and motion.
#pragma once

#include <cstdint>
#include <vector>

enum class Content { Flat, Noise, Edges, Gradient, Mixed };

// One I420 picture (chroma (w + 1) / 2 x (h + 1) / 2); `frame` moves the pattern.
std::vector<uint8_t> MakePicture(Content content, int width, int height, int frame, uint32_t seed = 1);

// Interleaves the chroma planes of an I420 picture (NV12, or NV21 with vFirst).
std::vector<uint8_t> ToInterleaved(const std::vector<uint8_t>& i420, int width, int height, bool vFirst);
