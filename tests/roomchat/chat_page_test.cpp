// The chat page in a real browser: hostile texts stay text, the page runs no script of a line,
// keeps its line bound, clears, and reports taps; the history screen's pages and date headings, its
// pull for older pages and the user menu of a name.
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChat/LuvoChatHistoryViewController.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/view.h"
#include "platform/url_opener.h"
#include "tests/support/chat_page_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/scoped_env.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <functional>

namespace {

struct Tap {
    int userId = 0;
    QString nickname;
    bool isMys = false;
};

class RecordingDelegate : public QObject, public RoomChatPageDelegate {
public:
    QList<Tap> users;
    QList<int> events;
    void onUserClickedAndNameIsMys(int userId, const QString& nickname, bool isMys) override
    {
        users << Tap{userId, nickname, isMys};
    }
    void onEventClicked(int event) override { events << event; }
};

class ChatPageSuite : public ChatPageTest {
protected:
    void SetUp() override
    {
        ChatPageTest::SetUp();
        UrlOpener::setHandler([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        auto* screen = openScreen(new ViewController);
        page = new ChatWebView(screen->view());
        page->setGeometry(0, 0, 320, 504);
        page->show();
        manager = new ChatWebViewManager(page, page);
        manager->setDelegate(&delegate);
        waitForPage(manager);
    }
    void TearDown() override
    {
        UrlOpener::setHandler({});
        ChatPageTest::TearDown();
    }
    // The pointer moves to `point` (window coordinates) with no button down.
    void hover(const QPointF& point)
    {
        QMouseEvent move(QEvent::MouseMove, point, point, window->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(window->windowHandle(), &move);
    }
    // Clicks the first element matching `selector` as a finger would, through the page's own
    // click handling.
    void click(const QString& selector)
    {
        eval(page, QStringLiteral("document.querySelector(\"%1\").click()").arg(selector));
    }

    ChatWebView* page = nullptr;
    ChatWebViewManager* manager = nullptr;
    RecordingDelegate delegate;
    QStringList opened;
};

TEST_F(ChatPageSuite, HostileTextsShowOnlyAsText)
{
    const QString hostile[] = {
        QStringLiteral("<img src=x onerror=\"window.pwned=1\">"),
        QStringLiteral("\"quoted\" 'single' \\back\\slash"),
        QStringLiteral("Tom & Jerry &amp; &lt;b&gt;"),
        QStringLiteral("</script><script>window.pwned=2</script>"),
        QStringLiteral("line\nbreak \u2028 sep"),
    };
    for (const QString& text : hostile) {
        SCOPED_TRACE(text.toStdString());
        manager->addChatMessage({{"sUserId", 12}, {"sNickname", text}, {"content", text}});
        flush(page);
        EXPECT_EQ(eval(page, "document.querySelector('#lines > div:last-child .android_content').textContent"), text);
        EXPECT_EQ(eval(page, "document.querySelector('#lines > div:last-child .person').textContent"), text);
    }
    EXPECT_EQ(eval(page, "document.querySelectorAll('#lines img, #lines script').length"), "0");

    // Even markup handed to the page as it stands runs nothing: the page allows no script but its own.
    manager->appendHtmlItem(QStringLiteral("<img id='bad' src='missing.png' onerror='window.pwned=3'>"
                                           "<script>window.pwned=4</script>"));
    ASSERT_TRUE(runUntil(
        [&] {
            return eval(page, "document.getElementById('bad') && document.getElementById('bad').complete") == "true";
        },
        kPageMs));
    flush(page);
    EXPECT_EQ(eval(page, "String(window.pwned)"), "undefined");
}

// A flood of lines in one go: the page is not handed one script per line, only the newest lines it
// can keep wait for it, and it ends with exactly those, in order.
TEST_F(ChatPageSuite, AFloodWaitsBoundedAndReachesThePageInBatches)
{
    for (int i = 1; i <= 20'000; ++i) {
        manager->addSystemMessageAndAddition(QStringLiteral("line %1").arg(i));
        ASSERT_LE(manager->linesWaiting(), ChatWebViewManager::kMaxLines);
    }
    EXPECT_FALSE(manager->linesDelivered());
    const QStringList lines = linesOf(page);
    ASSERT_EQ(lines.size(), ChatWebViewManager::kMaxLines);
    EXPECT_EQ(lines.first(), "L:line 19801");
    EXPECT_EQ(lines.last(), "L:line 20000");

    // Lines and other calls reach the page in the order they were made.
    manager->addSystemMessageAndAddition(QStringLiteral("before"));
    manager->addSystemMessageAndAddition(QStringLiteral("cleared too"));
    manager->clear();
    manager->addSystemMessageAndAddition(QStringLiteral("after"));
    manager->insertDateTag(QStringLiteral("day"));
    EXPECT_EQ(linesOf(page), (QStringList{"D:day", "L:after"}));
}

// Lines and calls made while a new page is still loading (a busy machine may take seconds) wait for
// its script and reach it in the order they were made.
TEST_F(ChatPageSuite, WhatComesBeforeThePageHasLoadedReachesItInOrder)
{
    auto* early = new ChatWebView(page->parentWidget());
    early->setGeometry(0, 0, 320, 504);
    early->show();
    auto* earlyManager = new ChatWebViewManager(early, early);
    ASSERT_FALSE(earlyManager->isLoaded());
    earlyManager->addSystemMessageAndAddition(QStringLiteral("first"));
    earlyManager->insertDateTag(QStringLiteral("day"));
    earlyManager->addSystemMessageAndAddition(QStringLiteral("second"));
    waitForPage(earlyManager);
    EXPECT_EQ(linesOf(early), (QStringList{"D:day", "L:first", "L:second"}));
}

TEST_F(ChatPageSuite, KeepsItsLineBoundAndClears)
{
    for (int i = 1; i <= 450; ++i)
        manager->addSystemMessageAndAddition(QStringLiteral("line %1").arg(i));
    flush(page);
    const QStringList lines = linesOf(page);
    ASSERT_EQ(lines.size(), 200);
    EXPECT_EQ(lines.first(), "L:line 251");
    EXPECT_EQ(lines.last(), "L:line 450");

    manager->clear();
    EXPECT_EQ(lineCount(page), 0);
}

TEST_F(ChatPageSuite, TapsReachTheDelegate)
{
    const ScopedSetting web("web_url", "http://127.0.0.1:9/");
    manager->addChatMessage({{"sUserId", 123}, {"sIsMys", 1}, {"sNickname", "中 文:%2F"}, {"content", "x"}});
    manager->addSystemMessageAndAddition(QStringLiteral("Recharge now"), QStringLiteral("Go"));
    manager->addSystemMessageAndAddition(
        localizedString(QStringLiteral("The anchor whispers to you: log in to chat with me")));
    manager->appendHtmlItem(QStringLiteral("<a id='out' href='http://example.com/a'>out</a>"
                                           "<a id='pay' href='http://127.0.0.1:9/payFromRoom'>pay</a>"
                                           "<a id='file' href='file:///etc/passwd'>file</a>"));
    flush(page);

    click("#lines .person");
    ASSERT_TRUE(runUntil([&] { return !delegate.users.isEmpty(); }, kPageMs));
    EXPECT_EQ(delegate.users[0].userId, 123);
    EXPECT_EQ(delegate.users[0].nickname, QStringLiteral("中 文:%2F"));
    EXPECT_TRUE(delegate.users[0].isMys);

    click("#lines .notice");
    ASSERT_TRUE(runUntil([&] { return !delegate.events.isEmpty(); }, kPageMs));
    EXPECT_EQ(delegate.events[0], ChatLineHtml::noticeCode(QStringLiteral("Recharge now")));

    click("#pay");
    ASSERT_TRUE(runUntil([&] { return delegate.events.size() == 2; }, kPageMs));
    EXPECT_EQ(delegate.events[1], 0);
    click("#lines .login"); // the host's whisper to a guest
    ASSERT_TRUE(runUntil([&] { return delegate.events.size() == 3; }, kPageMs));
    EXPECT_EQ(delegate.events[2], 2);
    paintedScreenshot("room", "host_whispers_login_link");
    click("#file");
    click("#out");
    ASSERT_TRUE(runUntil([&] { return !opened.isEmpty(); }, kPageMs));
    EXPECT_EQ(opened, QStringList{"http://example.com/a"}); // only web addresses leave the application
    EXPECT_TRUE(page->url().isLocalFile());
    EXPECT_TRUE(page->url().path().endsWith("index.html"));
}

TEST_F(ChatPageSuite, PullingTowardsOlderLinesShowsTheHistoryButton)
{
    ASSERT_NE(page->moreBtn(), nullptr);
    drag(QPointF(160, 200), QPointF(160, 230)); // 30 points: not yet
    EXPECT_FALSE(page->isMoreButtonShown());
    drag(QPointF(160, 200), QPointF(160, 231));
    EXPECT_TRUE(page->isMoreButtonShown());
    advance(2'999);
    drag(QPointF(160, 200), QPointF(160, 300)); // while shown nothing changes
    advance(1);
    EXPECT_FALSE(page->isMoreButtonShown());
}

TEST_F(ChatPageSuite, AMouseDragPullsWithoutSelectingAndTheButtonWaitsForTheClick)
{
    for (int i = 0; i < 30; ++i)
        manager->addChatMessage({{"sUserId", 12}, {"sNickname", "Ann"}, {"content", QStringLiteral("line %1").arg(i)}});
    ASSERT_TRUE(runUntil([&] { return linesOf(page).size() == 30; }, kPageMs));
    flush(page);
    // A slow pull over the lines, 2.5 s with the button down: no text is selected, and the
    // button's time starts as the button lifts.
    Touch::dragAndHold(window, QPointF(40, 150), QPointF(200, 300));
    EXPECT_TRUE(page->isMoreButtonShown());
    advance(2'500);
    Touch::lift(window, QPointF(200, 300));
    EXPECT_EQ(eval(page, "window.getSelection().toString()"), "");
    advance(2'999);
    EXPECT_TRUE(page->isMoreButtonShown());
    // The pointer on its way to the button, resting on it past its time.
    const QPointF button = Touch::centerInWindow(page->moreBtn());
    hover(button);
    advance(5'000);
    EXPECT_TRUE(page->isMoreButtonShown());
    hover(QPointF(160, 300)); // it goes as the pointer leaves
    EXPECT_FALSE(page->isMoreButtonShown());
}

// --- History ---------------------------------------------------------------------------------------

class FakeHistoryRoom : public QObject, public ChatHistoryRoom {
public:
    QStringList sent;
    ChildViewControllerDelegate* childPtr = nullptr;
    // Where the room is when it is asked to act on a name (" over the history" while that shows).
    std::function<QString()> where = [] { return QString(); };
    void setChildDelegate(ChildViewControllerDelegate* c) override { childPtr = c; }
    ChildViewControllerDelegate* childDelegate() const override { return childPtr; }
    void sendGetPrivateChatMsgWithCount(double time, int count) override
    {
        sent << QStringLiteral("private %1 %2").arg(qint64(time)).arg(count);
    }
    void sendGetPublicChatMsgWithCount(double time, int count) override
    {
        sent << QStringLiteral("public %1 %2").arg(qint64(time)).arg(count);
    }
    void sendDelPrivateChatMsg() override { sent << QStringLiteral("delete"); }
    QString nickName() const override { return QStringLiteral("Host"); }
    void showNameCard(int userId) override { sent << QStringLiteral("card %1").arg(userId) + where(); }
    void sendGiftAndName(int userId, const QString& nickname) override
    {
        sent << QStringLiteral("gift %1 %2").arg(userId).arg(nickname) + where();
    }
    void chatWithAndNameIsPrivate(int userId, const QString& nickname, bool isPrivate) override
    {
        sent << QStringLiteral("chat %1 %2%3").arg(userId).arg(nickname, isPrivate ? " private" : "") + where();
    }
};

// A history entry: a chat frame's JSON text at `ms`.
QString entry(qint64 ms, const QString& content)
{
    return QString::fromUtf8(
        QJsonDocument(
            QJsonObject{
                {"MsgTag", 10010209}, {"i", double(ms)}, {"sUserId", 5}, {"sNickname", "A"}, {"content", content}})
            .toJson(QJsonDocument::Compact));
}

class ChatHistorySuite : public ChatPageTest {
protected:
    // The history screen pushed over a screen standing for the room.
    LuvoChatHistoryViewController* open(bool isPrivate, bool hdMode = false)
    {
        nav = openScreen(new ViewController)->navigationController();
        auto* history = new LuvoChatHistoryViewController;
        history->setBPrivate(isPrivate);
        history->setBHDMode(hdMode);
        history->setParentRoom(&room);
        nav->pushViewController(history, false);
        settle();
        waitForPage(history->webViewMgr());
        room.where = [this, shown = QPointer<ViewController>(history)] {
            return shown && nav->topViewController() == shown ? QStringLiteral(" over the history") : QString();
        };
        return history;
    }
    // A page of `count` chat lines a minute apart, the newest at `newest`, newest first.
    static QVariantList page(qint64 newest, int count)
    {
        QVariantList entries;
        for (int k = 0; k < count; ++k)
            entries << entry(newest - k * 60'000, QStringLiteral("line %1").arg(count - k));
        return entries;
    }
    // A finger on the history page, from its middle, by `dy` points, lifted or held.
    void pull(LuvoChatHistoryViewController* history, qreal dy, bool lift = true)
    {
        const QPointF from = Touch::centerInWindow(history->webView());
        Touch::dragAndHold(window, from, from + QPointF(0, dy));
        if (lift)
            Touch::lift(window, from + QPointF(0, dy));
    }
    static qreal scrollTop(LuvoChatHistoryViewController* history)
    {
        return history->webView()->engineView()->page()->scrollPosition().y();
    }
    static QString day(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("yyyy-MM-dd"); }
    // A history chat line as the page shows it.
    static QString line(qint64 ms, const QString& content)
    {
        return "L:" + QDateTime::fromMSecsSinceEpoch(ms).toString("HH:mm") + " A说：" + content;
    }

    FakeEntryPoints app;
    FakeHistoryRoom room;
    NavigationController* nav = nullptr;
    // Noon of two days in a row (UTC), so no time zone puts them on one day.
    const qint64 day1 = 1'699'963'200'000; // 2023-11-14 12:00 UTC
    const qint64 day2 = day1 + 86'400'000;
};

TEST_F(ChatHistorySuite, DateHeadingsAcrossTwoPages)
{
    auto* history = open(false);
    EXPECT_EQ(room.childDelegate(), history);
    EXPECT_EQ(room.sent, QStringList{"public 0 30"});

    // Newest first: two lines of day 2, one of day 1.
    history->refreshWithNewArray({entry(day2 + 2000, "c"), entry(day2 + 1000, "b"), entry(day1 + 5000, "a2")});
    flush(history->webView());
    EXPECT_EQ(linesOf(history->webView()), (QStringList{"D:" + day(day1), line(day1 + 5000, "a2"), "D:" + day(day2),
                                                        line(day2 + 1000, "b"), line(day2 + 2000, "c")}));
    EXPECT_TRUE(history->loadingMore());
    EXPECT_EQ(history->navigationItem()->rightBarButtonItem(), nullptr); // the public history is never cleared

    // The older page's newest line is of day 1 too: the day keeps one heading.
    history->didTriggerLoadingMore();
    EXPECT_EQ(room.sent.last(), QStringLiteral("public %1 30").arg(day1 + 5000));
    history->refreshWithNewArray({entry(day1 + 4000, "a1"), QStringLiteral("not json")});
    flush(history->webView());
    EXPECT_EQ(linesOf(history->webView()),
              (QStringList{"D:" + day(day1), line(day1 + 4000, "a1"), line(day1 + 5000, "a2"), "D:" + day(day2),
                           line(day2 + 1000, "b"), line(day2 + 2000, "c")}));

    // An empty older page changes nothing and pulling stays allowed.
    history->refreshWithNewArray({});
    EXPECT_TRUE(history->loadingMore());
    EXPECT_TRUE(history->noRecordView()->isHidden());
    paintedScreenshot("roomchat", "history_public");
}

TEST_F(ChatHistorySuite, EmptyFirstPageAndClearingThePrivateHistory)
{
    auto* history = open(true);
    EXPECT_EQ(room.sent, QStringList{"private 0 30"});
    history->refreshWithNewArray({});
    EXPECT_FALSE(history->noRecordView()->isHidden());
    EXPECT_FALSE(history->loadingMore());
    history->didTriggerLoadingMore();
    pull(history, 80); // nothing older to pull for
    EXPECT_EQ(history->webView()->loadingMoreView(), nullptr);
    EXPECT_EQ(room.sent.size(), 1);

    auto* second = open(true);
    second->refreshWithNewArray({entry(day1, "x")});
    ASSERT_NE(second->navigationItem()->rightBarButtonItem(), nullptr);
    second->onClearBtnClicked();
    second->clickedConfirmButton();
    flush(second->webView());
    EXPECT_EQ(lineCount(second->webView()), 0);
    EXPECT_FALSE(second->noRecordView()->isHidden());
    EXPECT_EQ(second->navigationItem()->rightBarButtonItem(), nullptr);
    EXPECT_EQ(room.sent.last(), "delete");
}

// Clearing the private history cannot be undone: its confirmation is a warning, and a finger
// beside it or on its cancel keeps the lines; only its clear button clears.
TEST_F(ChatHistorySuite, TheClearConfirmationIsAWarningThatATapBesideItCancels)
{
    const struct {
        const char* name;
        // Where the finger goes, in the window.
        std::function<QPointF(LuvoNoticeView*)> where;
        bool clears;
    } cases[] = {
        {"beside the panel", [](LuvoNoticeView* notice) { return notice->mapTo(notice->window(), QPointF(20, 20)); },
         false},
        {"on cancel", [](LuvoNoticeView* notice) { return Touch::centerInWindow(notice->cancelButton()); }, false},
        {"on clear", [](LuvoNoticeView* notice) { return Touch::centerInWindow(notice->confirmButton()); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        room.sent.clear();
        auto* history = open(true);
        history->refreshWithNewArray({entry(day1, "x")});
        flush(history->webView());
        const int shown = lineCount(history->webView());
        ASSERT_GT(shown, 0);
        ASSERT_NE(history->navigationItem()->rightBarButtonItem(), nullptr);
        settle(300);
        tapShown("navigationRightItem"); // "Clear"
        settle(300);
        auto* notice = history->view()->findChild<LuvoNoticeView*>();
        ASSERT_NE(notice, nullptr);
        ASSERT_TRUE(isShowing(notice->noticeView()));
        EXPECT_TRUE(notice->isWarning());
        EXPECT_EQ(notice->confirmButton()->titleColorForState(), LuvoPalette::kWarningRed);
        if (c.clears)
            paintedScreenshot("roomchat", "history_clear_confirmation");

        tap(c.where(notice));
        settle(300);
        EXPECT_EQ(history->view()->findChild<LuvoNoticeView*>(), nullptr) << "the confirmation is gone";
        flush(history->webView());
        EXPECT_EQ(lineCount(history->webView()), c.clears ? 0 : shown);
        EXPECT_EQ(room.sent.contains("delete"), c.clears);
        EXPECT_EQ(history->navigationItem()->rightBarButtonItem() == nullptr, c.clears);
    }
}

TEST_F(ChatHistorySuite, APullAtThePagesTopLoadsTheOlderPages)
{
    auto* history = open(false);
    ChatHistoryWebView* view = history->webView();
    // An hour past noon: each page's half hour falls on one day in every time zone.
    history->refreshWithNewArray(page(day2 + 3'600'000, 30));
    flush(view);
    ASSERT_EQ(room.sent, QStringList{"public 0 30"});

    // A finger moving up does not pull; one moving down shows the strip and asks nothing while held.
    pull(history, -80);
    EXPECT_EQ(view->loadingMoreView(), nullptr);
    pull(history, 80, /*lift=*/false);
    ASSERT_NE(view->loadingMoreView(), nullptr);
    EXPECT_EQ(viewFrame(view->loadingMoreView()), QRectF(0, 0, 320, 20));
    EXPECT_EQ(view->engineView()->geometry().top(), 20); // the page moves down under it
    EXPECT_EQ(room.sent.size(), 1);
    eval(view, "window.getSelection().removeAllRanges()"); // the mouse's drag selects, a finger's does not
    paintedScreenshot("roomchat", "history_pulling");

    // Lifted: the 30 lines before the oldest shown, which go on top when they come.
    Touch::lift(window, Touch::centerInWindow(view));
    const qint64 oldest = day2 + 3'600'000 - 29 * 60'000;
    EXPECT_EQ(room.sent.last(), QStringLiteral("public %1 30").arg(oldest));
    history->refreshWithNewArray(page(day1 + 3'600'000, 30));
    EXPECT_EQ(view->loadingMoreView(), nullptr);
    EXPECT_EQ(view->engineView()->geometry().top(), 0);
    flush(view);
    QStringList lines = linesOf(view);
    ASSERT_EQ(lines.size(), 62); // two days, each under its heading
    EXPECT_EQ(lines.first(), "D:" + day(day1));
    EXPECT_EQ(lines[1], line(day1 + 3'600'000 - 29 * 60'000, "line 1"));
    EXPECT_EQ(lines[31], "D:" + day(day2));
    paintedScreenshot("roomchat", "history_older_pages");

    // Pulling again asks for the page before that one; an empty page ends the strip and keeps the
    // lines, and pulling stays allowed.
    pull(history, 80);
    EXPECT_EQ(room.sent.last(), QStringLiteral("public %1 30").arg(day1 + 3'600'000 - 29 * 60'000));
    history->refreshWithNewArray({});
    EXPECT_EQ(view->loadingMoreView(), nullptr);
    EXPECT_EQ(lineCount(view), 62);
    EXPECT_TRUE(history->loadingMore());

    // A page scrolled down from its top is not pulled past it.
    eval(view, "window.scrollTo(0, 400)");
    ASSERT_TRUE(runUntil([&] { return scrollTop(history) > 0; }, kPageMs));
    const qsizetype asked = room.sent.size();
    pull(history, 80);
    EXPECT_EQ(view->loadingMoreView(), nullptr);
    EXPECT_EQ(room.sent.size(), asked);
}

// A page whose answer has not come in time will not come: its strip goes and a pull asks for it
// again, the first page too. Until then a pull waits for the answer under way.
TEST_F(ChatHistorySuite, APageNotAnsweredInTimeIsAskedAgainByAPull)
{
    auto* history = open(false);
    ChatHistoryWebView* view = history->webView();
    advance(LuvoChatHistoryViewController::kPageTimeOutMs);
    pull(history, 80);
    EXPECT_EQ(room.sent, (QStringList{"public 0 30", "public 0 30"}));
    history->refreshWithNewArray(page(day2 + 3'600'000, 30));
    flush(view);

    const QString older = QStringLiteral("public %1 30").arg(day2 + 3'600'000 - 29 * 60'000);
    pull(history, 80);
    ASSERT_EQ(room.sent.size(), 3);
    EXPECT_EQ(room.sent.last(), older);
    advance(LuvoChatHistoryViewController::kPageTimeOutMs - 1);
    pull(history, 80);
    EXPECT_NE(view->loadingMoreView(), nullptr);
    EXPECT_EQ(room.sent.size(), 3) << "the answer may still come";
    advance(1);
    EXPECT_EQ(view->loadingMoreView(), nullptr);
    pull(history, 80);
    EXPECT_EQ(room.sent, (QStringList{"public 0 30", "public 0 30", older, older}));
    history->refreshWithNewArray(page(day1 + 3'600'000, 30));
    EXPECT_EQ(view->loadingMoreView(), nullptr);
    flush(view);
    EXPECT_EQ(lineCount(view), 62);
}

TEST_F(ChatHistorySuite, AMouseDragOverTheLinesPullsAndSelectsNothing)
{
    auto* history = open(false);
    history->refreshWithNewArray(page(day2 + 3'600'000, 30));
    flush(history->webView());
    const QPointF from = Touch::centerInWindow(history->webView()) - QPointF(100, 100);
    Touch::dragAndHold(window, from, from + QPointF(160, 150));
    ASSERT_NE(history->webView()->loadingMoreView(), nullptr);
    Touch::lift(window, from + QPointF(160, 150));
    EXPECT_EQ(room.sent.size(), 2);
    EXPECT_EQ(eval(history->webView(), "window.getSelection().toString()"), "");
}

// A name opens the user menu over the page (an HD room's history: the name card at once); a gift or
// a chat goes back to the room first, the name card opens over the history.
TEST_F(ChatHistorySuite, NamesOpenTheUserMenuAndItsChoicesReachTheRoom)
{
    const auto tapName = [&](LuvoChatHistoryViewController* history) {
        history->refreshWithNewArray({entry(day1, "hi")});
        flush(history->webView());
        eval(history->webView(), "document.querySelector('#lines .person').click()");
        ASSERT_TRUE(runUntil([&] { return history->popupMenu() || room.sent.size() > 1; }, kPageMs));
        settle(0);
    };
    const struct {
        const char* row;
        QString asked;
    } choices[] = {
        {"menuNameCard", "card 5 over the history"},
        {"menuSendGift", "gift 5 A"},
        {"menuChatWith", "chat 5 A private"},
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.row);
        auto* history = open(false);
        history->onUserClickedAndNameIsMys(9, "M", true); // a mystery person: nothing
        EXPECT_EQ(history->popupMenu(), nullptr);
        tapName(history);
        JyRoomMenu* menu = history->popupMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->entryTitles(), (QStringList{"A", localizedString("送TA礼物"), localizedString("与TA聊天")}));
        EXPECT_EQ(viewTag(menu), 5);
        EXPECT_EQ(viewFrame(menu).center(), viewFrame(history->webView()).center());
        EXPECT_EQ(room.sent, QStringList{"public 0 30"}); // nothing asked of the room yet
        if (choice.asked.startsWith("card"))
            paintedScreenshot("roomchat", "history_user_menu");
        tapShown(choice.row);
        settle();
        EXPECT_EQ(room.sent.last(), choice.asked);
        EXPECT_EQ(history->popupMenu(), nullptr);
        room.sent.clear();
    }

    auto* hd = open(false, /*hdMode=*/true);
    tapName(hd);
    EXPECT_EQ(hd->popupMenu(), nullptr);
    EXPECT_EQ(room.sent.last(), "card 5 over the history");
}

} // namespace
