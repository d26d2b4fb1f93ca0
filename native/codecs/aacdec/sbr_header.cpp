// SBR header, master and derived frequency band tables, patches and limiter bands. The band
// arithmetic is integer throughout (Q12 logarithms, Q31 bisection for geometric widths), so
// every decoder derives the same tables from the same header.
#include <algorithm>
#include <cstdlib>

#include "native/codecs/aacdec/sbr_internal.h"

namespace aacdec {

const int16_t kSbrLog2Table[65] = {
    -32768, 0,     4096,  6492,  8192,  9511,  10588, 11499, 12288, 12984, 13607, 14170, 14684,
    15157,  15595, 16003, 16384, 16742, 17080, 17400, 17703, 17991, 18266, 18529, 18780, 19021,
    19253,  19476, 19691, 19898, 20099, 20292, 20480, 20662, 20838, 21010, 21176, 21338, 21496,
    21649,  21799, 21945, 22087, 22226, 22362, 22495, 22625, 22752, 22876, 22998, 23117, 23234,
    23349,  23462, 23572, 23680, 23787, 23892, 23994, 24095, 24195, 24292, 24388, 24483, 24576,
};

namespace {

const uint32_t kSbrRates[12] = {96000, 88200, 64000, 48000, 44100, 32000,
                                24000, 22050, 16000, 12000, 11025, 8000};
const int16_t kStartMin[12] = {7, 7, 10, 11, 12, 16, 16, 17, 24, 32, 35, 48};
const int16_t kStopMin[12] = {13, 15, 20, 21, 23, 32, 32, 35, 48, 64, 70, 96};
const int16_t kOffsetRow[12] = {5, 5, 4, 4, 4, 3, 2, 1, 0, 6, 6, 6};
const int8_t kStartOffset[7][16] = {
    {-8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7},
    {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13},
    {-5, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16},
    {-6, -4, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16},
    {-4, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20},
    {-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 24},
    {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 24, 28, 33},
};
const int32_t kBandsPerOctaveQ11[4] = {0, 24576, 20480, 16384};
const int32_t kLimiterBandsQ13[4] = {0, 9830, 16384, 24576};
// Goal band of the patches per output rate index; 0 where no goal applies.
const int16_t kPatchGoal[12] = {21, 23, 32, 43, 46, 64, 85, 93, 128, 0, 0, 0};

int32_t Saturate32(int64_t v) {
    return int32_t(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, v)));
}
int32_t Clip16(int32_t v) { return std::min(32767, std::max(-32768, v)); }

// Ascending Shell sort with the gaps 1, 4, 13, 40, ...
void ShellSort(int16_t* values, int32_t count) {
    int32_t gap = 1;
    while (gap <= count) {
        gap = 3 * gap + 1;
    }
    for (gap /= 3; gap > 0; gap /= 3) {
        for (int32_t i = gap; i < count; ++i) {
            int16_t v = values[i];
            int32_t j = i;
            while (j >= gap && values[j - gap] > v) {
                values[j] = values[j - gap];
                j -= gap;
            }
            values[j] = v;
        }
    }
}

// Even band count of B (Q11 bands per octave) times a Q12 logarithm.
int32_t EvenBands(int32_t bandsQ11, int32_t log2Q12) {
    int32_t v = (bandsQ11 * log2Q12) >> 15;
    return ((v + 256) >> 9) * 2;
}

}  // namespace

int32_t SbrLog2Ratio(int32_t a, int32_t b) {
    a = std::min(64, std::max(0, a));
    b = std::min(64, std::max(0, b));
    return Clip16(int32_t(kSbrLog2Table[b]) - kSbrLog2Table[a]);
}

int32_t SbrDivInt(int32_t a, int32_t b) {
    if (a < 0 || b <= 0 || a < b) {
        return 0;
    }
    return a / b;
}

int32_t SbrRateIndex(uint32_t rate) {
    for (int32_t i = 0; i < 12; ++i) {
        if (kSbrRates[i] == rate) {
            return i;
        }
    }
    return -1;
}

void SbrInitHeader(SbrHeader* header, uint32_t outRate) {
    *header = SbrHeader{};
    header->outRate = outRate;
    header->ampRes = 1;
    header->startFreq = 15;
    header->stopFreq = 6;
    header->xoverBand = 0;
    header->freqScale = 2;
    header->alterScale = 1;
    header->noiseBands = 2;
    header->limiterBands = 2;
    header->limiterGains = 2;
    header->interpolFreq = 1;
    header->smoothingMode = 1;
}

int32_t SbrParseHeader(SbrHeader* header, AACBitReader* reader, int32_t stereo) {
    SbrHeader old = *header;
    uint32_t bits = AACBitReaderRead(reader, 16);
    header->ampRes = int16_t(bits >> 15);
    header->startFreq = int16_t((bits >> 11) & 15);
    header->stopFreq = int16_t((bits >> 7) & 15);
    header->xoverBand = int16_t((bits >> 4) & 7);
    bool extra1 = (bits >> 1) & 1;
    bool extra2 = bits & 1;
    if (extra1) {
        header->freqScale = int16_t(AACBitReaderRead(reader, 2));
        header->alterScale = int16_t(AACBitReaderRead(reader, 1));
        header->noiseBands = int16_t(AACBitReaderRead(reader, 2));
    } else {
        header->freqScale = 2;
        header->alterScale = 1;
        header->noiseBands = 2;
    }
    if (extra2) {
        header->limiterBands = int16_t(AACBitReaderRead(reader, 2));
        header->limiterGains = int16_t(AACBitReaderRead(reader, 2));
        header->interpolFreq = int16_t(AACBitReaderRead(reader, 1));
        header->smoothingMode = int16_t(AACBitReaderRead(reader, 1));
    } else {
        header->limiterBands = 2;
        header->limiterGains = 2;
        header->interpolFreq = 1;
        header->smoothingMode = 1;
    }
    header->channelMode = stereo ? 2 : 1;
    bool changed = old.state != 2 || old.startFreq != header->startFreq ||
                   old.stopFreq != header->stopFreq || old.xoverBand != header->xoverBand ||
                   old.freqScale != header->freqScale || old.alterScale != header->alterScale ||
                   old.noiseBands != header->noiseBands;
    return changed ? 1 : 0;
}

void SbrGeometricWidths(int32_t start, int32_t stop, int32_t count, int16_t* widths) {
    // Bisection for a Q31 factor F with stop * F^count close to start.
    int32_t f = 0x3F000000;
    int32_t step = 0x20000000;
    bool up = true;
    for (int32_t round = 0; round < 100 && step != 0; ++round) {
        int32_t f16 = f >> 16;
        int32_t p = stop << 24;
        for (int32_t i = 0; i < count / 2; ++i) {
            int32_t t = int32_t((int64_t(2 * f16) * (p >> 16)) >> 16);
            p = Saturate32(int64_t(t) * (2 * f16));
        }
        if (count & 1) {
            p = Saturate32(int64_t(f16) * (p >> 16) * 2);
        }
        if (p < (start << 24)) {
            if (!up) {
                step >>= 1;
            }
            f = Saturate32(int64_t(f) + step);
            up = true;
        } else {
            if (up) {
                step >>= 1;
            }
            f = Saturate32(int64_t(f) - step);
            up = false;
        }
    }
    int32_t q = f >> 16;
    int32_t b = stop << 24;
    int32_t prev = stop;
    for (int32_t j = count - 1; j >= 0; --j) {
        b = Saturate32((int64_t(b >> 16) * q) << 1);
        int32_t border = Saturate32(int64_t(b) + 0x800000) >> 24;
        widths[j] = int16_t(Clip16(prev - border));
        prev = border;
    }
    ShellSort(widths, count);
}

int32_t SbrMasterTable(const SbrHeader* header, int16_t* master, int32_t* nMaster) {
    int32_t r = SbrRateIndex(header->outRate);
    if (r < 0) {
        return -1;
    }
    int32_t k0 = kStartMin[r] + kStartOffset[kOffsetRow[r]][header->startFreq & 15];
    int32_t k2;
    if (header->stopFreq == 14) {
        k2 = 2 * k0;
    } else if (header->stopFreq == 15) {
        k2 = 3 * k0;
    } else {
        int16_t widths[13];
        SbrGeometricWidths(kStopMin[r], 64, 13, widths);
        k2 = kStopMin[r];
        for (int32_t i = 0; i < header->stopFreq; ++i) {
            k2 += widths[i];
        }
    }
    k2 = std::min(k2, 64);
    uint32_t rate = header->outRate;
    if (k2 - k0 > 48 || k0 >= k2 || (rate == 44100 && k2 - k0 > 35) ||
        (rate >= 48000 && k2 - k0 > 32)) {
        return -1;
    }
    int16_t widths[64];
    int32_t count = 0;
    if (header->freqScale == 0) {
        int32_t dk = header->alterScale ? 2 : 1;
        count = header->alterScale ? ((((k2 - k0) >> 1) + 1) & ~1) : ((k2 - k0) & ~1);
        if (count <= 0 || count > 48) {
            return -1;
        }
        for (int32_t i = 0; i < count; ++i) {
            widths[i] = int16_t(dk);
        }
        int32_t diff = k2 - (k0 + count * dk);
        int32_t lo = 0;
        int32_t hi = count - 1;
        while (diff != 0) {
            if (diff < 0) {
                widths[lo++ % count] -= 1;
                ++diff;
            } else {
                widths[(hi-- + count) % count] += 1;
                --diff;
            }
        }
    } else {
        int32_t bands = kBandsPerOctaveQ11[header->freqScale & 3];
        if (1000 * k2 > 2245 * k0) {
            int32_t k1 = 2 * k0;
            int32_t bandsA = EvenBands(bands, SbrLog2Ratio(k0, k1));
            int32_t a = (bands * SbrLog2Ratio(k1, k2)) >> 15;
            if (a == 0x8000) {
                a = 0x7FFF;
            }
            if (header->alterScale) {
                a = (a * 25200) >> 15;
            }
            if (bandsA < 2 || a < 256 || a > 32511) {
                return -1;
            }
            int32_t bandsB = ((a + 256) >> 9) * 2;
            if (bandsA + bandsB > 48) {
                return -1;
            }
            SbrGeometricWidths(k0, k1, bandsA, widths);
            if (widths[0] == 0) {
                return -1;
            }
            int16_t* wb = widths + bandsA;
            SbrGeometricWidths(k1, k2, bandsB, wb);
            if (wb[0] < widths[bandsA - 1]) {
                int32_t c = std::min(widths[bandsA - 1] - wb[0], (wb[bandsB - 1] - wb[0]) >> 1);
                wb[0] = int16_t(wb[0] + c);
                wb[bandsB - 1] = int16_t(wb[bandsB - 1] - c);
                ShellSort(wb, bandsB);
            }
            count = bandsA + bandsB;
        } else {
            count = EvenBands(bands, SbrLog2Ratio(k0, k2));
            if (count < 2 || count > 48) {
                return -1;
            }
            SbrGeometricWidths(k0, k2, count, widths);
            if (widths[0] == 0) {
                return -1;
            }
        }
    }
    master[0] = int16_t(k0);
    for (int32_t i = 0; i < count; ++i) {
        master[i + 1] = int16_t(master[i] + widths[i]);
    }
    *nMaster = count;
    return 0;
}

int32_t SbrDeriveFreqTables(const SbrHeader* header, SbrFreqTables* t) {
    int32_t nMaster = 0;
    if (SbrMasterTable(header, t->master, &nMaster) != 0) {
        return -1;
    }
    // Widths from a degenerate bisection can be zero or negative: such tables are unusable.
    for (int32_t i = 0; i < nMaster; ++i) {
        if (t->master[i + 1] <= t->master[i] || t->master[i + 1] > 64) {
            return -1;
        }
    }
    t->nMaster = nMaster;
    if (nMaster < header->xoverBand) {
        return -1;
    }
    int32_t nHigh = nMaster - header->xoverBand;
    if (nHigh < 1 || nHigh > 48) {
        return -1;
    }
    t->nHigh = nHigh;
    for (int32_t i = 0; i <= nHigh; ++i) {
        t->fHigh[i] = t->master[i + header->xoverBand];
    }
    int32_t nLow;
    if (nHigh & 1) {
        nLow = (nHigh + 1) / 2;
        t->fLow[0] = t->fHigh[0];
        for (int32_t i = 1; i <= nLow; ++i) {
            t->fLow[i] = t->fHigh[2 * i - 1];
        }
    } else {
        nLow = nHigh / 2;
        for (int32_t i = 0; i <= nLow; ++i) {
            t->fLow[i] = t->fHigh[2 * i];
        }
    }
    if (nLow < 1 || nLow > 24 || t->fLow[0] > 32 || t->fLow[0] >= t->fLow[nLow]) {
        return -1;
    }
    t->nLow = nLow;
    int32_t nq;
    if (header->noiseBands == 0) {
        nq = 1;
    } else {
        int32_t l = SbrLog2Ratio(t->fHigh[0], t->fHigh[nHigh]);
        int32_t s = Saturate32(int64_t((l >> 2) * header->noiseBands) << 1);
        int64_t sum = int64_t(s) + 1024;
        if (sum > INT32_MAX) {
            nq = -1;
        } else {
            nq = int32_t(int16_t(uint16_t(sum)) >> 11);  // bits 15..11 as a signed 5-bit number
        }
        if (nq == 0) {
            nq = 1;
        }
    }
    if (nq > 5 || nq < 1) {
        return -1;
    }
    t->nNoise = nq;
    t->fNoise[0] = t->fLow[0];
    int32_t i = 0;
    for (int32_t k = 1; k <= nq; ++k) {
        i += SbrDivInt(nLow - i, nq + 1 - k);
        t->fNoise[k] = t->fLow[i];
    }
    t->kx = t->fLow[0];
    t->k2 = t->fLow[nLow];
    return 0;
}

int32_t SbrBuildPatches(SbrPatchSet* set, const SbrFreqTables* t, uint32_t outRate) {
    const int16_t* master = t->master;
    int32_t k0 = master[0];
    int32_t kx = t->kx;
    int32_t k2 = t->k2;
    if (k0 < 5) {
        return 1;
    }
    int32_t r = SbrRateIndex(outRate);
    int32_t g = r >= 0 ? kPatchGoal[r] : 0;
    int32_t nMaster = t->nMaster;
    int32_t d;
    if (k0 >= g) {
        d = k0;
    } else if (master[nMaster] <= g) {
        d = master[nMaster];
    } else {
        int32_t i = 1;
        while (i < nMaster && master[i] < g) {
            ++i;
        }
        d = master[i];
    }
    int32_t goal = std::abs(d - k2) < 4 ? k2 : d;
    int32_t f = kx;
    int32_t h = kx - k0 + 1;
    int32_t count = 0;
    int32_t rounds = 0;
    while (f < k2) {
        if (count >= 6) {
            return -1;
        }
        SbrPatch* p = &set->patches[count];
        p->targetStart = int16_t(f);
        int32_t n = goal - f;
        if (n >= k0 - h) {
            int32_t o = k0 + ((f - h) & ~1);
            int32_t m;
            if (master[0] >= o) {
                m = master[0];
            } else {
                int32_t i = nMaster;
                while (i > 0 && master[i] > o) {
                    --i;
                }
                m = master[i];
            }
            n = m - f;
        }
        if (n > 0) {
            int32_t shift = (f + n - k0 + 1) & ~1;
            p->shift = int16_t(shift);
            p->sourceStart = int16_t(f - shift);
            p->sourceEnd = int16_t(f - shift + n);
            p->numBands = int16_t(n);
            f += n;
            ++count;
        }
        if (std::abs(f - goal) < 3) {
            goal = k2;
        }
        h = 1;
        if (++rounds >= 64) {
            return 1;
        }
    }
    if (count >= 2 && set->patches[count - 1].numBands < 3) {
        --count;
    }
    if (count < 1 || count > 6) {
        return -1;
    }
    set->numPatches = count;
    int32_t minSource = 64;
    int32_t maxEnd = 0;
    for (int32_t i = 0; i < count; ++i) {
        minSource = std::min<int32_t>(minSource, set->patches[i].sourceStart);
        maxEnd = std::max<int32_t>(maxEnd, set->patches[i].sourceEnd);
    }
    set->minSource = minSource;
    set->maxSourceEnd = maxEnd;
    return 0;
}

int32_t SbrBuildLimiterTable(SbrFreqTables* t, const SbrPatchSet* patches, int32_t limiterBands) {
    int32_t kx = t->kx;
    int32_t k2 = t->k2;
    int32_t numPatches = patches->numPatches;
    if (t->nLow < 1 || numPatches < 1) {
        return -1;
    }
    if (limiterBands == 0) {
        t->limiter[0] = 0;
        t->limiter[1] = int16_t(k2 - kx);
        t->nLimiter = 1;
        return 0;
    }
    // Patch borders relative to kx: each patch's first target band, then k2.
    int16_t borders[7];
    for (int32_t i = 0; i < numPatches; ++i) {
        borders[i] = int16_t(patches->patches[i].targetStart - kx);
    }
    borders[numPatches] = int16_t(k2 - kx);
    int16_t table[32];
    int32_t nLim = t->nLow + numPatches - 1;
    for (int32_t i = 0; i <= t->nLow; ++i) {
        table[i] = int16_t(t->fLow[i] - kx);
    }
    for (int32_t i = 1; i < numPatches; ++i) {
        table[t->nLow + i] = borders[i];
    }
    ShellSort(table, nLim + 1);
    auto isBorder = [&](int32_t v) {
        for (int32_t i = 0; i <= numPatches; ++i) {
            if (borders[i] == v) {
                return true;
            }
        }
        return false;
    };
    int32_t perOctave = kLimiterBandsQ13[limiterBands & 3];
    int32_t count = nLim;
    int32_t prev = 0;
    for (int32_t cur = 1; cur <= nLim; ++cur) {
        int32_t x = SbrLog2Ratio(kx + table[prev], kx + table[cur]);
        int32_t y = (x * perOctave) >> 15;
        if (y >= 502) {
            prev = cur;
        } else if (table[cur] == table[prev]) {
            table[cur] = int16_t(k2);
            --count;
        } else if (isBorder(table[cur])) {
            if (isBorder(table[prev])) {
                prev = cur;
            } else {
                table[prev] = int16_t(k2);
                --count;
                prev = cur;
            }
        } else {
            table[cur] = int16_t(k2);
            --count;
        }
    }
    ShellSort(table, nLim + 1);
    if (count < 1 || count > 12) {
        return -1;
    }
    for (int32_t i = 0; i <= count; ++i) {
        t->limiter[i] = table[i];
    }
    t->nLimiter = count;
    return 0;
}

}  // namespace aacdec
