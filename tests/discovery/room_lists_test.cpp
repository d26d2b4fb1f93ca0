// The room lists on the paged engine: the viewing history (ids newest first, nothing sent for an
// empty log, clearing), the hot hosts page by page with one request in flight, the star levels'
// tabs, and the hall's taps that open them.
#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/NewMain/home/LuvoAreaSelectionViewController.h"
#include "Luvo/NewMain/home/LuvoHomeViewController.h"
#include "Luvo/NewMain/home/LuvoLookedHistoryViewController.h"
#include "Luvo/NewMain/home/LuvoPartViewController.h"
#include "Luvo/NewMain/home/LuvoSearchViewController.h"
#include "Luvo/NewMain/home/LuvoStarLevelViewController.h"
#include "Luvo/NewMain/home/RoomListCell.h"
#include "platform/reachability.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "tests/discovery/discovery_fixture.h"
#include "tests/support/reach.h"

#include <QApplication>

#include <future>

using luvo::devserver::Reply;
using namespace std::chrono_literals;

namespace {

// A reply the devserver gives only once the test lets it go (at the latest when this goes): its
// handler waits on the server's thread.
class HeldReply {
public:
    ~HeldReply() { release(); }
    std::shared_future<void> answer() const { return answer_; }
    void release()
    {
        if (!released_)
            release_.set_value();
        released_ = true;
    }

private:
    std::promise<void> release_;
    std::shared_future<void> answer_ = release_.get_future().share();
    bool released_ = false;
};

class RoomListsTest : public DiscoveryTest {
protected:
    LuvoLookedHistoryViewController* openHistory(int typeId, int areaId = 0)
    {
        auto* history = new LuvoLookedHistoryViewController;
        history->setTypeId(typeId);
        history->setAreaId(areaId);
        history->setTitle(QStringLiteral("list"));
        return openScreen(history);
    }
    ViewController* top() const { return app.nav ? app.nav->topViewController() : nullptr; }
};

TEST_F(RoomListsTest, TheViewingHistorySendsItsIdsNewestFirstAndClears)
{
    // An empty log: no request, the no-history view.
    auto* empty = openHistory(1);
    settleAll();
    EXPECT_TRUE(requests(luvo::devserver::kFuncViewedRooms).isEmpty());
    EXPECT_FALSE(isViewHidden(empty->noMessageView()));
    EXPECT_TRUE(isViewHidden(empty->clearLogButton()));

    LuvoCoreDataManager store;
    for (int roomId : {100103, 100101, 300000 + 1700 + 6}) {
        store.addViewedRoomLog(roomId);
        advance(1'000);
    }
    auto* history = openHistory(1);
    waitFor([&] { return history->rooms()->rooms().size() == 3; });
    settleAll();
    EXPECT_EQ(requests(luvo::devserver::kFuncViewedRooms).last().parameter.value("userIds").toString(),
              "301706,100101,100103");
    EXPECT_EQ(history->rooms()->rooms().first()->roomId, 301706);
    EXPECT_TRUE(history->rooms()->rooms().first()->poster_path_272.startsWith("http://127.0.0.1:"));
    EXPECT_TRUE(isViewHidden(history->noMessageView()));
    EXPECT_FALSE(isViewHidden(history->clearLogButton()));
    EXPECT_EQ(history->tableView()->numberOfRowsInSection(0), 2);
    screenshot("discover", "history");

    // Clear: the sheet, then the dialog; confirming empties the store and the list.
    tap(QStringLiteral("clearLogButton"));
    settle();
    LuvoActionSheet* sheet = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        sheet = sheet ? sheet : qobject_cast<LuvoActionSheet*>(widget);
    ASSERT_NE(sheet, nullptr);
    sheet->tableViewDidSelectRowAtIndexPath(sheet->tableView(), {0, 0});
    settle();
    auto* notice = history->view()->findChild<LuvoNoticeView*>(QStringLiteral("clearNotice"));
    ASSERT_NE(notice, nullptr);
    notice->confirmButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle();
    EXPECT_TRUE(store.selectAllRoomLogWithRoomID(0).isEmpty());
    EXPECT_TRUE(history->rooms()->rooms().isEmpty());
    EXPECT_FALSE(isViewHidden(history->noMessageView()));
    const int sent = int(requests(luvo::devserver::kFuncViewedRooms).size());
    openHistory(1);
    settleAll();
    EXPECT_EQ(int(requests(luvo::devserver::kFuncViewedRooms).size()), sent);
}

// Loads that fail or cannot start: the viewing history tells "Loading Failed" (offline, only the
// network's own toast); a server list without rooms shows the error view, whose retry loads them,
// and over rooms it keeps tells the toast and keeps them.
TEST_F(RoomListsTest, FailedLoadsToastOverRoomsAndTheViewingHistoryElseShowTheErrorView)
{
    using namespace luvo::devserver;
    const QString failed = localizedString(QStringLiteral("Loading Failed"));
    const QString offline = localizedString(QStringLiteral("NoNetwork"));
    LuvoCoreDataManager().addViewedRoomLog(100103);
    const struct {
        const char* name;
        int typeId;
        const char* func;
        bool online;
        QString toast;
        bool errorView;
    } rows[] = {
        {"the viewing history, refused", 1, kFuncViewedRooms, true, failed, false},
        {"the viewing history, offline", 1, kFuncViewedRooms, false, offline, false},
        {"the hot hosts, refused", 2, kFuncRoomList, true, {}, true},
        {"the hot hosts, offline", 2, kFuncRoomList, false, offline, true},
        {"a province, no reply", 3, kFuncProvinceRooms, true, {}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype sent = requests(row.func).size();
        if (row.online)
            devServer().queueFuncReply(row.func, QString(row.func) == kFuncProvinceRooms
                                                     ? Reply::dropped()
                                                     : Reply::error(200, 1, QStringLiteral("busy")));
        Reachability::setStatus(row.online ? NetworkStatus::ReachableViaWiFi : NetworkStatus::NotReachable);
        auto* list = openHistory(row.typeId, 1);
        settleAll();
        EXPECT_EQ(requests(row.func).size(), sent + (row.online ? 1 : 0));
        EXPECT_TRUE(list->rooms()->rooms().isEmpty());
        EXPECT_EQ(list->loadingView(), nullptr);
        EXPECT_EQ(showsText(failed), row.toast == failed);
        EXPECT_EQ(showsText(offline), row.toast == offline);
        QWidget* retry = viewWithTag(list->view(), LuvoBaseViewController::kTagRetryButton);
        EXPECT_EQ(retry != nullptr, row.errorView);
        if (row.errorView && !row.online)
            screenshot("discover", "room_list_error_view");
        Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
        if (retry) {
            list->onRetryButtonTaped(retry);
            waitFor([&] { return !list->rooms()->rooms().isEmpty(); });
            settleAll();
            EXPECT_EQ(viewWithTag(list->view(), LuvoBaseViewController::kTagRetryButton), nullptr);
            const qsizetype listed = list->rooms()->rooms().size();
            devServer().queueFuncReply(row.func, Reply::error(200, 1, QStringLiteral("busy")));
            list->requestNewPerson();
            settleAll();
            EXPECT_TRUE(showsText(failed));
            EXPECT_EQ(list->rooms()->rooms().size(), listed);
            EXPECT_EQ(viewWithTag(list->view(), LuvoBaseViewController::kTagRetryButton), nullptr);
        }
        advance(10'000); // the toasts go
        settle();
    }
}

TEST_F(RoomListsTest, HotHostsComeInPagesOfTenWithOneRequestInFlight)
{
    LuvoRoomPagesDataSource hot(LuvoRoomPagesDataSource::catalogue(17, true));
    bool replied = false;
    hot.onPageReply = [&](bool) { replied = true; };
    const auto page = [&](bool reload) {
        replied = false;
        ASSERT_TRUE(hot.requestPage(reload));
        waitFor([&] { return replied; });
    };
    page(true);
    EXPECT_EQ(hot.roomCount(), 25);
    // One in flight: a second next page waits for the first.
    ASSERT_TRUE(hot.requestPage(false));
    EXPECT_FALSE(hot.requestPage(false));
    waitFor([&] { return hot.rooms().size() == 20; });
    while (hot.hasMore())
        page(false);
    EXPECT_EQ(intArguments(luvo::devserver::kFuncRoomList, "start"), (QList<int>{0, 10, 20}));
    EXPECT_EQ(intArguments(luvo::devserver::kFuncRoomList, "catalogId"), (QList<int>{17, 17, 17}));
    EXPECT_EQ(hot.rooms().size(), 25);
    EXPECT_TRUE(hot.rooms().last()->poster_path_272.startsWith("http://127.0.0.1:"));

    // The screen of the hot hosts shows the first page and asks on by itself near the end.
    auto* screen = openHistory(2);
    waitFor([&] { return screen->rooms()->rooms().size() >= 10; });
    settleAll();
    EXPECT_EQ(intArguments(luvo::devserver::kFuncRoomList, "start").mid(3, 1), QList<int>{0});
    screenshot("discover", "hot_hosts");
}

TEST_F(RoomListsTest, AStarLevelReplyLandsInItsTab)
{
    auto* stars = openScreen(new LuvoStarLevelViewController);
    settle();
    // The first tab's 14 rooms: the first page fills the list under the bar, and the second is asked
    // for once the list is scrolled to its end.
    waitFor([&] { return !stars->roomList(0)->rooms().isEmpty(); });
    settleAll();
    EXPECT_EQ(intArguments(luvo::devserver::kFuncRoomList, "catalogId"), (QList<int>{24}));
    scrollToEnd(stars->tabView());
    waitFor([&] { return stars->roomList(0)->rooms().size() == 14; });
    settleAll();
    screenshot("discover", "star_level");
    EXPECT_EQ(intArguments(luvo::devserver::kFuncRoomList, "catalogId"), (QList<int>{24, 24}));

    // The second tab's reply is held back until the third tab has been chosen, which sends nothing
    // meanwhile.
    HeldReply held;
    devServer().handleFunc(luvo::devserver::kFuncRoomList, [answer = held.answer()](const luvo::devserver::Request&) {
        answer.wait();
        return Reply::success({{"roomTotal", 1}, {"roomList", QJsonArray{QJsonObject{{"roomId", 42}}}}});
    });
    stars->tabBtns()->doAction(1);
    settle(300);
    ASSERT_TRUE(stars->roomList(1)->isLoading());
    stars->tabBtns()->doAction(2);
    settle(300);
    EXPECT_EQ(stars->starMode(), 2);
    held.release();
    waitFor([&] { return !stars->roomList(1)->isLoading(); });
    settleAll();
    ASSERT_EQ(stars->roomList(1)->rooms().size(), 1);
    EXPECT_EQ(stars->roomList(1)->rooms().first()->roomId, 42);
    EXPECT_TRUE(stars->roomList(2)->rooms().isEmpty());
    EXPECT_EQ(intArguments(luvo::devserver::kFuncRoomList, "catalogId"), (QList<int>{24, 24, 28}));
    EXPECT_EQ(stars->tabView()->rooms(), stars->roomList(2));
}

TEST_F(RoomListsTest, AStarLevelTileRecordsItsRoomAndEntersIt)
{
    QList<QPair<int, QVariant>> recorded; // the screen's actions but its page views
    const QObject* page = nullptr;
    LuvoDataCollector::setActionObserver([&](int actionId, const QObject* from, const QVariant& remark) {
        if (from && from == page && actionId != LuvoDataCollector::kActionPageView)
            recorded.append({actionId, remark});
    });
    auto* stars = new LuvoStarLevelViewController;
    page = stars;
    openScreen(stars);
    waitFor([&] { return !stars->roomList(0)->rooms().isEmpty(); });
    settleAll();
    const int roomId = stars->roomList(0)->rooms().first()->roomId;
    recorded.clear(); // the first tab chosen
    auto* row =
        qobject_cast<RoomListCell*>(stars->tabView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 0)));
    ASSERT_NE(row, nullptr);
    Touch::tap(row->leftButton()); // the first room
    drainMainQueue();
    LuvoDataCollector::setActionObserver({});
    EXPECT_EQ(recorded,
              (QList<QPair<int, QVariant>>{{43, QVariantMap{{QStringLiteral("roomId"), QString::number(roomId)}}}}));
    EXPECT_EQ(app.calls.last(), QStringLiteral("enterVideoChatRoom %1").arg(roomId));
}

TEST_F(RoomListsTest, TheHallOpensHistorySearchHotHostsAndTheNearbyProvinces)
{
    auto* hall = openScreen(new LuvoHomeViewController);
    waitFor([&] { return hall->dataSource()->hotPersonListArray().size() == 1; });
    settleAll();
    EXPECT_EQ(hall->dataSource()->hotPersonListArray().first()->result.size(), 24);

    hall->onLeftMenuButtonTaped();
    settle();
    auto* history = qobject_cast<LuvoLookedHistoryViewController*>(top());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->typeId(), 1);
    app.nav->popViewController(false);
    settle();
    hall->onRightMenuButtonTaped();
    settle();
    EXPECT_NE(qobject_cast<LuvoSearchViewController*>(top()), nullptr);
    app.nav->popViewController(false);
    settle();
    hall->onViewMoreButtonClicked();
    settle();
    auto* hot = qobject_cast<LuvoLookedHistoryViewController*>(top());
    ASSERT_NE(hot, nullptr);
    EXPECT_EQ(hot->typeId(), 2);
    app.nav->popViewController(false);
    settle();

    // The nearby hosts' page has the area button; it opens the provinces, a province its rooms,
    // and back from those skips the province list.
    auto* nearby = new LuvoPartViewController;
    nearby->setCataId(42);
    app.nav->pushViewController(nearby, false);
    waitFor([&] { return nearby->oneInfo() != nullptr; });
    advance(LuvoPartViewController::kCreateDelayMs);
    settle();
    // The area button shows its pin (pressed: a darker one), not an empty area.
    BarButtonItem* area = nearby->navigationItem()->rightBarButtonItem();
    ASSERT_NE(area, nullptr);
    auto* pin = qobject_cast<Button*>(area->customView());
    ASSERT_NE(pin, nullptr);
    ASSERT_NE(pin->imageForState(), nullptr);
    ASSERT_NE(pin->imageForState(ControlStateHighlighted), nullptr);
    EXPECT_NE(pin->imageForState()->bitmap(), pin->imageForState(ControlStateHighlighted)->bitmap());
    screenshot("discover", "nearby_hosts");
    nearby->onEditInfoBtnClicked();
    settle();
    auto* provinces = qobject_cast<LuvoAreaSelectionViewController*>(top());
    ASSERT_NE(provinces, nullptr);
    waitFor([&] { return provinces->areaListArray().size() == 5; });
    settle();
    tap(QStringLiteral("area1"));
    settle();
    auto* province = qobject_cast<LuvoLookedHistoryViewController*>(top());
    ASSERT_NE(province, nullptr);
    EXPECT_EQ(province->typeId(), 3);
    EXPECT_EQ(province->areaId(), 1);
    EXPECT_EQ(province->title(), "北京");
    waitFor([&] { return province->rooms()->rooms().size() == 6; });
    EXPECT_EQ(intArguments(luvo::devserver::kFuncProvinceRooms, "area"), QList<int>{1});
    province->onBackButtonTaped(nullptr);
    settle();
    EXPECT_EQ(top(), nearby);
}

} // namespace
