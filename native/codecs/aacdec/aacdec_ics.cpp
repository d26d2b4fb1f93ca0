// Individual channel stream: ics_info, section data, scale factors, pulse and TNS data and the
// Huffman-coded spectrum.
#include <array>

#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/aacdec/aacdec_tables.h"
#include "native/codecs/platform/mplatform.h"

using namespace aacdec;

namespace {

// The window sequence with eight windows of 128 lines. The other three values use a single window
// of 1024 lines.
constexpr int32_t kEightShort = 2;

// Longest escape prefix the standard allows: magnitudes stay below 2^13.
constexpr int32_t kMaxEscapePrefix = 8;

// Where the codewords of each length start and end, per spectral codebook, derived once from
// the counts of the canonical tables: a left-aligned window below limit[L] holds a codeword of
// length L (or shorter). Codewords of up to kFastBits bits are also found directly from the
// window's top bits.
constexpr int32_t kFastBits = 9;

// Lookup data for one codebook. An entry in fast cannot be 0 by accident, because its length part
// is at least 1. The largest length there is 9, and 9 << 11 plus an 11-bit index still fits in 16
// bits.
struct CanonicalIndex {
    int32_t minLength;
    // Needs 64 bits: when the codes of a length run up to all ones, the limit is 2^32.
    uint64_t limit[17];            // (first code of length L + count[L]) << (32 - L)
    uint32_t base[17];             // first code of length L
    uint32_t offset[17];           // index of its first symbol
    uint16_t fast[1 << kFastBits]; // length << 11 | symbol index; 0 for longer codewords
};

// Rebuilds the canonical codes from the counts alone: codes of one length are consecutive, and
// going to the next length doubles the next free code. One code of length 1 and two of length 2
// give 0, 10 and 11, with base[2] = 2, offset[2] = 1, limit[1] = 2^31 and limit[2] = 2^32.
std::array<CanonicalIndex, 11> BuildIndexes()
{
    std::array<CanonicalIndex, 11> all{};
    for (int32_t c = 0; c < 11; ++c) {
        const SpectralCodebook& book = kSpectralCodebooks[c];
        CanonicalIndex& x = all[size_t(c)];
        uint32_t code = 0;
        uint32_t index = 0;
        x.minLength = 0;
        for (int32_t length = 1; length <= 16; ++length) {
            uint32_t count = book.count[length - 1];
            if (count != 0 && x.minLength == 0) {
                x.minLength = length;
            }
            x.base[length] = code;
            x.offset[length] = index;
            x.limit[length] = uint64_t(code + count) << (32 - length);
            // A short codeword owns every 9-bit window that starts with it. The 2-bit code 10
            // fills the 128 entries from 2 << 7 = 256 to 383.
            for (uint32_t i = 0; length <= kFastBits && i < count; ++i) {
                uint32_t first = (code + i) << (kFastBits - length);
                for (uint32_t suffix = 0; suffix < (1u << (kFastBits - length)); ++suffix) {
                    x.fast[first + suffix] = uint16_t((length << 11) | (index + i));
                }
            }
            index += count;
            code = (code + count) << 1;
        }
    }
    return all;
}

// Codebook n is found at index n - 1, in step with kSpectralCodebooks; codebook 0 has no
// codewords.
const std::array<CanonicalIndex, 11> kCanonical = BuildIndexes();

// A width-bit two's-complement field of a packed symbol.
inline int32_t SignedField(uint32_t value, int32_t width)
{
    // Moves the field's top bit to bit 31, so that the arithmetic shift back spreads the sign: the
    // 3-bit value 6 becomes -2. Bits above the field fall out on the way.
    int32_t shift = 32 - width;
    return int32_t(value << shift) >> shift;
}

// Reads a run of n ones closed by a zero, then n + 4 bits added to 2^(n + 4). The bits 1 0 00101
// give n = 1, a width of 5 and 32 + 5 = 37. The shortest form covers 16..31, the longest
// 4096..8191. A ninth one returns -1 and leaves *magnitude unset.
int32_t ReadEscape(AACBitReader* reader, int32_t* magnitude)
{
    int32_t ones = 0;
    while (AACBitReaderReadBit(reader) != 0) {
        if (++ones > kMaxEscapePrefix) {
            return -1;
        }
    }
    int32_t width = ones + 4;
    *magnitude = (1 << width) + int32_t(AACBitReaderRead(reader, width));
    return 0;
}

// The three symbol layouts: quads (codebooks 1..4), pairs (5..10) and the escape pairs (11).
enum class Layout { kQuad, kPair, kEscape };

// One codeword of a codebook with the given layout and its sign bits (and escapes): writes 4 or
// 2 values. The window is the next 32 bits; every codeword with its sign bits fits in it (the
// longest is 16 + 4 bits), and only its top bits are looked at, so bits past the codeword do not
// change the result. Returns 0, or -1 for an escape prefix longer than kMaxEscapePrefix.
template <Layout L>
inline int32_t DecodeCodeword(AACBitReader* reader, const SpectralCodebook& book, const CanonicalIndex& canonical,
                              int16_t* values)
{
    constexpr int32_t kCount = L == Layout::kQuad ? 4 : 2;
    const uint32_t window = AACBitReaderPeek(reader, 32);

    // Canonical search: codewords of one length are consecutive, so the symbol index follows
    // from how far the code lies past the first codeword of its length.
    const uint32_t found = canonical.fast[window >> (32 - kFastBits)];
    int32_t length;
    uint32_t index;
    if (found != 0) [[likely]] {
        length = int32_t(found >> 11);
        index = found & 0x7FF;
    } else {
        // A zero entry in the fast table rules out 9 bits or fewer, so the search starts at 10.
        // The bound by maxLength ends it for any window.
        length = kFastBits + 1;
        while (window >= canonical.limit[length] && length < book.maxLength) {
            ++length;
        }
        index = canonical.offset[length] + ((window >> (32 - length)) - canonical.base[length]);
    }
    const uint32_t symbol = kSpectralSymbols[book.firstSymbol + index];

    // Number of sign bits that follow the codeword. When it is 0 the packed fields already carry
    // their signs, which is why quads and pairs are unpacked as signed fields. The escape layout
    // needs 6 unsigned bits, since its values reach 16.
    int32_t signs;
    int32_t v[kCount];
    if constexpr (L == Layout::kQuad) {
        signs = int32_t((symbol >> 12) & 7);
        for (int32_t i = 0; i < 4; ++i) {
            v[i] = SignedField((symbol >> (9 - 3 * i)) & 7, 3);
        }
    } else if constexpr (L == Layout::kPair) {
        signs = int32_t((symbol >> 10) & 3);
        v[0] = SignedField((symbol >> 5) & 31, 5);
        v[1] = SignedField(symbol & 31, 5);
    } else {
        signs = int32_t((symbol >> 12) & 3);
        v[0] = int32_t((symbol >> 6) & 63);
        v[1] = int32_t(symbol & 63);
    }
    // The signs are taken from the window, so they can be skipped together with the codeword. This
    // must come before ReadEscape, because the escape sequences follow the sign bits in the
    // stream.
    AACBitReaderSkip(reader, length + signs);
    if (signs != 0) {
        // The sign bits follow the codeword, one per non-zero value in order; a set bit negates.
        uint32_t signBits = window << length;
        for (int32_t i = 0; i < kCount; ++i) {
            // With negate at -1 the next line flips all bits and adds 1: 5 becomes -5. A zero
            // value has no sign bit, so signBits stays where it is for the next value.
            const int32_t negate = v[i] != 0 ? -int32_t(signBits >> 31) : 0;
            v[i] = (v[i] ^ negate) - negate;
            signBits <<= v[i] != 0 ? 1 : 0;
        }
    }
    if constexpr (L == Layout::kEscape) {
        for (int32_t i = 0; i < 2; ++i) {
            // A magnitude of 16 announces an escape sequence. The sign is already applied here, so
            // it is carried over to the value read.
            if (v[i] == 16 || v[i] == -16) {
                int32_t magnitude;
                if (ReadEscape(reader, &magnitude) != 0) {
                    return -1;
                }
                v[i] = v[i] < 0 ? -magnitude : magnitude;
            }
        }
    }
    for (int32_t i = 0; i < kCount; ++i) {
        values[i] = int16_t(v[i]);
    }
    return 0;
}

// A band's codewords, with the codebook's tables looked up once for the band.
template <Layout L>
int32_t DecodeBandOf(AACBitReader* reader, int32_t codebook, int16_t* out, int32_t count)
{
    constexpr int32_t kStep = L == Layout::kQuad ? 4 : 2;
    const SpectralCodebook& book = kSpectralCodebooks[codebook - 1];
    const CanonicalIndex& canonical = kCanonical[size_t(codebook - 1)];
    // The count must be a multiple of kStep, because each codeword writes all of its 4 or 2
    // values.
    for (int32_t k = 0; k < count; k += kStep) {
        if (DecodeCodeword<L>(reader, book, canonical, out + k) != 0) {
            return AACDEC_FRAME_OUT_OF_RANGE;
        }
    }
    return 0;
}

// Expects codebooks 1..11. ParseSpectrum filters out the rest, which would index outside the
// tables.
int32_t DecodeBand(AACBitReader* reader, int32_t codebook, int16_t* out, int32_t count)
{
    if (codebook <= 4) {
        return DecodeBandOf<Layout::kQuad>(reader, codebook, out, count);
    }
    if (codebook <= 10) {
        return DecodeBandOf<Layout::kPair>(reader, codebook, out, count);
    }
    return DecodeBandOf<Layout::kEscape>(reader, codebook, out, count);
}

// Fills bandCodebook for each group from runs of bands that share a codebook. The later steps
// depend on it: scale factors and spectrum are read according to these codebooks.
int32_t ParseSections(AACDecIcs* ics, AACBitReader* reader)
{
    int32_t unitBits = ics->windowSequence == kEightShort ? 3 : 5;
    uint32_t escape = (1u << unitBits) - 1;
    for (int32_t g = 0; g < ics->numWindowGroups; ++g) {
        AACDecWindowGroup* group = &ics->groups[g];
        int32_t band = 0;
        int32_t sections = 0;
        while (band < ics->maxSfb) {
            if (AACBitReaderFailed(reader)) {
                return AACDEC_FRAME_INCOMPLETE;
            }
            uint32_t codebook = AACBitReaderRead(reader, 4);
            int32_t length = 0;
            uint32_t unit;
            do {
                unit = AACBitReaderRead(reader, unitBits);
                // A unit with all bits set says that another one follows. With 5-bit units, 31 and
                // then 9 make a section of 40 bands; short windows use 3-bit units, where 7 is the
                // escape.
                length += int32_t(unit);
                // Checked inside the loop, so that a chain of escapes stops early and no band at
                // or past 119 is written.
                if (band + length > 119) {
                    return AACDEC_FRAME_OUT_OF_RANGE;
                }
            } while (unit == escape);
            // A section of length 0 does not advance band, so the number of sections needs its own
            // limit to end the loop.
            if (sections > 119) {
                return AACDEC_FRAME_OUT_OF_RANGE;
            }
            for (int32_t b = band; b < band + length; ++b) {
                group->bandCodebook[b] = uint8_t(codebook);
            }
            if (codebook == 14 || codebook == 15) {
                ics->intensityUsed = 1;
            }
            band += length;
            ++sections;
        }
        group->sectionCount = uint8_t(sections);
    }
    return 0;
}

// Keeps three running values, each changed by coded differences and carried on from group to
// group: the gain starts at globalGain, the noise level at globalGain - 90 and the intensity
// position at 0. The codebook of a band chooses which one applies. Bands with codebook 0 have no
// data in the stream.
int32_t ParseScalefactors(AACDecIcs* ics, AACBitReader* reader)
{
    int32_t scale = ics->globalGain;
    int32_t noise = ics->globalGain - 90;
    int32_t position = 0;
    bool firstNoise = true;
    for (int32_t g = 0; g < ics->numWindowGroups; ++g) {
        AACDecWindowGroup* group = &ics->groups[g];
        for (int32_t b = 0; b < ics->maxSfb; ++b) {
            switch (group->bandCodebook[b]) {
            case 0: break;
            case 13:
                if (firstNoise) {
                    // The first noise band has a plain 9-bit value instead of a Huffman code. With
                    // globalGain 150 the level starts at 60, and a raw value of 300 makes it 60 +
                    // 300 - 256 = 104.
                    noise += int32_t(AACBitReaderRead(reader, 9)) - 256;
                    firstNoise = false;
                } else {
                    noise += AACDecDecodeScalefactor(reader);
                }
                group->scaleFactor[b] = int16_t(noise);
                break;
            case 14:
            case 15:
                position += AACDecDecodeScalefactor(reader);
                group->scaleFactor[b] = int16_t(position);
                break;
            default:
                scale += AACDecDecodeScalefactor(reader);
                if (scale < 0 || scale > 255) {
                    return AACDEC_FRAME_SCALEFACTOR;
                }
                group->scaleFactor[b] = int16_t(scale);
                break;
            }
        }
    }
    return 0;
}

// Adds bits to the fields of tns with OR, so the caller must have cleared the structure.
int32_t ParseTns(AACDecIcs* ics, AACBitReader* reader, AACDecTnsData* tns)
{
    bool shortWindows = ics->windowSequence == kEightShort;
    for (int32_t w = 0; w < ics->numWindows; ++w) {
        uint32_t filters = AACBitReaderRead(reader, shortWindows ? 1 : 2);
        // Two bits per window, so eight short windows fill the 16 bits.
        tns->nFilt = uint16_t(tns->nFilt | (filters << (2 * w)));
        if (filters == 0) {
            continue;
        }
        uint32_t resolution = AACBitReaderRead(reader, 1);
        tns->coefRes = uint16_t(tns->coefRes | (resolution << w));
        for (uint32_t f = 0; f < filters; ++f) {
            uint32_t lengthOrder = AACBitReaderRead(reader, shortWindows ? 7 : 11);
            // Short windows pack 3 bits of order under 4 of length, long ones 5 under 6. An order
            // of 0 ends the filter here, with no direction, compression or coefficient bits behind
            // it.
            uint32_t order = shortWindows ? (lengthOrder & 7) : (lengthOrder & 31);
            uint32_t length = shortWindows ? (lengthOrder >> 3) : (lengthOrder >> 5);
            tns->orderLength[w][f] = uint16_t(order | (length << 8));
            if (order == 0) {
                continue;
            }
            // Each window has 4 bits in the 32-bit masks: filter 1 of window 2 uses bit 9.
            uint32_t bit = uint32_t(w) * 4 + f;
            tns->direction |= AACBitReaderRead(reader, 1) << bit;
            uint32_t compress = AACBitReaderRead(reader, 1);
            tns->coefCompress |= compress << bit;
            // Gives 2 to 4 bits per coefficient. A compressed one is a bit shorter in the stream:
            // resolution 1 with compression reads 3 bits.
            int32_t width = int32_t(resolution + 3 - compress);
            for (uint32_t i = 0; i < order; ++i) {
                tns->coef[w][f][i] = int8_t(SignedField(AACBitReaderRead(reader, width), width));
            }
        }
    }
    return 0;
}

// Decodes the bands with codebooks 1..11 and leaves the others as the caller set them.
int32_t ParseSpectrum(AACDecIcs* ics, AACBitReader* reader, int16_t* spectrum)
{
    const uint16_t* offsets = ics->swbOffset;
    if (ics->windowSequence != kEightShort) {
        const AACDecWindowGroup& group = ics->groups[0];
        for (int32_t b = 0; b < ics->maxSfb; ++b) {
            int32_t codebook = group.bandCodebook[b];
            if (codebook >= 1 && codebook <= 11) {
                int32_t code = DecodeBand(reader, codebook, spectrum + offsets[b], offsets[b + 1] - offsets[b]);
                if (code != 0) {
                    return code;
                }
            }
        }
        return 0;
    }
    int32_t window = 0;
    for (int32_t g = 0; g < ics->numWindowGroups; ++g) {
        const AACDecWindowGroup& group = ics->groups[g];
        for (int32_t b = 0; b < ics->maxSfb; ++b) {
            int32_t codebook = group.bandCodebook[b];
            if (codebook < 1 || codebook > 11) {
                continue;
            }
            // Short windows of one group are interleaved by band: the stream holds a band for each
            // window of the group before the next band. The output puts them back in window order,
            // 128 lines apart. With groups of 3 and 5 windows, the second window of the second
            // group starts at (3 + 1) * 128 = 512.
            for (int32_t w = 0; w < ics->windowGroupLength[g]; ++w) {
                int32_t code = DecodeBand(reader, codebook, spectrum + (window + w) * 128 + offsets[b],
                                          offsets[b + 1] - offsets[b]);
                if (code != 0) {
                    return code;
                }
            }
        }
        window += ics->windowGroupLength[g];
    }
    return 0;
}

} // namespace

// Walks a binary tree from its root, one bit per step. An inner entry holds two distances relative
// to its own position, the upper byte for a 1 and the lower byte for a 0. An entry below 256 is a
// leaf, and a leaf of 60 means no change.
int32_t AACDecDecodeScalefactor(AACBitReader* reader)
{
    int32_t position = 0;
    for (;;) {
        uint32_t entry = kScalefactorTree[position];
        position += AACBitReaderReadBit(reader) != 0 ? int32_t(entry >> 8) : int32_t(entry & 0xFF);
        uint32_t target = kScalefactorTree[position];
        if (target < 256) {
            return int32_t(target) - 60;
        }
    }
}

// Derives the window layout and band tables from windowSequence and scaleFactorGrouping, which
// must be set before, as must the groups pointer.
int32_t AACDecSetupWindows(AACDecCore* core, AACDecIcs* ics)
{
    int32_t index = core->samplingFrequencyIndex;
    if (ics->windowSequence > 3 || index < 0 || index > 11) {
        return AACDEC_FRAME_GAIN_CONTROL;
    }
    if (ics->windowSequence == kEightShort) {
        ics->numWindows = 8;
        ics->numSwb = kNumSwbShort[index];
        ics->swbOffset = kSwbOffsetShort[index];
        int32_t groups = 0;
        ics->windowGroupLength[0] = 1;
        for (int32_t bit = 6; bit >= 0; --bit) {
            // Bit 6 belongs to the second window, and a set bit joins a window to the one before
            // it. The pattern 1101111 gives groups of 3 and 5 windows.
            if ((ics->scaleFactorGrouping >> bit) & 1) {
                ics->windowGroupLength[groups]++;
            } else {
                ics->windowGroupLength[++groups] = 1;
            }
        }
        ics->numWindowGroups = uint8_t(groups + 1);
    } else {
        ics->numWindows = 1;
        ics->numSwb = kNumSwbLong[index];
        ics->swbOffset = kSwbOffsetLong[index];
        ics->numWindowGroups = 1;
        ics->windowGroupLength[0] = 1;
    }
    for (int32_t g = 0; g < ics->numWindowGroups; ++g) {
        // The groups keep their contents from earlier use. Clearing them resets the codebooks,
        // scale factors and msUsed flags of each group this block uses.
        MMemSet(&ics->groups[g], 0, sizeof(AACDecWindowGroup));
    }
    return 0;
}

int32_t AACDecParseIcsInfo(AACDecCore* core, AACDecIcs* ics, AACBitReader* reader)
{
    uint32_t head = AACBitReaderRead(reader, 4);
    ics->windowSequence = uint8_t((head >> 1) & 3);
    ics->windowShape = uint8_t(head & 1);
    if (ics->windowSequence == kEightShort) {
        uint32_t bits = AACBitReaderRead(reader, 11);
        ics->maxSfb = uint8_t(bits >> 7);
        ics->scaleFactorGrouping = uint8_t(bits & 0x7F);
    } else {
        ics->maxSfb = uint8_t(AACBitReaderRead(reader, 6));
        ics->scaleFactorGrouping = 0;
    }
    // Must come before the check of maxSfb, because it sets numSwb for the window type and
    // sampling rate.
    int32_t code = AACDecSetupWindows(core, ics);
    if (code != 0) {
        return code;
    }
    if (ics->maxSfb > ics->numSwb) {
        return AACDEC_FRAME_TOO_MANY_BANDS;
    }
    if (ics->windowSequence != kEightShort && AACBitReaderRead(reader, 1) != 0) {
        // Prediction (AAC Main) and long-term prediction are not supported.
        return AACDEC_FRAME_PREDICTION;
    }
    return 0;
}

// Reads one channel's stream in its fixed order: gain, window info, sections, scale factors,
// pulse, TNS, gain control and spectrum. With a common window the caller must have filled in the
// window info beforehand, as DecodePair does. The spectrum must arrive cleared where uncoded bands
// are to read as zero.
int32_t AACDecParseIcs(AACDecCore* core, const AACDecElementInfo* element, AACBitReader* reader, AACDecIcs* ics,
                       int16_t* spectrum, int32_t tnsIndex)
{
    ics->globalGain = uint8_t(AACBitReaderRead(reader, 8));
    ics->commonWindow = uint8_t(element->commonWindow);
    if (!element->commonWindow) {
        int32_t code = AACDecParseIcsInfo(core, ics, reader);
        if (code != 0) {
            return code;
        }
    }
    int32_t code = ParseSections(ics, reader);
    if (code == 0) {
        code = ParseScalefactors(ics, reader);
    }
    if (code != 0) {
        return code;
    }

    ics->pulseDataPresent = uint8_t(AACBitReaderRead(reader, 1));
    if (ics->pulseDataPresent) {
        ics->pulseInfo = uint8_t(AACBitReaderRead(reader, 8));
        // The lower 6 bits are the band where the pulses start and later index swbOffset. A value
        // equal to numSwb is allowed, as the table also holds the end of the last band.
        if ((ics->pulseInfo & 63) > ics->numSwb) {
            return AACDEC_FRAME_TOO_MANY_BANDS;
        }
        if (AACBitReaderFailed(reader)) {
            return AACDEC_FRAME_INCOMPLETE;
        }
        // The upper 2 bits hold the number of pulses less one, so 1 to 4 pulses follow, each with
        // a 5-bit distance and a 4-bit amplitude.
        for (int32_t i = 0; i <= ics->pulseInfo >> 6; ++i) {
            uint32_t pulse = AACBitReaderRead(reader, 9);
            ics->pulseOffset[i] = uint8_t(pulse >> 4);
            ics->pulseAmp[i] = uint8_t(pulse & 15);
        }
    }

    ics->tnsDataPresent = uint8_t(AACBitReaderRead(reader, 1));
    if (ics->tnsDataPresent) {
        if (core->tns[tnsIndex] == nullptr) {
            core->tns[tnsIndex] = static_cast<AACDecTnsData*>(MMemAlloc(nullptr, sizeof(AACDecTnsData)));
            if (core->tns[tnsIndex] == nullptr) {
                return AACDEC_FRAME_NO_MEMORY;
            }
        }
        // The structure is reused from frame to frame, and ParseTns just adds bits to it.
        MMemSet(core->tns[tnsIndex], 0, sizeof(AACDecTnsData));
        ParseTns(ics, reader, core->tns[tnsIndex]);
    }

    ics->gainControlDataPresent = uint8_t(AACBitReaderRead(reader, 1));
    if (ics->gainControlDataPresent) {
        return AACDEC_FRAME_GAIN_CONTROL;
    }

    code = ParseSpectrum(ics, reader, spectrum);
    if (code != 0) {
        return code;
    }

    if (ics->pulseDataPresent) {
        if (ics->windowSequence == kEightShort) {
            return AACDEC_FRAME_SHORT_PULSE;
        }
        int32_t position = ics->swbOffset[ics->pulseInfo & 63];
        for (int32_t i = 0; i <= ics->pulseInfo >> 6; ++i) {
            position += ics->pulseOffset[i];
            if (position >= 1024) {
                return AACDEC_FRAME_OUT_OF_RANGE;
            }
            int32_t value = spectrum[position];
            // Pulses move a value away from zero, and zero itself goes negative: with amplitude 3,
            // 2 becomes 5, -2 becomes -5 and 0 becomes -3.
            spectrum[position] = int16_t(value <= 0 ? value - ics->pulseAmp[i] : value + ics->pulseAmp[i]);
        }
    }
    return 0;
}
