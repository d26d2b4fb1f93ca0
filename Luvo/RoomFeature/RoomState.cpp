#include "Luvo/RoomFeature/RoomState.h"

#include <algorithm>

void RoomState::markChanged(Area area)
{
    std::erase_if(watchers_, [](const Watcher& w) { return w.owner.isNull(); });
    // A watcher may add watchers; those hear from the next change on.
    const std::vector<Watcher> now = watchers_;
    for (const Watcher& watcher : now)
        if (watcher.area == area && !watcher.owner.isNull())
            watcher.call();
}

void RoomState::watch(QObject* owner, Area area, std::function<void()> watcher)
{
    watchers_.push_back({owner, area, std::move(watcher)});
}
