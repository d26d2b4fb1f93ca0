// What a voice message brings from outside: an AMR file fetched from the upload storage, and the
// WAV file the recorder's stand-in or a picked file gives. The input is written to a file and read
// both as an AMR file and as a WAV file of each sample format we encode; whatever a conversion
// writes must convert back with the same number of frames.
#include "Luvo/RoomBottomBar/libamr/AmrFileCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A voice message lasts at most a minute (50 frames a second); the bound also keeps a run short.
constexpr int kFuzzMaxFrames = 3000;

struct ScratchFiles {
    std::string input, wav, amr, back;
    ScratchFiles()
    {
        const char* dir = std::getenv("TMPDIR");
        const std::string base = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_voice_" + std::to_string(::getpid());
        input = base + ".in";
        wav = base + ".wav";
        amr = base + ".amr";
        back = base + ".back";
    }
    ~ScratchFiles()
    {
        for (const std::string* path : {&input, &wav, &amr, &back})
            std::remove(path->c_str());
    }
};

bool writeInput(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFiles files;
    if (!writeInput(files.input, data, size))
        std::abort();

    // As a fetched AMR file: the WAV written is 16-bit mono, which the encoder reads back whole.
    const int decoded = convertAmrToWav(files.input.c_str(), files.wav.c_str(), kFuzzMaxFrames);
    if (decoded > kFuzzMaxFrames)
        std::abort();
    if (decoded > 0 && convertWavToAmr(files.wav.c_str(), files.back.c_str(), 1, 16) != decoded)
        std::abort();

    // As a WAV file in each format the encoder takes: its AMR file decodes to as many frames.
    static constexpr int kFormats[][2] = {{1, 16}, {2, 16}, {1, 8}, {2, 8}};
    for (const auto& format : kFormats) {
        const int encoded = convertWavToAmr(files.input.c_str(), files.amr.c_str(), format[0], format[1]);
        if (encoded > 0 &&
            convertAmrToWav(files.amr.c_str(), files.back.c_str(), kFuzzMaxFrames) != std::min(encoded, kFuzzMaxFrames))
            std::abort();
    }
    return 0;
}
