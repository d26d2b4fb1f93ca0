// Constant tables of the AAC decoder, shared read-only by every handle.
#pragma once

#include <cstdint>

namespace aacdec {

// Sampling-frequency table of the standard (index 0..11).
extern const uint32_t kSampleRates[12];

// Scale factor band offsets by sampling index; each table ends with 1024 (long) or 128 (short).
extern const uint16_t* const kSwbOffsetLong[12];
extern const uint16_t* const kSwbOffsetShort[12];
extern const uint8_t kNumSwbLong[12];
extern const uint8_t kNumSwbShort[12];
extern const uint8_t kTnsMaxBandsLong[12];
extern const uint8_t kTnsMaxBandsShort[12];

// Spectral codebook in canonical form: codewords of each length 1..16 in ascending order,
// with their symbols from kSpectralSymbols[firstSymbol].
struct SpectralCodebook {
    uint8_t maxLength;
    uint8_t count[16]; // count[L - 1]: codewords of length L
    uint16_t firstSymbol;
};
extern const SpectralCodebook kSpectralCodebooks[11]; // codebooks 1..11
extern const uint16_t kSpectralSymbols[1241];
// Scale-factor codebook as a tree: an entry below 256 is a leaf holding the codebook index
// (difference + 60); otherwise its low byte is the offset to the child for a 0 bit and its high
// byte the offset for a 1 bit, both relative to the entry's own position. The root is entry 0.
extern const uint16_t kScalefactorTree[241];

// Inverse quantisation (|q|^(4/3) * 2^(f/4) in fixed point).
extern const int32_t kPowScale4[4];   // 2^(f/4) * 2^30
extern const int32_t kPowSmall[64];   // [f][q], q <= 3 in Q28, q 4..15 in Q25
extern const int32_t kPowMid[48];     // q = 16..63, q^(4/3) * 2^23
extern const int32_t kPowPolyLow[5];  // x^(4/3) / 4 on [0.5, sqrt(1/2))
extern const int32_t kPowPolyHigh[5]; // x^(4/3) / 4 on [sqrt(1/2), 1)
extern const int32_t kPowMult[8];
extern const int32_t kPowShift[8];

extern const int32_t kIntensityScale[4];   // 2^(-i/4) in Q28
extern const int32_t kTnsCoefficients[32]; // [resolution 3 or 4][low 4 bits of the value], Q31
extern const int32_t kDrcScale[47];        // 2^(i/24) in Q28, i = -23..23

// Windows in Q31 as pairs (w[n], w[N/2 - 1 - n]): 64 short pairs, then 512 long pairs.
extern const int32_t kWindowSine[1152];
extern const int32_t kWindowKbd[1152];
constexpr int kWindowLongPairs = 128; // offset (in int32) of the long pairs

// IMDCT pre/post rotations: per k, (cos/2, (cos + sin)/2, (sin - cos)/2) of e^{-i 2 pi (k + 1/8) / N}.
extern const int32_t kImdctTwiddleShort[192];
extern const int32_t kImdctTwiddleLong[1536];
// Radix-4 pass twiddles: per pass span, per k, W^k, W^2k, W^3k as rotation triples.
extern const int32_t kFftTwiddle512[1512];
extern const int32_t kFftTwiddle64[180];
// Position of each FFT input in the in-place order of the passes.
extern const uint16_t kFftScatter512[512];
extern const uint16_t kFftScatter64[64];

} // namespace aacdec
