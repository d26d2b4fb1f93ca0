// What the chat server keeps of its groups when it is killed, when its disk fills, or while the
// test reads and writes its store: every message it relayed is in the group's history after a
// restart, and a write that does not fit is refused and leaves what was kept before.
#include "tests/support/groupchat_fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

#include <sqlite3.h>

#include <linux/magic.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr int kSender = 43;
constexpr int kGroup = 100;

// The group's history as the seed describes it: `count` messages of user 44, a second apart.
QJsonArray seedHistory(int count)
{
    QJsonArray list;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 86'400'000;
    for (int i = 0; i < count; ++i)
        list.append(
            QJsonObject{{"user", 44},
                        {"stamp", double(start + i * 1000)},
                        {"body", QStringLiteral("<txt><![CDATA[seed %1]]></txt><msgtype>21</msgtype>").arg(i)}});
    return list;
}

QJsonObject world(int history)
{
    return {{"tokens", QJsonObject{{"43", "token-43"}, {"44", "token-44"}}},
            {"groups", QJsonObject{{QString::number(kGroup), QJsonObject{{"name", "kept"},
                                                                         {"owner", kSender},
                                                                         {"members", QJsonArray{kSender, 44}},
                                                                         {"history", seedHistory(history)}}}}}};
}

QString text(int i)
{
    return QStringLiteral("<txt><![CDATA[burst %1]]></txt><msgtype>21</msgtype>").arg(i);
}

// Sends `count` group messages and waits until each came back relayed or refused; the bodies of
// those relayed, in order.
QStringList burst(PeerClient& sender, int count, int* refused)
{
    const qsizetype before = sender.received.size();
    for (int i = 0; i < count; ++i)
        sender.send(QStringLiteral("<message type=\"groupchat\" to=\"%1@muc.%2\"><body>%3</body></message>")
                        .arg(kGroup)
                        .arg(ScopedXmppServer::kDomain)
                        .arg(text(i).toHtmlEscaped()));
    QStringList relayed;
    *refused = 0;
    runUntil(
        [&] {
            relayed.clear();
            *refused = 0;
            for (qsizetype i = before; i < sender.received.size(); ++i) {
                const XmlElementPtr& m = sender.received[i];
                if (m->name() != u"message")
                    continue;
                if (m->attributeStringValue("type") == u"error")
                    ++*refused;
                else if (const XmlElementPtr body = m->elementForName("body"))
                    relayed << body->stringValue();
            }
            return relayed.size() + *refused >= count;
        },
        60'000);
    return relayed;
}

QStringList historyBodies(const ScopedXmppServer& server)
{
    QStringList bodies;
    for (const QJsonValue& entry :
         server.state()["groups"].toObject()[QString::number(kGroup)].toObject()["history"].toArray())
        bodies << entry.toObject()["body"].toString();
    return bodies;
}

} // namespace

// The server is one thread: a commit of its store that waits behind a busy disk (a build's
// writeback) holds every client. Where the machine has a memory-backed folder its files are
// there, through restarts, and they go with the server.
TEST(GroupChatServerStore, TheStoreIsInMemoryAndGoesWithTheServer)
{
    struct statvfs memory {};
    if (access("/dev/shm", W_OK | X_OK) != 0 || statvfs("/dev/shm", &memory) != 0 ||
        (unsigned long long)memory.f_bavail * memory.f_frsize < (256ull << 20))
        GTEST_SKIP() << "this machine has no memory-backed folder with room to spare";
    QString folder;
    {
        ScopedXmppServer server;
        ASSERT_TRUE(server.ok()) << server.log().toStdString();
        folder = server.folder();
        server.setState(world(3));
        for (const auto stop : {ScopedXmppServer::Stop::Kill, ScopedXmppServer::Stop::Term}) {
            ASSERT_TRUE(server.restart(stop)) << server.log().toStdString();
            EXPECT_EQ(historyBodies(server).size(), 3);
        }
        for (const char* file : {"/data/luvo.sqlite", "/prosody.log"}) {
            struct statfs where {};
            ASSERT_EQ(statfs((folder + file).toLocal8Bit().constData(), &where), 0) << file;
            EXPECT_EQ(where.f_type, TMPFS_MAGIC) << (folder + file).toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
}

// The test process (root) reads and writes the store the server (its own user) keeps open. Were
// the store's write-ahead log or its index (-wal, -shm) made again by the test's access, they
// would be root's for a moment; a server opening them then gets them read-only and refuses every
// write after ("attempt to write a readonly database"). So they are made once, before the server
// starts, are the server's, and no access of the test's makes them again.
TEST(GroupChatServerStore, TheTestsAccessNeverMakesTheStoresLogFilesWhichAreTheServers)
{
    const auto identity = [](const std::string& file) {
        struct stat info {};
        return stat(file.c_str(), &info) == 0 ? std::pair<ino_t, uid_t>{info.st_ino, info.st_uid}
                                              : std::pair<ino_t, uid_t>{0, 0};
    };
    {
        // Alone: the files made with the store stay through every read and write of it.
        const QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const luvotest::ChatStore store(folder.filePath("alone.sqlite").toStdString(),
                                        std::string("muc.") + ScopedXmppServer::kDomain);
        ASSERT_TRUE(store.create());
        const std::string log = store.path() + "-wal", index = store.path() + "-shm";
        const auto madeLog = identity(log), madeIndex = identity(index);
        EXPECT_NE(madeLog.first, 0u) << "no write-ahead log after the store was made";
        EXPECT_NE(madeIndex.first, 0u) << "no index of the log after the store was made";
        ASSERT_TRUE(store.write(world(2)));
        EXPECT_EQ(store.read()["groups"].toObject().size(), 1);
        EXPECT_EQ(identity(log), madeLog);
        EXPECT_EQ(identity(index), madeIndex);
    }
    // With the server: they are its own from before it starts, again after a stop that deleted
    // them, and it keeps what it writes.
    const passwd* serverUser = getuid() == 0 ? getpwnam("prosody") : nullptr;
    ScopedXmppServer server;
    ASSERT_TRUE(server.ok()) << server.log().toStdString();
    const std::string store = server.folder().toStdString() + "/data/luvo.sqlite";
    server.setState(world(1));
    ASSERT_TRUE(server.restart(ScopedXmppServer::Stop::Term)) << server.log().toStdString();
    for (const char* suffix : {"-wal", "-shm"}) {
        const auto [inode, owner] = identity(store + suffix);
        EXPECT_NE(inode, 0u) << suffix;
        if (serverUser)
            EXPECT_EQ(owner, serverUser->pw_uid) << suffix;
    }
    EXPECT_EQ(historyBodies(server).size(), 1);
    PeerClient sender(kSender, "token-43", server.port());
    ASSERT_TRUE(sender.login());
    int refused = 0;
    EXPECT_EQ(burst(sender, 2, &refused).size(), 2);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(historyBodies(server).size(), 3);
}

// Another program takes the server's port the moment it stops and listens there while it starts
// again: the start is not taken for the server's (a connection would reach the other program), and
// says so as soon as the server has found the port held.
TEST(GroupChatServerStore, AStartWhosePortAnotherProgramHoldsIsNotReady)
{
    ScopedXmppServer server;
    ASSERT_TRUE(server.ok()) << server.log().toStdString();
    const quint16 port = server.port();
    std::atomic<bool> held = false;
    int holder = -1;
    std::thread taker([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            const int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 8) == 0) {
                holder = fd;
                held = true;
                return;
            }
            close(fd);
        }
    });
    QElapsedTimer started;
    started.start();
    const bool ready = server.restart(ScopedXmppServer::Stop::Term);
    const qint64 took = started.elapsed();
    taker.join();
    ASSERT_TRUE(held) << "the port was never free to take";
    close(holder);
    EXPECT_FALSE(ready) << "the other program's listener was taken for the server";
    EXPECT_LT(took, 15000) << "ms before the start said it could not listen";
}

// Killed (SIGKILL) right after it relayed a burst, to a group with a long history: the history
// after the restart holds the seed and every message relayed, in order.
TEST(GroupChatServerStore, EveryMessageRelayedBeforeAKillIsInTheHistory)
{
    ScopedXmppServer server;
    ASSERT_TRUE(server.ok()) << server.log().toStdString();
    constexpr int kSeed = 5000;
    constexpr int kBurst = 300;
    server.setState(world(kSeed));
    PeerClient sender(kSender, "token-43", server.port());
    ASSERT_TRUE(sender.login());
    int refused = 0;
    const QStringList relayed = burst(sender, kBurst, &refused);
    ASSERT_EQ(relayed.size(), kBurst);
    ASSERT_TRUE(server.restart(ScopedXmppServer::Stop::Kill)) << server.log().toStdString();
    const QStringList history = historyBodies(server);
    ASSERT_EQ(history.size(), kSeed + kBurst);
    EXPECT_EQ(history.mid(kSeed), relayed);
}

// On a full disk (no file of the server may grow more than 64 KB) a burst is partly refused: what
// was relayed is in the history after a restart, what was refused is not, and a group changed
// while the disk is full answers an error and keeps what it had, as do the other groups.
TEST(GroupChatServerStore, AFullDiskRefusesWhatItCannotKeepAndKeepsTheRest)
{
    ScopedXmppServer server;
    ASSERT_TRUE(server.ok()) << server.log().toStdString();
    server.setState(world(100));
    ASSERT_TRUE(server.restart(ScopedXmppServer::Stop::Kill, 64 * 1024)) << server.log().toStdString();
    PeerClient sender(kSender, "token-43", server.port());
    ASSERT_TRUE(sender.login());
    int refused = 0;
    constexpr int kBurst = 600;
    const QStringList relayed = burst(sender, kBurst, &refused);
    ASSERT_EQ(relayed.size() + refused, kBurst);
    EXPECT_GT(refused, 0) << "the disk never filled";

    sender.send(QStringLiteral("<iq type=\"set\" id=\"rename\" to=\"%1@muc.%2\"><query "
                               "xmlns=\"http://jabber.org/protocol/muc#owner\"><x xmlns=\"jabber:x:data\" "
                               "type=\"submit\"><field var=\"muc#roomconfig_roomname\"><value>renamed</value></field>"
                               "</x></query></iq>")
                    .arg(kGroup)
                    .arg(ScopedXmppServer::kDomain));
    XmlElementPtr answer;
    ASSERT_TRUE(runUntil(
        [&] {
            for (const XmlElementPtr& stanza : sender.received)
                if (stanza->attributeStringValue("id") == u"rename")
                    answer = stanza;
            return answer != nullptr;
        },
        10'000));
    EXPECT_EQ(answer->attributeStringValue("type"), QStringLiteral("error"));

    ASSERT_TRUE(server.restart(ScopedXmppServer::Stop::Term)) << server.log().toStdString();
    const QJsonObject group = server.state()["groups"].toObject()[QString::number(kGroup)].toObject();
    EXPECT_EQ(group["name"].toString(), QStringLiteral("kept"));
    EXPECT_EQ(group["members"].toArray(), (QJsonArray{kSender, 44}));
    const QStringList history = historyBodies(server);
    ASSERT_EQ(history.size(), 100 + relayed.size());
    EXPECT_EQ(history.mid(100), relayed);
    EXPECT_TRUE(server.log().contains(QStringLiteral("Could not keep a message of group 100")))
        << "a refused write is logged";
}

// Another process holds the store whole while the server starts (a test's write of the state), so
// the set-up of the server's first connection to it fails on the lock. The server keeps that
// connection, and it waits for a later write lock as any other does: the message's write waits
// and is logged, instead of failing at once. (The fixture's own read of the store before the start
// waits for the lock too, which makes this case slow.)
TEST(GroupChatServerStore, AConnectionMadeWhileTheStoreWasHeldStillWaitsForALock)
{
    ScopedXmppServer server;
    ASSERT_TRUE(server.ok()) << server.log().toStdString();
    server.setState(world(0));
    const QByteArray path = (server.folder() + "/data/luvo.sqlite").toLocal8Bit();
    const auto open = [&] {
        sqlite3* held = nullptr;
        EXPECT_EQ(sqlite3_open(path.constData(), &held), SQLITE_OK);
        sqlite3_busy_timeout(held, 10'000);
        return std::unique_ptr<sqlite3, decltype(&sqlite3_close)>(held, sqlite3_close);
    };
    server.stop(ScopedXmppServer::Stop::Kill);
    {
        // Held whole: no other connection reads it until this one closes.
        const auto whole = open();
        ASSERT_EQ(sqlite3_exec(whole.get(), "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(whole.get());
        const auto refusals = [&] { return server.log().count(QStringLiteral("database is locked")); };
        const qsizetype before = refusals();
        ASSERT_TRUE(server.restart(ScopedXmppServer::Stop::Kill)) << server.log().toStdString();
        ASSERT_TRUE(runUntil([&] { return refusals() > before; }, 10'000)) << server.log().toStdString();
    }
    PeerClient asker(kSender, "token-43", server.port());
    ASSERT_TRUE(asker.login()) << server.logTail().toStdString();
    const auto write = open();
    ASSERT_EQ(sqlite3_exec(write.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(write.get());
    asker.send(QStringLiteral("<message type=\"groupchat\" to=\"%1@muc.%2\"><body>%3</body></message>")
                   .arg(kGroup)
                   .arg(ScopedXmppServer::kDomain)
                   .arg(text(0).toHtmlEscaped()));
    ASSERT_TRUE(runUntil([&] { return !asker.received.isEmpty(); }, 30'000)) << "the server never answered";
    ASSERT_EQ(sqlite3_exec(write.get(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(server.log().contains(QStringLiteral("An SQL transaction took"))) << server.logTail().toStdString();
}

// Another process holds the store's write lock past the server's wait for it (a test's write of
// the state, slow behind a busy disk): the server's write fails, and is logged with how long it
// waited; the server goes on working, a login read from the same store after it among the rest.
TEST(GroupChatServerStore, AWriteThatFailedOnTheLockLeavesTheServerWorking)
{
    ScopedXmppServer server;
    ASSERT_TRUE(server.ok()) << server.log().toStdString();
    server.setState(world(0));
    PeerClient asker(kSender, "token-43", server.port());
    ASSERT_TRUE(asker.login());
    {
        sqlite3* held = nullptr;
        const QByteArray path = (server.folder() + "/data/luvo.sqlite").toLocal8Bit();
        ASSERT_EQ(sqlite3_open(path.constData(), &held), SQLITE_OK);
        const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closing(held, sqlite3_close);
        sqlite3_busy_timeout(held, 10'000);
        ASSERT_EQ(sqlite3_exec(held, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(held);
        // A message: the server keeps it in the group's history before it relays it.
        asker.send(QStringLiteral("<message type=\"groupchat\" to=\"%1@muc.%2\"><body>%3</body></message>")
                       .arg(kGroup)
                       .arg(ScopedXmppServer::kDomain)
                       .arg(text(0).toHtmlEscaped()));
        ASSERT_TRUE(runUntil([&] { return !asker.received.isEmpty(); }, 30'000)) << "the server never answered";
        ASSERT_EQ(sqlite3_exec(held, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    EXPECT_TRUE(server.log().contains(QStringLiteral("An SQL transaction took"))) << server.log().toStdString();
    PeerClient other(44, "token-44", server.port());
    EXPECT_TRUE(other.login()) << server.logTail().toStdString();
}
