// QMF banks of the SBR stage in integer arithmetic: 32-band complex analysis of the core output
// and 64-band (or 32-band, for SBR at the core rate) complex synthesis with the standard's
// prototype window in Q15. Both modulations reduce to a complex DCT-IV (cosine transform of the
// real parts, sine transform of the imaginary parts), computed through two half-length complex
// DFTs of 16 or 32 points on 32-bit samples with Q15 twiddles; products keep bits 47..16
// doubled, sums saturate. The synthesis keeps V as 16-bit values at the output's scale, so its
// window is a 16 x 16 sum. The analysis writes 32-bit subband samples at a fixed exponent; the
// synthesis normalises each slot by a block shift of its own before the transform.
#include <array>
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
// leaving room for the transform's growth (at most N) and the final sum of two outputs.
constexpr int kSynBits = 23;

int16_t Q15(double v) {
    long r = std::lround(v * 32768);
    return int16_t(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

struct QmfKernels {
    int16_t window32[320];  // c(2n): the 32-band banks use every second coefficient
    int16_t window64[640];
    // exp(-2 pi i k / 32), k = 0..15: the twiddles of the 32-point DFT (every second for 16).
    int16_t fftTwiddle[16][2];
    // Cosine-transform pre-twiddles exp(-i pi (4m + 1) / 4N) and post-twiddles
    // exp(-i pi m / N), m < N/2, for N = 32 and 64.
    int16_t pre32[16][2], post32[16][2], pre64[32][2], post64[32][2];
    // exp(-i pi (6k + 3) / 256): turns the analysis' cosine transform into the bank's phase.
    int16_t anaRotate[32][2];
    QmfKernels() {
        for (int n = 0; n < 640; ++n) {
            window64[n] = Q15(kSbrQmfWindow[n]);
        }
        for (int n = 0; n < 320; ++n) {
            window32[n] = window64[2 * n];
        }
        const double pi = 3.14159265358979323846;
        auto set = [](int16_t* w, double angle) {
            w[0] = Q15(std::cos(angle));
            w[1] = Q15(std::sin(angle));
        };
        for (int k = 0; k < 16; ++k) {
            set(fftTwiddle[k], -2 * pi * k / 32);
        }
        for (int m = 0; m < 16; ++m) {
            set(pre32[m], -pi * (4 * m + 1) / (4 * 32));
            set(post32[m], -pi * m / 32);
        }
        for (int m = 0; m < 32; ++m) {
            set(pre64[m], -pi * (4 * m + 1) / (4 * 64));
            set(post64[m], -pi * m / 64);
        }
        for (int k = 0; k < 32; ++k) {
            set(anaRotate[k], -pi * (6 * k + 3) / 256);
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
    *outRe = SbrSat32((r >> 16) * 2);
    *outIm = SbrSat32((i >> 16) * 2);
}

// Forward complex DFT of Size (16 or 32) points in place, natural order, unscaled, with
// saturating sums. Sample k's real part is word Step * k, its imaginary part word
// Step * k + ImOff: (2, 1) for contiguous data, (4, 2) for data interleaved with a second
// sequence whose words are left alone.
template <int Size>
constexpr std::array<uint8_t, Size> BitReversal() {
    std::array<uint8_t, Size> r{};
    for (int n = 0; n < Size; ++n) {
        int v = 0;
        for (int bit = 1, out = Size / 2; bit < Size; bit <<= 1, out >>= 1) {
            v |= (n & bit) ? out : 0;
        }
        r[n] = uint8_t(v);
    }
    return r;
}

template <int Size, int Step, int ImOff>
void Fft(int32_t* b, const QmfKernels& q) {
    static constexpr std::array<uint8_t, Size> kReverse = BitReversal<Size>();
    int32_t a[Size][2];
    for (int n = 0; n < Size; ++n) {
        a[kReverse[n]][0] = b[Step * n];
        a[kReverse[n]][1] = b[Step * n + ImOff];
    }
    // The first two stages need no products (twiddles 1 and -i).
    for (int i = 0; i < Size; i += 4) {
        int32_t* x0 = a[i];
        int32_t* x1 = a[i + 1];
        int32_t* x2 = a[i + 2];
        int32_t* x3 = a[i + 3];
        int32_t s0r = SbrAdd32(x0[0], x1[0]), s0i = SbrAdd32(x0[1], x1[1]);
        int32_t d0r = SbrSub32(x0[0], x1[0]), d0i = SbrSub32(x0[1], x1[1]);
        int32_t s1r = SbrAdd32(x2[0], x3[0]), s1i = SbrAdd32(x2[1], x3[1]);
        int32_t d1r = SbrSub32(x2[0], x3[0]), d1i = SbrSub32(x2[1], x3[1]);
        x0[0] = SbrAdd32(s0r, s1r);
        x0[1] = SbrAdd32(s0i, s1i);
        x2[0] = SbrSub32(s0r, s1r);
        x2[1] = SbrSub32(s0i, s1i);
        // d1 * -i = (d1i, -d1r)
        x1[0] = SbrAdd32(d0r, d1i);
        x1[1] = SbrSub32(d0i, d1r);
        x3[0] = SbrSub32(d0r, d1i);
        x3[1] = SbrAdd32(d0i, d1r);
    }
    for (int len = 8; len <= Size; len <<= 1) {
        const int half = len / 2;
        const int stride = 32 / len;
        for (int i = 0; i < Size; i += len) {
            for (int j = 0; j < half; ++j) {
                int32_t* x = a[i + j];
                int32_t* y = a[i + j + half];
                int32_t tr = y[0], ti = y[1];
                if (j != 0) {
                    MulCplx(y[0], y[1], q.fftTwiddle[j * stride], &tr, &ti);
                }
                y[0] = SbrSub32(x[0], tr);
                y[1] = SbrSub32(x[1], ti);
                x[0] = SbrAdd32(x[0], tr);
                x[1] = SbrAdd32(x[1], ti);
            }
        }
    }
    for (int k = 0; k < Size; ++k) {
        b[Step * k] = a[k][0];
        b[Step * k + ImOff] = a[k][1];
    }
}

inline int32_t Negate(int32_t v) { return v == INT32_MIN ? INT32_MAX : -v; }

// Complex DCT-IV of N = 32 or 64 values in place (words 2j, 2j + 1):
//   re'[k] = sum re[n] cos(pi/N (n + 1/2)(k + 1/2)),  im'[k] = sum im[n] sin(pi/N (n + 1/2)(k + 1/2)).
// Each is one N/2-point complex DFT: the real parts' even and odd-from-the-top samples form one
// interleaved sequence, the imaginary parts (reversed, which turns the sine transform into a
// cosine transform with alternating signs) the other.
template <int N>
void Dct4(int32_t* b, const QmfKernels& q) {
    constexpr int H = N / 2;
    const int16_t (*pre)[2] = N == 64 ? q.pre64 : q.pre32;
    const int16_t (*post)[2] = N == 64 ? q.post64 : q.post32;
    int32_t t[2 * N];
    for (int m = 0; m < H; ++m) {
        const int32_t* front = b + 2 * (2 * m);
        const int32_t* back = b + 2 * (N - 1 - 2 * m);
        MulCplx(front[0], back[0], pre[m], &t[4 * m], &t[4 * m + 2]);
        MulCplx(back[1], front[1], pre[m], &t[4 * m + 1], &t[4 * m + 3]);
    }
    Fft<H, 4, 2>(t, q);
    Fft<H, 4, 2>(t + 1, q);
    for (int m = 0; m < H; ++m) {
        int32_t* front = b + 2 * (2 * m);
        int32_t* back = b + 2 * (N - 1 - 2 * m);
        int32_t re, im;
        MulCplx(t[4 * m], t[4 * m + 2], post[m], &re, &im);
        front[0] = re;
        back[0] = Negate(im);
        MulCplx(t[4 * m + 1], t[4 * m + 3], post[m], &re, &im);
        front[1] = re;
        back[1] = im;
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

    int32_t buf[64][2];
    for (int k = 0; k < bands; ++k) {
        buf[k][0] = up >= 0 ? int32_t(uint32_t(x[k][0]) << up) : x[k][0] >> std::min(-up, 31);
        buf[k][1] = up >= 0 ? int32_t(uint32_t(x[k][1]) << up) : x[k][1] >> std::min(-up, 31);
    }
    if (bands == 64) {
        Dct4<64>(buf[0], q);
    } else {
        Dct4<32>(buf[0], q);
    }
    // v(n) = (S(n) - C(n)) / 64 and v(2N - 1 - n) = (C(n) + S(n)) / 64 for n < N, with C and
    // S the cosine and sine transforms of the slot's real and imaginary parts.
    for (int n = 0; n < bands; ++n) {
        int16_t low = ToV(SbrSat32(int64_t(buf[n][1]) - buf[n][0]), shift);
        int16_t high = ToV(SbrSat32(int64_t(buf[n][1]) + buf[n][0]), shift);
        v[n] = low;
        v[n + length] = low;
        v[2 * bands - 1 - n] = high;
        v[2 * bands - 1 - n + length] = high;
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

void QmfFftContiguous(int32_t size, int32_t* buffer) {
    if (size == 32) {
        Fft<32, 2, 1>(buffer, Kernels());
    } else if (size == 16) {
        Fft<16, 2, 1>(buffer, Kernels());
    }
}

void QmfFftInterleaved(int32_t size, int32_t* buffer) {
    if (size == 32) {
        Fft<32, 4, 2>(buffer, Kernels());
    } else if (size == 16) {
        Fft<16, 4, 2>(buffer, Kernels());
    }
}

void QmfAnalyse(QmfAnalysis* bank, const int16_t* pcm, int32_t (*slots)[32][2], int32_t numSlots) {
    const QmfKernels& q = Kernels();
    int16_t* x = bank->history;
    for (int32_t l = 0; l < numSlots; ++l) {
        std::memmove(x, x + 32, 288 * sizeof(int16_t));
        std::memcpy(x + 288, pcm + 32 * l, 32 * sizeof(int16_t));
        // u(n) = sum of z(n + 64j), z(n) = x(n) c(2n), x(0) the newest sample; the five
        // Q15 products are summed in 64 bits (they can pass 2^31 together).
        int32_t u[64];
        for (int n = 0; n < 64; ++n) {
            int64_t sum = 0;
            for (int j = 0; j < 5; ++j) {
                sum += int32_t(x[319 - n - 64 * j]) * q.window32[n + 64 * j];
            }
            u[n] = SbrSat32(sum >> (15 - kAnaBits));
        }
        // X(k) = sum u(n) exp(i pi (k + 1/2)(2n - 1/2) / 64) = exp(-i pi (6k + 3) / 256) times
        // the complex DCT-IV of the folded pairs (u(n) - u(63 - n), u(n) + u(63 - n)).
        int32_t* slot = slots[l][0];
        for (int n = 0; n < 32; ++n) {
            slot[2 * n] = SbrSub32(u[n], u[63 - n]);
            slot[2 * n + 1] = SbrAdd32(u[n], u[63 - n]);
        }
        Dct4<32>(slot, q);
        for (int k = 0; k < 32; ++k) {
            MulCplx(slots[l][k][0], slots[l][k][1], q.anaRotate[k], &slots[l][k][0], &slots[l][k][1]);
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
