#include "Luvo/Common/PlainPickerView.h"

#include "platform/uikit/label.h"
#include "platform/uikit/touch.h"
#include "tests/widgets/widgets_fixture.h"

#include <cmath>

namespace {

using State = PanGestureRecognizer::State;

class Rows : public QObject, public WheelViewDelegate {
public:
    explicit Rows(int count) : count(count) {}
    int numberOfRowsOfWheelView(WheelView*) override { return count; }
    QWidget* wheelViewViewForRowAtIndex(WheelView*, int index) override
    {
        auto* label = new Label;
        label->setText(QString::number(index));
        return label;
    }
    qreal rowWidthInWheelView(WheelView*) override { return 300; }
    qreal rowHeightInWheelView(WheelView*) override { return 30; }
    void wheelViewDidSelectedRowAtIndex(WheelView*, int index) override { selected.push_back(index); }

    int count;
    std::vector<int> selected;
};

class WheelPickerTest : public WidgetsTest {
protected:
    // A wheel of `rows` rows, `height` points high, showing row `start`.
    WheelView* wheel(Rows& rows, int start, qreal height)
    {
        auto* view = new WheelView(QRectF(0, 0, 320, height), start);
        addSubview(root, view);
        view->setDelegate(&rows);
        view->reloadData();
        rows.selected.clear();
        return view;
    }
    // Every row sits a whole number of pitches from the front: the wheel is at rest.
    static bool atRest(const WheelView* view)
    {
        for (int i = 0; i < view->viewsAngles().size(); ++i)
            if (std::abs(view->viewsAngles()[i] - (i - view->currentIndex()) * WheelView::kPitch) > 1e-9)
                return false;
        return true;
    }
};

TEST_F(WheelPickerTest, SettlingRoundsTheTurnToTheNearestRowWithinTheWheel)
{
    struct Case {
        int start;
        double pitches; // turned by a pan before a slow release; positive moves toward the start
        int settled;
    };
    const Case cases[] = {
        {5, -0.3, 5}, {5, 0.3, 5}, {5, 0.6, 4}, {5, -0.6, 6}, {5, 2.4, 3}, {0, 0.6, 0}, // never before the first row
        {9, -0.6, 9},                                                                   // nor beyond the last
    };
    const qreal height = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " turned by " << c.pitches);
        Rows rows(10);
        WheelView* view = wheel(rows, c.start, height);
        // A pan turns the wheel by velocity x pitch / (10 x height) radians a step.
        view->panwheel(State::Changed, c.pitches * 10 * height);
        EXPECT_NEAR(view->viewsAngles()[c.start], c.pitches * WheelView::kPitch, 1e-9);
        EXPECT_TRUE(rows.selected.empty());
        view->panwheel(State::Ended, 0);
        EXPECT_EQ(view->currentIndex(), c.settled);
        EXPECT_EQ(rows.selected, std::vector<int>{c.settled}) << "told at once";
        EXPECT_TRUE(atRest(view));
        // Only rows less than a quarter turn away show: four on each side.
        for (int i = 0; i < rows.count; ++i)
            EXPECT_EQ(isViewHidden(view->rowViews()[i]), std::abs(i - c.settled) > 4) << i;
        removeFromSuperview(view);
    }
}

TEST_F(WheelPickerTest, FlicksFromTheThresholdOnRunOutOnTheClockBeforeSettling)
{
    struct Case {
        qreal velocity; // points per second at release
        bool runsOut;
        int settled;
    };
    // At 216 points high a step turns velocity / 2160 pitches; a run-out adds up to 1.526 times
    // the release velocity before the speed falls to 1 point per second.
    const Case cases[] = {
        {949, false, 5},                                   // 0.44 pitches: back to the same row at once
        {950, true, 4},                                    // a flick: 0.67 pitches in all
        {951, true, 4},  {-951, true, 6}, {3000, true, 3}, // 2.1 pitches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocity);
        Rows rows(10);
        WheelView* view = wheel(rows, 5, 216);
        view->panwheel(State::Ended, c.velocity);
        EXPECT_EQ(view->isRunningOut(), c.runsOut);
        EXPECT_EQ(rows.selected.empty(), c.runsOut) << "a running wheel has not settled yet";
        advance(0);
        EXPECT_FALSE(view->isRunningOut());
        EXPECT_EQ(view->currentIndex(), c.settled);
        EXPECT_EQ(rows.selected, std::vector<int>{c.settled});
        EXPECT_TRUE(atRest(view));
        removeFromSuperview(view);
    }

    // A wheel without rows shows nothing and ignores pans.
    Rows none(0);
    WheelView* empty = wheel(none, 0, 216);
    empty->panwheel(State::Ended, 3000);
    EXPECT_FALSE(empty->isRunningOut());
    EXPECT_TRUE(subviews(empty).isEmpty());
}

class Months : public QObject, public PlainPickerViewDataSource, public PlainPickerViewDelegate {
public:
    int numberOfComponentsInPickerView(PlainPickerView*) override { return 2; }
    int pickerViewNumberOfRowsInComponent(PlainPickerView*, int component) override { return component == 0 ? 12 : 31; }
    QString pickerViewTitleForRowForComponent(PlainPickerView*, int row, int component) override
    {
        return component == 0 ? QString("%1月").arg(row + 1) : QString("%1日").arg(row + 1);
    }
    void pickerViewDidSelectRowInComponent(PlainPickerView*, int row, int component) override
    {
        selected.push_back({row, component});
    }
    std::vector<std::pair<int, int>> selected;
};

TEST_F(WheelPickerTest, PickerColumnsReportTheirRowsAndAFlickThroughTheWindowTurnsOneColumn)
{
    auto* sheet = new View(QRectF(0, 352, 320, 216));
    addSubview(root, sheet);
    auto* picker = new PlainPickerView(QRectF(0, 0, 320, 216));
    addSubview(sheet, picker);
    Months months;
    picker->setDataSource(&months);
    picker->setDelegate(&months);
    picker->showAtIndex(3);
    ASSERT_EQ(picker->tables().size(), 2);
    EXPECT_EQ(months.selected, (std::vector<std::pair<int, int>>{{3, 0}, {3, 1}})) << "at once, unanimated";
    EXPECT_EQ(viewFrame(picker->tables()[1]), QRectF(160, 0, 160, 216));
    // Rows without views of the delegate's are 300 x 30 labels centred in their column.
    auto* label = qobject_cast<Label*>(picker->tables()[0]->rowViews()[3]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "4月");
    EXPECT_EQ(viewFrame(label), QRectF(-70, 93, 300, 30));
    EXPECT_EQ(label->textAlignment(), Qt::AlignHCenter);

    EXPECT_EQ(superview(picker->loop()), nullptr);
    advance(PlainPickerView::kLoupeDelayMs);
    EXPECT_EQ(superview(picker->loop()), sheet) << "the loupe lies over the band, in the superview";
    EXPECT_EQ(viewFrame(picker->loop()), QRectF(0, 90.5, 320, 35));

    // Upwards at 2000 points a second: five steps while panning (-4.63 pitches) and a run-out
    // (-1.41) move the months on by six.
    months.selected.clear();
    Touch::dragOverTime(window, {80, 352 + 150}, {80, 352 + 50}, 50, 5);
    advance(0);
    const int month = picker->tables()[0]->currentIndex();
    EXPECT_EQ(month, 9);
    EXPECT_EQ(picker->tables()[1]->currentIndex(), 3);
    EXPECT_EQ(months.selected, (std::vector<std::pair<int, int>>{{month, 0}}));
    advance(WheelView::kSettleMs);
    saveScreenshot("wheel_picker");
}

} // namespace
