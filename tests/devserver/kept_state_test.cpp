// What luvo-devserver keeps across runs when given a state folder (as `make run` gives it): the
// kinds of state a user makes survive a restart, passwords are kept only hashed, a process killed
// in the middle of a write leaves the last whole state, and without a folder (as tests start it)
// every start is the seed's.
#include "tests/devserver/http_client.h"

#include "tests/support/chat_store.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/emoticon_handlers.h"
#include "devserver/areas/family_handlers.h"
#include "devserver/areas/gift_handlers.h"
#include "devserver/areas/hd_handlers.h"
#include "devserver/areas/messages_handlers.h"
#include "devserver/areas/news_store_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/areas/redpacket_handlers.h"
#include "devserver/areas/registration_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/areas/seat_handlers.h"
#include "devserver/areas/shell_handlers.h"
#include "devserver/areas/task_handlers.h"
#include "devserver/areas/vote_handlers.h"
#include "devserver/core/default_handlers.h"
#include "devserver/install_all.h"
#include "devserver/state/state_keeper.h"
#include "devserver/state/state_store.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtEndian>

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kept_state_test {

using namespace luvo::devserver;

constexpr int kFan = 200001; // the seed account "luvofan" / "luvo2026"
constexpr int kHost = 100103;
const QJsonObject kFanToken{{"userId", kFan}, {"token", "dev-token-200001"}};

// The whole application's servers with a state folder, as luvo-devserver runs them.
struct RunningServers {
    explicit RunningServers(const QString& stateDir)
    {
        InstallOptions options;
        options.stateDir = stateDir;
        services = installAll(server.server(), options);
    }
    ScopedDevServer server;
    std::unique_ptr<InstalledServices> services;
};

QJsonObject call(DevServer& server, QJsonObject parameter, const QJsonObject& signedIn = kFanToken)
{
    for (auto it = signedIn.begin(); it != signedIn.end(); ++it)
        parameter.insert(it.key(), it.value());
    return httpRequest(server.httpUrl(QLatin1String(kMainEntrancePath)), parameterForm(parameter)).json;
}

int tagCode(const QJsonObject& reply)
{
    return reply.value(QLatin1String("TagCode")).toInt(-1);
}

// The account server's functions are signed: "sv" over the other fields, by name without regard
// to case, and the credentials scrambled.
QJsonObject signedCall(DevServer& server, QJsonObject parameter)
{
    return signedCallAt(server.httpUrl(QLatin1String(kMainEntrancePath)), std::move(parameter));
}

// The fan's id and token at the servers of `entrance`, from a login: luvo-devserver gives every
// account a random token of its own.
QJsonObject fanAt(const QUrl& entrance)
{
    return signIn(entrance, QStringLiteral("luvofan"), QStringLiteral("luvo2026"));
}

QJsonObject loginReply(DevServer& server, const QString& name, const QString& password)
{
    const AccountService keys;
    return signedCall(server, {{"FuncTag", kFuncAccountLogin},
                               {"up", keys.scramble(QStringLiteral("u=%1&p=%2").arg(name, password))}});
}

int login(DevServer& server, const QString& name, const QString& password)
{
    return tagCode(loginReply(server, name, password));
}

// The balance a login reports (with the password of the moment).
qint64 balance(DevServer& server)
{
    for (const char* password : {"luvo2026", "newsecret7"}) {
        const QJsonObject reply = loginReply(server, QStringLiteral("luvofan"), QLatin1String(password));
        if (tagCode(reply) == 0)
            return qint64(reply.value(QLatin1String("money")).toDouble(-1));
    }
    return -1;
}

// One kind of state: what the user does, and whether the server shows it.
struct Kind {
    const char* name;
    std::function<void(DevServer&)> make;
    std::function<bool(DevServer&)> shows;
};

const Kind kKinds[] = {
    {"a post",
     [](DevServer& s) {
         EXPECT_EQ(tagCode(call(s, {{"FuncTag", kFuncPublishNews}, {"type", 1}, {"content", "kept across runs"}})), 0);
     },
     [](DevServer& s) {
         const QJsonObject mine = call(s, {{"FuncTag", kFuncUserNews}, {"userId", kFan}, {"pageIndex", 1}});
         return QJsonDocument(mine).toJson().contains("kept across runs");
     }},
    {"a follow",
     [](DevServer& s) {
         EXPECT_EQ(tagCode(call(s, {{"FuncTag", kFuncFollowUser}, {"followedIds", QString::number(kHost)}})), 0);
     },
     [](DevServer& s) {
         return call(s, {{"FuncTag", kFuncCheckFollow}, {"followedId", kHost}}).value("count").toInt() == 1;
     }},
    {"a family application",
     [](DevServer& s) {
         EXPECT_EQ(tagCode(call(s, {{"FuncTag", kFuncJoinFamily}, {"familyId", 2}})), 0);
     },
     [](DevServer& s) {
         return call(s, {{"FuncTag", kFuncMyFamilyInfo}}).value("familyId").toInt() == 2;
     }},
    {"the balance after a recharge",
     [](DevServer& s) {
         const QString orderId =
             call(s, {{"FuncTag", kFuncIAPOrder}, {"productId", "com.luvo.vevav.300"}}).value("orderId").toString();
         ASSERT_FALSE(orderId.isEmpty());
         EXPECT_EQ(tagCode(call(s, {{"FuncTag", kFuncIAPConfirm},
                                    {"orderId", orderId},
                                    {"iphoneChargeId", "tx-kept"},
                                    {"receiptData", signedStoreReceipt("tx-kept", "com.luvo.vevav.300")}})),
                   0);
     },
     [](DevServer& s) { return balance(s) == 1200 + 300; }},
    {"a changed password, then a login with it",
     [](DevServer& s) {
         const AccountService keys;
         QJsonObject change{{"FuncTag", kFuncChangePassword},
                            {"up", keys.scramble(QStringLiteral("u=luvofan&p=luvo2026"))},
                            {"dp", keys.scramble(QStringLiteral("dp=newsecret7"))}};
         change.insert("userId", kFan);
         change.insert("token", "dev-token-200001");
         EXPECT_EQ(tagCode(signedCall(s, change)), 0);
     },
     [](DevServer& s) {
         return login(s, QStringLiteral("luvofan"), QStringLiteral("newsecret7")) == 0 &&
                login(s, QStringLiteral("luvofan"), QStringLiteral("luvo2026")) == kTagCodeWrongPassword;
     }},
};

TEST(DevServerKeptState, WhatAUserDidSurvivesARestartAndOnlyThere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        RunningServers servers(folder.path());
        ASSERT_TRUE(servers.services->stateError().isEmpty()) << servers.services->stateError().toStdString();
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(kind.name);
            EXPECT_FALSE(kind.shows(servers.server.server())) << "the seed already shows it";
            kind.make(servers.server.server());
            EXPECT_TRUE(kind.shows(servers.server.server()));
        }
    }
    {
        RunningServers again(folder.path());
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(kind.name);
            EXPECT_TRUE(again.server.server().isRunning());
            EXPECT_TRUE(kind.shows(again.server.server())) << "lost by the restart";
        }
    }
    {
        // Without a folder, as tests start it, and with a new one (run-local --fresh): the seed.
        QTemporaryDir freshFolder;
        for (const QString& dir : {QString(), freshFolder.path()}) {
            RunningServers seed(dir);
            for (const Kind& kind : kKinds) {
                SCOPED_TRACE(kind.name);
                EXPECT_FALSE(kind.shows(seed.server.server()));
            }
        }
    }
    // The database holds hashes of the passwords, never the texts.
    QFile database(StateKeeper::databasePath(folder.path()));
    ASSERT_TRUE(database.open(QIODevice::ReadOnly));
    QByteArray bytes = database.readAll();
    QFile log(StateKeeper::databasePath(folder.path()) + QStringLiteral("-wal"));
    if (log.open(QIODevice::ReadOnly))
        bytes += log.readAll();
    EXPECT_TRUE(bytes.contains("pbkdf2-sha256$"));
    EXPECT_FALSE(bytes.contains("newsecret7"));
    EXPECT_FALSE(bytes.contains("luvo2026"));
}

// The settings send what changed with the city and gender of the moment, and the nickname only
// when it changed: a field a request leaves out keeps its value, in a login and on the profile card,
// across a restart. Each row goes on from the one before.
TEST(DevServerKeptState, AProfileChangeKeepsWhatItDoesNotNameAcrossARestart)
{
    const struct {
        const char* name;
        QJsonObject change;
        QString nickname;
        int gender;
        int city;
    } cases[] = {
        {"the city alone", {{"gender", 1}, {"city", 2}}, QStringLiteral("Luvo Fan"), 1, 2},
        {"the gender alone", {{"gender", 0}, {"city", 2}}, QStringLiteral("Luvo Fan"), 0, 2},
        {"the nickname alone",
         {{"nickname", "Fan Renamed"}, {"gender", 0}, {"city", 2}},
         QStringLiteral("Fan Renamed"),
         0,
         2},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RunningServers servers(folder.path());
            QJsonObject change = c.change;
            change.insert("FuncTag", kFuncUpdateMyInfo);
            ASSERT_EQ(tagCode(call(servers.server.server(), change)), 0);
        }
        RunningServers again(folder.path());
        const QJsonObject login =
            loginReply(again.server.server(), QStringLiteral("luvofan"), QStringLiteral("luvo2026"));
        const QJsonObject card = call(again.server.server(), {{"FuncTag", kFuncUserInfo}, {"userId", kFan}});
        for (const QJsonObject& shown : {login, card}) {
            EXPECT_EQ(shown.value("nickname").toString(), c.nickname);
            EXPECT_EQ(shown.value("gender").toInt(-1), c.gender);
            EXPECT_EQ(shown.value("city").toInt(-1), c.city);
        }
    }
}

// The first-recharge offer shows a week of VIP and of a car besides its coins: collecting it gives
// both where they are checked (a login's props, which the members' room asks for; the car list,
// which parking reads), and a restart keeps them.
TEST(DevServerKeptState, TheFirstRechargePrizeGivesEveryItemItNamesAndKeepsThem)
{
    constexpr double kWeekMs = 7 * 86'400'000.0;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        RunningServers servers(folder.path());
        DevServer& s = servers.server.server();
        const QString orderId =
            call(s, {{"FuncTag", kFuncIAPOrder}, {"productId", "com.luvo.vevav.60"}}).value("orderId").toString();
        ASSERT_EQ(tagCode(call(s, {{"FuncTag", kFuncIAPConfirm},
                                   {"orderId", orderId},
                                   {"iphoneChargeId", "tx-first"},
                                   {"receiptData", signedStoreReceipt("tx-first", "com.luvo.vevav.60")}})),
                  0);
        QJsonObject claim{{"FuncTag", kFuncCollectPrize}, {"platform", 3}, {"taskId", kFirstRechargeTaskId}};
        for (auto it = kFanToken.begin(); it != kFanToken.end(); ++it)
            claim.insert(it.key(), it.value());
        const QJsonObject prize = signedCall(s, claim);
        ASSERT_EQ(tagCode(prize), 0);
        EXPECT_EQ(prize.value("getMoney").toInt(), 100);
        EXPECT_EQ(prize.value("getVip").toInt(), 100002) << "the VIP the application counts at once";
    }
    RunningServers again(folder.path());
    DevServer& s = again.server.server();
    const QJsonObject login = loginReply(s, QStringLiteral("luvofan"), QStringLiteral("luvo2026"));
    QJsonObject vip;
    for (const QJsonValue& prop : login.value("props").toArray())
        if (prop["propId"].toInt() == 100002)
            vip = prop.toObject();
    EXPECT_EQ(vip.value("leftTime").toDouble(), kWeekMs) << QJsonDocument(login).toJson().constData();
    QJsonObject car;
    for (const QJsonValue& own : call(s, {{"FuncTag", kFuncTACar}, {"userId", kFan}}).value("CarList").toArray())
        if (own["ucId"].toInt() == 701)
            car = own.toObject();
    EXPECT_EQ(car.value("leftTime").toDouble(), kWeekMs);
    EXPECT_EQ(balance(s), 1200 + 60 + 100);
}

// A writer stopped by SIGKILL inside its third transaction: the records are the second's, whole.
TEST(DevServerKeptState, AKillInTheMiddleOfAWriteLeavesTheLastWholeState)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("state.sqlite3"));
    QProcess writer;
    writer.start(QStringLiteral(LUVO_STATE_WRITER_EXECUTABLE), {path, QStringLiteral("3")});
    ASSERT_TRUE(writer.waitForStarted(10'000));
    QByteArray said;
    ASSERT_TRUE(runUntil(
        [&] {
            said += writer.readAllStandardOutput();
            return said.contains("mid-write") || writer.state() == QProcess::NotRunning;
        },
        20'000))
        << said.constData();
    ASSERT_TRUE(said.contains("whole 2\nmid-write")) << said.constData();
    writer.kill(); // SIGKILL
    ASSERT_TRUE(writer.waitForFinished(10'000));

    StateStore store;
    QString error;
    ASSERT_TRUE(store.open(path, &error)) << error.toStdString();
    const std::map<QString, KeptRecords> areas = store.load();
    ASSERT_EQ(areas.count(QStringLiteral("rows")), 1u);
    const KeptRecords& rows = areas.at(QStringLiteral("rows"));
    ASSERT_EQ(rows.size(), 40u);
    for (const auto& [id, body] : rows)
        EXPECT_EQ(body.value(QLatin1String("generation")).toInt(), 2) << id.toStdString();
    // And the database takes the next write.
    EXPECT_TRUE(store.write({{QStringLiteral("rows"), QStringLiteral("row-0"), QJsonObject{{"generation", 4}}}}));
}

// luvo-devserver as run-local starts it, on a state folder, signed in as the fan. With a file limit
// no file it writes grows past that many bytes (RLIMIT_FSIZE): a disk with that much room left,
// met by the very writes a full disk fails, with no mount or privilege.
class StateServerProcess {
public:
    ~StateServerProcess() { kill(); }

    bool start(const QString& folder, qint64 fileLimit = 0)
    {
        if (fileLimit > 0) {
            process_.setChildProcessModifier([fileLimit] {
                const rlimit limit{rlim_t(fileLimit), rlim_t(fileLimit)};
                setrlimit(RLIMIT_FSIZE, &limit);
                // A write past the limit then fails (EFBIG) instead of ending the process.
                signal(SIGXFSZ, SIG_IGN);
            });
        }
        process_.start(QStringLiteral(LUVO_DEVSERVER_EXECUTABLE),
                       {"--port", "0", "--quiet", "--state", folder, "--uploads", folder + "/uploads"});
        if (!process_.waitForStarted(10'000))
            return false;
        QByteArray line;
        runUntil(
            [&] {
                line += process_.readAllStandardOutput();
                return line.contains('\n') || process_.state() == QProcess::NotRunning;
            },
            20'000);
        port_ = quint16(line.trimmed().split(' ').value(1).mid(5).toUInt());
        if (!port_)
            return false;
        fan_ = fanAt(entrance());
        return !fan_.value(QLatin1String("token")).toString().isEmpty();
    }

    QUrl entrance() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(kMainEntrancePath)));
    }
    QUrl room(int roomId) const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/room/%2").arg(port_).arg(roomId)); }
    const QJsonObject& fan() const { return fan_; }
    // The fan's balance, as a login reports it; another account's.
    qint64 money(const QString& name = QStringLiteral("luvofan"),
                 const QString& password = QStringLiteral("luvo2026")) const
    {
        const AccountService keys;
        return qint64(signedCallAt(entrance(), {{"FuncTag", kFuncAccountLogin},
                                                {"up", keys.scramble(QStringLiteral("u=%1&p=%2").arg(name, password))}})
                          .value(QLatin1String("money"))
                          .toDouble(-1));
    }

    // A call signed in as the fan.
    QJsonObject ask(QJsonObject parameter) const
    {
        for (auto it = fan_.begin(); it != fan_.end(); ++it)
            parameter.insert(it.key(), it.value());
        return httpRequest(entrance(), parameterForm(parameter)).json;
    }

    QByteArray errors() { return process_.readAllStandardError(); }

    // Sends `signal` and waits for the process: true when it ended by returning 0.
    bool stop(int signal)
    {
        if (process_.state() == QProcess::NotRunning || ::kill(pid_t(process_.processId()), signal) != 0)
            return false;
        return process_.waitForFinished(10'000) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }

    // SIGKILL: nothing more is written.
    void kill()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10'000);
        }
    }

private:
    QProcess process_;
    quint16 port_ = 0;
    QJsonObject fan_;
};

// The executable as run-local starts it: killed with SIGKILL right after an answer, it has kept it.
TEST(DevServerKeptState, TheExecutableKilledRightAfterAnAnswerKeepsIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        StateServerProcess server;
        ASSERT_TRUE(server.start(folder.path())) << server.errors().constData();
        EXPECT_EQ(tagCode(server.ask({{"FuncTag", kFuncFollowUser}, {"followedIds", QString::number(kHost)}})), 0);
        server.kill();
    }
    StateServerProcess server;
    ASSERT_TRUE(server.start(folder.path())) << server.errors().constData();
    EXPECT_EQ(server.ask({{"FuncTag", kFuncCheckFollow}, {"followedId", kHost}}).value("count").toInt(), 1);
}

// The records of the state database at `path`, read as the next start reads them.
std::map<QString, KeptRecords> storedAreas(const QString& path)
{
    StateStore store;
    QString error;
    EXPECT_TRUE(store.open(path, &error)) << error.toStdString();
    return store.load();
}

// The contents of the posts the state database at `path` holds.
QStringList storedPostTexts(const QString& path)
{
    QStringList texts;
    const KeptRecords posts = storedAreas(path)[QStringLiteral("posts")];
    for (const auto& [id, body] : posts) {
        if (id.startsWith(QLatin1String("post/")))
            texts << body.value(QLatin1String("post")).toObject().value(QLatin1String("content")).toString();
    }
    return texts;
}

// Runs `sql` on the database at `path` directly.
void runSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(result, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// A change the database refuses is answered as not kept, and the server shows it no more than the
// next start does; what it answered as done survives SIGKILL.
TEST(DevServerKeptState, AChangeTheDatabaseRefusesIsAnsweredAsNotKeptAndTakenBack)
{
    struct Case {
        const char* name;
        // Readies the database a first run left; answers the file limit to run with (0: none).
        std::function<qint64(const QString& database)> prepare;
    };
    const Case cases[] = {
        // Less than the log takes before it is folded, so a write meets the limit in the log.
        {"a disk with 256 KB left", [](const QString& database) { return QFileInfo(database).size() + 256 * 1024; }},
        {"a newer schema, with a column this one does not fill",
         [](const QString& database) {
             runSql(database, "ALTER TABLE records RENAME TO older;"
                              "CREATE TABLE records (area TEXT NOT NULL, id TEXT NOT NULL, body TEXT NOT NULL,"
                              " revision INTEGER NOT NULL, PRIMARY KEY (area, id));"
                              "INSERT INTO records SELECT area, id, body, 1 FROM older; DROP TABLE older;");
             return qint64(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString database = StateKeeper::databasePath(folder.path());
        {
            RunningServers first(folder.path()); // the seed's state, as a first run leaves it
            ASSERT_TRUE(first.services->stateError().isEmpty());
        }
        const qint64 fileLimit = c.prepare(database);
        QStringList kept, refused;
        {
            StateServerProcess server;
            ASSERT_TRUE(server.start(folder.path(), fileLimit)) << server.errors().constData();
            for (int i = 0; i < 2000 && refused.size() < 5; ++i) {
                const QString text = QStringLiteral("post number %1").arg(i);
                const int code = tagCode(server.ask({{"FuncTag", kFuncPublishNews}, {"type", 1}, {"content", text}}));
                ASSERT_TRUE(code == 0 || code == kTagCodeNotKept) << code;
                (code == 0 ? kept : refused) << text;
            }
            ASSERT_FALSE(refused.isEmpty()) << "every post was answered as kept";
            // The fan's own posts, newest first: the refused ones are not among them.
            const QJsonArray mine =
                server.ask({{"FuncTag", kFuncUserNews}, {"userId", kFan}, {"pageIndex", 1}, {"countPerPage", 50}})
                    .value(QLatin1String("newsList"))
                    .toArray();
            ASSERT_FALSE(mine.isEmpty());
            const QString newest = mine[0].toObject().value(QLatin1String("content")).toString();
            EXPECT_FALSE(refused.contains(newest)) << newest.toStdString();
            if (!kept.isEmpty()) {
                EXPECT_EQ(newest, kept.last());
            }
            server.kill();
        }
        const QStringList stored = storedPostTexts(database);
        for (const QString& text : kept)
            EXPECT_TRUE(stored.contains(text)) << "answered as kept, lost: " << text.toStdString();
        for (const QString& text : refused)
            EXPECT_FALSE(stored.contains(text)) << "answered as refused, kept: " << text.toStdString();
    }
}

// A gift bought in a room takes coins the state must keep: on a full disk it is refused to its
// sender as not kept, the room hears nothing of it and nothing is taken, now or after a restart;
// every gift answered as paid stays paid.
TEST(DevServerKeptState, AGiftTheStateCannotKeepIsRefusedAndNeitherPaidNorHeard)
{
    constexpr int kRoom = 100101;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        RunningServers first(folder.path()); // the seed's state, as a first run leaves it
        ASSERT_TRUE(first.services->stateError().isEmpty());
    }
    qint64 before = 0;
    int paid = 0;
    {
        // No file it writes grows past 64 KB: the log (beside the 32 KB SQLite's index needs) takes
        // about fifteen pages, then none.
        StateServerProcess server;
        ASSERT_TRUE(server.start(folder.path(), 64 * 1024)) << server.errors().constData();
        before = server.money();
        ASSERT_GT(before, 100);
        RoomClient fan(server.room(kRoom));
        RoomClient audience(server.room(kRoom));
        ASSERT_TRUE(fan.connected() && audience.connected());
        QJsonObject login = server.fan();
        login.insert("MsgTag", kMsgTagRoomLogin);
        login.insert("roomId", kRoom);
        fan.send(login);
        ASSERT_FALSE(fan.waitFor({kMsgParkList}).isEmpty()); // the seats' lists end the login's answer
        audience.send({{"MsgTag", kMsgTagRoomLogin}, {"roomId", kRoom}});
        ASSERT_FALSE(audience.waitFor({kMsgParkList}).isEmpty());

        QJsonObject refusal;
        for (int i = 0; i < 100 && refusal.isEmpty(); ++i) {
            fan.send({{"MsgTag", kMsgGift}, {"dUserId", kRoom}, {"giftId", 1001}, {"giftCount", 1}});
            const QJsonObject answer = fan.waitFor({kMsgGiftBalance, kMsgTagNotKept, kMsgGiftNotEnoughMoney});
            ASSERT_FALSE(answer.isEmpty());
            if (answer.value("MsgTag").toInt() == kMsgGiftBalance) {
                ++paid;
                EXPECT_EQ(answer.value("leftMoney").toDouble(), double(before - paid));
            } else {
                refusal = answer;
            }
        }
        ASSERT_EQ(refusal.value("MsgTag").toInt(), kMsgTagNotKept) << "every gift was answered as paid";
        EXPECT_FALSE(refusal.value("desc").toString().isEmpty()) << "the room shows the desc";
        // The room heard the paid gifts alone (a gift is pushed before its sender's answer).
        audience.send({{"MsgTag", kMsgGiftList}, {"giftVersion", 0}});
        ASSERT_FALSE(audience.waitFor({kMsgGiftList}).isEmpty());
        EXPECT_EQ(audience.received(kMsgGift).size(), paid);
        fan.send({{"MsgTag", kMsgReflashMoney}});
        EXPECT_EQ(fan.waitFor({kMsgReflashMoney}).value("leftMoney").toDouble(), double(before - paid));
        server.kill();
    }
    StateServerProcess again;
    ASSERT_TRUE(again.start(folder.path())) << again.errors().constData();
    EXPECT_EQ(again.money(), before - paid);
}

// Seats, spots, red packets and songs are bought in a room as gifts are: on a full disk each is
// refused to its buyer as not kept, nobody hears of it and nothing is taken, now or after a restart;
// every buy answered as won stays paid.
TEST(DevServerKeptState, ARoomBuyTheStateCannotKeepIsRefusedAndNeitherPaidNorHeard)
{
    constexpr int kRoom = 100101;
    struct Case {
        const char* name;
        std::function<QJsonObject(int attempt)> buy; // the attempt-th try, from 0, each dearer
        std::function<qint64(int attempt)> cost;
        int won;     // the frame a won buy is answered with
        bool toRoom; // it is announced to the whole room too
    };
    const Case cases[] = {
        {"a sofa seat",
         [](int i) {
             return QJsonObject{{"MsgTag", kMsgSeat}, {"seatIndex", 2}, {"count", 1 + i}};
         },
         [](int i) { return qint64(1 + i) * 100; }, kMsgSeat, true},
        {"a parking spot",
         [](int i) {
             return QJsonObject{{"MsgTag", kMsgPark}, {"position", 3}, {"price", 100 * (1 + i)}, {"ucId", 901}};
         },
         [](int i) { return qint64(1 + i) * 100; }, kMsgParkChange, true},
        {"a red packet",
         [](int) {
             return QJsonObject{{"MsgTag", kMsgRedPaperSend}, {"giftId", 2001}, {"giftCount", 10}, {"redCount", 5}};
         },
         [](int) { return qint64(10000); }, kMsgRedPaperSend, true},
        {"a song", // the host of the room is at level 12
         [](int) {
             return QJsonObject{{"MsgTag", kMsgTagVODSend}, {"a", 1}};
         },
         [](int) { return qint64(15000); }, kMsgTagVODSend, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        {
            RunningServers first(folder.path()); // the seed's state, as a first run leaves it
            ASSERT_TRUE(first.services->stateError().isEmpty());
        }
        // The buyer is the seed's rich account, who owns a car.
        const QString name = QStringLiteral("nightowl"), password = QStringLiteral("owl12345");
        qint64 before = 0, paid = 0;
        {
            StateServerProcess server;
            ASSERT_TRUE(server.start(folder.path(), 64 * 1024)) << server.errors().constData();
            before = server.money(name, password);
            ASSERT_GT(before, 50000);
            RoomClient buyer(server.room(kRoom));
            RoomClient audience(server.room(kRoom));
            ASSERT_TRUE(buyer.connected() && audience.connected());
            QJsonObject login = signIn(server.entrance(), name, password);
            login.insert("MsgTag", kMsgTagRoomLogin);
            login.insert("roomId", kRoom);
            buyer.send(login);
            ASSERT_FALSE(buyer.waitFor({kMsgParkList}).isEmpty()); // the seats' lists end the login's answer
            audience.send({{"MsgTag", kMsgTagRoomLogin}, {"roomId", kRoom}});
            ASSERT_FALSE(audience.waitFor({kMsgParkList}).isEmpty());

            // Gifts until one is refused: the disk is full.
            bool full = false;
            for (int i = 0; i < 100 && !full; ++i) {
                buyer.send({{"MsgTag", kMsgGift}, {"dUserId", kRoom}, {"giftId", 1001}, {"giftCount", 1}});
                const QJsonObject answer = buyer.waitFor({kMsgGiftBalance, kMsgTagNotKept, kMsgGiftNotEnoughMoney});
                ASSERT_FALSE(answer.isEmpty());
                full = answer.value("MsgTag").toInt() == kMsgTagNotKept;
                if (!full)
                    paid = before - qint64(answer.value("leftMoney").toDouble());
            }
            ASSERT_TRUE(full);

            const int answerTag = c.won == kMsgRedPaperSend ? kMsgRedPaperGiftList : c.won; // its "result"
            QJsonObject refusal;
            int won = 0;
            for (int i = 0; i < 5 && refusal.isEmpty(); ++i) {
                buyer.send(c.buy(i));
                const QJsonObject answer = buyer.waitFor({answerTag, kMsgTagNotKept, kMsgRefused, kMsgNotEnoughMoney});
                const int tag = answer.value("MsgTag").toInt();
                if (tag == kMsgTagNotKept) {
                    refusal = answer;
                    continue;
                }
                ASSERT_EQ(tag, answerTag) << QJsonDocument(answer).toJson().constData();
                ASSERT_EQ(answer.value("result").toInt(0), 0);
                ++won;
                paid += c.cost(i);
            }
            if (refusal.isEmpty()) {
                ADD_FAILURE() << "every buy was answered as won";
                continue;
            }
            EXPECT_FALSE(refusal.value("desc").toString().isEmpty()) << "the room shows the desc";
            // Nobody heard of the refused buy (an announcement comes before its buyer's answer).
            audience.send({{"MsgTag", kMsgGiftList}, {"giftVersion", 0}});
            ASSERT_FALSE(audience.waitFor({kMsgGiftList}).isEmpty());
            EXPECT_EQ(buyer.received(c.won).size(), won);
            EXPECT_EQ(audience.received(c.won).size(), c.toRoom ? won : 0);
            buyer.send({{"MsgTag", kMsgReflashMoney}});
            EXPECT_EQ(buyer.waitFor({kMsgReflashMoney}).value("leftMoney").toDouble(), double(before - paid));
            server.kill();
        }
        StateServerProcess again;
        ASSERT_TRUE(again.start(folder.path())) << again.errors().constData();
        EXPECT_EQ(again.money(name, password), before - paid);
    }
}

constexpr int kShowRoom = 100103; // the paid show's room
constexpr int kShowTicket = 9001; // its ticket, 100 coins

// The ticket state a room login of the show's room with `user`'s id and token is answered with.
int ticketStateAtLogin(RoomClient& viewer, const QJsonObject& user)
{
    QJsonObject login = user;
    login.insert("MsgTag", kMsgTagRoomLogin);
    login.insert("roomId", kShowRoom);
    viewer.send(login);
    return viewer.waitFor({kMsgTagBuyTicket}).value("ticketState").toInt(-1);
}

// The fan's purchase of the show's ticket on the ticket page.
HttpResult buyTheTicket(const StateServerProcess& server)
{
    QUrl url = server.entrance();
    url.setPath(QLatin1String(kTicketBuyPath));
    url.setQuery(QStringLiteral("userId=%1&ticketid=%2&referrerId=%3").arg(kFan).arg(kShowTicket).arg(kShowRoom));
    return httpRequest(url, "token=" + QUrl::toPercentEncoding(server.fan().value("token").toString()));
}

// A ticket answered as bought is the buyer's after a SIGKILL: a login to the show's room may watch,
// and the coins it took are not taken again.
TEST(DevServerKeptState, ABoughtTicketIsStillHeldAfterAKill)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    qint64 left = 0;
    {
        StateServerProcess server;
        ASSERT_TRUE(server.start(folder.path())) << server.errors().constData();
        RoomClient viewer(server.room(kShowRoom));
        ASSERT_TRUE(viewer.connected());
        ASSERT_EQ(ticketStateAtLogin(viewer, server.fan()), 2) << "on sale, not held";
        const qint64 before = server.money();
        const qsizetype heard = viewer.received().size();
        const HttpResult bought = buyTheTicket(server);
        EXPECT_EQ(bought.status, 200);
        EXPECT_TRUE(bought.body.contains("ticket.purchased://" + QByteArray::number(before - 100)))
            << bought.body.constData();
        EXPECT_EQ(viewer.waitFor({kMsgTagBuyTicket}, heard).value("ticketState").toInt(), 1);
        left = server.money();
        EXPECT_EQ(left, before - 100);
        server.kill();
    }
    StateServerProcess again;
    ASSERT_TRUE(again.start(folder.path())) << again.errors().constData();
    RoomClient viewer(again.room(kShowRoom));
    ASSERT_TRUE(viewer.connected());
    EXPECT_EQ(ticketStateAtLogin(viewer, again.fan()), 1) << "the paid ticket went with the restart";
    EXPECT_EQ(again.money(), left);
    const HttpResult second = buyTheTicket(again);
    EXPECT_EQ(second.status, 200);
    EXPECT_TRUE(QString::fromUtf8(second.body).contains(QStringLiteral("已购买"))) << second.body.constData();
    EXPECT_EQ(again.money(), left) << "a held ticket paid twice";
}

// The ticket frame a room login of the show's room as `who` is answered with.
QJsonObject ticketAtLogin(RoomClient& viewer, const QJsonObject& who)
{
    QJsonObject login = who;
    login.insert("MsgTag", kMsgTagRoomLogin);
    login.insert("roomId", kShowRoom);
    viewer.send(login);
    return viewer.waitFor({kMsgTagBuyTicket});
}

// A try-see taken is used after a SIGKILL: the account's and the guest id's later logins are told
// so (experienceState 1), another guest's is not.
TEST(DevServerKeptState, ATrySeeTakenIsStillUsedAfterAKill)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QJsonObject guest{{"guestId", 900123}};
    {
        StateServerProcess server;
        ASSERT_TRUE(server.start(folder.path())) << server.errors().constData();
        for (const QJsonObject& who : {server.fan(), guest}) {
            RoomClient viewer(server.room(kShowRoom));
            ASSERT_TRUE(viewer.connected());
            ASSERT_EQ(ticketAtLogin(viewer, who).value("experienceState").toInt(-1), 0);
            viewer.send({{"MsgTag", kMsgTagTrySee}});
            // Frames of one connection are handled in order: the comment's echo comes after the try-see was kept.
            viewer.send({{"MsgTag", kMsgTagSubtitle}, {"content", "试看"}});
            ASSERT_FALSE(viewer.waitFor({kMsgTagSubtitle}).isEmpty());
        }
        server.kill();
    }
    StateServerProcess again;
    ASSERT_TRUE(again.start(folder.path())) << again.errors().constData();
    const struct {
        const char* name;
        QJsonObject who;
        int experienceState;
    } rows[] = {
        {"the account", again.fan(), 1},
        {"the guest id", guest, 1},
        {"another guest id", {{"guestId", 900124}}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RoomClient viewer(again.room(kShowRoom));
        ASSERT_TRUE(viewer.connected());
        EXPECT_EQ(ticketAtLogin(viewer, row.who).value("experienceState").toInt(-1), row.experienceState);
    }
}

// On a full disk a ticket is refused as not kept: nothing is paid, the buyer's room connection
// hears nothing of it, and after a restart it is not held.
TEST(DevServerKeptState, ATicketTheStateCannotKeepIsRefusedAndNeitherPaidNorHeard)
{
    constexpr int kGiftRoom = 100101;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        RunningServers first(folder.path()); // the seed's state, as a first run leaves it
        ASSERT_TRUE(first.services->stateError().isEmpty());
    }
    qint64 left = 0;
    {
        StateServerProcess server;
        ASSERT_TRUE(server.start(folder.path(), 64 * 1024)) << server.errors().constData();
        RoomClient viewer(server.room(kShowRoom));
        RoomClient giver(server.room(kGiftRoom));
        ASSERT_TRUE(viewer.connected() && giver.connected());
        ASSERT_EQ(ticketStateAtLogin(viewer, server.fan()), 2) << "on sale, not held";
        QJsonObject login = server.fan();
        login.insert("MsgTag", kMsgTagRoomLogin);
        login.insert("roomId", kGiftRoom);
        giver.send(login);
        ASSERT_FALSE(giver.waitFor({kMsgParkList}).isEmpty());

        // Gifts until one is refused: the disk is full.
        bool full = false;
        for (int i = 0; i < 100 && !full; ++i) {
            giver.send({{"MsgTag", kMsgGift}, {"dUserId", kGiftRoom}, {"giftId", 1001}, {"giftCount", 1}});
            const QJsonObject answer = giver.waitFor({kMsgGiftBalance, kMsgTagNotKept, kMsgGiftNotEnoughMoney});
            ASSERT_FALSE(answer.isEmpty());
            full = answer.value("MsgTag").toInt() == kMsgTagNotKept;
            if (!full)
                left = qint64(answer.value("leftMoney").toDouble());
        }
        ASSERT_TRUE(full);
        ASSERT_GE(left, 100);

        const HttpResult refused = buyTheTicket(server);
        EXPECT_EQ(refused.status, 503);
        EXPECT_EQ(tagCode(refused.json), kTagCodeNotKept) << refused.body.constData();
        // The viewer's next answer comes after anything the purchase told its connection.
        viewer.send({{"MsgTag", kMsgReflashMoney}});
        EXPECT_EQ(viewer.waitFor({kMsgReflashMoney}).value("leftMoney").toDouble(), double(left))
            << "paid for a refused ticket";
        EXPECT_EQ(viewer.received(kMsgTagBuyTicket).size(), 1) << "the room heard of a refused ticket";
        server.kill();
    }
    StateServerProcess again;
    ASSERT_TRUE(again.start(folder.path())) << again.errors().constData();
    EXPECT_EQ(again.money(), left);
    RoomClient viewer(again.room(kShowRoom));
    ASSERT_TRUE(viewer.connected());
    EXPECT_EQ(ticketStateAtLogin(viewer, again.fan()), 2) << "a refused ticket held after the restart";
}

// Starts the servers again over a state folder whose database was damaged into `damaged`: the start
// stops with a line naming the file as damaged (and `names`), and the file stays as it is.
void expectStartStopsAndFileStays(const QString& folder, const QByteArray& damaged, const QStringList& names = {})
{
    const QString database = StateKeeper::databasePath(folder);
    RunningServers again(folder);
    const QString error = again.services->stateError();
    for (const QString& name : QStringList{database, QStringLiteral("damaged")} + names)
        EXPECT_TRUE(error.contains(name)) << name.toStdString() << " not in: " << error.toStdString();
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == damaged) << "the damaged file was changed";
}

// The same over a database with its write-ahead log: the line names the log too, and neither file
// changes by a byte.
void expectStartStopsAndFilesStay(const QString& folder, const QByteArray& database, const QByteArray& log)
{
    const QString logPath = StateKeeper::databasePath(folder) + QStringLiteral("-wal");
    expectStartStopsAndFileStays(folder, database, {logPath});
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == log) << "the damaged log was changed";
}

// A page of the database overwritten (a disk's bad sector, a stray write): the start stops with a
// line naming the file, and leaves it byte for byte as it was for the user to choose `make reset`.
TEST(DevServerKeptState, ADamagedPageStopsTheStartAndTheFileIsLeftAsItWas)
{
    constexpr qint64 kPage = 4096;
    struct Case {
        const char* name;
        std::function<qint64(qint64 pages)> page;
    };
    const Case cases[] = {
        {"the first page", [](qint64) { return qint64(0); }},
        {"the second page", [](qint64) { return qint64(1); }},
        {"a page in the middle", [](qint64 pages) { return pages / 2; }},
        {"the last page", [](qint64 pages) { return pages - 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString database = StateKeeper::databasePath(folder.path());
        {
            RunningServers first(folder.path());
            for (int i = 0; i < 20; ++i)
                call(first.server.server(), {{"FuncTag", kFuncPublishNews}, {"type", 1}, {"content", "a post"}});
        }
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 pages = file.size() / kPage;
        ASSERT_GE(pages, 8);
        ASSERT_TRUE(file.seek(c.page(pages) * kPage));
        file.write(QByteArray(kPage, char(0xa5)));
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray damaged = file.readAll();
        file.close();

        expectStartStopsAndFileStays(folder.path(), damaged);
    }
}

// Writes `bytes` to the file at `path`, made or replaced.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One bit changed in the write-ahead log of committed writes, as a killed run leaves it (a disk's bad
// sector, a stray write): SQLite would end the log at that frame and drop every post after it. The
// start stops with a line naming the database and its log, and leaves both byte for byte as they were.
TEST(DevServerKeptState, ADamagedFrameOfTheLogStopsTheStartAndBothFilesAreLeftAsTheyWere)
{
    constexpr int kPosts = 20;
    QByteArray database;
    QByteArray log;
    {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        RunningServers first(folder.path());
        for (int i = 0; i < kPosts; ++i)
            ASSERT_EQ(tagCode(call(first.server.server(), {{"FuncTag", kFuncPublishNews},
                                                           {"type", 1},
                                                           {"content", QStringLiteral("logged post %1").arg(i)}})),
                      0);
        // Taken while the server runs, as a killed run leaves them: the posts are in the log alone.
        database = readFile(StateKeeper::databasePath(folder.path()));
        log = readFile(StateKeeper::databasePath(folder.path()) + QStringLiteral("-wal"));
    }
    ASSERT_GT(log.size(), 32);
    const qint64 pageSize = qFromBigEndian<quint32>(log.constData() + 8);
    const qint64 frameBytes = 24 + pageSize;
    const qint64 frames = (log.size() - 32) / frameBytes;
    ASSERT_GE(frames, 8) << "too few frames for a middle one";
    const qint64 middle = 32 + frames / 2 * frameBytes;
    const struct {
        const char* name;
        qint64 at; // -1: the log as it was written
        char bits;
    } cases[] = {
        {"the log as written", -1, 0},
        {"a middle frame's page", middle + 24 + pageSize / 2, 0x10},
        {"a middle frame's page number", middle + 3, 0x01},
        {"a middle frame's salt", middle + 8, 0x40},
        {"a middle frame's checksum", middle + 23, 0x01},
        {"the log's header (its checkpoint count)", 15, 0x01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QByteArray damaged = log;
        if (c.at >= 0)
            damaged[c.at] = char(damaged[c.at] ^ c.bits);
        const QString path = StateKeeper::databasePath(folder.path());
        ASSERT_NO_FATAL_FAILURE(writeFile(path, database));
        ASSERT_NO_FATAL_FAILURE(writeFile(path + QStringLiteral("-wal"), damaged));
        if (c.at >= 0) {
            expectStartStopsAndFilesStay(folder.path(), database, damaged);
            continue;
        }
        // Whole, it starts with every post.
        RunningServers again(folder.path());
        ASSERT_TRUE(again.services->stateError().isEmpty()) << again.services->stateError().toStdString();
        const QByteArray mine =
            QJsonDocument(call(again.server.server(),
                               {{"FuncTag", kFuncUserNews}, {"userId", kFan}, {"pageIndex", 1}, {"countPerPage", 50}}))
                .toJson();
        EXPECT_EQ(mine.count("logged post "), kPosts);
    }
}

// The ids of the rows of `area` SQLite itself reads from a database and its log, from copies of both.
QStringList sqliteReading(const QByteArray& database, const QByteArray& log, const char* area = "rows")
{
    QTemporaryDir copy;
    const QString path = copy.filePath(QStringLiteral("copy.sqlite3"));
    writeFile(path, database);
    writeFile(path + QStringLiteral("-wal"), log);
    QStringList ids;
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM records WHERE area = ?1 ORDER BY id", -1, &rows, nullptr);
        sqlite3_bind_text(rows, 1, area, -1, SQLITE_STATIC);
        while (rows && sqlite3_step(rows) == SQLITE_ROW)
            ids << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return ids;
}

// Where each transaction of a log ends: the byte offsets of its commit frames, in order.
std::vector<qint64> commitFrameOffsets(const QByteArray& log)
{
    std::vector<qint64> offsets;
    const qint64 frameBytes = 24 + qint64(qFromBigEndian<quint32>(log.constData() + 8));
    for (qint64 at = 32; at + frameBytes <= log.size(); at += frameBytes) {
        if (qFromBigEndian<quint32>(log.constData() + at + 4) != 0)
            offsets.push_back(at);
    }
    return offsets;
}

// A log SQLite reads whole up to a transaction that never committed is no damage: frames after the
// last commit were spilled by a transaction killed before it committed, or torn from the commit in
// flight by a power loss (in any order: the disk writes what the cache holds as it likes). The start
// reads every commit SQLite itself reads from the same files. A frame that does not read with a whole
// commit after the one it belongs to, or a database file emptied beside a log of commits, is damage:
// refused, naming both files, neither changed.
TEST(DevServerKeptState, TheLogCheckRefusesOnlyALostCommit)
{
    constexpr int kCommits = 6;
    QByteArray database;
    QByteArray log;
    QByteArray spilledDatabase;
    QByteArray spilledLog;
    QByteArray foldedDatabase;
    QByteArray restartedLog;
    {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = StateKeeper::databasePath(folder.path());
        StateStore store;
        QString error;
        ASSERT_TRUE(store.open(path, &error)) << error.toStdString();
        for (int i = 1; i <= kCommits; ++i)
            ASSERT_TRUE(
                store.write({{QStringLiteral("rows"), QStringLiteral("row-%1").arg(i), QJsonObject{{"n", i}}}}));
        // The last commit spans many frames, for a power loss to tear.
        std::vector<StateStore::Change> big;
        for (int i = 0; i < 12; ++i)
            big.push_back({QStringLiteral("rows"), QStringLiteral("big-%1").arg(i),
                           QJsonObject{{"text", QString(1500, QChar(u'a' + i))}}});
        ASSERT_TRUE(store.write(big));
        database = readFile(path);
        log = readFile(path + QStringLiteral("-wal"));

        // A writer killed in the middle of a transaction larger than its cache: its pages went to the
        // log before the commit, and a page written again was rewritten in place (its checksum is made
        // again only at the commit). Taken while it is open, as the kill leaves the files.
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &writer), SQLITE_OK);
        const auto run = [writer](const char* sql) {
            return sqlite3_exec(writer, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        };
        ASSERT_TRUE(run("PRAGMA cache_size = 10; BEGIN IMMEDIATE; CREATE TABLE spill (n INTEGER, text TEXT)"));
        ASSERT_TRUE(run("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 200)"
                        " INSERT INTO spill SELECT n, printf('%.2000c', 'x') FROM k"));
        ASSERT_TRUE(run("UPDATE spill SET text = printf('%.2000c', 'y') WHERE n <= 20"));
        ASSERT_TRUE(run("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 100)"
                        " INSERT INTO spill SELECT n, printf('%.2000c', 'z') FROM k"));
        spilledDatabase = readFile(path);
        spilledLog = readFile(path + QStringLiteral("-wal"));
        ASSERT_TRUE(run("ROLLBACK"));

        // The log folded but not cut, then started again from its first frame over the older frames.
        ASSERT_TRUE(run("PRAGMA wal_checkpoint(PASSIVE)"));
        sqlite3_close(writer);
        ASSERT_TRUE(store.write({{QStringLiteral("rows"), QStringLiteral("after-fold"), QJsonObject()}}));
        foldedDatabase = readFile(path);
        restartedLog = readFile(path + QStringLiteral("-wal"));
    }
    // The store's own commits (its tables) come first, then the rows'.
    const std::vector<qint64> commits = commitFrameOffsets(log);
    ASSERT_GE(commits.size(), size_t(kCommits + 1));
    const qint64 last = commits.back();
    const qint64 beforeLast = commits[commits.size() - 2];
    const qint64 frameBytes = 24 + qint64(qFromBigEndian<quint32>(log.constData() + 8));
    const qint64 lastStart = beforeLast + frameBytes; // the big commit's first frame
    ASSERT_GE((last - lastStart) / frameBytes, 2) << "the last commit is one frame";
    ASSERT_GT(spilledLog.size(), log.size() + 10 * frameBytes) << "the transaction spilled nothing";
    ASSERT_EQ(commitFrameOffsets(spilledLog).size(), commits.size()) << "the spill committed";
    const auto zeroed = [](QByteArray bytes, qint64 at, qint64 count) {
        bytes.replace(at, count, QByteArray(count, '\0'));
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray database;
        QByteArray log;
        int keptCommits; // -1: refused
    };
    const QByteArray& before = database; // before the fold the log holds every row
    ASSERT_TRUE(spilledDatabase == database) << "the spill reached the database file";
    const Case cases[] = {
        {"the log as written", before, log, kCommits + 1},
        {"an uncommitted spilled tail", spilledDatabase, spilledLog, kCommits + 1},
        {"a torn last frame", before, zeroed(log, last + 24 + frameBytes / 2, 512), kCommits},
        {"a torn-out-of-order tail", before, zeroed(log, lastStart, frameBytes), kCommits},
        {"an older generation after a fold", foldedDatabase, restartedLog, kCommits + 2},
        {"a frame torn before a later commit", before, zeroed(log, commits[commits.size() - 3], frameBytes), -1},
        {"an empty database file beside a log of commits", QByteArray(), log, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = StateKeeper::databasePath(folder.path());
        ASSERT_NO_FATAL_FAILURE(writeFile(path, c.database));
        ASSERT_NO_FATAL_FAILURE(writeFile(path + QStringLiteral("-wal"), c.log));
        if (c.keptCommits < 0) {
            StateStore store;
            QString error;
            EXPECT_FALSE(store.open(path, &error));
            for (const QString& name : {path, path + QStringLiteral("-wal"), QStringLiteral("damaged")})
                EXPECT_TRUE(error.contains(name)) << name.toStdString() << " not in: " << error.toStdString();
            store.close();
            EXPECT_TRUE(readFile(path) == c.database) << "the database file was changed";
            EXPECT_TRUE(readFile(path + QStringLiteral("-wal")) == c.log) << "the log was changed";
            continue;
        }
        const QStringList sqlite = sqliteReading(c.database, c.log);
        const KeptRecords rows = storedAreas(path)[QStringLiteral("rows")];
        QStringList ids;
        for (const auto& [id, body] : rows)
            ids << id;
        EXPECT_EQ(ids, sqlite);
        // Every commit SQLite keeps: the single rows first, then the big one, then the one after the fold.
        const int expectedRows = std::min(c.keptCommits, kCommits) + (c.keptCommits > kCommits ? 12 : 0) +
                                 (c.keptCommits > kCommits + 1 ? 1 : 0);
        EXPECT_EQ(sqlite.size(), expectedRows) << sqlite.join(u' ').toStdString();
    }
}

// A database and its log as a power loss leaves them.
struct StateFiles {
    QByteArray database;
    QByteArray log;
};

StateFiles filesOf(const QString& path)
{
    return {readFile(path), readFile(path + QStringLiteral("-wal"))};
}

std::vector<StateStore::Change> rowsOf(const QString& prefix, int count, int size)
{
    std::vector<StateStore::Change> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QStringLiteral("rows"), QStringLiteral("%1-%2").arg(prefix).arg(i),
                        QJsonObject{{"text", QString(size, QChar(u'a' + i % 26))}}});
    return rows;
}

// The files of the store at `path` after `changes` were written, as a power loss in the middle of
// that commit leaves them: its first frame never reached the disk, its later ones did.
StateFiles tornByAPowerLoss(StateStore& store, const QString& path, const std::vector<StateStore::Change>& changes)
{
    const QByteArray was = readFile(path + QStringLiteral("-wal"));
    EXPECT_TRUE(store.write(changes)) << store.errorString().toStdString();
    StateFiles files = filesOf(path);
    // The commit's frames start at the first frame it changed: appended, or written over frames
    // SQLite no longer reads.
    qint64 changed = 0;
    while (changed < std::min(was.size(), files.log.size()) && was[changed] == files.log[changed])
        ++changed;
    const qint64 frameBytes = 24 + qint64(qFromBigEndian<quint32>(files.log.constData() + 8));
    const qint64 first = 32 + std::max<qint64>(changed - 32, 0) / frameBytes * frameBytes;
    EXPECT_GE(commitFrameOffsets(files.log).back(), first + frameBytes) << "the commit is one frame";
    files.log.replace(first, frameBytes, QByteArray(frameBytes, '\0'));
    return files;
}

// Two misses of the log check, each judged by SQLite's own reading of copies of the same files: the
// start reads exactly what SQLite reads where that holds every acknowledged commit, and refuses,
// both files untouched, where it does not.
//  - Two power losses in a row: the first tears the commit in flight, the next run commits more and
//    the second loss tears that run's commit in flight. What the first loss left behind the next
//    run's commits is no lost commit of that run: SQLite reads every acknowledged one.
//  - A damaged header before the log's one commit: SQLite drops the whole log, and the commit.
TEST(DevServerKeptState, TheLogCheckAgreesWithSQLiteAfterTwoPowerLossesAndOnADamagedHeader)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto databaseIn = [&](const char* run) { return folder.filePath(QLatin1String(run) + "/state.sqlite3"); };
    const auto put = [](const QString& path, const StateFiles& files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_NO_FATAL_FAILURE(writeFile(path, files.database));
        ASSERT_NO_FATAL_FAILURE(writeFile(path + QStringLiteral("-wal"), files.log));
    };
    QString error;

    // The first run: three commits acknowledged, then a large one torn by a power loss.
    StateFiles firstLoss;
    {
        StateStore store;
        ASSERT_TRUE(store.open(databaseIn("first"), &error)) << error.toStdString();
        for (const char* row : {"a", "b", "c"})
            ASSERT_TRUE(store.write(rowsOf(QLatin1String(row), 1, 10)));
        firstLoss = tornByAPowerLoss(store, databaseIn("first"), rowsOf(QStringLiteral("large"), 24, 1500));
    }
    // The next run starts over what that loss left, commits one row, and a second loss tears its
    // next, smaller commit.
    StateFiles secondLoss;
    {
        ASSERT_NO_FATAL_FAILURE(put(databaseIn("second"), firstLoss));
        StateStore store;
        ASSERT_TRUE(store.open(databaseIn("second"), &error)) << error.toStdString();
        ASSERT_TRUE(store.write(rowsOf(QStringLiteral("d"), 1, 10)));
        secondLoss = tornByAPowerLoss(store, databaseIn("second"), rowsOf(QStringLiteral("small"), 3, 1500));
    }
    // A log of one commit over a database whose tables were made before: the header damaged.
    StateFiles oneCommit;
    {
        StateStore made;
        ASSERT_TRUE(made.open(databaseIn("header"), &error)) << error.toStdString();
        made.close();
        StateStore store;
        ASSERT_TRUE(store.open(databaseIn("header"), &error)) << error.toStdString();
        ASSERT_TRUE(store.write(rowsOf(QStringLiteral("only"), 1, 10)));
        oneCommit = filesOf(databaseIn("header"));
        ASSERT_EQ(commitFrameOffsets(oneCommit.log).size(), size_t(1));
    }
    const auto damagedHeader = [](StateFiles files, qint64 length) {
        files.log.truncate(length);
        files.log[20] = char(files.log[20] ^ 0x04); // a bit of the second salt
        return files;
    };
    const struct {
        const char* name;
        StateFiles files;
        QStringList acknowledged; // the rows of every commit someone was told of
        bool sqliteReadsThemAll;  // as SQLite reads copies of the files
    } cases[] = {
        {"two power losses in a row", secondLoss, {"a-0", "b-0", "c-0", "d-0"}, true},
        {"a damaged header before the log's one commit",
         damagedHeader(oneCommit, oneCommit.log.size()),
         {"only-0"},
         false},
        {"a header torn before any frame reached the disk", damagedHeader(oneCommit, 32), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList sqlite = sqliteReading(c.files.database, c.files.log);
        const bool readsThemAll = std::all_of(c.acknowledged.begin(), c.acknowledged.end(),
                                              [&](const QString& id) { return sqlite.contains(id); });
        EXPECT_EQ(readsThemAll, c.sqliteReadsThemAll) << sqlite.join(u' ').toStdString();

        const QString path = databaseIn(c.name);
        ASSERT_NO_FATAL_FAILURE(put(path, c.files));
        StateStore store;
        if (!readsThemAll) {
            EXPECT_FALSE(store.open(path, &error));
            for (const QString& name : {path, path + QStringLiteral("-wal"), QStringLiteral("damaged")})
                EXPECT_TRUE(error.contains(name)) << name.toStdString() << " not in: " << error.toStdString();
            store.close();
            EXPECT_TRUE(readFile(path) == c.files.database) << "the database file was changed";
            EXPECT_TRUE(readFile(path + QStringLiteral("-wal")) == c.files.log) << "the log was changed";
            continue;
        }
        ASSERT_TRUE(store.open(path, &error)) << error.toStdString();
        const KeptRecords rows = store.load()[QStringLiteral("rows")];
        QStringList ids;
        for (const auto& [id, body] : rows)
            ids << id;
        EXPECT_EQ(ids, sqlite);
    }
}

// A clean stop (SIGTERM, as run-local and service managers stop it, or SIGINT, Ctrl-C) closes the
// state database with its log folded into it: no log is left for a bad sector to take, and the next
// start reads everything from the database file.
TEST(DevServerKeptState, AStopSignalClosesTheStateWithItsLogFolded)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString database = StateKeeper::databasePath(folder.path());
        {
            StateServerProcess server;
            ASSERT_TRUE(server.start(folder.path())) << server.errors().constData();
            ASSERT_EQ(tagCode(server.ask({{"FuncTag", kFuncFollowUser}, {"followedIds", QString::number(kHost)}})), 0);
            EXPECT_GT(QFileInfo(database + QStringLiteral("-wal")).size(), 0) << "the follow went to the log";
            EXPECT_TRUE(server.stop(signal)) << server.errors().constData();
        }
        const QFileInfo log(database + QStringLiteral("-wal"));
        EXPECT_TRUE(!log.exists() || log.size() == 0) << log.size() << " bytes left in the log";
        StateServerProcess again;
        ASSERT_TRUE(again.start(folder.path())) << again.errors().constData();
        EXPECT_EQ(again.ask({{"FuncTag", kFuncCheckFollow}, {"followedId", kHost}}).value("count").toInt(), 1);
    }
}

// A run that is never stopped cleanly still folds its log now and then: the log stays bounded and
// the records sit in the database file, where the start's checks and digests read them.
TEST(DevServerKeptState, TheLogIsFoldedAfterABoundedNumberOfFrames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("state.sqlite3"));
    constexpr int kWrites = 4 * StateStore::kFoldAfterFrames;
    qint64 largest = 0;
    {
        StateStore store;
        QString error;
        ASSERT_TRUE(store.open(path, &error)) << error.toStdString();
        for (int i = 0; i < kWrites; ++i) {
            ASSERT_TRUE(
                store.write({{QStringLiteral("rows"), QStringLiteral("row-%1").arg(i), QJsonObject{{"n", i}}}}));
            largest = std::max(largest, QFileInfo(path + QStringLiteral("-wal")).size());
        }
        // SQLite's pages are 4 KB unless set otherwise; a write here takes a frame or two.
        EXPECT_LE(largest, 32 + (StateStore::kFoldAfterFrames + 2) * (24 + 4096));
        EXPECT_GT(QFileInfo(path).size(), 4096 * 8) << "the records are in the database file";
    }
    EXPECT_EQ(storedAreas(path)[QStringLiteral("rows")].size(), size_t(kWrites));
}

// A row's columns as the database file holds them one after another (area, id, record): the first
// row of `area` whose id holds `idPart`.
QByteArray storedRowBytes(const QString& path, const QString& area, const QString& idPart)
{
    sqlite3* db = nullptr;
    QByteArray found;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT area, id, body FROM records", -1, &rows, nullptr);
        while (found.isEmpty() && rows && sqlite3_step(rows) == SQLITE_ROW) {
            const auto column = [rows](int i) {
                return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(rows, i)),
                                  sqlite3_column_bytes(rows, i));
            };
            if (column(0) == area.toUtf8() && column(1).contains(idPart.toUtf8()))
                found = column(0) + column(1) + column(2);
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return found;
}

// One byte changed inside a record (a disk's bad sector, a stray write) leaves every page whole, and
// SQLite's own check passes it. A record that does not read back as it was written stops the start
// as a damaged page does, with a line naming the table and the row, and the file (the row included)
// is left byte for byte as it was.
TEST(DevServerKeptState, ADamagedRecordStopsTheStartAndTheFileIsLeftAsItWas)
{
    struct Case {
        const char* name;
        const char* area;
        QString idPart;
        std::function<qsizetype(const QByteArray& row)> at; // the byte changed, in the row's columns
    };
    const auto after = [](const char* text, qsizetype more = 0) {
        return [text, more](const QByteArray& row) { return row.indexOf(text) + qstrlen(text) + more; };
    };
    const QString fan = QString::number(kFan);
    const Case cases[] = {
        {"an account's balance", "accounts", fan, after("\"money\":")},
        {"an account's opening brace", "accounts", fan, after("accounts200001")},
        {"an account's password hash", "accounts", fan, after("pbkdf2", 12)},
        {"a post's text", "posts", QStringLiteral("post/"), after("kept across runs", -4)},
        {"a post's closing brace", "posts", QStringLiteral("post/"),
         [](const QByteArray& row) { return row.size() - 1; }},
        {"a follow's host", "follows", QStringLiteral("follow/%1/").arg(kFan),
         [](const QByteArray& row) { return row.indexOf("{}") - 1; }},
        {"a follow's record", "follows", QStringLiteral("follow/%1/").arg(kFan),
         [](const QByteArray& row) { return row.indexOf("{}") + 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString database = StateKeeper::databasePath(folder.path());
        {
            RunningServers first(folder.path());
            kKinds[0].make(first.server.server()); // a post
            kKinds[1].make(first.server.server()); // a follow
        }
        // Each row once in the file, none left behind in a free page.
        runSql(database, "VACUUM");
        const QByteArray row = storedRowBytes(database, QLatin1String(c.area), c.idPart);
        ASSERT_FALSE(row.isEmpty());
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype start = bytes.indexOf(row);
        ASSERT_GE(start, 0);
        ASSERT_EQ(bytes.lastIndexOf(row), start);
        const qsizetype at = c.at(row);
        ASSERT_TRUE(at >= 0 && at < row.size()) << at;
        // Still text: a digit another digit, anything else with its case or bracket turned.
        const char was = bytes[start + at];
        bytes[start + at] = was >= '0' && was <= '9' ? char('0' + (was - '0' + 1) % 10) : char(was ^ 0x20);
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();

        expectStartStopsAndFileStays(folder.path(), bytes,
                                     {QStringLiteral("table records"), QLatin1String(c.area) + u'/'});
    }
}

// What the database holds (password hashes, tokens) is the owner's alone, even from an older run
// that left it readable; and a server that keeps state gives each account a token nobody can guess,
// so a page from elsewhere open in the user's browser cannot sign in as the seed's users.
TEST(DevServerKeptState, TheDatabaseAndTheTokensAreTheUsersOwn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString database = StateKeeper::databasePath(folder.path());
    const auto othersMay = [](const QString& path) {
        return QFileInfo(path).permissions() &
               (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
    };
    {
        RunningServers first(folder.path());
        call(first.server.server(), {{"FuncTag", kFuncPublishNews}, {"type", 1}, {"content", "a post"}});
        for (const QString& path : {database, database + QStringLiteral("-wal")})
            EXPECT_FALSE(othersMay(path)) << path.toStdString();
    }
    // Left readable by a run before this one was careful.
    ASSERT_TRUE(
        QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    StateServerProcess server;
    ASSERT_TRUE(server.start(folder.path())) << server.errors().constData();
    for (const QString& path : {database, database + QStringLiteral("-wal")})
        EXPECT_FALSE(othersMay(path)) << path.toStdString();
    const QString token = server.fan().value(QLatin1String("token")).toString();
    EXPECT_NE(token, QLatin1String("dev-token-200001"));
    EXPECT_EQ(token.size(), 32);
    QJsonObject guessed{{"FuncTag", kFuncFollowUser}, {"followedIds", QString::number(kHost)}};
    for (auto it = kFanToken.begin(); it != kFanToken.end(); ++it)
        guessed.insert(it.key(), it.value());
    EXPECT_EQ(tagCode(httpRequest(server.entrance(), parameterForm(guessed)).json), kTagCodeTokenInvalid);
    // So does a new account.
    const AccountService keys;
    const QString newToken =
        signedCallAt(server.entrance(),
                     {{"FuncTag", kFuncRegister}, {"up", keys.scramble(QStringLiteral("u=newfan&p=secret12"))}})
            .value(QLatin1String("loginResult"))
            .toObject()
            .value(QLatin1String("token"))
            .toString();
    EXPECT_EQ(newToken.size(), 32) << newToken.toStdString();
    // Kept with the state: the next start knows the same token.
    server.kill();
    StateServerProcess again;
    ASSERT_TRUE(again.start(folder.path())) << again.errors().constData();
    EXPECT_EQ(again.fan().value(QLatin1String("token")).toString(), token);
}

// A post writes its own rows, not every post's again, and the feed comes back in its order.
TEST(DevServerKeptState, APostWritesItsOwnRowsAndTheFeedComesBackInItsOrder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString database = StateKeeper::databasePath(folder.path());
    const auto feed = [](DevServer& server) {
        QList<int> ids;
        for (int page = 1; page <= 20; ++page) {
            const QJsonArray list =
                call(server, {{"FuncTag", kFuncRecommendNews}, {"pageIndex", page}, {"countPerPage", 50}})
                    .value(QLatin1String("newsList"))
                    .toArray();
            for (const QJsonValue& post : list)
                ids << post.toObject().value(QLatin1String("newsId")).toInt();
            if (list.size() < 50)
                break;
        }
        return ids;
    };
    QList<int> shown;
    {
        RunningServers servers(folder.path());
        const KeptRecords before = storedAreas(database)[QStringLiteral("posts")];
        ASSERT_GT(before.size(), 10u);
        ASSERT_EQ(
            tagCode(call(servers.server.server(), {{"FuncTag", kFuncPublishNews}, {"type", 1}, {"content", "new"}})),
            0);
        const KeptRecords after = storedAreas(database)[QStringLiteral("posts")];
        EXPECT_EQ(after.size(), before.size() + 1);
        for (const auto& [id, body] : before) {
            if (id.startsWith(QLatin1String("post/"))) {
                EXPECT_EQ(after.at(id), body) << id.toStdString() << " was written again";
            }
        }
        shown = feed(servers.server.server());
        ASSERT_GT(shown.size(), 10);
    }
    RunningServers again(folder.path());
    EXPECT_EQ(feed(again.server.server()), shown);
}

// A folder for scripts/run-local: its build holds the devserver and, for the application, a
// stand-in that writes out the settings it was given and waits until the test is done with the
// servers.
class RunLocalSandbox {
public:
    void prepare()
    {
        ASSERT_TRUE(folder_.isValid());
        const QString bin = folder_.filePath(QStringLiteral("build/bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QFile::link(QStringLiteral(LUVO_DEVSERVER_EXECUTABLE), bin + QStringLiteral("/luvo-devserver")));
        QFile app(bin + QStringLiteral("/luvo"));
        ASSERT_TRUE(app.open(QIODevice::WriteOnly));
        app.write("#!/bin/sh\n"
                  "env | grep '^LUVO_SETTING_' | sort >\"$LUVO_HOME/app-env.new\"\n"
                  "mv \"$LUVO_HOME/app-env.new\" \"$LUVO_HOME/app-env\"\n"
                  "while [ ! -e \"$LUVO_HOME/app-done\" ]; do sleep 0.05; done\n"
                  "rm -f \"$LUVO_HOME/app-done\" \"$LUVO_HOME/app-env\"\n");
        app.close();
        app.setPermissions(app.permissions() | QFileDevice::ExeOwner);
        home_ = folder_.filePath(QStringLiteral("home"));
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("BUILD"), folder_.filePath(QStringLiteral("build")));
        environment_.insert(QStringLiteral("LUVO_HOME"), home_);
        environment_.insert(QStringLiteral("LUVO_PORT"), freePort());
        environment_.insert(QStringLiteral("LUVO_CHAT_PORT"), freePort());
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    // Runs the script while `use` is given the application's settings; answers them.
    QString run(const QStringList& arguments, const std::function<void(const QString& api)>& use)
    {
        QProcess script;
        script.setProcessEnvironment(environment_);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QString::fromLocal8Bit(qgetenv("LUVO_SOURCE_DIR")) + QStringLiteral("/scripts/run-local"),
                     arguments);
        QFile settings(home_ + QStringLiteral("/app-env"));
        EXPECT_TRUE(runUntil([&] { return settings.exists() || script.state() == QProcess::NotRunning; }, 60'000));
        QString text;
        if (settings.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(settings.readAll());
        const QString api = text.section(QStringLiteral("LUVO_SETTING_API_URL="), 1).section(u'\n', 0, 0);
        if (!api.isEmpty())
            use(api);
        QFile done(home_ + QStringLiteral("/app-done"));
        done.open(QIODevice::WriteOnly);
        done.close();
        EXPECT_TRUE(script.waitForFinished(60'000));
        EXPECT_EQ(script.exitCode(), 0) << script.readAll().constData();
        return text;
    }

    // A file of the sandbox's home (the logs, the state folder).
    QString homeFile(const QString& name) const { return home_ + u'/' + name; }

    // The group server's stores (Prosody's SQL storage on SQLite).
    luvotest::ChatStore groupStore() const
    {
        return luvotest::ChatStore((home_ + QStringLiteral("/devserver/chat/data/luvo.sqlite")).toStdString(),
                                   "muc.luvo.local");
    }

private:
    static QString freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return QString::number(probe.serverPort());
    }

    QTemporaryDir folder_;
    QString home_;
    QProcessEnvironment environment_;
};

// The fan's call to the servers of `api`.
QJsonObject callAt(const QString& api, QJsonObject parameter)
{
    const QUrl entrance(api + QLatin1String(kMainEntrancePath));
    const QJsonObject fan = fanAt(entrance);
    for (auto it = fan.begin(); it != fan.end(); ++it)
        parameter.insert(it.key(), it.value());
    return httpRequest(entrance, parameterForm(parameter)).json;
}

bool followsHost(const QString& api)
{
    return callAt(api, {{"FuncTag", kFuncCheckFollow}, {"followedId", kHost}})
               .value(QLatin1String("count"))
               .toInt(-1) == 1;
}

// Adds group 4242 to the group server's stores.
void addGroupToState(const luvotest::ChatStore& store)
{
    QJsonObject state = store.read();
    QJsonObject all = state.value(QLatin1String("groups")).toObject();
    all.insert(QStringLiteral("4242"), QJsonObject{{"name", "made in the first run"}, {"owner", kFan}});
    state.insert(QStringLiteral("groups"), all);
    std::string error;
    ASSERT_TRUE(store.write(state, &error)) << error;
}

bool hasGroup(const luvotest::ChatStore& store, const char* id)
{
    return store.read().value(QLatin1String("groups")).toObject().contains(QLatin1String(id));
}

// scripts/run-local three times over one sandbox, with a stand-in for the application that waits
// while the test uses the servers: the second run has the follow of the first on the same address
// and the groups it left in the group server's stores, the third (--fresh) the seed again. The
// group server's database (the groups' history, the chat tokens) is the user's alone, as the
// devserver's is, even when a run before left it readable. Each run's devserver log stays beside
// the next one's.
TEST(DevServerKeptState, RunLocalKeepsTheStateAndTheAddressesUntilFresh)
{
    if (QStandardPaths::findExecutable(QStringLiteral("prosody")).isEmpty())
        GTEST_SKIP() << "Prosody is not installed";
    RunLocalSandbox sandbox;
    ASSERT_NO_FATAL_FAILURE(sandbox.prepare());

    const luvotest::ChatStore groups = sandbox.groupStore();
    // The group server starts its empty stores from the seed groups.
    const auto seeded = [&] { return hasGroup(groups, "1001"); };
    const QString first = sandbox.run({}, [&](const QString& api) {
        EXPECT_FALSE(followsHost(api));
        EXPECT_EQ(tagCode(callAt(api, {{"FuncTag", kFuncFollowUser}, {"followedIds", QString::number(kHost)}})), 0);
        EXPECT_TRUE(runUntil(seeded, 30'000));
    });
    ASSERT_TRUE(first.contains(QLatin1String("LUVO_SETTING_MEDIA_HOSTS=http://127.0.0.1:"))) << first.toStdString();
    const QString chatDatabase = QString::fromStdString(groups.path());
    const auto othersMayRead = [&] {
        return bool(QFileInfo(chatDatabase).permissions() & (QFile::ReadGroup | QFile::ReadOther));
    };
    // What the group server keeps stays between runs (the seed is taken by empty stores only).
    ASSERT_NO_FATAL_FAILURE(addGroupToState(groups));
    // Left readable (as this test's own reads made it, as runs before this one did).
    ASSERT_TRUE(QFile::setPermissions(chatDatabase,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    // The first run's log, marked, is kept as the second starts.
    QFile firstLog(sandbox.homeFile(QStringLiteral("devserver.log")));
    ASSERT_TRUE(firstLog.open(QIODevice::Append));
    firstLog.write("-- the first run's last line --\n");
    firstLog.close();
    const auto logText = [&](const char* name) {
        QFile log(sandbox.homeFile(QString::fromLatin1(name)));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QStringLiteral("(none)");
    };
    const QString firstLogText = logText("devserver.log");

    const QString second = sandbox.run({}, [&](const QString& api) { EXPECT_TRUE(followsHost(api)); });
    EXPECT_EQ(logText("devserver.log.1"), firstLogText);
    EXPECT_FALSE(logText("devserver.log").contains(QLatin1String("the first run's last line")));
    EXPECT_FALSE(othersMayRead());
    EXPECT_EQ(second, first); // the same addresses: links kept in the first run still work
    EXPECT_TRUE(hasGroup(groups, "4242"));
    EXPECT_TRUE(seeded());

    sandbox.run({QStringLiteral("--fresh")}, [&](const QString& api) {
        EXPECT_FALSE(followsHost(api));
        EXPECT_TRUE(runUntil(seeded, 30'000));
    });
    EXPECT_FALSE(hasGroup(groups, "4242"));
}

// Every row of the state database, by area and id, as SQLite reads it (the area's own "." row left out).
std::map<QString, KeptRecords> storedRows(const QString& path)
{
    std::map<QString, KeptRecords> areas;
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT area, id, body FROM records", -1, &rows, nullptr);
        while (rows && sqlite3_step(rows) == SQLITE_ROW) {
            const auto column = [rows](int i) {
                return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(rows, i)),
                                  sqlite3_column_bytes(rows, i));
            };
            const QString id = QString::fromUtf8(column(1));
            if (id != QLatin1String("."))
                areas[QString::fromUtf8(column(0))][id] = QJsonDocument::fromJson(column(2)).object();
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return areas;
}

// A write reads the records the services name as touched, not the whole state: whatever the state
// holds, a change costs what it changed. A change that cannot name its records has the area read whole.
TEST(DevServerKeptState, AWriteReadsOnlyTheRecordsItsServiceTouched)
{
    struct Area {
        std::mutex mutex;
        KeptRecords records;
        KeptTouches touched;
        int wholeReads = 0;
    };
    const auto area = std::make_shared<Area>();
    for (int i = 0; i < 1000; ++i)
        area->records[QStringLiteral("r-%1").arg(i)] = QJsonObject{{"n", i}};
    KeptArea kept{QStringLiteral("big"),
                  [area] {
                      std::lock_guard lock(area->mutex);
                      ++area->wholeReads;
                      return area->records;
                  },
                  [area](const KeptRecords& records) {
                      std::lock_guard lock(area->mutex);
                      area->records = records;
                  },
                  [area] {
                      std::lock_guard lock(area->mutex);
                      return area->touched.take([&](const QString& id) -> std::optional<QJsonObject> {
                          const auto it = area->records.find(id);
                          return it == area->records.end() ? std::nullopt : std::optional(it->second);
                      });
                  }};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = StateKeeper::databasePath(folder.path());
    ScopedDevServer server;
    StateKeeper keeper(server.server(), {kept});
    keeper.setCheck({}); // the check mode's own whole reads are not a write's
    QString error;
    ASSERT_TRUE(keeper.open(folder.path(), QStringLiteral("seed"), &error)) << error.toStdString();
    EXPECT_EQ(area->wholeReads, 1) << "the first write reads the seed's records whole";
    ASSERT_EQ(storedRows(path)[QStringLiteral("big")].size(), size_t(1000));

    const struct {
        const char* name;
        QString id;
        std::optional<QJsonObject> body; // nullopt: removed
        bool namesIt;                    // false: the change cannot say what it touched
    } cases[] = {
        {"a record made", QStringLiteral("new"), QJsonObject{{"made", true}}, true},
        {"a record changed", QStringLiteral("r-5"), QJsonObject{{"n", -5}}, true},
        {"a record removed", QStringLiteral("r-7"), std::nullopt, true},
        {"a record touched and left as it was", QStringLiteral("r-9"), QJsonObject{{"n", 9}}, true},
        {"a change that names no record", QStringLiteral("r-11"), QJsonObject{{"n", -11}}, false},
    };
    int wholeReads = area->wholeReads;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(area->mutex);
            if (c.body)
                area->records[c.id] = *c.body;
            else
                area->records.erase(c.id);
            if (c.namesIt)
                area->touched.touch(c.id);
            else
                area->touched.touchAll();
        }
        ASSERT_TRUE(keeper.save());
        wholeReads += c.namesIt ? 0 : 1;
        EXPECT_EQ(area->wholeReads, wholeReads);
        const KeptRecords rows = storedRows(path)[QStringLiteral("big")];
        const auto row = rows.find(c.id);
        EXPECT_EQ(row != rows.end(), c.body.has_value());
        if (row != rows.end() && c.body) {
            EXPECT_EQ(row->second, *c.body);
        }
        std::lock_guard lock(area->mutex);
        EXPECT_TRUE(rows == area->records) << "the database differs from the area";
    }
}

// What the services name as touched is every record they changed: after each change a user can make,
// the database holds what the kept areas read whole.
TEST(DevServerKeptState, EveryChangeIsWrittenAsTheServicesHoldIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = StateKeeper::databasePath(folder.path());
    RunningServers servers(folder.path());
    ASSERT_TRUE(servers.services->stateError().isEmpty()) << servers.services->stateError().toStdString();
    DevServer& s = servers.server.server();
    int newsId = 0;
    int secondNewsId = 0;
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"a post",
         [&] {
             newsId = call(s, {{"FuncTag", kFuncPublishNews}, {"type", 1}, {"content", "one"}}).value("newsId").toInt();
         }},
        {"another post",
         [&] {
             secondNewsId =
                 call(s, {{"FuncTag", kFuncPublishNews}, {"type", 1}, {"content", "two"}}).value("newsId").toInt();
         }},
        {"a reward",
         [&] {
             EXPECT_EQ(tagCode(call(s, {{"FuncTag", kFuncRewardNews}, {"newsId", newsId}, {"rewardCount", 1}})), 0);
         }},
        {"a comment",
         [&] {
             EXPECT_EQ(tagCode(call(s, {{"FuncTag", kFuncAddComment}, {"newsId", newsId}, {"content", "nice"}})), 0);
         }},
        {"a post deleted",
         [&] {
             EXPECT_EQ(tagCode(call(s, {{"FuncTag", kFuncDeleteNews}, {"newsId", secondNewsId}})), 0);
         }},
        {"a follow", [&] { kKinds[1].make(s); }},
        {"an unfollow",
         [&] {
             EXPECT_EQ(tagCode(call(s, {{"FuncTag", kFuncUnFollowUser}, {"canceledId", QString::number(kHost)}})), 0);
         }},
        {"a live-start subscription",
         [&] {
             EXPECT_EQ(tagCode(call(s, {{"FuncTag", kFuncSubscribeNotification}, {"roomId", kHost}})), 0);
         }},
        {"the invisible mode",
         [&] {
             EXPECT_EQ(tagCode(call(s, {{"FuncTag", kFuncSetYinshen}})), 0);
         }},
        {"a family application", [&] { kKinds[2].make(s); }},
        {"a recharge", [&] { kKinds[3].make(s); }},
        {"an emoticon pack bought",
         [&] {
             call(s, {{"FuncTag", kFuncEmojPurchase}, {"facePackId", 1002}, {"clientPrice", 60}});
         }},
        {"the task list",
         [&] {
             call(s, {{"FuncTag", kFuncTaskList}});
         }},
        {"a message list read",
         [&] {
             call(s, {{"FuncTag", kFuncFetchMessage}, {"msgType", 2}, {"curPage", 1}});
         }},
        {"a message row deleted",
         [&] {
             call(s, {{"FuncTag", kFuncDeleteMessage}, {"deleteType", 1}});
         }},
        {"a try-see",
         [&] {
             RoomClient fan(s.roomSocketUrl(kShowRoom));
             ASSERT_TRUE(fan.connected());
             ASSERT_FALSE(ticketAtLogin(fan, kFanToken).isEmpty());
             fan.send({{"MsgTag", kMsgTagTrySee}});
             fan.send({{"MsgTag", kMsgTagSubtitle}, {"content", "试看"}});
             EXPECT_FALSE(fan.waitFor({kMsgTagSubtitle}).isEmpty());
         }},
        {"a gift in a room",
         [&] {
             RoomClient fan(s.roomSocketUrl(100101));
             ASSERT_TRUE(fan.connected());
             QJsonObject login = kFanToken;
             login.insert("MsgTag", kMsgTagRoomLogin);
             login.insert("roomId", 100101);
             fan.send(login);
             ASSERT_FALSE(fan.waitFor({kMsgParkList}).isEmpty());
             fan.send({{"MsgTag", kMsgGift}, {"dUserId", 100101}, {"giftId", 1001}, {"giftCount", 1}});
             EXPECT_FALSE(fan.waitFor({kMsgGiftBalance}).isEmpty());
         }},
        {"a changed password", [&] { kKinds[4].make(s); }},
        {"a logout",
         [&] {
             EXPECT_EQ(tagCode(call(s, {{"FuncTag", kFuncLogout}})), 0);
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        const std::map<QString, KeptRecords> held = servers.services->keptRecords();
        const std::map<QString, KeptRecords> stored = storedRows(path);
        for (const auto& [area, records] : held) {
            SCOPED_TRACE(area.toStdString());
            const auto it = stored.find(area);
            const KeptRecords none;
            const KeptRecords& rows = it == stored.end() ? none : it->second;
            for (const auto& [id, body] : records) {
                const auto row = rows.find(id);
                EXPECT_TRUE(row != rows.end() && row->second == body) << id.toStdString() << " not written";
            }
            for (const auto& [id, body] : rows)
                EXPECT_TRUE(records.count(id)) << id.toStdString() << " written but gone";
        }
    }
}

} // namespace kept_state_test
