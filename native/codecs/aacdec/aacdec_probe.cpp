// Probing of stored AAC streams: ID3v2 tag, ADIF header or the first ADTS header, the stream's
// bitrate, duration and frame count, and an optional decode of the first frame to find SBR.
#include "native/codecs/aacdec/aacdec_config.h"
#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/platform/mplatform.h"

namespace {

constexpr int32_t kWindowBytes = 4608;
constexpr int32_t kScanBytes = 38400;

bool StartsWith(const AACDecProbeWindow& w, const char* text, int32_t length, int32_t minimum)
{
    return w.available >= minimum && MMemCmp(w.buffer, text, length) == 0;
}

} // namespace

void AACDecProbeConsume(AACDecProbeWindow* window, int32_t bytes)
{
    window->toConsume += bytes;
}

void AACDecProbeRefill(AACDecProbeWindow* w)
{
    int32_t drop = w->toConsume > w->available ? w->available : w->toConsume;
    if (drop > 0) {
        MMemMove(w->buffer, w->buffer + drop, w->available - drop);
        w->available -= drop;
        w->totalConsumed += drop;
    }
    w->toConsume = 0;
    int32_t room = kWindowBytes - w->available;
    if (!w->endOfStream && room > 0) {
        int32_t got = MStreamRead(w->stream, w->buffer + w->available, room);
        if (got < room) {
            w->endOfStream = 1;
        }
        if (got > 0) {
            w->available += got;
        }
    }
    // A trailing ID3v1, Lyrics3 or APE tag ends the audio.
    if (StartsWith(*w, "TAG", 3, 4) || StartsWith(*w, "LYRICSBEGIN", 11, 12) || StartsWith(*w, "APETAGEX", 8, 9)) {
        w->available = 0;
    }
}

int32_t AACDecFindAdtsHeaderProbe(AACDecAdtsHeader* header, AACBitReader* reader, int32_t* bytesSkipped,
                                  int32_t expectedIndex)
{
    int32_t bits = 0;
    int32_t code = AACDecFindAdtsFrame(header, reader, expectedIndex, &bits);
    *bytesSkipped = bits / 8;
    return code;
}

int32_t AACDecParseAdif(const uint8_t* data, int32_t length, AACDecProgramConfig* pce, uint32_t* bitrate)
{
    AACBitReader reader;
    if (AACBitReaderInit(&reader, data, length) != 0) {
        return -1;
    }
    AACBitReaderRead(&reader, 32); // "ADIF"
    if (AACBitReaderRead(&reader, 1)) {
        for (int32_t i = 0; i < 9; ++i) {
            AACBitReaderRead(&reader, 8); // copyright_id
        }
    }
    AACBitReaderRead(&reader, 2); // original_copy, home
    uint32_t bitstreamType = AACBitReaderRead(&reader, 1);
    *bitrate = AACBitReaderRead(&reader, 23);
    int32_t elements = int32_t(AACBitReaderRead(&reader, 4)) + 1;
    AACDecProgramConfig later;
    for (int32_t i = 0; i < elements; ++i) {
        if (bitstreamType == 0) {
            AACBitReaderRead(&reader, 20); // adif_buffer_fullness
        }
        AACDecParseProgramConfig(i == 0 ? pce : &later, &reader, -1);
    }
    AACBitReaderAlign(&reader);
    if (AACBitReaderFailed(&reader) || pce->objectTypePlus1 != 2) {
        return -1;
    }
    return (AACBitReaderBitsUsed(&reader) + 7) / 8;
}

namespace {

int32_t AdtsFrameLengthAt(const uint8_t* p)
{
    return ((p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5);
}

// Counts ADTS frames from the stream's current position on, starting with the bytes given.
void ScanAdts(MStream* stream, const uint8_t* start, int32_t startBytes, uint8_t* buffer, int64_t* frames,
              int64_t* bytes)
{
    int32_t held = startBytes < kScanBytes ? startBytes : kScanBytes;
    if (held > 0) {
        MMemCpy(buffer, start, held);
    }
    bool end = false;
    for (;;) {
        if (!end) {
            int32_t room = kScanBytes - held;
            int32_t got = room > 0 ? MStreamRead(stream, buffer + held, room) : 0;
            if (got < room) {
                end = true;
            }
            held += got > 0 ? got : 0;
        }
        int32_t pos = 0;
        while (pos + 7 <= held) {
            const uint8_t* p = buffer + pos;
            int32_t length = (p[0] == 0xFF && (p[1] & 0xF6) == 0xF0) ? AdtsFrameLengthAt(p) : 0;
            if (length < 7) {
                // Not a frame start (a length below the header's own cannot advance the walk).
                ++pos;
                continue;
            }
            if (pos + length > held) {
                break;
            }
            *frames += 1;
            *bytes += length;
            pos += length;
        }
        if (end) {
            return;
        }
        MMemMove(buffer, buffer + pos, held - pos);
        held -= pos;
    }
}

int32_t ProbeAdts(AACDecProbeWindow* w, AACDecStreamInfo* info, int32_t estimate, int32_t size)
{
    AACDecAdtsHeader header;
    int32_t skipped = 0;
    for (;;) {
        if (w->available >= 8) {
            AACBitReader reader;
            AACBitReaderInit(&reader, w->buffer, w->available);
            if (AACDecFindAdtsHeaderProbe(&header, &reader, &skipped, -1) == 0) {
                break;
            }
            AACDecProbeConsume(w, skipped);
        } else if (w->endOfStream) {
            return -1;
        }
        AACDecProbeRefill(w);
    }
    info->headerKind = AACDEC_HEADER_ADTS;
    info->objectType = uint32_t(AdtsProfile(header) + 1);
    info->sampleRate = AACDecRateFromIndex(AdtsSamplingIndex(header));
    int32_t channels = AdtsChannelConfiguration(header);
    info->channels = channels == 0 || channels == 7 ? 2 : channels;
    int32_t before = w->totalConsumed + skipped;
    info->headerOffset = before;

    int64_t frameLength = AdtsFrameLength(header);
    int64_t rate = info->sampleRate;
    if (estimate == 1) {
        int64_t audio = int64_t(size) - before;
        if (frameLength > 0 && (frameLength * rate) >> 7 > 0) {
            info->bitrate = int32_t(frameLength * rate * 8 / 1024000);
            info->duration = uint32_t(double(audio) * 8 * 1000 / double((frameLength * rate) >> 7));
            info->frameCount = int32_t(audio / frameLength);
        } else {
            info->bitrate = 0;
            info->duration = 0;
            info->frameCount = 0;
        }
        return 0;
    }

    int64_t frames = 0;
    int64_t bytes = 0;
    uint8_t* scan = static_cast<uint8_t*>(MMemAlloc(nullptr, kScanBytes));
    if (scan == nullptr) {
        // Count inside the window only, and say so with the placeholder figures.
        info->bitrate = 0;
        info->duration = 1;
        info->frameCount = 1;
        return 0;
    }
    int32_t afterFirst = skipped + int32_t(frameLength);
    if (frameLength >= 7 && afterFirst <= w->available) {
        frames = 1;
        bytes = frameLength;
        ScanAdts(w->stream, w->buffer + afterFirst, w->available - afterFirst, scan, &frames, &bytes);
    } else if (frameLength >= 7) {
        frames = 1;
        bytes = frameLength;
        if (!w->endOfStream) {
            MStreamSeek(w->stream, 2, afterFirst - w->available);
        }
        ScanAdts(w->stream, nullptr, 0, scan, &frames, &bytes);
    }
    MMemFree(nullptr, scan);
    if (frames == 0) {
        info->bitrate = 0;
        info->duration = 0;
        info->frameCount = 0;
        return 0;
    }
    int64_t perFrame = bytes / frames;
    info->bitrate = int32_t((perFrame * (rate / 64) + 1000) / 2000);
    int64_t count = frames - 1;
    if (rate < 1024) {
        info->duration = 1;
        info->frameCount = 1;
        return 0;
    }
    info->frameCount = int32_t(count);
    int64_t unit = rate / 64;
    int64_t duration;
    if (count > (1 << 17)) {
        int64_t high = count >> 17;
        int64_t low = count & ((1 << 17) - 1);
        duration = ((high << 31) / unit + (low << 14) / unit) * 1000 / 1024;
    } else {
        duration = ((count << 14) / unit) * 1000 / 1024;
    }
    info->duration = uint32_t(duration);
    return 0;
}

} // namespace

int32_t AACDecProbeFrame(int32_t headerKind, int32_t samplingIndex, int32_t probeMode,
                         const AACDecProgramConfig* programConfig, const uint8_t* data, int32_t length,
                         int32_t* sbrSeen, int32_t* psSeen)
{
    AACDecCore* core = AACDecCreateCore();
    if (core == nullptr) {
        return -2;
    }
    core->probeMode = probeMode;
    core->headerKind = headerKind;
    core->samplingFrequencyIndex = samplingIndex;
    int32_t result = -2;
    if (samplingIndex >= 0 && AACDecAllocBuffers(core, 2) == 0) {
        result = -1;
        if (programConfig != nullptr) {
            core->programConfig = static_cast<AACDecProgramConfig*>(MMemAlloc(nullptr, sizeof(AACDecProgramConfig)));
            if (core->programConfig != nullptr) {
                MMemCpy(core->programConfig, programConfig, sizeof(AACDecProgramConfig));
            }
        }
        if (AACDecDecodeFrame(core, nullptr, data, length) == 0) {
            *sbrSeen = core->sbrPresent;
            *psSeen = core->psSeen;
            result = 0;
        }
    }
    AACDecFreeCore(core);
    return result;
}

int32_t AACDecProbeStream(MStream* stream, AACDecStreamInfo* info, int32_t estimate, int32_t sbrProbe)
{
    if (stream == nullptr || info == nullptr) {
        return 1;
    }
    if (sbrProbe > 2) {
        return 2;
    }
    int32_t origin = MStreamTell(stream);
    if (origin < 0) {
        return 4;
    }
    AACDecProbeWindow* w = static_cast<AACDecProbeWindow*>(MMemAlloc(nullptr, sizeof(AACDecProbeWindow)));
    if (w == nullptr) {
        return 5;
    }
    MMemSet(w, 0, sizeof(AACDecProbeWindow));
    w->stream = stream;
    w->buffer = static_cast<uint8_t*>(MMemAlloc(nullptr, kWindowBytes));
    if (w->buffer == nullptr) {
        MMemFree(nullptr, w);
        return 6;
    }

    int32_t code = 0;
    int32_t tagLength = 0;
    MStreamSeek(stream, 1, 0);
    int32_t size = MStreamTell(stream);
    MStreamSeek(stream, 0, 0);
    AACDecProgramConfig* pce = nullptr;
    if (MStreamRead(stream, w->buffer, 10) < 10) {
        code = 7;
    } else {
        if (MMemCmp(w->buffer, "ID3", 3) == 0) {
            int32_t tagSize = ((w->buffer[6] & 0x7F) << 21) | ((w->buffer[7] & 0x7F) << 14) |
                              ((w->buffer[8] & 0x7F) << 7) | (w->buffer[9] & 0x7F);
            if (MStreamSeek(stream, 2, tagSize) != 0) {
                code = 8;
            }
            tagLength = tagSize + 10;
        } else {
            w->available = 10;
        }
    }
    if (code == 0) {
        AACDecProbeRefill(w);
        if (w->available >= 4 && MMemCmp(w->buffer, "ADIF", 4) == 0) {
            pce = static_cast<AACDecProgramConfig*>(MMemAlloc(nullptr, sizeof(AACDecProgramConfig)));
            uint32_t bitrate = 0;
            int32_t headerLength = -1;
            if (pce == nullptr) {
                code = 9;
            } else {
                headerLength = AACDecParseAdif(w->buffer, w->available, pce, &bitrate);
                if (headerLength < 0) {
                    code = 10;
                }
            }
            if (code == 0) {
                info->headerKind = AACDEC_HEADER_ADIF;
                info->objectType = 2;
                info->sampleRate = AACDecRateFromIndex(pce->samplingFrequencyIndex);
                info->channels = pce->channelTotal;
                info->headerOffset = headerLength;
                if (size == tagLength || bitrate == 0) {
                    info->duration = 0;
                    info->frameCount = 0;
                } else {
                    double d = double(int64_t(size) - tagLength) * 8.0 / double(bitrate) * 1024.0;
                    int64_t ticks = int64_t(d);
                    info->duration = uint32_t(ticks * 1000 / 1024);
                    info->frameCount = int32_t(double(ticks) / 1024.0 * (double(info->sampleRate) / 1024.0));
                }
                info->bitrate = int32_t(double(bitrate) / 1000.0 + 0.5);
            }
        } else if (ProbeAdts(w, info, estimate, size) != 0) {
            code = 11;
        }
    }
    if (code == 0) {
        info->headerOffset += tagLength;
        if ((sbrProbe == 1 || sbrProbe == 2) && info->objectType == 2) {
            int32_t sbrSeen = 0;
            int32_t psSeen = 0;
            MStreamSeek(stream, 0, info->headerOffset);
            int32_t got = MStreamRead(stream, w->buffer, kWindowBytes);
            int32_t probe = got > 0 ? AACDecProbeFrame(info->headerKind, AACDecIndexFromRate(info->sampleRate),
                                                       sbrProbe, pce, w->buffer, got, &sbrSeen, &psSeen)
                                    : -1;
            if (probe == -2) {
                code = 13;
            } else if (probe != 0) {
                code = 14;
            } else if (sbrSeen) {
                if (info->sampleRate > 24000) {
                    info->sbrFlags = AACDEC_SBR_CORE_RATE;
                } else {
                    info->sampleRate *= 2;
                    info->sbrFlags = AACDEC_SBR_IMPLICIT;
                    if ((sbrProbe == 2 && psSeen) || (sbrProbe == 1 && info->channels == 1)) {
                        info->sbrFlags |= AACDEC_PS;
                        if (info->channels == 1) {
                            info->channels = 2;
                        }
                    }
                }
            } else {
                info->sbrFlags = 0;
            }
        } else {
            if (info->objectType != 5 && info->sampleRate <= 24000) {
                info->sbrFlags = AACDEC_SBR_IMPLICIT;
                info->sampleRate *= 2;
            } else if (info->objectType == 5 && info->sampleRate <= 24000) {
                info->sbrFlags = AACDEC_SBR_EXPLICIT;
            } else if (info->sampleRate <= 48000) {
                info->sbrFlags = AACDEC_SBR_CORE_RATE;
            }
            if (info->channels == 1) {
                info->sbrFlags |= AACDEC_PS;
                info->channels = 2;
            }
        }
    }
    if (code == 0) {
        info->programConfig = pce;
    } else {
        MMemFree(nullptr, pce);
        MMemFree(nullptr, info->programConfig);
        MMemFree(nullptr, info->configDescriptor);
        info->programConfig = nullptr;
        info->configDescriptor = nullptr;
    }
    MMemFree(nullptr, w->buffer);
    MMemFree(nullptr, w);
    MStreamSeek(stream, 0, origin);
    return code;
}
