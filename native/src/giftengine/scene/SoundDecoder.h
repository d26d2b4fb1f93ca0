// MP3 sound effects read from a gift package: the file's bytes decoded through libavformat and
// libavcodec into interleaved signed 16-bit PCM at the file's own rate.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace scene2d {

struct SoundClip {
    int sampleRate = 0;       // Hz, one of the MPEG audio rates (8000 to 48000)
    int channels = 0;         // 1 or 2
    std::vector<int16_t> pcm; // interleaved
};

// Longest effect kept; the rest of a longer file is left out.
inline constexpr int kMaxEffectSeconds = 60;

// Decodes an MPEG audio file (layer III, or I and II) held in memory. None when it is not one,
// holds no sound, or is damaged before its first frame; a file damaged later keeps what was
// decoded up to the damage.
std::optional<SoundClip> decodeMpegAudio(const std::vector<unsigned char>& bytes);

} // namespace scene2d
