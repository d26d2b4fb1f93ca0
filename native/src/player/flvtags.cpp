#include "native/src/player/flvtags.h"

#include <cstring>

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

uint32_t ReadBig(const uint8_t* p, int32_t bytes)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < bytes; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// Appends one unit with its start code; false when it does not fit (nothing written then).
bool AppendUnit(const uint8_t* unit, uint32_t size, uint8_t* out, uint32_t capacity, uint32_t* used)
{
    const uint64_t need = static_cast<uint64_t>(*used) + sizeof kStartCode + size;
    if (need > 0x7fffffff) {
        return false;
    }
    if (out) {
        if (need > capacity) {
            return false;
        }
        std::memcpy(out + *used, kStartCode, sizeof kStartCode);
        std::memcpy(out + *used + sizeof kStartCode, unit, size);
    }
    *used = static_cast<uint32_t>(need);
    return true;
}

constexpr int32_t kAacRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};

} // namespace

size_t FlvFileHeaderSize(const uint8_t* data, size_t length)
{
    if (length < 9 || data[0] != 'F' || data[1] != 'L' || data[2] != 'V') {
        return 0;
    }
    const uint32_t header = ReadBig(data + 5, 4);
    // The header is followed by the first previous-tag size (0).
    if (header < 9 || header > length || length - header < 4) {
        return 0;
    }
    return header + 4;
}

size_t FlvReadTag(const uint8_t* data, size_t length, FlvTag* tag)
{
    if (length < 11) {
        return 0;
    }
    const uint32_t size = ReadBig(data + 1, 3);
    if (length - 11 < static_cast<size_t>(size) + 4) {
        return 0;
    }
    tag->type = data[0] & 0x1f;
    tag->timestamp = ReadBig(data + 4, 3) | (static_cast<uint32_t>(data[7]) << 24);
    tag->body = data + 11;
    tag->size = size;
    return 11 + static_cast<size_t>(size) + 4;
}

FlvAacPayload FlvReadAacBody(const uint8_t* body, uint32_t size)
{
    FlvAacPayload payload{kFlvAacNone, nullptr, 0};
    if (size < 3 || (body[0] >> 4) != 10 || body[1] > 1) {
        return payload;
    }
    payload.kind = body[1] == 0 ? kFlvAacConfig : kFlvAacFrame;
    payload.data = body + 2;
    payload.size = size - 2;
    return payload;
}

bool AacReadConfigFields(const uint8_t* data, uint32_t size, AacConfigFields* fields)
{
    if (size < 2) {
        return false;
    }
    const uint32_t bits = ReadBig(data, 2);
    fields->objectType = static_cast<int32_t>(bits >> 11);
    const uint32_t index = (bits >> 7) & 0x0f;
    if (fields->objectType == 31 || index == 15) {
        // Escaped object types and explicit rates are longer than the two bytes read here.
        if (size < 5) {
            return false;
        }
    }
    fields->sampleRate = index < 13 ? kAacRates[index] : 0;
    fields->channels = static_cast<int32_t>((bits >> 3) & 0x0f);
    if (index == 15) {
        const uint64_t wide = (static_cast<uint64_t>(ReadBig(data, 4)) << 8) | data[4];
        fields->sampleRate = static_cast<int32_t>((wide >> 7) & 0xffffff);
        fields->channels = static_cast<int32_t>((wide >> 3) & 0x0f);
    }
    return true;
}

FlvAvcPayload FlvReadAvcBody(const uint8_t* body, uint32_t size)
{
    FlvAvcPayload payload{kFlvAvcNone, false, 0, nullptr, 0};
    // Codec 7 (AVC) with frame type 1 (key), 2 (inter) or 3 (disposable inter); 0 is kept as
    // older senders wrote it.
    if (size < 6 || (body[0] & 0x0f) != 7 || (body[0] >> 4) > 3) {
        return payload;
    }
    if (body[1] > 1) {
        return payload; // end of sequence and anything newer carry no picture
    }
    payload.kind = body[1] == 0 ? kFlvAvcConfig : kFlvAvcNalus;
    payload.keyFrame = (body[0] >> 4) == 1;
    uint32_t composition = ReadBig(body + 2, 3);
    if (composition & 0x800000) {
        composition |= 0xff000000u; // signed 24-bit
    }
    payload.compositionTime = static_cast<int32_t>(composition);
    payload.data = body + 5;
    payload.size = size - 5;
    return payload;
}

int32_t AvcConfigLengthSize(const uint8_t* record, uint32_t size)
{
    if (size < 7 || record[0] != 1) {
        return 0;
    }
    const int32_t lengthSize = (record[4] & 0x03) + 1;
    return lengthSize == 3 ? 0 : lengthSize;
}

int32_t AvcConfigToAnnexB(const uint8_t* record, uint32_t size, uint8_t* out, uint32_t capacity)
{
    if (AvcConfigLengthSize(record, size) == 0) {
        return -1;
    }
    uint32_t at = 5;
    uint32_t used = 0;
    // SPS list (count in the low five bits), then PPS list (a full byte of count).
    for (int32_t list = 0; list < 2; ++list) {
        if (at >= size) {
            return -1;
        }
        const uint32_t count = list == 0 ? (record[at] & 0x1f) : record[at];
        ++at;
        for (uint32_t i = 0; i < count; ++i) {
            if (size - at < 2) {
                return -1;
            }
            const uint32_t unit = ReadBig(record + at, 2);
            at += 2;
            if (size - at < unit) {
                return -1;
            }
            if (unit > 0 && !AppendUnit(record + at, unit, out, capacity, &used)) {
                return -1;
            }
            at += unit;
        }
    }
    return static_cast<int32_t>(used);
}

int32_t AvcNalusToAnnexB(const uint8_t* data, uint32_t size, int32_t lengthSize, uint8_t* out, uint32_t capacity)
{
    if (lengthSize != 1 && lengthSize != 2 && lengthSize != 4) {
        return -1;
    }
    const uint32_t field = static_cast<uint32_t>(lengthSize);
    uint32_t at = 0;
    uint32_t used = 0;
    while (at < size) {
        if (size - at < field) {
            return -1;
        }
        const uint32_t unit = ReadBig(data + at, lengthSize);
        at += field;
        if (size - at < unit) {
            return -1;
        }
        if (unit > 0 && !AppendUnit(data + at, unit, out, capacity, &used)) {
            return -1;
        }
        at += unit;
    }
    return static_cast<int32_t>(used);
}
