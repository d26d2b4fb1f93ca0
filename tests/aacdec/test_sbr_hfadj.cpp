// SBR HF adjustment: energies, gains, limiter and boost, sinusoids, noise, smoothing, the
// region helpers and the exponents the high band leaves the frame with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "native/codecs/aacdec/sbr_frame.h"
#include "native/codecs/aacdec/sbr_hfadj.h"
#include "native/codecs/aacdec/sbr_internal.h"
#include "tests/aacdec/sbr_test_support.h"

namespace aacdec {
namespace {

constexpr int kKx = 32;
constexpr int kK2 = 40;

// Four high bands of two QMF bands (two low bands of four), one noise band, one limiter band.
SbrFreqTables SmallTables()
{
    SbrFreqTables t = Tables(4, 2, {32, 34, 36, 38, 40}, 1);
    t.fNoise[0] = 32;
    t.fNoise[1] = 40;
    t.nLimiter = 1;
    t.limiter[0] = 0;
    t.limiter[1] = 8;
    return t;
}

SbrHeader TestHeader()
{
    SbrHeader h{};
    h.state = 2;
    h.channelMode = 1;
    h.limiterGains = 1;
    h.interpolFreq = 1;
    h.smoothingMode = 1;
    return h;
}

// Packed words: an envelope energy 0.5 * 2^(field - 16), a noise level 0.5 * 2^(field - 38).
uint16_t EnvWord(int field)
{
    return SbrPack(0x4000, field);
}
constexpr int kQuietNoiseField = 10; // 2^-29: no audible noise floor

// A frame of the given envelope borders, all at high resolution, one energy per envelope.
struct Frame {
    std::unique_ptr<SbrChannelData> data = std::make_unique<SbrChannelData>();
    Frame(std::vector<int> tE, std::vector<int> fields, int transientEnv = -1, int noiseField = kQuietNoiseField)
    {
        std::memset(data.get(), 0, sizeof(SbrChannelData));
        SbrChannelData& d = *data;
        d.numEnv = int16_t(fields.size());
        d.numEnvValues = int16_t(4 * fields.size());
        for (size_t j = 0; j < tE.size(); ++j) {
            d.tE[j] = int16_t(tE[j]);
        }
        d.transientEnv = int16_t(transientEnv);
        d.frameKx = kKx;
        d.numNoiseEnv = 1;
        d.tQ[0] = d.tE[0];
        d.tQ[1] = d.tE[d.numEnv];
        uint16_t* env = reinterpret_cast<uint16_t*>(d.envData);
        for (int j = 0; j < d.numEnv; ++j) {
            d.freqRes[j] = 1;
            for (int b = 0; b < 4; ++b) {
                env[4 * j + b] = EnvWord(fields[j]);
            }
        }
        reinterpret_cast<uint16_t*>(d.noiseData)[0] = SbrPack(0x4000, noiseField);
    }
};

// One channel's adjustment state and matrix.
struct Channel {
    std::vector<int32_t> matrix = std::vector<int32_t>(kSbrMatrixSlots * kSbrSlotWordsComplex);
    SbrMantExp gainHistory[48];
    int16_t noiseHistory[48];
    SbrSmoothState smooth;
    std::unique_ptr<SbrAdjustWork> work = std::make_unique<SbrAdjustWork>();
    SbrScaleInfo scale{};
    int lowPower;
    explicit Channel(int real) : lowPower(real)
    {
        SbrInitSmoothState(&smooth, gainHistory, noiseHistory);
        std::memset(work.get(), 0, sizeof(SbrAdjustWork));
        scale.prevHighExp = 31;
    }
    Channel(const Channel& o) : matrix(o.matrix), smooth(o.smooth), scale(o.scale), lowPower(o.lowPower)
    {
        std::memcpy(gainHistory, o.gainHistory, sizeof(gainHistory));
        std::memcpy(noiseHistory, o.noiseHistory, sizeof(noiseHistory));
        smooth.gainHistory = gainHistory;
        smooth.noiseHistory = noiseHistory;
        work = std::make_unique<SbrAdjustWork>(*o.work);
    }
    int32_t* At(int slot, int band) { return &matrix[slot * SbrSlotWords(lowPower) + band * (lowPower ? 1 : 2)]; }
    // Fills the high band with samples of magnitude `amp` and random phase (random sign on the
    // real path), at highExp.
    void Fill(int32_t amp, int highExp, uint32_t seed = 1)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> phase(0, 2 * M_PI);
        std::fill(matrix.begin(), matrix.end(), 0);
        for (int n = 0; n < kSbrMatrixSlots; ++n) {
            for (int k = kKx; k < kK2; ++k) {
                double p = phase(rng);
                if (lowPower) {
                    At(n, k)[0] = p < M_PI ? amp : -amp;
                } else {
                    At(n, k)[0] = int32_t(std::lround(amp * std::cos(p)));
                    At(n, k)[1] = int32_t(std::lround(amp * std::sin(p)));
                }
            }
        }
        scale.highExp = int16_t(highExp);
    }
    void Adjust(const SbrHeader& h, const SbrFreqTables& t, const Frame& f)
    {
        SbrPrevFrame prev{};
        SbrAdjustHf(&scale, &smooth, &h, &t, f.data.get(), &prev, matrix.data(), work.get(), lowPower);
    }
    // Mean energy per sample of bands k0..k1-1 over slots s0..s1-1 at the band's exponent (a
    // low-power sample counts twice, as the adjustment reads it).
    double Energy(int s0, int s1, int k0 = kKx, int k1 = kK2)
    {
        const double unit = std::ldexp(1.0, -16 - scale.highExp);
        double sum = 0;
        for (int n = s0; n < s1; ++n) {
            for (int k = k0; k < k1; ++k) {
                for (int c = 0; c < (lowPower ? 1 : 2); ++c) {
                    double v = At(n, k)[c] * unit;
                    sum += (lowPower ? 2 : 1) * v * v;
                }
            }
        }
        return sum / ((s1 - s0) * (k1 - k0));
    }
};

double Db(double ratio)
{
    return 10 * std::log10(ratio);
}

// A band of known energy (2^10 per sample) adjusted to a transmitted 2^16 comes out at 2^16, in
// both variants and both estimation forms.
TEST(SbrHfAdj, GeneratedBandReachesTheTransmittedEnergy)
{
    const SbrFreqTables t = SmallTables();
    for (int real : {0, 1}) {
        for (int interpol : {1, 0}) {
            SbrHeader h = TestHeader();
            h.interpolFreq = int16_t(interpol);
            Channel ch(real);
            // amplitude 2^20 at highExp -1: 2^20 * 2^-15 = 2^5 per sample
            ch.Fill(1 << 20, -1);
            Frame f({0, 16}, {33});
            ch.Adjust(h, t, f);
            EXPECT_NEAR(0, Db(ch.Energy(0, 32) / 65536.0), 0.3) << "real " << real << " interpol " << interpol;
            EXPECT_EQ(15 - 15, ch.scale.highExp); // field 33: output exponent (33 - 3) >> 1
        }
    }
}

// The per-band and the scale-factor-band estimates agree on the level; the latter gives every
// QMF band of a scale-factor band the same value.
TEST(SbrHfAdj, EstimatedEnergyPerBandOrPerScaleFactorBand)
{
    const SbrFreqTables t = SmallTables();
    for (int real : {0, 1}) {
        SbrMantExp est[2][8];
        for (int interpol : {1, 0}) {
            SbrHeader h = TestHeader();
            h.interpolFreq = int16_t(interpol);
            Channel ch(real);
            ch.Fill(1 << 20, -1);
            for (int n = 0; n < kSbrMatrixSlots; ++n) {
                for (int c = 0; c < (real ? 1 : 2); ++c) {
                    ch.At(n, kKx + 1)[c] /= 2; // a quarter of the energy in every odd band
                    ch.At(n, kKx + 3)[c] /= 2;
                }
            }
            Frame f({0, 16}, {33});
            ch.Adjust(h, t, f);
            std::memcpy(est[interpol], ch.work->estEnergy, sizeof(est[interpol]));
        }
        for (int i = 0; i < 4; i += 2) {
            EXPECT_NEAR(4.0, Value(est[1][i]) / Value(est[1][i + 1]), 0.2) << "real " << real;
            EXPECT_EQ(est[0][i].m, est[0][i + 1].m);
            EXPECT_EQ(est[0][i].e, est[0][i + 1].e);
            double mean = (Value(est[1][i]) + Value(est[1][i + 1])) / 2;
            EXPECT_NEAR(0, Db(Value(est[0][i]) / mean), 0.1) << "real " << real;
        }
    }
}

TEST(SbrHfAdj, LimiterCeilingAndBoostCap)
{
    // bs_limiter_gains 3 (1e20) with a huge energy ratio: capped at (0x3000, 34).
    SbrMantExp g = SbrLimiterGainMax({0x4000, 40}, {0x4000, -10}, 3);
    EXPECT_EQ(0x3000, g.m);
    EXPECT_EQ(34, g.e);
    // bs_limiter_gains 1 (1.0): the plain energy ratio.
    g = SbrLimiterGainMax({0x4000, 10}, {0x4000, 4}, 1);
    EXPECT_NEAR(64.0, Value(g), 0.5);

    // A limiter band whose gains reach a tenth of the reference: the boost stops at 2.51189.
    auto work = std::make_unique<SbrAdjustWork>();
    std::memset(work.get(), 0, sizeof(SbrAdjustWork));
    for (int i = 0; i < 4; ++i) {
        work->estEnergy[i] = {0x4000, 1}; // 1
        work->gain[i] = {0x6666, -3};     // 0.1
    }
    SbrMantExp boost = SbrBoostBand(work.get(), 0, 4, {0x4000, 3}, 0); // sum 4
    EXPECT_EQ(20577, boost.m);
    EXPECT_EQ(2, boost.e);
    EXPECT_NEAR(0.251, Value(work->gain[0]), 0.002);
    // A boost below the cap is applied as computed: 4 / (4 * 0.5) = 2.
    for (int i = 0; i < 4; ++i) {
        work->gain[i] = {0x4000, 0};
    }
    boost = SbrBoostBand(work.get(), 0, 4, {0x4000, 3}, 0);
    EXPECT_NEAR(2.0, Value(boost), 0.01);
}

// Groups of the low-power aliasing reduction over 8 bands from kx 32: the gains inside a group
// move towards the group's mean (degree 0.5) and keep its energy; others stay.
TEST(SbrHfAdj, AliasingReductionGroups)
{
    struct Group {
        int start, end;
    };
    struct Case {
        const char* name;
        std::vector<int> degreeBands; // QMF bands with degree 0.5
        int notAllowed;               // band (relative to kx) with aliasAllowed 0, or -1
        std::vector<Group> groups;
    } cases[] = {
        // the fourth band closes a group; band 4 does not alias into band 5 (37 has no degree)
        {"fourth band closes", {33, 34, 35, 36}, -1, {{0, 4}}},
        // a band in a sinusoid's scale-factor band ends the group before it; the next one
        // ends after the first band that does not qualify
        {"sinusoid band", {33, 34, 35, 36}, 2, {{0, 2}, {3, 5}}},
        {"open at the end closes at n", {38, 39}, -1, {{5, 8}}},
    };
    for (const Case& c : cases) {
        auto work = std::make_unique<SbrAdjustWork>();
        std::memset(work.get(), 0, sizeof(SbrAdjustWork));
        for (int b : c.degreeBands) {
            work->aliasDegree[b] = 0x4000;
        }
        for (int i = 0; i < 8; ++i) {
            work->aliasAllowed[i] = i == c.notAllowed ? 0 : 1;
            work->estEnergy[i] = {0x4000, int16_t(i)};    // 2^(i-1)
            work->gain[i] = {0x4000, int16_t(8 - 2 * i)}; // 2^(7-2i)
        }
        const SbrAdjustWork before = *work;
        SbrReduceAliasing(work.get(), kKx, 8);
        std::vector<bool> grouped(8, false);
        for (const Group& g : c.groups) {
            double energyBefore = 0, energyAfter = 0;
            for (int i = g.start; i < g.end; ++i) {
                grouped[i] = true;
                energyBefore += Value(before.estEnergy[i]) * Value(before.gain[i]);
                energyAfter += Value(work->estEnergy[i]) * Value(work->gain[i]);
            }
            EXPECT_NEAR(1.0, energyAfter / energyBefore, 0.01) << c.name << " group " << g.start;
            // the lowest band has the largest gain and comes down, the highest goes up
            EXPECT_LT(Value(work->gain[g.start]), 0.9 * Value(before.gain[g.start])) << c.name;
            EXPECT_GT(Value(work->gain[g.end - 1]), 1.1 * Value(before.gain[g.end - 1])) << c.name;
        }
        for (int i = 0; i < 8; ++i) {
            if (!grouped[i]) {
                EXPECT_EQ(before.gain[i].m, work->gain[i].m) << c.name << " band " << i;
                EXPECT_EQ(before.gain[i].e, work->gain[i].e) << c.name << " band " << i;
            }
        }
    }
}

// Slot energy of the smoothed gain after a step of the transmitted energy by four (amplitude
// two): the old value's weights are 0.667, 0.365, 0.147, 0.032 with bs_smoothing_mode 0; a
// transient envelope and a history invalidated by a table change start at the new level.
TEST(SbrHfAdj, SmoothingStepResponse)
{
    const SbrFreqTables t = SmallTables();
    const double smoothed[6] = {0.667, 0.365, 0.147, 0.032, 0, 0};
    const double none[6] = {0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        int transientEnv;
        bool reset;
        const double* weights;
    } cases[] = {
        {"smoothed", -1, false, smoothed},
        {"transient", 0, false, none},
        {"after table change", -1, true, none},
    };
    for (int real : {0, 1}) {
        for (const Case& c : cases) {
            SbrHeader h = TestHeader();
            h.smoothingMode = 0;
            Channel ch(real);
            ch.Fill(1 << 20, -1);
            ch.Adjust(h, t, Frame({0, 16}, {33}));
            if (c.reset) {
                SbrResetSmoothState(&ch.smooth);
            }
            Channel fresh(ch);
            SbrResetSmoothState(&fresh.smooth);
            fresh.Fill(1 << 20, -1);
            ch.Fill(1 << 20, -1);
            Frame loud({0, 16}, {35}, c.transientEnv);
            ch.Adjust(h, t, loud);
            fresh.Adjust(h, t, loud);
            ASSERT_EQ(ch.scale.highExp, fresh.scale.highExp);
            for (int n = 0; n < 6; ++n) {
                double ratio = std::sqrt(ch.Energy(n, n + 1) / fresh.Energy(n, n + 1));
                double w = c.weights[n];
                EXPECT_NEAR((w * 1 + (1 - w) * 2) / 2, ratio, 0.01) << c.name << " real " << real << " slot " << n;
            }
        }
    }
}

// A silent generated band: the noise floor fills a non-transient envelope; a transient one
// stays silent.
TEST(SbrHfAdj, TransientEnvelopeGetsNoNoise)
{
    const SbrFreqTables t = SmallTables();
    for (int real : {0, 1}) {
        SbrHeader h = TestHeader();
        h.smoothingMode = 0;
        Channel ch(real);
        ch.Fill(0, -1);
        // Noise level 1 (field 39): half the energy as noise, boosted back towards 2^16.
        ch.Adjust(h, t, Frame({0, 8, 16}, {33, 33}, 1, 39));
        const double noisy = ch.Energy(0, 16);
        EXPECT_GT(noisy, 0.25 * 65536) << "real " << real;
        EXPECT_LT(noisy, 1.5 * 65536) << "real " << real;
        EXPECT_EQ(0.0, ch.Energy(16, 32)) << "real " << real;
    }
}

// Sinusoid in high band 1 (QMF band 35): new in this frame with l_A = 2 it starts in envelope 2;
// already flagged in the previous frame it sounds from envelope 0.
TEST(SbrHfAdj, SinusoidStartEnvelope)
{
    const SbrFreqTables t = SmallTables();
    for (int real : {0, 1}) {
        for (int previouslySet : {0, 1}) {
            SbrHeader h = TestHeader();
            Channel ch(real);
            ch.Fill(0, -1);
            if (previouslySet) {
                Frame before({0, 16}, {33});
                before.data->addHarmonic[1] = 1;
                ch.Adjust(h, t, before);
                ch.Fill(0, -1);
            }
            Frame f({0, 4, 8, 16}, {33, 33, 33}, 2);
            f.data->addHarmonic[1] = 1;
            ch.Adjust(h, t, f);
            const int band = (34 + 36) / 2;
            EXPECT_EQ(previouslySet ? 0 : 2, ch.work->sineStart[band - kKx]);
            // complex: the whole sine sits in its band; low-power: in its band on even
            // slots, leaking a little into the neighbours on odd ones
            const double sine = ch.Energy(16, 32, band, band + 1);
            EXPECT_GT(sine, 10000.0) << "real " << real;
            const double early = ch.Energy(0, 16, band, band + 1);
            if (previouslySet) {
                EXPECT_NEAR(0, Db(early / sine), 0.5) << "real " << real;
            } else {
                EXPECT_LT(early, 1e-6 * sine) << "real " << real;
            }
            if (real) {
                EXPECT_GT(ch.Energy(16, 32, band + 1, band + 2), 0.0);
                EXPECT_LT(ch.Energy(16, 32, band + 1, band + 2), 1e-3 * sine);
            }
        }
    }
}

TEST(SbrHfAdj, RegionHeadroomAndScaling)
{
    for (int real : {0, 1}) {
        std::vector<int32_t> m(kSbrMatrixSlots * kSbrSlotWordsComplex, 0);
        const int words = SbrSlotWords(real);
        const int per = real ? 1 : 2;
        // An all-zero region: the OR starts at 1, so the headroom is 30.
        EXPECT_EQ(30, SbrRegionHeadroom(m.data(), 10, 12, 2, 4, real));
        m[3 * words + 11 * per] = 0x1000;
        m[2 * words + 10 * per] = -0x800;
        m[5 * words + 11 * per] = 0x40000000; // outside the slots
        m[3 * words + 12 * per] = 0x40000000; // outside the bands
        EXPECT_EQ(18, SbrRegionHeadroom(m.data(), 10, 12, 2, 4, real));
        // Left shifts saturate when asked and wrap otherwise; shifts beyond 31 are clipped.
        std::vector<int32_t> s = m;
        SbrScaleRegion(s.data(), 10, 12, 2, 4, 19, 1, real);
        EXPECT_EQ(INT32_MAX, s[3 * words + 11 * per]);
        EXPECT_EQ(-0x40000000, s[2 * words + 10 * per]);
        EXPECT_EQ(0x40000000, s[5 * words + 11 * per]);
        s = m;
        SbrScaleRegion(s.data(), 10, 12, 2, 4, 20, 0, real);
        EXPECT_EQ(0, s[3 * words + 11 * per]);
        s = m;
        SbrScaleRegion(s.data(), 10, 12, 2, 4, -40, 1, real);
        EXPECT_EQ(0, s[3 * words + 11 * per]);
        EXPECT_EQ(-1, s[2 * words + 10 * per]);
        s = m;
        SbrScaleRegion(s.data(), 10, 12, 2, 4, -4, 1, real);
        EXPECT_EQ(0x100, s[3 * words + 11 * per]);
        EXPECT_EQ(0x40000000, s[3 * words + 12 * per]);
    }
    int16_t v[3] = {0x4000, -0x100, 3};
    int16_t e = 5;
    SbrRescaleArray(v, &e, 3, 3);
    EXPECT_EQ(32767, v[0]);
    EXPECT_EQ(-0x400, v[1]);
    EXPECT_EQ(3, e);
    SbrRescaleArray(v, &e, 40, 3);
    EXPECT_EQ(0, v[0]);
    EXPECT_EQ(-1, v[1]);
    EXPECT_EQ(40, e);
}

// Envelope 0 (borders 2..16, field 41: candidate 19) sets the first exponent, envelope 1
// (16..18, field 33: candidate 15) the second; slots 0..3 of the band are still at the previous
// frame's exponent 15 - prevHighExp.
TEST(SbrHfAdj, FrameEndExponents)
{
    const SbrFreqTables t = SmallTables();
    struct Case {
        int channelMode;
        int prevHighExp;
        int wantHighExp;
    } cases[] = {
        {1, 0, 15 - 19},   // previous exponent 15 below the first: m = 19
        {1, -10, 15 - 25}, // previous exponent 25 above it: m = 25
        {3, 0, 0},         // with parametric stereo m drops by the headroom: none is left
    };
    for (int real : {0, 1}) {
        for (const Case& c : cases) {
            SbrHeader h = TestHeader();
            h.channelMode = c.channelMode;
            Channel ch(real);
            ch.Fill(1 << 10, 20);
            for (int n = 0; n < 4; ++n) {
                for (int k = kKx; k < kK2; ++k) {
                    ch.At(n, k)[0] = 0x100; // headroom 22 at the previous exponent
                    if (!real) {
                        ch.At(n, k)[1] = 0;
                    }
                }
            }
            ch.scale.prevHighExp = int16_t(c.prevHighExp);
            ch.Adjust(h, t, Frame({2, 16, 18}, {41, 33}, 2));
            if (c.channelMode == 3) {
                EXPECT_GT(ch.scale.highExp, 15 - 19);
                EXPECT_EQ(0, SbrRegionHeadroom(ch.matrix.data(), kKx, kK2 + 1, 0, 32, real));
                const int m = 15 - ch.scale.highExp;
                EXPECT_EQ(0x100 << ((15 - c.prevHighExp) - m), ch.At(0, kKx)[0]);
            } else {
                EXPECT_EQ(c.wantHighExp, ch.scale.highExp) << "real " << real;
                const int m = 15 - c.wantHighExp;
                int shift = (15 - c.prevHighExp) - m;
                EXPECT_EQ(shift >= 0 ? 0x100 << shift : 0x100 >> -shift, ch.At(0, kKx)[0]);
            }
            EXPECT_EQ(15 - 15, ch.scale.prevHighExp);
            EXPECT_EQ(0, ch.smooth.prevTransient); // l_A equals the number of envelopes
        }
    }
}

// Draws for the random frames below: one generator for the whole run.
struct Draw {
    std::mt19937 rng{7};
    int operator()(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
};

// A frame of random grid, envelopes, noise floors and sinusoids over the tables `t`.
std::unique_ptr<SbrChannelData> RandomFrame(Draw& pick, const SbrFreqTables& t)
{
    auto d = std::make_unique<SbrChannelData>();
    std::memset(d.get(), 0, sizeof(SbrChannelData));
    d->numEnv = int16_t(pick(1, 5));
    d->tE[0] = int16_t(pick(0, 3));
    d->tE[d->numEnv] = int16_t(pick(16, 19));
    for (int j = 1; j < d->numEnv; ++j) {
        const int last = d->tE[d->numEnv] - (d->numEnv - j);
        d->tE[j] = int16_t(std::min<int>(d->tE[j - 1] + pick(1, 4), last));
    }
    d->transientEnv = int16_t(pick(-1, d->numEnv));
    d->numNoiseEnv = int16_t(d->numEnv > 1 ? pick(1, 2) : 1);
    d->tQ[0] = d->tE[0];
    d->tQ[1] = d->numNoiseEnv == 2 ? d->tE[1] : d->tE[d->numEnv];
    d->tQ[2] = d->tE[d->numEnv];
    d->frameKx = int16_t(t.kx);
    int values = 0;
    for (int j = 0; j < d->numEnv; ++j) {
        d->freqRes[j] = int16_t(pick(0, 1));
        values += d->freqRes[j] ? t.nHigh : t.nLow;
    }
    d->numEnvValues = int16_t(values);
    for (int i = 0; i < values; ++i) {
        d->envData[i] = int16_t(SbrPack(pick(0, 1) ? 0x5A80 : 0x4000, pick(0, 63)));
    }
    for (int i = 0; i < 10; ++i) {
        d->noiseData[i] = int16_t(SbrPack(0x4000, pick(0, 63)));
    }
    for (int i = 0; i < t.nHigh; ++i) {
        d->addHarmonic[i] = pick(0, 3) == 0;
    }
    return d;
}

// Random alias degrees, samples (a few at the extremes) and exponents in `ch`.
void FillRandomChannel(Draw& pick, Channel& ch)
{
    for (int k = 0; k < 64; ++k) {
        ch.work->aliasDegree[k] = int16_t(pick(0, 2) ? 0 : pick(0, 32767));
    }
    std::uniform_int_distribution<int32_t> sample(INT32_MIN, INT32_MAX);
    for (int32_t& v : ch.matrix) {
        v = pick(0, 7) == 0 ? (pick(0, 1) ? INT32_MIN : INT32_MAX) : sample(pick.rng) >> pick(0, 31);
    }
    ch.scale.highExp = int16_t(pick(-20, 31));
    ch.scale.lowExp = int16_t(ch.scale.highExp + 2);
    ch.scale.prevLowExp = ch.scale.lowExp;
}

// Every sample outside the band the frame owns (kx - 1 .. k2 on the real path, kx .. k2 on the
// complex one) is as it was `before`.
void AssertOutsideTheBandUntouched(const std::vector<int32_t>& before, Channel& ch, const SbrFreqTables& t, int real,
                                   int iter)
{
    const int first = real ? t.kx - 1 : t.kx;
    for (int n = 0; n < kSbrMatrixSlots; ++n) {
        for (int k = 0; k < 64; ++k) {
            if (k >= first && k <= t.k2) {
                continue;
            }
            for (int c = 0; c < (real ? 1 : 2); ++c) {
                ASSERT_EQ(before[n * SbrSlotWords(real) + k * (real ? 1 : 2) + c], ch.At(n, k)[c])
                    << "iter " << iter << " slot " << n << " band " << k;
            }
        }
    }
}

// Random grids, energies, sinusoids, degrees and extreme samples on tables of real streams:
// every frame stays inside the band it owns (kx - 1 .. k2 on the real path) and leaves sane
// exponents. Run under the sanitizers, this covers the index and shift arithmetic.
TEST(SbrHfAdj, RandomFramesStayInTheirBands)
{
    Draw pick;
    int tablesUsed = 0;
    for (int iter = 0; iter < 120; ++iter) {
        const int real = iter & 1;
        SbrHeader h = Header(44100, pick(0, 15), pick(0, 13), pick(0, 3), pick(0, 1));
        SbrFreqTables t{};
        if (SbrDeriveFreqTables(&h, &t) != 0 || t.k2 - t.kx > 48) {
            continue;
        }
        ++tablesUsed;
        t.nLimiter = std::min(t.nLow, 12);
        for (int i = 0; i <= t.nLimiter; ++i) {
            t.limiter[i] = int16_t(t.fLow[i * t.nLow / t.nLimiter] - t.kx);
        }
        h.limiterGains = int16_t(pick(0, 3));
        h.interpolFreq = int16_t(pick(0, 1));
        h.smoothingMode = int16_t(pick(0, 1));
        h.channelMode = int16_t(pick(0, 1) ? 3 : 1);
        Channel ch(real);
        for (int frame = 0; frame < 3; ++frame) {
            std::unique_ptr<SbrChannelData> d = RandomFrame(pick, t);
            FillRandomChannel(pick, ch);
            const std::vector<int32_t> before = ch.matrix;
            SbrPrevFrame prev{};
            SbrAdjustHf(&ch.scale, &ch.smooth, &h, &t, d.get(), &prev, ch.matrix.data(), ch.work.get(), real);
            ASSERT_NO_FATAL_FAILURE(AssertOutsideTheBandUntouched(before, ch, t, real, iter));
            EXPECT_GT(ch.scale.highExp, -64);
            EXPECT_LT(ch.scale.highExp, 64);
            EXPECT_GE(ch.smooth.noiseIndex, 0);
            EXPECT_LT(ch.smooth.noiseIndex, 512);
        }
    }
    EXPECT_GT(tablesUsed, 50);
}

} // namespace
} // namespace aacdec
