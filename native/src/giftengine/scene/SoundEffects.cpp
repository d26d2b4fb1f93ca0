#include "native/src/giftengine/scene/SoundEffects.h"

#include <memory>

namespace scene2d {

namespace {
std::unique_ptr<SoundEffects>& sharedInstance()
{
    static std::unique_ptr<SoundEffects> instance;
    return instance;
}
std::vector<std::string>& events()
{
    static std::vector<std::string> record;
    return record;
}
} // namespace

SoundEffects& SoundEffects::shared()
{
    auto& instance = sharedInstance();
    if (!instance)
        instance = std::make_unique<SoundEffects>();
    return *instance;
}

void SoundEffects::end()
{
    if (!sharedInstance())
        return;
    sharedInstance().reset();
    events().push_back("end");
}

void SoundEffects::preloadEffect(const std::string& path)
{
    events().push_back("preload " + path);
}

unsigned SoundEffects::playEffect(const std::string& path, bool loop)
{
    events().push_back((loop ? "play-loop " : "play ") + path);
    return ++nextId_;
}

void SoundEffects::stopAllEffects()
{
    events().push_back("stop-all");
}

void SoundEffects::unloadEffect(const std::string& path)
{
    events().push_back("unload " + path);
}

const std::vector<std::string>& SoundEffects::record()
{
    return events();
}
void SoundEffects::clearRecord()
{
    events().clear();
}

} // namespace scene2d
