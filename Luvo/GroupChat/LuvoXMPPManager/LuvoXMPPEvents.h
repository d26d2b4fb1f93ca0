// The group chat's events and how they reach their subscribers. Each service has its own kinds of
// news (`manager->messages().events().didFetchChatMsg`, ...); a subscriber names an owner, and once
// the owner is destroyed (or unsubscribed) its handler is skipped and forgotten:
//
//   manager->information().events().didFetchMemberDetailInfo.subscribe(this, [this](const auto& msg) { ... });
//   manager->events().didLogin.subscribe(this, &Screen::didLogin);
//
// An event goes out on a later turn of the main queue than its post, in the order the events were
// posted (across all kinds), to the subscribers of the moment of the post that are still subscribed
// then, in the order they subscribed. The manager owns the event list (LuvoXMPPEvents) every event
// belongs to. Main thread only.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPRequest.h"

#include "platform/dispatch.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

class LuvoXMPPEvents;
class LuvoXMPPManager;

// What every kind of event has, whatever it carries: its subscriptions by owner.
class LuvoXMPPEventBase {
public:
    LuvoXMPPEventBase(const LuvoXMPPEventBase&) = delete;
    LuvoXMPPEventBase& operator=(const LuvoXMPPEventBase&) = delete;

    // Ends the subscriptions of `owner` to this event.
    virtual void unsubscribe(const QObject* owner) = 0;

protected:
    // Joins `list`, which outlives this event.
    explicit LuvoXMPPEventBase(LuvoXMPPEvents& list);
    virtual ~LuvoXMPPEventBase();

private:
    LuvoXMPPEvents& list_;
};

template <typename... Args>
class LuvoXMPPEvent final : public LuvoXMPPEventBase {
public:
    using Handler = std::function<void(Args...)>;

    explicit LuvoXMPPEvent(LuvoXMPPEvents& list) : LuvoXMPPEventBase(list) {}

    void subscribe(QObject* owner, Handler handler)
    {
        subscribers_->push_back({++lastId_, owner, std::make_shared<Handler>(std::move(handler))});
    }

    // The owner's own method as the handler: `events.didLogin.subscribe(this, &Screen::didLogin)`.
    template <class Owner>
    void subscribe(std::type_identity_t<Owner>* owner, void (Owner::*method)(Args...))
    {
        subscribe(owner, [owner, method](Args... args) { (owner->*method)(args...); });
    }

    void unsubscribe(const QObject* owner) override
    {
        std::erase_if(*subscribers_, [&](const Subscriber& s) { return s.owner.isNull() || s.owner == owner; });
    }

    // Whether a live owner listens.
    bool isHeard() const
    {
        return std::any_of(subscribers_->begin(), subscribers_->end(),
                           [](const Subscriber& s) { return !s.owner.isNull(); });
    }

    // Hands the news, on a later turn, to those who listen now and still do then; none once the
    // event is gone.
    void post(Args... args)
    {
        std::vector<quint64> ids;
        for (const Subscriber& s : *subscribers_) {
            if (!s.owner.isNull())
                ids.push_back(s.id);
        }
        if (ids.empty())
            return;
        std::weak_ptr<std::vector<Subscriber>> weak = subscribers_;
        Dispatch::main([weak, ids = std::move(ids), values = std::make_tuple(std::decay_t<Args>(args)...)] {
            for (const quint64 id : ids) {
                const std::shared_ptr<std::vector<Subscriber>> subscribers = weak.lock();
                if (!subscribers)
                    return;
                auto it = std::find_if(subscribers->begin(), subscribers->end(),
                                       [id](const Subscriber& s) { return s.id == id; });
                if (it == subscribers->end() || it->owner.isNull())
                    continue;
                const std::shared_ptr<Handler> handler = it->handler; // a handler may unsubscribe itself
                std::apply(*handler, values);
            }
        });
    }

private:
    struct Subscriber {
        quint64 id;
        QPointer<QObject> owner;
        std::shared_ptr<Handler> handler;
    };
    std::shared_ptr<std::vector<Subscriber>> subscribers_ = std::make_shared<std::vector<Subscriber>>();
    quint64 lastId_ = 0;
};

// A failure of a request: the error record naming the group and applicant the request named.
using LuvoXMPPFailureEvent = LuvoXMPPEvent<const LuvoXMPPErrorMsgPtr&>;
// An event carrying one of the records of LuvoXMPPMsg.h.
template <class Msg>
using LuvoXMPPMsgEvent = LuvoXMPPEvent<const std::shared_ptr<Msg>&>;

// The events of all the services of one manager.
class LuvoXMPPEvents : public QObject {
    Q_OBJECT
public:
    // `manager` is the manager the events are of.
    explicit LuvoXMPPEvents(LuvoXMPPManager* manager) : manager_(manager) {}

    // Ends every subscription of `owner`, in every service's events.
    void unsubscribe(const QObject* owner);

    // The failure callback that posts `event` with the failure's error record naming the
    // request's group and applicant.
    static LuvoXMPPRequest::FailureHandler failWith(LuvoXMPPFailureEvent& event, int groupId = 0,
                                                    int applicationId = 0);

    LuvoXMPPManager* manager() const { return manager_; }

private:
    friend class LuvoXMPPEventBase;

    LuvoXMPPManager* manager_;
    std::vector<LuvoXMPPEventBase*> events_;
};
