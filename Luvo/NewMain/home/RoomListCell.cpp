#include "Luvo/NewMain/home/RoomListCell.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/LuvoObject.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

namespace {

constexpr QRectF kLeftButtonFrame(5, 0, 154, 115);
constexpr QRectF kRightButtonFrame(161, 0, 154, 115);

} // namespace

RoomListCell::RoomListCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent)
{
    setSelectionStyle(SelectionStyle::None);
    leftButton_ = new RoomInfoButton(kLeftButtonFrame);
    leftButton_->setObjectName(QStringLiteral("leftTile"));
    rightButton_ = new RoomInfoButton(kRightButtonFrame);
    rightButton_->setObjectName(QStringLiteral("rightTile"));
    for (RoomInfoButton* tile : {leftButton_.data(), rightButton_.data()}) {
        tile->addTarget(this, [this](Button* sender) { onRoomClicked(sender); });
        addSubview(contentView(), tile);
    }
}

void RoomListCell::settingRoomContentWithIndex(const QList<std::shared_ptr<UserRoomInfo>>& rooms, int row)
{
    const qsizetype left = qsizetype(row) * 2;
    if (left < 0 || left >= rooms.size())
        return;
    leftButton_->setContentWithInfo(rooms[left]);
    leftButton_->setUserData(recordVariant(rooms[left]));
    const bool hasRight = left + 1 < rooms.size();
    setViewHidden(rightButton_, !hasRight);
    if (hasRight) {
        rightButton_->setContentWithInfo(rooms[left + 1]);
        rightButton_->setUserData(recordVariant(rooms[left + 1]));
    }
}

void RoomListCell::onRoomClicked(Button* tile)
{
    callOptional(delegate_.get(),
                 [tile](RoomListCellDelegate& d) { d.onRoomListClicked(static_cast<RoomInfoButton*>(tile)); });
}
