// The integer hash behind the synthetic pictures' noise: every bit of the input stirs every bit
// of the output, so neighbouring pixels get unrelated values.
#pragma once

#include <cstdint>

inline uint32_t NoiseHash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
