// Registration against the servers as `make run` starts them: luvo-devserver itself, whose log is
// where a user reads the SMS code, and the whole application's servers with a state folder (the
// in-process form of the same), across restarts: new accounts take ids of their own and wear their
// own profile cards, guest ids are never handed out twice, and an outside platform's name is one a
// profile can hold.
#include "tests/devserver/http_client.h"

#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/areas/registration_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/areas/shell_handlers.h"
#include "devserver/areas/task_handlers.h"
#include "devserver/core/default_handlers.h"
#include "devserver/install_all.h"
#include "devserver/state/state_keeper.h"
#include "devserver/state/state_store.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <string>

namespace registration_run_test {

using namespace luvo::devserver;

int tagCode(const QJsonObject& reply)
{
    return reply.value(QLatin1String("TagCode")).toInt(-1);
}

// A value as JSON text, for readable failures.
std::string text(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject loginResult(const QJsonObject& reply)
{
    return reply.value(QLatin1String("loginResult")).toObject();
}

// The code the log shows for `phone`, as a user reads it there; empty when none.
QString codeInLog(const QString& log, const QString& phone)
{
    const QRegularExpression line(QStringLiteral("SMS code (\\d{6}) for %1 ").arg(phone));
    QString code;
    for (auto it = line.globalMatch(log); it.hasNext();)
        code = it.next().captured(1);
    return code;
}

// The calls a client makes, at the main entrance `entrance`.
struct Client {
    QUrl entrance;

    QJsonObject ask(const QJsonObject& parameter) const { return httpRequest(entrance, parameterForm(parameter)).json; }
    int guestId() const { return ask({{"FuncTag", kFuncGuestUID}}).value(QLatin1String("userId")).toInt(); }
    QJsonObject sendCode(const QString& phone, int smsType = kSmsRegister) const
    {
        return signedCallAt(entrance,
                            {{"FuncTag", kFuncSendSms}, {"phoneNum", phone.toLongLong()}, {"smsType", smsType}});
    }
    QJsonObject registerByPhone(const QString& phone, const QString& code, int guestId) const
    {
        return signedCallAt(entrance, {{"FuncTag", kFuncRegisterViaPhone},
                                       {"phoneNum", phone.toLongLong()},
                                       {"userId", guestId},
                                       {"deviceUId", "device-1"},
                                       {"verifyCode", code}});
    }
    QJsonObject registerByName(const QString& name, const QString& password) const
    {
        const AccountService keys;
        return signedCallAt(entrance, {{"FuncTag", kFuncRegister},
                                       {"channel", 1},
                                       {"deviceUId", "device-1"},
                                       {"up", keys.scramble(QStringLiteral("u=%1&p=%2").arg(name, password))}});
    }
    QJsonObject registerByPlatform(const QString& uuid, const QString& nickname) const
    {
        const AccountService keys;
        return signedCallAt(entrance, {{"FuncTag", kFuncPlatformRegister},
                                       {"channel", 1},
                                       {"deviceUId", "device-1"},
                                       {"gender", 1},
                                       {"nickname", nickname},
                                       {"openPlatform", 20},
                                       {"photo", ""},
                                       {"uuid", keys.scramble(QStringLiteral("uuid=") + uuid)}});
    }
    // A login with the platform account `uuid` (type 20), as the automatic login with a stored
    // platform login sends it.
    QJsonObject loginByPlatform(const QString& uuid) const
    {
        const AccountService keys;
        return signedCallAt(entrance, {{"FuncTag", kFuncPlatformLogin},
                                       {"loginType", 20},
                                       {"uuid", keys.scramble(QStringLiteral("uuid=") + uuid)}});
    }
    // The prize of task `taskId` collected by the account `login` names; the reply.
    QJsonObject collectPrize(const QJsonObject& login, int taskId) const
    {
        return signedCallAt(entrance, {{"FuncTag", kFuncCollectPrize},
                                       {"platform", 3},
                                       {"taskId", taskId},
                                       {"userId", login.value(QLatin1String("userId"))},
                                       {"token", login.value(QLatin1String("token"))}});
    }
    // The profile card's record of `userId`, as the card and the group chat's profiles ask for it.
    QJsonObject card(int userId) const { return ask({{"FuncTag", kFuncUserInfo}, {"userId", userId}}); }
    // The name the card shows (as text, for readable failures).
    std::string cardName(int userId) const
    {
        return card(userId).value(QLatin1String("nickname")).toString().toStdString();
    }
    // `parameter` asked with the id and token of the account `login` (a registration's) names.
    QJsonObject askAs(const QJsonObject& login, QJsonObject parameter) const
    {
        parameter.insert("userId", login.value(QLatin1String("userId")));
        parameter.insert("token", login.value(QLatin1String("token")));
        return ask(parameter);
    }
    // The task list's states by task id, as the account `login` names reads it.
    QMap<int, int> tasks(const QJsonObject& login) const
    {
        QMap<int, int> states;
        for (const QJsonValue& task : askAs(login, {{"FuncTag", kFuncTaskList}})["newUserTaskList"].toArray())
            states.insert(task["taskId"].toInt(), task["status"].toInt());
        return states;
    }
    // The id a login by name and password answers; 0 when refused.
    int login(const QString& name, const QString& password) const
    {
        return signIn(entrance, name, password).value(QLatin1String("userId")).toInt();
    }
};

// The whole application's servers with a state folder, as luvo-devserver runs them (tokens of
// their own, the log a user reads the codes in); a new one on the same folder is a restart.
class Servers {
public:
    explicit Servers(const QString& stateDir)
    {
        InstallOptions options;
        options.stateDir = stateDir;
        options.ownTokens = true;
        services_ = installAll(server_.server(), options, [this](const QString& line) {
            std::lock_guard lock(mutex_);
            log_ += line + u'\n';
        });
        EXPECT_TRUE(services_->stateError().isEmpty()) << services_->stateError().toStdString();
    }
    Client client() { return {server_->httpUrl(QLatin1String(kMainEntrancePath))}; }
    QString log() const
    {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // A phone registration with the code the log shows; the reply.
    QJsonObject registerPhone(const QString& phone, int guestId)
    {
        const Client c = client();
        EXPECT_EQ(tagCode(c.sendCode(phone)), 0);
        return c.registerByPhone(phone, codeInLog(log(), phone), guestId);
    }

private:
    ScopedDevServer server_;
    std::unique_ptr<InstalledServices> services_;
    mutable std::mutex mutex_;
    QString log_;
};

// Every id the seed gives a person, a room or a card ("userId" anywhere in its files, and the lists
// of people the profiles name).
QSet<int> seedIds()
{
    QSet<int> ids;
    std::function<void(const QJsonValue&, const QString&)> walk = [&](const QJsonValue& v, const QString& key) {
        if (v.isObject()) {
            const QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it)
                walk(it.value(), it.key());
        } else if (v.isArray()) {
            for (const QJsonValue& item : v.toArray())
                walk(item, key);
        } else if (v.isDouble() && (key == QLatin1String("userId") || key == QLatin1String("roomId") ||
                                    key == QLatin1String("fans") || key == QLatin1String("follows"))) {
            ids.insert(v.toInt());
        }
    };
    const QDir seed(DevServerOptions::defaultSeedDir());
    for (const QString& name : seed.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(seed.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        walk(QJsonDocument::fromJson(file.readAll()).object(), QString());
    }
    return ids;
}

// luvo-devserver started as scripts/run-local starts it, its log (standard error) read as it comes.
TEST(RegistrationRun, TheCodeOfAPhoneRegistrationIsInTheServersLog)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess server;
    server.start(QStringLiteral(LUVO_DEVSERVER_EXECUTABLE),
                 {"--port", "0", "--demo", "--uploads", folder.path() + "/uploads", "--state", folder.path()});
    ASSERT_TRUE(server.waitForStarted(10'000));
    QByteArray line;
    QString log;
    const auto readLog = [&] { log += QString::fromUtf8(server.readAllStandardError()); };
    ASSERT_TRUE(runUntil(
        [&] {
            line += server.readAllStandardOutput();
            return line.contains('\n') || server.state() == QProcess::NotRunning;
        },
        20'000));
    const quint16 port = quint16(line.trimmed().split(' ').value(1).mid(5).toUInt());
    ASSERT_NE(port, 0) << line.constData();
    const Client client{QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(kMainEntrancePath))};

    const QString phone = QStringLiteral("13912345678");
    const int guest = client.guestId();
    ASSERT_EQ(tagCode(client.sendCode(phone)), 0);
    runUntil(
        [&] {
            readLog();
            return !codeInLog(log, phone).isEmpty() || server.state() == QProcess::NotRunning;
        },
        10'000);
    ASSERT_EQ(server.state(), QProcess::Running) << log.toStdString();
    const QString code = codeInLog(log, phone);
    ASSERT_FALSE(code.isEmpty()) << "the log holds no code:\n" << log.toStdString();
    // A second code replaces the first, and the log shows it too.
    ASSERT_EQ(tagCode(client.sendCode(phone)), 0);
    runUntil([&] {
        readLog();
        return log.count(QStringLiteral(" for ") + phone) == 2 || server.state() == QProcess::NotRunning;
    });
    const QString second = codeInLog(log, phone);
    ASSERT_EQ(log.count(QStringLiteral("SMS code ")), 2) << log.toStdString();

    const QJsonObject registered = client.registerByPhone(phone, second, guest);
    EXPECT_EQ(tagCode(registered), 0) << QJsonDocument(registered).toJson().constData();
    EXPECT_EQ(loginResult(registered).value(QLatin1String("userId")).toInt(), guest);
    server.kill();
    server.waitForFinished(10'000);
}

// Each way of registering takes an id no seed person, room or card has, so the new account's card is
// its own: its own name at first and after a rename, and nothing of anybody else's.
TEST(RegistrationRun, ANewAccountWearsItsOwnCard)
{
    QTemporaryDir folder;
    Servers servers(folder.path());
    Client client = servers.client();
    const QSet<int> seed = seedIds();
    const struct {
        const char* way;
        std::function<QJsonObject()> registers;
        QString name;
    } ways[] = {
        {"by name", [&] { return client.registerByName(QStringLiteral("newcomer"), QStringLiteral("secret12")); },
         QStringLiteral("newcomer")},
        {"by phone, without a guest id", [&] { return servers.registerPhone(QStringLiteral("13700001234"), 0); },
         QStringLiteral("Luvo1234")},
        {"by an outside platform",
         [&] { return client.registerByPlatform(QStringLiteral("wx-newcomer"), QStringLiteral("Platform Newcomer")); },
         QStringLiteral("Platform Newcomer")},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        const QJsonObject reply = way.registers();
        ASSERT_EQ(tagCode(reply), 0) << QJsonDocument(reply).toJson().constData();
        const QJsonObject me = loginResult(reply);
        const int userId = me.value(QLatin1String("userId")).toInt();
        EXPECT_FALSE(seed.contains(userId)) << userId << " is a seed person's";
        const QJsonObject card = client.card(userId);
        EXPECT_EQ(card.value(QLatin1String("nickname")).toString().toStdString(), way.name.toStdString());
        // Nothing of a card but the account's own.
        for (const char* field : {"portrait_path_128", "richLevel", "actorLevel", "signature", "validId"})
            EXPECT_EQ(text(card.value(QLatin1String(field))), text(me.value(QLatin1String(field)))) << field;

        const QString renamed = way.name.left(20) + QStringLiteral(" now");
        QJsonObject rename{{"FuncTag", kFuncUpdateMyInfo}, {"nickname", renamed}};
        rename.insert("userId", userId);
        rename.insert("token", me.value(QLatin1String("token")));
        EXPECT_EQ(tagCode(client.ask(rename)), 0);
        EXPECT_EQ(client.cardName(userId), renamed.toStdString());
    }
}

// A new account's tasks are done as it does what each asks, through whichever function: the
// registration, whichever its way; a nickname change; a follow; a phone bound, or registered with.
// They stay done across a restart, and the task screen's own report of one done already is
// answered as done.
TEST(RegistrationRun, ANewAccountsTasksAreDoneAsItDoesThemAndStayDone)
{
    constexpr int kRegister = 10000001, kNickname = 10000002, kFollow = 10000003, kLogin = 10000004, kPhone = 10000005;
    QTemporaryDir folder;
    QJsonObject byName;
    {
        Servers servers(folder.path());
        Client client = servers.client();
        byName = loginResult(client.registerByName(QStringLiteral("taskdoer"), QStringLiteral("secret12")));
        const QJsonObject byPhone = loginResult(servers.registerPhone(QStringLiteral("13700004321"), 0));
        const QJsonObject byPlatform =
            loginResult(client.registerByPlatform(QStringLiteral("wx-taskdoer"), QStringLiteral("Platform Doer")));
        const struct {
            const char* way;
            QJsonObject login;
            bool phone;
        } ways[] = {{"by name", byName, false}, {"by phone", byPhone, true}, {"by a platform", byPlatform, false}};
        for (const auto& way : ways) {
            SCOPED_TRACE(way.way);
            ASSERT_NE(way.login.value("userId").toInt(), 0);
            const QMap<int, int> tasks = client.tasks(way.login);
            EXPECT_EQ(tasks.value(kRegister), 1);
            EXPECT_EQ(tasks.value(kLogin), 1) << "a registration logs the account in";
            EXPECT_EQ(tasks.value(kPhone), way.phone ? 1 : 0);
            EXPECT_EQ(tasks.value(kNickname), 0);
            EXPECT_EQ(tasks.value(kFollow), 0);
        }

        // The name-registered account does the rest, none of it on the task screen.
        const struct {
            const char* deed;
            int taskId;
            std::function<QJsonObject()> does;
        } deeds[] = {
            {"a rename", kNickname,
             [&] {
                 return client.askAs(byName, {{"FuncTag", kFuncUpdateMyInfo}, {"nickname", "Doer Renamed"}});
             }},
            {"a follow", kFollow,
             [&] {
                 return client.askAs(byName, {{"FuncTag", kFuncFollowUser}, {"followedIds", "100101"}});
             }},
            {"a phone bound", kPhone,
             [&] {
                 const QString phone = QStringLiteral("13700009876");
                 EXPECT_EQ(tagCode(client.sendCode(phone, kSmsBindPhone)), 0);
                 return client.askAs(byName, {{"FuncTag", kFuncBindingPhone},
                                              {"phoneNum", phone.toLongLong()},
                                              {"verifyCode", codeInLog(servers.log(), phone)}});
             }},
        };
        for (const auto& deed : deeds) {
            SCOPED_TRACE(deed.deed);
            EXPECT_EQ(client.tasks(byName).value(deed.taskId), 0);
            ASSERT_EQ(tagCode(deed.does()), 0);
            EXPECT_EQ(client.tasks(byName).value(deed.taskId), 1);
            // The task screen reports it after its own rename or follow: done, as the server has it.
            EXPECT_EQ(tagCode(client.askAs(byName, {{"FuncTag", kFuncCompleteTask}, {"taskId", deed.taskId}})), 0);
        }
    }
    Servers again(folder.path());
    const QMap<int, int> tasks = again.client().tasks(byName);
    for (int taskId : {kRegister, kNickname, kFollow, kLogin, kPhone})
        EXPECT_EQ(tasks.value(taskId), 1) << taskId << " lost by the restart";
}

// The login task is daily: each day's first login marks it done, by name or by platform (the
// automatic login sends the stored one of either), once the prize of an earlier day was collected;
// a login on the day its prize was collected leaves it collected.
TEST(RegistrationRun, EachDaysFirstLoginMarksTheDailyLoginTaskDone)
{
    constexpr int kLogin = 10000004;
    constexpr int kFan = 200001; // luvofan, whose login prize was collected yesterday
    QTemporaryDir folder;
    {
        StateStore store;
        QString error;
        ASSERT_TRUE(store.open(StateKeeper::databasePath(folder.path()), &error)) << error.toStdString();
        const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
        ASSERT_TRUE(store.write(
            {{"tasks", QStringLiteral("user/%1").arg(kFan),
              QJsonObject{{"statuses", QJsonObject{{QString::number(kLogin), 2}}}, {"loginPrizeDay", yesterday}}}}));
        store.close();
    }
    Servers servers(folder.path());
    Client client = servers.client();
    // A registration logs the account in; its prize is collected today.
    const QJsonObject registered =
        loginResult(client.registerByPlatform(QStringLiteral("wx-dailydoer"), QStringLiteral("Daily Doer")));
    ASSERT_NE(registered.value("userId").toInt(), 0);
    EXPECT_EQ(client.tasks(registered).value(kLogin), 1);
    ASSERT_EQ(tagCode(client.collectPrize(registered, kLogin)), 0);

    const struct {
        const char* login;
        int userId;
        std::function<QJsonObject()> logsIn;
        int after;
    } logins[] = {
        {"by name, yesterday's prize collected", kFan,
         [&] { return signIn(client.entrance, QStringLiteral("luvofan"), QStringLiteral("luvo2026")); }, 1},
        {"by platform, today's prize collected", registered.value("userId").toInt(),
         [&] { return client.loginByPlatform(QStringLiteral("wx-dailydoer")); }, 2},
    };
    for (const auto& login : logins) {
        SCOPED_TRACE(login.login);
        const QJsonObject account = login.logsIn();
        ASSERT_EQ(account.value("userId").toInt(), login.userId);
        EXPECT_EQ(client.tasks(account).value(kLogin), login.after);
    }
    // Collected, the fan's task stays so through another login of the same day.
    const QJsonObject fan = signIn(client.entrance, QStringLiteral("luvofan"), QStringLiteral("luvo2026"));
    ASSERT_EQ(tagCode(client.collectPrize(fan, kLogin)), 0);
    EXPECT_EQ(
        client.tasks(signIn(client.entrance, QStringLiteral("luvofan"), QStringLiteral("luvo2026"))).value(kLogin), 2);
}

// A state kept by an earlier version: an account numbered among the seed's cards (300002) and one
// a phone registration gave the id it carried (400001). Each shows its own name over the card with
// its id, and new accounts are numbered past both.
TEST(RegistrationRun, AnAccountOfAnEarlierStateShowsItsOwnNameAndNewOnesPassIt)
{
    QTemporaryDir folder;
    ASSERT_FALSE(Servers(folder.path()).client().cardName(300002).empty()) << "the seed has a card at 300002";
    {
        StateStore store;
        QString error;
        ASSERT_TRUE(store.open(StateKeeper::databasePath(folder.path()), &error)) << error.toStdString();
        const auto account = [](int userId, const char* name) {
            return QJsonObject{{"userId", userId},
                               {"token", "earlier-token"},
                               {"area", 0},
                               {"username", name},
                               {"user", QJsonObject{{"nickname", name}, {"gender", 1}}}};
        };
        ASSERT_TRUE(store.write({{"accounts", "300002", account(300002, "earlybird")},
                                 {"accounts", "400001", account(400001, "carriedid")},
                                 {"accounts", "next", QJsonObject{{"nextUserId", 300003}}}}));
        store.close();
    }
    Servers servers(folder.path());
    Client client = servers.client();
    EXPECT_EQ(client.cardName(300002), "earlybird");
    EXPECT_EQ(client.cardName(400001), "carriedid");
    const QJsonObject reply = client.registerByName(QStringLiteral("latecomer"), QStringLiteral("secret12"));
    ASSERT_EQ(tagCode(reply), 0);
    const int userId = loginResult(reply).value(QLatin1String("userId")).toInt();
    EXPECT_FALSE(seedIds().contains(userId)) << userId;
    EXPECT_NE(userId, 400001);
    EXPECT_EQ(client.cardName(userId), "latecomer");
    EXPECT_EQ(client.cardName(400001), "carriedid");
}

// A guest id is handed out once, whatever restarts come between, so every install's phone
// registration activates its own; an id a registration carried before the counter reached it is
// passed over too.
TEST(RegistrationRun, AGuestIdIsHandedOutOnceAcrossRestarts)
{
    QTemporaryDir folder;
    QSet<int> handedOut;
    int first = 0;
    {
        Servers servers(folder.path());
        first = servers.client().guestId();
        handedOut << first;
        ASSERT_EQ(tagCode(servers.registerPhone(QStringLiteral("13700000001"), first)), 0);
        // A client naming the next guest id before it is handed out.
        ASSERT_EQ(tagCode(servers.registerPhone(QStringLiteral("13700000002"), first + 1)), 0);
    }
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Servers servers(folder.path());
        const int guest = servers.client().guestId();
        EXPECT_FALSE(handedOut.contains(guest)) << guest << " again";
        EXPECT_NE(guest, first + 1) << "an account holds it";
        handedOut << guest;
        const QJsonObject reply = servers.registerPhone(QStringLiteral("1370000001%1").arg(start), guest);
        EXPECT_EQ(tagCode(reply), 0) << QJsonDocument(reply).toJson().constData();
        EXPECT_EQ(loginResult(reply).value(QLatin1String("userId")).toInt(), guest);
    }
}

// A phone registration carrying an id outside the guests' range does not take it: the accounts the
// counter numbers after it each get an id of their own, and every one is still there after a
// restart.
TEST(RegistrationRun, APhoneRegistrationTakesNoIdTheCounterHandsOutLater)
{
    QTemporaryDir folder;
    QMap<int, QString> names; // id → the name its card shows
    {
        Servers servers(folder.path());
        Client client = servers.client();
        const QJsonObject first = client.registerByName(QStringLiteral("firstname"), QStringLiteral("secret12"));
        ASSERT_EQ(tagCode(first), 0);
        const int firstId = loginResult(first).value(QLatin1String("userId")).toInt();
        names[firstId] = QStringLiteral("firstname");
        // The id the counter would give the next account.
        const QJsonObject phone = servers.registerPhone(QStringLiteral("13600005678"), firstId + 1);
        ASSERT_EQ(tagCode(phone), 0);
        const QJsonObject byName = client.registerByName(QStringLiteral("secondname"), QStringLiteral("secret12"));
        const QJsonObject byPlatform =
            client.registerByPlatform(QStringLiteral("qq-second"), QStringLiteral("Second Platform"));
        for (const auto& [reply, name] :
             {std::pair{phone, QStringLiteral("Luvo5678")}, std::pair{byName, QStringLiteral("secondname")},
              std::pair{byPlatform, QStringLiteral("Second Platform")}}) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_EQ(tagCode(reply), 0);
            const int userId = loginResult(reply).value(QLatin1String("userId")).toInt();
            EXPECT_FALSE(names.contains(userId)) << userId << " taken twice";
            EXPECT_FALSE(isGuestId(userId));
            names[userId] = name;
        }
    }
    Servers again(folder.path());
    Client client = again.client();
    ASSERT_EQ(names.size(), 4);
    for (auto it = names.begin(); it != names.end(); ++it)
        EXPECT_EQ(client.cardName(it.key()), it.value().toStdString()) << it.key();
    EXPECT_EQ(client.login(QStringLiteral("firstname"), QStringLiteral("secret12")), names.firstKey());
    EXPECT_NE(client.login(QStringLiteral("secondname"), QStringLiteral("secret12")), 0);
}

// An outside platform's name is the person's own, whatever it holds: it is cleaned and cut as a
// rename would have to be, never carried as it came.
TEST(RegistrationRun, AnOutsidePlatformsNameIsCleanedAndCut)
{
    QTemporaryDir folder;
    Servers servers(folder.path());
    Client client = servers.client();
    const QString face = QString::fromUcs4(U"\U0001F600");
    const struct {
        const char* what;
        QString name;
        QString kept; // empty: one of the server's own, which XML allows
    } cases[] = {
        {"U+FFFE inside", QStringLiteral("a") + QChar(0xFFFE) + QStringLiteral("b"), QStringLiteral("ab")},
        {"control characters", QChar(0x01) + QStringLiteral("li") + QChar(0x1B) + QStringLiteral("an"),
         QStringLiteral("lian")},
        {"an unpaired surrogate", QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"), QStringLiteral("xy")},
        {"600,000 characters", QString(600'000, QChar(u'x')), QString(kNicknameMaxLength, QChar(u'x'))},
        {"a pair across the limit", QString(kNicknameMaxLength - 1, QChar(u'y')) + face,
         QString(kNicknameMaxLength - 1, QChar(u'y'))},
        {"a pair within it", QStringLiteral("smile") + face, QStringLiteral("smile") + face},
        {"nothing XML allows", QString(3, QChar(0xFFFF)), QString()},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject reply = client.registerByPlatform(QStringLiteral("wx-%1").arg(++n), c.name);
        ASSERT_EQ(tagCode(reply), 0);
        const int userId = loginResult(reply).value(QLatin1String("userId")).toInt();
        const QString kept = loginResult(reply).value(QLatin1String("nickname")).toString();
        if (c.kept.isEmpty()) {
            EXPECT_FALSE(kept.trimmed().isEmpty());
            EXPECT_TRUE(isXmlText(kept)) << kept.toStdString();
        } else {
            EXPECT_EQ(kept.toStdString(), c.kept.toStdString());
        }
        EXPECT_LE(kept.size(), kNicknameMaxLength);
        EXPECT_EQ(client.cardName(userId), kept.toStdString());
    }
}

} // namespace registration_run_test
