// A token the server no longer accepts, as every data source that keeps a request in flight meets
// it: the application hears it once (the invalid-login notice), and the data source hears that its
// request ended, so it is not left waiting and can ask again.
#include "Luvo/Family/LuvoFamilyDataSource.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/NameCard/LuvoUserListDataSource.h"
#include "Luvo/NewMain/home/LuvoSearchDataSource.h"
#include "Luvo/News/LuvoMyNewsDataSource.h"
#include "Luvo/News/LuvoNewsDetailDataSource.h"
#include "Luvo/News/LuvoRelatedNewsDataSource.h"
#include "Luvo/News/RoomNewsManager.h"
#include "Luvo/Setting/LuvoDynamicMessageDataSource.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_screen_context.h"
#include "tests/support/luvo_test.h"

#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"

#include <functional>
#include <memory>

using luvo::devserver::Reply;

namespace {

constexpr int kUserId = 200001;

// One data source: starts its request under `owner` and counts in `ended` each time it reports
// the request's end (-1: it reports none of its own); answers whether it still has a request in
// flight.
struct Waiter {
    const char* name;
    QString funcTag;
    std::function<std::function<bool()>(QObject* owner, int& ended)> start;
};

template <class Param>
QString funcOf()
{
    return Param().FuncTag;
}

QList<Waiter> waiters(FakeScreenContext& handed)
{
    return {
        {"news feed page", funcOf<HttpRequestRecommendNewsListParam>(),
         [](QObject* owner, int& ended) {
             auto* source = new LuvoRelatedNewsDataSource(owner);
             source->onPageReply = [&ended](bool) { ++ended; };
             source->requestListArray(false);
             return std::function<bool()>([source] { return source->isLoading(); });
         }},
        {"news comments page", funcOf<HttpRequestCommentsParam>(),
         [](QObject* owner, int& ended) {
             auto* source = new LuvoNewsDetailDataSource(7026, owner);
             source->onComments = [&ended](bool, bool, bool) { ++ended; };
             source->requestComments(false);
             return std::function<bool()>([source] { return source->isLoadingComments(); });
         }},
        {"a user's news page", funcOf<HttpRequestUserNewsParam>(),
         [](QObject* owner, int& ended) {
             auto* source = new LuvoMyNewsDataSource(kUserId, owner);
             source->onPageReply = [&ended](bool) { ++ended; };
             source->requestUserNewsList();
             return std::function<bool()>([source] { return source->isLoading(); });
         }},
        {"the room's news stage", funcOf<HttpRequestUserNewsParam>(),
         [](QObject* owner, int& ended) {
             auto* manager = new RoomNewsManager(
                 100105, [](int) {}, owner);
             manager->queryNews();
             ended = -1; // the stage's page lock is what waits
             return std::function<bool()>([manager] { return manager->isLoading(); });
         }},
        {"fans page", funcOf<HttpRequestFansParam>(),
         [](QObject* owner, int& ended) {
             auto* source = new LuvoUserListDataSource(owner);
             source->restart(LuvoUserListDataSource::Kind::Fans, kUserId);
             source->loadNextPage([&ended](LuvoUserListDataSource::Outcome) { ++ended; });
             return std::function<bool()>([source] { return source->isLoading(); });
         }},
        {"dynamic messages page", funcOf<HttpRequestFetchMessageParam>(),
         [&handed](QObject* owner, int& ended) {
             auto* source = new LuvoDynamicMessageDataSource([&handed] { return handed.context(); }, 3, 5, owner);
             source->onPageReply = [&ended](bool) { ++ended; };
             source->requestFecthMessage(true);
             return std::function<bool()>([source] { return source->isLoading(); });
         }},
        {"family actors page", funcOf<HttpRequestFamilyActorListParam>(),
         [](QObject* owner, int& ended) {
             auto* source = new LuvoFamilyHomeDataSource(12, owner);
             source->requestActorsPage([&ended](bool) { ++ended; });
             return std::function<bool()>([source] { return source->isLoadingActors(); });
         }},
        {"search", funcOf<HttpRequestSearchParam>(),
         [](QObject* owner, int& ended) {
             auto* source = new LuvoSearchDataSource(owner);
             source->searchOnServer(QStringLiteral("luvo"), [&ended] { ++ended; });
             return std::function<bool()>([&ended] { return ended == 0; });
         }},
    };
}

class RefusedTokenTest : public VirtualClockTest {
protected:
    void SetUp() override
    {
        VirtualClockTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        setCurrentUserProvider([] { return CurrentUserCredentials{kUserId, QStringLiteral("dev-token-200001")}; });
        handed.app.me = std::make_shared<MeInfo>();
        handed.app.me->userId = kUserId;
    }
    void TearDown() override
    {
        setCurrentUserProvider({});
        server.reset();
        VirtualClockTest::TearDown();
    }

    std::unique_ptr<ScopedDevServer> server;
    FakeScreenContext handed;
};

TEST_F(RefusedTokenTest, EveryDataSourceHearsItsRequestEndOnce)
{
    for (const Waiter& w : waiters(handed)) {
        SCOPED_TRACE(w.name);
        QObject owner;
        int notices = 0;
        NotificationCenter::defaultCenter().addObserver(&owner, QString::fromLatin1(kTokenInvalidNotification),
                                                        [&](const Notification&) { ++notices; });
        (*server)->queueFuncReply(w.funcTag, Reply::error(200, kTagCodeTokenInvalid, "token"));
        int ended = 0;
        const std::function<bool()> waiting = w.start(&owner, ended);
        EXPECT_TRUE(waiting());
        ASSERT_TRUE(runUntil([&] { return notices > 0; }));
        ASSERT_TRUE(Dispatch::waitForGlobal(5000));
        drainMainQueue();
        EXPECT_EQ(notices, 1);
        EXPECT_FALSE(waiting()) << "still waiting for a request the server has answered";
        if (ended >= 0) {
            EXPECT_EQ(ended, 1);
        }
        EXPECT_EQ((*server)->requestsForFunc(w.funcTag).size(), 1) << "nothing more was asked";
        (*server)->clearRecords();
    }
}

} // namespace
