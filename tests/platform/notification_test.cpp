#include "tests/support/luvo_test.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <vector>

namespace {

const QString kName = QStringLiteral("kTestNotification");

TEST(NotificationCenter, DestroyedObserversAreNeverCalled)
{
    auto& center = NotificationCenter::defaultCenter();
    int calls = 0;
    auto kept = std::make_unique<QObject>();
    auto dying = std::make_unique<QObject>();
    center.addObserver(kept.get(), kName, [&](const Notification&) { ++calls; });
    center.addObserver(dying.get(), kName, [&](const Notification&) { calls += 100; });

    // A delivery already queued for the main thread when the observer goes is dropped too.
    Dispatch::global([&] { center.post(kName); });
    ASSERT_TRUE(Dispatch::waitForGlobal(5000));
    dying.reset();
    drainMainQueue();
    EXPECT_EQ(calls, 1);

    center.post(kName);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(center.observerCount(kName), 1);
    kept.reset();
    EXPECT_EQ(center.observerCount(kName), 0);
}

TEST(NotificationCenter, DeliversOnTheThreadTheObserverAskedFor)
{
    auto& center = NotificationCenter::defaultCenter();
    QObject observer;
    QThread* mainOn = nullptr;
    QThread* postingOn = nullptr;
    QVariantMap received;
    center.addObserver(&observer, kName, [&](const Notification& n) {
        mainOn = QThread::currentThread();
        received = n.userInfo;
    });
    center.addObserver(
        &observer, kName, [&](const Notification&) { postingOn = QThread::currentThread(); }, DeliverOn::PostingThread);
    QThread* worker = nullptr;
    Dispatch::global([&] {
        worker = QThread::currentThread();
        center.post(kName, {{"userId", 42}});
    });
    ASSERT_TRUE(runUntil([&] { return mainOn && postingOn; }));
    EXPECT_EQ(mainOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(postingOn, worker);
    EXPECT_EQ(received.value("userId").toInt(), 42);
}

TEST(NotificationCenter, PostFromMainIsSynchronousAndSurvivesRemovalDuringDelivery)
{
    auto& center = NotificationCenter::defaultCenter();
    QObject first, second;
    std::vector<int> calls;
    QObject sender;
    QObject* seenSender = nullptr;
    center.addObserver(&first, kName, [&](const Notification& n) {
        calls.push_back(1);
        seenSender = n.object;
        center.removeObserver(&second); // removed mid-post: not called for this post either
    });
    center.addObserver(&second, kName, [&](const Notification&) { calls.push_back(2); });
    center.post(kName, {}, &sender);
    EXPECT_EQ(calls, std::vector<int>{1});
    EXPECT_EQ(seenSender, &sender);

    center.removeObserver(&first, kName);
    center.post(kName);
    EXPECT_EQ(calls, std::vector<int>{1});
}

} // namespace
