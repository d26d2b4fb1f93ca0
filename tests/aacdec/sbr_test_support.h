// Helpers shared by the SBR unit tests: a bit writer for crafted payloads, headers and band
// tables built from a few parameters.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "native/codecs/aacdec/aacdec_bitreader.h"
#include "native/codecs/aacdec/sbr_internal.h"

namespace aacdec {

// MSB-first bit writer for crafted payloads.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int bits = 0;
    void Put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (bits % 8 == 0) {
                bytes.push_back(0);
            }
            bytes.back() |= uint8_t(((value >> i) & 1) << (7 - bits % 8));
            ++bits;
        }
    }
    void PutBits(const char* s) {
        for (; *s; ++s) {
            Put(*s == '1', 1);
        }
    }
};

inline AACBitReader Reader(const BitWriter& w) {
    AACBitReader r;
    AACBitReaderInit(&r, w.bytes.data(), int32_t(w.bytes.size()));
    return r;
}

inline std::vector<int> Master(const SbrFreqTables& t) {
    return std::vector<int>(t.master, t.master + t.nMaster + 1);
}

inline SbrHeader Header(uint32_t rate, int start, int stop, int scale, int alter, int xover = 0) {
    SbrHeader h;
    SbrInitHeader(&h, rate);
    h.startFreq = int16_t(start);
    h.stopFreq = int16_t(stop);
    h.freqScale = int16_t(scale);
    h.alterScale = int16_t(alter);
    h.xoverBand = int16_t(xover);
    return h;
}

inline SbrFreqTables Tables(int nHigh, int nLow, const std::vector<int>& fHigh, int nNoise) {
    SbrFreqTables t{};
    t.nHigh = nHigh;
    t.nLow = nLow;
    t.nNoise = nNoise;
    for (int i = 0; i <= nHigh; ++i) {
        t.fHigh[i] = int16_t(fHigh[i]);
    }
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

inline double Value(SbrMantExp v) { return v.m / 32768.0 * std::ldexp(1.0, v.e); }

}  // namespace aacdec
