// The typed request call against the devserver: every road from a parameter object to records
// on the main thread, the owner's end during an exchange or a download, the reading of reply codes
// and reply objects by every form of the call, and who the request speaks for.
#include "tests/http/request_call_classes.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

using namespace luvo::devserver;
using namespace std::chrono_literals;

namespace {

// The logged-in user that the fixture's provider reports. Tests compare sent JSON with these two
// values, so a request that named nobody shows up as userId 0 or a missing token rather than as
// 4242.
constexpr int kUserId = 4242;
constexpr char kToken[] = "tok-4242";

// What reached the owner, and on which thread.
struct Outcomes {
    // The handlers from onResult() and onFailure() capture this object by its address. An Outcomes
    // must therefore stay in place, neither moved nor destroyed, until the calls it was given to
    // have ended.
    int results = 0;
    QList<LuvoRequest::Failure> failures;
    bool offMainThread = false;

    void noteThread()
    {
        // The flag is only ever set, not cleared, so a single call on a wrong thread among several
        // is still seen at the end.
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
    // Results and failures together. Waiting for calls() > 0 ends on either outcome, and comparing
    // it with 0 proves that the owner heard nothing at all.
    int calls() const { return results + int(failures.size()); }
};

// {"TagCode":0,"userList":[two users, and one entry that is no record]}
Reply twoUsers()
{
    // The bare 5 must be skipped by recordsOf without spoiling its neighbours: the expected names
    // are just "7:seven" and "8:eight".
    return Reply::success({{"userList", QJsonArray{QJsonObject{{"userId", 7}, {"nickname", "seven"}},
                                                   QJsonObject{{"userId", 8}, {"nickname", "eight"}}, 5}}});
}

QJsonObject parameterOf(const Request& request)
{
    // A missing field or a text that is not JSON gives an empty object here, so later lookups
    // yield 0, a null string or contains() == false instead of crashing.
    return QJsonDocument::fromJson(request.formValue(u"parameter").toUtf8()).object();
}

class LuvoRequestTest : public DevServerTest {
protected:
    void SetUp() override
    {
        DevServerTest::SetUp();
        // Installed after the base set-up for every test. A test that wants a guest replaces it
        // with an empty provider, and TearDown clears it in any case.
        setCurrentUserProvider([] { return CurrentUserCredentials{kUserId, QString::fromLatin1(kToken)}; });
    }
    void TearDown() override
    {
        setCurrentUserProvider({});
        // The workers must finish before the main queue is drained, because they post their
        // outcomes to it. Drained the other way round, a late outcome could stay queued and run
        // after this test's server and local variables are gone.
        ASSERT_TRUE(Dispatch::waitForGlobal(15000));
        drainMainQueue();
        DevServerTest::TearDown();
    }

public:
    // Sends a list request of class P and waits for its outcome; the names of the records.
    template <class P>
    QStringList sendForUsers(QObject* owner, Outcomes& outcomes)
    {
        // The result handler writes to this local list by reference, which works because the
        // function does not return before the wait below has seen an outcome. After a failure the
        // list comes back empty.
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
        // EXPECT instead of ASSERT: GoogleTest's fatal assertions return without a value and so do
        // not compile in a function that returns a QStringList.
        EXPECT_TRUE(runUntil([&] { return outcomes.calls() > 0; }));
        return names;
    }

    // The owner for calls that are meant to be answered. It lives as long as the fixture, so its
    // end cannot silence them; tests about a vanished owner create their own.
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
        // This send has no failure handler, so a failed exchange shows up as a wait that ends
        // without rooms. It also waits for a non-empty list, which makes rooms[0] below valid.
        ASSERT_TRUE(runUntil([&] { return !rooms.isEmpty(); }));
        EXPECT_FALSE(outcomes.offMainThread);
        EXPECT_EQ(rooms[0]->roomId, 100101);
        EXPECT_EQ(rooms[0]->nickname, QString::fromUtf8("小鹿"));
        // value(0) gives a default Request when none was recorded, so a wrong road fails the two
        // comparisons below instead of indexing an empty list.
        const Request r = devServer().requestsForFunc("10002002").value(0);
        EXPECT_EQ(r.method, "GET");
        EXPECT_TRUE(r.path.startsWith("/CDN/output/M/3/I/10002002/")) << r.path.toStdString();
    }

    // The other five roads, each with a user list for a reply.
    struct RouteCase {
        const char* name;
        QString funcTag;
        QString path;
        // A member pointer lets one table hold five instantiations of sendForUsers, each with its
        // own request class. It is formed as &LuvoRequestTest::..., which C++ would refuse from
        // the test body if the function were protected; that is why it stands in the public part.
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
        // Queued before the send and under the case's own function number, so each road has to
        // carry its number through to the server to get this reply.
        devServer().queueFuncReply(c.funcTag, twoUsers());
        Outcomes outcomes;
        const QStringList names = (this->*c.send)(&owner_, outcomes);
        EXPECT_EQ(names, (QStringList{"7:seven", "8:eight"}));
        EXPECT_EQ(outcomes.results, 1);
        EXPECT_TRUE(outcomes.failures.isEmpty());
        EXPECT_FALSE(outcomes.offMainThread);
        const QList<Request> requests = devServer().requestsForFunc(c.funcTag);
        // Exactly one exchange per send: a repeat would make this 2. It has to be fatal because
        // requests[0] is read next.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].path, c.path);
        if (c.sendsUserId) {
            // The screen set no user id on the object, so 4242 can only have been filled in from
            // the current user on the way out.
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
        // The wait below looks for a request count of exactly 1, which holds only if the previous
        // case's request has been forgotten.
        devServer().clearRecords();
        if (c.duringExchange)
            devServer().queueFuncReply("10003003", twoUsers().after(10s));
        else
            devServer().queueFuncReply("10003003", twoUsers());
        Outcomes outcomes;
        // Held by pointer so that the test can choose the moment at which the owner dies, between
        // the send and the delivery.
        auto screen = std::make_unique<QObject>();
        LuvoRequest::send(screen.get(), std::make_shared<MainUserList>(), outcomes.onResult<UserListReply>(),
                          outcomes.onFailure());
        if (c.duringExchange) {
            // The owner may go only once the server has the request; otherwise this would test a
            // call that was dropped before its exchange began. The reply is held for 10 s while
            // the wait after the reset allows 5 s, so that wait succeeds only if the owner's end
            // stops the exchange.
            ASSERT_TRUE(runUntil([&] { return devServer().requestCount() == 1; }));
            screen.reset();
            // Cancelled: the worker is free long before the server would have answered.
            ASSERT_TRUE(Dispatch::waitForGlobal(5000));
        } else {
            // Here the order is reversed: the worker finishes first, and its outcome is still
            // waiting for the main thread when the owner is destroyed. The check for a living
            // owner therefore has to happen at delivery, not just while the exchange runs.
            ASSERT_TRUE(Dispatch::waitForGlobal(5000));
            screen.reset();
        }
        // Without this drain the count below would be 0 simply because nothing had been delivered
        // yet.
        drainMainQueue();
        EXPECT_EQ(outcomes.calls(), 0);
    }
}

TEST_F(LuvoRequestTest, EachReplyIsReadOnce)
{
    using Kind = LuvoRequest::Failure::Kind;
    // The expected outcome of one reply. A failure of nullopt means a result is due; tagCode is 0
    // wherever the server gave no readable code, as with the 502 page and the dropped connection.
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
        {"token no longer valid", Reply::error(200, 30001005, "token"), 0, Kind::Code, 30001005, 1},
        {"the function's own code", Reply::error(200, 10003009, "busy"), 0, Kind::Code, 10003009, 0},
        {"error page", Reply::raw("<html>502</html>", "text/html", 502), 0, Kind::BadReply, 0, 0},
        {"dropped connection", Reply::dropped(), 0, Kind::NoReply, 0, 0},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QObject observer;
        QList<QVariantMap> notified;
        Outcomes outcomes;
        // Starts at -1 so that a notice which never came cannot be mistaken for one that came when
        // the caller had heard 0 outcomes.
        int callsBeforeNotice = -1;
        NotificationCenter::defaultCenter().addObserver(&observer, kTokenInvalidNotification,
                                                        [&](const Notification& n) {
                                                            notified.append(n.userInfo);
                                                            callsBeforeNotice = outcomes.calls();
                                                        });
        devServer().queueFuncReply("10003003", c.reply);
        // Keeps the diagnostics of the deliberate failures out of the test's output. GoogleTest
        // allows one stderr capture at a time, so each capture has to be closed before the next
        // case opens another.
        testing::internal::CaptureStderr();
        LuvoRequest::send(&owner_, std::make_shared<MainUserList>(), outcomes.onResult<UserListReply>(),
                          outcomes.onFailure());
        // The first sign of an end is not enough to count by. The worker wait and the drain that
        // follow let a second report or a second notice arrive, so the exact counts below also
        // catch duplicates.
        ASSERT_TRUE(runUntil([&] { return outcomes.calls() > 0 || !notified.isEmpty(); }));
        ASSERT_TRUE(Dispatch::waitForGlobal(5000));
        drainMainQueue();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcomes.results, c.results);
        EXPECT_EQ(outcomes.failures.size(), c.failure ? 1 : 0);
        if (c.failure && !outcomes.failures.isEmpty()) {
            EXPECT_EQ(outcomes.failures[0].kind, *c.failure);
            EXPECT_EQ(outcomes.failures[0].tagCode, c.tagCode);
            // isNoReply() covers more than Kind::NoReply: it is expected to be true for the
            // unreadable 502 page (BadReply) as well, and false only when the server sent a code.
            EXPECT_EQ(outcomes.failures[0].isNoReply(), *c.failure != Kind::Code);
            EXPECT_EQ(outcomes.failures[0].funcTag, "10003003");
            // isTokenRefused must agree with the notice: true for 30001005, false for 10003009
            // although both are code failures.
            EXPECT_EQ(LuvoRequest::isTokenRefused(outcomes.failures[0]), c.tokenNotifications > 0);
        }
        ASSERT_EQ(notified.size(), c.tokenNotifications);
        if (!notified.isEmpty()) {
            EXPECT_EQ(notified[0].value("FuncTag").toString(), "10003003");
            EXPECT_EQ(callsBeforeNotice, 0) << "the notice goes out before the caller hears the end";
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
    // A request refused before sending reaches the caller as NoReply, the same kind as a broken
    // connection. The request count of 0 and the "not sent" line on stderr tell the two apart.
    EXPECT_EQ(outcomes.failures[0].kind, LuvoRequest::Failure::Kind::NoReply);
    EXPECT_EQ(devServer().requestCount(), 0);
    EXPECT_NE(diagnostics.find("not sent"), std::string::npos) << diagnostics;
}

TEST_F(LuvoRequestTest, SpeaksForTheLoggedInUserOnly)
{
    // Which user and token go out for a given asked id. With 4242 logged in, an asked id of 0
    // becomes 4242 with the token and 4242 stays as it is, while 77 is sent as 77 without the
    // token, since the token belongs to someone else.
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
        // The provider is not put back inside the loop, so the guest case has to stay last in the
        // table; a case added after it would run as a guest too.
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
        // Qt's == treats a null and an empty string as equal, so the comparison above cannot tell
        // a missing token from an empty one. This line demands that the key itself is absent.
        EXPECT_EQ(sent.contains("token"), !c.sentToken.isNull());
    }
}

namespace {

// One form of the call, sending MainUserList and reporting what came back as the asynchronous call
// does: a result with its reply object, or a failure.
struct CallOutcome {
    // Separate from result, because a failure is also an end: done with result false is a failed
    // call, while done false means that the caller has heard nothing yet.
    bool done = false;
    bool result = false;
    QVariantMap map; // the result's reply object, or the failure's
    std::optional<LuvoRequest::Failure> failure;
};

using CallForm = std::function<void(QObject* owner, CallOutcome& outcome)>;

std::function<void(const UserListReply&, const QVariantMap&)> recordResult(CallOutcome& out)
{
    // The whole struct is overwritten at once, so no field of an earlier state survives. The
    // handler keeps a reference to the outcome, which must outlive the call.
    return [&out](const UserListReply&, const QVariantMap& reply) { out = {true, true, reply, std::nullopt}; };
}

LuvoRequest::FailureHandler recordFailure(CallOutcome& out)
{
    // The failure's reply object goes into the same map field as a result's, so the test can look
    // for a key such as "waitSeconds" without asking which way the call ended.
    return [&out](const LuvoRequest::Failure& f) { out = {true, false, f.reply, f}; };
}

struct FormCase {
    const char* name;
    CallForm send;
};

// To cover another form of the call, add an entry that turns its answer into a CallOutcome. The
// test then runs every reply case through it.
QList<FormCase> callForms()
{
    return {
        {"send",
         [](QObject* owner, CallOutcome& out) {
             LuvoRequest::send(owner, std::make_shared<MainUserList>(), recordResult(out), recordFailure(out));
         }},
        {"carrier form",
         [](QObject* owner, CallOutcome& out) {
             LuvoRequest::sendForUnicom(owner, std::make_shared<MainUserList>(), recordResult(out), recordFailure(out));
         }},
        {"by code",
         [](QObject* owner, CallOutcome& out) {
             LuvoRequest::sendForCode(
                 owner, std::make_shared<MainUserList>(), [&out](int tagCode, const QVariantMap& reply) {
                     std::optional<LuvoRequest::Failure> failure;
                     // This form has one callback and a bare number, so the failure is rebuilt
                     // from it: 0 is a result, kNoReply becomes NoReply with tag code 0, and
                     // anything else, such as 1220009, becomes Code with that number.
                     if (tagCode != 0) {
                         using Kind = LuvoRequest::Failure::Kind;
                         failure = LuvoRequest::Failure{tagCode == LuvoRequest::kNoReply ? Kind::NoReply : Kind::Code,
                                                        tagCode == LuvoRequest::kNoReply ? 0 : tagCode,
                                                        QStringLiteral("10003003"), reply};
                     }
                     out = {true, tagCode == 0, reply, failure};
                 });
         }},
        {"blocking, on a worker",
         [](QObject*, CallOutcome& out) {
             // The blocking form would hold up the main thread, so it runs on a worker. It takes
             // no owner, and its parameter object can live on the worker's stack because the call
             // returns only when the answer is there.
             Dispatch::global([&out] {
                 MainUserList param;
                 const auto answer = LuvoRequest::sendAndWait(param);
                 CallOutcome got{true, bool(answer), answer.map, std::nullopt};
                 if (!answer)
                     got.failure = answer.failure;
                 // The answer is copied to the main thread and stored there, because the test
                 // polls the outcome on that thread; writing it from the worker would be a data
                 // race.
                 Dispatch::main([&out, got] { out = got; });
             });
         }},
    };
}

} // namespace

// Every form of the call reads a reply the same way: the reply object with a result and with a
// code failure, a transport failure, and 30001005 as a failure besides the application-wide notice.
TEST_F(LuvoRequestTest, EveryFormReadsTheReplyOnce)
{
    using Kind = LuvoRequest::Failure::Kind;
    struct ReplyCase {
        const char* name;
        Reply reply;
        bool result;
        std::optional<Kind> failure;
        int tagCode;
        QString mapKey; // a key of the reply object handed over ("" for none)
        bool tokenNotice;
    };
    const QList<ReplyCase> cases = {
        {"result with keys the reply class does not declare",
         Reply::success({{"userList", QJsonArray{}}, {"loginResult", QJsonObject{{"area", 3}}}}), true, std::nullopt, 0,
         "loginResult", false},
        {"code failure with its fields", Reply::json({{"TagCode", 1220009}, {"waitSeconds", 60}}), false, Kind::Code,
         1220009, "waitSeconds", false},
        {"dropped connection", Reply::dropped(), false, Kind::NoReply, 0, "", false},
        {"token no longer valid", Reply::error(200, 30001005, "token"), false, Kind::Code, 30001005, "", true},
    };
    // Four forms times four replies make 16 exchanges. The records are deliberately not cleared in
    // between, because the count of carrier bodies after the loop looks at all of them.
    for (const FormCase& form : callForms()) {
        for (const ReplyCase& c : cases) {
            SCOPED_TRACE(std::string(form.name) + ": " + c.name);
            QObject observer;
            int notices = 0;
            NotificationCenter::defaultCenter().addObserver(&observer, kTokenInvalidNotification,
                                                            [&](const Notification&) { ++notices; });
            devServer().queueFuncReply("10003003", c.reply);
            CallOutcome outcome;
            testing::internal::CaptureStderr();
            form.send(&owner_, outcome);
            // With 30001005 the notice may end this wait before the caller has been told. The
            // worker wait and the drain then bring in the caller's own outcome, which is why done
            // is checked only after them.
            ASSERT_TRUE(runUntil([&] { return outcome.done || notices > 0; }));
            ASSERT_TRUE(Dispatch::waitForGlobal(5000));
            drainMainQueue();
            testing::internal::GetCapturedStderr();

            EXPECT_EQ(notices, c.tokenNotice ? 1 : 0);
            ASSERT_TRUE(outcome.done); // a refused token ends the call for its caller too
            EXPECT_EQ(outcome.result, c.result);
            ASSERT_EQ(outcome.failure.has_value(), c.failure.has_value());
            if (c.failure) {
                EXPECT_EQ(outcome.failure->kind, *c.failure);
                EXPECT_EQ(outcome.failure->tagCode, c.tagCode);
            }
            if (!c.mapKey.isEmpty()) {
                EXPECT_TRUE(outcome.map.contains(c.mapKey)) << QStringList(outcome.map.keys()).join(',').toStdString();
            }
            // Only a code failure has a TagCode worth comparing in its reply object, so results
            // and transport failures stop here.
            if (!c.failure || *c.failure != Kind::Code)
                continue;
            EXPECT_EQ(jsonInt(outcome.map.value("TagCode")), c.tagCode);
        }
    }
    // The carrier form posts its own body: "parameter=" and the JSON, unescaped.
    const QList<Request> sent = devServer().requestsForFunc("10003003");
    ASSERT_FALSE(sent.isEmpty());
    // The other forms escape the JSON, turning its opening brace into %7B, so this pattern matches
    // the carrier form alone: one body for each of the four reply cases.
    const int carrierBodies = int(std::count_if(sent.begin(), sent.end(), [](const Request& r) {
        return r.body.startsWith("parameter={") && !r.body.contains("%7B");
    }));
    EXPECT_EQ(carrierBodies, int(cases.size()));
}

TEST_F(LuvoRequestTest, OwnerGoneBeforeTheDownloadIsNeverCalled)
{
    const QString url = devServer().httpUrl("/pictures/slow.png").toString();
    struct DownloadCase {
        const char* name;
        bool ownerGone;
    };
    for (const DownloadCase c :
         {DownloadCase{"owner closed during the download", true}, DownloadCase{"owner still there", false}}) {
        SCOPED_TRACE(c.name);
        devServer().clearRecords();
        // The 300 ms delay leaves time to destroy the owner after the server has the request and
        // before the picture arrives.
        devServer().queuePathReply("/pictures/slow.png", Reply::raw("png", "image/png").after(300ms));
        auto owner = std::make_unique<QObject>();
        int calls = 0;
        QString path;
        LuvoRequest::downloadToCache(owner.get(), url, [&](const QString& p) {
            ++calls;
            path = p;
            EXPECT_TRUE(Dispatch::isMainThread());
        });
        // Waiting for the request first ensures that the owner dies during the download and not
        // before it began.
        ASSERT_TRUE(runUntil([&] { return devServer().requestCount() == 1; }));
        if (c.ownerGone)
            owner.reset();
        ASSERT_TRUE(Dispatch::waitForGlobal(5000));
        drainMainQueue();
        // The case with a living owner is the control: it shows that the same delayed download
        // does call back, so the 0 in the other case comes from the owner's end.
        EXPECT_EQ(calls, c.ownerGone ? 0 : 1);
        if (!c.ownerGone) {
            EXPECT_FALSE(path.isNull());
        }
    }
}
