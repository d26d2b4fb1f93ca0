// Probing of stored AAC streams: ID3v2 tag, ADIF header or the first ADTS header, the stream's
// bitrate, duration and frame count, and an optional decode of the first frame to find SBR.
#include "native/codecs/aacdec/aacdec_config.h"
#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/platform/mplatform.h"

namespace {

constexpr int32_t kWindowBytes = 4608;
// Must exceed the largest ADTS frame length, 8191 from its 13-bit field. Otherwise a frame could
// fill the scan buffer without ever being complete, and ScanAdts would stop advancing.
constexpr int32_t kScanBytes = 38400;

// minimum must be at least length, so that the comparison stays within the bytes held.
bool StartsWith(const AACDecProbeWindow& w, const char* text, int32_t length, int32_t minimum)
{
    return w.available >= minimum && MMemCmp(w.buffer, text, length) == 0;
}

} // namespace

// Only notes the amount; the buffer does not move until the next refill, so offsets into it stay
// valid until then.
void AACDecProbeConsume(AACDecProbeWindow* window, int32_t bytes)
{
    window->toConsume += bytes;
}

void AACDecProbeRefill(AACDecProbeWindow* w)
{
    // A request beyond the bytes held drops just those held.
    int32_t drop = w->toConsume > w->available ? w->available : w->toConsume;
    if (drop > 0) {
        MMemMove(w->buffer, w->buffer + drop, w->available - drop);
        w->available -= drop;
        // Keeps the stream position of the window's start, from which ProbeAdts works out the
        // header offset.
        w->totalConsumed += drop;
    }
    w->toConsume = 0;
    int32_t room = kWindowBytes - w->available;
    if (!w->endOfStream && room > 0) {
        int32_t got = MStreamRead(w->stream, w->buffer + w->available, room);
        // A short or failed read marks the end, and later refills then do not read again.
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

// The caller has already matched the "ADIF" mark; here it is just stepped over. Read errors are
// checked once after all fields, so *pce and *bitrate may be written even when -1 is returned.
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
    // The field holds the number of program configs less one.
    int32_t elements = int32_t(AACBitReaderRead(&reader, 4)) + 1;
    AACDecProgramConfig later;
    for (int32_t i = 0; i < elements; ++i) {
        if (bitstreamType == 0) {
            AACBitReaderRead(&reader, 20); // adif_buffer_fullness
        }
        // Later configs are parsed merely to move the reader past them, since the header's length
        // depends on them.
        AACDecParseProgramConfig(i == 0 ? pce : &later, &reader, -1);
    }
    AACBitReaderAlign(&reader);
    // Of the object types, just the one stored as 2 is accepted, which is also what ProbeAdif
    // reports.
    if (AACBitReaderFailed(&reader) || pce->objectTypePlus1 != 2) {
        return -1;
    }
    return (AACBitReaderBitsUsed(&reader) + 7) / 8;
}

namespace {

// The 13-bit length lies across three bytes as 2 + 8 + 3 bits. Low bits 1 in p[3], 0x20 in p[4]
// and 0x60 in p[5] give 2048 + 256 + 3 = 2307, header included.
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
        // The length is read from the header, so its seven bytes must be held first.
        while (pos + 7 <= held) {
            const uint8_t* p = buffer + pos;
            // The mask leaves out the MPEG version bit and the protection bit but requires the two
            // layer bits to be zero, so 0xF0, 0xF1, 0xF8 and 0xF9 pass as second byte.
            int32_t length = (p[0] == 0xFF && (p[1] & 0xF6) == 0xF0) ? AdtsFrameLengthAt(p) : 0;
            if (length < 7) {
                // Not a frame start (a length below the header's own cannot advance the walk).
                ++pos;
                continue;
            }
            // The frame continues past the bytes held: it is kept for the next read, or left
            // uncounted if the stream has ended.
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
        // Brings the unfinished tail to the front so that the next read completes it; the ranges
        // may overlap.
        MMemMove(buffer, buffer + pos, held - pos);
        held -= pos;
    }
}

// Moves the window on to the first ADTS header; -1 when the stream ends without one.
int32_t FindFirstAdts(AACDecProbeWindow* w, AACDecAdtsHeader* header, int32_t* skipped)
{
    for (;;) {
        if (w->available >= 8) {
            AACBitReader reader;
            AACBitReaderInit(&reader, w->buffer, w->available);
            // On success nothing is consumed, so the header stays at buffer + *skipped, where
            // CountAdtsFrames expects it.
            if (AACDecFindAdtsHeaderProbe(header, &reader, skipped, -1) == 0) {
                return 0;
            }
            // Drops the bytes searched without a match, so the refill can bring new ones in.
            AACDecProbeConsume(w, *skipped);
        } else if (w->endOfStream) {
            return -1;
        }
        AACDecProbeRefill(w);
    }
}

void SetFigures(AACDecStreamInfo* info, int32_t bitrate, uint32_t duration, int32_t frameCount)
{
    info->bitrate = bitrate;
    info->duration = duration;
    info->frameCount = frameCount;
}

// Figures from the first frame's length alone, taken as the length of every frame.
void EstimateFromFirstFrame(AACDecStreamInfo* info, int64_t frameLength, int32_t before, int32_t size)
{
    int64_t rate = info->sampleRate;
    int64_t audio = int64_t(size) - before;
    // A frame holds 1024 samples, so frameLength * rate / 128 is bits per second, and it must not
    // be zero as it is the divisor below. 371 bytes at 44100 Hz give 127821 bit/s, reported as 127
    // kbit/s; 1000000 audio bytes then last 62587 ms in 2695 frames.
    if (frameLength > 0 && (frameLength * rate) >> 7 > 0) {
        SetFigures(info, int32_t(frameLength * rate * 8 / 1024000),
                   uint32_t(double(audio) * 8 * 1000 / double((frameLength * rate) >> 7)),
                   int32_t(audio / frameLength));
    } else {
        SetFigures(info, 0, 0, 0);
    }
}

// Counts the frames from the first one (at skipped, frameLength bytes long) to the end of the stream.
void CountAdtsFrames(AACDecProbeWindow* w, int32_t skipped, int64_t frameLength, uint8_t* scan, int64_t* frames,
                     int64_t* bytes)
{
    // Offset in the window just past the first frame, which may lie beyond the bytes held.
    int32_t afterFirst = skipped + int32_t(frameLength);
    if (frameLength >= 7 && afterFirst <= w->available) {
        *frames = 1;
        *bytes = frameLength;
        // The bytes after the first frame have already left the stream, so they are handed over to
        // start the scan.
        ScanAdts(w->stream, w->buffer + afterFirst, w->available - afterFirst, scan, frames, bytes);
    } else if (frameLength >= 7) {
        *frames = 1;
        *bytes = frameLength;
        if (!w->endOfStream) {
            // Mode 2 seeks from the current position, which is the window's end, so only the
            // missing part of the frame is skipped.
            MStreamSeek(w->stream, 2, afterFirst - w->available);
        }
        ScanAdts(w->stream, nullptr, 0, scan, frames, bytes);
    }
}

// Figures from the counted frames: the mean frame length gives the bitrate, the count the duration.
void FiguresFromCount(AACDecStreamInfo* info, int64_t frames, int64_t bytes)
{
    // frames must be at least 1; ProbeAdts handles zero itself.
    int64_t rate = info->sampleRate;
    int64_t perFrame = bytes / frames;
    // Kilobits per second, rounded: 371 bytes at 44100 Hz give (371 * 689 + 1000) / 2000 = 128.
    info->bitrate = int32_t((perFrame * (rate / 64) + 1000) / 2000);
    // The reported count and the duration leave out one of the counted frames.
    int64_t count = frames - 1;
    // Also keeps the divisor rate / 64 from being zero.
    if (rate < 1024) {
        info->duration = 1;
        info->frameCount = 1;
        return;
    }
    info->frameCount = int32_t(count);
    int64_t unit = rate / 64;
    int64_t duration;
    // (count << 14) / unit is the duration in 1/1024 second. 4307 frames at 44100 Hz give 70565888
    // / 689 = 102417, or 100016 ms. Large counts are split at bit 17 and their parts divided
    // separately; the high part's shift of 31 is 17 + 14.
    if (count > (1 << 17)) {
        int64_t high = count >> 17;
        int64_t low = count & ((1 << 17) - 1);
        duration = ((high << 31) / unit + (low << 14) / unit) * 1000 / 1024;
    } else {
        duration = ((count << 14) / unit) * 1000 / 1024;
    }
    info->duration = uint32_t(duration);
}

// Fills info from the first header, then takes the figures from that frame alone when estimate is
// 1, or from a walk through the rest of the stream otherwise. The walk moves the stream, so later
// steps must seek.
int32_t ProbeAdts(AACDecProbeWindow* w, AACDecStreamInfo* info, int32_t estimate, int32_t size)
{
    AACDecAdtsHeader header;
    int32_t skipped = 0;
    if (FindFirstAdts(w, &header, &skipped) != 0) {
        return -1;
    }
    info->headerKind = AACDEC_HEADER_ADTS;
    // The header stores the object type less one, so profile 1 becomes type 2.
    info->objectType = uint32_t(AdtsProfile(header) + 1);
    info->sampleRate = AACDecRateFromIndex(AdtsSamplingIndex(header));
    int32_t channels = AdtsChannelConfiguration(header);
    // Configurations 1 to 6 equal the channel count; 0 and 7 do not and are reported as two
    // channels.
    info->channels = channels == 0 || channels == 7 ? 2 : channels;
    // Counted from the end of an ID3v2 tag; AACDecProbeStream adds the tag's length afterwards.
    int32_t before = w->totalConsumed + skipped;
    info->headerOffset = before;

    int64_t frameLength = AdtsFrameLength(header);
    if (estimate == 1) {
        EstimateFromFirstFrame(info, frameLength, before, size);
        return 0;
    }
    uint8_t* scan = static_cast<uint8_t*>(MMemAlloc(nullptr, kScanBytes));
    if (scan == nullptr) {
        // Count inside the window only, and say so with the placeholder figures.
        SetFigures(info, 0, 1, 1);
        return 0;
    }
    int64_t frames = 0;
    int64_t bytes = 0;
    CountAdtsFrames(w, skipped, frameLength, scan, &frames, &bytes);
    MMemFree(nullptr, scan);
    // Happens when the first header gives a length below 7, and the mean frame length would divide
    // by zero.
    if (frames == 0) {
        SetFigures(info, 0, 0, 0);
        return 0;
    }
    FiguresFromCount(info, frames, bytes);
    return 0;
}

} // namespace

// Also returns -2 when the core or its buffers cannot be allocated or samplingIndex is negative,
// which the caller reports apart from a frame that fails to decode.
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
            // The core gets its own copy, so the caller keeps ownership of programConfig.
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

namespace {

// The probe's window over the stream; null with the code of the allocation that failed.
AACDecProbeWindow* OpenWindow(MStream* stream, int32_t* code)
{
    AACDecProbeWindow* w = static_cast<AACDecProbeWindow*>(MMemAlloc(nullptr, sizeof(AACDecProbeWindow)));
    if (w == nullptr) {
        *code = 5;
        return nullptr;
    }
    // Zeroed, the window is empty, has consumed nothing and is not at the end of the stream.
    MMemSet(w, 0, sizeof(AACDecProbeWindow));
    w->stream = stream;
    w->buffer = static_cast<uint8_t*>(MMemAlloc(nullptr, kWindowBytes));
    if (w->buffer == nullptr) {
        MMemFree(nullptr, w);
        *code = 6;
        return nullptr;
    }
    return w;
}

// Reads the stream's first ten bytes: an ID3v2 tag is stepped over (tagLength is its whole length),
// anything else stays in the window.
int32_t SkipId3(MStream* stream, AACDecProbeWindow* w, int32_t* tagLength)
{
    if (MStreamRead(stream, w->buffer, 10) < 10) {
        return 7;
    }
    if (MMemCmp(w->buffer, "ID3", 3) != 0) {
        // The bytes read are kept, and the next refill appends after them.
        w->available = 10;
        return 0;
    }
    // The tag size uses seven bits of each byte: 00 00 02 01 is 2 * 128 + 1 = 257, a tag of 267
    // bytes with its ten-byte header.
    int32_t tagSize = ((w->buffer[6] & 0x7F) << 21) | ((w->buffer[7] & 0x7F) << 14) | ((w->buffer[8] & 0x7F) << 7) |
                      (w->buffer[9] & 0x7F);
    *tagLength = tagSize + 10;
    return MStreamSeek(stream, 2, tagSize) != 0 ? 8 : 0;
}

// The ADIF header in the window; the program config it names is handed back in pce even on failure.
int32_t ProbeAdif(AACDecProbeWindow* w, AACDecStreamInfo* info, int32_t size, int32_t tagLength,
                  AACDecProgramConfig** pce)
{
    *pce = static_cast<AACDecProgramConfig*>(MMemAlloc(nullptr, sizeof(AACDecProgramConfig)));
    if (*pce == nullptr) {
        return 9;
    }
    uint32_t bitrate = 0;
    int32_t headerLength = AACDecParseAdif(w->buffer, w->available, *pce, &bitrate);
    if (headerLength < 0) {
        return 10;
    }
    info->headerKind = AACDEC_HEADER_ADIF;
    info->objectType = 2;
    info->sampleRate = AACDecRateFromIndex((*pce)->samplingFrequencyIndex);
    info->channels = (*pce)->channelTotal;
    info->headerOffset = headerLength;
    // Without a bitrate the duration cannot be derived, and the division below would be by zero.
    if (size == tagLength || bitrate == 0) {
        info->duration = 0;
        info->frameCount = 0;
    } else {
        // Works in 1/1024 second: 1000000 bytes at 128000 bit/s are 62.5 s or 64000 ticks, giving
        // 62500 ms and, at 44100 Hz, 2691 frames.
        double d = double(int64_t(size) - tagLength) * 8.0 / double(bitrate) * 1024.0;
        int64_t ticks = int64_t(d);
        info->duration = uint32_t(ticks * 1000 / 1024);
        info->frameCount = int32_t(double(ticks) / 1024.0 * (double(info->sampleRate) / 1024.0));
    }
    info->bitrate = int32_t(double(bitrate) / 1000.0 + 0.5);
    return 0;
}

// Decodes the first frame to see whether it carries SBR (and parametric stereo).
int32_t ProbeSbrInFirstFrame(AACDecProbeWindow* w, AACDecStreamInfo* info, const AACDecProgramConfig* pce,
                             int32_t sbrProbe)
{
    int32_t sbrSeen = 0;
    int32_t psSeen = 0;
    // headerOffset must already include the ID3v2 tag, as this seek counts from the stream's
    // start. It leads to the ADTS header, or to the data right after an ADIF header.
    MStreamSeek(w->stream, 0, info->headerOffset);
    // Reuses the window's buffer, so its earlier contents are gone and its counters no longer
    // describe it.
    int32_t got = MStreamRead(w->stream, w->buffer, kWindowBytes);
    int32_t probe = got > 0 ? AACDecProbeFrame(info->headerKind, AACDecIndexFromRate(info->sampleRate), sbrProbe, pce,
                                               w->buffer, got, &sbrSeen, &psSeen)
                            : -1;
    if (probe == -2) {
        return 13;
    }
    if (probe != 0) {
        return 14;
    }
    if (!sbrSeen) {
        info->sbrFlags = 0;
    } else if (info->sampleRate > 24000) {
        info->sbrFlags = AACDEC_SBR_CORE_RATE;
    } else {
        // SBR doubles the output rate, so a 22050 Hz core is reported as 44100 Hz.
        info->sampleRate *= 2;
        info->sbrFlags = AACDEC_SBR_IMPLICIT;
        // Probe mode 2 relies on parametric stereo having been found; mode 1 takes it as present
        // in a mono stream.
        if ((sbrProbe == 2 && psSeen) || (sbrProbe == 1 && info->channels == 1)) {
            info->sbrFlags |= AACDEC_PS;
            if (info->channels == 1) {
                info->channels = 2;
            }
        }
    }
    return 0;
}

// Without a decode the stream is taken to carry SBR wherever its rate allows, and PS when mono.
void AssumeSbr(AACDecStreamInfo* info)
{
    // A mono stream of type 2 at 22050 Hz comes out as 44100 Hz with two channels, marked implicit
    // SBR and PS.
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

int32_t ProbeHeader(AACDecProbeWindow* w, AACDecStreamInfo* info, int32_t estimate, int32_t size, int32_t tagLength,
                    AACDecProgramConfig** pce)
{
    // After SkipId3 the window holds ten bytes or none, so it must be filled before the format can
    // be told.
    AACDecProbeRefill(w);
    if (w->available >= 4 && MMemCmp(w->buffer, "ADIF", 4) == 0) {
        return ProbeAdif(w, info, size, tagLength, pce);
    }
    return ProbeAdts(w, info, estimate, size) != 0 ? 11 : 0;
}

} // namespace

// Returns 0 or a code for the step that failed. The stream is probed from its start and put back
// at its original position. On entry info->programConfig and info->configDescriptor must be null
// or owned allocations, as a failure after the window is open frees them.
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
    int32_t code = 0;
    AACDecProbeWindow* w = OpenWindow(stream, &code);
    if (w == nullptr) {
        return code;
    }

    int32_t tagLength = 0;
    // Mode 1 seeks from the end and mode 0 from the start, so the position told next is the
    // stream's size.
    MStreamSeek(stream, 1, 0);
    int32_t size = MStreamTell(stream);
    MStreamSeek(stream, 0, 0);
    AACDecProgramConfig* pce = nullptr;
    code = SkipId3(stream, w, &tagLength);
    if (code == 0) {
        code = ProbeHeader(w, info, estimate, size, tagLength, &pce);
    }
    if (code == 0) {
        // Makes the offset absolute, and must come before the SBR probe, which seeks to it.
        info->headerOffset += tagLength;
        if ((sbrProbe == 1 || sbrProbe == 2) && info->objectType == 2) {
            code = ProbeSbrInFirstFrame(w, info, pce, sbrProbe);
        } else {
            AssumeSbr(info);
        }
    }
    if (code == 0) {
        // Ownership of the config passes to info; it is null for an ADTS stream.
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
    // Reached on success and failure alike; the earlier returns happen before the stream has been
    // moved.
    MStreamSeek(stream, 0, origin);
    return code;
}
