#include "platform/uikit/table_view.h"

#include "platform/uikit/animation.h"
#include "platform/uikit/colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const QColor kSelectedBackground(217, 217, 217);
constexpr qreal kAccessoryWidth = 33;

} // namespace

// --- Cell ----------------------------------------------------------------------------------------

TableViewCell::TableViewCell(Style style, const QString& reuseIdentifier, QWidget* parent)
    : View(parent), style_(style), reuseIdentifier_(reuseIdentifier), contentView_(new View)
{
    setViewFrame(this, {0, 0, 320, TableView::kDefaultRowHeight});
    setViewBackgroundColor(this, Qt::white);
    addSubview(this, contentView_);
    layoutSubviews();
}

Label* TableViewCell::textLabel()
{
    if (!textLabel_) {
        textLabel_ = new Label;
        addSubview(contentView_, textLabel_);
        setNeedsLayout();
        layoutSubviews();
    }
    return textLabel_;
}

Label* TableViewCell::detailTextLabel()
{
    if (!detailTextLabel_) {
        detailTextLabel_ = new Label;
        detailTextLabel_->setFont(systemFontOfSize(style_ == Style::Subtitle ? 12 : 17));
        detailTextLabel_->setTextColor(style_ == Style::Value1 ? SystemColor::kGray : Qt::black);
        addSubview(contentView_, detailTextLabel_);
        layoutSubviews();
    }
    return detailTextLabel_;
}

ImageView* TableViewCell::imageView()
{
    if (!imageView_) {
        imageView_ = new ImageView;
        imageView_->setContentMode(ContentMode::Center);
        addSubview(contentView_, imageView_);
        layoutSubviews();
    }
    return imageView_;
}

void TableViewCell::setSelectionStyle(SelectionStyle style)
{
    selectionStyle_ = style;
    showSelectionState();
}

void TableViewCell::setAccessoryType(AccessoryType type)
{
    accessoryType_ = type;
    layoutSubviews();
    update();
}

void TableViewCell::setAccessoryView(QWidget* view)
{
    if (accessoryView_ == view)
        return;
    if (accessoryView_)
        removeFromSuperview(accessoryView_);
    accessoryView_ = view;
    if (view)
        addSubview(this, view);
    layoutSubviews();
}

void TableViewCell::setSelectedBackgroundView(QWidget* view)
{
    if (selectedBackgroundView_ == view)
        return;
    if (selectedBackgroundView_)
        removeFromSuperview(selectedBackgroundView_);
    selectedBackgroundView_ = view;
    if (view) {
        insertSubviewAtIndex(this, view, 0);
        setViewFrame(view, viewBounds(this));
    }
    showSelectionState();
}

void TableViewCell::setSeparatorInset(const EdgeInsets& inset)
{
    separatorInset_ = inset;
    update();
}

void TableViewCell::setSelected(bool selected, bool)
{
    selected_ = selected;
    showSelectionState();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    highlighted_ = highlighted;
    showSelectionState();
}

void TableViewCell::showSelectionState()
{
    const bool shows = (selected_ || highlighted_) && selectionStyle_ != SelectionStyle::None;
    if (selectedBackgroundView_)
        setViewHidden(selectedBackgroundView_, !shows);
    update();
}

void TableViewCell::prepareForReuse()
{
    setSelected(false);
    setHighlighted(false);
}

TableView* TableViewCell::tableView() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* table = qobject_cast<TableView*>(w))
            return table;
    return nullptr;
}

void TableViewCell::layoutSubviews()
{
    const QRectF bounds = viewBounds(this);
    qreal contentWidth = bounds.width();
    if (accessoryView_) {
        const QRectF a = viewFrame(accessoryView_);
        setViewFrame(accessoryView_,
                     {bounds.width() - a.width() - 15, (bounds.height() - a.height()) / 2, a.width(), a.height()});
        contentWidth -= a.width() + 15;
    } else if (accessoryType_ != AccessoryType::None) {
        contentWidth -= kAccessoryWidth;
    }
    setViewFrame(contentView_, {0, 0, contentWidth, bounds.height()});
    if (selectedBackgroundView_)
        setViewFrame(selectedBackgroundView_, bounds);

    qreal x = 15;
    if (imageView_ && imageView_->image()) {
        const QSizeF size = imageView_->image()->size();
        setViewFrame(imageView_, {15, (bounds.height() - size.height()) / 2, size.width(), size.height()});
        x = 15 + size.width() + 15;
    } else if (imageView_) {
        setViewFrame(imageView_, {});
    }
    const qreal right = contentWidth - 15;
    if (style_ == Style::Subtitle && detailTextLabel_ && !detailTextLabel_->text().isEmpty()) {
        const qreal h1 = textLabel_ ? textLabel_->sizeThatFits({}).height() : 0;
        const qreal h2 = detailTextLabel_->sizeThatFits({}).height();
        const qreal top = (bounds.height() - h1 - h2) / 2;
        if (textLabel_)
            setViewFrame(textLabel_, {x, top, right - x, h1});
        setViewFrame(detailTextLabel_, {x, top + h1, right - x, h2});
        return;
    }
    if (textLabel_)
        setViewFrame(textLabel_, {x, 0, right - x, bounds.height()});
    if (detailTextLabel_) {
        detailTextLabel_->setTextAlignment(Qt::AlignRight);
        setViewFrame(detailTextLabel_, {x, 0, right - x, bounds.height()});
    }
}

void TableViewCell::drawRect(QPainter& painter, const QRectF& rect)
{
    if ((selected_ || highlighted_) && selectionStyle_ != SelectionStyle::None && !selectedBackgroundView_)
        painter.fillRect(rect, kSelectedBackground);
    if (accessoryType_ == AccessoryType::DisclosureIndicator) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(199, 199, 204), 2));
        const qreal x = rect.right() - 20, y = rect.center().y();
        painter.drawPolyline(QPolygonF{{x - 4, y - 7}, {x + 3, y}, {x - 4, y + 7}});
        painter.restore();
    } else if (accessoryType_ == AccessoryType::Checkmark) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SystemColor::kTint, 2));
        const qreal x = rect.right() - 26, y = rect.center().y();
        painter.drawPolyline(QPolygonF{{x, y}, {x + 4, y + 5}, {x + 13, y - 6}});
        painter.restore();
    }
    if (drawsSeparator_) {
        const qreal y = rect.bottom() - 0.5;
        painter.fillRect(QRectF(rect.left() + separatorInset_.left, y,
                                rect.width() - separatorInset_.left - separatorInset_.right, 0.5),
                         separatorColor_);
    }
}

void TableViewCell::mousePressEvent(QMouseEvent* event)
{
    TableView* table = tableView();
    if (event->button() != Qt::LeftButton || !table || !table->allowsSelection()) {
        event->ignore();
        return;
    }
    pressed_ = true;
    setHighlighted(true);
    event->accept();
}

void TableViewCell::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    setHighlighted(false);
    if (rect().contains(event->position().toPoint()))
        if (TableView* table = tableView())
            table->cellTapped(this);
    event->accept();
}

bool TableViewCell::event(QEvent* event)
{
    if (event->type() == kTouchesCancelledEvent && pressed_) {
        pressed_ = false;
        setHighlighted(false);
        return true;
    }
    return View::event(event);
}

// --- Table ---------------------------------------------------------------------------------------

TableView::TableView(const QRectF& frame, Style style, QWidget* parent) : ScrollView(frame, parent), style_(style)
{
    setAlwaysBounceVertical(true);
    setViewBackgroundColor(this, style == Style::Grouped ? QColor(239, 239, 244) : QColor(Qt::white));
    setClipsToBounds(this, true);
}

TableView::~TableView() = default;

void TableView::setDelegate(TableViewDelegate* delegate)
{
    tableDelegate_ = delegate;
    ScrollView::setDelegate(delegate);
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    separatorStyle_ = style;
    for (const auto& [path, cell] : visible_)
        if (cell)
            configureCell(cell, path);
}

void TableView::setSeparatorColor(const QColor& color)
{
    separatorColor_ = color;
    for (const auto& [path, cell] : visible_)
        if (cell)
            configureCell(cell, path);
}

void TableView::adopt(QWidget* view)
{
    if (view && superview(view) != this)
        addSubview(this, view);
}

void TableView::discard(QWidget* view)
{
    // A view the delegate hands out again is added back before this lets it go.
    if (view)
        removeFromSuperview(view);
}

void TableView::setTableHeaderView(QWidget* view)
{
    if (tableHeaderView_ == view)
        return;
    discard(tableHeaderView_);
    tableHeaderView_ = view;
    adopt(view);
    computeLayout(false);
    tile();
}

void TableView::setTableFooterView(QWidget* view)
{
    if (tableFooterView_ == view)
        return;
    discard(tableFooterView_);
    tableFooterView_ = view;
    adopt(view);
    computeLayout(false);
    tile();
}

void TableView::reloadData()
{
    loaded_ = true;
    const auto shown = std::map(visible_);
    visible_.clear();
    for (const auto& [path, cell] : shown)
        if (cell)
            endDisplaying(cell, path);
    selected_.reset();
    computeLayout(true);
    tile();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths)
{
    if (!loaded_) {
        reloadData();
        return;
    }
    for (const IndexPath& path : indexPaths) {
        auto it = visible_.find(path);
        if (it == visible_.end())
            continue;
        const QPointer<TableViewCell> cell = it->second;
        visible_.erase(it);
        if (cell)
            endDisplaying(cell, path);
    }
    computeLayout(false);
    tile();
}

void TableView::endUpdates()
{
    if (updateDepth_ > 0 && --updateDepth_ > 0)
        return;
    applyRowChanges();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation animation)
{
    for (const IndexPath& path : indexPaths)
        pendingInserts_.emplace_back(path, animation);
    if (updateDepth_ == 0)
        applyRowChanges();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation animation)
{
    for (const IndexPath& path : indexPaths)
        pendingDeletes_.emplace_back(path, animation);
    if (updateDepth_ == 0)
        applyRowChanges();
}

void TableView::applyRowChanges()
{
    auto deletes = std::move(pendingDeletes_);
    auto inserts = std::move(pendingInserts_);
    pendingDeletes_.clear();
    pendingInserts_.clear();
    if (!loaded_) {
        reloadData();
        return;
    }
    if (!deletes.empty() || !inserts.empty())
        selected_.reset();
    const auto byPath = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::sort(deletes.begin(), deletes.end(), byPath);
    std::sort(inserts.begin(), inserts.end(), byPath);
    const std::vector<LeavingRow> leaving = moveShownCells(deletes, inserts);
    QPointer<TableView> self(this);
    computeLayout(false);
    tile();
    if (!self)
        return;
    const qint64 duration = ViewAnimation::enclosingDurationMs();
    fadeLeavingRows(leaving, duration);
    if (duration > 0)
        bringInNewRows(inserts, duration);
}

// The shown cells follow their rows: deletions from the bottom up, then insertions from the top
// down, so each index means what the caller meant. Returns the cells of deleted rows.
std::vector<TableView::LeavingRow> TableView::moveShownCells(const std::vector<RowChange>& deletes,
                                                             const std::vector<RowChange>& inserts)
{
    std::vector<LeavingRow> leaving;
    for (auto it = deletes.rbegin(); it != deletes.rend(); ++it) {
        const IndexPath gone = it->first;
        std::map<IndexPath, QPointer<TableViewCell>> moved;
        for (const auto& [path, cell] : visible_) {
            if (path == gone) {
                if (cell)
                    leaving.push_back({cell, path, it->second});
            } else if (path.section == gone.section && path.row > gone.row) {
                moved[IndexPath{path.section, path.row - 1}] = cell;
            } else {
                moved[path] = cell;
            }
        }
        visible_ = std::move(moved);
    }
    for (const auto& change : inserts) {
        const IndexPath& added = change.first;
        std::map<IndexPath, QPointer<TableViewCell>> moved;
        for (const auto& [path, cell] : visible_) {
            if (path.section == added.section && path.row >= added.row)
                moved[IndexPath{path.section, path.row + 1}] = cell;
            else
                moved[path] = cell;
        }
        visible_ = std::move(moved);
    }
    return leaving;
}

// A deleted row stays drawn where it was while the block runs, fading, then waits for reuse.
void TableView::fadeLeavingRows(const std::vector<LeavingRow>& leaving, qint64 duration)
{
    QPointer<TableView> self(this);
    for (const auto& [cell, path, animation] : leaving) {
        if (!cell)
            continue;
        if (duration <= 0 || animation == RowAnimation::None) {
            endDisplaying(cell, path);
            continue;
        }
        ViewAnimation::animateWithDuration(
            duration, [cell = cell] { setViewAlpha(cell, 0); },
            [self, cell = cell, path = path](bool) {
                if (!self || !cell)
                    return;
                setViewAlpha(cell, 1);
                if (self->indexPathForCell(cell))
                    return; // taken again meanwhile
                self->endDisplaying(cell, path);
            });
    }
}

// A new row starts at its place (a reused cell would otherwise travel from its old one), or above
// it, under the rows before it, for Top; Fade brings it in from transparent.
void TableView::bringInNewRows(const std::vector<RowChange>& inserts, qint64 duration)
{
    for (const auto& [path, animation] : inserts) {
        TableViewCell* cell = cellForRowAtIndexPath(path);
        if (!cell)
            continue;
        const QRect placed =
            pixelRectForFrame(rectForRowAtIndexPath(path)).translated(-viewBounds(this).topLeft().toPoint());
        cell->setGeometry(animation == RowAnimation::Top ? placed.translated(0, -placed.height()) : placed);
        setViewFrame(cell, rectForRowAtIndexPath(path));
        if (animation == RowAnimation::Fade) {
            animation_detail::applyAlpha(cell, 0);
            ViewAnimation::animateWithDuration(duration, [cell] { setViewAlpha(cell, 1); });
        }
    }
}

void TableView::computeLayout(bool askForViews)
{
    TableViewDataSource* source = dataSource();
    TableViewDelegate* delegate = this->delegate();
    std::vector<Section> old = std::move(sections_);
    sections_.clear();
    const int sectionCount =
        source ? std::max(0, askOptional(source,
                                         [this](TableViewDataSource& d) { return d.numberOfSectionsInTableView(this); })
                                 .value_or(1))
               : 0;
    qreal y = tableHeaderView_ ? viewFrame(tableHeaderView_).height() : 0;
    for (int s = 0; s < sectionCount; ++s) {
        Section section;
        if (askForViews || s >= int(old.size())) {
            section.header = delegate ? delegate->tableViewViewForHeaderInSection(this, s) : nullptr;
            section.footer = delegate ? delegate->tableViewViewForFooterInSection(this, s) : nullptr;
        } else {
            section.header = old[s].header;
            section.footer = old[s].footer;
        }
        auto headerHeight =
            askOptional(delegate, [&](TableViewDelegate& d) { return d.tableViewHeightForHeaderInSection(this, s); });
        section.headerHeight = headerHeight     ? *headerHeight
                               : section.header ? viewFrame(section.header).height()
                                                : sectionHeaderHeight_;
        auto footerHeight =
            askOptional(delegate, [&](TableViewDelegate& d) { return d.tableViewHeightForFooterInSection(this, s); });
        section.footerHeight = footerHeight     ? *footerHeight
                               : section.footer ? viewFrame(section.footer).height()
                                                : sectionFooterHeight_;
        section.top = y;
        y += section.headerHeight;
        const int rows = std::max(0, source->tableViewNumberOfRowsInSection(this, s));
        section.rowTops.reserve(size_t(rows));
        section.rowHeights.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            const IndexPath path{s, r};
            const qreal height = askOptional(delegate, [&](TableViewDelegate& d) {
                                     return d.tableViewHeightForRowAtIndexPath(this, path);
                                 }).value_or(rowHeight_);
            section.rowTops.push_back(y);
            section.rowHeights.push_back(height);
            y += height;
        }
        y += section.footerHeight;
        sections_.push_back(std::move(section));
    }
    // Views of the old layout that the new one does not use any more.
    for (const Section& section : old) {
        for (const QPointer<QWidget>& view : {section.header, section.footer}) {
            if (!view)
                continue;
            const bool kept = std::any_of(sections_.begin(), sections_.end(),
                                          [&](const Section& s) { return s.header == view || s.footer == view; });
            if (!kept)
                discard(view);
        }
    }
    if (tableHeaderView_)
        setViewFrame(tableHeaderView_, {0, 0, viewFrame(this).width(), viewFrame(tableHeaderView_).height()});
    if (tableFooterView_) {
        setViewFrame(tableFooterView_, {0, y, viewFrame(this).width(), viewFrame(tableFooterView_).height()});
        y += viewFrame(tableFooterView_).height();
    }
    setContentSize({viewFrame(this).width(), y});
    placeSectionViews();
}

void TableView::placeSectionViews()
{
    for (size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        if (section.header) {
            adopt(section.header);
            setViewFrame(section.header, rectForHeaderInSection(int(s)));
        }
        if (section.footer) {
            adopt(section.footer);
            setViewFrame(section.footer, rectForFooterInSection(int(s)));
        }
    }
}

int TableView::numberOfRowsInSection(int section) const
{
    if (section < 0 || section >= int(sections_.size()))
        return 0;
    return int(sections_[size_t(section)].rowHeights.size());
}

QRectF TableView::rectForRowAtIndexPath(const IndexPath& path) const
{
    if (path.section < 0 || path.section >= int(sections_.size()))
        return {};
    const Section& section = sections_[size_t(path.section)];
    if (path.row < 0 || path.row >= int(section.rowTops.size()))
        return {};
    return {0, section.rowTops[size_t(path.row)], viewFrame(this).width(), section.rowHeights[size_t(path.row)]};
}

QRectF TableView::rectForHeaderInSection(int s) const
{
    if (s < 0 || s >= int(sections_.size()))
        return {};
    return {0, sections_[size_t(s)].top, viewFrame(this).width(), sections_[size_t(s)].headerHeight};
}

QRectF TableView::rectForFooterInSection(int s) const
{
    if (s < 0 || s >= int(sections_.size()))
        return {};
    const Section& section = sections_[size_t(s)];
    qreal bottom = section.top + section.headerHeight;
    for (qreal h : section.rowHeights)
        bottom += h;
    return {0, bottom, viewFrame(this).width(), section.footerHeight};
}

QWidget* TableView::headerViewForSection(int s) const
{
    return s >= 0 && s < int(sections_.size()) ? sections_[size_t(s)].header.data() : nullptr;
}

QWidget* TableView::footerViewForSection(int s) const
{
    return s >= 0 && s < int(sections_.size()) ? sections_[size_t(s)].footer.data() : nullptr;
}

void TableView::tile()
{
    if (tiling_) {
        retilePending_ = true;
        return;
    }
    if (!loaded_)
        return;
    TableViewDataSource* source = dataSource();
    if (!source)
        return;
    tiling_ = true;
    QPointer<TableView> self(this);
    const QRectF visibleRect = viewBounds(this);
    if (!releaseRowsOffScreen(visibleRect))
        return;
    // The data source and delegate may lay the table out again from their callbacks (a footer set
    // when the last row shows): rows are read afresh each turn, and the table tiles once more after.
    retilePending_ = false;
    // Sections and rows lie in order down the table: start at the first that reaches the screen,
    // so a long table costs only its rows on screen.
    const auto firstSection = std::partition_point(sections_.begin(), sections_.end(), [&](const Section& section) {
        const qreal bottom = section.rowTops.empty() ? section.top + section.headerHeight
                                                     : section.rowTops.back() + section.rowHeights.back();
        return bottom <= visibleRect.top();
    });
    for (int s = int(firstSection - sections_.begin()); s < numberOfSections() && self; ++s) {
        if (sections_[size_t(s)].top >= visibleRect.bottom())
            break;
        const Section& rows = sections_[size_t(s)];
        const auto first = std::partition_point(rows.rowTops.begin(), rows.rowTops.end(), [&](const qreal& top) {
            return top + rows.rowHeights[size_t(&top - rows.rowTops.data())] <= visibleRect.top();
        });
        for (int r = int(first - rows.rowTops.begin()); r < numberOfRowsInSection(s) && self; ++r) {
            const IndexPath path{s, r};
            const QRectF rect = rectForRowAtIndexPath(path);
            if (rect.top() >= visibleRect.bottom())
                break;
            if (rect.height() <= 0 || !rect.intersects(visibleRect))
                continue;
            if (auto it = visible_.find(path); it != visible_.end())
                setViewFrame(it->second, rect);
            else
                showRow(source, path, rect);
        }
    }
    if (!self)
        return;
    tiling_ = false;
    if (retilePending_) {
        retilePending_ = false;
        tile();
    }
}

// Rows that left the screen go to the reuse queues first, so their cells can serve the new ones.
// False when the table went meanwhile.
bool TableView::releaseRowsOffScreen(const QRectF& visibleRect)
{
    QPointer<TableView> self(this);
    std::vector<std::pair<IndexPath, QPointer<TableViewCell>>> left;
    for (auto it = visible_.begin(); it != visible_.end();) {
        const QRectF rect = rectForRowAtIndexPath(it->first);
        if (!it->second || rect.isEmpty() || !rect.intersects(visibleRect)) {
            if (it->second)
                left.emplace_back(it->first, it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [path, cell] : left)
        if (self && cell)
            endDisplaying(cell, path);
    return !self.isNull();
}

// Asks the data source for the cell of a row that came on screen and places it.
void TableView::showRow(TableViewDataSource* source, const IndexPath& path, const QRectF& rect)
{
    QPointer<TableView> self(this);
    TableViewCell* cell = source->tableViewCellForRowAtIndexPath(this, path);
    if (!self || !cell)
        return;
    // A cell the data source did not take from the queue may still sit in it.
    for (auto& queue : reuse_)
        std::erase_if(queue, [cell](const QPointer<TableViewCell>& queued) { return queued == cell; });
    adopt(cell);
    insertSubviewAtIndex(this, cell, 0);
    setViewFrame(cell, rect);
    cell->layoutSubviews();
    setViewHidden(cell, false);
    cell->setSelected(selected_ == path);
    configureCell(cell, path);
    visible_[path] = cell;
    callOptional(delegate(),
                 [&](TableViewDelegate& d) { d.tableViewWillDisplayCellForRowAtIndexPath(this, cell, path); });
}

void TableView::configureCell(TableViewCell* cell, const IndexPath& path)
{
    const bool lastRow = path.row == numberOfRowsInSection(path.section) - 1;
    cell->drawsSeparator_ = separatorStyle_ == SeparatorStyle::SingleLine && !(style_ == Style::Grouped && lastRow);
    cell->separatorColor_ = separatorColor_;
    cell->update();
}

void TableView::endDisplaying(TableViewCell* cell, const IndexPath& path)
{
    enqueue(cell);
    callOptional(delegate(),
                 [&](TableViewDelegate& d) { d.tableViewDidEndDisplayingCellForRowAtIndexPath(this, cell, path); });
}

void TableView::enqueue(TableViewCell* cell)
{
    if (cell->pressed_)
        cell->pressed_ = false;
    setViewHidden(cell, true);
    if (cell->reuseIdentifier().isEmpty()) {
        discard(cell);
        return;
    }
    reuse_[cell->reuseIdentifier()].push_back(cell);
}

TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier)
{
    auto it = reuse_.find(identifier);
    if (it == reuse_.end())
        return nullptr;
    auto& queue = it.value();
    while (!queue.empty()) {
        QPointer<TableViewCell> cell = queue.back();
        queue.pop_back();
        if (cell) {
            cell->prepareForReuse();
            return cell;
        }
    }
    return nullptr;
}

int TableView::reusableCellCount() const
{
    int count = 0;
    for (const auto& queue : reuse_)
        for (const auto& cell : queue)
            count += cell ? 1 : 0;
    return count;
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& path) const
{
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second.data();
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const
{
    for (const auto& [path, visible] : visible_)
        if (visible == cell)
            return path;
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(const QPointF& point) const
{
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].rowTops.size(); ++r) {
            const qreal top = sections_[s].rowTops[r];
            if (point.y() >= top && point.y() < top + sections_[s].rowHeights[r])
                return IndexPath{int(s), int(r)};
        }
    return std::nullopt;
}

std::vector<TableViewCell*> TableView::visibleCells() const
{
    std::vector<TableViewCell*> cells;
    for (const auto& [path, cell] : visible_)
        if (cell)
            cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> paths;
    for (const auto& [path, cell] : visible_)
        paths.push_back(path);
    return paths;
}

void TableView::selectRowAtIndexPath(const IndexPath& path, bool)
{
    if (selected_ && *selected_ != path)
        if (TableViewCell* old = cellForRowAtIndexPath(*selected_))
            old->setSelected(false);
    selected_ = path;
    if (TableViewCell* cell = cellForRowAtIndexPath(path))
        cell->setSelected(true);
}

void TableView::deselectRowAtIndexPath(const IndexPath& path, bool animated)
{
    if (TableViewCell* cell = cellForRowAtIndexPath(path))
        cell->setSelected(false, animated);
    if (selected_ == path)
        selected_.reset();
}

void TableView::scrollToRowAtIndexPath(const IndexPath& path, bool animated)
{
    const QRectF rect = rectForRowAtIndexPath(path);
    if (!rect.isEmpty())
        scrollRectToVisible(rect, animated);
}

void TableView::cellTapped(TableViewCell* cell)
{
    const std::optional<IndexPath> path = indexPathForCell(cell);
    if (!path || !allowsSelection_)
        return;
    if (selected_ && *selected_ != *path) {
        const IndexPath old = *selected_;
        deselectRowAtIndexPath(old, false);
        callOptional(delegate(), [&](TableViewDelegate& d) { d.tableViewDidDeselectRowAtIndexPath(this, old); });
    }
    selectRowAtIndexPath(*path, false);
    callOptional(delegate(), [&](TableViewDelegate& d) { d.tableViewDidSelectRowAtIndexPath(this, *path); });
}

void TableView::contentOffsetDidChange()
{
    tile();
}

void TableView::layoutSubviews()
{
    // A table that was never loaded loads itself when it is first laid out, as on the platform.
    if (!loaded_) {
        if (dataSource())
            reloadData();
        return;
    }
    computeLayout(false);
    tile();
}
