// The message table's data: time sections, the time of own records, the send monitor and the
// outcomes of sends, one voice at a time (fetched from the devserver's storage), row sizes, the
// details and renames of members, resending and the pull for older messages.
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/JyTextChatCell.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "Luvo/RoomBottomBar/libamr/LuvoVoiceFetcher.h"
#include "tests/groupchat_views/groupchat_views_fixture.h"

#include <QFile>
#include <QFileInfo>

namespace {

using ::testing::ElementsAre;

// A gap is measured from the message just before, not from the section's first one. That is why
// five messages 100 s apart stay together although they span 400 s. Exactly 120 s still joins; 121
// s opens a new section.
TEST_F(ChatTableTest, SectionsOpenAfterAGapOfMoreThanTwoMinutes)
{
    // Times are seconds after kT in the order of adding; sections are the groups expected once
    // sorted. From {300, 0, 100} the sorted gaps are 100 and 200, so only the second one cuts.
    const struct {
        const char* name;
        std::vector<double> times;
        std::vector<std::vector<double>> sections;
    } rows[] = {
        {"gaps of 100 and 120", {0, 100, 220}, {{0, 100, 220}}},
        {"a gap of 121", {0, 121}, {{0}, {121}}},
        {"added out of order", {300, 0, 100}, {{0, 100}, {300}}},
        {"a message every 100 s", {0, 100, 200, 300, 400}, {{0, 100, 200, 300, 400}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs an empty table, because records left from the row before would join its
        // sections.
        delete chat;
        chat = new JyChatView(QRectF(0, 0, 320, 568), controller->view());
        for (double t : row.times)
            chat->addSomeoneTextAndTimeAndUserID("hi", kT + t, 5);
        chat->reloadData();
        EXPECT_EQ(sectionTimes(), row.sections);
        EXPECT_EQ(chat->numberOfSections(), int(row.sections.size()));
        // Row 0 of a section holds its time text, so a section of n records has n + 1 rows: {0,
        // 100, 220} gives 4.
        EXPECT_EQ(chat->numberOfRowsInSection(0), int(row.sections[0].size()) + 1);
    }
    // The table left here is the last row's, whose section starts at kT. 1,700,000,000 s is
    // 22:13:20 UTC, so the expected text assumes that the process runs in UTC.
    EXPECT_EQ(chat->timeTextOfSection(0), " 22:13");
}

TEST_F(ChatTableTest, OwnRecordsWithoutATimeFollowTheLastOne)
{
    // Empty: now.
    advance(5'000);
    // A time of 0 means that none was given. The clock counts milliseconds and records keep
    // seconds, hence the division.
    EXPECT_EQ(chat->addMyTextAndTimeAndSendingAnimation("a", 0, true)->timeStamp(), double(now()) / 1000);
    chat->addSomeoneTextAndTimeAndUserID("b", kT - 1000, 5);
    advance(600'000);
    // The last added plus one second, however long ago that was.
    EXPECT_EQ(chat->addMyTextAndTimeAndSendingAnimation("c", 0, true)->timeStamp(), kT - 999);
    // The GIF comes from member 5 and is not our own, yet a time of 0 is filled in for it too: one
    // second after "c", kT - 999 + 1.
    EXPECT_EQ(
        chat->addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine("g", 1, "u", {}, 5, 0, false)->timeStamp(),
        kT - 998);
    // A time that is given is used as it stands, with no regard to the record before.
    EXPECT_EQ(
        chat->addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation("a.amr", {}, 2, kT + 7, true)->timeStamp(),
        kT + 7);
    // Other members' texts keep the time they come with; no text, no record.
    EXPECT_EQ(chat->addSomeoneTextAndTimeAndUserID(QString(), 0, 5), nullptr);
    // "a", "b", "c", the GIF and the voice; the null text added nothing.
    EXPECT_EQ(chat->allRecords().size(), 5u);
}

TEST_F(ChatTableTest, TheMonitorFailsUnconfirmedSendsAtTheSixteenthTick)
{
    // The three sends are one second apart, so "early" starts as the oldest record. That lets its
    // later move to the end be seen.
    auto early = chat->addMyTextAndTimeAndSendingAnimation("early", kT, true);
    auto late = chat->addMyTextAndTimeAndSendingAnimation("late", kT + 1, true);
    auto gif = chat->addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine("g", 1, "u", {}, 77, kT + 2, true);
    EXPECT_EQ(early->eStatus(), JyChatStatusSending);
    chat->reloadData();
    // The id is what a confirmation is matched by, so each record gets its own before the monitor
    // starts.
    early->setMsgID("m1");
    late->setMsgID("m2");
    gif->setMsgID("m3");
    for (const auto& r : {JyChatRecordPtr(early), JyChatRecordPtr(late), JyChatRecordPtr(gif)})
        chat->startMonitor(r);
    // Starting the monitor moves a record from sending to waiting, the state in which its ticks
    // count. One tick is one second of virtual time.
    EXPECT_EQ(early->eStatus(), JyChatStatusWaiting);
    advance(1'000);
    // A GIF waits like a text (it used to fail at the first tick).
    EXPECT_EQ(gif->eStatus(), JyChatStatusWaiting);
    advance(13'000);
    // Echoed at tick 14 with the server's time: sent, and sorted there.
    EXPECT_TRUE(chat->onSendingFinishedTheRecordTheResult("m1", nullptr, kT + 500));
    // The outcome is applied at once, without waiting for the next tick, so "early" is out of the
    // monitor's reach when the others time out.
    EXPECT_EQ(early->eStatus(), JyChatStatusSent);
    chat->reloadData();
    // It was added at kT, before the other two; the server's kT + 500 now puts it behind the GIF
    // at kT + 2.
    EXPECT_EQ(chat->allRecords().back(), early);
    advance(1'000);
    // Tick 15 is the last one that leaves a record waiting: 1 + 13 + 1 seconds have passed since
    // the start.
    EXPECT_EQ(late->eStatus(), JyChatStatusWaiting);
    advance(1'000);
    EXPECT_EQ(late->eStatus(), JyChatStatusFailed);
    EXPECT_EQ(gif->eStatus(), JyChatStatusFailed);
    // One record is confirmed and two have failed, so nothing waits any more and the monitor stops
    // by itself.
    EXPECT_FALSE(chat->isMonitoring());
    // A late echo revives it; an unknown id changes nothing.
    EXPECT_TRUE(chat->onSendingFinishedTheRecordTheResult("m2", nullptr, kT + 600));
    // Failure by timeout is not final: the record stays findable by its id, and the echo also
    // replaces its time.
    EXPECT_EQ(late->eStatus(), JyChatStatusSent);
    EXPECT_EQ(late->timeStamp(), kT + 600);
    EXPECT_FALSE(chat->onSendingFinishedTheRecordTheResult("m9", nullptr, kT + 700));
    // The service's error for an id, and a failed upload of a record without one.
    EXPECT_TRUE(chat->onSendingFinishedTheRecordTheResult("m3", nullptr, 0));
    // A time of 0 reports a failure, where a server time reports success. The call still returns
    // true because the id was found.
    EXPECT_EQ(gif->eStatus(), JyChatStatusFailed);
    // With no remote URL yet, the image has to be uploaded first, so it starts as uploading and
    // not as sending.
    auto image = chat->addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
        {}, {}, nullptr, QSizeF(60, 80), 0, true);
    EXPECT_EQ(image->eStatus(), JyChatStatusUploading);
    // An upload can fail before the record has an id. The id is then empty and the record itself
    // is passed to say which one is meant.
    EXPECT_TRUE(chat->onSendingFinishedTheRecordTheResult(QString(), image, 0));
    EXPECT_EQ(image->eStatus(), JyChatStatusFailed);
    // With neither an id nor a record there is nothing to apply the result to.
    EXPECT_FALSE(chat->onSendingFinishedTheRecordTheResult(QString(), nullptr, 0));
}

TEST_F(ChatTableTest, AConfirmedSendTidiesItsRecord)
{
    // A real file is needed, since the case checks that confirming the send removes it from disk.
    // Its content is not played, so a bare header is enough.
    const QString amr = sandboxPath() + "/sent.amr";
    QFile file(amr);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!AMR\n");
    file.close();
    // The voice has both a local file and a remote URL. Once the send is confirmed the remote copy
    // takes over, and the local one can go.
    auto voice = chat->addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation(amr, "http://h/v.amr", 3, 0, true);
    auto image = chat->addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
        "http://h/p.jpg", "http://h/t.jpg", nullptr, QSizeF(60, 80), 0, true);
    // Give the image the state of an upload under way, a full-size picture in memory and half the
    // progress, so that the tidying has something to change.
    image->originalImage = Image::create(QImage(4, 4, QImage::Format_ARGB32));
    image->percent = 0.5f;
    voice->setMsgID("v");
    image->setMsgID("i");
    chat->startMonitor(voice);
    chat->startMonitor(image);
    EXPECT_TRUE(chat->onSendingFinishedTheRecordTheResult("v", nullptr, kT + 9));
    EXPECT_TRUE(chat->onSendingFinishedTheRecordTheResult("i", nullptr, kT + 9));
    // File and path go together: a path left behind would point at a file that no longer exists.
    EXPECT_FALSE(QFileInfo::exists(amr));
    EXPECT_TRUE(voice->strLocalUrl.isEmpty());
    // The full-size picture is let go after the send, while the record itself stays in the list of
    // images, as the count below shows.
    EXPECT_EQ(image->originalImage, nullptr);
    EXPECT_EQ(image->percent, 1.0f);
    // The voice is not counted; this list holds image records alone.
    EXPECT_EQ(chat->imageRecords().size(), 1u);
}

TEST_F(ChatTableTest, RowSizes)
{
    // Widths run from 160 points at one second or less to 317 at 300 seconds, but not in a
    // straight line. A line between those ends would give about 191 at 60 seconds, not 237.8, so
    // short voices differ more visibly.
    EXPECT_EQ(JyChatView::widthForDuration(0.5), 160);
    EXPECT_EQ(JyChatView::widthForDuration(1), 160);
    EXPECT_NEAR(JyChatView::widthForDuration(60), 237.8, 0.05);
    EXPECT_EQ(JyChatView::widthForDuration(300), 317);

    // The ten records are one second apart, so they share one section: the time text is row 0 and
    // the nth record is row n. Keep the order of these calls in step with the row numbers below.
    auto mineShort = chat->addMyTextAndTimeAndSendingAnimation("ok", kT, false);
    // Twenty full-width characters of 14 points need 280 points, more than the 204 allowed, so the
    // text must wrap.
    auto mineLong = chat->addMyTextAndTimeAndSendingAnimation(QString(20, u'长') + "[x_01good]", kT + 1, false);
    auto someone = chat->addSomeoneTextAndTimeAndUserID("ok", kT + 2, 5);
    auto myImage = chat->addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
        {}, {}, nullptr, QSizeF(90, 120), kT + 3, false);
    auto theirImage =
        chat->addSomeoneImageUrlAndThumbUrlAndThumbSizeAndTimeAndUserID({}, {}, QSizeF(90, 70), kT + 4, 5);
    auto myVoice = chat->addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation({}, {}, 60, kT + 5, false);
    auto theirVoice = chat->addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj({}, 300, kT + 6, 5, nullptr);
    auto myGif = chat->addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine("g", 1, "u", {}, 77, kT + 7, true);
    auto theirGif = chat->addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine("g", 1, "u", {}, 5, kT + 8, false);
    auto notice = chat->addSystemMessageAndTimeAndUserId(std::make_shared<LuvoXMPPMessageObject>(), kT + 9, 5);
    chat->reloadData();
    auto height = [&](int row) { return chat->tableViewHeightForRowAtIndexPath(chat, {0, row}); };
    EXPECT_EQ(height(0), 30);
    // An own text row is its text plus 33 points, and at least 48. For one line that is 17 + 33 =
    // 50, so the minimum does not apply, which the next check pins down.
    EXPECT_EQ(height(1), std::max<qreal>(mineShort->contentSize().height() + 33, 48));
    // One line of 14-point text stands 17 high.
    EXPECT_EQ(height(1), mineShort->contentSize().height() + 33);
    // Two lines at 204 points; the picture stands inline.
    EXPECT_LE(mineLong->contentSize().width(), LuvoTools::isIOS7() ? 204 : 210);
    // Two lines need not be exactly twice the height of one, so 3 points of slack are allowed.
    EXPECT_GE(mineLong->contentSize().height(), 2 * mineShort->contentSize().height() - 3);
    EXPECT_EQ(height(2), std::max<qreal>(mineLong->contentSize().height() + 33, 48));
    EXPECT_GT(height(2), 48);
    // Rows of other members have a larger margin and minimum than own ones: 45 in place of 33, and
    // 61 in place of 48.
    EXPECT_EQ(height(3), std::max<qreal>(someone->contentSize().height() + 45, 61));
    EXPECT_EQ(chat->tableViewHeightForRowAtIndexPath(chat, {0, 3}), 62); // 17 + 45
    // Own pictures take 14 points beyond their height, 120 + 14, and those of others 27, 70 + 27.
    // The GIF rows below follow the same sums from 100 points: 114 and 127.
    EXPECT_EQ(height(4), 134);
    EXPECT_EQ(height(5), 97);
    // A voice row has a fixed height, the same as the minimum of a text row on its side: 48 for
    // own, 61 for others. The duration changes just the width.
    EXPECT_EQ(height(6), 48);
    EXPECT_NEAR(myVoice->contentSize().width(), 237.8, 0.05);
    EXPECT_EQ(height(7), 61);
    EXPECT_EQ(theirVoice->contentSize(), QSizeF(317, 61));
    EXPECT_EQ(height(8), 114);
    EXPECT_EQ(height(9), 127);
    EXPECT_EQ(myGif->contentSize(), QSizeF(100, 100));
    EXPECT_EQ(height(10), 30);
    (void)myImage, (void)theirImage, (void)theirGif, (void)notice;
}

// Live records come in bursts: each burst joins the table on the next frame below the rows
// already laid out, whose cells and heights stay; only the new texts are measured, and the list
// follows the newest row only when it showed it.
TEST_F(ChatTableTest, LiveRecordsJoinOnTheNextFrameLayingOutOnlyTheirOwnRows)
{
    // One second apart, the 300 records form one section and, with the time text, 301 rows.
    for (int i = 0; i < 300; ++i)
        chat->addSomeoneTextAndTimeAndUserID(QStringLiteral("row %1").arg(i), kT + i, 5);
    chat->reloadData();
    chat->showLatestCell(false);
    // Heights are needed for the whole table, so each text is measured once here, also those far
    // off screen. This count is the base for the checks below.
    EXPECT_EQ(chat->textMeasureCount(), 300);
    const std::vector<TableViewCell*> before = chat->visibleCells();
    ASSERT_FALSE(before.empty());
    EXPECT_LT(before.size(), 30u) << "only the rows on screen have cells";

    for (int burst = 0; burst < 3; ++burst) {
        for (int i = 0; i < 4; ++i) {
            chat->addSomeoneTextAndTimeAndUserID(QStringLiteral("live %1.%2").arg(burst).arg(i),
                                                 kT + 300 + burst * 4 + i, 5);
            // Asked for after each of the four records, yet the burst is laid out together on one
            // frame.
            chat->showNewRecordsSoon();
        }
        // The records are already in the chat, but the rows still count 300 plus the earlier
        // bursts plus the time row: 301, 305, then 309.
        EXPECT_EQ(chat->numberOfRowsInSection(0), 301 + burst * 4) << "not before the frame";
        advance(JyChatView::kFrameMs);
        EXPECT_EQ(chat->numberOfRowsInSection(0), 305 + burst * 4);
        // Give the scroll to the newest row time to finish before asking where the list stands.
        settle(500);
        EXPECT_TRUE(chat->isShowingLatest()) << "the list follows its newest row";
    }
    // 300 at the first load plus 3 bursts of 4. Measuring old rows again would push the count
    // above 312.
    EXPECT_EQ(chat->textMeasureCount(), 312) << "each text measured once";
    // With the time text in row 0, the 312th record is in row 312.
    const auto last = chat->cellForRowAtIndexPath({0, 312});
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(static_cast<JyChatCell*>(last)->record(), chat->allRecords().back());

    // A reader of older rows stays where they are; a record older than the last sorts into place.
    chat->setContentOffset(QPointF(0, 0));
    const TableViewCell* top = chat->cellForRowAtIndexPath({0, 1});
    ASSERT_NE(top, nullptr);
    // At kT + 0.5 this belongs between the first two records, so it lands in row 2 and shifts the
    // rows after it.
    chat->addSomeoneTextAndTimeAndUserID("late", kT + 0.5, 5);
    // The last live record is at kT + 311, so the gap is 89 s and this one stays in section 0, as
    // row 314.
    chat->addSomeoneTextAndTimeAndUserID("newest", kT + 400, 5);
    chat->showNewRecordsSoon();
    settle(500);
    // Neither the row put in above nor the new one at the end may move a reader who is not at the
    // bottom.
    EXPECT_EQ(chat->contentOffset().y(), 0);
    EXPECT_EQ(static_cast<const JyTextRecord&>(*chat->recordAtIndexPath({0, 2})).strTextNetwork(), "late");
    EXPECT_EQ(static_cast<const JyTextRecord&>(*chat->recordAtIndexPath({0, 314})).strTextNetwork(), "newest");
    // Two new texts, two measurements: sorting one into the middle does not measure its neighbours
    // again.
    EXPECT_EQ(chat->textMeasureCount(), 314);
}

// A text of any length shows at most its first kDisplayLimit characters (no emoticon code cut in
// two); the record keeps all of it.
TEST_F(ChatTableTest, AHugeTextShowsItsBeginningAndKeepsTheWhole)
{
    // The limit counts UTF-16 units, and the ellipsis comes on top of it, so a shortened text has
    // at most limit + 1 units.
    const int limit = JyTextRecord::kDisplayLimit;
    // The code is 10 units long. Starting at limit - 4 it would be cut after 4 of them, so it is
    // dropped whole; starting at limit - 10 it ends exactly at the limit and stays.
    const QString code = QStringLiteral("[x_01good]");
    // After limit - 1 letters the cut would fall between the two halves, leaving half a character,
    // so the pair is dropped as a whole.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"at the limit", QString(limit, u'a'), QString(limit, u'a')},
        {"past it", QString(limit + 1, u'a'), QString(limit, u'a') + QChar(0x2026)},
        {"a code across the cut", QString(limit - 4, u'a') + code + "b", QString(limit - 4, u'a') + QChar(0x2026)},
        {"a code ending at the cut", QString(limit - 10, u'a') + code + "b",
         QString(limit - 10, u'a') + code + QChar(0x2026)},
        {"a character pair across the cut", QString(limit - 1, u'a') + pair, QString(limit - 1, u'a') + QChar(0x2026)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JyTextRecord::displayedPart(c.text), c.shown) << c.name;

    const QString book = QString(600'000, u'x');
    auto record = chat->addSomeoneTextAndTimeAndUserID(book, kT, 5);
    chat->reloadData();
    EXPECT_EQ(record->strTextNetwork(), book);
    auto* cell = dynamic_cast<JyTextChatCell*>(chat->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(cell, nullptr);
    // The label gets the first limit letters and the ellipsis, while the record above still
    // returns all 600,000.
    EXPECT_EQ(cell->textLabel()->plainText().size(), limit + 1);
    // 61 is the least height of another member's text row, so the row has grown with its text.
    EXPECT_GT(chat->tableViewHeightForRowAtIndexPath(chat, {0, 1}), 61);
}

TEST_F(ChatTableTest, DetailsFillEveryRecordOfTheMemberAndRenamesSpareNotices)
{
    auto quit = std::make_shared<LuvoXMPPMessageObject>();
    quit->userId = 5;
    // Type 10 with the reason "quit" becomes a notice that a member left, with the name put into
    // its sentence.
    quit->setBodyStr("<body><msgtype>10</msgtype><reason>quit</reason></body>");
    auto text = chat->addSomeoneTextAndTimeAndUserID("a", kT, 5);
    auto voice = chat->addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj("u", 3, kT + 1, 5, nullptr);
    auto notice = chat->addSystemMessageAndTimeAndUserId(quit, kT + 2, 5);
    auto other = chat->addSomeoneTextAndTimeAndUserID("b", kT + 3, 6);
    chat->reloadData();
    // Until details arrive, the user id stands in for the name.
    EXPECT_EQ(notice->strContent(), "5退出了群");
    chat->padUserIdWithHeadIconAndNicknameAndGender(5, "http://h/5.jpg", "小明", 1);
    // Text and voice records are different types; the sender's details are reached through the
    // base they share.
    for (const JySenderDetails* r :
         {static_cast<JySenderDetails*>(text.get()), static_cast<JySenderDetails*>(voice.get())}) {
        EXPECT_EQ(r->strNickname(), "小明");
        EXPECT_EQ(r->strHeadIcon(), "http://h/5.jpg");
        EXPECT_EQ(r->gender(), 1);
    }
    EXPECT_EQ(notice->strContent(), "小明退出了群");
    // Member 6 has had no details, so the id still stands in for that name.
    EXPECT_EQ(other->strNickname(), "6");
    chat->userIDChangedNickNameTo(5, "大明");
    EXPECT_EQ(text->strNickname(), "大明");
    EXPECT_EQ(voice->strNickname(), "大明");
    // The notice took its name from the first details and keeps it, so it tells the event under
    // the name of that time.
    EXPECT_EQ(notice->strContent(), "小明退出了群");
    // The rows show the names.
    auto* cell = chat->cellForRowAtIndexPath({0, 1});
    ASSERT_NE(cell, nullptr);
    auto* name = cell->findChild<Label*>("nameLabel");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "大明");
    // Later details (the member changed their profile) reach every row of theirs; the notice keeps
    // the name it was given.
    chat->padUserIdWithHeadIconAndNicknameAndGender(5, {}, "再来", 0);
    EXPECT_EQ(text->strNickname(), "再来");
    // Later details replace the old ones completely: an empty icon and gender 0 overwrite the
    // values from before.
    EXPECT_EQ(voice->strHeadIcon(), "");
    EXPECT_EQ(voice->gender(), 0);
    EXPECT_EQ(notice->strContent(), "小明退出了群");
    EXPECT_EQ(other->strNickname(), "6");
    settle(100);
    // Look the cell up again after the table has settled, as the earlier pointer may no longer be
    // the one for this row.
    cell = chat->cellForRowAtIndexPath({0, 1});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->findChild<Label*>("nameLabel")->text(), "再来");
}

TEST_F(ChatTableTest, ResendLeavesTheRecordToTheScreenAndPullAsksForOlderOnes)
{
    chat->setMoreRecords(true);
    EXPECT_TRUE(chat->moreRecords());
    // A scroll can end in two ways, after slowing down or, as further below, by lifting the finger
    // without any slide. Both have to ask for older messages.
    chat->scrollViewDidEndDecelerating(chat);
    ASSERT_EQ(screen.asked.size(), 1u);
    EXPECT_EQ(screen.asked[0], double(now()) / 1000); // empty: now
    chat->showLatestCell(false);                      // nothing to show

    auto failed = chat->addMyTextAndTimeAndSendingAnimation("x", kT - 50, false);
    // Set the failure by hand; without it the retry button would have no reason to show.
    failed->setEStatus(JyChatStatusFailed);
    chat->reloadData();
    chat->scrollViewDidEndDraggingWillDecelerate(chat, false);
    ASSERT_EQ(screen.asked.size(), 2u);
    // With a record in the table, its time is the point before which older ones are wanted.
    EXPECT_EQ(screen.asked[1], kT - 50);
    chat->setMoreRecords(false);
    chat->scrollViewDidEndDecelerating(chat);
    // The count is unchanged: with no more records to expect, the end of a scroll asks for
    // nothing.
    EXPECT_EQ(screen.asked.size(), 2u);

    auto* cell = chat->cellForRowAtIndexPath({0, 1});
    ASSERT_NE(cell, nullptr);
    auto* retry = cell->findChild<Button*>("retryButton");
    ASSERT_TRUE(retry && !retry->isHidden());
    Touch::tap(retry);
    ASSERT_EQ(screen.retried.size(), 1u);
    // The screen receives the very record that failed, not a copy, so it can pass it to
    // removeRecord.
    EXPECT_EQ(screen.retried[0], failed);
    // Still there until the screen takes it out (the user confirmed).
    EXPECT_EQ(chat->allRecords().size(), 1u);
    chat->removeRecord(failed);
    chat->reloadData();
    EXPECT_TRUE(chat->allRecords().empty());
    EXPECT_EQ(chat->numberOfSections(), 0);
}

// Builds a message as it comes from the history. Its timestamp is in milliseconds while records
// use seconds, and the body is given without its outer element.
LuvoXMPPMessageObjectPtr stored(int user, double seconds, const QString& body)
{
    auto message = std::make_shared<LuvoXMPPMessageObject>();
    message->userId = user;
    message->timestamp = seconds * 1000;
    message->setBodyStr("<body>" + body + "</body>");
    return message;
}

TEST_F(ChatTableTest, StoredMessagesBecomeTheirRecords)
{
    // A quarter of a second has an exact binary value, so the time survives the trip through
    // milliseconds and can be compared for equality.
    const double t = kT + 0.25;
    auto text =
        chat->addMessageObject(stored(5, t, "<msgtype>21</msgtype><msgid>a</msgid><txt>hi[x_01good]</txt>"), 12);
    // User 77 is the signed-in user, so the same message type becomes an own record, and one
    // already sent.
    auto mine = chat->addMessageObject(stored(77, t + 1, "<msgtype>21</msgtype><msgid>b</msgid><txt>me</txt>"), 12);
    auto picture = chat->addMessageObject(
        stored(5, t + 2,
               "<msgtype>22</msgtype><msgid>c</msgid><thumburl>http://h/t.jpg</thumburl>"
               "<originalurl>http://h/o.jpg</originalurl><width>640</width><height>480</height>"),
        12);
    auto voice = chat->addMessageObject(
        stored(5, t + 3,
               "<msgtype>23</msgtype><msgid>d</msgid><audiourl>http://h/v.amr</audiourl><duration>7</duration>"),
        12);
    auto gif = chat->addMessageObject(
        stored(77, t + 4,
               "<msgtype>24</msgtype><msgid>e</msgid><gifName>hug</gifName><facePackId>9</facePackId>"
               "<originalurl>http://h/hug.gif</originalurl><width>90</width><height>90</height>"),
        12);
    auto notice = chat->addMessageObject(stored(5, t + 5, "<msgtype>10</msgtype><reason>quit</reason>"), 12);
    // A message type the table has no record for gives null and adds nothing.
    EXPECT_EQ(chat->addMessageObject(stored(5, t + 6, "<msgtype>30</msgtype>"), 12), nullptr);
    ASSERT_TRUE(text && mine && picture && voice && gif && notice);
    EXPECT_EQ(text->timeStamp(), t);
    EXPECT_EQ(text->msgID(), "a");
    EXPECT_EQ(std::dynamic_pointer_cast<JySomeoneTextRecord>(text)->strTextNetwork(), "hi[x_01good]");
    EXPECT_EQ(mine->eStatus(), JyChatStatusSent);
    EXPECT_NE(std::dynamic_pointer_cast<JyMyTextRecord>(mine), nullptr);
    const auto image = std::dynamic_pointer_cast<JySomeoneImageRecord>(picture);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->strImageUrl, "http://h/o.jpg");
    EXPECT_EQ(image->strThumbUrl, "http://h/t.jpg");
    // The thumbnail is scaled to a longest side of 120 with its proportions kept: 640 x 480 times
    // 0.1875 is 120 x 90.
    EXPECT_EQ(image->contentSize(), QSizeF(120, 90));
    EXPECT_EQ(chat->imageRecords().size(), 1u);
    const auto sound = std::dynamic_pointer_cast<JySomeoneVoiceRecord>(voice);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->duration, 7);
    EXPECT_EQ(sound->strRemoteUrl, "http://h/v.amr");
    EXPECT_FALSE(sound->isVoicePlayed());
    const auto pack = std::dynamic_pointer_cast<JyGifRecord>(gif);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->eStatus(), JyChatStatusSent);
    EXPECT_EQ(pack->facePackId, 9);
    EXPECT_EQ(pack->strGifName(), "hug");
    EXPECT_EQ(pack->sizeGif, QSizeF(90, 90));
    EXPECT_EQ(std::dynamic_pointer_cast<JySystemRecord>(notice)->strContent(), "5退出了群");

    // The details as the service reports them: the group's nickname first.
    LuvoXMPPMemberObj member;
    member.userid = 5;
    member.nickname = "小明";
    member.pp_128 = "http://h/5.jpg";
    member.gender = 1;
    // Nicknames are keyed by the group id as text. For group 12 this entry wins over the member's
    // own nickname.
    member.nicknames = {{"12", "群里的小明"}};
    chat->padMemberInGroup(member, 12);
    EXPECT_EQ(std::dynamic_pointer_cast<JySomeoneTextRecord>(text)->strNickname(), "群里的小明");
    EXPECT_EQ(std::dynamic_pointer_cast<JySystemRecord>(notice)->strContent(), "群里的小明退出了群");
    // In group 13 the same member has no entry, so the general nickname is used.
    auto later = chat->addMessageObject(stored(5, t + 7, "<msgtype>21</msgtype><txt>again</txt>"), 13);
    chat->padMemberInGroup(member, 13);
    EXPECT_EQ(std::dynamic_pointer_cast<JySomeoneTextRecord>(later)->strNickname(), "小明");
}

class ChatVoiceTest : public ChatTableTest {
protected:
    void SetUp() override
    {
        ChatTableTest::SetUp();
        // The server must run before voice() is called, because url() reads its port. The table
        // does not need it to be set up.
        startServer();
    }
    std::shared_ptr<JySomeoneVoiceRecord> voice(const QString& path, double duration, double t)
    {
        return chat->addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj(url(path), duration, kT + t, 5, nullptr);
    }
    // Taps the voice and waits until its fetch has ended.
    void tapAndFetch(const std::shared_ptr<JyVoiceRecord>& r)
    {
        // The tap sets the fetching state before it returns, so the wait below cannot end too
        // early. The voice must not be fetched yet: a ready one would play at once and fail the
        // check.
        chat->onPlayVoice(r);
        EXPECT_EQ(r->eVoiceStatus, JyVoiceFetching);
        waitFor([&] { return r->eVoiceStatus != JyVoiceFetching; });
    }
};

TEST_F(ChatVoiceTest, OneVoiceAtATime)
{
    auto first = voice("/storage/seed/voice/tone.amr", 5, 0);
    auto second = voice("/storage/seed/voice/sox/tone.amr", 5, 1);
    chat->reloadData();
    tapAndFetch(first);
    EXPECT_EQ(first->eVoiceStatus, JyVoicePlaying);
    // The local path is derived from the remote URL.
    EXPECT_EQ(first->strLocalUrl, LuvoVoiceFetcher::voicePathForUrl(first->strRemoteUrl));
    EXPECT_EQ(LuvoAudioManager::shareInstance()->getStatus(), AudioStatusPlaying);
    // Tapped while it plays: it stops.
    chat->onPlayVoice(first);
    EXPECT_EQ(first->eVoiceStatus, JyVoiceReady);
    EXPECT_EQ(chat->playingRecord(), nullptr);
    // Ready: plays at once; a second voice stops the first.
    chat->onPlayVoice(first);
    EXPECT_EQ(first->eVoiceStatus, JyVoicePlaying);
    tapAndFetch(second);
    EXPECT_EQ(first->eVoiceStatus, JyVoiceReady);
    EXPECT_EQ(second->eVoiceStatus, JyVoicePlaying);
    // Its time ends it.
    advance(5'000);
    EXPECT_EQ(second->eVoiceStatus, JyVoiceReady);
    EXPECT_EQ(chat->playingRecord(), nullptr);
    // Three taps on the first voice, to play, stop and play again, cost one request: after the
    // first fetch the local file is used.
    EXPECT_EQ(devServer().requestsForPath("/storage/seed/voice/tone.amr").size(), 1);
}

TEST_F(ChatVoiceTest, AFetchEndingWhileBusyWaitsAndAFailedOneStaysSilent)
{
    // The 30 seconds keep this voice playing while the other one is being fetched.
    auto playing = voice("/storage/seed/voice/tone.amr", 30, 0);
    auto waiting = voice("/storage/seed/voice/sox/tone.amr", 5, 1);
    auto missing = voice("/storage/seed/voice/none.amr", 5, 2);
    chat->reloadData();
    tapAndFetch(playing);
    // A tap on another voice stops the first; that one plays again while the other is fetched.
    chat->onPlayVoice(waiting);
    EXPECT_EQ(playing->eVoiceStatus, JyVoiceReady);
    chat->onPlayVoice(playing);
    EXPECT_EQ(playing->eVoiceStatus, JyVoicePlaying);
    // Fetched while another plays: ready, not started.
    waitFor([&] { return waiting->eVoiceStatus != JyVoiceFetching; });
    EXPECT_EQ(waiting->eVoiceStatus, JyVoiceReady);
    EXPECT_EQ(playing->eVoiceStatus, JyVoicePlaying);
    // Recording: a fetched voice waits too.
    chat->stopAllVoiceExcept(nullptr);
    chat->setIsRecording(true);
    auto recorded = voice("/storage/seed/voice/tone.amr", 5, 3);
    // The plain URL has been fetched above. The added query makes it a different one, so that this
    // tap goes through a fetch, as tapAndFetch expects.
    recorded->strRemoteUrl = url("/storage/seed/voice/tone.amr?again");
    tapAndFetch(recorded);
    EXPECT_EQ(recorded->eVoiceStatus, JyVoiceReady);
    // Recording has to end first, or it could be the reason for the silence instead of the failed
    // fetch.
    chat->setIsRecording(false);
    // Nothing to fetch: back to not fetched, nothing played.
    tapAndFetch(missing);
    EXPECT_EQ(missing->eVoiceStatus, JyVoiceNotFetched);
    // A failed fetch must leave no path behind that a later tap could take for a playable file.
    EXPECT_TRUE(missing->strLocalUrl.isNull());
    EXPECT_EQ(chat->playingRecord(), nullptr);
    EXPECT_NE(LuvoAudioManager::shareInstance()->getStatus(), AudioStatusPlaying);
}

} // namespace
