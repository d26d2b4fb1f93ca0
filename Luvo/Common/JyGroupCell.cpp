#include "Luvo/Common/JyGroupCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"

#include "platform/string_table.h"

namespace {

constexpr qreal kNameLabelFontSize = 15;
constexpr qreal kNumberLabelFontSize = 13;

// The row's layout, in points of a 320 x 60 row.
constexpr QRectF kIconFrame{12, 8, 44, 44};
constexpr QRectF kNameFrame{66, 10, 220, 20};
constexpr QRectF kNumberFrame{66, 32, 220, 18};
constexpr QRectF kArrowFrame{298, 23.5, 8, 13};

} // namespace

JyGroupCell::JyGroupCell() : TableViewCell(Style::Default, kReuseIdentifier)
{
    setViewFrame(this, {0, 0, 320, kRowHeight});
    groupIconView_ = new ImageView(kIconFrame);
    groupIconView_->setObjectName(QStringLiteral("groupIcon"));
    groupIconView_->setContentMode(ContentMode::ScaleAspectFill);
    nameLabel_ = new Label(kNameFrame);
    nameLabel_->setObjectName(QStringLiteral("groupName"));
    nameLabel_->setFont(systemFontOfSize(kNameLabelFontSize));
    nameLabel_->setTextColor(LuvoPalette::kDarkText);
    numberLabel_ = new Label(kNumberFrame);
    numberLabel_->setObjectName(QStringLiteral("groupNumber"));
    numberLabel_->setFont(systemFontOfSize(kNumberLabelFontSize));
    numberLabel_->setTextColor(LuvoPalette::kSecondaryText);
    rightArrowView_ = new ImageView(kArrowFrame);
    rightArrowView_->setImage(Image::imageNamed(QStringLiteral("attention_arrow")));
    lineView_ = new View(QRectF(0, kRowHeight - 1, 320, 1));
    for (QWidget* view :
         std::initializer_list<QWidget*>{groupIconView_, nameLabel_, numberLabel_, rightArrowView_, lineView_})
        addSubview(contentView(), view);
}

JyGroupCell* JyGroupCell::loadFromNib()
{
    auto* cell = new JyGroupCell;
    cell->awakeFromNib();
    return cell;
}

void JyGroupCell::awakeFromNib()
{
    ViewLayer::of(groupIconView_)->setCornerRadius(4);
    ViewLayer::of(groupIconView_)->setMasksToBounds(true);
    const QRectF line = viewFrame(lineView_);
    setViewFrame(lineView_,
                 {line.x(), kRowHeight - LuvoPalette::kHairlineWidth, line.width(), LuvoPalette::kHairlineWidth});
    setViewBackgroundColor(lineView_, LuvoPalette::kHairline);
    setSelectionStyle(SelectionStyle::Gray);
}

void JyGroupCell::setInfo(const QString& name, const QString& portrait, int groupID, bool onlyMyself)
{
    WebImage::setImageWithURL(groupIconView_, portrait, Image::imageNamed(QStringLiteral("qunzu_head.png")));
    // The label draws one style: the suffix follows the name in the label's own.
    nameLabel_->setText(onlyMyself ? name + localizedString(QStringLiteral("Only myself can see")) : name);
    numberLabel_->setText(QString::number(groupID));
    setViewTag(this, groupID);
}
