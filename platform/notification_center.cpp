/*
 * Keeps a mutex-guarded list of observers and passes each posted notification to the handlers
 * registered under its name. Posting copies the matching entries under the lock and calls them
 * after releasing it. Entries are shared, so one removed meanwhile stays valid, and its active
 * flag tells a pending delivery to skip it.
 */
#include "platform/notification_center.h"

#include "platform/dispatch.h"

#include <algorithm>
#include <atomic>

struct NotificationCenter::Entry {
    QPointer<QObject> observer;
    const QObject* identity = nullptr; // compared on removal, never dereferenced
    QString name;
    Handler handler;
    DeliverOn on = DeliverOn::Main;
    std::atomic<bool> active{true};
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::prune()
{
    // The caller must hold the mutex. A destroyed observer turns its QPointer null, which marks
    // the entry as dead.
    std::erase_if(entries_, [](const auto& entry) { return !entry->observer; });
}

void NotificationCenter::addObserver(QObject* observer, const QString& name, Handler handler, DeliverOn on)
{
    if (!observer || !handler)
        return;
    auto entry = std::make_shared<Entry>();
    entry->observer = observer;
    entry->identity = observer;
    entry->name = name;
    entry->handler = std::move(handler);
    entry->on = on;
    std::lock_guard lock(mutex_);
    prune();
    // Duplicates are kept: adding the same observer and name twice runs the handler twice per
    // post.
    entries_.push_back(std::move(entry));
}

void NotificationCenter::removeObserver(QObject* observer)
{
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [observer](const auto& entry) {
        // The stored address still matches once the QPointer has been cleared.
        if (entry->identity != observer)
            return false;
        // Erasing drops only the list's reference; the flag reaches copies that a post already
        // holds.
        entry->active = false;
        return true;
    });
}

void NotificationCenter::removeObserver(QObject* observer, const QString& name)
{
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [observer, &name](const auto& entry) {
        if (entry->identity != observer || entry->name != name)
            return false;
        entry->active = false;
        return true;
    });
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo, QObject* object)
{
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        prune();
        for (const auto& entry : entries_) {
            if (entry->name == name)
                targets.push_back(entry);
        }
    }
    if (targets.empty())
        return;
    const Notification notification{name, object, userInfo};
    const bool onMain = Dispatch::isMainThread();
    // Handlers run outside the lock: they may add or remove observers, or post again.
    for (const auto& entry : targets) {
        if (entry->on == DeliverOn::Main && !onMain) {
            // Captured by value because the block may run after post returns. The checks wait
            // until then, since the observer may be removed or destroyed in between. Posted from
            // the main thread, the same entry runs inline below.
            Dispatch::main([entry, notification] {
                if (entry->active && entry->observer)
                    entry->handler(notification);
            });
        } else if (entry->active && entry->observer) {
            entry->handler(notification);
        }
    }
}

int NotificationCenter::observerCount(const QString& name) const
{
    std::lock_guard lock(mutex_);
    // Dead observers can linger until the next add or post prunes them, so they are skipped here.
    return int(std::count_if(entries_.begin(), entries_.end(),
                             [&name](const auto& entry) { return entry->observer && entry->name == name; }));
}
