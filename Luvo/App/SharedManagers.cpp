#include "Luvo/App/SharedManagers.h"

namespace {

// One instance per class, made on first use, main thread.
template <class T>
std::unique_ptr<T>& slot()
{
    static std::unique_ptr<T> instance;
    return instance;
}

template <class T>
T* instance()
{
    auto& s = slot<T>();
    if (!s)
        s = std::make_unique<T>();
    return s.get();
}

} // namespace

LuvoBannerScrollViewManager* LuvoBannerScrollViewManager::sharedInstance()
{
    return instance<LuvoBannerScrollViewManager>();
}
void LuvoBannerScrollViewManager::releaseInstance()
{
    slot<LuvoBannerScrollViewManager>().reset();
}
bool LuvoBannerScrollViewManager::hasInstance()
{
    return slot<LuvoBannerScrollViewManager>() != nullptr;
}
