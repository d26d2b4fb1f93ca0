// Message bodies a publisher sends: the stream's metadata, the AAC and AVC sequence headers
// built from the configured formats and the encoder's own parameter sets, and the audio and
// video bodies of coded frames. Plus the audio clock that stamps 1024-sample frames.
#pragma once

#include "native/src/engine/mengine.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The NAL units of an Annex-B stream, without their start codes (3- or 4-byte ones alike).
std::vector<std::span<const uint8_t>> SplitAnnexB(std::span<const uint8_t> stream);

// "@setDataFrame", "onMetaData" and the stream description object.
Bytes BuildMetaDataBody(const MVideoFormat& video, const MAudioFormat& audio);

// The FLV audio tag byte for AAC in the configured channel count.
uint8_t AacTagByte(const MAudioFormat& audio);
// AAC sequence header: tag byte, 00, the AudioSpecificConfig (AAC LC, the rate's index, the
// channel count). Empty when the rate has no AAC index.
Bytes BuildAacSequenceHeader(const MAudioFormat& audio);
Bytes BuildAacFrameBody(const MAudioFormat& audio, std::span<const uint8_t> frame);

// AVC sequence header from the SPS and PPS found in an Annex-B stream (the encoder's parameter
// sets or a key frame that carries them). Empty when either is missing.
Bytes BuildAvcSequenceHeader(std::span<const uint8_t> annexB);
// A coded picture as an AVC NAL-unit body: every unit of the access unit except the parameter
// sets (those travel in the sequence header), each behind its 4-byte length.
Bytes BuildAvcFrameBody(std::span<const uint8_t> annexB, bool keyFrame);

// Stamps of consecutive 1024-sample AAC frames at 44100 Hz: 0, 23, 46 ... with a 24 ms step
// whenever the carried fraction passes a whole millisecond, so the sum never drifts.
class AudioClock {
public:
    uint32_t Next(); // the stamp of the next frame, then advances
    uint32_t Current() const { return m_stamp; }
    bool Started() const { return m_started; }

private:
    uint32_t m_stamp = 0;
    uint32_t m_remainder = 0; // in units of 1e-8 ms
    bool m_started = false;
};
