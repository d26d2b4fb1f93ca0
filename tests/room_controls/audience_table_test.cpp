// The audience table against the devserver's pages: the guests' row, paging at the last row, live
// arrivals and departures with the open row kept by user id, the own row, badges and number
// positions, kicks confirmed by the alert's data, and the video-type drop-down (HD in a paid show
// that waits without a preview).
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/Room/DownTableViewCell.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/Room/RoomLoginPrompt.h"
#include "Luvo/Room/RoomStage.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "Luvo/Room/RoomVideoTypeMenu.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomAudience/VideoChatTableViewExpandCell.h"
#include "platform/clock.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/touch.h"
#include "tests/room_controls/room_controls_fixture.h"

#include <QJsonArray>

namespace {

// Shared steps for the audience table tests: open a room with a prepared audience, count its rows,
// and fetch a cell by row number. Rows are numbered as shown, so a test must work out again where
// a user sits after each arrival or departure, and must fetch the cell again after each reload
// instead of keeping the old pointer.
class AudienceTableTest : public RoomControlsTest {
protected:
    // Sets the devserver's audience before entering, then opens the audience tab and waits for the
    // room's state to hold a member or a guest. The wait needs at least one of the two: with an
    // empty list and zero guests its condition has nothing to become true on.
    VideoChatViewController* openAudience(const QJsonArray& members, int guests)
    {
        controls.setAudience(members, guests);
        VideoChatViewController* room = enter();
        tap("audienceBtn");
        waitFor([&] { return !room->roomState().userArray.isEmpty() || room->roomState().guestCount > 0; });
        settle(0);
        return room;
    }
    // Counts what the table shows, not what the state holds: the guests' row is included once it
    // appears, so 25 members and 3 guests end as 26 rows.
    static int rows(VideoChatViewController* room)
    {
        return room->audience()->audienceTableView()->numberOfRowsInSection(0);
    }
    // Scrolls without animation first, so that the row is on screen when its cell is asked for.
    // The scroll has a side effect that the paging test relies on: showing the last loaded row
    // requests the next page. The cast is unchecked; tests that care whether a row is open use
    // dynamic_cast to the expand cell on the result.
    static VideoChatTableViewCell* cell(VideoChatViewController* room, int row)
    {
        room->audience()->audienceTableView()->scrollToRowAtIndexPath(IndexPath::indexPathForRowInSection(row, 0),
                                                                      false);
        return static_cast<VideoChatTableViewCell*>(
            room->audience()->audienceTableView()->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(row, 0)));
    }
    // Ids and nicknames count up together, so a row can be traced by either: with the default
    // first id, "m2" is user 30002.
    static QJsonArray members(int count, int firstId = 30000)
    {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(member(firstId + i, QStringLiteral("m%1").arg(i)));
        return list;
    }
};

// With no members the guests' row is the whole table: 12 guests make one row, not twelve, with the
// count in its name, no ID text and no expand button.
TEST_F(AudienceTableTest, GuestsOnlyShowOneGuestsRow)
{
    VideoChatViewController* room = openAudience({}, 12);
    ASSERT_EQ(rows(room), 1);
    EXPECT_EQ(cell(room, 0)->nickNameLabel->text(), luvo_tools_detail::localizedFormat("%dyouke", {12}));
    EXPECT_TRUE(cell(room, 0)->userIdLabel->text().isEmpty());
    EXPECT_TRUE(isViewHidden(cell(room, 0)->expandButton));
}

// Follows 25 members through pages of ten: 10 rows, then 20, then 25 members plus the guests' row,
// which is 26.
TEST_F(AudienceTableTest, PagesLoadOnceAtTheLastRowAndTheGuestsRowComesLast)
{
    VideoChatViewController* room = openAudience(members(25), 3);
    EXPECT_EQ(rows(room), 10); // more to load: no guests row
    cell(room, 9);             // the last row shows: one page request
    cell(room, 8);
    // Showing row 9 again after scrolling away must not ask twice while its page is already
    // requested; the count of two below is the opening request plus this one page.
    cell(room, 9);
    settle(0);
    QList<QVariantMap> asked = waitForSent(kAudienceList, 2);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.last().value("startIndex").toInt(), 10);
    // The end index is exclusive: 10 to 20 brings ten more members, which takes the table from 10
    // rows to 20.
    EXPECT_EQ(asked.last().value("endIndex").toInt(), 20);
    waitFor([&] { return rows(room) == 20; });
    cell(room, 19);
    waitFor([&] { return rows(room) == 26; });
    // The opening request and two further pages; the short last page of 5 members ends the
    // loading, and only then does the guests' row follow.
    EXPECT_EQ(sentFrames(kAudienceList).size(), 3);
    EXPECT_EQ(cell(room, 25)->nickNameLabel->text(), luvo_tools_detail::localizedFormat("%dyouke", {3}));
    EXPECT_EQ(room->audience()->audienceTableView()->tableFooterView(), nullptr);
}

// Moves the open user about by frames and checks that the expanded cell follows the id. The rows
// start as m0, m1, m2, m3, me and the guests' row.
TEST_F(AudienceTableTest, ArrivalsAndDeparturesKeepTheOpenRowByUserId)
{
    QJsonArray list = members(4);
    list.append(member(kViewer, "me"));
    VideoChatViewController* room = openAudience(list, 2);
    ASSERT_EQ(rows(room), 6);

    Touch::tap(cell(room, 2)->backgroundButton); // opens m2
    settle(0);
    EXPECT_EQ(room->audience()->audienceExpandId(), 30002);
    EXPECT_NE(dynamic_cast<VideoChatTableViewExpandCell*>(cell(room, 2)), nullptr);
    screenshot("room_controls", "audience_expanded");

    // Sort index 0 puts the newcomer first and pushes the others down by one. The counts agree
    // with that: 6 named users and 2 guests make the userCount of 8.
    const QVariantMap arrival{{"MsgTag", 20020123},
                              {"sortIndex", 0},
                              {"userCount", 8},
                              {"guestCount", 2},
                              {"userInfo", QVariantMap{{"userId", 40000}, {"nickname", "new"}, {"richLevel", 3}}}};
    push(room, {arrival});
    ASSERT_EQ(rows(room), 7);
    EXPECT_EQ(cell(room, 0)->nickNameLabel->text(), "new");
    EXPECT_NE(dynamic_cast<VideoChatTableViewExpandCell*>(cell(room, 3)), nullptr); // m2 moved, still open
    EXPECT_EQ(dynamic_cast<VideoChatTableViewExpandCell*>(cell(room, 2)), nullptr);

    // m0 (30000) leaves from above the open row, so m2 moves back up from row 3 to row 2 and must
    // still be the expanded one.
    push(room, {{{"MsgTag", 20020113}, {"userId", 30000}, {"userCount", 7}, {"guestCount", 2}}});
    ASSERT_EQ(rows(room), 6);
    EXPECT_NE(dynamic_cast<VideoChatTableViewExpandCell*>(cell(room, 2)), nullptr);

    // Row 3 is m3 by now: the order is new, m1, m2, m3, me, guests. One id holds the open row, so
    // opening m3 replaces m2 and two rows cannot be open together.
    Touch::tap(cell(room, 3)->expandButton); // another row: the first closes in the same reload
    settle(0);
    EXPECT_EQ(room->audience()->audienceExpandId(), 30003);
    EXPECT_EQ(dynamic_cast<VideoChatTableViewExpandCell*>(cell(room, 2)), nullptr);
    Touch::tap(cell(room, 3)->backgroundButton); // the open row's background closes it
    settle(0);
    EXPECT_EQ(room->audience()->audienceExpandId(), 0);

    // Row 4 is still the viewer, because one arrival and one departure above it cancel out. The
    // expand id staying 0 after the tap shows that nothing opened.
    VideoChatTableViewCell* own = cell(room, 4); // the viewer's own row takes no taps
    EXPECT_EQ(own->nickNameLabel->text(), "me");
    EXPECT_TRUE(isViewHidden(own->expandButton));
    Touch::tap(own->backgroundButton);
    settle(0);
    EXPECT_EQ(room->audience()->audienceExpandId(), 0);
}

// Each user in the list differs in the fields that decide the ID text, the badge and the level
// icon. The table checks rows 0 to 4; the admin in row 5 is there only for the position of the
// name.
TEST_F(AudienceTableTest, BadgesAndNumberPositions)
{
    const int host = kRoom;
    // The host has both an actor level and a rich level, so the test can tell which one wins; with
    // only one of them set, the check for a missing rich level icon would prove nothing.
    QJsonArray list{
        QJsonObject{{"userId", host}, {"nickname", "host"}, {"actorLevel", 12}, {"richLevel", 5}},
        QJsonObject{{"userId", 50001}, {"nickname", "plain"}, {"richLevel", 5}},
        QJsonObject{{"userId", 50002}, {"nickname", "hidden"}, {"isMys", 1}},
        QJsonObject{{"userId", 50003},
                    {"nickname", "lucky"},
                    {"richLevel", 5},
                    {"validId", QJsonObject{{"id", 8888}, {"idType", 1}}}},
        QJsonObject{{"userId", 50004},
                    {"nickname", "noble"},
                    {"richLevel", 5},
                    {"validId", QJsonObject{{"id", 520}, {"idType", 2}, {"isLight", 1}}}},
        QJsonObject{{"userId", 50005}, {"nickname", "admin"}, {"identity", 2}},
    };
    VideoChatViewController* room = openAudience(list, 0);
    struct Row {
        const char* name;
        int row;
        QString idText;
        bool badge;
        // Compared only when a badge is expected and found, so the 0 in rows without one is never
        // checked.
        qreal badgeWidth;
        bool actorIcon;
    };
    const Row rowsTable[] = {
        {"host: actor level, never rich level", 0, "ID:" + QString::number(host), false, 0, true},
        {"plain member: grey ID after the rich level", 1, "ID:50001", false, 0, false},
        {"invisible: stars at 64", 2, "********", true, 13, false},
        {"lucky number", 3, "8888", true, 13, false},
        {"noble number", 4, "520", true, 30, false},
    };
    for (const Row& r : rowsTable) {
        SCOPED_TRACE(r.name);
        VideoChatTableViewCell* c = cell(room, r.row);
        EXPECT_EQ(c->userIdLabel->text(), r.idText);
        QWidget* badge = viewWithTag(c, 1001);
        EXPECT_EQ(badge != nullptr, r.badge);
        if (badge) {
            EXPECT_EQ(viewFrame(badge).width(), r.badgeWidth);
        }
        EXPECT_EQ(c->actorLevelImageView->image() != nullptr, r.actorIcon);
        if (r.actorIcon) {
            EXPECT_EQ(c->richLevelImageView->image(), nullptr);
        }
    }
    // The hidden user has no rich level, so the number badge starts at the left edge of the line,
    // at 64, where a level icon would otherwise stand.
    EXPECT_EQ(viewFrame(viewWithTag(cell(room, 2), 1001)).left(), 64);
    // The identity badge moves the name 15 to the right: 79 against 64 for the plain member in the
    // next check.
    EXPECT_EQ(viewFrame(cell(room, 5)->nickNameLabel).left(), 79); // identity badge first
    EXPECT_EQ(viewFrame(cell(room, 1)->nickNameLabel).left(), 64);
}

// Kicks two users for different times and checks that the frame sent carries the right id and
// interval. The second user's id equals another alert's tag, so an answer routed by that number
// would go to the wrong action.
TEST_F(AudienceTableTest, KicksAreConfirmedByTheAlertsDataNotItsTag)
{
    // 888 is also the tag of the end-broadcast alert.
    QJsonArray list{member(888, "eights"), member(30001, "other")};
    VideoChatViewController* room = openAudience(list, 0);
    struct Row {
        const char* name;
        int row;
        bool oneMinute;
        int userId;
        int interval;
    };
    const Row kicks[] = {{"one minute", 1, true, 30001, 1}, {"an hour, user id 888", 0, false, 888, 60}};
    int sent = 0;
    for (const Row& k : kicks) {
        SCOPED_TRACE(k.name);
        Touch::tap(cell(room, k.row)->backgroundButton);
        settle(0);
        // The cell is fetched again after the tap because an open row is a different cell class;
        // the one tapped was the closed form and has no kick buttons.
        auto* open = dynamic_cast<VideoChatTableViewExpandCell*>(cell(room, k.row));
        ASSERT_NE(open, nullptr);
        Touch::tap(k.oneMinute ? open->kickOneMinButton : open->kickButton);
        ASSERT_NE(topAlert(), nullptr);
        // The interval is already set when the alert appears, before it is confirmed: 1 for the
        // one-minute button, 60 for the hour.
        EXPECT_EQ(room->audience()->kickTime(), k.interval);
        tapAlertButton(1);
        // The running count makes each round wait for its own kick frame; waiting for one frame in
        // the second round would be satisfied by the first kick.
        const QVariantMap frame = waitForSent(kKick, ++sent).last();
        EXPECT_EQ(frame.value("userId").toInt(), k.userId);
        EXPECT_EQ(frame.value("interval").toInt(), k.interval);
        EXPECT_FALSE(room->isExiting());
        EXPECT_TRUE(room->tabs()->publicChatBtn()->isSelected()); // back to the public chat
        // A confirmed kick switches to the public chat, so the audience tab has to be opened again
        // and both rows be back before the next round can tap a cell.
        tap("audienceBtn");
        waitFor([&] { return rows(room) == 2; });
    }

    signIn(0); // a guest: the login panel, no alert
    // The last round opened row 0, so row 1 is closed here and this tap opens it. Were it already
    // open, the tap would close it and the cast below would give null.
    Touch::tap(cell(room, 1)->backgroundButton);
    settle(0);
    Touch::tap(dynamic_cast<VideoChatTableViewExpandCell*>(cell(room, 1))->kickButton);
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_NE(room->loginPrompt()->panel(), nullptr);
}

// The log is cleared after entering, so the exact one-entry list proves that a single tap opens a
// single card, for the user of row 1 (30001).
TEST_F(AudienceTableTest, APortraitOpensTheProfileCard)
{
    VideoChatViewController* room = openAudience(members(3), 0);
    app.calls.clear();
    Touch::tap(cell(room, 1)->headIconBtn);
    settle(0);
    EXPECT_EQ(app.calls.filter("showNameCard"), QStringList{"showNameCard 30001"});
}

// The first row's type depends on the form: with two rows the list starts at type 1, with three at
// type 0 (HD). The cell's index is the type plus one, so the HD row has index 1.
TEST_F(AudienceTableTest, DropDownRowsChooseVideoTypes)
{
    VideoChatViewController* room = enter();
    struct Row {
        const char* name;
        int roomMode;
        int rows;
        QString firstTitle;
        int firstType;
    };
    const Row table[] = {
        {"two rows", 0, 2, "Video mode", 1},
        {"three rows with a stream in an HD room", 1, 3, "HD Video mode", 0},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        room->setRoomMode(r.roomMode);
        room->setVideoUrl(r.roomMode ? QStringLiteral("rtmp://127.0.0.1/live/x") : QString());
        room->header()->videoTypeMenu()->onVideoBtnClicked();
        TableView* down = room->header()->videoTypeMenu()->downTableView();
        EXPECT_FALSE(isViewHidden(room->header()->videoTypeMenu()->downView()));
        ASSERT_EQ(down->numberOfRowsInSection(0), r.rows);
        auto* first =
            static_cast<DownTableViewCell*>(down->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(0, 0)));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->titleLabel()->text(), localizedString(r.firstTitle));
        EXPECT_EQ(first->index(), r.firstType + 1);
        // The same button closes the menu again, which the next round needs, since its first click
        // must open it.
        room->header()->videoTypeMenu()->onVideoBtnClicked();
        settle(300); // the table slides up, then goes
        EXPECT_TRUE(isViewHidden(room->header()->videoTypeMenu()->downView()));
    }
    // Two-row form: row 1 is sound only (type 2).
    room->setRoomMode(0);
    room->setVideoUrl({});
    room->header()->videoTypeMenu()->onVideoBtnClicked();
    room->header()->videoTypeMenu()->chooseVideoTypeRow(1);
    EXPECT_EQ(room->stage()->selectedVideoType(), RoomVideoTypeMenu::kVideoTypeAudio);
    EXPECT_TRUE(isViewHidden(room->header()->videoTypeMenu()->downView()));
    EXPECT_FALSE(room->header()->videoTypeMenu()->videoButton()->isSelected());
}

// Runs the same tap on the HD row twice, with only the show's preview differing: without one the
// room stays and the row is merely marked, with one the viewer leaves this room and the app is
// asked to enter the room again.
TEST_F(AudienceTableTest, HDInAPaidShowNotStartedWithoutAPreviewOnlySelectsTheRow)
{
    struct Row {
        const char* name;
        QString preview; // the show's preview clip
        bool stays;      // the row is only selected: the drop-down stays open, the room stays
    };
    const Row rows[] = {
        {"no preview", "", true},
        {"a preview", "http://127.0.0.1:1/preview.mp4", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        app.calls.clear();
        VideoChatViewController* room = enter();
        room->setRoomMode(1);
        const double now = double(Clock::now());
        // The times are set around the present so that tickets are on sale now and the show begins
        // only after the sale ends; the media address gives the menu its HD row.
        push(room, {{{"MsgTag", 10010303},
                     {"ticketState", 2},
                     {"liveState", 0},
                     {"mediaAddress", "rtmp://127.0.0.1/live/paid"},
                     {"ticketInfo", QVariantMap{{"ticketId", 31},
                                                {"startSaleTime", now - 10'000},
                                                {"endSaleTime", now + 10'000},
                                                {"startTime", now + 20'000},
                                                {"videoUrl", r.preview}}}}});
        RoomVideoTypeMenu* menu = room->header()->videoTypeMenu();
        menu->onVideoBtnClicked();
        settle(300);
        TableView* down = menu->downTableView();
        ASSERT_EQ(down->numberOfRowsInSection(0), 3);
        const IndexPath hd = IndexPath::indexPathForRowInSection(0, 0);
        Touch::tap(down->cellForRowAtIndexPath(hd));
        settle(1'000);
        EXPECT_EQ(room->isExiting(), !r.stays);
        EXPECT_EQ(app.calls.contains("enterVideoChatRoom 100101"), !r.stays);
        // With a preview the room is already exiting, so the menu and table are not touched again,
        // and there is no need to go back by hand.
        if (!r.stays)
            continue;
        EXPECT_EQ(down->indexPathForSelectedRow(), std::optional<IndexPath>(hd));
        EXPECT_FALSE(isViewHidden(menu->downView()));
        EXPECT_TRUE(menu->videoButton()->isSelected());
        // The highlight in the table and the type being played are separate: the HD row is
        // selected, yet the stage has not switched to HD.
        EXPECT_NE(room->stage()->selectedVideoType(), RoomVideoTypeMenu::kVideoTypeHD);
        screenshot("room_controls", "paid_show_hd_row");
        // This round's room is still open, so it is left here before the next round enters a new
        // one.
        room->onBackButtonTaped(nullptr);
        settle();
    }
}

} // namespace
