/*
 * Runs a private dbus-daemon, a fake screen saver service on it and a monitor of the calls sent to
 * that service. The bus comes first: its address is what the other two connect to. Both child
 * processes write to log files in temporary folders, and those files are read back as error text
 * or to count calls. Each constructor returns early on failure, leaving its ok flag false.
 */
#include "tests/support/session_bus.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace luvotest {

using namespace std::chrono_literals;

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");

// A file that cannot be opened reads as empty text, so a log can be polled before it exists.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

ScopedSessionBus::ScopedSessionBus()
{
    // mkdtemp fills in the X characters in place, hence the writable string. If it fails, dir_
    // stays empty, which tells the destructor there is no folder to remove.
    std::string pattern = (std::filesystem::temp_directory_path() / "luvo-bus-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return;
    dir_ = pattern;
    const std::string socket = dir_ + "/bus";
    address_ = QString::fromStdString("unix:path=" + socket);
    // The packaged session configuration on a socket of its own: no other bus of the machine is met.
    if (!daemon_.start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket},
                       dir_ + "/daemon.log"))
        return;
    // The wait also ends when the daemon exits, so a failed start does not use up the ten seconds;
    // the second check tells the two outcomes apart.
    if (!waitUntil([&] { return !daemon_.running() || std::filesystem::exists(socket); }, 10s) || !daemon_.running())
        return;
    // Unset and empty are different states, so the flag records which one to restore.
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    hadPrevious_ = old != nullptr;
    previous_ = old ? old : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8().constData(), 1);
    ok_ = true;
}

ScopedSessionBus::~ScopedSessionBus()
{
    daemon_.stop(2s);
    // The environment was changed only if the constructor reached its end.
    if (ok_) {
        if (hadPrevious_)
            setenv("DBUS_SESSION_BUS_ADDRESS", previous_.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string ScopedSessionBus::errorLog() const
{
    return dir_.empty() ? "no temporary folder" : "dbus-daemon:\n" + readFile(dir_ + "/daemon.log");
}

StandInScreenSaver::StandInScreenSaver(const QString& address)
    : bus_(QDBusConnection::connectToBus(address, QStringLiteral("luvo-test-screen-saver")))
{
    // The object is registered before the name, so a client that sees the service finds it
    // answering.
    ok_ = bus_.isConnected() &&
          bus_.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this, QDBusConnection::ExportAllSlots) &&
          bus_.registerService(kService);
}

StandInScreenSaver::~StandInScreenSaver()
{
    if (bus_.isConnected()) {
        bus_.unregisterService(kService);
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("luvo-test-screen-saver"));
}

uint StandInScreenSaver::Inhibit(const QString& application, const QString&)
{
    const uint cookie = nextCookie_++;
    calls_ << QStringLiteral("Inhibit %1").arg(cookie);
    applications_ << application;
    return cookie;
}

void StandInScreenSaver::UnInhibit(uint cookie)
{
    calls_ << QStringLiteral("UnInhibit %1").arg(cookie);
}

ScreenSaverCallWatch::ScreenSaverCallWatch(const QString& address)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "luvo-bus-watch-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return;
    dir_ = pattern;
    const std::string log = dir_ + "/calls.log";
    if (!monitor_.start({"dbus-monitor", "--address", address.toStdString(), "--monitor",
                         "type='method_call',interface='org.freedesktop.ScreenSaver'"},
                        log))
        return;
    // The monitor prints the bus taking back its name once it has become a monitor.
    ok_ = waitUntil([&] { return !monitor_.running() || readFile(log).find("NameLost") != std::string::npos; }, 10s) &&
          monitor_.running();
}

ScreenSaverCallWatch::~ScreenSaverCallWatch()
{
    monitor_.stop(2s);
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

int ScreenSaverCallWatch::calls(const std::string& member) const
{
    std::istringstream log(readFile(dir_ + "/calls.log"));
    int count = 0;
    // The separator keeps Inhibit from matching UnInhibit: the last 16 characters of a line ending
    // in "; member=UnInhibit" are "member=UnInhibit", not "; member=Inhibit".
    const std::string tail = "; member=" + member;
    for (std::string line; std::getline(log, line);)
        count += line.rfind("method call", 0) == 0 && line.size() >= tail.size() &&
                 line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    return count;
}

} // namespace luvotest
