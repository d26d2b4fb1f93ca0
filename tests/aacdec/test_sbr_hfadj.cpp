// SBR HF adjustment: energies, gains, noise floor, smoothing and the frame-end exponents.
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

// ---- HF adjustment ----------------------------------------------------------------------------

// A silent generated band: a non-transient envelope fills it with the noise floor at about the
// transmitted energy (noise E Q / (1 + Q) = E / 2 for Q = 1, boosted by 2 back to E, times the
// noise table's mean power of about 2/3); a transient envelope adds no noise, so the band stays
// silent.
TEST(SbrHfAdj, NoiseFloorAndTransients) {
    SbrHeader h = Header(44100, 5, 9, 2, 1);
    SbrFreqTables t{};
    ASSERT_EQ(0, SbrDeriveFreqTables(&h, &t));
    SbrPatchSet p{};
    ASSERT_EQ(0, SbrBuildPatches(&p, &t, 44100));
    ASSERT_EQ(0, SbrBuildLimiterTable(&t, &p, h.limiterBands));
    const double energy = 1048576;  // 2^20
    for (int transient : {-1, 0}) {
        auto ch = std::make_unique<SbrChannelState>();
        std::memset(ch.get(), 0, sizeof(SbrChannelState));
        ch->historyReset = 1;
        ch->prevTransient = -1;
        ch->highScale = 20;
        SbrChannelData data{};
        data.numEnv = 1;
        data.tE[1] = 16;
        data.freqRes[0] = 1;
        data.numNoiseEnv = 1;
        data.tQ[1] = 16;
        data.transientEnv = transient;
        SbrDecodedFrame d{};
        for (int k = 0; k < t.nHigh; ++k) {
            d.envEnergy[0][k] = {0x4000, 21};
        }
        for (int k = 0; k < t.nNoise; ++k) {
            d.noiseLevel[0][k] = {0x4000, 1};
        }
        SbrAdjustHf(ch.get(), &h, &t, &data, &d);
        const double unit = std::ldexp(1.0, -ch->yScale[ch->yCurrent]);
        double sum = 0;
        int count = 0;
        for (int i = 0; i < 32; ++i) {
            for (int k = t.kx; k < t.k2; ++k) {
                double re = ch->y[ch->yCurrent][i][k][0] * unit;
                double im = ch->y[ch->yCurrent][i][k][1] * unit;
                sum += re * re + im * im;
                ++count;
            }
        }
        if (transient == 0) {
            EXPECT_EQ(0.0, sum);
        } else {
            EXPECT_GT(sum / count, 0.4 * energy);
            EXPECT_LT(sum / count, 1.2 * energy);
        }
    }
}

// After a step in the envelope the smoothed amplitudes move from the old to the new level over
// the envelope's first four slots (old value's weight 0.667, 0.365, 0.147, 0.032, then 0);
// after a band-table change (history invalid) the new level holds from the first slot.
TEST(SbrHfAdj, GainSmoothingFollowsAStep) {
    SbrHeader h = Header(44100, 5, 9, 2, 1);
    h.smoothingMode = 0;
    SbrFreqTables t{};
    ASSERT_EQ(0, SbrDeriveFreqTables(&h, &t));
    SbrPatchSet p{};
    ASSERT_EQ(0, SbrBuildPatches(&p, &t, 44100));
    ASSERT_EQ(0, SbrBuildLimiterTable(&t, &p, h.limiterBands));
    SbrChannelData data{};
    data.numEnv = 1;
    data.tE[1] = 16;
    data.freqRes[0] = 1;
    data.numNoiseEnv = 1;
    data.tQ[1] = 16;
    data.transientEnv = -1;
    auto frame = [&](int16_t energyExp) {
        SbrDecodedFrame d{};
        for (int k = 0; k < t.nHigh; ++k) {
            d.envEnergy[0][k] = {0x4000, energyExp};
        }
        for (int k = 0; k < t.nNoise; ++k) {
            d.noiseLevel[0][k] = {0x4000, 1};
        }
        return d;
    };
    auto smoothed = std::make_unique<SbrChannelState>();
    std::memset(smoothed.get(), 0, sizeof(SbrChannelState));
    smoothed->historyReset = 1;
    smoothed->prevTransient = -1;
    smoothed->highScale = 20;
    SbrDecodedFrame quiet = frame(21);
    SbrAdjustHf(smoothed.get(), &h, &t, &data, &quiet);
    auto fresh = std::make_unique<SbrChannelState>();
    std::memcpy(fresh.get(), smoothed.get(), sizeof(SbrChannelState));
    fresh->historyReset = 1;
    // Four times the energy: twice the (noise) amplitude.
    SbrDecodedFrame loud = frame(23);
    SbrAdjustHf(smoothed.get(), &h, &t, &data, &loud);
    SbrAdjustHf(fresh.get(), &h, &t, &data, &loud);
    auto slotEnergy = [&](const SbrChannelState& ch, int i) {
        double sum = 0;
        for (int k = t.kx; k < t.k2; ++k) {
            for (int c = 0; c < 2; ++c) {
                double v = ch.y[ch.yCurrent][i][k][c];
                sum += v * v;
            }
        }
        return sum;
    };
    const double oldWeight[6] = {0.667, 0.365, 0.147, 0.032, 0, 0};
    for (int i = 0; i < 6; ++i) {
        double ratio = std::sqrt(slotEnergy(*smoothed, i) / slotEnergy(*fresh, i));
        EXPECT_NEAR((oldWeight[i] * 1 + (1 - oldWeight[i]) * 2) / 2, ratio, 0.01) << "slot " << i;
    }
}

}  // namespace
}  // namespace aacdec
