// SBR HF generation: chirp factors from the inverse-filtering modes, a second-order linear
// predictor per source band (covariance method) and the patches that copy the filtered low
// band upwards into the high band.
#include <cmath>
#include <cstring>

#include "native/codecs/aacdec/sbr_internal.h"

namespace aacdec {

namespace {

float NewChirp(int32_t mode, int32_t prevMode) {
    switch (mode) {
    case 3:
        return 0.98f;
    case 2:
        return 0.9f;
    case 1:
        return prevMode == 0 ? 0.6f : 0.75f;
    default:
        return prevMode == 1 ? 0.6f : 0.0f;
    }
}

struct Cplx {
    double re, im;
};
Cplx Mul(Cplx a, Cplx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Cplx Conj(Cplx a) { return {a.re, -a.im}; }

}  // namespace

void SbrComputeLpc(const float (*x)[2], float alpha0[2], float alpha1[2]) {
    // phi(i, j) = sum over n = 0..37 of x(n + 2 - i) conj(x(n + 2 - j)).
    auto phi = [&](int i, int j) {
        Cplx s{0, 0};
        for (int n = 0; n < 38; ++n) {
            const float* a = x[n + 2 - i];
            const float* b = x[n + 2 - j];
            s.re += double(a[0]) * b[0] + double(a[1]) * b[1];
            s.im += double(a[1]) * b[0] - double(a[0]) * b[1];
        }
        return s;
    };
    Cplx p01 = phi(0, 1), p02 = phi(0, 2), p11 = phi(1, 1), p12 = phi(1, 2), p22 = phi(2, 2);
    double det = p22.re * p11.re - (p12.re * p12.re + p12.im * p12.im) / (1.0 + 1e-6);
    Cplx a1{0, 0}, a0{0, 0};
    if (det != 0) {
        Cplx num = Mul(p01, p12);
        num.re -= p02.re * p11.re;
        num.im -= p02.im * p11.re;
        a1 = {num.re / det, num.im / det};
    }
    if (p11.re != 0) {
        Cplx t = Mul(a1, Conj(p12));
        a0 = {-(p01.re + t.re) / p11.re, -(p01.im + t.im) / p11.re};
    }
    if (a0.re * a0.re + a0.im * a0.im >= 16.0 || a1.re * a1.re + a1.im * a1.im >= 16.0) {
        a0 = {0, 0};
        a1 = {0, 0};
    }
    alpha0[0] = float(a0.re);
    alpha0[1] = float(a0.im);
    alpha1[0] = float(a1.re);
    alpha1[1] = float(a1.im);
}

void SbrGenerateHf(SbrChannelState* ch, const SbrFreqTables* t, const SbrPatchSet* patches,
                   const SbrChannelData* data) {
    // Chirp factors per noise band.
    float bw[5];
    for (int32_t i = 0; i < t->nNoise; ++i) {
        float next = NewChirp(data->invfMode[i], ch->prevInvf[i]);
        float prev = ch->prevBw[i];
        float v = next < prev ? 0.75f * next + 0.25f * prev : 0.90625f * next + 0.09375f * prev;
        if (v < 0.015625f) {
            v = 0;
        } else if (v > 0.99609375f) {
            v = 0.99609375f;
        }
        bw[i] = v;
    }
    for (int32_t i = 0; i < t->nNoise; ++i) {
        ch->prevBw[i] = bw[i];
        ch->prevInvf[i] = data->invfMode[i];
    }

    int32_t first = 2 * data->tE[0];
    int32_t end = 2 * data->tE[data->numEnv];
    for (int32_t l = 0; l < kSbrHighSlots; ++l) {
        std::memset(ch->xHigh[l], 0, sizeof(ch->xHigh[l]));
    }

    float alpha0[32][2], alpha1[32][2];
    float column[kSbrLowSlots][2];
    bool computed[32] = {};
    int32_t k = t->kx;
    for (int32_t p = 0; p < patches->numPatches; ++p) {
        const SbrPatch& patch = patches->patches[p];
        for (int32_t j = 0; j < patch.numBands; ++j, ++k) {
            int32_t src = patch.sourceStart + j;
            if (k >= 64 || src < 0 || src >= 32) {
                return;
            }
            if (!computed[src]) {
                for (int32_t l = 0; l < kSbrLowSlots; ++l) {
                    column[l][0] = ch->xLow[l][src][0];
                    column[l][1] = ch->xLow[l][src][1];
                }
                SbrComputeLpc(column, alpha0[src], alpha1[src]);
                computed[src] = true;
            }
            int32_t g = 0;
            while (g + 1 < t->nNoise && k >= t->fNoise[g + 1]) {
                ++g;
            }
            float b = bw[g];
            float c0r = b * alpha0[src][0], c0i = b * alpha0[src][1];
            float c1r = b * b * alpha1[src][0], c1i = b * b * alpha1[src][1];
            for (int32_t i = first; i < end; ++i) {
                const float* x0 = ch->xLow[i + 2][src];
                const float* x1 = ch->xLow[i + 1][src];
                const float* x2 = ch->xLow[i][src];
                float* y = ch->xHigh[i + 2][k];
                y[0] = x0[0] + c0r * x1[0] - c0i * x1[1] + c1r * x2[0] - c1i * x2[1];
                y[1] = x0[1] + c0r * x1[1] + c0i * x1[0] + c1r * x2[1] + c1i * x2[0];
            }
        }
    }
}

}  // namespace aacdec
