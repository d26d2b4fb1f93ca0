// SBR frame data: sbr_single_channel_element() and sbr_channel_pair_element() into one
// SbrChannelData record per channel, with the grid checks that make the values safe to index.
#include "native/codecs/aacdec/ps_internal.h"
#include "native/codecs/aacdec/sbr_frame.h"
#include "native/codecs/aacdec/sbr_tables.h"

namespace aacdec {

namespace {

// Every read moves the one shared bit reader, so the steps run in bitstream order: time grid,
// coding directions, inverse filtering modes, envelope values, noise values, harmonic flags,
// extension. SbrReadSingleChannel and SbrReadPairChannels drive that sequence. The grid comes
// first because its envelope and noise counts decide how many bits and values the later steps
// take, and SbrCheckGrid has to accept it before they run. Envelope and noise values are stored as
// coded, as start values and deltas that are not summed here. A return of 0 means the element was
// refused, and a channel record may then be partly filled.
struct GridTemplate {
    int16_t numEnv;
    int16_t tE[6];
    int16_t numNoise;
    int16_t tQ[3];
};
// Indexed by the two-bit code, which is the base-2 logarithm of the envelope count. A single
// envelope gets one noise span; two or four share two spans that split at slot 8.
const GridTemplate kFixFix[3] = {
    {1, {0, 16}, 1, {0, 16}},
    {2, {0, 8, 16}, 2, {0, 8, 16}},
    {4, {0, 4, 8, 12, 16}, 2, {0, 8, 16}},
};

// Width of the smallest field that can hold 0 to numEnv: 1 bit for one envelope, 2 for two or
// three, 3 for four or five. The field can still hold more than numEnv, for example 7 with four
// envelopes, so callers test the range after reading.
int32_t PointerBits(int32_t numEnv)
{
    return numEnv == 1 ? 1 : numEnv <= 3 ? 2 : 3;
}

// Needs a checked grid, since both loop bounds come from it. A 0 flag means coded along frequency,
// with an absolute start value; 1 means coded as deltas against the preceding envelope or noise
// floor in time.
void ReadDirections(AACBitReader* reader, SbrChannelData* ch)
{
    for (int32_t i = 0; i < ch->numEnv; ++i) {
        ch->dfEnv[i] = int16_t(AACBitReaderReadBit(reader));
    }
    for (int32_t i = 0; i < ch->numNoiseEnv; ++i) {
        ch->dfNoise[i] = int16_t(AACBitReaderReadBit(reader));
    }
}

void ReadInvf(AACBitReader* reader, SbrChannelData* ch, int32_t nq)
{
    for (int32_t i = 0; i < nq; ++i) {
        ch->invfMode[i] = int32_t(AACBitReaderRead(reader, 2));
    }
}

// Used for a coupled pair, where the stream carries one grid for both channels. Directions, filter
// modes and data are not part of the grid and have to be filled separately.
void CopyGrid(const SbrChannelData* from, SbrChannelData* to)
{
    to->frameClass = from->frameClass;
    to->numEnv = from->numEnv;
    to->transientEnv = from->transientEnv;
    to->numNoiseEnv = from->numNoiseEnv;
    for (int32_t i = 0; i < 6; ++i) {
        to->tE[i] = from->tE[i];
    }
    for (int32_t i = 0; i < 5; ++i) {
        to->freqRes[i] = from->freqRes[i];
    }
    for (int32_t i = 0; i < 3; ++i) {
        to->tQ[i] = from->tQ[i];
    }
}

} // namespace

// Walks a packed binary tree from node 0. The high byte of an entry is the child for bit 0 and the
// low byte the child for bit 1. A non-negative child is the next node index; a negative one is a
// leaf holding the value minus 64, so -64 decodes to 0 and -67 to -3.
int32_t SbrHuffDecode(const uint16_t* tree, AACBitReader* reader)
{
    int32_t node = 0;
    uint32_t bit = 0;
    // Every tree is at most 20 levels deep; the bound keeps a corrupt walk finite.
    for (int32_t depth = 0; depth < 32; ++depth) {
        // Once the reader has failed, the last bit is reused and the walk goes on until it meets a
        // leaf or the depth bound, where the result is 0. The caller gets no error from here.
        if (!AACBitReaderFailed(reader)) {
            bit = AACBitReaderReadBit(reader);
        }
        int32_t child = bit ? int8_t(tree[node] & 0xFF) : int8_t(tree[node] >> 8);
        if (child < 0) {
            return child + 64;
        }
        node = child;
    }
    return 0;
}

// Fills borders, frequency resolutions and noise borders for one of four frame classes, which
// differ in whether the start and end borders are fixed at 0 and 16 or coded. Returning 1 only
// means the fields could be read: borders built from coded steps may still cross, so SbrCheckGrid
// must follow.
int32_t SbrReadGrid(AACBitReader* reader, SbrChannelData* ch)
{
    ch->frameClass = int16_t(AACBitReaderRead(reader, 2));
    int32_t numEnv = 0;
    int32_t pointer = 0;
    switch (ch->frameClass) {
    case kSbrFixFix: {
        uint32_t v = AACBitReaderRead(reader, 3);
        // The upper two bits pick the template and the lowest bit is one resolution shared by all
        // envelopes. For v = 5, log2Env is 2, giving four envelopes with freqRes 1.
        int32_t log2Env = int32_t(v >> 1);
        if (log2Env == 3) {
            return 0;
        }
        const GridTemplate& g = kFixFix[log2Env];
        numEnv = g.numEnv;
        ch->numEnv = int16_t(numEnv);
        for (int32_t i = 0; i <= numEnv; ++i) {
            ch->tE[i] = g.tE[i];
        }
        for (int32_t i = 0; i < numEnv; ++i) {
            ch->freqRes[i] = int16_t(v & 1);
        }
        ch->transientEnv = -1;
        ch->numNoiseEnv = g.numNoise;
        for (int32_t i = 0; i <= g.numNoise; ++i) {
            ch->tQ[i] = g.tQ[i];
        }
        return 1;
    }
    case kSbrFixVar: {
        int32_t bord = int32_t(AACBitReaderRead(reader, 2));
        numEnv = int32_t(AACBitReaderRead(reader, 2)) + 1;
        ch->numEnv = int16_t(numEnv);
        ch->tE[0] = 0;
        ch->tE[numEnv] = int16_t(bord + 16);
        // Inner borders are coded backwards from the end in steps of 2, 4, 6 or 8. With bord = 2,
        // two envelopes and a coded step of 1, tE[2] is 18 and tE[1] is 18 - 4 = 14.
        for (int32_t i = numEnv - 1; i >= 1; --i) {
            ch->tE[i] = int16_t(ch->tE[i + 1] - (2 * int32_t(AACBitReaderRead(reader, 2)) + 2));
        }
        pointer = int32_t(AACBitReaderRead(reader, PointerBits(numEnv)));
        if (pointer > numEnv) {
            return 0;
        }
        // The pointer counts back from the end: with four envelopes, 1 gives 4 (the end border), 2
        // gives 3 and 4 gives 1. Zero means no transient, stored as -1.
        ch->transientEnv = int16_t(pointer == 0 ? -1 : numEnv + 1 - pointer);
        // Resolutions arrive last envelope first in this class, unlike in the two classes below.
        for (int32_t i = numEnv - 1; i >= 0; --i) {
            ch->freqRes[i] = int16_t(AACBitReaderReadBit(reader));
        }
        ch->numNoiseEnv = int16_t(numEnv > 1 ? 2 : 1);
        ch->tQ[0] = ch->tE[0];
        if (numEnv > 1) {
            // The noise split falls on the transient's border if the pointer is above 1, otherwise
            // on the start of the last envelope. The test also keeps a transientEnv of -1 from
            // being used as an index.
            ch->tQ[1] = pointer > 1 ? ch->tE[ch->transientEnv] : ch->tE[numEnv - 1];
        }
        ch->tQ[ch->numNoiseEnv] = ch->tE[numEnv];
        return 1;
    }
    case kSbrVarFix: {
        int32_t bord = int32_t(AACBitReaderRead(reader, 2));
        numEnv = int32_t(AACBitReaderRead(reader, 2)) + 1;
        ch->numEnv = int16_t(numEnv);
        ch->tE[0] = int16_t(bord);
        // Mirror of the previous class: steps are added forwards from a coded start, and the end
        // is fixed at 16. A start of 1 with coded steps 1 and 2 gives borders 1, 5, 11, 16.
        for (int32_t i = 1; i < numEnv; ++i) {
            ch->tE[i] = int16_t(ch->tE[i - 1] + 2 * int32_t(AACBitReaderRead(reader, 2)) + 2);
        }
        ch->tE[numEnv] = 16;
        pointer = int32_t(AACBitReaderRead(reader, PointerBits(numEnv)));
        if (pointer > numEnv) {
            return 0;
        }
        // Here the pointer counts from the front, and both 0 and 1 mean no transient. They still
        // differ for the noise split below: 0 selects tE[1], 1 selects the start of the last
        // envelope.
        ch->transientEnv = int16_t(pointer >= 2 ? pointer - 1 : -1);
        for (int32_t i = 0; i < numEnv; ++i) {
            ch->freqRes[i] = int16_t(AACBitReaderReadBit(reader));
        }
        ch->numNoiseEnv = int16_t(numEnv > 1 ? 2 : 1);
        ch->tQ[0] = ch->tE[0];
        if (numEnv > 1) {
            ch->tQ[1] = pointer == 1 ? ch->tE[numEnv - 1] : pointer >= 2 ? ch->tE[ch->transientEnv] : ch->tE[1];
        }
        ch->tQ[ch->numNoiseEnv] = ch->tE[numEnv];
        return 1;
    }
    default: {
        // Both ends are variable. The two outer borders and both step counts precede all the
        // steps, so the envelope count is known before any border is stored.
        int32_t bord0 = int32_t(AACBitReaderRead(reader, 2));
        int32_t bord1 = int32_t(AACBitReaderRead(reader, 2));
        int32_t rel0 = int32_t(AACBitReaderRead(reader, 2));
        int32_t rel1 = int32_t(AACBitReaderRead(reader, 2));
        numEnv = rel0 + rel1 + 1;
        // The two counts can add up to seven envelopes. Refusing more than five here keeps the
        // writes below within the six entries of tE.
        if (numEnv > 5) {
            return 0;
        }
        ch->numEnv = int16_t(numEnv);
        ch->tE[0] = int16_t(bord0);
        for (int32_t i = 1; i <= rel0; ++i) {
            ch->tE[i] = int16_t(ch->tE[i - 1] + 2 * int32_t(AACBitReaderRead(reader, 2)) + 2);
        }
        ch->tE[numEnv] = int16_t(bord1 + 16);
        // The trailing steps run backwards from the end border and meet the leading ones in the
        // middle. Nothing here stops them crossing: borders 3 and 16 with one step of 8 from each
        // side give 3, 11, 8, 16, which SbrCheckGrid rejects.
        for (int32_t i = 0; i < rel1; ++i) {
            ch->tE[numEnv - 1 - i] = int16_t(ch->tE[numEnv - i] - (2 * int32_t(AACBitReaderRead(reader, 2)) + 2));
        }
        pointer = int32_t(AACBitReaderRead(reader, PointerBits(numEnv)));
        if (pointer > numEnv) {
            return 0;
        }
        ch->transientEnv = int16_t(pointer == 0 ? -1 : numEnv + 1 - pointer);
        for (int32_t i = 0; i < numEnv; ++i) {
            ch->freqRes[i] = int16_t(AACBitReaderReadBit(reader));
        }
        ch->numNoiseEnv = int16_t(numEnv > 1 ? 2 : 1);
        ch->tQ[0] = ch->tE[0];
        if (numEnv > 1) {
            ch->tQ[1] = pointer <= 1 ? ch->tE[numEnv - 1] : ch->tE[ch->transientEnv];
            ch->tQ[2] = ch->tE[numEnv];
        } else {
            ch->tQ[1] = ch->tE[1];
        }
        return 1;
    }
    }
}

// Accepts a grid only if it has 1 to 5 envelopes and 1 or 2 noise spans, starts in slots 0 to 3,
// ends in slots 16 to 19, and has strictly rising borders, so no span is empty or negative.
int32_t SbrCheckGrid(const SbrChannelData* ch)
{
    int32_t n = ch->numEnv;
    int32_t nq = ch->numNoiseEnv;
    if (n < 1 || n > 5 || nq < 1 || nq > 2) {
        return 0;
    }
    if (ch->tE[0] < 0 || ch->tE[0] > 3 || ch->tE[0] >= ch->tE[n] || ch->tE[n] < 16 || ch->tE[n] > 19) {
        return 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (ch->tE[i] >= ch->tE[i + 1]) {
            return 0;
        }
    }
    if (ch->transientEnv > n || (n == 1 && nq == 2)) {
        return 0;
    }
    if (ch->tQ[0] != ch->tE[0] || ch->tQ[nq] != ch->tE[n]) {
        return 0;
    }
    for (int32_t i = 0; i < nq; ++i) {
        if (ch->tQ[i] >= ch->tQ[i + 1]) {
            return 0;
        }
    }
    // An inner noise border must coincide with an envelope border, so that each envelope lies
    // wholly within one noise span.
    for (int32_t i = 1; i < nq; ++i) {
        bool found = false;
        for (int32_t j = 0; j < n; ++j) {
            found = found || ch->tQ[i] == ch->tE[j];
        }
        if (!found) {
            return 0;
        }
    }
    return 1;
}

// Envelopes are packed back to back in envData, each taking nHigh or nLow values according to its
// freqRes, so a reader of the array must walk it with the same counts. Coupling, grid and dfEnv
// must already be set.
int32_t SbrReadEnvelope(const SbrHeader* header, const SbrFreqTables* t, SbrChannelData* ch, AACBitReader* reader)
{
    // A fixed grid with a single envelope uses the finer 1.5 dB step whatever the header says.
    // This choice selects both the trees and the start value width.
    ch->frameAmpRes = int16_t((ch->frameClass == kSbrFixFix && ch->numEnv == 1) ? 0 : header->ampRes);
    // Balance values are coded at half the level step: stored doubled.
    const bool balance = ch->coupling == 2;
    const int32_t shift = balance ? 1 : 0;
    const uint16_t* tTree;
    const uint16_t* fTree;
    int32_t startBits;
    if (ch->frameAmpRes == 0) {
        tTree = balance ? kSbrHuff_t_env_bal_1_5dB : kSbrHuff_t_env_1_5dB;
        fTree = balance ? kSbrHuff_f_env_bal_1_5dB : kSbrHuff_f_env_1_5dB;
        startBits = balance ? 6 : 7;
    } else {
        tTree = balance ? kSbrHuff_t_env_bal_3_0dB : kSbrHuff_t_env_3_0dB;
        fTree = balance ? kSbrHuff_f_env_bal_3_0dB : kSbrHuff_f_env_3_0dB;
        startBits = balance ? 5 : 6;
    }
    int32_t total = 0;
    for (int32_t e = 0; e < ch->numEnv; ++e) {
        int32_t bands = ch->freqRes[e] ? t->nHigh : t->nLow;
        // Tested before the envelope is read, so an oversized total fails without writing past
        // envData.
        if (total + bands > kSbrMaxEnvValues) {
            return 0;
        }
        int16_t* out = ch->envData + total;
        total += bands;
        int32_t k = 0;
        if (ch->dfEnv[e] == 0) {
            out[0] = int16_t(int32_t(AACBitReaderRead(reader, startBits)) << shift);
            k = 1;
            for (; k < bands; ++k) {
                // Deltas can be negative, so they are scaled by multiplying rather than by a left
                // shift: a balance delta of -3 is stored as -6.
                out[k] = int16_t(SbrHuffDecode(fTree, reader) * (1 << shift));
            }
        } else {
            for (; k < bands; ++k) {
                out[k] = int16_t(SbrHuffDecode(tTree, reader) * (1 << shift));
            }
        }
    }
    ch->numEnvValues = int16_t(total);
    return 1;
}

// Noise floors sit at a fixed stride of nNoise values and have no 1.5 dB variant. Coding along
// frequency borrows the 3 dB envelope trees; only the time direction has noise trees of its own.
void SbrReadNoise(const SbrFreqTables* t, SbrChannelData* ch, AACBitReader* reader)
{
    const bool balance = ch->coupling == 2;
    const int32_t scale = balance ? 2 : 1;
    for (int32_t n = 0; n < ch->numNoiseEnv; ++n) {
        int16_t* out = ch->noiseData + n * t->nNoise;
        if (ch->dfNoise[n] == 0) {
            out[0] = int16_t(int32_t(AACBitReaderRead(reader, 5)) * scale);
            const uint16_t* tree = balance ? kSbrHuff_f_env_bal_3_0dB : kSbrHuff_f_env_3_0dB;
            for (int32_t k = 1; k < t->nNoise; ++k) {
                out[k] = int16_t(SbrHuffDecode(tree, reader) * scale);
            }
        } else {
            const uint16_t* tree = balance ? kSbrHuff_t_noise_bal_3_0dB : kSbrHuff_t_noise_3_0dB;
            for (int32_t k = 0; k < t->nNoise; ++k) {
                out[k] = int16_t(SbrHuffDecode(tree, reader) * scale);
            }
        }
    }
}

void SbrReadHarmonics(const SbrFreqTables* t, SbrChannelData* ch, AACBitReader* reader)
{
    // Cleared first because an absent flag block means no added harmonics, and entries from nHigh
    // upwards must not keep values from an earlier frame.
    for (int32_t i = 0; i < 48; ++i) {
        ch->addHarmonic[i] = 0;
    }
    if (!AACBitReaderReadBit(reader)) {
        return;
    }
    // Up to 32 flags per read; each flag keeps only its top bit.
    for (int32_t i = 0; i < t->nHigh;) {
        int32_t n = t->nHigh - i < 32 ? t->nHigh - i : 32;
        // Left-aligns the flags so that the first one read is in bit 31. With nHigh = 40 the
        // passes take 32 and 8 flags, with shifts of 0 and 24; n is at least 1, so the shift stays
        // below 32.
        uint32_t word = AACBitReaderRead(reader, n) << (32 - n);
        for (int32_t j = 0; j < n; ++j, ++i) {
            ch->addHarmonic[i] = int32_t((word << j) & 0x80000000u);
        }
    }
}

void SbrReadExtension(SbrHeader* header, PsState* ps, AACBitReader* reader)
{
    if (!AACBitReaderReadBit(reader)) {
        return;
    }
    int32_t size = int32_t(AACBitReaderRead(reader, 4));
    // 15 is an escape: another byte is added to it, so the size ranges up to 270 bytes.
    if (size == 15) {
        size += int32_t(AACBitReaderRead(reader, 8));
    }
    int32_t bitsLeft = size * 8;
    bool psRead = false;
    while (bitsLeft > 7) {
        int32_t id = int32_t(AACBitReaderRead(reader, 2));
        bitsLeft -= 2;
        // Parametric stereo data is parsed at most once, and only if the caller supplies a state.
        // A repeated block, another id or a null ps goes to the skipping branch, which drops all
        // remaining whole bytes and so ends the loop.
        if (id == 2 && ps != nullptr && !psRead) {
            int32_t used = PsParseData(ps, reader, bitsLeft);
            psRead = true;
            header->channelMode = 3;
            // The parser has already read beyond the declared size, so there is no remainder to
            // skip, and going on would make bitsLeft negative.
            if (used > bitsLeft) {
                return;
            }
            bitsLeft -= used;
        } else {
            while (bitsLeft >= 8) {
                AACBitReaderSkip(reader, 8);
                bitsLeft -= 8;
            }
        }
    }
    // Drops the padding so the reader ends exactly at the declared size. A 2-byte extension with
    // an unhandled id goes from 16 bits to 14, then 6, and those 6 are skipped here.
    AACBitReaderSkip(reader, bitsLeft);
}

int32_t SbrReadSingleChannel(SbrHeader* header, const SbrFreqTables* t, SbrChannelData* ch, PsState* ps,
                             AACBitReader* reader)
{
    ch->coupling = 0;
    if (AACBitReaderReadBit(reader)) {
        AACBitReaderSkip(reader, 4);
    }
    if (!SbrReadGrid(reader, ch) || !SbrCheckGrid(ch)) {
        return 0;
    }
    ReadDirections(reader, ch);
    ReadInvf(reader, ch, t->nNoise);
    if (!SbrReadEnvelope(header, t, ch, reader)) {
        return 0;
    }
    SbrReadNoise(t, ch, reader);
    SbrReadHarmonics(t, ch, reader);
    SbrReadExtension(header, ps, reader);
    // A first envelope coded along frequency needs nothing from the previous frame, so decoding
    // can resume from it after an error. A time-coded one leaves frameError as it was.
    if (ch->dfEnv[0] == 0) {
        header->frameError = 0;
    }
    return 1;
}

int32_t SbrReadPairChannels(SbrHeader* header, const SbrFreqTables* t, SbrChannelData* left, SbrChannelData* right,
                            AACBitReader* reader)
{
    if (AACBitReaderReadBit(reader)) {
        AACBitReaderSkip(reader, 8);
    }
    // A pair element is accepted only when the header is in mode 2. The test precedes all writes
    // to the channel records, so a mismatch changes only header->state.
    if (header->channelMode != 2) {
        header->state = 1;
        return 0;
    }
    bool coupling = AACBitReaderReadBit(reader) != 0;
    left->coupling = coupling ? 1 : 0;
    // The value 2 marks the right channel as carrying balance, which makes the envelope and noise
    // readers choose balance trees and doubling. It must be set before they run.
    right->coupling = coupling ? 2 : 0;
    if (!SbrReadGrid(reader, left) || !SbrCheckGrid(left)) {
        return 0;
    }
    if (coupling) {
        CopyGrid(left, right);
    } else if (!SbrReadGrid(reader, right) || !SbrCheckGrid(right)) {
        return 0;
    }
    ReadDirections(reader, left);
    ReadDirections(reader, right);
    // Both channels have to start with a frequency-coded envelope, because one time-coded channel
    // would still depend on the previous frame.
    if (left->dfEnv[0] == 0 && right->dfEnv[0] == 0) {
        header->frameError = 0;
    }
    ReadInvf(reader, left, t->nNoise);
    if (coupling) {
        for (int32_t i = 0; i < 5; ++i) {
            right->invfMode[i] = left->invfMode[i];
        }
    } else {
        ReadInvf(reader, right, t->nNoise);
    }
    // The stream order depends on coupling: coupled channels send envelope and noise for the left,
    // then both for the right, while independent ones send both envelopes before both noise sets.
    // Merging the branches would misread one of the layouts.
    if (coupling) {
        if (!SbrReadEnvelope(header, t, left, reader)) {
            return 0;
        }
        SbrReadNoise(t, left, reader);
        if (!SbrReadEnvelope(header, t, right, reader)) {
            return 0;
        }
        SbrReadNoise(t, right, reader);
    } else {
        if (!SbrReadEnvelope(header, t, left, reader) || !SbrReadEnvelope(header, t, right, reader)) {
            return 0;
        }
        SbrReadNoise(t, left, reader);
        SbrReadNoise(t, right, reader);
    }
    SbrReadHarmonics(t, left, reader);
    SbrReadHarmonics(t, right, reader);
    // With no stereo state passed, a parametric stereo block in a pair element is skipped and
    // channelMode stays 2.
    SbrReadExtension(header, nullptr, reader);
    return 1;
}

} // namespace aacdec
