// Voice file conversions between 8 kHz WAV and AMR-NB files ("#!AMR\n" then frames, each a
// header byte and its data). They block and touch nothing but their two files: run them off the
// main queue. No Qt, so the benchmark and the fuzzer link them alone.
#pragma once

#include <cstddef>
#include <cstdint>

// What a WAV header's 32-bit sizes can count.
inline constexpr int kMaxWavFrames = (0xFFFFFFFFu - 40) / 320;

// Encodes the samples of a WAV file as 12.2 kbit/s frames (no DTX). The file's own "fmt " chunk
// decides how samples are read (PCM of 8 or 16 bits, one or two channels); `channels` and
// `bitsPerSample` are what the caller expects and must agree with it. Returns the number of
// frames written; 0, with no AMR file left behind, when a file cannot be opened or the WAV file
// is not one we can read.
int convertWavToAmr(const char* wavPath, const char* amrPath, int channels, int bitsPerSample);

// Decodes an AMR-NB file into a 16-bit mono 8 kHz WAV file with a 48-byte header. Returns the
// number of frames written; 0, with no WAV file written, when the file cannot be opened or does
// not begin with "#!AMR\n". At most `maxFrames` frames are written: a no-data frame is one byte
// of file but 320 bytes of WAV, so a file from outside is decoded with a bound.
int convertAmrToWav(const char* amrPath, const char* wavPath, int maxFrames = kMaxWavFrames);

namespace amrfile {

inline constexpr char kMagic[] = "#!AMR\n";
inline constexpr std::size_t kMagicSize = 6;
inline constexpr int kSamplesPerFrame = 160;
inline constexpr int kWavHeaderSize = 48;

// Total size of a frame (header byte included) for each of the 16 frame types: the eight speech
// modes, SID (8), the other systems' SIDs (9 to 11), the types for future use and no-data (15).
inline constexpr std::uint8_t kFrameSizes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};

// A header byte as a storage file writes it: F bit 0, frame type, quality bit, two zero bits.
constexpr bool isFrameHeader(std::uint8_t byte)
{
    return (byte & 0x83) == 0;
}
constexpr int frameType(std::uint8_t header)
{
    return (header >> 3) & 0x0F;
}

} // namespace amrfile
