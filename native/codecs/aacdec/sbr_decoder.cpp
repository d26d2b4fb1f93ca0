// SBR decoder instance and frame driver: payload parsing with header changes and CRC, the
// per-channel analysis / HF generation / adjustment / synthesis chain, concealment of lost
// frames and parametric stereo for mono streams.
#include "native/codecs/aacdec/sbr_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/platform/mplatform.h"

namespace aacdec {

namespace {

void ResetChannel(SbrChannelState* ch) {
    std::memset(ch, 0, sizeof(SbrChannelState));
    ch->prevTransient = -1;
    ch->historyReset = 1;
    ch->prevLastBorder = 16;
    ch->prevKx = 32;
    ch->prevM = 0;
    SbrResetPrevFrame(&ch->prev);
}

// Builds the band tables, patches and limiter bands for the header; on failure the instance
// runs on the defaults without regeneration.
void ApplyHeader(SbrDecoder* sbr) {
    SbrHeader* h = &sbr->header;
    bool ok = SbrDeriveFreqTables(h, &sbr->tables) == 0 &&
              SbrBuildPatches(&sbr->patches, &sbr->tables, h->outRate) == 0 &&
              SbrBuildLimiterTable(&sbr->tables, &sbr->patches, h->limiterBands) == 0;
    h->state = ok ? 2 : 1;
    for (SbrChannelState& ch : sbr->channel) {
        ch.historyReset = 1;
        ch.noiseIndex = 0;
        for (int32_t& bw : ch.prevBw) {
            bw = 0;
        }
        SbrResetPrevFrame(&ch.prev);
    }
    if (!ok) {
        sbr->tables.kx = 32;
        sbr->tables.k2 = 64;
    }
}

bool Regenerating(const SbrDecoder* sbr) { return sbr->header.state == 2; }

// A stereo stream turned mono: channel 0 continues from the mean of both channels' saved
// QMF slots, regenerated band and synthesis and analysis histories, so both sides' tails
// fade out together instead of channel 1's being dropped.
void MergeToMono(SbrDecoder* sbr) {
    SbrChannelState* a = &sbr->channel[0];
    SbrChannelState* b = &sbr->channel[1];
    auto mean32 = [](int32_t* x, const int32_t* y, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            x[i] = int32_t((int64_t(x[i]) + y[i]) >> 1);
        }
    };
    mean32(&a->xLow[0][0][0], &b->xLow[0][0][0], sizeof(a->xLow) / sizeof(int32_t));
    // The saved high bands may sit at different exponents: channel 1's joins channel 0's.
    int32_t (*ya)[64][2] = a->y[a->yCurrent ^ 1];
    int32_t (*yb)[64][2] = b->y[b->yCurrent ^ 1];
    int32_t up = a->yScale[a->yCurrent ^ 1] - b->yScale[b->yCurrent ^ 1];
    for (int32_t i = 0; i < 38; ++i) {
        for (int32_t k = 0; k < 64; ++k) {
            for (int32_t c = 0; c < 2; ++c) {
                int64_t v = yb[i][k][c];
                v = up >= 0 ? v << std::min(up, 32) : v >> std::min(-up, 63);
                ya[i][k][c] = SbrSat32((int64_t(ya[i][k][c]) + SbrSat32(v)) >> 1);
            }
        }
    }
    auto mean16 = [](int16_t* x, const int16_t* y, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            x[i] = int16_t((int32_t(x[i]) + y[i]) >> 1);
        }
    };
    mean16(a->analysis.history, b->analysis.history, 320);
    if (a->synthesis.position == b->synthesis.position) {
        mean16(a->synthesis.v, b->synthesis.v, sizeof(a->synthesis.v) / sizeof(int16_t));
    }
    std::memset(b->xLow, 0, sizeof(b->xLow));
    std::memset(b->y, 0, sizeof(b->y));
}

// Channel 1 starts to be used: its synthesis continues from channel 0's, which is closer to
// the new signal than silence.
void SeedChannel1(SbrDecoder* sbr) {
    sbr->channel[1].synthesis = sbr->channel[0].synthesis;
}

// Parses one payload; false on any error (CRC, syntax, overrun).
bool ParsePayload(SbrDecoder* sbr, const SbrPayload* entry, int32_t channelIndex, bool* pair) {
    AACBitReader reader;
    AACBitReaderInit(&reader, entry->data, entry->byteCount);
    AACBitReaderSkip(&reader, 4);
    int32_t totalBits = 8 * entry->byteCount;
    if (entry->extensionType == 14) {
        if (entry->byteCount < 2) {
            return false;
        }
        uint32_t crc = AACBitReaderRead(&reader, 10);
        AACBitReader copy = reader;
        if (SbrCrc(&copy, totalBits - AACBitReaderBitsUsed(&reader)) != crc) {
            return false;
        }
    }
    *pair = entry->elementType == 1;
    if (AACBitReaderReadBit(&reader)) {
        if (SbrParseHeader(&sbr->header, &reader, *pair ? 1 : 0)) {
            ApplyHeader(sbr);
        }
    } else if (sbr->header.state == 0) {
        // Data before any header: run on the defaults until a header arrives.
        SbrInitHeader(&sbr->header, sbr->header.outRate);
        sbr->header.state = 1;
        sbr->tables.kx = 32;
        sbr->tables.k2 = 64;
        return false;
    }
    if (!Regenerating(sbr)) {
        return false;
    }
    int32_t ok;
    if (*pair) {
        ok = SbrReadPairChannels(&sbr->header, &sbr->tables, &sbr->channel[0].data,
                                 &sbr->channel[1].data, &reader);
    } else {
        PsState* ps = channelIndex == 0 ? &sbr->ps : nullptr;
        ok = SbrReadSingleChannel(&sbr->header, &sbr->tables, &sbr->channel[channelIndex].data, ps,
                                  &reader);
    }
    // A read past the payload marks the reader failed. (Asking for the bits used marks it
    // exhausted when the payload was consumed exactly, so that is asked last.)
    bool overrun = AACBitReaderFailed(&reader);
    return ok && !overrun && AACBitReaderBitsUsed(&reader) <= totalBits;
}

// One channel: analysis of its core samples, regeneration, and the QMF matrix for synthesis.
void BuildChannelMatrix(SbrDecoder* sbr, SbrChannelState* ch, const int16_t* pcm) {
    QmfAnalyse(&ch->analysis, pcm, sbr->lowSlots, 32);
    std::memmove(ch->xLow[0], ch->xLow[32], sizeof(ch->xLow[0]) * 8);
    std::memcpy(ch->xLow[8], sbr->lowSlots, sizeof(sbr->lowSlots));
    bool regen = Regenerating(sbr);
    int32_t kx = regen ? sbr->tables.kx : 32;
    int32_t m = regen ? sbr->tables.k2 - kx : 0;
    if (regen) {
        SbrGenerateHf(ch, &sbr->tables, &sbr->patches, &ch->data);
        SbrAdjustHf(ch, &sbr->header, &sbr->tables, &ch->data, &ch->decoded);
    } else {
        std::memset(ch->y[ch->yCurrent], 0, sizeof(ch->y[0]));
        ch->yScale[ch->yCurrent] = kQmfLowScale;
    }
    const int32_t (*yCur)[64][2] = ch->y[ch->yCurrent];
    const int32_t (*yPrev)[64][2] = ch->y[ch->yCurrent ^ 1];
    int32_t iTemp = std::max(2 * ch->prevLastBorder - 32, 0);
    // One exponent for the matrix: the smallest of the low band's and the high bands' in use,
    // so that every part is shifted right (never overflows) to join it.
    int32_t scale = kQmfLowScale;
    if (m > 0) {
        scale = std::min(scale, ch->yScale[ch->yCurrent]);
    }
    if (iTemp > 0 && ch->prevM > 0) {
        scale = std::min(scale, ch->yScale[ch->yCurrent ^ 1]);
    }
    const int32_t lowDown = kQmfLowScale - scale;
    const int32_t curDown = std::min(ch->yScale[ch->yCurrent] - scale, 31);
    const int32_t prevDown = std::min(ch->yScale[ch->yCurrent ^ 1] - scale, 31);
    sbr->xScale = scale;
    std::memset(sbr->x, 0, sizeof(sbr->x));
    for (int32_t i = 0; i < 32; ++i) {
        bool early = i < iTemp;
        int32_t lowEnd = early ? ch->prevKx : kx;
        int32_t highEnd = early ? ch->prevKx + ch->prevM : kx + m;
        for (int32_t k = 0; k < lowEnd && k < 32; ++k) {
            sbr->x[i][k][0] = ch->xLow[i + 2][k][0] >> lowDown;
            sbr->x[i][k][1] = ch->xLow[i + 2][k][1] >> lowDown;
        }
        const int32_t down = early ? prevDown : curDown;
        for (int32_t k = lowEnd; k < highEnd && k < 64; ++k) {
            const int32_t* v = early ? yPrev[i + 32][k] : yCur[i][k];
            sbr->x[i][k][0] = v[0] >> down;
            sbr->x[i][k][1] = v[1] >> down;
        }
    }
    ch->prevLastBorder = regen ? ch->data.tE[ch->data.numEnv] : 16;
    ch->prevKx = kx;
    ch->prevM = m;
    ch->yCurrent ^= 1;
}

}  // namespace

uint32_t SbrCrc(AACBitReader* reader, int32_t bits) {
    uint32_t crc = 0;
    for (int32_t i = 0; i < bits; ++i) {
        uint32_t bit = AACBitReaderReadBit(reader);
        uint32_t top = (crc >> 9) & 1;
        crc = (crc << 1) & 0x3FF;
        if (top != bit) {
            crc ^= 0x233;
        }
    }
    return crc;
}

SbrDecoder* SbrCreate(uint32_t coreRate, int32_t coreRateOnly) {
    SbrDecoder* sbr = static_cast<SbrDecoder*>(MMemAlloc(nullptr, sizeof(SbrDecoder)));
    if (sbr == nullptr) {
        return nullptr;
    }
    SbrReset(sbr, coreRate, coreRateOnly);
    return sbr;
}

void SbrReset(SbrDecoder* sbr, uint32_t coreRate, int32_t coreRateOnly) {
    std::memset(sbr, 0, sizeof(SbrDecoder));
    sbr->coreRate = coreRate;
    sbr->coreRateOnly = coreRateOnly;
    SbrInitHeader(&sbr->header, 2 * coreRate);
    sbr->tables.kx = 32;
    sbr->tables.k2 = 64;
    ResetChannel(&sbr->channel[0]);
    ResetChannel(&sbr->channel[1]);
    PsInit(&sbr->ps);
}

void SbrFree(SbrDecoder* sbr) {
    if (sbr != nullptr) {
        MMemFree(nullptr, sbr);
    }
}

int32_t SbrDecodeBlock(SbrDecoder* sbr, const SbrPayloadList* payloads, int16_t* left,
                       int16_t* right, int32_t channels) {
    bool ok = payloads != nullptr && payloads->count > 0;
    bool pair = false;
    sbr->header.prevFrameError = sbr->header.frameError;
    bool hasData[2] = {false, false};
    int32_t count = payloads != nullptr ? std::min(payloads->count, 2) : 0;
    for (int32_t i = 0; i < count && ok; ++i) {
        const SbrPayload* entry = &payloads->entries[i];
        bool entryPair = false;
        int32_t target = (i == 1 && !pair) ? 1 : 0;
        if (!ParsePayload(sbr, entry, target, &entryPair)) {
            ok = false;
            break;
        }
        if (entryPair) {
            pair = true;
            hasData[0] = hasData[1] = true;
        } else {
            hasData[target] = true;
        }
    }
    if (!ok) {
        sbr->header.frameError = 1;  // concealed from each channel's history
    }
    if (sbr->header.channelMode == 3 && !sbr->psActive && channels == 1) {
        sbr->psActive = 1;
    }
    if (left == nullptr) {
        return sbr->psActive ? 2 : channels;
    }

    int32_t sbrChannels = channels >= 2 ? 2 : 1;
    if (sbrChannels == 2 && !sbr->channel1Active) {
        SeedChannel1(sbr);
    } else if (sbrChannels == 1 && sbr->channel1Active) {
        MergeToMono(sbr);
    }
    sbr->channel1Active = sbrChannels == 2 ? 1 : 0;
    if (Regenerating(sbr)) {
        // Every channel gets an envelope this frame: its own data, or concealment from its
        // history when the data are missing or bad.
        SbrHeader* h = &sbr->header;
        SbrChannelState* c0 = &sbr->channel[0];
        SbrChannelState* c1 = &sbr->channel[1];
        if (sbrChannels == 2 && (pair || !ok)) {
            SbrDecodeElement(h, &sbr->tables, &c0->data, &c0->prev, &c0->decoded, &c1->data,
                             &c1->prev, &c1->decoded);
        } else {
            SbrDecodeElement(h, &sbr->tables, &c0->data, &c0->prev, &c0->decoded, nullptr, nullptr,
                             nullptr);
            if (sbrChannels == 2) {
                // A second single channel element, or none: channel 1 is concealed alone.
                int32_t savedError = h->frameError;
                int32_t savedPrevError = h->prevFrameError;
                if (!hasData[1]) {
                    h->frameError = 1;
                }
                SbrDecodeElement(h, &sbr->tables, &c1->data, &c1->prev, &c1->decoded, nullptr,
                                 nullptr, nullptr);
                if (!hasData[1]) {
                    h->frameError = savedError;
                    h->prevFrameError = savedPrevError;
                }
            }
        }
    }

    const int32_t bands = sbr->coreRateOnly ? 32 : 64;
    const bool ps = sbr->psActive && sbrChannels == 1 && right != nullptr;
    if (ps) {
        PsDecodeParameters(&sbr->ps);
        if (!sbr->psRightSeeded) {
            sbr->channel[1].synthesis = sbr->channel[0].synthesis;
            sbr->psRightSeeded = 1;
        }
    }
    for (int32_t c = 0; c < sbrChannels; ++c) {
        int16_t* pcm = c == 0 ? left : right;
        if (pcm == nullptr) {
            break;
        }
        SbrChannelState* ch = &sbr->channel[c];
        BuildChannelMatrix(sbr, ch, pcm);
        if (ps) {
            int32_t n = Regenerating(sbr) ? sbr->tables.k2 : 32;
            int32_t bits = 0;
            for (int32_t j = 0; j < 32; ++j) {
                for (int32_t k = 0; k < 64; ++k) {
                    for (int32_t v : {sbr->x[j][k][0], sbr->x[j][k][1]}) {
                        bits |= SbrMagnitude(v);
                    }
                }
            }
            PsRescale(&sbr->ps, bits, sbr->xScale);
            int32_t e = 0;
            for (int32_t j = 0; j < 32; ++j) {
                while (e < sbr->ps.numEnv && j == sbr->ps.border[e]) {
                    PsUpdateMixing(&sbr->ps, e, n);
                    ++e;
                }
                PsProcessSlot(&sbr->ps, sbr->x[j], sbr->left[j], sbr->xScale);
            }
            QmfSynthesise(&ch->synthesis, sbr->left, sbr->ps.scale, 32, bands, left);
            QmfSynthesise(&sbr->channel[1].synthesis, sbr->x, sbr->ps.scale, 32, bands, right);
        } else {
            QmfSynthesise(&ch->synthesis, sbr->x, sbr->xScale, 32, bands, pcm);
        }
    }
    return ps ? 2 : sbrChannels;
}

}  // namespace aacdec
