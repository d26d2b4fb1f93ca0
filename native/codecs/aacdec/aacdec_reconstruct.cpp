// Spectral reconstruction: inverse quantisation, M/S, noise substitution, intensity stereo,
// TNS and dynamic range control, then the filter bank, per channel element.
#include "native/codecs/aacdec/aacdec_fixedpoint.h"
#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/aacdec/aacdec_tables.h"
#include "native/codecs/platform/mplatform.h"

using namespace aacdec;

namespace {

// Selects eight 128-line windows; any other windowSequence value is handled as a single 1024-line
// window.
constexpr int32_t kEightShort = 2;

// Negates in unsigned arithmetic, so INT32_MIN gives 0x80000000 instead of overflowing.
inline uint32_t Magnitude(int32_t v)
{
    return v < 0 ? 0u - uint32_t(v) : uint32_t(v);
}

inline int32_t WindowLength(const AACDecIcs* ics)
{
    return ics->windowSequence == kEightShort ? 128 : 1024;
}

// Stages after dequantisation OR together only the values they wrote, so the stored headroom may
// go down but not up. With headroom 5, an OR of 0x00800000 (8 leading zeros) changes nothing,
// because an untouched coefficient may still need the 5.
void LowerHeadroom(AACDecIcs* ics, uint32_t magnitudeOr)
{
    int32_t headroom = AACDecHeadroom(magnitudeOr);
    if (headroom < ics->headroom) {
        ics->headroom = headroom;
    }
}

// |q|^(4/3) * 2^((sf - 100) / 4) * 32 for |q| >= 64, from a polynomial in the normalised value.
int32_t PowLarge(int32_t m, int32_t f, int32_t o)
{
    // Normalises x into 2^30..2^31, with k counting the shifts beyond 17. For m = 64, 64 << 21 is
    // 2^27 with k = 4, then two more shifts and one more give 2^30 with k = 7. Needs m in
    // 64..16383: a smaller value stays below 2^30, a larger one overflows the first shift.
    int32_t x = m << 17;
    int32_t k = 0;
    if (x < (1 << 27)) {
        x = m << 21;
        k = 4;
    }
    if (x < (1 << 29)) {
        x <<= 2;
        k |= 2;
    }
    if (x < (1 << 30)) {
        x <<= 1;
        k += 1;
    }
    // Each half of the normalised range has its own degree-4 polynomial, evaluated by Horner's
    // rule from the highest coefficient down. The power of two removed through k is put back
    // afterwards by kPowMult and kPowShift.
    const int32_t* c = x < 0x5A82799A ? kPowPolyLow : kPowPolyHigh;
    int32_t p = c[0];
    for (int32_t i = 1; i < 5; ++i) {
        p = MulHi(p, x) + c[i];
    }
    p = MulHi(p, kPowMult[k]);
    p = Saturate32(int64_t(p) * 8);
    p = MulHi(p, kPowScale4[f]);
    return ShiftSigned(p, 19 - o - kPowShift[k]);
}

// Picks a method by magnitude: 0..3 from values prepared once per band, 4..15 from a table row
// that already includes the fractional gain, 16..63 from a table times that gain, and the rest
// from PowLarge. Returns the OR of the magnitudes, whose top set bit is that of the largest one,
// which is all the headroom needs.
uint32_t DequantiseBand(const int16_t* q, int32_t* out, int32_t count, int32_t sf)
{
    // Splits the gain exponent into whole octaves o and quarter steps f. The arithmetic shift
    // rounds down, so f stays in 0..3 for negative exponents: sf = 98 gives o = -1 and f = 2, that
    // is -1 + 2/4 = -0.5.
    int32_t o = (sf - 100) >> 2;
    int32_t f = (sf - 100) & 3;
    const int32_t* small = kPowSmall + 16 * f;
    int32_t prepared[4] = {0, 0, 0, 0};
    // For sf below 68 the right shift would be 32 or more, which is undefined on a 32-bit value,
    // so the prepared entries stay zero.
    if (23 - o < 32) {
        for (int32_t m = 1; m < 4; ++m) {
            // At sf = 192, o reaches 23 and the shift changes direction; from there on it goes
            // left with saturation, capped at 31.
            prepared[m] = sf < 192 ? small[m] >> (23 - o) : ShiftLeftSaturate(small[m], o - 23 > 31 ? 31 : o - 23);
        }
    }
    uint32_t magnitudes = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t v = q[i];
        int32_t m = v < 0 ? -v : v;
        int32_t y;
        if (m <= 3) {
            y = prepared[m];
        } else if (m <= 15) {
            y = ShiftSigned(small[m], 20 - o);
        } else if (m <= 63) {
            y = ShiftSigned(MulHi(kPowMid[m - 16], kPowScale4[f]), 16 - o);
        } else {
            y = PowLarge(m, f, o);
        }
        magnitudes |= uint32_t(y);
        out[i] = v < 0 ? -y : y;
    }
    return magnitudes;
}

// Walks every (window, band) of an ICS below maxSfb: fn(group, window, band, start, end).
template <typename Fn>
void ForEachBand(const AACDecIcs* ics, Fn fn)
{
    // The window index runs on across groups: with group lengths 3 and 5, the second group starts
    // at window 3, coefficient 384. Bands of one group share its codebooks and scale factors.
    int32_t window = 0;
    for (int32_t g = 0; g < ics->numWindowGroups; ++g) {
        for (int32_t w = 0; w < ics->windowGroupLength[g]; ++w, ++window) {
            int32_t base = window * 128;
            for (int32_t b = 0; b < ics->maxSfb; ++b) {
                fn(g, window, b, base + ics->swbOffset[b], base + ics->swbOffset[b + 1]);
            }
        }
    }
}

// Linear congruential noise, the top 16 bits of the state as a signed value.
void GenerateNoise(uint32_t* state, int32_t* out, int32_t count)
{
    uint32_t s = *state;
    for (int32_t i = 0; i < count; ++i) {
        // Unsigned arithmetic gives the modulo 2^32 wrap the recurrence needs. Outputs lie in
        // -32768..32767, a range AACDecNoiseScale relies on for its shifts.
        s = s * 1664525u + 1013904223u;
        out[i] = int32_t(s) >> 16;
    }
    *state = s;
}

bool DrcApplies(const AACDecCore* core, int32_t channel)
{
    const AACDecDrcInfo& drc = core->drc;
    // The range test comes before the mask lookup, so a channel past the end of excludeMask counts
    // as not excluded and is not used as an index.
    return drc.present && (!drc.excludedChannelsPresent || channel >= kMaxChannels || drc.excludeMask[channel] == 0);
}

} // namespace

// Counts the unused high bits, sign bit included. An OR of zero, a silent spectrum, is capped at
// 31 so the result remains a valid shift count.
int32_t AACDecHeadroom(uint32_t magnitudeOr)
{
    int32_t zeros = CountLeadingZeros(magnitudeOr);
    return zeros > 31 ? 31 : zeros;
}

// Must run first for a channel: it writes every coefficient of each window and sets headroom
// outright, while later stages only lower it. Bad pointers return -1 with nothing written.
int32_t AACDecDequantise(AACDecIcs* ics, const int16_t* spectrum, int32_t* coefficients)
{
    if (ics == nullptr || spectrum == nullptr || coefficients == nullptr) {
        return -1;
    }
    uint32_t magnitudes = 0;
    int32_t length = WindowLength(ics);
    int32_t window = 0;
    for (int32_t g = 0; g < ics->numWindowGroups; ++g) {
        const AACDecWindowGroup& group = ics->groups[g];
        for (int32_t w = 0; w < ics->windowGroupLength[g]; ++w, ++window) {
            int32_t base = window * (ics->windowSequence == kEightShort ? 128 : 0);
            for (int32_t b = 0; b < ics->maxSfb; ++b) {
                int32_t start = base + ics->swbOffset[b];
                int32_t end = base + ics->swbOffset[b + 1];
                int32_t codebook = group.bandCodebook[b];
                // Only codebooks 1 to 11 carry quantised values here. Other bands are cleared, and
                // noise (13) and intensity (14, 15) bands are filled by later stages. pnsUsed is
                // raised but not reset here.
                if (codebook >= 1 && codebook <= 11) {
                    magnitudes |=
                        DequantiseBand(spectrum + start, coefficients + start, end - start, group.scaleFactor[b]);
                } else {
                    if (codebook == 13) {
                        ics->pnsUsed = 1;
                    }
                    MMemSet(coefficients + start, 0, (end - start) * 4);
                }
            }
            // Clears the lines above maxSfb up to the end of this window, since the filter bank
            // takes the whole spectrum and the buffer may hold older data.
            int32_t from = base + ics->swbOffset[ics->maxSfb];
            MMemSet(coefficients + from, 0, (base + length - from) * 4);
        }
    }
    ics->headroom = AACDecHeadroom(magnitudes);
    return 0;
}

// Turns mid and side into left and right in place. The walk follows the left channel's layout, so
// both channels must share window grouping and band offsets.
int32_t AACDecMidSide(AACDecIcs* left, AACDecIcs* right, int32_t* leftCoef, int32_t* rightCoef)
{
    if (left == nullptr || right == nullptr || leftCoef == nullptr || rightCoef == nullptr) {
        return -1;
    }
    uint32_t leftMagnitudes = 0;
    uint32_t rightMagnitudes = 0;
    ForEachBand(left, [&](int32_t g, int32_t, int32_t b, int32_t start, int32_t end) {
        const AACDecWindowGroup& group = left->groups[g];
        int32_t codebook = group.bandCodebook[b];
        // Mask value 2 means all bands; otherwise msUsed decides. For noise and intensity bands
        // the same flag has another meaning, read later by AACDecNoisePair and AACDecIntensity, so
        // they are skipped.
        if (codebook >= 13 || (left->msMaskPresent != 2 && !group.msUsed[b])) {
            return;
        }
        for (int32_t k = start; k < end; ++k) {
            // No scaling: the sum wraps like the 32-bit hardware it was made for.
            uint32_t l = uint32_t(leftCoef[k]);
            uint32_t r = uint32_t(rightCoef[k]);
            leftCoef[k] = int32_t(l + r);
            rightCoef[k] = int32_t(l - r);
            leftMagnitudes |= Magnitude(leftCoef[k]);
            rightMagnitudes |= Magnitude(rightCoef[k]);
        }
    });
    LowerHeadroom(left, leftMagnitudes);
    LowerHeadroom(right, rightMagnitudes);
    return 0;
}

// Scales a band of raw noise so that its energy no longer depends on the random values, then
// applies a gain of 2^(energy/4). Returns the OR of the new magnitudes, not a status.
int32_t AACDecNoiseScale(int32_t* values, int32_t count, int32_t energy)
{
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        sum += uint32_t((int64_t(values[i]) * values[i]) >> 8);
    }
    // Zero has no reciprocal square root, so the values are left as they are.
    if (sum == 0) {
        return 0;
    }
    int32_t z = CountLeadingZeros(sum);
    // The shift is kept even because half of it has to come back out of the square root as s / 2.
    // It puts m in 2^28..2^30: a sum of 0x10000 has z = 15, so s = 12 and m = 2^28.
    int32_t s = (z - 2) & ~1;
    int32_t m = int32_t(s >= 0 ? sum << s : sum >> -s);
    // Reciprocal square root by Newton steps.
    int32_t y = 0x60000000 - m;
    // The iteration converges on 2^44 / sqrt(m), between 2^29 and 2^30 for the range of m above.
    for (int32_t i = 0; i < 4; ++i) {
        int32_t t = MulHi(y, y);
        t = MulHi(m, t);
        t = 0x0C000000 - 4 * t;
        y = int32_t(uint32_t(MulHi(y, t)) << 5);
    }
    // Rounding or the low end of m can bring y to 2^30; the clamp keeps the top two bits clear, so
    // n is at least 2.
    if (uint32_t(y) & 0xC0000000u) {
        y = 0x3FFFFFFF;
    }
    int32_t n = CountLeadingZeros(uint32_t(y));
    int32_t gain = MulHi(kPowScale4[energy & 3], int32_t(uint32_t(y) << (n - 1)));
    int32_t w = (energy >> 2) + s / 2 - 8 - n;
    uint32_t magnitudes = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t v = values[i];
        if (w >= 0) {
            // A 16-bit noise value can move left by at most 16 and still fit in 32 bits, hence the
            // cap.
            v = MulHi(int32_t(uint32_t(v) << (w > 16 ? 16 : w)), gain);
        } else {
            v = MulHi(v, gain) >> (-w > 31 ? 31 : -w);
        }
        values[i] = v;
        magnitudes |= Magnitude(v);
    }
    return int32_t(magnitudes);
}

int32_t AACDecNoiseSingle(AACDecCore* core, AACDecIcs* ics, int32_t* coefficients)
{
    if (core == nullptr || ics == nullptr || coefficients == nullptr) {
        return -1;
    }
    if (!ics->pnsUsed) {
        return 0;
    }
    uint32_t magnitudes = 0;
    ForEachBand(ics, [&](int32_t g, int32_t, int32_t b, int32_t start, int32_t end) {
        if (ics->groups[g].bandCodebook[b] != 13) {
            return;
        }
        // The generator state lives in core and carries on from band to band, so the order in
        // which bands and channels are processed changes the noise.
        GenerateNoise(&core->pnsState, coefficients + start, end - start);
        magnitudes |= uint32_t(AACDecNoiseScale(coefficients + start, end - start, ics->groups[g].scaleFactor[b]));
    });
    LowerHeadroom(ics, magnitudes);
    return 0;
}

// Call with channel 0 and then 1, with nothing altering the right spectrum in between: the first
// call leaves noise there that the second may reuse.
int32_t AACDecNoisePair(AACDecCore* core, AACDecIcs* left, AACDecIcs* right, int32_t* leftCoef, int32_t* rightCoef,
                        int32_t channel)
{
    if (core == nullptr || left == nullptr || right == nullptr || leftCoef == nullptr || rightCoef == nullptr) {
        return -1;
    }
    AACDecIcs* ics = channel == 0 ? left : right;
    int32_t* coef = channel == 0 ? leftCoef : rightCoef;
    if (!ics->pnsUsed) {
        return 0;
    }
    bool common = left->commonWindow != 0;
    uint32_t magnitudes = 0;
    ForEachBand(ics, [&](int32_t g, int32_t, int32_t b, int32_t start, int32_t end) {
        const AACDecWindowGroup& group = ics->groups[g];
        if (group.bandCodebook[b] != 13) {
            return;
        }
        bool otherNoise = common && left->groups[g].bandCodebook[b] == 13 && right->groups[g].bandCodebook[b] == 13;
        if (channel == 0) {
            GenerateNoise(&core->pnsState, coef + start, end - start);
            if (otherNoise) {
                // Copied before scaling, so the right channel can apply its own scale factor to
                // the same random values.
                MMemCpy(rightCoef + start, coef + start, (end - start) * 4);
            }
        } else {
            // With both bands noise-coded, the M/S flag asks for the same noise in both channels,
            // so the copy is kept. Otherwise fresh noise overwrites it.
            bool correlated =
                otherNoise && (left->msMaskPresent == 2 || (left->msMaskPresent == 1 && left->groups[g].msUsed[b]));
            if (!correlated) {
                GenerateNoise(&core->pnsState, coef + start, end - start);
            }
        }
        magnitudes |= uint32_t(AACDecNoiseScale(coef + start, end - start, group.scaleFactor[b]));
    });
    LowerHeadroom(ics, magnitudes);
    return 0;
}

// Rebuilds right bands coded 14 or 15 as scaled copies of the left. For these bands scaleFactor
// holds the intensity position, and each 4 steps change the level by a factor of two.
int32_t AACDecIntensity(AACDecIcs* left, AACDecIcs* right, const int32_t* leftCoef, int32_t* rightCoef)
{
    if (left == nullptr || right == nullptr || leftCoef == nullptr || rightCoef == nullptr) {
        return -1;
    }
    uint32_t magnitudes = 0;
    ForEachBand(right, [&](int32_t g, int32_t, int32_t b, int32_t start, int32_t end) {
        int32_t codebook = right->groups[g].bandCodebook[b];
        if (codebook != 14 && codebook != 15) {
            return;
        }
        int32_t position = right->groups[g].scaleFactor[b];
        bool negate = codebook == 14;
        // A per-band M/S flag flips the sign chosen by the codebook; mask value 2 does not.
        if (left->msMaskPresent == 1 && left->groups[g].msUsed[b]) {
            negate = !negate;
        }
        int32_t scale = kIntensityScale[position & 3];
        int32_t octaves = position >> 2;
        for (int32_t k = start; k < end; ++k) {
            int32_t x = ShiftSigned(leftCoef[k], octaves);
            // The scale has 28 fractional bits; adding 1 << 27 rounds to nearest.
            x = int32_t((int64_t(x) * scale + (1 << 27)) >> 28);
            rightCoef[k] = negate ? -x : x;
            magnitudes |= Magnitude(x);
        }
    });
    LowerHeadroom(right, magnitudes);
    return 0;
}

int32_t AACDecTnsFilter(AACDecCore* core, AACDecIcs* ics, const AACDecTnsData* tns, int32_t* coefficients)
{
    if (core == nullptr || ics == nullptr || tns == nullptr || coefficients == nullptr) {
        return -1;
    }
    bool shortWindows = ics->windowSequence == kEightShort;
    int32_t maxOrder = shortWindows ? 7 : 12;
    int32_t index = core->samplingFrequencyIndex;
    int32_t maxBands = shortWindows ? kTnsMaxBandsShort[index] : kTnsMaxBandsLong[index];
    int32_t limit = ics->maxSfb < maxBands ? ics->maxSfb : maxBands;
    uint32_t magnitudes = 0;
    for (int32_t w = 0; w < ics->numWindows; ++w) {
        // nFilt packs two bits per window: 0b0110 means two filters in window 0 and one in window
        // 1.
        int32_t filters = (tns->nFilt >> (2 * w)) & 3;
        int32_t* x = coefficients + (shortWindows ? w * 128 : 0);
        int32_t top = ics->numSwb;
        const int32_t* table = kTnsCoefficients + (((tns->coefRes >> w) & 1) ? 16 : 0);
        for (int32_t f = 0; f < filters; ++f) {
            int32_t order = tns->orderLength[w][f] & 0xFF;
            int32_t length = tns->orderLength[w][f] >> 8;
            // The cap also keeps the recursion within a, b and history, which are sized for order
            // 12.
            if (order > maxOrder) {
                order = maxOrder;
            }
            // Filters stack downwards from the top band, and top moves even when a filter is
            // skipped. With numSwb 49 and length 20 the first covers bands 29 to 49, cut at limit,
            // and the next starts from 29.
            int32_t bottom = top - length > 0 ? top - length : 0;
            int32_t start = ics->swbOffset[bottom < limit ? bottom : limit];
            int32_t end = ics->swbOffset[top < limit ? top : limit];
            top = bottom;
            if (end <= start || order == 0) {
                continue;
            }
            // Reflection coefficients to direct-form LPC (Q20).
            int32_t a[13] = {0};
            for (int32_t k = 1; k <= order; ++k) {
                int32_t r = table[tns->coef[w][f][k - 1] & 15];
                int32_t b[13];
                for (int32_t i = 1; i < k; ++i) {
                    // Each step reads a[i] and a[k - i] of the previous order, so results go to b
                    // first; updating in place would mix old and new. Doubling MulHi keeps Q20, as
                    // r is Q31.
                    b[i] = int32_t(uint32_t(a[i]) - 2 * uint32_t(MulHi(r, a[k - i])));
                }
                for (int32_t i = 1; i < k; ++i) {
                    a[i] = b[i];
                }
                a[k] = r >> 11;
            }
            // All-pole filter over the band range; wrap-around arithmetic keeps hostile
            // coefficients from overflowing the accumulator into undefined behaviour.
            // The previous outputs, newest first, are history[p .. p + order): each output is
            // written twice, order apart, so that window never wraps and nothing shifts.
            int32_t history[2 * 12] = {0};
            int32_t p = 0;
            bool down = (tns->direction >> (w * 4 + f)) & 1;
            int32_t step = down ? -1 : 1;
            int32_t n = down ? end - 1 : start;
            for (int32_t count = end - start; count > 0; --count, n += step) {
                uint64_t acc = uint64_t(int64_t(x[n])) << 20;
                const int32_t* state = history + p;
                for (int32_t i = 0; i < order; ++i) {
                    acc += uint64_t(int64_t(a[i + 1]) * state[i]);
                }
                int32_t y = Saturate32(int64_t(acc) >> 20);
                if (order > 0) {
                    // For order 3, p goes from 0 to 2 and the output lands in slots 2 and 5; the
                    // next sample reads slots 2, 3 and 4, newest first.
                    p = p == 0 ? order - 1 : p - 1;
                    history[p] = y;
                    history[p + order] = y;
                }
                x[n] = y;
                magnitudes |= Magnitude(y);
            }
        }
    }
    LowerHeadroom(ics, magnitudes);
    return 0;
}

int32_t AACDecApplyDrc(const AACDecDrcInfo* drc, AACDecIcs* ics, int32_t* coefficients)
{
    if (drc == nullptr || ics == nullptr || coefficients == nullptr) {
        return -1;
    }
    uint32_t magnitudes = 0;
    int32_t bandStart = 0;
    for (int32_t i = 0; i < drc->numBands && i < 17; ++i) {
        int32_t bandEnd = 4 * (drc->bandTop[i] + 1);
        if (bandEnd > 1024) {
            bandEnd = 1024;
        }
        int32_t d = drc->dynRngCtl[i] + drc->progRefLevel - 80;
        if (drc->dynRngSgn[i]) {
            d = -d;
        }
        // Division truncates toward zero, so r keeps the sign of d and lies in -23..23, hence the
        // table offset of 23. For d = 30, e = 1 and r = 6; for d = -30, e = -1 and r = -6.
        int32_t e = d / 24;
        int32_t r = d - 24 * e;
        int32_t scale = kDrcScale[r + 23];
        for (int32_t k = bandStart; k < bandEnd; ++k) {
            int32_t x = d > -24 ? ShiftLeftSaturate(coefficients[k], e) : coefficients[k] >> (-e > 31 ? 31 : -e);
            if (r != 0) {
                x = Saturate32((int64_t(x) * scale + (1 << 27)) >> 28);
            }
            coefficients[k] = x;
            magnitudes |= Magnitude(x);
        }
        // The start never moves back. A band top below an earlier one gives an empty band, so no
        // line is scaled twice.
        bandStart = bandEnd > bandStart ? bandEnd : bandStart;
    }
    LowerHeadroom(ics, magnitudes);
    return 0;
}

int32_t AACDecReconstructSingle(AACDecCore* core, AACDecIcs* ics, const AACDecElementInfo* element,
                                const int16_t* spectrum)
{
    int32_t channel = element->firstChannel;
    int32_t coefChannel = channel;
    int32_t tnsIndex = 0;
    // In single-only mode, an element whose tag is not the first one uses the next coefficient
    // buffer and the second TNS slot. PCM output, DRC and the filter bank still go by the
    // element's own channel.
    if (core->singleOnly && element->tag != core->singleTags[0]) {
        coefChannel = channel + 1;
        tnsIndex = 1;
    }
    if (coefChannel >= core->channelBufferCount) {
        return -1;
    }
    int32_t* coef = ChannelCoefficients(core, coefChannel);
    AACDecDequantise(ics, spectrum, coef);
    // Noise goes in before TNS so that the filter shapes it together with the coded lines.
    AACDecNoiseSingle(core, ics, coef);
    if (ics->tnsDataPresent && core->tns[tnsIndex] != nullptr) {
        AACDecTnsFilter(core, ics, core->tns[tnsIndex], coef);
    }
    if (DrcApplies(core, channel)) {
        AACDecApplyDrc(&core->drc, ics, coef);
    }
    AACDecFilterBank(core, ics, coef, ChannelPcm(core, channel), channel);
    if (core->elementsDecoded < kMaxElements) {
        core->elementKind[core->elementsDecoded] = 1;
    }
    return 0;
}

int32_t AACDecReconstructPair(AACDecCore* core, AACDecIcs* left, AACDecIcs* right, const AACDecElementInfo* element,
                              const int16_t* leftSpectrum, const int16_t* rightSpectrum)
{
    int32_t ch = element->firstChannel;
    // Checking the second channel covers both, and happens before either buffer is touched.
    if (ch + 1 >= core->channelBufferCount) {
        return -1;
    }
    int32_t* lc = ChannelCoefficients(core, ch);
    int32_t* rc = ChannelCoefficients(core, ch + 1);
    AACDecDequantise(left, leftSpectrum, lc);
    AACDecDequantise(right, rightSpectrum, rc);
    // AACDecMidSide reads msUsed whenever the mask is not 2, so a mask of 0 has to be stopped
    // here. It runs before the noise and intensity stages, which overwrite the right bands they
    // own.
    if (left->msMaskPresent != 0) {
        AACDecMidSide(left, right, lc, rc);
    }
    AACDecNoisePair(core, left, right, lc, rc, 0);
    AACDecNoisePair(core, left, right, lc, rc, 1);
    // Intensity copies the left spectrum before TNS runs, so each channel's filter then acts on
    // its own full set of bands.
    if (right->intensityUsed) {
        AACDecIntensity(left, right, lc, rc);
    }
    if (left->tnsDataPresent && core->tns[0] != nullptr) {
        AACDecTnsFilter(core, left, core->tns[0], lc);
    }
    if (right->tnsDataPresent && core->tns[1] != nullptr) {
        AACDecTnsFilter(core, right, core->tns[1], rc);
    }
    if (DrcApplies(core, ch)) {
        AACDecApplyDrc(&core->drc, left, lc);
    }
    if (DrcApplies(core, ch + 1)) {
        AACDecApplyDrc(&core->drc, right, rc);
    }
    AACDecFilterBank(core, left, lc, ChannelPcm(core, ch), ch);
    AACDecFilterBank(core, right, rc, ChannelPcm(core, ch + 1), ch + 1);
    return 0;
}
