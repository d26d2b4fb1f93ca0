// SBR decoder instance, channel frame processing and frame driver: payload parsing with CRC and
// header changes, the fallback to defaults, concealment, the mono/stereo/parametric-stereo
// transitions, and per channel the analysis, normalisation, HF generation and adjustment and
// synthesis over the QMF work matrix under the channel's block exponents.
#include "native/codecs/aacdec/sbr_decoder.h"

#include <algorithm>

#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/platform/mplatform.h"

namespace aacdec {

namespace {

SbrHfHistory* HfHistory(SbrDecoder* sbr, int32_t index)
{
    return reinterpret_cast<SbrHfHistory*>(sbr->work + kSbrWorkHfHistory) + index;
}

int16_t* SynthBuffer(SbrDecoder* sbr, int32_t index)
{
    return reinterpret_cast<int16_t*>(sbr->work + kSbrWorkSynthBuffers + index * kSbrSynthBufferBytes);
}

// Both channels' analysis and synthesis banks are initialised with this same area, so nothing left
// in it by one bank can be relied on once another bank has run.
int32_t* Scratch(SbrDecoder* sbr)
{
    return reinterpret_cast<int32_t*>(sbr->work + kSbrWorkScratch);
}

void InitSmoothing(SbrDecoder* sbr, int32_t index)
{
    // Each channel owns one block of kSbrSmoothHistoryBytes: 48 mantissa/exponent entries first,
    // then the 16-bit values. SbrDecoderReset calls this again to point the state at the same
    // block.
    uint8_t* base = sbr->work + kSbrWorkSmooth + index * kSbrSmoothHistoryBytes;
    SbrInitSmoothState(&sbr->channel[index].smooth, reinterpret_cast<SbrMantExp*>(base),
                       reinterpret_cast<int16_t*>(base + 48 * sizeof(SbrMantExp)));
}

// First saved slot after the previous frame's last envelope (0..6).
int32_t FirstSlotAfterEnvelope(const SbrPrevFrame* prev)
{
    // The border counts time slots of two QMF slots each and the frame has 32 QMF slots, so a
    // border of 18 gives 4. Saved slots below the result still hold high-band values under
    // prevHighExp.
    return std::clamp(2 * int32_t(prev->prevEndBorder) - 32, 0, kSbrSavedSlots);
}

// Clears bands first..end-1 of slots firstSlot..endSlot-1 of a matrix.
void ClearBands(int32_t* matrix, int32_t first, int32_t end, int32_t firstSlot, int32_t endSlot, int32_t lowPower)
{
    const int32_t words = SbrSlotWords(lowPower);
    const int32_t per = lowPower ? 1 : 2;
    for (int32_t n = firstSlot; n < endSlot; ++n) {
        for (int32_t i = first * per; i < end * per; ++i) {
            matrix[n * words + i] = 0;
        }
    }
}

// The saved slots keep the layout of the path that wrote them; a frame on the other path reads
// them in its own layout (real values, or (re, im) pairs with the real value as re).
void MatchSavedLayout(SbrChannel* ch, int32_t lowPower)
{
    // Probe instances have no saved slots, so there is nothing to convert for them.
    if (ch->savedLowPower == lowPower || ch->savedSlots == nullptr) {
        return;
    }
    int32_t* s = ch->savedSlots;
    if (lowPower) {
        // Packing in place has to run upwards: the source index 2i is never below the target i, so
        // no value is overwritten before it is read.
        for (int32_t i = 0; i < kSbrSavedSlots * kSbrSlotWordsReal; ++i) {
            s[i] = s[2 * i]; // band b of slot n: word 64 n + b from word 128 n + 2 b
        }
    } else {
        // Spreading in place has to run downwards for the opposite reason; going up, writing word
        // 2 would destroy the value still needed for i = 2.
        for (int32_t i = kSbrSavedSlots * kSbrSlotWordsReal - 1; i >= 0; --i) {
            int32_t v = s[i];
            s[2 * i + 1] = 0;
            s[2 * i] = v;
        }
        // SaveHistory stores only the real part on the real path, so the imaginary part is stale
        // when complex processing resumes.
        MMemSet(ch->hfgen.history->im, 0, sizeof(ch->hfgen.history->im));
    }
    ch->savedLowPower = lowPower;
}

} // namespace

// Moves the saved slots' band boundary from f to e. The bands between the two change region, so
// their mantissas must be brought from one region's exponent to the other's. This has to happen
// before the new frame's low and high regions are read with the new crossover.
void SbrRealignSavedSlots(SbrChannel* ch, int32_t* matrix, const SbrPrevFrame* prev, int32_t e, int32_t f,
                          int32_t lowPower)
{
    SbrScaleInfo* sc = &ch->scale;
    const int32_t h = FirstSlotAfterEnvelope(prev);
    const bool grew = e > f;
    if (grew) {
        // From slot h on, the previous envelope no longer covers these bands, so whatever is there
        // must not enter the enlarged low band.
        ClearBands(matrix, f, e, h, kSbrSavedSlots, lowPower);
    }
    const int32_t lo = std::min(e, f);
    const int32_t hi = std::max(e, f);
    int16_t* src = grew ? &sc->prevHighExp : &sc->prevLowExp;
    int16_t* dst = grew ? &sc->prevLowExp : &sc->prevHighExp;
    const int32_t v = SbrRegionHeadroom(matrix, lo, hi, 0, h, lowPower);
    SbrScaleRegion(matrix, lo, hi, 0, h, v, 0, lowPower);
    // A larger exponent means mantissas shifted further left. With target 12, source 7 and
    // headroom 3, w is 2: the strip reaches only 10, so the target drops to 10 and its region
    // shifts right by 2. With target 8, w is -2 and only the strip moves right.
    const int32_t w = *dst - *src - v;
    if (w > 0) {
        *dst = int16_t(*src + v);
        if (grew) {
            // The low band's exponent covers all six saved slots and the generator's history
            // of the previous frame's last two slots, so all of them follow it.
            SbrScaleRegion(matrix, 0, f, 0, kSbrSavedSlots, -w, 0, lowPower);
            SbrHfHistory* hist = ch->hfgen.history;
            // Shifting a 32-bit value by 32 or more is undefined; 31 already leaves just the sign.
            const int32_t s = std::min(w, 31);
            for (int32_t k = 0; k < 2; ++k) {
                for (int32_t b = 0; b < f && b < 32; ++b) {
                    hist->re[k][b] >>= s;
                    hist->im[k][b] >>= s;
                }
            }
        } else {
            SbrScaleRegion(matrix, f, 64, 0, h, -w, 0, lowPower);
        }
    } else {
        SbrScaleRegion(matrix, lo, hi, 0, h, w, 0, lowPower);
    }
}

namespace {

void SaveHistory(SbrChannel* ch, const int32_t* matrix, int32_t kx, int32_t lowPower)
{
    const int32_t words = SbrSlotWords(lowPower);
    SbrHfHistory* hist = ch->hfgen.history;
    kx = std::min(kx, 32);
    for (int32_t k = 0; k < 2; ++k) {
        // The next frame's slot 0 is this frame's slot 32, because the tail is saved from there.
        // Slots 30 and 31 are therefore the two directly before it.
        const int32_t* slot = matrix + (30 + k) * words;
        if (lowPower) {
            for (int32_t b = 0; b < kx; ++b) {
                hist->re[k][b] = slot[b];
            }
        } else {
            for (int32_t b = 0; b < kx; ++b) {
                hist->re[k][b] = slot[2 * b];
                hist->im[k][b] = slot[2 * b + 1];
            }
        }
    }
}

// The defaults: no regeneration (kx 32, k2 64), both channels reset, state 1.
void FallBackToDefaults(SbrDecoder* sbr, int32_t lowPower)
{
    SbrHeader* h = &sbr->header;
    SbrInitHeader(h, 2 * sbr->coreRate);
    // Deriving the tables comes first because the fixed kx and k2 must replace whatever it
    // produced, and the channel resets after it copy those two values into the filter banks. State
    // 1 then keeps regeneration off, since that needs state 2.
    SbrDeriveFreqTables(h, sbr->tables);
    sbr->tables->kx = 32;
    sbr->tables->k2 = 64;
    SbrResetChannel(sbr, 0, lowPower);
    SbrResetChannel(sbr, 1, lowPower);
    h->state = 1;
}

// Bits the payload parsers took, uncapped, so that zeros read past the payload do not pass for
// an exactly consumed payload; INT32_MAX once a read came after the reader's end. The reader's
// exhausted flag alone says nothing: it is also set when a parse ends exactly on the last bit
// (a bit count that reaches the length, or a word-aligned end taken whole), which is the normal
// end of a payload that fills its last byte.
int32_t PayloadBitsUsed(const AACBitReader* r)
{
    if (r->bitsLeft < 0) {
        return INT32_MAX;
    }
    // By this count the reader still holds 32 + bitsLeft unread bits of what it has fetched. Eight
    // bytes fetched with bitsLeft 5 means 64 - 5 - 32 = 27 bits taken.
    return int32_t((r->readPointer - r->start) * 8 - r->bitsLeft - 32);
}

// Channel 1's synthesis continues from channel 0's.
void CopySynthesis(SbrDecoder* sbr)
{
    SbrChannel* a = &sbr->channel[0];
    SbrChannel* b = &sbr->channel[1];
    // Buffer, ring position and exponent belong together: the samples have the right order and
    // level only with the other two.
    MMemCpy(b->synthesis.buffer, a->synthesis.buffer, kSbrSynthBufferBytes);
    b->synthesis.slotPos = a->synthesis.slotPos;
    b->scale.synthExp = a->scale.synthExp;
}

// The sum of two values under their own exponents at the common exponent e, each halved.
inline int32_t MergeValue(int32_t a, int32_t ea, int32_t b, int32_t eb, int32_t e)
{
    // e must not exceed ea or eb, so each shift is at least 1 and the sum cannot overflow. For
    // example, 800 at exponent 5 and 400 at exponent 3 merge at 3 as 100 + 200 = 300, the average
    // of 25 and 50 in units of 1/8.
    return (a >> std::min(1 + ea - e, 31)) + (b >> std::min(1 + eb - e, 31));
}

} // namespace

// ---- Instance ---------------------------------------------------------------------------------

SbrDecoder* SbrDecoderCreate(uint8_t* W, uint32_t coreRate, int32_t, int32_t coreRateFlag, int32_t bandLimit,
                             int32_t probe)
{
    auto* sbr = static_cast<SbrDecoder*>(MMemAlloc(nullptr, sizeof(SbrDecoder)));
    if (sbr == nullptr) {
        return nullptr;
    }
    MMemSet(sbr, 0, sizeof(SbrDecoder));
    // A probe instance parses payloads but never touches sample memory, so a null W forces this
    // mode.
    sbr->probe = probe != 0 || W == nullptr;
    sbr->coreRate = coreRate;
    if (!sbr->probe) {
        // The saved slots lie in front of W, so the caller must own kSbrBorrowedBefore bytes
        // before it. Channel 0's slots end exactly where the matrix starts, which lets its frame
        // be processed as one contiguous run without copying.
        sbr->savedSlots[0] = reinterpret_cast<int32_t*>(W - kSbrSavedSlotBytes);
        sbr->savedSlots[1] = reinterpret_cast<int32_t*>(W - 2 * kSbrSavedSlotBytes);
        sbr->matrix = reinterpret_cast<int32_t*>(W);
        MMemSet(W - kSbrBorrowedBefore, 0, kSbrBorrowedBefore + kSbrSavedSlotBytes);
    }
    // The structure was zeroed before this point, so work is either null or the allocated block
    // whenever this runs.
    auto fail = [sbr]() -> SbrDecoder* {
        MMemFree(nullptr, sbr->work);
        MMemFree(nullptr, sbr);
        return nullptr;
    };
    sbr->work = static_cast<uint8_t*>(MMemAlloc(nullptr, kSbrSharedWorkBytes));
    if (sbr->work == nullptr) {
        return fail();
    }
    MMemSet(sbr->work, 0, kSbrSharedWorkBytes);
    sbr->tables = reinterpret_cast<SbrFreqTables*>(sbr->work + kSbrWorkTables);
    sbr->patches = reinterpret_cast<SbrPatchSet*>(sbr->work + kSbrWorkPatches);
    SbrInitHeader(&sbr->header, 2 * coreRate);
    for (int32_t i = 0; i < 2; ++i) {
        if (SbrInitChannel(sbr, i, coreRateFlag, bandLimit) != 0) {
            return fail();
        }
        sbr->channel[i].savedSlots = sbr->savedSlots[i];
    }
    // Parametric stereo is given channel 1's saved slots as memory. The two uses exclude each
    // other within a frame, because stereo synthesis runs only when the second channel is not
    // processed on its own.
    if (!sbr->probe && PsInit(&sbr->ps, sbr->savedSlots[1], 0) != 0) {
        return fail();
    }
    return sbr;
}

// Returns -1 for a null decoder, an index other than 0 or 1, or a non-zero bandLimit, which makes
// creation fail. A non-zero coreRateFlag selects 32-band synthesis, giving half the output samples
// of the 64-band bank.
int32_t SbrInitChannel(SbrDecoder* sbr, int32_t index, int32_t coreRateFlag, int32_t bandLimit)
{
    if (sbr == nullptr || index < 0 || index > 1 || bandLimit != 0) {
        return -1;
    }
    SbrChannel* ch = &sbr->channel[index];
    SbrScaleInfo* sc = &ch->scale;
    // The history starts as zeros, which are valid under any exponent. The high value 31 lets real
    // data decide whenever the smaller of two exponents is taken.
    sc->prevLowExp = sc->highExp = sc->prevHighExp = 31;
    ch->prev = reinterpret_cast<SbrPrevFrame*>(sbr->work + kSbrWorkPrevFrames) + index;
    InitSmoothing(sbr, index);
    SbrQmfAnalysisInit(&ch->analysis, Scratch(sbr), sbr->tables->kx);
    SbrQmfSynthesisInit(&ch->synthesis, coreRateFlag ? 32 : 64, SynthBuffer(sbr, index), Scratch(sbr), sc);
    ch->synthesize = coreRateFlag ? SbrSynthesizeFrame32 : SbrSynthesizeFrame64;
    SbrResetPrevFrame(ch->prev, kSbrTimeSlots);
    ch->hfgen.patches = sbr->patches;
    ch->hfgen.history = HfHistory(sbr, index);
    MMemSet(ch->hfgen.history, 0, sizeof(SbrHfHistory));
    SbrResetHfGen(&ch->hfgen);
    // The patch set is shared by both channels, so it is set up only once.
    if (index == 0) {
        sbr->patches->numSlots = 32;
    }
    ch->savedLowPower = 0;
    return 0;
}

// Carries a changed kx and k2 into one channel's banks and rebuilds the shared patches and limiter
// table. Returns non-zero if either build fails. The frequency tables must already be current.
int32_t SbrResetChannel(SbrDecoder* sbr, int32_t index, int32_t lowPower)
{
    SbrChannel* ch = &sbr->channel[index];
    const SbrFreqTables* t = sbr->tables;
    SbrResetSmoothState(&ch->smooth);
    const int32_t oldKx = ch->synthesis.lowBands;
    const int32_t kx = std::clamp(int32_t(t->kx), 0, 32);
    ch->analysis.bandsComputed = int16_t(kx);
    ch->synthesis.lowBands = int16_t(kx);
    // The upper limit stays between kx and the bank's size: a k2 of 40 becomes 32 on a 32-band
    // bank.
    ch->synthesis.highLimit = int16_t(std::clamp(int32_t(t->k2), kx, int32_t(ch->synthesis.bands)));
    // The history was saved only up to the old crossover. When kx rises from 20 to 24, bands 20 to
    // 23 hold stale values and are zeroed in both slots.
    if (kx > oldKx) {
        SbrHfHistory* hist = ch->hfgen.history;
        for (int32_t k = 0; k < 2; ++k) {
            for (int32_t b = std::max(oldKx, 0); b < kx; ++b) {
                hist->re[k][b] = 0;
                if (!lowPower) {
                    hist->im[k][b] = 0;
                }
            }
        }
    }
    int32_t failed =
        SbrBuildPatches(sbr->patches, t->kx, t->master, t->nMaster, t->fNoise, t->nNoise, t->k2, sbr->header.outRate);
    SbrResetHfGen(&ch->hfgen);
    // The limiter table is derived from the patches, so it is built only after they succeeded.
    if (failed == 0) {
        failed = SbrBuildLimiterTable(sbr->tables, sbr->patches, sbr->header.limiterBands);
    }
    return failed;
}

// Clears the signal history but keeps all memory. State 0 makes the next decoded frame either
// bring a usable header or fall back to the defaults.
int32_t SbrDecoderReset(SbrDecoder* sbr, uint32_t coreRate, int32_t, int32_t)
{
    if (sbr == nullptr) {
        return 0;
    }
    MMemSet(sbr->data, 0, sizeof(sbr->data));
    sbr->coreRate = coreRate;
    SbrInitHeader(&sbr->header, 2 * coreRate);
    sbr->header.state = 0;
    for (int32_t i = 0; i < 2; ++i) {
        SbrChannel* ch = &sbr->channel[i];
        MMemSet(ch->hfgen.history, 0, sizeof(SbrHfHistory));
        SbrResetHfGen(&ch->hfgen);
        InitSmoothing(sbr, i);
        SbrResetPrevFrame(ch->prev, kSbrTimeSlots);
        if (ch->savedSlots != nullptr) {
            MMemSet(ch->savedSlots, 0, kSbrSavedSlotBytes);
        }
        ch->savedLowPower = 0;
        SbrScaleInfo* sc = &ch->scale;
        sc->prevLowExp = sc->prevHighExp = sc->highExp = 31;
        SbrQmfAnalysisReset(&ch->analysis);
        SbrQmfSynthesisReset(&ch->synthesis, sc);
    }
    if (!sbr->probe) {
        PsInit(&sbr->ps, sbr->savedSlots[1], 1);
    }
    // Both channels were just cleared, so there is no channel 1 state left to fold into channel 0.
    sbr->channel1Live = 0;
    return 0;
}

// Accepts null. The matrix and saved slots belong to the caller and are not released here.
void SbrDecoderFree(SbrDecoder* sbr)
{
    if (sbr == nullptr) {
        return;
    }
    PsFree(&sbr->ps);
    MMemFree(nullptr, sbr->work);
    MMemFree(nullptr, sbr);
}

// ---- Channel frame processing -------------------------------------------------------------------

void SbrProcessChannel(SbrChannel* ch, int16_t* frame, int32_t* matrix, SbrHeader* header, const SbrFreqTables* tables,
                       SbrChannelData* data, SbrPrevFrame* prev, PsState* ps, SbrQmfSynthesis* synthesis2,
                       SbrScaleInfo* scale2, int32_t flags, int32_t lowPower)
{
    // Runs one channel from core samples to output in place. The order is fixed: the saved slots
    // are aligned, analysis reads the PCM, regeneration uses the PCM buffer as work space, and
    // synthesis overwrites it.
    const int32_t words = SbrSlotWords(lowPower);
    const bool valid = (flags & kSbrProcessValidData) != 0;
    const bool stereo =
        valid && ps != nullptr && header->channelMode == 3 && synthesis2 != nullptr && scale2 != nullptr && !lowPower;
    SbrScaleInfo* sc = &ch->scale;

    // Slots 0..5 of the matrix are the previous frame's last six: channel 0's matrix begins at
    // its saved slots, the second channel's saved slots are copied in front of the frame.
    MatchSavedLayout(ch, lowPower);
    int32_t* m = ch->savedSlots;
    if (flags & kSbrProcessSecond) {
        MMemCpy(matrix, ch->savedSlots, kSbrSavedSlots * words * 4);
        m = matrix;
    }

    if (valid) {
        const int32_t e = data->frameKx;
        const int32_t f = prev->prevKx;
        ch->analysis.bandsComputed = int16_t(e);
        ch->synthesis.lowBands = int16_t(e);
        // This has to precede the exponent updates below, while prevLowExp and prevHighExp still
        // describe the saved slots. A prevKx of 0 gives no old boundary to move.
        if (e != f && f > 0) {
            SbrRealignSavedSlots(ch, m, prev, e, f, lowPower);
        }
    }

    // Analysis, normalised by the headroom of everything it produced.
    sc->lowExp = int16_t(lowPower ? -10 : -8);
    const int32_t bits = SbrQmfAnalyse(frame, m + kSbrSavedSlots * words, &ch->analysis, lowPower);
    const int32_t s = SbrNorm32(bits);
    // Only the new slots are shifted; slots 0 to 5 stay under prevLowExp. A complex frame with
    // headroom 5 goes from exponent -8 to -3. Silent output needs no shift, as zeros fit any
    // exponent.
    if (bits != 0) {
        SbrScaleRegion(m, 0, ch->analysis.bandsComputed, kSbrSavedSlots, kSbrMatrixSlots, s, 0, lowPower);
    }
    sc->lowExp = int16_t(sc->lowExp + s);

    if (!valid) {
        sc->highExp = sc->lowExp;
    } else {
        // The PCM frame holds no needed samples until the synthesis: it is the adjustment's
        // work record.
        auto* work = reinterpret_cast<SbrAdjustWork*>(frame);
        const int32_t numEnv = data->numEnv;
        // The end border is passed relative to the frame's end, so an envelope ending two time
        // slots past kSbrTimeSlots passes 2.
        if (lowPower) {
            SbrGenerateHfReal(&ch->hfgen, sc, m, work->aliasDegree, data->tE[0], data->tE[numEnv] - kSbrTimeSlots,
                              tables->nNoise, data->frameKx, data->invfMode, prev->prevInvfMode);
        } else {
            SbrGenerateHfComplex(&ch->hfgen, sc, m, data->tE[0], data->tE[numEnv] - kSbrTimeSlots, tables->nNoise,
                                 data->frameKx, data->invfMode, prev->prevInvfMode);
        }
        SbrAdjustHf(sc, &ch->smooth, header, tables, data, prev, m, work, lowPower);
        // The previous-frame record may change only now, after generation and adjustment have read
        // the old values. prevEndBorder and prevKx later tell SbrRealignSavedSlots and
        // SbrMergeToMono which saved bands use which exponent.
        for (int32_t i = 0; i < 5; ++i) {
            prev->prevInvfMode[i] = data->invfMode[i];
        }
        prev->prevCoupling = data->coupling;
        prev->prevKx = data->frameKx;
        prev->prevEndBorder = data->tE[numEnv];
        prev->prevAmpRes = data->frameAmpRes;
    }

    // The history is stored under lowExp, which becomes prevLowExp below; that shared exponent is
    // what lets later realignment and merging scale it together with the saved low band.
    SaveHistory(ch, m, ch->analysis.bandsComputed, lowPower);

    if (stereo) {
        // The second call reads the matrix as the first leaves it, so they cannot be swapped. All
        // regions for the second bank get the single exponent outExp.
        PsRescaleDelays(ps, sc);
        ch->synthesize(m, sc, frame, &ch->synthesis, ps, kSbrSynthStereo);
        scale2->lowExp = scale2->prevLowExp = scale2->highExp = sc->outExp;
        ch->synthesize(m, scale2, frame + kSbrChannelStride, synthesis2, ps, kSbrSynthComplex);
    } else {
        ch->synthesize(m, sc, frame, &ch->synthesis, ps, lowPower ? kSbrSynthReal : kSbrSynthComplex);
    }

    MMemCpy(ch->savedSlots, m + 32 * words, kSbrSavedSlots * words * 4);
    sc->prevLowExp = sc->lowExp;
    if (!valid) {
        // Without regeneration the whole frame was synthesised under one exponent; the saved
        // slots carry it into the next frame, whatever kx that frame brings.
        sc->prevHighExp = sc->highExp;
    }
}

// ---- Frame driver ---------------------------------------------------------------------------

int32_t SbrCheckCrc(AACBitReader* reader, int32_t bits)
{
    // Reads the transmitted 10 bits and leaves the reader directly behind them; the covered bits
    // are read through a copy, so the caller can parse them again. Returns 1 on a match, and 0 on
    // a mismatch or when nothing is left to check.
    const uint32_t sent = AACBitReaderRead(reader, 10);
    AACBitReader copy = *reader;
    const int32_t left = int32_t(copy.end - copy.start) * 8 - AACBitReaderBitsUsed(&copy);
    const int32_t n = std::min(bits, left);
    if (n <= 0) {
        return 0;
    }
    uint32_t crc = 0;
    auto run = [&crc](uint32_t word, int32_t count) {
        for (int32_t i = count - 1; i >= 0; --i) {
            const uint32_t bit = (word >> i) & 1;
            // Bits enter highest first into a register starting at 0. A first bit of 1 gives
            // 0x233; a following 0 finds bit 9 set and gives 0x255.
            crc = ((crc >> 9) & 1) != bit ? ((crc << 1) ^ 0x233) & 0x3FF : (crc << 1) & 0x3FF;
        }
    };
    const int32_t words = SbrDivInt(n, 16);
    for (int32_t i = 0; i < words; ++i) {
        run(AACBitReaderRead(&copy, 16), 16);
    }
    // The remainder after whole 16-bit words: 35 bits are two words and 3 bits. With no remainder
    // the loop runs zero times.
    run(AACBitReaderRead(&copy, n & 15), n & 15);
    return crc == (sent & 0x3FF) ? 1 : 0;
}

// Averages channel 1's state into channel 0 when the stream goes from two channels to one, so that
// the mono output continues from both rather than dropping one.
void SbrMergeToMono(SbrDecoder* sbr, int16_t* channel0, int32_t lowPower)
{
    SbrChannel* a = &sbr->channel[0];
    SbrChannel* b = &sbr->channel[1];
    MatchSavedLayout(a, lowPower);
    MatchSavedLayout(b, lowPower);
    SbrScaleInfo* sa = &a->scale;
    const SbrScaleInfo* sb = &b->scale;
    // The smaller exponent is chosen because both sides can then be shifted right without
    // overflow.
    const int32_t lowE = std::min(sa->prevLowExp, sb->prevLowExp);
    const int32_t highE = std::min(sa->prevHighExp, sb->prevHighExp);
    const int32_t words = SbrSlotWords(lowPower);
    const int32_t per = lowPower ? 1 : 2;
    const int32_t kx = a->prev->prevKx > 0 ? std::min<int32_t>(a->prev->prevKx, 32) : 32;
    const int32_t h = FirstSlotAfterEnvelope(a->prev);
    for (int32_t n = 0; n < kSbrSavedSlots; ++n) {
        int32_t* x = a->savedSlots + n * words;
        const int32_t* y = b->savedSlots + n * words;
        for (int32_t i = 0; i < kx * per; ++i) {
            x[i] = MergeValue(x[i], sa->prevLowExp, y[i], sb->prevLowExp, lowE);
        }
        // High-band values exist only in slots the previous envelope reached, hence the limit h.
        if (n < h) {
            for (int32_t i = kx * per; i < 64 * per; ++i) {
                x[i] = MergeValue(x[i], sa->prevHighExp, y[i], sb->prevHighExp, highE);
            }
        }
    }
    // The generator's history of the previous frame's last two slots shares the low exponent.
    SbrHfHistory* ha = a->hfgen.history;
    const SbrHfHistory* hb = b->hfgen.history;
    for (int32_t k = 0; k < 2; ++k) {
        for (int32_t i = 0; i < 32; ++i) {
            ha->re[k][i] = MergeValue(ha->re[k][i], sa->prevLowExp, hb->re[k][i], sb->prevLowExp, lowE);
            ha->im[k][i] = MergeValue(ha->im[k][i], sa->prevLowExp, hb->im[k][i], sb->prevLowExp, lowE);
        }
    }
    sa->prevLowExp = int16_t(lowE);
    sa->prevHighExp = int16_t(highE);
    // Equal ring positions are needed for index i to mean the same moment in both buffers;
    // otherwise channel 0 keeps its own. Halving before adding keeps two samples of 32767 at
    // 32766.
    if (a->synthesis.slotPos == b->synthesis.slotPos) {
        for (int32_t i = 0; i < kSbrSynthBufferValues; ++i) {
            a->synthesis.buffer[i] = int16_t((b->synthesis.buffer[i] >> 1) + (a->synthesis.buffer[i] >> 1));
        }
    }
    // Channel 0's analysis history joins channel 1's own (the 288 samples before its frame).
    int16_t* histA = channel0 - kSbrAnalysisHistory;
    const int16_t* histB = channel0 + kSbrChannelStride - kSbrAnalysisHistory;
    for (int32_t i = 0; i < kSbrAnalysisHistory; ++i) {
        histA[i] = int16_t((histA[i] >> 1) + (histB[i] >> 1));
    }
    // Parametric stereo was given this same memory, so channel 1's old slots must not remain
    // there.
    MMemSet(b->savedSlots, 0, kSbrSavedSlotBytes);
}

int32_t SbrDecodeFrame(SbrDecoder* sbr, const SbrPayloadList* payloads, int16_t* channel0, int32_t* channels,
                       int32_t probe)
{
    if (sbr == nullptr || channels == nullptr) {
        return 0;
    }
    probe = probe || sbr->probe || channel0 == nullptr;
    SbrHeader* h = &sbr->header;
    SbrFreqTables* t = sbr->tables;
    const int32_t nch = *channels;
    const int32_t count = payloads != nullptr ? std::clamp(payloads->count, 0, 2) : 0;
    h->prevFrameError = h->frameError;
    // State and channel mode are sampled before parsing can change them; the transitions further
    // down compare old with new. Below, r equal to 2 means channel 1 already has its own running
    // state.
    const int32_t s0 = h->state;
    const int32_t m0 = h->channelMode;
    const int32_t r = count == 1 ? m0 : nch;
    // Only a single core channel takes the complex path, which parametric stereo requires; two
    // channels use the real-valued one.
    const int32_t lowPower = nch != 1 ? 1 : 0;

    bool ok = count > 0;
    bool pair = false;
    bool tableError = false;
    for (int32_t i = 0; i < count; ++i) {
        const SbrPayload* entry = &payloads->entries[i];
        if (entry->elementType >= 2) {
            // Once ok is false no later payload restores it, so one bad payload makes the whole
            // frame conceal.
            ok = false;
        } else {
            pair = entry->elementType == 1;
        }
        AACBitReader reader;
        const int32_t bytes = entry->byteCount;
        if (ok && (bytes < 1 || bytes > int32_t(sizeof(entry->data)))) {
            ok = false;
        }
        if (ok) {
            AACBitReaderInit(&reader, entry->data, bytes);
            AACBitReaderSkip(&reader, 4);
            if (entry->extensionType == 14) {
                // The CRC covers everything after the 4 skipped bits and its own 10, so 20 bytes
                // give 146 bits. A one-byte payload gives -6 and is rejected.
                const int32_t n = bytes * 8 - 14;
                ok = n >= 0 && SbrCheckCrc(&reader, n) != 0;
            }
        }
        if (ok && AACBitReaderReadBit(&reader)) {
            if (SbrParseHeader(h, &reader, pair ? 1 : 0)) {
                // The tables come first because the channel resets read them. State 2 is set only
                // when every step succeeded, so regeneration never runs on half-built tables.
                if (SbrDeriveFreqTables(h, t) == 0 && SbrResetChannel(sbr, 0, lowPower) == 0 &&
                    SbrResetChannel(sbr, 1, lowPower) == 0) {
                    h->state = 2;
                } else {
                    tableError = true;
                }
            }
        }
        if (!probe && (tableError || h->state == 0)) {
            FallBackToDefaults(sbr, lowPower);
            tableError = false;
        }
        if (ok && (h->state == 2 || probe)) {
            int32_t parsed;
            if (pair) {
                parsed = SbrReadPairChannels(h, t, &sbr->data[0], &sbr->data[1], &reader);
            } else {
                parsed = SbrReadSingleChannel(h, t, &sbr->data[i == 0 ? 0 : 1], &sbr->ps, &reader);
            }
            const int32_t used = PayloadBitsUsed(&reader);
            // The bits used, rounded up to bytes, must equal the payload size: for 11 bytes, 81 to
            // 88 bits pass and 80 fail. The upper bound is tested first so that INT32_MAX never
            // reaches the addition.
            ok = parsed != 0 && used <= bytes * 8 && ((used + 7) & ~7) == bytes * 8;
        }
    }

    // Two single-element payloads for two output channels filled data[0] and data[1] separately
    // and are processed like a pair from here on.
    if (count >= 2 && nch == 2) {
        pair = true;
    }
    if (probe) {
        return 0;
    }
    // On failure the frame is marked for concealment and the layout follows the number of core
    // channels, since the payload's own element type cannot be relied on.
    if (!(ok && h->state == 2 && !h->frameError)) {
        h->frameError = 1;
        pair = nch == 2;
        if (h->channelMode == 0) {
            h->channelMode = nch == 2 ? 2 : 1;
        }
    }
    // A coupling value left from an earlier pair must not affect a single channel.
    if (!pair) {
        sbr->data[0].coupling = 0;
    }
    SbrChannel* c0 = &sbr->channel[0];
    SbrChannel* c1 = &sbr->channel[1];
    if (h->state == 2) {
        // Channel 1 has no history of its own yet, so envelope decoding starts it from channel 0's
        // previous frame.
        if (r != 2) {
            *c1->prev = *c0->prev;
            c1->prev->prevCoupling = 2;
        }
        SbrDecodeEnvelopes(h, t, &sbr->data[0], c0->prev, pair ? &sbr->data[1] : nullptr, pair ? c1->prev : nullptr);
        if (h->channelMode == 3) {
            PsDecodeParameters(&sbr->ps);
        }
        sbr->data[0].frameKx = sbr->data[1].frameKx = t->kx;
    } else if (h->state == 0) {
        FallBackToDefaults(sbr, lowPower);
    }
    // If no usable header has arrived yet, state goes back to 0 even though the fallback set 1, so
    // the next frame starts from the defaults again.
    if (s0 == 0 && h->frameError) {
        h->state = 0;
    }

    const bool regen = h->state == 2;
    const bool psDecoded = regen && h->channelMode == 3;
    // Two channels whose only payload came from a single channel element: each channel works
    // on its own samples, channel 1 without regeneration.
    const bool secondAlone = !pair && nch == 2;
    // Channel 1's bank is about to produce output, or may soon have to, after a mono frame;
    // continuing from channel 0's samples avoids a jump. With an old mode of 3 the bank was
    // already running for parametric stereo.
    if (r != 2 && m0 != 3 && !secondAlone && (pair || !regen || psDecoded)) {
        CopySynthesis(sbr);
    }
    if (pair && r != 2) {
        MMemCpy(c1->savedSlots, c0->savedSlots, kSbrSavedSlotBytes);
        c1->savedLowPower = c0->savedLowPower;
        c1->scale.prevLowExp = c0->scale.prevLowExp;
        c1->scale.prevHighExp = c0->scale.prevHighExp;
        // Channel 1's analysis continues from channel 0's history.
        MMemCpy(channel0 + kSbrChannelStride - kSbrAnalysisHistory, channel0 - kSbrAnalysisHistory,
                kSbrAnalysisHistory * 2);
    }
    if (!pair && r == 2 && nch == 1 && sbr->channel1Live) {
        // Once per transition: channel 1's state is folded in and is stale from then on.
        SbrMergeToMono(sbr, channel0, c0->savedLowPower);
        sbr->channel1Live = 0;
    }

    const int32_t flags = regen ? kSbrProcessValidData : 0;
    int16_t* channel1 = channel0 + kSbrChannelStride;
    const bool stereo = !pair && nch == 1 && h->channelMode == 3;
    // Channel 0 must be finished, including its saved tail, before channel 1 starts, because
    // channel 1 reuses the same matrix. For parametric stereo, channel 1's bank and scale are lent
    // to this call.
    SbrProcessChannel(c0, channel0, sbr->matrix, h, t, &sbr->data[0], c0->prev, stereo ? &sbr->ps : nullptr,
                      &c1->synthesis, &c1->scale, flags, lowPower);
    if (pair || secondAlone) {
        sbr->channel1Live = 1;
    }
    if (pair) {
        SbrProcessChannel(c1, channel1, sbr->matrix, h, t, &sbr->data[1], c1->prev, nullptr, nullptr, nullptr,
                          flags | kSbrProcessSecond, lowPower);
    } else if (secondAlone) {
        // Without the valid-data flag SbrProcessChannel leaves the band counts alone, so the full
        // 32 low bands are set here.
        c1->analysis.bandsComputed = 32;
        c1->synthesis.lowBands = 32;
        SbrProcessChannel(c1, channel1, sbr->matrix, h, t, &sbr->data[1], c1->prev, nullptr, nullptr, nullptr,
                          kSbrProcessSecond, lowPower);
    } else if (stereo) {
        *channels = 2;
        // The copy covers 32 slots of two-byte samples, 4096 bytes with 64 bands. Copying the bank
        // as well lets parametric stereo start later without a break in channel 1.
        if (!regen) {
            // No parametric stereo without SBR data: channel 1 carries the mono synthesis, and
            // its bank continues from channel 0's.
            MMemCpy(channel1, channel0, 32 * c0->synthesis.bands * 2);
            CopySynthesis(sbr);
        }
    }
    return 0;
}

} // namespace aacdec
