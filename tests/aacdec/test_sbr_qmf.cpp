// QMF transform kernels and the analysis and synthesis banks.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/aacdec/ps_internal.h"
#include "native/codecs/aacdec/sbr_decoder.h"
#include "native/codecs/aacdec/sbr_frame.h"
#include "native/codecs/aacdec/sbr_hfgen.h"
#include "native/codecs/aacdec/sbr_internal.h"
#include "native/codecs/aacdec/sbr_tables.h"
#include "tests/aacdec/sbr_test_support.h"

namespace aacdec {
namespace {

// ---- QMF banks --------------------------------------------------------------------------------

// The banks' DFT kernels against the exact DFT: impulse, constant, a random vector, saturation
// instead of wrap-around, untouched odd words when interleaved, other sizes ignored.
TEST(SbrQmf, DftKernels) {
    for (int size : {16, 32}) {
        for (bool interleaved : {false, true}) {
            const int step = interleaved ? 4 : 2, imOff = interleaved ? 2 : 1;
            auto run = [&](const std::vector<std::complex<double>>& in) {
                std::vector<int32_t> b(4 * size, 0x5A5A5A5A);
                for (int n = 0; n < size; ++n) {
                    b[step * n] = int32_t(in[n].real());
                    b[step * n + imOff] = int32_t(in[n].imag());
                }
                (interleaved ? QmfFftInterleaved : QmfFftContiguous)(size, b.data());
                if (interleaved) {
                    for (int n = 0; n < size; ++n) {
                        EXPECT_EQ(0x5A5A5A5A, b[4 * n + 1]);
                        EXPECT_EQ(0x5A5A5A5A, b[4 * n + 3]);
                    }
                }
                std::vector<std::complex<double>> out(size);
                for (int k = 0; k < size; ++k) {
                    out[k] = {double(b[step * k]), double(b[step * k + imOff])};
                }
                return out;
            };
            std::vector<std::complex<double>> impulse(size), constant(size, {1000, -2000}), noise(size);
            impulse[0] = {1 << 20, 0};
            uint32_t seed = 12345;
            for (auto& v : noise) {
                auto next = [&] { return (seed = seed * 1664525 + 1013904223) >> 8; };
                v = {double(next() & 0xFFFFF) - 524288, double(next() & 0xFFFFF) - 524288};
            }
            for (const auto& in : {impulse, constant, noise}) {
                auto out = run(in);
                double peak = 0;
                std::vector<std::complex<double>> exact(size);
                for (int k = 0; k < size; ++k) {
                    for (int n = 0; n < size; ++n) {
                        exact[k] += in[n] * std::polar(1.0, -2 * M_PI * k * n / size);
                    }
                    peak = std::max(peak, std::abs(exact[k]));
                }
                for (int k = 0; k < size; ++k) {
                    EXPECT_LT(std::abs(out[k] - exact[k]), peak * std::ldexp(1.0, -13) + 4)
                        << size << " " << interleaved << " k " << k;
                }
            }
            // A constant at the top of the range: X[0] saturates instead of wrapping.
            std::vector<std::complex<double>> loud(size, {double(INT32_MAX), double(INT32_MIN)});
            auto out = run(loud);
            EXPECT_EQ(double(INT32_MAX), out[0].real());
            EXPECT_EQ(double(INT32_MIN), out[0].imag());
        }
    }
    for (int size : {8, 64}) {
        std::vector<int32_t> b(256, 77), before = b;
        QmfFftContiguous(size, b.data());
        QmfFftInterleaved(size, b.data());
        EXPECT_EQ(before, b);
    }
}

// A sine through the 32-band analysis and the 64- or 32-band synthesis comes back as the same
// sine at twice (or the same) rate, after the banks' delay.
TEST(SbrQmf, AnalysisThenSynthesisReturnsTheSine) {
    for (int bands : {64, 32}) {
        auto analysis = std::make_unique<QmfAnalysis>();
        auto synthesis = std::make_unique<QmfSynthesis>();
        std::memset(analysis.get(), 0, sizeof(QmfAnalysis));
        std::memset(synthesis.get(), 0, sizeof(QmfSynthesis));
        const int frames = 6;
        const double rate = 22050;
        std::vector<int16_t> in(1024 * frames);
        for (size_t n = 0; n < in.size(); ++n) {
            in[n] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 1000 * double(n) / rate)));
        }
        std::vector<int16_t> out;
        static int32_t slots[32][32][2];
        static int32_t matrix[32][64][2];
        for (int f = 0; f < frames; ++f) {
            QmfAnalyse(analysis.get(), in.data() + 1024 * f, slots, 32);
            std::memset(matrix, 0, sizeof(matrix));
            for (int l = 0; l < 32; ++l) {
                std::memcpy(matrix[l], slots[l], sizeof(slots[l]));
            }
            std::vector<int16_t> pcm(32 * bands);
            QmfSynthesise(synthesis.get(), matrix, kQmfLowScale, 32, bands, pcm.data());
            out.insert(out.end(), pcm.begin(), pcm.end());
        }
        // Best delay, then the largest difference against the ideal sine at the output rate.
        int factor = bands / 32;
        double outRate = rate * factor;
        int bestDelay = 0;
        int bestDiff = 1 << 30;
        for (int delay = 0; delay < 1200; ++delay) {
            int worst = 0;
            for (size_t n = 2048 * factor; n < out.size(); ++n) {
                double t = (double(n) - delay) / outRate;
                int ideal = int(std::lround(8000 * std::sin(2 * M_PI * 1000 * t)));
                worst = std::max(worst, std::abs(ideal - out[n]));
                if (worst >= bestDiff) {
                    break;
                }
            }
            if (worst < bestDiff) {
                bestDiff = worst;
                bestDelay = delay;
            }
        }
        // The banks are near-perfect reconstruction: the 64-band pair returns the 8000-amplitude
        // sine within 11 LSB (0.14 %), the 32-band pair within 29 LSB (0.36 %).
        EXPECT_LE(bestDiff, bands == 64 ? 12 : 32) << bands << " bands, delay " << bestDelay;
    }
}

// Slots far beyond the 16-bit range (2^33 at exponent -2) clip in V and at the output instead
// of wrapping; once
// ten (or, for 32 bands, twenty) silent slots have passed, the output is exactly zero again.
TEST(SbrQmf, SynthesisClipsAndEmpties) {
    for (int bands : {64, 32}) {
        auto synthesis = std::make_unique<QmfSynthesis>();
        std::memset(synthesis.get(), 0, sizeof(QmfSynthesis));
        static int32_t matrix[32][64][2];
        std::memset(matrix, 0, sizeof(matrix));
        for (int k = 0; k < 4; ++k) {
            matrix[0][k][0] = INT32_MAX;
            matrix[1][k][0] = INT32_MIN;
        }
        std::vector<int16_t> pcm(32 * bands);
        QmfSynthesise(synthesis.get(), matrix, -2, 32, bands, pcm.data());
        int peak = 0;
        for (int16_t v : pcm) {
            peak = std::max(peak, std::abs(int(v)));
        }
        EXPECT_GE(peak, 32767) << bands;  // clipped, not wrapped to small values
        for (int n = 20 * bands; n < 32 * bands; ++n) {
            ASSERT_EQ(0, pcm[n]) << bands << " bands, sample " << n;
        }
    }
}

}  // namespace
}  // namespace aacdec
