/*
 * Builds a small cell from an icon, two labels and a selection frame, and turns a press and
 * release on it into one callback. Creation and later refreshes share one update method, so a cell
 * can be refilled in place; that leaves its frame, and so its selected look, as it was. The cell
 * does not select itself on a tap: whoever receives the callback calls updateViewIfClick or
 * updateViewIfNotClick.
 */
#include "Luvo/RoomGifts/LuvoGiftSelectPanelCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"

#include <QMouseEvent>

namespace {

constexpr qreal kGiftTextLabelFontSize = 12;
constexpr qreal kGiftCostLabelFontSize = 10;
constexpr QRectF kGiftImageViewFrame(5, 4, 50, 50);

Label* makeLabel(const QRectF& frame, qreal size, const QColor& color, QWidget* parent)
{
    auto* label = new Label(frame);
    label->setFont(systemFontOfSize(size));
    label->setTextColor(color);
    label->setTextAlignment(Qt::AlignCenter);
    setViewBackgroundColor(label, Qt::transparent);
    addSubview(parent, label);
    return label;
}

} // namespace

LuvoGiftSelectPanelCell::LuvoGiftSelectPanelCell() : View(QRectF(0, 0, kWidth, kHeight))
{
    backgroundView_ = new View(QRectF(0, 0, kWidth, kHeight));
    backgroundView_->setObjectName(QStringLiteral("selectionFrame"));
    ViewLayer* frame = ViewLayer::of(backgroundView_);
    frame->setCornerRadius(5);
    frame->setBorderWidth(1);
    frame->setBorderColor(LuvoPalette::kAccent);
    // A new cell starts unselected, so the frame is built once here and afterwards just shown or
    // hidden.
    setViewHidden(backgroundView_, true);
    addSubview(this, backgroundView_);
    giftImageView_ = new ImageView(kGiftImageViewFrame);
    addSubview(this, giftImageView_);
    giftTextLabel_ = makeLabel({0, 56, kWidth, 15}, kGiftTextLabelFontSize, Qt::white, this);
    giftCostLabel_ = makeLabel({0, 72, kWidth, 14}, kGiftCostLabelFontSize, LuvoPalette::kPrice, this);
    // The whole cell is one tap target.
    for (QWidget* part : subviews(this))
        setUserInteractionEnabled(part, false);
}

LuvoGiftSelectPanelCell* LuvoGiftSelectPanelCell::createWithGiftImageUrlGiftTextGiftCost(const QString& giftImageUrl,
                                                                                         const QString& giftText,
                                                                                         const QString& giftCost)
{
    auto* cell = new LuvoGiftSelectPanelCell;
    cell->updateWithGiftImageUrlGiftTextGiftCost(giftImageUrl, giftText, giftCost);
    return cell;
}

void LuvoGiftSelectPanelCell::updateWithGiftImageUrlGiftTextGiftCost(const QString& giftImageUrl,
                                                                     const QString& giftText, const QString& giftCost)
{
    WebImage::setImageWithURL(giftImageView_, giftImageUrl);
    giftTextLabel_->setText(giftText);
    // The price stays text throughout: "100" becomes "100秀币", and an empty price leaves the
    // currency alone.
    giftCostLabel_->setText(QStringLiteral("%1秀币").arg(giftCost));
}

void LuvoGiftSelectPanelCell::updateViewIfClick()
{
    setViewHidden(backgroundView_, false);
}

void LuvoGiftSelectPanelCell::updateViewIfNotClick()
{
    setViewHidden(backgroundView_, true);
}

void LuvoGiftSelectPanelCell::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from passing on to the parent, so the matching release comes to
    // this cell.
    event->accept();
}

void LuvoGiftSelectPanelCell::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Dragging off the cell before letting go cancels the tap. The position is rounded first: in a
    // cell 60 wide, x = 59.4 becomes 59 and counts, while 59.6 becomes 60 and does not.
    if (rect().contains(event->position().toPoint()) && tapped_)
        tapped_(this);
}
