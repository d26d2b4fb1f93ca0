// The family list: pages of ten, cards two to a row, the bar by relation and the create-family
// notice.
#include "Luvo/Family/FamilyListCell.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/family/family_fixture.h"
#include "tests/support/idle_wait.h"

using ListBar = LuvoFamilyListViewController::BarItem;

class FamilyListTest : public FamilyTest {
protected:
    // Shows the table's last row as the user scrolling down would.
    void showLastRow(LuvoFamilyListViewController* list)
    {
        TableView* table = list->tableView();
        const int last = table->numberOfRowsInSection(0) - 1;
        list->tableViewWillDisplayCellForRowAtIndexPath(table, nullptr, IndexPath::indexPathForRowInSection(last, 0));
    }
};

TEST_F(FamilyListTest, PagesOfTenEndWithAHalfRow)
{
    LuvoFamilyListViewController* list = openList();
    EXPECT_EQ(list->families()->families().size(), 10);
    EXPECT_EQ(list->families()->totalCount(), 23);
    screenshot(QStringLiteral("family"), QStringLiteral("list"));
    // The last row shown twice before the reply: one page is asked for and appended.
    showLastRow(list);
    showLastRow(list);
    settleRequests();
    EXPECT_EQ(requestCount(luvo::devserver::kFuncFamilyList), 2);
    EXPECT_EQ(list->families()->families().size(), 20);
    showLastRow(list);
    settleRequests();
    ASSERT_EQ(list->families()->families().size(), 23);
    showLastRow(list);
    settleRequests();
    EXPECT_EQ(requestCount(luvo::devserver::kFuncFamilyList), 3);
    TableView* table = list->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 12);
    table->scrollToRowAtIndexPath(IndexPath::indexPathForRowInSection(11, 0), false);
    settle();
    auto* cell =
        qobject_cast<FamilyListCell*>(table->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(11, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(shown(cell->leftButton()));
    EXPECT_FALSE(shown(cell->rightButton()));
    EXPECT_EQ(viewTag(cell->leftButton()), 23);
    EXPECT_EQ(cell->leftButton()->nameLabel()->text(), QStringLiteral("萤火"));
}

TEST_F(FamilyListTest, TheBarFollowsTheRelation)
{
    struct Case {
        const char* name;
        int userId, familyId, memberState;
        ListBar bar;
    };
    const Case cases[] = {
        {"guest", 0, 0, 0, ListBar::CreateFamily},
        {"outsider", kLuvofan, 0, 0, ListBar::CreateFamily},
        {"pending", kLuvofan, 4, 1, ListBar::None},
        {"member", kNightowl, kRichFamily, 3, ListBar::MyFamily},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logInAs(c.userId);
        if (c.userId)
            families->setMembership(c.userId, c.familyId, c.memberState, 1);
        LuvoFamilyListViewController* list = openList();
        EXPECT_EQ(list->barItem(), c.bar);
        if (c.bar == ListBar::MyFamily) {
            app.calls.clear();
            list->onMyFamilyBtnClicked();
            settle();
            auto* home =
                qobject_cast<LuvoFamilyDetailsViewController*>(list->navigationController()->topViewController());
            ASSERT_NE(home, nullptr);
            EXPECT_EQ(home->familyId(), kRichFamily);
        }
    }
}

TEST_F(FamilyListTest, TheCreateNoticeTellsWhoQualifies)
{
    struct Case {
        const char* name;
        int host, actorLevel, richLevel;
        const char* text;
    };
    const Case cases[] = {
        {"host 16, rich 20", 1, 16, 20, "您暂不满足创建家族的条件（主播等级17级或富豪等级14级以上）"},
        {"host 17", 1, 17, 0, "您已满足创建家族的条件，请联系客服创建家族"},
        {"rich 13", 0, 0, 13, "您暂不满足创建家族的条件（主播等级17级或富豪等级14级以上）"},
        {"rich 14", 0, 0, 14, "您已满足创建家族的条件，请联系客服创建家族"},
    };
    LuvoFamilyListViewController* list = openList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        me->actorTag = c.host;
        me->actorLevel = c.actorLevel;
        me->richLevel = c.richLevel;
        list->onCreateFamilyBtnClicked();
        settle();
        ASSERT_NE(list->noticeView(), nullptr);
        EXPECT_TRUE(showsText(QString::fromUtf8(c.text)));
        list->clickedConfirmButton();
        settle();
        EXPECT_EQ(list->noticeView(), nullptr);
    }
    // A guest gets the login screen and no notice.
    app.logined = false;
    list->onCreateFamilyBtnClicked();
    EXPECT_TRUE(app.calls.contains("showLoginView"));
    EXPECT_EQ(list->noticeView(), nullptr);
}
