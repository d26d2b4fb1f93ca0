// Sound effect files (audioN.mp3) of downloaded gift packages.
#include "native/src/giftengine/scene/SoundDecoder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET); // the readers' complaints about damaged frames
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (auto clip = scene2d::decodeMpegAudio(std::vector<unsigned char>(data, data + size))) {
        volatile int16_t last = clip->pcm.back();
        (void)last;
    }
    return 0;
}
