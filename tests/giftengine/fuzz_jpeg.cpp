// JPEG textures of downloaded gift packages.
#include "native/src/giftengine/scene/Image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (auto image = scene2d::decodeJpeg(std::vector<unsigned char>(data, data + size))) {
        scene2d::premultiplyAlpha(*image);
    }
    return 0;
}
