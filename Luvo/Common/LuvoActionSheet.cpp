#include "Luvo/Common/LuvoActionSheet.h"

#include "Luvo/Common/LuvoPalette.h"

#include "platform/uikit/animation.h"
#include "platform/uikit/colors.h"
#include "platform/uikit/view_controller.h"
#include "platform/window.h"

#include <QMouseEvent>

namespace {

constexpr char kCellIdentifier[] = "cell";

// A text counts as equal only to a title that is there (a missing title equals nothing).
bool sameTitle(const QString& text, const QString& title)
{
    return !title.isNull() && text == title;
}

} // namespace

LuvoActionSheet::LuvoActionSheet(const QString& title, LuvoActionSheetDelegate* delegate,
                                 const QString& cancelButtonTitle, const QString& destructiveButtonTitle,
                                 const QString& highlightedButtonTitle, const QStringList& otherButtonTitles)
    : title_(title),
      cancelButtonTitle_(cancelButtonTitle),
      destructiveButtonTitle_(destructiveButtonTitle),
      highlightedTitle_(highlightedButtonTitle),
      otherButtonTitles_(otherButtonTitles),
      delegate_(delegate),
      tableView_(new TableView({}, TableView::Style::Plain))
{
    setObjectName(QStringLiteral("luvoActionSheet"));
    buttonTitles_ = otherButtonTitles;
    if (!destructiveButtonTitle.isEmpty())
        buttonTitles_.append(destructiveButtonTitle);
    if (!cancelButtonTitle.isEmpty())
        buttonTitles_.append(cancelButtonTitle);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
}

void LuvoActionSheet::showActionSheet()
{
    QWidget* parent = keyWindow();
    viewParent_ = parent;
    const QRectF bounds = viewBounds(parent);
    setViewFrame(this, bounds);
    setViewBackgroundColor(this, LuvoPalette::kDimmingOverlay);
    addSubview(parent, this);
    setViewHidden(this, false);
    raise();

    const qreal height = kRowHeight * buttonTitles_.size();
    setViewFrame(tableView_, {0, bounds.height(), bounds.width(), height});
    setViewBackgroundColor(tableView_, Qt::white);
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    tableView_->setScrollEnabled(false);
    addSubview(this, tableView_);
    tableView_->reloadData();
    ViewAnimation::animateWithDuration(kAnimationDurationMs, [this, bounds, height] {
        setViewFrame(tableView_, {0, bounds.height() - height, bounds.width(), height});
    });
}

void LuvoActionSheet::dismissActionSheet()
{
    if (dismissing_)
        return;
    dismissing_ = true;
    const QRectF frame = viewFrame(tableView_);
    const qreal height = viewBounds(this).height();
    QPointer<LuvoActionSheet> self(this);
    ViewAnimation::animateWithDuration(
        kAnimationDurationMs,
        [this, frame, height] {
            setViewFrame(tableView_, {frame.left(), height, frame.width(), frame.height()});
        },
        [self](bool) {
            if (self)
                removeFromSuperview(self);
        });
}

int LuvoActionSheet::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(buttonTitles_.size());
}

qreal LuvoActionSheet::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

TableViewCell* LuvoActionSheet::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Style::Default, kCellIdentifier);
        setViewBackgroundColor(cell, Qt::transparent);
        cell->textLabel()->setTextAlignment(Qt::AlignHCenter);
        auto* rule = new View(QRectF(0, 51.4, viewFrame(tableView).width(), LuvoPalette::kHairlineWidth));
        rule->setObjectName(QStringLiteral("rule"));
        setViewBackgroundColor(rule, LuvoPalette::kHairline);
        addSubview(cell, rule);
    }
    const int row = indexPath.row;
    const QString text = buttonTitles_.value(row);
    Label* label = cell->textLabel();
    label->setText(text);
    label->setTextColor(LuvoPalette::kDarkText);
    if (sameTitle(text, highlightedTitle_)) {
        label->setTextColor(LuvoPalette::kAccent);
        indexHighlightedBtn_ = row;
    } else if (sameTitle(text, destructiveButtonTitle_)) {
        label->setTextColor(SystemColor::kRed);
        indexDestructiveBtn_ = row;
    } else if (sameTitle(text, cancelButtonTitle_)) {
        label->setTextColor(LuvoPalette::kSecondaryText);
        indexCancelBtn_ = row;
    }
    return cell;
}

void LuvoActionSheet::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    QPointer<LuvoActionSheet> self(this);
    callOptional(delegate(),
                 [&](LuvoActionSheetDelegate& d) { d.actionSheetClickedButtonAtIndex(this, indexPath.row); });
    if (self && indexPath.row == indexCancelBtn_)
        callOptional(delegate(), [&](LuvoActionSheetDelegate& d) { d.actionSheetCanceled(this); });
    if (self)
        dismissActionSheet();
}

void LuvoActionSheet::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void LuvoActionSheet::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!viewFrame(tableView_).contains(event->position()))
        dismissActionSheet();
}
