// The room's chat and notice frames through the devserver's room into the room's two chat pages:
// public and private lines (an HD viewer's comment among them), the private backlog and its unread
// count, history pages to the right child screen only, the pages' "more" buttons to their history
// screens, announcements, prompts and login notices, and a flood of chat frames.
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChat/LuvoChatHistoryViewController.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/marquee_label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"
#include "tests/support/chat_page_fixture.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/fake_web_entry_points.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Runs a room screen against the scoped dev server and reads the chat lines back out of its two
// web pages. Tests enter with enterRoom(), send frames with push(), and compare what linesOf() or
// publicLines() finds with the expected text. push() ends each batch with a numbered marker line
// and waits for it on the public page, so the checks after it see the batch handled. The signed-in
// user has id 7, and chat() addresses its private lines to that id.
constexpr int kRoom = 100101;

// A child screen of a given kind that records what it is handed.
class FakeChild : public QObject, public ChildViewControllerDelegate {
public:
    explicit FakeChild(ChildScreenKind kind) : kind_(kind) {}
    ChildScreenKind childScreenKind() const override { return kind_; }
    // Appends the whole list as one entry, so the size of lists is the number of hand-overs, not
    // of chat lines.
    void refreshWithNewArray(const QVariantList& list) override { lists << list; }
    QList<QVariantList> lists;

private:
    ChildScreenKind kind_;
};

// Compact output keeps the frame on one line; a null variant becomes a JSON null, which the
// announcement test relies on.
QString json(const QVariantMap& map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// Builds a chat frame: type 2 goes to user 7, other types carry -1 as the receiver. For example,
// chat(2, "psst") comes from User12 and shows on the private page as "User12对我悄悄说：psst".
QString chat(int chatType, const QString& content, int from = 12)
{
    return json({{"MsgTag", 10010209},
                 {"chatType", chatType},
                 {"sUserId", from},
                 {"sNickname", QStringLiteral("User%1").arg(from)},
                 {"dUserId", chatType == 2 ? 7 : -1},
                 {"dNickname", "me"},
                 {"content", content}});
}

class RoomChatTest : public ChatPageTest {
protected:
    // The credentials and the user record must carry the same id, 7, since chat() writes that id
    // into private lines as their receiver.
    void SetUp() override
    {
        ChatPageTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        setCurrentUserProvider([] { return CurrentUserCredentials{7, QStringLiteral("tk-7")}; });
        user.me->userId = 7;
    }
    // The server goes last, after the base fixture's own tear-down, so whatever that still does
    // finds it running.
    void TearDown() override
    {
        setCurrentUserProvider(nullptr);
        ChatPageTest::TearDown();
        server.reset();
    }

    // Shows the room and waits for both pages before it connects, so the lines of the entry find
    // loaded pages. The load is checked with EXPECT because ASSERT cannot be used in a method that
    // returns a value.
    VideoChatViewController* enterRoom()
    {
        // The guide of a first visit was seen: both pages load at once.
        UserDefaults::standardUserDefaults().setIntegerForKey(1, "showRoomGuide");
        UserDefaults::standardUserDefaults().setIntegerForKey(1, "showRoomGuide2_41");
        auto* room = new VideoChatViewController;
        room->setRoomID(kRoom);
        app.room = room;
        openScreen(room);
        EXPECT_TRUE(runUntil([&] { return room->chat()->chatPagesReady(); }, kPageMs)) << "the chat pages did not load";
        waitForPage(webPage(room->chat()->publicPage()));
        waitForPage(webPage(room->chat()->privatePage()));
        room->connectRoom();
        waitFor([&] { return room->isConnected(); });
        return room;
    }
    // Pushes frames and waits until the room has handled them (a marker line reaches the public page).
    void push(VideoChatViewController* room, QStringList frames)
    {
        // The number grows with each push, so the wait cannot be satisfied by a marker that an
        // earlier push left on the page.
        const QString marker = QStringLiteral("marker %1").arg(++markers);
        frames << json({{"MsgTag", 30000001}, {"content", marker}});
        dev().pushFrames(kRoom, frames);
        // A time-out here ends only push(): the flush below is skipped and the calling test runs
        // on, so later failures in it may just follow from this one.
        ASSERT_TRUE(runUntil(
            [&] {
                return eval(webView(room->chat()->publicView()), "document.getElementById('lines').textContent")
                    .contains(marker);
            },
            kPageMs));
        // The marker proves nothing about the private page, which gets its own flush before a test
        // reads it.
        flush(webView(room->chat()->privateView()));
    }
    // Gives the public page's lines without the markers of push() and the two welcome lines. Tests
    // that call linesOf() on the public view directly still see both.
    QStringList publicLines(VideoChatViewController* room)
    {
        QStringList lines = linesOf(webView(room->chat()->publicView()));
        // The welcome lines of the host's record are not what these cases look at.
        const QStringList welcome{"L:" + localizedString("System Message: welcome, charge"),
                                  "L:" + localizedString("System Message: share")};
        lines.removeIf([&](const QString& line) { return line.startsWith("L:marker") || welcome.contains(line); });
        return lines;
    }

    luvo::devserver::DevServer& dev() { return server->server(); }

    FakeEntryPoints app;
    FakeWebEntryPoints user; // the current user's record, as the application hands it to screens
    std::unique_ptr<ScopedDevServer> server;
    int markers = 0;
};

// Type 1 lines belong to the public page and type 2 lines to the private one, where each adds to
// the unread count while that page is not showing.
TEST_F(RoomChatTest, ChatLinesGoToTheirPagesAndCountUnreadPrivateLines)
{
    auto* room = enterRoom();
    // An HD viewer's comment (the subtitle frame) is a line of the public page too.
    push(room, {chat(1, "hello all"), chat(2, "psst"), chat(2, "again"),
                json({{"MsgTag", 10010300}, {"sUserId", 31}, {"sNickname", "HDFan"}, {"content", "from HD"}})});
    EXPECT_EQ(publicLines(room), (QStringList{"L:User12说：hello all", "L:HDFan说：from HD"}));
    EXPECT_EQ(linesOf(webView(room->chat()->privateView())),
              (QStringList{"L:User12对我悄悄说：psst", "L:User12对我悄悄说：again"}));
    EXPECT_EQ(room->chat()->newPrivateMsgCount(), 2);

    // The count is read only after one more private line, so the 0 covers both the two old lines
    // being cleared and the new one not counting.
    room->chat()->setPrivateChatShowing(true);
    push(room, {chat(2, "seen")});
    EXPECT_EQ(room->chat()->newPrivateMsgCount(), 0);
}

// A backlog frame (10010263) carries its lines as JSON texts in "l". Each element lowers the
// user's unread total, even one that shows no line.
TEST_F(RoomChatTest, BacklogInReverseOrderAndTheUnreadCountNeverBelowZero)
{
    auto* room = enterRoom();
    QStringList posted;
    QObject observer;
    for (const char* name : {kUserMessageChangedNotification, kChangePlistMsgCountNotification}) {
        NotificationCenter::defaultCenter().addObserver(&observer, name, [&](const Notification& n) {
            // A notification without a room id is recorded with 0, since toInt() of a missing
            // value is 0. That is where the 0 after kUserMessageChangedNotification in the
            // expected list comes from.
            posted << n.name + QString::number(n.userInfo.value("roomId").toInt());
        });
    }
    struct Row {
        int unreadBefore;
        int unreadAfter;
    };
    // The backlog has four elements: 5 unread become 5 - 4 = 1, while 2 stop at 0 instead of going
    // to -2.
    for (const Row row : {Row{5, 1}, Row{2, 0}}) {
        user.me->msgTotalCount = row.unreadBefore;
        posted.clear();
        // Empties the page between the rounds, or the second comparison would also find the first
        // round's two lines.
        webPage(room->chat()->privatePage())->clear();
        // Newest last: the page shows the last element first.
        const QVariantList backlog{chat(2, "first"), QStringLiteral("{not json"),
                                   json({{"MsgTag", 10010208}, {"giftId", 1}}), chat(2, "second")};
        push(room, {json({{"MsgTag", 10010263}, {"l", backlog}})});
        // Only the two chat frames show; the broken text and the gift frame are passed over
        // without stopping the rest.
        EXPECT_EQ(linesOf(webView(room->chat()->privateView())),
                  (QStringList{"L:User12对我悄悄说：second", "L:User12对我悄悄说：first"}));
        EXPECT_EQ(user.me->msgTotalCount, row.unreadAfter);
        EXPECT_EQ(posted, (QStringList{"kUserMessageChangedNotification0",
                                       QStringLiteral("kChangePlistMsgCountNotification%1").arg(kRoom)}));
    }
}

// A changed account (a prize claimed, a purchase) logs the room in again over the lines it shows:
// they stay, and the welcome is not said twice. Other reconnects start the pages afresh.
TEST_F(RoomChatTest, TheLinesStayAcrossTheReconnectOfAnAccountChangeOnly)
{
    // Each round enters two lines, posts a notification that makes the room reconnect, and
    // compares the pages before and after.
    auto* room = enterRoom();
    WebView* publicPage = webView(room->chat()->publicView());
    WebView* privatePage = webView(room->chat()->privateView());
    struct Row {
        const char* notification;
        bool keeps;
    };
    int round = 0;
    for (const Row row : {Row{kMyInfoChangedNotification, true}, Row{kApplicationBecomeActive, false}}) {
        SCOPED_TRACE(row.notification);
        // Numbered, so that the second round's line cannot be mistaken for the first round's,
        // which is still on the page by then.
        const QString before = QStringLiteral("before %1").arg(++round);
        push(room, {chat(1, before), chat(2, "psst")});
        const QStringList shown = linesOf(publicPage);
        const QStringList shownPrivate = linesOf(privatePage);
        ASSERT_TRUE(shown.contains("L:User12说：" + before));

        NotificationCenter::defaultCenter().post(QString::fromLatin1(row.notification));
        // Checked right after post() returns: the room drops its connection within the
        // notification, before the wait for the new one starts.
        EXPECT_FALSE(room->isConnected());
        waitFor([&] { return room->isConnected(); });
        push(room, {chat(1, "after")});

        const QStringList now = linesOf(publicPage);
        if (row.keeps) {
            // The old lines must still stand at the front, unchanged and in the same order,
            // markers and welcome included.
            EXPECT_EQ(now.mid(0, shown.size()), shown);
            QStringList added = now.mid(shown.size());
            // Only markers are taken out here, not the welcome lines as in publicLines(), so a
            // welcome said a second time would fail the comparison.
            added.removeIf([](const QString& line) { return line.startsWith("L:marker"); });
            EXPECT_EQ(added, QStringList{"L:User12说：after"});
            EXPECT_EQ(linesOf(privatePage), shownPrivate);
            paintedScreenshot("room", "chat-after-account-change");
        } else {
            EXPECT_FALSE(now.contains("L:User12说：" + before));
            // publicLines() is used on this side because the welcome is not what a fresh page is
            // judged by.
            EXPECT_EQ(publicLines(room), QStringList{"L:User12说：after"});
            EXPECT_FALSE(linesOf(privatePage).contains("L:User12对我悄悄说：psst"));
        }
    }
}

// Frame 10010264 holds a page of public history and 10010263 private lines. The second is a
// history page only while a private history screen is the child; otherwise it is a backlog and
// lowers the unread total.
TEST_F(RoomChatTest, ListsGoOnlyToTheChildScreenOfTheirKind)
{
    auto* room = enterRoom();
    const QVariantList page{chat(2, "old")};
    user.me->msgTotalCount = 3;

    FakeChild songs(ChildScreenKind::SongList);
    room->chat()->setChildDelegate(&songs);
    push(room, {json({{"MsgTag", 10010264}, {"l", page}}), json({{"MsgTag", 10010263}, {"l", page}})});
    EXPECT_TRUE(songs.lists.isEmpty());
    EXPECT_EQ(linesOf(webView(room->chat()->privateView())),
              QStringList{"L:User12对我悄悄说：old"}); // a backlog, not a page
    EXPECT_EQ(user.me->msgTotalCount, 2);

    // The public history screen takes only the 10010264 list. The private list still counts as a
    // backlog, so the total goes from 2 to 1, and the last push must leave it there.
    FakeChild publicHistory(ChildScreenKind::PublicChatHistory);
    room->chat()->setChildDelegate(&publicHistory);
    push(room, {json({{"MsgTag", 10010264}, {"l", page}}), json({{"MsgTag", 10010263}, {"l", page}})});
    ASSERT_EQ(publicHistory.lists.size(), 1);
    EXPECT_EQ(publicHistory.lists[0], page);

    FakeChild privateHistory(ChildScreenKind::PrivateChatHistory);
    room->chat()->setChildDelegate(&privateHistory);
    push(room, {json({{"MsgTag", 10010264}, {"l", page}}), json({{"MsgTag", 10010263}, {"l", page}})});
    ASSERT_EQ(privateHistory.lists.size(), 1); // the private page only
    EXPECT_EQ(user.me->msgTotalCount, 1);      // the history page is not a backlog
}

TEST_F(RoomChatTest, EachPagesMoreButtonOpensItsHistoryScreenOverTheRoom)
{
    auto* room = enterRoom();
    // The history screens are looked for on the room's own navigation stack.
    app.nav = room->navigationController();
    const struct {
        const char* name;
        QWidget* page;
        bool isPrivate;
    } pages[] = {{"public", room->chat()->publicView(), false}, {"private", room->chat()->privateView(), true}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        auto* page = qobject_cast<ChatWebView*>(p.page);
        ASSERT_NE(page, nullptr);
        page->moreBtn()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        settle();
        auto* history = qobject_cast<LuvoChatHistoryViewController*>(app.nav->topViewController());
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(history->bPrivate(), p.isPrivate);
        // Takes the history screen off again, so the second button is pressed with the room on top
        // and not over the first history.
        app.nav->popViewController(false);
        settle();
    }
}

TEST_F(RoomChatTest, AnnouncementPromptsAndLoginNotices)
{
    auto* room = enterRoom();
    // Searches anew on each call, because an announcement may replace the label. The size checks
    // of 1 therefore also show that no earlier label is left beside the new one.
    const auto noticeLabels = [&] {
        QList<Label*> labels;
        for (Label* label : room->userInfoView()->findChildren<Label*>()) {
            if (viewTag(label) == 123)
                labels << label;
        }
        return labels;
    };
    // An explicit JSON null as the content counts as no announcement and gives the stand-by text.
    push(room, {json({{"MsgTag", 10010229}, {"noticeContent", QVariant::fromValue(nullptr)}})});
    drainMainQueue();
    ASSERT_EQ(noticeLabels().size(), 1);
    EXPECT_EQ(noticeLabels()[0]->text(), localizedString("No announcement"));
    push(room, {json({{"MsgTag", 10010229}, {"noticeContent", "Tonight at 8"}})});
    drainMainQueue();
    ASSERT_EQ(noticeLabels().size(), 1);
    EXPECT_EQ(noticeLabels()[0]->text(), "Tonight at 8");
    // A long announcement scrolls: a 5 s pause, then 10 s through, its ends faded.
    const QString longNotice =
        QStringLiteral("今晚八点主播生日专场，全场礼物加倍，十点整抽出三位幸运观众送出签名照，记得准时来哦！");
    push(room, {json({{"MsgTag", 10010229}, {"noticeContent", longNotice}})});
    drainMainQueue();
    ASSERT_EQ(noticeLabels().size(), 1);
    auto* marquee = dynamic_cast<MarqueeLabel*>(noticeLabels()[0]);
    ASSERT_NE(marquee, nullptr);
    EXPECT_EQ(marquee->text(), longNotice);
    EXPECT_EQ(marquee->fadeLength(), 10);
    EXPECT_EQ(marquee->animationDelay(), 5'000);
    EXPECT_EQ(marquee->scrollDuration(), 10'000);
    EXPECT_TRUE(marquee->isScrolling());
    // 4 s lie within the 5 s pause, so the text has not moved; the next 4 s make 8 s, about 3 s
    // into the scroll.
    settle(4'000);
    EXPECT_EQ(marquee->scrollOffset(), 0);
    settle(4'000);
    EXPECT_GT(marquee->scrollOffset(), 0);
    paintedScreenshot("room", "announcement_scrolling");

    // A login notice needs its text and the host's name; in live-chat mode none shows.
    room->setNickName(QString()); // the host's record has named the host: forget it again
    // Without a host name neither frame shows, not even the one with a text; the next push tests
    // the reverse, a name without a text.
    push(room, {json({{"MsgTag", 10010248}, {"a", "hi"}}), json({{"MsgTag", 10010248}})});
    EXPECT_EQ(lineCount(webView(room->chat()->privateView())), 0);
    room->setNickName("Host");
    push(room, {json({{"MsgTag", 10010248}})});
    EXPECT_EQ(lineCount(webView(room->chat()->privateView())), 0);
    push(room, {json({{"MsgTag", 10010248}, {"a", "welcome back"}})});
    EXPECT_EQ(linesOf(webView(room->chat()->privateView())), QStringList{"L:Host对我说：welcome back"});
    // A login notice is a private line like the others and counts as unread.
    EXPECT_EQ(room->chat()->newPrivateMsgCount(), 1);
    room->roomState().liveChatMode = true;
    push(room, {json({{"MsgTag", 10010248}, {"a", "again"}})});
    // Still the one line from "welcome back": live-chat mode kept the second notice out.
    EXPECT_EQ(lineCount(webView(room->chat()->privateView())), 1);

    // A prompt without its text shows nothing, not even a toast; with a text, a toast unless a
    // child screen takes it.
    const auto toasts = [&] {
        QStringList texts;
        for (ProgressHUD* hud : window->findChildren<ProgressHUD*>()) {
            if (hud->tag() == ToastView::kTag)
                texts << hud->detailsLabelText();
        }
        return texts;
    };
    push(room, {json({{"MsgTag", 40000001}})});
    EXPECT_TRUE(toasts().isEmpty());
    push(room, {json({{"MsgTag", 40000001}, {"content", "Sent"}})});
    EXPECT_EQ(toasts(), QStringList{"Sent"});
}

// 5000 frames from seven senders, ids 100 to 106, go out in one push; the page must keep at most
// 200 lines and still show the newest.
TEST_F(RoomChatTest, AFloodOfChatFramesStaysWithinThePageBound)
{
    auto* room = enterRoom();
    QStringList frames;
    for (int i = 1; i <= 5000; ++i)
        frames << chat(1, QStringLiteral("flood %1 [x_01good]").arg(i), 100 + i % 7);
    push(room, frames);
    const QStringList lines = linesOf(webView(room->chat()->publicView()));
    EXPECT_LE(lines.size(), 200);
    // 4999 % 7 is 1, hence User101. The emoticon code adds no text to the line, which is why it
    // ends in a space.
    EXPECT_TRUE(lines.contains("L:User101说：flood 4999 ")) << lines.last().toStdString();

    // A busy room's chat as the user sees it.
    push(room, {json({{"MsgTag", 20020123},
                      {"userInfo", QVariantMap{{"userId", 31}, {"nickname", "Lily"}, {"isSuperVip", true}}}}),
                chat(1, "大家好 [x_08laugh][x_15lovely]", 31),
                json({{"MsgTag", 60000002},
                      {"sUserId", 1},
                      {"sNickname", "Admin"},
                      {"dUserId", 44},
                      {"dNickname", "Spam<b>"},
                      {"content", "no ads"}}),
                json({{"MsgTag", 10010209},
                      {"sUserId", 7},
                      {"sNickname", "self"},
                      {"dUserId", 31},
                      {"dNickname", "Lily"},
                      {"fansListRank", 1},
                      {"content", "<img src=x onerror=alert(1)> hi Lily"}})});
    flush(webView(room->chat()->publicView()));
    paintedScreenshot("roomchat", "busy_chat"); // the page follows the new lines on the way
}

} // namespace
