// Parametric stereo processing, one QMF slot at a time: hybrid analysis of the three lowest
// QMF bands, transient-aware decorrelation (fractional delay and three all-pass links, or
// plain delays higher up), mixing with coefficients that glide across each envelope, and
// hybrid synthesis.
#include <cmath>
#include <cstring>

#include "native/codecs/aacdec/ps_internal.h"

namespace aacdec {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Stereo band of each hybrid band, and of each group (hybrid bands, then QMF groups).
const int32_t kHybridStereoBand[10] = {0, 1, 2, 3, 1, 0, 5, 4, 6, 7};
const int32_t kGroupStereoBand[kPsGroups] = {0, 1, 2, 3, 1, 0, 5, 4, 6, 7, 8,
                                             9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
// QMF band borders of groups 10..21.
const int32_t kQmfGroupBorders[13] = {3, 4, 5, 6, 7, 8, 9, 11, 14, 18, 23, 35, 64};
const float kHybridFreq[10] = {1.0f / 8, 3.0f / 8, 5.0f / 8, 7.0f / 8, -3.0f / 8,
                               -1.0f / 8, 7.0f / 4, 5.0f / 4, 9.0f / 4, 11.0f / 4};
const float kAllpassQ[3] = {0.43f, 0.75f, 0.347f};
const float kAllpassA[3] = {0.65143905753106f, 0.56471812200776f, 0.48954165955695f};
const int32_t kAllpassDelay[3] = {3, 4, 5};
const float kIidCoarse[15] = {-25, -18, -14, -10, -7, -4, -2, 0, 2, 4, 7, 10, 14, 18, 25};
const float kIidFine[31] = {-50, -45, -40, -35, -30, -25, -22, -19, -16, -13, -10,
                            -8,  -6,  -4,  -2,  0,   2,   4,   6,   8,   10,  13,
                            16,  19,  22,  25,  30,  35,  40,  45,  50};
const float kIccRho[8] = {1.0f, 0.937f, 0.84118f, 0.60092f, 0.36764f, 0.0f, -0.589f, -1.0f};
const float kPeakDecay = 0.76592833836465f;

// 13-tap prototypes of the hybrid filters.
const double kG8[13] = {0.00746082949812, 0.02270420949825, 0.04546865930473, 0.07266113929591,
                        0.09885108575264, 0.11793710567217, 0.125,            0.11793710567217,
                        0.09885108575264, 0.07266113929591, 0.04546865930473, 0.02270420949825,
                        0.00746082949812};
const double kG2[13] = {0, 0.01899487526049, 0, -0.07293139167538, 0, 0.30596630545168, 0.5,
                        0.30596630545168, 0, -0.07293139167538, 0, 0.01899487526049, 0};

struct PsTables {
    float g8Mod[8][13][2];          // g8[n] exp(j pi/4 (q + 1/2)(n - 6))
    float fracHybrid[10][2], fracQmf[20][2];   // exp(-j pi 0.39 f)
    float apHybrid[10][3][2], apQmf[20][3][2];  // exp(-j pi q_m f), [band][link]
    PsTables() {
        for (int q = 0; q < 8; ++q) {
            for (int n = 0; n < 13; ++n) {
                double a = kPi / 4 * (q + 0.5) * (n - 6);
                g8Mod[q][n][0] = float(kG8[n] * std::cos(a));
                g8Mod[q][n][1] = float(kG8[n] * std::sin(a));
            }
        }
        for (int k = 0; k < 10; ++k) {
            double f = kHybridFreq[k];
            fracHybrid[k][0] = float(std::cos(-kPi * 0.39 * f));
            fracHybrid[k][1] = float(std::sin(-kPi * 0.39 * f));
            for (int m = 0; m < 3; ++m) {
                apHybrid[k][m][0] = float(std::cos(-kPi * kAllpassQ[m] * f));
                apHybrid[k][m][1] = float(std::sin(-kPi * kAllpassQ[m] * f));
            }
        }
        for (int k = 0; k < 20; ++k) {
            double f = k + 3 + 0.5;
            fracQmf[k][0] = float(std::cos(-kPi * 0.39 * f));
            fracQmf[k][1] = float(std::sin(-kPi * 0.39 * f));
            for (int m = 0; m < 3; ++m) {
                apQmf[k][m][0] = float(std::cos(-kPi * kAllpassQ[m] * f));
                apQmf[k][m][1] = float(std::sin(-kPi * kAllpassQ[m] * f));
            }
        }
    }
};

const PsTables& Tables() {
    static const PsTables tables;
    return tables;
}

inline void CMul(const float* a, const float* b, float* out) {
    float re = a[0] * b[0] - a[1] * b[1];
    float im = a[0] * b[1] + a[1] * b[0];
    out[0] = re;
    out[1] = im;
}

// Stereo band of each QMF band from 3 up (entries below 3 are unused).
struct QmfBandMap {
    int8_t band[64];
    QmfBandMap() {
        for (int32_t k = 0; k < 64; ++k) {
            int32_t g = 0;
            while (g < 11 && k >= kQmfGroupBorders[g + 1]) {
                ++g;
            }
            band[k] = int8_t(8 + g);
        }
    }
};
const QmfBandMap kQmfBandMap;
const int8_t* const kQmfStereoBand = kQmfBandMap.band;

}  // namespace

void PsInit(PsState* ps) {
    std::memset(ps, 0, sizeof(PsState));
    // Start as a plain copy of the mono signal to both sides (IID 0, ICC 1): unit gain.
    for (int32_t g = 0; g < kPsGroups; ++g) {
        ps->h[g][0] = 1.0f;
        ps->h[g][1] = 1.0f;
    }
    ps->bands = 64;
}

void PsHybridAnalysis(float (*history)[12][2], const float (*qmf)[2], float (*hybrid)[2]) {
    const PsTables& t = Tables();
    for (int32_t band = 0; band < 3; ++band) {
        // x(t - n) for n = 0..12: n = 0 is the current sample, n >= 1 from the history.
        float x[13][2];
        x[0][0] = qmf[band][0];
        x[0][1] = qmf[band][1];
        for (int32_t n = 1; n < 13; ++n) {
            x[n][0] = history[band][12 - n][0];
            x[n][1] = history[band][12 - n][1];
        }
        if (band == 0) {
            float y[8][2];
            for (int32_t q = 0; q < 8; ++q) {
                float re = 0, im = 0;
                for (int32_t n = 0; n < 13; ++n) {
                    const float* g = t.g8Mod[q][n];
                    re += g[0] * x[n][0] - g[1] * x[n][1];
                    im += g[0] * x[n][1] + g[1] * x[n][0];
                }
                y[q][0] = re;
                y[q][1] = im;
            }
            const int32_t order[6][2] = {{0, -1}, {1, -1}, {2, 5}, {3, 4}, {6, -1}, {7, -1}};
            for (int32_t o = 0; o < 6; ++o) {
                hybrid[o][0] = y[order[o][0]][0];
                hybrid[o][1] = y[order[o][0]][1];
                if (order[o][1] >= 0) {
                    hybrid[o][0] += y[order[o][1]][0];
                    hybrid[o][1] += y[order[o][1]][1];
                }
            }
        } else {
            float lo[2] = {0, 0}, hi[2] = {0, 0};
            for (int32_t n = 0; n < 13; ++n) {
                float g = float(kG2[n]);
                float sign = ((n - 6) & 1) ? -1.0f : 1.0f;
                lo[0] += g * x[n][0];
                lo[1] += g * x[n][1];
                hi[0] += sign * g * x[n][0];
                hi[1] += sign * g * x[n][1];
            }
            int32_t o = band == 1 ? 6 : 8;
            hybrid[o][0] = lo[0];
            hybrid[o][1] = lo[1];
            hybrid[o + 1][0] = hi[0];
            hybrid[o + 1][1] = hi[1];
        }
        std::memmove(history[band][0], history[band][1], 11 * 2 * sizeof(float));
        history[band][11][0] = qmf[band][0];
        history[band][11][1] = qmf[band][1];
    }
}

void PsHybridSynthesis(const float (*hybrid)[2], float (*qmf)[2]) {
    for (int32_t c = 0; c < 2; ++c) {
        qmf[0][c] = hybrid[0][c] + hybrid[1][c] + hybrid[2][c] + hybrid[3][c] + hybrid[4][c] +
                    hybrid[5][c];
        qmf[1][c] = hybrid[6][c] + hybrid[7][c];
        qmf[2][c] = hybrid[8][c] + hybrid[9][c];
    }
}

void PsUpdateMixing(PsState* ps, int32_t e, int32_t bands) {
    if (e == 0 && ps->bands != 0 && bands > ps->bands) {
        // Delay lines of bands that were not in use hold stale values: clear them.
        for (int32_t k = ps->bands; k < 64; ++k) {
            if (k >= 3 && k < 23) {
                std::memset(ps->apQmf[k - 3], 0, sizeof(ps->apQmf[0]));
                std::memset(ps->fracRingQmf[k - 3], 0, sizeof(ps->fracRingQmf[0]));
            } else if (k >= 23 && k < 35) {
                for (int32_t s = 0; s < 14; ++s) {
                    ps->longDelay[s][k - 23][0] = ps->longDelay[s][k - 23][1] = 0;
                }
            } else if (k >= 35) {
                ps->shortDelay[k - 35][0] = ps->shortDelay[k - 35][1] = 0;
            }
        }
    }
    ps->bands = bands;
    int32_t length = ps->border[e + 1] - ps->border[e];
    if (length < 1) {
        length = 1;
    }
    for (int32_t g = 0; g < kPsGroups; ++g) {
        int32_t b = kGroupStereoBand[g];
        int32_t i = ps->envIid[e][b];
        int32_t c = ps->envIcc[e][b] & 7;
        float iidDb = ps->iidFine ? kIidFine[i + 15] : kIidCoarse[(i < -7 ? -7 : i > 7 ? 7 : i) + 7];
        float c1 = float(std::sqrt(2.0) / std::sqrt(1.0 + std::pow(10.0, iidDb / 10.0)));
        float c2 = float(std::sqrt(2.0) / std::sqrt(1.0 + std::pow(10.0, -iidDb / 10.0)));
        float alpha = 0.5f * std::acos(kIccRho[c]);
        float beta = alpha * (c1 - c2) / float(std::sqrt(2.0));
        float target[4] = {c2 * std::cos(beta + alpha), c1 * std::cos(beta - alpha),
                           c2 * std::sin(beta + alpha), c1 * std::sin(beta - alpha)};
        for (int32_t j = 0; j < 4; ++j) {
            ps->hStep[g][j] = (target[j] - ps->h[g][j]) / float(length);
        }
    }
}

void PsProcessSlot(PsState* ps, float (*slot)[2], float (*left)[2]) {
    const PsTables& t = Tables();
    const int32_t n = ps->bands;
    float hybrid[10][2];
    PsHybridAnalysis(ps->hybridHistory, slot, hybrid);

    // Powers per stereo band and the transient gains.
    float power[kPsStereoBands] = {};
    for (int32_t k = 0; k < 10; ++k) {
        power[kHybridStereoBand[k]] += hybrid[k][0] * hybrid[k][0] + hybrid[k][1] * hybrid[k][1];
    }
    for (int32_t k = 3; k < n; ++k) {
        power[kQmfStereoBand[k]] += slot[k][0] * slot[k][0] + slot[k][1] * slot[k][1];
    }
    float gain[kPsStereoBands];
    for (int32_t b = 0; b < kPsStereoBands; ++b) {
        ps->peak[b] = std::fmax(ps->peak[b] * kPeakDecay, power[b]);
        ps->peakDiff[b] = 0.75f * ps->peakDiff[b] + 0.25f * (ps->peak[b] - power[b]);
        ps->power[b] = 0.75f * ps->power[b] + 0.25f * power[b];
        float limit = 1.5f * ps->peakDiff[b];
        gain[b] = ps->power[b] < limit ? ps->power[b] / limit : 1.0f;
    }

    // Decorrelation.
    float decorHybrid[10][2];
    float decor[64][2];
    std::memset(decor, 0, sizeof(decor));
    int32_t older = ps->fracPos;  // the ring slot written two slots ago
    auto allpass = [&](const float* in, float* out, float (*fracRing)[2], const float* frac,
                       float (*ring)[5][2], const float (*q)[2], float decay) {
        // fracRing: the inputs of the last two slots; ring[m]: the delay line of link m.
        float x[2];
        CMul(fracRing[older], frac, x);
        fracRing[older][0] = in[0];
        fracRing[older][1] = in[1];
        for (int32_t m = 0; m < 3; ++m) {
            float a = kAllpassA[m] * decay;
            float* delayed = ring[m][ps->apPos[m]];
            float y[2];
            CMul(delayed, q[m], y);
            y[0] -= a * x[0];
            y[1] -= a * x[1];
            delayed[0] = x[0] + a * y[0];
            delayed[1] = x[1] + a * y[1];
            x[0] = y[0];
            x[1] = y[1];
        }
        out[0] = x[0];
        out[1] = x[1];
    };
    for (int32_t k = 0; k < 10; ++k) {
        allpass(hybrid[k], decorHybrid[k], ps->fracRingHybrid[k], t.fracHybrid[k], ps->apHybrid[k],
                t.apHybrid[k], 1.0f);
        float g = gain[kHybridStereoBand[k]];
        decorHybrid[k][0] *= g;
        decorHybrid[k][1] *= g;
    }
    int32_t top = n < 23 ? n : 23;
    for (int32_t k = 3; k < top; ++k) {
        int32_t i = k - 3;
        float decay = 1.0f - 0.05f * float(k - 3);
        allpass(slot[k], decor[k], ps->fracRingQmf[i], t.fracQmf[i], ps->apQmf[i], t.apQmf[i],
                decay > 0 ? decay : 0.0f);
        float g = gain[kQmfStereoBand[k]];
        decor[k][0] *= g;
        decor[k][1] *= g;
    }
    for (int32_t k = 23; k < n && k < 35; ++k) {
        float* d = ps->longDelay[ps->longPos][k - 23];
        float g = gain[18];
        decor[k][0] = d[0] * g;
        decor[k][1] = d[1] * g;
        d[0] = slot[k][0];
        d[1] = slot[k][1];
    }
    for (int32_t k = 35; k < n; ++k) {
        float* d = ps->shortDelay[k - 35];
        float g = gain[19];
        decor[k][0] = d[0] * g;
        decor[k][1] = d[1] * g;
        d[0] = slot[k][0];
        d[1] = slot[k][1];
    }
    ps->longPos = (ps->longPos + 1) % 14;
    ps->fracPos ^= 1;
    for (int32_t m = 0; m < 3; ++m) {
        ps->apPos[m] = (ps->apPos[m] + 1) % kAllpassDelay[m];
    }

    // Mixing.
    for (int32_t g = 0; g < kPsGroups; ++g) {
        for (int32_t j = 0; j < 4; ++j) {
            ps->h[g][j] += ps->hStep[g][j];
        }
    }
    float hybridLeft[10][2], hybridRight[10][2];
    for (int32_t k = 0; k < 10; ++k) {
        const float* h = ps->h[k];
        for (int32_t c = 0; c < 2; ++c) {
            hybridLeft[k][c] = h[0] * hybrid[k][c] + h[2] * decorHybrid[k][c];
            hybridRight[k][c] = h[1] * hybrid[k][c] + h[3] * decorHybrid[k][c];
        }
    }
    for (int32_t g = 10; g < kPsGroups; ++g) {
        const float* h = ps->h[g];
        int32_t end = kQmfGroupBorders[g - 9] < n ? kQmfGroupBorders[g - 9] : n;
        for (int32_t k = kQmfGroupBorders[g - 10]; k < end; ++k) {
            for (int32_t c = 0; c < 2; ++c) {
                float s = slot[k][c];
                left[k][c] = h[0] * s + h[2] * decor[k][c];
                slot[k][c] = h[1] * s + h[3] * decor[k][c];
            }
        }
    }
    for (int32_t k = n; k < 64; ++k) {
        left[k][0] = left[k][1] = 0;
        slot[k][0] = slot[k][1] = 0;
    }
    PsHybridSynthesis(hybridLeft, left);
    PsHybridSynthesis(hybridRight, slot);
}

}  // namespace aacdec
