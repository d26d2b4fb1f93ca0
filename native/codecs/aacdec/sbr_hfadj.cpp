// SBR HF adjustment: per envelope, the energy of the generated high band is measured and
// brought to the transmitted envelope with limited, boosted and time-smoothed gains; the
// noise floor and the sinusoids are added on top.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "native/codecs/aacdec/sbr_internal.h"
#include "native/codecs/aacdec/sbr_tables.h"

namespace aacdec {

namespace {

const float kLimiterGain[4] = {0.70795f, 1.0f, 1.41254f, 1e10f};
const float kSmooth[5] = {0.33333333333333f, 0.30150283239582f, 0.21816949906249f,
                          0.11516383427084f, 0.03183050093751f};
constexpr float kEps0 = 1e-12f;

}  // namespace

void SbrAdjustHf(SbrChannelState* ch, const SbrHeader* header, const SbrFreqTables* t,
                 const SbrChannelData* data, const SbrDecodedFrame* decoded) {
    const int32_t kx = t->kx;
    const int32_t m = t->k2 - kx;
    float (*y)[64][2] = ch->y[ch->yCurrent];
    for (int32_t i = 0; i < 38; ++i) {
        std::memset(y[i], 0, sizeof(y[i]));
    }
    if (m <= 0) {
        return;
    }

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

    const int32_t smoothLength = header->smoothingMode ? 0 : 4;
    for (int32_t e = 0; e < data->numEnv; ++e) {
        const int32_t start = 2 * data->tE[e];
        const int32_t stop = 2 * data->tE[e + 1];
        const bool transient = e == data->transientEnv || e == ch->prevTransient;
        const int16_t* f = data->freqRes[e] ? t->fHigh : t->fLow;
        const int32_t bands = data->freqRes[e] ? t->nHigh : t->nLow;
        int32_t noiseEnv = (data->numNoiseEnv > 1 && data->tE[e] >= data->tQ[1]) ? 1 : 0;

        float eOrig[48], eCurr[48], qOrig[48], gain[48], qM[48], sM[48];
        bool sineInBand[48], sineHere[48];
        for (int32_t b = 0; b < bands; ++b) {
            bool any = false;
            for (int32_t k = f[b]; k < f[b + 1]; ++k) {
                any = any || e >= sineStart[k - kx];
            }
            for (int32_t k = f[b]; k < f[b + 1]; ++k) {
                int32_t mm = k - kx;
                eOrig[mm] = decoded->envEnergy[e][b];
                sineInBand[mm] = any;
                sineHere[mm] = e >= sineStart[mm];
            }
        }
        for (int32_t n = 0; n < t->nNoise; ++n) {
            for (int32_t k = t->fNoise[n]; k < t->fNoise[n + 1]; ++k) {
                qOrig[k - kx] = decoded->noiseLevel[noiseEnv][n];
            }
        }
        // Energy actually present in the generated band.
        float slotsInv = 1.0f / float(stop - start);
        if (header->interpolFreq) {
            for (int32_t mm = 0; mm < m; ++mm) {
                float s = 0;
                for (int32_t i = start; i < stop; ++i) {
                    const float* x = ch->xHigh[i + 2][mm + kx];
                    s += x[0] * x[0] + x[1] * x[1];
                }
                eCurr[mm] = s * slotsInv;
            }
        } else {
            for (int32_t b = 0; b < bands; ++b) {
                float s = 0;
                for (int32_t k = f[b]; k < f[b + 1]; ++k) {
                    for (int32_t i = start; i < stop; ++i) {
                        const float* x = ch->xHigh[i + 2][k];
                        s += x[0] * x[0] + x[1] * x[1];
                    }
                }
                s *= slotsInv / float(f[b + 1] - f[b]);
                for (int32_t k = f[b]; k < f[b + 1]; ++k) {
                    eCurr[k - kx] = s;
                }
            }
        }
        // Gains, noise and sinusoid levels.
        for (int32_t mm = 0; mm < m; ++mm) {
            float q = qOrig[mm];
            float eo = eOrig[mm];
            qM[mm] = std::sqrt(eo * q / (1.0f + q));
            sM[mm] = sineHere[mm] ? std::sqrt(eo / (1.0f + q)) : 0.0f;
            if (sineInBand[mm]) {
                gain[mm] = std::sqrt(eo * q / ((1.0f + eCurr[mm]) * (1.0f + q)));
            } else if (transient) {
                gain[mm] = std::sqrt(eo / (1.0f + eCurr[mm]));
            } else {
                gain[mm] = std::sqrt(eo / ((1.0f + eCurr[mm]) * (1.0f + q)));
            }
        }
        // Limiter and boost per limiter band.
        for (int32_t j = 0; j < t->nLimiter; ++j) {
            int32_t lo = t->limiter[j];
            int32_t hi = std::min<int32_t>(t->limiter[j + 1], m);
            if (lo >= hi) {
                continue;
            }
            float sumOrig = kEps0, sumCurr = kEps0;
            for (int32_t mm = lo; mm < hi; ++mm) {
                sumOrig += eOrig[mm];
                sumCurr += eCurr[mm];
            }
            float gMax = kLimiterGain[header->limiterGains & 3] * std::sqrt(sumOrig / sumCurr);
            gMax = std::min(gMax, 1e5f);
            for (int32_t mm = lo; mm < hi; ++mm) {
                if (gain[mm] > gMax) {
                    qM[mm] = qM[mm] * gMax / gain[mm];
                    gain[mm] = gMax;
                }
            }
            float sumAdj = kEps0;
            for (int32_t mm = lo; mm < hi; ++mm) {
                sumAdj += eCurr[mm] * gain[mm] * gain[mm] + sM[mm] * sM[mm];
                if (sM[mm] == 0 && !transient) {
                    sumAdj += qM[mm] * qM[mm];
                }
            }
            float boost = std::min(std::sqrt(sumOrig / sumAdj), 1.584893192f);
            for (int32_t mm = lo; mm < hi; ++mm) {
                gain[mm] *= boost;
                qM[mm] *= boost;
                sM[mm] *= boost;
            }
        }
        if (transient) {
            for (int32_t mm = 0; mm < m; ++mm) {
                qM[mm] = 0;
            }
        }
        if (ch->historyReset) {
            for (int32_t h = 0; h < 5; ++h) {
                std::memcpy(ch->gainHist[h], gain, sizeof(float) * m);
                std::memcpy(ch->noiseHist[h], qM, sizeof(float) * m);
            }
            ch->historyReset = 0;
        }
        // Application, slot by slot.
        for (int32_t i = start; i < stop; ++i) {
            ch->histPos = (ch->histPos + 1) % 5;
            std::memcpy(ch->gainHist[ch->histPos], gain, sizeof(float) * m);
            std::memcpy(ch->noiseHist[ch->histPos], qM, sizeof(float) * m);
            float gFilt[48], qFilt[48];
            if (smoothLength && !transient) {
                for (int32_t mm = 0; mm < m; ++mm) {
                    float g = 0, q = 0;
                    for (int32_t j = 0; j <= smoothLength; ++j) {
                        int32_t h = (ch->histPos + 5 - j) % 5;
                        g += ch->gainHist[h][mm] * kSmooth[j];
                        q += ch->noiseHist[h][mm] * kSmooth[j];
                    }
                    gFilt[mm] = g;
                    qFilt[mm] = q;
                }
            } else {
                std::memcpy(gFilt, gain, sizeof(float) * m);
                std::memcpy(qFilt, qM, sizeof(float) * m);
            }
            int32_t phase = ch->sinePhase;
            for (int32_t mm = 0; mm < m; ++mm) {
                int32_t k = mm + kx;
                const float* x = ch->xHigh[i + 2][k];
                float re = x[0] * gFilt[mm];
                float im = x[1] * gFilt[mm];
                int32_t idx = (ch->noiseIndex + mm + 1) & 511;
                if (sM[mm] != 0) {
                    float s = sM[mm];
                    float sign = (k & 1) ? -1.0f : 1.0f;
                    switch (phase) {
                    case 0: re += s; break;
                    case 1: im += sign * s; break;
                    case 2: re -= s; break;
                    default: im -= sign * s; break;
                    }
                } else if (!transient) {
                    re += qFilt[mm] * kSbrNoiseTable[idx][0];
                    im += qFilt[mm] * kSbrNoiseTable[idx][1];
                }
                y[i][k][0] = re;
                y[i][k][1] = im;
            }
            ch->noiseIndex = (ch->noiseIndex + m) & 511;
            ch->sinePhase = (ch->sinePhase + 1) & 3;
        }
    }
    ch->prevTransient = data->transientEnv == data->numEnv ? 0 : -1;
}

}  // namespace aacdec
