// Timer pause and resume, the timer proxy with its weakly held receiver, the weak box and the
// display link, all on the virtual clock.
#include "tests/support/luvo_test.h"

#include "Luvo/CommonTools/JyObject.h"
#include "Luvo/CommonTools/JyTimer.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/CommonTools/TimerPause.h"

namespace {

class Receiver : public QObject {
public:
    void onTick(ScheduledTimer& timer)
    {
        ++ticks;
        lastUserInfo = timer.userInfo();
        if (dropTimerOnTick)
            ownTimer.reset();
    }
    void onFrame(DisplayLink&) { ++frames; }

    int ticks = 0;
    int frames = 0;
    QVariant lastUserInfo;
    bool dropTimerOnTick = false;
    std::unique_ptr<ScheduledTimer> ownTimer;
};

class TimerToolsTest : public VirtualClockTest {};

ScheduledTimer* makeTimer(std::unique_ptr<ScheduledTimer>& holder, qint64 intervalMs, int* ticks)
{
    holder = std::make_unique<ScheduledTimer>(intervalMs, false, QVariant(), [ticks](ScheduledTimer&) { ++*ticks; });
    return holder.get();
}

TEST_F(TimerToolsTest, PauseKeepsTheTimeLeft)
{
    int ticks = 0;
    std::unique_ptr<ScheduledTimer> holder;
    ScheduledTimer& timer = *makeTimer(holder, 10'000, &ticks);
    advance(3'000); // 7 s left

    TimerPause::pause(timer);
    EXPECT_EQ(timer.fireDate(), Timer::kDistantFuture);
    EXPECT_TRUE(TimerPause::pauseDictionary(timer).value(TimerPause::kIsPausedKey).toBool());
    EXPECT_DOUBLE_EQ(TimerPause::pauseDictionary(timer).value(TimerPause::kRemainingTimeIntervalKey).toDouble(), 7.0);
    advance(30'000);
    TimerPause::pause(timer); // a second pause keeps the first remaining time
    advance(30'000);
    EXPECT_EQ(ticks, 0);

    TimerPause::resume(timer);
    EXPECT_EQ(timer.fireDate(), now() + 7'000);
    EXPECT_FALSE(TimerPause::pauseDictionary(timer).value(TimerPause::kIsPausedKey).toBool());
    advance(6'999);
    EXPECT_EQ(ticks, 0);
    advance(1);
    EXPECT_EQ(ticks, 1);
    TimerPause::clear(timer);
}

TEST_F(TimerToolsTest, RepeatingTimerGoesOnAfterResume)
{
    int ticks = 0;
    ScheduledTimer timer(1'000, true, QVariant(), [&](ScheduledTimer&) { ++ticks; });
    advance(1'400);
    TimerPause::pause(timer);
    advance(10'000);
    TimerPause::resume(timer);
    advance(600);
    EXPECT_EQ(ticks, 2);
    advance(1'000);
    EXPECT_EQ(ticks, 3);
    TimerPause::clear(timer);
}

TEST_F(TimerToolsTest, ResumeWithoutPauseAndInvalidTimersChangeNothing)
{
    int ticks = 0;
    std::unique_ptr<ScheduledTimer> holder;
    ScheduledTimer& timer = *makeTimer(holder, 5'000, &ticks);
    const qint64 fireDate = timer.fireDate();
    TimerPause::resume(timer);
    EXPECT_EQ(timer.fireDate(), fireDate);

    timer.invalidate();
    TimerPause::pause(timer);
    TimerPause::resume(timer);
    EXPECT_FALSE(timer.isValid());
    EXPECT_EQ(TimerPause::recordCount(), 0);
}

TEST_F(TimerToolsTest, ClearDropsOnlyItsOwnTimersRecord)
{
    int ticksA = 0;
    int ticksB = 0;
    std::unique_ptr<ScheduledTimer> holderA;
    std::unique_ptr<ScheduledTimer> holderB;
    ScheduledTimer& a = *makeTimer(holderA, 5'000, &ticksA);
    ScheduledTimer& b = *makeTimer(holderB, 5'000, &ticksB);
    TimerPause::pause(a);
    TimerPause::pause(b);

    TimerPause::clear(a);
    TimerPause::resume(a); // its record is gone: it stays paused
    EXPECT_EQ(a.fireDate(), Timer::kDistantFuture);
    TimerPause::resume(b); // another screen's paused timer still resumes
    advance(5'000);
    EXPECT_EQ(ticksA, 0);
    EXPECT_EQ(ticksB, 1);
    TimerPause::clear(b);
}

TEST_F(TimerToolsTest, TimerToolCallsTheReceiverWeakly)
{
    auto* receiver = new Receiver;
    QPointer<Receiver> watch(receiver);
    auto timer = LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats(1.5, receiver, &Receiver::onTick,
                                                                              QVariant("info"), true);
    advance(1'499);
    EXPECT_EQ(receiver->ticks, 0);
    advance(1);
    EXPECT_EQ(receiver->ticks, 1);
    EXPECT_EQ(receiver->lastUserInfo, QVariant("info"));
    EXPECT_EQ(timer->userInfo(), QVariant("info"));

    delete receiver; // nothing but the caller kept it alive
    EXPECT_TRUE(watch.isNull());
    advance(15'000); // the timer fires into nothing
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    EXPECT_EQ(Clock::pendingTaskCount(), 0);
}

TEST_F(TimerToolsTest, ReceiverMayDropItsTimerWhileTicking)
{
    Receiver receiver;
    receiver.dropTimerOnTick = true;
    receiver.ownTimer = LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats(1.0, &receiver, &Receiver::onTick,
                                                                                     QVariant(), true);
    advance(3'000);
    EXPECT_EQ(receiver.ticks, 1);
    EXPECT_EQ(receiver.ownTimer, nullptr);
}

TEST_F(TimerToolsTest, OneShotTimer)
{
    Receiver receiver;
    auto timer = LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats(60.0, &receiver, &Receiver::onTick,
                                                                              QVariant(), false);
    advance(120'000);
    EXPECT_EQ(receiver.ticks, 1);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(TimerToolsTest, ProxyForwardsOnlyToALivingReceiverWithAnAction)
{
    auto receiver = std::make_unique<Receiver>();
    JyTimer proxy(receiver.get(), JyTimer::action(&Receiver::onTick), QStringLiteral("debug"));
    EXPECT_EQ(proxy.strDebug(), "debug");
    ScheduledTimer timer(1'000, false, QVariant(7), [&](ScheduledTimer& t) { proxy.timerCallBack(t); });
    timer.fire();
    EXPECT_EQ(receiver->ticks, 1);
    EXPECT_EQ(receiver->lastUserInfo, QVariant(7));

    // A display-link proxy has no timer action, and a receiver of another class is skipped.
    JyTimer linkProxy(receiver.get(), JyTimer::action(&Receiver::onFrame), QString());
    linkProxy.timerCallBack(timer);
    QObject stranger;
    proxy.setUserData(&stranger);
    proxy.timerCallBack(timer);
    EXPECT_EQ(receiver->ticks, 1);

    proxy.setUserData(receiver.get());
    receiver.reset();
    EXPECT_EQ(proxy.userData(), nullptr);
    proxy.timerCallBack(timer);
}

TEST_F(TimerToolsTest, DisplayLinkTicksWithTheScreen)
{
    auto receiver = std::make_unique<Receiver>();
    auto link = LuvoTools::startDisplayLinkFrameIntervalTargetAction(2, receiver.get(), &Receiver::onFrame);
    EXPECT_EQ(link->frameInterval(), 2);
    advance(1'000);
    EXPECT_EQ(receiver->frames, 30);
    // Every second refresh: the latest tick lies within the last two.
    EXPECT_LE(now() - link->timestamp(), 2 * 1'000 / Clock::kRefreshesPerSecond + 1);

    // The proxy forwards link ticks too.
    JyTimer proxy(receiver.get(), JyTimer::action(&Receiver::onFrame), QStringLiteral("link"));
    proxy.displayLinkCallBack(*link);
    EXPECT_EQ(receiver->frames, 31);

    receiver.reset(); // the link stops with its target
    EXPECT_FALSE(link->isValid());
    advance(1'000);
    EXPECT_EQ(DisplayLink(0, nullptr, {}).frameInterval(), 1);
}

TEST(JyObjectTest, ReadsAsNothingOnceTheObjectHasGone)
{
    auto object = std::make_unique<QObject>();
    JyObject box(object.get());
    EXPECT_EQ(box.userData(), object.get());
    EXPECT_TRUE(box.holdsObject());
    object.reset();
    EXPECT_EQ(box.userData(), nullptr);
    EXPECT_FALSE(box.holdsObject());

    auto shared = std::make_shared<QString>("picture");
    JyObject sharedBox(shared);
    EXPECT_EQ(sharedBox.sharedUserData<QString>(), shared);
    EXPECT_EQ(sharedBox.sharedUserData<int>(), nullptr); // not what the box holds
    EXPECT_EQ(sharedBox.userData(), nullptr);
    EXPECT_EQ(shared.use_count(), 1); // the box does not keep it
    shared.reset();
    EXPECT_EQ(sharedBox.sharedUserData<QString>(), nullptr);
    EXPECT_FALSE(sharedBox.holdsObject());

    QObject other;
    sharedBox.setUserData(&other);
    EXPECT_EQ(sharedBox.userData(), &other);

    // Shared objects of a const type, as pictures travel.
    auto constant = std::make_shared<const QString>("image");
    sharedBox.setUserData(constant);
    EXPECT_EQ(sharedBox.userData(), nullptr);
    EXPECT_EQ(sharedBox.sharedUserData<const QString>(), constant);
}

} // namespace
