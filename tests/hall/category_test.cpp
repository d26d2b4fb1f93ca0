// Category pages: the paged room list of a sub-catalogue (pages of 10, one request at a time, a
// pull replacing the list, stale replies dropped) and the tabbed page opened from the hall.
#include "Luvo/NewMain/home/CustomTableView.h"
#include "Luvo/NewMain/home/LuvoCataRoomsDataSource.h"
#include "Luvo/NewMain/home/LuvoPartViewController.h"
#include "Luvo/NewMain/home/PartRoomView.h"
#include "tests/hall/hall_fixture.h"
#include "tests/support/idle_wait.h"

using luvo::devserver::Reply;
using namespace std::chrono_literals;

namespace {

class CategoryTest : public HallTest {
protected:
    QList<int> starts()
    {
        QList<int> list;
        for (const auto& request : requests(luvo::devserver::kFuncSubCataRoomList))
            list << request.parameter.value("start").toVariant().toInt();
        return list;
    }
    void page(LuvoCataRoomsDataSource& rooms, bool reload)
    {
        bool done = false;
        rooms.onPageReply = [&](bool) { done = true; };
        ASSERT_TRUE(rooms.requestPage(reload));
        waitFor([&] { return done; });
    }
};

TEST_F(CategoryTest, PagesOfTenUntilTheTotalAndAPullReplaces)
{
    LuvoCataRoomsDataSource rooms(401, 0); // 25 rooms in the seed
    page(rooms, true);
    while (rooms.hasMore())
        page(rooms, false);
    EXPECT_EQ(starts(), (QList<int>{0, 10, 20}));
    EXPECT_EQ(rooms.rooms().size(), 25);
    EXPECT_EQ(rooms.roomCount(), 25);
    EXPECT_EQ(rooms.rooms()[24]->poster_path_272,
              server->server().httpUrl("/CDN/output/img/poster/340124_272.bmp").toString());

    page(rooms, true);
    EXPECT_EQ(rooms.rooms().size(), 10);
    EXPECT_FALSE(onCdn(requests(luvo::devserver::kFuncSubCataRoomList).last()));
}

TEST_F(CategoryTest, OneRequestInFlightAndAStaleReplyIsDropped)
{
    LuvoCataRoomsDataSource rooms(401, 1);
    page(rooms, true);
    // A slow next page, overtaken by a pull: only the pull's reply counts. The two requests may
    // reach the server in either order.
    devServer().handleFunc(luvo::devserver::kFuncSubCataRoomList, [](const luvo::devserver::Request& request) {
        if (request.parameter.value("start").toVariant().toInt() == 0)
            return Reply::success({{"roomTotal", 25}, {"roomList", QJsonArray{QJsonObject{{"roomId", 2}}}}});
        return Reply::success({{"roomTotal", 25}, {"roomList", QJsonArray{QJsonObject{{"roomId", 1}}}}}).after(400ms);
    });
    int replies = 0;
    rooms.onPageReply = [&](bool) { ++replies; };
    ASSERT_TRUE(rooms.requestPage(false));
    EXPECT_FALSE(rooms.requestPage(false)); // held back while in flight
    ASSERT_TRUE(rooms.requestPage(true));
    waitFor([&] { return replies == 1; });
    ASSERT_TRUE(runUntilIdle()); // the stale reply came back too
    EXPECT_EQ(replies, 1);
    ASSERT_EQ(rooms.rooms().size(), 1);
    EXPECT_EQ(rooms.rooms().first()->roomId, 2);
    EXPECT_THAT(starts(), testing::UnorderedElementsAre(0, 10, 0));
    EXPECT_TRUE(onCdn(requests(luvo::devserver::kFuncSubCataRoomList).first()));
}

TEST_F(CategoryTest, CdnState2GoesToTheCdnForAGuestAndTheMainEntranceForAUser)
{
    LuvoCataRoomsDataSource guest(403, 2);
    page(guest, true);
    logIn();
    LuvoCataRoomsDataSource user(403, 2);
    page(user, true);
    const auto sent = requests(luvo::devserver::kFuncSubCataRoomList);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(onCdn(sent[0]));
    EXPECT_FALSE(onCdn(sent[1]));
    EXPECT_EQ(sent[1].parameter.value("cityId").toVariant().toInt(), 3);
    EXPECT_EQ(sent[1].parameter.value("userId").toVariant().toInt(), 7);
}

TEST_F(CategoryTest, TabsChooseTheFirstPageAndOnlyItLoads)
{
    OneCatalogueInfo info;
    info.parentCataId = 4;
    info.parentCataName = "才艺";
    EXPECT_EQ(PartRoomView::tabListOf(info).size(), 1);
    EXPECT_EQ(PartRoomView::tabListOf(info).first().value("TitleId"), "4");
    EXPECT_EQ(PartRoomView::tabListOf(info).first().value("cdnState"), "0");
    const QList<QVariantMap> tabs{{{"TitleId", "401"}}, {{"TitleId", "402"}}, {{"TitleId", "403"}}};
    EXPECT_EQ(PartRoomView::firstTabIndex(tabs, 402), 1);
    EXPECT_EQ(PartRoomView::firstTabIndex(tabs, 9), 0);

    auto* page = new LuvoPartViewController;
    page->setCataId(402);
    openScreen(page);
    waitFor([&] { return page->oneInfo() != nullptr; });
    advance(LuvoPartViewController::kCreateDelayMs);
    ASSERT_NE(page->partView(), nullptr);
    EXPECT_EQ(page->title(), "才艺");
    settle();
    waitFor([&] { return requests(luvo::devserver::kFuncSubCataRoomList).size() == 1; });
    EXPECT_EQ(requests(luvo::devserver::kFuncSubCataRoomList).first().parameter.value("cataId").toVariant().toInt(),
              402);
    auto* list = window->findChild<CustomTableView*>(QStringLiteral("roomList402"));
    ASSERT_NE(list, nullptr);
    waitFor([&] { return list->rooms()->rooms().size() == 10; });
    ASSERT_TRUE(runUntilIdle()); // the tiles' pictures
    settle(100);
    screenshot("hall", "category_page");

    // A tile enters its room (one of the list's rooms).
    tap(QStringLiteral("leftTile"));
    ASSERT_EQ(app.calls.size(), 1);
    const int roomId = app.calls.first().section(' ', 1).toInt();
    EXPECT_TRUE(std::any_of(list->rooms()->rooms().begin(), list->rooms()->rooms().end(),
                            [&](const auto& room) { return room->roomId == roomId; }));
}

} // namespace
