#include "Luvo/GroupChat/LuvoMemberListCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoIconManager.h"

#include "platform/string_table.h"

LuvoMemberListCell::LuvoMemberListCell() : TableViewCell(Style::Default, kReuseIdentifier)
{
    setViewFrame(this, {0, 0, 320, kRowHeight});
    avatarImageView_ = new ImageView(QRectF(12, 10, 50, 50));
    nameLabel_ = new Label(QRectF(74, 14, 150, 20));
    nameLabel_->setObjectName(QStringLiteral("memberName"));
    nameLabel_->setFont(systemFontOfSize(15));
    nameLabel_->setTextColor(LuvoPalette::kDarkText);
    actorLevelImageView_ = new ImageView(QRectF(74, 40, 30, 15));
    richLevelImageView_ = new ImageView(QRectF(108, 40, 30, 15));
    for (ImageView* badge : {actorLevelImageView_.data(), richLevelImageView_.data()})
        badge->setContentMode(ContentMode::ScaleAspectFit);
    managerButton_ = new Button(QRectF(236, 20, 72, 30));
    managerButton_->setObjectName(QStringLiteral("memberRemoveButton"));
    managerButton_->setTitleFont(systemFontOfSize(14));
    managerButton_->addTarget(this, [this](Button*) {
        callOptional(delegate2_.get(), [this](LuvoMemberListCellDelegate& d) { d.cellManagerBtnClicked(this); });
    });
    bottomLineView_ = new View(QRectF(0, kRowHeight - 1, 320, 1));
    for (QWidget* view : std::initializer_list<QWidget*>{avatarImageView_, nameLabel_, actorLevelImageView_,
                                                         richLevelImageView_, managerButton_, bottomLineView_})
        addSubview(contentView(), view);
}

LuvoMemberListCell* LuvoMemberListCell::loadFromNib()
{
    auto* cell = new LuvoMemberListCell;
    cell->awakeFromNib();
    return cell;
}

void LuvoMemberListCell::awakeFromNib()
{
    ViewLayer::of(avatarImageView_)->setCornerRadius(5);
    ViewLayer::of(avatarImageView_)->setMasksToBounds(true);
    avatarImageView_->setContentMode(ContentMode::ScaleAspectFill);
    LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
        managerButton_, QStringLiteral("Login-&-Register_btn2_normal"),
        QStringLiteral("Login-&-Register_btn2_pressed"));
    managerButton_->setTitleForState(localizedString(QStringLiteral("Management")));
    for (int state : {int(ControlStateNormal), int(ControlStateHighlighted)})
        managerButton_->setTitleColorForState(LuvoPalette::kAccent, state);
    setViewFrame(bottomLineView_, {0, kRowHeight - LuvoPalette::kHairlineWidth, 320, LuvoPalette::kHairlineWidth});
    setViewBackgroundColor(bottomLineView_, LuvoPalette::kHairline);
    setSelectionStyle(SelectionStyle::Gray);
}
