// Frame-sequence animation files (XML naming sprite sheets and listing animations) of
// downloaded gift packages.
#include "tests/giftengine/engine_package.h"

#include "native/src/giftengine/scene/Ref.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/AnimatePacker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = enginePackage().write("anim.xml", data, size);
    AnimatePacker packer;
    packer.loadAnimationFile(path);
    for (const auto& [name, animate] : packer.animateByName()) {
        packer.animateNamed(name);
    }
    packer.releaseAnimationFile(path);
    scene2d::AutoreleasePool::drain();
    return 0;
}
