// The chat feature on its own: attached to a fake room context whose channel is the real room channel
// on the devserver's room hub, with chat pages of the suite's own that keep each line as its kind and
// what it names (no room screen, no browser). The chat frames onto the public or the private page and
// the unread count, the public page the first visit's guide holds back, the welcome by the user and
// the live-chat mode, kicks and silences from the state's chat area, history lists to the child
// screen of their kind, the private backlog, the history requests, prompts, login notices, the
// announcement in the host's information view, the reset, the pages' loading and taps handed to the
// room, and the history screens the room makes.
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"

#include "platform/string_table.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/room_feature_test.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// A chat page: each line as its kind and what it names ("chat hello", "kick Lily by Mod 5").
class RecordedPage : public RoomChatPage {
public:
    QStringList lines;
    RoomChatPageDelegate* delegate = nullptr;

    void setDelegate(RoomChatPageDelegate* d) override { delegate = d; }
    void addSystemMessageAndAddition(const QString& text, const QString&) override { lines << "system " + text; }
    void addChatMessage(const QVariantMap& frame) override { lines << "chat " + frame.value("content").toString(); }
    void addGiftMessageIcon(const QVariantMap&, const QString& icon) override { lines << "gift " + icon; }
    void addSubtitleMessage(const QVariantMap& frame) override
    {
        lines << "subtitle " + frame.value("content").toString();
    }
    void addSystemAlertMessage(const QVariantMap& frame) override
    {
        lines << "alert " + frame.value("content").toString();
    }
    void addUserInMessage(const QVariantMap&) override { lines << "arrival"; }
    void addAwardMessage(const QVariantMap&) override { lines << "award"; }
    void addLuckyStarMessageIcon(const QVariantMap&, const QString& icon) override { lines << "lucky star " + icon; }
    void addSilenceMessageBy(const ChatPerson& silenced, const ChatPerson& by) override
    {
        lines << QStringLiteral("silence %1 by %2").arg(silenced.nickname, by.nickname);
    }
    void addKickMessageByWithTime(const ChatPerson& kicked, const ChatPerson& by, int minutes) override
    {
        lines << QStringLiteral("kick %1 by %2 %3").arg(kicked.nickname, by.nickname).arg(minutes);
    }
    void addSunShineMessage(const QVariantMap&) override { lines << "sunshine"; }
    void addSunShineAwardMessage(const QVariantMap&) override { lines << "sunshine award"; }
    void addRedPaperResultMessage(const QVariantMap&) override { lines << "red packet result"; }
    void addFreshRedPaperMessageIcon(const QVariantMap&, const QString&) override { lines << "red packet"; }
    void clear() override { lines.clear(); }
    void unInit() override {}
};

// What the chat posts for the room and the audience, as text.
class RecordingPosts : public QObject {
public:
    QStringList calls;
    std::unique_ptr<ViewController> history; // the last history screen pushed

    void listen(RoomEvents& events)
    {
        events.chat.chatPagesLoaded.subscribe(this, [this] { calls << QStringLiteral("pagesLoaded"); });
        events.chat.privateCountChanged.subscribe(this, [this] { calls << QStringLiteral("privateCount"); });
        events.chat.liveChatWarningAsked.subscribe(this, [this] { calls << QStringLiteral("liveChatWarning"); });
        events.audience.userMenuAsked.subscribe(this, [this](int userId, const QString& nickname, bool isMys) {
            calls << QStringLiteral("menu %1 %2 %3").arg(userId).arg(nickname).arg(isMys);
        });
        events.chat.chatLinkTapped.subscribe(this, [this](int link) { calls << QStringLiteral("link %1").arg(link); });
        events.audience.giftToAsked.subscribe(this, [this](int userId, const QString& nickname) {
            calls << QStringLiteral("gift %1 %2").arg(userId).arg(nickname);
        });
        events.audience.chatToAsked.subscribe(this, [this](int userId, const QString& nickname, bool isPrivate) {
            calls << QStringLiteral("chatWith %1 %2 %3").arg(userId).arg(nickname).arg(isPrivate);
        });
        events.chat.historyPushAsked.subscribe(this, [this](ViewController* screen) { history.reset(screen); });
    }
};

QVariantMap chat(int chatType, const QString& content)
{
    return {{"MsgTag", RoomMsgTag::kChat},       {"chatType", chatType}, {"sUserId", 12},     {"sNickname", "User12"},
            {"dUserId", chatType == 2 ? 7 : -1}, {"dNickname", "me"},    {"content", content}};
}

QString json(const QVariantMap& map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

} // namespace

class RoomChatPagesTest : public RoomFeatureTest<RoomChatPages> {
protected:
    // The feature with recorded pages (`holdPublic`: the first visit's guide shows) and history
    // screens, the host's information view on the stage, attached and joined.
    void attach(bool holdPublic = false)
    {
        openScreen(room->screen());
        info = new View(QRectF(0, 0, 320, 64), room->slot(RoomContext::Slot::Stage));
        feature = std::make_unique<RoomChatPages>();
        host.listen(room->events());
        feature->setPages(
            nullptr, nullptr, [](bool) -> std::unique_ptr<RoomChatPage> { return std::make_unique<RecordedPage>(); },
            holdPublic);
        feature->setHistoryScreen([this](ChatHistoryRoom& parent, bool isPrivate, bool hdMode) -> ViewController* {
            histories << QStringLiteral("%1%2%3")
                             .arg(isPrivate ? "private" : "public")
                             .arg(hdMode ? " hd" : "")
                             .arg(&parent == feature.get() ? "" : " other room");
            return new ViewController;
        });
        feature->setInfoView(info);
        feature->attach(*room);
        room->join();
        waitFor([&] { return room->isConnected(); });
        settle(0);
    }
    static RecordedPage* recorded(RoomChatPage* page) { return static_cast<RecordedPage*>(page); }
    QStringList publicLines() const
    {
        return feature->publicPage() ? recorded(feature->publicPage())->lines : QStringList();
    }
    QStringList privateLines() const { return recorded(feature->privatePage())->lines; }
    // What the room's frame handlers do for the chat: the note in the state, the chat area marked.
    void tell(const RoomState::ChatNote& note)
    {
        room->state().chatNote = note;
        room->state().markChanged(RoomState::Area::Chat);
    }
    QList<Label*> noticeLabels() const
    {
        QList<Label*> labels;
        for (Label* label : info->findChildren<Label*>()) {
            if (viewTag(label) == 123)
                labels << label;
        }
        return labels;
    }

    RecordingPosts host;
    QStringList histories; // the history screens made: "public hd", "private"
    FakeWebEntryPoints user;
    QPointer<QWidget> info;
};

TEST_F(RoomChatPagesTest, ChatFramesGoToTheirPageAndPrivateLinesCountUnreadUntilThePrivatePageShows)
{
    attach();
    push({chat(1, "hello all"),
          chat(2, "psst"),
          chat(2, "psst again"),
          {{"MsgTag", RoomMsgTag::kSystemMsg}, {"content", "maintenance tonight"}},
          {{"MsgTag", RoomMsgTag::kSystemAlert}, {"content", "be kind"}},
          {{"MsgTag", RoomMsgTag::kSubtitle}, {"sUserId", 31}, {"sNickname", "HD fan"}, {"content", "from HD"}}});
    ASSERT_EQ(publicLines().size(), 4);
    EXPECT_TRUE(publicLines()[0].contains("hello all"));
    EXPECT_TRUE(publicLines()[1].contains("maintenance tonight"));
    EXPECT_EQ(publicLines()[3], "subtitle from HD"); // an HD viewer's comment
    ASSERT_EQ(privateLines().size(), 2);
    EXPECT_TRUE(privateLines()[1].contains("psst again"));
    EXPECT_EQ(feature->newPrivateMsgCount(), 2);
    EXPECT_EQ(host.calls, (QStringList{"privateCount", "privateCount"}));

    // The private page showing: nothing is unread, and a new private line leaves it so.
    feature->setPrivateChatShowing(true);
    EXPECT_TRUE(feature->isPrivateChatShowing());
    EXPECT_EQ(feature->newPrivateMsgCount(), 0);
    push({chat(2, "seen at once")});
    EXPECT_EQ(feature->newPrivateMsgCount(), 0);
    EXPECT_EQ(privateLines().size(), 3);
    feature->setPrivateChatShowing(false);
    push({chat(2, "later")});
    EXPECT_EQ(feature->newPrivateMsgCount(), 1);

    // A reconnection empties both pages and what was unread.
    feature->reset();
    EXPECT_TRUE(publicLines().isEmpty());
    EXPECT_TRUE(privateLines().isEmpty());
    EXPECT_EQ(feature->newPrivateMsgCount(), 0);
}

TEST_F(RoomChatPagesTest, TheGuideHoldsThePublicPageBackUntilItIsOpened)
{
    attach(/*holdPublic=*/true);
    const QVariantMap gift{{"sNickname", "Fan"}, {"dNickname", "Host"}, {"giftName", "Rose"}, {"giftCount", 1}};
    // Each line of the room's other frames, as the features and the state's chat area write it.
    const std::vector<std::function<void()>> writes{
        [&] {
            push({chat(1, "hello all"), {{"MsgTag", RoomMsgTag::kSystemMsg}, {"content", "sys"}}});
        },
        [&] {
            push({{{"MsgTag", RoomMsgTag::kSubtitle}, {"content", "from HD"}}});
        },
        [&] { feature->addGiftMessage(gift, "rose.png"); },
        [&] { feature->addAwardMessage(gift); },
        [&] {
            feature->addUserInMessage({{"userInfo", QVariantMap{{"userId", 31}, {"nickname", "Lily"}}}});
        },
        [&] { feature->addLuckyStarMessage(gift, "star.png"); },
        [&] {
            tell({RoomState::ChatNote::Kind::Kick, {0, 31, "Lily"}, {0, 2, "Mod"}, 5});
        },
        [&] {
            tell({RoomState::ChatNote::Kind::Silence, {0, 31, "Lily"}, {0, 2, "Mod"}});
        },
    };
    for (const auto& write : writes)
        write();
    EXPECT_EQ(feature->publicPage(), nullptr);
    EXPECT_TRUE(privateLines().isEmpty());
    push({chat(2, "private still comes")});
    EXPECT_EQ(privateLines().size(), 1);

    feature->openPublicPage();
    ASSERT_NE(feature->publicPage(), nullptr);
    for (size_t i = 0; i < writes.size(); ++i) {
        const int before = int(publicLines().size());
        writes[i]();
        EXPECT_GT(publicLines().size(), before) << "write " << i;
    }
    EXPECT_EQ(privateLines().size(), 1);
}

TEST_F(RoomChatPagesTest, TheWelcomeDependsOnTheUserAndTheLiveChatMode)
{
    attach();
    const struct {
        const char* name;
        bool loggedIn;
        bool liveChat;
        int publicLines;
        int privateLines;
        int unread;
        bool warning;
    } cases[] = {
        {"a viewer", true, false, 2, 0, 0, false},
        {"the host broadcasting", true, true, 1, 0, 0, true},
        {"a guest: the host whispers", false, false, 1, 1, 1, false},
        {"a guest in live-chat mode", false, true, 1, 1, 1, false},
    };
    for (const auto& c : cases) {
        feature->reset();
        host.calls.clear();
        app.logined = c.loggedIn;
        room->state().liveChatMode = c.liveChat;
        RoomState::ChatNote welcome;
        welcome.kind = RoomState::ChatNote::Kind::Welcome;
        tell(welcome);
        EXPECT_EQ(publicLines().size(), c.publicLines) << c.name;
        EXPECT_EQ(privateLines().size(), c.privateLines) << c.name;
        EXPECT_EQ(feature->newPrivateMsgCount(), c.unread) << c.name;
        EXPECT_EQ(host.calls.contains("liveChatWarning"), c.warning) << c.name;
    }

    // Kicks and silences name both people (the handlers put "Me" for the user).
    feature->reset();
    tell({RoomState::ChatNote::Kind::Kick, {0, 31, "Lily"}, {0, 2, "Mod"}, 5});
    tell({RoomState::ChatNote::Kind::Silence, {1, 32, "Shadow"}, {0, 7, localizedString("Me")}});
    ASSERT_EQ(publicLines().size(), 2);
    EXPECT_TRUE(publicLines()[0].contains("Lily") && publicLines()[0].contains("Mod"));
    EXPECT_TRUE(publicLines()[1].contains(localizedString("Me")));
}

TEST_F(RoomChatPagesTest, HistoryListsGoOnlyToTheChildScreenOfTheirKindAndItsRequestsLeave)
{
    attach();
    const QVariantList page{json(chat(2, "old"))};
    user.me->msgTotalCount = 3;

    // No history screen: the private list is a backlog onto the private page.
    FakeChild songs(ChildScreenKind::SongList);
    feature->setChildDelegate(&songs);
    EXPECT_EQ(room->childScreen(), &songs); // the room's one child screen
    push({{{"MsgTag", RoomMsgTag::kPublicChatHistory}, {"l", page}},
          {{"MsgTag", RoomMsgTag::kPrivateChat}, {"l", page}}});
    EXPECT_TRUE(songs.lists.isEmpty());
    ASSERT_EQ(privateLines().size(), 1);
    EXPECT_TRUE(privateLines()[0].contains("old"));
    EXPECT_EQ(user.me->msgTotalCount, 2);

    FakeChild publicHistory(ChildScreenKind::PublicChatHistory);
    feature->setChildDelegate(&publicHistory);
    push({{{"MsgTag", RoomMsgTag::kPublicChatHistory}, {"l", page}},
          {{"MsgTag", RoomMsgTag::kPrivateChat}, {"l", page}}});
    ASSERT_EQ(publicHistory.lists.size(), 1);
    EXPECT_EQ(publicHistory.lists[0], page);

    FakeChild privateHistory(ChildScreenKind::PrivateChatHistory);
    feature->setChildDelegate(&privateHistory);
    push({{{"MsgTag", RoomMsgTag::kPublicChatHistory}, {"l", page}},
          {{"MsgTag", RoomMsgTag::kPrivateChat}, {"l", page}}});
    ASSERT_EQ(privateHistory.lists.size(), 1); // the private page only
    EXPECT_EQ(user.me->msgTotalCount, 1);      // the history page is not a backlog
    EXPECT_EQ(privateLines().size(), 2);

    // The history screen's requests, and the server's news of private lines, leave on the channel.
    feature->sendGetPublicChatMsgWithCount(0, 30);
    feature->sendGetPrivateChatMsgWithCount(1'700'000'000'000, 30);
    feature->sendDelPrivateChatMsg();
    push({{{"MsgTag", RoomMsgTag::kNewPrivateChatCount}}});
    waitFor([&] { return sentFrames(RoomMsgTag::kPrivateChat).size() == 2; });
    const QList<QVariantMap> publicAsked = sentFrames(RoomMsgTag::kPublicChatHistory);
    ASSERT_EQ(publicAsked.size(), 1);
    EXPECT_EQ(publicAsked[0].value("c").toInt(), 30);
    EXPECT_FALSE(publicAsked[0].contains("i"));
    const QList<QVariantMap> privateAsked = sentFrames(RoomMsgTag::kPrivateChat);
    EXPECT_EQ(privateAsked[0].value("i").toDouble(), 1'700'000'000'000);
    EXPECT_FALSE(privateAsked[1].contains("c")); // the bare fetch of new private lines
    EXPECT_EQ(sentFrames(RoomMsgTag::kDelPrivateChat).size(), 1);

    // The pages' "more" buttons open the history screens over the room: made by the room's maker for
    // this feature, pushed by the room.
    room->mode = 1;
    feature->onChatHistoryBtnClicked();
    ASSERT_NE(host.history, nullptr);
    feature->onPrivateChatHistoryBtnClicked();
    EXPECT_EQ(histories, (QStringList{"public hd", "private"}));
    feature->setChildDelegate(nullptr);
}

TEST_F(RoomChatPagesTest, PromptsLoginNoticesAndTheAnnouncement)
{
    attach();
    // A prompt goes to the screen over the room when it takes texts, else it is a toast.
    push({{{"MsgTag", RoomMsgTag::kPrompt}, {"content", "slow down"}}, {{"MsgTag", RoomMsgTag::kPrompt}}});
    EXPECT_EQ(room->toasts, QStringList{"slow down"});
    FakeChild history(ChildScreenKind::PublicChatHistory);
    feature->setChildDelegate(&history);
    push({{{"MsgTag", RoomMsgTag::kPrompt}, {"content", "to the screen"}}});
    EXPECT_EQ(history.messages, QStringList{"to the screen"});
    EXPECT_EQ(room->toasts.size(), 1);
    feature->setChildDelegate(nullptr);

    // A login notice needs its text and the host's name; in live-chat mode none shows; in a normal
    // room it is the host's private word to the user, in an HD room a public line.
    const QVariantMap notice{{"MsgTag", RoomMsgTag::kLoginNotice}, {"a", "welcome back"}};
    push({notice});
    EXPECT_TRUE(privateLines().isEmpty()) << "no host name yet";
    room->state().nickName = "Host";
    push({{{"MsgTag", RoomMsgTag::kLoginNotice}}});
    EXPECT_TRUE(privateLines().isEmpty()) << "no text";
    push({notice});
    ASSERT_EQ(privateLines().size(), 1);
    EXPECT_TRUE(privateLines()[0].contains("welcome back"));
    EXPECT_EQ(feature->newPrivateMsgCount(), 1);
    room->state().liveChatMode = true;
    push({notice});
    EXPECT_EQ(privateLines().size(), 1);
    room->state().liveChatMode = false;
    room->mode = 1;
    push({notice});
    EXPECT_EQ(privateLines().size(), 1);
    ASSERT_EQ(publicLines().size(), 1);
    EXPECT_TRUE(publicLines()[0].contains("welcome back"));

    // The announcement: one label in the host's information view, the newest text or "none".
    push({{{"MsgTag", RoomMsgTag::kRoomNotice}, {"noticeContent", QVariant::fromValue(nullptr)}}});
    ASSERT_EQ(noticeLabels().size(), 1);
    EXPECT_EQ(noticeLabels()[0]->text(), localizedString("No announcement"));
    push({{{"MsgTag", RoomMsgTag::kRoomNotice}, {"noticeContent", "Tonight at 8"}}});
    settle(0);
    ASSERT_EQ(noticeLabels().size(), 1);
    EXPECT_EQ(noticeLabels()[0]->text(), "Tonight at 8");
}

TEST_F(RoomChatPagesTest, ThePagesTapsAndTheHistoryScreensChoicesGoToTheRoom)
{
    attach();
    // The room hears once that both pages have loaded.
    RecordedPage* publicPage = recorded(feature->publicPage());
    RecordedPage* privatePage = recorded(feature->privatePage());
    ASSERT_EQ(publicPage->delegate, feature.get());
    ASSERT_EQ(privatePage->delegate, feature.get());
    privatePage->delegate->onPageLoaded();
    EXPECT_TRUE(host.calls.isEmpty());
    publicPage->delegate->onPageLoaded();
    EXPECT_EQ(host.calls, QStringList{"pagesLoaded"});
    EXPECT_TRUE(feature->chatPagesReady());
    host.calls.clear();

    publicPage->delegate->onUserClickedAndNameIsMys(31, "Lily", true);
    privatePage->delegate->onEventClicked(3);
    feature->sendGiftAndName(31, "Lily");
    feature->chatWithAndNameIsPrivate(32, "Bo", true);
    EXPECT_EQ(host.calls, (QStringList{"menu 31 Lily 1", "link 3", "gift 31 Lily", "chatWith 32 Bo 1"}));
    room->state().nickName = "Host";
    EXPECT_EQ(feature->nickName(), "Host"); // the history screen's title names the host
}
