// devstate [--ops N] [--seconds S] [--runs R]
//
// What a write costs the devserver as its kept state grows: posts (10006002 over HTTP) and paid
// gifts (a room frame whose debit is written before the room hears of it) a second, through the
// whole application's servers with a state folder (as `make run` keeps it) holding 4,000 and 40,000
// posts, each taken by two keepers over copies of the same database, one after the other in this
// process:
//   before: every write reads every area whole and compares each record with the one written (the
//           keeper before the services named what they touched; InstallOptions::readStateWhole);
//   after:  every write reads and compares only the records the services name as touched.
// Each run is N (200) operations or S (10) seconds, whichever ends first, each waited for (its
// answer, or the sender's balance frame) before the next; the client runs in this process too, the
// same for both sides. The sides take turns, R (3) runs each, and each figure is the median of its
// runs, so a busy moment of the machine falls on both alike. Commits sync the log (as the
// devserver commits), so the disk's sync time is in every figure with the temporary folder
// (TMPDIR) on a disk; on tmpfs (TMPDIR=/dev/shm) a sync costs nothing and the figures are the
// servers' own work.
//
// Pinned, both sides on the same cores, nothing else placed there:
//   taskset -c 5 build/bin/devstate
// The cores it runs on are printed first.
//
// On core 7 of a machine loaded by six parallel builds (load average near 40), a second each:
//                      on a disk (--ops 300 --seconds 6)   on tmpfs (--ops 2000 --seconds 4)
//   posts   keeper       posts        gifts                  posts        gifts
//   4,000   before        48.0         21.9                   38.3         15.0
//   4,000   after        272.2        270.1                 2890.4       6864.8
//   40,000  before         5.8          2.6                    3.7          2.0
//   40,000  after        374.9        272.2                 5746.4       6145.7
// Read whole, a write costs the whole state (a tenth of the rate at ten times the posts); read by
// what was touched, the same at both sizes (on the disk the sync of each commit sets the rate).
#include "devserver/areas/gift_handlers.h"
#include "devserver/areas/seat_handlers.h"
#include "devserver/core/default_handlers.h"
#include "devserver/devserver.h"
#include "devserver/install_all.h"
#include "devserver/state/state_keeper.h"
#include "devserver/state/state_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace {

using namespace luvo::devserver;

constexpr int kFan = 200001;
constexpr int kRoom = 100101;
const QString kToken = QStringLiteral("dev-token-200001");

// One HTTP/1.1 connection, kept alive: a form POST to the main entrance and its JSON answer.
class Entrance {
public:
    explicit Entrance(quint16 port)
    {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        socket_.waitForConnected(10'000);
    }
    QJsonObject call(const QJsonObject& parameter)
    {
        const QByteArray body =
            "parameter=" +
            QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(parameter).toJson(QJsonDocument::Compact)));
        socket_.write("POST " + QByteArray(kMainEntrancePath) +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                      "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray in;
        qsizetype headEnd = -1;
        qsizetype length = -1;
        while (socket_.waitForReadyRead(30'000)) {
            in += socket_.readAll();
            if (headEnd < 0 && (headEnd = in.indexOf("\r\n\r\n")) >= 0) {
                const QByteArray head = in.left(headEnd).toLower();
                const qsizetype at = head.indexOf("content-length:");
                length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            }
            if (headEnd >= 0 && in.size() >= headEnd + 4 + length)
                return QJsonDocument::fromJson(in.mid(headEnd + 4, length)).object();
        }
        return {};
    }

private:
    QTcpSocket socket_;
};

// The fan's room socket: logged in, then each gift waited for until the balance frame comes back.
class Room {
public:
    explicit Room(const QUrl& url)
    {
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const int tag = QJsonDocument::fromJson(text.toUtf8()).object().value(QLatin1String("MsgTag")).toInt();
            if (tag == waitingFor_)
                loop_.quit();
        });
        QObject::connect(&socket_, &QWebSocket::connected, &loop_, &QEventLoop::quit);
        QObject::connect(&late_, &QTimer::timeout, &loop_, &QEventLoop::quit);
        socket_.open(url);
        wait(-1);
        send({{"MsgTag", kMsgTagRoomLogin}, {"roomId", kRoom}, {"userId", kFan}, {"token", kToken}}, kMsgParkList);
    }
    bool send(const QJsonObject& frame, int answer)
    {
        socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        return wait(answer);
    }

private:
    bool wait(int tag)
    {
        waitingFor_ = tag;
        late_.setSingleShot(true);
        late_.start(30'000);
        loop_.exec();
        const bool inTime = late_.isActive();
        late_.stop();
        return inTime;
    }
    QWebSocket socket_;
    QEventLoop loop_;
    QTimer late_;
    int waitingFor_ = 0;
};

// A state folder holding the seed's state with `posts` posts more (copies of one published through
// the servers, each its own id and place) and a fan whose balance pays for every gift.
bool makeState(const QString& folder, int posts)
{
    {
        DevServerOptions options;
        options.logRequests = false;
        DevServer server(options);
        if (!server.start())
            return false;
        InstallOptions install;
        install.stateDir = folder;
        const auto services = installAll(server, install);
        Entrance(server.port())
            .call({{"FuncTag", "10006002"},
                   {"userId", kFan},
                   {"token", kToken},
                   {"type", 1},
                   {"content", "a post of the bench's state"}});
        server.stop();
    }
    StateStore store;
    QString error;
    if (!store.open(StateKeeper::databasePath(folder), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    const std::map<QString, KeptRecords> areas = store.load();
    const KeptRecords& kept = areas.at(QStringLiteral("posts"));
    QJsonObject top;
    for (const auto& [id, row] : kept) {
        if (id.startsWith(QLatin1String("post/")) &&
            row.value(QLatin1String("place")).toDouble() > top.value(QLatin1String("place")).toDouble(-1))
            top = row;
    }
    const qint64 place = qint64(top.value(QLatin1String("place")).toDouble());
    const int firstId = kept.at(QStringLiteral("next")).value(QLatin1String("nextNewsId")).toInt();
    std::vector<StateStore::Change> changes;
    for (int i = 0; i < posts; ++i) {
        QJsonObject post = top.value(QLatin1String("post")).toObject();
        post.insert(QStringLiteral("newsId"), firstId + i);
        post.insert(QStringLiteral("content"), QStringLiteral("post %1 of the bench's state").arg(i));
        changes.push_back({QStringLiteral("posts"), QStringLiteral("post/%1").arg(firstId + i),
                           QJsonObject{{"place", place + 1 + i}, {"post", post}}});
    }
    changes.push_back({QStringLiteral("posts"), QStringLiteral("next"), QJsonObject{{"nextNewsId", firstId + posts}}});
    QJsonObject fan = areas.at(QStringLiteral("accounts")).at(QString::number(kFan));
    QJsonObject user = fan.value(QLatin1String("user")).toObject();
    user.insert(QStringLiteral("money"), 1e12);
    fan.insert(QStringLiteral("user"), user);
    changes.push_back({QStringLiteral("accounts"), QString::number(kFan), fan});
    return store.write(changes);
}

struct Rates {
    double posts = 0;
    double gifts = 0;
};

// Operations a second: `op` run until `ops` ran or `seconds` passed.
template <class Op>
double rate(int ops, double seconds, const Op& op)
{
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    while (done < ops && clock.nsecsElapsed() < qint64(seconds * 1e9)) {
        if (!op())
            return -1;
        ++done;
    }
    return done / (double(clock.nsecsElapsed()) / 1e9);
}

std::optional<Rates> measure(const QString& stateFile, bool readWhole, int ops, double seconds)
{
    QTemporaryDir folder;
    if (!QFile::copy(stateFile, StateKeeper::databasePath(folder.path())))
        return std::nullopt;
    DevServerOptions options;
    options.logRequests = false;
    DevServer server(options);
    if (!server.start())
        return std::nullopt;
    InstallOptions install;
    install.stateDir = folder.path();
    install.readStateWhole = readWhole;
    const auto services = installAll(server, install);
    if (!services->stateError().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(services->stateError()));
        return std::nullopt;
    }
    Rates rates;
    Entrance entrance(server.port());
    rates.posts = rate(ops, seconds, [&] {
        return entrance
                   .call({{"FuncTag", "10006002"},
                          {"userId", kFan},
                          {"token", kToken},
                          {"type", 1},
                          {"content", "a post while measured"}})
                   .value(QLatin1String("TagCode"))
                   .toInt(-1) == 0;
    });
    Room room(server.roomSocketUrl(kRoom));
    rates.gifts = rate(ops, seconds, [&] {
        return room.send({{"MsgTag", kMsgGift}, {"dUserId", kRoom}, {"giftId", 1001}, {"giftCount", 1}},
                         kMsgGiftBalance);
    });
    server.stop();
    return rates;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int ops = 200;
    double seconds = 10;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--ops") == 0)
            ops = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    cpu_set_t cores;
    CPU_ZERO(&cores);
    sched_getaffinity(0, sizeof cores, &cores);
    QStringList list;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &cores))
            list << QString::number(core);
    }
    std::printf("cores: %s (both sides)\n", qPrintable(list.join(u',')));
    std::printf("%-8s %-7s %12s %12s\n", "posts", "keeper", "posts/s", "gifts/s");
    for (const int posts : {4000, 40000}) {
        QTemporaryDir folder;
        if (!makeState(folder.path(), posts)) {
            std::fprintf(stderr, "devstate: the state of %d posts could not be made\n", posts);
            return 1;
        }
        std::map<bool, std::vector<Rates>> measured; // by reading whole
        for (int run = 0; run < runs; ++run) {
            for (const bool whole : {true, false}) {
                const std::optional<Rates> r = measure(StateKeeper::databasePath(folder.path()), whole, ops, seconds);
                if (!r) {
                    std::fprintf(stderr, "devstate: the servers did not start over the state\n");
                    return 1;
                }
                measured[whole].push_back(*r);
            }
        }
        for (const bool whole : {true, false}) {
            const std::vector<Rates>& r = measured[whole];
            const auto median = [&r](double Rates::*field) {
                std::vector<double> values;
                for (const Rates& one : r)
                    values.push_back(one.*field);
                std::sort(values.begin(), values.end());
                return values[values.size() / 2];
            };
            std::printf("%-8d %-7s %12.1f %12.1f\n", posts, whole ? "before" : "after", median(&Rates::posts),
                        median(&Rates::gifts));
        }
        std::fflush(stdout);
    }
    return 0;
}
