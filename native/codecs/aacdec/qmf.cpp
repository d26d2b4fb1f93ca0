// QMF banks of the SBR stage: 32-band complex analysis of the core output and 64-band (or
// 32-band, for SBR at the core rate) complex synthesis, with the standard's prototype window.
// Both modulations run as a twiddled inverse FFT of 64 or 128 points.
#include <cmath>
#include <cstring>

#include "native/codecs/aacdec/sbr_internal.h"
#include "native/codecs/aacdec/sbr_tables.h"

namespace aacdec {

namespace {

struct QmfKernels {
    // Analysis: W(k) = 2 exp(-i pi (2k + 1) / 256) IFFT64(u(n) exp(i pi n / 64))(k).
    float anaPre[64][2], anaPost[32][2];
    float window32[320];  // c(2n): the 32-band banks use every second coefficient
    // Synthesis through an inverse FFT of 2N points: pre-twiddles per band, post-twiddles
    // per output, and the FFT's own twiddles and bit-reversed order (N = 64, 32).
    float pre64[64][2], post64[128][2], pre32[32][2], post32[64][2];
    // Twiddles exp(+2 pi i j / len) of the FFT stages len = 8 .. 128, one run per stage.
    float stageTwiddle[124][2];
    uint8_t reverse128[128], reverse64[64];
    QmfKernels() {
        for (int n = 0; n < 320; ++n) {
            window32[n] = kSbrQmfWindow[2 * n];
        }
        const double pi = 3.14159265358979323846;
        for (int n = 0; n < 64; ++n) {
            anaPre[n][0] = float(std::cos(pi * n / 64));
            anaPre[n][1] = float(std::sin(pi * n / 64));
        }
        for (int k = 0; k < 32; ++k) {
            anaPost[k][0] = float(2 * std::cos(-pi * (2 * k + 1) / 256));
            anaPost[k][1] = float(2 * std::sin(-pi * (2 * k + 1) / 256));
        }
        for (int k = 0; k < 64; ++k) {
            double a = -pi * (k + 0.5) * 127.5 / 64;
            pre64[k][0] = float(std::cos(a) / 64);
            pre64[k][1] = float(std::sin(a) / 64);
        }
        for (int n = 0; n < 128; ++n) {
            post64[n][0] = float(std::cos(pi * n / 128));
            post64[n][1] = float(std::sin(pi * n / 128));
        }
        for (int k = 0; k < 32; ++k) {
            double a = -pi * (k + 0.5) * 63.5 / 32;
            pre32[k][0] = float(std::cos(a) / 64);
            pre32[k][1] = float(std::sin(a) / 64);
        }
        for (int n = 0; n < 64; ++n) {
            post32[n][0] = float(std::cos(pi * n / 64));
            post32[n][1] = float(std::sin(pi * n / 64));
        }
        int at = 0;
        for (int len = 8; len <= 128; len <<= 1) {
            for (int j = 0; j < len / 2; ++j, ++at) {
                stageTwiddle[at][0] = float(std::cos(2 * pi * j / len));
                stageTwiddle[at][1] = float(std::sin(2 * pi * j / len));
            }
        }
        for (int i = 0; i < 128; ++i) {
            int r = 0;
            for (int b = 0; b < 7; ++b) {
                r |= ((i >> b) & 1) << (6 - b);
            }
            reverse128[i] = uint8_t(r);
        }
        for (int i = 0; i < 64; ++i) {
            int r = 0;
            for (int b = 0; b < 6; ++b) {
                r |= ((i >> b) & 1) << (5 - b);
            }
            reverse64[i] = uint8_t(r);
        }
    }
};

const QmfKernels& Kernels() {
    static const QmfKernels kernels;
    return kernels;
}

// In-place inverse complex FFT (positive exponent, unscaled) of size 64 or 128 on data that
// is already in bit-reversed order. When its odd positions are zero (only the lower half of a
// spectrum is used) the first stage is a copy; the second never needs a multiplication.
void InverseFft(float (*a)[2], int size, const QmfKernels& q, bool oddZero = true) {
    for (int i = 0; i < size; i += 2) {
        if (oddZero) {
            a[i + 1][0] = a[i][0];
            a[i + 1][1] = a[i][1];
        } else {
            float r = a[i + 1][0], m = a[i + 1][1];
            a[i + 1][0] = a[i][0] - r;
            a[i + 1][1] = a[i][1] - m;
            a[i][0] += r;
            a[i][1] += m;
        }
    }
    for (int i = 0; i < size; i += 4) {
        float* x0 = a[i];
        float* x1 = a[i + 1];
        float* y0 = a[i + 2];
        float* y1 = a[i + 3];
        float r0 = y0[0], i0 = y0[1];
        y0[0] = x0[0] - r0;
        y0[1] = x0[1] - i0;
        x0[0] += r0;
        x0[1] += i0;
        float r1 = -y1[1], i1 = y1[0];  // times +i
        y1[0] = x1[0] - r1;
        y1[1] = x1[1] - i1;
        x1[0] += r1;
        x1[1] += i1;
    }
    const float (*w)[2] = q.stageTwiddle;
    for (int len = 8; len <= size; len <<= 1) {
        int half = len / 2;
        for (int i = 0; i < size; i += len) {
            float (*x)[2] = a + i;
            float (*y)[2] = a + i + half;
            for (int j = 0; j < half; ++j) {
                float tr = y[j][0] * w[j][0] - y[j][1] * w[j][1];
                float ti = y[j][0] * w[j][1] + y[j][1] * w[j][0];
                y[j][0] = x[j][0] - tr;
                y[j][1] = x[j][1] - ti;
                x[j][0] += tr;
                x[j][1] += ti;
            }
        }
        w += half;
    }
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
        // V(n) = Re(exp(i pi n / 128) IFFT128(X(k) exp(-i pi (k + 1/2) 127.5 / 64) / 64)).
        float buf[128][2] = {};
        for (int k = 0; k < 64; ++k) {
            float* d = buf[q.reverse128[k]];
            d[0] = x[k][0] * q.pre64[k][0] - x[k][1] * q.pre64[k][1];
            d[1] = x[k][0] * q.pre64[k][1] + x[k][1] * q.pre64[k][0];
        }
        InverseFft(buf, 128, q);
        for (int n = 0; n < 128; ++n) {
            float r = buf[n][0] * q.post64[n][0] - buf[n][1] * q.post64[n][1];
            v[n] = r;
            v[n + length] = r;
        }
        for (int n = 0; n < 64; ++n) {
            out[n] = 0;
        }
        for (int i = 0; i < 5; ++i) {
            const float* v0 = v + 256 * i;
            const float* v1 = v + 256 * i + 192;
            const float* w0 = kSbrQmfWindow + 128 * i;
            const float* w1 = kSbrQmfWindow + 128 * i + 64;
            for (int n = 0; n < 64; ++n) {
                out[n] += v0[n] * w0[n] + v1[n] * w1[n];
            }
        }
    } else {
        float buf[64][2] = {};
        for (int k = 0; k < 32; ++k) {
            float* d = buf[q.reverse64[k]];
            d[0] = x[k][0] * q.pre32[k][0] - x[k][1] * q.pre32[k][1];
            d[1] = x[k][0] * q.pre32[k][1] + x[k][1] * q.pre32[k][0];
        }
        InverseFft(buf, 64, q);
        for (int n = 0; n < 64; ++n) {
            float r = buf[n][0] * q.post32[n][0] - buf[n][1] * q.post32[n][1];
            v[n] = r;
            v[n + length] = r;
        }
        for (int n = 0; n < 32; ++n) {
            out[n] = 0;
        }
        for (int i = 0; i < 5; ++i) {
            const float* v0 = v + 128 * i;
            const float* v1 = v + 128 * i + 96;
            const float* w0 = q.window32 + 64 * i;
            const float* w1 = q.window32 + 64 * i + 32;
            for (int n = 0; n < 32; ++n) {
                out[n] += v0[n] * w0[n] + v1[n] * w1[n];
            }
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
        float z[320];
        for (int m = 0; m < 320; ++m) {
            z[m] = x[319 - m] * q.window32[m];
        }
        float u[64];
        for (int n = 0; n < 64; ++n) {
            u[n] = z[n] + z[n + 64] + z[n + 128] + z[n + 192] + z[n + 256];
        }
        float buf[64][2];
        for (int n = 0; n < 64; ++n) {
            float* d = buf[q.reverse64[n]];
            d[0] = u[n] * q.anaPre[n][0];
            d[1] = u[n] * q.anaPre[n][1];
        }
        InverseFft(buf, 64, q, false);
        for (int k = 0; k < 32; ++k) {
            slots[l][k][0] = buf[k][0] * q.anaPost[k][0] - buf[k][1] * q.anaPost[k][1];
            slots[l][k][1] = buf[k][0] * q.anaPost[k][1] + buf[k][1] * q.anaPost[k][0];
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
