// Process-wide notifications by name. Observers are QObjects held weakly: an observer that is
// destroyed is simply no longer called (no need to remove it first, though removing is fine).
//
//   NotificationCenter::defaultCenter().addObserver(this, kApplicationBecomeActive,
//       [this](const Notification&) { reconnect(); });
//   NotificationCenter::defaultCenter().post(kMyInfoChangedNotification, {{"userId", 42}});
//
// Delivery: an observer added with DeliverOn::Main (the default) is called on the main thread: at
// once when the post comes from the main thread, otherwise on a later turn of the main loop. An
// observer added with DeliverOn::PostingThread is called at once on whatever thread posts.
#pragma once

#include "platform/notification_names.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct Notification {
    QString name;
    QPointer<QObject> object; // the sender, when the poster gave one
    QVariantMap userInfo;
};

enum class DeliverOn { Main, PostingThread };

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Any thread. The same observer may observe many names, and one name more than once.
    void addObserver(QObject* observer, const QString& name, Handler handler, DeliverOn on = DeliverOn::Main);
    // Removes every observation of `observer`, or only those of `name`. Deliveries still queued
    // for the removed observations are dropped. Any thread.
    void removeObserver(QObject* observer);
    void removeObserver(QObject* observer, const QString& name);

    // Any thread. Observers are called in the order they were added.
    void post(const QString& name, const QVariantMap& userInfo = {}, QObject* object = nullptr);

    // Live observations of `name` (tests).
    int observerCount(const QString& name) const;

private:
    struct Entry;
    void prune(); // mutex held: drops entries of destroyed observers

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};
