// Constant tables of the H.264 encoder: quantisation, decision thresholds, loop filter and
// CAVLC codes. All read-only and shared by every context.
#pragma once

#include <array>
#include <cstdint>

namespace h264enc {

struct VlcCode {
    uint8_t length; // 0 marks an entry that never occurs
    uint16_t code;
};

extern const uint8_t kLambda[52];        // nearest integer to 2^((QP - 12) / 6), at least 1
extern const uint16_t kSadThreshold[52]; // thr[QP]: coefficient skipping and search limits
extern const uint8_t kChromaQp[52];      // Table 8-15
// Defined here (not in the table file) so the compiler can resolve the indices in the
// per-block loops at compile time. Scan position -> raster index; decoding-order luma block
// -> column and row (in 4x4 blocks).
inline constexpr uint8_t kZigzag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
inline constexpr uint8_t kBlockX[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
inline constexpr uint8_t kBlockY[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
extern const uint8_t kAlpha[52]; // Table 8-16
extern const uint8_t kBeta[52];
// Table 8-17, bS 1..3 (constexpr: the filters derive their byte-shuffle rows from it).
inline constexpr uint8_t kTc0[52][3] = {
    {0, 0, 0},  {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},  {0, 0, 0},
    {0, 0, 0},  {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},  {0, 0, 1},
    {0, 0, 1},  {0, 0, 1},   {0, 0, 1},   {0, 1, 1},   {0, 1, 1},    {1, 1, 1},    {1, 1, 1},    {1, 1, 1},  {1, 1, 1},
    {1, 1, 2},  {1, 1, 2},   {1, 1, 2},   {1, 1, 2},   {1, 2, 3},    {1, 2, 3},    {2, 2, 3},    {2, 2, 4},  {2, 3, 4},
    {2, 3, 4},  {3, 3, 5},   {3, 4, 6},   {3, 4, 6},   {4, 5, 7},    {4, 5, 8},    {4, 6, 9},    {5, 7, 10}, {6, 8, 11},
    {6, 8, 13}, {7, 10, 14}, {8, 11, 16}, {9, 12, 18}, {10, 13, 20}, {11, 15, 23}, {13, 17, 25},
};

// coeff_token by nC class (0: 0..1, 1: 2..3, 2: 4..7, 3: 8 and more, 4: chroma DC),
// [TotalCoeff][TrailingOnes].
extern const VlcCode kCoeffToken[5][17][4];
extern const VlcCode kTotalZeros4x4[15][16];    // [TotalCoeff - 1][total_zeros]
extern const VlcCode kTotalZerosChromaDc[3][4]; // [TotalCoeff - 1][total_zeros]

namespace detail {

// Position classes of the 4x4 quantiser: both coordinates even, both odd, or mixed.
constexpr int PositionClass(int raster)
{
    const int i = raster >> 2;
    const int j = raster & 3;
    if ((i & 1) == 0 && (j & 1) == 0) {
        return 0;
    }
    return ((i & 1) == 1 && (j & 1) == 1) ? 1 : 2;
}

template <typename T>
constexpr std::array<std::array<T, 16>, 6> ByPosition(const int (&values)[6][3])
{
    std::array<std::array<T, 16>, 6> out{};
    for (int m = 0; m < 6; ++m) {
        for (int r = 0; r < 16; ++r) {
            out[m][r] = static_cast<T>(values[m][PositionClass(r)]);
        }
    }
    return out;
}

constexpr int kMfByClass[6][3] = {
    {13107, 5243, 8066}, {11916, 4660, 7490}, {10082, 4194, 6554},
    {9362, 3647, 5825},  {8192, 3355, 5243},  {7282, 2893, 4559},
};
constexpr int kVByClass[6][3] = {
    {10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23},
};

// Table 9-4: code number -> coded_block_pattern, intra 4x4 and inter columns.
constexpr uint8_t kCodeToCbpIntra[48] = {
    47, 31, 15, 0,  23, 27, 29, 30, 7, 11, 13, 14, 39, 43, 45, 46, 16, 3,  5,  10, 12, 19, 21, 26,
    28, 35, 37, 42, 44, 1,  2,  4,  8, 17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41,
};
constexpr uint8_t kCodeToCbpInter[48] = {
    0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13, 14, 6,  9,  31, 35, 37, 42, 44,
    33, 34, 36, 40, 39, 43, 45, 46, 17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41,
};

constexpr std::array<uint8_t, 48> Invert(const uint8_t (&codeToCbp)[48])
{
    std::array<uint8_t, 48> out{};
    for (int code = 0; code < 48; ++code) {
        out[codeToCbp[code]] = static_cast<uint8_t>(code);
    }
    return out;
}

} // namespace detail

// Forward quantiser factors MF and dequantisation scales V, raster order, by QP % 6.
inline constexpr auto kQuantMf = detail::ByPosition<uint16_t>(detail::kMfByClass);
inline constexpr auto kDequantV = detail::ByPosition<uint8_t>(detail::kVByClass);

// coded_block_pattern -> me(v) code number.
inline constexpr auto kCbpToCodeIntra = detail::Invert(detail::kCodeToCbpIntra);
inline constexpr auto kCbpToCodeInter = detail::Invert(detail::kCodeToCbpInter);

// Table 9-10, [min(zerosLeft, 7) - 1][run_before] (constexpr: the residual writer lays it out
// by zerosLeft).
inline constexpr VlcCode kRunBefore[7][15] = {
    {{1, 1}, {1, 0}},
    {{1, 1}, {2, 1}, {2, 0}},
    {{2, 3}, {2, 2}, {2, 1}, {2, 0}},
    {{2, 3}, {2, 2}, {2, 1}, {3, 1}, {3, 0}},
    {{2, 3}, {2, 2}, {3, 3}, {3, 2}, {3, 1}, {3, 0}},
    {{2, 3}, {3, 0}, {3, 1}, {3, 3}, {3, 2}, {3, 5}, {3, 4}},
    {{3, 7},
     {3, 6},
     {3, 5},
     {3, 4},
     {3, 3},
     {3, 2},
     {3, 1},
     {4, 1},
     {5, 1},
     {6, 1},
     {7, 1},
     {8, 1},
     {9, 1},
     {10, 1},
     {11, 1}},
};

} // namespace h264enc
