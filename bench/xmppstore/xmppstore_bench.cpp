// xmppstore [--messages N] [--paced-seconds S] [--rate N]
//
// A member sends N (3,000) text messages to a group on a loopback Prosody; the group chat client
// of another member receives each and stores it (arrivals written together with the unread counts
// they change, one saved write per batch).
//   1. received and stored: from the first send until the last message is stored, with the group
//      on the receiver's screen and not (its unread count kept), each in a group of its own;
//      then --rate (10,000) messages a minute for --paced-seconds (60; 0: none), on screen and
//      not: how many of them the store kept, how many it recorded as a gap for the history fetch,
//      how many the server relayed (its history), how long after the last send the last one was
//      stored (the wait ends when nothing more arrives for 10 s), and the server's CPU time over
//      the wall time (near 1: the server is what limits);
//   2. stored: the same N received stanzas handed to the store again, in a fresh file;
//   3. closing: a store closed with its waiting line full (what exit waits for);
//   4. bounds: the same rows inserted straight into SQLite with one prepared statement, in one
//      transaction (what any store of these rows costs at least) and in one transaction per
//      message (what storing each message as it arrives costs);
//   5. paced into the store alone, a group not on screen, --rate a minute for --paced-seconds, each
//      message's unread count in the transaction that stores it: how many were kept, and how many
//      of the others were recorded as a gap for the history fetch.
// The rates of 1 are end to end through the test chat server, which takes most of a core on them
// (its CPU share is printed): they measure that server at least as much as the client; the store's
// own rate is the "store alone" row.
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "bench/support/spin.h"

#include "platform/coredata/managed_object_context.h"
#include "platform/xmpp/xmpp_stream.h"
#include "tests/support/xmpp_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kReceiver = 42;
constexpr int kSender = 43;
constexpr int kGroup = 100;
constexpr int kPacedGroup = 200;

// The sending member: logs in with the legacy login and sends raw stanzas.
class Sender : public XmppStreamDelegate {
public:
    explicit Sender(quint16 port)
    {
        stream.setMyJID(XmppJID(QString::number(kSender), QString::fromLatin1(ScopedXmppServer::kDomain), "iOS"));
        stream.setHostName(QStringLiteral("127.0.0.1"));
        stream.setHostPort(port);
        stream.addDelegate(this);
    }
    void xmppStreamDidConnect(XmppStream*) override
    {
        stream.sendRaw(QStringLiteral("<iq type=\"set\" id=\"login\"><query xmlns=\"jabber:iq:auth\"><username>%1"
                                      "</username><password>t</password><resource>iOS</resource></query></iq>")
                           .arg(kSender)
                           .toUtf8());
    }
    bool xmppStreamDidReceiveIQ(XmppStream*, const XmlElementPtr& iq) override
    {
        loggedIn = loggedIn || iq->attributeStringValue("id") == u"login";
        return true;
    }
    XmppStream stream;
    bool loggedIn = false;
};

class Counter : public QObject {
public:
    void listen(LuvoXMPPManager& manager)
    {
        manager.messages().events().didReceiveIncomingChatMsg.subscribe(
            this, [this](const auto& m) { xmppManagerDidReceiveIncomingChatMsg(m); });
    }
    void xmppManagerDidReceiveIncomingChatMsg(const LuvoXMPPMessageObjectPtr& m)
    {
        ++stored;
        ++byGroup[m->groupId];
    }
    int stored = 0;
    QHash<int, int> byGroup;
};

QByteArray groupText(int group, int i)
{
    return QStringLiteral("<message type=\"groupchat\" to=\"%1@muc.%2\"><body>&lt;txt&gt;&lt;![CDATA["
                          "message %3 of the benchmark]]&gt;&lt;/txt&gt;&lt;msgtype&gt;21&lt;/"
                          "msgtype&gt;&lt;msgid&gt;ID-%1-%3&lt;/msgid&gt;</body></message>")
        .arg(group)
        .arg(ScopedXmppServer::kDomain)
        .arg(i)
        .toUtf8();
}

struct Options {
    int n = 3000;
    int pacedSeconds = 60;
    int perMinute = 10'000;
    int paced() const { return perMinute * pacedSeconds / 60; }
};

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--messages") == 0)
            options.n = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--paced-seconds") == 0)
            options.pacedSeconds = std::max(0, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rate") == 0)
            options.perMinute = std::max(1, std::atoi(argv[i + 1]));
    }
    return options;
}

// The server and the two members, logged in.
struct Session {
    ScopedXmppServer& server;
    LuvoXMPPManager& manager;
    Counter& counter;
    Sender& sender;
};

// 1. Received from Prosody and stored as fast as the server relays: kGroup on screen, kGroup + 1 not.
struct Bursts {
    double received[2] = {0, 0};
    double serverShare[2] = {0, 0}; // the server's CPU time over the wall time of the run
};

bool receiveBursts(Session& s, int n, Bursts* figures)
{
    for (const bool onScreen : {true, false}) {
        const int group = onScreen ? kGroup : kGroup + 1;
        s.manager.setViewingGroup(onScreen ? group : 0);
        const int before = s.counter.stored;
        const double serverBefore = s.server.cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < n; ++i)
            s.sender.stream.sendRaw(groupText(group, i));
        if (!spinUntil([&] { return s.counter.stored - before >= n; }, 600'000)) {
            std::fprintf(stderr, "only %d of %d stored\n", s.counter.stored - before, n);
            return false;
        }
        const qint64 ms = std::max<qint64>(1, timer.elapsed());
        figures->received[onScreen ? 0 : 1] = n * 1000.0 / ms;
        figures->serverShare[onScreen ? 0 : 1] = (s.server.cpuSeconds() - serverBefore) * 1000.0 / ms;
    }
    s.manager.setViewingGroup(0);
    return true;
}

// Paced through Prosody: perMinute messages a minute, on screen or not; what the store kept.
// Where a message that was not kept went: the server's history holds what it relayed; what the
// client received is stored, or recorded as a gap before a stored one.
struct PacedClient {
    int kept = 0;
    int gap = 0;
    int relayed = 0;
    double lastMs = 0;      // from the last send until the last message was stored
    double serverShare = 0; // the server's CPU time over the wall time, sending and after
};

PacedClient receivePaced(Session& s, const Options& options, bool onScreen)
{
    const int paced = options.paced();
    const int group = onScreen ? kPacedGroup : kPacedGroup + 1;
    s.manager.setViewingGroup(onScreen ? group : 0);
    const double serverBefore = s.server.cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    for (int sent = 0; sent < paced;) {
        const int due = std::min(paced, int(clock.elapsed() * options.perMinute / 60'000) + 1);
        for (; sent < due; ++sent)
            s.sender.stream.sendRaw(groupText(group, sent));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    // Waits until everything is stored, or nothing more arrives for 10 s.
    QElapsedTimer sinceSent;
    sinceSent.start();
    int seen = s.counter.byGroup.value(group);
    qint64 lastArrival = 0;
    spinUntil(
        [&] {
            if (s.counter.byGroup.value(group) != seen) {
                seen = s.counter.byGroup.value(group);
                lastArrival = sinceSent.elapsed();
            }
            return seen >= paced || sinceSent.elapsed() - lastArrival > 10'000;
        },
        600'000);
    PacedClient figures;
    figures.lastMs = double(lastArrival);
    figures.serverShare = (s.server.cpuSeconds() - serverBefore) * 1000.0 / std::max<qint64>(1, clock.elapsed());
    for (const auto& m : s.manager.xmppStorage()->messages(group, kReceiver)) {
        ++figures.kept;
        figures.gap += m->notfetchedCount;
    }
    // The server writes its history a while after a burst once it is long: read again until
    // everything sent is there, for at most 30 s.
    const auto relayed = [&] {
        return int(
            s.server.state()["groups"].toObject()[QString::number(group)].toObject()["history"].toArray().size());
    };
    QElapsedTimer reading;
    reading.start();
    while ((figures.relayed = relayed()) < paced && reading.elapsed() < 30'000)
        spinUntil([] { return false; }, 1000);
    s.manager.setViewingGroup(0);
    return figures;
}

XmlElementPtr stanzaOf(const LuvoXMPPMessageObjectPtr& m)
{
    auto stanza = XmlElement::element("message");
    stanza->addAttribute("type", "groupchat");
    stanza->addAttribute("from",
                         QStringLiteral("%1@muc.%2/%3").arg(kGroup).arg(ScopedXmppServer::kDomain).arg(m->userId));
    stanza->addAttribute("stamp", qint64(m->timestamp));
    stanza->addChild(m->body());
    return stanza;
}

constexpr int kWaiting = LuvoXMPPCoreDataStorage::kMaxWaitingMessages;

// 2. The store alone, on the same stanzas, in a fresh file: messages a second.
double storeAlone(const LuvoXMPPCoreDataStorage::MessageList& rows)
{
    LuvoXMPPCoreDataStorage store(QStringLiteral("bench_store"));
    int done = 0;
    int submitted = 0;
    QElapsedTimer timer;
    timer.start();
    for (const auto& m : rows) {
        // Kept within the waiting line's bound, as a server that waits for acknowledgements would.
        if (submitted - done >= kWaiting)
            spinUntil([&] { return submitted - done < kWaiting; }, 600'000);
        ++submitted;
        store.handleIncomingMessageUserCompletion(stanzaOf(m), kReceiver,
                                                  [&](const LuvoXMPPMessageObjectPtr&, bool) { ++done; });
    }
    spinUntil([&] { return done >= int(rows.size()); }, 600'000);
    return rows.size() * 1000.0 / std::max<qint64>(1, timer.elapsed());
}

// 3. Closing with the waiting line full: milliseconds.
qint64 closeWithLineFull(const LuvoXMPPCoreDataStorage::MessageList& rows)
{
    auto store = std::make_unique<LuvoXMPPCoreDataStorage>(QStringLiteral("bench_close"));
    for (int i = 0; i < kWaiting; ++i)
        store->handleIncomingMessageUserCompletion(stanzaOf(rows[i % rows.size()]), kReceiver,
                                                   [](const LuvoXMPPMessageObjectPtr&, bool) {});
    QElapsedTimer timer;
    timer.start();
    store.reset();
    return timer.elapsed();
}

// 4. The bounds: straight into SQLite, in one transaction and in one per message (messages a second).
struct Bounds {
    double oneTransaction = 0;
    double perMessage = 0;
};

Bounds sqliteBounds(const QString& folder, const LuvoXMPPCoreDataStorage::MessageList& rows)
{
    QString error;
    auto direct = ManagedObjectContext::open(folder + "/bound.sqlite",
                                             "CREATE TABLE m (id INTEGER PRIMARY KEY, accountId INTEGER, groupId "
                                             "INTEGER, userId INTEGER, timestamp REAL, bodyStr TEXT, notfetchedCount "
                                             "INTEGER)",
                                             &error);
    const auto insert = [&](const LuvoXMPPMessageObjectPtr& m) {
        direct->execute("INSERT INTO m (accountId, groupId, userId, timestamp, bodyStr, notfetchedCount) VALUES (?, ?, "
                        "?, ?, ?, 0)",
                        {kReceiver, kGroup, m->userId, m->timestamp, m->bodyStr()});
    };
    Bounds bounds;
    QElapsedTimer timer;
    timer.start();
    for (const auto& m : rows)
        insert(m);
    direct->save(&error);
    bounds.oneTransaction = rows.size() * 1000.0 / std::max<double>(0.001, timer.nsecsElapsed() / 1e6);
    timer.restart();
    for (const auto& m : rows) {
        insert(m);
        direct->save(&error);
    }
    bounds.perMessage = rows.size() * 1000.0 / std::max<double>(0.001, timer.nsecsElapsed() / 1e6);
    return bounds;
}

// 5. Paced into the store alone, group not on screen, the unread count with each message.
struct PacedStore {
    int kept = 0;
    int gap = 0;
    int unread = 0;
};

PacedStore pacedIntoStore(const Options& options)
{
    LuvoXMPPCoreDataStorage store(QStringLiteral("bench_paced"));
    const int paced = options.paced();
    const int group = kPacedGroup + 2;
    int done = 0;
    QElapsedTimer clock;
    clock.start();
    for (int sent = 0; sent < paced;) {
        const int due = std::min(paced, int(clock.elapsed() * options.perMinute / 60'000) + 1);
        for (; sent < due; ++sent) {
            auto stanza = XmlElement::parse(
                QStringLiteral("<message type=\"groupchat\" from=\"%1@muc.%2/%3\" stamp=\"%4\"><body><txt>message "
                               "%4 of the benchmark</txt><msgtype>21</msgtype><msgid>P%4</msgid></body></message>")
                    .arg(group)
                    .arg(ScopedXmppServer::kDomain)
                    .arg(kSender)
                    .arg(sent + 1)
                    .toUtf8());
            store.handleIncomingMessageUserCompletion(stanza, kReceiver,
                                                      [&](const LuvoXMPPMessageObjectPtr&, bool) { ++done; }, {1});
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    spinUntil([&] { return done >= paced; }, 600'000);
    store.executeBlock([](ManagedObjectContext*) {}); // the unread writes queued meanwhile
    PacedStore figures;
    for (const auto& m : store.messages(group, kReceiver)) {
        ++figures.kept;
        figures.gap += m->notfetchedCount;
    }
    figures.unread = store.unreadMessageCount(kReceiver, group);
    return figures;
}

struct Figures {
    qint64 stored = 0;
    int unread = 0;
    Bursts bursts;
    double storeOnly = 0;
    qint64 closingMs = 0;
    Bounds bounds;
    PacedClient pacedClient[2];
    PacedStore pacedStore;
};

void printFigures(const Options& options, const Figures& f)
{
    const double bound = f.bounds.oneTransaction;
    std::printf("messages: %d (stored %lld; unread of the group not on screen %d)\n\n", options.n, f.stored, f.unread);
    std::printf("| path | messages/s | of the bound |\n|---|---:|---:|\n");
    std::printf("| end to end through the test chat server (its CPU %.2f of a core), group on screen | %.0f | %.4f |\n",
                f.bursts.serverShare[0], f.bursts.received[0], f.bursts.received[0] / bound);
    std::printf("| end to end through the test chat server (its CPU %.2f of a core), group not on screen | %.0f | "
                "%.4f |\n",
                f.bursts.serverShare[1], f.bursts.received[1], f.bursts.received[1] / bound);
    std::printf("| stored, same stanzas (store alone) | %.0f | %.4f |\n", f.storeOnly, f.storeOnly / bound);
    std::printf("| bound: straight into SQLite, one transaction | %.0f | 1 |\n", bound);
    std::printf("| straight into SQLite, one transaction per message | %.0f | %.4f |\n", f.bounds.perMessage,
                f.bounds.perMessage / bound);
    std::printf("\nclosing a store with %d messages waiting: %lld ms\n", kWaiting, f.closingMs);
    std::printf("server's CPU time over the wall time while receiving: %.2f on screen, %.2f not\n",
                f.bursts.serverShare[0], f.bursts.serverShare[1]);
    const int paced = options.paced();
    if (paced == 0)
        return;
    std::printf("\nthrough Prosody, %d messages a minute for %d s:\n", options.perMinute, options.pacedSeconds);
    std::printf("| group | kept | recorded as a gap | lost | relayed by the server | last stored after the last "
                "send | server's CPU / wall |\n|---|---:|---:|---:|---:|---:|---:|\n");
    for (int i = 0; i < 2; ++i) {
        const PacedClient& c = f.pacedClient[i];
        std::printf("| %s | %d of %d | %d | %d | %d | %.1f s | %.2f |\n", i == 0 ? "on screen" : "not on screen",
                    c.kept, paced, c.gap, paced - c.kept - c.gap, c.relayed, c.lastMs / 1000.0, c.serverShare);
    }
    std::printf("\nthe store alone, %d messages a minute for %d s, group not on screen:\n", options.perMinute,
                options.pacedSeconds);
    std::printf("| kept | recorded as a gap | lost | unread count |\n|---:|---:|---:|---:|\n");
    const PacedStore& p = f.pacedStore;
    std::printf("| %d of %d | %d | %d | %d |\n", p.kept, paced, p.gap, paced - p.kept - p.gap, p.unread);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    QTemporaryDir home;
    qputenv("LUVO_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    ScopedXmppServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "prosody did not start:\n%s\n", qPrintable(server.log()));
        return 1;
    }
    QJsonObject groups;
    for (int g : {kGroup, kGroup + 1, kPacedGroup, kPacedGroup + 1})
        groups[QString::number(g)] =
            QJsonObject{{"name", "bench"}, {"owner", kSender}, {"members", QJsonArray{kSender, kReceiver}}};
    server.setState(QJsonObject{{"any_token", true}, {"groups", groups}});
    qputenv("LUVO_SETTING_XMPP_HOST", "127.0.0.1");
    qputenv("LUVO_SETTING_XMPP_PORT", QByteArray::number(server.port()));
    qputenv("LUVO_SETTING_XMPP_DOMAIN", ScopedXmppServer::kDomain);

    LuvoXMPPConnection stream;
    LuvoXMPPManager manager(stream);
    Counter counter;
    counter.listen(manager);
    manager.loginWithUserIDAndToken(kReceiver, QStringLiteral("t"));
    Sender sender(server.port());
    sender.stream.connectWithTimeout(30'000);
    if (!spinUntil([&] { return manager.isLogin() && sender.loggedIn; }, 20'000)) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    Session session{server, manager, counter, sender};
    Figures figures;
    if (!receiveBursts(session, options.n, &figures.bursts))
        return 1;
    figures.unread = manager.xmppStorage()->unreadMessageCount(kReceiver, kGroup + 1);
    const auto rows = manager.xmppStorage()->messages(kGroup, kReceiver);
    figures.stored = qint64(rows.size());
    if (options.paced() > 0)
        for (const bool onScreen : {true, false})
            figures.pacedClient[onScreen ? 0 : 1] = receivePaced(session, options, onScreen);
    figures.storeOnly = storeAlone(rows);
    figures.closingMs = closeWithLineFull(rows);
    figures.bounds = sqliteBounds(home.path(), rows);
    if (options.paced() > 0)
        figures.pacedStore = pacedIntoStore(options);
    printFigures(options, figures);
    return 0;
}
