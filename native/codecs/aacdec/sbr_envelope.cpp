// SBR envelope and noise-floor decoding: delta values to absolute values (against the
// previous envelope, kept at high frequency resolution), dequantisation to energies and
// noise levels, coupled-pair unmapping and the repeat used for lost frames.
#include <cmath>

#include "native/codecs/aacdec/sbr_internal.h"

namespace aacdec {

namespace {

// High-resolution band range [*first, *last) covered by band k of an envelope.
void HighRange(const SbrFreqTables* t, int32_t res, int32_t k, int32_t* first, int32_t* last) {
    if (res) {
        *first = k;
        *last = k + 1;
        return;
    }
    int32_t lo = t->fLow[k];
    int32_t hi = t->fLow[k + 1];
    int32_t i = 0;
    while (i < t->nHigh && t->fHigh[i] < lo) {
        ++i;
    }
    *first = i;
    while (i < t->nHigh && t->fHigh[i] < hi) {
        ++i;
    }
    *last = i;
}

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void SbrResetPrevFrame(SbrPrevFrame* prev) {
    *prev = SbrPrevFrame{};
    prev->endBorder = 0;
}

int32_t SbrDecodeValues(const SbrFreqTables* t, const SbrChannelData* ch, SbrPrevFrame* prev,
                        SbrDecodedFrame* out) {
    bool balance = ch->coupling == 2;
    // Balance values are coded at half their step: every delta (and start value) counts twice.
    const int32_t step = balance ? 2 : 1;
    const int32_t maxValue = 127;
    for (int32_t e = 0; e < ch->numEnv; ++e) {
        int32_t res = ch->freqRes[e];
        int32_t bands = res ? t->nHigh : t->nLow;
        for (int32_t k = 0; k < bands; ++k) {
            int32_t first, last;
            HighRange(t, res, k, &first, &last);
            int32_t v;
            if (ch->dfEnv[e] == 0) {
                v = k == 0 ? step * ch->envData[e][0]
                           : out->envValues[e][k - 1] + step * ch->envData[e][k];
            } else {
                v = prev->env[first] + step * ch->envData[e][k];
            }
            if (v < 0 || v > maxValue) {
                return 0;
            }
            out->envValues[e][k] = int16_t(v);
        }
        // The history stays at high resolution: a low band fills every high band it covers.
        for (int32_t k = 0; k < bands; ++k) {
            int32_t first, last;
            HighRange(t, res, k, &first, &last);
            for (int32_t h = first; h < last; ++h) {
                prev->env[h] = out->envValues[e][k];
            }
        }
    }
    int32_t noiseMax = balance ? 24 : 35;
    for (int32_t n = 0; n < ch->numNoiseEnv; ++n) {
        for (int32_t k = 0; k < t->nNoise; ++k) {
            int32_t v;
            if (ch->dfNoise[n] == 0) {
                v = k == 0 ? step * ch->noiseData[n][0]
                           : out->noiseValues[n][k - 1] + step * ch->noiseData[n][k];
            } else {
                v = prev->noise[k] + step * ch->noiseData[n][k];
            }
            out->noiseValues[n][k] = int16_t(ClampInt(v, 0, noiseMax));
        }
        for (int32_t k = 0; k < t->nNoise; ++k) {
            prev->noise[k] = out->noiseValues[n][k];
        }
    }
    prev->ampRes = ch->frameAmpRes;
    prev->valid = 1;
    return 1;
}

void SbrDequantise(const SbrChannelData* ch, SbrDecodedFrame* f, const SbrFreqTables* t) {
    float a = ch->frameAmpRes ? 1.0f : 0.5f;
    for (int32_t e = 0; e < ch->numEnv; ++e) {
        int32_t bands = ch->freqRes[e] ? t->nHigh : t->nLow;
        for (int32_t k = 0; k < bands; ++k) {
            f->envEnergy[e][k] = std::exp2(6.0f + a * f->envValues[e][k]);
        }
    }
    for (int32_t n = 0; n < ch->numNoiseEnv; ++n) {
        for (int32_t k = 0; k < t->nNoise; ++k) {
            f->noiseLevel[n][k] = std::exp2(6.0f - f->noiseValues[n][k]);
        }
    }
}

void SbrDequantisePair(const SbrChannelData* left, SbrDecodedFrame* l, const SbrChannelData* right,
                       SbrDecodedFrame* r, const SbrFreqTables* t) {
    float a = left->frameAmpRes ? 1.0f : 0.5f;
    float pan = left->frameAmpRes ? 12.0f : 24.0f;
    for (int32_t e = 0; e < left->numEnv; ++e) {
        int32_t bands = left->freqRes[e] ? t->nHigh : t->nLow;
        for (int32_t k = 0; k < bands; ++k) {
            float total = std::exp2(7.0f + a * l->envValues[e][k]);
            float ratio = std::exp2(a * (pan - r->envValues[e][k]));
            l->envEnergy[e][k] = total / (1.0f + ratio);
            r->envEnergy[e][k] = total * ratio / (1.0f + ratio);
        }
    }
    for (int32_t n = 0; n < left->numNoiseEnv; ++n) {
        for (int32_t k = 0; k < t->nNoise; ++k) {
            float total = std::exp2(7.0f - l->noiseValues[n][k]);
            float ratio = std::exp2(12.0f - r->noiseValues[n][k]);
            l->noiseLevel[n][k] = total / (1.0f + ratio);
            r->noiseLevel[n][k] = total * ratio / (1.0f + ratio);
        }
    }
}

void SbrConcealFrame(SbrChannelData* ch, const SbrPrevFrame* prev, const SbrFreqTables* t) {
    int32_t coupling = ch->coupling;
    *ch = SbrChannelData{};
    ch->coupling = coupling;
    ch->frameClass = kSbrFixFix;
    ch->numEnv = 1;
    ch->tE[0] = 0;
    ch->tE[1] = 16;
    ch->freqRes[0] = 1;
    ch->transientEnv = -1;
    ch->numNoiseEnv = 1;
    ch->tQ[0] = 0;
    ch->tQ[1] = 16;
    ch->frameAmpRes = prev->ampRes;
    // Delta zero in time: the previous envelope and noise floor again.
    ch->dfEnv[0] = 1;
    ch->dfNoise[0] = 1;
    for (int32_t i = 0; i < 5; ++i) {
        ch->invfMode[i] = prev->invfMode[i];
    }
    (void)t;
}

}  // namespace aacdec
