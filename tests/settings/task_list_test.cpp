// The new-user tasks: the devserver's task server and wallet, the data source, the rows and the
// screen with its dialogs.
#include "Luvo/Common/JyControllers.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/Setting/LoginRewardView.h"
#include "Luvo/Setting/LuvoTaskListDataSource.h"
#include "Luvo/Setting/LuvoTaskListViewController.h"
#include "Luvo/Setting/TaskListCell.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/image.h"
#include "tests/settings/settings_fixture.h"

#include <QJsonArray>

using luvo::devserver::Reply;

namespace {

// The constants stand in the order of the seed list, not by number, so their positions are the row
// numbers used below: register is row 0, follow is row 2, login is row 3 and phone is row 5.
constexpr int kRegister = 10000001;
constexpr int kNickname = 10000002;
constexpr int kFollow = 10000003;
constexpr int kLogin = 10000004;
constexpr int kFirstRecharge = 10000007;
constexpr int kPhone = 10000005;

// Builds one list entry as the server sends it. The tests use three states: 0 is open, 1 is
// completed with the prize still waiting, 2 is paid out. The reward text and getMoney come from
// the same figure, so they can't disagree.
QJsonObject task(int taskId, int status, int money = 100)
{
    return {{"taskId", taskId},
            {"status", status},
            {"taskdesc", QStringLiteral("task %1").arg(taskId)},
            {"taskReward", QStringLiteral("%1").arg(money)},
            {"getMoney", money}};
}

// Wraps the entries in a whole task-list answer. It has to be queued before the request it should
// answer, so tests call queueFuncReply first and load the source afterwards.
Reply taskList(const QJsonArray& list, int checkedDays = 1)
{
    return Reply::success(
        {{"checkedDays", checkedDays}, {"firstRechargeReward", QJsonArray()}, {"newUserTaskList", list}});
}

// Gives the tests two ways in: loadedSource() with untilEnded() drives the data source without a
// screen, openTasks() with row() goes through the screen's table.
class TaskListTest : public SettingsTest {
protected:
    // The data source's list once its request came back.
    LuvoTaskListDataSource* loadedSource()
    {
        // The end callback is set before the request is sent, so that a quick answer can't be
        // missed. It writes to a local flag through a reference and has to be cleared before this
        // method returns; a later request would otherwise write to a variable that is gone.
        auto* source = new LuvoTaskListDataSource(LuvoScreenContext::installed, window);
        bool ended = false;
        source->onRequestEnded = [&ended] { ended = true; };
        source->sendTaskRequests();
        waitFor([&] { return ended; });
        source->onRequestEnded = nullptr;
        return source;
    }
    // Runs `call` and waits until the source's request ended.
    void untilEnded(LuvoTaskListDataSource* source, const std::function<void()>& call)
    {
        // Waits for one end only. When a call leads to a second request, as a nickname change can,
        // the caller has to wait for that result itself. The callback is cleared for the same
        // reason as in loadedSource(), and the queue is drained so that work posted by the answer
        // has run before the test looks.
        bool ended = false;
        source->onRequestEnded = [&ended] { ended = true; };
        call();
        waitFor([&] { return ended; });
        source->onRequestEnded = nullptr;
        drainMainQueue();
    }
    int statusOf(LuvoTaskListDataSource* source, int taskId)
    {
        // A task missing from the list gives -1, which can't be mistaken for one of the states 0
        // to 2.
        const int row = source->rowOfTask(taskId);
        return row < 0 ? -1 : source->taskArray().at(row)->status;
    }
    LuvoTaskListViewController* openTasks()
    {
        auto* screen = openScreen(new LuvoTaskListViewController);
        // Counts on the six rows of the seed list. A test that queues a list of another length has
        // to open the screen and wait by itself, as the last test here does.
        waitFor([&] { return screen->dataSource()->taskArray().size() == 6 && !screen->loadingView(); });
        settle(100);
        return screen;
    }
    TaskListCell* row(LuvoTaskListViewController* screen, int r)
    {
        // The cast gives null when the table returns no TaskListCell for the row, and callers use
        // the result directly, so r has to be a row that the list holds.
        return qobject_cast<TaskListCell*>(screen->taskListTableView()->cellForRowAtIndexPath({0, r}));
    }
    bool allTaskComplete()
    {
        // The flag is kept as a number, and anything other than 1 counts as not complete.
        return UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("allTaskComplete")) == 1;
    }
};

TEST_F(TaskListTest, TheSeedListComesInTheServersOrderWithItsStates)
{
    LuvoTaskListDataSource* source = loadedSource();
    QList<int> ids, states;
    for (const auto& t : source->taskArray()) {
        ids << t->taskId;
        states << t->status;
    }
    EXPECT_EQ(ids, (QList<int>{kRegister, kNickname, kFollow, kLogin, kFirstRecharge, kPhone}));
    // Later tests lean on these states: login and phone have a prize to collect, nickname, follow
    // and first recharge are still open, and register is paid out.
    EXPECT_EQ(states, (QList<int>{2, 0, 0, 1, 0, 1}));
    EXPECT_EQ(source->checkedDays(), 2);
    // Two prizes wait and three tasks are open, and either would be enough to keep the flag off.
    EXPECT_FALSE(allTaskComplete());
}

TEST_F(TaskListTest, AllTaskCompleteOnlyWhenNothingWaits)
{
    // An empty list counts as complete. In the other cases a single task in state 0 or 1 turns the
    // result to false, whatever the task beside it says.
    const struct {
        const char* name;
        QJsonArray list;
        bool complete;
    } cases[] = {
        {"none", {}, true},
        {"all collected", {task(kRegister, 2), task(kLogin, 2)}, true},
        {"one waiting", {task(kRegister, 2), task(kLogin, 1)}, false},
        {"one open", {task(kRegister, 0), task(kLogin, 2)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the flag. Otherwise "all collected" could pass on the value
        // that "none" left behind, without the source having written anything.
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("allTaskComplete"));
        devServer().queueFuncReply(luvo::devserver::kFuncTaskList, taskList(c.list));
        LuvoTaskListDataSource* source = loadedSource();
        EXPECT_EQ(source->taskArray().size(), c.list.size());
        EXPECT_EQ(allTaskComplete(), c.complete);
    }
}

TEST_F(TaskListTest, APaidFirstRechargeIsRecordedAsCharged)
{
    // Set to false first, so that the true read at the end can only come from loading the list.
    // State 1 is enough: the recharge counts as made although its prize is still waiting.
    UserDefaults::standardUserDefaults().setBoolForKey(false, QStringLiteral("isCharged"));
    devServer().queueFuncReply(luvo::devserver::kFuncTaskList, taskList({task(kFirstRecharge, 1)}));
    loadedSource();
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("isCharged")));
}

TEST_F(TaskListTest, APrizeLandsInTheBalanceAndTheWalletOnce)
{
    LuvoTaskListDataSource* source = loadedSource();
    // The prize is booked in two places, the server's wallet and the user's balance in the
    // application. Both are read before collecting, so the checks compare differences and don't
    // depend on the seed amounts.
    const qint64 wallet = purchases->balance(kLuvofan);
    const qint64 before = me->money;
    untilEnded(source, [&] { source->collectTheirPrizes(source->rowOfTask(kLogin)); });
    EXPECT_EQ(me->money, before + 100);
    EXPECT_EQ(purchases->balance(kLuvofan), wallet + 100) << "one figure in the wallet";
    EXPECT_EQ(statusOf(source, kLogin), 2);

    // The same prize again (a stale list): the server pays once.
    source->taskArray().at(source->rowOfTask(kLogin))->status = 1;
    // With the row put back to 1 by hand, the list claims that the prize still waits. Only the
    // server's own record tells that it was paid, and neither balance may move a second time.
    untilEnded(source, [&] { source->collectTheirPrizes(source->rowOfTask(kLogin)); });
    EXPECT_EQ(me->money, before + 100);
    EXPECT_EQ(purchases->balance(kLuvofan), wallet + 100);

    // An open task's prize is not paid either.
    untilEnded(source, [&] { source->collectTheirPrizes(source->rowOfTask(kFollow)); });
    // The follow task is in state 0. Asking for its prize leaves the wallet where the login prize
    // put it, and the row stays open instead of jumping to 2.
    EXPECT_EQ(purchases->balance(kLuvofan), wallet + 100);
    EXPECT_EQ(statusOf(source, kFollow), 0);
}

TEST_F(TaskListTest, ThePrizeIsAddedWithItsSignIntoTheSixtyFourBitBalance)
{
    LuvoTaskListDataSource* source = loadedSource();
    // The first two sums cross a 32-bit limit. 2147483000 + 1000 would turn into -2147483296 in a
    // signed 32-bit number, and 4294967000 + 500 would wrap to 204 in an unsigned one. The third
    // fails if the prize is read without its sign: 1000 - 300 has to give 700.
    const struct {
        const char* name;
        qint64 balance;
        int prize;
        qint64 after;
    } cases[] = {
        {"past 2^31", 2147483000LL, 1000, 2147484000LL},
        {"past 2^32", 4294967000LL, 500, 4294967500LL},
        {"negative", 1000, -300, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        me->money = c.balance;
        devServer().queueFuncReply(luvo::devserver::kFuncCollectPrize,
                                   Reply::success({{"getMoney", c.prize}, {"getVip", 0}}));
        // Row 0 is already paid out in the seed list, but the queued reply answers in place of the
        // task server, so its state doesn't matter here. The amount added is the getMoney of that
        // reply.
        untilEnded(source, [&] { source->collectTheirPrizes(0); });
        EXPECT_EQ(me->money, c.after);
    }
    // The wallet keeps the sign too.
    tasks->setPrize(kPhone, -200);
    // No reply is queued this time, so the request reaches the task server, which books the
    // changed prize of -200 in the wallet itself.
    const qint64 wallet = purchases->balance(kLuvofan);
    untilEnded(source, [&] { source->collectTheirPrizes(source->rowOfTask(kPhone)); });
    EXPECT_EQ(purchases->balance(kLuvofan), wallet - 200);
}

TEST_F(TaskListTest, TheFirstRechargePrizeBringsItsProp)
{
    devServer().queueFuncReply(luvo::devserver::kFuncTaskList, taskList({task(kRegister, 1), task(kFirstRecharge, 1)}));
    LuvoTaskListDataSource* source = loadedSource();
    // Both replies carry a getVip, yet only the one for the first-recharge task may add a prop.
    // The two ids differ, so a prop wrongly added in the first case can't satisfy the second.
    const struct {
        int taskId;
        int vip;
        bool propAdded;
    } cases[] = {{kRegister, 77, false}, {kFirstRecharge, 88, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taskId);
        devServer().queueFuncReply(luvo::devserver::kFuncCollectPrize,
                                   Reply::success({{"getMoney", 10}, {"getVip", c.vip}}));
        untilEnded(source, [&] { source->collectTheirPrizes(source->rowOfTask(c.taskId)); });
        // The props are kept as maps, and the getVip of the reply has to turn up as the propId of
        // one of them.
        const bool has = std::any_of(me->props.cbegin(), me->props.cend(), [&](const QVariant& p) {
            return p.toMap().value(QStringLiteral("propId")).toInt() == c.vip;
        });
        EXPECT_EQ(has, c.propAdded);
    }
}

TEST_F(TaskListTest, ATaskIsCompletedOnlyWhenItsConditionHolds)
{
    LuvoTaskListDataSource* source = loadedSource();
    // The server decides whether the condition holds. Its refusal has to leave both sides at 0,
    // the row in the source's list and the server's own record, which is why both are checked.
    untilEnded(source, [&] { source->completeTaskWithId(kFollow); });
    EXPECT_EQ(statusOf(source, kFollow), 0) << "nobody followed yet";
    EXPECT_EQ(tasks->status(kLuvofan, kFollow), 0);

    untilEnded(source, [&] { source->completeTaskWithId(kFirstRecharge); });
    EXPECT_EQ(tasks->status(kLuvofan, kFirstRecharge), 0) << "never recharged";

    // A completed task is not completed again.
    untilEnded(source, [&] { source->completeTaskAtRow(source->rowOfTask(kLogin)); });
    // The login task was at 1 before the call and has to stay there. Another completion may
    // neither reopen it nor move it on to paid out.
    EXPECT_EQ(tasks->status(kLuvofan, kLogin), 1);

    // After a real nickname change the nickname task completes.
    untilEnded(source, [&] { source->changeNickname(QStringLiteral("Fan2026"), source->rowOfTask(kNickname)); });
    // The end seen by untilEnded() can be that of the name change alone. The row turns to 1 only
    // when the completion has been answered too, hence the second wait.
    waitFor([&] { return statusOf(source, kNickname) == 1; });
    EXPECT_EQ(tasks->status(kLuvofan, kNickname), 1);
    EXPECT_EQ(me->nickname, QStringLiteral("Fan2026"));
}

TEST_F(TaskListTest, AFollowCompletesOnlyTheFollowTaskWhileItIsOpen)
{
    auto* screen = openTasks();
    // The first-recharge row was tapped last (its offer opens over the list).
    screen->tableViewDidSelectRowAtIndexPath(screen->taskListTableView(), {0, 4});
    // The remembered row is now 4, first recharge. The follow notification below has to find its
    // task by id; going by this index, it would complete the wrong row.
    EXPECT_EQ(screen->curTaskIndex(), 4);

    // A follow made elsewhere: the server holds it, the application posts it.
    auto follow = std::make_shared<HttpRequestFollowUserParam>();
    // The follow is really made on the server before the notification is posted. Without it the
    // server would refuse to complete the task, as it does when nobody is followed.
    follow->followedIds = QStringLiteral("100101");
    bool followed = false;
    LuvoRequest::send(window, follow, [&followed](const HttpResponseResult&) { followed = true; });
    waitFor([&] { return followed; });
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kFollowStatusChangedNotification),
                                             {{"userId", 100101}, {"followed", false}});
    // Nothing is expected to happen, so there is no result to wait for. Draining the queue gives a
    // wrongly sent request the chance to show up before the check.
    drainMainQueue();
    EXPECT_TRUE(requests(luvo::devserver::kFuncCompleteTask).isEmpty()) << "an unfollow completes nothing";
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kFollowStatusChangedNotification),
                                             {{"userId", 100101}, {"followed", true}});
    waitFor([&] { return statusOf(screen->dataSource(), kFollow) == 1; });
    const auto sent = requests(luvo::devserver::kFuncCompleteTask);
    // Has to stop the test when it fails, because first() below needs a list that isn't empty.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().parameter.value("taskId").toInt(), kFollow);
    // The row tapped last is untouched, so the completion didn't go by curTaskIndex().
    EXPECT_EQ(statusOf(screen->dataSource(), kFirstRecharge), 0);

    // A second follow finds the task completed: nothing more is sent.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kFollowStatusChangedNotification),
                                             {{"userId", 100102}, {"followed", true}});
    drainMainQueue();
    EXPECT_EQ(requests(luvo::devserver::kFuncCompleteTask).size(), 1);
}

TEST_F(TaskListTest, RowsShowTheirTasksState)
{
    const QColor grey(169, 169, 169), accent(96, 184, 234);
    const struct {
        int status;
        QString state;
        QColor colour;
        bool buttonShown;
        bool buttonEnabled;
        QString title;
        bool arrow;
    } cases[] = {
        {0, "Unfinished", accent, false, false, {}, true},
        {1, "Completed", grey, true, true, "Receiving VevAv", false},
        {2, "Completed", grey, true, false, "Already receiving", false},
        {0, "Unfinished", accent, false, false, {}, true}, // reused after a paid-out row
    };
    // One cell goes through all the cases in turn, the way a table reuses its cells. Whatever
    // state 2 sets, such as the hidden arrow and the shown button, has to be undone when state 0
    // follows.
    TaskListCell cell;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        TaskInfo info;
        info.taskId = kLogin;
        info.status = c.status;
        info.taskdesc = QStringLiteral("每日登录");
        info.taskReward = QStringLiteral("100秀币");
        cell.setTask(info, 3);
        EXPECT_EQ(cell.Tasklab()->text(), info.taskdesc);
        EXPECT_EQ(cell.TaskMoneyLable()->text(), info.taskReward);
        EXPECT_EQ(cell.TaskCompleteLable()->text(), localizedString(c.state));
        EXPECT_EQ(cell.TaskCompleteLable()->textColor(), c.colour);
        EXPECT_EQ(!isViewHidden(cell.ReceiveMoneyBtn()), c.buttonShown);
        // An open task hides the button, so its title, tag and enabled state mean nothing there
        // and aren't checked. The tag is the row number handed to setTask().
        if (c.buttonShown) {
            EXPECT_EQ(cell.ReceiveMoneyBtn()->isEnabled(), c.buttonEnabled);
            EXPECT_EQ(cell.ReceiveMoneyBtn()->capEnabled(), c.buttonEnabled);
            EXPECT_EQ(cell.ReceiveMoneyBtn()->titleForState(), localizedString(c.title));
            EXPECT_EQ(viewTag(cell.ReceiveMoneyBtn()), 3);
        }
        EXPECT_EQ(cell.accessoryView() == cell.CellaccessoryView(), c.arrow);
    }
}

TEST_F(TaskListTest, TheLoginDaysMarkTheirStep)
{
    const ImagePtr current = Image::imageNamed(QStringLiteral("rw-xb-1"));
    const ImagePtr passed = Image::imageNamed(QStringLiteral("rw-xb-3"));
    // Both pictures have to exist. If they were null, a step without a picture would compare equal
    // to them and the checks below would prove nothing.
    ASSERT_TRUE(current && passed);
    // The day number picks the current step and every step before it counts as passed: day 2 gives
    // "pc.". Above 3 the marks stay as on day 3, so 9 also gives "ppc", and below 1 no step is
    // marked.
    const struct {
        int days;
        const char* steps; // c current, p passed, . unchanged
    } cases[] = {{-1, "..."}, {0, "..."}, {1, "c.."}, {2, "pc."}, {3, "ppc"}, {9, "ppc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        LoginRewardView view(c.days);
        for (int i = 0; i < LoginRewardView::kSteps; ++i) {
            const char mark = c.steps[i];
            const ImagePtr image = view.loginTaskImageView(i)->image();
            // Each check compares two truth values, so it also fails when a step carries a mark it
            // shouldn't have. A "." demands that neither picture and not the accent colour is
            // there.
            EXPECT_EQ(image == current, mark == 'c') << i;
            EXPECT_EQ(image == passed, mark == 'p') << i;
            EXPECT_EQ(view.loginTaskLabel(i)->textColor() == QColor(96, 184, 234), mark == 'c') << i;
        }
    }
}

TEST_F(TaskListTest, TheLoginPrizeIsCollectedOnlyWhenTheDaysAreConfirmed)
{
    auto* screen = openTasks();
    screenshot("settings", "tasks");
    const qint64 before = me->money;

    // Cancelled: nothing collected.
    row(screen, 3)->ReceiveMoneyBtn()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    // The login row's button opens a dialog instead of collecting at once. The assertion stops the
    // test here, because the steps after it need that dialog.
    ASSERT_NE(screen->noticeView(), nullptr);
    settle(500);
    tap(QPointF(5, 400)); // beside the dialog
    settle(500);
    EXPECT_EQ(screen->noticeView(), nullptr);
    EXPECT_TRUE(requests(luvo::devserver::kFuncCollectPrize).isEmpty());

    row(screen, 3)->ReceiveMoneyBtn()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    ASSERT_NE(screen->noticeView(), nullptr);
    settle(500);
    // The two days are the checkedDays of the seed list, the same figure the first test reads from
    // the source.
    EXPECT_TRUE(showsText(QStringLiteral("您已连续登录2天")));
    screenshot("settings", "login_days");
    screen->noticeView()->confirmButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    waitFor([&] { return me->money == before + 100; });
    settle(500);
    EXPECT_EQ(row(screen, 3)->ReceiveMoneyBtn()->titleForState(), localizedString("Already receiving"));

    // Another row's button collects at once.
    row(screen, 5)->ReceiveMoneyBtn()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    // The phone prize of 500 comes on top of the 100 from the login, and no dialog stands in
    // between.
    waitFor([&] { return me->money == before + 600; });
}

TEST_F(TaskListTest, RowsStartTheirActionsOnlyWhileOpen)
{
    auto* screen = openTasks();
    TableView* table = screen->taskListTableView();
    // Only the increase is compared later, so requests for a random anchor made while the screen
    // opened don't count.
    const qsizetype anchors = requests(luvo::devserver::kFuncRandomAnchor).size();
    screen->tableViewDidSelectRowAtIndexPath(table, {0, 0}); // paid out: nothing
    screen->tableViewDidSelectRowAtIndexPath(table, {0, 3}); // completed: nothing
    // Row 3 was tapped last, yet the index is still 0: a row that isn't open is not remembered as
    // the current one.
    EXPECT_EQ(screen->curTaskIndex(), 0);
    EXPECT_TRUE(app.calls.isEmpty());

    screen->tableViewDidSelectRowAtIndexPath(table, {0, 2});
    waitFor([&] { return app.calls.size() == 1; });
    EXPECT_EQ(requests(luvo::devserver::kFuncRandomAnchor).size(), anchors + 1);
    // The server picks the anchor at random, so the test accepts any of the five ids from 100101
    // to 100105.
    EXPECT_THAT(app.calls.first().toStdString(), testing::MatchesRegex("showNameCard 10010[1-5]"));

    screen->tableViewDidSelectRowAtIndexPath(table, {0, 1});
    ASSERT_NE(screen->noticeView(), nullptr);
    EXPECT_EQ(screen->curTaskIndex(), 1);

    app.logined = false;
    // In the seed list register is paid out and phone is completed, so tapping them does nothing.
    // This list opens all six rows to let both actions start.
    devServer().queueFuncReply(luvo::devserver::kFuncTaskList,
                               taskList({task(kRegister, 0), task(kNickname, 0), task(kFollow, 0), task(kLogin, 0),
                                         task(kFirstRecharge, 0), task(kPhone, 0)}));
    screen->sendTaskRequests();
    // The list had six rows before, so its length can't tell that the new one has arrived. Row 5
    // going from 1 to 0 can.
    waitFor([&] { return screen->dataSource()->taskArray().at(5)->status == 0; });
    app.calls.clear();
    screen->tableViewDidSelectRowAtIndexPath(table, {0, 0});
    screen->tableViewDidSelectRowAtIndexPath(table, {0, 5});
    // Without a login the register row leads to registration and the phone row to the login view.
    // Once logged in, the same phone row opens the web page for the number instead.
    EXPECT_EQ(app.calls, (QStringList{"showRegisterView", "showLoginView"}));
    app.logined = true;
    screen->tableViewDidSelectRowAtIndexPath(table, {0, 5});
    EXPECT_THAT(web.calls, testing::Contains(QStringLiteral("enterPhoneNum 4")));
}

TEST_F(TaskListTest, TheFirstRechargePrizeIsFoundByItsId)
{
    // First recharge stands in row 1 here and not in row 4 as in the seed list. A fixed row number
    // would miss it, and login in row 2 is a second waiting prize that could be picked by mistake.
    devServer().queueFuncReply(luvo::devserver::kFuncTaskList,
                               taskList({task(kRegister, 2), task(kFirstRecharge, 1), task(kLogin, 1)}));
    auto* screen = openScreen(new LuvoTaskListViewController);
    waitFor([&] { return screen->dataSource()->taskArray().size() == 3; });
    settle(100);
    devServer().queueFuncReply(luvo::devserver::kFuncCollectPrize, Reply::success({{"getMoney", 0}, {"getVip", 5}}));
    screen->drawFirstChargeReward();
    waitFor([&] { return !requests(luvo::devserver::kFuncCollectPrize).isEmpty(); });
    EXPECT_EQ(requests(luvo::devserver::kFuncCollectPrize).first().parameter.value("taskId").toInt(), kFirstRecharge);
}

} // namespace
