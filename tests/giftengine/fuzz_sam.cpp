// ".sam" animation files of downloaded gift packages.
#include "engine_package.h"

#include "scene/Ref.h"

#include "SuperAnimCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = enginePackage().write("gift.sam", data, size);
    SuperAnim::LoadSuperAnimMainDef(path);
    SuperAnim::unloadDefinition(path);
    SuperAnim::unloadSprite("");
    scene2d::AutoreleasePool::drain();
    return 0;
}
