// Sharing the room: the sheet over the screenshot, the texts and the link by case, each target's
// stand-in, the Sina Weibo binding's callbacks and the SMS composer's answers.
#include "Luvo/Common/LXActivity.h"
#include "Luvo/Common/LuvoShareViewController.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/Room/RoomLoginPrompt.h"
#include "platform/message_compose.h"
#include "platform/outside_platforms.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/user_defaults.h"
#include "tests/room_actions/room_actions_fixture.h"

#include <QUrlQuery>

namespace {

using luvo_tools_detail::localizedFormat;

class RoomShareTest : public RoomActionsFixture {
protected:
    // Opens the room as the host (broadcasting) or a viewer, and the share sheet over it.
    VideoChatViewController* openForShare(bool host)
    {
        if (host) {
            signInAs(kRoom);
            // The host's one-time usage notice was read on an earlier visit.
            UserDefaults::standardUserDefaults().setIntegerForKey(1, QStringLiteral("ShowChatWarningLive"));
        }
        VideoChatViewController* room = enterRoom(); // connected: the bar's comings and goings send the star requests
        room->roomState().liveChatMode = host;
        room->setNickName(QStringLiteral("主播&小美"));
        app.nav = room->navigationController();
        settle();
        return room;
    }
    void openSheet()
    {
        // The button is on the seats strip, which comes and goes with the bar; a tap on the video
        // brings them back.
        if (auto* share = window->findChild<QWidget*>("shareBtn"); share && !share->isVisibleTo(window))
            tap(QPointF(30, 200));
        settle(300); // the strip slides in with the bar
        tap("shareBtn");
        settle(300);
        ASSERT_NE(window->findChild<LXActivity*>("shareSheet"), nullptr);
        settle();
    }
    static QUrlQuery linkQuery(const QString& link) { return QUrlQuery(QUrl(link).query()); }
};

TEST_F(RoomShareTest, TitlesTextsAndLinkFollowWhoSharesWhat)
{
    QQLibrary::setInstalled(true, true);
    struct Row {
        bool host;
        const char* contest; // null: the room
        const char* title;
        const char* msgTitle;
        QString text;
        int kind;
    };
    const QString host = QStringLiteral("主播&小美");
    const Row rows[] = {
        {true, nullptr, "Convene Friends", "Jy anchor invitation", localizedFormat("RoomLiveShareString", {kRoom}), 1},
        {false, nullptr, "Sharing to friend", "Jy anchor Recommended",
         localizedFormat("RoomShareString", {host, kRoom}), 2},
        {true, "春季赛 & 决赛", "La Vote", "La Vote", localizedFormat("Match Share Text for Own", {"春季赛 & 决赛"}),
         3},
        {false, "春季赛 & 决赛", "La Vote", "La Vote", localizedFormat("Match Share Text", {"春季赛 & 决赛", host}), 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        VideoChatViewController* room = openForShare(row.host);
        if (row.contest)
            room->actions()->setMatchTitle(QString::fromUtf8(row.contest));
        openSheet();
        EXPECT_FALSE(room->header()->isShowing()); // hidden for the picture
        ASSERT_NE(room->actions()->screenShotImage(), nullptr);
        EXPECT_EQ(room->actions()->screenShotImage()->bitmap().size(), QSize(320, 568));
        EXPECT_EQ(room->actions()->getShareTitle(), localizedString(row.title));
        if (row.kind == 1)
            screenshot("room_actions", "share_sheet");

        tap("shareButton2"); // QQ zone
        ASSERT_FALSE(QQLibrary::qzoneNews().isEmpty());
        const QQLibrary::QZoneNews news = QQLibrary::qzoneNews().last();
        EXPECT_EQ(news.title, localizedString(row.msgTitle));
        EXPECT_EQ(news.description, row.text);
        const QUrlQuery link = linkQuery(news.url);
        EXPECT_EQ(link.queryItemValue("roomId").toInt(), kRoom);
        EXPECT_EQ(link.queryItemValue("userId").toInt(), row.host ? kRoom : kViewer);
        EXPECT_EQ(link.queryItemValue("match", QUrl::FullyDecoded),
                  row.contest ? QString::fromUtf8(row.contest) : QString());
        EXPECT_EQ(link.queryItemValue("kind").toInt(), row.kind);
        EXPECT_GT(link.queryItemValue("t").toLongLong(), 0);
        // Handed over: the next share from the button is a room share again.
        EXPECT_EQ(room->actions()->screenShotImage(), nullptr);
        EXPECT_TRUE(room->actions()->matchTitle().isEmpty());
        EXPECT_EQ(RoomActions::lastShareIndex(), 2);
        room->onBackButtonTaped(nullptr);
        settle();
        signInAs(kViewer);
    }
}

TEST_F(RoomShareTest, AGuestGetsTheLoginPanelAndNoSheet)
{
    signIn(0);
    VideoChatViewController* room = openRoom();
    settle();
    room->actions()->onShareBtnClicked();
    settle();
    EXPECT_EQ(window->findChild<LXActivity*>("shareSheet"), nullptr);
    ASSERT_NE(room->loginPrompt()->panel(), nullptr);
    EXPECT_FALSE(isViewHidden(room->loginPrompt()->panel()));
    EXPECT_EQ(room->actions()->screenShotImage(), nullptr);
}

TEST_F(RoomShareTest, WeChatGetsItsOwnTextAndTheScene)
{
    WeChatLibrary::setInstalled(true);
    VideoChatViewController* room = openForShare(false);
    for (int index : {0, 1}) {
        openSheet();
        tap(QStringLiteral("shareButton%1").arg(index));
        settle();
    }
    const auto sent = WeChatLibrary::sentMessages();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].scene, WeChatLibrary::kSceneSession);
    EXPECT_EQ(sent[1].scene, WeChatLibrary::kSceneTimeline);
    const QString text = localizedFormat("RoomWeixinShareString", {room->nickName(), kRoom});
    EXPECT_EQ(sent[0].message.description, text);
    EXPECT_EQ(sent[1].message.title, text);
    EXPECT_FALSE(sent[0].message.thumbnail.isNull()); // the screenshot
    EXPECT_EQ(linkQuery(sent[0].message.webpageUrl).queryItemValue("kind").toInt(), 2);
}

// WeChat's answer to a share is told in the room; answers to
// the other kinds of requests are not the room's.
TEST_F(RoomShareTest, WeChatsAnswerToAShareIsToldInTheRoom)
{
    openForShare(false);
    const struct {
        const char* name;
        WeChatLibrary::Response::Kind kind;
        int errCode;
        const char* toast; // null: none
    } rows[] = {
        {"shared", WeChatLibrary::Response::Kind::SendMessage, 0, "Share Succeed"},
        {"cancelled", WeChatLibrary::Response::Kind::SendMessage, -2, "Share Failed"},
        {"refused", WeChatLibrary::Response::Kind::SendMessage, -3, "Share Failed"},
        {"a payment's answer", WeChatLibrary::Response::Kind::Pay, 0, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clearToasts();
        WeChatLibrary::Response response;
        response.kind = row.kind;
        response.errCode = row.errCode;
        web.wx->onResp(response);
        settle();
        EXPECT_EQ(toast(), row.toast ? localizedString(row.toast) : QString());
        if (row.errCode == 0 && row.toast)
            screenshot("room", "share_result_toast");
    }
}

TEST_F(RoomShareTest, AnUnboundSinaWeiboKeepsTheShareForTheBindingCallbacks)
{
    VideoChatViewController* room = openForShare(false);
    // Cancelled binding: the share is cleared.
    room->actions()->setMatchTitle("春季赛");
    openSheet();
    tap("shareButton3");
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_NE(room->actions()->screenShotImage(), nullptr);
    EXPECT_EQ(room->actions()->matchTitle(), "春季赛");
    tapAlertButton(OtherPlatformAuth::kCancelButtonIndex);
    EXPECT_EQ(room->actions()->screenShotImage(), nullptr);
    EXPECT_TRUE(room->actions()->matchTitle().isEmpty());

    // The binding fails: its text as a toast, the share cleared.
    openSheet();
    tap("shareButton3");
    tapAlertButton(OtherPlatformAuth::kBindButtonIndex);
    settle();
    auto* binding = dynamic_cast<OtherPlatformBindingDelegate*>(web.weibo->delegate());
    ASSERT_NE(binding, nullptr);
    binding->otherPlatformDidAutherized(web.weibo.get());
    binding->otherPlatformDidBindCompleted(web.weibo.get(), "账号已被绑定");
    settle(0);
    EXPECT_EQ(toast(), "账号已被绑定");
    EXPECT_EQ(room->actions()->screenShotImage(), nullptr);
    clearToasts();

    // The binding succeeds: the share screen opens on Sina Weibo with the room's text and link.
    openSheet();
    tap("shareButton3");
    tapAlertButton(OtherPlatformAuth::kBindButtonIndex);
    settle();
    binding->otherPlatformDidBindCompleted(web.weibo.get(), QString());
    settle();
    auto* compose = qobject_cast<LuvoShareViewController*>(app.nav->topViewController());
    ASSERT_NE(compose, nullptr);
    EXPECT_EQ(compose->initSelBtnType(), 3);
    EXPECT_EQ(compose->msgText(), localizedFormat("RoomShareString", {room->nickName(), kRoom}));
    EXPECT_NE(compose->screenShotImage(), nullptr);
    EXPECT_EQ(room->actions()->screenShotImage(), nullptr);
}

TEST_F(RoomShareTest, SmsReportsEachOutcome)
{
    VideoChatViewController* room = openForShare(false);
    // No SMS on the device.
    openSheet();
    tap("shareButton4");
    EXPECT_EQ(toast(), localizedString("Your device does not support SMS function"));
    EXPECT_TRUE(MessageCompose::openBody().isNull());
    clearToasts();

    MessageCompose::setCanSendText(true);
    struct Row {
        MessageCompose::Result result;
        const char* toast; // empty: none
    };
    const Row rows[] = {{MessageCompose::Result::Sent, "SMS sent successfully"},
                        {MessageCompose::Result::Failed, "SMS sent failed"},
                        {MessageCompose::Result::Cancelled, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.toast);
        openSheet();
        tap("shareButton4");
        const QString body = MessageCompose::openBody();
        EXPECT_TRUE(body.startsWith(localizedFormat("RoomShareString", {room->nickName(), kRoom}) + "（"));
        EXPECT_TRUE(body.contains("kind=2"));
        ASSERT_TRUE(MessageCompose::finish(row.result));
        settle(0);
        EXPECT_EQ(toast(), *row.toast ? localizedString(row.toast) : QString());
        clearToasts();
    }
}

} // namespace
