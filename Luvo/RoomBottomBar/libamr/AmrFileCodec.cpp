#include "Luvo/RoomBottomBar/libamr/AmrFileCodec.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace amrfile;

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool readExact(std::FILE* file, void* buffer, std::size_t size)
{
    return std::fread(buffer, 1, size, file) == size;
}

bool writeExact(std::FILE* file, const void* buffer, std::size_t size)
{
    return std::fwrite(buffer, 1, size, file) == size;
}

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void put16(std::uint8_t* p, std::uint16_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* p, std::uint32_t value)
{
    put16(p, static_cast<std::uint16_t>(value));
    put16(p + 2, static_cast<std::uint16_t>(value >> 16));
}

// The bytes from the current position to the end of the file.
long bytesLeft(std::FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < here)
        return -1;
    return end - here;
}

struct WavData {
    int channels = 0;
    int bits = 0;
    std::uint64_t bytes = 0; // of samples, as far as the file holds them
};

// Reads the chunks up to the samples, each skipped by its own size (odd sizes padded), and
// leaves `file` at the first sample. False unless the file is PCM of 8 or 16 bits, mono or
// stereo, with its "fmt " chunk before "data".
bool findWavData(std::FILE* file, WavData& data)
{
    std::uint8_t riff[12];
    if (!readExact(file, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    for (;;) {
        std::uint8_t header[8];
        if (!readExact(file, header, sizeof header))
            return false;
        const std::uint64_t size = le32(header + 4);
        const long left = bytesLeft(file);
        if (left < 0)
            return false;
        if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat)
                return false;
            // A recorder that was cut off leaves a size past the end: the samples are what is there.
            data.bytes = std::min<std::uint64_t>(size, static_cast<std::uint64_t>(left));
            return true;
        }
        const std::uint64_t padded = size + (size & 1);
        if (padded > static_cast<std::uint64_t>(left))
            return false;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            // 16 bytes of PCM, 18 and 20 with an extension size (and its bytes), 40 extensible.
            std::uint8_t format[64];
            if (size < 16 || size > sizeof format || !readExact(file, format, padded))
                return false;
            std::uint16_t tag = le16(format);
            if (tag == 0xFFFE) {
                if (size < 40)
                    return false;
                tag = le16(format + 24); // the sub-format's first two bytes
            }
            data.channels = le16(format + 2);
            data.bits = le16(format + 14);
            if (tag != 1 || (data.channels != 1 && data.channels != 2) || (data.bits != 8 && data.bits != 16))
                return false;
            haveFormat = true;
        } else if (std::fseek(file, static_cast<long>(padded), SEEK_CUR) != 0) {
            return false;
        }
    }
}

// One frame of samples from the file's bytes, mixed down to mono 16-bit.
void toMono16(const std::uint8_t* in, const WavData& format, short* out)
{
    for (int i = 0; i < kSamplesPerFrame; ++i) {
        int value;
        if (format.bits == 16) {
            const std::uint8_t* p = in + i * format.channels * 2;
            value = static_cast<std::int16_t>(le16(p));
            if (format.channels == 2)
                value = (value + static_cast<std::int16_t>(le16(p + 2))) / 2;
        } else {
            // 8-bit samples are unsigned around 128.
            const std::uint8_t* p = in + i * format.channels;
            value = (p[0] - 128) * 256;
            if (format.channels == 2)
                value = (value + (p[1] - 128) * 256) / 2;
        }
        out[i] = static_cast<short>(value);
    }
}

void wavHeader(std::uint8_t* header, std::uint32_t dataBytes)
{
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, 40 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 20);
    put16(header + 20, 1);     // PCM
    put16(header + 22, 1);     // mono
    put32(header + 24, 8000);  // samples per second
    put32(header + 28, 16000); // bytes per second
    put16(header + 32, 2);     // bytes per sample
    put16(header + 34, 16);    // bits per sample
    put32(header + 36, 0);
    std::memcpy(header + 40, "data", 4);
    put32(header + 44, dataBytes);
}

} // namespace

int convertWavToAmr(const char* wavPath, const char* amrPath, int channels, int bitsPerSample)
{
    FilePtr wav(std::fopen(wavPath, "rb"));
    if (!wav)
        return 0;
    WavData format;
    if (!findWavData(wav.get(), format) || format.channels != channels || format.bits != bitsPerSample)
        return 0;
    FilePtr amr(std::fopen(amrPath, "wb"));
    if (!amr)
        return 0;

    void* encoder = Encoder_Interface_init(0);
    const std::size_t frameBytes = static_cast<std::size_t>(kSamplesPerFrame) * format.channels * format.bits / 8;
    std::uint8_t in[kSamplesPerFrame * 4];
    short samples[kSamplesPerFrame];
    unsigned char out[64];
    bool ok = writeExact(amr.get(), kMagic, kMagicSize);
    int frames = 0;
    for (std::uint64_t left = format.bytes; ok && left >= frameBytes; left -= frameBytes) {
        if (!readExact(wav.get(), in, frameBytes))
            break;
        toMono16(in, format, samples);
        const int size = Encoder_Interface_Encode(encoder, MR122, samples, out, 0);
        ok = size > 0 && writeExact(amr.get(), out, static_cast<std::size_t>(size));
        frames += ok ? 1 : 0;
    }
    Encoder_Interface_exit(encoder);
    ok = std::fclose(amr.release()) == 0 && ok;
    if (!ok) {
        std::remove(amrPath);
        return 0;
    }
    return frames;
}

int convertAmrToWav(const char* amrPath, const char* wavPath, int maxFrames)
{
    FilePtr amr(std::fopen(amrPath, "rb"));
    if (!amr)
        return 0;
    char magic[kMagicSize];
    if (!readExact(amr.get(), magic, kMagicSize) || std::memcmp(magic, kMagic, kMagicSize) != 0)
        return 0;
    FilePtr wav(std::fopen(wavPath, "wb"));
    if (!wav)
        return 0;

    std::uint8_t header[kWavHeaderSize];
    wavHeader(header, 0);
    bool ok = writeExact(wav.get(), header, sizeof header);
    const std::uint32_t limit = std::uint32_t(std::clamp(maxFrames, 0, kMaxWavFrames));
    void* decoder = Decoder_Interface_init();
    std::uint32_t frames = 0;
    unsigned char frame[32];
    short samples[kSamplesPerFrame];
    std::uint8_t out[kSamplesPerFrame * 2];
    while (ok && frames < limit) {
        const int byte = std::fgetc(amr.get());
        if (byte == EOF)
            break;
        // Bytes that cannot begin a frame are skipped until one can.
        if (!isFrameHeader(static_cast<std::uint8_t>(byte)))
            continue;
        frame[0] = static_cast<unsigned char>(byte);
        const std::size_t size = kFrameSizes[frameType(frame[0])];
        if (!readExact(amr.get(), frame + 1, size - 1))
            break; // a frame cut short at the end is dropped
        Decoder_Interface_Decode(decoder, frame, samples, 0);
        for (int i = 0; i < kSamplesPerFrame; ++i)
            put16(out + 2 * i, static_cast<std::uint16_t>(samples[i]));
        ok = writeExact(wav.get(), out, sizeof out);
        frames += ok ? 1 : 0;
    }
    Decoder_Interface_exit(decoder);

    wavHeader(header, frames * kSamplesPerFrame * 2);
    ok = ok && std::fseek(wav.get(), 0, SEEK_SET) == 0 && writeExact(wav.get(), header, sizeof header);
    ok = std::fclose(wav.release()) == 0 && ok;
    if (!ok) {
        std::remove(wavPath);
        return 0;
    }
    return static_cast<int>(frames);
}
