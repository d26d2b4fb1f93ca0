// The one row that lists of users share (fans, follows, search results): portrait, nickname, host
// and wealth level badges, the lucky number the user wears, and an "on live" mark while the user
// broadcasts. A tap on the portrait tells the owner which user it was.
//
//   auto* cell = static_cast<LuvoAttentionListCell*>(table->dequeueReusableCellWithIdentifier(
//       LuvoAttentionListCell::kReuseIdentifier));
//   if (!cell) {
//       cell = LuvoAttentionListCell::loadFromNib();
//       cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
//       cell->setDelegate(this);
//   }
//   cell->settingCellContent(*users_[path.row]);
//
// The row's tag is the user id of its user. Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/uikit/button.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/table_view.h"

class LuvoAttentionListCellDelegate : public Protocol {
public:
    virtual void headIconButtonClicked(int userId) { notImplemented(); }
};

class LuvoAttentionListCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("LuvoAttentionListCell");
    static constexpr qreal kRowHeight = 60;

    // The row with its views in place, styled (the platform loads it from its interface file).
    static LuvoAttentionListCell* loadFromNib();

    LuvoAttentionListCellDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(LuvoAttentionListCellDelegate* delegate) { delegate_ = delegate; }

    // Fills the row from `user` (a UserInfo or any record derived from it).
    void settingCellContent(const UserInfo& user);
    // Places the lucky-number badge and number after the wealth badge.
    void settingLuckIdImageView(const UserInfo& user);
    void onHeadIconButtonClicked(Button* sender);

    Label* nameLabel() const { return nameLabel_; }
    ImageView* richLevelImageView() const { return richLevelImageView_; }
    ImageView* actorLevelImageView() const { return actorLevelImageView_; }
    ImageView* luckyIdImageView() const { return luckyIdImageView_; }
    Label* luckyIdLabel() const { return luckyIdLabel_; }
    ImageView* arrowImageView() const { return arrowImageView_; }
    View* lineView() const { return lineView_; }
    Label* onLiveLabel() const { return onLiveLabel_; }
    Button* headIconButton() const { return headIconButton_; }

protected:
    LuvoAttentionListCell();
    // Styles the views once they are in place.
    void awakeFromNib();

private:
    WeakDelegate<LuvoAttentionListCellDelegate> delegate_;
    Label* nameLabel_ = nullptr;
    ImageView* richLevelImageView_ = nullptr;
    ImageView* actorLevelImageView_ = nullptr;
    ImageView* luckyIdImageView_ = nullptr;
    Label* luckyIdLabel_ = nullptr;
    ImageView* arrowImageView_ = nullptr;
    View* lineView_ = nullptr;
    Label* onLiveLabel_ = nullptr;
    Button* headIconButton_ = nullptr;
};
