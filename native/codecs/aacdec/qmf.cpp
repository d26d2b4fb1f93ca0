// QMF banks of the SBR stage in integer arithmetic: 32-band complex analysis of the core output
// and 64-band (or 32-band, for SBR at the core rate) complex synthesis with the standard's
// prototype window in Q15. Both modulations run as a twiddled inverse FFT of 64 or 128 points
// on 32-bit samples with Q15 twiddles; products keep bits 47..16 doubled, sums saturate. The
// synthesis keeps V as 16-bit values at the output's scale, so its window is a 16 x 16 sum.
// The analysis writes 32-bit subband samples at a fixed exponent; the synthesis normalises
// each slot by a block shift of its own before the transform (see SynthesiseSlot).
#include <cmath>
#include <cstring>

#include "native/codecs/aacdec/sbr_internal.h"
#include "native/codecs/aacdec/sbr_tables.h"

namespace aacdec {

namespace {

// Fraction bits of the windowed analysis input: PCM sample x becomes x * 2^kAnaBits, and the
// subband samples (the standard's, which carry a factor 2 more) come out at 2^kQmfLowScale.
constexpr int kAnaBits = kQmfLowScale + 1;
// The largest synthesis input of a slot is brought just below 2^kSynBits before the transform,
// leaving 7 bits of growth for the 64 non-zero points of the 128-point transform.
constexpr int kSynBits = 23;

int16_t Q15(double v) {
    long r = std::lround(v * 32768);
    return int16_t(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

struct QmfKernels {
    // Analysis: W(k) = 2 exp(-i pi (2k + 1) / 256) IFFT64(u(n) exp(i pi n / 64))(k).
    int16_t anaPre[64][2], anaPost[32][2];
    int16_t window32[320];  // c(2n): the 32-band banks use every second coefficient
    int16_t window64[640];
    // Synthesis through an inverse FFT of 2N points: pre-twiddles per band (without the
    // standard's 1/64, applied by the final shift), post-twiddles per output (N = 64, 32).
    int16_t pre64[64][2], post64[128][2], pre32[32][2], post32[64][2];
    // Twiddles exp(+2 pi i j / len) of the FFT stages len = 8 .. 128, one run per stage.
    int16_t stageTwiddle[124][2];
    uint8_t reverse128[128], reverse64[64];
    QmfKernels() {
        for (int n = 0; n < 640; ++n) {
            window64[n] = Q15(kSbrQmfWindow[n]);
        }
        for (int n = 0; n < 320; ++n) {
            window32[n] = window64[2 * n];
        }
        const double pi = 3.14159265358979323846;
        for (int n = 0; n < 64; ++n) {
            anaPre[n][0] = Q15(std::cos(pi * n / 64));
            anaPre[n][1] = Q15(std::sin(pi * n / 64));
        }
        for (int k = 0; k < 32; ++k) {
            anaPost[k][0] = Q15(std::cos(-pi * (2 * k + 1) / 256));
            anaPost[k][1] = Q15(std::sin(-pi * (2 * k + 1) / 256));
        }
        for (int k = 0; k < 64; ++k) {
            double a = -pi * (k + 0.5) * 127.5 / 64;
            pre64[k][0] = Q15(std::cos(a));
            pre64[k][1] = Q15(std::sin(a));
        }
        for (int n = 0; n < 128; ++n) {
            post64[n][0] = Q15(std::cos(pi * n / 128));
            post64[n][1] = Q15(std::sin(pi * n / 128));
        }
        for (int k = 0; k < 32; ++k) {
            double a = -pi * (k + 0.5) * 63.5 / 32;
            pre32[k][0] = Q15(std::cos(a));
            pre32[k][1] = Q15(std::sin(a));
        }
        for (int n = 0; n < 64; ++n) {
            post32[n][0] = Q15(std::cos(pi * n / 64));
            post32[n][1] = Q15(std::sin(pi * n / 64));
        }
        int at = 0;
        for (int len = 8; len <= 128; len <<= 1) {
            for (int j = 0; j < len / 2; ++j, ++at) {
                stageTwiddle[at][0] = Q15(std::cos(2 * pi * j / len));
                stageTwiddle[at][1] = Q15(std::sin(2 * pi * j / len));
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

// (re, im) * (c, s): each component is the exact sum of two 32 x 16 products, bits 47..16
// kept and doubled with saturation.
inline void MulCplx(int32_t re, int32_t im, const int16_t* w, int32_t* outRe, int32_t* outIm) {
    int64_t r = int64_t(re) * w[0] - int64_t(im) * w[1];
    int64_t i = int64_t(re) * w[1] + int64_t(im) * w[0];
    *outRe = int32_t(r >> 16) * 2;
    *outIm = int32_t(i >> 16) * 2;
}

// In-place inverse complex FFT (positive exponent, unscaled) of size 64 or 128 on data that
// is already in bit-reversed order. When its odd positions are zero (only the lower half of a
// spectrum is used) the first stage is a copy; the second never needs a multiplication.
// Both callers keep their inputs below 2^24 and the transform grows them by at most 2^6, so
// the sums cannot leave the 32-bit range and need no saturation.
void InverseFft(int32_t (*a)[2], int size, const QmfKernels& q, bool oddZero = true) {
    for (int i = 0; i < size; i += 2) {
        if (oddZero) {
            a[i + 1][0] = a[i][0];
            a[i + 1][1] = a[i][1];
        } else {
            int32_t r = a[i + 1][0], m = a[i + 1][1];
            a[i + 1][0] = a[i][0] - r;
            a[i + 1][1] = a[i][1] - m;
            a[i][0] = a[i][0] + r;
            a[i][1] = a[i][1] + m;
        }
    }
    for (int i = 0; i < size; i += 4) {
        int32_t* x0 = a[i];
        int32_t* x1 = a[i + 1];
        int32_t* y0 = a[i + 2];
        int32_t* y1 = a[i + 3];
        int32_t r0 = y0[0], i0 = y0[1];
        y0[0] = x0[0] - r0;
        y0[1] = x0[1] - i0;
        x0[0] = x0[0] + r0;
        x0[1] = x0[1] + i0;
        // times +i
        int32_t r1 = -y1[1], i1 = y1[0];
        y1[0] = x1[0] - r1;
        y1[1] = x1[1] - i1;
        x1[0] = x1[0] + r1;
        x1[1] = x1[1] + i1;
    }
    const int16_t (*w)[2] = q.stageTwiddle;
    for (int len = 8; len <= size; len <<= 1) {
        int half = len / 2;
        for (int i = 0; i < size; i += len) {
            int32_t (*x)[2] = a + i;
            int32_t (*y)[2] = a + i + half;
            // j = 0 turns by exp(0): no product needed.
            int32_t r0 = y[0][0], i0 = y[0][1];
            y[0][0] = x[0][0] - r0;
            y[0][1] = x[0][1] - i0;
            x[0][0] = x[0][0] + r0;
            x[0][1] = x[0][1] + i0;
            for (int j = 1; j < half; ++j) {
                int32_t tr, ti;
                MulCplx(y[j][0], y[j][1], w[j], &tr, &ti);
                y[j][0] = x[j][0] - tr;
                y[j][1] = x[j][1] - ti;
                x[j][0] = x[j][0] + tr;
                x[j][1] = x[j][1] + ti;
            }
        }
        w += half;
    }
}

// x * 2^-shift rounded to 16 bits with saturation (shift may be negative).
inline int16_t ToV(int32_t x, int32_t shift) {
    int64_t v;
    if (shift > 0) {
        v = shift > 62 ? 0 : (int64_t(x) + (int64_t(1) << (shift - 1))) >> shift;
    } else {
        v = int64_t(x) << std::min(-shift, 32);
    }
    return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// One slot of synthesis: the newest V values from X (at 2^xScale), then the windowed sum into
// pcm.
void SynthesiseSlot(QmfSynthesis* bank, const int32_t (*x)[2], int32_t xScale, int32_t bands,
                    int16_t* pcm) {
    const QmfKernels& q = Kernels();
    int32_t length = bands * 20;  // 1280 or 640 V values
    bank->position -= 2 * bands;
    if (bank->position < 0) {
        bank->position += length;
    }
    int16_t* v = bank->v + bank->position;

    // Block exponent of the slot: its largest value is brought just below 2^kSynBits.
    int32_t bits = 0;
    for (int k = 0; k < bands; ++k) {
        bits |= SbrMagnitude(x[k][0]) | SbrMagnitude(x[k][1]);
    }
    int32_t up = SbrNorm32(bits) - (31 - kSynBits);  // left shift (negative: right)
    // V = Re(...) / 64: the transform's output carries 2^(xScale + up + 6) too many.
    int32_t shift = xScale + up + 6;

    int32_t buf[128][2] = {};
    const int16_t (*pre)[2] = bands == 64 ? q.pre64 : q.pre32;
    const int16_t (*post)[2] = bands == 64 ? q.post64 : q.post32;
    const uint8_t* reverse = bands == 64 ? q.reverse128 : q.reverse64;
    for (int k = 0; k < bands; ++k) {
        int32_t re = up >= 0 ? int32_t(uint32_t(x[k][0]) << up) : x[k][0] >> std::min(-up, 31);
        int32_t im = up >= 0 ? int32_t(uint32_t(x[k][1]) << up) : x[k][1] >> std::min(-up, 31);
        int32_t* d = buf[reverse[k]];
        MulCplx(re, im, pre[k], &d[0], &d[1]);
    }
    InverseFft(buf, 2 * bands, q);
    for (int n = 0; n < 2 * bands; ++n) {
        int64_t r = int64_t(buf[n][0]) * post[n][0] - int64_t(buf[n][1]) * post[n][1];
        // bits 47..15 of the product: the Q15 scale and one bit of the shift at once
        int16_t value = ToV(SbrSat32(r >> 15), shift);
        v[n] = value;
        v[n + length] = value;
    }

    // 16 x 16 products; ten of them may exceed 32 bits when V sits at full scale.
    int64_t out[64] = {};
    const int32_t stride = 4 * bands;  // 256 or 128
    const int32_t lag = 3 * bands;     // 192 or 96
    const int16_t* window = bands == 64 ? q.window64 : q.window32;
    for (int i = 0; i < 5; ++i) {
        const int16_t* v0 = v + stride * i;
        const int16_t* v1 = v + stride * i + lag;
        const int16_t* w0 = window + 2 * bands * i;
        const int16_t* w1 = window + 2 * bands * i + bands;
        for (int n = 0; n < bands; ++n) {
            out[n] += int32_t(v0[n]) * w0[n] + int32_t(v1[n]) * w1[n];
        }
    }
    for (int n = 0; n < bands; ++n) {
        int64_t s = (out[n] + (1 << 14)) >> 15;
        pcm[n] = int16_t(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
    }
}

}  // namespace

void QmfAnalyse(QmfAnalysis* bank, const int16_t* pcm, int32_t (*slots)[32][2], int32_t numSlots) {
    const QmfKernels& q = Kernels();
    int16_t* x = bank->history;
    for (int32_t l = 0; l < numSlots; ++l) {
        std::memmove(x, x + 32, 288 * sizeof(int16_t));
        std::memcpy(x + 288, pcm + 32 * l, 32 * sizeof(int16_t));
        // u(n) = sum of z(n + 64j), z(n) = x(n) c(2n), x(0) the newest sample; the five
        // Q15 products are summed in 64 bits (they can pass 2^31 together).
        int32_t buf[64][2];
        for (int n = 0; n < 64; ++n) {
            int64_t u = 0;
            for (int j = 0; j < 5; ++j) {
                u += int32_t(x[319 - n - 64 * j]) * q.window32[n + 64 * j];
            }
            int32_t value = SbrSat32(u >> (15 - kAnaBits));
            int32_t* d = buf[q.reverse64[n]];
            d[0] = SbrMulQ31Q15(value, q.anaPre[n][0]);
            d[1] = SbrMulQ31Q15(value, q.anaPre[n][1]);
        }
        InverseFft(buf, 64, q, false);
        for (int k = 0; k < 32; ++k) {
            MulCplx(buf[k][0], buf[k][1], q.anaPost[k], &slots[l][k][0], &slots[l][k][1]);
        }
    }
}

void QmfSynthesise(QmfSynthesis* bank, const int32_t (*slots)[64][2], int32_t scale,
                   int32_t numSlots, int32_t bands, int16_t* pcm) {
    for (int32_t l = 0; l < numSlots; ++l) {
        SynthesiseSlot(bank, slots[l], scale, bands, pcm + bands * l);
    }
}

}  // namespace aacdec
