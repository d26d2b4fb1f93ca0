// The join application and the creation form: their text limits, their refusals, and a creation
// with a portrait through the devserver's upload storage.
#include "tests/groupchat_pages/group_pages_fixture.h"

#include "Luvo/Common/LuvoActionSheet.h"
#include "Luvo/GroupChat/LuvoAddGroupViewController.h"
#include "Luvo/GroupChat/LuvoApplyGroupViewController.h"
#include "Luvo/GroupChat/LuvoGroupCreateViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "devserver/areas/account_handlers.h"
#include "devserver/areas/upload_handlers.h"
#include "tests/support/devserver_fixture.h"

#include "platform/uikit/image_picker.h"
#include "platform/uikit/navigation_controller.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
#include <QTemporaryDir>

namespace {

// The limits count UTF-16 units, so a plain cut could split this pair; the cases below use it to
// show that it is kept or dropped whole.
const QString kEmoji = QString::fromUtf8("😀"); // two UTF-16 units

// Keeps the answers in order, so a test can wait for the first one and, by comparing the whole
// list, also notice a second.
class Outcomes : public LuvoApplyGroupViewControllerDelegate {
public:
    void didApplyGroup(bool applied) override { heard << applied; }
    QList<bool> heard;
};

} // namespace

// Opens the join application and the creation form on a navigation stack, fills them and compares
// three things: the text left in the form, the toast, and what the server's state holds
// afterwards. Scripted keys such as create_error make the server refuse or stay silent, while
// other refusals come from the groups and quotas in the state. A toast stays visible for a while,
// so tests that expect several let one fade before they provoke the next.
class FormsTest : public GroupPagesTest {
protected:
    // The group and the delegate are set before the push, so the form has both when it appears.
    // The root below is what a closed form returns to.
    LuvoApplyGroupViewController* openApply(int group)
    {
        root = openScreen(new ViewController);
        auto* apply = new LuvoApplyGroupViewController;
        apply->setGroupID(group);
        apply->setDelegateApply(&outcomes);
        nav()->pushViewController(apply, false);
        settle(300);
        return apply;
    }
    LuvoGroupCreateViewController* openCreate()
    {
        root = openScreen(new ViewController);
        auto* create = new LuvoGroupCreateViewController;
        nav()->pushViewController(create, false);
        settle(300);
        return create;
    }
    // Calls the change handler after each text, so the button, counter and placeholder are up to
    // date whether or not a text set in code reports a change.
    static void fill(LuvoGroupCreateViewController* create, const QString& name, const QString& desc)
    {
        create->nameField()->setText(name);
        create->textEditChanged(create->nameField());
        create->descView()->setText(desc);
        create->textEditChanged(create->descView());
    }
    // Lays the keys over the present state. An empty script therefore sends the state back
    // unchanged, which one refusal case relies on.
    void scriptCreation(const QJsonObject& script)
    {
        QJsonObject all = state();
        for (auto it = script.begin(); it != script.end(); ++it)
            all.insert(it.key(), it.value());
        server->setState(all);
    }

    // Shared by the forms a test opens, so heard has to be cleared before the next one is sent.
    Outcomes outcomes;
};

TEST_F(FormsTest, TheReasonKeepsTwentyUnitsWholeCharactersAndWaitsForTheComposition)
{
    ASSERT_TRUE(login());
    LuvoApplyGroupViewController* apply = openApply(kOpenGroup);
    TextView* reason = apply->reasonView();
    struct Case {
        QString pasted;
        QString kept;
    };
    // 19 + 2 units would make 21, so the emoji goes and 19 stay; 18 + 2 make exactly 20, so it
    // stays and the "d" goes. Two blanks are a valid reason and keep the button enabled.
    const Case cases[] = {
        {QString(25, u'a'), QString(20, u'a')},
        {QString(19, u'b') + kEmoji, QString(19, u'b')}, // the emoji would end past 20: left out whole
        {QString(18, u'c') + kEmoji + "d", QString(18, u'c') + kEmoji},
        {QStringLiteral("  "), QStringLiteral("  ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        // Each case starts from an empty text, as the room left for the insertion depends on what
        // is already there.
        apply->onBtnClearClicked();
        reason->insertText(c.pasted);
        settle(100);
        EXPECT_EQ(reason->text(), c.kept);
        EXPECT_EQ(apply->counterLabel()->text(), QStringLiteral("%1/20").arg(c.kept.size()));
        EXPECT_TRUE(apply->applyButton()->isEnabled());
    }
    screenshot("groupchat", "join");

    // While an input method composes, the text may run past 20; it is cut once committed.
    apply->onBtnClearClicked();
    reason->insertText(QString(18, u'中'));
    // The 18 characters and the 8 letters being composed make 26. Cutting now would break the
    // composition, so even the counter shows 26/20.
    reason->setMarkedText(QStringLiteral("zhongwen"));
    settle(100);
    EXPECT_EQ(reason->text().size(), 26);
    EXPECT_EQ(apply->counterLabel()->text(), "26/20");
    // Committing the letters applies the limit: of the 26 units the first 20 remain.
    reason->unmarkText();
    settle(100);
    EXPECT_EQ(reason->text().size(), 20);
    EXPECT_EQ(apply->counterLabel()->text(), "20/20");
}

TEST_F(FormsTest, ARefusedApplicationClosesOnlyItsFormWithTheToastOfItsCode)
{
    struct Case {
        int group;
        int joined; // of 5
        const char* toast;
    };
    // kOpenGroup itself has room; with 5 of 5 groups joined it is the user's own quota that
    // refuses.
    const Case cases[] = {
        {kMemberGroup, 2, "You are already in the group"}, // -7
        {kFullGroup, 2, "Group is full"},                  // -9
        {kOpenGroup, 5, "Groups joined too much"},         // -8, checked by the module
        {999, 2, nullptr},                                 // 404: closed without a word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        setState({}, {{"joinedCount", c.joined}});
        // One login serves all rounds. The joined count can change under the running session
        // because the module checks it on its side.
        if (!manager->isLogin()) {
            ASSERT_TRUE(login());
        }
        outcomes.heard.clear();
        LuvoApplyGroupViewController* apply = openApply(c.group);
        apply->reasonView()->insertText(QStringLiteral("我想加入"));
        apply->onBtnApplyClicked();
        // The delegate is told about refusals as well, with false, so it marks the end in each
        // case.
        waitFor([&] { return !outcomes.heard.isEmpty(); });
        EXPECT_EQ(outcomes.heard, QList<bool>{false});
        settle(500);
        EXPECT_EQ(nav()->topViewController(), root);
        // Looks for all three toasts each time, so a wrong one shown beside the right one fails
        // too. For the 404 none may show, and the null toast is tested first so that qstrcmp never
        // receives it.
        for (const char* toast : {"You are already in the group", "Group is full", "Groups joined too much"})
            EXPECT_EQ(showsText(localizedString(QString::fromLatin1(toast))), c.toast && qstrcmp(toast, c.toast) == 0)
                << toast;
        // Lets the toast disappear, or the next round would find it and fail.
        settle(3000);
    }

    // An accepted application goes to review: the form closes with "Apply succeed".
    setState();
    outcomes.heard.clear();
    LuvoApplyGroupViewController* apply = openApply(kOpenGroup);
    apply->reasonView()->insertText(QStringLiteral(" 你好 "));
    apply->onBtnApplyClicked();
    waitFor([&] { return !outcomes.heard.isEmpty(); });
    EXPECT_EQ(outcomes.heard, QList<bool>{true});
    EXPECT_TRUE(showsText(localizedString("Apply succeed")));
    const QJsonArray pending = state()["groups"][QString::number(kOpenGroup)]["pending"].toArray();
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0]["desc"].toString(), " 你好 ") << "the reason is sent as typed";
}

TEST_F(FormsTest, TheCreateButtonFollowsTheTypedTextsAndTheTapTheTrimmedOnes)
{
    ASSERT_TRUE(login());
    LuvoGroupCreateViewController* create = openCreate();
    EXPECT_EQ(create->quotaLabel()->text(), "您可以创建3个群，当前已经创建1个。");
    EXPECT_FALSE(create->createButton()->isEnabled());
    screenshot("groupchat", "create");

    struct Case {
        QString name, desc;
        const char* toast;
        QString descAfter;
    };
    const QString ideographicSpace(QChar(0x3000));
    // The name needs three characters after trimming. "ab " has 3 typed but 2 left, and the wide
    // space, "ab" and the tab make 4 typed but also 2 left. The last introduction is nothing but
    // blanks and is emptied by the tap.
    const Case cases[] = {
        {QStringLiteral("ab "), QStringLiteral("hi"), "群名称不能少于3个字符！", QStringLiteral("hi")},
        {ideographicSpace + "ab\t", QStringLiteral("hi"), "群名称不能少于3个字符！", QStringLiteral("hi")},
        {QStringLiteral("abc"), QStringLiteral(" \t") + ideographicSpace, "群介绍不能为空！", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        fill(create, c.name, c.desc);
        EXPECT_TRUE(create->createButton()->isEnabled()) << "the typed texts count blanks";
        create->createGroup();
        EXPECT_TRUE(showsText(localizedString(QString::fromUtf8(c.toast))));
        EXPECT_EQ(create->loadingView(), nullptr) << "nothing is sent";
        EXPECT_EQ(create->descView()->text(), c.descAfter);
        // The name stays as typed, blanks included, even when its trimmed form was refused.
        EXPECT_EQ(create->nameField()->text(), c.name);
        // The first two cases share a toast; if the first were still showing, the second would
        // pass without its own.
        settle(3000);
    }
    EXPECT_FALSE(create->createButton()->isEnabled()) << "the emptied introduction disables the button";
    EXPECT_FALSE(isViewHidden(create->descPlaceholder()));

    // 50 pasted leave 40; an eleventh character of the name is dropped; nothing is cut while an
    // input method composes.
    create->descView()->setText(QString());
    create->descView()->insertText(QString(50, u'x'));
    settle(100);
    EXPECT_EQ(create->descView()->text(), QString(40, u'x'));
    EXPECT_EQ(create->counterLabel()->text(), "40/40");
    EXPECT_TRUE(isViewHidden(create->descPlaceholder()));
    create->nameField()->setText(QString(10, u'n'));
    // The name is already at its limit of 10, so the added character is dropped and the others
    // stay.
    create->nameField()->insertText(QStringLiteral("m"));
    settle(100);
    EXPECT_EQ(create->nameField()->text(), QString(10, u'n'));
    create->descView()->setText(QString(38, u'y'));
    // Brings the counter to 38 before the composition starts, which the check below depends on.
    create->textEditChanged(create->descView());
    create->descView()->setMarkedText(QStringLiteral("zhong"));
    settle(100);
    // 38 + 5 composed letters make 43. Unlike the counter of the join form, this one keeps its
    // last value, 38, until the text is committed.
    EXPECT_EQ(create->descView()->text().size(), 43);
    EXPECT_EQ(create->counterLabel()->text(), "38/40");
    create->descView()->unmarkText();
    settle(100);
    // Once committed, the 43 units are cut to 40 and the counter catches up.
    EXPECT_EQ(create->descView()->text().size(), 40);
    EXPECT_EQ(create->counterLabel()->text(), "40/40");
}

TEST_F(FormsTest, EachRefusedCreationShowsItsToastAndKeepsTheForm)
{
    ASSERT_TRUE(login());
    LuvoGroupCreateViewController* create = openCreate();
    struct Case {
        QJsonObject script;
        const char* toast;
    };
    // The case with an empty script gets its refusal from the module, which finds the name taken.
    // That name is filled in with blanks around it, so the match also shows that the trimmed name
    // is sent.
    const Case cases[] = {
        {{{"create_error", -1}}, "网络链接断开！"},   {{{"create_error", -2}}, "认证失败！"},
        {{{"create_error", -3}}, "等级小于三级！"},   {{{"create_error", -4}}, "未绑定手机！"},
        {{}, "群名称已被占用，换一个试试吧！"}, // -5: the name of group 303, checked by the module
        {{{"create_error", -6}}, "用户已创建过群！"}, {{{"create_error", 500}}, "创建失败！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        // Starts each round from a fresh state. scriptCreation() only adds keys, so the
        // create_error of the round before would otherwise stay and hide the module's own answer.
        setState();
        scriptCreation(c.script);
        fill(create, QStringLiteral("夜聊夜聊"), QStringLiteral("介绍"));
        if (c.script.isEmpty())
            fill(create, QStringLiteral("  满员群  "), QStringLiteral("介绍"));
        create->createGroup();
        EXPECT_NE(create->loadingView(), nullptr);
        waitFor([&] { return create->loadingView() == nullptr; });
        EXPECT_TRUE(showsText(localizedString(QString::fromUtf8(c.toast))));
        // A refusal leaves the form on top, unlike a refused application, which closes its form.
        EXPECT_EQ(nav()->topViewController(), create);
        EXPECT_FALSE(create->nameField()->text().isEmpty()) << "the texts stay for another try";
        settle(3000);
    }
    // The module's own quota check answers -6 too.
    setState({}, {{"createdCount", 3}});
    // The form still holds the texts of the last round, so it can be sent again without filling.
    create->createGroup();
    waitFor([&] { return create->loadingView() == nullptr; });
    EXPECT_TRUE(showsText(localizedString("用户已创建过群！")));
    settle(3000);

    // No answer: the service's 504 ends the loading view after 30 s.
    setState();
    scriptCreation({{"create_silent", true}});
    fill(create, QStringLiteral("新的群"), QStringLiteral("介绍"));
    create->createGroup();
    pump();
    // After 29 s the form must still be waiting; 1.5 s more make 30.5 s, past the limit.
    advance(LuvoXMPPManager::kRequestTimeoutMs - 1000);
    pump();
    EXPECT_NE(create->loadingView(), nullptr);
    advance(1500);
    pump();
    EXPECT_EQ(create->loadingView(), nullptr);
    // A timeout shows the same toast as the scripted 500.
    EXPECT_TRUE(showsText(localizedString("创建失败！")));
}

TEST_F(FormsTest, ACreatedGroupWithItsPortraitReplacesTheFormWithItsProfile)
{
    // The portrait goes through the devserver's upload storage, which refuses a form whose policy
    // has expired by its own clock: the phone's clock agrees with it.
    Clock::useVirtualTime(QDateTime::currentSecsSinceEpoch() * 1000);
    ScopedDevServer dev;
    luvo::devserver::AccountService accounts;
    luvo::devserver::DevAccount me;
    me.userId = kMe;
    me.username = QStringLiteral("u42");
    me.token = QStringLiteral("token-42");
    accounts.addAccount(me);
    // The app's credentials have to match the account added above, which the upload service is
    // given to work with.
    setCurrentUserProvider([] { return CurrentUserCredentials{kMe, QStringLiteral("token-42")}; });
    luvo::devserver::UploadService uploads(accounts);
    QString error;
    ASSERT_TRUE(uploads.load(&error)) << error.toStdString();
    uploads.install(dev.server());
    QTemporaryDir library;
    // Twice as wide as high, so the square portrait expected below cannot come from scaling in
    // proportion alone.
    QImage picked(800, 400, QImage::Format_RGB32);
    picked.fill(QColor(90, 160, 220));
    ASSERT_TRUE(picked.save(library.filePath("wide.png")));
    // The picker is pointed at the temporary folder before it opens, which keeps the test away
    // from the real pictures of the machine.
    ImagePickerController::setLibraryFolder(library.path());

    ASSERT_TRUE(login());
    root = openScreen(new ViewController);
    // Placed under the form so the end can show that creation removes the form alone: root, add,
    // form becomes root, add, profile.
    auto* add = new LuvoAddGroupViewController;
    nav()->pushViewController(add, false);
    settle(300);
    auto* create = new LuvoGroupCreateViewController;
    nav()->pushViewController(create, false);
    settle(300);

    // The sheet offers "Delete" only once a picture was chosen.
    create->onBgButton();
    settle(500);
    auto* sheet = window->findChild<LuvoActionSheet*>("headSheet");
    ASSERT_NE(sheet, nullptr);
    // An empty title means that the sheet has no "Delete" row yet.
    EXPECT_TRUE(sheet->destructiveButtonTitle().isEmpty());
    sheet->tableViewDidSelectRowAtIndexPath(sheet->tableView(), IndexPath{0, 0}); // ChoosePhoto
    settle(500);
    // The navigation controller presents for the screens it holds.
    auto* picker = qobject_cast<ImagePickerController*>(nav()->presentedViewController());
    ASSERT_NE(picker, nullptr);
    picker->pickFile(library.filePath("wide.png"));
    settle(500);
    // Fatal, since the size is read through this value next.
    ASSERT_TRUE(create->chosenHeadImage());
    EXPECT_EQ(create->chosenHeadImage()->size(), QSizeF(256, 256)) << "filled into 256 x 256";

    // The blanks around the name and after the introduction must be gone from the stored group.
    fill(create, QStringLiteral(" 新群名 "), QStringLiteral("一起聊天 "));
    create->createGroup();
    // Covers the upload and the creation together, as the form stays on top until both are done.
    waitFor([&] { return nav()->topViewController() != create; });
    settle(500);
    auto* profile = qobject_cast<LuvoGroupDetailViewController*>(nav()->topViewController());
    ASSERT_NE(profile, nullptr);
    ASSERT_EQ(nav()->viewControllers().size(), 3u) << "the form left the stack";
    EXPECT_EQ(nav()->viewControllers().at(1), add);

    // The group is looked up by the number the profile shows, which ties the opened profile to the
    // group that was stored.
    const QJsonObject created = state()["groups"][QString::number(profile->groupID())].toObject();
    EXPECT_EQ(created["name"].toString(), "新群名");
    EXPECT_EQ(created["desc"].toString(), "一起聊天");
    // Exactly one upload: the portrait is not sent twice.
    ASSERT_EQ(uploads.storage().uploads().size(), 1);
    const QString saveKey = uploads.storage().uploads().first().saveKey;
    // The key follows the storage address directly, with no separator put in between, which is why
    // the trailing slash is stripped. The suffix belongs to the address; the stored file is found
    // by the key without it.
    EXPECT_EQ(created["portrait"].toString(),
              dev.server().httpUrl(QStringLiteral("/storage/")).toString(QUrl::StripTrailingSlash) + saveKey + "!128");
    // Kept in a named variable because QBuffer works on this array without copying it, so it has
    // to outlive the reader.
    QByteArray stored = uploads.storage().file(saveKey);
    QBuffer buffer(&stored);
    EXPECT_EQ(QImageReader(&buffer).size(), QSize(256, 256));
    // The provider is set for the whole process, so it is cleared before other tests run.
    setCurrentUserProvider({});
}
