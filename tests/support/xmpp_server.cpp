#include "tests/support/xmpp_server.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringList>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace std::chrono_literals;

namespace {

const char* const kConfig = R"(daemonize = false
pidfile = "@DIR@/prosody.pid"
data_path = "@DIR@/data"
plugin_paths = { "@DIR@/plugins" }
log = { info = "@DIR@/prosody.log" }
interfaces = { "127.0.0.1" }
c2s_ports = { @PORT@ }
s2s_ports = { }
http_ports = { }
https_ports = { }
modules_enabled = { "saslauth", "legacyauth", "ping", "luvo_profiles"@TLS_MODULE@ }
modules_disabled = { "s2s", "offline" }
c2s_require_encryption = false
allow_unencrypted_plain_auth = true
authentication = "luvo"
storage = "sql"
sql = { driver = "SQLite3", database = "luvo.sqlite" }
@PROFILE_SOURCE@

@SSL@
VirtualHost "@DOMAIN@"

Component "muc.@DOMAIN@" "luvo_groups"
)";

std::string replaceAll(std::string text, const std::string& key, const std::string& value)
{
    for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

// Where the server's log, past its first `from` bytes, is on listening for clients: it has not said
// yet, it listens on `port`, or it could not (another program holds the port). A connection alone
// would not tell: the port was free when chosen, and until the server takes it any program's
// listener may get it for a moment (each chat stream's relay listens on a port the system picks), so
// the test could go on before the server listens.
enum class Listening { NotYet, OnThePort, Not };

Listening listening(const std::string& logPath, std::streamoff from, quint16 port)
{
    std::ifstream log(logPath);
    if (!log || !log.seekg(from))
        return Listening::NotYet;
    const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    const std::string activated = "Activated service 'c2s' on ";
    if (text.find(activated + "[127.0.0.1]:" + std::to_string(port) + "\n") != std::string::npos)
        return Listening::OnThePort;
    // Its whole line, not one the server is still writing.
    const size_t said = text.find(activated);
    return said != std::string::npos && text.find('\n', said) != std::string::npos ? Listening::Not : Listening::NotYet;
}

// The server's folder, on a memory-backed file system where the machine has one with room to
// spare: the server is one thread, so a commit of its SQLite store that waits behind a busy disk
// (a build's writeback) holds every client for as long. The temporary folder otherwise.
std::string makeServerFolder()
{
    namespace fs = std::filesystem;
    constexpr unsigned long long kRoomWanted = 256ull << 20;
    std::vector<fs::path> bases;
    struct statvfs memory {};
    if (access("/dev/shm", W_OK | X_OK) == 0 && statvfs("/dev/shm", &memory) == 0 &&
        (unsigned long long)memory.f_bavail * memory.f_frsize >= kRoomWanted)
        bases.push_back("/dev/shm");
    std::error_code error;
    if (const fs::path temp = fs::temp_directory_path(error); !error)
        bases.push_back(temp);
    for (const fs::path& base : bases) {
        std::string pattern = (base / "luvo-prosody-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            return pattern;
    }
    return {};
}

} // namespace

ScopedXmppServer::ScopedXmppServer(Tls tls, const QString& profileSource, int descriptorLimit)
    : descriptorLimit_(descriptorLimit)
{
    namespace fs = std::filesystem;
    dir_ = makeServerFolder();
    if (dir_.empty())
        return;
    port_ = luvotest::freeLoopbackPort();
    // The checkout the program was built from, wherever it runs; LUVO_SOURCE_DIR names another.
    const char* source = getenv("LUVO_SOURCE_DIR");
    const fs::path modules = fs::path(source ? source : LUVO_XMPP_SERVER_SOURCE_DIR) / "devserver" / "prosody";
    std::error_code error;
    fs::create_directories(dir_ + "/plugins", error);
    fs::create_directories(dir_ + "/data", error);
    for (const char* file : {"luvo_state.lib.lua", "luvo_accounts.lib.lua", "mod_auth_luvo.lua", "mod_luvo_groups.lua",
                             "mod_luvo_profiles.lua"})
        if (!fs::copy_file(modules / file, fs::path(dir_) / "plugins" / file, error))
            return; // not ok: the caller reports it
    std::string ssl;
    if (tls == Tls::Offered) {
        // A short-lived self-signed certificate naming the chat host, made for this server only.
        luvotest::ChildProcess openssl;
        const std::string subject = std::string("/CN=") + kDomain;
        if (!openssl.start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", subject,
                            "-addext", std::string("subjectAltName=DNS:") + kDomain, "-keyout", dir_ + "/key.pem",
                            "-out", dir_ + "/cert.pem"},
                           dir_ + "/openssl.log") ||
            openssl.wait(30s) != 0)
            return;
        ssl = "ssl = { key = \"" + dir_ + "/key.pem\", certificate = \"" + dir_ + "/cert.pem\" }";
    }
    const std::string tlsModule = ssl.empty() ? "" : ", \"tls\"";
    const std::string profileSourceLine =
        profileSource.isEmpty() ? "" : "luvo_profile_source = \"" + profileSource.toStdString() + "\"";
    std::ofstream(dir_ + "/prosody.cfg.lua")
        << replaceAll(replaceAll(replaceAll(replaceAll(replaceAll(replaceAll(kConfig, "@SSL@", ssl), "@DIR@", dir_),
                                                       "@PORT@", std::to_string(port_)),
                                            "@DOMAIN@", kDomain),
                                 "@TLS_MODULE@", tlsModule),
                      "@PROFILE_SOURCE@", profileSourceLine);
    store_ = luvotest::ChatStore(dir_ + "/data/luvo.sqlite", std::string("muc.") + kDomain);
    if (!store_.create())
        return;
    setState(QJsonObject{{"tokens", QJsonObject()}, {"groups", QJsonObject()}});
    // Prosody refuses to run as root; it runs as its own user, which owns the folder.
    if (getuid() == 0) {
        if (const passwd* user = getpwnam("prosody")) {
            for (const auto& entry : fs::recursive_directory_iterator(dir_))
                chown(entry.path().c_str(), user->pw_uid, user->pw_gid);
            chown(dir_.c_str(), user->pw_uid, user->pw_gid);
        }
    }
    ok_ = start(0);
}

bool ScopedXmppServer::start(qint64 fileSizeLimit)
{
    std::vector<std::string> argv = {"prosody", "--config", dir_ + "/prosody.cfg.lua", "-F"};
    std::vector<std::string> limits;
    if (fileSizeLimit > 0)
        limits.push_back("--fsize=" + std::to_string(fileSizeLimit));
    if (descriptorLimit_ > 0)
        limits.push_back("--nofile=" + std::to_string(descriptorLimit_));
    if (!limits.empty()) {
        // A write past the file size limit fails with EFBIG, as on a full disk, instead of the
        // signal that would end the process (an ignored signal stays ignored through exec).
        limits.push_back("--");
        argv.insert(argv.begin(), limits.begin(), limits.end());
        argv.insert(argv.begin(), {"sh", "-c", "trap '' XFSZ; exec \"$@\"", "sh", "prlimit"});
    }
    if (getuid() == 0 && getpwnam("prosody"))
        argv.insert(argv.begin(), {"runuser", "-u", "prosody", "--"});
    // The server opens its store as it starts, while the test may read or write it: the store's
    // log and index are the server's before then (a server stopped with SIGTERM deletes them), so
    // this process never makes them while the server may open them.
    store_.read();
    giveToServer(store_.path());
    // What the log holds from an earlier start says nothing of this one.
    const std::string logPath = dir_ + "/prosody.log";
    std::error_code noLog;
    const auto logged = std::filesystem::file_size(logPath, noLog);
    const std::streamoff from = noLog ? 0 : std::streamoff(logged);
    if (!prosody_.start(argv, dir_ + "/stdout.log"))
        return false;
    Listening said = Listening::NotYet;
    luvotest::waitUntil(
        [&] { return (said = listening(logPath, from, port_)) != Listening::NotYet || !prosody_.running(); }, 20s);
    return said == Listening::OnThePort && prosody_.running();
}

void ScopedXmppServer::stop(Stop how)
{
    // runuser passes the signal on; the pid file names Prosody itself should it not.
    std::ifstream pidFile(dir_ + "/prosody.pid");
    pid_t pid = 0;
    pidFile >> pid;
    if (how == Stop::Kill && pid > 0)
        kill(pid, SIGKILL);
    prosody_.stop();
    if (pid > 0)
        kill(pid, SIGKILL);
    std::error_code ignored;
    std::filesystem::remove(dir_ + "/prosody.pid", ignored);
}

bool ScopedXmppServer::restart(Stop how, qint64 diskRoom)
{
    stop(how);
    qint64 limit = 0;
    if (diskRoom > 0) {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_, error))
            if (entry.is_regular_file(error))
                limit = std::max(limit, qint64(entry.file_size(error)));
        limit += diskRoom;
    }
    ok_ = start(limit);
    return ok_;
}

void ScopedXmppServer::giveToServer(const std::string& path) const
{
    const passwd* user = getuid() == 0 ? getpwnam("prosody") : nullptr;
    if (!user)
        return;
    for (const char* suffix : {"", "-wal", "-shm"})
        chown((path + suffix).c_str(), user->pw_uid, user->pw_gid);
    // SQLite makes a store's -wal and -shm files with the store's own mode (after the umask, for a
    // moment) and hands them to the store's owner: made by this process, they are root's until then.
    chmod(path.c_str(), 0666);
}

ScopedXmppServer::~ScopedXmppServer()
{
    stop(Stop::Term);
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

QString ScopedXmppServer::log() const
{
    QFile file(QString::fromStdString(dir_ + "/prosody.log"));
    QFile out(QString::fromStdString(dir_ + "/stdout.log"));
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text += QString::fromUtf8(file.readAll());
    if (out.open(QIODevice::ReadOnly))
        text += QString::fromUtf8(out.readAll());
    return text;
}

QString ScopedXmppServer::logTail(int lines) const
{
    QFile file(QString::fromStdString(dir_ + "/prosody.log"));
    QStringList all;
    if (file.open(QIODevice::ReadOnly))
        all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return QStringLiteral("the chat server's log at %1, its last %2 of %3 lines:\n%4\n")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")))
        .arg(std::min<qsizetype>(lines, all.size()))
        .arg(all.size())
        .arg(all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n')));
}

qint64 ScopedXmppServer::logMark() const
{
    return QFileInfo(QString::fromStdString(dir_ + "/prosody.log")).size();
}

int ScopedXmppServer::vCardRequests(const QString& user, qint64 mark) const
{
    QFile file(QString::fromStdString(dir_ + "/prosody.log"));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(mark))
        return 0;
    return int(file.readAll().count(QStringLiteral("vCard of %1 asked by ").arg(user).toUtf8()));
}

pid_t ScopedXmppServer::pid() const
{
    std::ifstream pidFile(dir_ + "/prosody.pid");
    pid_t pid = 0;
    pidFile >> pid;
    return pid;
}

int ScopedXmppServer::openDescriptors() const
{
    const pid_t server = pid();
    std::error_code error;
    std::filesystem::directory_iterator fds("/proc/" + std::to_string(server) + "/fd", error);
    if (server <= 0 || error)
        return -1;
    return int(std::distance(fds, std::filesystem::directory_iterator()));
}

double ScopedXmppServer::cpuSeconds() const
{
    const pid_t pid = this->pid();
    if (pid <= 0)
        return -1;
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(statFile, line);
    // Fields after the command's closing parenthesis: state is the 3rd field, utime the 14th.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        else if (i == 15)
            system = std::stoull(field);
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

void ScopedXmppServer::setState(const QJsonObject& state)
{
    std::string error;
    if (!store_.write(state, &error))
        fprintf(stderr, "the chat server's state was not written: %s\n", error.c_str());
    giveToServer(store_.path());
}

QJsonObject ScopedXmppServer::state() const
{
    return store_.read();
}
