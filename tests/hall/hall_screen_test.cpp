// The hall screen against the devserver: filled from the seed, heights, taps, the 180 s refresh,
// offline and failed loads, and the two prompts.
#include "Luvo/NewMain/home/LuvoHomeViewController.h"
#include "Luvo/NewMain/home/LuvoLookedHistoryViewController.h"
#include "Luvo/NewMain/home/LuvoPartViewController.h"
#include "Luvo/NewMain/home/LuvoSearchViewController.h"
#include "Luvo/NewMain/home/PartTitleButton.h"
#include "Luvo/NewMain/home/RoomInfoButton.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/reachability.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/table_view.h"
#include "tests/hall/hall_fixture.h"
#include "tests/support/idle_wait.h"

#include <QJsonArray>

using luvo::devserver::Reply;

namespace {

class HallScreenTest : public HallTest {
protected:
    LuvoHomeViewController* openHall()
    {
        hallScreen = openScreen(new LuvoHomeViewController);
        waitForFilledHall();
        return hallScreen;
    }
    void waitForFilledHall()
    {
        waitFor([&] {
            auto* source = hallScreen->dataSource();
            return source->hotPersonListArray().size() == 1 && source->bRefreshBanner() &&
                   !source->timeLineArray().isEmpty() && !source->partListArray().isEmpty() &&
                   source->partListArray().first()->id == 16 && source->partListArray().size() == 7 &&
                   !source->partListArray()[4]->result.isEmpty();
        });
        drainMainQueue();
    }
    qreal rowHeight(int section)
    {
        return hallScreen->tableViewHeightForRowAtIndexPath(hallScreen->tableView(), {section, 0});
    }
    qreal headerHeight(int section)
    {
        return hallScreen->tableViewHeightForHeaderInSection(hallScreen->tableView(), section);
    }

    LuvoHomeViewController* hallScreen = nullptr;
};

QJsonArray seedRooms(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"roomId", 900 + i}, {"nickname", QStringLiteral("n%1").arg(i)}, {"liveType", 1}});
    return list;
}

TEST_F(HallScreenTest, FillsFromTheSeedAndATileEntersItsRoom)
{
    UserDefaults::standardUserDefaults().setIntegerForKey(1, QStringLiteral("ShowNoticeView"));
    openHall();
    // Let the pictures land.
    runUntil(
        [&] {
            drainMainQueue();
            auto* tile = window->findChild<RoomInfoButton*>(QStringLiteral("roomTile100101"));
            return tile && tile->headImageView()->image() && tile->headImageView()->image()->size().width() > 20;
        },
        3000);
    settle(100);
    screenshot("hall", "hall_filled");

    tap(QStringLiteral("roomTile100101"));
    EXPECT_THAT(app.calls, testing::Contains(QStringLiteral("enterVideoChatRoom 100101")));
}

// Pixels of `view` as the window shows it that stand out from the white bar.
int inkOn(QWidget* view)
{
    QWidget* top = view->window();
    const QImage shown = top->grab(QRect(view->mapTo(top, QPoint(0, 0)), view->size())).toImage();
    int ink = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ink += qGray(shown.pixel(x, y)) < 160;
    return ink;
}

TEST_F(HallScreenTest, TheBarsHistoryAndSearchButtonsShowOnTheWhiteBarAndOpenTheirScreens)
{
    openHall();
    settle(500);
    screenshot("hall", "hall_bar_buttons");
    NavigationItem* item = hallScreen->navigationItem();
    QWidget* history = item->leftBarButtonItem() ? item->leftBarButtonItem()->customView() : nullptr;
    QWidget* search = item->rightBarButtonItem() ? item->rightBarButtonItem()->customView() : nullptr;
    ASSERT_TRUE(history && search);
    EXPECT_GT(inkOn(history), 40) << "the history button cannot be seen";
    EXPECT_GT(inkOn(search), 40) << "the search button cannot be seen";

    Touch::tap(history);
    settle();
    EXPECT_TRUE(
        qobject_cast<LuvoLookedHistoryViewController*>(hallScreen->navigationController()->topViewController()));
    hallScreen->navigationController()->popViewController(false);
    settle();
    Touch::tap(search);
    settle();
    EXPECT_TRUE(qobject_cast<LuvoSearchViewController*>(hallScreen->navigationController()->topViewController()));
}

TEST_F(HallScreenTest, HeightsFollowThePlatesAndReviewModeHidesTheBanners)
{
    devServer().queueFuncReply(
        luvo::devserver::kFuncHallParts,
        Reply::success({{"plateList", QJsonArray{QJsonObject{{"id", 31}, {"type", 1}, {"result", seedRooms(7)}},
                                                 QJsonObject{{"id", 32}, {"type", 2}, {"result", seedRooms(4)}},
                                                 QJsonObject{{"id", 33}, {"type", 1}, {"result", seedRooms(1)}}}}}));
    hallScreen = openScreen(new LuvoHomeViewController);
    waitFor([&] {
        return hallScreen->dataSource()->hotPersonListArray().size() == 1 &&
               hallScreen->dataSource()->bRefreshBanner() && hallScreen->dataSource()->partListArray().size() == 4 &&
               hallScreen->dataSource()->partListArray().first()->id == 16 &&
               !hallScreen->dataSource()->timeLineArray().isEmpty();
    });
    drainMainQueue();
    // Sections: banners, forecast, 16, 31, 32, 33, hot anchors.
    ASSERT_EQ(hallScreen->numberOfSectionsInTableView(hallScreen->tableView()), 7);
    EXPECT_EQ(rowHeight(0), 84);
    EXPECT_EQ(rowHeight(1), 82);
    EXPECT_EQ(rowHeight(2), 371); // 6 recommended rooms asked for
    EXPECT_EQ(rowHeight(3), 371); // 7 rooms: 3 rows
    EXPECT_EQ(rowHeight(4), 65);  // a card plate: one row whatever it holds
    EXPECT_EQ(rowHeight(5), 0);   // one room: not drawn
    EXPECT_EQ(headerHeight(5), 0);
    EXPECT_EQ(headerHeight(3), 34);
    EXPECT_EQ(rowHeight(6), 12 * 117 + 20); // the hot anchors: 24 of their 25
    EXPECT_EQ(headerHeight(6), 34);
    EXPECT_NE(hallScreen->tableView()->tableFooterView(), nullptr);

    app.reviewing = true;
    EXPECT_EQ(rowHeight(0), 0);
}

TEST_F(HallScreenTest, RefreshesEvery180sOnScreenOnlyAndATitleOpensItsCategory)
{
    UserDefaults::standardUserDefaults().setIntegerForKey(1, QStringLiteral("ShowNoticeView"));
    const qint64 shown = now(); // it appears as it opens
    openHall();
    const auto hallRequests = [&] { return requests(luvo::devserver::kFuncHallParts).size(); };
    ASSERT_EQ(hallRequests(), 1);
    advance(shown + LuvoHomeViewController::kRefreshIntervalMs - 1 - now());
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(hallRequests(), 1);
    advance(1);
    waitFor([&] { return hallRequests() == 2; });
    waitForFilledHall();

    // The title of plate 17 does nothing; that of plate 1 pushes its category page, and the hall,
    // off screen, stops refreshing.
    tap(QStringLiteral("partTitle17"));
    EXPECT_EQ(hallScreen->navigationController()->viewControllers().size(), 1);
    PartTitleButton title(QRectF(0, 0, 320, 34));
    setViewTag(&title, 1);
    hallScreen->onPartTitleClicked(&title);
    settle();
    ASSERT_EQ(hallScreen->navigationController()->viewControllers().size(), 2);
    auto* page = qobject_cast<LuvoPartViewController*>(hallScreen->navigationController()->viewControllers().back());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->cataId(), 1);
    advance(400'000);
    drainMainQueue();
    EXPECT_EQ(hallRequests(), 2);
}

TEST_F(HallScreenTest, OfflineOrFailedLoadsShowTheErrorViewOnlyWithoutPlates)
{
    Reachability::setStatus(NetworkStatus::NotReachable);
    hallScreen = openScreen(new LuvoHomeViewController);
    QWidget* retry = viewWithTag(hallScreen->view(), LuvoBaseViewController::kTagRetryButton);
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(requests(luvo::devserver::kFuncHallParts).isEmpty());

    // Back online, the retry loads; a pull while offline then ends at once and keeps the plates.
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    hallScreen->onRetryButtonTaped(retry);
    waitForFilledHall();
    EXPECT_EQ(viewWithTag(hallScreen->view(), LuvoBaseViewController::kTagRetryButton), nullptr);
    Reachability::setStatus(NetworkStatus::NotReachable);
    hallScreen->refreshTableHeaderDidTriggerRefresh(nullptr);
    EXPECT_FALSE(hallScreen->isReloading());
    EXPECT_EQ(hallScreen->dataSource()->partListArray().size(), 7);
    EXPECT_EQ(viewWithTag(hallScreen->view(), LuvoBaseViewController::kTagRetryButton), nullptr);

    // No reply over held plates: the plates stay and no error view shows.
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    devServer().queueFuncReply(luvo::devserver::kFuncHallParts, Reply::dropped());
    hallScreen->refreshTableHeaderDidTriggerRefresh(nullptr);
    waitFor([&] { return !hallScreen->isReloading(); });
    EXPECT_EQ(hallScreen->dataSource()->partListArray().size(), 7);
    EXPECT_EQ(viewWithTag(hallScreen->view(), LuvoBaseViewController::kTagRetryButton), nullptr);
}

// The prompt floats over the tiles: a tap beside its round button, inside its square, reaches the
// tile beneath; the rooms' plate counts its catalogue's rooms in its title.
TEST_F(HallScreenTest, ThePromptLeavesTheTilesBesideItsButtonToTheFingerAndTitlesCountRooms)
{
    UserDefaults::standardUserDefaults().setIntegerForKey(1, QStringLiteral("ShowNoticeView"));
    openHall();
    ASSERT_NE(hallScreen->taskRewardView(), nullptr);
    settle(100);
    screenshot("hall", "task_reward_over_tiles");
    QWidget* prompt = hallScreen->taskRewardView();
    const QPointF corner = QPointF(prompt->mapTo(window, QPoint(3, 3)));
    QWidget* hit = Touch::hitTest(window, corner);
    while (hit && !qobject_cast<RoomInfoButton*>(hit))
        hit = hit->parentWidget();
    ASSERT_NE(hit, nullptr) << "the prompt's corner takes the touch";
    Touch::tap(window, corner);
    settle();
    EXPECT_THAT(app.calls,
                testing::Contains(
                    QStringLiteral("enterVideoChatRoom %1").arg(hit->objectName().mid(int(qstrlen("roomTile"))))));
    // The round button itself still opens the tasks.
    tap(QStringLiteral("taskRewardOpen"));
    EXPECT_THAT(app.calls, testing::Contains(QStringLiteral("makeTaskListViewController")));

    auto* hot = window->findChild<PartTitleButton*>(QStringLiteral("partTitle1"));
    ASSERT_NE(hot, nullptr);
    EXPECT_EQ(hot->onlineCount(), hall.roomsOf(1).size());
    EXPECT_GT(hot->onlineCount(), 0);
}

TEST_F(HallScreenTest, TaskRewardPromptStaysDismissedUntilANewRegistration)
{
    UserDefaults::standardUserDefaults().setIntegerForKey(1, QStringLiteral("ShowNoticeView"));
    openHall();
    ASSERT_NE(hallScreen->taskRewardView(), nullptr);
    EXPECT_TRUE(isDescendantOfView(hallScreen->taskRewardView(), hallScreen->view()));

    // The prompt floats over the list: at the list's end the last tiles' names stand above it.
    waitForFilledHall();
    auto* table = window->findChild<TableView*>(QStringLiteral("hallTable"));
    ASSERT_NE(table, nullptr);
    table->setContentOffset(table->maximumContentOffset());
    settle();
    const QRectF prompt = viewFrame(hallScreen->taskRewardView());
    const QRect shown = table->rect();
    qreal lowest = 0;
    for (Label* label : table->findChildren<Label*>()) {
        const QRect place(label->mapTo(table, QPoint(0, 0)), label->size());
        if (label->isVisibleTo(table) && !label->text().isEmpty() && shown.intersects(place))
            lowest = std::max<qreal>(lowest, label->mapTo(hallScreen->view(), QPoint(0, label->height())).y());
    }
    EXPECT_GT(lowest, 0);
    EXPECT_LE(lowest, prompt.top());
    screenshot("hall", "task_reward_at_the_end");
    tap(QStringLiteral("taskRewardClose"));
    EXPECT_FALSE(isDescendantOfView(hallScreen->taskRewardView(), hallScreen->view()));
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("showTaskRewardView")), 1);

    auto* again = openScreen(new LuvoHomeViewController);
    EXPECT_TRUE(again->taskRewardView() == nullptr || !isDescendantOfView(again->taskRewardView(), again->view()));
    again->showTaskRewardViewAfterRegistration();
    ASSERT_NE(again->taskRewardView(), nullptr);
    EXPECT_TRUE(isDescendantOfView(again->taskRewardView(), again->view()));

    // Opening it asks for the task list and dismisses it the same way.
    tap(QStringLiteral("taskRewardOpen"));
    EXPECT_THAT(app.calls, testing::Contains(QStringLiteral("makeTaskListViewController")));
    EXPECT_FALSE(isDescendantOfView(again->taskRewardView(), again->view()));
}

TEST_F(HallScreenTest, TheHintWaitsForTheGuideThenGoesWithinASecond)
{
    bool guiding = true;
    LuvoHomeViewController::setGuidingQuery([&] { return guiding; });
    openHall();
    ASSERT_NE(hallScreen->noticeImageView(), nullptr);
    auto* title = superview(hallScreen->noticeImageView());
    ASSERT_NE(qobject_cast<PartTitleButton*>(title), nullptr);
    EXPECT_EQ(viewTag(title), 16);
    advance(5'000);
    ASSERT_NE(hallScreen->noticeImageView(), nullptr);
    EXPECT_NE(superview(hallScreen->noticeImageView()), nullptr);
    guiding = false;
    advance(1'000);
    EXPECT_TRUE(!hallScreen->noticeImageView() || !superview(hallScreen->noticeImageView()));
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("ShowNoticeView")), 1);
    LuvoHomeViewController::setGuidingQuery({});
}

TEST_F(HallScreenTest, TheCarrierBannerShowsOnMobileDataToAFlaggedUnsubscribedUserUntilOpenedOrClosed)
{
    UserDefaults::standardUserDefaults().setIntegerForKey(1, QStringLiteral("ShowNoticeView"));
    web.unicom = std::make_shared<UnicomOrderInfo>();
    openHall();
    const auto shown = [&] {
        return hallScreen->newUnicomView() && hallScreen->newUnicomView()->parentWidget() == hallScreen->view();
    };
    struct Case {
        bool flag;
        int state;
        NetworkStatus network;
        bool shown;
    };
    const Case cases[] = {
        {true, 0, NetworkStatus::ReachableViaWWAN, true},  {true, 2, NetworkStatus::ReachableViaWWAN, true},
        {true, 1, NetworkStatus::ReachableViaWWAN, false}, {true, 0, NetworkStatus::ReachableViaWiFi, false},
        {true, 0, NetworkStatus::NotReachable, false},     {false, 0, NetworkStatus::ReachableViaWWAN, false},
    };
    for (const Case& c : cases) {
        web.showUnicomView = c.flag;
        web.unicom->setState(c.state);
        Reachability::setStatus(c.network);
        // The carrier check's notice asks again.
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kUnicomStateChangedNotification));
        EXPECT_EQ(shown(), c.shown) << c.flag << " " << c.state << " " << int(c.network);
    }

    web.showUnicomView = true;
    web.unicom->setState(0);
    Reachability::setStatus(NetworkStatus::ReachableViaWWAN);
    hallScreen->showAndHideUnicomView();
    hallScreen->showAndHideUnicomView(); // shown once
    ASSERT_TRUE(shown());
    EXPECT_EQ(viewFrame(hallScreen->newUnicomView()).topLeft(), QPointF(0, 0));
    EXPECT_EQ(hallScreen->view()->findChildren<QWidget*>(QStringLiteral("newUnicomView")).size(), 1);
    screenshot("hall", "carrier_banner");

    // Close: the flag goes and so does the banner.
    tap(QStringLiteral("unicomClose"));
    EXPECT_FALSE(web.showUnicomView);
    EXPECT_FALSE(shown());

    // Open: the flag goes, the plan screen is asked for, the banner goes at the next check.
    web.showUnicomView = true;
    hallScreen->showAndHideUnicomView();
    tap(QStringLiteral("unicomOpen"));
    EXPECT_FALSE(web.showUnicomView);
    EXPECT_THAT(web.calls, testing::Contains(QStringLiteral("unicomOrder")));
    hallScreen->showAndHideUnicomView();
    EXPECT_FALSE(shown());
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
}

} // namespace

namespace {

TEST(RoomTileTest, ALiveStateOutsideTheKnownOnesClearsAReusedTilesLivePicture)
{
    struct Case {
        int liveType;
        int icon;
        QString live;
        QString count;
        bool badge;
    } cases[] = {
        {0, 9, "home_rest_icon", "", true},
        {1, 6, "home_play_icon", "12", true},
        {3, 3, "home_live_icon", "12", true},
        {7, 4, "", "12", false},
    };
    RoomInfoButton tile(QRectF(0, 0, 154, 115));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.liveType);
        auto room = std::make_shared<UserRoomInfo>();
        room->liveType = 2; // the tile first shows another room
        tile.setContentWithInfo(room);
        room->liveType = c.liveType;
        room->icon = c.icon;
        room->onlineCount = 12;
        tile.setContentWithInfo(room);
        EXPECT_EQ(tile.liveImageName(), c.live);
        EXPECT_EQ(tile.onlineCountLabel()->text(), c.count);
        EXPECT_EQ(!isViewHidden(tile.badgeImageView()), c.badge);
        if (c.live.isEmpty()) {
            EXPECT_EQ(tile.liveImageView()->image(), nullptr);
        }
    }
}

} // namespace
