/*
 * Drives pan and long-press recognisers and a page control with synthetic touches, timed on the
 * test clock where duration matters, and checks what their callbacks report. Pan callbacks go into
 * a PanLog, so a test can compare the sequence of states with the last translation and velocity.
 * The long-press table also counts the releases that still reach the view, because a recognised
 * press must swallow its own. The page control is checked for layout, clamping and one action per
 * real change of page.
 */
#include "platform/uikit/long_press_gesture.h"
#include "platform/uikit/page_control.h"
#include "platform/uikit/pan_gesture.h"
#include "platform/uikit/touch.h"
#include "tests/uikit/uikit_fixture.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

using PanGestureTest = UIKitTest;
using State = PanGestureRecognizer::State;

// Keeps all states in order, but translation and velocity from the latest callback alone, so after
// a drag they hold the values at release.
struct PanLog {
    std::vector<State> states;
    QPointF translation;
    QPointF velocity;
};

// The recogniser becomes a child of the view, which is how a test finds it again with findChild.
// It writes through a reference, so the log has to outlive the touches; assigning an empty log
// clears it without breaking that link.
PanGestureRecognizer* watchPan(QWidget* view, PanLog& log)
{
    return new PanGestureRecognizer(view, [&log](PanGestureRecognizer* pan) {
        log.states.push_back(pan->state());
        log.translation = pan->translationInView();
        log.velocity = pan->velocityInView();
    });
}

TEST_F(PanGestureTest, ReleaseVelocityIsTheDrawnSpeedOnTheClock)
{
    struct Case {
        qreal distance;
        qint64 durationMs;
        int steps;
        qreal velocity; // points per second at release
    };
    // Velocity is distance over time: 95 points in 100 ms give 950 a second, and -300 in 500 ms
    // give -600.
    const Case cases[] = {
        // Touches arrive on whole points: the speeds around the flick threshold use whole-point steps.
        {95, 100, 10, 950}, {94, 100, 10, 940},
        {96, 100, 10, 960}, {-300, 500, 10, -600}, // upwards; only the last 100 ms count, at the same speed
        {120, 0, 10, 0},                           // no time passed: no measurable speed
    };
    auto* pad = new View(QRectF(0, 0, 320, 568));
    window->setRootView(pad);
    PanLog log;
    watchPan(pad, log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        log = {};
        Touch::dragOverTime(pad, {160, 300}, {160, 300 + c.distance}, c.durationMs, c.steps);
        ASSERT_FALSE(log.states.empty());
        EXPECT_EQ(log.states.back(), State::Ended);
        EXPECT_NEAR(log.velocity.y(), c.velocity, 1e-6);
        EXPECT_EQ(log.velocity.x(), 0);
        EXPECT_NEAR(log.translation.y(), c.distance, 1e-6);
    }
}

TEST_F(PanGestureTest, BeginsAfterTenPointsAndKeepsItsTouches)
{
    auto* pad = new View(QRectF(0, 0, 320, 568));
    window->setRootView(pad);
    PanLog log;
    watchPan(pad, log);
    Touch::dragOverTime(pad, {100, 100}, {100, 108}, 80, 4);
    EXPECT_TRUE(log.states.empty()) << "8 points is a tap that wandered";

    Touch::dragOverTime(pad, {100, 100}, {100, 140}, 80, 4);
    // Moves of 10 points: the first begins, the others change.
    EXPECT_EQ(log.states,
              (std::vector<State>{State::Began, State::Changed, State::Changed, State::Changed, State::Ended}));
    // The translation counts from where the finger went down, so it includes the ten points that
    // were needed to begin.
    EXPECT_EQ(log.translation, QPointF(0, 40));

    log = {};
    PanGestureRecognizer* pan = pad->findChild<PanGestureRecognizer*>();
    // Once disabled, the recogniser must ignore the same drag that has just produced five states.
    pan->setEnabled(false);
    Touch::dragOverTime(pad, {100, 100}, {100, 140}, 80, 4);
    EXPECT_TRUE(log.states.empty());
}

using LongPressGestureTest = UIKitTest;

// A view that counts the releases its own handler sees (a tap follows from one).
class ReleaseCounter : public View {
public:
    using View::View;
    int releases = 0;

protected:
    // Qt sends the release to the widget that accepted the press; an ignored press would go on to
    // the parent and the count would stay at 0.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

TEST_F(LongPressGestureTest, AStillHeldTouchIsALongPressAndADragOrACancelIsNot)
{
    enum class Mid { None, Cancel };
    struct Case {
        const char* what;
        qreal moveBy; // points the finger moves while held
        qint64 heldMs;
        bool mayBegin;
        Mid mid;
        bool pressed; // the action ran (once)
    };
    // The table puts the press time between 400 and 600 ms and the allowed wander between 8 and 30
    // points. The slow drag lasts long enough, so distance alone rules it out.
    const Case cases[] = {
        {"held still", 0, 600, true, Mid::None, true},
        {"let go early", 0, 400, true, Mid::None, false},
        {"wandered a little", 8, 600, true, Mid::None, true},
        {"a slow drag", 30, 800, true, Mid::None, false},
        {"not wanted now", 0, 600, false, Mid::None, false},
        {"taken over by a scroll", 0, 600, true, Mid::Cancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh view and recogniser for each case, so no count or half-finished press carries
        // over.
        auto* pad = new ReleaseCounter(QRectF(0, 0, 320, 568));
        window->setRootView(pad);
        int presses = 0;
        auto* press = new LongPressGestureRecognizer(pad, [&presses] { ++presses; });
        press->setShouldBegin([&c] { return c.mayBegin; });
        // Scheduled before the drag starts, since the clock runs during the drag: the cancel falls
        // 200 ms into a hold of 600. The release that follows still reaches the view.
        if (c.mid == Mid::Cancel)
            Clock::after(200, pad, [pad] {
                QEvent cancel(kTouchesCancelledEvent);
                QCoreApplication::sendEvent(pad, &cancel);
            });
        Touch::dragOverTime(pad, {160, 300}, {160, 300 + c.moveBy}, c.heldMs, 10);
        EXPECT_EQ(presses, c.pressed ? 1 : 0);
        // The release after a long press is no tap; any other release reaches the view.
        EXPECT_EQ(pad->releases, c.pressed ? 0 : 1);
    }
}

using PageControlTest = UIKitTest;

TEST_F(PageControlTest, DotsAreCentredClampedAndTappedOneStepAtATime)
{
    auto* root = new View(QRectF(0, 0, 320, 568));
    window->setRootView(root);
    auto* control = new PageControl(QRectF(0, 0, 100, 20));
    addSubview(root, control);
    int changes = 0;
    control->setValueChangedAction([&](PageControl*) { ++changes; });
    control->setNumberOfPages(3);
    const QList<QWidget*> dots = control->dotViews();
    ASSERT_EQ(dots.size(), 3);
    // 3 dots and 2 gaps: 39 points, centred in 100.
    EXPECT_EQ(viewFrame(dots[0]), QRectF(30.5, 6.5, 7, 7));
    // Dots are 7 wide with gaps of 9: 3 * 7 + 2 * 9 = 39, so the first starts at (100 - 39) / 2 =
    // 30.5 and the third at 30.5 + 2 * 16 = 62.5.
    EXPECT_EQ(viewFrame(dots[2]), QRectF(62.5, 6.5, 7, 7));
    EXPECT_EQ(viewBackgroundColor(dots[0]), control->currentPageIndicatorTintColor());

    // Index 7 is clamped to the last page, 2. Setting the page in code does not run the action,
    // which is why the tap that follows brings the count to 1.
    control->setCurrentPage(7);
    EXPECT_EQ(control->currentPage(), 2);
    // Although x = 10 lies left of all the dots, the page goes from 2 to 1 and not straight to 0.
    Touch::tap(control, QPointF(10, 10));
    EXPECT_EQ(control->currentPage(), 1);
    EXPECT_EQ(viewBackgroundColor(dots[1]), control->currentPageIndicatorTintColor());
    EXPECT_EQ(viewBackgroundColor(dots[2]), control->pageIndicatorTintColor());
    EXPECT_EQ(changes, 1);
    Touch::tap(control, QPointF(95, 10));
    Touch::tap(control, QPointF(95, 10)); // already on the last page
    EXPECT_EQ(control->currentPage(), 2);
    EXPECT_EQ(changes, 2);

    control->setHidesForSinglePage(true);
    control->setNumberOfPages(1);
    EXPECT_TRUE(control->dotViews().isEmpty());
}

} // namespace
