// The profile card on screen against the devserver: follow and the follow notification, the header,
// the property grid with its marks, photos, the report pop-up and a token the server refuses.
#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoProfileNotifications.h"
#include "Luvo/NameCard/LuvoNameCardBaseInfoView.h"
#include "Luvo/NameCard/LuvoNameCardBottomBar.h"
#include "Luvo/NameCard/LuvoNameCardNewsSection.h"
#include "platform/notification_center.h"
#include "platform/reachability.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_picker.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/photo_browser.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/touch.h"
#include "tests/namecard/namecard_fixture.h"
#include "tests/support/idle_wait.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QJsonArray>
#include <QTemporaryDir>

using luvo::devserver::Reply;

namespace {

// Reads the open card the way the tests need it: tiles by object name, tags and marks, badges by
// tag, grid lines by their labels. A tile that takes taps carries the number of its car or lucky
// number as its tag, and one that takes none has tag 0. Most tests queue a reply, open a card,
// call a handler or tap, wait until requests are idle, and then compare widgets, data source and
// recorded requests.
class CardScreenTest : public NameCardTest {
protected:
    // The grid's buttons and pictures, in the order they were laid out.
    QList<QWidget*> tiles(LuvoNameCardViewController* card)
    {
        // The name prefix leaves out the labels and other views that share the content view. The
        // grid test works with positions in this list, so the order of the subviews must be kept.
        QList<QWidget*> list;
        for (QWidget* view : subviews(card->provertyContentView())) {
            if (view->objectName().startsWith("propertyTile"))
                list << view;
        }
        return list;
    }
    QWidget* tileWithTag(LuvoNameCardViewController* card, int tag)
    {
        // Null means that no button has this tag, which the tests read as "this tile cannot be
        // tapped". Pictures are skipped even if their tag matches.
        for (QWidget* tile : tiles(card)) {
            if (qobject_cast<Button*>(tile) && viewTag(tile) == tag)
                return tile;
        }
        return nullptr;
    }
    bool hasMark(QWidget* tile, const QString& mark)
    {
        // A missing tile counts as unmarked. An EXPECT_FALSE on a mark therefore says something
        // only when the tile's presence is checked as well. Direct children only, so a mark deeper
        // down is not taken for the tile's own.
        return tile && tile->findChild<QWidget*>(mark, Qt::FindDirectChildrenOnly) != nullptr;
    }
    int badges(LuvoNameCardViewController* card)
    {
        // Counts instead of looking for the first match, so a second badge left behind by a new
        // layout is noticed.
        int count = 0;
        for (QWidget* view : subviews(card->baseInfo()))
            count += viewTag(view) == LuvoNameCardBaseInfoView::kTagIdBadge;
        return count;
    }
    QStringList lineTexts(LuvoNameCardViewController* card)
    {
        // Repeated texts are kept, since one test counts how often a line appears.
        QStringList texts;
        for (Label* label : card->provertyContentView()->findChildren<Label*>(QString(), Qt::FindDirectChildrenOnly))
            texts << label->text();
        return texts;
    }
};

// Each row opens a new card, presses follow once and compares counts as differences from what that
// card showed before. One successful follow moves three things together: the user's fans, the
// logged-in user's follows and one notification. In the rows where nothing is sent or the request
// fails, none of them moves.
TEST_F(CardScreenTest, FollowByCase)
{
    struct Row {
        const char* name;
        int loggedInAs; // 0: a guest
        int card;       // whose card
        bool offline;
        std::optional<Reply> reply; // nullopt: the devserver's own answer
        int sent;                   // follow requests sent
        bool followShown, unfollowShown;
        int fansDelta, myFollowsDelta, notifications;
        const char* toast;
        const char* call;
    };
    const Row rows[] = {
        {"guest", 0, kEverything, false, std::nullopt, 0, true, false, 0, 0, 0, "", "showLoginView"},
        {"own id", kLuvofan, kLuvofan, false, std::nullopt, 0, true, false, 0, 0, 0, "You can not concern yourself",
         ""},
        {"offline", kLuvofan, kEverything, true, std::nullopt, 0, true, false, 0, 0, 0, "", ""},
        {"success", kLuvofan, kEverything, false, std::nullopt, 1, false, true, 1, 1, 1, "", ""},
        {"refused", kLuvofan, kEverything, false, Reply::error(200, 1, "no"), 1, true, false, 0, 0, 0, "", ""},
        {"no reply", kLuvofan, kEverything, false, Reply::dropped(), 1, true, false, 0, 0, 0, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logInAs(row.loggedInAs);
        // Records and calls of earlier rows go first, so the sizes checked below belong to this
        // row.
        devServer().clearRecords();
        app.calls.clear();
        LuvoNameCardViewController* card = openCard(row.card);
        // Read after opening, because the record is loaded by then, and before the press, which
        // may change it in place.
        const int fans = card->dataSource()->userInfo()->fansCount;
        const int myFollows = me->followCount;
        int notifications = 0;
        QObject counter;
        NotificationCenter::defaultCenter().addObserver(&counter, kFollowStatusChangedNotification,
                                                        [&](const Notification&) { ++notifications; });
        // Reply and network state are set after the card has opened: only the follow request
        // should meet them, while opening needs a working server.
        if (row.reply)
            devServer().queueFuncReply("10003001", *row.reply);
        if (row.offline)
            Reachability::setStatus(NetworkStatus::NotReachable);
        card->onBtnFollow();
        ASSERT_TRUE(runUntilIdle());
        settle(300);
        // Restored before the next row, whose card has to load over the network again.
        Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
        EXPECT_EQ(requests("10003001").size(), row.sent);
        EXPECT_EQ(shown(card->bottomBar()->btnFollow()), row.followShown);
        EXPECT_EQ(shown(card->bottomBar()->btnUnfollow()), row.unfollowShown);
        EXPECT_EQ(card->dataSource()->userInfo()->fansCount - fans, row.fansDelta);
        // The button's title is compared as well as the record, since a changed count that never
        // reached the header would pass the check above.
        EXPECT_EQ(card->btnFansCount()->currentTitle(),
                  QStringLiteral("%1 %2").arg(localizedString("粉丝")).arg(fans + row.fansDelta));
        EXPECT_EQ(me->followCount - myFollows, row.myFollowsDelta);
        EXPECT_EQ(notifications, row.notifications);
        // Holds for each row, so the loading view must go after a refusal or a dropped reply as it
        // does after success.
        EXPECT_EQ(card->loadingView(), nullptr);
        if (*row.toast) {
            EXPECT_TRUE(showsText(localizedString(row.toast)));
        }
        if (*row.call) {
            EXPECT_TRUE(app.calls.contains(row.call)) << app.calls.join(", ").toStdString();
        }
        settle(3000); // the toast goes
    }
    // The devserver keeps the follow: a card opened later asks and shows the unfollow button.
    EXPECT_TRUE(follows->follows(kLuvofan, kEverything));
    // The last row left luvofan logged in, and this card depends on that: the follow is stored for
    // that pair of users.
    LuvoNameCardViewController* again = openCard(kEverything);
    EXPECT_TRUE(shown(again->bottomBar()->btnUnfollow()));
    EXPECT_FALSE(shown(again->bottomBar()->btnFollow()));
}

// The fan count is followed from one starting value: the notification makes it fans + 1, a
// notification about someone else and a failed unfollow leave it there, and the successful
// unfollow brings it back to fans.
TEST_F(CardScreenTest, UnfollowAndANotificationFromElsewhereMoveAnOpenCard)
{
    LuvoNameCardViewController* card = openCard(kEverything);
    const int fans = card->dataSource()->userInfo()->fansCount;

    // Another screen (the room's follow button) follows and unfollows the same user.
    NotificationCenter::defaultCenter().post(kFollowStatusChangedNotification,
                                             {{"userId", kEverything}, {"followed", true}});
    EXPECT_TRUE(shown(card->bottomBar()->btnUnfollow()));
    EXPECT_FALSE(shown(card->bottomBar()->btnFollow()));
    EXPECT_EQ(card->dataSource()->userInfo()->fansCount, fans + 1);
    NotificationCenter::defaultCenter().post(kFollowStatusChangedNotification,
                                             {{"userId", 100102}, {"followed", false}});
    EXPECT_TRUE(shown(card->bottomBar()->btnUnfollow())) << "another user's notification leaves the card alone";
    EXPECT_EQ(card->dataSource()->userInfo()->fansCount, fans + 1);

    // An unfollow that fails shows the unfollow button again; one that succeeds the follow button.
    devServer().queueFuncReply("10003002", Reply::error(200, 1, "no"));
    card->onBtnUnfollow();
    ASSERT_TRUE(runUntilIdle());
    EXPECT_TRUE(shown(card->bottomBar()->btnUnfollow()));
    EXPECT_FALSE(shown(card->bottomBar()->btnFollow()));
    card->onBtnUnfollow();
    ASSERT_TRUE(runUntilIdle());
    EXPECT_TRUE(shown(card->bottomBar()->btnFollow()));
    EXPECT_FALSE(shown(card->bottomBar()->btnUnfollow()));
    EXPECT_EQ(card->dataSource()->userInfo()->fansCount, fans);
    // The number travels as a text under canceledId, so it is compared as a text.
    EXPECT_EQ(requests("10003002").last().parameter.value("canceledId").toString(), QString::number(kEverything));
}

QJsonObject record(const QJsonObject& fields)
{
    // A complete enough record for the header, which `fields` then overrides key by key. Its
    // defaults give the host level (150 - 100) / (200 - 100) = 0.5 with 50 still needed, the
    // values most header cases expect.
    QJsonObject base{{"userId", NameCardTest::kEverything},
                     {"nickname", "小鹿"},
                     {"gender", 0},
                     {"liveType", 0},
                     {"earnTotal", 150},
                     {"actorMin", 100},
                     {"actorMax", 200},
                     {"consumeTotal", 10},
                     {"richMin", 0},
                     {"richMax", 20}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// The card's header for records that differ in what it shows: the id line and its badge, the
// medal, the level's progress and what the stage line says.
struct HeaderCase {
    const char* name;
    QJsonObject fields;
    // Empty stands for the plain line made of "ID：" and the user's number.
    const char* idLine;
    int badgeWidth; // 0: no badge
    QColor idColour;
    const char* medal; // empty: hidden
    float actorFraction;
    // A text and not a number, because it is put into the localized line in place of %d and may be
    // larger than an int.
    const char* actorNeed;
    const char* stage;
};

// The badge follows the number's idType: 13 wide for type 1, 30 for a lit type 2. The medal button
// shows the first medal only if it is of type 1, so the third case hides it although a type 1
// medal comes second. In the last case equal host bounds give a full bar and a need of 0, and
// wealth needs 5000000000 - 1000 = 4999999000.
const HeaderCase kHeaderCases[] = {
    {"no lucky number", {{"validId", QJsonObject{{"id", 0}}}}, "", 0, QColor(129, 129, 129), "", 0.5f, "50", "Stage"},
    {"pretty number, family medal first",
     {{"validId", QJsonObject{{"id", 8888}, {"idType", 1}}},
      {"userMedal", QJsonArray{QJsonObject{{"medalType", 1}, {"medalTitle", "鹿群"}},
                               QJsonObject{{"medalType", 2}, {"medalTitle", "守护"}}}}},
     "8888",
     13,
     QColor(230, 114, 0),
     "鹿群",
     0.5f,
     "50",
     "Stage"},
    {"lit honour number, another medal first",
     {{"validId", QJsonObject{{"id", 520}, {"idType", 2}, {"isLight", 1}}},
      {"userMedal", QJsonArray{QJsonObject{{"medalType", 2}, {"medalTitle", "守护"}},
                               QJsonObject{{"medalType", 1}, {"medalTitle", "鹿群"}}}}},
     "520",
     30,
     QColor(Qt::red),
     "",
     0.5f,
     "50",
     "Stage"},
    {"equal bounds, amounts beyond 32 bits, last live",
     {{"earnTotal", 4'000'000'000.0},
      {"actorMin", 4'000'000'000.0},
      {"actorMax", 4'000'000'000.0},
      {"consumeTotal", 1000},
      {"richMax", 5'000'000'000.0},
      {"liveendtime", 1797100000000.0}},
     "",
     0,
     QColor(129, 129, 129),
     "",
     1.0f,
     "0",
     "LastLive"},
};

// Each case queues its record and opens the same user's card anew, so the header depends on the
// record alone. The positions are compared with the neighbouring view and not with fixed numbers,
// as the width of the id line changes with its text.
TEST_F(CardScreenTest, HeaderByRecord)
{
    const QString idText = QStringLiteral("ID：%1").arg(kEverything);
    for (const HeaderCase& c : kHeaderCases) {
        SCOPED_TRACE(c.name);
        devServer().queueFuncReply("10005001", Reply::success(record(c.fields)));
        LuvoNameCardViewController* card = openCard(kEverything);
        EXPECT_EQ(card->baseInfo()->lblID()->text(), *c.idLine ? QString::fromUtf8(c.idLine) : idText);
        EXPECT_EQ(card->baseInfo()->lblID()->textColor(), c.idColour);
        EXPECT_EQ(badges(card), c.badgeWidth ? 1 : 0);
        if (c.badgeWidth) {
            QWidget* badge = viewWithTag(card->scrollView(), LuvoNameCardBaseInfoView::kTagIdBadge);
            EXPECT_EQ(viewFrame(badge).width(), c.badgeWidth);
            // The badge pushes the id line to the right, with 3 points between them.
            EXPECT_EQ(viewFrame(card->baseInfo()->lblID()).x(), viewFrame(badge).right() + 3);
        }
        // The city follows the id line, whatever it holds.
        EXPECT_NEAR(viewFrame(card->baseInfo()->lblCity()).x(), viewFrame(card->baseInfo()->lblID()).right() + 15, 1);
        EXPECT_EQ(shown(card->baseInfo()->btnFamilyMedal()), *c.medal != 0);
        if (*c.medal) {
            EXPECT_EQ(card->baseInfo()->btnFamilyMedal()->currentTitle(), c.medal);
        }
        EXPECT_FLOAT_EQ(card->baseInfo()->levelProgressView()->percent(), c.actorFraction);
        EXPECT_EQ(card->baseInfo()->lblLevelExplaination()->text(),
                  localizedString("Need%dVevAv").replace("%d", c.actorNeed));
        // Picks the case by the start of its name, as the wealth line is of interest there alone.
        // Renaming that case would drop this check without a failure.
        if (QString(c.name).startsWith("equal")) {
            EXPECT_EQ(card->baseInfo()->lblRichExplaination()->text(),
                      localizedString("Need%dVevAv").replace("%d", "4999999000"));
        }
        EXPECT_TRUE(card->lblStage()->text().contains(localizedString(c.stage)));

        // Laid out again (the card reappears), the badge is replaced, never doubled.
        card->layoutView();
        card->layoutView();
        EXPECT_EQ(badges(card), c.badgeWidth ? 1 : 0);
    }
}

// Each level row reads what its next level needs, whole, inside the row: a new account at the
// first levels (a record with no figures of its own, as registration makes it), a host a million
// short of the next level and a seed person whose record names its levels (host 1, wealth 6) alone.
TEST_F(CardScreenTest, LevelRowsReadTheWholeNeedOfTheNextLevel)
{
    constexpr int kAboveFirstLevels = 300006;
    constexpr int kNewcomer = 200777;
    luvo::devserver::DevAccount newcomer;
    newcomer.userId = kNewcomer;
    newcomer.username = QStringLiteral("newcomer");
    newcomer.token = QStringLiteral("tk-newcomer");
    // No totals and no level bounds, so the 1000 expected in both rows below has to come from
    // somewhere other than the account's record.
    newcomer.user = {{"nickname", "Luvo0777"}, {"gender", 1}, {"city", 0}, {"defPwd", 1}};
    // The account must exist before the loop logs in as the newcomer.
    accounts.addAccount(newcomer);
    const struct {
        const char* name;
        int loggedIn;
        int card; // 0: the own card
        const char* hostNeed;
        const char* richNeed;
    } rows[] = {
        {"new account, own card", kNewcomer, 0, "1000", "1000"},
        {"host a million short", kLuvofan, kNothing, "1000000", "40000"},
        {"seed person above the first levels, no figures", kLuvofan, kAboveFirstLevels, "1000", "50000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        logInAs(row.loggedIn);
        LuvoNameCardViewController* card = openCard(row.card);
        LuvoNameCardBaseInfoView* info = card->baseInfo();
        // Pairs each text with its own bar, so the same checks run for the host row and the wealth
        // row.
        const struct {
            Label* text;
            JyProgressView* bar;
            const char* need;
        } levelRows[] = {{info->lblLevelExplaination(), info->levelProgressView(), row.hostNeed},
                         {info->lblRichExplaination(), info->richProgressView(), row.richNeed}};
        for (const auto& level : levelRows) {
            EXPECT_EQ(level.text->text().toStdString(),
                      localizedString("Need%dVevAv").replace("%d", level.need).toStdString());
            // Written whole: the label holds its text, inside the box, clear of the bar.
            const QRectF frame = viewFrame(level.text);
            // Measures the text in the label's own font; a frame narrower than that would cut or
            // shorten the amount.
            EXPECT_GE(frame.width(), QFontMetricsF(level.text->font()).horizontalAdvance(level.text->text()));
            EXPECT_LE(frame.right(), viewBounds(info).width());
            // The bar gives way to the text but must keep some width, which the next check asks
            // for.
            EXPECT_LT(viewFrame(level.bar).right(), frame.left());
            EXPECT_GT(viewFrame(level.bar).width(), 0);
        }
        // The own card is opened with 0, so its picture is named after the logged-in user instead.
        screenshot("profiles", QStringLiteral("card_level_rows_%1").arg(row.card ? row.card : row.loggedIn));
    }
}

// Two cards in one test: a user whose profile fills the sections and one whose profile is bare.
// The first shows the order and spacing of the sections and the pop-up's way in and out, the
// second that empty sections are hidden.
TEST_F(CardScreenTest, AnotherUsersFullCardAndTheReportPopup)
{
    LuvoNameCardViewController* card = openCard(kEverything);
    EXPECT_EQ(card->title(), localizedString("个人档案"));
    EXPECT_TRUE(shown(card->bottomBar()));
    EXPECT_TRUE(shown(card->photoView()));
    EXPECT_EQ(subviews(card->photoStrip()).size() >= 3, true);
    // Tiles are numbered from 0, so three photos take 0 to 2 and an add tile would be number 3.
    EXPECT_FALSE(shown(card->photoStrip()->findChild<QWidget*>("photoTile3"))) << "no add tile on another's card";
    EXPECT_TRUE(shown(card->provertyView()));
    // Sections stack in order, each 10 points under the one before.
    EXPECT_EQ(viewFrame(card->photoView()).y(), 274);
    EXPECT_TRUE(shown(card->newsView()));
    // Compared with the section above, so a section that grows moves the expected place of the
    // next one with it.
    EXPECT_EQ(viewFrame(card->newsView()).y(), viewFrame(card->photoView()).bottom() + 10);
    EXPECT_EQ(viewFrame(card->provertyView()).y(), viewFrame(card->newsView()).bottom() + 10);
    // The post's date stands clear of the post's text.
    auto* date = card->newsView()->findChild<QWidget*>(QStringLiteral("newsTimeLabel"));
    auto* text = card->newsView()->findChild<QWidget*>(QStringLiteral("contentLabel"));
    ASSERT_TRUE(date && text);
    // Both labels are mapped to the news section first, because positions relative to different
    // parents could not be compared.
    const QRect dateFrame(date->mapTo(card->newsView(), QPoint(0, 0)), date->size());
    const QRect textFrame(text->mapTo(card->newsView(), QPoint(0, 0)), text->size());
    EXPECT_FALSE(dateFrame.intersects(textFrame));
    screenshot("profiles", "another_users_card");

    card->onBtnMore();
    EXPECT_TRUE(shown(card->btnReport()));
    EXPECT_TRUE(shown(card->btnMask()));
    EXPECT_TRUE(card->bottomBar()->btnMore()->isSelected());
    settle(100);
    screenshot("profiles", "report_popup");
    // A tap on the mask closes the pop-up and also takes the selected state off the button that
    // opened it.
    tap("btnMask");
    EXPECT_FALSE(shown(card->btnReport()));
    EXPECT_FALSE(card->bottomBar()->btnMore()->isSelected());

    // A user with nothing: no photos, no post, no grid; an HD room hides the private chat.
    LuvoNameCardViewController* bare = openCard(kNothing);
    EXPECT_FALSE(shown(bare->photoView()));
    EXPECT_FALSE(shown(bare->newsView()));
    EXPECT_FALSE(shown(bare->provertyView()));
    EXPECT_FALSE(shown(bare->bottomBar()->btnChat()));
    EXPECT_EQ(viewCenter(bare->bottomBar()->btnMore()).x(), 240);
}

// Pulled down, the banner stretches into the gap above the base information and the portrait grows
// from its top; scrolled up, both rise faster than the page.
TEST_F(CardScreenTest, PullingStretchesTheBannerAndPortraitAndScrollingLiftsThem)
{
    LuvoNameCardViewController* card = openCard(kEverything);
    ScrollView* page = card->scrollView();
    const QRectF head = viewFrame(card->imgHeadIcon());
    const qreal banner = viewFrame(card->imgBanner()).height();
    // The middle between the banner's lower edge and the top of the base information, a strip that
    // shows the page's background at rest.
    const qreal gap = (banner + viewFrame(card->baseInfo()).top()) / 2; // under the banner at rest
    // The grabbed picture starts at the visible top, so the offset is taken off: at offset -100 a
    // page position of y is found at y + 100. Five points from the left edge keeps the sample
    // clear of the centre.
    const auto colourAt = [page](qreal pageY) {
        return page->grab().toImage().pixelColor(5, int(pageY - page->contentOffset().y()));
    };
    const QColor restGap = colourAt(gap);

    // A negative offset is a pull down. The 100 points go into the banner's height and the
    // portrait's width, and the portrait keeps its centre and its top edge.
    page->setContentOffset({0, -100});
    EXPECT_DOUBLE_EQ(viewFrame(card->imgBanner()).height(), banner + 100);
    const QRectF pulled = viewFrame(card->imgHeadIcon());
    EXPECT_DOUBLE_EQ(pulled.width(), head.width() + 100);
    EXPECT_DOUBLE_EQ(pulled.center().x(), head.center().x());
    EXPECT_DOUBLE_EQ(pulled.top(), head.top());
    EXPECT_NE(colourAt(gap), restGap) << "the stretched banner shows in the gap, uncut";
    settle(100);
    screenshot("profiles", "card_pulled");

    // At offset 30 the frames themselves move up by 30, on top of the 30 the page has scrolled, so
    // both views rise 60 points on the screen. The portrait's size stays as it was.
    page->setContentOffset({0, 30});
    EXPECT_DOUBLE_EQ(viewFrame(card->imgBanner()).y(), -30);
    EXPECT_DOUBLE_EQ(viewFrame(card->imgHeadIcon()).top(), head.top() - 30);
    EXPECT_DOUBLE_EQ(viewFrame(card->imgHeadIcon()).width(), head.width());
    // Back at rest the gap has its first colour again, so the stretch leaves nothing behind.
    page->setContentOffset({0, 0});
    EXPECT_EQ(colourAt(gap), restGap);
}

// A finger on the header: the portrait opens it large, a count its list (none when it is 0), the
// stage the room.
TEST_F(CardScreenTest, TheHeadersTapsOpenThePortraitTheListsAndTheRoom)
{
    const struct {
        const char* button;
        const char* pushedClass; // empty: nothing pushed
        const char* call;        // the door asked, or empty
    } cases[] = {
        {"btnHeadIconMask", "PhotoBrowser", ""},
        {"btnFollowCount", "", ""}, // the seed's 100101 follows nobody
        {"btnFansCount", "LuvoFansAndFollowsViewController", ""},
        {"btnStage", "", "enterVideoChatRoom 100101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // A new card for each case, since some taps push another screen over the old one.
        LuvoNameCardViewController* card = openCard(kEverything);
        // The table depends on these two counts: the follow count must be 0 for "nothing pushed"
        // to mean anything, and the fans count above 0 for the list to open.
        ASSERT_EQ(card->dataSource()->userInfo()->followCount, 0);
        ASSERT_GT(card->dataSource()->userInfo()->fansCount, 0);
        app.calls.clear();
        tap(QString::fromLatin1(c.button));
        settle(600);
        ViewController* top = card->navigationController()->topViewController();
        if (*c.pushedClass) {
            // Checked first, so that a tap that pushed nothing stops here and the class name is
            // not compared with the card's own.
            ASSERT_NE(top, card);
            EXPECT_STREQ(top->metaObject()->className(), c.pushedClass);
        } else {
            EXPECT_EQ(top, card);
        }
        if (*c.call) {
            // Compares the filtered calls as a whole list, so asking for the room twice would fail
            // as well.
            EXPECT_EQ(app.calls.filter("enterVideoChatRoom"), QStringList{QString::fromLatin1(c.call)});
        }
    }
}

// The portrait opens in the photo browser captioned with the nickname, a photo captioned with its
// name (and the next one, swiped to, with its own); its action button keeps the photo in view in the
// photo library, the portrait at the size it was uploaded.
TEST_F(CardScreenTest, ThePortraitAndThePhotosOpenCaptionedWithTheActionButton)
{
    // Starts empty, so the number of files in it is the number of photos kept by this test.
    QTemporaryDir library;
    ImagePickerController::setLibraryFolder(library.path());
    LuvoNameCardViewController* card = openCard(kEverything);
    const QString nickname = card->dataSource()->userInfo()->nickname;
    ASSERT_FALSE(nickname.isEmpty());
    // The two buttons are looked up once. The card stays below the browser on the navigation
    // stack, so they remain valid through both rounds.
    const struct {
        const char* name;
        QWidget* button;
        int page;
        QString caption;
    } cases[] = {
        {"the portrait", card->view()->findChild<QWidget*>(QStringLiteral("btnHeadIconMask")), 0, nickname},
        {"the second photo", card->photoStrip()->findChild<QWidget*>(QStringLiteral("photoTile1")), 1, "后台"},
    };
    int kept = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.button, nullptr);
        Touch::tap(c.button);
        settle(600);
        auto* browser = qobject_cast<PhotoBrowser*>(card->navigationController()->topViewController());
        ASSERT_NE(browser, nullptr);
        // The strip hands over its photos with the touched one in view: tile 1 opens page 1, and a
        // swipe can go on to page 2.
        EXPECT_EQ(browser->currentPageIndex(), c.page);
        // The picture loads after the browser opens, and the save below needs it to be there.
        waitFor([&] { return browser->currentPhoto() != nullptr; });
        auto* caption = browser->view()->findChild<Label*>(QStringLiteral("photoBrowserCaption"));
        ASSERT_NE(caption, nullptr);
        EXPECT_TRUE(isShowing(caption));
        EXPECT_EQ(caption->text(), c.caption);

        tapShown(QStringLiteral("photoBrowserAction"));
        // The sheet's button is tapped once the sheet has finished moving in.
        settle(ActionSheet::kAnimationDurationMs + 100);
        tapSheetButton(PhotoBrowser::kActionSave);
        waitFor([&] { return showsText(localizedString("Photo Saved")); }); // told once the file is written
        settle(ProgressHUD::kAnimationDurationMs);
        // Sorted with the newest first, so the first name is the file just written. The count goes
        // to 1 after the portrait and to 2 after the photo.
        const QStringList keptFiles = QDir(library.path()).entryList({"*.jpg"}, QDir::Files, QDir::Time);
        EXPECT_EQ(keptFiles.size(), ++kept);
        if (c.page == 0 && !keptFiles.isEmpty()) {
            // The portrait as uploaded, not the lists' small copy blown up.
            const QImage portrait(library.filePath(keptFiles.first()));
            EXPECT_GE(portrait.width(), 480) << portrait.width() << 'x' << portrait.height();
        }
        screenshot("profiles", QStringLiteral("photo_browser_%1").arg(c.page));
        if (c.page == 1) {
            // A drag to the left brings in the next page. The caption label is the same object as
            // before, and its text has to change with the page.
            drag(QPointF(280, 300), QPointF(40, 300)); // to the third photo
            settle(600);
            EXPECT_EQ(browser->currentPageIndex(), 2);
            EXPECT_EQ(caption->text(), "排练");
            waitFor([&] { return browser->currentPhoto() != nullptr; });
            screenshot("profiles", "photo_browser_swiped");
        }
        // Returns to the card, whose next button is tapped in the following round.
        card->navigationController()->popViewController(false);
        settle(600);
    }
    for (const QString& name : QDir(library.path()).entryList({"*.jpg"}, QDir::Files))
        EXPECT_FALSE(QImage(library.filePath(name)).isNull()) << qPrintable(name);
    // The folder is set for the class and not for one picker, so it would still point to the
    // temporary directory after this test.
    ImagePickerController::setLibraryFolder({});
}

// A record without the uploaded original opens the largest portrait it names, which the browser
// draws: nothing black to keep.
TEST_F(CardScreenTest, ThePortraitOpensTheLargestPictureTheRecordNames)
{
    // Each size at an address of its own, all served.
    const auto address = [&](const QString& size) {
        return devServer().httpUrl(QStringLiteral("/profiles/portrait/300001%1.png").arg(size)).toString();
    };
    // Ordered from the smallest to the largest; `carried` and `opened` below are positions in this
    // list.
    const QList<std::pair<QString, QString>> sizes{{"portrait_path_128", "_128"},
                                                   {"portrait_path_256", "_256"},
                                                   {"portrait_path_1280", "_1280"},
                                                   {"portrait_path_original", ""}};
    // The last case names the original but no 1280 picture, so the original must win by its rank
    // and not because the list is complete.
    const struct {
        const char* name;
        QList<int> carried; // of `sizes`
        int opened;
    } cases[] = {
        {"128", {0}, 0},
        {"256", {0, 1}, 1},
        {"1280", {0, 1, 2}, 2},
        {"original", {0, 1, 3}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from the bare minimum, so the carried sizes are the only portraits the record
        // names.
        QJsonObject reply{{"userId", kNothing}, {"nickname", "阿鹿"}};
        for (int size : c.carried)
            reply.insert(sizes[size].first, address(sizes[size].second));
        devServer().queueFuncReply("10005001", Reply::success(reply));
        LuvoNameCardViewController* card = openCard(kNothing);
        tap(QStringLiteral("btnHeadIconMask"));
        settle(600);
        auto* browser = qobject_cast<PhotoBrowser*>(card->navigationController()->topViewController());
        ASSERT_NE(browser, nullptr);
        // Joins the browser's whole list, so a second address beside the expected one would fail
        // too.
        EXPECT_EQ(browser->photoUrls().join(u' ').toStdString(), address(sizes[c.opened].second).toStdString());
        waitFor([&] { return browser->currentPhoto() != nullptr; });
        ASSERT_NE(browser->currentPhoto(), nullptr) << "the browser shows nothing";
        const QImage photo = browser->currentPhoto()->bitmap();
        // Samples the middle pixel: a picture that failed to draw would be black there, with a
        // grey value near 0.
        EXPECT_GT(qGray(photo.pixel(photo.width() / 2, photo.height() / 2)), 64) << "a black photo";
        screenshot("profiles", QStringLiteral("portrait_browser_%1").arg(QString::fromLatin1(c.name)));
    }
}

// The kinds follow one another without a new row for each: tiles 0 and 1 are props, 2 and 3 cars,
// 4 to 6 lucky numbers, 7 the ticket. The marks further down are looked up by these positions.
TEST_F(CardScreenTest, TheGridFlowsAcrossKindsOnA320PointScreen)
{
    LuvoNameCardViewController* card = openCard(kEverything);
    const QList<QWidget*> all = tiles(card);
    // 2 props, 2 cars, 3 lucky numbers, 1 ticket.
    ASSERT_EQ(all.size(), 8);
    for (int i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        // Three columns, 104 points apart, in rows of 98. Tile 4 is in column 1 of row 1, at 10 +
        // 104 = 114 and 6 + 98 = 104.
        EXPECT_EQ(viewFrame(all.at(i)).topLeft(), QPointF(10 + 104 * (i % 3), 6 + 98 * (i / 3)));
    }
    // Eight tiles fill three rows: 6 + 3 * 98 = 300, with the last row counted in full.
    EXPECT_EQ(viewFrame(card->provertyContentView()).height(), 6 + 98 * 2 + 98);
    const QStringList lines = lineTexts(card);
    EXPECT_TRUE(lines.contains(localizedString("Duration: Lifetime")));
    EXPECT_TRUE(lines.contains(localizedString("Duration:%dDays").replace("%d", "4"))) << "3 days and 1 ms";
    EXPECT_TRUE(lines.contains(localizedString("Duration: Expired")));
    // Another user's tiles take no taps, and the marks show what is chosen.
    for (QWidget* tile : all)
        EXPECT_EQ(viewTag(tile), 0);
    EXPECT_TRUE(hasMark(all.at(2), "mp-icon-3")) << "the default car";
    EXPECT_TRUE(hasMark(all.at(3), "mp-bg-4")) << "the expired car";
    EXPECT_TRUE(hasMark(all.at(4), "mp-icon-5")) << "the honour number worn";
    EXPECT_TRUE(hasMark(all.at(6), "mp-bg-4")) << "the expired pretty number";

    // Only tickets make a grid too.
    devServer().queueFuncReply(
        "10005019",
        Reply::success(
            {{"props", QJsonObject{}},
             {"cars", QJsonObject{{"ucId", QJsonValue()}}},
             {"tickets", QJsonObject{{"ticketList", QJsonArray{QJsonObject{{"icon", "x.png"}, {"price", 5}}}}}}}));
    // Both property requests need a queued answer, otherwise the devserver's own lucky numbers for
    // this user would come into play.
    devServer().queueFuncReply("10005052", Reply::success({{"idList", QJsonArray{}}}));
    LuvoNameCardViewController* tickets = openCard(kNothing);
    EXPECT_EQ(this->tiles(tickets).size(), 1);
    EXPECT_TRUE(shown(tickets->provertyView()));
}

// Follows a choice through its possible ends, first for cars and then for numbers. The mark, the
// header and the server change together after a good answer, and the card keeps the old choice
// after a refusal or a lost reply.
TEST_F(CardScreenTest, TheOwnCardChoosesTheCarAndTheNumberAndMarksMoveOnSuccessOnly)
{
    // An expired pretty number besides the seed's two.
    devServer().queueFuncReply(
        "10005052",
        Reply::success({{"idList", QJsonArray{QJsonObject{{"id", 66666}, {"idType", 1}, {"leftTime", 864000000}},
                                              QJsonObject{{"id", 12345}, {"idType", 1}, {"leftTime", 0}},
                                              QJsonObject{{"id", 777}, {"idType", 2}, {"leftTime", 0}}}}}));
    LuvoNameCardViewController* card = openCard(0);
    EXPECT_EQ(card->title(), localizedString("我的档案"));
    EXPECT_FALSE(shown(card->bottomBar()));
    // Taps only where a choice is possible: live cars and numbers other than an expired pretty one.
    EXPECT_NE(tileWithTag(card, 501), nullptr);
    EXPECT_NE(tileWithTag(card, 503), nullptr);
    EXPECT_EQ(tileWithTag(card, 502), nullptr) << "expired car";
    EXPECT_EQ(tileWithTag(card, 12345), nullptr) << "expired pretty number";
    EXPECT_NE(tileWithTag(card, 777), nullptr) << "an honour number never expires";
    EXPECT_TRUE(hasMark(tileWithTag(card, 501), "mp-icon-3"));
    EXPECT_TRUE(hasMark(tileWithTag(card, 66666), "mp-icon-5"));
    // The expired number 12345 adds no third line of this text.
    EXPECT_EQ(lineTexts(card).count(localizedString("Duration: Expired")), 2) << "the VIP prop and the car";

    // The default car again sends nothing; a refused choice keeps the mark; a good one moves it.
    card->onCarTouch(501);
    // Queued after the touch on 501. Had that touch sent a request, the total of one below would
    // be exceeded.
    devServer().queueFuncReply("10005033", Reply::error(200, 1, "no"));
    card->onCarTouch(503);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(requests("10005033").size(), 1);
    EXPECT_TRUE(showsText(localizedString("Failed to set the default approach props")));
    EXPECT_TRUE(hasMark(tileWithTag(card, 501), "mp-icon-3"));
    EXPECT_FALSE(hasMark(tileWithTag(card, 503), "mp-icon-3"));
    // No reply is queued now, so the devserver answers itself and stores the choice, which the
    // last check on the car reads back.
    card->onCarTouch(503);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_FALSE(hasMark(tileWithTag(card, 501), "mp-icon-3"));
    EXPECT_TRUE(hasMark(tileWithTag(card, 503), "mp-icon-3"));
    EXPECT_EQ(profiles->defaultCar(kLuvofan), 503);

    // A lost reply this time, where the car had a refusal: the mark and the header's number must
    // stay with 66666 in the same way.
    devServer().queueFuncReply("10005046", Reply::dropped());
    card->onLuckyIdTouch(777);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_TRUE(showsText(localizedString("Failed opening of the new zunHao number")));
    EXPECT_TRUE(hasMark(tileWithTag(card, 66666), "mp-icon-5"));
    EXPECT_EQ(card->baseInfo()->lblID()->text(), "66666");
    card->onLuckyIdTouch(777);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_FALSE(hasMark(tileWithTag(card, 66666), "mp-icon-5"));
    EXPECT_TRUE(hasMark(tileWithTag(card, 777), "mp-icon-5"));
    EXPECT_EQ(card->baseInfo()->lblID()->text(), "777");
    // The header is rebuilt for the new number, and the old number's badge must go with it.
    EXPECT_EQ(badges(card), 1);
    // The request carries the kind of the number as well: 777 is listed with idType 2.
    EXPECT_EQ(requests("10005046").last().parameter.value("idType").toInt(), 2);
    EXPECT_EQ(profiles->wornLuckyId(kLuvofan), 777);
}

// The same person as with id 0, and the title is the same, but the card offers no choices: tiles
// without tags and no add tile after the one photo.
TEST_F(CardScreenTest, TheOwnCardOpenedWithItsIdIsReadOnly)
{
    LuvoNameCardViewController* card = openCard(kLuvofan);
    EXPECT_EQ(card->title(), localizedString("我的档案"));
    EXPECT_FALSE(shown(card->bottomBar()));
    for (QWidget* tile : tiles(card))
        EXPECT_EQ(viewTag(tile), 0);
    EXPECT_EQ(card->photoStrip()->findChild<QWidget*>("photoTile1"), nullptr) << "no add tile";
    // Called directly, as the bottom bar with its chat button is hidden on this card.
    card->onBtnChat();
    EXPECT_TRUE(showsText(localizedString("You can not chat with yourself")));
    EXPECT_TRUE(app.calls.filter("enterVideoChatRoom").isEmpty());
}

// Runs one photo list through adding and removing: one seed photo, two after the upload, still two
// after a refused delete, one after a good one. The add tile comes directly after the photos, so
// its number equals their count.
TEST_F(CardScreenTest, PhotosUploadTheReencodedPictureAndDeleteDownToTheAddTile)
{
    LuvoNameCardViewController* card = openCard(0);
    ASSERT_EQ(card->dataSource()->photos()->size(), 1);
    ASSERT_NE(card->photoStrip()->findChild<QWidget*>("photoTile1"), nullptr) << "the add tile";
    screenshot("profiles", "own_card");

    // A picture whose file carries a place: only its pixels go up.
    const QString folder = sandboxPath() + "/photos";
    QDir().mkpath(folder);
    ImagePickerController::setLibraryFolder(folder);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 80, 40));
    QImageWriter writer(folder + "/trip.png");
    // Stored in the PNG as a text entry. PNG keeps the keyword of such an entry uncompressed, so a
    // file sent as it was picked would contain the word Location, which the checks on the upload
    // look for.
    writer.setText("Location", "GPS 22.5431,114.0579");
    ASSERT_TRUE(writer.write(picture));

    // With one photo in the list, 1 is the add tile and opens the sheet for choosing a picture.
    card->onPhotoTouch(1);
    settle(500);
    tapSheetButton(0); // "ChoosePhoto"
    settle(500);
    auto* picker = window->findChild<ImagePickerController*>("photoPicker");
    ASSERT_NE(picker, nullptr);
    picker->pickFile(folder + "/trip.png");
    // The list grows when the upload has been answered; the strip and the message are checked
    // after the further waits.
    waitFor([&] { return card->dataSource()->photos()->size() == 2; });
    ASSERT_TRUE(runUntilIdle());
    settle(300);
    EXPECT_TRUE(showsText(localizedString("Photo Upload Success")));
    // Two photos now, so the add tile has moved from 1 to 2.
    ASSERT_NE(card->photoStrip()->findChild<QWidget*>("photoTile2"), nullptr);
    const QList<luvo::devserver::Request> uploaded = devServer().requestsForPath("/upload");
    ASSERT_FALSE(uploaded.isEmpty());
    EXPECT_FALSE(uploaded.last().body.contains("GPS")) << "the picked file's text travelled";
    EXPECT_FALSE(uploaded.last().body.contains("Location"));

    // Deleting: the options sheet's destructive button; a refusal keeps the photo.
    devServer().queueFuncReply("10004002", Reply::error(200, 1, "no"));
    card->onPhotoTouch(0);
    settle(500);
    tapSheetButton(0); // "Delete Photo"
    ASSERT_TRUE(runUntilIdle());
    EXPECT_TRUE(showsText(localizedString("Failed to delete photos")));
    EXPECT_EQ(card->dataSource()->photos()->size(), 2);
    // Lets the failure message go before the sheet is opened again.
    settle(3000);
    card->onPhotoTouch(0);
    settle(500);
    tapSheetButton(0);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(card->dataSource()->photos()->size(), 1);
    EXPECT_TRUE(profiles->photoIds(kLuvofan).isEmpty()) << "the seed photo left the server";
    // Tile 0 was still the seed photo 4201, as the uploaded one was placed after it.
    EXPECT_EQ(requests("10004002").last().parameter.value("photoId").toInt(), 4201);
    settle(3000);
}

// The user-info request comes first and the property requests depend on it: after this refusal
// neither of the two is sent, the loading view goes and an alert is up.
TEST_F(CardScreenTest, ARefusedTokenShowsTheAlertAndAsksForNoProperty)
{
    devServer().queueFuncReply("10005001", Reply::error(200, 30001005, "token"));
    auto* card = new LuvoNameCardViewController;
    card->setUserId(0);
    openScreen(card);
    ASSERT_TRUE(runUntilIdle());
    settle(500);
    EXPECT_NE(topAlert(), nullptr);
    EXPECT_EQ(card->loadingView(), nullptr);
    EXPECT_TRUE(requests("10005019").isEmpty());
    EXPECT_TRUE(requests("10005052").isEmpty());
}

// Both cards are open at once and receive the same notification, so the test shows which of them
// acts on it. Each reply is queued just before its card opens, as the next user-info request takes
// it.
TEST_F(CardScreenTest, TheMedalGoesOnlyFromTheOwnCard)
{
    const QJsonArray medals{QJsonObject{{"medalType", 2}, {"medalTitle", "守护"}},
                            QJsonObject{{"medalType", 1}, {"medalTitle", "鹿群"}}};
    devServer().queueFuncReply("10005001", Reply::success(record({{"userMedal", medals}})));
    LuvoNameCardViewController* other = openCard(kEverything);
    // The base record belongs to kEverything, so the own card's reply has to override the user's
    // number.
    devServer().queueFuncReply("10005001", Reply::success(record({{"userId", kLuvofan}, {"userMedal", medals}})));
    LuvoNameCardViewController* own = pushCard(other, 0);
    ASSERT_EQ(own->dataSource()->medals().size(), 2);

    // The logged-in user left a family: the family medal leaves the own card, any other stays.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kUserMedalUpdatedNotification), {});
    // Read directly after the post with no wait between: the observers run within the call. The
    // medal of type 2 stays although it came first, so the medal is picked by its type and not by
    // its place.
    ASSERT_EQ(own->dataSource()->medals().size(), 1);
    EXPECT_EQ(own->dataSource()->medals().first()->medalType, 2);
    EXPECT_EQ(other->dataSource()->medals().size(), 2) << "another user's card keeps that user's medals";
}

} // namespace
