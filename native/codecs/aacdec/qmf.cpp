// QMF banks of the SBR stage: 32-band complex analysis of the core output and 64-band (or
// 32-band, for SBR at the core rate) complex synthesis, with the standard's prototype window.
// The modulation matrices are tabulated once; every product is a plain float multiply-add.
#include <cmath>
#include <cstring>

#include "native/codecs/aacdec/sbr_internal.h"
#include "native/codecs/aacdec/sbr_tables.h"

namespace aacdec {

namespace {

struct QmfKernels {
    float anaCos[32][64], anaSin[32][64];    // 2 exp(i pi/64 (k + 1/2)(2n - 1/2))
    float syn64Cos[128][64], syn64Sin[128][64];  // exp(i pi/128 (k + 1/2)(2n - 255)) / 64
    float syn32Cos[64][32], syn32Sin[64][32];    // exp(i pi/64 (k + 1/2)(2n - 127)) / 32
    QmfKernels() {
        const double pi = 3.14159265358979323846;
        for (int k = 0; k < 32; ++k) {
            for (int n = 0; n < 64; ++n) {
                double a = pi / 64 * (k + 0.5) * (2 * n - 0.5);
                anaCos[k][n] = float(2 * std::cos(a));
                anaSin[k][n] = float(2 * std::sin(a));
            }
        }
        for (int n = 0; n < 128; ++n) {
            for (int k = 0; k < 64; ++k) {
                double a = pi / 128 * (k + 0.5) * (2 * n - 255);
                syn64Cos[n][k] = float(std::cos(a) / 64);
                syn64Sin[n][k] = float(std::sin(a) / 64);
            }
        }
        for (int n = 0; n < 64; ++n) {
            for (int k = 0; k < 32; ++k) {
                double a = pi / 64 * (k + 0.5) * (2 * n - 127);
                syn32Cos[n][k] = float(std::cos(a) / 32);
                syn32Sin[n][k] = float(std::sin(a) / 32);
            }
        }
    }
};

const QmfKernels& Kernels() {
    static const QmfKernels kernels;
    return kernels;
}

int16_t ToPcm(float v) {
    float r = std::nearbyint(v);
    return r > 32767.0f ? int16_t(32767) : r < -32768.0f ? int16_t(-32768) : int16_t(r);
}

// One slot of synthesis: the newest V values from X, then the windowed sum into out.
void SynthesiseSlot(QmfSynthesis* bank, const float (*x)[2], int32_t bands, float* out) {
    const QmfKernels& q = Kernels();
    int32_t length = bands * 20;  // 1280 or 640 V values
    bank->position -= 2 * bands;
    if (bank->position < 0) {
        bank->position += length;
    }
    float* v = bank->v + bank->position;
    if (bands == 64) {
        for (int n = 0; n < 128; ++n) {
            float s = 0;
            for (int k = 0; k < 64; ++k) {
                s += x[k][0] * q.syn64Cos[n][k] - x[k][1] * q.syn64Sin[n][k];
            }
            v[n] = s;
            v[n + length] = s;
        }
        for (int n = 0; n < 64; ++n) {
            float s = 0;
            for (int i = 0; i < 5; ++i) {
                s += v[256 * i + n] * kSbrQmfWindow[128 * i + n];
                s += v[256 * i + 192 + n] * kSbrQmfWindow[128 * i + 64 + n];
            }
            out[n] = s;
        }
    } else {
        for (int n = 0; n < 64; ++n) {
            float s = 0;
            for (int k = 0; k < 32; ++k) {
                s += x[k][0] * q.syn32Cos[n][k] - x[k][1] * q.syn32Sin[n][k];
            }
            v[n] = s;
            v[n + length] = s;
        }
        for (int n = 0; n < 32; ++n) {
            float s = 0;
            for (int i = 0; i < 5; ++i) {
                s += v[128 * i + n] * kSbrQmfWindow[2 * (64 * i + n)];
                s += v[128 * i + 96 + n] * kSbrQmfWindow[2 * (64 * i + 32 + n)];
            }
            out[n] = s;
        }
    }
}

}  // namespace

void QmfAnalyse(QmfAnalysis* bank, const int16_t* pcm, float (*slots)[32][2], int32_t numSlots) {
    const QmfKernels& q = Kernels();
    float* x = bank->history;
    for (int32_t l = 0; l < numSlots; ++l) {
        std::memmove(x, x + 32, 288 * sizeof(float));
        for (int n = 0; n < 32; ++n) {
            x[288 + n] = pcm[32 * l + n];
        }
        // u(n) = sum of z(n + 64j), z(n) = x(n) c(2n), x(0) the newest sample.
        float u[64];
        for (int n = 0; n < 64; ++n) {
            float s = 0;
            for (int j = 0; j < 5; ++j) {
                int m = n + 64 * j;
                s += x[319 - m] * kSbrQmfWindow[2 * m];
            }
            u[n] = s;
        }
        for (int k = 0; k < 32; ++k) {
            float re = 0, im = 0;
            for (int n = 0; n < 64; ++n) {
                re += u[n] * q.anaCos[k][n];
                im += u[n] * q.anaSin[k][n];
            }
            slots[l][k][0] = re;
            slots[l][k][1] = im;
        }
    }
}

void QmfSynthesiseFloat(QmfSynthesis* bank, const float (*slots)[64][2], int32_t numSlots,
                        int32_t bands, float* out) {
    for (int32_t l = 0; l < numSlots; ++l) {
        SynthesiseSlot(bank, slots[l], bands, out + bands * l);
    }
}

void QmfSynthesise(QmfSynthesis* bank, const float (*slots)[64][2], int32_t numSlots,
                   int32_t bands, int16_t* pcm) {
    float out[64];
    for (int32_t l = 0; l < numSlots; ++l) {
        SynthesiseSlot(bank, slots[l], bands, out);
        for (int32_t n = 0; n < bands; ++n) {
            pcm[bands * l + n] = ToPcm(out[n]);
        }
    }
}

}  // namespace aacdec
