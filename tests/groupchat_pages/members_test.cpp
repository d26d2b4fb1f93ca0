// The member list: sections and headings, rows, managing by role, removal; members' current names
// from the account server.
#include "tests/groupchat_pages/group_pages_fixture.h"

#include "Luvo/Common/LuvoActionSheet.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/GroupChat/LuvoGroupMemberViewController.h"
#include "devserver/areas/account_handlers.h"
#include "devserver/areas/registration_handlers.h"
#include "devserver/install_all.h"
#include "tests/devserver/http_client.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/idle_wait.h"

#include "platform/uikit/navigation_controller.h"

// Opens the member page directly and reads its table back as plain lists, so that a test can
// compare a whole layout at once. In the layouts tested here section 0 has no rows, section 1 is
// the owner, and administrators and plain members follow. A role with nobody in it gets no
// section, so without administrators the plain members move up from section 3 to section 2.
class MembersTest : public GroupPagesTest {
protected:
    // Needs a login first. It waits for the loading view to go, which takes the record of at least
    // one listed member, so it does not suit a test that keeps those records back.
    LuvoGroupMemberViewController* openMembers(int group)
    {
        root = openScreen(new ViewController);
        auto* members = new LuvoGroupMemberViewController;
        members->setGroupID(group);
        nav()->pushViewController(members, false);
        settle(300);
        waitFor([&] { return !members->loadingView(); });
        pump();
        return members;
    }
    // Headings are read from the section footers, in section order. A section without a footer
    // adds nothing.
    static QStringList headings(LuvoGroupMemberViewController* members)
    {
        QStringList out;
        TableView* table = members->tableView();
        for (int s = 0; s < table->numberOfSections(); ++s)
            if (QWidget* footer = table->footerViewForSection(s))
                for (Label* label : footer->findChildren<Label*>())
                    out << label->text();
        return out;
    }
    static QList<int> rowsPerSection(LuvoGroupMemberViewController* members)
    {
        QList<int> out;
        for (int s = 0; s < members->tableView()->numberOfSections(); ++s)
            out << members->tableView()->numberOfRowsInSection(s);
        return out;
    }
    // The result can be null while the table has no such row, so callers that poll test it before
    // they use it.
    LuvoMemberListCell* cell(LuvoGroupMemberViewController* members, int section, int row)
    {
        return static_cast<LuvoMemberListCell*>(members->tableView()->cellForRowAtIndexPath(IndexPath{section, row}));
    }
};

TEST_F(MembersTest, SectionsAndHeadingsFollowWhoIsInTheGroup)
{
    const QString owner = localizedString("Owner"), admin = localizedString("Admin"),
                  plain = localizedString("Members");
    struct Case {
        QJsonObject group;
        QList<int> rows;
        QStringList headings;
    };
    // The owner and the administrators have to be listed in "members" as well, as they are in each
    // case below.
    auto group = [](QJsonArray admins, QJsonArray members, int by = kMe) {
        return QJsonObject{{"name", "g"}, {"owner", by}, {"admins", admins}, {"members", members}};
    };
    // Each person is counted once, under the highest role. In the last case 42 owns the group, 44
    // is an administrator and 45 a plain member, which gives 0, 1, 1, 1.
    const Case cases[] = {
        {group({}, {kOwner}, kOwner), {0, 1}, {owner}},
        {group({kAdmin}, {kMe, kAdmin}), {0, 1, 1}, {owner, admin}},
        {group({}, {kMe, kPlain, kOwner}), {0, 1, 2}, {owner, plain}},
        {group({kAdmin}, {kMe, kAdmin, kPlain}), {0, 1, 1, 1}, {owner, admin, plain}},
    };
    for (const Case& c : cases) {
        setState({{QString::number(kOwnGroup), c.group}});
        // Only the first pass logs in. The later ones change the state under a client that is
        // already connected.
        if (!manager->isLogin()) {
            ASSERT_TRUE(login());
        }
        LuvoGroupMemberViewController* members = openMembers(kOwnGroup);
        // The page may first show rows from an earlier state, so the layout is awaited before the
        // headings are compared.
        waitFor([&] { return rowsPerSection(members) == c.rows; });
        EXPECT_EQ(headings(members), c.headings);
        // The owner alone has nobody to manage.
        EXPECT_EQ(members->navigationItem()->rightBarButtonItem() != nullptr, c.group["owner"].toInt() == kMe);
    }
}

TEST_F(MembersTest, RowsShowGroupNicknamesAndOpenTheProfileCard)
{
    // Only 45 has a nickname in this group. 43 has none and falls back to the profile name "Aria",
    // while 45 shows the group nickname in place of the profile's.
    setState({{QString::number(kMemberGroup), QJsonObject{{"name", "夜聊"},
                                                          {"owner", kOwner},
                                                          {"admins", QJsonArray{kAdmin}},
                                                          {"members", QJsonArray{kOwner, kMe, kAdmin, kPlain}},
                                                          {"max", 4},
                                                          {"nicknames", QJsonObject{{"45", "群里的小鹿"}}}}}});
    ASSERT_TRUE(login());
    LuvoGroupMemberViewController* members = openMembers(kMemberGroup);
    // Section 3 holds 42 and then 45. A row has its user id only once its record has arrived, so
    // this also waits for the name.
    waitFor([&] { return cell(members, 3, 1) && cell(members, 3, 1)->userId() == kPlain; });
    EXPECT_EQ(cell(members, 1, 0)->nameLabel()->text(), "Aria");
    EXPECT_EQ(cell(members, 3, 1)->nameLabel()->text(), "群里的小鹿");
    members->tableViewDidSelectRowAtIndexPath(members->tableView(), IndexPath{1, 0});
    EXPECT_TRUE(app.calls.contains(QStringLiteral("showNameCard %1").arg(kOwner)));
    // A plain member manages nobody.
    EXPECT_EQ(members->navigationItem()->rightBarButtonItem(), nullptr);
    screenshot("groupchat", "members");
}

TEST_F(MembersTest, ManagingOffersRemovalOnEveryAdministratorAndMemberRowAndTheModuleDecides)
{
    // 42 is an administrator of 300 here, beside administrator 44.
    setState({{QString::number(kMemberGroup), QJsonObject{{"name", "夜聊"},
                                                          {"owner", kOwner},
                                                          {"admins", QJsonArray{kMe, kAdmin}},
                                                          {"members", QJsonArray{kOwner, kMe, kAdmin, kPlain}},
                                                          {"max", 10}}}});
    ASSERT_TRUE(login());
    LuvoGroupMemberViewController* members = openMembers(kMemberGroup);
    // With two administrators the sections are the owner 43, then 42 and 44, then 45. Both waits
    // are needed because the records of 44 and 45 may arrive in either order.
    waitFor([&] { return cell(members, 3, 0) && cell(members, 3, 0)->userId() == kPlain; });
    waitFor([&] { return cell(members, 2, 1) && cell(members, 2, 1)->userId() == kAdmin; });
    ASSERT_NE(members->navigationItem()->rightBarButtonItem(), nullptr);
    members->navigationItem()->rightBarButtonItem()->trigger();
    settle();
    EXPECT_TRUE(members->managing());
    // Never the owner; oneself, the other administrator and the plain member all offer it.
    const struct {
        IndexPath row;
        bool offered;
    } rows[] = {{{1, 0}, false}, {{2, 0}, true}, {{2, 1}, true}, {{3, 0}, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.row.section << "," << row.row.row);
        EXPECT_EQ(members->offersRemoval(row.row), row.offered);
        // The rule and the button on the row are checked separately, so a cell that ignores the
        // rule is noticed.
        EXPECT_EQ(!isViewHidden(cell(members, row.row.section, row.row.row)->managerButton()), row.offered);
    }
    screenshot("groupchat", "members_managing");

    // The module refuses an administrator's removal of another administrator: nothing changes.
    struct Refusals : QObject {
        // The object itself is the subscriber, which lets the test drop the subscription later by
        // passing its address to unsubscribe.
        void listen(LuvoXMPPManager& manager)
        {
            manager.membership().events().didNotKickGroupMsg.subscribe(
                this, [this](const auto& m) { xmppManagerDidNotKickGroupMsg(m); });
        }
        QList<int> codes;
        void xmppManagerDidNotKickGroupMsg(const LuvoXMPPErrorMsgPtr& error) { codes << error->errorCode; }
    } refusals;
    refusals.listen(*manager);
    // A removal takes three steps: the row's button opens a sheet, the sheet's first button brings
    // up a notice, and confirming the notice sends the request.
    members->cellManagerBtnClicked(cell(members, 2, 1));
    settle(500);
    auto* adminSheet = window->findChild<LuvoActionSheet*>("removeSheet");
    ASSERT_NE(adminSheet, nullptr);
    members->actionSheetClickedButtonAtIndex(adminSheet, 0);
    ASSERT_NE(members->notice(), nullptr);
    members->noticeViewClickedConfirmBtn(members->notice(), nullptr);
    waitFor([&] { return !refusals.codes.isEmpty(); });
    // The callback captures a pointer to this local object, so it is removed before the object
    // goes out of scope.
    manager->unsubscribe(&refusals);
    EXPECT_EQ(refusals.codes, QList<int>{403});
    EXPECT_TRUE(state()["groups"][QString::number(kMemberGroup)]["members"].toArray().contains(kAdmin));
    settle(500);
    // Still the empty section, the owner, two administrators and one plain member.
    EXPECT_EQ(rowsPerSection(members), (QList<int>{0, 1, 2, 1}));

    // The plain member's removal goes through; the list refreshes without that row.
    members->cellManagerBtnClicked(cell(members, 3, 0));
    settle(500);
    // Both sheets carry the same object name, so the first one has to be gone by now or the lookup
    // could return it.
    auto* sheet = window->findChild<LuvoActionSheet*>("removeSheet");
    ASSERT_NE(sheet, nullptr);
    members->actionSheetClickedButtonAtIndex(sheet, 0);
    ASSERT_NE(members->notice(), nullptr);
    // This state sets no group nicknames, so the notice names 45 by the profile.
    EXPECT_TRUE(showsText(luvo_tools_detail::localizedFormat("Remove %@ group", {QStringLiteral("小鹿")})));
    members->noticeViewClickedConfirmBtn(members->notice(), nullptr);
    // 45 was the only plain member, so the whole section goes with the row and four sections
    // become three.
    waitFor([&] { return members->tableView()->numberOfSections() == 3; });
    EXPECT_FALSE(state()["groups"][QString::number(kMemberGroup)]["members"].toArray().contains(kPlain));
}

TEST_F(MembersTest, TheLoadingViewEndsWithTheFirstRecordOfARowNotWithTheListOrAStranger)
{
    // 302's owner 43 and member 44 get no profile answer until the table below lets 44's through;
    // 45 is not in 302.
    QJsonObject scripted = state();
    QJsonObject profiles = scripted["profiles"].toObject();
    // Json objects are held by value, so the changed profile is written back into the profiles and
    // those into the script. The server sees nothing of it until setState is called.
    const auto silence = [&](int user, bool silent) {
        QJsonObject profile = profiles[QString::number(user)].toObject();
        profile.insert("silent", silent);
        profiles.insert(QString::number(user), profile);
        scripted.insert("profiles", profiles);
    };
    silence(kOwner, true);
    silence(kAdmin, true);
    // The server and its log are shared by the suite. A mark taken before the login keeps requests
    // of earlier tests out of the counts below.
    const qint64 mark = server->logMark();
    server->setState(scripted);
    ASSERT_TRUE(login());
    root = openScreen(new ViewController);
    // Pushed by hand, as openMembers would wait for the loading view to end, which is what must
    // not happen yet.
    auto* members = new LuvoGroupMemberViewController;
    members->setGroupID(kOpenGroup);
    nav()->pushViewController(members, false);
    settle(300);
    const auto asked = [&](int user) { return server->vCardRequests(QString::number(user), mark); };
    // Once the server has seen one request for each row, missing records can only be due to the
    // silence and not to requests still on their way.
    waitFor([&] { return asked(kOwner) == 1 && asked(kAdmin) == 1; });
    // The loading view is expected to stay, so everything pending has to run first. Otherwise the
    // check could pass merely by being early.
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(rowsPerSection(members), (QList<int>{0, 1, 1}));
    EXPECT_NE(members->loadingView(), nullptr) << "the list alone does not end the loading";
    // A row without its record carries nobody.
    members->tableViewDidSelectRowAtIndexPath(members->tableView(), IndexPath{1, 0});
    EXPECT_TRUE(app.calls.filter("showNameCard").isEmpty());

    // Collects the users whose records arrive, so that the loop below can tell an answer that
    // changed nothing on the page from one that has not come yet.
    struct Records : QObject {
        void listen(LuvoXMPPManager& manager)
        {
            manager.information().events().didFetchMemberDetailInfo.subscribe(
                this, [this](const auto& m) { xmppManagerDidFetchMemberDetailInfo(m); });
        }
        QList<int> users;
        void xmppManagerDidFetchMemberDetailInfo(const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>& m)
        {
            users << m->member->userid;
        }
    } records;
    records.listen(*manager);
    struct Arrival {
        int user;
        bool endsLoading;
    };
    // The order matters. 45 has no row in 302, so that record must leave the loading view up, and
    // this can only be seen before the record of 44 takes it down.
    for (const Arrival& a : {Arrival{kPlain, false}, Arrival{kAdmin, true}}) {
        SCOPED_TRACE(a.user);
        silence(a.user, false);
        server->setState(scripted);
        // The page asked while this user was silent, so the test sends a request of its own now
        // that an answer is allowed.
        manager->information().fetchMemberDetailInfo(a.user);
        waitFor([&] { return records.users.contains(a.user); });
        ASSERT_TRUE(runUntilIdle());
        EXPECT_EQ(members->loadingView() == nullptr, a.endsLoading);
    }
    manager->unsubscribe(&records);
    // 44 is a plain member of 302, which has no administrators, so the row is in section 2 under
    // the plain members.
    EXPECT_EQ(cell(members, 2, 0)->userId(), kAdmin);
    EXPECT_EQ(cell(members, 2, 0)->nameLabel()->text(), "夜猫子");
    EXPECT_EQ(cell(members, 1, 0)->userId(), 0) << "the owner's record is still out";
}

// The chat server with the devserver's account server as the source of member profiles.
class AccountMembersTest : public MembersTest {
protected:
    // Hides the base version, so the base does not start a server of its own. The account server
    // comes first because the chat server is given its address on construction. The chat server
    // goes into the inherited pointer, where the fixture's code finds it.
    static void SetUpTestSuite()
    {
        accounts = std::make_unique<ScopedDevServer>();
        services = luvo::devserver::installAll(accounts->server());
        server = new ScopedXmppServer(ScopedXmppServer::Tls::None, accounts->server().httpUrl(QString()).toString());
    }
    // The reverse of the setup: the chat server that asks for profiles goes first, then the
    // installed services, then the server they were installed on.
    static void TearDownTestSuite()
    {
        GroupPagesTest::TearDownTestSuite();
        services.reset();
        accounts.reset();
    }
    static QJsonObject call(const QJsonObject& parameter)
    {
        return signedCallAt(accounts->server().httpUrl(QLatin1String(luvo::devserver::kMainEntrancePath)), parameter);
    }
    // "user name" for each row the list shows, in the order of the users (0 for a row without its
    // record).
    std::vector<std::string> shownNames(LuvoGroupMemberViewController* members)
    {
        // Sorted by user, so the result does not depend on the sections. Rows without a record
        // share the key 0 and collapse into one entry, which the expected names never contain, so
        // the comparison fails as long as a row is incomplete.
        QMap<int, QString> shown;
        TableView* table = members->tableView();
        for (int s = 0; s < table->numberOfSections(); ++s)
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
                // A row outside the visible part may have no cell, so each one is scrolled into
                // view before it is read.
                table->scrollToRowAtIndexPath(IndexPath{s, r}, false);
                if (LuvoMemberListCell* row = cell(members, s, r))
                    shown.insert(row->userId(), row->nameLabel()->text());
            }
        // Leaves the list at its top after every reading, as this is called repeatedly while
        // polling.
        table->setContentOffset(QPointF(0, 0));
        return lines(shown);
    }
    static std::vector<std::string> lines(const QMap<int, QString>& names)
    {
        std::vector<std::string> out;
        for (auto it = names.begin(); it != names.end(); ++it)
            out.push_back(QStringLiteral("%1 %2").arg(it.key()).arg(it.value()).toStdString());
        return out;
    }

    static std::unique_ptr<ScopedDevServer> accounts;
    static std::unique_ptr<luvo::devserver::InstalledServices> services;
};

std::unique_ptr<ScopedDevServer> AccountMembersTest::accounts;
std::unique_ptr<luvo::devserver::InstalledServices> AccountMembersTest::services;

// A group of eleven, more than the chat server asks the account server about at once: accounts
// registered since the group state took its profiles and members renamed since show their names
// of now, beside those only the group state knows.
TEST_F(AccountMembersTest, NewAndRenamedMembersShowTheirCurrentNames)
{
    // Starts with the names the default profiles give these four users. The loops below add three
    // new and four renamed accounts, eleven in all.
    QMap<int, QString> current{{kOwner, "Aria"}, {kMe, "Luvo Fan"}, {kAdmin, "夜猫子"}, {kPlain, "小鹿"}};
    const luvo::devserver::AccountService keys;
    for (const QString name : {"newfan_a", "newfan_b", "newfan_c"}) {
        const QJsonObject registered = call({{"FuncTag", luvo::devserver::kFuncRegister},
                                             {"up", keys.scramble(QStringLiteral("u=%1&p=secret12").arg(name))}});
        const int user = registered["loginResult"]["userId"].toInt();
        // A missing result reads as 0, so a refused registration stops the test here.
        ASSERT_GT(user, 0) << name.toStdString();
        // The new accounts are not added to the scripted profiles, so their names can only come
        // from the account server.
        current.insert(user, name);
    }
    QJsonObject scripted = state();
    QJsonObject profiles = scripted["profiles"].toObject();
    int n = 0;
    for (const int user : {200001, 200002, 200003, 100105}) {
        ++n;
        // The group state gets the old name and the account server the new one. For 200001 these
        // are 旧名1 and 新名1, so a row filled from the group state alone would show the wrong name.
        profiles.insert(QString::number(user), QJsonObject{{"nickname", QStringLiteral("旧名%1").arg(n)}});
        const QString renamed = QStringLiteral("新名%1").arg(n);
        const QJsonObject answer = call({{"FuncTag", luvo::devserver::kFuncUpdateMyInfo},
                                         {"userId", user},
                                         {"token", QStringLiteral("dev-token-%1").arg(user)},
                                         {"nickname", renamed}});
        // The default of -1 keeps an answer without a code from passing as success.
        ASSERT_EQ(answer["TagCode"].toInt(-1), 0) << user;
        current.insert(user, renamed);
    }
    QJsonArray everyone;
    for (const int user : current.keys())
        everyone << user;
    scripted.insert("profiles", profiles);
    QJsonObject groups = scripted["groups"].toObject();
    groups.insert(
        QString::number(kMemberGroup),
        QJsonObject{
            {"name", "夜聊"}, {"owner", kOwner}, {"admins", QJsonArray{kAdmin}}, {"members", everyone}, {"max", 20}});
    scripted.insert("groups", groups);
    // Sent to the server directly, because the fixture's setState takes no profiles and would put
    // the default ones back.
    server->setState(scripted);
    ASSERT_TRUE(login());

    // As a member opens it: the group's profile, then its member row.
    root = openScreen(new ViewController);
    // Finds the root opened above and pushes the profile on it.
    openProfile(kMemberGroup);
    tap("memberRow");
    settle(500);
    auto* members = qobject_cast<LuvoGroupMemberViewController*>(nav()->topViewController());
    ASSERT_NE(members, nullptr);
    pump();
    // Records arrive one after another, so the whole list is read again until it matches. The
    // check below repeats the comparison to print both lists if the wait runs out.
    waitFor([&] { return shownNames(members) == lines(current); });
    EXPECT_EQ(shownNames(members), lines(current));
    // The end of the list: the renamed and the new accounts.
    TableView* table = members->tableView();
    const int last = table->numberOfSections() - 1;
    table->scrollToRowAtIndexPath(IndexPath{last, table->numberOfRowsInSection(last) - 1}, false);
    settle(300);
    screenshot("groupchat", "members_current_names");
}
