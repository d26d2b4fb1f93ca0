/*
 * Builds a dropdown from a title button, a dimming overlay and a menu table inside that overlay,
 * and slides the table in and out. The constructor parks the table almost wholly above the top
 * edge; toggle() reads the overlay's hidden flag and picks show() or hide(). Both shift the table
 * from its current frame, so the shifts of one show and one hide have to cancel out.
 */
#include "Luvo/Common/LuvoRankingMenu.h"

#include "Luvo/Common/LuvoPalette.h"

#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"

namespace {

constexpr QRectF kTitleButtonFrame(0, 0, 200, 44);
constexpr qreal kTitleButtonTitleFontSize = 20;
constexpr qreal kCellTextLabelFontSize = 15;

const QString kMenuCellIdentifier = QStringLiteral("menuCell");

} // namespace

// The drop is the header plus the rows: two rows give 4 + 2 * 44 = 92.
LuvoRankingMenu::LuvoRankingMenu(QWidget* screenView, int rows, TableViewDataSource* dataSource,
                                 TableViewDelegate* delegate, QObject* parent)
    : QObject(parent), drop_(kHeaderHeight + rows * kRowHeight)
{
    titleButton_ = new Button(kTitleButtonFrame);
    titleButton_->setObjectName(QStringLiteral("naviTitleButton"));
    titleButton_->setTitleFont(systemFontOfSize(kTitleButtonTitleFontSize));
    titleButton_->setTitleColorForState(LuvoPalette::kDarkText);
    titleButton_->setImageForState(Image::imageNamed(QStringLiteral("icon-n")));
    titleButton_->addTarget(this, [this](Button*) { toggle(); });

    const QRectF bounds = viewBounds(screenView);
    overlay_ = new Button(bounds);
    overlay_->setObjectName(QStringLiteral("menuView"));
    setViewBackgroundColor(overlay_, LuvoPalette::kSoftOverlay);
    overlay_->addTarget(this, [this](Button*) { hide(); });
    overlay_->setHidden(true);
    // For two rows y starts at 4 - 92 = -88, so only the last 4 points reach into the overlay, and
    // these stay unseen while it is hidden.
    table_ = new TableView(QRectF(0, kHeaderHeight - drop_, bounds.width(), drop_));
    table_->setObjectName(QStringLiteral("menuTableView"));
    setViewTag(table_, kMenuTableTag);
    table_->setSeparatorStyle(TableView::SeparatorStyle::None);
    table_->setScrollEnabled(false);
    table_->setDataSource(dataSource);
    table_->setDelegate(delegate);
    auto* header = new View(QRectF(0, 0, bounds.width(), kHeaderHeight));
    setViewBackgroundColor(header, LuvoPalette::kScreenBackground);
    table_->setTableHeaderView(header);
    setViewBackgroundColor(table_, Qt::white);
    addSubview(overlay_, table_);
    addSubview(screenView, overlay_);
}

bool LuvoRankingMenu::isShown() const
{
    // Still true while hide() slides the table, because the overlay is hidden at the end of that
    // animation.
    return !isViewHidden(overlay_);
}

void LuvoRankingMenu::setTitleText(const QString& text)
{
    titleButton_->setTitleForState(text);
    const qreal width = viewBounds(titleButton_).width();
    const qreal textWidth = ::textWidth(text, systemFontOfSize(kTitleButtonTitleFontSize));
    const ImagePtr arrow = titleButton_->imageForState();
    const qreal arrowWidth = arrow ? arrow->size().width() : 0;
    // The text stays centred and the arrow starts a little after its end. The button centres
    // arrow and text as one group and moves each part by half its insets' difference, so the
    // insets are worked out from where each part would stand without them.
    const qreal arrowLeft = width / 2 + textWidth / 2 + kTitleArrowGap;
    // With a width of 200, text of 80 and an arrow of 10, arrowLeft is 144 and the arrow would
    // stand at 55, so it shifts by 89.
    const qreal arrowShift = arrowLeft - (width - arrowWidth - textWidth) / 2;
    EdgeInsets insets = titleButton_->imageEdgeInsets();
    insets.left = arrowShift;
    insets.right = -arrowShift;
    titleButton_->setImageEdgeInsets(insets);
    EdgeInsets titleInsets = titleButton_->titleEdgeInsets();
    // The arrow pushes the text to 65 in that example; moving it back by half the arrow's width
    // puts it at 60 to 140, the middle.
    titleInsets.left = -arrowWidth / 2;
    titleInsets.right = arrowWidth / 2;
    titleButton_->setTitleEdgeInsets(titleInsets);
}

void LuvoRankingMenu::toggle()
{
    if (isShown())
        hide();
    else
        show();
}

void LuvoRankingMenu::show()
{
    // The table is the overlay's child, so the overlay has to show before the slide can be seen.
    overlay_->setHidden(false);
    TableView* table = table_;
    const auto moveBy = [table](qreal dy) { setViewFrame(table, viewFrame(table).translated(0, dy)); };
    // For two rows y goes from -88 to 4, back to -4 and then to 0, each step starting when the one
    // before has ended.
    ViewAnimation::animateWithDuration(
        230, [moveBy, this] { moveBy(drop_); },
        [moveBy](bool) {
            ViewAnimation::animateWithDuration(
                160, [moveBy] { moveBy(-8); },
                [moveBy](bool) { ViewAnimation::animateWithDuration(80, [moveBy] { moveBy(4); }); });
        });
    titleButton_->setImageForState(Image::imageNamed(QStringLiteral("icon-p")));
}

void LuvoRankingMenu::hide()
{
    // Takes back the net shift of show(), 92 - 8 + 4 = 88 for two rows. Hiding the overlay any
    // earlier would cut the slide off.
    ViewAnimation::animateWithDuration(
        150, [this] { setViewFrame(table_, viewFrame(table_).translated(0, -(drop_ - 4))); },
        [this](bool) { overlay_->setHidden(true); });
    titleButton_->setImageForState(Image::imageNamed(QStringLiteral("icon-n")));
}

TableViewCell* LuvoRankingMenu::menuCell(TableView* tableView, const QString& title, bool chosen)
{
    TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kMenuCellIdentifier);
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Style::Default, kMenuCellIdentifier);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        setViewBackgroundColor(cell, Qt::transparent);
        cell->textLabel()->setFont(systemFontOfSize(kCellTextLabelFontSize));
        cell->textLabel()->setTextAlignment(Qt::AlignCenter);
        auto* line = new View(QRectF(0, 0, viewBounds(tableView).width(), LuvoPalette::kHairlineWidth));
        setViewBackgroundColor(line, LuvoPalette::kHairline);
        addSubview(cell->contentView(), line);
    }
    // Set on each call, since a reused cell still carries the title and colour of its former row.
    cell->textLabel()->setText(title);
    cell->textLabel()->setTextColor(chosen ? LuvoPalette::kAccent : LuvoPalette::kDarkText);
    return cell;
}
