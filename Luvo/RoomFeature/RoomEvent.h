// One kind of news in a room: a feature posts it, and whoever subscribed hears it (another feature,
// or the room for what is the room's own: its screens, dialogs and bars). Every subscription names
// an owner; once the owner is destroyed its handler is skipped and forgotten, so a subscription
// ends with its feature, as frame registrations do.
//
//   events.gifts.giftLine.subscribe(chat, [this](const QVariantMap& frame, const QString& icon) { ... });
//   context()->events().gifts.giftLine.post(frame, icon);
//
// Handlers run at once, in the order they subscribed. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <vector>

template <typename... Args>
class RoomEvent {
public:
    using Handler = std::function<void(Args...)>;

    void subscribe(QObject* owner, Handler handler) { subscribers_.push_back({owner, std::move(handler)}); }

    // Hands the news to the live subscribers; a subscription made while it runs hears the next post.
    void post(Args... args)
    {
        if (depth_ == 0)
            std::erase_if(subscribers_, [](const Subscriber& s) { return s.owner.isNull(); });
        ++depth_;
        const std::size_t count = subscribers_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (subscribers_[i].owner.isNull())
                continue;
            const Handler handler = subscribers_[i].handler; // a handler may subscribe another
            handler(args...);
        }
        --depth_;
    }

    // Whether a live owner listens.
    bool isHeard() const
    {
        return std::any_of(subscribers_.begin(), subscribers_.end(),
                           [](const Subscriber& s) { return !s.owner.isNull(); });
    }

private:
    struct Subscriber {
        QPointer<QObject> owner;
        Handler handler;
    };
    std::vector<Subscriber> subscribers_;
    int depth_ = 0;
};
