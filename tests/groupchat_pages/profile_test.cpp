// The group profile: the layout of each role, edits, events, and the way into the chat.
#include "tests/groupchat_pages/group_pages_fixture.h"

#include "Luvo/Common/LuvoActionSheet.h"
#include "Luvo/GroupChat/LuvoGroupChatViewController.h"
#include "Luvo/GroupChat/LuvoGroupMemberViewController.h"
#include "Luvo/GroupChat/LuvoMemberListCell.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "devserver/areas/account_handlers.h"
#include "devserver/areas/upload_handlers.h"
#include "tests/support/devserver_fixture.h"

#include "platform/uikit/image_picker.h"
#include "platform/uikit/navigation_controller.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
#include <QJsonDocument>
#include <QTemporaryDir>

// These tests drive the group profile screen through the window and compare what it shows with
// what the test server holds. A test seeds the server where it needs to, logs in, opens a profile
// by group id, acts through taps or direct delegate calls, then reads the views back by object
// name and the server through state(). Seeding comes before login, and a loop clears root before
// it opens the next profile. Answers arrive asynchronously, so waitFor polls for a state while
// settle and pump let dialogs and transitions finish. The class's helpers look up the row labels,
// the text dialog and the action sheet.
class ProfileTest : public GroupPagesTest {
protected:
    // Relies on a naming rule: a row's value label is named after the row plus "Value", so
    // "memberRow" leads to "memberRowValue". A wrong name gives null, which the callers
    // dereference unchecked.
    Label* value(LuvoGroupDetailViewController* profile, const char* row) const
    {
        return profile->view()->findChild<Label*>(QString::fromLatin1(row) + "Value");
    }
    // A row that does not exist and a row that is hidden both count as not shown, so a false
    // result does not tell the two apart.
    bool rowShown(LuvoGroupDetailViewController* profile, const char* row) const
    {
        auto* button = profile->view()->findChild<Button*>(QString::fromLatin1(row));
        return button && !isViewHidden(button);
    }
    // Answers the open text dialog whichever editor it uses. A refused text leaves
    // profile->notice() set, and the caller checks that to tell refusal from acceptance. The
    // assertion ends only this helper, not the calling test.
    void confirmText(LuvoGroupDetailViewController* profile, const QString& text)
    {
        LuvoNoticeView* notice = profile->notice();
        ASSERT_NE(notice, nullptr);
        if (notice->noticeMode() == LuvoNoticeView::kNoticeModeTextView)
            notice->textView()->setText(text);
        else
            notice->textField()->setText(text);
        // The entered string is set on the notice as well as in the editor, then the confirm
        // handler is called directly instead of through a touch.
        notice->setStrEntered(text);
        notice->onConfirmButtonClicked(notice->confirmButton());
        settle(300);
    }
    LuvoActionSheet* sheet() const { return window->findChild<LuvoActionSheet*>(); }
    // Picks a sheet row through the table's selection callback, counting from 0 in section 0. The
    // sheet must already be open, so callers settle after the tap that raises it.
    void tapSheet(int index)
    {
        LuvoActionSheet* s = sheet();
        ASSERT_NE(s, nullptr);
        s->tableViewDidSelectRowAtIndexPath(s->tableView(), IndexPath{0, index});
        settle(500);
    }
};

TEST_F(ProfileTest, EachRoleSeesItsRowsButtonsAndBottomMode)
{
    ASSERT_TRUE(login());
    // mode is the expected bottomMode(): 0 offers entry to the chat, 1 offers to apply, 3 means
    // that joining is impossible. red tells whether the member count is drawn in red.
    struct Case {
        int group;
        LuvoGroupDetailViewController::Role role;
        int mode;
        const char* count;
        bool red;
        const char* shot;
    };
    // Red follows a count that has reached its maximum, whatever the role: 4/4 and 2/2 are red,
    // 2/50 is not. The bottom mode depends on the role too: the full 4/4 group still gives its
    // member mode 0, while the full 2/2 group gives an outsider mode 3.
    const Case cases[] = {
        {kOwnGroup, LuvoGroupDetailViewController::Owner, 0, "2/50", false, "profile_owner"},
        {kMemberGroup, LuvoGroupDetailViewController::Member, 0, "4/4", true, "profile_member"},
        {kOpenGroup, LuvoGroupDetailViewController::NonMember, 1, "2/50", false, "profile_non_member"},
        {kFullGroup, LuvoGroupDetailViewController::NonMember, 3, "2/2", true, "profile_full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        root = nullptr;
        LuvoGroupDetailViewController* profile = openProfile(c.group);
        EXPECT_EQ(profile->role(), c.role);
        EXPECT_EQ(profile->bottomMode(), c.mode);
        EXPECT_EQ(value(profile, "memberRow")->text(), QString::fromLatin1(c.count));
        EXPECT_EQ(value(profile, "memberRow")->textColor() == QColor(Qt::red), c.red);
        const bool member = c.role != LuvoGroupDetailViewController::NonMember;
        EXPECT_EQ(rowShown(profile, "nicknameRow"), member);
        EXPECT_EQ(rowShown(profile, "pushRow"), member);
        // The name row is present for each role in the table; what differs is whether it takes
        // touches, which it does for the owner alone.
        EXPECT_EQ(isUserInteractionEnabled(profile->view()->findChild<Button*>("nameRow")),
                  c.role == LuvoGroupDetailViewController::Owner);
        EXPECT_EQ(isUserInteractionEnabled(profile->view()->findChild<Button*>("memberRow")), member);
        // The button's title is compared for modes 0 and 1. Mode 3 is covered after the loop, by
        // pressing the button and reading the notice.
        if (c.mode < 2) {
            EXPECT_EQ(profile->bottomButton()->currentTitle(),
                      localizedString(c.mode == 0 ? "Enter Group Chat" : "Apply to Join Group"));
        }
        screenshot("groupchat", c.shot);
    }
    // A full group also names its member limit to the would-be member.
    LuvoGroupDetailViewController* full = qobject_cast<LuvoGroupDetailViewController*>(nav()->topViewController());
    // The loop's last case leaves the full group's profile on top of the stack, so kFullGroup has
    // to stay last in the table for this part to test the right screen.
    ASSERT_NE(full, nullptr);
    full->bottomButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle();
    ASSERT_NE(full->notice(), nullptr);
    EXPECT_TRUE(showsText(localizedString("Can not join group_GroupMemberMax")));
}

TEST_F(ProfileTest, AGroupEveryoneBelongsToCountsAndListsItsOwnerAndThoseWhoEnteredIt)
{
    // As the seed's groups: no member list, the owner and the users who have entered it.
    constexpr int kEveryonesGroup = 305;
    // The owner is not repeated in "entered", so the expected count is one owner plus one entered
    // user, 2 of 200. The "*" also makes the logged-in user a Member, as the role check below
    // shows.
    setState({{QString::number(kEveryonesGroup), QJsonObject{{"name", "小鹿粉丝群"},
                                                             {"owner", kOwner},
                                                             {"members", "*"},
                                                             {"entered", QJsonArray{QString::number(kMe)}},
                                                             {"max", 200}}}});
    ASSERT_TRUE(login());
    LuvoGroupDetailViewController* profile = openProfile(kEveryonesGroup);
    EXPECT_EQ(profile->role(), LuvoGroupDetailViewController::Member);
    EXPECT_EQ(value(profile, "memberRow")->text(), "2/200");
    screenshot("groupchat", "profile_everyones_group");

    tap("memberRow");
    settle(500);
    auto* members = qobject_cast<LuvoGroupMemberViewController*>(nav()->topViewController());
    ASSERT_NE(members, nullptr);
    // The list is filled from an answer of the server; the loading view's end marks its arrival,
    // and counting rows earlier could meet an empty table.
    waitFor([&] { return members->loadingView() == nullptr; });
    pump();
    TableView* table = members->tableView();
    ASSERT_EQ(table->numberOfSections(), 3);
    // Section 1 holds the owner and section 2 the other member, one row each, which matches the
    // two people counted on the profile.
    EXPECT_EQ(table->numberOfRowsInSection(1), 1);
    EXPECT_EQ(table->numberOfRowsInSection(2), 1);
    auto* owner = static_cast<LuvoMemberListCell*>(table->cellForRowAtIndexPath(IndexPath{1, 0}));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->nameLabel()->text(), "Aria");
    screenshot("groupchat", "members_everyones_group");
}

TEST_F(ProfileTest, TheJoinLimitIsNamedFirstEvenForAFullGroup)
{
    // The limit is reached through the user's own joined count, not through the groups. That turns
    // the open group, which otherwise gives mode 1, into mode 3 as well.
    setState({}, QJsonObject{{"joinedCount", 5}});
    ASSERT_TRUE(login());
    for (int group : {kOpenGroup, kFullGroup}) {
        root = nullptr;
        LuvoGroupDetailViewController* profile = openProfile(group);
        EXPECT_EQ(profile->bottomMode(), 3);
        profile->bottomButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        settle();
        EXPECT_TRUE(showsText(localizedString("Can not join group_GroupJoinMax")));
        // For kFullGroup both reasons hold at once, so this check proves the order of precedence;
        // for kOpenGroup it shows that the full-group text is not used by mistake.
        EXPECT_FALSE(showsText(localizedString("Can not join group_GroupMemberMax")));
        // The notice is answered through its delegate call at the end of the round, before the
        // loop opens the next profile.
        profile->noticeViewClickedConfirmBtn(profile->notice(), nullptr);
    }
}

TEST_F(ProfileTest, EditsKeepBlankNamesSendDescriptionsUntrimmedAndResendThePushType)
{
    ASSERT_TRUE(login());
    LuvoGroupDetailViewController* profile = openProfile(kOwnGroup);

    tap("nameRow");
    settle();
    // Three spaces count as blank, so the dialog stays and the next confirmText call reuses it
    // without another tap on the row.
    confirmText(profile, QStringLiteral("   "));
    EXPECT_NE(profile->notice(), nullptr) << "a blank name keeps the dialog";
    confirmText(profile, QStringLiteral("  新名字 "));
    EXPECT_EQ(profile->notice(), nullptr);
    // The name is stored trimmed: "  新名字 " becomes "新名字". The server's copy and the row's label
    // are awaited separately, as they need not change at the same moment.
    waitFor([&] { return state()["groups"][QString::number(kOwnGroup)]["name"].toString() == "新名字"; });
    waitFor([&] { return value(profile, "nameRow")->text() == "新名字"; });

    tap("descriptionRow");
    settle();
    // A line break among the spaces is still blank, which matters because a description may span
    // lines.
    confirmText(profile, QStringLiteral(" \n "));
    EXPECT_NE(profile->notice(), nullptr) << "a blank description keeps the dialog";
    confirmText(profile, QStringLiteral("  两边有空格  "));
    // Unlike the name, the description keeps its two leading and two trailing spaces; trimming
    // decides only whether it is blank, not what is sent.
    waitFor([&] { return state()["groups"][QString::number(kOwnGroup)]["desc"].toString() == "  两边有空格  "; });
    // The server has it; the screen's loading view, which takes the taps, ends with the answer.
    waitFor([&] { return profile->loadingView() == nullptr; });

    // The type in force is sent again.
    tap("pushRow");
    settle();
    tapSheet(0);
    // The default of -1 keeps a missing entry apart from type 0, so the wait ends only when a 0
    // has really been stored for the user.
    waitFor([&] { return state()["groups"][QString::number(kOwnGroup)]["pushtypes"]["42"].toInt(-1) == 0; });
    screenshot("groupchat", "profile_owner_edited");
}

TEST_F(ProfileTest, TheOwnersNewPortraitIsUploadedFilledToTwoFiftySixAndSentWithItsSizeSuffix)
{
    // Through the devserver's upload storage, whose clock the phone's agrees with.
    Clock::useVirtualTime(QDateTime::currentSecsSinceEpoch() * 1000);
    ScopedDevServer dev;
    luvo::devserver::AccountService accounts;
    luvo::devserver::DevAccount me;
    me.userId = kMe;
    me.username = QStringLiteral("u42");
    me.token = QStringLiteral("token-42");
    accounts.addAccount(me);
    // The token given to the screen's requests must equal the one registered in the account above,
    // since the upload service is built on those accounts.
    setCurrentUserProvider([] { return CurrentUserCredentials{kMe, QStringLiteral("token-42")}; });
    luvo::devserver::UploadService uploads(accounts);
    QString error;
    ASSERT_TRUE(uploads.load(&error)) << error.toStdString();
    uploads.install(dev.server());
    QTemporaryDir library;
    // A tall picture shows whether filling is used: scaled to a width of 256, 300 x 600 becomes
    // 256 x 512, and half of that height has to go to leave 256 x 256. Fitting it instead would
    // give 128 x 256.
    QImage picked(300, 600, QImage::Format_RGB32);
    picked.fill(QColor(220, 120, 90));
    ASSERT_TRUE(picked.save(library.filePath("tall.png")));
    ImagePickerController::setLibraryFolder(library.path());

    ASSERT_TRUE(login());
    openProfile(kOwnGroup);
    tap("portraitRow");
    settle();
    tapSheet(0); // ChoosePhoto
    auto* picker = qobject_cast<ImagePickerController*>(nav()->presentedViewController());
    ASSERT_NE(picker, nullptr);
    picker->pickFile(library.filePath("tall.png"));
    // The portrait reaches the group's state after the upload, so a non-empty value means that
    // both steps are done and the storage can be inspected.
    waitFor([&] { return !state()["groups"][QString::number(kOwnGroup)]["portrait"].toString().isEmpty(); });
    ASSERT_EQ(uploads.storage().uploads().size(), 1);
    const QString saveKey = uploads.storage().uploads().first().saveKey;
    // The base address loses its trailing slash before the join, so a separator has to come from
    // saveKey itself. The "!128" belongs to the address sent to the group; the storage below is
    // asked for the plain key.
    EXPECT_EQ(state()["groups"][QString::number(kOwnGroup)]["portrait"].toString(),
              dev.server().httpUrl(QStringLiteral("/storage/")).toString(QUrl::StripTrailingSlash) + saveKey + "!128")
        << "domain and path joined with nothing between";
    QByteArray stored = uploads.storage().file(saveKey);
    // QBuffer works on the byte array it is given without copying it, so stored has to outlive the
    // reader.
    QBuffer buffer(&stored);
    EXPECT_EQ(QImageReader(&buffer).size(), QSize(256, 256)) << "filled, the excess cut off";
    settle(500);
    EXPECT_EQ(nav()->presentedViewController(), nullptr) << "the picker went with the pick";
    // The library folder and the credentials provider are set outside the fixture's objects, so
    // they are put back before the temporary folder goes.
    ImagePickerController::setLibraryFolder(QString());
    setCurrentUserProvider({});
}

TEST_F(ProfileTest, OtherGroupsEventsAreIgnoredAndSilenceEndsWithTheRetryView)
{
    ASSERT_TRUE(login());
    LuvoGroupDetailViewController* profile = openProfile(kMemberGroup);
    const QString name = value(profile, "nameRow")->text();

    // Another group's detail and another group's removal leave the profile as it was.
    manager->information().fetchGroupDetailInfo(kOwnGroup);
    // The sender field carries the group's id as text. Here it names kOwnGroup while the profile
    // shows kMemberGroup, so the profile has to compare ids before it reacts.
    auto kicked = std::make_shared<LuvoXMPPBeKickedGroupMsg>();
    kicked->from = QString::number(kOwnGroup);
    profile->xmppManagerDidReceiveKickedGroupMsg(kicked);
    pump();
    EXPECT_EQ(value(profile, "nameRow")->text(), name);
    EXPECT_EQ(profile->group()->groupID, kMemberGroup);
    EXPECT_EQ(profile->notice(), nullptr);
    // The same comparison is needed for failures: without it, another group's 504 would put a
    // retry button over a profile that loaded well.
    auto failure = std::make_shared<LuvoXMPPErrorMsg>();
    failure->groupID = kOwnGroup;
    failure->errorCode = 504;
    profile->xmppManagerDidNotReceiveFetchGroupDetailInfoMsg(failure);
    EXPECT_FALSE(viewWithTag(profile->view(), LuvoBaseViewController::kTagRetryButton));

    // A silent group: the loading view stays until the service gives up at 30 s.
    auto* silent = new LuvoGroupDetailViewController(kSilentGroup);
    nav()->pushViewController(silent, false);
    pump();
    // The clock stops one second short of the time limit and then moves 1.5 s, half a second past
    // it, so the two sets of checks lie on either side of the timeout.
    advance(LuvoXMPPManager::kRequestTimeoutMs - 1000);
    pump();
    EXPECT_FALSE(viewWithTag(silent->view(), LuvoBaseViewController::kTagRetryButton));
    // Mode -1 is the state before the group's detail has come, when the bottom button has nothing
    // to offer yet.
    EXPECT_EQ(silent->bottomMode(), -1);
    advance(1500);
    pump();
    EXPECT_EQ(silent->loadingView(), nullptr);
    EXPECT_TRUE(viewWithTag(silent->view(), LuvoBaseViewController::kTagRetryButton));
}

TEST_F(ProfileTest, EnteringTheChatReturnsToTheSameGroupReplacesAnotherAndPushesOtherwise)
{
    ASSERT_TRUE(login());
    // None below: a new chat is pushed.
    LuvoGroupDetailViewController* profile = openProfile(kMemberGroup);
    profile->bottomButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle(500);
    auto* chat = qobject_cast<LuvoGroupChatViewController*>(nav()->topViewController());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->getGroupObject()->groupID, kMemberGroup);

    // The same group below: back to it.
    nav()->pushViewController(profile = new LuvoGroupDetailViewController(kMemberGroup), false);
    // Mode 0 appears once the detail has arrived and shows membership; entering the chat is tried
    // only after that.
    waitFor([&] { return profile->bottomMode() == 0; });
    profile->onEnterGroupChat();
    settle(500);
    // Comparing pointers proves that the existing chat object came back, not a second chat of the
    // same group.
    EXPECT_EQ(nav()->topViewController(), chat);

    // Another group's chat below: replaced by this group's.
    nav()->pushViewController(profile = new LuvoGroupDetailViewController(kOwnGroup), false);
    waitFor([&] { return profile->bottomMode() == 0; });
    profile->onEnterGroupChat();
    settle(500);
    auto* replaced = qobject_cast<LuvoGroupChatViewController*>(nav()->topViewController());
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->getGroupObject()->groupID, kOwnGroup);
    // Before entering, the stack is root, first profile, old chat, second profile. Afterwards it
    // is root, first profile, new chat: the old chat and the profile above it are both gone.
    ASSERT_EQ(nav()->viewControllers().size(), 3u);
    EXPECT_TRUE(qobject_cast<LuvoGroupDetailViewController*>(nav()->viewControllers().at(1)));
}

TEST_F(ProfileTest, QuittingRemovesOnlyTheProfileFromTheStack)
{
    ASSERT_TRUE(login());
    LuvoGroupDetailViewController* profile = openProfile(kMemberGroup);
    auto* above = new ViewController;
    tap("memberRow");
    settle(500);
    ASSERT_TRUE(qobject_cast<LuvoGroupMemberViewController*>(nav()->topViewController()));
    nav()->pushViewController(above, false);
    // The quit sheet is built by hand because the profile is no longer on top. Its tag tells the
    // profile's handler which sheet answered, and index 0 is the "Quit" button.
    auto* quit = new LuvoActionSheet({}, profile, "Cancel", "Quit", {}, {});
    setViewTag(quit, LuvoGroupDetailViewController::kSheetMember);
    profile->actionSheetClickedButtonAtIndex(quit, 0);
    ASSERT_NE(profile->notice(), nullptr);
    profile->noticeViewClickedConfirmBtn(profile->notice(), nullptr);
    // Four controllers were stacked: root, profile, member list and above. Three must remain, with
    // the bottom and the top unchanged, so the profile was taken out from the middle.
    waitFor([&] { return nav()->viewControllers().size() == 3; });
    EXPECT_EQ(nav()->viewControllers().front(), root);
    EXPECT_EQ(nav()->topViewController(), above);
    EXPECT_FALSE(state()["groups"][QString::number(kMemberGroup)]["members"].toArray().contains(kMe));
}
