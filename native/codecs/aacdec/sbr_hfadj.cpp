// SBR HF adjustment: per envelope, the energy of the generated high band is measured and
// brought to the transmitted envelope with limited, boosted and time-smoothed gains; the
// noise floor and the sinusoids are added on top. Energies, gains and levels are mantissa /
// exponent pairs; the generated band is read as 32-bit samples at its block exponent and the
// adjusted band written at an output exponent chosen from the frame's largest energy.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "native/codecs/aacdec/sbr_internal.h"
#include "native/codecs/aacdec/sbr_tables.h"

namespace aacdec {

namespace {

// Energy-domain limiter maxima: 0.50119, 1.0, 1.99526, 1e20.
const SbrMantExp kLimiterGain[4] = {{16423, 0}, {16384, 1}, {32690, 1}, {22204, 67}};
const SbrMantExp kLimiterCap = {0x3000, 34};
const SbrMantExp kBoostCap = {20577, 2};  // 2.51189 = 1.58489^2
const SbrMantExp kOne = {0x4000, 1};
// Weights of the history in the four smoothed slots of an envelope, Q15: after a step the old
// value keeps 0.667, 0.365, 0.147 and 0.032 of the output.
const int16_t kSmooth[4] = {21845, 17949, 13191, 7096};

// round(32768 / i) for i = 2..63; 1.0 (32767) for 0 and 1.
constexpr std::array<int16_t, 64> kReciprocal = [] {
    std::array<int16_t, 64> r{};
    for (int i = 0; i < 64; ++i) {
        r[i] = i < 2 ? int16_t(32767) : int16_t((32768 + i / 2) / i);
    }
    return r;
}();

// Noise table in Q15.
struct NoiseQ15 {
    int16_t v[512][2];
    NoiseQ15() {
        for (int i = 0; i < 512; ++i) {
            for (int c = 0; c < 2; ++c) {
                v[i][c] = int16_t(std::lround(kSbrNoiseTable[i][c] * 32767.0));
            }
        }
    }
};
const NoiseQ15& Noise() {
    static const NoiseQ15 table;
    return table;
}

bool Greater(SbrMantExp a, SbrMantExp b) {
    if (a.m == 0) {
        return false;
    }
    if (b.m == 0) {
        return true;
    }
    return a.e != b.e ? a.e > b.e : a.m > b.m;
}
// One step of the smoothing recursion: h = c * h + (1 - c) * current (Q15 weight c), both
// pairs brought to the larger exponent first.
SbrMantExp SmoothStep(SbrMantExp h, SbrMantExp current, int32_t c) {
    if (h.m == 0 && current.m == 0) {
        return {0, 0};
    }
    int32_t top = h.m == 0 ? current.e : current.m == 0 ? h.e : std::max(h.e, current.e);
    int64_t mh = h.m == 0 ? 0 : int64_t(h.m) >> std::min(top - h.e, 40);
    int64_t mc = current.m == 0 ? 0 : int64_t(current.m) >> std::min(top - current.e, 40);
    return SbrNormalisePair(mh * c + mc * (32767 - c), top - 15);
}
// An amplitude pair as an integer at 2^scale.
int64_t ToFixed(SbrMantExp a, int32_t scale) {
    int32_t shift = a.e + scale - 15;
    if (shift >= 0) {
        return int64_t(a.m) << std::min(shift, 32);
    }
    return int64_t(a.m) >> std::min(-shift, 40);
}
// x * (m / 32768) * 2^shift, saturated to 32 bits.
int32_t Scale(int32_t x, int32_t m, int32_t shift) {
    int64_t p = int64_t(x) * m;
    int32_t s = 15 - shift;
    if (s >= 0) {
        return SbrSat32(p >> std::min(s, 62));
    }
    return SbrSat32(-s > 16 ? (p > 0 ? INT64_MAX : p < 0 ? INT64_MIN : 0) : p << -s);
}
}  // namespace

void SbrAdjustHf(SbrChannelState* ch, const SbrHeader* header, const SbrFreqTables* t,
                 const SbrChannelData* data, const SbrDecodedFrame* decoded) {
    const int32_t kx = t->kx;
    const int32_t m = t->k2 - kx;
    int32_t (*y)[64][2] = ch->y[ch->yCurrent];
    ch->yScale[ch->yCurrent] = kQmfLowScale;
    for (int32_t i = 0; i < 38; ++i) {
        std::memset(y[i], 0, sizeof(y[i]));
    }
    if (m <= 0) {
        return;
    }
    const NoiseQ15& noise = Noise();
    const int32_t highScale = ch->highScale;

    // Sinusoid placement: the QMF band in the middle of each flagged high-resolution band.
    int32_t sineStart[48];
    for (int32_t i = 0; i < 48; ++i) {
        sineStart[i] = 6;  // never
    }
    for (int32_t i = 0; i < t->nHigh; ++i) {
        if (data->addHarmonic[i]) {
            int32_t band = ((t->fHigh[i] + t->fHigh[i + 1]) >> 1) - kx;
            if (band >= 0 && band < m) {
                sineStart[band] = ch->prevHarmonic[i] ? 0 : data->transientEnv;
            }
        }
    }
    for (int32_t i = 0; i < 48; ++i) {
        ch->prevHarmonic[i] = data->addHarmonic[i];
    }

    // Output scale of the frame: the largest transmitted energy's amplitude lands near 2^24,
    // seven bits below the top for peaks above the envelope's mean and the boost.
    int32_t energyExp = -32768;
    for (int32_t e = 0; e < data->numEnv; ++e) {
        int32_t bands = data->freqRes[e] ? t->nHigh : t->nLow;
        for (int32_t b = 0; b < bands; ++b) {
            if (decoded->envEnergy[e][b].m != 0) {
                energyExp = std::max<int32_t>(energyExp, decoded->envEnergy[e][b].e);
            }
        }
    }
    if (energyExp == -32768) {
        energyExp = 0;
    }
    const int32_t outScale = 24 - ((energyExp + 1) >> 1);
    ch->yScale[ch->yCurrent] = outScale;

    const int32_t smoothLength = header->smoothingMode ? 0 : 4;
    for (int32_t e = 0; e < data->numEnv; ++e) {
        const int32_t start = 2 * data->tE[e];
        const int32_t stop = 2 * data->tE[e + 1];
        const bool transient = e == data->transientEnv || e == ch->prevTransient;
        const int16_t* f = data->freqRes[e] ? t->fHigh : t->fLow;
        const int32_t bands = data->freqRes[e] ? t->nHigh : t->nLow;
        int32_t noiseEnv = (data->numNoiseEnv > 1 && data->tE[e] >= data->tQ[1]) ? 1 : 0;

        SbrMantExp eOrig[48], eCurr[48], qOrig[48], gain[48], qM[48], sM[48];
        bool sineInBand[48], sineHere[48];
        for (int32_t b = 0; b < bands; ++b) {
            bool any = false;
            for (int32_t k = f[b]; k < f[b + 1]; ++k) {
                any = any || e >= sineStart[k - kx];
            }
            SbrMantExp energy = decoded->envEnergy[e][b];
            for (int32_t k = f[b]; k < f[b + 1]; ++k) {
                int32_t mm = k - kx;
                eOrig[mm] = energy;
                sineInBand[mm] = any;
                sineHere[mm] = e >= sineStart[mm];
            }
        }
        for (int32_t n = 0; n < t->nNoise; ++n) {
            SbrMantExp level = decoded->noiseLevel[noiseEnv][n];
            for (int32_t k = t->fNoise[n]; k < t->fNoise[n + 1]; ++k) {
                qOrig[k - kx] = level;
            }
        }
        // Energy actually present in the generated band: the region is brought to about 11
        // significant bits, its squares summed, and the mean taken with a reciprocal.
        auto estimate = [&](int32_t k0, int32_t k1) {
            int32_t bits = 0;
            for (int32_t i = start; i < stop; ++i) {
                for (int32_t k = k0; k < k1; ++k) {
                    bits |= SbrMagnitude(ch->xHigh[i + 2][k][0]) | SbrMagnitude(ch->xHigh[i + 2][k][1]);
                }
            }
            int32_t headroom = SbrNorm32(bits);
            int32_t shift = headroom - 20;
            int64_t sum = 0;
            for (int32_t i = start; i < stop; ++i) {
                for (int32_t k = k0; k < k1; ++k) {
                    for (int32_t c = 0; c < 2; ++c) {
                        int32_t v = ch->xHigh[i + 2][k][c];
                        v = shift >= 0 ? v << shift : v >> -shift;
                        sum += int64_t(v) * v;
                    }
                }
            }
            SbrMantExp energy = SbrNormalisePair(sum, 15 - 2 * shift - 2 * highScale);
            energy = SbrMulPairs(energy, {kReciprocal[std::min(stop - start, 63)], 0});
            return SbrMulPairs(energy, {kReciprocal[std::min(k1 - k0, 63)], 0});
        };
        if (header->interpolFreq) {
            for (int32_t mm = 0; mm < m; ++mm) {
                eCurr[mm] = estimate(mm + kx, mm + kx + 1);
            }
        } else {
            for (int32_t b = 0; b < bands; ++b) {
                SbrMantExp energy = estimate(f[b], f[b + 1]);
                for (int32_t k = f[b]; k < f[b + 1]; ++k) {
                    eCurr[k - kx] = energy;
                }
            }
        }
        // Gains, noise and sinusoid levels (energies).
        for (int32_t mm = 0; mm < m; ++mm) {
            SbrMantExp a = SbrAddPairs(eCurr[mm], kOne);
            SbrMantExp b = SbrAddPairs(qOrig[mm], kOne);
            SbrMantExp eq = SbrMulPairs(eOrig[mm], qOrig[mm]);
            qM[mm] = SbrDivPairs(eq, b);
            sM[mm] = sineHere[mm] ? SbrDivPairs(eOrig[mm], b) : SbrMantExp{0, 0};
            if (sineInBand[mm]) {
                gain[mm] = SbrDivPairs(eq, SbrMulPairs(a, b));
            } else if (transient) {
                gain[mm] = SbrDivPairs(eOrig[mm], a);
            } else {
                gain[mm] = SbrDivPairs(eOrig[mm], SbrMulPairs(a, b));
            }
        }
        // Limiter and boost per limiter band.
        for (int32_t j = 0; j < t->nLimiter; ++j) {
            int32_t lo = t->limiter[j];
            int32_t hi = std::min<int32_t>(t->limiter[j + 1], m);
            if (lo >= hi) {
                continue;
            }
            SbrMantExp sumOrig{0, 0}, sumCurr{0, 0};
            for (int32_t mm = lo; mm < hi; ++mm) {
                sumOrig = SbrAddPairs(sumOrig, eOrig[mm]);
                sumCurr = SbrAddPairs(sumCurr, eCurr[mm]);
            }
            SbrMantExp gMax = kLimiterCap;
            if (sumCurr.m != 0) {
                gMax = SbrMulPairs(SbrDivPairs(sumOrig, sumCurr), kLimiterGain[header->limiterGains & 3]);
                if (gMax.e >= 34) {
                    gMax = kLimiterCap;
                }
            }
            for (int32_t mm = lo; mm < hi; ++mm) {
                if (Greater(gain[mm], gMax)) {
                    qM[mm] = SbrMulPairs(qM[mm], SbrDivPairs(gMax, gain[mm]));
                    gain[mm] = gMax;
                }
            }
            SbrMantExp sumAdj{0, 0};
            for (int32_t mm = lo; mm < hi; ++mm) {
                sumAdj = SbrAddPairs(sumAdj, SbrAddPairs(SbrMulPairs(eCurr[mm], gain[mm]), sM[mm]));
                if (sM[mm].m == 0 && !transient) {
                    sumAdj = SbrAddPairs(sumAdj, qM[mm]);
                }
            }
            SbrMantExp boost = sumAdj.m != 0 ? SbrDivPairs(sumOrig, sumAdj) : kBoostCap;
            if (Greater(boost, kBoostCap)) {
                boost = kBoostCap;
            }
            for (int32_t mm = lo; mm < hi; ++mm) {
                gain[mm] = SbrMulPairs(gain[mm], boost);
                qM[mm] = SbrMulPairs(qM[mm], boost);
                sM[mm] = SbrMulPairs(sM[mm], boost);
            }
        }
        // Amplitudes.
        for (int32_t mm = 0; mm < m; ++mm) {
            gain[mm] = SbrSqrtPair(gain[mm]);
            qM[mm] = transient ? SbrMantExp{0, 0} : SbrSqrtPair(qM[mm]);
            sM[mm] = SbrSqrtPair(sM[mm]);
        }
        if (ch->historyReset) {
            std::memcpy(ch->gainHist, gain, sizeof(SbrMantExp) * m);
            std::memcpy(ch->noiseHist, qM, sizeof(SbrMantExp) * m);
            ch->historyReset = 0;
        }
        // Application, slot by slot.
        for (int32_t i = start; i < stop; ++i) {
            const int32_t c = transient || i - start >= smoothLength ? 0 : kSmooth[i - start];
            if (c != 0) {
                for (int32_t mm = 0; mm < m; ++mm) {
                    ch->gainHist[mm] = SmoothStep(ch->gainHist[mm], gain[mm], c);
                    ch->noiseHist[mm] = SmoothStep(ch->noiseHist[mm], qM[mm], c);
                }
            }
            const SbrMantExp* gApplied = c != 0 ? ch->gainHist : gain;
            const SbrMantExp* qApplied = c != 0 ? ch->noiseHist : qM;
            int32_t phase = ch->sinePhase;
            for (int32_t mm = 0; mm < m; ++mm) {
                int32_t k = mm + kx;
                SbrMantExp g = gApplied[mm];
                const int32_t* x = ch->xHigh[i + 2][k];
                int32_t shift = g.e + outScale - highScale;
                int32_t re = Scale(x[0], g.m, shift);
                int32_t im = Scale(x[1], g.m, shift);
                if (sM[mm].m != 0) {
                    int32_t s = SbrSat32(ToFixed(sM[mm], outScale));
                    int32_t signedS = (k & 1) ? -s : s;
                    switch (phase) {
                    case 0: re = SbrAdd32(re, s); break;
                    case 1: im = SbrAdd32(im, signedS); break;
                    case 2: re = SbrSub32(re, s); break;
                    default: im = SbrSub32(im, signedS); break;
                    }
                } else if (!transient) {
                    SbrMantExp q = qApplied[mm];
                    int64_t level = ToFixed(q, outScale);
                    int32_t idx = (ch->noiseIndex + mm + 1) & 511;
                    re = SbrSat32(int64_t(re) + ((level * noise.v[idx][0]) >> 15));
                    im = SbrSat32(int64_t(im) + ((level * noise.v[idx][1]) >> 15));
                }
                y[i][k][0] = re;
                y[i][k][1] = im;
            }
            ch->noiseIndex = (ch->noiseIndex + m) & 511;
            ch->sinePhase = (ch->sinePhase + 1) & 3;
        }
        std::memcpy(ch->gainHist, gain, sizeof(SbrMantExp) * m);
        std::memcpy(ch->noiseHist, qM, sizeof(SbrMantExp) * m);
    }
    ch->prevTransient = data->transientEnv == data->numEnv ? 0 : -1;
}

}  // namespace aacdec
