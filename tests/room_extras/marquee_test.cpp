// The room's marquee on the virtual clock: which lines run and in what order (three passes of a
// lone group, a waiting group taking over after one pass, unknown types skipped, stopAll), the
// entry and exit runs at 60 points a second, and what each kind of line says.
#include "Luvo/roomMore/MarqueeView.h"

#include "platform/clock.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layer_move.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/screen_test_kit.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>

namespace {

// Records every line as it joins the strip: who it names and when it started.
class LineRecorder : public QObject {
public:
    // The layer is held in a QPointer, which turns null when the line is deleted, so a test can
    // still ask about a line that has already run out.
    struct Line {
        QString name;
        qint64 at;
        QPointer<MarqueeMsgLayer> layer;
    };
    QList<Line> lines;

    // Installed on the strip, so a line is noted at the moment it becomes the strip's child, and
    // Clock::now() is its start time. The casts only work on a finished object: a line given its
    // parent inside its own constructor would still look like a plain QObject here and be missed.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ChildAdded)
            return false;
        auto* layer = qobject_cast<MarqueeMsgLayer*>(static_cast<QChildEvent*>(event)->child());
        if (!layer)
            return false;
        // The name is the text that tells lines apart: the receiver of a gift, the winner of an
        // award, or the third segment of a red packet line, trimmed because that segment is padded
        // with spaces (" Host ").
        QString name;
        if (auto* gift = qobject_cast<GiftMsgLayer*>(layer))
            name = gift->to;
        else if (auto* award = qobject_cast<AwardMsgLayer*>(layer))
            name = award->awardInfo->audienceInfo->nickname;
        else if (auto* red = qobject_cast<RedPaperMsgLayer*>(layer))
            name = red->strSeg2.trimmed();
        lines << Line{name, Clock::now(), layer};
        // False lets the strip go on to handle the event itself; the recorder only watches.
        return false;
    }
    QStringList names() const
    {
        QStringList out;
        for (const Line& line : lines)
            out << line.name;
        return out;
    }
};

// A type 1 message, which becomes a GiftMsgLayer. Only the receiver and the time vary, and the
// receiver is what LineRecorder reports, so a test can follow a message by the name it passed
// here.
QVariantMap giftMsg(const QString& to, qint64 time = Clock::kDefaultVirtualStart)
{
    return {{"type", 1},
            {"time", double(time)},
            {"sUser", QVariantMap{{"nickname", "Ann"}, {"isMys", 0}}},
            {"dUser", QVariantMap{{"nickname", to}}},
            {"gift", QVariantMap{{"unit", "朵"}, {"iphoneSmallIcon", ""}}},
            {"count", 99}};
}

class MarqueeTest : public ScreenTest {
protected:
    void SetUp() override
    {
        // Times are shown in local time: pin the zone so the text is known.
        const char* tz = std::getenv("TZ");
        // The value is copied because the pointer from getenv may not survive the qputenv below.
        // hadTz_ is kept apart from it so that TearDown can tell a variable that was unset from
        // one that was empty.
        oldTz_ = tz ? QByteArray(tz) : QByteArray();
        hadTz_ = tz != nullptr;
        qputenv("TZ", "Asia/Shanghai");
        // The C library keeps its own idea of the zone; tzset makes it read TZ again. TearDown
        // needs the same call after it has put the old value back.
        tzset();
        ScreenTest::SetUp();
        screen = openScreen(new ViewController);
        setViewBackgroundColor(screen->view(), QColor(40, 40, 60));
        strip = new View(QRectF(0, 100, 320, 30));
        setViewBackgroundColor(strip, QColor(0, 0, 0, 120));
        setClipsToBounds(strip, true);
        // Hidden from the start, so that a visible strip in a test proves the marquee showed it.
        strip->setHidden(true);
        addSubview(screen->view(), strip);
        // The recorder has to be in place before the first addMsg: on an idle marquee the first
        // line joins the strip within that call, before the clock moves.
        strip->installEventFilter(&recorder);
        marquee.setBgView(strip);
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        if (hadTz_)
            qputenv("TZ", oldTz_);
        else
            qunsetenv("TZ");
        tzset();
    }

    // Runs the clock in 10 ms steps up to `ms`.
    void run(qint64 ms)
    {
        // A time that is not a multiple of 10 is rounded up to the next step: run(25) takes three
        // steps and advances 30 ms.
        for (qint64 done = 0; done < ms; done += 10)
            advance(10);
    }

    ViewController* screen = nullptr;
    View* strip = nullptr;
    LineRecorder recorder;
    MarqueeView marquee;

private:
    QByteArray oldTz_;
    bool hadTz_ = false;
};

TEST_F(MarqueeTest, LoneGroupRunsThreePassesEachLineEnteringAsThePreviousLeaves)
{
    // With no other group waiting, two messages in three passes make six starts. The 120 s also
    // cover the last line's way out, after which the strip must be hidden again and the queue
    // empty.
    marquee.addMsg({giftMsg("A"), giftMsg("B")});
    EXPECT_FALSE(strip->isHidden());
    run(120'000);
    EXPECT_EQ(recorder.names(), QStringList({"A", "B", "A", "B", "A", "B"}));
    EXPECT_TRUE(strip->isHidden());
    EXPECT_EQ(marquee.groupCount(), 0);
    EXPECT_TRUE(strip->findChildren<MarqueeMsgLayer*>().isEmpty());
}

TEST_F(MarqueeTest, NextLineStartsWhenTheLineBeforeHasEntered)
{
    marquee.addMsg({giftMsg("A"), giftMsg("B")});
    ASSERT_EQ(recorder.lines.size(), 1);
    const int w = int(viewFrame(recorder.lines[0].layer).width());
    // The run in covers the line's width plus 90 points, which leaves a gap of 90 points behind
    // the line when the next one starts at the right edge. A 200-point line would need 290 / 60 s,
    // so entry would be 4833 ms.
    const qint64 entry = qint64(std::llround(int(w + 90) / 60.0 * 1000));
    // For an entry of 4833 ms this asks for 4813 and advances 4820, still short of it; the 40 ms
    // that follow reach 4860, just past it. The next line can only start on a clock step, hence
    // the tolerance of 10 ms below.
    run(entry - 20);
    EXPECT_EQ(recorder.lines.size(), 1);
    run(40);
    ASSERT_EQ(recorder.lines.size(), 2);
    EXPECT_NEAR(recorder.lines[1].at - recorder.lines[0].at, entry, 10);
}

TEST_F(MarqueeTest, WaitingGroupTakesOverAfterTheFirstPass)
{
    marquee.addMsg({giftMsg("A1"), giftMsg("A2"), giftMsg("A3")});
    run(1'000);
    // B arrives while A1 is still on its first pass. The count of 2 includes the group that is
    // showing. A still finishes its pass with A2 and A3 but is not repeated, while B, with nobody
    // behind it, gets all three passes.
    marquee.addMsg({giftMsg("B1"), giftMsg("B2")});
    EXPECT_EQ(marquee.groupCount(), 2);
    run(180'000);
    EXPECT_EQ(recorder.names(), QStringList({"A1", "A2", "A3", "B1", "B2", "B1", "B2", "B1", "B2"}));
    EXPECT_TRUE(strip->isHidden());
}

// A flood of groups: the showing group runs on, only the newest groups wait behind it, and a huge
// group keeps only its first messages.
TEST_F(MarqueeTest, AFloodOfGroupsWaitsWithinItsBound)
{
    // This group starts at once and so is not one of the waiting ones; that is where the 1 in the
    // expected counts comes from.
    marquee.addMsg({giftMsg("first")});
    for (int i = 1; i <= 5000; ++i)
        marquee.addMsg({giftMsg(QStringLiteral("g%1").arg(i))});
    EXPECT_EQ(marquee.groupCount(), 1 + MarqueeView::kMaxWaitingGroups);
    QVariantList huge;
    for (int i = 0; i < 10'000; ++i)
        huge << giftMsg(QStringLiteral("h%1").arg(i));
    // The queue is already full, so this group takes the place of the oldest one waiting, and the
    // count stays the same.
    marquee.addMsg(huge);
    EXPECT_EQ(marquee.groupCount(), 1 + MarqueeView::kMaxWaitingGroups);
    run(60'000 * 20);
    QStringList expected{"first"};
    // After the flood the newest kMaxWaitingGroups groups wait, and the huge one then pushes out
    // one more, hence the + 2. If the bound were 10, g4991 to g5000 would wait first, and g4992 to
    // g5000 would be left. Each of them runs once, since another group is waiting behind it.
    for (int i = 5000 - MarqueeView::kMaxWaitingGroups + 2; i <= 5000; ++i)
        expected << QStringLiteral("g%1").arg(i);
    // The huge group is the last in the queue, so it alone gets three passes, each with just the
    // first kMaxGroupMessages of its messages.
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < MarqueeView::kMaxGroupMessages; ++i)
            expected << QStringLiteral("h%1").arg(i);
    EXPECT_EQ(recorder.names(), expected);
    EXPECT_EQ(marquee.groupCount(), 0);
}

TEST_F(MarqueeTest, UnknownTypesAreSkippedAndTheChainGoesOn)
{
    // Type 3 gives no line. It stands both at the head of the group and between known messages, so
    // the skip is tested when a group starts and when one line hands over to the next.
    QVariantMap odd = giftMsg("odd");
    odd["type"] = 3;
    marquee.addMsg({odd, giftMsg("X"), odd, giftMsg("Y")});
    run(120'000);
    EXPECT_EQ(recorder.names(), QStringList({"X", "Y", "X", "Y", "X", "Y"}));

    // A group of nothing but unknown types runs out without showing anything.
    recorder.lines.clear();
    // No line means no animation whose end could move the queue on, so the group has to use itself
    // up without one. If it stayed queued, the groups behind it would be stuck.
    marquee.addMsg({odd, odd});
    run(1'000);
    EXPECT_TRUE(recorder.lines.isEmpty());
    EXPECT_EQ(marquee.groupCount(), 0);
    marquee.addMsg({});
    EXPECT_EQ(marquee.groupCount(), 0);
}

TEST_F(MarqueeTest, AfterStopAllOnlyTheCurrentLineFinishes)
{
    marquee.addMsg({giftMsg("A"), giftMsg("B")});
    // After 1 s the first line has moved 60 points and is still on its way in, as that run is
    // longer than 90 points. B has therefore not started when stopAll comes, and must not start
    // when A has entered.
    run(1'000);
    marquee.stopAll();
    run(60'000);
    EXPECT_EQ(recorder.names(), QStringList({"A"}));
    EXPECT_TRUE(recorder.lines[0].layer.isNull() || !recorder.lines[0].layer->parentWidget()); // left the strip
    EXPECT_TRUE(strip->isHidden());
}

// A 200-point line on a 320-point strip: in over 290 / 60 s to x 30, out over 230 / 60 s to -200.
TEST_F(MarqueeTest, EntryAndExitRunsAtSixtyPointsASecond)
{
    // Built by hand instead of from a message, so that the width is exactly 200 and every position
    // can be worked out. No group is queued, so no other line follows it.
    auto* line = new RedPaperMsgLayer;
    line->strSeg0 = QStringLiteral("line");
    setViewFrame(line, QRectF(320, 0, 200, 30));
    addSubview(strip, line);
    QPointer<RedPaperMsgLayer> guard(line);
    // Only the run in is asked for here, 290 points from x 320 to x 30. The run out is started by
    // the end of this one.
    marquee.animateMsgLayerFromToDurationCompletionTag(
        line, {320, 0}, {30, 0}, MarqueeView::getAnimDurationByLength(290), QStringLiteral("next"));
    run(2'410);
    EXPECT_NEAR(viewFrame(line).x(), 320 - 145, 2); // half way in
    // At 4.82 s the line has moved 289.2 points and stands at about 30.8, just before the end of
    // the run in at 4.833 s.
    run(2'410);
    EXPECT_GT(viewFrame(line).x(), 30);
    run(30); // 4.85 s: in, and leaving
    EXPECT_LT(viewFrame(line).x(), 30);
    EXPECT_TRUE(LayerMove::isMoving(line));
    // About 3.797 s into the run out the line has moved some 228 points, to about x -198, so it
    // must still be on the strip.
    run(3'780); // 8.63 s
    ASSERT_FALSE(guard.isNull());
    EXPECT_GT(viewFrame(line).x(), -200);
    run(50); // 8.68 s: 4.833 + 3.833 have passed
    drainMainQueue();
    EXPECT_TRUE(guard.isNull() || !guard->parentWidget());
    EXPECT_TRUE(strip->isHidden());
}

TEST_F(MarqueeTest, AGiftsIconThatArrivesAfterItsLineWasDrawnShowsOnTheLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icon.png"));
    const QColor green(0, 200, 0);
    // PNG keeps colours exactly, so the pixels can later be compared for equality with this green.
    // The icon has 676 pixels; the test asks for more than 200, which leaves room for scaling and
    // soft edges.
    QImage icon(26, 26, QImage::Format_ARGB32);
    icon.fill(green);
    ASSERT_TRUE(icon.save(path));
    std::function<void(const QString&)> deliver;
    // The loader keeps the callback instead of answering, so the test decides when the icon
    // arrives and can look at the line before that.
    marquee.setIconLoader([&](const QString&, std::function<void(const QString&)> done) { deliver = std::move(done); });
    QVariantMap msg = giftMsg("Bob");
    // toMap gives a copy, so the changed gift has to be put back into the message below.
    QVariantMap gift = msg.value("gift").toMap();
    gift["iphoneSmallIcon"] = "http://gifts/rose.png";
    msg["gift"] = gift;
    marquee.addMsg({msg});
    ASSERT_EQ(recorder.lines.size(), 1);
    auto* line = qobject_cast<GiftMsgLayer*>(recorder.lines[0].layer.data());
    ASSERT_TRUE(line && deliver);
    const auto greenPixels = [&] {
        const QImage shot = line->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += shot.pixelColor(x, y) == green;
        return n;
    };
    EXPECT_EQ(greenPixels(), 0); // drawn while the icon is on its way
    deliver(path);
    waitFor([&] { return line->image != nullptr; });
    EXPECT_GT(greenPixels(), 200);
}

TEST_F(MarqueeTest, EachKindOfLineSaysWhatItsMessageCarries)
{
    const double t = double(Clock::kDefaultVirtualStart); // 22:13:20 UTC, 06:13 in Shanghai
    // getMsgView only builds the line and does not put it on the strip, so the test owns what it
    // gets and deletes it.
    auto* gift = qobject_cast<GiftMsgLayer*>(marquee.getMsgView(giftMsg("Bob")));
    ASSERT_TRUE(gift);
    EXPECT_EQ(gift->time, "06:13");
    EXPECT_EQ(gift->from->nickname, "Ann");
    EXPECT_EQ(gift->count, 99);
    EXPECT_EQ(gift->unit, "朵");
    // The left edge of a new line is at the strip's right edge, just out of sight, where its run
    // in begins.
    EXPECT_EQ(viewFrame(gift).x(), 320);
    EXPECT_EQ(viewFrame(gift).height(), 30);
    delete gift;

    const QVariantMap red{{"type", 4},
                          {"time", t},
                          {"sUser", QVariantMap{{"nickname", "Rich"}}},
                          {"roomOwnerNickname", "Host"},
                          {"roomId", 100102}};
    auto* now = qobject_cast<RedPaperMsgLayer*>(marquee.getMsgView(red));
    QVariantMap delayedMsg = red;
    delayedMsg["delayTime"] = QVariant(); // present, whatever it holds
    auto* later = qobject_cast<RedPaperMsgLayer*>(marquee.getMsgView(delayedMsg));
    ASSERT_TRUE(now && later);
    EXPECT_EQ(now->strSeg0, " Rich ");
    EXPECT_EQ(now->strSeg2, " Host ");
    EXPECT_FALSE(now->bDelay);
    EXPECT_EQ(later->strSeg2, " Host (ID：100102) ");
    EXPECT_TRUE(later->bDelay);
    EXPECT_EQ(later->strSeg1, "马上就要在");
    // The line without delay keeps 25 points for the red packet's icon.
    const QFont font = systemFontOfSize(15);
    // Both widths are the text plus 10 points; the line without delay adds the 25 for the icon,
    // which makes 35.
    EXPECT_NEAR(viewFrame(now).width(),
                textWidth("06:13" + now->strSeg0 + now->strSeg1 + now->strSeg2 + now->strSeg3, font) + 35, 0.01);
    EXPECT_NEAR(viewFrame(later).width(),
                textWidth("06:13" + later->strSeg0 + later->strSeg1 + later->strSeg2 + later->strSeg3, font) + 10,
                0.01);
    delete now;
    delete later;

    const QVariantMap win{{"type", 2},
                          {"time", t},
                          {"userInfo", QVariantMap{{"nickname", "Lucky"}, {"isMys", 1}}},
                          {"gift", QVariantMap{{"catalogName", "幸运"}, {"giftName", "玫瑰"}}},
                          {"winType", 500},
                          {"count", 5000}};
    auto* award = qobject_cast<AwardMsgLayer*>(marquee.getMsgView(win));
    ASSERT_TRUE(award);
    EXPECT_EQ(award->awardInfo->dateTime, "06:13");
    EXPECT_EQ(award->awardInfo->winType, 500);
    EXPECT_EQ(award->awardInfo->giftInfo->giftName, "玫瑰");
    delete award;
}

TEST_F(MarqueeTest, Screenshots)
{
    const double t = double(Clock::kDefaultVirtualStart);
    const QVariantMap lines[] = {
        giftMsg("Bob"),
        QVariantMap{{"type", 2},
                    {"time", t},
                    {"userInfo", QVariantMap{{"nickname", "Lucky"}, {"isMys", 1}}},
                    {"gift", QVariantMap{{"catalogName", "幸运"}, {"giftName", "玫瑰"}}},
                    {"winType", 500},
                    {"count", 5000}},
        QVariantMap{{"type", 4},
                    {"time", t},
                    {"sUser", QVariantMap{{"nickname", "Rich"}}},
                    {"roomOwnerNickname", "Host"},
                    {"roomId", 100102}},
        QVariantMap{{"type", 4},
                    {"time", t},
                    {"sUser", QVariantMap{{"nickname", "Rich"}}},
                    {"roomOwnerNickname", "Host"},
                    {"roomId", 100102},
                    {"delayTime", 3}},
    };
    const char* names[] = {"marquee_gift", "marquee_award", "marquee_redpaper", "marquee_redpaper_delayed"};
    for (int i = 0; i < 4; ++i) {
        MarqueeMsgLayer* layer = marquee.getMsgView(lines[i]);
        ASSERT_TRUE(layer);
        // A new line stands at x 320, outside the clipped strip, so it is moved to x 4 to be seen.
        // The strip is shown by hand below because nothing went through addMsg.
        setViewFrame(layer, QRectF(4, 0, viewFrame(layer).width(), 30));
        addSubview(strip, layer);
        strip->setHidden(false);
        settle(50);
        EXPECT_FALSE(screenshot("room_extras", names[i]).isEmpty());
        // Removed before the next round, so that each picture holds one line only.
        delete layer;
    }
}

} // namespace
