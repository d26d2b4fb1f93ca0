/*
 * Renders a navigation controller with a table of 30 rows into a PNG in the test's sandbox, then
 * reads the file back and checks its signature, its size, two colours and that text was drawn.
 */
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/table_view_controller.h"
#include "tests/uikit/uikit_fixture.h"

#include <QSet>

namespace {

class Numbers : public TableViewController {
public:
    Numbers() { setTitle("Numbers"); }
    int tableViewNumberOfRowsInSection(TableView*, int) override { return 30; }
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        TableViewCell* cell = table->dequeueReusableCellWithIdentifier("n");
        if (!cell)
            cell = new TableViewCell(TableViewCell::Style::Default, "n");
        // Set on new and reused cells alike, since a reused one still carries the text of another
        // row.
        cell->textLabel()->setText(QString("Row %1").arg(path.row));
        cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        return cell;
    }
};

using ScreenshotTest = UIKitTest;

TEST_F(ScreenshotTest, ATestScreenRendersToAPhoneSizedPng)
{
    auto* nav = new NavigationController(new Numbers);
    nav->navigationBar()->setBarTintColor(QColor(96, 184, 234));
    setRootViewController(window, nav);
    // Nothing here calls reloadData, so the pending layout has to run first for the table to load
    // its rows.
    drainMainQueue();
    const QString path = sandboxPath() + "/screen.png";
    ASSERT_TRUE(window->saveScreenshot(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.peek(8).startsWith("\x89PNG\r\n\x1a\n"));
    const QImage shot(path);
    ASSERT_EQ(shot.size(), QSize(320, 568));
    EXPECT_EQ(QColor(shot.pixel(5, 40)), QColor(96, 184, 234)) << "the navigation bar";
    EXPECT_EQ(QColor(shot.pixel(300, 300)), QColor(Qt::white)) << "a row's background";
    // Text was drawn: the rows' labels leave dark pixels on the left.
    int dark = 0;
    // Counts pixels with a grey value below 128. The bar's colour comes to 161 and white to 255,
    // so neither adds to the sum.
    for (int y = 64; y < 568; ++y)
        for (int x = 10; x < 100; ++x)
            dark += qGray(shot.pixel(x, y)) < 128;
    EXPECT_GT(dark, 200);
}

} // namespace
