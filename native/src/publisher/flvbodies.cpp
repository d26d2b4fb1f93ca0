/*
 * Serialises stream descriptions and coded frames into FLV message bodies. Small big-endian and
 * AMF0 writers append to a byte vector, and the builders combine them with fixed tag bytes. Both
 * AVC builders first split the Annex-B input into NAL units; parameter sets go into the sequence
 * header and the remaining units into frame bodies. An empty result means that no valid message
 * could be built, so callers must check for it.
 */
#include "native/src/publisher/flvbodies.h"

#include <bit>
#include <cstring>
#include <string_view>

namespace {

void PutU16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutU32(Bytes& out, uint32_t v)
{
    PutU16(out, v >> 16);
    PutU16(out, v & 0xFFFF);
}

// An AMF0 property name is a 16-bit length and the bytes, with no type marker; PutString puts the
// marker 0x02 in front for values.
void PutName(Bytes& out, std::string_view name)
{
    PutU16(out, static_cast<uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

void PutString(Bytes& out, std::string_view value)
{
    out.push_back(0x02);
    PutName(out, value);
}

void PutNumber(Bytes& out, double value)
{
    out.push_back(0x00);
    const auto bits = std::bit_cast<uint64_t>(value);
    PutU32(out, static_cast<uint32_t>(bits >> 32));
    PutU32(out, static_cast<uint32_t>(bits));
}

// The position in the table is the MPEG-4 sampling frequency index, so the order must stay: 44100
// gives 4.
int32_t RateIndex(int32_t rate)
{
    static constexpr int32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                         22050, 16000, 12000, 11025, 8000,  7350};
    for (int32_t i = 0; i < 13; ++i) {
        if (kRates[i] == rate) {
            return i;
        }
    }
    return -1;
}

} // namespace

// The spans point into the input, which must outlive them.
std::vector<std::span<const uint8_t>> SplitAnnexB(std::span<const uint8_t> s)
{
    std::vector<std::span<const uint8_t>> units;
    size_t i = 0;
    size_t start = SIZE_MAX;
    while (i + 3 <= s.size()) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            if (start != SIZE_MAX) {
                size_t end = i;
                // A NAL unit cannot end in a zero byte, so zeros here belong to the next start
                // code: in 00 00 00 01 67 42 00 00 00 01 the unit is 67 42.
                while (end > start && s[end - 1] == 0) { // a 4-byte start code's leading zero
                    --end;
                }
                units.push_back(s.subspan(start, end - start));
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != SIZE_MAX && start < s.size()) {
        units.push_back(s.subspan(start));
    }
    // Callers read the first byte of each unit unchecked, so empty ones must go.
    std::erase_if(units, [](const auto& u) { return u.empty(); });
    return units;
}

Bytes BuildMetaDataBody(const MVideoFormat& video, const MAudioFormat& audio)
{
    Bytes out;
    PutString(out, "@setDataFrame");
    PutString(out, "onMetaData");
    out.push_back(0x03);
    for (const char* key : {"author", "copyright", "description", "keywords", "rating"}) {
        PutName(out, key);
        PutString(out, "");
    }
    PutName(out, "presetname");
    PutString(out, "Custom");
    PutName(out, "width");
    PutNumber(out, video.width);
    PutName(out, "height");
    PutNumber(out, video.height);
    PutName(out, "framerate");
    PutNumber(out, video.frameRate);
    PutName(out, "videocodecid");
    PutString(out, "avc1");
    PutName(out, "videodatarate");
    PutNumber(out, video.bitRate);
    PutName(out, "avclevel");
    PutNumber(out, 10);
    PutName(out, "avcprofile");
    PutNumber(out, 66);
    PutName(out, "videokeyframe_frequency");
    PutNumber(out, 8);
    PutName(out, "audiocodecid");
    PutString(out, "mp4a");
    PutName(out, "audiodatarate");
    PutNumber(out, 44100);
    PutName(out, "audiosamplerate");
    PutNumber(out, audio.sampleRate);
    PutName(out, "audioinputvolume");
    PutNumber(out, 75);
    PutName(out, "audiochannels");
    PutNumber(out, audio.channels);
    // An empty name followed by marker 09 closes the AMF0 object opened by 0x03.
    out.insert(out.end(), {0x00, 0x00, 0x09});
    return out;
}

uint8_t AacTagByte(const MAudioFormat& audio)
{
    // AAC (10), the 44 kHz rate code FLV requires for AAC, 16-bit, mono or stereo.
    return audio.channels == 1 ? 0xAE : 0xAF;
}

Bytes BuildAacSequenceHeader(const MAudioFormat& audio)
{
    const int32_t index = RateIndex(audio.sampleRate);
    if (index < 0 || audio.channels < 1 || audio.channels > 7) {
        return {};
    }
    // Five bits of object type (2, AAC LC), four of rate index, four of channels: 44100 Hz stereo
    // gives 0x1210.
    const uint32_t config =
        (2u << 11) | (static_cast<uint32_t>(index) << 7) | (static_cast<uint32_t>(audio.channels) << 3);
    return {AacTagByte(audio), 0x00, static_cast<uint8_t>(config >> 8), static_cast<uint8_t>(config)};
}

Bytes BuildAacFrameBody(const MAudioFormat& audio, std::span<const uint8_t> frame)
{
    Bytes out{AacTagByte(audio), 0x01};
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

Bytes BuildAvcSequenceHeader(std::span<const uint8_t> annexB)
{
    std::span<const uint8_t> sps;
    std::span<const uint8_t> pps;
    for (const auto& unit : SplitAnnexB(annexB)) {
        // The low five bits hold the NAL type: 7 is an SPS, 8 a PPS. The first of each wins, and
        // an SPS needs four bytes because bytes 1 to 3 are copied below.
        const int type = unit[0] & 0x1F;
        if (type == 7 && sps.empty() && unit.size() >= 4) {
            sps = unit;
        } else if (type == 8 && pps.empty()) {
            pps = unit;
        }
    }
    // Both lengths are written as 16-bit fields.
    if (sps.empty() || pps.empty() || sps.size() > 0xFFFF || pps.size() > 0xFFFF) {
        return {};
    }
    // Key frame with AVC (0x17), packet type 0 for the header, then a zero 24-bit composition
    // time.
    Bytes out{0x17, 0x00, 0x00, 0x00, 0x00};
    // Configuration record: version, profile, compatibility and level from the SPS itself,
    // 4-byte NAL lengths, one SPS, one PPS.
    out.insert(out.end(), {0x01, sps[1], sps[2], sps[3], 0xFF, 0xE1});
    PutU16(out, static_cast<uint32_t>(sps.size()));
    out.insert(out.end(), sps.begin(), sps.end());
    out.push_back(0x01);
    PutU16(out, static_cast<uint32_t>(pps.size()));
    out.insert(out.end(), pps.begin(), pps.end());
    return out;
}

Bytes BuildAvcFrameBody(std::span<const uint8_t> annexB, bool keyFrame)
{
    Bytes out{static_cast<uint8_t>(keyFrame ? 0x17 : 0x27), 0x01, 0x00, 0x00, 0x00};
    for (const auto& unit : SplitAnnexB(annexB)) {
        const int type = unit[0] & 0x1F;
        if (type == 7 || type == 8) {
            continue;
        }
        // The 4-byte length must match the size announced in the configuration record.
        PutU32(out, static_cast<uint32_t>(unit.size()));
        out.insert(out.end(), unit.begin(), unit.end());
    }
    // Five bytes are the tag header alone, as when the input held only parameter sets.
    return out.size() > 5 ? out : Bytes{};
}

uint32_t AudioClock::Next()
{
    if (!m_started) {
        m_started = true;
        return 0;
    }
    // 1024 / 44100 s = 23.21995464 ms.
    m_stamp += 23;
    m_remainder += 21995464;
    // Carries a whole millisecond: the fifth step brings the remainder to 109977320, which leaves
    // 9977320 and moves the stamp from 92 to 116 instead of 115.
    if (m_remainder >= 100000000) {
        m_remainder -= 100000000;
        m_stamp += 1;
    }
    return m_stamp;
}
