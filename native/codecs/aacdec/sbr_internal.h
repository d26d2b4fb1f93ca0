// SBR and parametric stereo stages of the AAC decoder: records shared by sbr_*.cpp, qmf.cpp
// and ps_*.cpp. Band tables, grids and delta values are integers exactly as the bitstream
// defines them; energies, gains and levels are mantissa/exponent pairs; QMF samples are 32-bit
// integers under block exponents.
#pragma once

#include <array>
#include <cstdint>

#include "native/codecs/aacdec/aacdec_bitreader.h"

namespace aacdec {

// ---- Arithmetic helpers (sbr_header.cpp) -----------------------------------------------------

// round(4096 * log2 i) for i = 1..64; entry 0 is -32768.
extern const int16_t kSbrLog2Table[65];
// log2(b / a) in Q12, clipped to 16 bits (a, b in 0..64).
int32_t SbrLog2Ratio(int32_t a, int32_t b);
// floor(a / b) of non-negative integers (b >= 1), by shift and subtract.
int32_t SbrDivInt(int32_t a, int32_t b);

// Energies and gains span far more than 32 bits, so they travel as (m / 32768) * 2^e with a
// 16-bit mantissa normalised to 0x4000..0x7FFF (zero is m = 0). Precision is about 8 bits:
// reciprocals and roots come from 256-entry tables, never from a division instruction.
struct SbrMantExp {
    int16_t m;
    int16_t e;
};
// entry k = round(32768 / (1 + (k + 1) / 256))
extern const int16_t kSbrRecipTable[256];
// round(32768 / n) for n = 2..47, with 1.0 (32767) for 0 and 1: the mean over a short run of
// slots or bands (energy estimation, the parametric-stereo glide).
inline constexpr std::array<int16_t, 48> kSbrRecipSmall = [] {
    std::array<int16_t, 48> r{};
    for (int n = 0; n < 48; ++n) {
        r[n] = n < 2 ? int16_t(32767) : int16_t((32768 + n / 2) / n);
    }
    return r;
}();
// entry k = min(32767, round(32768 * sqrt((1 + (k + 1) / 256) / 2)))
extern const int16_t kSbrSqrtTable[256];

// Left shifts that bring x to magnitude 0x4000..0x7FFF (0x40000000..0x7FFFFFFF); 15 (31) for 0.
inline int32_t SbrNorm16(int32_t x)
{
    x = int16_t(x);
    if (x == 0) {
        return 15;
    }
    if (x < 0) {
        x = ~x;
    }
    int32_t n = 0;
    while (x < 0x4000) {
        x <<= 1;
        ++n;
    }
    return n;
}
inline int32_t SbrNorm32(int32_t x)
{
    if (x == 0) {
        return 31;
    }
    uint32_t v = uint32_t(x < 0 ? ~x : x);
    return v == 0 ? 31 : __builtin_clz(v) - 1;
}
// The magnitude bits of x for a headroom OR: x for x >= 0, -x - 1 for x < 0, so that the OR's
// normalisation shift is exactly the left shift every value of the block can take (the most
// negative value gives INT32_MAX, never a set sign bit).
inline int32_t SbrMagnitude(int32_t x)
{
    return x ^ (x >> 31);
}
inline int32_t SbrSat32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}
// Saturating sum and difference. On overflow the exact result has a's sign, so the limit is
// a's: one flag test instead of two 64-bit compares.
inline int32_t SbrAdd32(int32_t a, int32_t b)
{
    int32_t r;
    return __builtin_add_overflow(a, b, &r) ? (a >> 31) ^ INT32_MAX : r;
}
inline int32_t SbrSub32(int32_t a, int32_t b)
{
    int32_t r;
    return __builtin_sub_overflow(a, b, &r) ? (a >> 31) ^ INT32_MAX : r;
}
inline int32_t SbrClip16(int32_t v)
{
    return v > 32767 ? 32767 : v < -32768 ? -32768 : v;
}
// Q15 x Q15; -1 x -1 gives 32767 instead of wrapping.
inline int32_t SbrMulQ15(int32_t a, int32_t b)
{
    return SbrClip16((a * b) >> 15);
}
// 32-bit sample x Q15: bits 47..16 of the product, doubled with saturation.
inline int32_t SbrMulQ31Q15(int32_t x, int32_t c)
{
    return SbrSat32((int64_t(x) * c >> 16) * 2);
}

int32_t SbrLog2Int(int32_t i);
// Sum of two pairs, packed (exponent << 16 | mantissa); not renormalised.
int32_t SbrAddMantExp(int32_t m1, int32_t e1, int32_t m2, int32_t e2);
// (m1 * 2^e1) / (m2 * 2^e2), normalised. A zero divisor returns the dividend normalised.
SbrMantExp SbrDivMantExp(int32_t m1, int32_t e1, int32_t m2, int32_t e2);
// Square root in place; m <= 0 gives (0, -16).
void SbrSqrtMantExp(int16_t* m, int16_t* e);
// a / b in Q15 for |a| < |b| (0 otherwise): the quotient of 15 restoring steps on |a| / 2 and
// |b| / 2. Those steps never saturate (c <= d < 2^30) and yield floor(c 2^15 / d), all ones when
// c == d, so one hardware division gives the same bits at a fraction of the cost.
inline int32_t SbrDivQ15(int32_t a, int32_t b)
{
    const int32_t absA = a == INT32_MIN ? INT32_MAX : (a < 0 ? -a : a);
    const int32_t absB = b == INT32_MIN ? INT32_MAX : (b < 0 ? -b : b);
    const int32_t c = absA >> 1, d = absB >> 1;
    if (absA >= absB || c == 0) {
        return 0;
    }
    const int32_t q = c == d ? 32767 : int32_t((uint64_t(uint32_t(c)) << 15) / uint32_t(d));
    return (a < 0) != (b < 0) ? -q : q;
}

// Pair arithmetic on positive values, normalised results; zero is (0, 0).
// (m / 32768) * 2^e with any positive 64-bit m, normalised to a 16-bit mantissa.
inline SbrMantExp SbrNormalisePair(int64_t m, int32_t e)
{
    if (m <= 0) {
        return {0, 0};
    }
    while (m > INT32_MAX) {
        m >>= 1;
        ++e;
    }
    int32_t n = SbrNorm32(int32_t(m));
    int32_t mant = int32_t(uint32_t(m) << n) >> 16;
    e += 16 - n;
    return {int16_t(mant), int16_t((e < -32768 ? -32768 : e > 32767 ? 32767 : e))};
}
inline SbrMantExp SbrMulPairs(SbrMantExp a, SbrMantExp b)
{
    return SbrNormalisePair(int64_t(a.m) * b.m, int32_t(a.e) + b.e - 15);
}
inline SbrMantExp SbrAddPairs(SbrMantExp a, SbrMantExp b)
{
    if (a.m == 0) {
        return b;
    }
    if (b.m == 0) {
        return a;
    }
    int32_t sum = SbrAddMantExp(a.m, a.e, b.m, b.e);
    return SbrNormalisePair(int16_t(sum & 0xFFFF), sum >> 16);
}
inline SbrMantExp SbrDivPairs(SbrMantExp a, SbrMantExp b)
{
    if (a.m == 0) {
        return {0, 0};
    }
    return SbrDivMantExp(a.m, a.e, b.m, b.e);
}
inline SbrMantExp SbrSqrtPair(SbrMantExp a)
{
    if (a.m == 0) {
        return {0, 0};
    }
    SbrSqrtMantExp(&a.m, &a.e);
    return a;
}
// ---- Header and band tables (sbr_header.cpp) ------------------------------------------------

struct SbrFreqTables {
    int32_t nLow, nHigh, nNoise, nMaster;
    int32_t kx, k2;
    int32_t nLimiter;
    int16_t limiter[13]; // relative to kx
    int16_t fLow[25];
    int16_t fHigh[49];
    int16_t fNoise[6];
    int16_t master[49];
};

struct SbrHeader {
    int32_t state;          // 0 no header yet, 1 running on defaults, 2 valid header and tables
    int32_t frameError;     // this frame's data is missing or bad: conceal
    int32_t prevFrameError; // the previous frame's error state
    int32_t channelMode;    // 1 mono, 2 stereo, 3 parametric stereo present
    uint32_t outRate;
    int16_t ampRes, startFreq, stopFreq, xoverBand, freqScale, alterScale, noiseBands;
    int16_t limiterBands, limiterGains, interpolFreq, smoothingMode;
};

struct SbrPatchSet;

// Index 0..11 of an SBR output rate, or -1.
int32_t SbrRateIndex(uint32_t rate);
void SbrInitHeader(SbrHeader* header, uint32_t outRate);
// Reads sbr_header(); 1 when the band tables must be rebuilt.
int32_t SbrParseHeader(SbrHeader* header, AACBitReader* reader, int32_t stereo);
// Geometric band widths from start to stop in count bands, sorted ascending.
void SbrGeometricWidths(int32_t start, int32_t stop, int32_t count, int16_t* widths);
int32_t SbrMasterTable(const SbrHeader* header, int16_t* master, int32_t* nMaster);
int32_t SbrDeriveFreqTables(const SbrHeader* header, SbrFreqTables* tables);
int32_t SbrBuildLimiterTable(SbrFreqTables* tables, const SbrPatchSet* patches, int32_t limiterBands);

// ---- Block exponents and the QMF work matrix ------------------------------------------------

// A channel's block exponents: a QMF value v under exponent e stands for v * 2^-e, so a larger
// exponent means more fraction bits.
struct SbrScaleInfo {
    int16_t lowExp;      // low band (below kx) of the frame's 32 new slots
    int16_t prevLowExp;  // low band of the six saved slots
    int16_t highExp;     // regenerated band of the frame
    int16_t prevHighExp; // regenerated band of the saved slots
    int16_t synthExp;    // synthesis buffer
    int16_t outExp;      // common exponent of parametric-stereo output slots
};

// The QMF work matrix of a channel: six slots saved from the previous frame, then the frame's
// 32 new ones. A slot is 64 real values (low-power path) or 64 interleaved (re, im) pairs.
constexpr int kSbrSavedSlots = 6;
constexpr int kSbrMatrixSlots = 38;
constexpr int kSbrSlotWordsReal = 64;
constexpr int kSbrSlotWordsComplex = 128;
inline int32_t SbrSlotWords(int32_t lowPower)
{
    return lowPower ? kSbrSlotWordsReal : kSbrSlotWordsComplex;
}
constexpr int kSbrSavedSlotBytes = 3072; // six complex slots (the real path uses 1536)

// A positive value of limited precision in one 16-bit word: bits 15..6 are a Q15 mantissa
// with six zero low bits, bits 5..0 an exponent field f; the value is
// (word & 0xFFC0) / 32768 * 2^(f - bias), each quantity having a fixed bias of its own
// (envelope energies 16, noise-floor levels 38).
using SbrPackedValue = uint16_t;
inline int32_t SbrPackedMant(SbrPackedValue w)
{
    return w & 0xFFC0;
}
inline int32_t SbrPackedField(SbrPackedValue w)
{
    return w & 0x3F;
}
inline SbrPackedValue SbrPack(int32_t mant, int32_t field)
{
    return SbrPackedValue((mant & 0xFFC0) | (field & 0x3F));
}

} // namespace aacdec
