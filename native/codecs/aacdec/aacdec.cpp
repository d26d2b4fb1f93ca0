// Decoder interface: open, decode, reset, close; the core's lifecycle and the decoding driver
// that runs frames into the output stage and keeps what did not fit as pending output.
#include "native/codecs/aacdec/aacdec.h"

#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/platform/mplatform.h"

// The handle owns its core, which is freed with it. The pending pointers lead into the core's
// channel buffers and hold no copy, so pending samples must be delivered or dropped before another
// frame is decoded or the core is freed.
struct AACDecHandleRec {
    AACDecCore* core;
    AACDecOutputStage stage;
    int16_t* pendingLeft; // undelivered samples in the core's channel buffers, or null
    int16_t* pendingRight;
    // Zero means nothing is waiting, and both pending pointers are then null.
    int32_t pendingCount; // per channel
};

namespace {

// Later code leans on the zero fill: blocks not yet made read as null, which is how
// AACDecAllocBuffers knows what is still missing. Returns null when memory runs out.
void* AllocZeroed(int32_t size)
{
    void* p = MMemAlloc(nullptr, size);
    if (p != nullptr) {
        MMemSet(p, 0, size);
    }
    return p;
}

// Undelivered samples are dropped, not flushed. Goes together with AACDecResetCore, since the
// pending samples lie in buffers that the core reset partly clears.
void ResetHandle(AACDecHandleRec* h)
{
    h->pendingLeft = nullptr;
    h->pendingRight = nullptr;
    h->pendingCount = 0;
    AACDecResetOutputStage(&h->stage);
}

// Built byte by byte, so neither the alignment of p nor the host's byte order matters: 44 AC 00 00
// gives 0xAC44, which is 44100.
uint32_t LoadLittleEndian(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

// ---- Core lifecycle ---------------------------------------------------------------------------

AACDecCore* AACDecCreateCore()
{
    // Only the core and its scratch block are made here; the buffers that depend on the stream
    // wait for AACDecAllocBuffers. The caller owns the result and frees it with AACDecFreeCore.
    AACDecCore* core = static_cast<AACDecCore*>(AllocZeroed(sizeof(AACDecCore)));
    if (core == nullptr) {
        return nullptr;
    }
    core->parity = 1;
    // Element tags start at 0, so -1 is what stands for no element selected.
    core->selectedPairTag = -1;
    core->singleTags[0] = -1;
    core->singleTags[1] = -1;
    AACDecResetDrc(&core->drc);
    // AACDecResetCore clears this block without a null check, so a core must not exist without it.
    core->payloads = static_cast<SbrPayloadList*>(AllocZeroed(kScratchBytes));
    if (core->payloads == nullptr) {
        MMemFree(nullptr, core);
        return nullptr;
    }
    return core;
}

// Returns the core to the start of a stream but keeps what the stream description set: sampling
// index, SBR mode, program config, selected tags and the allocated buffers. Decoding can go on
// without another setup.
void AACDecResetCore(AACDecCore* core)
{
    core->frameCounter = 0;
    core->channelsDecoded = 0;
    core->elementsDecoded = 0;
    core->parity = 1;
    AACDecResetDrc(&core->drc);
    core->probeMode = 0;
    core->blocksLeft = 0;
    core->nextBlockBit = 0;
    MMemSet(core->windowShape, 0, sizeof(core->windowShape));
    // The overlap samples, 1024 words of 4 bytes per channel buffer, would otherwise mix sound
    // from before the reset into the next frame.
    if (core->overlapBlock != nullptr) {
        MMemSet(core->overlapBlock, 0, kChannelBuffers * 1024 * 4);
    }
    MMemSet(core->payloads, 0, kScratchBytes);
    // Only the lead part of each buffer is cleared. The loop runs to channelBufferCount and not
    // kChannelBuffers, because a block allocated in mode 1 holds a single buffer and the larger
    // count would write past it.
    if (core->channelBlock != nullptr) {
        for (int32_t c = 0; c < core->channelBufferCount; ++c) {
            MMemSet(core->channelBlock + c * kChannelBufferBytes, 0, kChannelLeadBytes);
        }
    }
    SbrDecoderReset(core->sbr, AACDecRateFromIndex(core->samplingFrequencyIndex), 1024, core->sbrCoreRate);
}

// Null is accepted because AACDecOpen also comes here when the core could not be created. The core
// goes last, since the pointers to the other blocks are read from it.
void AACDecFreeCore(AACDecCore* core)
{
    if (core == nullptr) {
        return;
    }
    MMemFree(nullptr, core->channelBlock);
    MMemFree(nullptr, core->overlapBlock);
    MMemFree(nullptr, core->adts);
    MMemFree(nullptr, core->workArea);
    MMemFree(nullptr, core->programConfig);
    MMemFree(nullptr, core->ics[0]);
    MMemFree(nullptr, core->ics[1]);
    MMemFree(nullptr, core->tns[0]);
    MMemFree(nullptr, core->tns[1]);
    MMemFree(nullptr, core->payloads);
    SbrDecoderFree(core->sbr);
    MMemFree(nullptr, core);
}

// Allocates only what is still null, so a repeated call keeps the existing blocks. After a failure
// the blocks already made stay with the core until AACDecFreeCore; nothing is rolled back here.
int32_t AACDecAllocBuffers(AACDecCore* core, int32_t mode)
{
    if (core->headerKind == AACDEC_HEADER_ADTS && core->adts == nullptr) {
        core->adts = static_cast<AACDecAdtsHeader*>(AllocZeroed(sizeof(AACDecAdtsHeader)));
        if (core->adts == nullptr) {
            return AACDEC_FRAME_NO_MEMORY;
        }
    }
    if (core->workArea == nullptr) {
        core->workArea = static_cast<uint8_t*>(AllocZeroed(kWorkAreaBytes));
        if (core->workArea == nullptr) {
            return AACDEC_FRAME_NO_MEMORY;
        }
    }
    // A probe gets by with the header and the work area; the channel and overlap blocks are left
    // out.
    if (core->probeMode) {
        return 0;
    }
    if (core->channelBlock == nullptr) {
        // Mode 1 asks for one buffer, other values for the full set. The count is stored because
        // the reset has to know how far the block reaches.
        int32_t count = mode == 1 ? 1 : kChannelBuffers;
        core->channelBlock = static_cast<uint8_t*>(AllocZeroed(count * kChannelBufferBytes));
        if (core->channelBlock == nullptr) {
            return AACDEC_FRAME_NO_MEMORY;
        }
        core->channelBufferCount = count;
    }
    if (core->overlapBlock == nullptr) {
        core->overlapBlock = static_cast<int32_t*>(AllocZeroed(kChannelBuffers * 1024 * 4));
        if (core->overlapBlock == nullptr) {
            return AACDEC_FRAME_NO_MEMORY;
        }
    }
    return 0;
}

// Chooses which elements of a program config are to be heard: the first channel pair in front,
// side, back order, or failing that up to two single elements. With front single 0 followed by
// front pair 1, selectedPairTag becomes 1 and the single is left out. Without a config, or with
// one channel in total, nothing is selected.
void AACDecMapProgramChannels(AACDecCore* core)
{
    core->singleOnly = 0;
    core->selectedPairTag = -1;
    core->singleTags[0] = -1;
    core->singleTags[1] = -1;
    const AACDecProgramConfig* pce = core->programConfig;
    if (pce == nullptr || pce->channelTotal == 1) {
        return;
    }
    const uint8_t* isCpe[3] = {pce->frontIsCpe, pce->sideIsCpe, pce->backIsCpe};
    const uint8_t* tags[3] = {pce->frontTag, pce->sideTag, pce->backTag};
    const uint8_t counts[3] = {pce->numFront, pce->numSide, pce->numBack};
    for (int32_t list = 0; list < 3; ++list) {
        // The counts are bytes that may come from a descriptor the caller supplied, so the index
        // is capped at what a 4-bit count can reach.
        for (int32_t i = 0; i < counts[list] && i < 15; ++i) {
            if (isCpe[list][i]) {
                core->selectedPairTag = tags[list][i];
                return;
            }
        }
    }
    // Reached only when no list holds a pair. Singles are taken in the same order, then LFE
    // elements if fewer than two were found.
    core->singleOnly = 1;
    int32_t found = 0;
    for (int32_t list = 0; list < 3 && found < 2; ++list) {
        for (int32_t i = 0; i < counts[list] && i < 15 && found < 2; ++i) {
            core->singleTags[found++] = tags[list][i];
        }
    }
    for (int32_t i = 0; i < pce->numLfe && i < 3 && found < 2; ++i) {
        // Ordinary tags are 0 to 15, so the offset of 32 keeps an LFE tag apart from a single
        // element with the same number: LFE 3 is stored as 35.
        core->singleTags[found++] = pce->lfeTag[i] + 32;
    }
}

// ---- Interface --------------------------------------------------------------------------------

int32_t AACDecStreamInfoFromWire(const uint8_t* bytes, int32_t length, AACDecStreamInfo* info)
{
    // Bytes beyond the 48 are ignored, and on failure info is left untouched.
    if (bytes == nullptr || info == nullptr || length < AACDEC_STREAM_INFO_WIRE_SIZE) {
        return -1;
    }
    uint32_t w[12];
    for (int32_t i = 0; i < 12; ++i) {
        w[i] = LoadLittleEndian(bytes + 4 * i);
    }
    info->objectType = w[0];
    info->sampleRate = w[1];
    info->bitrate = int32_t(w[2]);
    info->channels = int32_t(w[3]);
    info->duration = w[4];
    info->headerKind = int32_t(w[5]);
    info->frameCount = int32_t(w[6]);
    info->headerOffset = int32_t(w[7]);
    info->sbrFlags = int32_t(w[8]);
    // Words 9 and 10 held pointers on the sender's side; they mean nothing here.
    info->configDescriptor = nullptr;
    info->programConfig = nullptr;
    info->reserved = 0;
    return 0;
}

// The mode alone decides what source is cast to, so the two must match: an AACDecConfigSource for
// 0, an MStream for 1. Any other mode gives -1 without touching source.
int32_t AACDecGetStreamInfo(int32_t mode, void* source, AACDecStreamInfo* info, int32_t estimate, int32_t sbrProbe)
{
    if (mode == 0) {
        return AACDecParseConfig(info, static_cast<const AACDecConfigSource*>(source), sbrProbe);
    }
    if (mode == 1) {
        return AACDecProbeStream(static_cast<MStream*>(source), info, estimate, sbrProbe);
    }
    return -1;
}

namespace {

// The core's sampling index and SBR mode from the rate and flags the stream description gives.
void SetCoreRate(AACDecCore* core, const AACDecStreamInfo* info)
{
    // The flags are tested in order, so AACDEC_SBR_CORE_RATE wins over the other two when several
    // are set.
    int32_t sbrFlags = info->sbrFlags;
    if (sbrFlags & AACDEC_SBR_CORE_RATE) {
        core->samplingFrequencyIndex = AACDecIndexFromRate(info->sampleRate);
        core->sbrCoreRate = 1;
    } else if (sbrFlags & (AACDEC_SBR_IMPLICIT | AACDEC_SBR_EXPLICIT)) {
        // sampleRate is the SBR output rate here, twice the core's: 44100 selects the index for
        // 22050. An odd or unlisted rate gives -1, which ConfigureCore refuses.
        core->samplingFrequencyIndex = AACDecIndexFromRate(info->sampleRate / 2);
        if (sbrFlags & AACDEC_SBR_IMPLICIT) {
            core->sbrAssumed = 1;
        } else {
            core->sbrPresent = 1;
        }
    } else {
        core->samplingFrequencyIndex = AACDecIndexFromRate(info->sampleRate);
    }
}

// The core's own copy of the stream's program config (given directly or inside the descriptor).
bool CopyProgramConfig(AACDecCore* core, const AACDecStreamInfo* info)
{
    // A config given directly goes before the one inside the descriptor. Having neither is no
    // failure. The core needs its own copy because AACDecFreeCore frees it, while the caller keeps
    // ownership of the original.
    const AACDecProgramConfig* pce = info->programConfig;
    if (pce == nullptr && info->configDescriptor != nullptr && info->configDescriptor->pcePresent) {
        pce = &info->configDescriptor->programConfig;
    }
    if (pce == nullptr) {
        return true;
    }
    core->programConfig = static_cast<AACDecProgramConfig*>(MMemAlloc(nullptr, sizeof(AACDecProgramConfig)));
    if (core->programConfig == nullptr) {
        return false;
    }
    MMemCpy(core->programConfig, pce, sizeof(AACDecProgramConfig));
    return true;
}

// Sets the core up for the stream; false when the stream cannot be decoded or memory is short.
bool ConfigureCore(AACDecCore* core, const AACDecStreamInfo* info)
{
    if (info->objectType != 1 && info->objectType != 2 && info->objectType != 5) {
        return false;
    }
    core->objectType = info->objectType;
    // An unknown header kind is taken as raw data blocks.
    core->headerKind = info->headerKind == AACDEC_HEADER_ADTS   ? AACDEC_HEADER_ADTS
                       : info->headerKind == AACDEC_HEADER_ADIF ? AACDEC_HEADER_ADIF
                                                                : AACDEC_HEADER_RAW;
    SetCoreRate(core, info);
    // Band tables exist only for the standard's rates.
    if (core->samplingFrequencyIndex < 0) {
        return false;
    }
    if (info->channels > kMaxChannels) {
        return false;
    }
    if (info->channels == 1) {
        core->flags |= kFlagMono;
    }
    core->configuredChannels = info->channels;
    if (!CopyProgramConfig(core, info)) {
        return false;
    }
    // Must follow CopyProgramConfig, because it reads the core's copy and selects nothing when
    // that is null.
    AACDecMapProgramChannels(core);

    // Every stream gets the full set of channel buffers: parametric stereo (signalled or not)
    // writes its right channel into buffer 1 even when the core is mono.
    if (AACDecAllocBuffers(core, 2) != 0) {
        return false;
    }
    // This is the rate from the description, so for upsampling SBR it is twice the rate behind
    // samplingFrequencyIndex.
    core->sampleRate = info->sampleRate;
    return true;
}

// The output stage for the rate and channels the caller asks for; false for a rate above the one
// decoded.
bool ConfigureOutput(AACDecOutputStage* stage, AACDecCore* core, const AACDecStreamInfo* info,
                     const AACDecOutputSpec* outputSpec)
{
    AACDecResetOutputStage(stage);
    stage->requestedChannels = outputSpec != nullptr ? int32_t(outputSpec->channels) : 0;
    uint32_t outRate = outputSpec != nullptr ? outputSpec->sampleRate : 0;
    uint32_t ratio = 128;
    if (outRate != 0) {
        // The ratio is decoded rate over requested rate with 128 standing for 1, rounded to
        // nearest: 48000 to 44100 gives 6166050 / 44100 = 139. The 64-bit product cannot wrap for
        // any 32-bit rate.
        ratio = uint32_t((uint64_t(outRate / 2) + uint64_t(info->sampleRate) * 128) / outRate);
    }
    // For a 44100 Hz SBR stream asked for at 22050 the ratio is 256. SBR is switched off and the
    // ratio halved to 128, so the core's own 22050 Hz matches the request without resampling.
    bool sbrExpected = core->sbrPresent || core->sbrAssumed;
    if (sbrExpected && (ratio >= 256 || !kAACDecSbrAvailable)) {
        // The caller wants half the SBR rate or less (or there is no SBR stage): deliver the
        // core's output at the core rate.
        core->flags |= kFlagSbrOff;
        ratio /= 2;
    }
    if (outRate != 0 && ratio < 128) {
        // A rate above the one decoded would not be honoured; refuse rather than deliver
        // samples at a rate the caller did not ask for.
        return false;
    }
    // With no rate requested the ratio is set to 128 again, because the SBR branch may have halved
    // it.
    stage->ratio = outRate != 0 ? ratio : 128;
    stage->streamChannels = info->channels;
    return true;
}

} // namespace

// Either everything is set up or all of it is freed and null returned. The program config is
// copied and no pointer to info or outputSpec is kept, so the caller may release both afterwards.
AACDecHandle AACDecOpen(const AACDecStreamInfo* info, const AACDecOutputSpec* outputSpec)
{
    if (info == nullptr) {
        return nullptr;
    }
    AACDecHandleRec* h = static_cast<AACDecHandleRec*>(AllocZeroed(sizeof(AACDecHandleRec)));
    if (h == nullptr) {
        return nullptr;
    }
    h->core = AACDecCreateCore();
    // The order counts: ConfigureOutput reads the SBR fields that ConfigureCore sets, and neither
    // may run on a null core.
    if (h->core == nullptr || !ConfigureCore(h->core, info) || !ConfigureOutput(&h->stage, h->core, info, outputSpec)) {
        AACDecFreeCore(h->core);
        MMemFree(nullptr, h);
        return nullptr;
    }
    return h;
}

// Delivers samples left from the previous call first, then decodes frame after frame straight into
// the output. It stops on a code other than 0, when the input is used up, or when less than one
// stereo sample of space is left.
int32_t AACDecDecode(AACDecHandle h, AACDecInput* input, AACDecOutput* output, int32_t* frames)
{
    if (h == nullptr || input == nullptr || output == nullptr || frames == nullptr ||
        (output->buffer == nullptr && output->capacity > 0) || (input->data == nullptr && input->length > 0)) {
        return AACDEC_FAILED;
    }
    AACDecCore* core = h->core;
    uint8_t* const begin = static_cast<uint8_t*>(output->buffer);
    uint8_t* position = begin;
    // A negative capacity counts as none.
    int32_t capacity = output->capacity > 0 ? output->capacity : 0;
    auto freeBytes = [&]() { return capacity - int32_t(position - begin); };

    // These samples must leave before AACDecDecodeFrame runs, since decoding reuses the channel
    // buffers they lie in.
    if (h->pendingCount > 0) {
        int32_t taken = AACDecWriteOutput(core, h->pendingLeft, h->pendingRight, &position, &h->stage, h->pendingCount,
                                          freeBytes());
        // taken counts samples per channel: with 1024 waiting and 600 written, both pointers move
        // by 600 and 424 stay. No input is consumed, so the caller has to offer the same bytes
        // again.
        if (taken < h->pendingCount) {
            h->pendingLeft += taken;
            if (h->pendingRight != nullptr) {
                h->pendingRight += taken;
            }
            h->pendingCount -= taken;
            input->consumed = 0;
            output->written = int32_t(position - begin);
            return AACDEC_OUTPUT_PENDING;
        }
        h->pendingLeft = nullptr;
        h->pendingRight = nullptr;
        h->pendingCount = 0;
        // Four bytes hold one 16-bit stereo sample. With less room a new frame could not be
        // delivered, so the input is left for the next call and the result is still AACDEC_OK.
        if (freeBytes() < 4 || input->length <= 0) {
            input->consumed = 0;
            output->written = int32_t(position - begin);
            return AACDEC_OK;
        }
    } else if (input->length <= 0) {
        input->consumed = 0;
        output->written = 0;
        return AACDEC_OK;
    }

    const uint8_t* data = input->data;
    int32_t remaining = input->length;
    int32_t code;
    for (;;) {
        AACDecFrameResult frame;
        code = AACDecDecodeFrame(core, &frame, data, remaining);
        if (code == 0 && frame.samples > 0) {
            int16_t* left;
            int16_t* right;
            AACDecChannelPointers(core, &left, &right, frame.samples);
            // The channel count can change within a stream. The output stage's previous samples
            // belong to the old layout, so they are discarded instead of being carried into the
            // new one.
            if (core->channelsDecoded != h->stage.streamChannels) {
                h->stage.streamChannels = core->channelsDecoded;
                h->stage.hasPrevious = 0;
            }
            int32_t taken = AACDecWriteOutput(core, left, right, &position, &h->stage, frame.samples, freeBytes());
            // The frame's input counts as used although part of its sound is still waiting. Its
            // bytes are subtracted here because the break skips the common subtraction below.
            if (taken < frame.samples) {
                h->pendingLeft = left + taken;
                h->pendingRight = right != nullptr ? right + taken : nullptr;
                h->pendingCount = frame.samples - taken;
                code = AACDEC_OUTPUT_PENDING;
                remaining -= frame.bytes;
                break;
            }
        }
        // This runs for failed frames as well, so AACDecDecodeFrame has to fill in frame.bytes
        // whatever code it returns.
        remaining -= frame.bytes;
        data += frame.bytes;
        if (code != 0 || remaining <= 0 || freeBytes() <= 3) {
            break;
        }
    }
    input->consumed = input->length - remaining;
    output->written = int32_t(position - begin);
    // Running short after some progress is normal. The caller sees AACDEC_NEED_INPUT only when
    // nothing was consumed, and otherwise offers the unconsumed tail again with more data behind
    // it.
    if (code == AACDEC_NEED_INPUT && input->consumed > 0) {
        code = AACDEC_OK;
    }
    // The frame decoder has codes of its own beyond the public range; they all become
    // AACDEC_FAILED and so lead to the reset below.
    if (code > AACDEC_FAILED) {
        code = AACDEC_FAILED;
    }
    // The core and the handle are reset together. This also clears frameCounter, so the count
    // stored below is 0 after such a failure.
    if (code == AACDEC_NO_MEMORY || code == AACDEC_FAILED) {
        AACDecResetCore(core);
        ResetHandle(h);
    }
    *frames = core->frameCounter;
    return code;
}

// Takes the same two steps as a failed decode, for use at a seek or a new start of the same
// stream. Samples still pending are lost.
int32_t AACDecReset(AACDecHandle h)
{
    if (h == nullptr) {
        return -1;
    }
    AACDecResetCore(h->core);
    ResetHandle(h);
    return 0;
}

// The core is freed first because its pointer is held in the handle.
void AACDecClose(AACDecHandle h)
{
    if (h == nullptr) {
        return;
    }
    AACDecFreeCore(h->core);
    MMemFree(nullptr, h);
}
