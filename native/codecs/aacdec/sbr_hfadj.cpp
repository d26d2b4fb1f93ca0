// SBR HF adjustment. Energies, gains and levels are mantissa/exponent pairs; the high band is
// rewritten in place at output exponents chosen from the frame's largest transmitted energy. An
// "output exponent" E means a 32-bit word y stands for y * 2^(E - 31); the regenerated band at
// block exponent highExp is therefore at E = 15 - highExp.
#include "native/codecs/aacdec/sbr_hfadj.h"

#include "native/codecs/aacdec/aacdec_cpu.h"

#include <algorithm>
#include <array>

namespace aacdec {

namespace {

// Gain maxima per limiter setting: 0.50119, 1.0, 1.99526, 1e20.
const SbrMantExp kLimiterGain[4] = {{16423, 0}, {16384, 1}, {32690, 1}, {22204, 67}};
const SbrMantExp kLimiterCap = {0x3000, 34};
const SbrMantExp kBoostCap = {20577, 2}; // 2.51189
// History weights of the four smoothed slots (Q15): after a step the old value keeps 0.667,
// 0.365, 0.147 and 0.032 of the output.
const int16_t kSmooth[4] = {21845, 17949, 13191, 7096};
constexpr int kSmoothLength = 4;
constexpr int kSineNever = 5;
constexpr int kSineCross = 267; // 0.00815 in Q15: low-power sinusoid leakage into neighbours

// Random noise in Q11, (re << 16 | im); entry i is the standard's entry (i + 1) mod 512.
constexpr uint32_t kNoiseEntries[512] = {
    0x07C5FA99, 0x0121F865, 0xFC3DFD03, 0x0675025F, 0xFCE2072A, 0xFFEAFAA5, 0xF8B3FF14, 0x04630605, 0x0333F816,
    0xF803F8F3, 0xF85C0746, 0xFC58FB76, 0xFA2AF829, 0x060D01AD, 0x0091F9BD, 0x05F6F8B5, 0xF849F86C, 0x026FFC0C,
    0x0553052C, 0x07560167, 0xFA570434, 0xFA65FC5F, 0xF80AF8CB, 0x07DAF9CE, 0xFBA0FFCB, 0xFFDD0006, 0xF91C0367,
    0xF817F8F8, 0x0424055B, 0xF807FB5A, 0xF80107DF, 0x046C04C2, 0x02C40797, 0x0503FA0C, 0xF9D4FD4A, 0xF8AC004C,
    0xF9E6F8B1, 0x0662F88C, 0x045CFF0C, 0xF9260365, 0xF892023B, 0xFF10F804, 0x01B5F8BE, 0xF9E807FB, 0x07D9F855,
    0xF92007A9, 0xF88903F4, 0x0270FA5B, 0x06D303BE, 0x074EF803, 0xFF8705A9, 0x024602C5, 0x079FFB9C, 0xF9B7F9F4,
    0xF856FE5E, 0x069807BB, 0xFAC9F8E7, 0xF88207FD, 0x0750F823, 0xFA5E04B4, 0x000C04F1, 0x07200439, 0xFA810677,
    0x05C6FA76, 0xFAF70117, 0x0265FC51, 0xF8A8FA14, 0x07F20344, 0x0697FA14, 0xF81EF801, 0xF854F810, 0xFE4AF887,
    0xFA7FFDD9, 0x075900C0, 0xF85102E3, 0x0422FA4A, 0x04E403C2, 0x03C9FDD0, 0x074807BD, 0x039607F0, 0x055407BA,
    0x05FEF8CF, 0xF8090439, 0x07CBFEA7, 0x05D1FC28, 0x07A20582, 0xFA2AF9DF, 0xF92C0719, 0xF97DF834, 0xF8F705FB,
    0xFA46F81D, 0x06AF06B2, 0xFC27F818, 0x07C50668, 0x0429066B, 0xFFEFF9DE, 0xFA60046E, 0xF854FC8A, 0x07C400BF,
    0xF89C06D7, 0xFA7107E4, 0x022005DD, 0x023E012A, 0xFA1207F2, 0xFFDCF964, 0xFB97F817, 0x07D6F87A, 0xF810055D,
    0xFA960103, 0x00BBFE5B, 0xFA44F82D, 0x067B044C, 0x0340FDE2, 0xFA96078F, 0x06F3FE89, 0xF80AFFCA, 0x06BF00D5,
    0xFF430590, 0x07FFFF03, 0xF99FF8AC, 0x07B507BB, 0xF99B0525, 0xFF130249, 0xFCCE0788, 0x07EDF8A3, 0x024AF8B8,
    0xF956FA9D, 0x07A203EF, 0xFF7C0043, 0xF8090364, 0xFAC3069B, 0xF980FBDF, 0xF80706C2, 0x0006052E, 0x059DFE5D,
    0x07B50342, 0xFA7D074F, 0xFD3605B8, 0x075C0552, 0xF81406DF, 0x05820474, 0xF80BFE65, 0x078AF806, 0xFA9B03F7,
    0xFC36F921, 0x0125F878, 0xFDA90076, 0x0381F9B0, 0xFD180531, 0xFF4D07D1, 0xF848FBAF, 0x04710650, 0x05E207B7,
    0xFD87F98C, 0x0049F837, 0x07E603DF, 0xF977F8BC, 0x056E0681, 0xFEBC06D3, 0x0675FE06, 0x03D3FC4B, 0x07B60314,
    0xF812FE01, 0x06A6F86B, 0xFB4D001A, 0x07A5F928, 0xF848FAE1, 0xF83700FE, 0x075004A3, 0xF80205B0, 0xF90DFE60,
    0xFDE7FA8A, 0xFE07F8FD, 0x0031022D, 0x0691F931, 0x0715F8D4, 0xFE8CFDE8, 0x00C00463, 0xFBA007AE, 0x02F7FB35,
    0xFA5F074C, 0xFD3BF80B, 0xFA7FFD95, 0xFDDA06A6, 0x03EDFC5F, 0x031E07A4, 0xF82E006D, 0xFE9DF894, 0x07FF04AA,
    0xFACE057E, 0xFF0AFB6E, 0xFB49FD36, 0xFCA8014D, 0x07FE00E4, 0xFB78F8C3, 0x078802D3, 0xF9F1044B, 0x01A5F872,
    0x08000663, 0x025402D5, 0xFAF9031A, 0x037AF81E, 0xF82301AF, 0x0190F876, 0xF85D07DF, 0x0778FA54, 0xF92EFF55,
    0xF916FC56, 0x031C07C8, 0x075DFB01, 0x07220465, 0xFD0E07B7, 0x0783F8CD, 0x07F1FFB3, 0xF87A034E, 0x07FBFEA7,
    0xFD21FC45, 0x006BFDF3, 0x02F0FCE8, 0x0755FD8E, 0x05850747, 0xFCE807F6, 0xFDA902FF, 0xFB2F06F1, 0xF83507B8,
    0x0714049A, 0x006A01B4, 0xFBB807C8, 0xFC0C07DB, 0xF816FCC8, 0xF827FA2C, 0xFDD007FF, 0x0081FBA3, 0xFE5DFEDD,
    0x054C05CD, 0xF9380031, 0xF8E0071C, 0x07AC0624, 0x05E1FFB3, 0xFD76FD0E, 0xFD450338, 0x03D3FCD9, 0x07DD0029,
    0xFD86FE8E, 0x0800FDE6, 0xF88CF823, 0x07FEF997, 0xFDEBF9EC, 0xFD25018B, 0xF80205F9, 0x06ED0473, 0x02AC06E5,
    0x07EC005E, 0xFAAAF8AB, 0x051F0141, 0x07F703AB, 0xFAED01B0, 0xFF62F8D5, 0x07E3070F, 0x0668FD0D, 0x064503A4,
    0x00B2067A, 0xF90E0326, 0xFCD8FAA8, 0x07D4FA34, 0xF866072A, 0x015C0460, 0xF9D9F84D, 0x07FB036A, 0x07A307C3,
    0x07F7FBAC, 0x023FF92C, 0x06D2FAD6, 0xFBF4FABB, 0xF839FE27, 0x07A2F810, 0xF83F05E7, 0x02780352, 0xFE0A050E,
    0xFD4CFCE8, 0xFF89FF72, 0xFE2B07C4, 0xFE8503CE, 0xFF29F8FA, 0xFA40063E, 0x07FC0734, 0x049BF8B8, 0x025007B4,
    0x036003DA, 0x0778FC84, 0xF83C06EE, 0x02F00539, 0xF98300B4, 0xFDE7F894, 0x06B80478, 0xF802F851, 0x05F900F9,
    0xFA05FDD9, 0x07AAF9AD, 0x07A3FF50, 0x03E60800, 0x03B500E1, 0xF9E10723, 0x049702D3, 0x060807BD, 0xFB44F8D9,
    0x0602FDA2, 0xF81D0201, 0xFCBDF8CC, 0x055B07E4, 0xF834FFFC, 0x073607FC, 0xF90507F0, 0xF8ADFEBE, 0xFFBCFD06,
    0x0094F8E5, 0x07F607C4, 0xFA020800, 0x005E07FC, 0xF8E0FD75, 0xF94C07D0, 0x02ADF91A, 0xF8060776, 0xFE2C0183,
    0x0561FFB5, 0xFF97F898, 0x07FF077D, 0x055B07EA, 0xF808FC6D, 0x069207F7, 0x07EF05C3, 0xFAC7042D, 0x0783FA02,
    0x07BD0745, 0xFE390492, 0xFC78F896, 0xF925071C, 0x0758FC4B, 0x05CEF802, 0xF80604A8, 0x0636078C, 0x009E04B1,
    0xFB84069A, 0x07DF0328, 0x03CE057D, 0x05410177, 0x0043FA01, 0xFCE8041B, 0xF836F847, 0xFBBDF8B0, 0x07FC04E4,
    0xFBFBF8E5, 0x002906D1, 0x07FF0791, 0x06A2FF7E, 0xFB4F07BF, 0xFE98FC26, 0x06ADFEF5, 0x007A01A4, 0x0685F86D,
    0xFC670346, 0xF8D207FD, 0x032DFA03, 0xFF6505ED, 0x061C0357, 0xFA0A0794, 0x0531034F, 0x04FCF88D, 0x0361FF62,
    0x0037FF91, 0x06660753, 0xF9A7FD1A, 0x051C00A6, 0x043B04CE, 0x05F0005C, 0x07EDFE72, 0xF991F8EB, 0xFAD505C7,
    0x00EFF94F, 0xF865F83F, 0xFB06069F, 0x003EF805, 0xF82902EC, 0xF800FD1E, 0x0721F82B, 0x00D50630, 0x07ADFD2A,
    0x041107B0, 0x015CF9DA, 0x021207FE, 0xFFE907E1, 0xF9A207C5, 0xF80FF809, 0xF8030026, 0xFA5602B2, 0xFA5D0776,
    0x07FDF81A, 0xFAEEFEAF, 0xFEB3F853, 0xFC82F86A, 0xF80307B3, 0xFEA8F815, 0xF8F6FA43, 0x0389F884, 0x0777F802,
    0xF87CFB7D, 0xF8EA03CF, 0x07FFF94A, 0xF9F80011, 0x0783FF19, 0x06CF0430, 0x032D068B, 0xFD0AF909, 0xFD1E02C6,
    0xF887F93E, 0xFAC7FE86, 0x00F507FE, 0x078B06A7, 0x0602FD28, 0x048AFE13, 0x03C0FD97, 0x07C9F809, 0xFCF007E2,
    0x0348002B, 0x00C5005A, 0xF92D0751, 0x071CF805, 0xFC25F841, 0x023504B1, 0xFABB04B5, 0x07E80800, 0xFE59045E,
    0xFB08FB35, 0x01A0F90D, 0xF82D07B4, 0x00E401B8, 0xFCB10242, 0x01EE041B, 0xFAB0FF57, 0xFBB4F830, 0xF83901C4,
    0x06FEFEFA, 0x01860021, 0xFC4BF861, 0xFF6FF871, 0xF89BFF2A, 0xF94BFFDD, 0x0604F801, 0xFCA207FA, 0xFA3BFD33,
    0x064F043A, 0x07CBFDDD, 0x07F0FB70, 0x0625F9E1, 0xF971FA1E, 0x068E07FA, 0xFDDD0583, 0xFC8906D3, 0x07F0075A,
    0xF98BFD64, 0x0372FE3F, 0x056BF85D, 0x047EFA58, 0x00DEFF4F, 0x074CFAB9, 0xFC150481, 0xF8E1FA44, 0x05390546,
    0x0565F977, 0xFC2EFEA8, 0xF806F884, 0xF8BB04F6, 0xFF78FE18, 0x07F40181, 0x07D1FDB5, 0x0796F833, 0xF85EF9A2,
    0xFC1202A2, 0x07FE071F, 0x0409F91F, 0x03C6FE81, 0xFB090600, 0xFC7E0800, 0x07E4FBB7, 0xFB14F8D7, 0xFFB1FA69,
    0xFD98FF63, 0x035A002D, 0xF91C07EA, 0x0561FEEC, 0xFA57F9E0, 0x078600B9, 0xF96900B7, 0xFD6F0403, 0x049CF815,
    0xFD180098, 0x0800FEDF, 0xF89CF829, 0xFC6EFBA9, 0x038A05B5, 0x004B0517, 0x042DF92B, 0xF86DFFDB, 0xF8190695,
    0x06FF0727, 0xF887034F, 0x07AF0773, 0x07CE06E4, 0x07F9059D, 0xF86CFDA2, 0x0754F826, 0xF801FB3E,
};
// The entries with one copy of the last in front and the first 47 repeated behind, so that an
// index plus a band offset never wraps within a slot.
constexpr std::array<uint32_t, 1 + 512 + 47> kNoiseTable = [] {
    std::array<uint32_t, 1 + 512 + 47> t{};
    t[0] = kNoiseEntries[511];
    for (int i = 0; i < 512 + 47; ++i) {
        t[1 + i] = kNoiseEntries[i % 512];
    }
    return t;
}();

// v * 2^s saturated to 32 bits (arithmetic right shift for negative s).
int32_t ShiftSat(int64_t v, int32_t s)
{
    if (s >= 0) {
        if (v == 0) {
            return 0;
        }
        if (s > 32) {
            return v > 0 ? INT32_MAX : INT32_MIN;
        }
        return SbrSat32(v << s);
    }
    return SbrSat32(v >> std::min(-s, 63));
}

SbrMantExp Unpack(int32_t packed)
{
    return {int16_t(packed & 0xFFFF), int16_t(packed >> 16)};
}

// A packed word as a pair; a rounded mantissa of 0x8000 is read as 0.5 at the next exponent.
SbrMantExp FromWord(uint16_t word, int32_t bias)
{
    int32_t m = SbrPackedMant(word);
    int32_t e = SbrPackedField(word) - bias;
    if (m >= 0x8000) {
        m >>= 1;
        ++e;
    }
    return {int16_t(m), int16_t(e)};
}

SbrMantExp Add(SbrMantExp a, SbrMantExp b)
{
    return SbrAddPairs(a, b);
}
SbrMantExp Mul(SbrMantExp a, SbrMantExp b)
{
    if (a.m == 0 || b.m == 0) {
        return {0, 0};
    }
    return SbrMulPairs(a, b);
}
SbrMantExp Div(SbrMantExp a, SbrMantExp b)
{
    return SbrDivMantExp(a.m, a.e, b.m, b.e);
}
// Mantissa product in Q15 with the exponents added.
SbrMantExp MulQ15(SbrMantExp a, SbrMantExp b)
{
    return {int16_t(SbrMulQ15(a.m, b.m)), int16_t(SbrClip16(int32_t(a.e) + b.e))};
}
bool Greater(SbrMantExp a, SbrMantExp b)
{
    a = SbrNormalisePair(a.m, a.e);
    b = SbrNormalisePair(b.m, b.e);
    if (a.m == 0) {
        return false;
    }
    if (b.m == 0) {
        return true;
    }
    return a.e != b.e ? a.e > b.e : a.m > b.m;
}
SbrMantExp PlusOne(SbrMantExp a)
{
    return Unpack(SbrAddMantExp(a.m, a.e, 0x4000, 1));
}

// Bitwise OR of the magnitude bits of bands k0..k1-1 over slots s0..s1-1 (perValue words a band).
int32_t RegionBits(const int32_t* matrix, int32_t words, int32_t perValue, int32_t k0, int32_t k1, int32_t s0,
                   int32_t s1)
{
    int32_t bits = 0;
    for (int32_t n = s0; n < s1; ++n) {
        const int32_t* slot = matrix + n * words;
        for (int32_t i = k0 * perValue; i < k1 * perValue; ++i) {
            bits |= SbrMagnitude(slot[i]);
        }
    }
    return bits;
}

// The mean energy from the sum of squares of `bands` bands over `slots` slots, read at l bits
// of headroom (h = 15 - highExp).
SbrMantExp EnergyPair(int64_t total, int32_t l, int32_t bands, int32_t slots, int32_t h)
{
    const int32_t f = SbrNorm32(int32_t(total));
    int32_t mant = total == 0 ? 0 : int32_t(uint32_t(total) << f) >> 16;
    mant = (mant * kSbrRecipSmall[std::min(slots, 47)]) >> 15;
    // The scale-factor-band form drops 10 bits per band sum; both variants read their squares
    // the same way, so its base is 1 + 10 for either.
    int32_t base = 1;
    if (bands > 1) {
        mant = (mant * kSbrRecipSmall[std::min(bands, 47)]) >> 15;
        base = 11;
    }
    const int32_t e = 2 * h + base - f - 2 * (l - 4);
    return {int16_t(mant), int16_t(SbrClip16(e))};
}

// Mean energy of bands k0..k1-1 over slots s0..s1-1 at the generated band's exponent
// (h = 15 - highExp). One band: the per-band form; several: the scale-factor-band form.
SbrMantExp EstimateEnergy(const int32_t* matrix, int32_t words, int32_t k0, int32_t k1, int32_t s0, int32_t s1,
                          int32_t real, int32_t h)
{
    const int32_t perValue = real ? 1 : 2;
    const int32_t l = SbrNorm32(RegionBits(matrix, words, perValue, k0, k1, s0, s1));
    const int32_t shift = l - 20; // to about 11 significant bits
    const bool sfbForm = k1 - k0 > 1;
    int64_t total = 0;
    for (int32_t k = k0; k < k1; ++k) {
        int64_t sum = 0;
        for (int32_t n = s0; n < s1; ++n) {
            const int32_t* x = matrix + n * words + k * perValue;
            for (int32_t c = 0; c < perValue; ++c) {
                int32_t v = shift >= 0 ? ShiftSat(x[c], shift) : x[c] >> -shift;
                sum += int64_t(v) * v;
            }
        }
        if (real) {
            sum *= 2;
        }
        sum = std::min<int64_t>(sum, INT32_MAX);
        total = std::min<int64_t>(total + (sfbForm ? sum >> 10 : sum), INT32_MAX);
    }
    return EnergyPair(total, l, k1 - k0, s1 - s0, h);
}

// EstimateEnergy of every single band k0..k1-1 (at most 64) at once: out[k - k0] is the
// one-band form of band k. The magnitudes and squares are taken a word at a time over all the
// bands, so the loops vectorise: each band's values are read at its own headroom less 20 bits,
// which never saturates, so the squares (at most 2^22) and their sums over at most 38 slots
// and two words stay within 32 bits.
AACDEC_FORCE_INLINE void BandEnergiesBody(const int32_t* matrix, int32_t words, int32_t k0, int32_t k1, int32_t s0,
                                          int32_t s1, int32_t real, int32_t h, SbrMantExp* out)
{
    const int32_t perValue = real ? 1 : 2;
    const int32_t w0 = std::clamp(k0, 0, 64) * perValue, w1 = std::clamp(k1, k0, 64) * perValue;
    int32_t bits[128], left[128], right[128], sums[128];
    for (int32_t w = w0; w < w1; ++w) {
        bits[w] = 0;
        sums[w] = 0;
    }
    for (int32_t n = s0; n < s1; ++n) {
        const int32_t* slot = matrix + n * words;
        for (int32_t w = w0; w < w1; ++w) {
            bits[w] |= SbrMagnitude(slot[w]);
        }
    }
    int32_t headroom[64];
    for (int32_t k = w0 / perValue; k < w1 / perValue; ++k) {
        const int32_t b = real ? bits[k] : bits[2 * k] | bits[2 * k + 1];
        headroom[k] = SbrNorm32(b);
        const int32_t shift = headroom[k] - 20;
        for (int32_t c = 0; c < perValue; ++c) {
            left[k * perValue + c] = shift > 0 ? shift : 0;
            right[k * perValue + c] = shift < 0 ? -shift : 0;
        }
    }
    for (int32_t n = s0; n < s1; ++n) {
        const int32_t* slot = matrix + n * words;
        for (int32_t w = w0; w < w1; ++w) {
            const int32_t v = int32_t(uint32_t(slot[w]) << left[w]) >> right[w];
            sums[w] += v * v;
        }
    }
    for (int32_t k = w0 / perValue; k < w1 / perValue; ++k) {
        const int64_t sum = real ? int64_t(sums[k]) * 2 : int64_t(sums[2 * k]) + sums[2 * k + 1];
        out[k - k0] = EnergyPair(sum, headroom[k], 1, s1 - s0, h);
    }
}

AACDEC_WIDE_TARGET void BandEnergiesWide(const int32_t* matrix, int32_t words, int32_t k0, int32_t k1, int32_t s0,
                                         int32_t s1, int32_t real, int32_t h, SbrMantExp* out)
{
    BandEnergiesBody(matrix, words, k0, k1, s0, s1, real, h, out);
}

void BandEnergiesBase(const int32_t* matrix, int32_t words, int32_t k0, int32_t k1, int32_t s0, int32_t s1,
                      int32_t real, int32_t h, SbrMantExp* out)
{
    BandEnergiesBody(matrix, words, k0, k1, s0, s1, real, h, out);
}

// The QMF band range of scale-factor band b of a table, clipped to kx..k2-1.
struct BandRange {
    int32_t lo, hi;
};
BandRange Band(const int16_t* f, int32_t b, int32_t kx, int32_t k2)
{
    return {std::max<int32_t>(f[b], kx), std::min<int32_t>(f[b + 1], k2)};
}

// The frame's packed envelope words (envelope after envelope, band by band), its packed noise
// words (noise envelope after noise envelope) and the kx it was coded for.
const uint16_t* EnvWords(const SbrChannelData* d)
{
    return reinterpret_cast<const uint16_t*>(d->envData);
}
const uint16_t* NoiseWords(const SbrChannelData* d)
{
    return reinterpret_cast<const uint16_t*>(d->noiseData);
}
int32_t FrameKx(const SbrChannelData* d)
{
    return d->frameKx;
}

} // namespace

const uint32_t* const kSbrNoiseQ11 = kNoiseTable.data() + 1;

void SbrInitSmoothState(SbrSmoothState* state, SbrMantExp* gainHistory, int16_t* noiseHistory)
{
    *state = SbrSmoothState{};
    state->gainHistory = gainHistory;
    state->noiseHistory = noiseHistory;
    state->prevTransient = -1;
    state->historyReset = 1;
    for (int32_t i = 0; i < 48; ++i) {
        gainHistory[i] = {0, 0};
        noiseHistory[i] = 0;
    }
}

void SbrResetSmoothState(SbrSmoothState* state)
{
    state->historyReset = 1;
    state->noiseHistExp = 0;
    state->noiseIndex = 0;
}

int32_t SbrRegionHeadroom(const int32_t* matrix, int32_t firstBand, int32_t endBand, int32_t firstSlot, int32_t endSlot,
                          int32_t real)
{
    // The OR starts at 1, so the headroom is at most 30.
    return SbrNorm32(1 | RegionBits(matrix, SbrSlotWords(real), real ? 1 : 2, firstBand, endBand, firstSlot, endSlot));
}

void SbrScaleRegion(int32_t* matrix, int32_t firstBand, int32_t endBand, int32_t firstSlot, int32_t endSlot,
                    int32_t shift, int32_t saturate, int32_t real)
{
    shift = std::clamp(shift, -31, 31);
    if (shift == 0) {
        return;
    }
    const int32_t words = SbrSlotWords(real);
    const int32_t perValue = real ? 1 : 2;
    for (int32_t n = firstSlot; n < endSlot; ++n) {
        int32_t* slot = matrix + n * words;
        for (int32_t i = firstBand * perValue; i < endBand * perValue; ++i) {
            if (shift < 0) {
                slot[i] >>= -shift;
            } else if (saturate) {
                slot[i] = ShiftSat(slot[i], shift);
            } else {
                slot[i] = int32_t(uint32_t(slot[i]) << shift);
            }
        }
    }
}

void SbrRescaleArray(int16_t* values, int16_t* exp, int32_t newExp, int32_t count)
{
    const int32_t d = newExp - *exp;
    if (d > 0) {
        const int32_t s = std::min(d, 15);
        for (int32_t i = 0; i < count; ++i) {
            values[i] = int16_t(values[i] >> s);
        }
    } else if (d < 0) {
        const int32_t s = std::min(-d, 16);
        for (int32_t i = 0; i < count; ++i) {
            values[i] = int16_t(SbrClip16(values[i] * (1 << s)));
        }
    }
    *exp = int16_t(newExp);
}

SbrMantExp SbrLimiterGainMax(SbrMantExp sumRef, SbrMantExp sumCurr, int32_t limiterGains)
{
    SbrMantExp gMax = Mul(Div(sumRef, sumCurr), kLimiterGain[limiterGains & 3]);
    if (gMax.e >= 34) {
        gMax = kLimiterCap;
    }
    return gMax;
}

SbrMantExp SbrBoostBand(SbrAdjustWork* work, int32_t first, int32_t end, SbrMantExp sumRef, int32_t transient)
{
    SbrMantExp sumAdj{0, 0};
    for (int32_t i = first; i < end; ++i) {
        sumAdj = Add(sumAdj, Mul(work->estEnergy[i], work->gain[i]));
        sumAdj = Add(sumAdj, work->sineLevel[i]);
        if (work->sineLevel[i].m == 0 && !transient) {
            sumAdj = Add(sumAdj, work->noiseLevel[i]);
        }
    }
    SbrMantExp boost = Div(sumRef, sumAdj);
    if (Greater(boost, kBoostCap)) {
        boost = kBoostCap;
    }
    for (int32_t i = first; i < end; ++i) {
        work->gain[i] = MulQ15(work->gain[i], boost);
        work->sineLevel[i] = MulQ15(work->sineLevel[i], boost);
        work->noiseLevel[i] = MulQ15(work->noiseLevel[i], boost);
    }
    return boost;
}

void SbrGainsToAmplitudes(SbrAdjustWork* work, int32_t outExp, int32_t count)
{
    SbrMantExp* arrays[3] = {work->gain, work->sineLevel, work->noiseLevel};
    for (SbrMantExp* a : arrays) {
        SbrMantExp lastIn{0, -32768}, lastOut{0, -16};
        for (int32_t i = 0; i < count; ++i) {
            SbrMantExp in = a[i];
            if (in.m == lastIn.m && in.e == lastIn.e) {
                a[i] = lastOut;
                continue;
            }
            SbrMantExp out = in;
            SbrSqrtMantExp(&out.m, &out.e);
            lastIn = in;
            lastOut = out;
            a[i] = out;
        }
    }
    // Noise amplitudes become plain 16-bit values at outExp - 4.
    for (int32_t i = 0; i < count; ++i) {
        SbrMantExp& q = work->noiseLevel[i];
        int32_t s = q.e - (outExp - 4);
        int32_t v = s >= 0 ? SbrClip16(ShiftSat(q.m, std::min(s, 31))) : q.m >> std::min(-s, 15);
        q = {int16_t(v), int16_t(outExp)};
    }
}

void SbrInitHistory(SbrSmoothState* state, const SbrAdjustWork* work, int32_t noiseExp, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        state->gainHistory[i] = work->gain[i];
        state->noiseHistory[i] = work->noiseLevel[i].m;
    }
    state->noiseHistExp = int16_t(noiseExp);
}

namespace {

// Gain history and current gain of each band at one exponent.
void AlignHistory(SbrSmoothState* smooth, SbrAdjustWork* work, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        SbrMantExp& h = smooth->gainHistory[i];
        SbrMantExp& g = work->gain[i];
        if (g.e > h.e) {
            h.m = int16_t(h.m >> std::min(g.e - h.e, 15));
            h.e = g.e;
        } else if (g.e < h.e) {
            const int32_t d = h.e - g.e;
            const int32_t l = std::min(d, SbrNorm16(h.m));
            h.m = int16_t(h.m * (1 << l));
            g.m = int16_t(g.m >> std::min(d - l, 15));
            h.e = g.e = int16_t(h.e - l);
        }
    }
}

} // namespace

void SbrReduceAliasing(SbrAdjustWork* work, int32_t kx, int32_t n)
{
    const int16_t* degree = work->aliasDegree;
    auto groupDone = [&](int32_t start, int32_t end) {
        SbrMantExp sumCurr{0, 0}, sumGain{0, 0};
        for (int32_t k = start; k < end; ++k) {
            sumCurr = Add(sumCurr, work->estEnergy[k]);
            sumGain = Add(sumGain, Mul(work->estEnergy[k], work->gain[k]));
        }
        const SbrMantExp mean = Div(sumGain, sumCurr);
        SbrMantExp sumNew{0, 0};
        for (int32_t k = start; k < end; ++k) {
            int32_t a = degree[kx + k];
            if (k < n - 1) {
                a = std::max<int32_t>(a, degree[kx + k + 1]);
            }
            SbrMantExp keep = MulQ15(work->gain[k], {int16_t(32767 - a), 0});
            SbrMantExp pull = MulQ15(mean, {int16_t(a), 0});
            work->gain[k] = Add(keep, pull);
            sumNew = Add(sumNew, Mul(work->estEnergy[k], work->gain[k]));
        }
        const SbrMantExp fix = Div(sumGain, sumNew);
        for (int32_t k = start; k < end; ++k) {
            work->gain[k] = Mul(work->gain[k], fix);
        }
    };
    int32_t start = -1;
    for (int32_t k = 0; k <= n - 2; ++k) {
        const bool qualifies = degree[kx + k + 1] != 0 && work->aliasAllowed[k] != 0;
        if (start < 0) {
            if (qualifies) {
                start = k;
            }
        } else if (qualifies) {
            if (k == start + 3) {
                groupDone(start, k + 1);
                start = -1;
            }
        } else {
            groupDone(start, work->aliasAllowed[k] ? k + 1 : k);
            start = -1;
        }
    }
    if (start >= 0) {
        groupDone(start, n);
    }
}

void SbrApplySlotComplex(int32_t* slot, const SbrSlotGains& p)
{
    const int32_t e = p.exp;
    for (int32_t i = 0; i < p.count; ++i) {
        const int32_t k = p.kx + i;
        int32_t* v = slot + 2 * k;
        const SbrMantExp g = p.gain[i];
        const int32_t sh = g.e - (e - p.genExp) + 1;
        int32_t re = ShiftSat((int64_t(v[0]) * g.m) >> 16, sh);
        int32_t im = ShiftSat((int64_t(v[1]) * g.m) >> 16, sh);
        if (p.envelope >= p.sineStart[i]) {
            const int32_t amp = ShiftSat(p.sine[i].m, p.sine[i].e - (e - 16));
            const int32_t alt = (k & 1) ? -amp : amp;
            switch (p.phase) {
            case 0: re = SbrAdd32(re, amp); break;
            case 1: im = SbrAdd32(im, alt); break;
            case 2: re = SbrSub32(re, amp); break;
            default: im = SbrSub32(im, alt); break;
            }
        } else if (p.noise) {
            const int32_t q = p.noise[i];
            const uint32_t w = p.noiseTable[i];
            re = SbrAdd32(re, 2 * q * int16_t(w >> 16));
            im = SbrAdd32(im, 2 * q * int16_t(w & 0xFFFF));
        }
        v[0] = re;
        v[1] = im;
    }
}

void SbrApplySlotReal(int32_t* slot, const SbrSlotGains& p)
{
    const int32_t e = p.exp;
    const int32_t n = p.count;
    const int32_t kx = p.kx;
    // Sine amplitudes at the slot exponent; 0 for bands without one and past the band.
    int32_t amp[49];
    for (int32_t i = 0; i < n; ++i) {
        amp[i] = p.envelope >= p.sineStart[i] ? ShiftSat(p.sine[i].m, p.sine[i].e - (e - 16)) : 0;
    }
    amp[n] = 0;
    // On odd phases a sinusoid shows only as leakage into its neighbours, of alternating sign:
    // sigma(k) = (-1)^(k+1) for phase 1, (-1)^k for phase 3.
    const bool odd = p.phase & 1;
    auto cross = [&](int32_t k, int32_t diff) {
        const bool negative = ((k & 1) == 0) == (p.phase == 1);
        const int32_t v = int32_t((int64_t(diff) * kSineCross) >> 15);
        return negative ? -v : v;
    };
    int32_t sines = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = kx + i;
        const SbrMantExp g = p.gain[i];
        int32_t y = ShiftSat((int64_t(slot[k]) * g.m) >> 15, g.e - (e - p.genExp));
        const bool hasSine = p.envelope >= p.sineStart[i];
        sines += hasSine ? 1 : 0;
        if (!odd) {
            if (hasSine) {
                y = p.phase == 0 ? SbrAdd32(y, amp[i]) : SbrSub32(y, amp[i]);
            }
        } else if (sines <= 16) {
            const int32_t left = i > 0 ? amp[i - 1] : 0;
            y = SbrAdd32(y, cross(k, SbrSub32(left, amp[i + 1])));
        }
        if (!hasSine && p.noise) {
            y = SbrAdd32(y, 2 * p.noise[i] * int16_t(p.noiseTable[i] >> 16));
        }
        slot[k] = y;
    }
    if (odd) {
        // The last low band, at the low band's exponent, and the band above the high band.
        const int32_t toLow = e - 15 + p.lowExp;
        slot[kx - 1] = SbrAdd32(slot[kx - 1], ShiftSat(cross(kx - 1, -amp[0]), toLow));
        if (kx + n <= 62 && sines <= 16) {
            slot[kx + n] = SbrAdd32(slot[kx + n], cross(kx + n, amp[n - 1]));
        }
    }
}

void SbrAdjustHf(SbrScaleInfo* scale, SbrSmoothState* smooth, const SbrHeader* header, const SbrFreqTables* tables,
                 const SbrChannelData* frameData, [[maybe_unused]] const SbrPrevFrame* prev, int32_t* matrix,
                 SbrAdjustWork* work, int32_t lowPower)
{
    const SbrChannelData& d = *frameData;
    const int32_t real = lowPower ? 1 : 0;
    const int32_t words = SbrSlotWords(real);
    const int32_t kx = FrameKx(frameData);
    const int32_t k2 = tables->k2;
    const int32_t n = std::min(k2 - kx, 48);
    const int32_t numEnv = std::clamp<int32_t>(d.numEnv, 1, 5);
    const int32_t lA = d.transientEnv;
    const uint16_t* envWords = EnvWords(frameData);
    const uint16_t* noiseWords = NoiseWords(frameData);
    if (kx < 1 || k2 > 64 || n <= 0) {
        scale->prevHighExp = scale->highExp;
        smooth->prevTransient = lA == numEnv ? 0 : -1;
        return;
    }
    const int32_t h = 15 - scale->highExp;

    // Sinusoid placement: the middle QMF band of each flagged high-resolution band.
    for (int32_t i = 0; i < 48; ++i) {
        work->sineStart[i] = kSineNever;
    }
    uint32_t sineBits[3] = {0, 0, 0};
    for (int32_t i = 0; i < tables->nHigh && i < 48; ++i) {
        if (!d.addHarmonic[i]) {
            continue;
        }
        const uint32_t bit = 1u << (15 - (i & 15));
        sineBits[i >> 4] |= bit;
        const int32_t band = (tables->fHigh[i] + tables->fHigh[i + 1] - 2 * kx) >> 1;
        if (band >= 0 && band < n) {
            work->sineStart[band] = int16_t((smooth->prevSineBits[i >> 4] & bit) ? 0 : lA);
        }
    }
    for (int32_t w = 0; w < 3; ++w) {
        smooth->prevSineBits[w] = sineBits[w];
    }

    // Output exponents: before the frame end from the envelopes that start in it (and room for
    // the noise history), after it from those that reach past it.
    int32_t noisePeak = 0;
    for (int32_t i = 0; i < n; ++i) {
        noisePeak |= SbrMagnitude(smooth->noiseHistory[i]);
    }
    int32_t firstExp = smooth->noiseHistExp - SbrNorm16(noisePeak) - 32;
    int32_t secondExp = INT32_MIN;
    {
        int32_t offset = 0;
        for (int32_t j = 0; j < numEnv; ++j) {
            const int32_t count = d.freqRes[j] ? tables->nHigh : tables->nLow;
            int32_t w = 0;
            for (int32_t b = 0; b < count && offset + b < 240; ++b) {
                w = std::max(w, SbrPackedField(envWords[offset + b]));
            }
            offset += count;
            const int32_t candidate = (w - 3) >> 1;
            if (d.tE[j] <= 15) {
                firstExp = std::max(firstExp, candidate);
            }
            if (d.tE[j + 1] > 16) {
                secondExp = std::max(secondExp, candidate);
            }
        }
    }
    if (secondExp == INT32_MIN) {
        secondExp = firstExp; // nothing reaches past the frame end
    }

    const int32_t smoothLength = header->smoothingMode == 0 ? kSmoothLength : 0;
    const int32_t nq = std::clamp<int32_t>(tables->nNoise, 0, 5);
    int32_t envOffset = 0;
    for (int32_t j = 0; j < numEnv; ++j) {
        const int32_t start = std::min(2 * d.tE[j], 38);
        const int32_t stop = std::clamp(2 * d.tE[j + 1], start, 38);
        const bool transient = j == lA || j == smooth->prevTransient;
        const int32_t envSmooth = transient ? 0 : smoothLength;
        const int32_t noiseEnv = (d.numNoiseEnv > 1 && d.tE[j] >= d.tQ[1]) ? 1 : 0;
        const int16_t* f = d.freqRes[j] ? tables->fHigh : tables->fLow;
        const int32_t bands = d.freqRes[j] ? tables->nHigh : tables->nLow;
        const uint16_t* env = envWords + std::min(envOffset, 240 - bands);
        envOffset += bands;

        // Estimated energy, reference energy and which scale-factor bands carry a sinusoid.
        bool sfbSine[48] = {};
        for (int32_t i = 0; i < n; ++i) {
            work->estEnergy[i] = {0, 0};
            work->refEnergy[i] = {0, 0};
        }
        SbrMantExp bandEst[64];
        if (header->interpolFreq) {
            (AACDecWideKernels() ? BandEnergiesWide : BandEnergiesBase)(matrix, words, kx, k2, start, stop, real, h,
                                                                        bandEst);
        }
        for (int32_t b = 0; b < bands; ++b) {
            const BandRange r = Band(f, b, kx, k2);
            bool sine = false;
            for (int32_t k = r.lo; k < r.hi; ++k) {
                sine = sine || j >= work->sineStart[k - kx];
            }
            const SbrMantExp ref = FromWord(env[b], 16);
            SbrMantExp est{0, 0};
            if (!header->interpolFreq && r.lo < r.hi) {
                est = EstimateEnergy(matrix, words, r.lo, r.hi, start, stop, real, h);
            }
            for (int32_t k = r.lo; k < r.hi; ++k) {
                work->refEnergy[k - kx] = ref;
                sfbSine[k - kx] = sine;
                work->estEnergy[k - kx] = header->interpolFreq ? bandEst[k - kx] : est;
            }
        }

        // Gains, noise and sine levels.
        for (int32_t i = 0; i < n; ++i) {
            work->noiseLevel[i] = {0, 0};
        }
        for (int32_t b = 0; b < nq; ++b) {
            const SbrMantExp q = FromWord(noiseWords[noiseEnv * nq + b], 38);
            const BandRange r = Band(tables->fNoise, b, kx, k2);
            for (int32_t k = r.lo; k < r.hi; ++k) {
                work->noiseLevel[k - kx] = q;
            }
        }
        for (int32_t i = 0; i < n; ++i) {
            const SbrMantExp ref = work->refEnergy[i];
            const SbrMantExp q = work->noiseLevel[i];
            const SbrMantExp a = PlusOne(work->estEnergy[i]);
            const SbrMantExp bq = PlusOne(q);
            const SbrMantExp refNoise = Mul(ref, q);
            work->noiseLevel[i] = Div(refNoise, bq);
            work->sineLevel[i] = {0, 0};
            if (sfbSine[i]) {
                work->gain[i] = Div(refNoise, Mul(a, bq));
                if (j >= work->sineStart[i]) {
                    work->sineLevel[i] = Div(ref, bq);
                }
            } else if (transient) {
                work->gain[i] = Div(ref, a);
            } else {
                work->gain[i] = Div(ref, Mul(a, bq));
            }
            work->aliasAllowed[i] = sfbSine[i] ? 0 : 1;
        }

        // Limiter and boost per limiter band (the table is relative to the tables' kx).
        const int32_t shiftKx = kx - tables->kx;
        for (int32_t l = 0; l < tables->nLimiter; ++l) {
            const int32_t lo = std::max(tables->limiter[l] - shiftKx, 0);
            const int32_t hi = std::min(std::max(tables->limiter[l + 1] - shiftKx, 0), n);
            if (lo >= hi) {
                continue;
            }
            SbrMantExp sumRef{0, 0}, sumCurr{0, 0};
            for (int32_t i = lo; i < hi; ++i) {
                sumRef = Add(sumRef, work->refEnergy[i]);
                sumCurr = Add(sumCurr, work->estEnergy[i]);
            }
            const SbrMantExp gMax = SbrLimiterGainMax(sumRef, sumCurr, header->limiterGains);
            for (int32_t i = lo; i < hi; ++i) {
                if (Greater(work->gain[i], gMax)) {
                    work->noiseLevel[i] = Mul(work->noiseLevel[i], Div(gMax, work->gain[i]));
                    work->gain[i] = gMax;
                }
            }
            SbrBoostBand(work, lo, hi, sumRef, transient);
        }
        if (real) {
            SbrReduceAliasing(work, kx, n);
        }

        // Amplitudes, at the exponent of the envelope's first slot.
        int32_t outExp = start < 32 ? firstExp : secondExp;
        SbrGainsToAmplitudes(work, outExp, n);
        if (smooth->historyReset) {
            SbrInitHistory(smooth, work, outExp, n);
            smooth->historyReset = 0;
        }
        AlignHistory(smooth, work, n);

        // Application, slot by slot.
        int16_t noiseNow[48];
        for (int32_t i = 0; i < n; ++i) {
            noiseNow[i] = work->noiseLevel[i].m;
        }
        int16_t noiseExp = int16_t(outExp);
        SbrSlotGains p{};
        p.sine = work->sineLevel;
        p.sineStart = work->sineStart;
        p.envelope = j;
        p.kx = kx;
        p.count = n;
        p.genExp = h;
        for (int32_t slot = start; slot < stop; ++slot) {
            if (slot == 32) {
                SbrRescaleArray(noiseNow, &noiseExp, secondExp, n);
            }
            SbrRescaleArray(smooth->noiseHistory, &smooth->noiseHistExp, noiseExp, n);
            const int32_t c = slot - start < envSmooth ? kSmooth[slot - start] : 0;
            if (c != 0) {
                for (int32_t i = 0; i < n; ++i) {
                    SbrMantExp& gh = smooth->gainHistory[i];
                    gh.m = int16_t(SbrClip16((c * gh.m + (32767 - c) * work->gain[i].m) >> 15));
                    int16_t& qh = smooth->noiseHistory[i];
                    qh = int16_t(SbrClip16((c * qh + (32767 - c) * noiseNow[i]) >> 15));
                }
            }
            p.gain = c != 0 ? smooth->gainHistory : work->gain;
            p.noise = transient ? nullptr : c != 0 ? smooth->noiseHistory : noiseNow;
            p.exp = slot < 32 ? firstExp : secondExp;
            p.phase = smooth->sinePhase;
            p.noiseTable = kSbrNoiseQ11 + smooth->noiseIndex;
            p.lowExp = slot < kSbrSavedSlots ? scale->prevLowExp : scale->lowExp;
            if (real) {
                SbrApplySlotReal(matrix + slot * words, p);
            } else {
                SbrApplySlotComplex(matrix + slot * words, p);
            }
            smooth->sinePhase = int16_t((p.phase + 1) & 3);
            smooth->noiseIndex = int16_t((smooth->noiseIndex + n) & 511);
        }

        // The current values become the history.
        for (int32_t i = 0; i < n; ++i) {
            smooth->gainHistory[i] = work->gain[i];
            smooth->noiseHistory[i] = noiseNow[i];
        }
        smooth->noiseHistExp = noiseExp;
    }

    // Frame end: the two parts of the band below slot 32 are brought to one exponent m.
    const int32_t endBand = std::min(k2 + 1, 64);
    const int32_t split = std::min(2 * d.tE[0], 32);
    const int32_t prevExp = 15 - scale->prevHighExp;
    int32_t h1 = 0, h2 = 0;
    if (header->channelMode == 3) {
        h1 = SbrRegionHeadroom(matrix, kx, endBand, 0, split, real);
        h2 = SbrRegionHeadroom(matrix, kx, endBand, split, 32, real);
    }
    const int32_t m = std::max(firstExp - h2, prevExp - h1);
    SbrScaleRegion(matrix, kx, endBand, 0, split, prevExp - m, 1, real);
    SbrScaleRegion(matrix, kx, endBand, split, 32, firstExp - m, 1, real);
    scale->highExp = int16_t(15 - m);
    scale->prevHighExp = int16_t(15 - secondExp);
    smooth->prevTransient = lA == numEnv ? 0 : -1;
}

} // namespace aacdec
