// QMF transform kernels and the analysis and synthesis banks of the SBR stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "native/codecs/aacdec/sbr_internal.h"
#include "native/codecs/aacdec/sbr_qmf.h"

namespace aacdec {
namespace {

using Complex = std::complex<double>;

// ---- Kernels ----------------------------------------------------------------------------------

// The DFT kernels against the exact DFT: impulse, constant, a random vector, saturation instead
// of wrap-around, untouched odd words when interleaved, other sizes ignored.
TEST(SbrQmfKernels, DftAgainstExact) {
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

// The complex DCT-IV and the real transform against their sums.
TEST(SbrQmfKernels, CosineTransformsAgainstSums) {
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

    BankPair(int bands, bool real) : bands(bands), real(real) {
        SbrQmfAnalysisInit(&analysis, scratch, 32);
        SbrQmfSynthesisInit(&synthesis, bands, buffer.data(), scratch, &scale);
        synthesis.lowBands = 32;
        scale.lowExp = scale.prevLowExp = scale.highExp = int16_t(real ? -10 : -8);
    }
    // 1024 core samples in, 32 * bands out; returns the analysis OR.
    int32_t Run(const int16_t* pcm, std::vector<int16_t>* out) {
        std::memcpy(in.data() + 288, pcm, 1024 * sizeof(int16_t));
        const int words = SbrSlotWords(real);
        int32_t bits = SbrQmfAnalyse(in.data() + 288, matrix.data() + 6 * words, &analysis, real);
        std::vector<int16_t> pcmOut(32 * bands);
        (bands == 64 ? SbrSynthesizeFrame64 : SbrSynthesizeFrame32)(
            matrix.data(), &scale, pcmOut.data(), &synthesis, nullptr, real ? kSbrSynthReal : kSbrSynthComplex);
        std::memmove(matrix.data(), matrix.data() + 32 * words, 6 * words * sizeof(int32_t));
        out->insert(out->end(), pcmOut.begin(), pcmOut.end());
        return bits;
    }
};

// A 1000 Hz sine of amplitude 8000 at 22050 Hz comes back as the same sine at the output rate
// (twice the rate through 64 bands), after the banks' delay, on both paths.
TEST(SbrQmfBanks, SineRoundTrip) {
    const double rate = 22050;
    const int frames = 5;
    std::vector<int16_t> sine(1024 * frames);
    for (size_t n = 0; n < sine.size(); ++n) {
        sine[n] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 1000 * double(n) / rate)));
    }
    for (int bands : {64, 32}) {
        for (bool real : {false, true}) {
            BankPair pair(bands, real);
            std::vector<int16_t> out;
            for (int f = 0; f < frames; ++f) {
                pair.Run(sine.data() + 1024 * f, &out);
            }
            const double outRate = rate * bands / 32;
            int bestDiff = 1 << 30, bestDelay = 0;
            for (int delay = 0; delay < 1400; ++delay) {
                int worst = 0;
                for (size_t n = 2 * 32 * bands; n < out.size() && worst < bestDiff; ++n) {
                    double t = (double(n) - delay) / outRate;
                    int ideal = int(std::lround(8000 * std::sin(2 * M_PI * 1000 * t)));
                    worst = std::max(worst, std::abs(ideal - out[n]));
                }
                if (worst < bestDiff) {
                    bestDiff = worst;
                    bestDelay = delay;
                }
            }
            int peak = 0;
            for (size_t n = 2 * 32 * bands; n < out.size(); ++n) {
                peak = std::max(peak, std::abs(int(out[n])));
            }
            EXPECT_LE(bestDiff, 14) << bands << " bands, real " << real << ", delay " << bestDelay
                                    << ", peak " << peak;
        }
    }
}

}  // namespace
}  // namespace aacdec
