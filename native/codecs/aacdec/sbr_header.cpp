// SBR header, master and derived frequency band tables and limiter bands. The band
// arithmetic is integer throughout (Q12 logarithms, Q31 bisection for geometric widths), so
// every decoder derives the same tables from the same header.
#include <algorithm>
#include <cstdlib>

#include "native/codecs/aacdec/sbr_hfgen.h"

namespace aacdec {

// Turns a parsed header into the band borders that the SBR tools share, using saturating integer
// helpers so that no floating point is involved. Control runs from SbrParseHeader, whose result
// tells whether the bands changed, to SbrDeriveFreqTables, which calls SbrMasterTable and cuts the
// high, low and noise tables out of the master table. SbrBuildLimiterTable comes last, because it
// needs fLow, kx and k2 from that step as well as the finished patches. The mantissa and exponent
// helpers also serve the envelope decoder. The lookup tables are constant, so the functions share
// no mutable state beyond the records passed in.
const int16_t kSbrLog2Table[65] = {
    -32768, 0,     4096,  6492,  8192,  9511,  10588, 11499, 12288, 12984, 13607, 14170, 14684,
    15157,  15595, 16003, 16384, 16742, 17080, 17400, 17703, 17991, 18266, 18529, 18780, 19021,
    19253,  19476, 19691, 19898, 20099, 20292, 20480, 20662, 20838, 21010, 21176, 21338, 21496,
    21649,  21799, 21945, 22087, 22226, 22362, 22495, 22625, 22752, 22876, 22998, 23117, 23234,
    23349,  23462, 23572, 23680, 23787, 23892, 23994, 24095, 24195, 24292, 24388, 24483, 24576,
};

// Entry i is 32768 / (1 + (i + 1) / 256), the reciprocal of a normalised divisor. SbrDivMantExp
// treats an exact power of two separately, so the table starts one step above it.
const int16_t kSbrRecipTable[256] = {
    32640, 32514, 32388, 32264, 32140, 32018, 31896, 31775, 31655, 31536, 31418, 31301, 31184, 31069, 30954, 30840,
    30728, 30615, 30504, 30394, 30284, 30175, 30067, 29959, 29853, 29747, 29642, 29537, 29434, 29331, 29229, 29127,
    29026, 28926, 28827, 28728, 28630, 28533, 28436, 28340, 28244, 28150, 28056, 27962, 27869, 27777, 27685, 27594,
    27504, 27414, 27324, 27236, 27148, 27060, 26973, 26887, 26801, 26715, 26631, 26546, 26462, 26379, 26297, 26214,
    26133, 26052, 25971, 25891, 25811, 25732, 25653, 25575, 25497, 25420, 25343, 25267, 25191, 25116, 25041, 24966,
    24892, 24818, 24745, 24672, 24600, 24528, 24457, 24385, 24315, 24245, 24175, 24105, 24036, 23967, 23899, 23831,
    23764, 23697, 23630, 23564, 23498, 23432, 23367, 23302, 23237, 23173, 23109, 23046, 22982, 22920, 22857, 22795,
    22733, 22672, 22611, 22550, 22490, 22429, 22370, 22310, 22251, 22192, 22134, 22075, 22017, 21960, 21902, 21845,
    21789, 21732, 21676, 21620, 21565, 21509, 21454, 21400, 21345, 21291, 21237, 21183, 21130, 21077, 21024, 20972,
    20919, 20867, 20815, 20764, 20713, 20662, 20611, 20560, 20510, 20460, 20410, 20361, 20311, 20262, 20214, 20165,
    20117, 20068, 20021, 19973, 19925, 19878, 19831, 19784, 19738, 19692, 19645, 19600, 19554, 19508, 19463, 19418,
    19373, 19329, 19284, 19240, 19196, 19152, 19108, 19065, 19022, 18979, 18936, 18893, 18851, 18809, 18766, 18725,
    18683, 18641, 18600, 18559, 18518, 18477, 18437, 18396, 18356, 18316, 18276, 18236, 18197, 18157, 18118, 18079,
    18040, 18001, 17963, 17924, 17886, 17848, 17810, 17772, 17735, 17697, 17660, 17623, 17586, 17549, 17513, 17476,
    17440, 17404, 17368, 17332, 17296, 17261, 17225, 17190, 17155, 17120, 17085, 17050, 17015, 16981, 16947, 16913,
    16878, 16845, 16811, 16777, 16744, 16710, 16677, 16644, 16611, 16578, 16546, 16513, 16481, 16448, 16416, 16384,
};

// Entry i is 32768 * sqrt((1 + (i + 1) / 256) / 2), indexed in the same way as the reciprocals.
// The last entry saturates at 32767.
const int16_t kSbrSqrtTable[256] = {
    23216, 23261, 23306, 23351, 23396, 23440, 23485, 23530, 23574, 23619, 23663, 23707, 23752, 23796, 23840, 23884,
    23927, 23971, 24015, 24059, 24102, 24146, 24189, 24232, 24275, 24319, 24362, 24405, 24448, 24491, 24533, 24576,
    24619, 24661, 24704, 24746, 24788, 24831, 24873, 24915, 24957, 24999, 25041, 25083, 25125, 25166, 25208, 25249,
    25291, 25332, 25374, 25415, 25456, 25497, 25538, 25580, 25620, 25661, 25702, 25743, 25784, 25824, 25865, 25905,
    25946, 25986, 26027, 26067, 26107, 26147, 26187, 26227, 26267, 26307, 26347, 26387, 26426, 26466, 26506, 26545,
    26585, 26624, 26663, 26703, 26742, 26781, 26820, 26859, 26898, 26937, 26976, 27015, 27054, 27092, 27131, 27170,
    27208, 27247, 27285, 27324, 27362, 27400, 27439, 27477, 27515, 27553, 27591, 27629, 27667, 27705, 27743, 27780,
    27818, 27856, 27893, 27931, 27969, 28006, 28043, 28081, 28118, 28155, 28193, 28230, 28267, 28304, 28341, 28378,
    28415, 28452, 28489, 28525, 28562, 28599, 28635, 28672, 28709, 28745, 28782, 28818, 28854, 28891, 28927, 28963,
    28999, 29035, 29072, 29108, 29144, 29180, 29215, 29251, 29287, 29323, 29359, 29394, 29430, 29466, 29501, 29537,
    29572, 29608, 29643, 29678, 29714, 29749, 29784, 29819, 29854, 29890, 29925, 29960, 29995, 30030, 30064, 30099,
    30134, 30169, 30204, 30238, 30273, 30308, 30342, 30377, 30411, 30446, 30480, 30515, 30549, 30583, 30617, 30652,
    30686, 30720, 30754, 30788, 30822, 30856, 30890, 30924, 30958, 30992, 31026, 31059, 31093, 31127, 31161, 31194,
    31228, 31261, 31295, 31328, 31362, 31395, 31429, 31462, 31495, 31529, 31562, 31595, 31628, 31661, 31694, 31727,
    31761, 31794, 31826, 31859, 31892, 31925, 31958, 31991, 32024, 32056, 32089, 32122, 32154, 32187, 32219, 32252,
    32284, 32317, 32349, 32382, 32414, 32446, 32479, 32511, 32543, 32575, 32608, 32640, 32672, 32704, 32736, 32767,
};

namespace {

// The position in this list is the index into the next three tables, so all four must keep the
// same order.
const uint32_t kSbrRates[12] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
const int16_t kStartMin[12] = {7, 7, 10, 11, 12, 16, 16, 17, 24, 32, 35, 48};
const int16_t kStopMin[12] = {13, 15, 20, 21, 23, 32, 32, 35, 48, 64, 70, 96};
// Selects the row of kStartOffset for each rate; the three lowest rates share row 6, whose offsets
// are not negative.
const int16_t kOffsetRow[12] = {5, 5, 4, 4, 4, 3, 2, 1, 0, 6, 6, 6};
const int8_t kStartOffset[7][16] = {
    {-8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7}, {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13},
    {-5, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16},  {-6, -4, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16},
    {-4, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20},  {-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 24},
    {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 24, 28, 33},
};
// These are 12, 10 and 8 bands per octave. Entry 0 is a placeholder, since freqScale 0 takes the
// linear branch of SbrMasterTable.
const int32_t kBandsPerOctaveQ11[4] = {0, 24576, 20480, 16384};
// About 1.2, 2 and 3 limiter bands per octave; entry 0 is not reached because SbrBuildLimiterTable
// returns early for it.
const int32_t kLimiterBandsQ13[4] = {0, 9830, 16384, 24576};

// Ascending Shell sort with the gaps 1, 4, 13, 40, ...
void ShellSort(int16_t* values, int32_t count)
{
    // The loop overshoots count and the division by 3 steps back: for 10 values the gap grows 1,
    // 4, 13 and sorting starts at 4. The final pass with gap 1 guarantees the order.
    int32_t gap = 1;
    while (gap <= count) {
        gap = 3 * gap + 1;
    }
    for (gap /= 3; gap > 0; gap /= 3) {
        for (int32_t i = gap; i < count; ++i) {
            int16_t v = values[i];
            int32_t j = i;
            while (j >= gap && values[j - gap] > v) {
                values[j] = values[j - gap];
                j -= gap;
            }
            values[j] = v;
        }
    }
}

// Even band count of B (Q11 bands per octave) times a Q12 logarithm.
int32_t EvenBands(int32_t bandsQ11, int32_t log2Q12)
{
    // Q11 times Q12 shifted by 15 leaves Q8. Halving, rounding and doubling then gives an even
    // count: 20480 over one octave (4096) gives 2560, and (2560 + 256) >> 9 = 5 gives 10 bands.
    int32_t v = (bandsQ11 * log2Q12) >> 15;
    return ((v + 256) >> 9) * 2;
}

} // namespace

int32_t SbrLog2Ratio(int32_t a, int32_t b)
{
    // The result is log2(b / a), with the divisor first: (16, 32) gives 20480 - 16384 = 4096, one
    // octave. Clamping keeps both values inside the 65-entry table, and the final clip is needed
    // because the entry for 0 is -32768.
    a = std::min(64, std::max(0, a));
    b = std::min(64, std::max(0, b));
    return SbrClip16(int32_t(kSbrLog2Table[b]) - kSbrLog2Table[a]);
}

int32_t SbrLog2Int(int32_t i)
{
    return kSbrLog2Table[std::min(64, std::max(0, i))];
}

int32_t SbrDivInt(int32_t a, int32_t b)
{
    a = std::min(a, 0x7FFFFFFE);
    if (a < 0 || b <= 0 || a < b) {
        return 0;
    }
    // Shift-and-subtract division, rounding down. For 13 / 3 the largest fitting shift is 2, so
    // the quotient gains 4 and the remainder 1 ends the loop.
    int32_t quotient = 0;
    int32_t remainder = a;
    while (remainder >= b) {
        int32_t s = 0;
        // The shifted divisor saturates instead of wrapping.
        while (s < 30 && (int64_t(b) << (s + 1)) <= remainder) {
            ++s;
        }
        quotient += int32_t(1) << s;
        remainder -= b << s;
    }
    return quotient;
}

int32_t SbrAddMantExp(int32_t m1, int32_t e1, int32_t m2, int32_t e2)
{
    // The operand with the smaller exponent is shifted down to the larger one. The shift stops at
    // 15, where a positive 16-bit mantissa has already become 0.
    int32_t d = e1 - e2;
    int32_t e = e1;
    if (d < 0) {
        m1 >>= std::min(-d, 15);
        e = e2;
    } else if (d > 0) {
        m2 >>= std::min(d, 15);
    }
    int32_t sum = m1 + m2;
    // A sum outside 16 bits is halved and its exponent raised: 0x4000 + 0x4000 at exponent 1
    // becomes 0x4000 at exponent 2.
    if (sum < -32768 || sum > 32767) {
        sum >>= 1;
        ++e;
    }
    // The exponent goes in the upper half and the mantissa in the lower. Callers must cast the
    // lower half to int16_t to recover its sign, as SbrUnmapCoupling does.
    return int32_t(uint32_t(e) << 16 | (uint32_t(sum) & 0xFFFF));
}

SbrMantExp SbrDivMantExp(int32_t m1, int32_t e1, int32_t m2, int32_t e2)
{
    int32_t n = SbrNorm16(m2);
    // Keeps the nine bits below the leading one of the normalised divisor. Zero means a power of
    // two at this precision, so no reciprocal is needed; otherwise two neighbouring values of k
    // share a table entry.
    int32_t k = ((int32_t(int16_t(m2)) << n) >> 5) & 0x1FF;
    int32_t m;
    int32_t l;
    if (k != 0) {
        int64_t p = 2 * int64_t(m1) * kSbrRecipTable[(k - 1) >> 1];
        int32_t product = int32_t(std::min<int64_t>(p, INT32_MAX));
        l = SbrNorm32(product);
        m = int32_t(uint32_t(product) << l) >> 16;
    } else {
        l = SbrNorm16(m1);
        m = SbrClip16(m1 << l);
    }
    // The exponent takes back both normalising shifts. With zero exponents, 0x4000 / 0x6000 (0.5 /
    // 0.75) uses entry 127, giving mantissa 21845 with l = 1 and exponent 0, which is 0.667.
    int32_t e = SbrClip16(e1 - e2 + n + 1 - l);
    return SbrMantExp{int16_t(m), int16_t(e)};
}

void SbrSqrtMantExp(int16_t* m, int16_t* e)
{
    if (*m <= 0) {
        *m = 0;
        *e = -16;
        return;
    }
    int32_t n = SbrNorm16(*m);
    int32_t k = ((int32_t(*m) << n) >> 5) & 0x1FF;
    // 23170 is sqrt(0.5) in Q15, the root of a mantissa of exactly one half.
    int32_t r = k == 0 ? 23170 : kSbrSqrtTable[(k - 1) >> 1];
    int32_t g = std::max(-32768, int32_t(*e) - n);
    // An odd exponent cannot be halved exactly, so it is raised by one and the root is scaled by
    // sqrt(0.5) to compensate. Mantissa 0x4000 at exponent 1, the value 1, gives about 16383 at
    // exponent 1.
    if (g & 1) {
        r = SbrMulQ15(r, 23170);
        g = std::min(32767, g + 1);
    }
    *m = int16_t(r);
    *e = int16_t(g >> 1);
}

int32_t SbrRateIndex(uint32_t rate)
{
    for (int32_t i = 0; i < 12; ++i) {
        if (kSbrRates[i] == rate) {
            return i;
        }
    }
    // Only exact rates match; SbrMasterTable turns this into a failure.
    return -1;
}

void SbrInitHeader(SbrHeader* header, uint32_t outRate)
{
    *header = SbrHeader{};
    header->outRate = outRate;
    // These values stand until a header is parsed. The fields from freqScale on match what
    // SbrParseHeader restores when the optional groups are absent.
    header->ampRes = 1;
    header->startFreq = 15;
    header->stopFreq = 6;
    header->xoverBand = 0;
    header->freqScale = 2;
    header->alterScale = 1;
    header->noiseBands = 2;
    header->limiterBands = 2;
    header->limiterGains = 2;
    header->interpolFreq = 1;
    header->smoothingMode = 1;
}

int32_t SbrParseHeader(SbrHeader* header, AACBitReader* reader, int32_t stereo)
{
    SbrHeader old = *header;
    // The fixed part is read in one go, and bits 3 and 2 are skipped. The last two bits announce
    // the optional groups, which must then be read in this order.
    uint32_t bits = AACBitReaderRead(reader, 16);
    header->ampRes = int16_t(bits >> 15);
    header->startFreq = int16_t((bits >> 11) & 15);
    header->stopFreq = int16_t((bits >> 7) & 15);
    header->xoverBand = int16_t((bits >> 4) & 7);
    bool extra1 = (bits >> 1) & 1;
    bool extra2 = bits & 1;
    if (extra1) {
        header->freqScale = int16_t(AACBitReaderRead(reader, 2));
        header->alterScale = int16_t(AACBitReaderRead(reader, 1));
        header->noiseBands = int16_t(AACBitReaderRead(reader, 2));
    } else {
        // An absent group means the defaults, not the values of the previous header.
        header->freqScale = 2;
        header->alterScale = 1;
        header->noiseBands = 2;
    }
    if (extra2) {
        header->limiterBands = int16_t(AACBitReaderRead(reader, 2));
        header->limiterGains = int16_t(AACBitReaderRead(reader, 2));
        header->interpolFreq = int16_t(AACBitReaderRead(reader, 1));
        header->smoothingMode = int16_t(AACBitReaderRead(reader, 1));
    } else {
        header->limiterBands = 2;
        header->limiterGains = 2;
        header->interpolFreq = 1;
        header->smoothingMode = 1;
    }
    header->channelMode = stereo ? 2 : 1;
    // Only fields that shape the band tables count, plus a header whose state was not yet 2. A new
    // ampRes, limiter or smoothing setting alone returns 0, although it is already stored in the
    // header.
    bool changed = old.state != 2 || old.startFreq != header->startFreq || old.stopFreq != header->stopFreq ||
                   old.xoverBand != header->xoverBand || old.freqScale != header->freqScale ||
                   old.alterScale != header->alterScale || old.noiseBands != header->noiseBands;
    return changed ? 1 : 0;
}

void SbrGeometricWidths(int32_t start, int32_t stop, int32_t count, int16_t* widths)
{
    // Bisection for a Q31 factor F with stop * F^count close to start.
    int32_t f = 0x3F000000;
    // The step halves only when the search reverses direction, so F can first travel at full step.
    // The loop ends when the step reaches 0 or after 100 rounds.
    int32_t step = 0x20000000;
    bool up = true;
    for (int32_t round = 0; round < 100 && step != 0; ++round) {
        int32_t f16 = f >> 16;
        // Borders are held in Q24, so stop must stay below 128 to fit. Each pass of the inner loop
        // multiplies by F twice, and an odd count adds one more factor.
        int32_t p = stop << 24;
        for (int32_t i = 0; i < count / 2; ++i) {
            int32_t t = int32_t((int64_t(2 * f16) * (p >> 16)) >> 16);
            p = SbrSat32(int64_t(t) * (2 * f16));
        }
        if (count & 1) {
            p = SbrSat32(int64_t(f16) * (p >> 16) * 2);
        }
        // Falling short of start means F is too small, so it moves up; saturation keeps it below
        // 1.
        if (p < (start << 24)) {
            if (!up) {
                step >>= 1;
            }
            f = SbrSat32(int64_t(f) + step);
            up = true;
        } else {
            if (up) {
                step >>= 1;
            }
            f = SbrSat32(int64_t(f) - step);
            up = false;
        }
    }
    int32_t q = f >> 16;
    // Walks down from stop, multiplying by F and rounding each border to the nearest band. For 16
    // to 32 in two bands F is about 0.707, the borders are 23 and 16, and the widths are 7 and 9.
    int32_t b = stop << 24;
    int32_t prev = stop;
    for (int32_t j = count - 1; j >= 0; --j) {
        b = SbrSat32((int64_t(b >> 16) * q) << 1);
        int32_t border = SbrSat32(int64_t(b) + 0x800000) >> 24;
        widths[j] = int16_t(SbrClip16(prev - border));
        prev = border;
    }
    // Rounding can leave a wider band below a narrower one. Sorting makes the widths
    // non-decreasing without changing their sum.
    ShellSort(widths, count);
}

int32_t SbrMasterTable(const SbrHeader* header, int16_t* master, int32_t* nMaster)
{
    int32_t r = SbrRateIndex(header->outRate);
    if (r < 0) {
        return -1;
    }
    int32_t k0 = kStartMin[r] + kStartOffset[kOffsetRow[r]][header->startFreq & 15];
    int32_t k2;
    if (header->stopFreq == 14) {
        k2 = 2 * k0;
    } else if (header->stopFreq == 15) {
        k2 = 3 * k0;
    } else {
        int16_t widths[13];
        // The stop border climbs from kStopMin towards 64 in 13 geometric steps, and stopFreq says
        // how many to take; 0 leaves it at kStopMin.
        SbrGeometricWidths(kStopMin[r], 64, 13, widths);
        k2 = kStopMin[r];
        for (int32_t i = 0; i < header->stopFreq; ++i) {
            k2 += widths[i];
        }
    }
    k2 = std::min(k2, 64);
    uint32_t rate = header->outRate;
    // The permitted span shrinks as the rate rises: 48 bands in general, 35 at 44100 and 32 from
    // 48000 up. This also caps the linear count at 48.
    if (k2 - k0 > 48 || k0 >= k2 || (rate == 44100 && k2 - k0 > 35) || (rate >= 48000 && k2 - k0 > 32)) {
        return -1;
    }
    int16_t widths[64];
    int32_t count = 0;
    if (header->freqScale == 0) {
        int32_t dk = header->alterScale ? 2 : 1;
        // The count is forced even. A span of 18 with double widths gives ((9 + 1) & ~1) = 10
        // bands.
        count = header->alterScale ? ((((k2 - k0) >> 1) + 1) & ~1) : ((k2 - k0) & ~1);
        if (count <= 0 || count > 48) {
            return -1;
        }
        for (int32_t i = 0; i < count; ++i) {
            widths[i] = int16_t(dk);
        }
        // Whatever the even count misses is spread one band at a time, taken from the lowest
        // widths or added to the highest. For the span of 18, diff is -2 and the two lowest bands
        // shrink to 1.
        int32_t diff = k2 - (k0 + count * dk);
        int32_t lo = 0;
        int32_t hi = count - 1;
        while (diff != 0) {
            if (diff < 0) {
                widths[lo++ % count] -= 1;
                ++diff;
            } else {
                widths[(hi-- + count) % count] += 1;
                --diff;
            }
        }
    } else {
        int32_t bands = kBandsPerOctaveQ11[header->freqScale & 3];
        // Above a ratio of 2.245 the range is split at k1, one octave above k0, so that the upper
        // part can have its own density.
        if (1000 * k2 > 2245 * k0) {
            int32_t k1 = 2 * k0;
            int32_t bandsA = EvenBands(bands, SbrLog2Ratio(k0, k1));
            int32_t a = (bands * SbrLog2Ratio(k1, k2)) >> 15;
            if (a == 0x8000) {
                a = 0x7FFF;
            }
            if (header->alterScale) {
                // 25200 / 32768 is about 1 / 1.3, giving fewer and wider bands above k1. From 32
                // to 64 at 10 per octave, a falls from 2560 to 1968, which becomes 8 bands instead
                // of 10.
                a = (a * 25200) >> 15;
            }
            if (bandsA < 2 || a < 256 || a > 32511) {
                return -1;
            }
            int32_t bandsB = ((a + 256) >> 9) * 2;
            if (bandsA + bandsB > 48) {
                return -1;
            }
            SbrGeometricWidths(k0, k1, bandsA, widths);
            // The widths are sorted, so checking the first one is enough to catch an empty band.
            if (widths[0] == 0) {
                return -1;
            }
            int16_t* wb = widths + bandsA;
            SbrGeometricWidths(k1, k2, bandsB, wb);
            // Widths should not drop at k1. The narrowest upper band grows at the expense of the
            // widest, by at most half their difference, so k2 stays put; sorting then restores the
            // order.
            if (wb[0] < widths[bandsA - 1]) {
                int32_t c = std::min(widths[bandsA - 1] - wb[0], (wb[bandsB - 1] - wb[0]) >> 1);
                wb[0] = int16_t(wb[0] + c);
                wb[bandsB - 1] = int16_t(wb[bandsB - 1] - c);
                ShellSort(wb, bandsB);
            }
            count = bandsA + bandsB;
        } else {
            count = EvenBands(bands, SbrLog2Ratio(k0, k2));
            if (count < 2 || count > 48) {
                return -1;
            }
            SbrGeometricWidths(k0, k2, count, widths);
            if (widths[0] == 0) {
                return -1;
            }
        }
    }
    master[0] = int16_t(k0);
    for (int32_t i = 0; i < count; ++i) {
        master[i + 1] = int16_t(master[i] + widths[i]);
    }
    *nMaster = count;
    return 0;
}

int32_t SbrDeriveFreqTables(const SbrHeader* header, SbrFreqTables* t)
{
    int32_t nMaster = 0;
    // A failure here or further down leaves t partly rewritten, so its contents are valid only
    // after a return of 0.
    if (SbrMasterTable(header, t->master, &nMaster) != 0) {
        return -1;
    }
    // Widths from a degenerate bisection can be zero or negative: such tables are unusable.
    for (int32_t i = 0; i < nMaster; ++i) {
        if (t->master[i + 1] <= t->master[i] || t->master[i + 1] > 64) {
            return -1;
        }
    }
    t->nMaster = nMaster;
    if (nMaster < header->xoverBand) {
        return -1;
    }
    int32_t nHigh = nMaster - header->xoverBand;
    if (nHigh < 1 || nHigh > 48) {
        return -1;
    }
    t->nHigh = nHigh;
    // The high table is the master table without its first xoverBand bands, which moves kx up
    // while k2 stays.
    for (int32_t i = 0; i <= nHigh; ++i) {
        t->fHigh[i] = t->master[i + header->xoverBand];
    }
    int32_t nLow;
    // With an odd count the first low band is a single high band and the rest are pairs: nHigh = 5
    // gives borders 0, 1, 3 and 5 of fHigh. DeltaDecode relies on this same mapping for its
    // history.
    if (nHigh & 1) {
        nLow = (nHigh + 1) / 2;
        t->fLow[0] = t->fHigh[0];
        for (int32_t i = 1; i <= nLow; ++i) {
            t->fLow[i] = t->fHigh[2 * i - 1];
        }
    } else {
        nLow = nHigh / 2;
        for (int32_t i = 0; i <= nLow; ++i) {
            t->fLow[i] = t->fHigh[2 * i];
        }
    }
    if (nLow < 1 || nLow > 24 || t->fLow[0] > 32 || t->fLow[0] >= t->fLow[nLow]) {
        return -1;
    }
    t->nLow = nLow;
    int32_t nq;
    if (header->noiseBands == 0) {
        nq = 1;
    } else {
        int32_t l = SbrLog2Ratio(t->fHigh[0], t->fHigh[nHigh]);
        // Noise bands per octave times octaves, in Q11, with 1024 added for rounding. For kx 16,
        // k2 48 and noiseBands 2, l is 6492, the sum is 7516 and nq is 3.
        int32_t s = SbrSat32(int64_t((l >> 2) * header->noiseBands) << 1);
        int64_t sum = int64_t(s) + 1024;
        if (sum > INT32_MAX) {
            nq = -1;
        } else {
            nq = int32_t(int16_t(uint16_t(sum)) >> 11); // bits 15..11 as a signed 5-bit number
        }
        if (nq == 0) {
            nq = 1;
        }
    }
    if (nq > 5 || nq < 1) {
        return -1;
    }
    t->nNoise = nq;
    t->fNoise[0] = t->fLow[0];
    int32_t i = 0;
    for (int32_t k = 1; k <= nq; ++k) {
        // Shares the remaining low bands evenly among the remaining noise bands: 8 low bands in 3
        // give borders 2, 5 and 8. The last divisor is 1, so the final border is always k2.
        i += SbrDivInt(nLow - i, nq + 1 - k);
        t->fNoise[k] = t->fLow[i];
    }
    t->kx = t->fLow[0];
    t->k2 = t->fLow[nLow];
    return 0;
}

int32_t SbrBuildLimiterTable(SbrFreqTables* t, const SbrPatchSet* patches, int32_t limiterBands)
{
    int32_t kx = t->kx;
    int32_t k2 = t->k2;
    int32_t numPatches = patches->numPatches;
    if (t->nLow < 1 || numPatches < 1) {
        return -1;
    }
    if (limiterBands == 0) {
        t->limiter[0] = 0;
        // Limiter borders count from kx, so this single band spans the whole SBR range.
        t->limiter[1] = int16_t(k2 - kx);
        t->nLimiter = 1;
        return 0;
    }
    // Patch borders relative to kx: each patch's first target band, then k2.
    int16_t borders[7];
    for (int32_t i = 0; i < numPatches; ++i) {
        borders[i] = int16_t(patches->patches[i].targetStart - kx);
    }
    borders[numPatches] = int16_t(k2 - kx);
    int16_t table[32];
    // The low band borders and the inner patch borders together make nLim + 1 entries. The fixed
    // arrays hold up to 6 patches with the 24 low bands that SbrDeriveFreqTables allows.
    int32_t nLim = t->nLow + numPatches - 1;
    for (int32_t i = 0; i <= t->nLow; ++i) {
        table[i] = int16_t(t->fLow[i] - kx);
    }
    for (int32_t i = 1; i < numPatches; ++i) {
        table[t->nLow + i] = borders[i];
    }
    ShellSort(table, nLim + 1);
    auto isBorder = [&](int32_t v) {
        for (int32_t i = 0; i <= numPatches; ++i) {
            if (borders[i] == v) {
                return true;
            }
        }
        return false;
    };
    int32_t perOctave = kLimiterBandsQ13[limiterBands & 3];
    int32_t count = nLim;
    int32_t prev = 0;
    for (int32_t cur = 1; cur <= nLim; ++cur) {
        int32_t x = SbrLog2Ratio(kx + table[prev], kx + table[cur]);
        // Q12 times Q13 shifted by 15 leaves Q10, so 502 is about 0.49 of a limiter band. With
        // limiterBands 2 and a border at 16, 18 gives 348 and is merged, while 19 gives 508 and is
        // kept.
        int32_t y = (x * perOctave) >> 15;
        if (y >= 502) {
            prev = cur;
        } else if (table[cur] == table[prev]) {
            // k2 marks a dropped entry: it is larger than any border counted from kx, so the sort
            // below moves it past the survivors. prev stays, as the next border is measured from
            // the last one kept.
            table[cur] = int16_t(k2);
            --count;
        } else if (isBorder(table[cur])) {
            // Patch borders win over low band borders. Two close patch borders both stay, and a
            // close low band border before a patch border is dropped in its favour.
            if (isBorder(table[prev])) {
                prev = cur;
            } else {
                table[prev] = int16_t(k2);
                --count;
                prev = cur;
            }
        } else {
            table[cur] = int16_t(k2);
            --count;
        }
    }
    // After this sort the first count + 1 entries are the surviving borders in ascending order.
    ShellSort(table, nLim + 1);
    // The check precedes any write to t, so a failure keeps the previous limiter table.
    if (count < 1 || count > 12) {
        return -1;
    }
    for (int32_t i = 0; i <= count; ++i) {
        t->limiter[i] = table[i];
    }
    t->nLimiter = count;
    return 0;
}

} // namespace aacdec
