// The room's events between features: who hears a post, in which order, and subscriptions that end
// with their owner, also while a post runs.
#include "Luvo/RoomFeature/RoomEvent.h"

#include "tests/support/luvo_test.h"

#include <memory>

namespace {

TEST(RoomEventTest, SubscribersHearInTheirOrderUntilTheirOwnerGoes)
{
    RoomEvent<int, const QString&> event;
    EXPECT_FALSE(event.isHeard());
    QStringList heard;
    QObject room;
    auto chat = std::make_unique<QObject>();
    event.subscribe(chat.get(),
                    [&](int id, const QString& text) { heard << QStringLiteral("chat %1 %2").arg(id).arg(text); });
    event.subscribe(&room, [&](int id, const QString&) { heard << QStringLiteral("room %1").arg(id); });
    event.post(1, QStringLiteral("a"));
    EXPECT_EQ(heard, (QStringList{"chat 1 a", "room 1"}));

    heard.clear();
    chat.reset();
    event.post(2, QStringLiteral("b"));
    EXPECT_EQ(heard, QStringList{"room 2"});
    EXPECT_TRUE(event.isHeard());
}

TEST(RoomEventTest, APostSkipsOwnersThatGoDuringItAndHoldsNewSubscribersForTheNext)
{
    RoomEvent<> event;
    QStringList heard;
    QObject first;
    auto second = std::make_unique<QObject>();
    QObject late;
    // The first handler ends the second's owner and subscribes many more (the list grows under the
    // post that is running).
    event.subscribe(&first, [&] {
        heard << "first";
        second.reset();
        for (int i = 0; i < 64; ++i)
            event.subscribe(&late, [&] { heard << "late"; });
    });
    event.subscribe(second.get(), [&] { heard << "second"; });
    event.post();
    EXPECT_EQ(heard, QStringList{"first"});

    heard.clear();
    event.subscribe(&first, [&] { heard << "again"; }); // a second subscription of an owner is added after
    event.post();
    EXPECT_EQ(heard.size(), 1 + 64 + 1); // the 64 it subscribed this time wait for the next
    EXPECT_EQ(heard.first(), "first");
    EXPECT_EQ(heard.value(65), "again");
}

} // namespace
