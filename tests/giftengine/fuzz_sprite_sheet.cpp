// Property-list sprite sheets of downloaded gift packages (XML or binary).
#include "tests/giftengine/engine_package.h"

#include "native/src/giftengine/scene/Ref.h"

#include "native/src/giftengine/scene/SpriteFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = enginePackage().write("sheet.plist", data, size);
    auto& cache = scene2d::SpriteFrameCache::instance();
    cache.addSpriteFramesWithFile(path);
    cache.removeSpriteFramesFromFile(path);
    scene2d::AutoreleasePool::drain();
    return 0;
}
