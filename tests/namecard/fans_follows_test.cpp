// The fans and follows screens on the devserver: paging to the end of the list, a failed further
// page, the one restart on a changed count, titles, and the my-follows tabs with a follows reply
// held while the tab changes.
#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/JyTabBtns.h"
#include "Luvo/NameCard/LuvoFansAndFollowsViewController.h"
#include "Luvo/NameCard/LuvoMyFollowController.h"
#include "Luvo/NameCard/LuvoMySettingViewController.h"
#include "platform/clock.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/namecard/profiles_fixture.h"
#include "tests/support/idle_wait.h"

#include <QJsonArray>
#include <QJsonObject>

using luvo::devserver::Reply;

namespace {

class FansFollowsTest : public ProfilesTest {
protected:
    LuvoFansAndFollowsViewController* openList(int userId, int type)
    {
        auto* list = new LuvoFansAndFollowsViewController(userId, type);
        openScreen(list);
        app.nav = list->navigationController();
        waitFor([&] { return !list->dataSource()->isLoading(); });
        EXPECT_TRUE(runUntilIdle());
        settle(300);
        return list;
    }
    // Shows the list's last row, as a scroll from the top to the end does.
    void scrollToEnd(TableView* table, int rows)
    {
        table->scrollToRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 0), false);
        settle(100);
        table->scrollToRowAtIndexPath(IndexPath::indexPathForRowInSection(rows - 1, 0), false);
        settle(100);
    }
    QList<int> askedPages(const char* funcTag)
    {
        QList<int> pages;
        for (const auto& request : requests(funcTag))
            pages << request.parameter.value("pageIndex").toInt();
        return pages;
    }
};

TEST_F(FansFollowsTest, OwnFansPageToTheEndAndAFailedPageIsAskedAgain)
{
    logInWithRecord(kLuvofan);
    me->fansCount = 45;
    LuvoFansAndFollowsViewController* list = openList(kLuvofan, LuvoFansAndFollowsViewController::kFans);
    EXPECT_EQ(list->title(), localizedString("MyFans"));
    ASSERT_EQ(list->dataSource()->users().size(), 15);
    screenshot("profiles", "fans");
    EXPECT_EQ(requests("10003004").first().parameter.value("token").toString(), me->token);

    // A failed second page: silent, the rows stay and the footer goes.
    devServer().queueFuncReply(QStringLiteral("10003004"), Reply::error(200, 7, "busy"));
    scrollToEnd(list->tableView(), 15);
    ASSERT_TRUE(runUntilIdle());
    settle(300);
    EXPECT_EQ(list->dataSource()->users().size(), 15);
    EXPECT_EQ(list->tableView()->tableFooterView(), nullptr);
    EXPECT_FALSE(showsText(localizedString("Loading Failed")));

    for (int rows : {15, 30, 45}) {
        scrollToEnd(list->tableView(), rows);
        ASSERT_TRUE(runUntilIdle());
        settle(300);
    }
    EXPECT_EQ(list->dataSource()->users().size(), 45);
    EXPECT_EQ(askedPages("10003004"), (QList<int>{1, 2, 2, 3}));
    EXPECT_EQ(list->tableView()->tableFooterView(), nullptr);
}

TEST_F(FansFollowsTest, TheOwnListStartsOverOnceWhenItsCountChanges)
{
    logInWithRecord(kLuvofan);
    me->fansCount = 45;
    auto* root = new ViewController;
    openScreen(root);
    app.nav = root->navigationController();
    auto* list = new LuvoFansAndFollowsViewController(kLuvofan, LuvoFansAndFollowsViewController::kFans);
    root->navigationController()->pushViewController(list, false);
    ASSERT_TRUE(runUntilIdle());
    settle(300);
    ASSERT_EQ(requests("10003004").size(), 1);
    auto* other = new ViewController;

    const struct {
        const char* name;
        int fansCount;
        int requestsAfter;
    } visits[] = {{"same count", 45, 1}, {"gained a fan", 46, 2}, {"changed again", 47, 2}};
    for (const auto& visit : visits) {
        SCOPED_TRACE(visit.name);
        root->navigationController()->pushViewController(other, false);
        settle(300);
        me->fansCount = visit.fansCount;
        root->navigationController()->popViewController(false);
        ASSERT_TRUE(runUntilIdle());
        settle(300);
        EXPECT_EQ(requests("10003004").size(), visit.requestsAfter);
        EXPECT_EQ(requests("10003004").last().parameter.value("pageIndex").toInt(), 1);
        other = new ViewController;
    }
    delete other;
}

TEST_F(FansFollowsTest, TitlesAndOneShortList)
{
    logInWithRecord(kLuvofan);
    const struct {
        const char* name;
        int userId, type;
        const char* title;
        int rows;
    } lists[] = {
        {"another user's follows", kNightowl, LuvoFansAndFollowsViewController::kFollows, "Followed", 2},
        {"another user's fans", kNightowl, LuvoFansAndFollowsViewController::kFans, "Fans", 1},
        {"own follows", kLuvofan, LuvoFansAndFollowsViewController::kFollows, "我的关注", 5},
        {"nobody's fans", kNothing, LuvoFansAndFollowsViewController::kFans, "Fans", 0},
    };
    for (const auto& row : lists) {
        SCOPED_TRACE(row.name);
        devServer().clearRecords();
        LuvoFansAndFollowsViewController* list = openList(row.userId, row.type);
        EXPECT_EQ(list->title(), localizedString(QString::fromUtf8(row.title)));
        EXPECT_EQ(list->dataSource()->users().size(), row.rows);
        EXPECT_EQ(list->originalCount() == -1, row.userId != kLuvofan);
        if (row.rows > 0)
            scrollToEnd(list->tableView(), row.rows);
        ASSERT_TRUE(runUntilIdle());
        const char* func = row.type == LuvoFansAndFollowsViewController::kFans ? "10003004" : "10003003";
        EXPECT_EQ(requests(func).size(), 1) << "one page only";
        EXPECT_FALSE(showsText(localizedString("Loading Failed")));
    }
}

TEST_F(FansFollowsTest, MyFollowsTabsAndAFollowsReplyHeldWhileTheTabChanges)
{
    logInWithRecord(kLuvofan);
    // The first follows page is held by the server while the user moves to the managed tab.
    devServer().queueFuncReply(
        QStringLiteral("10003003"),
        Reply::success({{"pageTotal", 1}, {"roomList", QJsonArray{QJsonObject{{"userId", 999}, {"nickname", "held"}}}}})
            .after(std::chrono::milliseconds(1500)));
    auto* screen = new LuvoMyFollowController;
    openScreen(screen);
    app.nav = screen->navigationController();
    waitFor([&] { return requests("10003003").size() == 1; });
    screen->tabBtns()->doAction(1);
    Clock::advance(JyTabBtns::kSlideDurationMs + 50);
    EXPECT_EQ(screen->tabBtns()->index(), 1);
    waitFor([&] { return !requests("10003012").isEmpty() && !screen->dataSource()->isLoading(); });
    ASSERT_TRUE(runUntilIdle());
    settle(300);
    QList<int> ids;
    for (const auto& user : screen->dataSource()->users())
        ids << user->userId;
    EXPECT_EQ(ids, (QList<int>{100101, 100103})) << "the held follows never fill the managed tab";
    EXPECT_EQ(requests("10003012").size(), 1);
    screenshot("profiles", "my_follows_managed");

    screen->tabBtns()->doAction(0);
    Clock::advance(JyTabBtns::kSlideDurationMs + 50);
    waitFor([&] { return requests("10003003").size() == 2 && !screen->dataSource()->isLoading(); });
    ASSERT_TRUE(runUntilIdle());
    settle(300);
    EXPECT_EQ(screen->dataSource()->users().size(), 5);
    EXPECT_EQ(requests("10003003").last().parameter.value("pageIndex").toInt(), 1);
    screenshot("profiles", "my_follows");
}

TEST_F(FansFollowsTest, AnEmptyManagedTabShowsItsPicture)
{
    logInWithRecord(kNightowl);
    auto* screen = new LuvoMyFollowController;
    openScreen(screen);
    waitFor([&] { return !screen->dataSource()->isLoading(); });
    screen->tabBtns()->doAction(1);
    Clock::advance(JyTabBtns::kSlideDurationMs + 50);
    waitFor([&] { return !requests("10003012").isEmpty() && !screen->dataSource()->isLoading(); });
    ASSERT_TRUE(runUntilIdle());
    settle(300);
    EXPECT_TRUE(screen->dataSource()->users().isEmpty());
    ASSERT_NE(screen->tableView()->custumDefaultView(), nullptr);
    EXPECT_EQ(screen->tableView()->custumDefaultView()->objectName(), QStringLiteral("attention_prompt_1"));
}

} // namespace

namespace {

class CardDoorsTest : public ProfilesTest {};

TEST_F(CardDoorsTest, TheCardsCountsAndEditOpenTheirScreens)
{
    logInWithRecord(kLuvofan);
    struct Row {
        const char* name;
        int card;        // whose card (0: the own, opened without id)
        const char* tap; // "follows", "fans" or "edit"
        const char* pushedClass;
        int listUser;
        int listType;
    };
    const Row rows[] = {
        {"own follows", 0, "follows", "LuvoMyFollowController", 0, 0},
        {"own fans", 0, "fans", "LuvoFansAndFollowsViewController", kLuvofan, 0},
        {"own edit", 0, "edit", "LuvoMySettingViewController", 0, 0},
        {"another's follows", kNightowl, "follows", "LuvoFansAndFollowsViewController", kNightowl, 1},
        {"another's fans", kNightowl, "fans", "LuvoFansAndFollowsViewController", kNightowl, 0},
        {"no fans: nothing", kNightowl, "fans", "", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LuvoNameCardViewController* card = openCard(row.card);
        if (!*row.pushedClass)
            card->dataSource()->userInfo()->fansCount = 0;
        const QString tap = QString::fromLatin1(row.tap);
        if (tap == "follows")
            card->onBtnFollowCount();
        else if (tap == "fans")
            card->onBtnFansCount();
        else
            card->onRightBarBtn();
        settle(600);
        ViewController* top = card->navigationController()->topViewController();
        if (!*row.pushedClass) {
            EXPECT_EQ(top, card);
            continue;
        }
        ASSERT_NE(top, card);
        EXPECT_STREQ(top->metaObject()->className(), row.pushedClass);
        if (auto* list = qobject_cast<LuvoFansAndFollowsViewController*>(top)) {
            EXPECT_EQ(list->userId(), row.listUser);
            EXPECT_EQ(list->fanOrFollow(), row.listType);
        }
        ASSERT_TRUE(runUntilIdle());
        settle(300);
    }
}

} // namespace
