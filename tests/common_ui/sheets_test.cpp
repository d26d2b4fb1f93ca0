/*
 * Checks three ways of offering a list of choices: LuvoActionSheet with its delegate,
 * JyActionSheet with a click handler, and the plain table of OptionsTableViewController. The tests
 * show each one, tap a row, a button or the area outside, and compare what was reported. For
 * LuvoActionSheet they also follow its lifetime, since it slides out and deletes itself, so time
 * has to be advanced and the main queue drained before its end can be seen.
 */
#include "Luvo/Common/JyActionSheet.h"
#include "Luvo/Common/LuvoActionSheet.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/OptionsTableViewController.h"

#include "platform/uikit/touch.h"
#include "tests/common_ui/common_ui_fixture.h"

namespace {

using Log = std::vector<std::string>;

// Both callbacks write to one log, so a test can check their order and not only that they came.
class SheetRecorder : public LuvoActionSheetDelegate {
public:
    Log log;
    void actionSheetClickedButtonAtIndex(LuvoActionSheet*, int index) override
    {
        log.push_back("clicked " + std::to_string(index));
    }
    void actionSheetCanceled(LuvoActionSheet*) override { log.push_back("canceled"); }
};

class ActionSheetTest : public CommonUITest {
protected:
    // Shows the sheet and lets it slide in.
    LuvoActionSheet* show(LuvoActionSheet* sheet)
    {
        // The table moves during the slide, so frames and taps are meaningful only once the
        // animation time has passed.
        sheet->showActionSheet();
        advance(LuvoActionSheet::kAnimationDurationMs);
        return sheet;
    }
    QColor rowColor(LuvoActionSheet* sheet, int row)
    {
        // The cell is used without a null check, so `row` must be one that the table currently
        // shows.
        return sheet->tableView()->cellForRowAtIndexPath({0, row})->textLabel()->textColor();
    }
    void tapRow(LuvoActionSheet* sheet, int row) { Touch::tap(sheet->tableView()->cellForRowAtIndexPath({0, row})); }
    SheetRecorder recorder;
};

TEST_F(ActionSheetTest, RowsAreOthersThenDestructiveThenCancel)
{
    // QPointer turns null when the sheet is deleted, which is how the end of the test sees it go.
    // "B" as the highlighted title only marks one of the other buttons and adds no row, so there
    // are four rows and not five.
    QPointer<LuvoActionSheet> sheet = show(new LuvoActionSheet("Title", &recorder, "C", "D", "B", {"A", "B"}));
    EXPECT_EQ(sheet->buttonTitles(), (QStringList{"A", "B", "D", "C"}));
    EXPECT_EQ(superview(sheet), keyWindow());
    EXPECT_EQ(viewBackgroundColor(sheet), QColor(0, 0, 0, 128));
    // Four rows of 52 end at the window's bottom edge.
    EXPECT_EQ(viewFrame(sheet->tableView()), QRectF(0, 568 - 208, 320, 208));
    EXPECT_EQ(rowColor(sheet, 0), LuvoPalette::kDarkText);
    EXPECT_EQ(rowColor(sheet, 1), LuvoPalette::kAccent) << "the highlighted title";
    EXPECT_EQ(rowColor(sheet, 2), QColor(255, 59, 48));
    EXPECT_EQ(rowColor(sheet, 3), LuvoPalette::kSecondaryText);
    EXPECT_EQ(sheet->indexHighlightedBtn(), 1);
    EXPECT_EQ(sheet->indexDestructiveBtn(), 2);
    EXPECT_EQ(sheet->indexCancelBtn(), 3);
    auto* rule = sheet->tableView()->cellForRowAtIndexPath({0, 0})->findChild<View*>("rule");
    ASSERT_NE(rule, nullptr);
    // The rule sits at the very bottom of its row: 52 - 0.6 = 51.4.
    EXPECT_EQ(viewFrame(rule), QRectF(0, 51.4, 320, 0.6));

    tapRow(sheet, 3);
    // A tap on the cancel row is reported twice, first as an ordinary click with its index and
    // then as a cancel.
    EXPECT_EQ(recorder.log, (Log{"clicked 3", "canceled"}));
    advance(LuvoActionSheet::kAnimationDurationMs);
    drainMainQueue();
    EXPECT_TRUE(sheet.isNull()) << "slid out and gone";
}

TEST_F(ActionSheetTest, EmptyDestructiveAndMissingCancelAddNoRows)
{
    // A null cancel title and an empty destructive title both count as absent, so the only row is
    // at index 0 and its tap reports no cancel.
    LuvoActionSheet* sheet = show(new LuvoActionSheet({}, &recorder, {}, "", {}, {"Only"}));
    EXPECT_EQ(sheet->buttonTitles(), (QStringList{"Only"}));
    tapRow(sheet, 0);
    EXPECT_EQ(recorder.log, (Log{"clicked 0"}));
}

TEST_F(ActionSheetTest, OnlyTheLastRowDrawnWithTheCancelTextReportsACancel)
{
    // An ordinary button has the same text as the cancel button. Colour goes by the text, so rows
    // 0 and 2 look alike, but the cancel report goes by position, and row 0 gives only a click.
    LuvoActionSheet* sheet = show(new LuvoActionSheet({}, &recorder, "Cancel", {}, {}, {"Cancel", "Other"}));
    EXPECT_EQ(rowColor(sheet, 0), LuvoPalette::kSecondaryText);
    EXPECT_EQ(rowColor(sheet, 2), LuvoPalette::kSecondaryText);
    EXPECT_EQ(sheet->indexCancelBtn(), 2);
    tapRow(sheet, 0);
    EXPECT_EQ(recorder.log, (Log{"clicked 0"}));
}

TEST_F(ActionSheetTest, TouchingTheDimmedAreaClosesWithoutAWord)
{
    QPointer<LuvoActionSheet> sheet = show(new LuvoActionSheet({}, &recorder, "Cancel", {}, {}, {"A"}));
    // Two rows of 52 begin at 568 - 104 = 464, so y = 100 is well above the table.
    Touch::tap(window, QPointF(160, 100));
    advance(LuvoActionSheet::kAnimationDurationMs);
    drainMainQueue();
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_TRUE(sheet.isNull());
}

TEST_F(ActionSheetTest, PlatformSheetCarriesUserData)
{
    auto* sheet = new JyActionSheet("Report", nullptr, "Cancel", {}, {"Spam"});
    sheet->setUserData(42);
    int chosen = -1;
    // Index and user data are combined in one number so that one check covers both: index 0 gives
    // 0 * 100 + 42 = 42, while index 1 would give 142.
    sheet->setClickedHandler([&, sheet](int index) { chosen = index * 100 + sheet->userData().toInt(); });
    sheet->showInView(root);
    advance(ActionSheet::kAnimationDurationMs);
    Touch::tap(sheet->buttonAtIndex(0));
    EXPECT_EQ(chosen, 42);
}

class Options : public OptionsTableViewControllerDelegate {
public:
    std::vector<int> rows;
    void didSelectItemAt(qint32 row) override { rows.push_back(row); }
};

TEST_F(ActionSheetTest, OptionListReportsRowsAndStaysAsItIs)
{
    auto* list = new OptionsTableViewController(TableView::Style::Plain);
    Options options;
    list->setItems({"Share", "Report", "Block"});
    list->setDelegate(&options);
    setRootViewController(window, list);
    TableView* table = list->tableView();
    // Rows are 30 high, so the third one starts at 60.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), QRectF(0, 60, 320, 30));
    TableViewCell* cell = table->cellForRowAtIndexPath({0, 1});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "Cell");
    EXPECT_EQ(cell->textLabel()->text(), "Report");
    EXPECT_EQ(cell->textLabel()->font().pixelSize(), 15);
    EXPECT_EQ(cell->selectionStyle(), TableViewCell::SelectionStyle::Gray);
    EXPECT_EQ(cell->separatorInset(), (EdgeInsets{0, 0, 0, 0}));
    Touch::tap(cell);
    EXPECT_EQ(options.rows, (std::vector<int>{1}));
    EXPECT_TRUE(cell->isSelected()) << "the list does not deselect";
    EXPECT_EQ(rootViewController(window), list) << "nor close itself";
    EXPECT_FALSE(list->shouldAutorotate());
    EXPECT_EQ(list->supportedInterfaceOrientations(), Qt::PortraitOrientation);
}

} // namespace
