// A loopback XMPP server for tests: Prosody on a free port, in a temporary folder with its own
// configuration and data, serving the devserver's group modules (devserver/prosody/) from their
// stores in an SQLite database (Prosody's SQL storage), which the test writes and reads whole
// (ChatStore). Started at construction, stopped and removed on destruction. The folder is
// memory-backed (under /dev/shm) where the machine has room there, so that no write of the
// one-threaded server waits behind a busy disk.
//
//   ScopedXmppServer server;
//   ASSERT_TRUE(server.ok()) << server.log();
//   server.setState(R"({"tokens": {"42": "token-42"}, "groups": {}})");
//   const ScopedSetting host("xmpp_host", "127.0.0.1"), port("xmpp_port", QString::number(server.port()));
//
// With Tls::Offered the server offers STARTTLS with a self-signed certificate for kDomain made at
// start (caFile() names it, for the client's trusted authorities). With a `profileSource` (the
// devserver's base address) member profiles come from the account server first
// (`luvo_profile_source`, see devserver/README.md). With a `descriptorLimit` the server may hold
// no more descriptors (sockets, files) than that, as a machine's limit holds it.
#pragma once

#include "tests/support/chat_store.h"
#include "tests/support/child_process.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <sys/types.h>

class ScopedXmppServer {
public:
    static constexpr const char* kDomain = "luvo.test";

    enum class Tls { None, Offered };

    explicit ScopedXmppServer(Tls tls = Tls::None, const QString& profileSource = {}, int descriptorLimit = 0);
    ~ScopedXmppServer();
    ScopedXmppServer(const ScopedXmppServer&) = delete;
    ScopedXmppServer& operator=(const ScopedXmppServer&) = delete;

    bool ok() const { return ok_; }
    quint16 port() const { return port_; }
    // The folder of its configuration, data and log; removed with the server.
    QString folder() const { return QString::fromStdString(dir_); }
    QString caFile() const { return QString::fromStdString(dir_ + "/cert.pem"); }
    QString log() const;
    // The time now and the last `lines` lines of the server's log (each stamped to the second),
    // for a wait that ran out to show what the server was doing.
    QString logTail(int lines = 30) const;
    // The server's log so far, in bytes: a mark to count its lines from.
    qint64 logMark() const;
    // How many requests for `user`'s vCard the server's log shows after `mark` (0: since its first
    // start), answered or not.
    int vCardRequests(const QString& user, qint64 mark = 0) const;
    // The CPU time (user and system) the server process has used so far, in seconds; -1 when it
    // cannot be read.
    double cpuSeconds() const;
    // How many descriptors (sockets, files) the server process holds open now; -1 when that cannot
    // be read.
    int openDescriptors() const;

    // The group state the server's modules read on every request and write after a change.
    void setState(const QJsonObject& state);
    QJsonObject state() const;

    enum class Stop { Kill, Term };
    // Stops the server (SIGKILL, or SIGTERM) and starts it again on the same port and data. With
    // `diskRoom` (bytes) no file it writes grows past the size of the largest file its folder
    // holds now plus that room: a write past it fails as on a full disk. True when it listens.
    bool restart(Stop stop = Stop::Kill, qint64 diskRoom = 0);
    // Stops the server, for a test to do something to its store before `restart` starts it again.
    void stop(Stop stop);

private:
    bool start(qint64 fileSizeLimit);
    void giveToServer(const std::string& path) const;
    pid_t pid() const; // the server's own, from its pid file; 0 when none

    std::string dir_;
    quint16 port_ = 0;
    int descriptorLimit_ = 0;
    bool ok_ = false;
    luvotest::ChatStore store_{{}, {}};
    luvotest::ChildProcess prosody_;
};
