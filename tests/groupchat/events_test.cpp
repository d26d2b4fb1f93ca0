// The group chat's typed events: when they arrive, in which order, and to whom.
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPEvents.h"

#include "tests/support/luvo_test.h"

#include <QStringList>

#include <memory>

namespace {

// Two events of different payload types share one list, as the tests need to compare order across
// events. `list` is declared first because both events are constructed from it, and members are
// destroyed in reverse, so the events go before it.
struct Events {
    LuvoXMPPEvents list{nullptr};
    LuvoXMPPEvent<const QString&> text{list};
    LuvoXMPPEvent<int> number{list};
};

// A subscriber that writes what it hears as "<name> <value>".
struct Listener : QObject {
    // The log is kept by reference, so it has to exist whenever a handler runs.
    Listener(const QString& name, QStringList& log) : name(name), log(log) {}
    void listenTo(Events& events)
    {
        // `this` is both the subscriber and the captured pointer, so deleting the listener also
        // ends the subscription that would use it.
        events.text.subscribe(this, [this](const QString& t) { log << name + " " + t; });
        events.number.subscribe(this, [this](int n) { log << name + " " + QString::number(n); });
    }
    QString name;
    QStringList& log;
};

} // namespace

TEST(GroupChatEventsTest, ArriveOnALaterTurnInPostingOrderToSubscribersInTheirOrder)
{
    Events events;
    QStringList log;
    Listener first("first", log), second("second", log);
    first.listenTo(events);
    second.listenTo(events);
    events.text.post("a");
    events.number.post(1);
    events.text.post("b");
    // Checked before the queue is drained: a handler called directly by `post` would already have
    // written here.
    EXPECT_TRUE(log.isEmpty()) << "nothing is heard while the post runs";
    drainMainQueue();
    EXPECT_EQ(log, QStringList({"first a", "second a", "first 1", "second 1", "first b", "second b"}));
}

// Who hears a post: those subscribed when it was posted that are still subscribed (and alive) when
// it is delivered.
TEST(GroupChatEventsTest, OnlySubscribersOfThePostStillListeningHearIt)
{
    struct Case {
        const char* name;
        // The owner is passed as a reference to its pointer so that a case can destroy it while
        // the post is still waiting.
        std::function<void(Events&, std::unique_ptr<Listener>&, QStringList&)> betweenPostAndDelivery;
        QStringList heard;
    };
    const QList<Case> cases = {
        {"nothing changes", [](Events&, std::unique_ptr<Listener>&, QStringList&) {}, {"other x", "owner x"}},
        {"the owner goes", [](Events&, std::unique_ptr<Listener>& owner, QStringList&) { owner.reset(); }, {"other x"}},
        {"the owner unsubscribes",
         [](Events& e, std::unique_ptr<Listener>& owner, QStringList&) { e.list.unsubscribe(owner.get()); },
         {"other x"}},
        {"one event only is left",
         [](Events& e, std::unique_ptr<Listener>& owner, QStringList&) { e.number.unsubscribe(owner.get()); },
         {"other x", "owner x"}},
        {"a late subscriber",
         [](Events& e, std::unique_ptr<Listener>&, QStringList& log) {
             // Parented to the list, the listener survives the drain and is freed with `events`.
             // It stays silent because it subscribed after the post, not because it is gone.
             auto* late = new Listener("late", log);
             late->setParent(&e.list);
             late->listenTo(e);
         },
         {"other x", "owner x"}},
    };
    for (const Case& c : cases) {
        Events events;
        QStringList log;
        Listener other("other", log);
        other.listenTo(events);
        auto owner = std::make_unique<Listener>("owner", log);
        // `other` subscribes before `owner`, hence "other x" before "owner x" in the expected
        // lists.
        owner->listenTo(events);
        events.text.post("x");
        c.betweenPostAndDelivery(events, owner, log);
        drainMainQueue();
        EXPECT_EQ(log, c.heard) << c.name;
    }
}

TEST(GroupChatEventsTest, AHandlerMayEndItsOwnSubscriptionAndALateOneHearsTheNextPost)
{
    Events events;
    QStringList log;
    Listener once("once", log);
    // The subscriptions change here while "a" is being delivered. `after` must still hear "a", and
    // `late` must not; for "b", `once` is out and `late` comes behind `after`.
    events.text.subscribe(&once, [&](const QString& t) {
        log << "once " + t;
        events.list.unsubscribe(&once);
        auto* late = new Listener("late", log);
        late->setParent(&once);
        late->listenTo(events);
    });
    Listener after("after", log);
    after.listenTo(events);
    events.text.post("a");
    drainMainQueue();
    events.text.post("b");
    drainMainQueue();
    EXPECT_EQ(log, QStringList({"once a", "after a", "after b", "late b"}));
}

TEST(GroupChatEventsTest, APostOfAnEventThatIsGoneIsNotDelivered)
{
    QStringList log;
    Listener listener("listener", log);
    {
        // The inner scope destroys the event with 7 still queued, while log and listener live on,
        // so a wrong delivery would show in the log.
        Events events;
        listener.listenTo(events);
        events.number.post(7);
    }
    drainMainQueue();
    EXPECT_TRUE(log.isEmpty());
}
