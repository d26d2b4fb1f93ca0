// The messages tab and the typed lists against the devserver: rows merged through the summary
// cache, taps, the long-press sheet, stage deletion, a room's read, paging and write-back.
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/Setting/LuvoDynamicMessageViewController.h"
#include "Luvo/Setting/LuvoUserMessageListViewController.h"
#include "Luvo/Setting/UserMessageListCell.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/rich_text_label.h"
#include "tests/messages/messages_fixture.h"
#include "tests/support/idle_wait.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <future>

using luvo::devserver::kFuncDeleteMessage;
using luvo::devserver::kFuncFetchMessage;
using luvo::devserver::kFuncUserMessageList;

namespace {

QString rowTitle(LuvoUserMessageListViewController* screen, int row)
{
    auto* cell = qobject_cast<UserMessageListCell*>(
        screen->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(row, 0)));
    return cell ? cell->titleLabel()->text() : QString();
}

// A one-colour picture file in the sandbox.
QString pictureFile(const QString& name, const QColor& colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = sandboxPath() + QLatin1Char('/') + name;
    image.save(path, "PNG");
    return path;
}

} // namespace

class MessageCentreTest : public MessagesTest {
protected:
    LuvoUserMessageListViewController* openCentre()
    {
        auto* screen = openScreen(new LuvoUserMessageListViewController);
        waitFor([&] { return requestCount(kFuncUserMessageList) >= 1 && !screen->dataSource()->isLoading(); });
        settle(300);
        // The group rows of these cases are handed over by the test, not by the (signed-out) service.
        LuvoXMPPManager::sharedInstance()->unsubscribe(screen);
        return screen;
    }
    // Waits until the summary file's queue has done what it was given and its results are shown.
    static void waitForSummaryFile()
    {
        LuvoMessageSummaryCache::fileQueue().sync([] {});
        drainMainQueue();
    }
    // The rows of luvofan's cache file; none when there is no usable file. (Returned by value: a
    // loop over `*cache.read()` would walk a list already destroyed with its optional.)
    static QVariantList cachedRows() { return LuvoMessageSummaryCache(kLuvofan).read().value_or(QVariantList()); }
    // The combined list as "type/key".
    static QStringList rows(LuvoUserMessageListViewController* screen)
    {
        QStringList out;
        for (const LuvoMessageEntry& entry : screen->dataSource()->allMessageArray())
            out << QStringLiteral("%1/%2").arg(entry.msgType).arg(entry.key());
        return out;
    }
    // Group rows as the group chat service delivers them: an application summary and a group.
    void deliverGroups(LuvoUserMessageListViewController* screen, int groupUnread = 5)
    {
        screen->xmppManagerDidFetchMostRecentMsg(
            {groupRow(kLuvofan, QString(), QStringLiteral("小鹿申请加入Luvo Fan的小窝"), seedNewest() - 300'000, 1),
             groupRow(1001, QStringLiteral("小鹿粉丝群"), QStringLiteral("欢迎来到小鹿粉丝群[x_01good]"),
                      seedNewest() - 1'100'000, groupUnread)});
        settle(100);
    }
    // The time of the newest summary row the server holds (the seed's times move with its load).
    double seedNewest() const
    {
        double newest = 0;
        for (const QJsonValue& row : messages->summary(kLuvofan))
            newest = std::max(newest, row.toObject().value(QLatin1String("msgtime")).toDouble());
        return newest;
    }
};

TEST_F(MessageCentreTest, RowsComeFromTheMergedCacheAndOpenWhatTheyShow)
{
    auto* screen = openCentre();
    deliverGroups(screen);
    // Newest first; the seed's type-7 summary row is not stored; fresh notices are a placeholder.
    EXPECT_EQ(rows(screen), QStringList({"1/100101", "7/0", "2/0", "3/0", "4/0", "5/0", "8/1001", "1/100102", "6/0"}));
    EXPECT_EQ(rowTitle(screen, 0), QStringLiteral("小鹿") + localizedString(QStringLiteral("Stage")));
    EXPECT_EQ(rowTitle(screen, 8), localizedString(QStringLiteral("Fresh Informs")));
    EXPECT_TRUE(showsText(localizedString(QStringLiteral("NO Fresh Informs"))));
    EXPECT_EQ(LuvoMessageSummaryCache(kLuvofan).read()->size(), 7);
    // A text with emoticons starts in the text's column like a plain one, none of it clipped.
    for (TableViewCell* shown : screen->tableView()->visibleCells()) {
        auto* cell = qobject_cast<UserMessageListCell*>(shown);
        if (RichTextLabel* rich = cell ? cell->richContent() : nullptr) {
            EXPECT_GE(viewFrame(rich).left(), 0) << cell->titleLabel()->text().toStdString();
            EXPECT_LE(viewFrame(rich).right(), viewBounds(cell->contentLabel()).right());
        }
    }
    screenshot(QStringLiteral("messages"), QStringLiteral("tab"));

    // A stage row enters the room with private chat; a typed row opens its list with its count.
    tap(QStringLiteral("messageRow0"));
    EXPECT_TRUE(app.calls.contains(QStringLiteral("enterVideoChatRoom 100101")));
    EXPECT_TRUE(app.roomExtra.value(QStringLiteral("PrivateChat")).toBool());
    tap(QStringLiteral("messageRow2"));
    settle();
    auto* list = qobject_cast<LuvoDynamicMessageViewController*>(screen->navigationController()->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->msgType(), 2);
    EXPECT_EQ(list->title(), localizedString(QStringLiteral("Jy Secretary")));
}

TEST_F(MessageCentreTest, AHeldRowOffersItsSheetAndADragOverARowDoesNot)
{
    auto* screen = openCentre();
    deliverGroups(screen);
    const auto sheetShows = [&] {
        for (ActionSheet* sheet : window->findChildren<ActionSheet*>())
            if (sheet->isVisible() && !isViewHidden(sheet))
                return true;
        return false;
    };
    const auto rowCentre = [&](int row) {
        QWidget* cell = shown(QStringLiteral("messageRow%1").arg(row));
        return cell ? Touch::centerInWindow(cell) : QPointF();
    };
    // Slow drags that start on a stage row: down past the list's top, and up to its end and on.
    const QPointF top = rowCentre(0);
    ASSERT_FALSE(top.isNull());
    Touch::dragOverTime(window, top, top + QPointF(0, 80), 900, 18);
    settle(ActionSheet::kAnimationDurationMs + 100);
    EXPECT_FALSE(sheetShows()) << "a drag is no long press";
    Touch::dragOverTime(window, top + QPointF(0, 200), top, 300, 6);
    Touch::dragOverTime(window, top + QPointF(0, 200), top - QPointF(0, 40), 900, 18);
    settle(ActionSheet::kAnimationDurationMs + 100);
    EXPECT_FALSE(sheetShows()) << "a drag at the list's end is no long press";

    screen->tableView()->setContentOffset(QPointF());
    settle(300);
    const QPointF held = rowCentre(0);
    Touch::dragOverTime(window, held, held, 600, 6);
    settle(ActionSheet::kAnimationDurationMs + 100);
    EXPECT_TRUE(sheetShows()) << "a finger held still on the row";
    screenshot(QStringLiteral("messages"), QStringLiteral("held-row-sheet"));
}

// The seed's messages are an evening's; whenever the server loads them, none of them is stamped
// after the present: opened at 20:53 on the evening the seed was written, 小鹿's private message
// (written for 22:23) reads as two minutes old, and no row is dated after the clock.
TEST_F(MessageCentreTest, NoSeedMessageIsStampedAfterThePresent)
{
    constexpr qint64 kEvening = 1'797'195'180'000; // 2026-12-13 20:53 UTC, before the seed's last times
    Clock::useVirtualTime(kEvening);
    QString error;
    ASSERT_TRUE(messages->load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error, kEvening))
        << error.toStdString();
    auto* screen = openCentre();
    ASSERT_EQ(rows(screen).value(0), QStringLiteral("1/100101"));
    for (const LuvoMessageEntry& entry : screen->dataSource()->allMessageArray())
        EXPECT_LE(qint64(entry.msgtime), Clock::now()) << entry.msgType << "/" << entry.key();
    auto* row = qobject_cast<UserMessageListCell*>(
        screen->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->timeLabel()->text(), QStringLiteral("2") + localizedString(QStringLiteral("minutes")) +
                                            localizedString(QStringLiteral("ago")));
    screenshot(QStringLiteral("messages"), QStringLiteral("seed_times"));
}

// The summary file is read, merged and written off the main thread: with the file's queue held,
// the centre opens, takes the server's reply and shows the group rows; the summary rows follow once
// the file work runs.
TEST_F(MessageCentreTest, TheCentreShowsItsGroupRowsWhileTheSummaryFileIsStillBeingRead)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    LuvoMessageSummaryCache::fileQueue().async([released] {
        // Bounded, so that a main thread that waited on this queue fails the case instead of hanging.
        released.wait_for(std::chrono::seconds(60));
    });
    auto* screen = openScreen(new LuvoUserMessageListViewController);
    waitFor([&] { return requestCount(kFuncUserMessageList) >= 1; });
    settle(300);
    LuvoXMPPManager::sharedInstance()->unsubscribe(screen);
    deliverGroups(screen);
    EXPECT_EQ(rows(screen), QStringList({"7/0", "8/1001"}));
    EXPECT_TRUE(showsText(QStringLiteral("小鹿粉丝群")));
    EXPECT_TRUE(screen->dataSource()->isLoading()) << "the reply waits for its merge";
    screenshot(QStringLiteral("messages"), QStringLiteral("tab-file-held"));

    release.set_value();
    waitFor([&] { return !screen->dataSource()->isLoading(); });
    EXPECT_EQ(rows(screen), QStringList({"1/100101", "7/0", "2/0", "3/0", "4/0", "5/0", "8/1001", "1/100102", "6/0"}));
    EXPECT_EQ(cachedRows().size(), 7);
}

TEST_F(MessageCentreTest, DeletingAllStageRowsLowersTheTotalOnceAndKeepsTheOtherRows)
{
    auto* screen = openCentre();
    deliverGroups(screen);
    me->msgTotalCount = 4; // below the 3 + 2 unread stage messages: the total stops at 0
    int changed = 0;
    QObject counter;
    NotificationCenter::defaultCenter().addObserver(&counter, QString::fromLatin1(kUserMessageChangedNotification),
                                                    [&changed](const Notification&) { ++changed; });

    screen->showLongActionSheet(screen->dataSource()->indexOfEntry(1, 100102));
    settle(ActionSheet::kAnimationDurationMs + 100);
    screenshot(QStringLiteral("messages"), QStringLiteral("long-press-sheet"));
    tapSheetButton(1); // "Delete all stage messages"
    ASSERT_NE(screen->noticeView(), nullptr);
    EXPECT_EQ(screen->deleteType(), 1);
    // A group event rebuilds the list between the press and the server's answer.
    deliverGroups(screen, 9);
    screen->clickedConfirmButton();
    waitFor([&] { return requestCount(kFuncDeleteMessage) == 1; });
    waitFor([&] { return screen->dataSource()->indexOfEntry(1, 100101) < 0; });
    waitForSummaryFile();

    EXPECT_EQ(me->msgTotalCount, 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(rows(screen), QStringList({"7/0", "2/0", "3/0", "4/0", "5/0", "8/1001", "6/0"}));
    EXPECT_EQ(screen->dataSource()->allMessageArray().at(screen->dataSource()->indexOfEntry(8, 1001)).unreadCount(), 9);
    const QVariantList cached = cachedRows();
    ASSERT_FALSE(cached.isEmpty());
    for (const QVariant& r : cached)
        EXPECT_NE(LuvoMessageSummaryCache::typeOf(r.toMap()), 1);
    const auto request = devServer().requestsForFunc(QLatin1String(kFuncDeleteMessage)).first();
    EXPECT_EQ(request.parameter.value("deleteType").toInt(), 1);
    EXPECT_EQ(request.parameter.value("msgType").toInt(), 1);
    EXPECT_TRUE(messages->summary(kLuvofan).size() == 5) << "the server forgot the stage rows too";
}

TEST_F(MessageCentreTest, DeletingOneStageRowTakesTheRowPressedEvenAfterTheListMoved)
{
    auto* screen = openCentre();
    screen->showLongActionSheet(screen->dataSource()->indexOfEntry(1, 100102));
    settle(ActionSheet::kAnimationDurationMs + 100);
    tapSheetButton(0);     // "Delete"
    deliverGroups(screen); // the pressed row moves down by two
    screen->clickedConfirmButton();
    waitFor([&] { return requestCount(kFuncDeleteMessage) == 1; });
    waitFor([&] { return screen->dataSource()->indexOfEntry(1, 100102) < 0; });
    EXPECT_GE(screen->dataSource()->indexOfEntry(1, 100101), 0);
    EXPECT_EQ(devServer().requestsForFunc(QLatin1String(kFuncDeleteMessage)).first().parameter.value("context").toInt(),
              100102);
    // A refusal changes nothing.
    devServer().queueFuncReply(QLatin1String(kFuncDeleteMessage), luvo::devserver::Reply::error(200, 30001999, "no"));
    screen->showLongActionSheet(screen->dataSource()->indexOfEntry(1, 100101));
    settle(ActionSheet::kAnimationDurationMs + 100);
    tapSheetButton(0);
    screen->clickedConfirmButton();
    waitFor([&] { return requestCount(kFuncDeleteMessage) == 2; });
    settle(300);
    EXPECT_GE(screen->dataSource()->indexOfEntry(1, 100101), 0);
}

TEST_F(MessageCentreTest, ARoomReadDropsItsRowWithoutARequest)
{
    auto* screen = openCentre();
    const qsizetype asked = requestCount(kFuncUserMessageList);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kChangePlistMsgCountNotification),
                                             {{QStringLiteral("roomId"), 100101}});
    settle(100);
    EXPECT_LT(screen->dataSource()->indexOfEntry(1, 100101), 0);
    EXPECT_GE(screen->dataSource()->indexOfEntry(1, 100102), 0);
    waitForSummaryFile();
    EXPECT_LT(screen->dataSource()->indexOfEntry(1, 100101), 0) << "the file's rows agree";
    bool inFile = false;
    const QVariantList cached = cachedRows();
    ASSERT_FALSE(cached.isEmpty());
    for (const QVariant& r : cached)
        inFile = inFile || LuvoMessageSummaryCache::contextOf(r.toMap()) == 100101;
    EXPECT_FALSE(inFile);
    runUntilIdle();
    EXPECT_EQ(requestCount(kFuncUserMessageList), asked);
    EXPECT_EQ(requestCount(kFuncDeleteMessage), 0);
}

// A row reused for a kind with a package icon (a typed list, the applications) must not later show
// the portrait still on its way for the stage or group row it showed before.
TEST(UserMessageListCellTest, AReusedRowNeverShowsTheLatePictureOfItsFormerRow)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const QString red = pictureFile(QStringLiteral("red.png"), Qt::red);
    WebImage::setSource([=](const QString&) {
        released.wait();
        return red;
    });
    struct Restore {
        ~Restore() { WebImage::setSource(nullptr); }
    } restore;

    UserMessageListCell cell;
    WebImage::setImageWithURL(cell.headIcon(), QStringLiteral("http://pictures.test/portrait/100101_128.jpg"),
                              Image::imageNamed(QStringLiteral("man")));
    cell.prepareForReuse();
    const ImagePtr icon = Image::imageNamed(QStringLiteral("message-icon-2"));
    cell.headIcon()->setImage(icon);
    release.set_value();
    ASSERT_TRUE(Dispatch::waitForGlobal(10000));
    drainMainQueue();
    EXPECT_EQ(cell.headIcon()->image(), icon);
}

TEST_F(MessageCentreTest, ATypedListPagesWritesBackAndLowersTheTotalOnce)
{
    auto* centre = openCentre();
    me->msgTotalCount = 10;
    int changed = 0;
    QObject counter;
    NotificationCenter::defaultCenter().addObserver(&counter, QString::fromLatin1(kUserMessageChangedNotification),
                                                    [&changed](const Notification&) { ++changed; });
    tap(QStringLiteral("messageRow%1").arg(centre->dataSource()->indexOfEntry(2, 0)));
    settle();
    auto* list = qobject_cast<LuvoDynamicMessageViewController*>(centre->navigationController()->topViewController());
    ASSERT_NE(list, nullptr);
    LuvoDynamicMessageDataSource* source = list->messageSource();
    waitFor([&] { return source->curPage() == 1 && !source->isLoading(); });
    settle(300);
    EXPECT_EQ(source->messageListArray().size(), 20);
    EXPECT_TRUE(source->bHasMore());
    // The list's first page wrote its newest item into the centre's row and cleared its count.
    const auto rowMessage = [&] {
        const int at = centre->dataSource()->indexOfEntry(2, 0);
        return at < 0 ? QString() : centre->dataSource()->allMessageArray().at(at).summary->message;
    };
    waitFor([&] { return rowMessage() == QStringLiteral("Aria 第1条小秘书消息"); });
    const int row = centre->dataSource()->indexOfEntry(2, 0);
    ASSERT_GE(row, 0);
    EXPECT_EQ(centre->dataSource()->allMessageArray().at(row).summary->message, QStringLiteral("Aria 第1条小秘书消息"));
    EXPECT_EQ(centre->dataSource()->allMessageArray().at(row).unreadCount(), 0);
    EXPECT_EQ(me->msgTotalCount, 6);

    // Showing the last rows asks page 2 once; its 19 items end the paging.
    EXPECT_EQ(list->tableView()->tableFooterView(), nullptr) << "the first page shows the loading view instead";
    list->tableView()->scrollToRowAtIndexPath(IndexPath::indexPathForRowInSection(19, 0), false);
    list->tableViewWillDisplayCellForRowAtIndexPath(list->tableView(), nullptr,
                                                    IndexPath::indexPathForRowInSection(19, 0));
    // The further page loads under the rows shown, in the table's footer, until its reply.
    ASSERT_NE(list->tableView()->tableFooterView(), nullptr);
    EXPECT_EQ(list->tableView()->tableFooterView()->objectName(), QStringLiteral("loadingFooter"));
    EXPECT_EQ(list->loadingView(), nullptr);
    waitFor([&] { return source->curPage() == 2 && !source->isLoading(); });
    EXPECT_EQ(list->tableView()->tableFooterView(), nullptr);
    EXPECT_EQ(source->messageListArray().size(), 39);
    EXPECT_FALSE(source->bHasMore());
    list->tableViewWillDisplayCellForRowAtIndexPath(list->tableView(), nullptr,
                                                    IndexPath::indexPathForRowInSection(38, 0));
    runUntilIdle();
    EXPECT_EQ(requestCount(kFuncFetchMessage), 2);

    // Coming back to the list asks page 1 again, and the total is not lowered a second time.
    list->requestFecthMessage(true);
    waitFor([&] { return requestCount(kFuncFetchMessage) == 3 && !source->isLoading(); });
    EXPECT_EQ(me->msgTotalCount, 6);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(messages->unread(kLuvofan, 2), 0) << "the server marked the list read";
}

// The news row and its list draw a room emoticon of the seed's replies as a picture, not as its code.
TEST_F(MessageCentreTest, TheNewsRowAndItsListDrawTheSeedsEmoticons)
{
    auto* centre = openCentre();
    const int row = centre->dataSource()->indexOfEntry(3, 0);
    ASSERT_GE(row, 0);
    auto* summary = window->findChild<UserMessageListCell*>(QStringLiteral("messageRow%1").arg(row));
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(summary->richContent(), nullptr) << summary->contentLabel()->text().toStdString();
    EXPECT_EQ(summary->richContent()->drawnImages().size(), 1);
    EXPECT_FALSE(summary->richContent()->plainText().contains(QLatin1Char('['))) << "a code shows as text";
    screenshot(QStringLiteral("messages"), QStringLiteral("news_row"));

    tap(QStringLiteral("messageRow%1").arg(row));
    settle();
    auto* list = qobject_cast<LuvoDynamicMessageViewController*>(centre->navigationController()->topViewController());
    ASSERT_NE(list, nullptr);
    waitFor([&] { return list->messageSource()->curPage() == 1 && !list->messageSource()->isLoading(); });
    settle(300);
    auto* first = list->tableView()->findChild<UserMessageListCell*>(QStringLiteral("messageRow0"));
    ASSERT_NE(first, nullptr);
    RichTextLabel* rich = first->richContent();
    ASSERT_NE(rich, nullptr) << first->contentLabel()->text().toStdString();
    // Its text stands 4 points above the plain rows' text, and none of it is cut off by the label.
    EXPECT_EQ(rich->mapTo(first, QPoint(0, 0)).y(), 33 - 4);
    EXPECT_GE(viewFrame(rich).top(), 0);
    EXPECT_EQ(rich->drawnImages().size(), 1);
    screenshot(QStringLiteral("messages"), QStringLiteral("news_list"));
}

TEST_F(MessageCentreTest, NoticesAndActivitiesShowTheirCardsAndOpenTheirLinks)
{
    struct Case {
        int type;
        const char* shot;
    };
    LuvoDynamicMessageViewController* list = nullptr;
    for (const Case c : {Case{4, "notices"}, Case{5, "activities"}}) {
        list = openScreen(new LuvoDynamicMessageViewController(c.type, 0));
        list->setTitle(LuvoUserMessageListViewController::getMessageTitleString(c.type));
        waitFor([&] { return list->messageSource()->curPage() == 1 && !list->messageSource()->isLoading(); });
        settle(500);
        EXPECT_GT(list->messageSource()->messageListArray().size(), 1);
        screenshot(QStringLiteral("messages"), QLatin1String(c.shot));
    }
    // The first activity links to a room, with its mode.
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), IndexPath::indexPathForRowInSection(0, 0));
    EXPECT_TRUE(app.calls.contains(QStringLiteral("enterVideoChatRoom 100101")));
    EXPECT_EQ(app.roomExtra.value(QStringLiteral("roomMode")).toInt(), 0);
    // An activity without a link does nothing.
    const qsizetype calls = app.calls.size();
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), IndexPath::indexPathForRowInSection(2, 0));
    EXPECT_EQ(app.calls.size(), calls);
}
