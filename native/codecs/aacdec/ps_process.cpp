// Parametric stereo processing, one QMF slot at a time: hybrid analysis of the three lowest
// QMF bands, transient-aware decorrelation (fractional delay and three all-pass links, or
// plain delays higher up), mixing with coefficients that glide across each envelope, and
// hybrid synthesis.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "native/codecs/aacdec/ps_internal.h"
#include "native/codecs/aacdec/sbr_internal.h"

namespace aacdec {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Stereo band of each hybrid band, and of each group (hybrid bands, then QMF groups).
const int32_t kHybridStereoBand[10] = {0, 1, 2, 3, 1, 0, 5, 4, 6, 7};
const int32_t kGroupStereoBand[kPsGroups] = {0, 1, 2, 3, 1, 0, 5, 4, 6, 7, 8,
                                             9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
// QMF band borders of groups 10..21.
const int32_t kQmfGroupBorders[13] = {3, 4, 5, 6, 7, 8, 9, 11, 14, 18, 23, 35, 64};
const float kHybridFreq[10] = {1.0f / 8, 3.0f / 8, 5.0f / 8, 7.0f / 8, -3.0f / 8,
                               -1.0f / 8, 7.0f / 4, 5.0f / 4, 9.0f / 4, 11.0f / 4};
const float kAllpassQ[3] = {0.43f, 0.75f, 0.347f};
const float kAllpassA[3] = {0.65143905753106f, 0.56471812200776f, 0.48954165955695f};
const int32_t kAllpassDelay[3] = {3, 4, 5};
// Mixing in Q14: IID scale factors sqrt(2) / sqrt(1 + 10^(IID / 10)) in ascending IID order,
// and the ICC angles arccos(rho) / 2.
const int16_t kIidScaleCoarse[15] = {23134, 22989, 22723, 22092, 21156, 19596, 18143, 16384,
                                     14412, 12364, 9450,  6986,  4534,  2894,  1301};
const int16_t kIidScaleFine[31] = {23170, 23170, 23169, 23167, 23159, 23134, 23098, 23026,
                                   22885, 22611, 22092, 21527, 20714, 19596, 18143, 16384,
                                   14412, 12364, 10382, 8570,  6986,  5062,  3627,  2584,
                                   1835,  1301,  732,   412,   232,   130,   73};
const int16_t kIccAngle[8] = {0, 2923, 4680, 7587, 9784, 12868, 18027, 25736};
// round(32768 sin(pi i / 1024)), capped at 32767: a quarter wave in 512 steps.
const int16_t kQuarterSine[513] = {
0, 101, 201, 302, 402, 503, 603, 704, 804, 905, 1005, 1106, 1206, 1307, 1407, 1507,
1608, 1708, 1809, 1909, 2009, 2110, 2210, 2310, 2411, 2511, 2611, 2711, 2811, 2912, 3012, 3112,
3212, 3312, 3412, 3512, 3612, 3712, 3812, 3911, 4011, 4111, 4211, 4310, 4410, 4510, 4609, 4709,
4808, 4907, 5007, 5106, 5205, 5305, 5404, 5503, 5602, 5701, 5800, 5899, 5998, 6097, 6195, 6294,
6393, 6491, 6590, 6688, 6787, 6885, 6983, 7081, 7180, 7278, 7376, 7473, 7571, 7669, 7767, 7864,
7962, 8059, 8157, 8254, 8351, 8449, 8546, 8643, 8740, 8836, 8933, 9030, 9127, 9223, 9319, 9416,
9512, 9608, 9704, 9800, 9896, 9992, 10088, 10183, 10279, 10374, 10469, 10565, 10660, 10755, 10850, 10945,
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

// 13-tap prototypes of the hybrid filters.
const double kG8[13] = {0.00746082949812, 0.02270420949825, 0.04546865930473, 0.07266113929591,
                        0.09885108575264, 0.11793710567217, 0.125,            0.11793710567217,
                        0.09885108575264, 0.07266113929591, 0.04546865930473, 0.02270420949825,
                        0.00746082949812};
const double kG2[13] = {0, 0.01899487526049, 0, -0.07293139167538, 0, 0.30596630545168, 0.5,
                        0.30596630545168, 0, -0.07293139167538, 0, 0.01899487526049, 0};

int16_t Q15(double v) {
    long r = std::lround(v * 32768);
    return int16_t(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

struct PsTables {
    int16_t g8Mod[8][13][2];  // g8[n] exp(j pi/4 (q + 1/2)(n - 6))
    int16_t g2[13];
    int16_t fracHybrid[10][2], fracQmf[20][2];   // exp(-j pi 0.39 f)
    int16_t apHybrid[10][3][2], apQmf[20][3][2];  // exp(-j pi q_m f), [band][link]
    int16_t aHybrid[3], aQmf[20][3];             // all-pass coefficients, decaying with the band
    PsTables() {
        for (int q = 0; q < 8; ++q) {
            for (int n = 0; n < 13; ++n) {
                double a = kPi / 4 * (q + 0.5) * (n - 6);
                g8Mod[q][n][0] = Q15(kG8[n] * std::cos(a));
                g8Mod[q][n][1] = Q15(kG8[n] * std::sin(a));
            }
        }
        for (int n = 0; n < 13; ++n) {
            g2[n] = Q15(kG2[n]);
        }
        for (int k = 0; k < 10; ++k) {
            double f = kHybridFreq[k];
            fracHybrid[k][0] = Q15(std::cos(-kPi * 0.39 * f));
            fracHybrid[k][1] = Q15(std::sin(-kPi * 0.39 * f));
            for (int m = 0; m < 3; ++m) {
                apHybrid[k][m][0] = Q15(std::cos(-kPi * kAllpassQ[m] * f));
                apHybrid[k][m][1] = Q15(std::sin(-kPi * kAllpassQ[m] * f));
            }
        }
        for (int m = 0; m < 3; ++m) {
            aHybrid[m] = Q15(kAllpassA[m]);
        }
        for (int k = 0; k < 20; ++k) {
            double f = k + 3 + 0.5;
            fracQmf[k][0] = Q15(std::cos(-kPi * 0.39 * f));
            fracQmf[k][1] = Q15(std::sin(-kPi * 0.39 * f));
            for (int m = 0; m < 3; ++m) {
                apQmf[k][m][0] = Q15(std::cos(-kPi * kAllpassQ[m] * f));
                apQmf[k][m][1] = Q15(std::sin(-kPi * kAllpassQ[m] * f));
                double decay = 1.0 - 0.05 * k;
                aQmf[k][m] = Q15(kAllpassA[m] * (decay > 0 ? decay : 0.0));
            }
        }
    }
};

const PsTables& Tables() {
    static const PsTables tables;
    return tables;
}

// 16-bit complex times Q15 complex, clipped to 16 bits.
inline void CMul16(const int16_t* a, const int16_t* b, int32_t* out) {
    int32_t re = (int32_t(a[0]) * b[0] - int32_t(a[1]) * b[1]) >> 15;
    int32_t im = (int32_t(a[0]) * b[1] + int32_t(a[1]) * b[0]) >> 15;
    out[0] = re > 32767 ? 32767 : re < -32768 ? -32768 : re;
    out[1] = im > 32767 ? 32767 : im < -32768 ? -32768 : im;
}
inline int32_t Sat32(int64_t v) { return SbrSat32(v); }
inline int32_t SatQ15(int64_t v) { return SbrSat32(v >> 15); }
// The upper 16 bits of a 32-bit sample, rounded.
inline int16_t Round16(int32_t x) {
    int32_t r = int32_t((int64_t(x) + 0x8000) >> 16);
    return int16_t(r > 32767 ? 32767 : r);
}

// Stereo band of each QMF band from 3 up (entries below 3 are unused).
struct QmfBandMap {
    int8_t band[64];
    QmfBandMap() {
        for (int32_t k = 0; k < 64; ++k) {
            int32_t g = 0;
            while (g < 11 && k >= kQmfGroupBorders[g + 1]) {
                ++g;
            }
            band[k] = int8_t(8 + g);
        }
    }
};
const QmfBandMap kQmfBandMap;
const int8_t* const kQmfStereoBand = kQmfBandMap.band;

inline int16_t Clip16(int64_t v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// cos and sin in Q15 of an angle in Q13 radians, from the quarter-wave table.
void PsSinCos(int32_t theta, int32_t* cosine, int32_t* sine) {
    // theta / (2 pi) in units of 2^-27 of a turn
    int64_t t = (int64_t(theta) * 85445659) >> 15;
    int64_t magnitude = t < 0 ? -t : t;
    int32_t c = int32_t(std::min<int64_t>((magnitude + 0x8000) >> 16, 1023));
    *cosine = c < 512 ? kQuarterSine[512 - c] : -kQuarterSine[c - 512];
    int64_t si = std::min<int64_t>((t + 0x8000) >> 16, 32767);
    int32_t a = int32_t(si < 0 ? -si : si) % 1024;
    if (a > 512) {
        a = 1024 - a;
    }
    *sine = si < 0 ? -kQuarterSine[a] : kQuarterSine[a];
}

}  // namespace

void PsInit(PsState* ps) {
    std::memset(ps, 0, sizeof(PsState));
    // Start as a plain copy of the mono signal to both sides (IID 0, ICC 1): unit gain.
    for (int32_t g = 0; g < kPsGroups; ++g) {
        ps->h[g][0] = 16384;
        ps->h[g][1] = 16384;
    }
    ps->bands = 64;
}

void PsHybridAnalysis(int32_t (*history)[12][2], const int32_t (*qmf)[2], int32_t (*hybrid)[2]) {
    const PsTables& t = Tables();
    for (int32_t band = 0; band < 3; ++band) {
        // x(t - n) for n = 0..12: n = 0 is the current sample, n >= 1 from the history.
        int32_t x[13][2];
        x[0][0] = qmf[band][0];
        x[0][1] = qmf[band][1];
        for (int32_t n = 1; n < 13; ++n) {
            x[n][0] = history[band][12 - n][0];
            x[n][1] = history[band][12 - n][1];
        }
        if (band == 0) {
            int64_t y[8][2];
            for (int32_t q = 0; q < 8; ++q) {
                int64_t re = 0, im = 0;
                for (int32_t n = 0; n < 13; ++n) {
                    const int16_t* g = t.g8Mod[q][n];
                    re += int64_t(g[0]) * x[n][0] - int64_t(g[1]) * x[n][1];
                    im += int64_t(g[0]) * x[n][1] + int64_t(g[1]) * x[n][0];
                }
                y[q][0] = re;
                y[q][1] = im;
            }
            const int32_t order[6][2] = {{0, -1}, {1, -1}, {2, 5}, {3, 4}, {6, -1}, {7, -1}};
            for (int32_t o = 0; o < 6; ++o) {
                for (int32_t c = 0; c < 2; ++c) {
                    int64_t v = y[order[o][0]][c];
                    if (order[o][1] >= 0) {
                        v += y[order[o][1]][c];
                    }
                    hybrid[o][c] = SatQ15(v);
                }
            }
        } else {
            int64_t lo[2] = {0, 0}, hi[2] = {0, 0};
            for (int32_t n = 0; n < 13; ++n) {
                int64_t g = t.g2[n];
                int64_t sign = ((n - 6) & 1) ? -1 : 1;
                for (int32_t c = 0; c < 2; ++c) {
                    lo[c] += g * x[n][c];
                    hi[c] += sign * g * x[n][c];
                }
            }
            int32_t o = band == 1 ? 6 : 8;
            for (int32_t c = 0; c < 2; ++c) {
                hybrid[o][c] = SatQ15(lo[c]);
                hybrid[o + 1][c] = SatQ15(hi[c]);
            }
        }
        std::memmove(history[band][0], history[band][1], 11 * 2 * sizeof(int32_t));
        history[band][11][0] = qmf[band][0];
        history[band][11][1] = qmf[band][1];
    }
}

void PsHybridSynthesis(const int32_t (*hybrid)[2], int32_t (*qmf)[2]) {
    for (int32_t c = 0; c < 2; ++c) {
        int64_t band0 = 0;
        for (int32_t k = 0; k < 6; ++k) {
            band0 += hybrid[k][c];
        }
        qmf[0][c] = Sat32(band0);
        qmf[1][c] = Sat32(int64_t(hybrid[6][c]) + hybrid[7][c]);
        qmf[2][c] = Sat32(int64_t(hybrid[8][c]) + hybrid[9][c]);
    }
}

void PsRescale(PsState* ps, int32_t bits, int32_t scale) {
    // The frame's largest sample lands just below 2^29 unless the delay lines, still holding
    // louder earlier frames, would overflow their 16 bits first.
    int32_t bits16 = 0;
    auto orBlock16 = [&](const int16_t* v, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            bits16 |= (v[i] - (v[i] < 0)) ^ (v[i] >> 15);
        }
    };
    orBlock16(&ps->fracRingHybrid[0][0][0], sizeof(ps->fracRingHybrid) / 2);
    orBlock16(&ps->fracRingQmf[0][0][0], sizeof(ps->fracRingQmf) / 2);
    orBlock16(&ps->apHybrid[0][0][0][0], sizeof(ps->apHybrid) / 2);
    orBlock16(&ps->apQmf[0][0][0][0], sizeof(ps->apQmf) / 2);
    orBlock16(&ps->longDelay[0][0][0], sizeof(ps->longDelay) / 2);
    orBlock16(&ps->shortDelay[0][0], sizeof(ps->shortDelay) / 2);
    int32_t bits32 = 0;
    for (const auto& band : ps->hybridHistory) {
        for (const auto& v : band) {
            bits32 |= SbrMagnitude(v[0]) | SbrMagnitude(v[1]);
        }
    }
    int32_t room = std::min(SbrNorm16(bits16), SbrNorm32(bits32)) - 1;
    // bits < 2^(31 - n): n - 2 more fraction bits put the frame's peak below 2^29.
    int32_t target = std::clamp(scale + SbrNorm32(bits) - 2, -60, 60);
    int32_t next = std::min(target, ps->scale + std::max(room, 0));
    int32_t h = next - ps->scale;
    if (h == 0) {
        return;
    }
    auto shift16 = [h](int16_t* v, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            v[i] = h > 0 ? Clip16(int64_t(v[i]) << std::min(h, 16)) : int16_t(v[i] >> std::min(-h, 15));
        }
    };
    shift16(&ps->fracRingHybrid[0][0][0], sizeof(ps->fracRingHybrid) / 2);
    shift16(&ps->fracRingQmf[0][0][0], sizeof(ps->fracRingQmf) / 2);
    shift16(&ps->apHybrid[0][0][0][0], sizeof(ps->apHybrid) / 2);
    shift16(&ps->apQmf[0][0][0][0], sizeof(ps->apQmf) / 2);
    shift16(&ps->longDelay[0][0][0], sizeof(ps->longDelay) / 2);
    shift16(&ps->shortDelay[0][0], sizeof(ps->shortDelay) / 2);
    auto shift32 = [](int32_t* v, size_t n, int32_t by) {
        for (size_t i = 0; i < n; ++i) {
            v[i] = by > 0 ? Sat32(int64_t(v[i]) << std::min(by, 32)) : v[i] >> std::min(-by, 31);
        }
    };
    shift32(&ps->hybridHistory[0][0][0], sizeof(ps->hybridHistory) / 4, h);
    shift32(ps->peak, kPsStereoBands, 2 * h);
    shift32(ps->peakDiff, kPsStereoBands, 2 * h);
    shift32(ps->power, kPsStereoBands, 2 * h);
    ps->scale = next;
}

void PsUpdateMixing(PsState* ps, int32_t e, int32_t bands) {
    if (e == 0 && ps->bands != 0 && bands > ps->bands) {
        // Delay lines of bands that were not in use hold stale values: clear them.
        for (int32_t k = ps->bands; k < 64; ++k) {
            if (k >= 3 && k < 23) {
                std::memset(ps->apQmf[k - 3], 0, sizeof(ps->apQmf[0]));
                std::memset(ps->fracRingQmf[k - 3], 0, sizeof(ps->fracRingQmf[0]));
            } else if (k >= 23 && k < 35) {
                for (int32_t s = 0; s < 14; ++s) {
                    ps->longDelay[s][k - 23][0] = ps->longDelay[s][k - 23][1] = 0;
                }
            } else if (k >= 35) {
                ps->shortDelay[k - 35][0] = ps->shortDelay[k - 35][1] = 0;
            }
        }
    }
    ps->bands = bands;
    int32_t length = ps->border[e + 1] - ps->border[e];
    length = std::clamp(length, 1, 63);
    // 1 / length in Q15; 1.0 is 32767.
    const int32_t reciprocal = length == 1 ? 32767 : (32768 + length / 2) / length;
    for (int32_t g = 0; g < kPsGroups; ++g) {
        int32_t b = kGroupStereoBand[g];
        int32_t i = ps->envIid[e][b];
        int32_t c = ps->envIcc[e][b] & 7;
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
        // alpha and beta = alpha (c1 - c2) / sqrt(2) in Q29
        int64_t alpha = int64_t(kIccAngle[c]) << 15;
        int64_t beta = ((int64_t(kIccAngle[c]) * (c1 - c2) * 2) * 23170) >> 15;
        auto toQ13 = [](int64_t x) {
            x = std::clamp<int64_t>(x, INT32_MIN, INT32_MAX);
            return int32_t(std::min<int64_t>((x + 0x8000) >> 16, 32767));
        };
        int32_t cosSum, sinSum, cosDiff, sinDiff;
        PsSinCos(toQ13(beta + alpha), &cosSum, &sinSum);
        PsSinCos(toQ13(beta - alpha), &cosDiff, &sinDiff);
        const int32_t target[4] = {(c2 * cosSum) >> 15, (c1 * cosDiff) >> 15, (c2 * sinSum) >> 15,
                                   (c1 * sinDiff) >> 15};
        for (int32_t j = 0; j < 4; ++j) {
            int32_t diff = Clip16(target[j] - ps->h[g][j]);
            ps->hStep[g][j] = int16_t((diff * reciprocal) >> 15);
        }
    }
}

void PsProcessSlot(PsState* ps, int32_t (*slot)[2], int32_t (*left)[2], int32_t slotScale) {
    const PsTables& t = Tables();
    const int32_t n = ps->bands;
    const int32_t up = ps->scale - slotScale;
    for (int32_t k = 0; k < 64; ++k) {
        for (int32_t c = 0; c < 2; ++c) {
            int32_t v = slot[k][c];
            slot[k][c] = up >= 0 ? SbrSat32(int64_t(v) << std::min(up, 32)) : v >> std::min(-up, 31);
        }
    }
    int32_t hybrid[10][2];
    PsHybridAnalysis(ps->hybridHistory, slot, hybrid);

    // Powers per stereo band from the samples' upper 16 bits; the wide upper stereo bands are
    // pre-shifted so that their sums stay in range (the gains are ratios: shifts cancel).
    int64_t power64[kPsStereoBands] = {};
    auto energy = [](const int32_t* x) {
        int64_t re = Round16(x[0]), im = Round16(x[1]);
        return re * re + im * im;
    };
    for (int32_t k = 0; k < 10; ++k) {
        power64[kHybridStereoBand[k]] += energy(hybrid[k]);
    }
    static const int32_t kPreShift[6] = {0, 1, 1, 2, 3, 4};
    for (int32_t k = 3; k < n; ++k) {
        int32_t b = kQmfStereoBand[k];
        power64[b] += energy(slot[k]) >> (b >= 14 ? kPreShift[b - 14] : 0);
    }
    int32_t gain[kPsStereoBands];
    for (int32_t b = 0; b < kPsStereoBands; ++b) {
        int32_t p = Sat32(power64[b]);
        ps->peak[b] = std::max(int32_t((int64_t(ps->peak[b]) * 25098) >> 15), p);
        ps->peakDiff[b] = Sat32(((int64_t(ps->peakDiff[b]) * 0x6000) >> 15) + ((int64_t(ps->peak[b]) - p) >> 2));
        ps->power[b] = Sat32(((int64_t(ps->power[b]) * 0x6000) >> 15) + (p >> 2));
        int32_t limit = Sat32(int64_t(ps->peakDiff[b]) + (ps->peakDiff[b] >> 1));
        gain[b] = ps->power[b] < limit ? SbrDivQ15(ps->power[b], limit) : 32767;
    }

    // Decorrelation on 16-bit delay lines.
    int32_t decorHybrid[10][2];
    int32_t decor[64][2];
    std::memset(decor, 0, sizeof(decor));
    int32_t older = ps->fracPos;  // the ring slot written two slots ago
    auto allpass = [&](const int32_t* in, int32_t* out, int16_t (*fracRing)[2], const int16_t* frac,
                       int16_t (*ring)[5][2], const int16_t (*q)[2], const int16_t* a, int32_t g) {
        // fracRing: the inputs of the last two slots; ring[m]: the delay line of link m.
        int32_t x[2];
        CMul16(fracRing[older], frac, x);
        fracRing[older][0] = Round16(in[0]);
        fracRing[older][1] = Round16(in[1]);
        for (int32_t m = 0; m < 3; ++m) {
            int16_t* delayed = ring[m][ps->apPos[m]];
            int32_t y[2];
            CMul16(delayed, q[m], y);
            for (int32_t c = 0; c < 2; ++c) {
                y[c] = Clip16(y[c] - ((a[m] * x[c]) >> 15));
                delayed[c] = Clip16(x[c] + ((a[m] * y[c]) >> 15));
                x[c] = y[c];
            }
        }
        out[0] = x[0] * g * 2;
        out[1] = x[1] * g * 2;
    };
    for (int32_t k = 0; k < 10; ++k) {
        allpass(hybrid[k], decorHybrid[k], ps->fracRingHybrid[k], t.fracHybrid[k], ps->apHybrid[k],
                t.apHybrid[k], t.aHybrid, gain[kHybridStereoBand[k]]);
    }
    int32_t top = n < 23 ? n : 23;
    for (int32_t k = 3; k < top; ++k) {
        int32_t i = k - 3;
        allpass(slot[k], decor[k], ps->fracRingQmf[i], t.fracQmf[i], ps->apQmf[i], t.apQmf[i],
                t.aQmf[i], gain[kQmfStereoBand[k]]);
    }
    for (int32_t k = 23; k < n && k < 35; ++k) {
        int16_t* d = ps->longDelay[ps->longPos][k - 23];
        decor[k][0] = d[0] * gain[18] * 2;
        decor[k][1] = d[1] * gain[18] * 2;
        d[0] = Round16(slot[k][0]);
        d[1] = Round16(slot[k][1]);
    }
    for (int32_t k = 35; k < n; ++k) {
        int16_t* d = ps->shortDelay[k - 35];
        decor[k][0] = d[0] * gain[19] * 2;
        decor[k][1] = d[1] * gain[19] * 2;
        d[0] = Round16(slot[k][0]);
        d[1] = Round16(slot[k][1]);
    }
    ps->longPos = (ps->longPos + 1) % 14;
    ps->fracPos ^= 1;
    for (int32_t m = 0; m < 3; ++m) {
        ps->apPos[m] = (ps->apPos[m] + 1) % kAllpassDelay[m];
    }

    // Mixing: 32 x 16 products with the Q14 coefficients.
    for (int32_t g = 0; g < kPsGroups; ++g) {
        for (int32_t j = 0; j < 4; ++j) {
            ps->h[g][j] = Clip16(int32_t(ps->h[g][j]) + ps->hStep[g][j]);
        }
    }
    auto mix = [](int32_t s, int32_t d, int32_t hs, int32_t hd) {
        return Sat32(((int64_t(hs) * s + int64_t(hd) * d) >> 15) * 2);
    };
    int32_t hybridLeft[10][2], hybridRight[10][2];
    for (int32_t k = 0; k < 10; ++k) {
        const int16_t* h = ps->h[k];
        for (int32_t c = 0; c < 2; ++c) {
            hybridLeft[k][c] = mix(hybrid[k][c], decorHybrid[k][c], h[0], h[2]);
            hybridRight[k][c] = mix(hybrid[k][c], decorHybrid[k][c], h[1], h[3]);
        }
    }
    for (int32_t g = 10; g < kPsGroups; ++g) {
        const int16_t* h = ps->h[g];
        int32_t end = kQmfGroupBorders[g - 9] < n ? kQmfGroupBorders[g - 9] : n;
        for (int32_t k = kQmfGroupBorders[g - 10]; k < end; ++k) {
            for (int32_t c = 0; c < 2; ++c) {
                int32_t s = slot[k][c];
                left[k][c] = mix(s, decor[k][c], h[0], h[2]);
                slot[k][c] = mix(s, decor[k][c], h[1], h[3]);
            }
        }
    }
    PsHybridSynthesis(hybridLeft, left);
    PsHybridSynthesis(hybridRight, slot);
    for (int32_t k = n; k < 64; ++k) {
        left[k][0] = left[k][1] = 0;
        slot[k][0] = slot[k][1] = 0;
    }
}

}  // namespace aacdec
