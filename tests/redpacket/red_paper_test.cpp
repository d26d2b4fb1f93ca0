// The room's red packets: the list kept from the frames, the pop-ups one at a time, grabbing with
// its three outcomes, the detail reply, the frames the room writes, and the new packet's chat line.
#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/Room/RoomLoginPrompt.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomRedPacket/RedPaperAppearView.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "platform/notification_center.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"
#include "tests/support/room_screen_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The tag under which the room hears of a new packet. The rest go both ways: the room asks under a
// tag and gets its answer under the same one.
constexpr int kFresh = 10010274;
constexpr int kGrab = 10010275;
constexpr int kList = 10010276;
constexpr int kDetail = 10010277;
constexpr double kT0 = 1'700'000'000'000.0;

// Empty when there is no toast under root or when it is hidden, so the tests compare with an empty
// string to say that nothing shows.
QString toastText(QWidget* root)
{
    auto* hud = qobject_cast<ProgressHUD*>(viewWithTag(root, ToastView::kTag));
    return hud && !isViewHidden(hud) ? hud->detailsLabelText() : QString();
}

QVariantMap packet(const QString& id, double giveTime, const QString& from = QStringLiteral("小红"))
{
    return {{"redPaperId", id},     {"sUserId", 901},      {"sNickname", from},
            {"giveTime", giveTime}, {"moneyCount", 12000}, {"redCount", 5}};
}

// A new packet's frame has the record's fields at its top level, beside the tag, while a list
// reply nests its records in redList.
QVariantMap fresh(const QString& id, double giveTime)
{
    QVariantMap frame = packet(id, giveTime);
    frame.insert("MsgTag", kFresh);
    frame.insert("modType", 212);
    return frame;
}

QVariantMap listFrame(const QVariantList& records)
{
    return {{"MsgTag", kList}, {"modType", 212}, {"redList", records}};
}

// The result of a grab. A winner of 0 leaves out dUserId and the gift, which the room reads as a
// packet that is gone. Any other id is compared with the viewer's own: the same is a win, another
// is somebody else's luck.
QVariantMap grab(const QString& id, int winner)
{
    QVariantMap frame{{"MsgTag", kGrab}, {"modType", 212}, {"redPaperId", id}, {"sNickname", "小红"}};
    if (winner != 0) {
        frame.insert("dUserId", winner);
        frame.insert("dNickname", "w");
        frame.insert("giftCount", 5);
        frame.insert("unit", "个");
        frame.insert("giftName", "玫瑰");
    }
    return frame;
}

class RedPaperTest : public RoomScreenFixture {
protected:
    // The base fixture is set up first, then each red packet notification is noted in posted, in
    // the order it comes. This is how the tests see what the room passes on to its screens.
    void SetUp() override
    {
        RoomScreenFixture::SetUp();
        NotificationCenter::defaultCenter().addObserver(&observer, QString::fromLatin1(kRedPaperNotification),
                                                        [this](const Notification& n) { posted << n.userInfo; });
    }

    // Gives the ids in the order the list holds them, which is what the sorting tests compare. The
    // room has no list until a first red packet frame, and that reads as empty here.
    static QStringList ids(const VideoChatViewController* room)
    {
        QStringList ids;
        if (room->redPackets()->redPaperList())
            for (const RedPaperEntry& entry : *room->redPackets()->redPaperList())
                ids << entry->value("redPaperId").toString();
        return ids;
    }
    static RedPaperAppearView* popup(VideoChatViewController* room)
    {
        return qobject_cast<RedPaperAppearView*>(room->redPackets()->rpav());
    }
    // Empty for no pop-up, for a hidden one and for one without a packet, so a single comparison
    // tells which packet is showing, if any.
    static QString popupId(VideoChatViewController* room)
    {
        RedPaperAppearView* view = popup(room);
        return view && !view->isHidden() && view->redPaperInfo() ? view->redPaperInfo()->value("redPaperId").toString()
                                                                 : QString();
    }

    QObject observer;
    // Grows through the whole test, so a test clears it before the part whose notifications it
    // counts.
    QList<QVariantMap> posted;
};

TEST_F(RedPaperTest, ListKeepsThirtyFinishedAndSortsAfterResults)
{
    struct Row {
        const char* name;
        int listed;    // records of the list reply, all then missed
        int grabbable; // records of a second list reply, left grabbable at the end
        int expected;  // entries after one fresh packet
    };
    // The thirty include the new packet: 40 finished and F make 41, which come down to F and 29
    // finished. In the second row 35 + 2 + 1 = 38 all stay, because trimming works from the end
    // and stops at a packet that can still be grabbed. The third stays below the limit with 10 + 1
    // = 11.
    const Row rows[] = {
        {"forty finished: trimmed to thirty", 40, 0, 30},
        {"grabbable tail stops the trim", 35, 2, 38},
        {"short list untouched", 10, 0, 11},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VideoChatViewController* room = enterRoom();
        QVariantList records;
        // The times rise with the number, so the sorted order is the reverse of the order in which
        // the records are sent.
        for (int i = 0; i < row.listed; ++i)
            records << packet(QStringLiteral("L%1").arg(i), kT0 + i * 1000);
        QList<QVariantMap> frames{listFrame(records)};
        for (int i = 0; i < row.listed; ++i)
            frames << grab(QStringLiteral("L%1").arg(i), 0);
        if (row.grabbable) {
            QVariantList tail;
            for (int i = 0; i < row.grabbable; ++i)
                tail << packet(QStringLiteral("G%1").arg(i), kT0 - 1000 * (i + 1));
            // This list comes after the results on purpose. Its packets are added at the end and
            // stay there, while a later result would sort them to the front and leave a finished
            // packet at the end for the trim.
            frames << listFrame(tail);
        }
        push(room, frames);
        // After the results the list is ordered: later packets first among the finished ones.
        if (!row.grabbable) {
            // Sorted by time the last record leads: with 40 listed, L39 is first and L0 is at
            // position 39.
            EXPECT_EQ(ids(room).value(0), QStringLiteral("L%1").arg(row.listed - 1));
            EXPECT_EQ(ids(room).value(row.listed - 1), QStringLiteral("L0"));
        }
        push(room, {fresh("F", kT0 + 100'000)});
        EXPECT_EQ(ids(room).size(), row.expected);
        EXPECT_EQ(ids(room).value(0), QStringLiteral("F"));
        // The new packet and the tail: 1 + 2 = 3 in the second row, 1 in the others.
        EXPECT_EQ(room->redPackets()->howManyFreshRedPaper(), 1 + row.grabbable);
        // The feature box's entry shows a dot (-1) while any packet is grabbable.
        EXPECT_EQ(room->redPackets()->redPaperBtn()->badge(), -1);
        room->onBackButtonTaped(nullptr);
        settle(0);
    }
}

TEST_F(RedPaperTest, ResultsOrderGrabbableFirstThenLaterFirst)
{
    VideoChatViewController* room = enterRoom();
    push(room, {listFrame({packet("A", kT0 + 1000), packet("B", kT0 + 3000), packet("C", kT0 + 2000),
                           packet("D", kT0 + 4000)}),
                grab("B", 0)});
    // D, C and A can still be grabbed and stand by time, 4000, 2000 and 1000. B is later than C
    // and A but finished, so it goes last.
    EXPECT_EQ(ids(room), QStringList({"D", "C", "A", "B"}));
    // An empty list reply changes nothing and posts nothing.
    posted.clear();
    push(room, {listFrame({})});
    EXPECT_EQ(ids(room).size(), 4);
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(RedPaperTest, TwoPacketsTwoSecondsApartPopUpInTurn)
{
    VideoChatViewController* room = enterRoom();
    push(room, {fresh("first", kT0)});
    settle(2000);
    push(room, {fresh("second", kT0 + 2000)});
    // The second packet waits its turn behind the first, though both already count as fresh.
    EXPECT_EQ(popupId(room), QStringLiteral("first"));
    EXPECT_EQ(room->redPackets()->howManyFreshRedPaper(), 2);
    EXPECT_EQ(room->redPackets()->redPaperBtn()->badge(), -1);
    screenshot("redpacket", "popup_closed");
    settle(13'000); // the first has shown 15 s since its bounce ended
    // 15 seconds have passed since the push, but the time-out starts with the end of the bounce,
    // so the first still has a moment left.
    EXPECT_EQ(popupId(room), QStringLiteral("first"));
    settle(2'000);
    EXPECT_EQ(popupId(room), QStringLiteral("second"));
    settle(16'000);
    // The second has had its own 15 seconds and no third is waiting, so no pop-up is left.
    EXPECT_EQ(popupId(room), QString());
    // Both stay grabbable in the list after their time-outs.
    EXPECT_EQ(room->redPackets()->howManyFreshRedPaper(), 2);
}

// The public chat's line for a new packet shows the envelope after the sender's praise: the
// picture it names is in the package and the page loads it (as every other picture of the page).
TEST_F(RedPaperTest, TheNewPacketsChatLineShowsItsEnvelope)
{
    VideoChatViewController* room = enterRoom();
    // The packet is pushed only after the pages are ready, so that its line goes into a page that
    // can take it.
    ASSERT_TRUE(runUntil([&] { return room->chat()->chatPagesReady(); }, kPageMs)) << "the chat pages did not load";
    push(room, {fresh("line", kT0)});
    // "<pictures>:<src of each not shown>", once the envelope's line is there.
    const QString script = QStringLiteral(
        "(function () { var all = Array.from(document.querySelectorAll('#lines img'));"
        " if (!all.some(function (i) { return i.parentNode.textContent.indexOf('大发好心') >= 0; })) return 'none';"
        " return all.length + ':' + all.filter(function (i) { return !(i.complete && i.naturalWidth > 0); })"
        ".map(function (i) { return i.getAttribute('src'); }).join(' '); })()");
    WebView* page = webView(room->chat()->publicView());
    QString shown;
    // Polls, since the picture loads some time after the line appears. "3:" would pass, as three
    // pictures with none missing, while a path after the colon names one that did not load. On a
    // failure the last answer is printed.
    EXPECT_TRUE(runUntil(
        [&] {
            shown = eval(page, script);
            return shown != QLatin1String("none") && shown.endsWith(u':');
        },
        20000))
        << qPrintable(shown);
    settle(16'000); // the pop-up goes; the line stays
    waitForPaintedPages(window);
    screenshot("redpacket", "new_packet_chat_line");
}

TEST_F(RedPaperTest, GrabFromThePopUp)
{
    // Who the result names: the viewer, another user or nobody. It is turned into an id for grab()
    // below.
    enum class Winner { Self, Other, Nobody };
    struct Row {
        const char* name;
        Winner winner;
        bool winPage;
        bool popupStays;
        const char* toast;
        int badge; // the entry's dot: -1 while a packet is grabbable
        int storeRequests;
    };
    // Only a win or a miss finishes the packet and clears the dot. When another user wins, the
    // packet may still hold shares, so the pop-up stays and the dot remains at -1.
    const Row rows[] = {
        {"self: the win page, until confirmed", Winner::Self, true, true, "", 0, 1},
        {"another user: a chat line, nothing changes", Winner::Other, false, true, "", -1, 0},
        {"nobody: the toast and away", Winner::Nobody, false, false, "迟了一步，红包被抢光啦", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VideoChatViewController* room = enterRoom();
        push(room, {fresh("P1", kT0)});
        settle(1000);
        tap("redPaperWinButton");
        waitFor([&] { return sentFrames(kGrab).size() == 1; });
        ASSERT_EQ(sentFrames(kGrab).size(), 1);
        EXPECT_EQ(sentFrames(kGrab)[0].value("redPaperId").toString(), QStringLiteral("P1"));
        EXPECT_EQ(sentFrames(kGrab)[0].value("modType").toInt(), 212);
        // While the answer is awaited the spinner takes the button's place, so a second tap cannot
        // send the grab again.
        EXPECT_TRUE(isViewHidden(popup(room)->btnWin()));
        EXPECT_TRUE(popup(room)->activityIndicator()->isAnimating());
        const int winner = row.winner == Winner::Self ? kViewer : row.winner == Winner::Other ? 555 : 0;
        // Counted before the result is pushed, so that only the request caused by the win is
        // expected on top.
        const int storeBefore = int(sentFrames(10010266).size());
        push(room, {grab("P1", winner)});
        settle(500);
        EXPECT_EQ(popupId(room), row.popupStays ? QStringLiteral("P1") : QString());
        if (row.popupStays) {
            EXPECT_EQ(popup(room)->isWinPage(), row.winPage);
        }
        EXPECT_EQ(toastText(window), QString::fromUtf8(row.toast));
        EXPECT_EQ(room->redPackets()->redPaperBtn()->badge(), row.badge);
        if (row.storeRequests)
            waitFor([&] { return sentFrames(10010266).size() == storeBefore + row.storeRequests; });
        if (row.winPage) {
            EXPECT_EQ(popup(room)->lblWinInfo()->text(), QStringLiteral("抢中5个玫瑰!"));
            screenshot("redpacket", "popup_win");
            // Twice the 15 seconds after which an unanswered pop-up would close.
            settle(30'000); // no close timer on the win page
            EXPECT_EQ(popupId(room), QStringLiteral("P1"));
            // The same button now confirms the win and closes the page, without another grab.
            tap("redPaperWinButton");
            settle(500);
            EXPECT_EQ(popupId(room), QString());
        }
        room->onBackButtonTaped(nullptr);
        settle(0);
    }
}

TEST_F(RedPaperTest, GrabAsGuestOpensTheLoginPanelAndSendsNothing)
{
    // Signing in as 0 makes the viewer a guest. The pop-up still shows for them, and the tap leads
    // to the login panel instead of a frame.
    signIn(0);
    VideoChatViewController* room = enterRoom();
    push(room, {fresh("P1", kT0)});
    settle(1000);
    tap("redPaperWinButton");
    settle(0);
    EXPECT_TRUE(sentFrames(kGrab).isEmpty());
    EXPECT_NE(room->loginPrompt()->panel(), nullptr);
}

TEST_F(RedPaperTest, DetailWithWinnersMarksMissedWithoutToast)
{
    VideoChatViewController* room = enterRoom();
    push(room, {listFrame({packet("A", kT0), packet("B", kT0 + 1)})});
    // The list above has posted already, so the record is cleared to count what the detail alone
    // brings.
    posted.clear();
    const QVariantMap detail{{"MsgTag", kDetail},
                             {"modType", 212},
                             {"redPaperId", "A"},
                             {"getRedUserList", QVariantList{QVariantMap{{"dNickname", "w"}}}}};
    push(room, {detail});
    EXPECT_EQ(room->redPackets()->searchRedPaper("A")->value("status").toInt(), 2);
    EXPECT_EQ(room->redPackets()->searchRedPaper("B")->value("status").toInt(), 0);
    // One detail frame gives two notifications. First comes a grab result with ToastOnMissed
    // false, which lets the screens mark the packet without a message, then the detail itself.
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0].value("MsgTag").toInt(), kGrab);
    EXPECT_FALSE(posted[0].value("ToastOnMissed").toBool());
    EXPECT_EQ(posted[1].value("MsgTag").toInt(), kDetail);
    EXPECT_EQ(toastText(window), QString());
    // Results and details of packets the room does not hold: only the detail is passed on.
    posted.clear();
    // A result for an unknown id has no entry to change and is dropped. The detail goes on all the
    // same, as it is shown by the screen and not kept in the list.
    push(room, {grab("nope", 0), QVariantMap{{"MsgTag", kDetail}, {"modType", 212}, {"redPaperId", "nope"}}});
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].value("MsgTag").toInt(), kDetail);
}

TEST_F(RedPaperTest, PacketIdsGoIntoFramesWhole)
{
    VideoChatViewController* room = enterRoom();
    // Holds a quote, a backslash and a piece that would close the string, add a modType of 1 and
    // end the object. Joined into the frame as plain text it would change the frame, so it has to
    // be escaped.
    const QString id = QStringLiteral("a\"b\\c\",\"modType\":1}");
    ASSERT_TRUE(room->redPackets()->sendWinTheRedPaperMsg(id));
    ASSERT_TRUE(room->redPackets()->sendGetRedPaperDetailMsg(id));
    settle(0);
    // The detail request is written last, so once it is there the grab before it has arrived too.
    waitFor([&] { return sentFrames(kDetail).size() == 1; });
    for (int tag : {kGrab, kDetail}) {
        SCOPED_TRACE(tag);
        const QList<QVariantMap> sent = sentFrames(tag);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].value("redPaperId").toString(), id);
        EXPECT_EQ(sent[0].value("modType").toInt(), 212);
        // Three fields and no more: anything that slipped out of the id would show up as an extra
        // one.
        EXPECT_EQ(sent[0].size(), 3);
    }
}

} // namespace
