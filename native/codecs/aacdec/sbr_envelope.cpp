// SBR envelope and noise-floor decoding: delta values to absolute values (against the
// previous envelope, kept at high frequency resolution), the repeat used for lost frames, time
// compensation for a frame that does not join, the range check, packing into SbrPackedValue
// words and the unmapping of a coupled pair on those words.
#include "native/codecs/aacdec/sbr_frame.h"

namespace aacdec {

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Replaces the frame by one envelope that repeats the history one step towards the target
// (silence for a level channel, the centre for a balance channel) and repeats the noise floor.
void Conceal(const SbrFreqTables* t, SbrChannelData* ch, const SbrPrevFrame* prev)
{
    ch->frameAmpRes = prev->prevAmpRes;
    ch->coupling = prev->prevCoupling;
    ch->frameKx = prev->prevKx;
    for (int32_t i = 0; i < 5; ++i) {
        ch->invfMode[i] = prev->prevInvfMode[i];
    }
    ch->numEnv = 1;
    ch->tE[0] = int16_t(prev->prevEndBorder - kSbrTimeSlots);
    ch->tE[1] = kSbrTimeSlots;
    ch->freqRes[0] = 1;
    ch->transientEnv = -1;
    ch->numNoiseEnv = 1;
    ch->tQ[0] = ch->tE[0];
    ch->tQ[1] = ch->tE[1];
    ch->numEnvValues = int16_t(t->nHigh);
    ch->dfEnv[0] = 1;
    const int32_t ampRes = ch->frameAmpRes;
    const int32_t target = ch->coupling == 2 ? (ampRes ? 12 : 24) : 0;
    const int32_t step = ampRes ? 1 : 2;
    for (int32_t i = 0; i < t->nHigh; ++i) {
        ch->envData[i] = int16_t(prev->prevEnv[i] > target ? -step : step);
    }
    ch->dfNoise[0] = 1;
    for (int32_t k = 0; k < t->nNoise; ++k) {
        ch->noiseData[k] = 0;
    }
    for (int32_t i = 0; i < 48; ++i) {
        ch->addHarmonic[i] = 0;
    }
}

// Delta decoding of every envelope in grid order. The history is held at high resolution and
// follows every value, so that at the end it holds the last envelope.
void DeltaDecode(const SbrFreqTables* t, SbrChannelData* ch, SbrPrevFrame* prev)
{
    // Low band j reads high band 2j - a and writes 2j - a and 2j - a + 1 (only band 0 for j = 0
    // when nHigh is odd).
    const int32_t a = 2 * t->nLow - t->nHigh;
    int16_t* hist = prev->prevEnv;
    int16_t* v = ch->envData;
    for (int32_t e = 0; e < ch->numEnv; ++e) {
        const bool time = ch->dfEnv[e] != 0;
        if (ch->freqRes[e]) {
            for (int32_t k = 0; k < t->nHigh; ++k) {
                int32_t value = v[k] + (time ? hist[k] : k == 0 ? 0 : v[k - 1]);
                v[k] = int16_t(value);
                hist[k] = int16_t(value);
            }
            v += t->nHigh;
        } else {
            for (int32_t j = 0; j < t->nLow; ++j) {
                int32_t h = 2 * j - a;
                int32_t first = h < 0 ? 0 : h;
                int32_t value = v[j] + (time ? hist[first] : j == 0 ? 0 : v[j - 1]);
                v[j] = int16_t(value);
                hist[first] = int16_t(value);
                if (h >= 0) {
                    hist[h + 1] = int16_t(value);
                }
            }
            v += t->nLow;
        }
    }
}

void PackEnvelope(SbrChannelData* ch)
{
    for (int32_t i = 0; i < ch->numEnvValues; ++i) {
        ch->envData[i] = int16_t(SbrPackEnvelope(ch->envData[i], ch->frameAmpRes));
    }
}

// Time compensation: the first envelope is stretched back to where the history ended, with
// its energy lowered by the ratio of the lengths, and the history is rebuilt when the channel's
// coupling role changed.
void Compensate(const SbrFreqTables* t, SbrChannelData* ch, SbrPrevFrame* prev, const SbrPrevFrame* other)
{
    const int32_t s = prev->prevEndBorder - kSbrTimeSlots;
    int32_t x = 0;
    if (s < ch->tE[1]) {
        x = SbrLog2Ratio(ch->tE[1] - s, ch->tE[1] - ch->tE[0]);
        ch->tE[0] = int16_t(s);
        ch->tQ[0] = int16_t(s);
    }
    const int32_t offset = SbrClip16(x >> (13 - ch->frameAmpRes));
    if (ch->coupling != 2) {
        const int32_t bands = ch->freqRes[0] ? t->nHigh : t->nLow;
        for (int32_t k = 0; k < bands; ++k) {
            ch->envData[k] = int16_t(ch->envData[k] + offset);
        }
    }
    if (ch->coupling != prev->prevCoupling) {
        for (int32_t i = 0; i < t->nHigh; ++i) {
            int32_t mine = prev->prevEnv[i];
            int32_t theirs = other != nullptr ? other->prevEnv[i] : mine;
            if (prev->prevCoupling == 2) {
                prev->prevEnv[i] = int16_t(theirs);
            } else if (ch->coupling == 2) {
                prev->prevEnv[i] = 12;
            } else if (ch->coupling == 1) {
                prev->prevEnv[i] = int16_t((mine + theirs) >> 1);
            }
        }
    }
}

// Negative values become 0; 1 when a value lies above the range (left as it is). The history
// is limited to the range.
int32_t RangeCheck(const SbrFreqTables* t, SbrChannelData* ch, SbrPrevFrame* prev)
{
    const int32_t maxValue = ch->frameAmpRes ? 35 : 70;
    int32_t outOfRange = 0;
    for (int32_t i = 0; i < ch->numEnvValues; ++i) {
        if (ch->envData[i] < 0) {
            ch->envData[i] = 0;
        } else if (ch->envData[i] > maxValue) {
            outOfRange = 1;
        }
    }
    for (int32_t i = 0; i < t->nHigh; ++i) {
        prev->prevEnv[i] = int16_t(Clamp(prev->prevEnv[i], 0, maxValue));
    }
    return outOfRange;
}

// Mantissa rounded to the ten bits of a packed word.
int32_t RoundMant(int32_t m)
{
    return (m + 32) & 0xFFC0;
}

} // namespace

void SbrResetPrevFrame(SbrPrevFrame* prev, int32_t endBorder)
{
    *prev = SbrPrevFrame{};
    prev->prevEndBorder = int16_t(endBorder);
}

void SbrDecodeEnvelope(SbrHeader* h, const SbrFreqTables* t, SbrChannelData* ch, SbrPrevFrame* prev,
                       const SbrPrevFrame* other)
{
    bool compensate = false;
    if (!h->frameError) {
        if (h->prevFrameError) {
            compensate = true;
        } else if (ch->tE[0] != prev->prevEndBorder - kSbrTimeSlots) {
            if (ch->dfEnv[0] == 1) {
                h->frameError = 1; // the first envelope refers to a history that does not join
            } else {
                h->prevFrameError = 1;
                compensate = true;
            }
        }
    }
    if (h->frameError) {
        Conceal(t, ch, prev);
        DeltaDecode(t, ch, prev); // no range check: the history already passed one
        PackEnvelope(ch);
        return;
    }
    if (compensate) {
        Compensate(t, ch, prev, other);
    }
    const SbrPrevFrame kept = *prev;
    DeltaDecode(t, ch, prev);
    if (RangeCheck(t, ch, prev)) {
        *prev = kept;
        h->frameError = 1;
        SbrDecodeEnvelope(h, t, ch, prev, other);
        return;
    }
    PackEnvelope(ch);
}

void SbrDecodeNoise(SbrHeader*, const SbrFreqTables* t, SbrChannelData* ch, SbrPrevFrame* prev)
{
    const int32_t nq = t->nNoise;
    int16_t* q = ch->noiseData;
    for (int32_t n = 0; n < ch->numNoiseEnv; ++n) {
        // The second noise envelope coded in time refers to the first one.
        const int16_t* reference = n == 0 ? prev->prevNoise : ch->noiseData;
        int16_t* v = q + n * nq;
        for (int32_t k = 0; k < nq; ++k) {
            int32_t value = v[k] + (ch->dfNoise[n] ? reference[k] : k == 0 ? 0 : v[k - 1]);
            v[k] = int16_t(value);
        }
    }
    const int32_t count = ch->numNoiseEnv * nq;
    for (int32_t i = 0; i < count; ++i) {
        q[i] = int16_t(Clamp(q[i], 0, 35));
    }
    if (ch->numNoiseEnv > 0) {
        const int16_t* last = q + (ch->numNoiseEnv - 1) * nq;
        for (int32_t k = 0; k < nq; ++k) {
            prev->prevNoise[k] = last[k];
        }
    }
    if (ch->coupling != 2) { // a balance channel is packed when the pair is unmapped
        for (int32_t i = 0; i < count; ++i) {
            q[i] = int16_t(SbrPackNoise(q[i]));
        }
    }
}

void SbrUnmapCoupling(SbrHeader*, const SbrFreqTables* t, SbrChannelData* level, SbrChannelData* balance)
{
    // Energies: balance B (bias 34) is the ratio of the two channels, the level word twice
    // the common energy. The balance channel gets 2L / (1 + B), the level channel that times B.
    for (int32_t i = 0; i < level->numEnvValues; ++i) {
        const SbrPackedValue l = SbrPackedValue(level->envData[i]);
        const SbrPackedValue b = SbrPackedValue(balance->envData[i]);
        const int32_t bMant = SbrPackedMant(b);
        const int32_t bField = SbrPackedField(b);
        const int32_t r = SbrAddMantExp(bMant, bField - 34, 0x4000, 1);
        const SbrMantExp q = SbrDivMantExp(SbrPackedMant(l), SbrPackedField(l) - 15, int16_t(r & 0xFFFF), r >> 16);
        balance->envData[i] = int16_t(SbrPack(RoundMant(q.m), q.e + 16));
        const int32_t product = ((bMant >> 6) * q.m) >> 9;
        level->envData[i] = int16_t(SbrPack(RoundMant(product), bField + q.e - 18));
    }
    // Noise floors: the balance values are still plain (doubled) values b, 2^(b - 12) the ratio.
    const int32_t count = level->numNoiseEnv * t->nNoise;
    for (int32_t j = 0; j < count; ++j) {
        const SbrPackedValue l = SbrPackedValue(level->noiseData[j]);
        const int32_t b = balance->noiseData[j];
        const int32_t r = SbrAddMantExp(0x4000, b - 11, 0x4000, 1);
        const SbrMantExp q = SbrDivMantExp(0x4000, SbrPackedField(l) - 37, int16_t(r & 0xFFFF), r >> 16);
        const int32_t g = RoundMant(q.m);
        // A quiet floor panned far to one side can fall below the smallest field on that
        // side; it stays at the smallest level rather than wrapping round to a loud one.
        const int32_t balanceField = q.e + 38;
        const int32_t levelField = q.e + b + 26;
        balance->noiseData[j] = int16_t(SbrPack(g, balanceField < 0 ? 0 : balanceField));
        level->noiseData[j] = int16_t(SbrPack(g, levelField < 0 ? 0 : levelField));
    }
}

void SbrDecodeEnvelopes(SbrHeader* h, const SbrFreqTables* t, SbrChannelData* left, SbrPrevFrame* leftPrev,
                        SbrChannelData* right, SbrPrevFrame* rightPrev)
{
    SbrDecodeEnvelope(h, t, left, leftPrev, rightPrev);
    SbrDecodeNoise(h, t, left, leftPrev);
    if (right == nullptr) {
        return;
    }
    const int32_t leftError = h->frameError;
    SbrDecodeEnvelope(h, t, right, rightPrev, leftPrev);
    SbrDecodeNoise(h, t, right, rightPrev);
    if (h->frameError && !leftError) {
        // Only the right channel failed: the left one is concealed too (its envelope; the noise
        // floor stays as decoded).
        SbrDecodeEnvelope(h, t, left, leftPrev, rightPrev);
    }
    if (left->coupling != 0) {
        SbrUnmapCoupling(h, t, left, right);
    }
}

} // namespace aacdec
