// Tick, mutexes, events and threads over POSIX.
#include "native/codecs/platform/mplatform.h"

#include "native/codecs/platform/mtick_internal.h"

#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

// ---- Tick ---------------------------------------------------------------------------------

namespace {

// Source and argument are two separate atomics, not one unit, which is why a change must not run
// alongside tick calls.
struct TimeSourceSlot {
    std::atomic<MTimeSource> source{nullptr};
    std::atomic<void*> user{nullptr};
};
TimeSourceSlot g_timeSource;

MTickBase g_tickBase;

} // namespace

void MTimeSetSource(MTimeSource source, void* user)
{
    g_timeSource.user.store(user);
    g_timeSource.source.store(source);
    // The bases are dropped after the new source is in place, since times from two different
    // clocks cannot be subtracted.
    MTickBaseForget(&g_tickBase);
    MTickForgetClassBase();
}

void MTimeNow(MTimeOfDay* now)
{
    MTimeSource source = g_timeSource.source.load();
    if (source) {
        source(g_timeSource.user.load(), now);
        return;
    }
    timeval tv;
    gettimeofday(&tv, nullptr);
    now->seconds = tv.tv_sec;
    now->microseconds = tv.tv_usec;
}

void MTickBaseForget(MTickBase* base)
{
    base->packed.store(MTickBase::kUnset);
}

// Works on whichever base it is given: the first call after a reset claims the base with a
// compare-and-exchange, so among racing first callers one sets it and the others measure from its
// time.
int64_t MTickBaseElapsed(MTickBase* base)
{
    MTimeOfDay now;
    MTimeNow(&now);
    const int64_t packed = now.seconds * 1000000 + now.microseconds;
    int64_t expected = MTickBase::kUnset;
    // The first caller stores its time as the base and sees 0.
    if (base->packed.compare_exchange_strong(expected, packed)) {
        return 0;
    }
    // The failed exchange has loaded the stored base into expected. With a base of 5.200000 s and
    // a time of 7.450600 s the result is 2000 + (250600 + 500) / 1000 = 2251 ms.
    const int64_t baseSeconds = expected / 1000000;
    const int64_t baseMicros = expected % 1000000;
    // Division truncates toward zero, as the tick has always rounded.
    return (now.seconds - baseSeconds) * 1000 + (now.microseconds - baseMicros + 500) / 1000;
}

int32_t MTimeGetTick()
{
    // Measures from this file's own base, so its zero is independent of other bases passed to
    // MTickBaseElapsed.
    return static_cast<int32_t>(MTickBaseElapsed(&g_tickBase));
}

// ---- Mutex --------------------------------------------------------------------------------

struct MMutex {
    pthread_mutex_t mutex;
};

MMutex* MMutexCreate()
{
    auto* m = static_cast<MMutex*>(MMemAlloc(nullptr, sizeof(MMutex)));
    if (!m) {
        return nullptr;
    }
    // Default attributes: a thread must not lock again a mutex it already holds.
    pthread_mutex_init(&m->mutex, nullptr);
    return m;
}

int32_t MMutexDestroy(MMutex* mutex)
{
    if (mutex) {
        pthread_mutex_destroy(&mutex->mutex);
        MMemFree(nullptr, mutex);
    }
    return 0;
}

int32_t MMutexLock(MMutex* mutex)
{
    if (!mutex) {
        return 2;
    }
    pthread_mutex_lock(&mutex->mutex);
    return 0;
}

int32_t MMutexUnlock(MMutex* mutex)
{
    if (!mutex) {
        return 2;
    }
    pthread_mutex_unlock(&mutex->mutex);
    return 0;
}

// ---- Event --------------------------------------------------------------------------------

struct MEvent {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool signalled; // guarded by mutex; set by a signal, cleared by the wait that consumes it
};

MEvent* MEventCreate()
{
    auto* e = static_cast<MEvent*>(MMemAlloc(nullptr, sizeof(MEvent)));
    if (!e) {
        return nullptr;
    }
    pthread_mutex_init(&e->mutex, nullptr);
    pthread_cond_init(&e->cond, nullptr);
    e->signalled = false;
    return e;
}

int32_t MEventDestroy(MEvent* event)
{
    if (event) {
        pthread_cond_destroy(&event->cond);
        pthread_mutex_destroy(&event->mutex);
        MMemFree(nullptr, event);
    }
    return 0;
}

int32_t MEventWait(MEvent* event, int32_t timeout)
{
    if (!event) {
        return 2;
    }
    if (pthread_mutex_lock(&event->mutex) != 0) {
        return 1;
    }
    if (timeout != -1) {
        // A finite time-out reports a time-out at once; callers rely on it not blocking.
        pthread_mutex_unlock(&event->mutex);
        return 1;
    }
    int rc = 0;
    // The flag is what counts, not the wake-up: pthread_cond_wait may return without a signal, so
    // the loop tests again. The wait gives up the mutex while blocked, which lets MEventSignal set
    // the flag.
    while (!event->signalled && rc == 0) {
        rc = pthread_cond_wait(&event->cond, &event->mutex);
    }
    if (rc == 0) {
        // Cleared while the mutex is still held, so one signal releases one waiter; another that
        // wakes finds the flag false and waits on.
        event->signalled = false;
    }
    if (pthread_mutex_unlock(&event->mutex) != 0) {
        rc = 1;
    }
    return rc == 0 ? 0 : 1;
}

int32_t MEventSignal(MEvent* event)
{
    if (!event) {
        return 2;
    }
    // The flag keeps a signal that arrives before the waiter waits; it needs the mutex.
    pthread_mutex_lock(&event->mutex);
    event->signalled = true;
    const int rc = pthread_cond_signal(&event->cond);
    pthread_mutex_unlock(&event->mutex);
    return rc == 0 ? 0 : 1;
}

int32_t MEventReset(MEvent* event)
{
    return 0;
}

// ---- Thread -------------------------------------------------------------------------------

namespace {

// Carries both values through the single pointer pthread_create passes. It lives on the heap
// because MThreadCreate may return before the new thread reads it.
struct ThreadStart {
    MThreadFunc function;
    void* argument;
};

void* ThreadTrampoline(void* p)
{
    // The new thread owns the block: it copies the contents and frees it before the call, so
    // nothing stays allocated while the body runs.
    ThreadStart start = *static_cast<ThreadStart*>(p);
    MMemFree(nullptr, p);
    // The function's result is dropped, so a join cannot report it.
    start.function(start.argument);
    return nullptr;
}

} // namespace

// MThreadCreate returns the id itself cast to a pointer, and MThreadJoin casts it back, so a wider
// id would lose bits.
static_assert(sizeof(pthread_t) <= sizeof(MThreadHandle), "thread id must fit a handle");

MThreadHandle MThreadCreate(MThreadFunc function, void* argument)
{
    if (!function) {
        return nullptr;
    }
    auto* start = static_cast<ThreadStart*>(MMemAlloc(nullptr, sizeof(ThreadStart)));
    if (!start) {
        return nullptr;
    }
    start->function = function;
    start->argument = argument;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, ThreadTrampoline, start) != 0) {
        // No thread started, so the trampoline will not free the block and it is released here.
        MMemFree(nullptr, start);
        return nullptr;
    }
    return reinterpret_cast<MThreadHandle>(thread);
}

int32_t MThreadSleep(MThreadHandle thread, int32_t milliseconds)
{
    // usleep counts microseconds, so 5 ms becomes 5000. Its result is ignored, and a signal
    // handler can end the sleep early.
    usleep(static_cast<useconds_t>(milliseconds) * 1000);
    return 0;
}

int32_t MThreadJoin(MThreadHandle thread)
{
    if (thread) {
        // Blocks until the thread function has returned and then releases the thread, so a handle
        // may be joined only once.
        pthread_join(reinterpret_cast<pthread_t>(thread), nullptr);
    }
    return 0;
}

int32_t MThreadResume(MThreadHandle thread)
{
    return 0;
}
