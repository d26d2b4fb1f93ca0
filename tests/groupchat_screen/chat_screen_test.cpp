// The chat screen's history, live messages, text, input bar, read-only states and leaving.
#include "tests/groupchat_screen/groupchat_screen_fixture.h"

#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/JyTextChatCell.h"
#include "Luvo/GroupChat/JyTextRecord.h"
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"
#include "tests/support/idle_wait.h"

#include "platform/uikit/alert_view.h"
#include "platform/uikit/edit_menu.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/text_input.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QMouseEvent>

namespace {

// A message body as it travels inside the stanza: escaped XML text.
QString escaped(const QString& fragment)
{
    return fragment.toHtmlEscaped();
}

} // namespace

class ChatScreenTest : public GroupChatScreenTest {
protected:
    // Opens the chat above a plain root screen, so that it can leave the stack.
    LuvoGroupChatViewController* pushChat(std::optional<uint> status = {})
    {
        root = openScreen(new ViewController);
        LuvoGroupChatViewController* chat = nullptr;
        LuvoXMPPGroupObjectPtr object = manager->getGroup(kGroup);
        if (status)
            object = withStatus(object, *status);
        chat = new LuvoGroupChatViewController(object);
        root->navigationController()->pushViewController(chat, false);
        settle(500);
        return chat;
    }
    NavigationController* nav() const { return root->navigationController(); }
    // How often the server was asked for a page of this test's group.
    int historyRequests() const
    {
        int n = 0;
        for (const QJsonValue& request : server->state()["history_requests"].toArray())
            n += request["group"].toString() == QString::number(kGroup);
        return n;
    }
    void peerSays(PeerClient& peer, int group, const QString& t, const QString& id)
    {
        peer.send(QStringLiteral("<message type=\"groupchat\" to=\"%1@muc.%2\"><body>%3</body></message>")
                      .arg(group)
                      .arg(ScopedXmppServer::kDomain)
                      .arg(escaped(text(t, id))));
    }
    std::shared_ptr<JyBaseChatRecord> recordWithText(LuvoGroupChatViewController* chat, const QString& t) const
    {
        for (const JyChatRecordPtr& r : chat->chattingView()->allRecords())
            if (r->kind() == JyBaseChatRecord::Kind::Text && static_cast<const JyTextRecord&>(*r).strTextNetwork() == t)
                return r;
        return nullptr;
    }

    // What the rows of the peer's lines show: the names on their cells, and the pictures asked for.
    static QStringList peerRows(LuvoGroupChatViewController* chat)
    {
        QStringList shown;
        for (TableViewCell* cell : chat->chattingView()->visibleCells()) {
            auto* chatCell = dynamic_cast<JyChatCell*>(cell);
            const JyChatRecordPtr record = chatCell ? chatCell->record() : nullptr;
            if (!record || record->eStatus() != JyChatStatusSomeone || record->kind() != JyBaseChatRecord::Kind::Text)
                continue;
            const auto* name = cell->findChild<Label*>(QStringLiteral("nameLabel"));
            const auto& sender = dynamic_cast<const JySenderDetails&>(*record);
            shown << QStringLiteral("%1 %2 | %3")
                         .arg(static_cast<const JyTextRecord&>(*record).strTextNetwork(),
                              name ? name->text() : QStringLiteral("?"), sender.strHeadIcon());
        }
        return shown;
    }
    // The chat server's profile of the peer, and how long a client may keep a profile it learnt.
    void setPeerProfile(const QString& nickname, const QString& picture, std::optional<double> fresh = {})
    {
        QJsonObject state = server->state();
        QJsonObject profiles = state["profiles"].toObject();
        profiles.insert(QString::number(kOther),
                        QJsonObject{{"nickname", nickname}, {"gender", 1}, {"pp_128", picture}});
        state.insert("profiles", profiles);
        if (fresh)
            state.insert("config", QJsonObject{{"vcardUpdateInterval", *fresh}});
        server->setState(state);
    }
    // Waits until the rows show `expected`, and says what they show when they never do.
    void waitForPeerRows(LuvoGroupChatViewController* chat, const QStringList& expected)
    {
        runUntil(
            [&] {
                settle(50); // live rows show on the next frame
                return peerRows(chat) == expected;
            },
            10'000);
        EXPECT_EQ(peerRows(chat), expected) << texts(chat).join(QLatin1Char('|')).toStdString();
    }

    // The chat open over two lines of one's own, and the peer's line "first" shown under the name
    // "Peer".
    LuvoGroupChatViewController* chatWithPeersFirstLine(PeerClient& peer)
    {
        storeTexts(kGroup, 1, 2, kMe);
        auto* chat = pushChat();
        waitForFirstPage(chat);
        EXPECT_TRUE(peer.login());
        peerSays(peer, kGroup, "first", QStringLiteral("first-%1").arg(kGroup));
        waitForPeerRows(chat, {"first Peer | "});
        return chat;
    }

    // Where a record's row shows, from the top of the table's frame.
    static qreal rowTop(JyChatView* table, const JyChatRecordPtr& record)
    {
        for (int section = 0; section < table->numberOfSectionsInTableView(table); ++section)
            for (int row = 0; row < table->tableViewNumberOfRowsInSection(table, section); ++row)
                if (table->recordAtIndexPath(IndexPath{section, row}) == record)
                    return table->rectForRowAtIndexPath(IndexPath{section, row}).y() - table->contentOffset().y();
        ADD_FAILURE() << "no row shows the record";
        return 0;
    }

    ViewController* root = nullptr;
};

TEST_F(ChatScreenTest, HistoryComesInPagesOfTwentyAndAnOlderPageKeepsTheRowsOnScreenInPlace)
{
    ASSERT_TRUE(login());
    storeTexts(kGroup, 1, 39);
    auto* chat = openChat();
    waitForFirstPage(chat);
    JyChatView* table = chat->chattingView();
    EXPECT_EQ(chat->loadingView(), nullptr);
    ASSERT_EQ(texts(chat).size(), 20);
    EXPECT_EQ(texts(chat).front(), "m20");
    EXPECT_EQ(texts(chat).back(), "m39");
    EXPECT_TRUE(table->moreRecords()) << "a full page shows the more-records header";
    EXPECT_NEAR(table->contentOffset().y(), table->maximumContentOffset().y(), 1) << "opens at the newest row";
    screenshot("groupchat", "history");

    // The table asks with its oldest record's time in seconds; the service pages from there.
    const JyChatRecordPtr newest = table->allRecords().back();
    const double oldest = table->allRecords().front()->timeStamp();
    const qreal onScreen = rowTop(table, newest);
    chat->requestMoreRecords(oldest);
    waitFor([&] { return chat->fetchChatMsgCount() == 2; });
    EXPECT_EQ(texts(chat).size(), 39);
    EXPECT_EQ(texts(chat).front(), "m1");
    EXPECT_FALSE(table->moreRecords()) << "19 messages are the last page";
    EXPECT_NEAR(rowTop(table, newest), onScreen, 1) << "the rows on screen stay where they were";
}

TEST_F(ChatScreenTest, MissedHistoryIsPulledInOlderPagesAndReadMarksOutlastTheNextLogin)
{
    // Thirty messages were sent while this member was away: entering replays the newest and
    // announces all thirty; the rest come from the server's history as the member reads back.
    QJsonArray history;
    for (int t = 1; t <= 30; ++t)
        history.append(QJsonObject{{"user", kOther},
                                   {"body", text(QStringLiteral("m%1").arg(t), QStringLiteral("H-%1").arg(t))},
                                   {"stamp", kT - 1'000'000 + t * 1000}});
    setGroups({{"unread", QJsonObject{{"42", 30}}}, {"history", history}});
    ASSERT_TRUE(login());
    waitFor([&] { return manager->xmppStorage()->unreadMessageCount(kMe, kGroup) == 30; });
    // The group's unread count as the message centre and the tab's badge read it.
    const auto summaryUnread = [&] {
        struct Summary : QObject {
            void listen(LuvoXMPPManager& manager)
            {
                manager.messages().events().didFetchMostRecentMsg.subscribe(
                    this, [this](const auto& m) { xmppManagerDidFetchMostRecentMsg(m); });
            }
            std::optional<QList<LuvoXMPPGroupMostRecentMessageObjectPtr>> rows;
            void xmppManagerDidFetchMostRecentMsg(const QList<LuvoXMPPGroupMostRecentMessageObjectPtr>& r) { rows = r; }
        } summary;
        summary.listen(*manager);
        manager->messages().fetchMostRecentMessages();
        waitFor([&] { return summary.rows.has_value(); });
        manager->unsubscribe(&summary);
        for (const auto& row : summary.rows.value_or(QList<LuvoXMPPGroupMostRecentMessageObjectPtr>{}))
            if (row->groupId == kGroup)
                return row->unreadCount;
        ADD_FAILURE() << "no summary row for the group";
        return -1;
    };
    EXPECT_EQ(summaryUnread(), 30);

    LuvoGroupChatViewController* chat = pushChat();
    waitForFirstPage(chat);
    JyChatView* table = chat->chattingView();
    QStringList newest;
    for (int t = 11; t <= 30; ++t)
        newest << QStringLiteral("m%1").arg(t);
    ASSERT_EQ(texts(chat), newest);
    ASSERT_TRUE(table->moreRecords());
    EXPECT_EQ(summaryUnread(), 0) << "read on screen";

    // A finger pulls the list down at its top: the older page comes in above, oldest first.
    table->setContentOffset(QPointF(0, table->minimumContentOffset().y() + 10));
    settle(100);
    drag(table->mapTo(window, QPoint(160, 40)), table->mapTo(window, QPoint(160, 240)));
    settle(1000); // the list springs back to its top, where the header asks for the older page
    waitFor([&] { return chat->fetchChatMsgCount() == 2; });
    settle(500);
    QStringList all;
    for (int t = 1; t <= 30; ++t)
        all << QStringLiteral("m%1").arg(t);
    EXPECT_EQ(texts(chat), all);
    EXPECT_FALSE(table->moreRecords()) << "the history has no more";
    screenshot("groupchat", "older_history");

    // Away from the chat, out and in again: what was read stays read.
    nav()->popViewController(false);
    settle(300);
    endStream();
    ASSERT_TRUE(login());
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(summaryUnread(), 0) << "the read marks outlast the login";
    EXPECT_FALSE(
        server->state()["groups"].toObject()[QString::number(kGroup)].toObject()["unread"].toObject().contains("42"))
        << "the server counts nothing missed";
}

// A new install entering a seed group everyone belongs to, with nothing missed on the server (its
// history was read elsewhere, or never counted for this member): the first open shows the newest
// page of the group's history, and a pull loads the page before it.
TEST_F(ChatScreenTest, ANewInstallsFirstOpenOfASeedGroupShowsItsHistoryAndAPullTheOlderPage)
{
    QJsonArray history;
    for (int t = 1; t <= 30; ++t)
        history.append(QJsonObject{
            {"user", kOther},
            {"body", text(QStringLiteral("第%1条消息").arg(t), QStringLiteral("seed-%1-%2").arg(kGroup).arg(t))},
            {"stamp", kT - 2'000'000 + t * 15'000}});
    setGroups({{"members", "*"}, {"unread", QJsonObject{{"200001", 30}}}, {"history", history}});
    ASSERT_TRUE(login());
    const auto page = [](int from, int to) {
        QStringList texts;
        for (int t = from; t <= to; ++t)
            texts << QStringLiteral("第%1条消息").arg(t);
        return texts;
    };
    // The rows on screen under the member's name, once the profile has come.
    const auto named = [&](LuvoGroupChatViewController* chat) {
        waitFor([&] {
            settle(50);
            const QStringList rows = peerRows(chat);
            return !rows.isEmpty() &&
                   std::all_of(rows.begin(), rows.end(), [](const QString& row) { return row.contains(" Peer |"); });
        });
    };

    // Entering told of the whole history and replayed its newest line.
    waitFor([&] { return manager->xmppStorage()->unreadMessageCount(kMe, kGroup) == 30; });
    waitFor([&] { return manager->xmppStorage()->fetchMostRecentMessageTimeGroup(kMe, kGroup) > 0; });

    LuvoGroupChatViewController* chat = pushChat();
    waitForFirstPage(chat);
    JyChatView* table = chat->chattingView();
    EXPECT_EQ(texts(chat), page(11, 30));
    EXPECT_TRUE(table->moreRecords());
    named(chat);
    screenshot("groupchat", "seed_group_first_open");

    const int asked = historyRequests();
    table->setContentOffset(QPointF(0, table->minimumContentOffset().y() + 10));
    settle(100);
    drag(table->mapTo(window, QPoint(160, 40)), table->mapTo(window, QPoint(160, 240)));
    settle(1000); // the list springs back to its top, where the header asks for the older page
    waitFor([&] { return chat->fetchChatMsgCount() == 2; });
    settle(500);
    EXPECT_GT(historyRequests(), asked) << "the pull asked the server for the older page";
    EXPECT_EQ(texts(chat), page(1, 30));
    EXPECT_FALSE(table->moreRecords()) << "the history has no more";
    named(chat);
    screenshot("groupchat", "seed_group_older_page");
}

TEST_F(ChatScreenTest, APageThatNeverComesFailsAfterFifteenSecondsTheFirstTakingTheInputBarAway)
{
    // Five messages were missed: the first one replayed after entering stands after a gap of
    // four, and the server never answers the history request that would fill it.
    setGroups({{"unread", QJsonObject{{"42", 5}}}, {"history_silent", true}});
    ASSERT_TRUE(login());
    store(kGroup, kOther, kT - 1'000'000 + 1000, text("m1", "ID-1"), true);
    const qint64 asked = now(); // the screen asks for its first page as it opens
    auto* chat = openChat();
    // The clock moves only once the request has reached the server and nothing else is under way.
    waitFor([&] { return historyRequests() == 1; });
    ASSERT_TRUE(runUntilIdle());
    advance(asked + 14'999 - now());
    EXPECT_NE(chat->loadingView(), nullptr);
    EXPECT_EQ(chat->fetchChatMsgCount(), 0);
    advance(1);
    EXPECT_TRUE(showsText("加载失败"));
    EXPECT_EQ(chat->loadingView(), nullptr);
    EXPECT_FALSE(isUserInteractionEnabled(chat->bottomView()));
    settle(3000);

    // A later page that fails only drops the header.
    storeTexts(kGroup, 2, 21);
    auto* second = openChat();
    waitForFirstPage(second);
    ASSERT_TRUE(second->chattingView()->moreRecords());
    const int before = historyRequests();
    second->requestMoreRecords(second->chattingView()->allRecords().front()->timeStamp());
    waitFor([&] { return historyRequests() == before + 1; });
    ASSERT_TRUE(runUntilIdle());
    advance(15'000);
    EXPECT_EQ(second->fetchChatMsgCount(), 1);
    EXPECT_FALSE(second->chattingView()->moreRecords());
    EXPECT_TRUE(showsText("加载失败"));
    EXPECT_TRUE(isUserInteractionEnabled(second->bottomView()));
}

TEST_F(ChatScreenTest, LiveMessagesOfTheGroupShowAndTheListFollowsOnlyFromItsBottom)
{
    ASSERT_TRUE(login());
    storeTexts(kGroup, 1, 30);
    auto* chat = openChat();
    waitForFirstPage(chat);
    JyChatView* table = chat->chattingView();
    EventRecorder arrivals;
    arrivals.listen(*manager);
    PeerClient peer(kOther, "token-43", server->port());
    ASSERT_TRUE(peer.login());

    peerSays(peer, kOtherGroup, "elsewhere", "E1");
    waitFor([&] { return arrivals.count("didReceiveIncomingChatMsg") == 1; });
    ASSERT_TRUE(runUntilIdle()); // the chat heard it in the same round
    EXPECT_EQ(texts(chat).size(), 20) << "another group's message changes nothing";

    peerSays(peer, kGroup, "hello", "L1");
    waitFor([&] { return texts(chat).contains("hello"); });
    settle(500);
    EXPECT_NEAR(table->contentOffset().y(), table->maximumContentOffset().y(), 3) << "followed from the bottom";
    // The sender's portrait opens the sender's card.
    JyChatCell* sent = nullptr;
    for (auto* cell : table->findChildren<JySomeoneTextChatCell*>()) {
        if (cell->isVisible() && cell->record() && cell->record()->userId() == kOther)
            sent = cell;
    }
    ASSERT_NE(sent, nullptr);
    Touch::tap(sent->portraitButton());
    EXPECT_TRUE(app.calls.contains(QStringLiteral("showNameCard %1").arg(kOther)));

    table->setContentOffset(QPointF(0, 0));
    peerSays(peer, kGroup, "while reading", "L2");
    waitFor([&] { return texts(chat).contains("while reading"); });
    settle(500);
    EXPECT_EQ(table->contentOffset().y(), 0) << "a reader of older rows stays where they are";
    manager->unsubscribe(&arrivals);
}

// The screen's data source without the screen: pages, and of the live messages and the group's end
// only what concerns its own group.
TEST_F(ChatScreenTest, TheDataSourcePassesOnOnlyWhatConcernsItsGroup)
{
    ASSERT_TRUE(login());
    storeTexts(kGroup, 1, 3);
    storeTexts(kOtherGroup, 1, 2);
    LuvoGroupChatDataSource source(kGroup, manager, nullptr);
    QStringList heard;
    source.onPage = [&](int count, bool first) {
        heard << QStringLiteral("page %1%2").arg(count).arg(first ? " first" : "");
    };
    QObject::connect(&source.rows(), &JyChatRows::recordsArrived, [&] {
        heard << "message " +
                     std::static_pointer_cast<JyTextRecord>(source.rows().allRecords().back())->strTextNetwork();
    });
    source.onGroupGone = [&](bool destroyed) { heard << (destroyed ? "dissolved" : "removed"); };
    source.onQuitted = [&] { heard << "quitted"; };
    source.fetchPage(0);
    waitFor([&] { return !heard.isEmpty(); });

    PeerClient peer(kOther, "token-43", server->port());
    ASSERT_TRUE(peer.login());
    for (int group : {kOtherGroup, kGroup}) {
        peerSays(peer, group, QStringLiteral("to %1").arg(group == kGroup ? "mine" : "another"),
                 QString::number(group));
        auto removed = std::make_shared<LuvoXMPPBeKickedGroupMsg>();
        removed->groupID = group;
        source.xmppManagerDidReceiveKickedGroupMsg(removed);
        auto dissolved = std::make_shared<LuvoXMPPDestroyGroupMsg>();
        dissolved->groupID = group;
        source.xmppManagerDidReceiveDestroyGroupMsg(dissolved);
        auto quitted = std::make_shared<LuvoXMPPQuittedGroupMsg>();
        quitted->groupID = group;
        source.xmppManagerDidQuitGroupMsg(quitted);
    }
    waitFor([&] { return heard.contains("message to mine"); });
    EXPECT_EQ(heard, QStringList({"page 3 first", "removed", "dissolved", "quitted", "message to mine"}));
    EXPECT_EQ(source.pagesLoaded(), 1);
}

// A flood from another member: every message shows, each text is laid out once (not every row on
// every arrival), and the list stays on the newest row.
TEST_F(ChatScreenTest, AFloodOfLiveMessagesShowsEveryOneLayingOutEachTextOnce)
{
    ASSERT_TRUE(login());
    storeTexts(kGroup, 1, 30);
    auto* chat = openChat();
    waitForFirstPage(chat);
    JyChatView* table = chat->chattingView();
    PeerClient peer(kOther, "token-43", server->port());
    ASSERT_TRUE(peer.login());
    constexpr int kFlood = 200;
    for (int i = 0; i < kFlood; ++i)
        peerSays(peer, kGroup, QStringLiteral("flood %1").arg(i), QStringLiteral("F%1").arg(i));
    waitFor([&] { return texts(chat).size() == 20 + kFlood; });
    settle(500);
    EXPECT_EQ(texts(chat).back(), QStringLiteral("flood %1").arg(kFlood - 1));
    EXPECT_EQ(table->textMeasureCount(), 20 + kFlood);
    EXPECT_TRUE(table->isShowingLatest());
    // The newest text's bubble is on screen, whole.
    const auto onScreen = [&](const QString& t) {
        for (auto* cell : table->findChildren<JyTextChatCell*>()) {
            if (!cell->isVisible() || cell->textLabel()->plainText() != t)
                continue;
            const QWidget* label = cell->textLabel();
            return QRect(QPoint(), table->size()).contains(QRect(label->mapTo(table, QPoint()), label->size()));
        }
        return false;
    };
    EXPECT_TRUE(onScreen(QStringLiteral("flood %1").arg(kFlood - 1)));
    screenshot("groupchat", "flood");
}

TEST_F(ChatScreenTest, TheCopyMenuGoesWithATouchElsewhereAndWithTheScreen)
{
    ASSERT_TRUE(login());
    storeTexts(kGroup, 1, 3);
    auto* chat = pushChat();
    waitForFirstPage(chat);
    // The sender's profile comes back in real time and draws the rows on screen again, which takes
    // the menu away with the row it was shown for: the finger comes once the screen has it (the
    // rows look it up in the store first, on a queue of its own, and ask the server only then).
    const auto answered = [&] { return runUntilIdle() && manager->pendingRequestCount() == 0; };
    waitFor(answered);
    settle(300);
    waitFor(answered);
    // A finger held on the last text's bubble.
    const auto holdLastBubble = [&] {
        JySomeoneTextChatCell* last = nullptr;
        for (auto* cell : chat->view()->findChildren<JySomeoneTextChatCell*>())
            if (cell->isVisible() && (!last || cell->mapToGlobal(QPoint()).y() > last->mapToGlobal(QPoint()).y()))
                last = cell;
        ASSERT_NE(last, nullptr);
        QWidget* bubble = last->bubbleArea();
        const QPointF local(bubble->width() / 2, bubble->height() / 2);
        QMouseEvent down(QEvent::MouseButtonPress, local, bubble->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bubble, &down);
        advance(600);
        QMouseEvent up(QEvent::MouseButtonRelease, local, bubble->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(bubble, &up);
        ASSERT_TRUE(EditMenu::shared()->isMenuVisible());
    };
    holdLastBubble();
    screenshot("groupchat", "copy_menu_shown");
    tap(QPointF(160, 120)); // another part of the screen
    settle(300);
    EXPECT_FALSE(EditMenu::shared()->isMenuVisible()) << "a touch elsewhere puts it away";
    EXPECT_EQ(window->findChild<QWidget*>("editMenu"), nullptr);

    holdLastBubble();
    nav()->pushViewController(new ViewController, false);
    settle(500);
    EXPECT_FALSE(EditMenu::shared()->isMenuVisible()) << "the next screen does not carry it";
    screenshot("groupchat", "copy_menu_next_screen");
    nav()->popViewController(false);
    settle(500);
    EXPECT_EQ(window->findChild<QWidget*>("editMenu"), nullptr);
}

TEST_F(ChatScreenTest, AGapBeforeALiveMessageRebuildsTheScreenUnderTheScreensAboveIt)
{
    ASSERT_TRUE(login());
    storeTexts(kGroup, 1, 3);
    auto* chat = pushChat();
    waitForFirstPage(chat);
    auto* above = new ViewController;
    nav()->pushViewController(above, false);
    settle();

    auto gap = std::make_shared<LuvoXMPPMessageObject>();
    gap->groupId = kGroup;
    gap->userId = kOther;
    gap->timestamp = double(kT);
    gap->notfetchedCount = 4;
    gap->setBodyStr(text("after a gap", "G1"));
    QPointer<LuvoGroupChatViewController> old(chat);
    chat->dataSource()->xmppManagerDidReceiveIncomingChatMsg(gap);
    settle();
    const std::vector<ViewController*> stack = nav()->viewControllers();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0], root);
    auto* fresh = qobject_cast<LuvoGroupChatViewController*>(stack[1]);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old.data());
    EXPECT_EQ(fresh->getGroupObject()->groupID, kGroup);
    EXPECT_EQ(stack[2], above);
    EXPECT_TRUE(old.isNull()) << "the old screen is gone";
    EXPECT_EQ(manager->messages().viewingGroupID(), kGroup) << "the old screen's closing leaves the group viewed";
}

TEST_F(ChatScreenTest, TextGoesOutAQuarterSecondLaterAndTheEchoConfirmsItByItsId)
{
    ASSERT_TRUE(login());
    LuvoTools::initFilterDic();
    auto* chat = openChat();
    storeTexts(kGroup, 1, 1);
    chat->requestMoreRecords(0);
    // The opening fetch (before the message was stored) already counts: wait for the row itself.
    waitFor([&] { return texts(chat).size() == 1; });
    settle(300);

    tap("chatInput");
    settle(300);
    tap("sendButton");
    EXPECT_EQ(texts(chat).size(), 1) << "an empty field sends nothing";

    type("/鼓掌 fuck");
    tap("sendButton");
    EXPECT_EQ(chat->textField()->text(), "");
    const JyChatRecordPtr sent = recordWithText(chat, "[x_01good] ****");
    ASSERT_NE(sent, nullptr) << texts(chat).join('|').toStdString();
    EXPECT_EQ(sent->eStatus(), JyChatStatusSending);
    advance(249);
    EXPECT_TRUE(sent->msgID().isEmpty());
    advance(1);
    ASSERT_FALSE(sent->msgID().isEmpty());
    waitFor([&] { return sent->eStatus() == JyChatStatusSent; });
    settle(300);
    screenshot("groupchat", "keyboard");
}

TEST_F(ChatScreenTest, AnUnsentTextFailsAtSixteenSecondsStaysUntilResentAndKeepsItsTime)
{
    ASSERT_TRUE(login());
    storeTexts(kGroup, 1, 1);
    auto* chat = openChat();
    waitForFirstPage(chat);
    manager->signOut();
    waitFor([&] { return !manager->isConnected(); });

    chat->textField()->setText("lost");
    chat->onBtnSend();
    advance(250);
    const JyChatRecordPtr failed = recordWithText(chat, "lost");
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->msgID().isEmpty()) << "not connected: no id";
    advance(15'000);
    EXPECT_NE(failed->eStatus(), JyChatStatusFailed);
    advance(1'000);
    EXPECT_EQ(failed->eStatus(), JyChatStatusFailed);
    const double time = failed->timeStamp();

    ASSERT_TRUE(login());
    chat->tryAgain(failed);
    settle(500);
    ASSERT_NE(chat->actionSheetTryAgain(), nullptr);
    EXPECT_TRUE(showsText("发送失败"));
    EXPECT_EQ(recordWithText(chat, "lost"), failed) << "the failed record stays while the sheet asks";
    tapSheetButton(chat, chat->actionSheetTryAgain()->firstOtherButtonIndex());
    settle(500);
    const JyChatRecordPtr again = recordWithText(chat, "lost");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, failed);
    EXPECT_EQ(again->timeStamp(), time);
    EXPECT_FALSE(again->msgID().isEmpty());
    waitFor([&] { return again->eStatus() == JyChatStatusSent; });

    // Cancelling leaves the failed record where it is.
    manager->signOut();
    waitFor([&] { return !manager->isConnected(); });
    chat->textField()->setText("cancelled");
    chat->onBtnSend();
    advance(250 + 16'000);
    const JyChatRecordPtr kept = recordWithText(chat, "cancelled");
    ASSERT_NE(kept, nullptr);
    chat->tryAgain(kept);
    settle(500);
    tapSheetButton(chat, chat->actionSheetTryAgain()->cancelButtonIndex());
    settle(500);
    EXPECT_EQ(recordWithText(chat, "cancelled"), kept);
}

TEST_F(ChatScreenTest, TheEmoticonAndMoreButtonsOpenTheirPanelsAndTheEmoticonButtonClosesItsOwn)
{
    ASSERT_TRUE(login());
    storeTexts(kGroup, 1, 8);
    auto* chat = openChat();
    waitForFirstPage(chat);
    const qreal full = viewBounds(chat->bottomView()->parentWidget()).height();

    tap("emotionButton");
    settle(300);
    EXPECT_EQ(chat->eViewStatus(), GroupChatViewEmotionPanel);
    tap("emotionButton");
    settle(300);
    EXPECT_EQ(chat->eViewStatus(), GroupChatViewNormal);
    EXPECT_EQ(viewBounds(chat->bottomView()->parentWidget()).height(), full);

    tap("moreButton");
    settle(300);
    EXPECT_EQ(chat->eViewStatus(), GroupChatViewMoreBox);
    tap("moreButton");
    settle(300);
    EXPECT_EQ(chat->eViewStatus(), GroupChatViewMoreBox) << "the open box stays";
    EXPECT_FALSE(isViewHidden(chat->magicBox()));
    screenshot("groupchat", "more_box");
}

// Opened from a tab, as the messages tab and the group profile open it: the tab bar goes as the chat
// is pushed, and the input bar then sits on whatever is up, the keyboard or the more box, with the
// newest message above it.
TEST_F(ChatScreenTest, TheInputBarSitsOnTheKeyboardOrTheMoreBoxAndTheNewestMessageShowsAboveIt)
{
    ASSERT_TRUE(login());
    storeTexts(kGroup, 1, 8);
    auto* tabs = new TabBarController;
    auto* list = new NavigationController(new ViewController);
    tabs->setViewControllers({list, new NavigationController(new ViewController)});
    openRoot(tabs);
    settle(300);
    auto* chat = new LuvoGroupChatViewController(manager->getGroup(kGroup));
    chat->setHidesBottomBarWhenPushed(true);
    list->pushViewController(chat, true);
    settle(500);
    waitForFirstPage(chat);
    const auto top = [&](const QWidget* view) { return view->mapTo(window, QPoint()).y(); };
    const auto barBottom = [&] { return top(chat->bottomView()) + chat->bottomView()->height(); };
    EXPECT_EQ(barBottom(), window->height());

    tap(QStringLiteral("chatInput"));
    settle(Keyboard::kAnimationDurationMs + 100);
    ASSERT_TRUE(Keyboard::isVisible());
    EXPECT_EQ(barBottom(), int(Keyboard::frame().top())) << "no band between the bar and the keyboard";
    screenshot("groupchat", "keyboard_bar");

    chat->textField()->resignFirstResponder();
    settle(Keyboard::kAnimationDurationMs + LuvoGroupChatViewController::kSlideMs + 100);
    tap(QStringLiteral("moreButton"));
    settle(LuvoGroupChatViewController::kSlideMs + Keyboard::kAnimationDurationMs + 100);
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_EQ(chat->eViewStatus(), GroupChatViewMoreBox);
    ASSERT_FALSE(isViewHidden(chat->magicBox()));
    EXPECT_EQ(barBottom(), top(chat->magicBox()));
    EXPECT_EQ(top(chat->magicBox()) + chat->magicBox()->height(), window->height());

    PeerClient peer(kOther, "token-43", server->port());
    ASSERT_TRUE(peer.login());
    peerSays(peer, kGroup, "above the box", "B1");
    waitFor([&] { return texts(chat).contains(QStringLiteral("above the box")); });
    settle(500);
    JyChatView* table = chat->chattingView();
    bool shown = false;
    for (auto* cell : table->findChildren<JyTextChatCell*>()) {
        if (!cell->isVisible() || cell->textLabel()->plainText() != QLatin1String("above the box"))
            continue;
        const QWidget* label = cell->textLabel();
        shown = QRect(QPoint(), table->size()).contains(QRect(label->mapTo(table, QPoint()), label->size())) &&
                top(label) + label->height() <= top(chat->magicBox());
    }
    EXPECT_TRUE(shown) << "the new message shows whole above the box";
    screenshot("groupchat", "more_box_new_message");
}

TEST_F(ChatScreenTest, ARemovedOrDissolvedGroupOpensReadOnlyTheDissolvedOneWithoutItsProfileButton)
{
    ASSERT_TRUE(login());
    storeTexts(kGroup, 1, 5);
    for (const uint status : {2u, 1u}) {
        SCOPED_TRACE(status);
        auto* chat = pushChat(status);
        waitForFirstPage(chat);
        EXPECT_EQ(chat->eViewStatus(), GroupChatViewReadOnly);
        EXPECT_EQ(chat->bottomView(), nullptr);
        EXPECT_EQ(viewFrame(chat->chattingView()), QRectF(0, 0, 320, viewBounds(chat->view()).height()));
        EXPECT_EQ(texts(chat).size(), 5);
        EXPECT_EQ(chat->navigationItem()->rightBarButtonItem() != nullptr, status == 2);
        if (status == 2)
            screenshot("groupchat", "read_only");
    }
}

TEST_F(ChatScreenTest, ARemovalUnderAnotherScreenIsSilentAndOnTopItAsksFirst)
{
    ASSERT_TRUE(login());
    storeTexts(kGroup, 1, 5);
    auto* chat = pushChat();
    waitForFirstPage(chat);
    auto kicked = std::make_shared<LuvoXMPPBeKickedGroupMsg>();
    kicked->groupID = kGroup;

    nav()->pushViewController(new ViewController, false);
    settle();
    chat->dataSource()->xmppManagerDidReceiveKickedGroupMsg(kicked);
    EXPECT_EQ(chat->eViewStatus(), GroupChatViewReadOnly);
    EXPECT_FALSE(showsText("你已被移出该群"));
    nav()->popViewController(false);
    settle();

    auto* second = pushChat();
    waitForFirstPage(second);
    second->dataSource()->xmppManagerDidReceiveKickedGroupMsg(kicked);
    settle(500);
    EXPECT_TRUE(showsText("你已被移出该群"));
    EXPECT_NE(second->eViewStatus(), GroupChatViewReadOnly);
    screenshot("groupchat", "kicked_notice");
    tap("noticeConfirmButton");
    settle(500);
    EXPECT_EQ(second->eViewStatus(), GroupChatViewReadOnly);
    EXPECT_FALSE(showsText("你已被移出该群"));
}

TEST_F(ChatScreenTest, TheOwnerDissolvingTheGroupIsToldAndLosesTheProfileButton)
{
    setGroups({{"owner", kMe}});
    ASSERT_TRUE(login());
    auto* chat = pushChat();
    waitForFirstPage(chat);
    ASSERT_NE(chat->navigationItem()->rightBarButtonItem(), nullptr);
    manager->membership().destroyGroup(kGroup);
    waitFor([&] { return showsText("该群已解散"); });
    EXPECT_EQ(chat->navigationItem()->rightBarButtonItem(), nullptr);
}

TEST_F(ChatScreenTest, QuittingTheGroupTakesOnlyThisScreenOutOfTheStack)
{
    ASSERT_TRUE(login());
    auto* chat = pushChat();
    waitForFirstPage(chat);
    auto* above = new ViewController;
    nav()->pushViewController(above, false);
    settle();
    QPointer<LuvoGroupChatViewController> gone(chat);
    manager->membership().quitGroup(kGroup);
    waitFor([&] { return nav()->viewControllers().size() == 2; });
    settle();
    EXPECT_EQ(nav()->viewControllers(), (std::vector<ViewController*>{root, above}));
    EXPECT_TRUE(gone.isNull());
}

TEST_F(ChatScreenTest, TheGroupPageOfAMembersGroupOpensItsChat)
{
    ASSERT_TRUE(login());
    root = openScreen(new ViewController);
    nav()->pushViewController(new LuvoGroupDetailViewController(999), false); // not the user's
    settle();
    EXPECT_FALSE(showsText("进入群聊"));
    nav()->popViewController(false);
    settle();
    auto* page = new LuvoGroupDetailViewController(kGroup);
    nav()->pushViewController(page, false);
    settle();
    waitFor([&] { return page->bottomMode() == LuvoGroupDetailViewController::EnterChat; });
    settle();
    tap("enterGroupChatButton");
    settle(500);
    auto* chat = qobject_cast<LuvoGroupChatViewController*>(nav()->topViewController());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->getGroupObject()->groupID, kGroup);
    EXPECT_TRUE(chat->hidesBottomBarWhenPushed());

    // The profile button goes back to the page below; without one it asks for a new page.
    chat->onRightBarBtn();
    settle(500);
    EXPECT_EQ(nav()->topViewController(), page);
    auto* fresh = openChat();
    waitForFirstPage(fresh);
    fresh->onRightBarBtn();
    EXPECT_TRUE(app.calls.contains(QStringLiteral("makeGroupDetailViewController %1").arg(kGroup)));
}

// A member who changes their name and picture shows the new ones on every row of theirs, older rows
// included, as soon as the application learns them: from the chat server's profile, or from the
// profile card opened over the chat.
TEST_F(ChatScreenTest, AMembersNewNameAndPictureShowOnAllTheirRowsOnceLearnt)
{
    ASSERT_TRUE(login());
    PeerClient peer(kOther, "token-43", server->port());
    auto* chat = chatWithPeersFirstLine(peer);

    // The chat server's profile changed, and the one the application holds is no longer fresh: the
    // next line's profile is asked for and renames both lines.
    if (const float fresh = manager->limits().intervalVCardUpdate; fresh > 0)
        advance(qint64(fresh * 1000) + 1);
    const QString picture = QStringLiteral("http://127.0.0.1:9/profiles/43-new.png");
    setPeerProfile("Peer Renamed", picture);
    peerSays(peer, kGroup, "second", "R2");
    waitForPeerRows(chat, {"first Peer Renamed | " + picture, "second Peer Renamed | " + picture});

    // The profile card opened over the chat loads the member's profile and hands it to the group chat.
    nav()->pushViewController(new ViewController, false);
    settle();
    UserInfo card;
    card.userId = kOther;
    card.nickname = QStringLiteral("Peer On The Card");
    card.gender = 1;
    card.portrait_path_128 = QStringLiteral("http://127.0.0.1:9/profiles/43-card.png");
    manager->updateMemberDetailInfo(card);
    waitFor([&] {
        const LuvoXMPPMemberObjPtr known = manager->information().cachedMember(kOther);
        return known && known->nickname == card.nickname;
    });
    nav()->popViewController(false);
    settle(500);
    EXPECT_EQ(peerRows(chat), (QStringList{"first Peer On The Card | " + card.portrait_path_128,
                                           "second Peer On The Card | " + card.portrait_path_128}));
    screenshot("groupchat", "member_renamed");
}

// Under `make run` the chat server lets a client keep a profile for the seed's short interval:
// a member's lines within it are drawn from the profile held, without asking the server, and a
// rename shows on the member's lines from the first line after it, in the open chat and in a chat
// left and entered again.
TEST_F(ChatScreenTest, ARenameShowsOnAMembersLinesWithinTheIntervalTheServerKeepsProfiles)
{
    QFile seedFile(qEnvironmentVariable("LUVO_SOURCE_DIR") + QStringLiteral("/devserver/seed/groups.json"));
    ASSERT_TRUE(seedFile.open(QIODevice::ReadOnly));
    const double seed = QJsonDocument::fromJson(seedFile.readAll())["config"]["vcardUpdateInterval"].toDouble();
    ASSERT_GT(seed, 0);
    ASSERT_LE(seed, 60) << "a rename would show only after more than a minute";
    const qint64 interval = qint64(seed * 1000);
    const auto asked = [&] { return server->vCardRequests(QString::number(kOther)); };
    const auto loginKeeping = [&](double seconds) {
        setPeerProfile("Peer", QString(), seconds);
        manager->signOut();
        runUntil([&] { return !manager->isConnected(); }, 10000);
        const bool keeping =
            login() && runUntil([&] { return manager->limits().intervalVCardUpdate == float(seconds); }, 10000);
        // No profile held from before is fresh (an earlier case may have stamped one ahead of this
        // case's clock).
        const LuvoXMPPMemberObjPtr held = manager->information().cachedMember(kOther);
        const qint64 ahead = held ? std::max<qint64>(0, held->lastUpdate.toMSecsSinceEpoch() - Clock::now()) : 0;
        advance(ahead + qint64(seconds * 1000) + 1);
        return keeping;
    };
    ASSERT_TRUE(loginKeeping(seed));
    PeerClient peer(kOther, "token-43", server->port());
    storeTexts(kGroup, 1, 2, kMe);
    auto* chat = pushChat();
    waitForFirstPage(chat);
    ASSERT_TRUE(peer.login());
    peerSays(peer, kGroup, "first", QStringLiteral("first-%1").arg(kGroup));
    waitForPeerRows(chat, {"first Peer | "});
    const int once = asked();
    ASSERT_GE(once, 1);

    // Renamed; the member's next lines within the interval show the profile held, and ask nothing.
    const QString picture = QStringLiteral("http://127.0.0.1:9/profiles/43-renamed.png");
    setPeerProfile(QStringLiteral("晚风新名"), picture);
    advance(interval / 3);
    peerSays(peer, kGroup, "second", "N2");
    waitForPeerRows(chat, {"first Peer | ", "second Peer | "});
    advance(interval / 3);
    peerSays(peer, kGroup, "third", "N3");
    waitForPeerRows(chat, {"first Peer | ", "second Peer | ", "third Peer | "});
    // The server handles the stream's requests in order: once one more is answered, whatever the
    // lines asked has been handled.
    QObject barrier;
    bool answered = false;
    manager->information().events().didFetchUserGroupList.subscribe(&barrier, [&](const auto&) { answered = true; });
    manager->information().fetchUserGroupList(kMe);
    ASSERT_TRUE(runUntil([&] { return answered; }, 10000));
    EXPECT_EQ(asked(), once) << "a profile held and fresh was asked for again";

    // The interval over, the member's next line shows the new name and picture on all their lines.
    advance(interval);
    peerSays(peer, kGroup, "fourth", "N4");
    waitForPeerRows(chat, {"first 晚风新名 | " + picture, "second 晚风新名 | " + picture, "third 晚风新名 | " + picture,
                           "fourth 晚风新名 | " + picture});
    EXPECT_EQ(asked(), once + 1);
    screenshot("groupchat", "renamed_on_next_line");

    // Renamed again while the chat is closed: the chat entered again shows it from the member's
    // first line after the interval.
    nav()->popViewController(false);
    settle(500);
    setPeerProfile(QStringLiteral("晚风又改名"), picture);
    advance(interval);
    chat = new LuvoGroupChatViewController(manager->getGroup(kGroup));
    nav()->pushViewController(chat, false);
    waitForFirstPage(chat);
    peerSays(peer, kGroup, "fifth", "N5");
    const QString renamed = QStringLiteral(" 晚风又改名 | ") + picture;
    waitForPeerRows(chat,
                    {"first" + renamed, "second" + renamed, "third" + renamed, "fourth" + renamed, "fifth" + renamed});

    // Later cases start from profiles that are never fresh.
    ASSERT_TRUE(loginKeeping(0));
}
