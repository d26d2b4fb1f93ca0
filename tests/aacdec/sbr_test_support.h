// Helpers shared by the SBR unit tests: the crafted-frame bit writer and a reader over what it
// wrote, headers and band tables built from a few parameters.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "native/codecs/aacdec/aacdec_bitreader.h"
#include "native/codecs/aacdec/sbr_internal.h"
#include "tests/aacdec/crafted_frames.h"

namespace aacdec {

using aactest::BitWriter;

inline AACBitReader Reader(const BitWriter& w)
{
    AACBitReader r;
    AACBitReaderInit(&r, w.bytes().data(), int32_t(w.bytes().size()));
    return r;
}

// nMaster counts bands, so the table holds nMaster + 1 borders and the copy takes in the last one.
inline std::vector<int> Master(const SbrFreqTables& t)
{
    return std::vector<int>(t.master, t.master + t.nMaster + 1);
}

inline SbrHeader Header(uint32_t rate, int start, int stop, int scale, int alter, int xover = 0)
{
    SbrHeader h;
    SbrInitHeader(&h, rate);
    h.startFreq = int16_t(start);
    h.stopFreq = int16_t(stop);
    h.freqScale = int16_t(scale);
    h.alterScale = int16_t(alter);
    h.xoverBand = int16_t(xover);
    return h;
}

inline SbrFreqTables Tables(int nHigh, int nLow, const std::vector<int>& fHigh, int nNoise)
{
    SbrFreqTables t{};
    t.nHigh = nHigh;
    t.nLow = nLow;
    t.nNoise = nNoise;
    for (int i = 0; i <= nHigh; ++i) {
        t.fHigh[i] = int16_t(fHigh[i]);
    }
    // With an odd band count the first low band covers one high band and each later one covers
    // two: five high bands with nLow of 3 take borders 0, 1, 3 and 5. nLow has to be (nHigh + 1) /
    // 2 for the last low border to meet fHigh[nHigh].
    if (nHigh & 1) {
        t.fLow[0] = t.fHigh[0];
        for (int i = 1; i <= nLow; ++i) {
            t.fLow[i] = t.fHigh[2 * i - 1];
        }
    } else {
        for (int i = 0; i <= nLow; ++i) {
            t.fLow[i] = t.fHigh[2 * i];
        }
    }
    t.kx = t.fLow[0];
    t.k2 = t.fHigh[nHigh];
    return t;
}

// The mantissa counts 32768ths, so m = 16384 with e = 1 gives 0.5 * 2 = 1.0.
inline double Value(SbrMantExp v)
{
    return v.m / 32768.0 * std::ldexp(1.0, v.e);
}

} // namespace aacdec
