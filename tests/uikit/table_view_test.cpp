/*
 * Exercises the table view through a single recording object, Rows, that acts as both data source
 * and delegate. A test sets the section sizes, heights and hooks in Rows, loads the table, then
 * scrolls, taps, drags or edits it and compares frames and recorded calls with worked-out values.
 * The counts of cells made and cells asked for show whether the table reuses cells. Unless a test
 * sets other heights, rows are 44 points high, which is where most of the expected row ranges come
 * from. Changes to the rows must be made in Rows before the table is told of them.
 */
#include "platform/uikit/animation.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/touch.h"
#include "tests/uikit/uikit_fixture.h"

#include <algorithm>
#include <map>

namespace {

// A data source and delegate that record what the table asks.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<int> rowsPerSection{20};
    std::function<qreal(const IndexPath&)> height; // unset: the table's row height
    qreal headerHeight = -1;                       // < 0: not answered
    bool makeHeaderViews = false;
    // False leaves the number of sections to the data source's default, which is expected to be 1.
    bool answersSections = true;
    int cellsMade = 0;
    // Paths in the order cells were requested, whether new or reused; set against cellsMade it
    // shows how much was reused.
    std::vector<IndexPath> asked;
    std::vector<std::string> events;
    std::function<void(ScrollView*)> onEndDragging;
    std::function<void(TableView*, const IndexPath&)> onWillDisplay;

    int numberOfSectionsInTableView(TableView*) override
    {
        // The qualified call runs the interface's own default instead of coming back here.
        if (!answersSections)
            return TableViewDataSource::numberOfSectionsInTableView(nullptr);
        return int(rowsPerSection.size());
    }
    // at() throws for a section outside the vector instead of reading past its end.
    int tableViewNumberOfRowsInSection(TableView*, int section) override { return rowsPerSection.at(size_t(section)); }
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        asked.push_back(path);
        TableViewCell* cell = table->dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = new TableViewCell(TableViewCell::Style::Default, "row");
            ++cellsMade;
        }
        cell->textLabel()->setText(QString("%1.%2").arg(path.section).arg(path.row));
        return cell;
    }
    qreal tableViewHeightForRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        // An empty function means no answer: the default stands in, and the table ends up with its
        // own row height.
        if (!height)
            return TableViewDelegate::tableViewHeightForRowAtIndexPath(table, path);
        return height(path);
    }
    qreal tableViewHeightForHeaderInSection(TableView* table, int section) override
    {
        // A height of 0 is still an answer. Below zero the default replies, and the table then
        // goes by the height of the header view, if there is one.
        if (headerHeight < 0)
            return TableViewDelegate::tableViewHeightForHeaderInSection(table, section);
        return headerHeight;
    }
    // Makes a new view on each call and hands it over, so the table has to delete the previous one
    // when a reload brings the next.
    QWidget* tableViewViewForHeaderInSection(TableView*, int section) override
    {
        if (!makeHeaderViews)
            return nullptr;
        auto* header = new View(QRectF(0, 0, 320, 30));
        header->setObjectName(QString("header%1").arg(section));
        return header;
    }
    void tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& path) override
    {
        events.push_back("select " + std::to_string(path.row));
    }
    void tableViewDidDeselectRowAtIndexPath(TableView*, const IndexPath& path) override
    {
        events.push_back("deselect " + std::to_string(path.row));
    }
    // Runs while the table is still placing rows, so a hook that changes the layout here re-enters
    // the table.
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* table, TableViewCell*, const IndexPath& path) override
    {
        if (onWillDisplay)
            onWillDisplay(table, path);
    }
    // The check sits in the callback, so it holds for whichever test makes a row go: the cell must
    // already be hidden when the delegate hears of it.
    void tableViewDidEndDisplayingCellForRowAtIndexPath(TableView*, TableViewCell* cell, const IndexPath& path) override
    {
        ended.push_back(path);
        EXPECT_TRUE(cell->isHidden()) << "the cell waits in the reuse queue";
    }
    std::vector<IndexPath> ended;
    void scrollViewWillBeginDragging(ScrollView*) override { events.push_back("willBeginDragging"); }
    // A run of scroll callbacks is kept as one entry, so the expected lists do not depend on how
    // many moves a drag is split into.
    void scrollViewDidScroll(ScrollView*) override
    {
        if (events.empty() || events.back() != "didScroll")
            events.push_back("didScroll");
    }
    // The event is recorded before the hook runs, so whatever the hook sets off comes after it in
    // the list.
    void scrollViewDidEndDraggingWillDecelerate(ScrollView* scrollView, bool decelerate) override
    {
        events.push_back(decelerate ? "didEndDragging decelerate" : "didEndDragging");
        if (onEndDragging)
            onEndDragging(scrollView);
    }
    void scrollViewWillBeginDecelerating(ScrollView*) override { events.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView*) override { events.push_back("didEndDecelerating"); }
};

class TableViewTest : public UIKitTest {
protected:
    // Does not reload, so a test decides when the table loads and can show what it holds before
    // that.
    TableView* makeTable(const QRectF& frame)
    {
        auto* table = new TableView(frame);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        addSubview(window->rootView(), table);
        return table;
    }
    Rows rows;
};

TEST_F(TableViewTest, HeightsComeFromTheDelegateForEveryRowAndPlaceRowsAndHeaders)
{
    rows.rowsPerSection = {3, 2};
    rows.headerHeight = 20;
    // Row 0 of section 1 is 10 * 1 + 100 = 110 high. No two rows share a height, so one measured
    // with the wrong path would shift what lies below it.
    rows.height = [](const IndexPath& p) { return 10.0 * (p.row + 1) + 100 * p.section; };
    TableView* table = makeTable({0, 0, 320, 1000});
    table->reloadData();

    EXPECT_EQ(table->numberOfSections(), 2);
    // Section 0: header 0..20, rows 10, 20, 30; section 1: header 80..100, rows 110, 120.
    EXPECT_EQ(table->rectForHeaderInSection(0), QRectF(0, 0, 320, 20));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), QRectF(0, 20, 320, 10));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), QRectF(0, 50, 320, 30));
    EXPECT_EQ(table->rectForHeaderInSection(1), QRectF(0, 80, 320, 20));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 1}), QRectF(0, 210, 320, 120));
    EXPECT_EQ(table->contentSize(), QSizeF(320, 330));
    EXPECT_EQ(viewFrame(table->cellForRowAtIndexPath({1, 0})), QRectF(0, 100, 320, 110));
    // Row 1 of section 1 covers 210 to 330, so y = 215 falls in it.
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 215}), (IndexPath{1, 1}));

    // Without answers: the table's row height, and no header.
    rows.height = nullptr;
    rows.headerHeight = -1;
    table->setRowHeight(30);
    table->reloadData();
    // Four rows of 30 lie above the last one and there are no headers, so it starts at 120 and the
    // content ends at 150.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 1}), QRectF(0, 120, 320, 30));
    EXPECT_EQ(table->contentSize().height(), 150);
}

TEST_F(TableViewTest, RowsThatLeaveTheScreenOrAreReloadedEndTheirDisplay)
{
    TableView* table = makeTable({0, 0, 320, 200});
    table->reloadData();
    EXPECT_TRUE(rows.ended.empty());
    table->setContentOffset({0, 88}); // rows 2..6: rows 0 and 1 went
    EXPECT_EQ(rows.ended, (std::vector<IndexPath>{{0, 0}, {0, 1}}));
    rows.ended.clear();
    // Row 15 is off the screen and has no cell, so reloading it ends no display. Row 3 is reported
    // although it comes straight back.
    table->reloadRowsAtIndexPaths({{0, 3}, {0, 15}});
    EXPECT_EQ(rows.ended, (std::vector<IndexPath>{{0, 3}}));
    rows.ended.clear();
    table->reloadData();
    EXPECT_EQ(rows.ended.size(), 5u);
    EXPECT_EQ(table->visibleCells().size(), 5u);
}

TEST_F(TableViewTest, OnlyVisibleRowsGetCellsAndScrolledOffCellsAreReused)
{
    TableView* table = makeTable({0, 0, 320, 200});
    table->reloadData();
    // Rows of 44: 0..4 touch the first 200 points.
    EXPECT_EQ(rows.cellsMade, 5);
    EXPECT_EQ(rows.asked.size(), 5u);
    EXPECT_EQ(table->visibleCells().size(), 5u);
    TableViewCell* first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(first, nullptr);

    // Rows 0 to 4 leave all at once. Their cells must enter the queue before the new rows are
    // asked for, otherwise cellsMade would reach 10.
    table->setContentOffset({0, 440}); // rows 10..14
    EXPECT_EQ(rows.cellsMade, 5) << "the cells of rows 0..4 serve rows 10..14";
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 10})->textLabel()->text(), "0.10");
    EXPECT_EQ(table->reusableCellCount(), 0);

    // Scrolling a little brings row 15 in while row 10 still shows: one more cell.
    table->setContentOffset({0, 470});
    EXPECT_EQ(rows.cellsMade, 6);
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 10}));
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), (IndexPath{0, 15}));
    EXPECT_EQ(table->visibleCells().size(), 6u);

    // Reloading one row asks for that row only and hands back the cell it had.
    TableViewCell* row12 = table->cellForRowAtIndexPath({0, 12});
    rows.asked.clear();
    table->reloadRowsAtIndexPaths({{0, 12}});
    ASSERT_EQ(rows.asked.size(), 1u);
    EXPECT_EQ(rows.asked.front(), (IndexPath{0, 12}));
    // The same pointer returns because the old cell is queued before its row is asked for again.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 12}), row12);

    // A reload of everything asks again for the visible rows and keeps the cells.
    rows.asked.clear();
    table->reloadData();
    EXPECT_EQ(rows.asked.size(), 6u);
    EXPECT_EQ(rows.cellsMade, 6);
    // Back at the top, rows 0..4 reuse five of the six cells.
    table->setContentOffset({0, 0});
    EXPECT_EQ(rows.cellsMade, 6);
    EXPECT_EQ(table->reusableCellCount(), 1);
}

TEST_F(TableViewTest, ADelegateThatLaysTheTableOutWhileRowsShowGetsEveryRowWhereTheNewLayoutPutsIt)
{
    // A list that puts a header above its rows as soon as its first row shows (the way a list sets a
    // loading footer when its last row shows).
    TableView* table = makeTable({0, 0, 320, 200});
    auto* banner = new View(QRectF(0, 0, 320, 50));
    // The banner pushes the rows down by 50 in the middle of the pass that is placing them. Row 0
    // has to move as well, and row 4, which fitted before, no longer shows.
    rows.onWillDisplay = [&](TableView* t, const IndexPath& path) {
        if (path.row == 0)
            t->setTableHeaderView(banner);
    };
    table->reloadData();

    // Rows of 44 under 50 points: rows 0..3 show, row 4 starts below the screen.
    EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<IndexPath>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
    // A frame left over from the layout without the banner would be 50 points too high; row 3
    // belongs at 50 + 3 * 44 = 182.
    for (const IndexPath& path : table->indexPathsForVisibleRows())
        EXPECT_EQ(viewFrame(table->cellForRowAtIndexPath(path)), table->rectForRowAtIndexPath(path)) << path.row;
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 3}), QRectF(0, 182, 320, 44));
}

TEST_F(TableViewTest, InsertedAndDeletedRowsKeepTheOtherCellsAndMoveWithAnAnimationBlock)
{
    rows.rowsPerSection = {5};
    TableView* table = makeTable({0, 0, 320, 400});
    table->reloadData();
    std::vector<TableViewCell*> cells;
    for (int r = 0; r < 5; ++r)
        cells.push_back(table->cellForRowAtIndexPath({0, r}));

    // Outside a block, at once: one batch deletes the old row 1 and inserts a new row 0.
    table->beginUpdates();
    // Deletions name rows as they were before the batch, insertions as they are after it. Old rows
    // 0, 2, 3 and 4 become 1 to 4, and 5 - 1 + 1 gives the five rows the data source still
    // reports.
    table->deleteRowsAtIndexPaths({{0, 1}}, TableView::RowAnimation::Fade);
    table->insertRowsAtIndexPaths({{0, 0}}, TableView::RowAnimation::Top);
    table->endUpdates();
    // That it is hidden also shows that the inserted row did not take this cell, so it is still in
    // the queue at the end of the test.
    EXPECT_TRUE(cells[1]->isHidden()) << "the deleted row's cell waits for reuse";
    const std::vector<TableViewCell*> kept{cells[0], cells[2], cells[3], cells[4]};
    for (int r = 1; r < 5; ++r) {
        EXPECT_EQ(table->cellForRowAtIndexPath({0, r}), kept[size_t(r - 1)]) << "row " << r;
        EXPECT_EQ(viewFrame(kept[size_t(r - 1)]), table->rectForRowAtIndexPath({0, r}));
    }
    TableViewCell* added = table->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), added), 0);

    // Inside a block: the places are new at once, the drawing moves there and the gone row fades.
    rows.rowsPerSection = {4};
    // Both cells are fetched before the deletion, because afterwards the same paths mean other
    // rows.
    TableViewCell* gone = table->cellForRowAtIndexPath({0, 2});
    TableViewCell* below = table->cellForRowAtIndexPath({0, 3});
    const QRect drawnBefore = below->geometry();
    // The data source already reports four rows at this point, so the table's count agrees with it
    // once the row is taken out.
    ViewAnimation::animateWithDuration(400, [&] {
        table->deleteRowsAtIndexPaths({{0, 2}}, TableView::RowAnimation::Fade);
    });
    // The lookup and the frame follow the new order at once, while the widget's geometry stays at
    // the old place until the clock moves.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), below);
    EXPECT_EQ(viewFrame(below), table->rectForRowAtIndexPath({0, 2}));
    EXPECT_EQ(below->geometry(), drawnBefore);
    // The deleted cell no longer belongs to a row but must stay on screen, or there would be
    // nothing to fade.
    EXPECT_FALSE(table->indexPathForCell(gone));
    EXPECT_FALSE(gone->isHidden());
    // Half of the 400 ms, so the alpha lies strictly between its ends and the row below is on its
    // way up.
    advance(200);
    EXPECT_GT(animation_detail::presentedAlpha(gone), 0);
    EXPECT_LT(animation_detail::presentedAlpha(gone), 1);
    EXPECT_LT(below->geometry().top(), drawnBefore.top());
    advance(200);
    // Lets work queued by the end of the animation run before the cell is expected to be hidden.
    drainMainQueue();
    EXPECT_TRUE(gone->isHidden());
    EXPECT_EQ(below->geometry(), pixelRectForFrame(table->rectForRowAtIndexPath({0, 2})));
    // The cell deleted by the first batch and the one that has just faded out.
    EXPECT_EQ(table->reusableCellCount(), 2);
}

TEST_F(TableViewTest, AnUnloadedTableLoadsItselfWhenLaidOutAndDefaultsToOneSection)
{
    rows.answersSections = false;
    TableView* table = makeTable({0, 0, 320, 100});
    EXPECT_EQ(table->visibleCells().size(), 0u);
    // No reloadData is called; the pending layout does the loading. In 100 points rows 0 to 2
    // show, the last of them from 88 to 132.
    drainMainQueue();
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->visibleCells().size(), 3u);
}

TEST_F(TableViewTest, HeaderViewsAreOwnedAndPlacedAboveTheirRows)
{
    rows.rowsPerSection = {2, 2};
    rows.makeHeaderViews = true;
    TableView* table = makeTable({0, 0, 320, 400});
    table->reloadData();
    // A QPointer turns null when its object is deleted, which is how the test sees that the table
    // has let the view go.
    QPointer<QWidget> header1 = table->headerViewForSection(1);
    ASSERT_TRUE(header1);
    // Header 0 takes 30 and its two rows 88, so header 1 starts at 118 and its first row at 148.
    EXPECT_EQ(viewFrame(header1), QRectF(0, 30 + 88, 320, 30)) << "height from the view when not answered";
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).top(), 148);
    EXPECT_EQ(superview(header1), table);
    // A reload with new header views lets the old ones go.
    table->reloadData();
    // The old views need not be gone as soon as the reload returns, so the queue is drained before
    // looking.
    drainMainQueue();
    EXPECT_TRUE(header1.isNull());
    EXPECT_NE(table->headerViewForSection(1), nullptr);
}

TEST_F(TableViewTest, TappingRowsSelectsAndDeselectsThroughTheDelegate)
{
    TableView* table = makeTable({0, 64, 320, 300});
    table->reloadData();
    // In window coordinates: 64 to the table's top, 2 * 44 for the rows above, and 20 to land
    // inside row 2.
    Touch::tap(window, QPointF(160, 64 + 2 * 44 + 20));
    Touch::tap(window, QPointF(160, 64 + 3 * 44 + 20));
    // One row is selected at a time, and the old one is given up before the new one is reported.
    EXPECT_EQ(rows.events, (std::vector<std::string>{"select 2", "deselect 2", "select 3"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());

    table->setAllowsSelection(false);
    Touch::tap(window, QPointF(160, 64 + 20));
    EXPECT_EQ(rows.events.size(), 3u);
}

TEST_F(TableViewTest, DraggingReportsTheScrollCallbacksAndBouncesBackPastTheTop)
{
    TableView* table = makeTable({0, 0, 320, 400});
    table->reloadData();

    // A drag up scrolls the content by the distance moved once the drag has started.
    Touch::drag(window, {160, 300}, {160, 150}, 15);
    EXPECT_EQ(rows.events, (std::vector<std::string>{"willBeginDragging", "didScroll", "didEndDragging"}));
    EXPECT_GT(table->contentOffset().y(), 100);
    // The finger goes down at y = 300, inside row 6, which runs from 264 to 308.
    EXPECT_TRUE(rows.events.end() == std::find(rows.events.begin(), rows.events.end(), "select 6"))
        << "the row under the drag is not selected";

    // Pulled down past the top, the content follows by half and springs back to the inset that
    // the delegate set when the drag ended (a refresh header holding its place).
    table->setContentOffset({0, 0});
    // Drops what the first drag and the jump to the top have recorded.
    rows.events.clear();
    // The spring-back has to take its target after this hook has run: with a top inset of 60 the
    // content rests at -60, not at 0.
    rows.onEndDragging = [](ScrollView* scrollView) { scrollView->setContentInset({60, 0, 0, 0}); };
    Touch::drag(window, {160, 100}, {160, 300}, 20);
    // A pull of 200 points halved is 100, less what the drag needs before it starts, hence a bound
    // of -80.
    EXPECT_LT(table->contentOffset().y(), -80);
    EXPECT_EQ(rows.events, (std::vector<std::string>{"willBeginDragging", "didScroll", "didEndDragging decelerate",
                                                     "willBeginDecelerating"}));
    EXPECT_TRUE(table->isDecelerating());
    advance(ScrollView::kBounceDurationMs);
    EXPECT_EQ(table->contentOffset(), QPointF(0, -60));
    EXPECT_EQ(rows.events.back(), "didEndDecelerating");
    EXPECT_FALSE(table->isDecelerating());
}

} // namespace
