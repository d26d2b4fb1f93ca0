// The platform's table view: sections of rows from a data source, heights from the delegate,
// section headers and footers, a table header and footer, reusable cells by identifier, reloads of
// everything or of some rows, selection by touch, and (as a scroll view) offset, insets and scroll
// callbacks.
//
//   TableViewCell* MyScreen::tableViewCellForRowAtIndexPath(TableView* table, const IndexPath& path)
//   {
//       TableViewCell* cell = table->dequeueReusableCellWithIdentifier("cell");
//       if (!cell)
//           cell = new TableViewCell(TableViewCell::Style::Default, "cell");
//       cell->textLabel()->setText(items_.at(path.row));
//       return cell;
//   }
//
// On reloadData the table asks for the number of sections and rows and for every height (row,
// header, footer) at once, then for the cells of the rows that show; scrolling asks for cells as
// rows come into view and puts the cells that leave it into the reuse queue of their identifier.
// The table owns its cells and the header and footer views it was given.
#pragma once

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"

#include <QHash>

#include <map>
#include <optional>
#include <vector>

class TableView;

class TableViewCell : public View {
    Q_OBJECT
public:
    enum class Style { Default, Value1, Value2, Subtitle };
    enum class SelectionStyle { None, Blue, Gray, Default };
    enum class AccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };

    explicit TableViewCell(Style style = Style::Default, const QString& reuseIdentifier = {},
                           QWidget* parent = nullptr);

    QString reuseIdentifier() const { return reuseIdentifier_; }
    Style style() const { return style_; }
    // Where the cell's content goes; it covers the cell except the accessory.
    View* contentView() const { return contentView_; }
    // Made on first use, inside the content view.
    Label* textLabel();
    Label* detailTextLabel();
    ImageView* imageView();

    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(SelectionStyle style);
    AccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(AccessoryType type);
    QWidget* accessoryView() const { return accessoryView_; }
    void setAccessoryView(QWidget* view);
    QWidget* selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(QWidget* view);
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& inset);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // Called when the cell comes out of the reuse queue, before it is handed out again.
    virtual void prepareForReuse();

protected:
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class TableView;
    TableView* tableView() const;
    void showSelectionState();

    Style style_;
    QString reuseIdentifier_;
    View* contentView_;
    Label* textLabel_ = nullptr;
    Label* detailTextLabel_ = nullptr;
    ImageView* imageView_ = nullptr;
    SelectionStyle selectionStyle_ = SelectionStyle::Default;
    AccessoryType accessoryType_ = AccessoryType::None;
    QPointer<QWidget> accessoryView_;
    QPointer<QWidget> selectedBackgroundView_;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    bool selected_ = false;
    bool highlighted_ = false;
    bool pressed_ = false;
    bool drawsSeparator_ = false;
    QColor separatorColor_;
};

class TableViewDataSource : public Protocol {
public:
    // Optional: one section when not answered.
    virtual int numberOfSectionsInTableView(TableView* tableView)
    {
        notImplemented();
        return 1;
    }
    virtual int tableViewNumberOfRowsInSection(TableView* tableView, int section) = 0;
    virtual TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // Optional: the table's rowHeight when not answered.
    virtual qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
    {
        notImplemented();
        return 0;
    }
    // Optional: the header view's own height when there is one, else the table's section header
    // height.
    virtual qreal tableViewHeightForHeaderInSection(TableView* tableView, int section)
    {
        notImplemented();
        return 0;
    }
    virtual qreal tableViewHeightForFooterInSection(TableView* tableView, int section)
    {
        notImplemented();
        return 0;
    }
    // The table takes the view over (see TableView on ownership).
    virtual QWidget* tableViewViewForHeaderInSection(TableView* tableView, int section) { return nullptr; }
    virtual QWidget* tableViewViewForFooterInSection(TableView* tableView, int section) { return nullptr; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                           const IndexPath& indexPath)
    {}
    // The cell has left the screen (scrolled away or reloaded) and waits in the reuse queue.
    virtual void tableViewDidEndDisplayingCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                                const IndexPath& indexPath)
    {}
    virtual void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {}
    virtual void tableViewDidDeselectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {}
};

class TableView : public ScrollView {
    Q_OBJECT
public:
    enum class Style { Plain, Grouped };
    enum class SeparatorStyle { None, SingleLine };
    // How an inserted or deleted row comes or goes inside an animation block: None at once,
    // Fade through its alpha, Top sliding down from above its place (a deleted row fades).
    enum class RowAnimation { None, Fade, Top };
    static constexpr qreal kDefaultRowHeight = 44;

    explicit TableView(const QRectF& frame = {}, Style style = Style::Plain, QWidget* parent = nullptr);
    ~TableView() override;

    Style style() const { return style_; }
    TableViewDataSource* dataSource() const { return dataSource_.get(); }
    void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
    TableViewDelegate* delegate() const { return tableDelegate_.get(); }
    void setDelegate(TableViewDelegate* delegate);

    qreal rowHeight() const { return rowHeight_; }
    void setRowHeight(qreal height) { rowHeight_ = height; }
    qreal sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(qreal height) { sectionHeaderHeight_ = height; }
    qreal sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(qreal height) { sectionFooterHeight_ = height; }
    SeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(SeparatorStyle style);
    QColor separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const QColor& color);
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& inset) { separatorInset_ = inset; }
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }

    // Above the first section and below the last; the table keeps their heights.
    QWidget* tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(QWidget* view);
    QWidget* tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(QWidget* view);

    virtual void reloadData();
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    // Heights asked again and rows moved, cells kept (a row that grows or shrinks). Between the
    // two, inserted and deleted rows are collected and applied together at endUpdates: deletions
    // by their index before the change, insertions by their index after it. The data source has
    // its new rows already. Inside an animation block the kept rows move with the block, deleted
    // rows go and inserted rows come as their RowAnimation says; outside one everything is at once.
    void beginUpdates() { ++updateDepth_; }
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation animation);

    TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);

    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    // The cell showing the row, or nullptr when the row is not on screen.
    TableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(const QPointF& point) const;
    std::vector<TableViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    QRectF rectForRowAtIndexPath(const IndexPath& indexPath) const;
    QRectF rectForHeaderInSection(int section) const;
    QRectF rectForFooterInSection(int section) const;
    QWidget* headerViewForSection(int section) const;
    QWidget* footerViewForSection(int section) const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    // Selects without telling the delegate, as on the platform.
    void selectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    void scrollToRowAtIndexPath(const IndexPath& indexPath, bool animated);

    // Cells waiting in the reuse queues (tests).
    int reusableCellCount() const;

protected:
    void contentOffsetDidChange() override;
    void layoutSubviews() override;

private:
    friend class TableViewCell;
    struct Section {
        qreal top = 0; // where the section's header starts
        qreal headerHeight = 0;
        qreal footerHeight = 0;
        std::vector<qreal> rowTops;
        std::vector<qreal> rowHeights;
        QPointer<QWidget> header;
        QPointer<QWidget> footer;
    };

    void computeLayout(bool askForViews);
    using RowChange = std::pair<IndexPath, RowAnimation>;
    struct LeavingRow {
        QPointer<TableViewCell> cell;
        IndexPath path;
        RowAnimation animation;
    };
    void applyRowChanges();
    std::vector<LeavingRow> moveShownCells(const std::vector<RowChange>& deletes,
                                           const std::vector<RowChange>& inserts);
    void fadeLeavingRows(const std::vector<LeavingRow>& leaving, qint64 duration);
    void bringInNewRows(const std::vector<RowChange>& inserts, qint64 duration);
    void placeSectionViews();
    void tile();
    bool releaseRowsOffScreen(const QRectF& visibleRect);
    void showRow(TableViewDataSource* source, const IndexPath& path, const QRectF& rect);
    void enqueue(TableViewCell* cell);
    void endDisplaying(TableViewCell* cell, const IndexPath& path);
    void configureCell(TableViewCell* cell, const IndexPath& indexPath);
    void cellTapped(TableViewCell* cell);
    void adopt(QWidget* view);
    void discard(QWidget* view);

    Style style_;
    WeakDelegate<TableViewDataSource> dataSource_;
    WeakDelegate<TableViewDelegate> tableDelegate_;
    qreal rowHeight_ = kDefaultRowHeight;
    qreal sectionHeaderHeight_ = 0;
    qreal sectionFooterHeight_ = 0;
    SeparatorStyle separatorStyle_ = SeparatorStyle::SingleLine;
    QColor separatorColor_{200, 199, 204};
    EdgeInsets separatorInset_{0, 15, 0, 0};
    bool allowsSelection_ = true;
    QPointer<QWidget> tableHeaderView_;
    QPointer<QWidget> tableFooterView_;
    std::vector<Section> sections_;
    std::map<IndexPath, QPointer<TableViewCell>> visible_;
    QHash<QString, std::vector<QPointer<TableViewCell>>> reuse_;
    std::optional<IndexPath> selected_;
    bool tiling_ = false;
    bool retilePending_ = false; // laid out again while tiling
    bool loaded_ = false;
    int updateDepth_ = 0;
    std::vector<RowChange> pendingDeletes_;
    std::vector<RowChange> pendingInserts_;
};
