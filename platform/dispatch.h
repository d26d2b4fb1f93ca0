// Queues: the main queue (the Qt main thread), the global concurrent queue (a thread pool for
// blocking work) and serial queues. Blocking work (file downloads, unzipping) goes to the global
// queue and hands its result back; the guard is made on the main thread, while the screen surely
// lives, and only read there:
//
//   QPointer<PhotoViewController> guard(this);         // main thread
//   Dispatch::global([guard, path] {
//       const QImage picture = decodeLarge(path);       // global queue: touch no screen
//       Dispatch::main([guard, picture] {
//           if (guard)                                  // dropped if the screen died
//               guard->showPicture(picture);
//       });
//   });
//
// Server requests do not come here by hand: the typed request call (Transport/LuvoRequest.h)
// makes that round trip for them. Delays and timers are the clock's business (platform/clock.h).
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Dispatch {
public:
    // Runs `fn` on the main thread on a later turn of the main loop, in posting order. Any thread.
    static void main(std::function<void()> fn);
    // The same, dropped if `context` is destroyed before it runs. The guard is made here, so call
    // it only where `context` surely lives (on the main thread); a worker carries a QPointer
    // made on the main thread instead.
    static void main(QObject* context, std::function<void()> fn);
    // Runs `fn` on the main thread and waits for it (runs it at once when already there).
    // Never call it while the main thread waits for the caller.
    static void mainSync(const std::function<void()>& fn);

    // Runs `fn` on a worker of the global concurrent queue. Any thread.
    static void global(std::function<void()> fn);
    // Waits until the global queue has no work left; returns false on time-out. For tests and
    // shutdown; never from the main thread while global work waits for the main thread.
    static bool waitForGlobal(int timeoutMs = -1);

    static bool isMainThread();
};

// Runs its tasks one at a time, in order, on the global queue's workers. Destroying the queue waits
// for the tasks already queued.
class SerialQueue {
public:
    explicit SerialQueue(QString label = {});
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return label_; }
    // Any thread.
    void async(std::function<void()> fn);
    // Queues `fn` and waits until it has run. Never from a task of this same queue.
    void sync(const std::function<void()>& fn);

private:
    struct State;
    QString label_;
    std::shared_ptr<State> state_;
};
