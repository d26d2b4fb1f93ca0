// The HD viewer's flying comments, through the window on the virtual clock: lanes and lane choice,
// the crossing time, the comments' clock stopping on an empty board, the compose bar's limit and
// the own comment's echo, and the comments switch.
#include "Luvo/HDRoom/HDVideoViewController.h"
#include "Luvo/HDRoom/JySubtitleLayer.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "tests/hd/hd_fixture.h"

#include <cmath>
#include <random>

namespace {

// Cases open a viewer, then either put comments on the board themselves through
// subtitles()->add(text, mine) or drive the compose bar and switch by tapping named controls. Time
// passes only as far as a case advances it, so a crossing can be stopped at a chosen millisecond.
// Results are read back from the layers that are still direct children of the board: a comment
// that has left it drops out of the list, and the indexes of the later ones shift down.
class HDSubtitlesTest : public HDViewerFixture {
protected:
    // Qt returns children in the order they were added, as long as no widget is raised or lowered.
    // The cases rely on this when they take layers(viewer)[1] as the second comment.
    static QList<JySubtitleLayer*> layers(HDVideoViewController* viewer)
    {
        return viewer->subtitleBoard()->findChildren<JySubtitleLayer*>(QString(), Qt::FindDirectChildrenOnly);
    }
    static QList<int> lanesOf(const QList<JySubtitleLayer*>& shown)
    {
        QList<int> lanes;
        for (auto* layer : shown)
            lanes.append(layer->laneIndex());
        return lanes;
    }
};

TEST_F(HDSubtitlesTest, ABurstFillsTheLanesInOrderAndTheNextTakesASeededRandomLane)
{
    auto* viewer = openViewer();
    // The lane count depends on the board's height, so a wrong height ends the case here rather
    // than showing up as puzzling lane numbers below.
    ASSERT_EQ(viewer->subtitleBoard()->height(), 200);
    EXPECT_EQ(viewer->subtitles()->laneCount(), 8);
    // The seed must be set before the ninth comment. The first eight find a free lane and must not
    // draw from the generator, or the ninth would no longer get the first number.
    viewer->subtitles()->setLaneRandomSeed(42);
    for (int i = 0; i < 9; ++i)
        viewer->subtitles()->add(QStringLiteral("comment %1").arg(i), false);

    // The same generator with the same seed repeats the board's draw: 42 * 48271 = 2027382, and
    // 2027382 % 8 = 6, so the ninth comment shares lane 6.
    std::minstd_rand expected(42);
    const QList<int> lanes = lanesOf(layers(viewer));
    EXPECT_EQ(lanes, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, int(expected() % 8)}));
    for (auto* layer : layers(viewer))
        EXPECT_EQ(layer->y(), JySubtitleLayer::laneIndex2VerticalPosition(layer->laneIndex()));
    // Added after the checks so that it does not change the expected lane list.
    viewer->subtitles()->add(QStringLiteral("我的弹幕"), true);
    advance(3000);
    screenshot("hd", "comments_on_board");
}

TEST_F(HDSubtitlesTest, ALaneFreesOnceTheTailHasPassedTheEntryEdge)
{
    auto* viewer = openViewer();
    viewer->subtitles()->add(QStringLiteral("first"), false);
    JySubtitleLayer* first = layers(viewer).value(0);
    ASSERT_NE(first, nullptr);
    const double board = viewer->subtitleBoard()->width();
    // The tail leaves the entry edge after w / (board + w) of the crossing.
    const qint64 tailOutMs = qint64(std::ceil(8000.0 * first->width() / (board + first->width())));

    // A layer covers board + width in 8000 ms. With a board of 568 and a comment 32 wide the tail
    // is in after 8000 * 32 / 600, rounded up to 427 ms; the second comment then comes at 327 ms
    // and the third at 527 ms, 100 ms on either side of that moment.
    advance(tailOutMs - 100);
    viewer->subtitles()->add(QStringLiteral("second"), false);
    EXPECT_EQ(layers(viewer).value(1)->laneIndex(), 1) << "the first comment's tail is still entering";

    advance(200);
    viewer->subtitles()->add(QStringLiteral("third"), false);
    EXPECT_EQ(layers(viewer).value(2)->laneIndex(), 0) << "lane 0 is free again, long before the first has gone";
}

TEST_F(HDSubtitlesTest, ShortAndLongCommentsBothLeaveAfterEightSecondsAndTheClockStops)
{
    auto* viewer = openViewer();
    viewer->subtitles()->add(QStringLiteral("好的"), false);
    viewer->subtitles()->add(QString(20, QChar(u'长')), true);
    ASSERT_EQ(layers(viewer).size(), 2);
    EXPECT_TRUE(viewer->subtitles()->isRunning());
    // The widths must differ for the case to mean anything: in the same eight seconds the longer
    // comment covers more distance, so it moves faster.
    EXPECT_GT(layers(viewer)[1]->width(), layers(viewer)[0]->width());

    advance(4000);
    EXPECT_EQ(layers(viewer).size(), 2);
    // This brings the total to 8100 ms, just past the eight-second crossing.
    advance(4100);
    EXPECT_TRUE(layers(viewer).isEmpty());
    EXPECT_FALSE(viewer->subtitles()->isRunning());
}

TEST_F(HDSubtitlesTest, ABoardLowerThanOneLaneKeepsOneLane)
{
    auto* viewer = openViewer();
    viewer->subtitles()->layout(QRectF(0, 44, 320, 20));
    EXPECT_EQ(viewer->subtitles()->laneCount(), 1);
    // No time passes between the three, so the later two find the only lane taken and must share
    // it.
    for (int i = 0; i < 3; ++i)
        viewer->subtitles()->add(QStringLiteral("crowd %1").arg(i), false);
    EXPECT_EQ(lanesOf(layers(viewer)), (QList<int>{0, 0, 0}));
}

TEST_F(HDSubtitlesTest, TheComposeBarTakesTwentyCharactersAndClosesOnTheOwnEcho)
{
    // The devserver echoes a comment to its sender with the sender's id.
    auto* viewer = openViewer();
    settle();
    EXPECT_TRUE(viewer->isComposeBarHide());

    tap("composeSubtitle");

    settle();
    EXPECT_TRUE(viewer->isComposing());
    type(QString(20, QChar(u'a')));
    // The field is exactly full here, so a single further character tests the limit.
    type(QStringLiteral("b"));
    EXPECT_EQ(viewer->composeField()->text(), QString(20, QChar(u'a'))) << "the 21st character is refused";
    viewer->composeField()->deleteBackward();
    viewer->composeField()->deleteBackward();
    EXPECT_EQ(viewer->composeField()->text().size(), 18) << "deleting is always allowed";
    // Two characters fill the field from 18 back to exactly 20, and the same two are checked again
    // in the echoed comment.
    type(QStringLiteral("\"\\"));
    EXPECT_EQ(viewer->composeField()->text().size(), 20);
    screenshot("hd", "compose_bar");

    tap("sendSubtitle");
    // The text stays until the server sends the comment back.
    EXPECT_TRUE(viewer->isComposing());
    // The echo comes back over a connection, so the case waits for its layer instead of advancing
    // a fixed time.
    waitFor([&] { return !layers(viewer).isEmpty(); });
    settle();
    EXPECT_TRUE(viewer->isComposeBarHide());
    EXPECT_TRUE(viewer->composeField()->text().isEmpty());
    ASSERT_EQ(layers(viewer).size(), 1);
    EXPECT_TRUE(layers(viewer)[0]->isMine());
    EXPECT_EQ(layers(viewer)[0]->subtitle(), QString(18, QChar(u'a')) + QStringLiteral("\"\\"))
        << "quotes and backslashes travel intact";
}

TEST_F(HDSubtitlesTest, AGuestTappingComposeGetsTheLoginPromptAndNoBar)
{
    app.logined = false;
    auto* viewer = openViewer();
    tap("composeSubtitle");
    settle();
    EXPECT_TRUE(viewer->isComposeBarHide());
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), localizedString(QStringLiteral("Not Login")));
}

TEST_F(HDSubtitlesTest, TheSwitchShowsAndHidesTheBoardWhileCommentsGoOnMoving)
{
    auto* viewer = openViewer();
    EXPECT_TRUE(viewer->switchButton()->isSelected());
    EXPECT_EQ(viewer->switchButton()->titleForState(ControlStateNormal), QStringLiteral("弹幕开"));
    EXPECT_TRUE(viewer->subtitleBoard()->isVisible());

    tap("subtitleSwitch");
    EXPECT_FALSE(viewer->switchButton()->isSelected());
    EXPECT_EQ(viewer->switchButton()->titleForState(ControlStateNormal), QStringLiteral("弹幕关"));
    EXPECT_FALSE(viewer->subtitleBoard()->isVisible());

    viewer->subtitles()->add(QStringLiteral("hidden"), false);
    // The position is taken before the clock moves. One second is well inside the crossing, so the
    // layer still exists afterwards and must have moved left, to a smaller x.
    const int x0 = layers(viewer)[0]->x();
    advance(1000);
    EXPECT_LT(layers(viewer)[0]->x(), x0);

    tap("subtitleSwitch");
    EXPECT_TRUE(viewer->subtitleBoard()->isVisible());
}

} // namespace
