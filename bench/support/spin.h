// Runs the Qt event loop until `done` answers true or `timeoutMs` of real time have passed; answers
// whether it was done. For the benchmarks that time the application's own code on real time.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

inline bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}
