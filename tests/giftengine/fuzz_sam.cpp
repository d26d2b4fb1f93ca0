// ".sam" animation files of downloaded gift packages.
#include "tests/giftengine/engine_package.h"

#include "native/src/giftengine/scene/Ref.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/SuperAnimCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = enginePackage().write("gift.sam", data, size);
    SuperAnim::LoadSuperAnimMainDef(path);
    SuperAnim::unloadDefinition(path);
    SuperAnim::unloadSprite("");
    scene2d::AutoreleasePool::drain();
    return 0;
}
