// A session bus of the test's own (dbus-daemon on a socket in a temporary folder), and a stand-in
// for the desktop's screen saver service on it that records what it is asked. While the bus lives,
// the process's DBUS_SESSION_BUS_ADDRESS names it. Link luvo_test_session_bus.
//
//   ScopedSessionBus bus;                       // started; stopped and removed on destruction
//   ASSERT_TRUE(bus.ok()) << bus.errorLog();
//   StandInScreenSaver saver(bus.address());    // org.freedesktop.ScreenSaver, answering
//   ... open a room ...
//   runUntil([&] { return saver.calls() == QStringList{"Inhibit 1"}; });
//   ScreenSaverCallWatch watch(bus.address()); // the calls made, served or not
#pragma once

#include "tests/support/child_process.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <string>

namespace luvotest {

class ScopedSessionBus {
public:
    ScopedSessionBus(); // starts at once; see ok()
    ~ScopedSessionBus();
    ScopedSessionBus(const ScopedSessionBus&) = delete;
    ScopedSessionBus& operator=(const ScopedSessionBus&) = delete;

    bool ok() const { return ok_; }
    // "unix:path=...", the value DBUS_SESSION_BUS_ADDRESS holds while the bus lives.
    const QString& address() const { return address_; }
    std::string errorLog() const;

private:
    std::string dir_;
    QString address_;
    std::string previous_;
    bool hadPrevious_ = false;
    bool ok_ = false;
    ChildProcess daemon_;
};

// org.freedesktop.ScreenSaver at /org/freedesktop/ScreenSaver on its own connection to `address`:
// each Inhibit answers the next cookie (1, 2, ...). calls() lists what it was asked, in order:
// "Inhibit <cookie>", "UnInhibit <cookie>".
class StandInScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit StandInScreenSaver(const QString& address);
    ~StandInScreenSaver() override;

    // Registered on the bus under the service's name.
    bool ok() const { return ok_; }
    const QStringList& calls() const { return calls_; }
    // The application names Inhibit was given.
    const QStringList& applications() const { return applications_; }

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    QDBusConnection bus_;
    QStringList calls_;
    QStringList applications_;
    uint nextCookie_ = 1;
    bool ok_ = false;
};

// What the bus carries to org.freedesktop.ScreenSaver, whether or not anything serves it: a
// dbus-monitor on `address`. calls("Inhibit") counts the Inhibit calls made since it started.
class ScreenSaverCallWatch {
public:
    explicit ScreenSaverCallWatch(const QString& address); // watching once ok()
    ~ScreenSaverCallWatch();
    ScreenSaverCallWatch(const ScreenSaverCallWatch&) = delete;
    ScreenSaverCallWatch& operator=(const ScreenSaverCallWatch&) = delete;

    bool ok() const { return ok_; }
    int calls(const std::string& member) const;

private:
    std::string dir_;
    bool ok_ = false;
    ChildProcess monitor_;
};

} // namespace luvotest
