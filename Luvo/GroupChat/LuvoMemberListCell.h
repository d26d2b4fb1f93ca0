// One row of the member list, 70 points: portrait, name, host and wealth level badges, a bottom
// line, and the removal button ("Management") its owner shows while managing. Main thread only.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

class LuvoMemberListCell;

class LuvoMemberListCellDelegate : public Protocol {
public:
    virtual void cellManagerBtnClicked(LuvoMemberListCell* cell) { notImplemented(); }
};

class LuvoMemberListCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("groupMemberListCell");
    static constexpr qreal kRowHeight = 70;

    static LuvoMemberListCell* loadFromNib();

    ImageView* avatarImageView() const { return avatarImageView_; }
    Label* nameLabel() const { return nameLabel_; }
    ImageView* richLevelImageView() const { return richLevelImageView_; }
    ImageView* actorLevelImageView() const { return actorLevelImageView_; }
    Button* managerButton() const { return managerButton_; }
    View* bottomLineView() const { return bottomLineView_; }
    LuvoMemberListCellDelegate* delegate2() const { return delegate2_.get(); }
    void setDelegate2(LuvoMemberListCellDelegate* delegate) { delegate2_ = delegate; }
    // The user the row shows; 0 while the row has no record yet.
    int userId() const { return userId_; }
    void setUserId(int userId) { userId_ = userId; }

protected:
    LuvoMemberListCell();
    void awakeFromNib();

private:
    QPointer<ImageView> avatarImageView_;
    QPointer<Label> nameLabel_;
    QPointer<ImageView> richLevelImageView_;
    QPointer<ImageView> actorLevelImageView_;
    QPointer<Button> managerButton_;
    QPointer<View> bottomLineView_;
    WeakDelegate<LuvoMemberListCellDelegate> delegate2_;
    int userId_ = 0;
};
