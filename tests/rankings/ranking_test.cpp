// The rankings screen: each kind and button asks for its CDN list and files the reply under its own
// list, late replies included; empty lists, failures and the retry; the menu; a row's tap.
#include "Luvo/Common/LuvoRankCell.h"
#include "Luvo/NewMain/home/RankingViewController.h"
#include "platform/string_table.h"
#include "tests/rankings/rankings_fixture.h"

#include <gmock/gmock.h>

using luvo::devserver::Reply;
using namespace std::chrono_literals;

namespace {

// Drives the rankings screen through its menu, buttons and table handlers and checks both what it
// asked the devserver for and where it filed the reply. open() waits for the list loaded at start,
// chooseKind() switches through the menu, and press() fires a button's action. Lists are read with
// rankList(rankType, slot) or giftList(week, userType), while rows() reflects only the list on
// display. Requests and replies run asynchronously, so a test notes a request count, acts, waits
// and then compares.
class RankingTest : public RankingsTest {
protected:
    void open()
    {
        screen = openScreen(new RankingViewController);
        // Opening the screen asks for list (0, 0) by itself; once that is filled, the tests start
        // from kind 0 with today chosen.
        waitFor([&] { return !screen->rankList(0, 0).isEmpty(); });
        drainMainQueue();
    }
    // The menu's row number is the kind's number. Picking the kind already shown only closes the
    // menu and sends nothing, so a caller that waits for a request must pick another kind.
    void chooseKind(int row)
    {
        screen->onMenuButtonClicked();
        settle();
        screen->tableViewDidSelectRowAtIndexPath(screen->menuTableView(), IndexPath::indexPathForRowInSection(row, 0));
        settle();
    }
    // Asks the data source directly, so the count covers the whole list and not just the rows in
    // view.
    int rows() { return screen->tableViewNumberOfRowsInSection(screen->rankingTableView(), 0); }
    // A finger on the button, even while the loading view covers the screen.
    static void press(Button* button) { button->sendActionsForControlEvents(ControlEvent::TouchUpInside); }
    // The button must exist under this object name, since the result of findChild is used without
    // a check.
    void press(const char* name) { press(screen->view()->findChild<Button*>(QLatin1String(name))); }
    // At least one request with this tag must have been recorded, as last() needs a non-empty
    // list.
    QString lastPath(const char* funcTag) { return requests(funcTag).last().path; }
    QStringList names(const QList<std::shared_ptr<RankedFans>>& list)
    {
        QStringList out;
        for (const auto& entry : list)
            out << entry->nickname;
        return out;
    }
    static QJsonObject fan(int userId, const QString& nickname)
    {
        return {{"userId", userId}, {"nickname", nickname}, {"actorLevel", 3}, {"richLevel", 4}};
    }

    // A gone loading view is how the tests tell that a reply was handled, in cases where the list
    // itself stays empty or was filled before.
    bool isShowingLoading() const { return screen->loadingView() != nullptr; }

    RankingViewController* screen = nullptr;
};

TEST_F(RankingTest, EachKindAndButtonAsksForItsListAndFilesItUnderItsSlot)
{
    open();
    EXPECT_THAT(lastPath(luvo::devserver::kFuncRankList).toStdString(),
                ::testing::HasSubstr("/I/10002004/P/rankType-0_slotType-0_count-20_"));
    EXPECT_TRUE(screen->periodButton(RankingViewController::Today)->isSelected());
    EXPECT_EQ(rows(), 12);

    // One button of one kind, with the request it must send and the list the reply must land in.
    struct Case {
        int kind;
        const char* button;
        const char* funcTag;
        QString path;       // what the CDN path names
        const char* cell;   // the row's class
        int rankType, slot; // the list filled (gift kinds: week, userType)
    };
    // For kinds 0 and 1 the list is (kind, period). Kind 4 uses the same four buttons differently:
    // today and month are rankType 4 with slots 0 and 1, week and super are rankType 5 with slots
    // 0 and 1. The gift kinds use a different function for each week and tell kind 2 from kind 3
    // by userType.
    const Case cases[] = {
        {0, "weekRankButton", "10002004", "rankType-0_slotType-1_count-20", "LuvoRankCell", 0, 1},
        {0, "superRankButton", "10002004", "rankType-0_slotType-3_count-20", "LuvoRankCell", 0, 3},
        {1, "todayRankButton", "10002004", "rankType-1_slotType-0_count-20", "LuvoRankCell", 1, 0},
        {1, "monthRankButton", "10002004", "rankType-1_slotType-2_count-20", "LuvoRankCell", 1, 2},
        {4, "todayRankButton", "10002004", "rankType-4_slotType-0_count-20", "LuvoRankRenqiCell", 4, 0},
        {4, "weekRankButton", "10002004", "rankType-5_slotType-0_count-20", "LuvoRankRenqiCell", 5, 0},
        {4, "monthRankButton", "10002004", "rankType-4_slotType-1_count-20", "LuvoRankRenqiCell", 4, 1},
        {4, "superRankButton", "10002004", "rankType-5_slotType-1_count-20", "LuvoRankRenqiCell", 5, 1},
        {2, "thisWeekGiftStarButton", "10002009", "/M/30/I/10002009/P/platform-3_userType-0", "LuvoRankGiftCell", 0, 0},
        {2, "lastWeekGiftStarButton", "10002010", "/M/180/I/10002010/P/platform-3_userType-0", "LuvoRankGiftCell", 1,
         0},
        {3, "thisWeekGiftStarButton", "10002009", "/M/30/I/10002009/P/platform-3_userType-1", "LuvoRankGiftCell", 0, 1},
        {3, "lastWeekGiftStarButton", "10002010", "/M/180/I/10002010/P/platform-3_userType-1", "LuvoRankGiftCell", 1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("kind %1 %2").arg(c.kind).arg(QLatin1String(c.button)).toStdString());
        // Counted before the kind is switched, because switching already sends the request of the
        // kind's first button. Counted afterwards, that request could be missed and the wait below
        // would not end.
        const qsizetype before = requests(c.funcTag).size();
        if (screen->rankType() != c.kind)
            chooseKind(c.kind);
        auto* button = screen->view()->findChild<Button*>(QLatin1String(c.button));
        ASSERT_NE(button, nullptr);
        // A selected button sends nothing when pressed; its list was then already asked for by the
        // switch of kind.
        if (!button->isSelected())
            press(button);
        const bool gifts = c.kind == 2 || c.kind == 3;
        // Both halves are needed: the count shows that this step sent a request, and the filled
        // list shows that the reply was filed under the expected pair.
        waitFor([&] {
            return requests(c.funcTag).size() > before && (gifts ? !screen->giftList(c.rankType, c.slot).isEmpty()
                                                                 : !screen->rankList(c.rankType, c.slot).isEmpty());
        });
        drainMainQueue();
        const luvo::devserver::Request request = requests(c.funcTag).last();
        EXPECT_EQ(request.method, "GET");
        EXPECT_THAT(request.path.toStdString(), ::testing::HasSubstr(c.path.toStdString()));
        ASSERT_GT(rows(), 0);
        TableViewCell* cell =
            screen->rankingTableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 0));
        ASSERT_NE(cell, nullptr);
        // The class name is compared before any cast, which is what makes the static_cast to the
        // kind 4 row below valid.
        EXPECT_STREQ(cell->metaObject()->className(), c.cell);
        // The title reads as its text in the middle with the menu's arrow after it.
        const Button* title = screen->naviTitleButton();
        EXPECT_GE(title->imageRect().left(), title->titleRect().right());
        // The text alone is centred, to within one pixel; the arrow after it doesn't shift it to
        // the left.
        EXPECT_NEAR(title->titleRect().center().x(), viewBounds(title).center().x(), 1);
        if (c.kind == 4) {
            EXPECT_FALSE(static_cast<LuvoRankRenqiCell*>(cell)->amountLabel()->text().isEmpty());
        }
        const QString name = QStringLiteral("ranking_kind%1_%2").arg(c.kind).arg(QLatin1String(c.button));
        // Keeps five pictures: kind 4 with today, week and month, and this week's list for kinds 2
        // and 3. Last week's gift lists drop out because their first index is 1.
        if (QLatin1String(c.button) != QLatin1String("superRankButton") && c.rankType != 1 && c.kind != 0)
            screenshot(QStringLiteral("discover"), name);
    }
    // Kind 4's host columns show the host badge, its spender columns the wealth badge.
    const qsizetype asked = requests(luvo::devserver::kFuncRankList).size();
    chooseKind(4);
    waitFor([&] { return requests(luvo::devserver::kFuncRankList).size() == asked + 1 && !isShowingLoading(); });
    drainMainQueue();
    auto* renqi = static_cast<LuvoRankCell*>(
        screen->rankingTableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 0)));
    ASSERT_NE(renqi, nullptr);
    // Kind 4 starts on today, a host column, so the host badge has a picture and the wealth badge
    // has none.
    EXPECT_NE(renqi->actorLevelImageView()->image(), nullptr);
    EXPECT_EQ(renqi->richLevelImageView()->image(), nullptr);
}

// A host's stars in a ranking are those of the host's own record, the ones the room and the hall show
// (the seed's users.json), not a second set kept for the rankings.
TEST_F(RankingTest, APersonsLevelsAreThoseOfTheirOwnRecord)
{
    open();
    const struct {
        int userId;
        const char* nickname;
        int actorLevel, richLevel;
    } people[] = {{100101, "小鹿", 12, 3}, {100102, "Aria", 8, 1}, {100103, "阿杰", 20, 6}};
    for (const auto& person : people) {
        SCOPED_TRACE(person.nickname);
        // Stays null when the person isn't in today's list, which the assertion below reports
        // before the entry is read.
        std::shared_ptr<RankedFans> found;
        for (const auto& entry : screen->rankList(0, 0))
            if (entry->userId == person.userId)
                found = entry;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->nickname, QString::fromUtf8(person.nickname));
        EXPECT_EQ(found->actorLevel, person.actorLevel);
        EXPECT_EQ(found->richLevel, person.richLevel);
    }
}

TEST_F(RankingTest, TwoQuickTapsWithRepliesReversedFileEachUnderItsOwnPeriod)
{
    open();
    // The week's list comes late, after the month's.
    devServer().handleFunc(luvo::devserver::kFuncRankList, [](const luvo::devserver::Request& request) {
        // The parameter may arrive as a number or as text: QJsonValue::toInt() would give 0 for
        // "1", while going through QVariant reads both. Slot 1 is the week, held back 400 ms so
        // that the month's reply overtakes it.
        if (request.parameter.value("slotType").toVariant().toInt() == 1)
            return Reply::success({{"roomList", QJsonArray{fan(1, "week-a"), fan(2, "week-b")}}}).after(400ms);
        return Reply::success({{"roomList", QJsonArray{fan(3, "month-a")}}});
    });
    press("weekRankButton");
    press("monthRankButton");
    // Waits for both lists, so the checks run after the late reply has come in and had its chance
    // to disturb the month's.
    waitFor([&] { return !screen->rankList(0, 1).isEmpty() && !screen->rankList(0, 2).isEmpty(); });
    drainMainQueue();
    EXPECT_EQ(names(screen->rankList(0, 1)), (QStringList{"week-a", "week-b"}));
    EXPECT_EQ(names(screen->rankList(0, 2)), QStringList{"month-a"});
    // The month is chosen: its list shows.
    EXPECT_EQ(rows(), 1);
}

TEST_F(RankingTest, TheChosenButtonOnlyReportsAndTheMenuRowOfTheKindOnlyCloses)
{
    open();
    const qsizetype before = requests(luvo::devserver::kFuncRankList).size();
    // Today is already selected after open(), so the press must not ask for the list again.
    press("todayRankButton");
    drainMainQueue();
    EXPECT_EQ(requests(luvo::devserver::kFuncRankList).size(), before);

    screen->onMenuButtonClicked();
    settle();
    EXPECT_TRUE(screen->isMenuShown());
    EXPECT_EQ(viewFrame(screen->menuTableView()).y(), 0);
    screenshot(QStringLiteral("discover"), QStringLiteral("ranking_menu"));
    // Row 0 is the kind on display, so the menu closes and the request count stays as it was.
    screen->tableViewDidSelectRowAtIndexPath(screen->menuTableView(), IndexPath::indexPathForRowInSection(0, 0));
    settle();
    EXPECT_FALSE(screen->isMenuShown());
    EXPECT_EQ(requests(luvo::devserver::kFuncRankList).size(), before);

    // From kind 0 with the week chosen, kind 1 starts on today: (1, 0).
    press("weekRankButton");
    waitFor([&] { return !screen->rankList(0, 1).isEmpty(); });
    // The week chosen under kind 0 isn't carried over: the new kind selects today and asks for
    // slot 0.
    chooseKind(1);
    waitFor([&] { return !screen->rankList(1, 0).isEmpty(); });
    EXPECT_TRUE(screen->periodButton(RankingViewController::Today)->isSelected());
    EXPECT_FALSE(screen->periodButton(RankingViewController::Week)->isSelected());
    EXPECT_THAT(lastPath(luvo::devserver::kFuncRankList).toStdString(), ::testing::HasSubstr("rankType-1_slotType-0_"));
    EXPECT_EQ(screen->periodButton(RankingViewController::Month)->titleForState(ControlStateSelected), "月榜");
    chooseKind(4);
    // The same button has a different title per kind. Under kind 4 it stands for list (4, 1),
    // hence a title for last week instead of the month.
    EXPECT_EQ(screen->periodButton(RankingViewController::Month)->titleForState(ControlStateNormal), "上周明星");
}

TEST_F(RankingTest, EmptyListsFailuresAndTheRetryOfTheCurrentKind)
{
    open();
    // A reply without roomList: the no-record label, the list kept.
    devServer().queueFuncReply(luvo::devserver::kFuncRankList, Reply::success());
    press("weekRankButton");
    waitFor([&] { return !isViewHidden(screen->noRecordLabel()); });
    EXPECT_TRUE(isViewHidden(screen->rankingTableView()));
    // This list had never been filled, and the reply without roomList leaves it empty.
    EXPECT_TRUE(screen->rankList(0, 1).isEmpty());

    // Gift entries all below one: an empty table, no label.
    chooseKind(3);
    waitFor([&] { return !screen->giftList(0, 1).isEmpty(); });
    // The reply does hold an entry, but its total of 0 is below one and it is dropped. That ends
    // in a visible table with no rows, unlike the reply without a list above, which shows the
    // label.
    devServer().queueFuncReply(
        luvo::devserver::kFuncLastWeekGiftList,
        Reply::success({{"giftStarList", QJsonArray{QJsonObject{{"giftName", "玫瑰"}, {"total", 0}}}}}));
    press("lastWeekGiftStarButton");
    // The list stays empty here, so the wait goes by the request and the loading view. This is the
    // first request for last week's gifts in the test, hence the count of 1.
    waitFor([&] { return requests(luvo::devserver::kFuncLastWeekGiftList).size() == 1 && !isShowingLoading(); });
    drainMainQueue();
    EXPECT_TRUE(isViewHidden(screen->noRecordLabel()));
    EXPECT_FALSE(isViewHidden(screen->rankingTableView()));
    EXPECT_EQ(rows(), 0);

    // This week's senders fail: toast, error view; the retry asks this week's list of senders.
    const qsizetype before = requests(luvo::devserver::kFuncThisWeekGiftList).size();
    press("thisWeekGiftStarButton");
    // This press gets a normal reply. It has to be finished before the failure is queued, or the
    // failure would go to the wrong request.
    waitFor(
        [&] { return requests(luvo::devserver::kFuncThisWeekGiftList).size() == before + 1 && !isShowingLoading(); });
    devServer().queueFuncReply(luvo::devserver::kFuncThisWeekGiftList, Reply::json({{"TagCode", 2220099}}));
    // Called directly with no sender, the handler asks again although this week's button is
    // already chosen. That makes the second request since before, and the one that receives the
    // queued failure.
    screen->onThisWeekGiftStarButtonClicked(nullptr);
    // The expected text goes through the same string table as the app, so the check doesn't depend
    // on the language in use.
    waitFor([&] { return showsText(localizedString(QStringLiteral("Loading Failed"))); });
    EXPECT_TRUE(isViewHidden(screen->rankingTableView()));
    const qsizetype failed = requests(luvo::devserver::kFuncThisWeekGiftList).size();
    EXPECT_EQ(failed, before + 2);
    screen->onRetryButtonTaped(nullptr);
    waitFor([&] { return requests(luvo::devserver::kFuncThisWeekGiftList).size() == failed + 1; });
    // userType-1 shows that the retry kept kind 3; kind 2 would have asked with userType-0.
    EXPECT_THAT(lastPath(luvo::devserver::kFuncThisWeekGiftList).toStdString(), ::testing::HasSubstr("userType-1"));
}

TEST_F(RankingTest, ARowOpensItsUsersCardAndTheLuckyNumberShowsOnlyWhenWorn)
{
    open();
    screenshot(QStringLiteral("discover"), QStringLiteral("ranking_kind0_today"));
    // Row n of the table shows entry n of this list, so cells and entries can be compared by
    // index.
    const QList<std::shared_ptr<RankedFans>> list = screen->rankList(0, 0);
    for (int row = 0; row < 4; ++row) {
        auto* cell = static_cast<LuvoRankCell*>(
            screen->rankingTableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(row, 0)));
        ASSERT_NE(cell, nullptr);
        // A number counts as worn only if the record exists and its id is at least 1. A null
        // record or an id of 0 both mean a hidden icon and an empty text.
        const std::shared_ptr<LuckyIdInfo> lucky = list.at(row)->validId();
        EXPECT_EQ(isViewHidden(cell->luckyIdImageView()), !(lucky && lucky->id >= 1)) << row;
        EXPECT_EQ(cell->luckyIdLabel()->text(), lucky && lucky->id >= 1 ? QString::number(lucky->id) : QString());
        EXPECT_EQ(isViewHidden(cell->onLiveLabel()), list.at(row)->liveType == 0);
    }
    // Row 1 is the second entry, so a card opened for the first entry by mistake would not match.
    screen->tableViewDidSelectRowAtIndexPath(screen->rankingTableView(), IndexPath::indexPathForRowInSection(1, 0));
    EXPECT_THAT(app.calls, ::testing::Contains(QStringLiteral("showNameCard %1").arg(list.at(1)->userId)));
}

} // namespace
