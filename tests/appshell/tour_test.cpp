// A user's way through the application against every service of the devserver, as `make run`
// serves it, driven through the window: the stored login at start, the hall, a room from its tile,
// the room's feature box, the red-packet list and back, recharge and back, and the hall again;
// an off-air room's post commented on and left; the invalid-login alert cancelled. On every screen
// on the way no text shown is a string-table key standing in for its value.
#include "Luvo/App/LuvoAppDelegate.h"
#include "Luvo/App/LuvoViewController.h"
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/LoginRegistration/LuvoIAPViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/NameCard/LuvoMyFollowController.h"
#include "Luvo/NameCard/LuvoNameCardBottomBar.h"
#include "Luvo/NameCard/LuvoNameCardViewController.h"
#include "Luvo/NameCard/LuvoUserListDataSource.h"
#include "Luvo/News/LuvoNewsDetailViewController.h"
#include "Luvo/News/LuvoNewsPostActions.h"
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/News/RoomNewsView.h"
#include "Luvo/Room/RoomStage.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/RoomAudience/VideoChatTableViewCell.h"
#include "Luvo/RoomAudience/VideoChatTableViewExpandCell.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/Setting/LuvoTaskListDataSource.h"
#include "Luvo/Setting/LuvoTaskListViewController.h"
#include "Luvo/Setting/TaskListCell.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/areas/shell_handlers.h"
#include "devserver/install_all.h"
#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/secret_store.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/rich_text_label.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/touch.h"
#include "platform/url_opener.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_test_kit.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr int kRoomId = 100101;
constexpr int kOffAirRoom = 100105; // 晚风's
constexpr int kReplyMs = 30'000;    // the room's chat pages start Chromium

class TourTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        // The log is where a user reads the SMS codes.
        services = luvo::devserver::installAll(server->server(), {}, [this](const QString& line) {
            std::lock_guard lock(logMutex);
            serverLog += line + u'\n';
        });
        ASSERT_TRUE((*server)->registrationError().isEmpty()) << (*server)->registrationError().toStdString();
        UrlOpener::setHandler([](const QUrl&) { return true; });
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        // The application's first-run pages have their own tests; this user has seen them.
        defaults.setBoolForKey(true, "V40APPGuide");
        defaults.setBoolForKey(true, "V40NewerGuide");
        defaults.setIntegerForKey(-2, "otherLoginType");
        SecretStore::shared().setStringForKey(HttpRequestEncoder::encodeUserNameAndPassword("luvofan", "luvo2026"),
                                              QStringLiteral("LoginUserInfo"));
        QFile table(qEnvironmentVariable("LUVO_SOURCE_DIR") + QStringLiteral("/Luvo/Resources/Localizable.json"));
        ASSERT_TRUE(table.open(QIODevice::ReadOnly));
        const QJsonObject entries = QJsonDocument::fromJson(table.readAll()).object();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it.value().toString() != it.key())
                keys << it.key();
    }
    void TearDown() override
    {
        app.reset();
        UrlOpener::setHandler({});
        ScreenTest::TearDown();
        services.reset();
        server.reset();
    }

    // The last SMS code the servers' log shows for `phone`; empty when none.
    QString smsCode(const QString& phone)
    {
        std::lock_guard lock(logMutex);
        const QRegularExpression line(QStringLiteral("SMS code (\\d{6}) for %1 ").arg(phone));
        QString code;
        for (auto it = line.globalMatch(serverLog); it.hasNext();)
            code = it.next().captured(1);
        return code;
    }
    // `param` sent as the application sends it, for the user logged in; the TagCode it got.
    template <class Param>
    int answerTo(std::shared_ptr<Param> param)
    {
        QObject owner;
        std::optional<int> code;
        LuvoRequest::sendForCode(&owner, std::move(param), [&](int tagCode, const QVariantMap&) { code = tagCode; });
        EXPECT_TRUE(runUntil([&] { return code.has_value(); }, kReplyMs));
        return code.value_or(LuvoRequest::kNoReply);
    }
    // Whether `image` is a picture other than the placeholder named `placeholder`.
    static bool showsPicture(const ImagePtr& image, const char* placeholder)
    {
        const ImagePtr stand = Image::imageNamed(QString::fromLatin1(placeholder));
        return image && !image->bitmap().isNull() && (!stand || image->bitmap() != stand->bitmap());
    }

    // Once the stage shows the host's posts with no page of them on its way: a page answered later
    // lays posts over a point found bare before it.
    void waitForHostPosts(VideoChatViewController* room)
    {
        ASSERT_TRUE(runUntil(
            [&] {
                settle(100);
                RoomNewsView* news = room->stage()->newsView();
                return news && news->tableView() && news->manager() && !news->manager()->isLoading() &&
                       news->tableView()->numberOfSections() > 0;
            },
            kReplyMs))
            << "the host's posts did not come";
    }
    // A point of the stage that no post, button or other control covers. The host's posts group by
    // day and their times count back from now, so a day's posts can fill the stage: one of the day
    // headings, which take no tap, is first brought to the stage's middle as a finger would drag it
    // (which may ask for an older page, awaited too).
    QPointF bareStagePoint(VideoChatViewController* room)
    {
        waitForHostPosts(room);
        if (HasFatalFailure())
            return QPointF(300, 100);
        TableView* table = room->stage()->newsView()->tableView();
        const qreal heading = table->rectForHeaderInSection(table->numberOfSections() - 1).top();
        const qreal lowest = std::max<qreal>(0, table->contentSize().height() - viewFrame(table).height());
        table->setContentOffset(QPointF(0, std::clamp<qreal>(heading - 100, 0, lowest)));
        settle(300);
        waitForHostPosts(room);
        if (HasFatalFailure())
            return QPointF(300, 100);
        for (int y = 0; y < 240; y += 4)
            for (int x = 310; x >= 10; x -= 10) {
                QWidget* hit = window->childAt(QPoint(x, y));
                bool onStage = false;
                bool bare = hit != nullptr;
                for (QWidget* v = hit; v && bare && !onStage; v = v->parentWidget()) {
                    onStage = v->objectName() == QLatin1String("stageView");
                    bare = !v->inherits("TableViewCell") && !v->inherits("Button");
                }
                if (bare && onStage)
                    return QPointF(x, y);
            }
        ADD_FAILURE() << "the posts and controls cover the whole stage";
        return QPointF(300, 100);
    }
    // The stack on top: the hall's tab, or what was presented over it (the room comes in its own).
    NavigationController* nav() const
    {
        ViewController* top = app->rootViewController()->selectedViewController();
        for (ViewController* over = app->rootViewController()->presentedViewController(); over;
             over = over->presentedViewController())
            top = over;
        auto* stack = qobject_cast<NavigationController*>(top);
        return stack ? stack : top->navigationController();
    }

    // What the window shows as text: labels, button titles, fields and their placeholders.
    QStringList textsShown() const
    {
        QStringList texts;
        for (const QWidget* view : window->findChildren<QWidget*>()) {
            if (!isShowing(view))
                continue;
            if (const auto* label = qobject_cast<const Label*>(view))
                texts << label->text();
            else if (const auto* button = qobject_cast<const Button*>(view))
                texts << button->currentTitle();
            else if (const auto* field = qobject_cast<const TextField*>(view))
                texts << field->text() << field->placeholder();
        }
        texts.removeAll(QString());
        return texts;
    }
    // The screen shown has no key where its value belongs; saves it as `name`.
    void expectNoKeyShown(const char* name)
    {
        SCOPED_TRACE(name);
        for (const QString& text : textsShown())
            EXPECT_FALSE(keys.contains(text)) << "a key shown: " << text.toStdString();
        screenshot("tour", QString::fromLatin1(name));
    }

    // The application from its start to the hall with the stored login.
    void startToTheHall()
    {
        app = std::make_unique<LuvoAppDelegate>();
        app->applicationDidFinishLaunchingWithOptions({});
        advance(LuvoAppDelegate::kMainLaunchStepMs);
        ASSERT_TRUE(runUntil(
            [&] { return app->rootViewController() && app->rootViewController()->startupLoginEnded(); }, kReplyMs));
        ASSERT_TRUE(app->isUserLogined());
        advance(LuvoViewController::kSplashFadeMs);
        ASSERT_TRUE(runUntil([&] { return !showing(QStringLiteral("splashStill")); }, kReplyMs));
        waitUntilShowing(QStringLiteral("roomTile%1").arg(kRoomId), kReplyMs);
    }
    // Taps the room's tile in the hall; the room once it has logged in.
    VideoChatViewController* enterRoomFromTheHall()
    {
        tap(QStringLiteral("roomTile%1").arg(kRoomId));
        return roomOnceLoggedIn();
    }
    // The room coming in on top, once it has logged in.
    VideoChatViewController* roomOnceLoggedIn()
    {
        VideoChatViewController* room = nullptr;
        EXPECT_TRUE(runUntil(
            [&] {
                settle(100);
                room = qobject_cast<VideoChatViewController*>(nav()->topViewController());
                return room != nullptr;
            },
            kReplyMs));
        if (!room)
            return nullptr;
        // The room's guide, if it shows, goes with a tap as a new user's would.
        EXPECT_TRUE(runUntil(
            [&] {
                settle(100);
                if (showing(QStringLiteral("roomGuideView")))
                    tap(QStringLiteral("roomGuideView"));
                return room->isConnected();
            },
            kReplyMs))
            << "the room did not log in; chat pages ready: " << room->chat()->chatPagesReady();
        return room;
    }
    // Shows the room's bar with a tap beside the posts, takes its way out (`shot`: the screenshot
    // of the way) and waits for the hall.
    void leaveRoomToTheHall(VideoChatViewController* room, const QPointF& bare, const char* shot = nullptr)
    {
        for (int i = 0; i < 3 && !showing(QStringLiteral("roomBackButton")); ++i) {
            tap(bare);
            settle(600);
        }
        tapShown(QStringLiteral("roomBackButton"));
        settle(600);
        if (shot)
            screenshot("tour", shot);
        ASSERT_TRUE(runUntil(
            [&] {
                settle(100);
                return nav()->topViewController() != room && showing(QStringLiteral("roomTile%1").arg(kRoomId));
            },
            kReplyMs));
    }
    // The screen on top of the stack on top, once it is `T` and has settled.
    template <typename T>
    T* waitForTop()
    {
        T* top = nullptr;
        EXPECT_TRUE(runUntil(
            [&] {
                settle(100);
                top = qobject_cast<T*>(nav()->topViewController());
                return top != nullptr;
            },
            kReplyMs));
        return top;
    }
    // A post on the room's stage, opened as its tap does (through the room's post actions), once its
    // details have loaded; null (with the failure told) when it does not come.
    LuvoNewsDetailViewController* openStagePostDetail(VideoChatViewController* room)
    {
        LuvoNewsView* post = room->stage()->newsView()->findChild<LuvoNewsView*>();
        auto* actions = room->findChild<LuvoNewsPostActions*>();
        EXPECT_TRUE(post && post->info() && actions);
        if (!post || !post->info() || !actions)
            return nullptr;
        actions->openDetail(post->info()->newsId);
        auto* detail = waitForTop<LuvoNewsDetailViewController>();
        if (!detail)
            return nullptr;
        EXPECT_TRUE(runUntil(
            [&] {
                settle(100);
                return isShowing(detail->tableView()) && !detail->loadingView();
            },
            kReplyMs));
        settle(600);
        return detail;
    }
    // A profile card once its record is laid out.
    void waitUntilLoaded(LuvoNameCardViewController* card)
    {
        ASSERT_TRUE(runUntil(
            [&] {
                settle(100);
                return !isViewHidden(card->scrollView()) && !card->loadingView();
            },
            kReplyMs));
        settle(300);
    }
    static QString followCountTitle(int count)
    {
        return QStringLiteral("%1 %2").arg(localizedString(QStringLiteral("关注"))).arg(count);
    }

    // Taps beside the host's posts until the room's bar shows, and with it the follow button.
    void showRoomBarWithFollow(const QPointF& bare)
    {
        for (int i = 0; i < 3 && !showing(QStringLiteral("followBtn")); ++i) {
            tap(bare);
            settle(600);
        }
        waitUntilShowing(QStringLiteral("followBtn"), kReplyMs);
    }
    // The room's host's card over the room once followed: its bar offers to unfollow, and luvofan
    // is among her fans. Back to the room afterwards.
    void expectHerCardFollowed()
    {
        app->showNameCard(kRoomId);
        auto* card = waitForTop<LuvoNameCardViewController>();
        ASSERT_NE(card, nullptr);
        waitUntilLoaded(card);
        EXPECT_FALSE(isShowing(card->bottomBar()->btnFollow()));
        EXPECT_TRUE(isShowing(card->bottomBar()->btnUnfollow())) << "the bar is on screen";
        EXPECT_EQ(card->dataSource()->userInfo()->fansCount, 2) << "nightowl and luvofan";
        expectNoKeyShown("her_card_followed");
        tapShown(QStringLiteral("backButton"));
        settle(600);
    }
    // From the own card: the follows list shows the six the card counts, the room's host among
    // them, and the card keeps its count once back.
    void visitOwnFollowsList(LuvoNameCardViewController* own)
    {
        Touch::tap(own->btnFollowCount());
        auto* list = waitForTop<LuvoMyFollowController>();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(runUntil(
            [&] {
                settle(100);
                return !list->dataSource()->isLoading() && list->tableView()->numberOfRowsInSection(0) > 0;
            },
            kReplyMs));
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 6);
        QList<int> ids;
        for (const auto& user : list->dataSource()->users())
            ids << user->userId;
        EXPECT_TRUE(ids.contains(kRoomId));
        expectNoKeyShown("own_follows");
        tapShown(QStringLiteral("backButton"));
        settle(600);
        ASSERT_EQ(nav()->topViewController(), own);
        EXPECT_EQ(own->btnFollowCount()->currentTitle(), followCountTitle(6)) << "back from the list";
    }

    std::unique_ptr<ScopedDevServer> server;
    std::unique_ptr<luvo::devserver::InstalledServices> services;
    std::unique_ptr<LuvoAppDelegate> app;
    QSet<QString> keys; // the table's keys whose value differs
    std::mutex logMutex;
    QString serverLog; // the servers' log lines, as `make run` writes them
};

TEST_F(TourTest, HallRoomFeatureBoxRedPacketsRechargeAndBack)
{
    startToTheHall();
    ASSERT_FALSE(HasFatalFailure());
    expectNoKeyShown("hall");

    VideoChatViewController* room = enterRoomFromTheHall();
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(room->isConnected());
    waitUntilShowing(QStringLiteral("magicBoxButton"), kReplyMs);
    settle(1000);
    expectNoKeyShown("room");

    tap(QStringLiteral("magicBoxButton"));
    settle(300);
    expectNoKeyShown("feature_box");
    JyBadgeBtn* redPackets = nullptr;
    for (JyBadgeBtn* entry : room->magicPannel()->btnArray())
        if (entry->titleForState() == localizedString(QStringLiteral("红包")))
            redPackets = entry;
    ASSERT_NE(redPackets, nullptr);
    Touch::tap(redPackets);
    settle(600);
    ASSERT_NE(nav()->topViewController(), room);
    waitUntilShowing(QStringLiteral("backButton"), kReplyMs);
    expectNoKeyShown("red_packet_list");
    tapShown(QStringLiteral("backButton"));
    settle(600);
    ASSERT_EQ(nav()->topViewController(), room);

    tap(QStringLiteral("publicChatBtn")); // the chat's bar with the gift button comes back
    settle(300);
    tap(QStringLiteral("giftButton"));
    settle(600);
    expectNoKeyShown("gift_panel");
    tap(showing(QStringLiteral("rechargeButton")) ? QStringLiteral("rechargeButton") : QStringLiteral("addMoneyBtn"));
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return nav()->topViewController() != room && showing(QStringLiteral("backButton"));
        },
        kReplyMs))
        << "recharge did not open with its way back";
    settle(1000);
    expectNoKeyShown("recharge");
    tapShown(QStringLiteral("backButton"));
    settle(600);
    ASSERT_EQ(nav()->topViewController(), room);

    // A tap on the stage puts the gift panel away, the next shows the room's bar with its way out.
    // Without a stream here the stage shows the host's posts: the tap goes beside them, since a
    // post opens what it shows.
    leaveRoomToTheHall(room, bareStagePoint(room), "leaving");
    expectNoKeyShown("hall_again");
}

TEST_F(TourTest, AFollowInTheRoomShowsOnHerCardAndTheOwnCountAgreesWithTheListOnEveryVisit)
{
    startToTheHall();
    // The seed has luvofan following five users, not this host.
    VideoChatViewController* room = enterRoomFromTheHall();
    ASSERT_NE(room, nullptr);
    // A tap beside the host's posts shows the room's bar, and with it her information and its
    // follow button.
    const QPointF bare = bareStagePoint(room);
    showRoomBarWithFollow(bare);
    auto* follow = qobject_cast<Button*>(shown(QStringLiteral("followBtn")));
    ASSERT_NE(follow, nullptr);
    ASSERT_TRUE(runUntil([&] { return room->roomState().followChecked; }, kReplyMs));
    EXPECT_FALSE(follow->isSelected());
    EXPECT_EQ(follow->currentTitle(), localizedString(QStringLiteral("关注")));
    tapShown(QStringLiteral("followBtn"));
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return follow->isSelected();
        },
        kReplyMs));
    EXPECT_EQ(follow->currentTitle(), localizedString(QStringLiteral("取消关注")));
    screenshot("tour", "her_room_followed");
    EXPECT_EQ(app->userDetailInfo()->followCount, 6) << "five from the login's count, one followed here";

    // Her card over the room, as its audience list opens it: followed, with luvofan among her fans.
    ASSERT_NO_FATAL_FAILURE(expectHerCardFollowed());

    // The own card, twice and once back from its follows list: one count, and the list shows as
    // many as it says.
    const int myId = app->userDetailInfo()->userId;
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        app->showNameCard(myId);
        auto* own = waitForTop<LuvoNameCardViewController>();
        ASSERT_NE(own, nullptr);
        waitUntilLoaded(own);
        EXPECT_EQ(own->btnFollowCount()->currentTitle(), followCountTitle(6));
        if (visit == 0) {
            ASSERT_NO_FATAL_FAILURE(visitOwnFollowsList(own));
            expectNoKeyShown("own_card");
        }
        tapShown(QStringLiteral("backButton"));
        settle(600);
        ASSERT_EQ(nav()->topViewController(), room);
    }

    // The room's way out still leads to the hall after the cards.
    leaveRoomToTheHall(room, bare);
}

// 晚风's room is off air: its stage shows her posts. A post's details open over the room, and a
// comment begun there (its keyboard up) is left by the way back: the room is back whole, its bottom
// bar where the room's own layout puts it.
TEST_F(TourTest, ACommentBegunOnAStagePostLeavesTheRoomWhole)
{
    startToTheHall();
    ASSERT_FALSE(HasFatalFailure());
    app->enterVideoChatRoomWithExtraInfo(kOffAirRoom, {}); // as her tile in the hall does
    VideoChatViewController* room = roomOnceLoggedIn();
    ASSERT_NE(room, nullptr);
    waitForHostPosts(room);
    settle(1000);
    const QRectF whole(QPointF(0, 0), window->size());
    const auto inWindow = [](QWidget* view) { return QRectF(view->mapTo(view->window(), QPoint(0, 0)), view->size()); };
    ASSERT_EQ(inWindow(room->view()), whole);
    const QRectF bar = inWindow(room->bottomPanel());

    // A post's tap on the stage opens its details through the room's post actions.
    auto* detail = openStagePostDetail(room);
    ASSERT_NE(detail, nullptr);
    screenshot("tour", "stage_post_details");

    Touch::tap(detail->textEdit());
    settle(600);
    ASSERT_TRUE(detail->textEdit()->isFirstResponder());
    expectNoKeyShown("stage_post_comment");
    // With the keyboard up the compose bar sits on it, and the post's words still show between the
    // navigation bar and the compose bar.
    const QRectF compose = inWindow(detail->composeArea());
    EXPECT_EQ(compose.bottom(), Keyboard::frame().top());
    const QRectF words = inWindow(detail->cell0()->contentLabel());
    EXPECT_GE(words.top(), inWindow(nav()->navigationBar()).bottom()) << "the post under the navigation bar";
    EXPECT_LE(words.bottom(), compose.top()) << "the post under the compose bar";

    tapShown(QStringLiteral("backButton"));
    settle(1000);
    ASSERT_EQ(nav()->topViewController(), room);
    EXPECT_EQ(inWindow(room->view()), whole);
    EXPECT_EQ(inWindow(room->bottomPanel()), bar) << "the bottom bar away from its place";
    screenshot("tour", "stage_post_back_in_room");
    leaveRoomToTheHall(room, bareStagePoint(room));
}

// The same post, a comment written and sent: the send takes the keyboard down while the details
// still cover the room, and the way back finds the room whole, its bottom bar in its place, each
// time.
TEST_F(TourTest, ACommentSentOnAStagePostLeavesTheRoomWhole)
{
    startToTheHall();
    ASSERT_FALSE(HasFatalFailure());
    app->enterVideoChatRoomWithExtraInfo(kOffAirRoom, {}); // as her tile in the hall does
    VideoChatViewController* room = roomOnceLoggedIn();
    ASSERT_NE(room, nullptr);
    waitForHostPosts(room);
    settle(1000);
    const QRectF whole(QPointF(0, 0), window->size());
    const auto inWindow = [](QWidget* view) { return QRectF(view->mapTo(view->window(), QPoint(0, 0)), view->size()); };
    ASSERT_EQ(inWindow(room->view()), whole);
    const QRectF bar = inWindow(room->bottomPanel());
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        auto* detail = openStagePostDetail(room);
        ASSERT_NE(detail, nullptr);
        Touch::tap(detail->textEdit());
        settle(600);
        ASSERT_TRUE(detail->textEdit()->isFirstResponder());
        type(QStringLiteral("好听"));
        tapShown(QStringLiteral("btnPublish"));
        ASSERT_TRUE(runUntil(
            [&] {
                settle(100);
                return !detail->loadingView() && !Keyboard::isVisible();
            },
            kReplyMs));
        settle(600);
        if (round == 0)
            screenshot("tour", "stage_post_comment_sent");

        tapShown(QStringLiteral("backButton"));
        settle(1000);
        ASSERT_EQ(nav()->topViewController(), room);
        EXPECT_EQ(inWindow(room->view()), whole);
        EXPECT_EQ(inWindow(room->bottomPanel()), bar) << "the bottom bar away from its place";
    }
    screenshot("tour", "stage_post_comment_sent_back_in_room");
    leaveRoomToTheHall(room, bareStagePoint(room));
}

// A new user's first day: an account registered by name, renamed, following a host and with a
// phone bound, each through the application's own request and none from the task screen. 我 → 任务
// then reads each of the four done, and the registration row, done, opens no registration.
TEST_F(TourTest, TheTasksANewAccountDidReadDoneAndItsRegistrationRowOpensNothing)
{
    const QString name = QStringLiteral("firstday"), password = QStringLiteral("secret12");
    auto registration = std::make_shared<HttpRequestRegisterParam>();
    registration->username = name;
    registration->psword = password;
    ASSERT_EQ(answerTo(registration), 0);
    SecretStore::shared().setStringForKey(HttpRequestEncoder::encodeUserNameAndPassword(name, password),
                                          QStringLiteral("LoginUserInfo"));
    startToTheHall();
    ASSERT_FALSE(HasFatalFailure());
    const std::shared_ptr<MeInfo> me = app->userDetailInfo();
    ASSERT_NE(me->userId, 200001) << "the new account is the one logged in";

    auto rename = std::make_shared<HttpRequestUpdateMyInfoParam>();
    rename->nickname = QStringLiteral("初来乍到");
    rename->gender = me->gender;
    rename->city = me->city;
    EXPECT_EQ(answerTo(rename), 0);
    auto follow = std::make_shared<HttpRequestFollowUserParam>();
    follow->followedIds = QString::number(kRoomId);
    EXPECT_EQ(answerTo(follow), 0);
    const QString phone = QStringLiteral("13700002468");
    auto sms = std::make_shared<HttpRequestSendSMSParam>();
    sms->phoneNum = phone.toLongLong();
    sms->smsType = 4; // binding
    ASSERT_EQ(answerTo(sms), 0);
    auto bind = std::make_shared<HttpRequestBindingPhoneParam>();
    bind->phoneNum = phone.toLongLong();
    bind->verifyCode = smsCode(phone);
    EXPECT_EQ(answerTo(bind), 0);

    tap(QStringLiteral("tab3")); // 我
    settle(600);
    tapShown(QStringLiteral("taskBtnMask"));
    auto* tasks = waitForTop<LuvoTaskListViewController>();
    ASSERT_NE(tasks, nullptr);
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return tasks->dataSource()->taskArray().size() == 6 && !tasks->loadingView();
        },
        kReplyMs));
    settle(600);
    expectNoKeyShown("new_user_tasks");
    const auto stateOf = [&](int row) {
        auto* cell = qobject_cast<TaskListCell*>(tasks->taskListTableView()->cellForRowAtIndexPath({0, row}));
        return cell ? cell->Tasklab()->text() + u' ' + cell->TaskCompleteLable()->text() : QString();
    };
    const QString done = localizedString(QStringLiteral("Completed"));
    QStringList shown; // each row's title and state
    for (int row = 0; row < 6; ++row)
        shown << stateOf(row);
    for (const char* task : {"注册账号", "修改昵称", "关注主播", "绑定手机"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(task) + u' ' + done)) << shown.join(u'|').toStdString();

    // The registration row, done: a tap opens nothing.
    tapShown(QStringLiteral("taskRow0"));
    settle(1000);
    EXPECT_EQ(nav()->topViewController(), tasks);
    EXPECT_EQ(app->rootViewController()->presentedViewController(), nullptr) << "a registration opened";
}

// A viewer of the demo's audience, as the room's 观众 lists them: their head shows there, and their
// card (资料) opens with their name and portrait, not with "加载失败" over an empty card.
TEST_F(TourTest, ADemoViewersCardOpensFromTheAudienceWithTheirNameAndPortrait)
{
    startToTheHall();
    ASSERT_FALSE(HasFatalFailure());
    VideoChatViewController* room = enterRoomFromTheHall();
    ASSERT_NE(room, nullptr);
    tap(QStringLiteral("audienceBtn"));
    VideoChatTableViewCell* viewer = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            for (auto* cell : window->findChildren<VideoChatTableViewCell*>())
                if (isShowing(cell) && cell->nickNameLabel->text() == QStringLiteral("夜归人"))
                    viewer = cell;
            return viewer && showsPicture(viewer->headIconBtn->imageForState(), "man");
        },
        kReplyMs))
        << "夜归人 is not listed with a head of their own";
    screenshot("tour", "demo_viewer_in_audience");

    Touch::tap(viewer->backgroundButton);
    settle(300);
    VideoChatTableViewExpandCell* expanded = nullptr; // the row, open
    for (auto* cell : window->findChildren<VideoChatTableViewExpandCell*>())
        if (isShowing(cell) && cell->nickNameLabel->text() == QStringLiteral("夜归人"))
            expanded = cell;
    ASSERT_NE(expanded, nullptr) << "the row did not open";
    Touch::tap(expanded->infoButton);
    auto* card = waitForTop<LuvoNameCardViewController>();
    ASSERT_NE(card, nullptr);
    const QString failed = localizedString(QStringLiteral("Loading Failed"));
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return (!isViewHidden(card->scrollView()) && !card->loadingView()) || showsText(failed);
        },
        kReplyMs));
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return showsText(failed) || showsPicture(card->imgHeadIcon()->image(), "man");
        },
        kReplyMs));
    settle(600); // the card's way in ends
    expectNoKeyShown("demo_viewer_card");
    EXPECT_FALSE(showsText(failed));
    EXPECT_EQ(card->dataSource()->userInfo()->nickname, QStringLiteral("夜归人"));
    EXPECT_TRUE(showsText(QStringLiteral("夜归人")));
    EXPECT_TRUE(showsPicture(card->imgHeadIcon()->image(), "man"));
}

// The token ends elsewhere and the user's next request brings the invalid-login alert. Its Cancel
// logs out with the very token the server has just refused: that logout's own refusal is the
// logout done, not news of another login, and the alert stays away.
TEST_F(TourTest, CancelOnTheLoginAlertLogsOutWithTheRefusedTokenAndTheAlertShowsOnce)
{
    startToTheHall();
    ASSERT_FALSE(HasFatalFailure());
    QObject owner;
    int notices = 0;
    NotificationCenter::defaultCenter().addObserver(&owner, QString::fromLatin1(kTokenInvalidNotification),
                                                    [&](const Notification&) { ++notices; });
    const auto logouts = [&] { return (*server)->requestsForFunc(QLatin1String(luvo::devserver::kFuncLogout)).size(); };
    const auto loginAlertsShown = [&] {
        int shown = 0;
        for (AlertView* alert : window->findChildren<AlertView*>())
            shown += alert->isVisible() && alert->title() == localizedString(QStringLiteral("LoginAtOtherPlace"));
        return shown;
    };

    bool ended = false;
    LuvoRequest::send(&owner, std::make_shared<HttpRequestLogoutParam>(),
                      [&](const HttpResponseResult&) { ended = true; });
    ASSERT_TRUE(runUntil([&] { return ended; }, kReplyMs));
    ASSERT_EQ(logouts(), 1);
    LuvoRequest::send(&owner, std::make_shared<HttpRequestMyManagedParam>(), nullptr);
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return loginAlertsShown() > 0;
        },
        kReplyMs));
    EXPECT_EQ(notices, 1);
    screenshot("tour", "login_elsewhere_alert");

    tapAlertButton(0); // Cancel
    ASSERT_TRUE(runUntil([&] { return logouts() == 2; }, kReplyMs));
    ASSERT_TRUE(Dispatch::waitForGlobal(kReplyMs));
    drainMainQueue();
    settle(1000);
    EXPECT_EQ(loginAlertsShown(), 0) << "the alert came back";
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(app->isUserLogined());
    EXPECT_EQ(currentUserCredentials().userId, 0);
    EXPECT_EQ(app->rootViewController()->selectedIndex(), 0) << "back on the home tab";
    expectNoKeyShown("login_elsewhere_cancelled");
}

// Recharge asks for its promotion only once review mode is settled, by the application delegate's
// own check: on a channel whose versions go to review, a launch whose check got no answer (here its
// settled state taken away, as after a launch without the network) leaves it open, so recharge has
// the delegate ask the server first, and asks nothing of it once it is settled.
TEST_F(TourTest, RechargeAsksForItsPromotionOnceTheDelegatesReviewCheckHasSettled)
{
    const ScopedSetting channel("STOREID", "501");
    startToTheHall();
    ASSERT_FALSE(HasFatalFailure());
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(QLatin1String(kHaveCheckReviewState));
    defaults.removeObjectForKey(QLatin1String(kReviewStateVersion));
    ASSERT_TRUE(app->isReviewing()) << "unsettled counts as under review";
    const auto asked = [&](const char* funcTag) { return (*server)->requestsForFunc(QLatin1String(funcTag)); };
    const qsizetype reviewsBefore = asked(luvo::devserver::kFuncReviewing).size();

    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        const qsizetype promotionsBefore = asked(luvo::devserver::kFuncRechargePromote).size();
        app->showRechargeView();
        auto* recharge = waitForTop<LuvoIAPViewController>();
        ASSERT_NE(recharge, nullptr);
        ASSERT_TRUE(runUntil(
            [&] {
                settle(100);
                return asked(luvo::devserver::kFuncRechargePromote).size() > promotionsBefore &&
                       !recharge->infoLabel()->text().isEmpty();
            },
            kReplyMs))
            << "no promotion";
        const auto reviews = asked(luvo::devserver::kFuncReviewing);
        ASSERT_EQ(reviews.size(), reviewsBefore + 1) << "the server asked once, on the first visit";
        EXPECT_LT(reviews.last().id, asked(luvo::devserver::kFuncRechargePromote).last().id)
            << "the promotion was asked for before review mode was settled";
        EXPECT_FALSE(app->isReviewing()) << "settled: this version is not the one under review";
        if (visit == 0)
            expectNoKeyShown("recharge_promotion");
        tapShown(QStringLiteral("backButton"));
        settle(600);
    }
}

} // namespace
