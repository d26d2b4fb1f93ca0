// Adding a group: the search, its result screen, the recommendations and the create entry.
#include "tests/groupchat_pages/group_pages_fixture.h"

#include "Luvo/Common/JyGroupCell.h"
#include "Luvo/GroupChat/JyGroupListView.h"
#include "Luvo/GroupChat/LuvoAddGroupViewController.h"
#include "Luvo/GroupChat/LuvoGroupCreateViewController.h"
#include "Luvo/GroupChat/LuvoGroupSearchResultViewController.h"
#include "Luvo/GroupChat/LuvoMyGroupViewController.h"
#include "tests/support/fake_web_entry_points.h"

#include "platform/uikit/navigation_controller.h"

#include <QJsonDocument>

// Drives the add-group screen on a navigation stack against a scripted server and judges it by the
// controller on top, the loading view, the notice and the visible text. A typical test puts groups
// or answers into the server's state, logs in, opens the screen, then searches, refreshes or taps.
// The steps share that state: script() lays single keys over it, and they stay until the state is
// set anew. Answers are awaited through loadingView() turning null or the top controller changing.
// Quotas are read at login, so a new quota needs a new login.
class AddGroupTest : public GroupPagesTest {
protected:
    // The empty root below gives the stack something to return to. The first settle lets the
    // screen start its opening load; without it the wait could find no loading view yet and end
    // too early.
    LuvoAddGroupViewController* openAdd()
    {
        root = openScreen(new ViewController);
        auto* add = new LuvoAddGroupViewController;
        nav()->pushViewController(add, false);
        settle(300);
        waitFor([&] { return add->loadingView() == nullptr; });
        settle(300);
        return add;
    }
    // Copies the present state, lays the given keys over it and sends the whole back, so groups
    // and quotas set before survive. It can overwrite a key but not remove one.
    void script(const QJsonObject& more)
    {
        QJsonObject all = state();
        for (auto it = more.begin(); it != more.end(); ++it)
            all.insert(it.key(), it.value());
        server->setState(all);
    }
    // Signs the service out and in again, so that it reads the quota of the state.
    void relogin()
    {
        manager->signOut();
        pump(100);
        // A fatal assertion needs a function that returns void, which is why the result is not
        // handed back to the caller.
        ASSERT_TRUE(login());
    }
    // The owner is the sole member of the 50 allowed, so the group is not full, and a user other
    // than the owner is outside it.
    static QJsonObject groupOf(int owner, const QString& name)
    {
        return QJsonObject{{"name", name}, {"owner", owner}, {"members", QJsonArray{owner}}, {"max", 50}};
    }
    ViewController* top() const { return nav()->topViewController(); }
};

TEST_F(AddGroupTest, TheSearchTakesTwelveDigitsAndOneResultOpensItsProfile)
{
    // 46 owns group 310 only; 45 owns none and there is no group 45.
    setState({{"310", groupOf(46, "四十六的群")}});
    ASSERT_TRUE(login());
    LuvoAddGroupViewController* add = openAdd();
    TextField* field = add->searchField();
    EXPECT_FALSE(add->searchButton()->isEnabled());
    field->becomeFirstResponder();
    // Thirteen digits arrive in one go: the first twelve are kept rather than the whole insertion
    // refused.
    field->insertText(QStringLiteral("1234567890123"));
    EXPECT_EQ(field->text(), "123456789012");
    EXPECT_TRUE(add->searchButton()->isEnabled());
    field->setText(QString());
    field->insertText(QString());
    // The handler is called directly, so the check does not depend on whether emptying the field
    // in code reports a change.
    add->onTextFieldChanged();
    EXPECT_FALSE(add->searchButton()->isEnabled());

    // Letters, 0 and numbers beyond a user id are never sent: nothing waits for an answer.
    for (const char* text : {"abc", "0", "123456789012"}) {
        // Calling search() goes past the field and the button. The last text has the twelve digits
        // the field allows and is still refused, so the length limit alone does not decide what is
        // sent.
        add->search(QString::fromLatin1(text));
        EXPECT_EQ(add->loadingView(), nullptr) << text;
    }

    // One group by its number, and the only group of its owner, open the profile directly; one
    // entry that names no group (999 matches nothing) ends the search and opens nothing.
    struct Single {
        int number;
        const char* extra; // an entry of the answer that is no group
        int opens;         // 0: nothing
    };
    // The typed number is looked up both as a group and as an owner. 46 names no group here, but
    // as an owner it yields 310, a single result, so the result screen is skipped.
    for (const Single& c :
         {Single{kOpenGroup, nullptr, kOpenGroup}, Single{46, nullptr, 310}, Single{999, "total", 0}}) {
        SCOPED_TRACE(c.number);
        // An extra entry would stay in the state for later rounds, so a round without one takes
        // the key out. script() cannot do that.
        QJsonObject scripted = state();
        if (c.extra)
            scripted.insert("search_extra", c.extra);
        else
            scripted.remove("search_extra");
        server->setState(scripted);
        field->setText(QString::number(c.number));
        add->onBtnSearch();
        // The loading view is up as soon as the tap returns. This also makes the next wait
        // meaningful, since it ends when the view is gone.
        EXPECT_NE(add->loadingView(), nullptr);
        waitFor([&] { return add->loadingView() == nullptr; });
        settle(300);
        auto* profile = qobject_cast<LuvoGroupDetailViewController*>(top());
        if (!c.opens) {
            EXPECT_EQ(top(), add);
            continue;
        }
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->groupID(), c.opens);
        // Back to the add screen, whose field the next round uses again.
        nav()->popViewController(false);
        settle(300);
    }
}

TEST_F(AddGroupTest, ManyResultsShowTheResultScreenWithTheMatchAndTheOwnersGroups)
{
    setState({{"310", groupOf(46, "四十六的群")}});
    ASSERT_TRUE(login());
    LuvoAddGroupViewController* add = openAdd();
    TextField* field = add->searchField();
    field->becomeFirstResponder();

    // Group 46 (owned by 43) matches and 46 owns group 310: one row in each section. No group 43
    // exists, and 43 owns five.
    setState({{"310", groupOf(46, "四十六的群")}, {"46", groupOf(kOwner, "四十六号群")}});
    struct Case {
        int number;
        int matched, owned;
    };
    // Both kinds of hit count together: 46 gives 1 + 1 = 2 results and kOwner 0 + 5 = 5, each more
    // than one, so neither opens a profile directly.
    for (const Case& c : {Case{46, 1, 1}, Case{kOwner, 0, 5}}) {
        SCOPED_TRACE(c.number);
        field->setText(QString::number(c.number));
        add->onBtnSearch();
        waitFor([&] { return top() != add; });
        auto* result = qobject_cast<LuvoGroupSearchResultViewController*>(top());
        ASSERT_NE(result, nullptr);
        settle(300);
        EXPECT_EQ(result->title(), localizedString("搜索") + QStringLiteral("\"%1\"").arg(c.number));
        TableView* table = result->tableView();
        EXPECT_EQ(table->numberOfRowsInSection(0), c.matched);
        EXPECT_EQ(table->numberOfRowsInSection(1), c.owned);
        // A section without rows takes no header space: for kOwner the first section has height 0
        // and the second the full header.
        for (int section : {0, 1})
            EXPECT_EQ(result->tableViewHeightForHeaderInSection(table, section),
                      table->numberOfRowsInSection(section) ? LuvoGroupSearchResultViewController::kHeaderHeight : 0);
        // Both captions can be expected just in the round for 46, where both sections have rows.
        if (c.matched) {
            EXPECT_TRUE(showsText(localizedString("群组")));
            EXPECT_TRUE(showsText(localizedString("群主")));
            screenshot("groupchat", "search_result");
        }
        // A row of the owner's section opens that group (43's: 46, 300, 302, ...).
        result->tableViewDidSelectRowAtIndexPath(table, IndexPath{1, c.owned > 1 ? 2 : 0});
        settle(300);
        auto* profile = qobject_cast<LuvoGroupDetailViewController*>(top());
        ASSERT_NE(profile, nullptr);
        // Row 2 of the owner's five is the third group, which must be kOpenGroup; the single group
        // of 46 sits in row 0.
        EXPECT_EQ(profile->groupID(), c.owned > 1 ? kOpenGroup : 310);
        // Two pops, the profile and then the result screen. The next round waits for the top to
        // differ from the add screen, so it has to start there.
        nav()->popViewController(false);
        settle(300);
        nav()->popViewController(false);
        settle(300);
    }
}

TEST_F(AddGroupTest, NothingFoundShowsTheNoticeAndSilenceTheTimeOutToast)
{
    ASSERT_TRUE(login());
    LuvoAddGroupViewController* add = openAdd();
    script({{"search_error", 404}});
    add->search(QStringLiteral("999"));
    waitFor([&] { return add->loadingView() == nullptr; });
    settle(300);
    ASSERT_NE(add->notice(), nullptr);
    EXPECT_EQ(add->notice()->tag(), LuvoAddGroupViewController::kNoticeNoMatch);
    EXPECT_TRUE(showsText(localizedString("No Match Result")));
    // A tap beside the notice must not dismiss it; it goes through its confirm button.
    EXPECT_FALSE(add->notice()->clickBackgroundToCancel());
    screenshot("groupchat", "search_no_match");
    add->noticeViewClickedConfirmBtn(add->notice(), nullptr);
    // Confirming drops the notice at once, with no settling in between.
    EXPECT_EQ(add->notice(), nullptr);

    // Another failure ends the loading view without a word.
    script({{"search_error", 500}});
    add->search(QStringLiteral("998"));
    waitFor([&] { return add->loadingView() == nullptr; });
    settle(300);
    // The notice is kept for 404; a 500 must not be reported as an empty result.
    EXPECT_EQ(add->notice(), nullptr);

    // The 500 of the step before is still in the state, so it is overwritten with null; otherwise
    // the server would answer instead of staying silent.
    script({{"search_error", QJsonValue()}, {"search_silent", true}});
    add->search(QStringLiteral("997"));
    pump();
    // One second short of the limit the search must still be waiting. The 1500 ms that follow
    // bring the total to 500 ms past it.
    advance(LuvoXMPPManager::kRequestTimeoutMs - 1000);
    pump();
    EXPECT_NE(add->loadingView(), nullptr);
    advance(1500);
    pump();
    EXPECT_EQ(add->loadingView(), nullptr);
    EXPECT_TRUE(showsText(localizedString("搜索超时")));
    EXPECT_EQ(top(), add);
}

TEST_F(AddGroupTest, RecommendationsShowFourRowsAtMostAndAnEmptyBatchHidesThem)
{
    ASSERT_TRUE(login());
    struct Case {
        int pageSize;
        int rows;
        qreal height;
    };
    // The module's batches come from its eight groups, page after page.
    setState({{"310", groupOf(46, "a")}, {"311", groupOf(46, "b")}, {"312", groupOf(46, "c")}});
    // Set before the screen opens, because opening it already fetches the first batch.
    script({{"recommend_page_size", 5}});
    LuvoAddGroupViewController* add = openAdd();
    // Measured once and compared in each round: the list changes its height downwards and its top
    // never moves.
    const qreal listTop = viewFrame(add->recommendList()).top();
    // A row is 60 high and the list stops growing at four: 5 rows give 4 x 60 = 240 and the fifth
    // has to be scrolled to, 3 rows give 180. With 7 to a page, page 2 would start after 14
    // groups, but there are eight.
    const Case cases[] = {{5, 5, 240}, {3, 3, 180}, {7, 0, 0}};
    // The first round checks the batch that came with opening; a refresh there would already ask
    // for page 1.
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageSize);
        if (!first) {
            // Page 1 of 3 holds the fourth to sixth groups; page 2 of 7 is past the end.
            script({{"recommend_page_size", c.pageSize}});
            add->onRefreshRecommand();
            EXPECT_NE(add->loadingView(), nullptr);
            waitFor([&] { return add->loadingView() == nullptr; });
            settle(300);
        }
        first = false;
        JyGroupListView* list = add->recommendList();
        EXPECT_EQ(list->numberOfRowsInSection(0), c.rows);
        EXPECT_EQ(isViewHidden(list), c.rows == 0);
        EXPECT_EQ(isViewHidden(add->recommendLabel()), c.rows == 0);
        EXPECT_EQ(viewFrame(list).height(), c.height);
        EXPECT_EQ(viewFrame(list).top(), listTop);
        // The button follows the bottom of the list, so an empty batch moves it up to listTop +
        // kGap.
        EXPECT_EQ(viewFrame(add->refreshButton()).top(), listTop + c.height + LuvoAddGroupViewController::kGap);
        // It stays visible even for an empty batch, so that another one can be asked for.
        EXPECT_FALSE(isViewHidden(add->refreshButton()));
        if (c.rows == 5)
            screenshot("groupchat", "add_group");
    }
    // Pages 0, 1 and 2 were fetched, so the next is 3: an empty batch moves the counter on as
    // well.
    EXPECT_EQ(manager->information().recommendGroupPage(), 3);

    // A failed batch ends the loading view; the list stays as it was.
    script({{"recommend_error", 500}});
    add->onRefreshRecommand();
    waitFor([&] { return add->loadingView() == nullptr; });
    // Still hidden from the empty batch, so the failure must not bring old rows back.
    EXPECT_TRUE(isViewHidden(add->recommendList()));
}

TEST_F(AddGroupTest, TheCreateEntryFollowsTheQuotasAndThePhone)
{
    // Records the calls to the web pages, so that confirming the phone notice can be checked by
    // its entry.
    FakeWebEntryPoints web;
    struct Case {
        QJsonObject quota;
        bool host;
        bool phone;
        bool enabled;
        int notice; // on a tap of the disabled entry; 0: none
    };
    // Creating needs room in both counts. Here 2 of 5 are joined and 1 of 3 created; "created"
    // fails with 1 of 1, "joined" with 2 of 2 although nothing was created, and "none" allows no
    // creation at all.
    const QJsonObject roomLeft{{"canJoinCount", 5}, {"joinedCount", 2}, {"canCreateCount", 3}, {"createdCount", 1}};
    const QJsonObject created{{"canJoinCount", 5}, {"joinedCount", 2}, {"canCreateCount", 1}, {"createdCount", 1}};
    const QJsonObject joined{{"canJoinCount", 2}, {"joinedCount", 2}, {"canCreateCount", 3}, {"createdCount", 0}};
    const QJsonObject none{{"canJoinCount", 5}, {"joinedCount", 2}, {"canCreateCount", 0}, {"createdCount", 0}};
    // A host needs no phone but is still bound by the quota. The phone is asked about before the
    // quota, so "none" without a phone gets the phone notice, and with one it gets no notice.
    const Case cases[] = {
        {roomLeft, false, true, true, 0},
        {roomLeft, true, false, true, 0},
        {roomLeft, false, false, false, LuvoAddGroupViewController::kNoticeBindPhone},
        {created, true, true, false, LuvoAddGroupViewController::kNoticeQuota},
        {joined, false, true, false, LuvoAddGroupViewController::kNoticeQuota},
        {none, false, false, false, LuvoAddGroupViewController::kNoticeBindPhone},
        {none, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 host %2 phone %3")
                         .arg(QString::fromUtf8(QJsonDocument(c.quota).toJson(QJsonDocument::Compact)))
                         .arg(c.host)
                         .arg(c.phone)
                         .toStdString());
        setState({}, c.quota);
        if (manager->isLogin()) {
            relogin();
        } else {
            ASSERT_TRUE(login());
        }
        // Role and phone are set before openAdd(), so the screen opens with them.
        app.me->actorTag = c.host ? 1 : 0;
        app.me->phoneNum = c.phone ? QStringLiteral("13800000000") : QString();
        LuvoAddGroupViewController* add = openAdd();
        EXPECT_EQ(add->createEnabled(), c.enabled);
        EXPECT_EQ(add->createButton()->titleForState(),
                  localizedString(c.enabled ? QStringLiteral("创建群组") : QStringLiteral("Can not create")));
        // The disabled entry still answers a tap, because the tap is what brings up the reason.
        add->createButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        settle(500);
        if (c.enabled) {
            EXPECT_TRUE(qobject_cast<LuvoGroupCreateViewController*>(top()));
            continue;
        }
        EXPECT_EQ(top(), add);
        // A missing notice counts as 0, so a case with 0 also proves that none appeared.
        EXPECT_EQ(add->notice() ? add->notice()->tag() : 0, c.notice);
        if (c.notice == LuvoAddGroupViewController::kNoticeQuota) {
            EXPECT_TRUE(showsText(localizedString("You have create enough group")));
        }
        if (c.notice == LuvoAddGroupViewController::kNoticeBindPhone) {
            EXPECT_TRUE(showsText(localizedString("您还没绑定手机哦~")));
            // Emptied first, so the comparison sees just the call made by this confirmation.
            web.calls.clear();
            add->noticeViewClickedConfirmBtn(add->notice(), nullptr);
            EXPECT_EQ(web.calls, QStringList{"enterPhoneNum 4"});
            EXPECT_EQ(add->notice(), nullptr);
        }
    }
}

TEST_F(AddGroupTest, MyGroupsOpensTheAddGroupScreen)
{
    ASSERT_TRUE(login());
    auto* mine = openScreen(new LuvoMyGroupViewController);
    pump();
    mine->onRighBarBtnClicked();
    settle(500);
    // The stack is reached through the screen itself, as this test does not assign root.
    EXPECT_TRUE(qobject_cast<LuvoAddGroupViewController*>(mine->navigationController()->topViewController()));
}
