// QMF transform kernels and the analysis and synthesis banks of the SBR stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "native/codecs/aacdec/ps_internal.h"
#include "native/codecs/aacdec/sbr_internal.h"
#include "native/codecs/aacdec/sbr_qmf.h"
#include "native/codecs/aacdec/sbr_tables.h"

namespace aacdec {
namespace {

using Complex = std::complex<double>;

// ---- Kernels ----------------------------------------------------------------------------------

// The DFT kernels against the exact DFT: impulse, constant, a random vector, saturation instead
// of wrap-around, untouched odd words when interleaved, other sizes ignored.
TEST(SbrQmfKernels, DftAgainstExact)
{
    int32_t scratch[64];
    for (int size : {16, 32}) {
        for (bool interleaved : {false, true}) {
            const int step = interleaved ? 4 : 2, imOff = interleaved ? 2 : 1;
            auto run = [&](const std::vector<Complex>& in) {
                std::vector<int32_t> b(4 * size, 0x5A5A5A5A);
                for (int n = 0; n < size; ++n) {
                    b[step * n] = int32_t(in[n].real());
                    b[step * n + imOff] = int32_t(in[n].imag());
                }
                if (interleaved) {
                    QmfFftInterleaved(size, b.data(), scratch);
                } else if (size == 16) {
                    QmfFft16(b.data());
                } else {
                    QmfFftContiguous(size, b.data(), scratch);
                }
                if (interleaved) {
                    for (int n = 0; n < size; ++n) {
                        EXPECT_EQ(0x5A5A5A5A, b[4 * n + 1]);
                        EXPECT_EQ(0x5A5A5A5A, b[4 * n + 3]);
                    }
                }
                std::vector<Complex> out(size);
                for (int k = 0; k < size; ++k) {
                    out[k] = {double(b[step * k]), double(b[step * k + imOff])};
                }
                return out;
            };
            std::vector<Complex> impulse(size), constant(size, {1000, -2000}), noise(size);
            impulse[0] = {1 << 20, 0};
            uint32_t seed = 12345;
            auto next = [&] { return (seed = seed * 1664525 + 1013904223) >> 8; };
            for (auto& v : noise) {
                v = {double(next() & 0xFFFFF) - 524288, double(next() & 0xFFFFF) - 524288};
            }
            for (const auto& in : {impulse, constant, noise}) {
                auto out = run(in);
                double peak = 0;
                std::vector<Complex> exact(size);
                for (int k = 0; k < size; ++k) {
                    for (int n = 0; n < size; ++n) {
                        exact[k] += in[n] * std::polar(1.0, -2 * M_PI * k * n / size);
                    }
                    peak = std::max(peak, std::abs(exact[k]));
                }
                for (int k = 0; k < size; ++k) {
                    EXPECT_LT(std::abs(out[k] - exact[k]), peak * std::ldexp(1.0, -14) + 4)
                        << size << " " << interleaved << " k " << k;
                }
            }
            auto out = run(impulse);
            for (int k = 0; k < size; ++k) {
                EXPECT_EQ(Complex(1 << 20, 0), out[k]) << size << " k " << k;
            }
            // A constant at the top of the range: X[0] saturates instead of wrapping.
            std::vector<Complex> loud(size, {double(INT32_MAX), double(INT32_MIN)});
            out = run(loud);
            EXPECT_EQ(double(INT32_MAX), out[0].real());
            EXPECT_EQ(double(INT32_MIN), out[0].imag());
        }
    }
    for (int size : {8, 64}) {
        std::vector<int32_t> b(256, 77), before = b;
        QmfFftContiguous(size, b.data(), scratch);
        QmfFftInterleaved(size, b.data(), scratch);
        EXPECT_EQ(before, b);
    }
}

// The complex DCT-IV and the real transform against their sums, within the precision of Q15
// twiddles.
TEST(SbrQmfKernels, CosineTransformsAgainstSums)
{
    int32_t scratch[64];
    uint32_t seed = 99;
    auto next = [&] { return int32_t((seed = seed * 1664525 + 1013904223) >> 12) - (1 << 19); };
    for (int n : {32, 64}) {
        std::vector<int32_t> b(2 * n);
        for (auto& v : b) {
            v = next();
        }
        std::vector<int32_t> in = b;
        SbrQmfDct4(b.data(), n, scratch);
        double worst = 0;
        for (int k = 0; k < n; ++k) {
            double c = 0, s = 0;
            for (int j = 0; j < n; ++j) {
                double a = M_PI / n * (j + 0.5) * (k + 0.5);
                c += in[2 * j] * std::cos(a);
                s += in[2 * j + 1] * std::sin(a);
            }
            worst = std::max({worst, std::abs(c - b[2 * k]), std::abs(s - b[2 * k + 1])});
        }
        EXPECT_LT(worst, 2e-4 * (1 << 19) * n) << n;

        // The real transform: 2n values 128 sum x[k] cos(pi/2n (2k + 1)(j - n/2)).
        std::vector<int32_t> x(2 * n);
        for (int k = 0; k < n; ++k) {
            x[k] = next() >> 4;
        }
        std::vector<int32_t> realIn(x.begin(), x.begin() + n);
        SbrQmfDctReal(x.data(), n, scratch);
        worst = 0;
        for (int j = 0; j < 2 * n; ++j) {
            double sum = 0;
            for (int k = 0; k < n; ++k) {
                sum += 128.0 * realIn[k] * std::cos(M_PI / (2 * n) * (2 * k + 1) * (j - n / 2));
            }
            worst = std::max(worst, std::abs(sum - x[j]));
        }
        EXPECT_LT(worst, 2e-5 * 128 * (1 << 15) * n) << n;
    }
}

// ---- Analysis and synthesis -------------------------------------------------------------------

// One channel through both banks, frame by frame, as the channel processing runs them: the
// analysis writes slots 6..37 at exponent -8 (complex) or -10 (real), the synthesis reads slots
// 0..31 at synthExp -6, and slots 32..37 become the next frame's slots 0..5.
struct BankPair {
    int bands;
    bool real;
    std::vector<int16_t> in = std::vector<int16_t>(288 + 1024);
    std::vector<int32_t> matrix = std::vector<int32_t>(kSbrMatrixSlots * kSbrSlotWordsComplex);
    std::vector<int16_t> buffer = std::vector<int16_t>(kSbrSynthBufferValues);
    int32_t scratch[64];
    SbrQmfAnalysis analysis{};
    SbrQmfSynthesis synthesis{};
    SbrScaleInfo scale{};

    BankPair(int bands, bool real) : bands(bands), real(real)
    {
        SbrQmfAnalysisInit(&analysis, scratch, 32);
        SbrQmfSynthesisInit(&synthesis, bands, buffer.data(), scratch, &scale);
        synthesis.lowBands = 32;
        scale.lowExp = scale.prevLowExp = scale.highExp = int16_t(real ? -10 : -8);
    }
    // 1024 core samples in, 32 * bands out; returns the analysis OR.
    int32_t Run(const int16_t* pcm, std::vector<int16_t>* out)
    {
        std::memcpy(in.data() + 288, pcm, 1024 * sizeof(int16_t));
        const int words = SbrSlotWords(real);
        int32_t bits = SbrQmfAnalyse(in.data() + 288, matrix.data() + 6 * words, &analysis, real);
        std::vector<int16_t> pcmOut(32 * bands);
        (bands == 64 ? SbrSynthesizeFrame64 : SbrSynthesizeFrame32)(matrix.data(), &scale, pcmOut.data(), &synthesis,
                                                                    nullptr, real ? kSbrSynthReal : kSbrSynthComplex);
        std::memmove(matrix.data(), matrix.data() + 32 * words, 6 * words * sizeof(int32_t));
        out->insert(out->end(), pcmOut.begin(), pcmOut.end());
        return bits;
    }
};

// The standard's banks in double precision: 32-band analysis, N-band synthesis, complex or real
// (the real ones cosine-modulated with the phases that cancel their aliasing), the synthesis
// running six slots behind the analysis as the matrix does.
struct StandardBanks {
    int bands;
    bool real;
    std::vector<double> x = std::vector<double>(320), v;
    std::vector<std::vector<Complex>> pending;
    StandardBanks(int bands, bool real) : bands(bands), real(real), v(20 * bands)
    {
        pending.assign(6, std::vector<Complex>(32));
    }
    static double C(int i) { return i < 640 ? double(kSbrQmfWindow[i]) : 0.0; }
    void Slot(const int16_t* in, std::vector<double>* out)
    {
        std::copy_backward(x.begin(), x.end() - 32, x.end());
        for (int i = 0; i < 32; ++i) {
            x[i] = in[31 - i]; // newest first
        }
        double u[64];
        for (int n = 0; n < 64; ++n) {
            u[n] = 0;
            for (int j = 0; j < 5; ++j) {
                u[n] += x[n + 64 * j] * C(2 * (n + 64 * j));
            }
        }
        std::vector<Complex> xk(32);
        for (int k = 0; k < 32; ++k) {
            for (int n = 0; n < 64; ++n) {
                xk[k] += real ? 2 * u[n] * std::cos(M_PI / 64 * (k + 0.5) * (2 * n - 96))
                              : 2 * u[n] * std::polar(1.0, M_PI / 64 * (k + 0.5) * (2 * n - 0.5));
            }
        }
        pending.push_back(xk);
        std::vector<Complex> in6 = pending.front();
        pending.erase(pending.begin());
        const int n2 = 2 * bands;
        std::copy_backward(v.begin(), v.end() - n2, v.end());
        for (int n = 0; n < n2; ++n) {
            double sum = 0;
            for (int k = 0; k < std::min(bands, 32); ++k) {
                if (real) {
                    sum += in6[k].real() * std::cos(M_PI / n2 * (k + 0.5) * (2 * n - bands)) / 32;
                } else {
                    double phase = bands == 64 ? 2 * n - 255 : 2 * n - 127.5;
                    sum += (in6[k] * std::polar(1.0, M_PI / n2 * (k + 0.5) * phase)).real() / 64;
                }
            }
            v[n] = sum;
        }
        const int step = 64 / bands;
        for (int k = 0; k < bands; ++k) {
            double o = 0;
            for (int i = 0; i < 5; ++i) {
                o += v[4 * bands * i + k] * C(step * (2 * bands * i + k)) +
                     v[4 * bands * i + 3 * bands + k] * C(step * (2 * bands * i + bands + k));
            }
            out->push_back(o);
        }
    }
};

// Largest difference between out and a sine of amplitude 8000 at the output rate, at the best
// delay.
template <class T>
double SineError(const std::vector<T>& out, double outRate, size_t from, double hz = 1000)
{
    double best = 1e9;
    for (int delay = 0; delay < 1400; ++delay) {
        double worst = 0;
        for (size_t n = from; n < out.size() && worst < best; ++n) {
            worst = std::max(worst,
                             std::abs(8000 * std::sin(2 * M_PI * hz * (double(n) - delay) / outRate) - double(out[n])));
        }
        best = std::min(best, worst);
    }
    return best;
}

// A 1000 Hz sine of amplitude 8000 at 22050 Hz through both banks, on both paths, 64 and 32
// bands: the output follows the standard's banks within 4 LSB, and returns the sine at the
// output rate within 14 LSB. The ideal banks alone are 10.5 LSB off the pure sine (their
// passband is 0.11 % low at 1000 Hz), so that is the bound the rounding adds to.
TEST(SbrQmfBanks, SineRoundTrip)
{
    const double rate = 22050;
    const int frames = 4;
    std::vector<int16_t> sine(1024 * frames);
    for (size_t n = 0; n < sine.size(); ++n) {
        sine[n] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 1000 * double(n) / rate)));
    }
    for (int bands : {64, 32}) {
        for (bool real : {false, true}) {
            BankPair pair(bands, real);
            StandardBanks standard(bands, real);
            std::vector<int16_t> out;
            std::vector<double> expected;
            for (int f = 0; f < frames; ++f) {
                pair.Run(sine.data() + 1024 * f, &out);
                for (int s = 0; s < 32; ++s) {
                    standard.Slot(sine.data() + 1024 * f + 32 * s, &expected);
                }
            }
            double worst = 0;
            for (size_t n = 0; n < out.size(); ++n) {
                worst = std::max(worst, std::abs(expected[n] - out[n]));
            }
            EXPECT_LE(worst, 4.0) << bands << " bands, real " << real;
            const size_t settled = 64 * bands;
            EXPECT_LE(SineError(expected, rate * bands / 32, settled), 11.0) << bands << " bands, real " << real;
            EXPECT_LE(SineError(out, rate * bands / 32, settled), 14.0) << bands << " bands, real " << real;
        }
    }
}

// The analysis window: the standard's coefficients c(2n) for newest-first sample n, stored
// oldest first (its first taps and its peak), with the standard's sign at the four taps where c
// changes sign, so that the bank cancels its aliasing.
TEST(SbrQmfBanks, AnalysisWindow)
{
    SbrQmfAnalysis analysis{};
    int32_t scratch[64];
    SbrQmfAnalysisInit(&analysis, scratch, 32);
    const int16_t first[8] = {-18, -16, -17, -18, -19, -21, -22, -23};
    EXPECT_TRUE(std::equal(first, first + 8, analysis.window));
    EXPECT_EQ(27975, *std::max_element(analysis.window, analysis.window + 320));
    EXPECT_EQ(0, analysis.window[319]);
    for (int t : {63, 127, 191, 255}) {
        EXPECT_EQ(std::lround(32768 * kSbrQmfWindow[638 - 2 * t]), analysis.window[t]) << t;
        EXPECT_EQ(-std::lround(32768 * kSbrQmfWindow[2 * t + 2]), analysis.window[t]) << t;
    }
}

// Silence gives an OR of 0 and silent slots on both paths; with kx < 32 the complex rotation
// and the OR cover bands 0..kx-1 only, the bands above keep the transform's unrotated values.
TEST(SbrQmfBanks, AnalysisOrAndComputedBands)
{
    std::vector<int16_t> silence(1024);
    for (bool real : {false, true}) {
        BankPair pair(64, real);
        std::fill(pair.matrix.begin(), pair.matrix.end(), 7);
        std::vector<int16_t> out;
        EXPECT_EQ(0, pair.Run(silence.data(), &out)) << real;
        const int words = SbrSlotWords(real);
        for (int i = 6 * words; i < 38 * words; ++i) {
            ASSERT_EQ(0, pair.matrix[i]) << real << " word " << i;
        }
    }

    std::vector<int16_t> noise(1024);
    uint32_t seed = 7;
    for (auto& v : noise) {
        v = int16_t((seed = seed * 1664525 + 1013904223) >> 18);
    }
    auto analyse = [&](int kx, std::vector<int32_t>* slots) {
        BankPair pair(64, false);
        pair.analysis.bandsComputed = int16_t(kx);
        std::memcpy(pair.in.data() + 288, noise.data(), 1024 * sizeof(int16_t));
        int32_t bits = SbrQmfAnalyse(pair.in.data() + 288, pair.matrix.data(), &pair.analysis, 0);
        slots->assign(pair.matrix.begin(), pair.matrix.begin() + 32 * 128);
        return bits;
    };
    std::vector<int32_t> all, some;
    const int kx = 20;
    int32_t allBits = analyse(32, &all);
    int32_t someBits = analyse(kx, &some);
    int32_t expectBits = 0;
    for (int s = 0; s < 32; ++s) {
        for (int k = 0; k < 64; ++k) {
            const int32_t re = some[128 * s + 2 * k], im = some[128 * s + 2 * k + 1];
            if (k < kx) {
                ASSERT_EQ(all[128 * s + 2 * k], re);
                ASSERT_EQ(all[128 * s + 2 * k + 1], im);
                expectBits |= SbrMagnitude(re) | SbrMagnitude(im);
            } else if (k < 32) {
                // Rotating the kept value by (cos, -sin)((6k + 3) pi / 256) gives the full result.
                const double a = (6 * k + 3) * M_PI / 256;
                const double c = std::round(32768 * std::cos(a)) / 32768;
                const double sn = std::round(32768 * std::sin(a)) / 32768;
                ASSERT_NEAR(all[128 * s + 2 * k], re * c + im * sn, 4) << s << " " << k;
                ASSERT_NEAR(all[128 * s + 2 * k + 1], im * c - re * sn, 4) << s << " " << k;
            } else {
                ASSERT_EQ(0, re);
                ASSERT_EQ(0, im);
            }
        }
    }
    EXPECT_EQ(expectBits, someBits);
    EXPECT_NE(0, allBits);
}

// Slots far beyond the 16-bit V range clip at 32767 and -32768 instead of wrapping, and so does
// the output; once ten silent slots have passed through the window the output is exactly zero.
TEST(SbrQmfBanks, SynthesisClipsAndEmpties)
{
    for (int bands : {64, 32}) {
        for (bool real : {false, true}) {
            BankPair pair(bands, real);
            const int words = SbrSlotWords(real);
            std::fill(pair.matrix.begin(), pair.matrix.end(), 0);
            // A loud DC band in slots 0, 1 and 30, 2^12 over the range at its exponent.
            pair.matrix[0] = INT32_MAX;
            pair.matrix[words] = INT32_MIN;
            pair.matrix[30 * words] = INT32_MAX;
            pair.scale.prevLowExp = pair.scale.lowExp = -18;
            std::vector<int16_t> pcm(32 * bands);
            (bands == 64 ? SbrSynthesizeFrame64 : SbrSynthesizeFrame32)(pair.matrix.data(), &pair.scale, pcm.data(),
                                                                        &pair.synthesis, nullptr,
                                                                        real ? kSbrSynthReal : kSbrSynthComplex);
            // Slot 30's V values are all at the rails, with the sign of the band's cosine (no
            // wrap to small or opposite values).
            const int cycle = bands == 64 ? 10 : 29;
            const int16_t* v = pair.buffer.data() + 18 * bands + 2 * bands * (30 % cycle);
            int high = 0, low = 0;
            for (int n = 0; n < 2 * bands; ++n) {
                high += v[n] == 32767;
                low += v[n] == -32768;
            }
            EXPECT_GE(high + low, 2 * bands - 2) << bands << " real " << real;
            EXPECT_GT(high, 0);
            EXPECT_GT(low, 0);
            int peak = 0;
            for (int n = 0; n < 12 * bands; ++n) {
                peak = std::max(peak, std::abs(int(pcm[n])));
            }
            EXPECT_GE(peak, 32767) << bands << " real " << real;
            for (int n = 12 * bands; n < 30 * bands; ++n) {
                ASSERT_EQ(0, pcm[n]) << bands << " real " << real << " sample " << n;
            }
        }
    }
}

// Parametric stereo per slot with neutral parameters (IID 0, ICC 1 in every band): both
// channels carry the mono sine, in step with the plain complex synthesis of the same input.
// 300 Hz lies in QMF band 0, which runs through the hybrid bank; 5000 Hz in a band that
// bypasses it. The left channel is synthesised in the same call; the right one is left in the
// matrix for a second, plain complex call under outExp.
TEST(SbrQmfBanks, ParametricStereoSlots)
{
    const double rate = 22050;
    for (double hz : {300.0, 5000.0}) {
        std::vector<int16_t> sine(1024 * 4);
        for (size_t n = 0; n < sine.size(); ++n) {
            sine[n] = int16_t(std::lround(8000 * std::sin(2 * M_PI * hz * double(n) / rate)));
        }
        BankPair pair(64, false);
        std::vector<int16_t> rightBuffer(kSbrSynthBufferValues);
        SbrQmfSynthesis right{};
        SbrScaleInfo rightScale{};
        SbrQmfSynthesisInit(&right, 64, rightBuffer.data(), pair.scratch, &rightScale);
        right.lowBands = 32;
        std::vector<uint8_t> work(kPsWorkBufferBytes);
        PsState ps{};
        ASSERT_EQ(0, PsInit(&ps, work.data(), 0));
        std::vector<int16_t> left, rightOut;
        for (int f = 0; f < 4; ++f) {
            ps.numEnv = 1;
            ps.border[0] = 0;
            ps.border[1] = 32;
            std::memcpy(pair.in.data() + 288, sine.data() + 1024 * f, 1024 * sizeof(int16_t));
            SbrQmfAnalyse(pair.in.data() + 288, pair.matrix.data() + 6 * 128, &pair.analysis, 0);
            PsRescaleDelays(&ps, &pair.scale);
            std::vector<int16_t> pcm(2048), pcmRight(2048);
            SbrSynthesizeFrame64(pair.matrix.data(), &pair.scale, pcm.data(), &pair.synthesis, &ps, kSbrSynthStereo);
            rightScale.lowExp = rightScale.prevLowExp = rightScale.highExp = pair.scale.outExp;
            SbrSynthesizeFrame64(pair.matrix.data(), &rightScale, pcmRight.data(), &right, nullptr, kSbrSynthComplex);
            std::memmove(pair.matrix.data(), pair.matrix.data() + 32 * 128, 6 * 128 * sizeof(int32_t));
            left.insert(left.end(), pcm.begin(), pcm.end());
            rightOut.insert(rightOut.end(), pcmRight.begin(), pcmRight.end());
        }
        PsFree(&ps);
        // Equal mixing for both sides: the two calls give the same samples. Once the first
        // envelope has settled, they differ from the plain complex synthesis of the same input
        // only by the mixing gain (within 0.2 % of unity in Q14) and by rounding.
        EXPECT_EQ(left, rightOut) << hz;
        BankPair mono(64, false);
        std::vector<int16_t> monoOut;
        for (int f = 0; f < 4; ++f) {
            mono.Run(sine.data() + 1024 * f, &monoOut);
        }
        int worst = 0;
        for (size_t n = 4096; n < left.size(); ++n) {
            worst = std::max(worst, std::abs(left[n] - monoOut[n]) - std::abs(monoOut[n]) / 400);
        }
        EXPECT_LE(worst, 4) << hz;
    }
}

} // namespace
} // namespace aacdec
