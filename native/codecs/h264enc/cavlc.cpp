// Macroblock layer and CAVLC residual coding.
#include "native/codecs/h264enc/block_kernels.h"
#include "native/codecs/h264enc/cavlc_kernels.h"
#include "native/codecs/h264enc/h264enc_internal.h"

#include <array>
#include <cstring>

namespace h264enc {

namespace {

// The coeff_token table of each nC from -1 (chroma DC) to 16, by index nC + 1: a load in
// place of a chain of compares whose outcome follows the picture.
constexpr int kMaxNc = 16;
constexpr std::array<uint8_t, kMaxNc + 2> MakeNcTables()
{
    std::array<uint8_t, kMaxNc + 2> t{};
    t[0] = 4;
    for (int nC = 0; nC <= kMaxNc; ++nC) {
        t[nC + 1] = static_cast<uint8_t>(nC < 2 ? 0 : nC < 4 ? 1 : nC < 8 ? 2 : 3);
    }
    return t;
}
constexpr std::array<uint8_t, kMaxNc + 2> kNcTable = MakeNcTables();

void PutCode(BitWriter& bw, const VlcCode& code)
{
    PutBits(bw, code.length, code.code);
}

// The code of one level as prefix zeros, a one and the suffix in a single word: at most
// 15 + 1 + 12 bits, so one write carries it.
struct LevelVlc {
    uint8_t length;
    uint16_t code;
};

constexpr int kLevelTableCodes = 64; // level codes below this come from the table

constexpr LevelVlc LevelCodeOf(int levelCode, int suffixLength)
{
    // Prefix 15 escapes with a 12-bit suffix; without a suffix length, prefix 14 takes 4 bits.
    const int escapeFrom = suffixLength == 0 ? 30 : 15 << suffixLength;
    if (levelCode >= escapeFrom) {
        return {16 + 12, static_cast<uint16_t>((1 << 12) | (levelCode - escapeFrom))};
    }
    if (suffixLength == 0 && levelCode >= 14) {
        return {15 + 4, static_cast<uint16_t>((1 << 4) | (levelCode - 14))};
    }
    const int prefix = levelCode >> suffixLength;
    return {static_cast<uint8_t>(prefix + 1 + suffixLength),
            static_cast<uint16_t>((1 << suffixLength) | (levelCode & ((1 << suffixLength) - 1)))};
}

struct LevelTable {
    LevelVlc vlc[7][kLevelTableCodes];
};

constexpr LevelTable MakeLevelTable()
{
    LevelTable t{};
    for (int s = 0; s < 7; ++s) {
        for (int code = 0; code < kLevelTableCodes; ++code) {
            t.vlc[s][code] = LevelCodeOf(code, s);
        }
    }
    return t;
}

constexpr LevelTable kLevelTable = MakeLevelTable();

} // namespace

void PutLevelPlain(BitWriter& bw, int levelCode, int suffixLength)
{
    int prefix;
    int suffixBits;
    int suffix;
    if (suffixLength == 0) {
        if (levelCode < 14) {
            prefix = levelCode;
            suffixBits = 0;
            suffix = 0;
        } else if (levelCode < 30) {
            prefix = 14;
            suffixBits = 4;
            suffix = levelCode - 14;
        } else {
            prefix = 15;
            suffixBits = 12;
            suffix = levelCode - 30;
        }
    } else if (levelCode < (15 << suffixLength)) {
        prefix = levelCode >> suffixLength;
        suffixBits = suffixLength;
        suffix = levelCode & ((1 << suffixLength) - 1);
    } else {
        prefix = 15;
        suffixBits = 12;
        suffix = levelCode - (15 << suffixLength);
    }
    PutBits(bw, prefix + 1, 1);
    if (suffixBits) {
        PutBits(bw, suffixBits, static_cast<uint32_t>(suffix));
    }
}

void PutLevel(BitWriter& bw, int levelCode, int suffixLength)
{
    if (levelCode < kLevelTableCodes) {
        const LevelVlc& vlc = kLevelTable.vlc[suffixLength][levelCode];
        PutBits(bw, vlc.length, vlc.code);
        return;
    }
    PutLevelPlain(bw, levelCode, suffixLength);
}

namespace {

// Codes gathered into one word and written together: total_zeros and the runs take at most
// 9 + 45 bits.
struct CodeRun {
    uint64_t bits = 0;
    int length = 0;

    void Add(const VlcCode& code)
    {
        bits = (bits << code.length) | code.code;
        length += code.length;
    }
};

void PutRun(BitWriter& bw, const CodeRun& run)
{
    if (run.length > 32) {
        PutBits(bw, run.length - 32, static_cast<uint32_t>(run.bits >> 32));
        PutBits(bw, 32, static_cast<uint32_t>(run.bits));
    } else if (run.length > 0) {
        PutBits(bw, run.length, static_cast<uint32_t>(run.bits));
    }
}

const VlcCode (*TokensFor(int nC))[4]
{
    return kCoeffToken[kNcTable[nC + 1]];
}

} // namespace

void WriteResidualBlockPlain(BitWriter& bw, const int16_t* levels, int maxCoeff, int totalCoeff, int nC)
{
    const VlcCode(*tokens)[4] = TokensFor(nC);
    if (totalCoeff == 0) {
        PutCode(bw, tokens[0][0]);
        return;
    }
    // Non-zero levels from the highest frequency down, with the zeros below each.
    int value[16];
    int runBelow[16];
    // One bit per non-zero level: the highest set bit below a position is the next level,
    // found without a branch per coefficient.
    uint32_t nonzero = 0;
    for (int i = 0; i < maxCoeff; ++i) {
        nonzero |= static_cast<uint32_t>(levels[i] != 0) << i;
    }
    int n = 0;
    const int last = 31 - __builtin_clz(nonzero);
    for (int i = last;;) {
        const uint32_t below = nonzero & ((1u << i) - 1);
        const int j = below ? 31 - __builtin_clz(below) : -1;
        value[n] = levels[i];
        runBelow[n] = i - 1 - j;
        ++n;
        if (n == totalCoeff || j < 0) {
            break;
        }
        i = j;
    }
    int trailingOnes = 0;
    uint32_t signs = 0; // the trailing ones' sign flags, first one first
    while (trailingOnes < n && trailingOnes < 3 && (value[trailingOnes] == 1 || value[trailingOnes] == -1)) {
        signs = (signs << 1) | (value[trailingOnes] < 0 ? 1u : 0u);
        ++trailingOnes;
    }
    // The token and the sign flags in one write.
    const VlcCode& token = tokens[n][trailingOnes];
    PutBits(bw, token.length + trailingOnes, (static_cast<uint32_t>(token.code) << trailingOnes) | signs);
    int suffixLength = (n > 10 && trailingOnes < 3) ? 1 : 0;
    // The first level after fewer than three trailing ones cannot be +-1: its code moves down
    // by two. Signs and suffix lengths are arithmetic, not branches: they follow the picture.
    int firstShift = trailingOnes < 3 ? 2 : 0;
    for (int i = trailingOnes; i < n; ++i) {
        const int level = value[i];
        const int magnitude = level < 0 ? -level : level;
        PutLevel(bw, 2 * magnitude - 2 + (level < 0 ? 1 : 0) - firstShift, suffixLength);
        firstShift = 0;
        suffixLength += suffixLength == 0 ? 1 : 0;
        suffixLength += (magnitude > (3 << (suffixLength - 1)) && suffixLength < 6) ? 1 : 0;
    }
    if (n < maxCoeff) {
        const int totalZeros = last + 1 - n;
        CodeRun run;
        run.Add(maxCoeff == 4 ? kTotalZerosChromaDc[n - 1][totalZeros] : kTotalZeros4x4[n - 1][totalZeros]);
        int zerosLeft = totalZeros;
        for (int i = 0; i < n - 1 && zerosLeft > 0; ++i) {
            const int r = runBelow[i];
            run.Add(kRunBefore[(zerosLeft > 7 ? 7 : zerosLeft) - 1][r]);
            zerosLeft -= r;
        }
        PutRun(bw, run);
    }
}

namespace {

// One level's code, its length and the suffix length in force after it, from the suffix length
// and the level's code 2 * |level| - 2 + (level < 0) (`first` for the first level after fewer
// than three trailing ones, which cannot be +-1, so its code moves down by two).
struct LevelStep {
    uint16_t code;
    uint8_t length;
    uint8_t next;
};

constexpr LevelStep LevelStepOf(int first, int suffixLength, int u)
{
    const LevelVlc vlc = LevelCodeOf(u - 2 * first, suffixLength);
    const int magnitude = (u + 2) >> 1;
    int next = suffixLength == 0 ? 1 : suffixLength;
    next += magnitude > (3 << (next - 1)) && next < 6 ? 1 : 0;
    return {vlc.code, vlc.length, static_cast<uint8_t>(next)};
}

// One level's code, its length and the suffix length after it by the level's code (as
// LevelCodes gives it) and the suffix length in force, [code][suffix length]: the next level's
// entry is at its code * 8 + this entry's next, so the chain from one level to the next is an
// address and a load. [1] is for the first level after fewer than three trailing ones.
struct LevelRows {
    LevelStep step[2][kLevelTableCodes][8];
};

constexpr LevelRows MakeLevelRows()
{
    LevelRows t{};
    for (int first = 0; first < 2; ++first) {
        for (int code = 2 * first; code < kLevelTableCodes; ++code) {
            for (int s = 0; s < 7; ++s) {
                t.step[first][code][s] = LevelStepOf(first, s, code);
            }
        }
    }
    return t;
}

constexpr LevelRows kLevelRows = MakeLevelRows();

// The step of one level from its code (LevelCodes): from the table, or at 64 (|level| > 32)
// the escapes' plain form from the level itself.
inline LevelStep StepFor(int first, int suffixLength, int code, int level)
{
    if (code < kLevelTableCodes) {
        return kLevelRows.step[first][code][suffixLength];
    }
    const int magnitude = level < 0 ? -level : level;
    return LevelStepOf(first, suffixLength, 2 * magnitude - 2 + (level < 0 ? 1 : 0));
}

// The highest set bit of a non-zero mask.
inline int HighestBit(uint32_t mask)
{
    return __builtin_clz(mask) ^ 31;
}

// run_before's codes by zerosLeft (0 .. 15, the rows from 7 on the same) and run: one index.
struct RunCodes {
    VlcCode code[16 * 16]; // [16 * zerosLeft + run]
};

constexpr RunCodes MakeRunCodes()
{
    RunCodes t{};
    for (int zerosLeft = 1; zerosLeft < 16; ++zerosLeft) {
        for (int run = 0; run <= zerosLeft && run < 15; ++run) {
            t.code[16 * zerosLeft + run] = kRunBefore[(zerosLeft > 7 ? 7 : zerosLeft) - 1][run];
        }
    }
    return t;
}

constexpr RunCodes kRunCodes = MakeRunCodes();

// The writer's state in a 64-bit word for the span of one block: its pending bits low in the
// word, each code shifted in below them and every full 32 bits stored at once. No code is
// longer than 32 bits, so the word never holds more than 63.
struct WordWriter {
    uint64_t bits;
    uint64_t used; // a full register: no widening where it indexes
    uint8_t* word;

    explicit WordWriter(const BitWriter& bw)
        : bits(static_cast<uint64_t>(bw.acc) >> (32 - bw.used)), used(static_cast<uint64_t>(bw.used)), word(bw.word)
    {}

    // The 32 bits above the pending ones are stored every time and the word pointer moves on
    // only when they are complete: no branch on the code lengths. An incomplete store lands
    // on the word the writer fills next, which a later store overwrites.
    void Put(uint64_t length, uint64_t code)
    {
        bits = (bits << length) | code;
        const uint64_t total = used + length; // below 64
        used = total & 31;
        const uint32_t top = static_cast<uint32_t>(bits >> used);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        const uint32_t bigEndian = __builtin_bswap32(top);
#else
        const uint32_t bigEndian = top;
#endif
        std::memcpy(word, &bigEndian, 4);
        word += (total >> 5) * 4; // 0 or 4
    }

    void Put(const VlcCode& code)
    {
        Put(code.length, code.code);
    }

    void PutUe(uint32_t v)
    {
        PutUeWith([this](int length, uint32_t bits) { Put(static_cast<uint64_t>(length), bits); }, v);
    }

    void PutSe(int32_t v)
    {
        PutUe(SeCodeNum(v));
    }

    void Finish(BitWriter& bw) const
    {
        bw.acc = static_cast<uint32_t>(bits << (32 - used));
        bw.used = static_cast<int32_t>(used);
        bw.word = word;
    }
};

} // namespace

namespace {

// The highest set bit of a non-zero mask, in a full register (it indexes).
inline uint64_t HighestBit64(uint64_t mask)
{
    return static_cast<uint64_t>(__builtin_clzll(mask) ^ 63);
}

// One level of code `code` (level its value, read for the escapes) at suffix length
// `suffixLength` from the rows of `first`; returns the suffix length after it. The escapes
// (code 64) take the plain form out of the way.
inline __attribute__((always_inline)) uint64_t PutLevelAt(WordWriter& w, const LevelStep* rows, int first,
                                                          uint64_t suffixLength, uint64_t code, const int16_t* level)
{
    if (__builtin_expect(code >= kLevelTableCodes, 0)) {
        const LevelStep step = StepFor(first, static_cast<int>(suffixLength), static_cast<int>(code), *level);
        w.Put(step.length, step.code);
        return step.next;
    }
    const LevelStep& step = rows[code * 8 + suffixLength];
    w.Put(step.length, step.code);
    return step.next;
}

// The levels of `left` (a mask over `codes`) from the highest down, the first at suffix length
// `suffixLength` and from the rows of `first`. Each level's bit leaves the mask as the bits
// from its position up are cleared (one BZHI with BMI2).
inline __attribute__((always_inline)) void PutLevels(WordWriter& w, uint64_t left, int first, uint64_t suffixLength,
                                                     const uint8_t* codes, const int16_t* levels)
{
    if (left == 0) {
        return;
    }
    uint64_t i = HighestBit64(left);
    left &= (uint64_t{1} << i) - 1;
    suffixLength = PutLevelAt(w, &kLevelRows.step[first][0][0], first, suffixLength, codes[i], levels + i);
    while (left != 0) {
        i = HighestBit64(left);
        left &= (uint64_t{1} << i) - 1;
        suffixLength = PutLevelAt(w, &kLevelRows.step[0][0][0], 0, suffixLength, codes[i], levels + i);
    }
}

// One block into the word writer. The levels are found from the masks of the non-zero and the
// large levels, highest frequency first, each by the highest bit left in the mask. The
// trailing ones are the non-zero levels above the highest large one, at most three: their
// count from a population count, their signs from the sign mask. Inline where the macroblock
// layer writes its blocks, so the writer's word stays in registers from the first block to the
// last.
inline __attribute__((always_inline)) void PutBlock(WordWriter& w, const int16_t* levels, int maxCoeff, int totalCoeff,
                                                    const VlcCode (*tokens)[4])
{
    if (totalCoeff == 0) {
        w.Put(tokens[0][0]);
        return;
    }
    alignas(16) uint8_t codes[16];
    const uint64_t masks = LevelCodes(levels, maxCoeff, codes);
    const uint32_t nonzero = static_cast<uint32_t>(masks) & 0xFFFF;
    const uint32_t large = static_cast<uint32_t>(masks) >> 16;
    const uint32_t negative = static_cast<uint32_t>(masks >> 32);
    const int n = totalCoeff;
    const int last = HighestBit(nonzero);

    // The levels above the highest large one (all of them without one) are +-1.
    const uint32_t ones = nonzero & ~(large == 0 ? 0u : (2u << HighestBit(large)) - 1);
    const int onesCount = __builtin_popcount(ones);
    const int trailingOnes = onesCount < 3 ? onesCount : 3;
    // Their signs, highest first: each of three steps takes the highest one left. Steps past
    // the last one read bit 0 of the signs and clear nothing; the shift drops their bits.
    uint64_t left = ones;
    uint32_t signs = 0;
    for (int k = 0; k < 3; ++k) {
        const uint64_t i = HighestBit64(left | 1);
        signs = 2 * signs + ((negative >> i) & 1);
        left &= (uint64_t{1} << i) - 1;
    }
    signs >>= 3 - trailingOnes;
    left = nonzero & ~(ones ^ left); // without the trailing ones
    const VlcCode& token = tokens[n][trailingOnes];
    w.Put(token.length + trailingOnes, (static_cast<uint32_t>(token.code) << trailingOnes) | signs);
    // The first level after fewer than three trailing ones cannot be +-1.
    PutLevels(w, left, trailingOnes < 3 ? 1 : 0, (n > 10 && trailingOnes < 3) ? 1 : 0, codes, levels);
    if (n < maxCoeff) {
        // total_zeros and the runs gathered in one word (at most 9 + 45 bits), written once.
        const int totalZeros = last + 1 - n;
        const VlcCode& zeros =
            maxCoeff == 4 ? kTotalZerosChromaDc[n - 1][totalZeros] : kTotalZeros4x4[n - 1][totalZeros];
        uint64_t bits = zeros.code;
        int length = zeros.length;
        // Each run from a level down to the next: the mask without the level gives the next.
        int zerosLeft = totalZeros;
        uint32_t below = nonzero;
        int i = last;
        for (int k = n - 1; k > 0 && zerosLeft > 0; --k) {
            below ^= 1u << i;
            const int j = HighestBit(below);
            const int run = i - 1 - j;
            const VlcCode& code = kRunCodes.code[16 * zerosLeft + run];
            bits = (bits << code.length) | code.code;
            length += code.length;
            zerosLeft -= run;
            i = j;
        }
        if (length > 32) {
            w.Put(length - 32, static_cast<uint32_t>(bits >> 32));
            length = 32;
        }
        w.Put(length, static_cast<uint32_t>(bits));
    }
}

#ifdef __SSE2__
// PutBlock from the block's non-zero levels in the order of their positions (CompactLevels):
// the trailing ones are the last of them and their codes are their signs; the levels and the
// runs come from the record by index, highest first, with no mask to walk.
inline __attribute__((always_inline)) void PutBlockCompact(WordWriter& w, const int16_t* levels, int maxCoeff,
                                                           int totalCoeff, const VlcCode (*tokens)[4])
{
    if (totalCoeff == 0) {
        w.Put(tokens[0][0]);
        return;
    }
    BlockLevels record;
    const uint64_t masks = CompactLevelsAvx2(levels, maxCoeff, &record);
    const uint32_t nonzero = static_cast<uint32_t>(masks) & 0xFFFF;
    const uint32_t large = static_cast<uint32_t>(masks) >> 16;
    const int n = totalCoeff;
    const uint8_t* const code = record.code + 4; // zeros below the first

    // The levels above the highest large one (all of them without one) are +-1. Their signs
    // are the low bits of the last three codes; the shift drops those past the trailing ones.
    // (The bits up to the highest large one: all ones shifted down by its leading zeros, none
    // without one, where LZCNT gives 32.)
    const uint32_t ones = nonzero & ~static_cast<uint32_t>(0xFFFFFFFFull >> (large == 0 ? 32 : __builtin_clz(large)));
    const int onesCount = __builtin_popcount(ones);
    const int trailingOnes = onesCount < 3 ? onesCount : 3;
    // The last three codes' low bits, at bits 8, 16 and 24 of a little-endian load of the last
    // four codes, meet at bits 24 .. 26 under one multiply (every partial product lands on a bit
    // of its own).
    uint32_t lastCodes;
    std::memcpy(&lastCodes, code + n - 4, 4);
    const uint32_t signs =
        (((lastCodes & 0x01010100u) * (1u << 16 | 1u << 9 | 1u << 2)) >> 24 & 7) >> (3 - trailingOnes);
    const VlcCode& token = tokens[n][trailingOnes];
    w.Put(token.length + trailingOnes, (static_cast<uint32_t>(token.code) << trailingOnes) | signs);
    int k = n - 1 - trailingOnes;
    if (k >= 0) {
        // The first level after fewer than three trailing ones cannot be +-1.
        const int first = trailingOnes < 3 ? 1 : 0;
        uint64_t suffixLength = (n > 10 && trailingOnes < 3) ? 1 : 0;
        suffixLength =
            PutLevelAt(w, &kLevelRows.step[first][0][0], first, suffixLength, code[k], levels + record.position[k]);
        // Then two at a time: their codes joined in one write when they fit 32 bits (all but
        // large levels do), and from the plain path when either is an escape.
        const LevelStep* const rows = &kLevelRows.step[0][0][0];
        for (k -= 2; k >= 0; k -= 2) {
            const uint64_t high = code[k + 1];
            const uint64_t low = code[k];
            if (__builtin_expect((high | low) >= kLevelTableCodes, 0)) {
                suffixLength = PutLevelAt(w, rows, 0, suffixLength, high, levels + record.position[k + 1]);
                suffixLength = PutLevelAt(w, rows, 0, suffixLength, low, levels + record.position[k]);
                continue;
            }
            const LevelStep& first = rows[high * 8 + suffixLength];
            const LevelStep& second = rows[low * 8 + first.next];
            suffixLength = second.next;
            const uint64_t length = static_cast<uint64_t>(first.length) + second.length;
            if (__builtin_expect(length <= 32, 1)) {
                w.Put(length, static_cast<uint64_t>(first.code) << second.length | second.code);
            } else {
                w.Put(first.length, first.code);
                w.Put(second.length, second.code);
            }
        }
        if (k == -1) {
            suffixLength = PutLevelAt(w, rows, 0, suffixLength, code[0], levels + record.position[0]);
        }
    }
    if (n < maxCoeff) {
        // total_zeros and the runs gathered in one word (at most 9 + 45 bits), written once.
        const int last = HighestBit(nonzero);
        const int totalZeros = last + 1 - n;
        const VlcCode& zeros =
            maxCoeff == 4 ? kTotalZerosChromaDc[n - 1][totalZeros] : kTotalZeros4x4[n - 1][totalZeros];
        uint64_t bits = zeros.code;
        int length = zeros.length;
        // The runs of the levels from the last down to the first with zeros below it: the
        // levels below that sit at positions 0, 1, ... (as many as the block's low ones).
        const int lowest = __builtin_ctz(~nonzero);
        for (k = n - 1; k >= (lowest > 1 ? lowest : 1); --k) {
            const VlcCode& runCode = kRunCodes.code[record.run[k]];
            bits = (bits << runCode.length) | runCode.code;
            length += runCode.length;
        }
        if (length > 32) {
            w.Put(length - 32, static_cast<uint32_t>(bits >> 32));
            length = 32;
        }
        w.Put(length, static_cast<uint32_t>(bits));
    }
}
#endif

} // namespace

namespace {

// The block writer of a build: from the levels in order where the vector build gathers them.
template <bool kVector>
inline __attribute__((always_inline)) void PutBlockOf(WordWriter& w, const int16_t* levels, int maxCoeff,
                                                      int totalCoeff, const VlcCode (*tokens)[4])
{
#ifdef __SSE2__
    if constexpr (kVector) {
        PutBlockCompact(w, levels, maxCoeff, totalCoeff, tokens);
        return;
    }
#endif
    PutBlock(w, levels, maxCoeff, totalCoeff, tokens);
}

template <bool kVector>
inline __attribute__((always_inline)) void WriteResidualBlockLayer(BitWriter& bw, const int16_t* levels, int maxCoeff,
                                                                   int totalCoeff, int nC)
{
    WordWriter w(bw);
    PutBlockOf<kVector>(w, levels, maxCoeff, totalCoeff, TokensFor(nC));
    w.Finish(bw);
}

#if defined(__x86_64__) || defined(__i386__)
// The macroblock writer's build of one block, for the tests to hold against the plain form.
__attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt"))) void WriteResidualBlockBmi(BitWriter& bw, const int16_t* levels,
                                                                                 int maxCoeff, int totalCoeff, int nC)
{
    WriteResidualBlockLayer<true>(bw, levels, maxCoeff, totalCoeff, nC);
}
#endif

} // namespace

void WriteResidualBlock(BitWriter& bw, const int16_t* levels, int maxCoeff, int totalCoeff, int nC)
{
#if defined(__x86_64__) || defined(__i386__)
    if (UseBmiWriter()) {
        WriteResidualBlockBmi(bw, levels, maxCoeff, totalCoeff, nC);
        return;
    }
#endif
    WriteResidualBlockLayer<false>(bw, levels, maxCoeff, totalCoeff, nC);
}

namespace {

// Each coeff_token table's address, loaded by the table's index (no multiply by its size).
constexpr const VlcCode (*kTokenRows[4])[4] = {kCoeffToken[0], kCoeffToken[1], kCoeffToken[2], kCoeffToken[3]};

// The luma blocks' counts as the neighbours read them: the quadrants without coefficients
// have their four cleared (two rows of two).
void ClearUncodedLumaCounts(Macroblock& mb)
{
    if (mb.type == kMbI16x16) {
        return;
    }
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        if (!(mb.cbpLuma & (1 << quadrant))) {
            uint8_t* counts = mb.nzLuma + (2 * (quadrant >> 1) + 1) * 8 + 2 * (quadrant & 1) + 1;
            std::memset(counts, 0, 2);
            std::memset(counts + 8, 0, 2);
        }
    }
}

// The intra 4x4 mode codes, and the coeff_token tables and the counts of the luma blocks
// (decoding order) and of the chroma AC blocks, worked out a macroblock at a time: every block's neighbours are coded before it, so
// all the tables are known before the first block is written (after ClearUncodedLumaCounts).
struct BlockTables {
    alignas(16) uint8_t modeLength[16]; // intra 4x4 (IntraModeCodes)
    alignas(16) uint8_t modeValue[16];
    alignas(16) uint8_t luma[16];
    alignas(16) uint8_t lumaCount[16];
    alignas(16) uint8_t chroma[16];
    alignas(16) uint8_t chromaCount[16];
};

// The macroblock layer; its two builds below share it.
template <bool kVector>
inline __attribute__((always_inline)) void WriteMacroblockLayer(H264EncContext* c, const BlockTables& tables)
{
    Macroblock& mb = c->mb;
    const bool pSlice = c->sliceType == kSliceP;
    // Header and residual through one word writer.
    WordWriter w(c->bw);
    const uint8_t* const headerWord = w.word;
    const uint64_t headerUsed = w.used;

    switch (mb.type) {
    case kMbI4x4: {
        w.PutUe(pSlice ? 5 : 0);
        // The sixteen mode codes, one or four bits each, in one word.
        uint64_t bits = 0;
        uint64_t length = 0;
        for (int block = 0; block < 16; ++block) {
            bits = (bits << tables.modeLength[block]) | tables.modeValue[block];
            length += tables.modeLength[block];
        }
        if (length > 32) {
            w.Put(length - 32, bits >> 32);
            length = 32;
        }
        w.Put(length, bits & 0xFFFFFFFFu);
        w.PutUe(static_cast<uint32_t>(mb.chromaMode));
        break;
    }
    case kMbI16x16:
        w.PutUe(
            static_cast<uint32_t>(1 + mb.i16Mode + 4 * mb.cbpChroma + (mb.cbpLuma == 15 ? 12 : 0) + (pSlice ? 5 : 0)));
        w.PutUe(static_cast<uint32_t>(mb.chromaMode));
        break;
    case kMbP8x8:
        w.Put(9, 95); // mb_type P_8x8ref0 and four sub_mb_type 8x8
        break;
    case kMbP8x16: w.PutUe(2); break;
    case kMbP16x8: w.PutUe(1); break;
    default: w.PutUe(0); break;
    }
    for (int i = 0; i < mb.partitionCount; ++i) {
        w.PutSe(mb.mvd[i][0]);
        w.PutSe(mb.mvd[i][1]);
    }
    if (mb.type != kMbI16x16) {
        const int cbp = mb.cbpLuma + 16 * mb.cbpChroma;
        w.PutUe(mb.type == kMbI4x4 ? kCbpToCodeIntra[cbp] : kCbpToCodeInter[cbp]);
    }
    if (mb.cbpLuma || mb.cbpChroma || mb.type == kMbI16x16) {
        int delta = mb.qp - c->qpPred;
        if (delta < -26) {
            delta += 52;
        } else if (delta > 25) {
            delta -= 52;
        }
        w.PutSe(delta);
    }
    c->rc->headerBits += static_cast<int32_t>(8 * (w.word - headerWord) + static_cast<int64_t>(w.used - headerUsed));

    // The luma blocks with coefficients: intra 16x16 the DC, then all sixteen AC blocks or none;
    // else by a mask of the blocks of the quadrants with coefficients.
    if (mb.type == kMbI16x16) {
        PutBlockOf<kVector>(w, mb.lumaDc, 16, mb.lumaDcCount, kTokenRows[tables.luma[0]]);
        if (mb.cbpLuma == 15) {
            for (int block = 0; block < 16; ++block) {
                PutBlockOf<kVector>(w, mb.levels[block] + 1, 15, tables.lumaCount[block],
                                    kTokenRows[tables.luma[block]]);
            }
        }
    } else {
        uint32_t lumaBlocks = 0;
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
            lumaBlocks |= ((static_cast<uint32_t>(mb.cbpLuma) >> quadrant & 1) * 0xFu) << (4 * quadrant);
        }
        for (; lumaBlocks != 0; lumaBlocks &= lumaBlocks - 1) {
            const int block = __builtin_ctz(lumaBlocks);
            PutBlockOf<kVector>(w, mb.levels[block], 16, tables.lumaCount[block], kTokenRows[tables.luma[block]]);
        }
    }
    if (mb.cbpChroma >= 1) {
        for (int comp = 0; comp < 2; ++comp) {
            PutBlockOf<kVector>(w, mb.chromaDc[comp], 4, mb.chromaDcCount[comp], kCoeffToken[4]);
        }
    }
    if (mb.cbpChroma < 2) { // no AC sent: the counts the neighbours read are zero
        for (int comp = 0; comp < 2; ++comp) {
            for (int row = 0; row < 2; ++row) {
                std::memset(mb.nzChroma[comp] + (row + 1) * 8 + 1, 0, 2);
            }
        }
    } else {
        for (int k = 0; k < 8; ++k) {
            PutBlockOf<kVector>(w, mb.chromaAc[k] + 1, 15, tables.chromaCount[k], kTokenRows[tables.chroma[k]]);
        }
    }
    w.Finish(c->bw);
}

#if defined(__x86_64__) || defined(__i386__)
// The writer's shifts are by register counts and its masks are walked by their highest bits:
// with BMI2 a shift is one instruction that leaves the flags alone (the base form's takes
// three) and BZHI clears a mask from a bit up, LZCNT counts without the dependence BSR keeps on
// its destination and POPCNT counts the trailing ones (every CPU with AVX2 and BMI2 has it).
// The coeff_token tables come from SSSE3 shuffles (every CPU with AVX2 has them).
__attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt"))) void WriteMacroblockBmi(H264EncContext* c)
{
    Macroblock& mb = c->mb;
    ClearUncodedLumaCounts(mb);
    BlockTables tables;
    if (mb.type == kMbI4x4) {
        IntraModeCodesSsse3(mb.modes, mb.i4Modes, tables.modeLength, tables.modeValue);
    }
    if (mb.cbpLuma != 0 || mb.type == kMbI16x16) {
        LumaTokenTablesSsse3(mb.nzLuma, tables.luma, tables.lumaCount);
    }
    if (mb.cbpChroma == 2) {
        ChromaTokenTablesSsse3(&mb.nzChroma[0][0], tables.chroma, tables.chromaCount);
    }
    WriteMacroblockLayer<true>(c, tables);
}
#endif

} // namespace

void WriteMacroblock(H264EncContext* c)
{
#if defined(__x86_64__) || defined(__i386__)
    if (UseBmiWriter()) {
        WriteMacroblockBmi(c);
        return;
    }
#endif
    Macroblock& mb = c->mb;
    ClearUncodedLumaCounts(mb);
    BlockTables tables;
    if (mb.type == kMbI4x4) {
        IntraModeCodesC(mb.modes, mb.i4Modes, tables.modeLength, tables.modeValue);
    }
    TokenTablesC(mb.nzLuma, kLumaTokenLanes, tables.luma, tables.lumaCount);
    TokenTablesC(&mb.nzChroma[0][0], kChromaTokenLanes, tables.chroma, tables.chromaCount);
    WriteMacroblockLayer<false>(c, tables);
}

} // namespace h264enc
