// Kernels of the macroblock layer's writer, each in a plain C form and, on x86, a vector form
// that gives the same results (the kernel tests compare them).
#pragma once

#include "native/codecs/h264enc/block_kernels.h"
#include "native/codecs/h264enc/h264enc_internal.h"

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace h264enc {

// nC of a block from its left (A) and top (B) neighbours' counts (kNzUnavailable when outside):
// their mean when both are there, else the one there, else 0, without a branch.
inline int PredictNcFrom(int a, int b)
{
    const int hasA = a != kNzUnavailable;
    const int hasB = b != kNzUnavailable;
    const int both = hasA & hasB;
    return ((a & -hasA) + (b & -hasB) + both) >> both;
}

// The coeff_token table (kCoeffToken's first index, 0..3) of nC 0 .. 16.
inline int TokenTableOfNc(int nC)
{
    return nC < 2 ? 0 : nC < 4 ? 1 : nC < 8 ? 2 : 3;
}

// Where each block's neighbours sit in the count caches: the luma cache (5 rows of 8: the blocks
// above in row 0, those to the left in column 0, block (x, y) at row y + 1, column x + 1) for
// the sixteen luma blocks in decoding order; the two chroma caches (3 rows of 8 each, one after
// the other) for the four AC blocks of Cb, then of Cr.
struct TokenTableLanes {
    uint8_t left[16];
    uint8_t top[16];
    int count;
};

constexpr TokenTableLanes kLumaTokenLanes = {
    {8, 9, 16, 17, 10, 11, 18, 19, 24, 25, 32, 33, 26, 27, 34, 35},
    {1, 2, 9, 10, 3, 4, 11, 12, 17, 18, 25, 26, 19, 20, 27, 28},
    16,
};
constexpr TokenTableLanes kChromaTokenLanes = {
    {8, 9, 16, 17, 32, 33, 40, 41},
    {1, 2, 9, 10, 25, 26, 33, 34},
    8,
};

// The coeff_token tables of the blocks `lanes` names, from their neighbours in `cache`, and
// their own counts: the luma blocks' (16) or both components' chroma AC blocks' (8). A block's
// own entry is the one right of its left neighbour's.
inline void TokenTablesC(const uint8_t* cache, const TokenTableLanes& lanes, uint8_t tables[16], uint8_t counts[16])
{
    for (int k = 0; k < lanes.count; ++k) {
        tables[k] = static_cast<uint8_t>(TokenTableOfNc(PredictNcFrom(cache[lanes.left[k]], cache[lanes.top[k]])));
        counts[k] = cache[lanes.left[k] + 1];
    }
}

// The intra 4x4 prediction mode codes of the sixteen luma blocks (decoding order) from the mode
// cache (the luma count cache's layout, negative where a neighbour is unavailable) and the
// chosen modes: length[b] 1 where the mode is the predicted one (the flag alone, value 1), else
// 4 (the flag 0 and the remaining mode in value[b]).
inline void IntraModeCodesC(const int8_t cache[40], const int8_t modes[16], uint8_t length[16], uint8_t value[16])
{
    for (int b = 0; b < 16; ++b) {
        const int left = cache[kLumaTokenLanes.left[b]];
        const int top = cache[kLumaTokenLanes.top[b]];
        const int predicted = (left < 0 || top < 0) ? 2 : (left < top ? left : top);
        const int mode = modes[b];
        const bool same = mode == predicted;
        length[b] = same ? 1 : 4;
        value[b] = static_cast<uint8_t>(same ? 1 : (mode > predicted ? mode - 1 : mode));
    }
}

// A block's non-zero levels for the residual writer in the order of their positions: code[4 + k]
// the code (as LevelCodes gives it) of the k-th one, position[k] its position and, from k = 1,
// run[k] the run before it as the writer's table of run_before codes takes it: 16 times the
// zeros below it (position[k] - k) plus the zeros between it and level k - 1. Lanes for k below
// the number of non-zero levels hold them; code[0..3] are zero (the writer reads those below the
// first as trailing ones it drops), run[0] and the lanes past the last level are undefined.
struct BlockLevels {
    alignas(16) uint8_t code[4 + 16];
    alignas(16) uint8_t position[16];
    alignas(16) uint8_t run[16];
};

// Returns LevelCodes' masks.
inline uint64_t CompactLevelsC(const int16_t* levels, int count, BlockLevels* out)
{
    uint8_t codes[16];
    const uint64_t masks = LevelCodesC(levels, count, codes);
    std::memset(out->code, 0, 4);
    int k = 0;
    for (int i = 0; i < 16; ++i) {
        if (masks >> i & 1) {
            out->code[4 + k] = codes[i];
            out->position[k] = static_cast<uint8_t>(i);
            if (k > 0) {
                out->run[k] = static_cast<uint8_t>(16 * (i - k) + i - out->position[k - 1] - 1);
            }
            ++k;
        }
    }
    return masks;
}

#ifdef __SSE2__
namespace detail {

// The shuffles that gather `lanes`' neighbours from three 16-byte loads at `chunks`: each lane
// from the first load that holds it, zero from the others.
struct TokenShuffles {
    uint8_t left[3][16];
    uint8_t top[3][16];
    uint8_t own[3][16];
};

constexpr TokenShuffles MakeTokenShuffles(const TokenTableLanes& lanes, const int (&chunks)[3])
{
    TokenShuffles s{};
    for (int k = 0; k < 16; ++k) {
        bool leftTaken = k >= lanes.count;
        bool topTaken = k >= lanes.count;
        bool ownTaken = k >= lanes.count;
        for (int c = 0; c < 3; ++c) {
            const int left = lanes.left[k] - chunks[c];
            const int top = lanes.top[k] - chunks[c];
            const int own = left + 1;
            s.left[c][k] = static_cast<uint8_t>(!leftTaken && left >= 0 && left < 16 ? left : 0x80);
            s.top[c][k] = static_cast<uint8_t>(!topTaken && top >= 0 && top < 16 ? top : 0x80);
            s.own[c][k] = static_cast<uint8_t>(!ownTaken && own >= 0 && own < 16 ? own : 0x80);
            leftTaken = leftTaken || (left >= 0 && left < 16);
            topTaken = topTaken || (top >= 0 && top < 16);
            ownTaken = ownTaken || (own >= 0 && own < 16);
        }
    }
    return s;
}

constexpr int kLumaChunks[3] = {0, 16, 24};   // the luma cache's 40 bytes
constexpr int kChromaChunks[3] = {0, 16, 32}; // the chroma caches' 48
inline constexpr TokenShuffles kLumaTokenShuffles = MakeTokenShuffles(kLumaTokenLanes, kLumaChunks);
inline constexpr TokenShuffles kChromaTokenShuffles = MakeTokenShuffles(kChromaTokenLanes, kChromaChunks);

inline __m128i Load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One neighbour's (or the block's own) bytes for sixteen blocks, from the cache's three chunks.
__attribute__((target("ssse3"), always_inline)) inline __m128i Gather(__m128i c0, __m128i c1, __m128i c2,
                                                                      const uint8_t (&shuffles)[3][16])
{
    return _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(c0, Load16(shuffles[0])), _mm_shuffle_epi8(c1, Load16(shuffles[1]))),
        _mm_shuffle_epi8(c2, Load16(shuffles[2])));
}

// TokenTableOfNc of nC 0 .. 15 (16 takes 15's).
alignas(16) inline constexpr uint8_t kTokenTableOfNc[16] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};

// The positions of the set bits of each byte value plus `base`, lowest first, eight bytes a
// value (zeros past the last).
struct BitPositions {
    uint64_t of[256];
};

constexpr BitPositions MakeBitPositions(int base)
{
    BitPositions t{};
    for (int m = 0; m < 256; ++m) {
        int k = 0;
        for (int i = 0; i < 8; ++i) {
            if (m >> i & 1) {
                t.of[m] |= static_cast<uint64_t>(base + i) << (8 * k++);
            }
        }
    }
    return t;
}

inline constexpr BitPositions kBitPositions = MakeBitPositions(0);     // a mask's low byte
inline constexpr BitPositions kBitPositionsHigh = MakeBitPositions(8); // its high byte

// Sixteen zeroing lanes then 0 .. 15: the 16 bytes from 16 - n shift a vector up by n lanes.
inline constexpr uint8_t kByteShiftWindow[32] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                                 0x80, 0x80, 0x80, 0x80, 0x80, 0,    1,    2,    3,    4,    5,
                                                 6,    7,    8,    9,    10,   11,   12,   13,   14,   15};

} // namespace detail

// CompactLevelsC in AVX2: the block's levels in one register, both masks from one packed
// comparison and the codes and signs from one pack (each pack's lanes put in order by a
// quadword permute), as LevelCodesSse2 works them out (saturating, held to 64); then the
// positions of the non-zero levels from a table by each byte of the mask, the high byte's
// moved past the low byte's, the codes gathered by them with one shuffle and the
// runs from the positions and their neighbours. Reads exactly the `count` levels.
__attribute__((target("avx2,popcnt"))) inline uint64_t CompactLevelsAvx2(const int16_t* levels, int count,
                                                                         BlockLevels* out)
{
    __m256i v;
    if (count == 4) {
        v = _mm256_zextsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(levels)));
    } else if (count == 16) {
        v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels));
    } else { // 15: the second eight from levels[7], moved down a lane
        const __m128i high = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 7)), 2);
        v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels))),
                                    high, 1);
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i magnitude = _mm256_max_epi16(v, _mm256_subs_epi16(zero, v));
    const __m256i sign = _mm256_srai_epi16(v, 15);
    const __m256i code = _mm256_min_epi16(
        _mm256_sub_epi16(_mm256_subs_epi16(_mm256_adds_epi16(magnitude, magnitude), _mm256_set1_epi16(2)), sign),
        _mm256_set1_epi16(64));
    // [zero 0..15 | large 0..15] and [codes 0..15 | signs 0..15] as bytes.
    const __m256i flags = _mm256_permute4x64_epi64(
        _mm256_packs_epi16(_mm256_cmpeq_epi16(v, zero), _mm256_cmpgt_epi16(magnitude, _mm256_set1_epi16(1))), 0xD8);
    const __m256i codesSigns = _mm256_permute4x64_epi64(_mm256_packs_epi16(code, sign), 0xD8);
    const uint32_t flagBits = static_cast<uint32_t>(_mm256_movemask_epi8(flags));
    const uint32_t nonzero = ~flagBits & 0xFFFF;
    const uint64_t negative = static_cast<uint32_t>(_mm256_movemask_epi8(codesSigns)) >> 16;
    const uint64_t masks = nonzero | (flagBits & 0xFFFF0000u) | negative << 32;

    const uint32_t low = nonzero & 0xFF;
    const uint32_t high = nonzero >> 8;
    // The high byte's positions moved up by the low byte's count: a shuffle by a window into
    // zeros (0x80) and 0 .. 15.
    const __m128i highPositions =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&detail::kBitPositionsHigh.of[high]));
    const __m128i moved =
        _mm_shuffle_epi8(highPositions, detail::Load16(detail::kByteShiftWindow + 16 - __builtin_popcount(low)));
    const __m128i index =
        _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&detail::kBitPositions.of[low])), moved);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out->position), index);
    // 16 (p[k] - k) + p[k] - p[k - 1] - 1: zeros below at most 15, so the word shift keeps
    // within the bytes.
    const __m128i below = _mm_sub_epi8(index, _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m128i between = _mm_sub_epi8(_mm_sub_epi8(index, _mm_slli_si128(index, 1)), _mm_set1_epi8(1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out->run), _mm_add_epi8(_mm_slli_epi16(below, 4), between));
    std::memset(out->code, 0, 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out->code + 4),
                     _mm_shuffle_epi8(_mm256_castsi256_si128(codesSigns), index));
    return masks;
}

// TokenTablesC for every block at once: the neighbours gathered into two vectors by byte
// shuffles, the mean by the rounding average (a + b + 1) >> 1, the sum where one is missing
// (the missing one then zero), the table by a shuffle. Counts are at most 16, so every sum fits
// a byte. The counts gathered alike. Lanes past `lanes.count` read zeros. Inline: the writer
// runs it once a macroblock.
__attribute__((target("ssse3"), always_inline)) inline void TokenTablesSsse3(const uint8_t* cache,
                                                                             const detail::TokenShuffles& s,
                                                                             const int (&chunks)[3], uint8_t tables[16],
                                                                             uint8_t counts[16])
{
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cache + chunks[0]));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cache + chunks[1]));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cache + chunks[2]));
    const __m128i left = detail::Gather(c0, c1, c2, s.left);
    const __m128i top = detail::Gather(c0, c1, c2, s.top);
    const __m128i own = detail::Gather(c0, c1, c2, s.own);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(counts), own);
    const __m128i unavailable = _mm_set1_epi8(static_cast<char>(kNzUnavailable));
    const __m128i noLeft = _mm_cmpeq_epi8(left, unavailable);
    const __m128i noTop = _mm_cmpeq_epi8(top, unavailable);
    const __m128i a = _mm_andnot_si128(noLeft, left);
    const __m128i b = _mm_andnot_si128(noTop, top);
    const __m128i missing = _mm_or_si128(noLeft, noTop);
    const __m128i nC =
        _mm_or_si128(_mm_and_si128(missing, _mm_add_epi8(a, b)), _mm_andnot_si128(missing, _mm_avg_epu8(a, b)));
    const __m128i table =
        _mm_shuffle_epi8(detail::Load16(detail::kTokenTableOfNc), _mm_min_epu8(nC, _mm_set1_epi8(15)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tables), table);
}

// IntraModeCodesC for the sixteen blocks at once: the neighbours' modes gathered as the luma
// token tables gather counts, the lesser by an unsigned minimum (modes are 0 .. 8 where there),
// 2 where either is missing; the remaining mode is the mode less one above the predicted one.
__attribute__((target("ssse3"))) inline void IntraModeCodesSsse3(const int8_t cache[40], const int8_t modes[16],
                                                                 uint8_t length[16], uint8_t value[16])
{
    const detail::TokenShuffles& s = detail::kLumaTokenShuffles;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(cache);
    const __m128i c0 = detail::Load16(bytes + detail::kLumaChunks[0]);
    const __m128i c1 = detail::Load16(bytes + detail::kLumaChunks[1]);
    const __m128i c2 = detail::Load16(bytes + detail::kLumaChunks[2]);
    const __m128i left = detail::Gather(c0, c1, c2, s.left);
    const __m128i top = detail::Gather(c0, c1, c2, s.top);
    const __m128i zero = _mm_setzero_si128();
    const __m128i missing = _mm_or_si128(_mm_cmpgt_epi8(zero, left), _mm_cmpgt_epi8(zero, top));
    const __m128i predicted =
        _mm_or_si128(_mm_andnot_si128(missing, _mm_min_epu8(left, top)), _mm_and_si128(missing, _mm_set1_epi8(2)));
    const __m128i mode = _mm_loadu_si128(reinterpret_cast<const __m128i*>(modes));
    const __m128i same = _mm_cmpeq_epi8(mode, predicted);
    const __m128i remaining = _mm_add_epi8(mode, _mm_cmpgt_epi8(mode, predicted));
    const __m128i one = _mm_set1_epi8(1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(length),
                     _mm_or_si128(_mm_and_si128(same, one), _mm_andnot_si128(same, _mm_set1_epi8(4))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(value),
                     _mm_or_si128(_mm_and_si128(same, one), _mm_andnot_si128(same, remaining)));
}

__attribute__((target("ssse3"))) inline void LumaTokenTablesSsse3(const uint8_t cache[40], uint8_t tables[16],
                                                                  uint8_t counts[16])
{
    TokenTablesSsse3(cache, detail::kLumaTokenShuffles, detail::kLumaChunks, tables, counts);
}

__attribute__((target("ssse3"))) inline void ChromaTokenTablesSsse3(const uint8_t caches[48], uint8_t tables[16],
                                                                    uint8_t counts[16])
{
    TokenTablesSsse3(caches, detail::kChromaTokenShuffles, detail::kChromaChunks, tables, counts);
}
#endif

} // namespace h264enc
