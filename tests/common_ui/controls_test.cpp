/*
 * Exercises the small shared controls: badges on buttons and on plain views, a table with a
 * placeholder, a progress bar, hairlines, capsule buttons and a scroll view that passes touches
 * on. A test typically gives a control a known frame, sets a value and compares the resulting
 * frame, layer or child views with numbers worked out by hand. The table and touch tests hang
 * their views under the fixture's root. Removed views are deleted later, so drainMainQueue comes
 * before a QPointer is expected to be null.
 */
#include "Luvo/Common/BadgeView.h"
#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoPalette.h"

#include "platform/uikit/touch.h"
#include "tests/common_ui/common_ui_fixture.h"

#include <QMouseEvent>
#include <QPointer>

namespace {

using ControlsTest = CommonUITest;

TEST_F(ControlsTest, BadgeButtonGeometry)
{
    struct Case {
        bool stupid;
        int value;
        QString text; // null: no label
        QRectF frame; // W = 60: x = 60 - width / 2 - 15, y = 14 - height / 2
    };
    // Worked through for 10: the badge is 1.5 x 15 = 22.5 wide, so x = 60 - 11.25 - 15 = 33.75 and
    // y = 14 - 7.5 = 6.5.
    const Case cases[] = {
        {true, 5, "", {40.5, 9.5, 9, 9}}, // any value is a 9-point dot
        {true, 0, {}, {}},
        {false, 5, "5", {37.5, 6.5, 15, 15}},      // a circle of the badge height
        {false, 10, "10", {33.75, 6.5, 22.5, 15}}, // the maximum: 1.5 x the height
        {false, 11, "10+", {30, 6.5, 30, 15}},     // above: 2 x the height
        {false, -3, "", {37.5, 6.5, 15, 15}},      // below 1: a dot of the badge height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        JyBadgeBtn button(QRectF(0, 0, 60, 40));
        button.setStupidMode(c.stupid);
        button.setBadge(c.value);
        Label* label = button.lblBadge();
        // A null text means no label at all, an empty one a label without words; isEmpty would
        // take the two for the same.
        if (c.text.isNull()) {
            EXPECT_EQ(label, nullptr);
            continue;
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.text);
        EXPECT_EQ(viewFrame(label), c.frame);
        EXPECT_EQ(ViewLayer::find(label)->cornerRadius(), c.frame.height() / 2);
        EXPECT_EQ(viewBackgroundColor(label), LuvoPalette::kBadgePink);
        EXPECT_EQ(label->font().pixelSize(), 11);
    }
}

TEST_F(ControlsTest, BadgeButtonStoresLocksAndMoves)
{
    // A new button starts in stupid mode, where 5 and 7 are both stored as -1. The second call is
    // therefore no change, and the label is not rebuilt.
    JyBadgeBtn button(QRectF(0, 0, 60, 40));
    button.setBadge(5);
    EXPECT_EQ(button.badge(), -1);
    QPointer<Label> dot = button.lblBadge();
    button.setBadge(7);
    EXPECT_EQ(button.badge(), -1);
    EXPECT_EQ(button.lblBadge(), dot) << "both are stored as -1";
    button.setBadge(0);
    drainMainQueue();
    EXPECT_TRUE(dot.isNull());

    button.setBadge_Locked(true);
    // While locked, setBadge leaves the stored value at 0 and makes no label.
    button.setBadge(3);
    EXPECT_EQ(button.badge(), 0);
    EXPECT_EQ(button.lblBadge(), nullptr);
    button.setBadge_Locked(false);

    button.setStupidMode(false);
    button.setBadge(3);
    button.setNewTag(true);
    ImageView* mark = button.imgNewTag();
    ASSERT_NE(mark, nullptr);
    const QSizeF size = viewFrame(mark).size();
    EXPECT_EQ(viewFrame(mark).topLeft(), QPointF(60 - size.width() / 2 - 15, 14 - size.height() / 2));
    // Badge then mark, in that order above the button's own views.
    EXPECT_EQ(subviews(&button), (QList<QWidget*>{button.lblBadge(), mark}));
    const QRectF before = viewFrame(button.lblBadge());
    // The offset moves a badge and a mark that are already in place, without another setBadge or
    // setNewTag. It is added to the usual position: 4 to x, -2 to y.
    button.setPosOffset({4, -2});
    EXPECT_EQ(viewFrame(button.lblBadge()), before.translated(4, -2));
    EXPECT_EQ(viewFrame(mark).topLeft(), QPointF(60 - size.width() / 2 - 15 + 4, 14 - size.height() / 2 - 2));
    button.setNewTag(false);
    EXPECT_EQ(button.imgNewTag(), nullptr);
}

TEST_F(ControlsTest, CountBadgesOfViews)
{
    View tab(QRectF(0, 0, 5, 5));
    // The badge is 16.5 by 17 with its centre on the corner (5, 0), so x = 5 - 8.25 = -3.25 and y
    // = -8.5. It reaches outside the view, hence clipping has to be off.
    setBadgeWithNumber(&tab, 3);
    auto* badge = qobject_cast<BadgeView*>(viewBadge(&tab));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->str(), "3");
    EXPECT_EQ(viewFrame(badge), QRectF(5 - 8.25, -8.5, 16.5, 17)) << "centred on the top right corner";
    EXPECT_FALSE(clipsToBounds(&tab));
    setBadgeWithNumber(&tab, 3);
    EXPECT_EQ(viewBadge(&tab), badge) << "the same number keeps the badge";

    setBadgeWithNumber(&tab, 150);
    badge = qobject_cast<BadgeView*>(viewBadge(&tab));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->str(), QString::fromUtf8("\u00B7\u00B7\u00B7"));
    setBadgeWithNumber(&tab, 1234); // below 100 shows the number; wide numbers widen the badge
    setBadgeWithNumber(&tab, 99);
    badge = qobject_cast<BadgeView*>(viewBadge(&tab));
    EXPECT_EQ(viewFrame(badge).width(), std::max(16.5, textWidth("99", systemFontOfSize(13)) + 8));
    setBadgeWithNumber(&tab, 0);
    EXPECT_EQ(viewBadge(&tab), nullptr);
    EXPECT_EQ(subviews(&tab).size(), 0);
    drainMainQueue();

    setBadgeWithIsNew(&tab, true);
    QWidget* dot = viewBadge(&tab);
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(viewFrame(dot), QRectF(1, -4, 8, 8));
    setBadgeWithIsNew(&tab, true);
    EXPECT_EQ(viewBadge(&tab), dot);
    setBadgeWithIsNew(&tab, false);
    EXPECT_EQ(viewBadge(&tab), nullptr);

    View cell(QRectF(0, 0, 200, 40));
    // Here the dot follows the text and not the view: it starts at x = width, where the 17-point
    // label ends, and not at the corner of the 200-point cell.
    setBadgeWithForLabelWithIsNew(&cell, "Games", true);
    const qreal width = textWidth("Games", systemFontOfSize(17));
    ASSERT_EQ(subviews(&cell).size(), 2);
    EXPECT_EQ(viewFrame(subviews(&cell).at(0)), QRectF(0, 0, width, 21));
    EXPECT_EQ(viewFrame(viewBadge(&cell)), QRectF(width, 0, 8, 8));
    setBadgeWithForLabelWithIsNew(&cell, "Games", false);
    EXPECT_EQ(viewBadge(&cell), nullptr);
    EXPECT_EQ(subviews(&cell).size(), 1) << "the label stays";
}

TEST_F(ControlsTest, ABadgeShowsWholeOverItsViewsCorner)
{
    // A tab bar's badge anchor is 5 points wide; its badge is not cut to that.
    View bar(QRectF(0, 0, 320, 49));
    auto* anchor = new View(QRectF(90, 10, 5, 5), &bar);
    // visibleRegion is empty for a widget that is not shown, so the bar has to be shown before the
    // check below.
    bar.show();
    setBadgeWithNumber(anchor, 12);
    auto* badge = qobject_cast<BadgeView*>(viewBadge(anchor));
    ASSERT_NE(badge, nullptr);
    const QSizeF size = viewFrame(badge).size();
    // Qt cuts a child to its parent's rectangle, so the badge is a sibling of its anchor, in the
    // bar. Its centre is the anchor's top right corner: 90 + 5 = 95 across, 10 down.
    EXPECT_EQ(badge->parentWidget(), &bar);
    EXPECT_EQ(viewFrame(badge), QRectF(QPointF(95 - size.width() / 2, 10 - size.height() / 2), size));
    EXPECT_EQ(badge->visibleRegion().boundingRect(), badge->rect()) << "nothing of it is cut";

    // It follows its view: moved, hidden, gone.
    setViewFrame(anchor, QRectF(200, 10, 5, 5));
    EXPECT_EQ(viewFrame(badge).topLeft(), QPointF(205 - size.width() / 2, 10 - size.height() / 2));
    setViewHidden(anchor, true);
    EXPECT_TRUE(badge->isHidden());
    setViewHidden(anchor, false);
    EXPECT_FALSE(badge->isHidden());
    QPointer<QWidget> watched(badge);
    // The badge is the bar's child, so Qt does not delete it along with the anchor; it has to be
    // removed because its anchor has gone.
    delete anchor;
    drainMainQueue();
    EXPECT_TRUE(watched.isNull());
}

// Data source whose counts a test can change between reloads; every section reports the same
// number of rows.
class Sections : public TableViewDataSource {
public:
    int sections = 1;
    int rows = 0;
    int numberOfSectionsInTableView(TableView*) override { return sections; }
    int tableViewNumberOfRowsInSection(TableView*, int) override { return rows; }
    TableViewCell* tableViewCellForRowAtIndexPath(TableView*, const IndexPath&) override { return new TableViewCell; }
};

TEST_F(ControlsTest, PlaceholderTableShowsAPictureWhileItsOneSectionIsEmpty)
{
    Sections source;
    auto* table = new JyTableView(QRectF(0, 64, 320, 400));
    table->setDataSource(&source);
    addSubview(root, table);
    // Switching the placeholder on looks at the source at once: with one section and no rows the
    // picture appears without a reload, and the table is hidden.
    table->setPlaceHolderEnabled(true);
    QPointer<ImageView> picture = qobject_cast<ImageView*>(table->defaultView());
    ASSERT_TRUE(picture);
    EXPECT_NE(picture->image(), nullptr) << "nothing_at_all";
    EXPECT_EQ(viewCenter(picture), viewCenter(table));
    EXPECT_EQ(subviews(root).indexOf(picture), subviews(root).indexOf(table) + 1) << "just above the table";
    EXPECT_TRUE(isViewHidden(table));

    source.rows = 2;
    table->reloadData();
    EXPECT_FALSE(isViewHidden(table));
    EXPECT_EQ(table->defaultView(), nullptr);

    // The caller's own placeholder takes the built-in one's place.
    source.rows = 0;
    auto* custom = new View(QRectF(0, 0, 100, 50));
    // Setting a placeholder also checks the rows again, so the change to 0 takes effect here with
    // no reloadData. defaultView stands for the built-in picture and stays null while the caller's
    // own view is in use.
    table->setCustumDefaultView(custom);
    EXPECT_EQ(superview(custom), root);
    EXPECT_EQ(table->defaultView(), nullptr);
    EXPECT_TRUE(isViewHidden(table));

    // Turning the placeholder off shows the table again.
    table->setPlaceHolderEnabled(false);
    EXPECT_EQ(superview(custom), nullptr);
    EXPECT_FALSE(isViewHidden(table));

    // Off, a reload leaves a table its owner hid hidden, rows or none.
    setViewHidden(table, true);
    // With the placeholder on, a reload with 2 rows made the table visible. Off, visibility
    // belongs to the owner, and a reload must not touch it.
    for (int rows : {0, 2}) {
        source.rows = rows;
        table->reloadData();
        EXPECT_TRUE(isViewHidden(table)) << rows;
    }
}

TEST_F(ControlsTest, PlaceholderTableWithTwoSectionsNeverShowsOne)
{
    Sections source;
    source.sections = 2;
    auto* table = new JyTableView(QRectF(0, 64, 320, 400));
    table->setDataSource(&source);
    addSubview(root, table);
    // The request is refused, not put off: the flag reads back false, and a custom view given
    // later is not stored either. The section count decides, so the data source is set first.
    table->setPlaceHolderEnabled(true);
    EXPECT_FALSE(table->placeHolderEnabled());
    table->reloadData();
    EXPECT_EQ(table->defaultView(), nullptr);
    EXPECT_FALSE(isViewHidden(table));
    View custom;
    table->setCustumDefaultView(&custom);
    EXPECT_EQ(table->custumDefaultView(), nullptr);
}

TEST_F(ControlsTest, ProgressBarLinesAndCapsules)
{
    JyProgressView bar(QRectF(0, 0, 101, 6));
    bar.awakeFromNib();
    EXPECT_EQ(viewBackgroundColor(&bar), QColor(227, 227, 227));
    EXPECT_EQ(ViewLayer::find(&bar)->cornerRadius(), 3);
    EXPECT_EQ(viewFrame(bar.fgView()), QRectF(0, 0, 101, 6));
    bar.setPercent(0.5);
    EXPECT_EQ(viewFrame(bar.fgView()), QRectF(0, 0, 51, 6)) << "50.5 rounds away from zero";
    bar.setPercent(0);
    EXPECT_EQ(viewFrame(bar.fgView()).width(), 0);

    JyHorizontalLine line(QRectF(10, 20, 300, 5));
    line.awakeFromNib();
    EXPECT_EQ(viewFrame(&line), QRectF(10, 20, 300, 0.6));
    EXPECT_EQ(viewBackgroundColor(&line), LuvoPalette::kHairline);
    JyVerticalLine rule(QRectF(10, 20, 5, 30));
    rule.awakeFromNib();
    EXPECT_EQ(viewFrame(&rule).width(), 0.6);
    JyBorderButton bordered(QRectF(0, 0, 80, 30));
    bordered.awakeFromNib();
    EXPECT_EQ(ViewLayer::find(&bordered)->borderWidth(), 0.6);
    EXPECT_EQ(ViewLayer::find(&bordered)->borderColor(), LuvoPalette::kHairline);

    // Unlike the views above, the capsule is styled without awakeFromNib. The radius is half the
    // height, 30 / 2 = 15, and has to follow setFrame: a height of 44 gives 22.
    JyCapBtn cap(QRectF(0, 0, 80, 30));
    EXPECT_TRUE(cap.capEnabled());
    ViewLayer* layer = ViewLayer::find(&cap);
    EXPECT_EQ(layer->cornerRadius(), 15);
    EXPECT_EQ(layer->borderWidth(), 1);
    EXPECT_EQ(layer->borderColor(), LuvoPalette::kAccent);
    EXPECT_TRUE(layer->masksToBounds());
    EXPECT_EQ(cap.titleColorForState(ControlStateNormal), LuvoPalette::kAccent);
    EXPECT_EQ(cap.titleColorForState(ControlStateHighlighted), QColor(Qt::white));
    EXPECT_EQ(cap.backgroundImageForState(ControlStateHighlighted)->size(), QSizeF(2, 2));
    cap.setFrame({0, 0, 80, 44});
    EXPECT_EQ(layer->cornerRadius(), 22);
    // Off undoes the whole style, the highlight picture included, and a later frame leaves the
    // radius at 0.
    cap.setCapEnabled(false);
    EXPECT_EQ(layer->cornerRadius(), 0);
    EXPECT_EQ(layer->borderWidth(), 0);
    EXPECT_FALSE(layer->masksToBounds());
    EXPECT_EQ(cap.titleColorForState(ControlStateDisabled), QColor(169, 169, 169));
    EXPECT_EQ(cap.backgroundImageForState(ControlStateHighlighted), nullptr);
    cap.setFrame({0, 0, 80, 50});
    EXPECT_EQ(layer->cornerRadius(), 0) << "round ends only while on";
}

TEST_F(ControlsTest, TouchScrollViewHandsTouchStartsToTheViewBehindIt)
{
    class Behind : public View {
    public:
        using View::View;
        int presses = 0;

    protected:
        void mousePressEvent(QMouseEvent* event) override
        {
            ++presses;
            event->accept();
        }
    };
    // Both scroll views are children of behind. The taps fall inside them, at y = 200 within 100
    // to 300 and at y = 400 within 350 to 450, so the count tells whether a press was handed on.
    auto* behind = new Behind(Screen::bounds());
    addSubview(root, behind);
    auto* scroll = new UITouchScrollView(QRectF(0, 100, 320, 200));
    addSubview(behind, scroll);
    Touch::tap(window, QPointF(160, 200));
    EXPECT_EQ(behind->presses, 1);
    // A plain scroll view keeps its touches.
    auto* plain = new ScrollView(QRectF(0, 350, 320, 100));
    addSubview(behind, plain);
    Touch::tap(window, QPointF(160, 400));
    EXPECT_EQ(behind->presses, 1);
}

TEST_F(ControlsTest, ButtonsAndCellsCarryUserData)
{
    JyButton button;
    // The value is held as a variant, so a number and a string both come back through their own
    // conversion.
    button.setUserData(7);
    EXPECT_EQ(button.userData().toInt(), 7);
    JyTableViewCell cell(TableViewCell::Style::Default, "id");
    cell.setUserData(QString("u"));
    EXPECT_EQ(cell.userData().toString(), "u");
}

} // namespace
