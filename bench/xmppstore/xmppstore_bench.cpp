// xmppstore [--messages N]
//
// A member sends N text messages to a group on a loopback Prosody; the group chat client of
// another member receives each and stores it (arrivals written together, one saved write per batch).
//   1. received and stored: from the first send until the last message is stored;
//   2. stored: the same N received stanzas handed to the store again, in a fresh file;
//   3. closing: a store closed with its waiting line full (what exit waits for);
//   4. bounds: the same rows inserted straight into SQLite with one prepared statement, in one
//      transaction (what any store of these rows costs at least) and in one transaction per
//      message (what storing each message as it arrives costs).
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "bench/support/spin.h"

#include "platform/coredata/managed_object_context.h"
#include "platform/xmpp/xmpp_stream.h"
#include "tests/support/xmpp_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kReceiver = 42;
constexpr int kSender = 43;
constexpr int kGroup = 100;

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

class Counter : public QObject, public LuvoXMPPManagerDelegate {
public:
    void xmppManagerDidReceiveIncomingChatMsg(LuvoXMPPManager*, const LuvoXMPPMessageObjectPtr&) override { ++stored; }
    int stored = 0;
};

} // namespace

int main(int argc, char** argv)
{
    int n = 300;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--messages") == 0)
            n = std::atoi(argv[i + 1]);
    }
    QTemporaryDir home;
    qputenv("LUVO_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    ScopedXmppServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "prosody did not start:\n%s\n", qPrintable(server.log()));
        return 1;
    }
    server.setState(QJsonObject{
        {"any_token", true},
        {"groups", QJsonObject{{QString::number(kGroup), QJsonObject{{"name", "bench"},
                                                                     {"owner", kSender},
                                                                     {"members", QJsonArray{kSender, kReceiver}}}}}}});
    qputenv("LUVO_SETTING_XMPP_HOST", "127.0.0.1");
    qputenv("LUVO_SETTING_XMPP_PORT", QByteArray::number(server.port()));
    qputenv("LUVO_SETTING_XMPP_DOMAIN", ScopedXmppServer::kDomain);

    LuvoXMPPManager manager;
    Counter counter;
    manager.addDelegate(&counter);
    manager.loginWithUserIDAndToken(kReceiver, QStringLiteral("t"));
    Sender sender(server.port());
    sender.stream.connectWithTimeout(30'000);
    if (!spinUntil([&] { return manager.isLogin() && sender.loggedIn; }, 20'000)) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }

    // 1. Received from Prosody and stored.
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i)
        sender.stream.sendRaw(
            QStringLiteral("<message type=\"groupchat\" to=\"%1@muc.%2\"><body>&lt;txt&gt;&lt;![CDATA["
                           "message %3 of the benchmark]]&gt;&lt;/txt&gt;&lt;msgtype&gt;21&lt;/"
                           "msgtype&gt;&lt;msgid&gt;ID-%3&lt;/msgid&gt;</body></message>")
                .arg(kGroup)
                .arg(ScopedXmppServer::kDomain)
                .arg(i)
                .toUtf8());
    if (!spinUntil([&] { return counter.stored >= n; }, 600'000)) {
        std::fprintf(stderr, "only %d of %d stored\n", counter.stored, n);
        return 1;
    }
    const double received = n * 1000.0 / std::max<qint64>(1, timer.elapsed());
    const auto rows = manager.xmppStorage()->messages(kGroup, kReceiver);

    // 2. The store alone, on the same stanzas, in a fresh file.
    const auto stanzaOf = [](const LuvoXMPPMessageObjectPtr& m) {
        auto stanza = XmlElement::element("message");
        stanza->addAttribute("type", "groupchat");
        stanza->addAttribute("from",
                             QStringLiteral("%1@muc.%2/%3").arg(kGroup).arg(ScopedXmppServer::kDomain).arg(m->userId));
        stanza->addAttribute("stamp", qint64(m->timestamp));
        stanza->addChild(m->body());
        return stanza;
    };
    constexpr int kWaiting = LuvoXMPPCoreDataStorage::kMaxWaitingMessages;
    double storeOnly = 0;
    {
        LuvoXMPPCoreDataStorage store(QStringLiteral("bench_store"));
        int done = 0;
        int submitted = 0;
        timer.restart();
        for (const auto& m : rows) {
            // Kept within the waiting line's bound, as a server that waits for acknowledgements would.
            if (submitted - done >= kWaiting)
                spinUntil([&] { return submitted - done < kWaiting; }, 600'000);
            ++submitted;
            store.handleIncomingMessageUserCompletion(stanzaOf(m), kReceiver,
                                                      [&](const LuvoXMPPMessageObjectPtr&, bool) { ++done; });
        }
        spinUntil([&] { return done >= int(rows.size()); }, 600'000);
        storeOnly = rows.size() * 1000.0 / std::max<qint64>(1, timer.elapsed());
    }

    // 3. Closing with the waiting line full.
    qint64 closingMs = 0;
    {
        auto store = std::make_unique<LuvoXMPPCoreDataStorage>(QStringLiteral("bench_close"));
        for (int i = 0; i < kWaiting; ++i)
            store->handleIncomingMessageUserCompletion(stanzaOf(rows[i % rows.size()]), kReceiver,
                                                       [](const LuvoXMPPMessageObjectPtr&, bool) {});
        timer.restart();
        store.reset();
        closingMs = timer.elapsed();
    }

    // 3. The bound: straight into SQLite, one transaction.
    QString error;
    auto direct = ManagedObjectContext::open(home.path() + "/bound.sqlite",
                                             "CREATE TABLE m (id INTEGER PRIMARY KEY, accountId INTEGER, groupId "
                                             "INTEGER, userId INTEGER, timestamp REAL, bodyStr TEXT, notfetchedCount "
                                             "INTEGER)",
                                             &error);
    timer.restart();
    for (const auto& m : rows)
        direct->execute("INSERT INTO m (accountId, groupId, userId, timestamp, bodyStr, notfetchedCount) VALUES (?, ?, "
                        "?, ?, ?, 0)",
                        {kReceiver, kGroup, m->userId, m->timestamp, m->bodyStr()});
    direct->save(&error);
    const double bound = rows.size() * 1000.0 / std::max<double>(0.001, timer.nsecsElapsed() / 1e6);
    timer.restart();
    for (const auto& m : rows) {
        direct->execute("INSERT INTO m (accountId, groupId, userId, timestamp, bodyStr, notfetchedCount) VALUES (?, ?, "
                        "?, ?, ?, 0)",
                        {kReceiver, kGroup, m->userId, m->timestamp, m->bodyStr()});
        direct->save(&error);
    }
    const double perMessage = rows.size() * 1000.0 / std::max<double>(0.001, timer.nsecsElapsed() / 1e6);

    std::printf("messages: %d (stored %lld)\n\n", n, qint64(rows.size()));
    std::printf("| path | messages/s | of the bound |\n|---|---:|---:|\n");
    std::printf("| received from Prosody and stored (client) | %.0f | %.4f |\n", received, received / bound);
    std::printf("| stored, same stanzas (store alone) | %.0f | %.4f |\n", storeOnly, storeOnly / bound);
    std::printf("| bound: straight into SQLite, one transaction | %.0f | 1 |\n", bound);
    std::printf("| straight into SQLite, one transaction per message | %.0f | %.4f |\n", perMessage,
                perMessage / bound);
    std::printf("\nclosing a store with %d messages waiting: %lld ms\n", kWaiting, closingMs);
    return 0;
}
