// What luvo-devserver keeps across runs when given a state folder (as `make run` gives it): the
// kinds of state a user makes survive a restart, passwords are kept only hashed, a process killed
// in the middle of a write leaves the last whole state, and without a folder (as tests start it)
// every start is the seed's.
#include "tests/devserver/http_client.h"

#include "tests/support/chat_store.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/family_handlers.h"
#include "devserver/areas/news_store_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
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

#include <functional>
#include <memory>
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
    const AccountService keys; // the seed's encoder settings
    QStringList names = parameter.keys();
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
    QString text;
    for (const QString& name : names) {
        const QJsonValue v = parameter.value(name);
        text += name + u':' + (v.isString() ? v.toString() : QString::number(qint64(v.toDouble())));
    }
    parameter.insert(QStringLiteral("sv"), keys.sign(text));
    return httpRequest(server.httpUrl(QLatin1String(kMainEntrancePath)), parameterForm(parameter)).json;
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

// The executable as run-local starts it: killed with SIGKILL right after an answer, it has kept it.
TEST(DevServerKeptState, TheExecutableKilledRightAfterAnAnswerKeepsIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto start = [&](QProcess& server) -> std::optional<quint16> {
        server.start(QStringLiteral(LUVO_DEVSERVER_EXECUTABLE),
                     {"--port", "0", "--quiet", "--state", folder.path(), "--uploads", folder.filePath("uploads")});
        if (!server.waitForStarted(10'000))
            return std::nullopt;
        QByteArray line;
        runUntil(
            [&] {
                line += server.readAllStandardOutput();
                return line.contains('\n') || server.state() == QProcess::NotRunning;
            },
            20'000);
        const quint16 port = quint16(line.trimmed().split(' ').value(1).mid(5).toUInt());
        return port ? std::optional<quint16>(port) : std::nullopt;
    };
    const auto ask = [](quint16 port, QJsonObject parameter) {
        for (auto it = kFanToken.begin(); it != kFanToken.end(); ++it)
            parameter.insert(it.key(), it.value());
        const QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(kMainEntrancePath)));
        return httpRequest(url, parameterForm(parameter)).json;
    };
    {
        QProcess server;
        const std::optional<quint16> port = start(server);
        ASSERT_TRUE(port) << server.readAllStandardError().constData();
        EXPECT_EQ(tagCode(ask(*port, {{"FuncTag", kFuncFollowUser}, {"followedIds", QString::number(kHost)}})), 0);
        server.kill();
        ASSERT_TRUE(server.waitForFinished(10'000));
    }
    QProcess server;
    const std::optional<quint16> port = start(server);
    ASSERT_TRUE(port) << server.readAllStandardError().constData();
    EXPECT_EQ(ask(*port, {{"FuncTag", kFuncCheckFollow}, {"followedId", kHost}}).value("count").toInt(), 1);
    server.kill();
    server.waitForFinished(10'000);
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
    for (auto it = kFanToken.begin(); it != kFanToken.end(); ++it)
        parameter.insert(it.key(), it.value());
    return httpRequest(QUrl(api + QLatin1String(kMainEntrancePath)), parameterForm(parameter)).json;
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
// and the groups it left in the group server's stores, the third (--fresh) the seed again.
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
    // What the group server keeps stays between runs (the seed is taken by empty stores only).
    ASSERT_NO_FATAL_FAILURE(addGroupToState(groups));

    const QString second = sandbox.run({}, [&](const QString& api) { EXPECT_TRUE(followsHost(api)); });
    EXPECT_EQ(second, first); // the same addresses: links kept in the first run still work
    EXPECT_TRUE(hasGroup(groups, "4242"));
    EXPECT_TRUE(seeded());

    sandbox.run({QStringLiteral("--fresh")}, [&](const QString& api) {
        EXPECT_FALSE(followsHost(api));
        EXPECT_TRUE(runUntil(seeded, 30'000));
    });
    EXPECT_FALSE(hasGroup(groups, "4242"));
}

} // namespace kept_state_test
