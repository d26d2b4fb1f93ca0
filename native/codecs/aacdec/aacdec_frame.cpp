// One AAC frame: the ADTS header search and the raw_data_block syntax, element by element.
// Channel elements are reconstructed to PCM as soon as they are parsed.
#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/platform/mplatform.h"

namespace {

// Bounds one header search. When nothing is found in a longer buffer, AACDecFindAdtsFrame reports
// 768 * 8 = 6144 bits skipped, the caller of AACDecDecodeFrame is told to drop 768 bytes, and the
// next call goes on from there.
constexpr int32_t kAdtsSearchBytes = 768;

// The values are the 3-bit element ids of the stream, so they cannot be renumbered. They cover all
// of 0..7, which lets the default case in AACDecDecodeElements stand for kEnd. AACDecReadFill
// compares its previousElement with the plain numbers 0 and 1, meaning kSce and kCpe.
enum ElementId {
    kSce = 0,
    kCpe = 1,
    kCce = 2,
    kLfe = 3,
    kDse = 4,
    kPce = 5,
    kFil = 6,
    kEnd = 7,
};

// Steps one byte at a time so that a large count taken from the stream stops soon after the reader
// fails. A zero or negative count skips nothing, and AACDecReadExtensionPayload may pass zero.
void SkipBytes(AACBitReader* reader, int32_t count)
{
    for (int32_t i = 0; i < count && !AACBitReaderFailed(reader); ++i) {
        AACBitReaderSkip(reader, 8);
    }
}

// Splits the distance into steps of at most 32 bits: 70 bits are skipped as 32, 32 and 6.
void SkipBits(AACBitReader* reader, int32_t count)
{
    while (count > 0 && !AACBitReaderFailed(reader)) {
        int32_t n = count > 32 ? 32 : count;
        AACBitReaderSkip(reader, n);
        count -= n;
    }
}

// Rounds up, because a partly read byte counts as consumed: 17 bits give (17 + 7) >> 3 = 3 bytes.
int32_t BytesUsed(AACBitReader* reader)
{
    return (AACBitReaderBitsUsed(reader) + 7) >> 3;
}

// Channels the current frame may still use: the channel buffers, or the 64 output positions
// while probing (nothing is reconstructed then).
int32_t ChannelLimit(const AACDecCore* core)
{
    return core->probeMode ? kMaxChannels : core->channelBufferCount;
}

// Hands out one of the channel stream slots, allocated on first use and kept in the core for later
// frames. A failed allocation leaves the slot null, so the next call tries again. The window
// groups it points to are not cleared here; AACDecSetupWindows does that once the number of groups
// is known.
AACDecIcs* TakeIcs(AACDecCore* core, int32_t which)
{
    if (core->ics[which] == nullptr) {
        core->ics[which] = static_cast<AACDecIcs*>(MMemAlloc(nullptr, sizeof(AACDecIcs)));
        if (core->ics[which] == nullptr) {
            return nullptr;
        }
    }
    AACDecIcs* ics = core->ics[which];
    MMemSet(ics, 0, sizeof(AACDecIcs));
    // The clear above wiped this pointer too, so it has to be set again on every call.
    ics->groups = WindowGroups(core, which);
    return ics;
}

void MapChannel(AACDecCore* core, int32_t position, int32_t channel)
{
    // Program config positions can reach past the 64 entries of the map; such channels are
    // still decoded, they just get no output position.
    if (position >= 0 && position < kMaxChannels) {
        core->channelMap[position] = uint8_t(channel);
    }
}

// A fill element straight after a channel element carries its SBR data.
void FillLookAhead(AACDecCore* core, AACBitReader* reader, int32_t previousElement)
{
    // Peeks so that any other element id stays in the stream for the loop in AACDecDecodeElements.
    if (AACBitReaderPeek(reader, 3) != kFil) {
        return;
    }
    AACBitReaderSkip(reader, 3);
    SbrPayloadList* list = core->payloads;
    // The list holds two payloads per block. While there is room, AACDecReadFill either stores the
    // element or skips it whole; with the list full, the element is read as extension payloads
    // instead.
    if (list->count < 2) {
        if (AACDecReadFill(reader, list, previousElement) == 1) {
            core->sbrPresent = 1;
            // A result of 1 means an entry was just appended and the reader stands in the middle
            // of the payload's first byte, so the data must be read right away into the last
            // entry.
            AACDecReadSbrPayload(reader, &list->entries[list->count - 1]);
        }
    } else {
        AACDecReadExtensions(core, reader, &core->drc);
    }
}

// Parses a channel pair and, outside probe mode, reconstructs it to PCM. The limits are checked
// before any bit is read. Once past them, the counters and the channel map advance even when
// parsing fails; the error code then ends the loop in AACDecDecodeElements.
int32_t DecodePair(AACDecCore* core, AACBitReader* reader)
{
    if (core->channelsDecoded + 2 > ChannelLimit(core)) {
        return AACDEC_FRAME_TOO_MANY_CHANNELS;
    }
    if (core->elementsDecoded + 1 > kMaxElements) {
        return AACDEC_FRAME_TOO_MANY_ELEMENTS;
    }
    // The kind recorded for this element position must be 0 (not set yet) or 2 (pair).
    // AACDecDecodeElements does not clear the array between frames, and AACDecDecodeSingleChannel
    // looks at the 2 when it maps its channel.
    uint8_t& kind = core->elementKind[core->elementsDecoded];
    if (kind != 0 && kind != 2) {
        return AACDEC_FRAME_ELEMENT_KIND;
    }
    kind = 2;

    int32_t code = 0;
    int32_t tag = 0;
    AACDecIcs* left = TakeIcs(core, 0);
    AACDecIcs* right = left != nullptr ? TakeIcs(core, 1) : nullptr;
    if (right == nullptr) {
        code = AACDEC_FRAME_NO_MEMORY;
    } else {
        int16_t* leftSpectrum = QuantisedSpectrum(core, 0);
        int16_t* rightSpectrum = QuantisedSpectrum(core, 1);
        // One call clears both channels: 2 * 1024 values of 2 bytes, 4096 bytes in all. This
        // relies on the right spectrum lying directly behind the left one. The zeros matter
        // because ParseSpectrum writes just the bands that have a spectral codebook.
        MMemSet(leftSpectrum, 0, 2 * 1024 * 2);
        tag = int32_t(AACBitReaderRead(reader, 4));
        AACDecElementInfo info = {core->channelsDecoded, core->channelsDecoded + 1, tag,
                                  int32_t(AACBitReaderRead(reader, 1))};
        // With a common window the stream holds one ics_info for both channels. It is parsed into
        // the left channel and copied to the right, and AACDecParseIcs then skips that step for
        // each of them.
        if (info.commonWindow) {
            code = AACDecParseIcsInfo(core, left, reader);
            if (code == 0) {
                left->msMaskPresent = uint8_t(AACBitReaderRead(reader, 2));
                // Just the value 1 is followed by one flag per group and band. For the other
                // values msUsed keeps the zeros set by AACDecSetupWindows, and msMaskPresent alone
                // carries the choice on to reconstruction.
                if (left->msMaskPresent == 1) {
                    for (int32_t g = 0; g < left->numWindowGroups; ++g) {
                        for (int32_t b = 0; b < left->maxSfb; ++b) {
                            left->groups[g].msUsed[b] = uint8_t(AACBitReaderRead(reader, 1));
                        }
                    }
                }
                // The structure copy would also copy the groups pointer. Both channels would then
                // share one set of groups, and the right channel's codebooks and scale factors
                // would overwrite the left's. So the pointer is saved, put back, and the group
                // contents are copied separately. That copy also initialises the right groups,
                // since AACDecSetupWindows ran on the left channel alone.
                AACDecWindowGroup* rightGroups = right->groups;
                MMemCpy(right, left, sizeof(AACDecIcs));
                right->groups = rightGroups;
                MMemCpy(rightGroups, left->groups, left->numWindowGroups * sizeof(AACDecWindowGroup));
            }
        }
        if (code == 0) {
            code = AACDecParseIcs(core, &info, reader, left, leftSpectrum, 0);
        }
        if (code == 0) {
            code = AACDecParseIcs(core, &info, reader, right, rightSpectrum, 1);
        }
        if (code == 0) {
            // The look-ahead runs in probe mode too, since whether SBR data is present is part of
            // what probing finds out.
            FillLookAhead(core, reader, 1);
            if (!core->probeMode) {
                AACDecReconstructPair(core, left, right, &info, leftSpectrum, rightSpectrum);
            }
        }
    }

    int32_t ch = core->channelsDecoded;
    // A program config gives the output position of the pair's first channel by tag, and the
    // second channel takes the position after it. Without one, channels keep their decoding order:
    // a pair that follows a single channel lands at 1 and 2.
    if (core->programConfig != nullptr && tag < 16) {
        int32_t position = core->programConfig->pairPosition[tag];
        MapChannel(core, position, ch);
        MapChannel(core, position + 1, ch + 1);
    } else {
        MapChannel(core, ch, ch);
        MapChannel(core, ch + 1, ch + 1);
    }
    core->outputChannels = 2;
    core->channelsDecoded += 2;
    core->elementsDecoded += 1;
    return code;
}

// Parses a coupling element to find its end. It borrows channel slot 0 and its spectrum, which is
// possible because earlier channel elements are already reconstructed and the next one clears both
// before use. No channel or element is counted for it.
int32_t DecodeCoupling(AACDecCore* core, AACBitReader* reader)
{
    AACBitReaderRead(reader, 4); // element_instance_tag
    uint32_t independent = AACBitReaderRead(reader, 1);
    int32_t targets = int32_t(AACBitReaderRead(reader, 3)) + 1;
    int32_t gainLists = 0;
    for (int32_t c = 0; c < targets; ++c) {
        uint32_t isPair = AACBitReaderRead(reader, 1);
        AACBitReaderRead(reader, 4); // cc_target_tag_select
        // Each target has one gain list, and a pair with both of its flags set has two. A single
        // channel plus such a pair makes 3 lists, of which the loop below reads 2.
        ++gainLists;
        if (isPair) {
            uint32_t l = AACBitReaderRead(reader, 1);
            uint32_t r = AACBitReaderRead(reader, 1);
            if (l && r) {
                ++gainLists;
            }
        }
    }
    AACBitReaderRead(reader, 4); // cc_domain, gain_element_sign, gain_element_scale
    AACDecIcs* ics = TakeIcs(core, 0);
    if (ics == nullptr) {
        return AACDEC_FRAME_NO_MEMORY;
    }
    // 255 stands for "no second channel", and the zero for the common window makes AACDecParseIcs
    // read the element's own ics_info.
    AACDecElementInfo info = {core->channelsDecoded, 255, 0, 0};
    int32_t code = AACDecParseIcs(core, &info, reader, ics, QuantisedSpectrum(core, 0), 0);
    if (code != 0) {
        return code;
    }
    // Coupling is not applied: the gain lists are read only to get past them.
    for (int32_t list = 1; list < gainLists; ++list) {
        uint32_t common = independent ? 1 : AACBitReaderRead(reader, 1);
        if (common) {
            AACDecDecodeScalefactor(reader);
            continue;
        }
        for (int32_t g = 0; g < ics->numWindowGroups; ++g) {
            for (int32_t b = 0; b < ics->maxSfb; ++b) {
                if (ics->groups[g].bandCodebook[b] != 0) {
                    AACDecDecodeScalefactor(reader);
                }
            }
        }
    }
    return 0;
}

void SkipDataStream(AACBitReader* reader)
{
    AACBitReaderRead(reader, 4); // element_instance_tag
    uint32_t align = AACBitReaderRead(reader, 1);
    int32_t count = int32_t(AACBitReaderRead(reader, 8));
    // The second count byte is added to the full 255, unlike in fill elements: 255 followed by 10
    // means 265 bytes. The alignment comes after the count and before the data.
    if (count == 255) {
        count += int32_t(AACBitReaderRead(reader, 8));
    }
    if (align) {
        AACBitReaderAlign(reader);
    }
    SkipBytes(reader, count);
}

// Runs once a block's end element is reached. Probe mode 1 stops at once; probe mode 2 still
// passes the payloads to the SBR stage, without PCM, to learn its channel mode. Normal decoding
// applies SBR to the PCM in place and may then copy mono to a second channel. Each path returns 0,
// so trouble in the SBR stage does not fail the frame.
int32_t FinishBlock(AACDecCore* core)
{
    if (core->probeMode == 1) {
        return 0;
    }
    int32_t channels = core->outputChannels;
    bool sbrWanted = !(core->flags & kFlagSbrOff) && (core->sbrPresent || core->sbrAssumed);
    if (sbrWanted || core->probeMode == 2) {
        // Creation waits for the first stored payload unless SBR is assumed, so a stream without
        // SBR data does not set up the stage.
        if (core->sbr == nullptr && (core->payloads->count != 0 || core->sbrAssumed)) {
            core->sbr =
                SbrDecoderCreate(core->workArea + kWorkUserOffset, AACDecRateFromIndex(core->samplingFrequencyIndex),
                                 1024, core->sbrCoreRate, 0, core->probeMode != 0);
            if (core->sbr == nullptr && !core->probeMode) {
                // Without the SBR stage the frame is the core's: deliver it at the core rate
                // rather than announce samples that were never made.
                core->flags |= kFlagSbrOff;
            }
        }
        if (core->sbr != nullptr) {
            SbrDecodeFrame(core->sbr, core->payloads, core->probeMode ? nullptr : ChannelPcm(core, 0), &channels,
                           core->probeMode);
            if (core->probeMode) {
                if (SbrChannelMode(core->sbr) == 3) {
                    core->psSeen = 1;
                }
                return 0;
            }
            // The SBR stage turned the single core channel into two, so the counts are raised to
            // match what the PCM buffers now hold.
            if (channels == 2 && core->outputChannels == 1) {
                core->outputChannels = 2;
                core->channelsDecoded = 2;
                return 0;
            }
        }
    }
    if (core->probeMode) {
        return 0;
    }
    // Delivers mono as two equal channels unless kFlagMono is set or there is no second buffer to
    // copy into.
    if (channels == 1 && !(core->flags & kFlagMono) && core->channelBufferCount >= 2) {
        // Must agree with the sample count that AACDecDecodeFrame reports: 2048 when SBR doubled
        // the rate, else 1024. The copy length is in bytes, hence the factor 2 for 16-bit samples.
        int32_t samples =
            (core->sbrPresent || core->sbrAssumed) && !(core->flags & kFlagSbrOff) && !core->sbrCoreRate ? 2048 : 1024;
        MMemCpy(ChannelPcm(core, 1), ChannelPcm(core, 0), samples * 2);
        core->outputChannels = 2;
        core->channelsDecoded = 2;
    }
    return 0;
}

} // namespace

// Leaves one band whose top is 255, the highest value an 8-bit band top can take, so the single
// band spans the whole spectrum.
void AACDecResetDrc(AACDecDrcInfo* drc)
{
    MMemSet(drc, 0, sizeof(AACDecDrcInfo));
    drc->numBands = 1;
    drc->bandTop[0] = 255;
}

// Tries each byte position for a plausible header. On success the reader stands behind the header
// and its CRC word if there is one, and *bitsSkipped is the distance to the syncword. On failure
// the reader has moved too, and *bitsSkipped covers all bytes tried. With fewer than 8 bytes
// nothing is skipped, so the caller keeps them until more data arrives.
int32_t AACDecFindAdtsFrame(AACDecAdtsHeader* header, AACBitReader* reader, int32_t expectedIndex, int32_t* bitsSkipped)
{
    int32_t startBits = AACBitReaderBitsUsed(reader);
    int32_t left = int32_t(reader->end - reader->start) - startBits / 8;
    if (left > kAdtsSearchBytes) {
        left = kAdtsSearchBytes;
    }
    *bitsSkipped = 0;
    if (left < 8) {
        return AACDEC_FRAME_NO_SYNC;
    }
    for (int32_t i = 0; i < left; ++i) {
        if (AACBitReaderPeek(reader, 12) == 0xFFF) {
            // Keeps the 16 bits behind the syncword. For the bytes FF F1 50 80 they are 0x1508: id
            // 0, layer 0, profile bits 01 and sampling index (0x1508 >> 6) & 15 = 4.
            uint32_t h = AACBitReaderPeek(reader, 28) & 0xFFFF;
            uint32_t id = h >> 15;
            uint32_t layer = (h >> 13) & 3;
            int32_t index = int32_t((h >> 6) & 15);
            // A negative expectedIndex accepts any of the 12 rates. Otherwise a header with
            // another rate is passed over, which also rejects many chance matches of the sync
            // pattern inside audio data.
            bool indexOk = index <= 11 && (expectedIndex < 0 || index == expectedIndex);
            bool profileOk = !(id == 1 && ((h >> 11) & 1));
            if (layer == 0 && indexOk && profileOk) {
                *bitsSkipped = AACBitReaderBitsUsed(reader) - startBits;
                AACBitReaderSkip(reader, 12);
                // Puts the syncword back in front, so that fixed and variable hold 28 bits each,
                // together the 7 header bytes.
                header->fixed = 0x0FFF0000u | AACBitReaderRead(reader, 16);
                header->variable = AACBitReaderRead(reader, 28);
                header->crc = 0;
                if (AdtsProtectionAbsent(*header) == 0) {
                    header->crc = uint16_t(AACBitReaderRead(reader, 16));
                }
                return 0;
            }
        }
        AACBitReaderSkip(reader, 8);
    }
    *bitsSkipped = left * 8;
    return AACDEC_FRAME_NO_SYNC;
}

// Reads a fill element after its id. A result of 1 means that an SBR entry was appended and
// AACDecReadSbrPayload must follow at once, as just the 4 type bits of the payload have been read.
// A result of 0 means that the element is fully consumed.
int32_t AACDecReadFill(AACBitReader* reader, SbrPayloadList* list, int32_t previousElement)
{
    int32_t count = int32_t(AACBitReaderRead(reader, 4));
    if (count == 15) {
        // The escape adds to 14, not 15: 15 followed by 20 means 34 bytes.
        count = 14 + int32_t(AACBitReaderRead(reader, 8));
    }
    if (count < 1) {
        return 0;
    }
    uint32_t type = AACBitReaderRead(reader, 4);
    // Types 13 and 14 are SBR data without and with a CRC. They are kept just behind a single
    // channel or a pair, up to 127 bytes, and while the list has room; anything else is skipped
    // below.
    if (count <= 127 && (type == 13 || type == 14) && (previousElement == 0 || previousElement == 1) &&
        list->count < 2) {
        SbrPayload* entry = &list->entries[list->count++];
        entry->elementType = uint16_t(previousElement);
        entry->extensionType = uint16_t(type);
        entry->byteCount = uint16_t(count);
        return 1;
    }
    AACBitReaderSkip(reader, 4);
    SkipBytes(reader, count - 1);
    return 0;
}

// The type took the upper half of the first byte, so data[0] holds just the lower 4 bits and whole
// bytes follow from data[1]. byteCount includes that first half-filled byte.
void AACDecReadSbrPayload(AACBitReader* reader, SbrPayload* entry)
{
    entry->data[0] = uint8_t(AACBitReaderRead(reader, 4));
    for (int32_t i = 1; i < entry->byteCount; ++i) {
        entry->data[i] = uint8_t(AACBitReaderRead(reader, 8));
    }
}

namespace {

// Returns the payload bytes used. The count starts at 1 because the 4-bit type and the four
// presence flags spread through the payload add up to one byte. With all flags clear the result is
// 2: that byte and the gain of the single band.
int32_t ReadDynamicRange(AACBitReader* reader, AACDecDrcInfo* drc, int32_t bytesLeft)
{
    int32_t used = 1;
    drc->present = 1;
    drc->numBands = 1;
    if (AACBitReaderRead(reader, 1)) {
        drc->pceTag = uint8_t(AACBitReaderRead(reader, 4));
        AACBitReaderSkip(reader, 4);
        ++used;
    }
    drc->excludedChannelsPresent = uint8_t(AACBitReaderRead(reader, 1));
    MMemSet(drc->excludeMask, 0, sizeof(drc->excludeMask));
    if (drc->excludedChannelsPresent) {
        // One byte per group of 7 channels; the chain may not run past the payload.
        int32_t group = 0;
        uint32_t more;
        do {
            for (int32_t i = 0; i < 7; ++i) {
                uint32_t bit = AACBitReaderRead(reader, 1);
                int32_t channel = group * 7 + i;
                // Group 9 begins at channel 63, so just its first bit is stored; the remaining
                // bits are read to keep the position in the stream.
                if (channel < kMaxChannels) {
                    drc->excludeMask[channel] = uint8_t(bit);
                }
            }
            more = AACBitReaderRead(reader, 1);
            if (group < 10) {
                drc->additionalExcluded[group] = uint8_t(more);
            }
            ++used;
            ++group;
        } while (more && used < bytesLeft && !AACBitReaderFailed(reader));
    }
    if (AACBitReaderRead(reader, 1)) {
        int32_t increment = int32_t(AACBitReaderRead(reader, 4));
        AACBitReaderSkip(reader, 4); // drc_interpolation_scheme
        ++used;
        // One band plus a 4-bit increment gives 1 to 16 bands, each with its own top byte here and
        // its own gain byte below.
        drc->numBands = uint8_t(drc->numBands + increment);
        for (int32_t i = 0; i < drc->numBands; ++i) {
            drc->bandTop[i] = uint8_t(AACBitReaderRead(reader, 8));
            ++used;
        }
    }
    if (AACBitReaderRead(reader, 1)) {
        drc->progRefLevel = uint8_t(AACBitReaderRead(reader, 7));
        AACBitReaderSkip(reader, 1);
        ++used;
    }
    for (int32_t i = 0; i < drc->numBands; ++i) {
        drc->dynRngSgn[i] = uint8_t(AACBitReaderRead(reader, 1));
        drc->dynRngCtl[i] = uint8_t(AACBitReaderRead(reader, 7));
        ++used;
    }
    return used;
}

} // namespace

// Reads one payload and returns its size in bytes, which AACDecReadExtensions takes off what is
// left of the element.
int32_t AACDecReadExtensionPayload(AACBitReader* reader, AACDecDrcInfo* drc, int32_t bytesLeft)
{
    uint32_t type = AACBitReaderRead(reader, 4);
    switch (type) {
    case 2: { // data element
        uint32_t version = AACBitReaderRead(reader, 4);
        if (version != 0) {
            break;
        }
        int32_t length = 0;
        int32_t parts = 0;
        uint32_t part;
        do {
            part = AACBitReaderRead(reader, 8);
            // The length is a sum of bytes that goes on while a byte is 255: 255, 255, 10 gives
            // 520.
            length += int32_t(part);
            ++parts;
        } while (part == 255 && parts < bytesLeft && !AACBitReaderFailed(reader));
        // The skip stays inside the element, but the declared size is returned. If that exceeds
        // bytesLeft, the caller's count drops below zero and its loop ends.
        int32_t room = bytesLeft - 1 - parts;
        SkipBytes(reader, length < room ? length : (room > 0 ? room : 0));
        return 1 + parts + length;
    }
    case 11: return ReadDynamicRange(reader, drc, bytesLeft);
    default: // fill data and anything else: 4 bits and the rest of the payload
        AACBitReaderSkip(reader, 4);
        SkipBytes(reader, bytesLeft - 1);
        return bytesLeft;
    }
    SkipBytes(reader, bytesLeft - 1);
    return bytesLeft;
}

void AACDecReadExtensions(AACDecCore* core, AACBitReader* reader, AACDecDrcInfo* drc)
{
    int32_t count = int32_t(AACBitReaderRead(reader, 4));
    if (count == 15) {
        count = 14 + int32_t(AACBitReaderRead(reader, 8));
    }
    // Each payload returns at least 1 while count is positive, so the loop moves forward even on
    // damaged data.
    while (count > 0 && !AACBitReaderFailed(reader)) {
        count -= AACDecReadExtensionPayload(reader, drc, count);
    }
}

// Decodes one channel, with or without the LFE id, along the same path as DecodePair: limits
// first, then parsing, look-ahead and reconstruction. Here too the counters advance when parsing
// fails.
int32_t AACDecDecodeSingleChannel(AACDecCore* core, AACBitReader* reader, int32_t elementId)
{
    if (core->channelsDecoded + 1 > ChannelLimit(core)) {
        return AACDEC_FRAME_TOO_MANY_CHANNELS;
    }
    if (core->elementsDecoded + 1 > kMaxElements) {
        return AACDEC_FRAME_TOO_MANY_ELEMENTS;
    }
    int32_t code = 0;
    int32_t tag = 0;
    AACDecIcs* ics = TakeIcs(core, 0);
    if (ics == nullptr) {
        code = AACDEC_FRAME_NO_MEMORY;
    } else {
        int16_t* spectrum = QuantisedSpectrum(core, 0);
        MMemSet(spectrum, 0, 1024 * 2);
        tag = int32_t(AACBitReaderRead(reader, 4));
        AACDecElementInfo info = {core->channelsDecoded, 255, tag, 0};
        code = AACDecParseIcs(core, &info, reader, ics, spectrum, 0);
        if (code == 0) {
            FillLookAhead(core, reader, 0); // after an LFE element too
            // A negative bitsLeft means the element ran past the end of the data. It is then not
            // reconstructed, and AACDecDecodeFrame reports the frame as incomplete.
            if (!core->probeMode && reader->bitsLeft >= 0) {
                // A dual-mono layout builds the second channel's spectrum in the next buffer,
                // which must exist.
                bool nextBuffer = core->singleOnly && tag != core->singleTags[0];
                if (nextBuffer && core->channelsDecoded + 1 >= core->channelBufferCount) {
                    code = AACDEC_FRAME_TOO_MANY_CHANNELS;
                } else {
                    AACDecReconstructSingle(core, ics, &info, spectrum);
                }
            }
        }
    }

    int32_t ch = core->channelsDecoded;
    if (core->elementKind[core->elementsDecoded] == 2) {
        MapChannel(core, ch, ch);
        MapChannel(core, ch + 1, ch + 1);
    } else if (core->programConfig != nullptr) {
        MapChannel(core, core->programConfig->singlePosition[tag], ch);
    } else {
        MapChannel(core, ch, ch);
    }
    core->channelsDecoded += 1;
    core->outputChannels += 1;
    core->elementsDecoded += 1;
    return code;
}

// Decodes one raw data block up to its end element. Error codes are positive and end the loop at
// once; a reader that fails before the end element gives AACDEC_FRAME_INCOMPLETE.
// AACDecDecodeFrame calls this once per call, with the reader at the start of the block.
int32_t AACDecDecodeElements(AACDecCore* core, AACBitReader* reader)
{
    core->channelsDecoded = 0;
    core->elementsDecoded = 0;
    core->outputChannels = 0;
    core->payloads->count = 0;
    // No element has come yet, so a fill element at the start of a block is not taken for SBR
    // data.
    int32_t previous = -1;
    while (!AACBitReaderFailed(reader)) {
        int32_t id = int32_t(AACBitReaderRead(reader, 3));
        int32_t code = 0;
        switch (id) {
        case kSce:
        case kLfe: code = AACDecDecodeSingleChannel(core, reader, id); break;
        case kCpe: code = DecodePair(core, reader); break;
        case kCce: code = DecodeCoupling(core, reader); break;
        case kDse: SkipDataStream(reader); break;
        case kPce:
            // The program config is allocated once and stays in the core, so its channel positions
            // also apply to later blocks that do not carry one.
            if (core->programConfig == nullptr) {
                core->programConfig =
                    static_cast<AACDecProgramConfig*>(MMemAlloc(nullptr, sizeof(AACDecProgramConfig)));
                if (core->programConfig == nullptr) {
                    return AACDEC_FRAME_NO_MEMORY;
                }
            }
            AACDecParseProgramConfig(core->programConfig, reader, -1);
            break;
        case kFil:
            if (AACDecReadFill(reader, core->payloads, previous) == 1) {
                core->sbrPresent = 1;
                AACDecReadSbrPayload(reader, &core->payloads->entries[core->payloads->count - 1]);
            }
            break;
        default: // kEnd
            // The end element may stop inside a byte, while a block CRC or the next block starts
            // on a byte boundary.
            AACBitReaderAlign(reader);
            return FinishBlock(core);
        }
        if (code > 0) {
            return code;
        }
        previous = id;
    }
    return AACDEC_FRAME_INCOMPLETE;
}

// Decodes one raw data block. result->bytes tells the caller how much input to drop and
// result->samples how many samples each channel has. An ADTS frame with several blocks takes
// several calls with the same data: bytes stays 0 until the last block is delivered. In probe mode
// result may be null, and the code from AACDecDecodeElements is returned directly.
int32_t AACDecDecodeFrame(AACDecCore* core, AACDecFrameResult* result, const uint8_t* data, int32_t length)
{
    AACDecFrameResult scratch;
    if (core == nullptr || data == nullptr || (result == nullptr && !core->probeMode)) {
        return AACDEC_FRAME_BAD_ARGUMENT;
    }
    if (result == nullptr) {
        result = &scratch;
    }
    result->bytes = 0;
    result->samples = 0;
    MMemSet(core->channelMap, 0, sizeof(core->channelMap));
    AACBitReader* reader = &core->reader;
    if (AACBitReaderInit(reader, data, length) != 0) {
        return AACDEC_FRAME_BAD_ARGUMENT;
    }

    int32_t skipped = 0;
    bool adts = core->headerKind == AACDEC_HEADER_ADTS;
    bool resumed = false;
    if (adts && core->blocksLeft > 0) {
        // The next raw data block of an ADTS frame whose first blocks were delivered by earlier
        // calls: the caller passes the same frame again.
        int32_t frameLength = AdtsFrameLength(*core->adts);
        // The same frame is recognised by its 7 header bytes and must still be present in full.
        // Other data drops the blocks left over and goes through the header search.
        if (length >= frameLength && length >= 7 && MMemCmp(data, core->openFrameHeader, 7) == 0) {
            SkipBits(reader, core->nextBlockBit);
            resumed = true;
        } else {
            core->blocksLeft = 0;
        }
    }
    if (adts && !resumed) {
        int32_t bitsSkipped = 0;
        int32_t code = AACDecFindAdtsFrame(core->adts, reader, core->samplingFrequencyIndex, &bitsSkipped);
        skipped = (bitsSkipped + 7) >> 3;
        if (code != 0) {
            result->bytes = skipped;
            return AACDEC_FRAME_NO_SYNC;
        }
        // The skipped bytes are reported as used, so the next call starts right at the header and
        // just waits for the rest of the frame.
        int32_t remaining = length - skipped;
        if (remaining < 8 || AdtsFrameLength(*core->adts) > remaining) {
            result->bytes = skipped;
            return AACDEC_FRAME_INCOMPLETE;
        }
        // Counts the blocks after the first one: 2 means three blocks in the frame.
        int32_t blocks = AdtsRawBlocks(*core->adts);
        if (blocks > 0) {
            if (!AdtsProtectionAbsent(*core->adts)) {
                // raw_data_block_position[] of the later blocks and the header CRC.
                SkipBits(reader, 16 * blocks);
            }
            if (core->probeMode == 0) {
                core->blocksLeft = blocks;
                MMemCpy(core->openFrameHeader, data + skipped, 7);
            }
        }
    }

    int32_t code = AACDecDecodeElements(core, reader);
    if (core->probeMode) {
        return code;
    }
    bool multiBlock = adts && core->blocksLeft > 0;
    // On an error in a frame with several blocks the whole frame is dropped, so its remaining
    // blocks are not searched for a header. For other frames this is 0 and the bytes read so far
    // decide.
    int32_t frameEnd = multiBlock ? skipped + AdtsFrameLength(*core->adts) : 0;
    if (code != 0) {
        if (code == AACDEC_FRAME_GAIN_CONTROL || code == AACDEC_FRAME_TOO_MANY_CHANNELS) {
            code = AACDEC_FRAME_ELEMENT_ERROR;
        }
        if (AACBitReaderFailed(reader)) {
            if (code == AACDEC_FRAME_ELEMENT_ERROR) {
                core->blocksLeft = 0;
                result->bytes = BytesUsed(reader);
                return code;
            }
            // A later block of an open frame waits for more data at the same place, so that
            // the blocks already delivered are not decoded twice.
            if (!resumed) {
                core->blocksLeft = 0;
            }
            result->bytes = skipped;
            return AACDEC_FRAME_INCOMPLETE;
        }
        core->blocksLeft = 0;
        int32_t used = BytesUsed(reader);
        result->bytes = used > frameEnd ? used : frameEnd;
        return code;
    }
    if (core->channelsDecoded == 0 || core->channelsDecoded > kMaxChannels) {
        core->blocksLeft = 0;
        int32_t used = BytesUsed(reader);
        result->bytes = used > frameEnd ? used : frameEnd;
        return AACDEC_FRAME_TOO_MANY_CHANNELS;
    }
    // The end element was reached, but with bits from beyond the data. This is handled like any
    // other frame that needs more input.
    if (reader->bitsLeft < 0) {
        if (!resumed) {
            core->blocksLeft = 0;
        }
        result->bytes = skipped;
        return AACDEC_FRAME_INCOMPLETE;
    }
    if (multiBlock) {
        if (!AdtsProtectionAbsent(*core->adts)) {
            AACBitReaderSkip(reader, 16); // the block's CRC
        }
        // The first block is not part of blocksLeft, so it does not lower the count. With 2
        // further blocks the three calls leave 2, 1 and 0, and the third one reports the bytes.
        if (resumed) {
            core->blocksLeft -= 1;
        }
        if (core->blocksLeft > 0) {
            // More blocks follow in this frame: its bytes are consumed with the last one.
            core->nextBlockBit = AACBitReaderBitsUsed(reader);
            result->bytes = 0;
        } else {
            result->bytes = BytesUsed(reader);
        }
    } else {
        result->bytes = BytesUsed(reader);
    }
    if (core->headerKind == AACDEC_HEADER_RAW) {
        if (core->configuredChannels == 0) {
            core->configuredChannels = core->channelsDecoded;
        }
        // The numbers follow the AAC channel configurations: 1 to 6 equal the channel count, 7
        // means eight channels, and seven channels have no number, hence 0.
        if (core->channelsDecoded == 7) {
            core->configuredChannels = 0;
        } else if (core->channelsDecoded == 8) {
            core->configuredChannels = 7;
        }
    }
    // Tested after decoding because FinishBlock may have set kFlagSbrOff in this very frame.
    bool upsampled = (core->sbrPresent || core->sbrAssumed) && !(core->flags & kFlagSbrOff) && !core->sbrCoreRate;
    result->samples = upsampled ? 2048 : 1024;
    core->frameCounter += 1;
    core->parity ^= 1;
    return AACDEC_FRAME_OK;
}
