#include "tests/support/luvo_test.h"
#include "tests/support/idle_wait.h"

#include "platform/dispatch_idle.h"
#include "platform/operation_queue.h"
#include "platform/worker_sleep.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>

bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Wakes the loop regularly so a condition changed by another thread without an event is seen.
    QTimer wake;
    wake.start(2);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

bool runUntilIdle(int timeoutMs)
{
    const bool idle = runUntil([] { return dispatchQueuesIdle(); }, timeoutMs);
    drainMainQueue(); // Qt's own posted events (deferred deletes, queued signals)
    return idle;
}

bool runUntilWorkersAsleep(std::initializer_list<const OperationQueue*> queues, int timeoutMs)
{
    const auto busy = [&] {
        int running = 0;
        for (const OperationQueue* queue : queues)
            running += std::min(queue->operationCount(), 1);
        return running;
    };
    const bool asleep = runUntil(
        [&] {
            drainMainQueue();
            return WorkerSleep::sleepingWorkerCount() == busy();
        },
        timeoutMs);
    drainMainQueue();
    return asleep;
}

void drainMainQueue()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString sandboxPath()
{
    return Sandbox::homePath();
}
