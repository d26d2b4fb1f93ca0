// SBR envelope and noise-floor decoding: delta values to absolute values (against the
// previous envelope, kept at high frequency resolution), dequantisation to energies and
// noise levels, coupled-pair unmapping and the repeat used for lost frames.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "native/codecs/aacdec/sbr_frame.h"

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
    prev->endBorder = 16;
}

int32_t SbrDecodeValues(const SbrFreqTables* t, const SbrChannelData* ch, SbrPrevFrame* prev,
                        SbrDecodedFrame* out) {
    // Balance values are coded at half their step: every delta (and start value) counts twice.
    const int32_t step = ch->coupling == 2 && !ch->concealed ? 2 : 1;
    const int32_t maxValue = ch->frameAmpRes ? 35 : 70;
    bool outOfRange = false;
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
            // The history follows every value: a low band fills every high band it covers.
            for (int32_t h = first; h < last; ++h) {
                prev->env[h] = int16_t(v);
            }
            out->envValues[e][k] = int16_t(v);
        }
    }
    for (int32_t e = 0; e < ch->numEnv; ++e) {
        int32_t bands = ch->freqRes[e] ? t->nHigh : t->nLow;
        for (int32_t k = 0; k < bands; ++k) {
            if (out->envValues[e][k] < 0) {
                out->envValues[e][k] = 0;
            } else if (out->envValues[e][k] > maxValue) {
                outOfRange = true;
            }
        }
    }
    for (int32_t h = 0; h < t->nHigh; ++h) {
        prev->env[h] = int16_t(ClampInt(prev->env[h], 0, maxValue));
    }
    prev->ampRes = ch->frameAmpRes;
    return outOfRange ? 0 : 1;
}

void SbrDecodeNoise(const SbrFreqTables* t, const SbrChannelData* ch, SbrPrevFrame* prev,
                    SbrDecodedFrame* out) {
    const int32_t step = ch->coupling == 2 && !ch->concealed ? 2 : 1;
    for (int32_t n = 0; n < ch->numNoiseEnv; ++n) {
        const int16_t* reference = n == 0 ? prev->noise : out->noiseValues[0];
        for (int32_t k = 0; k < t->nNoise; ++k) {
            int32_t v;
            if (ch->dfNoise[n] == 0) {
                v = k == 0 ? step * ch->noiseData[n][0]
                           : out->noiseValues[n][k - 1] + step * ch->noiseData[n][k];
            } else {
                v = reference[k] + step * ch->noiseData[n][k];
            }
            out->noiseValues[n][k] = int16_t(v);
        }
    }
    for (int32_t n = 0; n < ch->numNoiseEnv; ++n) {
        for (int32_t k = 0; k < t->nNoise; ++k) {
            out->noiseValues[n][k] = int16_t(ClampInt(out->noiseValues[n][k], 0, 35));
        }
    }
    for (int32_t k = 0; k < t->nNoise; ++k) {
        prev->noise[k] = out->noiseValues[ch->numNoiseEnv - 1][k];
    }
}

void SbrConcealFrame(SbrChannelData* ch, const SbrPrevFrame* prev, const SbrFreqTables* t) {
    *ch = SbrChannelData{};
    ch->frameAmpRes = prev->ampRes;
    ch->coupling = prev->coupling;
    for (int32_t i = 0; i < 5; ++i) {
        ch->invfMode[i] = prev->invfMode[i];
    }
    ch->frameClass = kSbrFixFix;
    ch->numEnv = 1;
    ch->tE[0] = int16_t(prev->endBorder - 16);
    ch->tE[1] = 16;
    ch->freqRes[0] = 1;
    ch->transientEnv = -1;
    ch->numNoiseEnv = 1;
    ch->tQ[0] = ch->tE[0];
    ch->tQ[1] = 16;
    ch->dfEnv[0] = 1;
    ch->dfNoise[0] = 1;
    ch->concealed = 1;
    // One step per frame towards the target: silence for a level channel, the centre for a
    // balance channel.
    int32_t target = ch->coupling == 2 ? (ch->frameAmpRes ? 12 : 24) : 0;
    int32_t delta = ch->frameAmpRes ? 1 : 2;
    for (int32_t i = 0; i < t->nHigh; ++i) {
        ch->envData[0][i] = int16_t(prev->env[i] > target ? -delta : delta);
    }
}

void SbrDecodeEnvelope(SbrHeader* h, const SbrFreqTables* t, SbrChannelData* ch, SbrPrevFrame* prev,
                       const SbrPrevFrame* other, SbrDecodedFrame* out) {
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        bool compensate = false;
        if (!h->frameError) {
            if (!h->prevFrameError) {
                if (ch->tE[0] != prev->endBorder - 16) {
                    if (ch->dfEnv[0] == 1) {
                        h->frameError = 1;  // the first envelope refers to a history that does not join
                    } else {
                        h->prevFrameError = 1;
                        compensate = true;
                    }
                }
            } else {
                compensate = true;
            }
        }
        if (h->frameError) {
            SbrConcealFrame(ch, prev, t);
            SbrDecodeValues(t, ch, prev, out);  // no range check for a concealed frame
            return;
        }
        if (compensate) {
            int32_t s = prev->endBorder - 16;
            int32_t x = 0;
            if (s < ch->tE[1]) {
                x = SbrLog2Ratio(ch->tE[1] - s, ch->tE[1] - ch->tE[0]);
                ch->tE[0] = int16_t(s);
                ch->tQ[0] = int16_t(s);
            }
            int32_t offset = x >> (13 - ch->frameAmpRes);
            if (ch->coupling != 2) {
                int32_t bands = ch->freqRes[0] ? t->nHigh : t->nLow;
                for (int32_t k = 0; k < bands; ++k) {
                    ch->envData[0][k] = int16_t(ch->envData[0][k] + offset);
                }
            }
            if (ch->coupling != prev->coupling && other != nullptr) {
                for (int32_t i = 0; i < t->nHigh; ++i) {
                    if (prev->coupling == 2) {
                        prev->env[i] = other->env[i];
                    } else if (ch->coupling == 2) {
                        prev->env[i] = 12;
                    } else if (ch->coupling == 1) {
                        prev->env[i] = int16_t((prev->env[i] + other->env[i]) >> 1);
                    }
                }
            }
        }
        SbrPrevFrame kept = *prev;
        if (SbrDecodeValues(t, ch, prev, out)) {
            return;
        }
        // Out of range: the frame is concealed from the history as it was.
        *prev = kept;
        h->frameError = 1;
    }
}

void SbrDecodeElement(SbrHeader* h, const SbrFreqTables* t, SbrChannelData* left,
                      SbrPrevFrame* leftPrev, SbrDecodedFrame* leftOut, SbrChannelData* right,
                      SbrPrevFrame* rightPrev, SbrDecodedFrame* rightOut) {
    SbrPrevFrame leftKept = *leftPrev;
    SbrChannelData leftData = *left;
    SbrDecodeEnvelope(h, t, left, leftPrev, rightPrev, leftOut);
    SbrDecodeNoise(t, left, leftPrev, leftOut);
    if (right != nullptr) {
        int32_t leftError = h->frameError;
        SbrDecodeEnvelope(h, t, right, rightPrev, &leftKept, rightOut);
        SbrDecodeNoise(t, right, rightPrev, rightOut);
        if (h->frameError && !leftError) {
            // The right channel failed where the left did not: conceal the left envelope too.
            SbrPrevFrame noise = *leftPrev;
            *leftPrev = leftKept;
            std::memcpy(leftPrev->noise, noise.noise, sizeof(noise.noise));
            *left = leftData;
            SbrDecodeEnvelope(h, t, left, leftPrev, rightPrev, leftOut);
            SbrDecodeNoise(t, left, leftPrev, leftOut);
        }
    }
    if (right != nullptr && left->coupling == 1 && right->coupling == 2) {
        SbrDequantisePair(left, leftOut, right, rightOut, t);
    } else {
        SbrDequantise(left, leftOut, t);
        if (right != nullptr) {
            SbrDequantise(right, rightOut, t);
        }
    }
    for (SbrChannelData* ch : {left, right}) {
        if (ch == nullptr) {
            continue;
        }
        SbrPrevFrame* prev = ch == left ? leftPrev : rightPrev;
        prev->endBorder = ch->tE[ch->numEnv];
        prev->coupling = ch->coupling;
        prev->ampRes = ch->frameAmpRes;
        for (int32_t i = 0; i < 5; ++i) {
            prev->invfMode[i] = ch->invfMode[i];
        }
    }
}

namespace {

// 2^(halfSteps / 2): 0.5 * 2^(k + 1) for even steps, sqrt(2) / 2 (0x5A80) * 2^(k + 1) for odd.
SbrMantExp PowerOfSqrt2(int32_t halfSteps) {
    int32_t k = halfSteps >> 1;
    return {int16_t((halfSteps & 1) ? 0x5A80 : 0x4000), int16_t(k + 1)};
}

}  // namespace

void SbrDequantise(const SbrChannelData* ch, SbrDecodedFrame* f, const SbrFreqTables* t) {
    // Energies 2^(6 + a v), a = 1 or 1/2, counted in half steps.
    const int32_t stepHalves = ch->frameAmpRes ? 2 : 1;
    for (int32_t e = 0; e < ch->numEnv; ++e) {
        int32_t bands = ch->freqRes[e] ? t->nHigh : t->nLow;
        for (int32_t k = 0; k < bands; ++k) {
            f->envEnergy[e][k] = PowerOfSqrt2(12 + stepHalves * f->envValues[e][k]);
        }
    }
    for (int32_t n = 0; n < ch->numNoiseEnv; ++n) {
        for (int32_t k = 0; k < t->nNoise; ++k) {
            f->noiseLevel[n][k] = PowerOfSqrt2(2 * (6 - f->noiseValues[n][k]));
        }
    }
}

void SbrDequantisePair(const SbrChannelData* left, SbrDecodedFrame* l, const SbrChannelData* right,
                       SbrDecodedFrame* r, const SbrFreqTables* t) {
    const int32_t stepHalves = left->frameAmpRes ? 2 : 1;
    const int32_t pan = left->frameAmpRes ? 12 : 24;
    const SbrMantExp one{0x4000, 1};
    // left = total / (1 + ratio), right = total * ratio / (1 + ratio)
    auto split = [&](SbrMantExp total, SbrMantExp ratio, SbrMantExp* a, SbrMantExp* b) {
        SbrMantExp leftPart = SbrDivPairs(total, SbrAddPairs(ratio, one));
        *a = leftPart;
        *b = SbrMulPairs(leftPart, ratio);
    };
    for (int32_t e = 0; e < left->numEnv; ++e) {
        int32_t bands = left->freqRes[e] ? t->nHigh : t->nLow;
        for (int32_t k = 0; k < bands; ++k) {
            SbrMantExp total = PowerOfSqrt2(14 + stepHalves * l->envValues[e][k]);
            SbrMantExp ratio = PowerOfSqrt2(stepHalves * (pan - r->envValues[e][k]));
            split(total, ratio, &l->envEnergy[e][k], &r->envEnergy[e][k]);
        }
    }
    for (int32_t n = 0; n < left->numNoiseEnv; ++n) {
        for (int32_t k = 0; k < t->nNoise; ++k) {
            SbrMantExp total = PowerOfSqrt2(2 * (7 - l->noiseValues[n][k]));
            SbrMantExp ratio = PowerOfSqrt2(2 * (12 - r->noiseValues[n][k]));
            split(total, ratio, &l->noiseLevel[n][k], &r->noiseLevel[n][k]);
        }
    }
}

}  // namespace aacdec
