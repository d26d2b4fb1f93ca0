// Reference encoders and decoders the AAC decoder is judged against: libavformat for demuxing,
// libavcodec's native AAC encoder and its "aac_fixed"/"aac" decoders, vo-aacenc and faad2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aactest {

using Bytes = std::vector<uint8_t>;
using Pcm = std::vector<int16_t>; // interleaved

struct Demuxed {
    std::vector<Bytes> packets; // ADTS: whole frames with their headers; else raw data blocks
    Bytes extradata;            // AudioSpecificConfig of a container track, else empty
    int sampleRate = 0;
    int channels = 0;
};

// Reads the first audio track of a file with libavformat, as ffprobe sees it.
bool Demux(const std::string& path, Demuxed* out);

// Decodes packet by packet; one entry per packet (empty when the packet gave no frame).
std::vector<Pcm> DecodeWithLibav(const char* decoder, const std::vector<Bytes>& packets, const Bytes& extradata,
                                 int* channels);
// faad2, set up from extradata or else from the first packet. Implicit SBR stays at the core
// rate unless upsampleSbr (as a player runs it); *rate receives the output rate.
std::vector<Pcm> DecodeWithFaad(const std::vector<Bytes>& packets, const Bytes& extradata, int* channels,
                                bool upsampleSbr = false, int* rate = nullptr);

struct EncodeOptions {
    int sampleRate = 44100;
    int channels = 2;
    int bitrate = 128000;
    bool pns = false;
    bool intensity = false;
    bool midSide = true;
    bool tns = true;
};

// Raw data blocks from libavcodec's AAC encoder; *asc receives the AudioSpecificConfig.
std::vector<Bytes> EncodeWithLibav(const Pcm& pcm, const EncodeOptions& options, Bytes* asc);
// Raw data blocks from vo-aacenc.
std::vector<Bytes> EncodeWithVoAacenc(const Pcm& pcm, int sampleRate, int channels, int bitrate);

int SamplingIndex(int rate);
// An ADTS frame (MPEG-4, LC, no CRC) around one raw data block.
Bytes AddAdtsHeader(const Bytes& raw, int sampleRate, int channels);
// The parts one after another: packets into one stream, or per-packet PCM into one signal.
// Made for Bytes and Pcm.
template <typename T>
std::vector<T> Concat(const std::vector<std::vector<T>>& parts);

// Test signal: tones, a little noise and periodic clicks (for short windows and TNS).
Pcm MakeSignal(int sampleRate, int channels, double seconds, uint32_t seed = 1);

struct Agreement {
    int maxDiff = 0;
    double snrDb = 0; // signal over difference, infinity when equal
    size_t compared = 0;
};
Agreement Compare(const Pcm& ours, const Pcm& reference);

Bytes ReadFile(const std::string& path);
std::string FixturePath(const std::string& name); // under $LUVO_FIXTURES_DIR/media

} // namespace aactest
