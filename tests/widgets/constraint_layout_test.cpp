/*
 * Checks the frames computed from a mode number and four pairs of value and reference frame. A
 * table covers the modes 0 to 14 and two numbers outside them; a second test covers updates of an
 * existing layout and the helper that places a view directly.
 */
#include "Luvo/Common/MyAutoLayoutController.h"

#include "tests/widgets/widgets_fixture.h"

namespace {

using ConstraintLayoutTest = WidgetsTest;

const QRectF kSuper(0, 20, 320, 480); // only the size counts
// A null frame stands for the superview's edge on that side: 0 at the left and top, 320 at the
// right, 480 at the bottom.
const QRectF kNone;                   // the superview's own edge

TEST_F(ConstraintLayoutTest, EveryModeMeasuresEachValueAgainstItsOwnFrame)
{
    struct Case {
        int mode;
        float v1;
        QRectF f1;
        float v2;
        QRectF f2;
        float v3;
        QRectF f3;
        float v4;
        QRectF f4;
        QRectF expected;
    };
    const QRectF navigationBar(0, 0, 320, 64), toolBar(0, 400, 320, 80), avatar(0, 0, 50, 50);
    // The meaning of the pairs changes with the mode. In mode 2 the right edge is 10 before x =
    // 250, so x = 250 - 10 - 100 = 140, and y = 64 + 5 = 69. In mode 9 both sides are fixed and
    // the width follows: from 50 + 10 = 60 to 270 - 10 = 260 gives 200.
    const Case cases[] = {
        // H, W, then the two placing values.
        {0, 40, {}, 100, {}, 15, {0, 0, 100, 40}, 0, kNone, {115, 0, 100, 40}},
        {1, 40, {}, 100, {}, 10, kNone, 20, toolBar, {10, 340, 100, 40}},
        {2, 40, {}, 100, {}, 10, {250, 0, 70, 40}, 5, navigationBar, {140, 69, 100, 40}},
        {3, 40, {}, 100, {}, 10, kNone, 10, kNone, {210, 430, 100, 40}},
        {4, 78, {}, 200, {}, 0, kNone, 0, kNone, {60, 201, 200, 78}},
        {5, 40, {}, 100, {}, 20, kNone, 10, kNone, {130, 10, 100, 40}}, // 20 right of centre
        {6, 40, {}, 100, {}, 0, kNone, 0, kNone, {110, 440, 100, 40}},
        {7, 40, {}, 100, {}, 15, kNone, -10, kNone, {15, 210, 100, 40}},
        {8, 40, {}, 100, {}, 15, kNone, 0, kNone, {205, 220, 100, 40}},
        // H, a left edge against frame2, a right edge, then the vertical value.
        {9, 40, {}, 10, avatar, 10, {270, 0, 50, 50}, 0, kNone, {60, 220, 200, 40}},
        {10, 40, {}, 15, kNone, 15, kNone, 10, navigationBar, {15, 74, 290, 40}},
        {11, 40, {}, 0, kNone, 0, kNone, 49, kNone, {0, 391, 320, 40}},
        // W, a top edge against frame2, a bottom edge, then the horizontal value.
        {12, 100, {}, 64, kNone, 49, kNone, 10, {0, 0, 30, 30}, {40, 64, 100, 367}},
        {13, 100, {}, 10, {0, 0, 320, 50}, 20, toolBar, 15, kNone, {205, 60, 100, 320}},
        // Top (frame1), left (frame2), bottom, right.
        {14, 10, kNone, 10, kNone, 10, kNone, 10, kNone, {10, 10, 300, 460}},
        {14, 10, navigationBar, 0, kNone, 0, toolBar, 0, kNone, {0, 74, 320, 326}},
        {15, 10, kNone, 10, kNone, 10, kNone, 10, kNone, {}},
        {-1, 10, kNone, 10, kNone, 10, kNone, 10, kNone, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const MyAutoLayoutController layout(c.mode, c.v1, c.f1, c.v2, c.f2, c.v3, c.f3, c.v4, c.f4, kSuper);
        EXPECT_EQ(layout.targetViewFrame(), c.expected);
    }
}

TEST_F(ConstraintLayoutTest, UpdatesKeepModeAndSuperviewAndUnknownModesKeepTheFrame)
{
    MyAutoLayoutController layout(4, 78, {}, 200, {}, 0, {}, 0, {}, kSuper);
    // Mode 4 centres, then adds the offsets: x = (320 - 100) / 2 = 110 and y = (480 - 40) / 2 + 30
    // = 250.
    EXPECT_EQ(layout.updateFrameWithLayoutValueForFrame(40, {}, 100, {}, 0, {}, 30, {}), QRectF(110, 250, 100, 40));
    layout.constraintMode = 15;
    // An unknown mode returns the last frame here, while a layout built with one has an empty
    // frame.
    EXPECT_EQ(layout.updateFrameWithLayoutValueForFrame(1, {}, 2, {}, 3, {}, 4, {}), QRectF(110, 250, 100, 40));

    View bar;
    // The width comes from the two margins: 320 - 15 - 15 = 290.
    updateWithAutoLayoutConstraintMode(&bar, 10, 44, {}, 15, kNone, 15, kNone, 0, kNone, kSuper);
    EXPECT_EQ(viewFrame(&bar), QRectF(15, 0, 290, 44));
}

} // namespace
