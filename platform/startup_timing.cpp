/*
 * Prints how long each phase of a start took, once per phase name. The first use of the shared
 * timeline reads the environment; mark() then leaves at once when timing is off, else takes the
 * time and, under the mutex, prints and moves lastNs on, so that the next phase is measured from
 * this one.
 */
#include "platform/startup_timing.h"

#include <QByteArray>
#include <QSet>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace StartupTiming {

namespace {

qint64 nowNs()
{
    // The wall clock, because LUVO_STARTUP_T0 counts from the epoch too.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Timeline {
    std::mutex mutex;
    bool on = false;
    qint64 startNs = 0; // 0: the first mark
    qint64 lastNs = 0;
    QSet<QByteArray> printed;

    Timeline()
    {
        const QByteArray flag = qgetenv("LUVO_STARTUP_TIMES");
        on = !flag.isEmpty() && flag != "0";
        bool ok = false;
        const qint64 given = qgetenv("LUVO_STARTUP_T0").toLongLong(&ok);
        if (ok && given > 0)
            startNs = given;
        lastNs = startNs;
    }
};

Timeline& timeline()
{
    static Timeline shared;
    return shared;
}

} // namespace

bool enabled()
{
    return timeline().on;
}

void mark(const char* phase)
{
    Timeline& t = timeline();
    if (!t.on)
        return;
    const qint64 now = nowNs();
    std::lock_guard lock(t.mutex);
    const QByteArray name(phase);
    if (t.printed.contains(name))
        return;
    t.printed.insert(name);
    // Without a given start the first mark prints 0.00 for both times.
    if (t.startNs == 0)
        t.startNs = t.lastNs = now;
    std::fprintf(stderr, "luvo: start-up %-24s %6.2f s (%.2f s from the start)\n", phase, double(now - t.lastNs) / 1e9,
                 double(now - t.startNs) / 1e9);
    std::fflush(stderr);
    t.lastNs = now;
}

} // namespace StartupTiming
