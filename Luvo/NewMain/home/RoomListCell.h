// The list row of two grid tiles, 117 points high, given the whole room list and the row number.
#pragma once

#include "Luvo/NewMain/home/RoomInfoButton.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

class RoomListCellDelegate : public Protocol {
public:
    virtual void onRoomListClicked(RoomInfoButton* tile) { notImplemented(); }
};

class RoomListCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 117;

    explicit RoomListCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    RoomListCellDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(RoomListCellDelegate* delegate) { delegate_ = delegate; }

    // Rooms 2 x row and 2 x row + 1; the right tile hides when the list has no second room.
    void settingRoomContentWithIndex(const QList<std::shared_ptr<UserRoomInfo>>& rooms, int row);

    RoomInfoButton* leftButton() const { return leftButton_; }
    RoomInfoButton* rightButton() const { return rightButton_; }

private:
    void onRoomClicked(Button* tile);

    QPointer<RoomInfoButton> leftButton_;
    QPointer<RoomInfoButton> rightButton_;
    WeakDelegate<RoomListCellDelegate> delegate_;
};
