#include "Luvo/GroupChat/LuvoMemberListCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoIconManager.h"

#include "platform/string_table.h"

namespace {

constexpr QRectF kAvatarImageViewFrame(12, 10, 50, 50);
constexpr QRectF kNameLabelFrame(74, 14, 150, 20);
constexpr qreal kNameLabelFontSize = 15;
constexpr QRectF kActorLevelImageViewFrame(74, 40, 30, 15);
constexpr QRectF kRichLevelImageViewFrame(108, 40, 30, 15);
constexpr QRectF kManagerButtonFrame(236, 20, 72, 30);
constexpr qreal kManagerButtonTitleFontSize = 14;

} // namespace

LuvoMemberListCell::LuvoMemberListCell() : TableViewCell(Style::Default, kReuseIdentifier)
{
    setViewFrame(this, {0, 0, 320, kRowHeight});
    avatarImageView_ = new ImageView(kAvatarImageViewFrame);
    nameLabel_ = new Label(kNameLabelFrame);
    nameLabel_->setObjectName(QStringLiteral("memberName"));
    nameLabel_->setFont(systemFontOfSize(kNameLabelFontSize));
    nameLabel_->setTextColor(LuvoPalette::kDarkText);
    actorLevelImageView_ = new ImageView(kActorLevelImageViewFrame);
    richLevelImageView_ = new ImageView(kRichLevelImageViewFrame);
    for (ImageView* badge : {actorLevelImageView_.data(), richLevelImageView_.data()})
        badge->setContentMode(ContentMode::ScaleAspectFit);
    managerButton_ = new Button(kManagerButtonFrame);
    managerButton_->setObjectName(QStringLiteral("memberRemoveButton"));
    managerButton_->setTitleFont(systemFontOfSize(kManagerButtonTitleFontSize));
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
