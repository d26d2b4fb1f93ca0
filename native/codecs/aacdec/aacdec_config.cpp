// AudioSpecificConfig (with GASpecificConfig and SBR signalling), program config elements and
// the stream description built from them.
#include "native/codecs/aacdec/aacdec_config.h"

#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/aacdec/aacdec_tables.h"
#include "native/codecs/platform/mplatform.h"

using namespace aacdec;

namespace {

// Never negative, because the used count is capped at the data's length. Asking at the very end
// also marks the reader exhausted.
int32_t BitsRemaining(AACBitReader* reader)
{
    return int32_t(reader->end - reader->start) * 8 - AACBitReaderBitsUsed(reader);
}

// A 4-bit sampling index, followed by a 24-bit frequency when it is 15.
void ReadFrequency(AACBitReader* reader, int32_t* index, int32_t* frequency)
{
    *index = int32_t(AACBitReaderRead(reader, 4));
    // Indexes 12 to 14 have no rate and give frequency 0, which AACDecParseAsc then refuses.
    if (*index == 15) {
        *frequency = int32_t(AACBitReaderRead(reader, 24));
    } else {
        *frequency = int32_t(AACDecRateFromIndex(*index));
    }
}

// -1 means nothing was signalled, as opposed to 0 for SBR signalled as absent. SettleExtensionRate
// assumes SBR only for -1, so a plain zero fill would turn that off.
void ClearDescriptor(AACDecConfigDescriptor* d)
{
    MMemSet(d, 0, sizeof(AACDecConfigDescriptor));
    d->sbrPresent = -1;
    d->extensionSamplingFrequency = -1;
}

// channelTotal runs on across the lists and serves as the next free channel position. A front
// single with tag 0 followed by a pair with tag 0 gives singlePosition[0] = 0, pairPosition[0] = 1
// and a total of 3. channels counts the current list alone.
void ReadElementList(AACBitReader* reader, int32_t count, uint8_t* isCpe, uint8_t* tags, AACDecProgramConfig* pce,
                     uint8_t* channels)
{
    for (int32_t i = 0; i < count; ++i) {
        isCpe[i] = uint8_t(AACBitReaderRead(reader, 1));
        tags[i] = uint8_t(AACBitReaderRead(reader, 4));
        if (isCpe[i]) {
            pce->pairPosition[tags[i]] = pce->channelTotal;
            pce->channelTotal = uint8_t(pce->channelTotal + 2);
            *channels = uint8_t(*channels + 2);
        } else {
            pce->singlePosition[tags[i]] = pce->channelTotal;
            pce->channelTotal = uint8_t(pce->channelTotal + 1);
            *channels = uint8_t(*channels + 1);
        }
    }
}

} // namespace

// 0 stands for no rate; callers test for it instead of checking the index themselves.
uint32_t AACDecRateFromIndex(int32_t index)
{
    return index >= 0 && index <= 11 ? kSampleRates[index] : 0;
}

// Only an exact match counts; a nearby rate is not rounded to a table entry and gives -1.
int32_t AACDecIndexFromRate(uint32_t rate)
{
    for (int32_t i = 0; i < 12; ++i) {
        if (kSampleRates[i] == rate) {
            return i;
        }
    }
    return -1;
}

// The fields are read in bitstream order, so no read can be moved or dropped without shifting
// those after it. Data that ends early is not reported: the reader then supplies zeros and the
// result is still 0. Only null arguments give -1.
int32_t AACDecParseProgramConfig(AACDecProgramConfig* pce, AACBitReader* reader, int32_t)
{
    if (pce == nullptr || reader == nullptr) {
        return -1;
    }
    MMemSet(pce, 0, sizeof(AACDecProgramConfig));
    pce->elementInstanceTag = uint8_t(AACBitReaderRead(reader, 4));
    pce->objectTypePlus1 = uint8_t(AACBitReaderRead(reader, 2) + 1);
    pce->samplingFrequencyIndex = uint8_t(AACBitReaderRead(reader, 4));
    pce->numFront = uint8_t(AACBitReaderRead(reader, 4));
    pce->numSide = uint8_t(AACBitReaderRead(reader, 4));
    pce->numBack = uint8_t(AACBitReaderRead(reader, 4));
    pce->numLfe = uint8_t(AACBitReaderRead(reader, 2));
    pce->numAssocData = uint8_t(AACBitReaderRead(reader, 3));
    pce->numValidCc = uint8_t(AACBitReaderRead(reader, 4));
    pce->monoMixdownPresent = uint8_t(AACBitReaderRead(reader, 1));
    // Optional fields follow their presence bit directly and keep the 0 from the fill when the bit
    // is clear.
    if (pce->monoMixdownPresent) {
        pce->monoMixdownElement = uint8_t(AACBitReaderRead(reader, 4));
    }
    pce->stereoMixdownPresent = uint8_t(AACBitReaderRead(reader, 1));
    if (pce->stereoMixdownPresent) {
        pce->stereoMixdownElement = uint8_t(AACBitReaderRead(reader, 4));
    }
    pce->matrixMixdownIdxPresent = uint8_t(AACBitReaderRead(reader, 1));
    if (pce->matrixMixdownIdxPresent) {
        pce->matrixMixdownIdx = uint8_t(AACBitReaderRead(reader, 2));
        pce->pseudoSurroundEnable = uint8_t(AACBitReaderRead(reader, 1));
    }
    // The lists must be read front, side, back: that is their order in the bits, and it also fixes
    // the channel positions, as each list goes on from the total of the one before.
    ReadElementList(reader, pce->numFront, pce->frontIsCpe, pce->frontTag, pce, &pce->frontChannels);
    ReadElementList(reader, pce->numSide, pce->sideIsCpe, pce->sideTag, pce, &pce->sideChannels);
    ReadElementList(reader, pce->numBack, pce->backIsCpe, pce->backTag, pce, &pce->backChannels);
    // LFE channels come after all others. With a front single, a front pair and a back pair the
    // LFE gets position 5.
    for (int32_t i = 0; i < pce->numLfe; ++i) {
        pce->lfeTag[i] = uint8_t(AACBitReaderRead(reader, 4));
        pce->singlePosition[pce->lfeTag[i]] = pce->channelTotal;
        pce->channelTotal = uint8_t(pce->channelTotal + 1);
        pce->lfeChannels = uint8_t(pce->lfeChannels + 1);
    }
    for (int32_t i = 0; i < pce->numAssocData; ++i) {
        pce->assocDataTag[i] = uint8_t(AACBitReaderRead(reader, 4));
    }
    for (int32_t i = 0; i < pce->numValidCc; ++i) {
        pce->ccIsIndSw[i] = uint8_t(AACBitReaderRead(reader, 1));
        pce->ccTag[i] = uint8_t(AACBitReaderRead(reader, 4));
    }
    // The comment's length byte starts on a byte boundary, so the bits left in the current byte
    // are skipped.
    AACBitReaderAlign(reader);
    pce->commentBytes = uint8_t(AACBitReaderRead(reader, 8));
    for (int32_t i = 0; i < pce->commentBytes; ++i) {
        pce->comment[i] = uint8_t(AACBitReaderRead(reader, 8));
    }
    return 0;
}

// Fills descriptor->ga and, when the bits carry one, the program config. Returns 0, or -3 for a
// layout that cannot be decoded; AACDecParseAsc passes that on and ReadDescriptor does not retry
// it.
int32_t AACDecParseGaConfig(AACBitReader* reader, int32_t channelConfiguration, int32_t objectType,
                            AACDecConfigDescriptor* descriptor)
{
    AACDecGaConfig* ga = &descriptor->ga;
    ga->frameLengthFlag = uint8_t(AACBitReaderRead(reader, 1));
    if (ga->frameLengthFlag) {
        return -3; // 960-sample frames are not supported
    }
    ga->dependsOnCoreCoder = uint8_t(AACBitReaderRead(reader, 1));
    if (ga->dependsOnCoreCoder) {
        ga->coreCoderDelay = uint16_t(AACBitReaderRead(reader, 14));
    }
    ga->extensionFlag = uint8_t(AACBitReaderRead(reader, 1));
    // Channel configuration 0 means that the layout is spelled out in a program config at this
    // very place in the bits. pcePresent is set only after it was read, and later code relies on
    // that flag before using the config.
    if (channelConfiguration == 0) {
        if (AACDecParseProgramConfig(&descriptor->programConfig, reader, -1) != 0) {
            return -3;
        }
        descriptor->pcePresent = 1;
    }
    // Which fields follow depends on the object type. Reading one too many or too few would
    // misplace the search for the SBR extension that comes after this configuration.
    if (objectType == 6 || objectType == 20) {
        ga->layerNr = uint8_t(AACBitReaderRead(reader, 3));
    }
    if (ga->extensionFlag) {
        if (objectType == 22) {
            ga->numOfSubFrame = uint8_t(AACBitReaderRead(reader, 5));
            ga->layerLength = uint16_t(AACBitReaderRead(reader, 11));
        }
        if (objectType == 17 || objectType == 19 || objectType == 20 || objectType == 23) {
            ga->sectionDataResilienceFlag = uint8_t(AACBitReaderRead(reader, 1));
            ga->scalefactorDataResilienceFlag = uint8_t(AACBitReaderRead(reader, 1));
            ga->spectralDataResilienceFlag = uint8_t(AACBitReaderRead(reader, 1));
        }
        ga->extensionFlag3 = uint8_t(AACBitReaderRead(reader, 1));
    }
    return 0;
}

namespace {

// The SBR extension's rate; the stream is down-sampled SBR when it is the core's own.
void ReadExtensionFrequency(AACBitReader* reader, AACDecConfigDescriptor* d)
{
    ReadFrequency(reader, &d->extensionSamplingFrequencyIndex, &d->extensionSamplingFrequency);
    // Equal indexes mean SBR adds no upsampling; for instance both 44100.
    if (d->extensionSamplingFrequencyIndex == d->samplingFrequencyIndex) {
        d->downSampledSbr = 1;
    }
}

// Types whose configuration goes on with the fields AACDecParseGaConfig reads. For others that
// step is skipped, so their bits are not misread as such fields.
bool IsGaObjectType(int32_t objectType)
{
    switch (objectType) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 17:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23: return true;
    default: return false;
    }
}

// The backward-compatible SBR signalling that may follow the configuration proper.
void ReadSyncExtension(AACBitReader* reader, AACDecConfigDescriptor* d)
{
    // The 11-bit value is kept even when it is not the sync pattern 0x2B7; in that case nothing
    // more is read and sbrPresent stays -1.
    d->syncExtensionType = int32_t(AACBitReaderRead(reader, 11));
    if (d->syncExtensionType != 0x2B7) {
        return;
    }
    int32_t extensionType = int32_t(AACBitReaderRead(reader, 5));
    if (extensionType == 5) {
        d->extensionObjectType = 5;
        // A signalled 0 replaces the -1 too, which stops SettleExtensionRate from assuming SBR for
        // this stream.
        d->sbrPresent = int32_t(AACBitReaderRead(reader, 1));
        if (d->sbrPresent == 1) {
            ReadExtensionFrequency(reader, d);
        }
    }
}

// Keeps a signalled extension rate within twice the core's, and sets the implicit SBR rate when
// nothing was signalled.
void SettleExtensionRate(AACDecConfigDescriptor* d)
{
    // A core at 22050 with 48000 signalled is brought down to 44100. In the standard rate table
    // three steps down in index double the rate, so index 7 becomes 4.
    if (d->extensionObjectType != 0 && d->extensionSamplingFrequency > 0) {
        int32_t twice = 2 * d->samplingFrequency;
        if (twice < d->extensionSamplingFrequency) {
            d->extensionSamplingFrequencyIndex = d->samplingFrequencyIndex - 3;
        }
        if (twice < d->extensionSamplingFrequency) {
            d->extensionSamplingFrequency = twice;
        }
    }
    // Only for AAC with no signalling at all. Above 24000 doubling would exceed 48000, so SBR
    // could only run at the core's rate; at 24000 or below it is assumed, and 24000 gets an
    // extension rate of 48000.
    if ((d->objectType == 2 || d->objectType == 5) && d->sbrPresent == -1) {
        if (d->samplingFrequency > 24000) {
            d->downSampledSbr = 1;
        } else {
            d->implicitSbr = 1;
            d->extensionSamplingFrequency = 2 * d->samplingFrequency;
            d->extensionSamplingFrequencyIndex = d->samplingFrequencyIndex - 3;
        }
    }
}

} // namespace

// Clears d, then reads the configuration in bit order. Returns 0, -7 for unusable arguments, -1
// for the object type or protection mode, -2 for a missing rate and -3 for the channel or frame
// layout. The distinction matters: ReadDescriptor answers -1 alone with its LC fallback.
int32_t AACDecParseAsc(const uint8_t* data, int32_t length, AACDecConfigDescriptor* d)
{
    if (d == nullptr) {
        return -7;
    }
    ClearDescriptor(d);
    AACBitReader reader;
    if (AACBitReaderInit(&reader, data, length) != 0) {
        return -7;
    }
    int32_t firstType = int32_t(AACBitReaderRead(&reader, 5));
    ReadFrequency(&reader, &d->samplingFrequencyIndex, &d->samplingFrequency);
    d->channelConfiguration = int32_t(AACBitReaderRead(&reader, 4));
    if (firstType != 2 && firstType != 5 && firstType != 17 && firstType != 22) {
        return -1;
    }
    if (d->samplingFrequency == 0) {
        return -2;
    }
    if (d->channelConfiguration > 7) {
        return -3;
    }
    int32_t objectType = firstType;
    // Type 5 is a wrapper: the extension rate comes first, then the type of the core inside. An
    // SBR stream over LC thus ends with objectType 2 and extensionObjectType 5.
    if (firstType == 5) {
        d->sbrPresent = 1;
        d->extensionObjectType = 5;
        ReadExtensionFrequency(&reader, d);
        objectType = int32_t(AACBitReaderRead(&reader, 5));
    }
    d->objectType = objectType;

    if (IsGaObjectType(objectType)) {
        int32_t result = AACDecParseGaConfig(&reader, d->channelConfiguration, objectType, d);
        if (result != 0) {
            return result;
        }
    }
    // These error-resilient types carry two more bits, which must be taken before the extension is
    // looked for.
    if (objectType == 17 || (objectType >= 19 && objectType <= 27)) {
        d->epConfig = int32_t(AACBitReaderRead(&reader, 2));
        if (d->epConfig == 2 || d->epConfig == 3) {
            return -1;
        }
    }
    // The 11-bit pattern and the 5-bit type need 16 bits. A stream that began with type 5 has
    // already given its SBR data and is not searched again.
    if (firstType != 5 && BitsRemaining(&reader) >= 16) {
        ReadSyncExtension(&reader, d);
    }
    // Has to wait until both ways of signalling were tried, since it treats a remaining -1 as
    // final.
    SettleExtensionRate(d);
    return 0;
}

namespace {

// The stream's descriptor: copied when the source holds one already, else parsed from the
// AudioSpecificConfig bytes. Nonzero when the configuration cannot be used.
int32_t ReadDescriptor(const AACDecConfigSource* source, AACDecConfigDescriptor* d)
{
    // The descriptor holds its program config by value, so one flat copy is complete and shares no
    // such memory with the source.
    if (source->length == -1) {
        MMemCpy(d, source->data, sizeof(AACDecConfigDescriptor));
        return 0;
    }
    int32_t code = AACDecParseAsc(source->data, source->length, d);
    if (code == -1) {
        // An object type this decoder does not name (Main among them) is taken as LC with
        // the configuration's rate and channels.
        ClearDescriptor(d);
        AACBitReader reader;
        // The result needs no check: AACDecParseAsc returns -1 only after opening a reader on the
        // same bytes with success.
        AACBitReaderInit(&reader, source->data, source->length);
        AACBitReaderRead(&reader, 5);
        ReadFrequency(&reader, &d->samplingFrequencyIndex, &d->samplingFrequency);
        d->channelConfiguration = int32_t(AACBitReaderRead(&reader, 4));
        d->objectType = 2;
        // A configuration without a usable rate is still refused, because every later step depends
        // on the rate.
        code = d->samplingFrequency == 0 ? -2 : 0;
    }
    return code;
}

// SBR and PS as the decode of the first frame found them (sbrSeen, psSeen).
void SbrFromProbe(AACDecStreamInfo* info, const AACDecConfigDescriptor* d, int32_t sbrProbe, int32_t sbrSeen,
                  int32_t psSeen)
{
    // Signalling in the configuration goes before what the probe saw. A 22050 core with 44100
    // signalled becomes explicit SBR at 44100, while a 44100 core keeps its rate with
    // AACDEC_SBR_CORE_RATE. Without signalling, SBR seen at 22050 is implicit and also reports
    // 44100.
    uint32_t coreRate = uint32_t(d->samplingFrequency);
    uint32_t extensionRate = uint32_t(d->extensionSamplingFrequency);
    bool mono = info->channels == 1;
    bool sbrMet = sbrSeen != 0 || d->sbrPresent == 1;
    if (d->sbrPresent == 1) {
        if (coreRate > 24000) {
            info->sbrFlags = AACDEC_SBR_CORE_RATE;
        } else {
            info->sbrFlags = AACDEC_SBR_EXPLICIT;
            // Falls back to the core's rate when the signalled one is 0 or lower.
            info->sampleRate = extensionRate > coreRate ? extensionRate : coreRate;
        }
    } else if (!sbrSeen) {
        info->sbrFlags = 0;
    } else if (coreRate > 24000) {
        info->sbrFlags = AACDEC_SBR_CORE_RATE;
    } else {
        info->sbrFlags = AACDEC_SBR_IMPLICIT;
        info->sampleRate = 2 * coreRate;
    }
    // Probe level 2 relies on parametric stereo having been seen, while level 1 takes it for
    // granted on a mono core. A mono stream is then reported with 2 channels, since that is what
    // the decoder will deliver.
    if (sbrMet && coreRate <= 24000 && ((sbrProbe == 2 && psSeen) || (sbrProbe == 1 && mono))) {
        info->sbrFlags |= AACDEC_PS;
        if (mono) {
            info->channels = 2;
        }
    }
}

// SBR and PS without a decode: taken wherever the rate allows, and PS when mono.
void SbrAssumed(AACDecStreamInfo* info, const AACDecConfigDescriptor* d)
{
    uint32_t coreRate = uint32_t(d->samplingFrequency);
    uint32_t extensionRate = uint32_t(d->extensionSamplingFrequency);
    if (d->sbrPresent == 1) {
        // Signalled SBR is upsampled for cores below 32000, but without signalling the limit is
        // 24000. A mono 22050 stream with no signalling comes out as implicit SBR at 44100 with 2
        // channels and AACDEC_PS.
        if (coreRate < 32000) {
            info->sbrFlags = AACDEC_SBR_EXPLICIT;
            info->sampleRate = extensionRate > coreRate ? extensionRate : coreRate;
        } else {
            info->sbrFlags = AACDEC_SBR_CORE_RATE;
        }
    } else if (coreRate > 24000) {
        info->sbrFlags = AACDEC_SBR_CORE_RATE;
    } else {
        info->sbrFlags = AACDEC_SBR_IMPLICIT;
        info->sampleRate = 2 * coreRate;
    }
    if (info->channels == 1) {
        info->channels = 2;
        info->sbrFlags |= AACDEC_PS;
    }
}

} // namespace

// Reads the descriptor, derives the basic figures from it and then settles SBR by a probe or by
// assumption. Each failure after the allocation frees the descriptor; info may already be partly
// filled by then, so its contents count only when 0 is returned.
int32_t AACDecParseConfig(AACDecStreamInfo* info, const AACDecConfigSource* source, int32_t sbrProbe)
{
    // A length of -1 is let through because it marks a ready-made descriptor; 0 and other negative
    // lengths are refused.
    if (info == nullptr || source == nullptr || source->data == nullptr || source->length == 0 || source->length < -1 ||
        sbrProbe > 2) {
        return -1;
    }
    info->frameCount = source->frameCount;
    AACDecConfigDescriptor* d =
        static_cast<AACDecConfigDescriptor*>(MMemAlloc(nullptr, sizeof(AACDecConfigDescriptor)));
    if (d == nullptr) {
        return -1;
    }
    if (ReadDescriptor(source, d) != 0) {
        MMemFree(nullptr, d);
        return -1;
    }
    info->objectType = uint32_t(d->objectType);
    // Configuration 0 takes the count from the program config, or 0 when there is none.
    info->channels =
        d->channelConfiguration != 0 ? d->channelConfiguration : (d->pcePresent ? d->programConfig.channelTotal : 0);
    info->sampleRate = uint32_t(d->samplingFrequency);

    // Level 1 skips the decode when the configuration already signals SBR, as there is nothing
    // left to find out. Level 2 decodes regardless, because parametric stereo shows only in the
    // frame. Without a first frame neither can probe.
    bool probe = source->firstFrame != nullptr && source->firstFrameLength > 0 &&
                 (sbrProbe == 2 || (sbrProbe == 1 && d->sbrPresent != 1));
    if (probe) {
        int32_t sbrSeen = 0;
        int32_t psSeen = 0;
        // A first frame that cannot be probed fails the whole call; there is no fallback to the
        // assumed values.
        if (AACDecProbeFrame(AACDEC_HEADER_RAW, d->samplingFrequencyIndex, sbrProbe,
                             d->pcePresent ? &d->programConfig : nullptr, source->firstFrame, source->firstFrameLength,
                             &sbrSeen, &psSeen) != 0) {
            MMemFree(nullptr, d);
            return -1;
        }
        SbrFromProbe(info, d, sbrProbe, sbrSeen, psSeen);
    } else {
        SbrAssumed(info, d);
    }
    uint32_t rate = info->sampleRate;
    // Frames are counted in 1024 core samples, so upsampled rates are halved first. 100 frames
    // reported at 44100 with implicit SBR last 100 * 1024000 / 22050, which is cut to 4643 ms.
    if (info->sbrFlags & (AACDEC_SBR_IMPLICIT | AACDEC_SBR_EXPLICIT)) {
        rate /= 2;
    }
    info->duration =
        rate != 0 && info->frameCount > 0 ? uint32_t(float(info->frameCount) * (1024000.0f / float(rate))) : 0;
    // From here the descriptor belongs to the caller, so no failure may follow this line without
    // taking it back.
    info->configDescriptor = d;
    return 0;
}
