// The typed request call against the devserver: every road from a parameter object to records
// on the main thread, the owner's end during an exchange, the reading of reply codes, and who
// the request speaks for.
#include "tests/http/request_call_classes.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <chrono>
#include <memory>

using namespace luvo::devserver;
using namespace std::chrono_literals;

namespace {

constexpr int kUserId = 4242;
constexpr char kToken[] = "tok-4242";

// What reached the owner, and on which thread.
struct Outcomes {
    int results = 0;
    QList<LuvoRequest::Failure> failures;
    bool offMainThread = false;

    void noteThread()
    {
        if (!Dispatch::isMainThread())
            offMainThread = true;
    }
    template <class Reply>
    std::function<void(const Reply&)> onResult()
    {
        return [this](const Reply&) {
            noteThread();
            ++results;
        };
    }
    LuvoRequest::FailureHandler onFailure()
    {
        return [this](const LuvoRequest::Failure& failure) {
            noteThread();
            failures.append(failure);
        };
    }
    int calls() const { return results + int(failures.size()); }
};

// {"TagCode":0,"userList":[two users, and one entry that is no record]}
Reply twoUsers()
{
    return Reply::success({{"userList", QJsonArray{QJsonObject{{"userId", 7}, {"nickname", "seven"}},
                                                   QJsonObject{{"userId", 8}, {"nickname", "eight"}}, 5}}});
}

QJsonObject parameterOf(const Request& request)
{
    return QJsonDocument::fromJson(request.formValue(u"parameter").toUtf8()).object();
}

class LuvoRequestTest : public DevServerTest {
protected:
    void SetUp() override
    {
        DevServerTest::SetUp();
        setCurrentUserProvider([] { return CurrentUserCredentials{kUserId, QString::fromLatin1(kToken)}; });
    }
    void TearDown() override
    {
        setCurrentUserProvider({});
        ASSERT_TRUE(Dispatch::waitForGlobal(15000));
        drainMainQueue();
        DevServerTest::TearDown();
    }

public:
    // Sends a list request of class P and waits for its outcome; the names of the records.
    template <class P>
    QStringList sendForUsers(QObject* owner, Outcomes& outcomes)
    {
        QStringList names;
        LuvoRequest::send(
            owner, std::make_shared<P>(),
            [&](const UserListReply& reply) {
                outcomes.noteThread();
                ++outcomes.results;
                for (const auto& user : recordsOf<UserInfo>(reply.userList))
                    names.append(QString::number(user->userId) + ":" + user->nickname);
            },
            outcomes.onFailure());
        EXPECT_TRUE(runUntil([&] { return outcomes.calls() > 0; }));
        return names;
    }

    QObject owner_;
};

} // namespace

TEST_F(LuvoRequestTest, EveryRouteBringsRecordsToTheMainThread)
{
    // The cached list with its own reply class and the seed rooms.
    {
        Outcomes outcomes;
        QList<std::shared_ptr<UserRoomInfo>> rooms;
        auto param = std::make_shared<HttpRequestRoomListParam>();
        param->catalogId = 1;
        param->offset = 20;
        LuvoRequest::send(&owner_, param, [&](const HttpResponseRoomListResult& reply) {
            outcomes.noteThread();
            rooms = recordsOf<UserRoomInfo>(reply.roomList);
        });
        ASSERT_TRUE(runUntil([&] { return !rooms.isEmpty(); }));
        EXPECT_FALSE(outcomes.offMainThread);
        EXPECT_EQ(rooms[0]->roomId, 100101);
        EXPECT_EQ(rooms[0]->nickname, QString::fromUtf8("小鹿"));
        const Request r = devServer().requestsForFunc("10002002").value(0);
        EXPECT_EQ(r.method, "GET");
        EXPECT_TRUE(r.path.startsWith("/CDN/output/M/3/I/10002002/")) << r.path.toStdString();
    }

    // The other five roads, each with a user list for a reply.
    struct RouteCase {
        const char* name;
        QString funcTag;
        QString path;
        QStringList (LuvoRequestTest::*send)(QObject*, Outcomes&);
        bool sendsUserId; // the guest-id request's signed text names no user
    };
    const QList<RouteCase> cases = {
        {"encoded", "40000016", "/viHall/entrance", &LuvoRequestTest::sendForUsers<EncodedUserList>, false},
        {"payment s0", "10005901", "/api8/s0", &LuvoRequestTest::sendForUsers<PaymentS0UserList>, true},
        {"payment s1", "10005902", "/api8/s1", &LuvoRequestTest::sendForUsers<PaymentS1UserList>, true},
        {"payment entrance", "10005034", "/api8/entrance", &LuvoRequestTest::sendForUsers<PaymentEntranceUserList>,
         true},
        {"main", "10003003", "/viHall/entrance", &LuvoRequestTest::sendForUsers<MainUserList>, true},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        devServer().queueFuncReply(c.funcTag, twoUsers());
        Outcomes outcomes;
        const QStringList names = (this->*c.send)(&owner_, outcomes);
        EXPECT_EQ(names, (QStringList{"7:seven", "8:eight"}));
        EXPECT_EQ(outcomes.results, 1);
        EXPECT_TRUE(outcomes.failures.isEmpty());
        EXPECT_FALSE(outcomes.offMainThread);
        const QList<Request> requests = devServer().requestsForFunc(c.funcTag);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].path, c.path);
        if (c.sendsUserId) {
            EXPECT_EQ(parameterOf(requests[0]).value("userId").toInt(), kUserId);
        }
    }
    // The encoded request went as its signed text, which carries no plain token field.
    const QJsonObject encoded = parameterOf(devServer().requestsForFunc("40000016")[0]);
    EXPECT_TRUE(encoded.contains("sv"));
    // The plain ones carry the user's token.
    EXPECT_EQ(parameterOf(devServer().requestsForFunc("10003003")[0]).value("token").toString(), kToken);
}

TEST_F(LuvoRequestTest, OwnerGoneBeforeTheReplyIsNeverCalled)
{
    struct GoneCase {
        const char* name;
        bool duringExchange; // else: after the reply came, before the main thread took it
    };
    for (const GoneCase c :
         {GoneCase{"closed during a 10 s exchange", true}, GoneCase{"closed with the reply on its way", false}}) {
        SCOPED_TRACE(c.name);
        devServer().clearRecords();
        if (c.duringExchange)
            devServer().queueFuncReply("10003003", twoUsers().after(10s));
        else
            devServer().queueFuncReply("10003003", twoUsers());
        Outcomes outcomes;
        auto screen = std::make_unique<QObject>();
        LuvoRequest::send(screen.get(), std::make_shared<MainUserList>(), outcomes.onResult<UserListReply>(),
                          outcomes.onFailure());
        if (c.duringExchange) {
            ASSERT_TRUE(runUntil([&] { return devServer().requestCount() == 1; }));
            screen.reset();
            // Cancelled: the worker is free long before the server would have answered.
            ASSERT_TRUE(Dispatch::waitForGlobal(5000));
        } else {
            ASSERT_TRUE(Dispatch::waitForGlobal(5000));
            screen.reset();
        }
        drainMainQueue();
        EXPECT_EQ(outcomes.calls(), 0);
    }
}

TEST_F(LuvoRequestTest, EachReplyIsReadOnce)
{
    using Kind = LuvoRequest::Failure::Kind;
    struct ReplyCase {
        const char* name;
        Reply reply;
        int results;
        std::optional<Kind> failure;
        int tagCode;
        int tokenNotifications;
    };
    const QList<ReplyCase> cases = {
        {"success", twoUsers(), 1, std::nullopt, 0, 0},
        {"token no longer valid", Reply::error(200, 30001005, "token"), 0, std::nullopt, 0, 1},
        {"the function's own code", Reply::error(200, 10003009, "busy"), 0, Kind::Code, 10003009, 0},
        {"error page", Reply::raw("<html>502</html>", "text/html", 502), 0, Kind::BadReply, 0, 0},
        {"dropped connection", Reply::dropped(), 0, Kind::NoReply, 0, 0},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QObject observer;
        QList<QVariantMap> notified;
        NotificationCenter::defaultCenter().addObserver(&observer, kTokenInvalidNotification,
                                                        [&](const Notification& n) { notified.append(n.userInfo); });
        devServer().queueFuncReply("10003003", c.reply);
        Outcomes outcomes;
        testing::internal::CaptureStderr();
        LuvoRequest::send(&owner_, std::make_shared<MainUserList>(), outcomes.onResult<UserListReply>(),
                          outcomes.onFailure());
        ASSERT_TRUE(runUntil([&] { return outcomes.calls() > 0 || !notified.isEmpty(); }));
        ASSERT_TRUE(Dispatch::waitForGlobal(5000));
        drainMainQueue();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcomes.results, c.results);
        EXPECT_EQ(outcomes.failures.size(), c.failure ? 1 : 0);
        if (c.failure && !outcomes.failures.isEmpty()) {
            EXPECT_EQ(outcomes.failures[0].kind, *c.failure);
            EXPECT_EQ(outcomes.failures[0].tagCode, c.tagCode);
            EXPECT_EQ(outcomes.failures[0].isNoReply(), *c.failure != Kind::Code);
            EXPECT_EQ(outcomes.failures[0].funcTag, "10003003");
        }
        ASSERT_EQ(notified.size(), c.tokenNotifications);
        if (!notified.isEmpty()) {
            EXPECT_EQ(notified[0].value("FuncTag").toString(), "10003003");
        }
    }
}

TEST_F(LuvoRequestTest, RefusedRequestIsAFailureWithoutAnExchange)
{
    setCurrentUserProvider({}); // a guest: the prize request has no token to sign with
    Outcomes outcomes;
    testing::internal::CaptureStderr();
    LuvoRequest::send(&owner_, std::make_shared<HttpCollectTheirPrizes>(), outcomes.onResult<HttpResponseResult>(),
                      outcomes.onFailure());
    ASSERT_TRUE(runUntil([&] { return outcomes.calls() > 0; }));
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    ASSERT_EQ(outcomes.failures.size(), 1);
    EXPECT_EQ(outcomes.failures[0].kind, LuvoRequest::Failure::Kind::NoReply);
    EXPECT_EQ(devServer().requestCount(), 0);
    EXPECT_NE(diagnostics.find("not sent"), std::string::npos) << diagnostics;
}

TEST_F(LuvoRequestTest, SpeaksForTheLoggedInUserOnly)
{
    struct UserCase {
        const char* name;
        bool guest;
        int askedUserId; // 0: none named by the screen
        int sentUserId;
        QString sentToken; // null: no token key in the JSON
    };
    const QList<UserCase> cases = {
        {"own request", false, 0, kUserId, kToken},
        {"about oneself", false, kUserId, kUserId, kToken},
        {"about another user", false, 77, 77, QString()},
        {"guest", true, 0, 0, QString()},
    };
    for (const UserCase& c : cases) {
        SCOPED_TRACE(c.name);
        devServer().clearRecords();
        if (c.guest)
            setCurrentUserProvider({});
        auto param = std::make_shared<HttpRequestUserInfoParam>();
        param->userId = c.askedUserId;
        Outcomes outcomes;
        LuvoRequest::send(&owner_, param, outcomes.onResult<HttpResponseResult>(), outcomes.onFailure());
        ASSERT_TRUE(runUntil([&] { return outcomes.calls() > 0; }));
        const QJsonObject sent = parameterOf(devServer().requestsForFunc("10005001").value(0));
        EXPECT_EQ(sent.value("userId").toInt(), c.sentUserId);
        EXPECT_EQ(sent.value("token").toString(QString()), c.sentToken);
        EXPECT_EQ(sent.contains("token"), !c.sentToken.isNull());
    }
}
