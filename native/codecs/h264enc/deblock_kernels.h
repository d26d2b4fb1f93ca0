// The loop filter of a whole macroblock: its edges' strengths, and its luma and its chroma
// edges each filtered in one call. Strengths are bytes, [direction][edge * 4 + segment]: direction 0 the
// vertical edges (left edge first), 1 the horizontal ones (top edge first); a segment is four
// lines of luma, two of chroma. Masks of filtered edges hold bit direction * 4 + edge.
#pragma once

#include "native/codecs/h264enc/avx2_kernels.h"
#include "native/codecs/h264enc/h264enc_internal.h"

#include <cstdint>

namespace h264enc {

// What the strengths of an inter macroblock are made of. `left` and `top` are the kind of that
// neighbour (0: none, 1: inter, 2: intra); its counts and vectors are read only for an inter one.
struct StrengthSources {
    const uint8_t* counts;     // this macroblock's 16 luma coefficient counts, raster order
    const uint8_t* leftCounts; // the left macroblock's
    const uint8_t* topCounts;  // the upper one's
    const int16_t* motion;     // this macroblock's first 8x8 vector (x, y); the left one's is before it
    int motionRow;             // int16 values from one row of 8x8 vectors to the next
    int left;
    int top;
};

// The 32 strengths (4 with an intra neighbour, 2 with coefficients on either side, 1 where the
// vectors differ by a whole sample, else 0; 0 also for an edge without a neighbour); returns
// the mask of edges with a segment to filter.
uint32_t InterStrengthsC(const StrengthSources& s, uint8_t bs[32]);
#ifdef __SSE2__
uint32_t InterStrengthsAvx2(const StrengthSources& s, uint8_t bs[32]);
#endif

// The luma edges of one macroblock in the decoder's order, the vertical ones from the left then
// the horizontal ones from the top, those of `filtered` only: `y` at the macroblock's first
// pixel; params[0] for the inner edges, [1] for the left edge, [2] for the top edge.
void FilterLumaMacroblockC(uint8_t* y, int stride, const uint8_t bs[32], uint32_t filtered, const EdgeFilter params[3]);
#ifdef __SSE2__
void FilterLumaMacroblockAvx2(uint8_t* y, int stride, const uint8_t bs[32], uint32_t filtered,
                              const EdgeFilter params[3]);
#endif
// The same for the chroma edges of both planes (edges 0 and 2 of `filtered` and `bs`, each
// segment's strength for two lines).
void FilterChromaMacroblockC(uint8_t* u, uint8_t* v, int stride, const uint8_t bs[32], uint32_t filtered,
                             const EdgeFilter params[3]);
#ifdef __SSE2__
void FilterChromaMacroblockAvx2(uint8_t* u, uint8_t* v, int stride, const uint8_t bs[32], uint32_t filtered,
                                const EdgeFilter params[3]);
#endif

#ifdef __SSE2__
// The per-edge SSE2 kernels over the macroblock, for CPUs without AVX2.
void FilterLumaMacroblockSse2(uint8_t* y, int stride, const uint8_t bs[32], uint32_t filtered,
                              const EdgeFilter params[3]);
void FilterChromaMacroblockSse2(uint8_t* u, uint8_t* v, int stride, const uint8_t bs[32], uint32_t filtered,
                                const EdgeFilter params[3]);
#endif

// The forms the CPU allows (inline: one call a macroblock instead of two).
inline uint32_t InterStrengths(const StrengthSources& s, uint8_t bs[32])
{
#ifdef __SSE2__
    if (UseAvx2()) {
        return InterStrengthsAvx2(s, bs);
    }
#endif
    return InterStrengthsC(s, bs);
}

inline void FilterLumaMacroblock(uint8_t* y, int stride, const uint8_t bs[32], uint32_t filtered,
                                 const EdgeFilter params[3])
{
#ifdef __SSE2__
    if (UseAvx2()) {
        FilterLumaMacroblockAvx2(y, stride, bs, filtered, params);
    } else {
        FilterLumaMacroblockSse2(y, stride, bs, filtered, params);
    }
#else
    FilterLumaMacroblockC(y, stride, bs, filtered, params);
#endif
}

inline void FilterChromaMacroblock(uint8_t* u, uint8_t* v, int stride, const uint8_t bs[32], uint32_t filtered,
                                   const EdgeFilter params[3])
{
#ifdef __SSE2__
    if (UseAvx2()) {
        FilterChromaMacroblockAvx2(u, v, stride, bs, filtered, params);
    } else {
        FilterChromaMacroblockSse2(u, v, stride, bs, filtered, params);
    }
#else
    FilterChromaMacroblockC(u, v, stride, bs, filtered, params);
#endif
}

} // namespace h264enc
