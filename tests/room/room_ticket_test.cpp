// A paid show's ticket frame on the virtual clock: the live show with and without a ticket, the
// countdown and the buy button within their strict bounds, the try-see notice and its texts, a
// guest sent to login, and the try-see that ends exactly once.
#include "Luvo/Common/LuvoWebViewController.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/room/handlers_fixture.h"

namespace {

// Rows fill this positionally: three states, previewTime, three offsets, then addressList.
// Reordering the numeric fields would still compile and quietly change what each row means.
struct Ticket {
    int ticketState = 0;
    int liveState = 0;
    int experienceState = 0;
    int previewTime = 60;
    double startSale = 0; // offsets from now, in seconds
    double endSale = 0;
    double start = 0;
    QVariantList addressList;
};

// Turns the offsets into absolute times by scaling seconds to the clock's milliseconds and adding
// the current reading. An offset of 10 becomes now + 10000, and 0 is exactly the moment the frame
// is built, which lets a row sit right on a bound.
QString ticketFrame(const Ticket& t)
{
    const double now = double(Clock::now());
    return json({{"MsgTag", 10010303},
                 {"ticketState", t.ticketState},
                 {"liveState", t.liveState},
                 {"experienceState", t.experienceState},
                 {"mediaAddress", "rtmp://127.0.0.1/live/paid"},
                 {"addressList", t.addressList},
                 {"ticketInfo", QVariantMap{{"ticketId", 31},
                                            {"previewTime", t.previewTime},
                                            {"startSaleTime", now + t.startSale * 1000},
                                            {"endSaleTime", now + t.endSale * 1000},
                                            {"startTime", now + t.start * 1000},
                                            {"posterUrl", QVariantMap{{"i", "http://127.0.0.1:1/poster.jpg"}}}}}});
}

class RoomTicketTest : public RoomHandlersTest {};

TEST_F(RoomTicketTest, BeforeTheShowCountdownAndBuyButtonWithinStrictBounds)
{
    struct Row {
        const char* name;
        Ticket ticket;
        bool countdown;
        bool button;
    };
    // Read together, the rows give the conditions. The countdown needs a sale that has already
    // begun and a start still ahead, whatever the ticket state. The button needs state 2 and a
    // time strictly between sale start and sale end, but not a start still ahead. Equality counts
    // as outside: with startSale 0 neither shows, even though the show is 20 seconds off.
    const Row rows[] = {
        {"on sale, before the start", {2, 0, 0, 60, -10, 10, 20, {}}, true, true},
        {"sale starts now", {2, 0, 0, 60, 0, 10, 20, {}}, false, false},
        {"sale ends now", {2, 0, 0, 60, -10, 0, 20, {}}, true, false},
        {"the start is now", {2, 0, 0, 60, -10, 10, 0, {}}, false, true},
        {"not state 2", {1, 0, 0, 60, -10, 10, 20, {}}, true, false},
    };
    enter();
    setViewBackgroundColor(room->view(), Qt::black); // the stage, as the video shows it
    // The rows share one room, and a row may advance the clock. Each frame is built inside the
    // loop, so its offsets count from the current time.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A ticket of another state takes the button away; then the row's frame, pushed and
        // handled while the virtual clock stands still.
        push({ticketFrame({1, 0, 0, 60, -10, 10, 20, {}}), ticketFrame(row.ticket)});
        EXPECT_TRUE(room->ticket().isBuyTicketRoom());
        EXPECT_EQ(room->ticket().countdownLabel() != nullptr, row.countdown);
        EXPECT_EQ(room->ticket().buyTicketBtn() != nullptr, row.button);
        if (row.countdown) {
            EXPECT_TRUE(room->ticket().countdownLabel()->text().isEmpty()) << "the first text comes a second later";
            EXPECT_TRUE(room->ticket().countdownLabel()->isVisible());
        }
        // Only the first row has both views. Its start is 20 seconds away, so after one second the
        // label reads 19.
        if (row.button && row.countdown) {
            advance(1000);
            EXPECT_EQ(room->ticket().countdownLabel()->text(),
                      localizedString(QStringLiteral("直播倒计时: ")) + LuvoCountdownLabel::countdownText(19));
            screenshot("room", "ticket_before_show");
        }
    }
    // A live show with a ticket plays the last address of the list; nothing of the sale stays.
    room->calls.clear();
    push({ticketFrame({1, 1, 0, 60, -10, 10, 20, {"rtmp://127.0.0.1/a", "rtmp://127.0.0.1/b"}})});
    // The last row left a countdown up, so this sees the live frame remove it.
    EXPECT_EQ(room->ticket().countdownLabel(), nullptr);
    EXPECT_EQ(room->ticket().buyTicketBtn(), nullptr);
    EXPECT_EQ(room->noticeView(), nullptr);
    // The frame carries a mediaAddress too; a filled addressList takes precedence over it.
    EXPECT_EQ(room->calls.filter("play"), QStringList{"play rtmp://127.0.0.1/b"});
}

TEST_F(RoomTicketTest, TrySeeTextsAndALeaveOnlyNoticeOnceUsedUp)
{
    EXPECT_EQ(RoomTicketShow::trySeeTimeText(60), localizedString("试看") + "60" + localizedString("seconds"));
    // Minutes are whole: 90 seconds gives 1 and the remainder is dropped. Exactly 60 is still told
    // in seconds, as the line above shows.
    EXPECT_EQ(RoomTicketShow::trySeeTimeText(90), localizedString("试看") + "1" + localizedString("minutes"));
    struct Row {
        int previewTime;
        int experienceState;
        QString cancel;
    };
    // The cancel button offers the try-see only while previewTime is above zero and
    // experienceState is 0. Either a zero preview or a used one turns it into the leave button,
    // while the buy button keeps its text in every row.
    const Row rows[] = {
        {60, 0, RoomTicketShow::trySeeTimeText(60)},
        {90, 0, RoomTicketShow::trySeeTimeText(90)},
        {0, 0, localizedString("我要离开")},
        {60, 1, localizedString("我要离开")},
    };
    enter();
    for (const Row& row : rows) {
        // Gives each row its own number in a failure: 600, 900, 0 and 601.
        SCOPED_TRACE(row.previewTime * 10 + row.experienceState);
        push({ticketFrame({0, 1, row.experienceState, row.previewTime, 0, 0, 0, {}})});
        ASSERT_NE(room->noticeView(), nullptr);
        EXPECT_EQ(room->noticeView()->noticeMode(), LuvoBaseVideoViewController::kNoticeModeTrySee);
        EXPECT_EQ(room->noticeView()->cancelButton()->titleForState(), row.cancel);
        EXPECT_EQ(room->noticeView()->confirmButton()->titleForState(), localizedString("立即购票"));
        ASSERT_NE(room->ticket().posterImgView(), nullptr);
        EXPECT_FALSE(isViewHidden(room->ticket().posterImgView()));
    }
    settle();
    screenshot("room", "ticket_try_see_notice");
}

TEST_F(RoomTicketTest, GuestIsSentToLoginAndTheTrySeeEndsOnce)
{
    enter();
    app.logined = false;
    push({ticketFrame({0, 1, 0, 60, 0, 0, 0, {}})});
    // Button 0 starts the try-see and button 1, tapped further down, buys.
    tapNoticeButton(0);
    EXPECT_EQ(app.calls.filter("showLoginView").size(), 1);
    ASSERT_NE(room->noticeView(), nullptr); // the notice stays
    // Frame 10010304 goes out when a try-see begins, so a guest's tap must send none.
    EXPECT_EQ(sentFrames(10010304), 0);

    app.logined = true;
    // Forgets earlier calls so that the play check below sees just what this tap started.
    room->calls.clear();
    tapNoticeButton(0);
    EXPECT_EQ(room->noticeView(), nullptr);
    EXPECT_EQ(sentFrames(10010304), 1);
    EXPECT_TRUE(room->ticket().isTrySeeTimerRunning());
    EXPECT_TRUE(isViewHidden(room->ticket().posterImgView()));
    // With an empty addressList the mediaAddress is played.
    EXPECT_EQ(room->calls.filter("play"), QStringList{"play rtmp://127.0.0.1/live/paid"});

    // For a preview of 60 the timer still runs after 58 seconds of settling and has stopped after
    // 59, so the end falls within that last second.
    settle(59'000 - 1000);
    EXPECT_TRUE(room->ticket().isTrySeeTimerRunning());
    settle(1000);
    EXPECT_FALSE(room->ticket().isTrySeeTimerRunning());
    // No new frame was pushed: the room marks the try-see as used in its own ticket record, which
    // gives the notice its leave button.
    EXPECT_EQ(room->ticket().roomBuyTicketInfo()->experienceState, 1);
    ASSERT_NE(room->noticeView(), nullptr);
    EXPECT_EQ(room->noticeView()->cancelButton()->titleForState(), localizedString("我要离开"));
    EXPECT_FALSE(isViewHidden(room->ticket().posterImgView()));
    // Counted after the end, then compared once three more preview lengths have passed; a timer
    // that fired again would add a stop.
    const int stops = int(room->calls.filter("stop").size());
    settle(180'000);
    EXPECT_EQ(room->calls.filter("stop").size(), stops); // fired once

    // Buying: the ticket page with the values escaped, presented over the room.
    room->setNickName("A&B=c");
    tapNoticeButton(1);
    // The page is presented by the navigation controller when the room sits in one, otherwise by
    // the room itself.
    ViewController* outer = room;
    if (room->navigationController())
        outer = room->navigationController();
    auto* modal = qobject_cast<NavigationController*>(outer->presentedViewController());
    ASSERT_NE(modal, nullptr);
    auto* page = qobject_cast<LuvoWebViewController*>(modal->topViewController());
    ASSERT_NE(page, nullptr);
    // The nickname holds both query separators. Unescaped, "A&B=c" would be cut to "A" and add a
    // parameter B of its own.
    EXPECT_TRUE(page->url().endsWith("/extra/ticket?ticketid=31&nickname=A%26B%3Dc&userId=7&referrerId=100101"))
        << page->url().toStdString();
    // The token goes in the posted form, never in the address.
    EXPECT_EQ(page->postBody(), "token=tk");
}

TEST(CountdownText, HoursMinutesAndSecondsTakeTwoDigitsAndDaysOnlyWhenThereAreAny)
{
    const QString h = localizedString(QStringLiteral("hours"));
    // The rows sit on the edges: 9 and 10 for the padding, 86399 as the last second before a day
    // appears. 86400 + 7200 + 300 + 30 splits into 1 day, 02, 05 and 30. The day count is not
    // padded, zero hours still show after it, and a negative value reads as zero.
    const struct {
        qint64 secondsLeft;
        QString text;
    } rows[] = {
        {9, "00" + h + "00分09秒"},
        {10, "00" + h + "00分10秒"},
        {86399, "23" + h + "59分59秒"},
        {86400 + 2 * 3600 + 5 * 60 + 30, "1天02" + h + "05分30秒"},
        {12 * 86400, "12天00" + h + "00分00秒"},
        {-5, "00" + h + "00分00秒"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LuvoCountdownLabel::countdownText(row.secondsLeft), row.text) << row.secondsLeft;
}

} // namespace
