// Parametric stereo processing, one QMF slot at a time, on the frame's common exponent outExp:
// hybrid analysis of the three lowest QMF bands, transient-aware decorrelation (fractional
// delay and three all-pass links, or plain delays higher up) on 16-bit delay lines, mixing
// with Q14 coefficients that glide across each envelope, and hybrid synthesis.
#include <algorithm>
#include <cmath>

#include "native/codecs/aacdec/aacdec_cpu.h"
#include "native/codecs/aacdec/ps_internal.h"
#include "native/codecs/platform/mplatform.h"

namespace aacdec {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Stereo band of each hybrid band, and of each mixing group (hybrid bands, then QMF groups).
const int32_t kHybridStereoBand[kPsHybridBands] = {0, 1, 2, 3, 1, 0, 5, 4, 6, 7};
const int32_t kGroupStereoBand[kPsGroups] = {0, 1,  2,  3,  1,  0,  5,  4,  6,  7,  8,
                                             9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
// Stereo band of the all-pass QMF bands 3..22.
const int32_t kAllpassStereoBand[20] = {8, 9, 10, 11, 12, 13, 14, 14, 15, 15, 15, 16, 16, 16, 16, 17, 17, 17, 17, 17};
// QMF band borders of mixing groups 10..21.
const int32_t kQmfGroupBorders[13] = {3, 4, 5, 6, 7, 8, 9, 11, 14, 18, 23, 35, 64};
// Power groups of stereo bands 14..19 (the last ends at N) and their pre-shifts.
const int32_t kPowerGroupBorders[7] = {9, 11, 14, 18, 23, 35, 64};
const int32_t kPowerPreShift[6] = {0, 1, 1, 2, 3, 4};

// Frequencies f of the hybrid bands for the decorrelator phases.
const double kHybridFreq[kPsHybridBands] = {1.0 / 8,  3.0 / 8, 5.0 / 8, 7.0 / 8, -3.0 / 8,
                                            -1.0 / 8, 7.0 / 4, 5.0 / 4, 9.0 / 4, 11.0 / 4};
const double kAllpassQ[3] = {0.43, 0.75, 0.347};
const int16_t kAllpassA[3] = {21346, 18505, 16041}; // Q15
const int32_t kAllpassLength[3] = {3, 4, 5};
const int32_t kAllpassOffset[3] = {0, 6, 14}; // words of each link inside a band's 24

// Mixing in Q14: IID scale factors sqrt(2) / sqrt(1 + 10^(IID / 10)) in ascending IID order,
// and the ICC angles arccos(rho) / 2.
const int16_t kIidScaleCoarse[15] = {23134, 22989, 22723, 22092, 21156, 19596, 18143, 16384,
                                     14412, 12364, 9450,  6986,  4534,  2894,  1301};
const int16_t kIidScaleFine[31] = {23170, 23170, 23169, 23167, 23159, 23134, 23098, 23026, 22885, 22611, 22092,
                                   21527, 20714, 19596, 18143, 16384, 14412, 12364, 10382, 8570,  6986,  5062,
                                   3627,  2584,  1835,  1301,  732,   412,   232,   130,   73};
const int16_t kIccAngle[8] = {0, 2923, 4680, 7587, 9784, 12868, 18027, 25736};
// round(32768 sin(pi i / 1024)), capped at 32767: a quarter wave in 512 steps.
const int16_t kQuarterSine[513] = {
    0,     101,   201,   302,   402,   503,   603,   704,   804,   905,   1005,  1106,  1206,  1307,  1407,  1507,
    1608,  1708,  1809,  1909,  2009,  2110,  2210,  2310,  2411,  2511,  2611,  2711,  2811,  2912,  3012,  3112,
    3212,  3312,  3412,  3512,  3612,  3712,  3812,  3911,  4011,  4111,  4211,  4310,  4410,  4510,  4609,  4709,
    4808,  4907,  5007,  5106,  5205,  5305,  5404,  5503,  5602,  5701,  5800,  5899,  5998,  6097,  6195,  6294,
    6393,  6491,  6590,  6688,  6787,  6885,  6983,  7081,  7180,  7278,  7376,  7473,  7571,  7669,  7767,  7864,
    7962,  8059,  8157,  8254,  8351,  8449,  8546,  8643,  8740,  8836,  8933,  9030,  9127,  9223,  9319,  9416,
    9512,  9608,  9704,  9800,  9896,  9992,  10088, 10183, 10279, 10374, 10469, 10565, 10660, 10755, 10850, 10945,
    11039, 11134, 11228, 11323, 11417, 11511, 11605, 11699, 11793, 11887, 11980, 12074, 12167, 12261, 12354, 12447,
    12540, 12633, 12725, 12818, 12910, 13003, 13095, 13187, 13279, 13371, 13463, 13554, 13646, 13737, 13828, 13919,
    14010, 14101, 14192, 14282, 14373, 14463, 14553, 14643, 14733, 14823, 14912, 15002, 15091, 15180, 15269, 15358,
    15447, 15535, 15624, 15712, 15800, 15888, 15976, 16064, 16151, 16239, 16326, 16413, 16500, 16587, 16673, 16760,
    16846, 16932, 17018, 17104, 17190, 17275, 17361, 17446, 17531, 17616, 17700, 17785, 17869, 17953, 18037, 18121,
    18205, 18288, 18372, 18455, 18538, 18621, 18703, 18786, 18868, 18950, 19032, 19114, 19195, 19277, 19358, 19439,
    19520, 19601, 19681, 19761, 19841, 19921, 20001, 20081, 20160, 20239, 20318, 20397, 20475, 20554, 20632, 20710,
    20788, 20865, 20943, 21020, 21097, 21174, 21251, 21327, 21403, 21479, 21555, 21631, 21706, 21781, 21856, 21931,
    22006, 22080, 22154, 22228, 22302, 22375, 22449, 22522, 22595, 22668, 22740, 22812, 22884, 22956, 23028, 23099,
    23170, 23241, 23312, 23383, 23453, 23523, 23593, 23663, 23732, 23801, 23870, 23939, 24008, 24076, 24144, 24212,
    24279, 24347, 24414, 24481, 24548, 24614, 24680, 24746, 24812, 24878, 24943, 25008, 25073, 25138, 25202, 25266,
    25330, 25394, 25457, 25520, 25583, 25646, 25708, 25771, 25833, 25894, 25956, 26017, 26078, 26139, 26199, 26259,
    26320, 26379, 26439, 26498, 26557, 26616, 26674, 26733, 26791, 26848, 26906, 26963, 27020, 27077, 27133, 27190,
    27246, 27301, 27357, 27412, 27467, 27522, 27576, 27630, 27684, 27738, 27791, 27844, 27897, 27950, 28002, 28054,
    28106, 28158, 28209, 28260, 28311, 28361, 28411, 28461, 28511, 28560, 28610, 28658, 28707, 28755, 28803, 28851,
    28899, 28946, 28993, 29040, 29086, 29132, 29178, 29224, 29269, 29314, 29359, 29404, 29448, 29492, 29535, 29579,
    29622, 29665, 29707, 29750, 29792, 29833, 29875, 29916, 29957, 29997, 30038, 30078, 30118, 30157, 30196, 30235,
    30274, 30312, 30350, 30388, 30425, 30462, 30499, 30536, 30572, 30608, 30644, 30680, 30715, 30750, 30784, 30819,
    30853, 30886, 30920, 30953, 30986, 31018, 31050, 31082, 31114, 31146, 31177, 31207, 31238, 31268, 31298, 31328,
    31357, 31386, 31415, 31443, 31471, 31499, 31527, 31554, 31581, 31608, 31634, 31660, 31686, 31711, 31737, 31761,
    31786, 31810, 31834, 31858, 31881, 31904, 31927, 31950, 31972, 31994, 32015, 32037, 32058, 32078, 32099, 32119,
    32138, 32158, 32177, 32196, 32214, 32233, 32251, 32268, 32286, 32303, 32319, 32336, 32352, 32368, 32383, 32398,
    32413, 32428, 32442, 32456, 32470, 32483, 32496, 32509, 32522, 32534, 32546, 32557, 32568, 32579, 32590, 32600,
    32610, 32620, 32629, 32638, 32647, 32656, 32664, 32672, 32679, 32686, 32693, 32700, 32706, 32712, 32718, 32723,
    32729, 32733, 32738, 32742, 32746, 32749, 32753, 32756, 32758, 32760, 32762, 32764, 32766, 32767, 32767, 32767,
    32767};
// 13-tap hybrid prototypes in Q15.
const int16_t kG8[13] = {244, 744, 1490, 2381, 3239, 3865, 4096, 3865, 3239, 2381, 1490, 744, 244};
const int16_t kG2[13] = {0, 622, 0, -2390, 0, 10026, 16384, 10026, 0, -2390, 0, 622, 0};

int16_t RoundQ15(double v)
{
    long r = std::lround(v * 32768);
    return int16_t(std::clamp(r, -32768L, 32767L));
}

struct PsTables {
    // The six outputs of band 0: its eight modulated filters, outputs 0, 1, 2 + 5, 3 + 4, 6, 7,
    // with the paired filters' taps summed here (the 64-bit sums stay exact, two filters fewer).
    int32_t g8Out[6][13][2];
    // Decorrelator coefficients with the band innermost (the all-band loop reads them as rows):
    // fractional delay exp(-j pi 0.39 f), the links' exp(-j pi q_m f) and all-pass factors a_m.
    struct DecorrelatorRows {
        int16_t frac[2][20];    // re, im
        int16_t link[3][2][20]; // per link: re, im
        int16_t a[3][20];
    };
    DecorrelatorRows hybridRows; // the ten hybrid bands, a_m alike for all
    DecorrelatorRows qmfRows;    // QMF bands 3..22, a_m fading with the band
    PsTables()
    {
        // g8[n] e^(j pi/4 (q + 1/2)(n - 6)), Q15 (re, im); the taps past the centre are the
        // conjugates of those before it, which the analysis relies on.
        int16_t g8Mod[8][13][2];
        for (int q = 0; q < 8; ++q) {
            for (int n = 0; n <= 6; ++n) {
                double a = kPi / 4 * (q + 0.5) * (n - 6);
                g8Mod[q][n][0] = int16_t(std::lround(kG8[n] * std::cos(a)));
                g8Mod[q][n][1] = int16_t(std::lround(kG8[n] * std::sin(a)));
                g8Mod[q][12 - n][0] = g8Mod[q][n][0];
                g8Mod[q][12 - n][1] = int16_t(-g8Mod[q][n][1]);
            }
        }
        const int outFilters[6][2] = {{0, -1}, {1, -1}, {2, 5}, {3, 4}, {6, -1}, {7, -1}};
        for (int o = 0; o < 6; ++o) {
            for (int n = 0; n < 13; ++n) {
                for (int c = 0; c < 2; ++c) {
                    const int second = outFilters[o][1];
                    g8Out[o][n][c] = g8Mod[outFilters[o][0]][n][c] + (second < 0 ? 0 : g8Mod[second][n][c]);
                }
            }
        }
        auto phase = [](double turnsOfPi, int16_t(*rows)[20], int band) {
            rows[0][band] = RoundQ15(std::cos(-kPi * turnsOfPi));
            rows[1][band] = RoundQ15(std::sin(-kPi * turnsOfPi));
        };
        hybridRows = {};
        for (int k = 0; k < kPsHybridBands; ++k) {
            phase(0.39 * kHybridFreq[k], hybridRows.frac, k);
            for (int m = 0; m < 3; ++m) {
                phase(kAllpassQ[m] * kHybridFreq[k], hybridRows.link[m], k);
                hybridRows.a[m][k] = kAllpassA[m];
            }
        }
        for (int i = 0; i < 20; ++i) {
            double f = i + 3 + 0.5;
            phase(0.39 * f, qmfRows.frac, i);
            for (int m = 0; m < 3; ++m) {
                phase(kAllpassQ[m] * f, qmfRows.link[m], i);
                // a_m * 65534 for band 3, falling by 2 * 1638 * a_m per band (Q31), upper half.
                int64_t q31 = int64_t(kAllpassA[m]) * 2 * (32767 - 1638 * i);
                qmfRows.a[m][i] = int16_t(q31 >> 16);
            }
        }
    }
};

const PsTables& Tables()
{
    static const PsTables tables;
    return tables;
}

inline int32_t Clip16(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, -32768, 32767));
}
inline int32_t Sat32(int64_t v)
{
    return SbrSat32(v);
}
// Clip16 on 32-bit values, in a form the vectoriser takes.
inline int32_t Clip16Lanes(int32_t v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}
// The upper 16 bits of a 32-bit sample, rounded.
inline int32_t Round16(int32_t x)
{
    return int32_t(std::min<int64_t>((int64_t(x) + 0x8000) >> 16, 32767));
}
// The same in 32-bit lane arithmetic: adding 0x8000 carries into bit 16 exactly when bit 15 is set.
inline int32_t Round16Lanes(int32_t x)
{
    return std::min((x >> 16) + ((x >> 15) & 1), 32767);
}
// 16 x 16 >> 15.
inline int32_t Mul15(int32_t a, int32_t b)
{
    return (a * b) >> 15;
}

// Right shift by s that rounds half up (left with saturation for s < 0).
inline int32_t ShiftRound(int32_t v, int32_t s)
{
    if (s > 0) {
        return int32_t(((int64_t(v) >> std::min(s - 1, 62)) + 1) >> 1);
    }
    if (s < 0) {
        return Sat32(int64_t(v) << std::min(-s, 32));
    }
    return v;
}

// ShiftRound over a block, the direction chosen once so that the loops vectorise; the right
// shift in 32 bits: (x >> 1) + (x & 1) is (x + 1) >> 1 without the overflow at INT32_MAX.
inline void ShiftRoundBlock(int32_t* v, int32_t n, int32_t s)
{
    if (s > 0) {
        const int32_t by = std::min(s - 1, 31);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t x = v[i] >> by;
            v[i] = (x >> 1) + (x & 1);
        }
    } else if (s < 0) {
        for (int32_t i = 0; i < n; ++i) {
            v[i] = ShiftRound(v[i], s);
        }
    }
}

// Fractional delay and three all-pass links on the 16-bit rings of count bands (at most 20),
// each band's link-2 output scaled by its Q15 gain into 32 bits. A band's rings are frac (the
// 4-word two-slot ring, at the entry written two slots ago) and 24 words of allpass. The ring
// entries are gathered into band-innermost rows first and scattered back after, so that the
// arithmetic runs as one loop over the bands that vectorises.
AACDEC_FORCE_INLINE void DecorrelateBandsBody(const PsTables::DecorrelatorRows& t, int32_t count, int16_t* fracRing,
                                              int16_t* allpass, const int16_t* apPos, const int32_t* in,
                                              const int32_t* stereoBand, const int32_t* gain, int32_t* out)
{
    constexpr int32_t kBands = 20;
    count = std::clamp(count, 0, kBands);
    int16_t frac[2][kBands], link[3][2][kBands], gains[kBands];
    for (int32_t i = 0; i < count; ++i) {
        frac[0][i] = fracRing[4 * i];
        frac[1][i] = fracRing[4 * i + 1];
        for (int32_t m = 0; m < 3; ++m) {
            const int16_t* d = allpass + kPsAllpassBandWords * i + kAllpassOffset[m] + 2 * apPos[m];
            link[m][0][i] = d[0];
            link[m][1][i] = d[1];
        }
        gains[i] = int16_t(gain[stereoBand[i]]);
    }
    int32_t outRe[kBands], outIm[kBands];
    for (int32_t i = 0; i < count; ++i) {
        const int32_t fr = frac[0][i], fi = frac[1][i];
        const int32_t pr = t.frac[0][i], pi = t.frac[1][i];
        int16_t xr = int16_t(Clip16Lanes(Mul15(fr, pr) - Mul15(fi, pi)));
        int16_t xi = int16_t(Clip16Lanes(Mul15(fr, pi) + Mul15(fi, pr)));
        frac[0][i] = int16_t(Round16Lanes(in[2 * i]));
        frac[1][i] = int16_t(Round16Lanes(in[2 * i + 1]));
#pragma GCC unroll 3
        for (int32_t m = 0; m < 3; ++m) {
            const int32_t dr = link[m][0][i], di = link[m][1][i];
            const int32_t qr = t.link[m][0][i], qi = t.link[m][1][i];
            const int32_t a = t.a[m][i];
            const int16_t yr = int16_t(Clip16Lanes(Clip16Lanes(Mul15(dr, qr) - Mul15(di, qi)) - Mul15(a, xr)));
            const int16_t yi = int16_t(Clip16Lanes(Clip16Lanes(Mul15(dr, qi) + Mul15(di, qr)) - Mul15(a, xi)));
            link[m][0][i] = int16_t(Clip16Lanes(xr + Mul15(a, yr)));
            link[m][1][i] = int16_t(Clip16Lanes(xi + Mul15(a, yi)));
            xr = yr;
            xi = yi;
        }
        outRe[i] = xr * gains[i] * 2;
        outIm[i] = xi * gains[i] * 2;
    }
    for (int32_t i = 0; i < count; ++i) {
        fracRing[4 * i] = frac[0][i];
        fracRing[4 * i + 1] = frac[1][i];
        for (int32_t m = 0; m < 3; ++m) {
            int16_t* d = allpass + kPsAllpassBandWords * i + kAllpassOffset[m] + 2 * apPos[m];
            d[0] = link[m][0][i];
            d[1] = link[m][1][i];
        }
        out[2 * i] = outRe[i];
        out[2 * i + 1] = outIm[i];
    }
}

// L = 2 (hs S + hd D) >> 15 with saturation: Q14 coefficients on 32-bit samples.
inline int32_t Mix(int32_t s, int32_t d, int32_t hs, int32_t hd)
{
    return Sat32((2 * (int64_t(hs) * s + int64_t(hd) * d)) >> 15);
}

} // namespace

// ---- Block operations ---------------------------------------------------------------------

int32_t SbrHeadroom32(const int32_t* v, int32_t n)
{
    int32_t bits = 0;
    for (int32_t i = 0; i < n; ++i) {
        bits |= SbrMagnitude(v[i]);
    }
    return std::min(SbrNorm32(bits), 30);
}

int32_t SbrHeadroom16(const int16_t* v, int32_t n)
{
    int32_t bits = 0;
    for (int32_t i = 0; i < n; ++i) {
        bits |= v[i] ^ (v[i] >> 15);
    }
    return bits == 0 ? 15 : std::min(SbrNorm16(bits), 14);
}

void SbrShiftBlock32(int32_t* v, int32_t n, int32_t s)
{
    if (s > 0) {
        const int32_t by = std::min(s, 32);
        for (int32_t i = 0; i < n; ++i) {
            v[i] = Sat32(int64_t(v[i]) << by);
        }
    } else if (s < 0) {
        const int32_t by = std::min(-s, 31);
        for (int32_t i = 0; i < n; ++i) {
            v[i] >>= by;
        }
    }
}

void SbrShiftBlock16(int16_t* v, int32_t n, int32_t s)
{
    if (s > 0) {
        const int32_t by = std::min(s, 16);
        for (int32_t i = 0; i < n; ++i) {
            v[i] = int16_t(Clip16(int64_t(v[i]) << by));
        }
    } else if (s < 0) {
        const int32_t by = std::min(-s, 15);
        for (int32_t i = 0; i < n; ++i) {
            v[i] = int16_t(v[i] >> by);
        }
    }
}

// ---- Hybrid filter bank -------------------------------------------------------------------

void PsHybridAnalysis(const int32_t* slotSamples, int32_t* hybridOut, PsHybridState* state, int32_t shift)
{
    const PsTables& t = Tables();
    const int32_t by = std::clamp(shift, 0, 31);
    for (int32_t band = 0; band < 3; ++band) {
        int32_t(*history)[2] = state->history[band];
        // x[n] = x(t - n): n = 0 is the current sample, the others come from the history.
        int32_t x[13][2];
        x[0][0] = slotSamples[2 * band] >> by;
        x[0][1] = slotSamples[2 * band + 1] >> by;
        for (int32_t n = 1; n < 13; ++n) {
            x[n][0] = history[12 - n][0];
            x[n][1] = history[12 - n][1];
        }
        if (band == 0) {
            // The taps are conjugate-symmetric about the centre (g(12 - n) = conj g(n): a
            // symmetric prototype under a modulation odd about n = 6), so each pair of samples
            // takes one product per component: g x(n) + conj(g) x(12 - n) is g's real part on
            // their sum and its imaginary part on their difference, turned by i.
            int64_t sum[7][2], diff[6][2];
            for (int32_t n = 0; n < 6; ++n) {
                for (int32_t c = 0; c < 2; ++c) {
                    sum[n][c] = int64_t(x[n][c]) + x[12 - n][c];
                    diff[n][c] = int64_t(x[n][c]) - x[12 - n][c];
                }
            }
            sum[6][0] = x[6][0];
            sum[6][1] = x[6][1];
            for (int32_t o = 0; o < 6; ++o) {
                int64_t re = 0, im = 0;
                for (int32_t n = 0; n < 6; ++n) {
                    const int32_t* g = t.g8Out[o][n];
                    re += g[0] * sum[n][0] - g[1] * diff[n][1];
                    im += g[0] * sum[n][1] + g[1] * diff[n][0];
                }
                const int32_t* g = t.g8Out[o][6];
                re += g[0] * sum[6][0] - g[1] * sum[6][1];
                im += g[0] * sum[6][1] + g[1] * sum[6][0];
                hybridOut[2 * o] = Sat32(re >> 15);
                hybridOut[2 * o + 1] = Sat32(im >> 15);
            }
        } else {
            int32_t* out = hybridOut + (band == 1 ? 12 : 16);
            for (int32_t c = 0; c < 2; ++c) {
                // Even taps (n - 6 even) are the centre and zeros; odd taps alternate in sign
                // between the two halves.
                int64_t odd = 0;
                for (int32_t n = 1; n < 13; n += 2) {
                    odd += int64_t(kG2[n]) * x[n][c];
                }
                int64_t centre = int64_t(x[6][c]) << 14;
                out[c] = Sat32((centre + odd) >> 15);
                out[2 + c] = Sat32((centre - odd) >> 15);
            }
        }
        for (int32_t n = 0; n < 11; ++n) {
            history[n][0] = history[n + 1][0];
            history[n][1] = history[n + 1][1];
        }
        history[11][0] = x[0][0];
        history[11][1] = x[0][1];
    }
}

void PsHybridSynthesis(const int32_t* hybrid, int32_t* qmfOut)
{
    for (int32_t c = 0; c < 2; ++c) {
        int64_t band0 = 0;
        for (int32_t k = 0; k < 6; ++k) {
            band0 = Sat32(band0 + hybrid[2 * k + c]);
        }
        qmfOut[c] = int32_t(band0);
        qmfOut[2 + c] = Sat32(int64_t(hybrid[12 + c]) + hybrid[14 + c]);
        qmfOut[4 + c] = Sat32(int64_t(hybrid[16 + c]) + hybrid[18 + c]);
    }
}

// ---- Lifecycle ----------------------------------------------------------------------------

int32_t PsInit(PsState* ps, void* workBuffer, int32_t keep)
{
    void* block = keep ? ps->block : nullptr;
    MMemSet(ps, 0, int32_t(sizeof(PsState)));
    // Start as a plain copy of the mono signal to both sides (IID 0, ICC 1): unit gain.
    for (int32_t g = 0; g < kPsGroups; ++g) {
        ps->h[g][0] = 16384;
        ps->h[g][1] = 16384;
    }
    if (workBuffer == nullptr) {
        // A parsing-only record (probing): no delay lines, nothing allocated.
        ps->block = block;
        return 0;
    }
    if (block == nullptr) {
        block = MMemAlloc(nullptr, kPsBlockBytes);
        if (block == nullptr) {
            return -1;
        }
    }
    ps->block = block;
    uint8_t* base = static_cast<uint8_t*>(workBuffer);
    base += (8 - (reinterpret_cast<uintptr_t>(base) & 7)) & 7;
    ps->outSlot = reinterpret_cast<int32_t*>(base);
    base += 64 * 2 * sizeof(int32_t);
    ps->hybrid = reinterpret_cast<PsHybridState*>(base);
    base += sizeof(PsHybridState);
    ps->delayLines = reinterpret_cast<int16_t*>(base);
    base += kPsDelayWords * sizeof(int16_t);
    ps->fracHybrid = reinterpret_cast<int16_t*>(base);
    base += kPsFracHybridWords * sizeof(int16_t);
    ps->allpassHybrid = reinterpret_cast<int16_t*>(base);
    base += kPsAllpassHybridWords * sizeof(int16_t);
    static_assert(7 + 64 * 2 * 4 + sizeof(PsHybridState) +
                      (kPsDelayWords + kPsFracHybridWords + kPsAllpassHybridWords) * 2 <=
                  kPsWorkBufferBytes);
    static_assert(kPsAllpassQmfWords * 2 <= kPsBlockBytes);
    ps->allpassQmf = static_cast<int16_t*>(block);
    MMemSet(ps->outSlot, 0, int32_t(base - reinterpret_cast<uint8_t*>(ps->outSlot)));
    MMemSet(block, 0, kPsBlockBytes);
    return 0;
}

void PsFree(PsState* ps)
{
    MMemFree(nullptr, ps->block);
    ps->block = nullptr;
    ps->allpassQmf = nullptr;
}

// ---- Per frame ----------------------------------------------------------------------------

void PsRescaleDelays(PsState* ps, SbrScaleInfo* scale)
{
    int32_t b = std::min(
        {SbrHeadroom16(ps->delayLines, kPsDelayWords), SbrHeadroom16(ps->fracHybrid, kPsFracHybridWords),
         SbrHeadroom16(ps->allpassQmf, kPsAllpassQmfWords), SbrHeadroom16(ps->allpassHybrid, kPsAllpassHybridWords),
         SbrHeadroom32(&ps->hybrid->history[0][0][0], 72)});
    int32_t m =
        std::min({int32_t(scale->lowExp), int32_t(scale->prevLowExp), int32_t(scale->highExp), ps->delayExp + b});
    int32_t outExp = m - 1;
    if (outExp != ps->delayExp) {
        const int32_t h = outExp - ps->delayExp;
        SbrShiftBlock16(ps->delayLines, kPsDelayWords, h);
        SbrShiftBlock16(ps->fracHybrid, kPsFracHybridWords, h);
        SbrShiftBlock16(ps->allpassQmf, kPsAllpassQmfWords, h);
        SbrShiftBlock16(ps->allpassHybrid, kPsAllpassHybridWords, h);
        SbrShiftBlock32(&ps->hybrid->history[0][0][0], 72, h);
        // Powers scale with the square of the samples.
        SbrShiftBlock32(&ps->transient[0][0], 3 * kPsStereoBands, 2 * h);
    }
    ps->delayExp = int16_t(outExp);
    scale->outExp = int16_t(outExp);
}

int32_t PsSinCos(int32_t theta)
{
    // theta / (2 pi) in units of 2^-27 of a turn; table steps are 2^-11 of a turn (pi / 1024).
    const int64_t t = (int64_t(theta) * 85445659) >> 15;
    const int64_t magnitude = t < 0 ? -t : t;
    const int32_t c = int32_t(std::min<int64_t>((magnitude + 0x8000) >> 16, 1023));
    const int32_t cosine = c < 512 ? kQuarterSine[512 - c] : -kQuarterSine[c - 512];
    const int64_t s = std::min<int64_t>((t + 0x8000) >> 16, 32767);
    int32_t a = int32_t(s < 0 ? -s : s) % 1024;
    if (a > 512) {
        a = 1024 - a;
    }
    const int32_t sine = t < 0 ? -kQuarterSine[a] : kQuarterSine[a];
    return int32_t(uint32_t(cosine & 0xFFFF) | (uint32_t(sine) << 16));
}

void PsUpdateMixing(PsState* ps, int32_t e, int32_t N)
{
    N = std::clamp(N, 0, 64);
    if (e == 0 && ps->psBands != 0 && N > ps->psBands && ps->delayLines != nullptr) {
        // Bands that were not in use hold stale values: clear their delay lines.
        for (int32_t k = std::max<int32_t>(ps->psBands, 3); k < N; ++k) {
            if (k < 23) {
                int16_t* frac = ps->delayLines + kPsFracQmfOffset + 4 * (k - 3);
                std::fill(frac, frac + 4, int16_t(0));
                int16_t* ap = ps->allpassQmf + kPsAllpassBandWords * (k - 3);
                std::fill(ap, ap + kPsAllpassBandWords, int16_t(0));
            } else if (k < 35) {
                int16_t* ring = ps->delayLines + kPsLongDelayOffset + 2 * kPsLongDelaySlots * (k - 23);
                std::fill(ring, ring + 2 * kPsLongDelaySlots, int16_t(0));
            } else {
                int16_t* d = ps->delayLines + kPsShortDelayOffset + 2 * (k - 35);
                d[0] = d[1] = 0;
            }
        }
    }
    ps->psBands = int16_t(N);
    if (e < 0 || e > 5) {
        return;
    }
    const int32_t length = std::clamp(ps->border[e + 1] - ps->border[e], 0, 47);
    const int32_t reciprocal = kSbrRecipSmall[length];
    for (int32_t g = 0; g < kPsGroups; ++g) {
        const int32_t b = kGroupStereoBand[g];
        int32_t i = ps->envIid[e][b];
        const int32_t c = ps->envIcc[e][b] & 7;
        int32_t c1, c2;
        if (ps->iidFine) {
            i = std::clamp(i, -15, 15);
            c1 = kIidScaleFine[15 + i];
            c2 = kIidScaleFine[15 - i];
        } else {
            i = std::clamp(i, -7, 7);
            c1 = kIidScaleCoarse[7 + i];
            c2 = kIidScaleCoarse[7 - i];
        }
        // beta = alpha (c1 - c2) / sqrt(2), and alpha, both in Q29.
        const int32_t alpha = kIccAngle[c];
        const int32_t beta = int32_t((int64_t(alpha * (c1 - c2) * 2) * 23170) >> 15);
        const int32_t alpha29 = alpha << 15;
        auto toQ13 = [](int32_t x) { return int32_t(std::min<int64_t>((int64_t(x) + 0x8000) >> 16, 32767)); };
        const int32_t sum = PsSinCos(toQ13(Sat32(int64_t(beta) + alpha29)));
        const int32_t diff = PsSinCos(toQ13(Sat32(int64_t(beta) - alpha29)));
        const int32_t cosSum = int16_t(sum & 0xFFFF), sinSum = sum >> 16;
        const int32_t cosDiff = int16_t(diff & 0xFFFF), sinDiff = diff >> 16;
        const int32_t target[4] = {(c2 * cosSum) >> 15, (c1 * cosDiff) >> 15, (c2 * sinSum) >> 15,
                                   (c1 * sinDiff) >> 15};
        for (int32_t j = 0; j < 4; ++j) {
            const int32_t delta = Clip16(target[j] - ps->h[g][j]);
            ps->hStep[g][j] = int16_t((delta * reciprocal) >> 15);
        }
    }
}

// ---- Per slot -----------------------------------------------------------------------------

namespace {

// Energy in 32-bit lane arithmetic: the squares of two values of at most 2^15 in magnitude sum
// to at most 2^31, which fits unsigned, and the doubling saturates from 2^30 on.
inline int32_t EnergyLanes(int32_t re, int32_t im)
{
    const int32_t r = Round16Lanes(re), i = Round16Lanes(im);
    const uint32_t sum = uint32_t(r * r) + uint32_t(i * i);
    return sum >= (1u << 30) ? INT32_MAX : int32_t(sum * 2);
}

AACDEC_FORCE_INLINE void TransientEnergiesBody(const int32_t* hybrid, const int32_t* slot, int32_t N, int32_t* powers)
{
    N = std::clamp(N, 0, 64);
    for (int32_t b = 0; b < kPsStereoBands; ++b) {
        powers[b] = 0;
    }
    for (int32_t k = 0; k < kPsHybridBands; ++k) {
        int32_t& p = powers[kHybridStereoBand[k]];
        p = SbrAdd32(p, EnergyLanes(hybrid[2 * k], hybrid[2 * k + 1]));
    }
    int32_t energy[64];
    for (int32_t k = 3; k < N; ++k) {
        energy[k] = EnergyLanes(slot[2 * k], slot[2 * k + 1]);
    }
    for (int32_t k = 3; k < std::min(N, 9); ++k) {
        powers[8 + k - 3] = energy[k];
    }
    for (int32_t g = 0; g < 6; ++g) {
        int32_t sum = 0;
        const int32_t end = std::min(kPowerGroupBorders[g + 1], N);
        for (int32_t k = kPowerGroupBorders[g]; k < end; ++k) {
            sum = SbrAdd32(sum, energy[k] >> kPowerPreShift[g]);
        }
        powers[14 + g] = sum;
    }
}

} // namespace

void PsTransientEnergies(const int32_t* hybrid, const int32_t* slot, int32_t N, int32_t* powers)
{
    TransientEnergiesBody(hybrid, slot, N, powers);
}

namespace {

// PsProcessSlot, built for the baseline and the wide instruction sets.
AACDEC_FORCE_INLINE void ProcessSlotBody(PsState* ps, int32_t* slot, const int32_t* ahead, int32_t* outSlot,
                                         const SbrScaleInfo* scale, int32_t j, int32_t kx)
{
    const PsTables& t = Tables();
    const int32_t n = std::clamp<int32_t>(ps->psBands, 0, 64);
    const int32_t low = std::clamp(kx, 0, n);
    const int32_t highShift = scale->highExp - scale->outExp;

    // The hybrid filter's output lags its input by six slots (its centre tap), so it is fed
    // six slots ahead to come out in step with the bands that bypass it. The slot ahead is a
    // current-frame slot: its low band is at lowExp. Read it before `slot` changes, as the two
    // may be one.
    int32_t hybridIn[2 * 3];
    for (int32_t b = 0; b < 3; ++b) {
        hybridIn[2 * b] = ahead[2 * b];
        hybridIn[2 * b + 1] = ahead[2 * b + 1];
        ShiftRoundBlock(hybridIn + 2 * b, 2, b < low ? scale->lowExp - scale->outExp : highShift);
    }

    // 1. Every band to the common exponent.
    const int32_t lowShift = (j < 6 ? scale->prevLowExp : scale->lowExp) - scale->outExp;
    ShiftRoundBlock(slot, 2 * low, lowShift);
    ShiftRoundBlock(slot + 2 * low, 2 * (n - low), highShift);

    // 2. Hybrid analysis.
    int32_t hybrid[2 * kPsHybridBands];
    PsHybridAnalysis(hybridIn, hybrid, ps->hybrid, 0);

    // 3, 4. Powers and transient gains.
    int32_t powers[kPsStereoBands];
    TransientEnergiesBody(hybrid, slot, n, powers);
    int32_t gain[kPsStereoBands];
    int32_t* peak = ps->transient[0];
    int32_t* peakDiff = ps->transient[1];
    int32_t* nrg = ps->transient[2];
    for (int32_t b = 0; b < kPsStereoBands; ++b) {
        const int32_t p = powers[b];
        peak[b] = std::max(int32_t((int64_t(peak[b]) * 25098) >> 15), p);
        peakDiff[b] = Sat32(((int64_t(peakDiff[b]) * 0x6000) >> 15) + ((int64_t(peak[b]) - p) >> 2));
        nrg[b] = Sat32(((int64_t(nrg[b]) * 0x6000) >> 15) + (p >> 2));
        const int32_t limit = Sat32(int64_t(peakDiff[b]) + (peakDiff[b] >> 1));
        gain[b] = nrg[b] < limit ? SbrDivQ15(nrg[b], limit) : 32767;
    }

    // 5. Fractional delay and all-pass links.
    int32_t decorHybrid[2 * kPsHybridBands];
    const int32_t frac = 2 * ps->fracPos; // ring entry written two slots ago
    DecorrelateBandsBody(t.hybridRows, kPsHybridBands, ps->fracHybrid + frac, ps->allpassHybrid, ps->apPos, hybrid,
                         kHybridStereoBand, gain, decorHybrid);
    int32_t decor[2 * 64];
    DecorrelateBandsBody(t.qmfRows, std::min(n, 23) - 3, ps->delayLines + kPsFracQmfOffset + frac, ps->allpassQmf,
                         ps->apPos, slot + 2 * 3, kAllpassStereoBand, gain, decor + 2 * 3);

    // 6. Plain delays: 14 slots for bands 23..34, one slot from 35.
    for (int32_t k = 23; k < std::min(n, 35); ++k) {
        int16_t* d = ps->delayLines + kPsLongDelayOffset + 2 * (kPsLongDelaySlots * (k - 23) + ps->longPos);
        decor[2 * k] = d[0] * gain[18] * 2;
        decor[2 * k + 1] = d[1] * gain[18] * 2;
        d[0] = int16_t(Round16(slot[2 * k]));
        d[1] = int16_t(Round16(slot[2 * k + 1]));
    }
    for (int32_t k = 35; k < n; ++k) {
        int16_t* d = ps->delayLines + kPsShortDelayOffset + 2 * (k - 35);
        decor[2 * k] = d[0] * gain[19] * 2;
        decor[2 * k + 1] = d[1] * gain[19] * 2;
        d[0] = int16_t(Round16(slot[2 * k]));
        d[1] = int16_t(Round16(slot[2 * k + 1]));
    }

    // 7. Ring positions.
    ps->longPos = int16_t(ps->longPos + 1 == kPsLongDelaySlots ? 0 : ps->longPos + 1);
    ps->fracPos ^= 1;
    for (int32_t m = 0; m < 3; ++m) {
        ps->apPos[m] = int16_t(ps->apPos[m] + 1 == kAllpassLength[m] ? 0 : ps->apPos[m] + 1);
    }

    // 8. Mixing.
    for (int32_t g = 0; g < kPsGroups; ++g) {
        for (int32_t c = 0; c < 4; ++c) {
            ps->h[g][c] = int16_t(Clip16(int32_t(ps->h[g][c]) + ps->hStep[g][c]));
        }
    }
    int32_t hybridLeft[2 * kPsHybridBands], hybridRight[2 * kPsHybridBands];
    for (int32_t k = 0; k < kPsHybridBands; ++k) {
        const int16_t* h = ps->h[k];
        for (int32_t c = 2 * k; c < 2 * k + 2; ++c) {
            hybridLeft[c] = Mix(hybrid[c], decorHybrid[c], h[0], h[2]);
            hybridRight[c] = Mix(hybrid[c], decorHybrid[c], h[1], h[3]);
        }
    }
    // The QMF groups' coefficients spread over their values first, so that the mixing is one
    // loop over the values.
    int32_t mixWords[4][2 * 64];
    for (int32_t g = kPsHybridBands; g < kPsGroups; ++g) {
        const int16_t* h = ps->h[g];
        const int32_t end = std::min(kQmfGroupBorders[g - 9], n);
        for (int32_t c = 2 * kQmfGroupBorders[g - 10]; c < 2 * end; ++c) {
            mixWords[0][c] = h[0];
            mixWords[1][c] = h[1];
            mixWords[2][c] = h[2];
            mixWords[3][c] = h[3];
        }
    }
    for (int32_t c = 2 * 3; c < 2 * n; ++c) {
        const int32_t s = slot[c];
        outSlot[c] = Mix(s, decor[c], mixWords[0][c], mixWords[2][c]);
        slot[c] = Mix(s, decor[c], mixWords[1][c], mixWords[3][c]);
    }
    for (int32_t c = 2 * std::max(n, 3); c < 128; ++c) {
        outSlot[c] = 0;
        slot[c] = 0;
    }

    // 9. Hybrid synthesis of both sides.
    PsHybridSynthesis(hybridLeft, outSlot);
    PsHybridSynthesis(hybridRight, slot);
}

AACDEC_WIDE_TARGET void ProcessSlotWide(PsState* ps, int32_t* slot, const int32_t* ahead, int32_t* outSlot,
                                        const SbrScaleInfo* scale, int32_t j, int32_t kx)
{
    ProcessSlotBody(ps, slot, ahead, outSlot, scale, j, kx);
}

void ProcessSlotBase(PsState* ps, int32_t* slot, const int32_t* ahead, int32_t* outSlot, const SbrScaleInfo* scale,
                     int32_t j, int32_t kx)
{
    ProcessSlotBody(ps, slot, ahead, outSlot, scale, j, kx);
}

} // namespace

void PsProcessSlot(PsState* ps, int32_t* slot, const int32_t* ahead, int32_t* outSlot, const SbrScaleInfo* scale,
                   int32_t j, int32_t kx)
{
    (AACDecWideKernels() ? ProcessSlotWide : ProcessSlotBase)(ps, slot, ahead, outSlot, scale, j, kx);
}

} // namespace aacdec
