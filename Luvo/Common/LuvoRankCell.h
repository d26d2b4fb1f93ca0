// The row of a ranking: the place badge (a medal for the first three, a grey disc with the number
// from the fourth on), portrait, name, host and wealth badges, the lucky number and the "on live"
// mark, with a contribution and a second-name text the table fills as it needs. The rankings, the
// family rankings and the room's fans ranking share it; LuvoRankGiftCell shows a gift of the
// weekly gift ranking with its top user, LuvoRankRenqiCell adds the popularity amount.
//
// The cells lay their views out and place the badge and the lucky number; the owning table fills
// the texts and pictures. Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"

class LuvoRankCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("RankCell");
    static constexpr qreal kRowHeight = 60;

    explicit LuvoRankCell(const QString& reuseIdentifier = kReuseIdentifier);

    // The place of row `indexPath.row`: the medal "1r.png" to "3r.png" in rankImageView for the
    // first three rows, else lblRank, a grey disc with the place, where the medal stood.
    void setRankImageViewWithIndexPath(const IndexPath& indexPath);
    // Lines the lucky-number icon and label up after the host badge (the wealth badge when the host
    // badge is empty), with the icon and colour of the number's kind. Does nothing while the icon
    // is hidden or the user wears no number; the caller shows the icon and sets the label first.
    void settingLuckIdImageView(const UserInfo& user);
    // The user's lucky number lined up as above, or the icon hidden and the label emptied when the
    // user wears none.
    void showLuckyIdOfUser(const UserInfo& user);

    // Out of the row (but kept) while lblRank shows.
    ImageView* rankImageView() const { return rankImageView_.get(); }
    ImageView* avatarImageView() const { return avatarImageView_; }
    Label* nameLabel() const { return nameLabel_; }
    ImageView* richLevelImageView() const { return richLevelImageView_; }
    ImageView* actorLevelImageView() const { return actorLevelImageView_; }
    Label* contributionLabel() const { return contributionLabel_; }
    Label* recieverNameLabel() const { return recieverNameLabel_; }
    ImageView* luckyIdImageView() const { return luckyIdImageView_; }
    Label* luckyIdLabel() const { return luckyIdLabel_; }
    Label* onLiveLabel() const { return onLiveLabel_; }
    // nullptr while a medal shows.
    Label* lblRank() const { return lblRank_; }

protected:
    Retained<ImageView> rankImageView_;
    ImageView* avatarImageView_;
    Label* nameLabel_;
    ImageView* richLevelImageView_;
    ImageView* actorLevelImageView_;
    Label* contributionLabel_;
    Label* recieverNameLabel_;
    ImageView* luckyIdImageView_;
    Label* luckyIdLabel_;
    Label* onLiveLabel_;
    QPointer<Label> lblRank_;
};

// A gift of the weekly gift ranking: the gift's picture with the star-gift mark, its name, the
// count (recievedNOLabel) and the top user's name and badge on the right.
class LuvoRankGiftCell : public LuvoRankCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("RankGiftCell");

    LuvoRankGiftCell();

    Label* recievedNOLabel() const { return recievedNOLabel_; }
    ImageView* starGiftImageView() const { return starGiftImageView_; }

private:
    Label* recievedNOLabel_;
    ImageView* starGiftImageView_;
};

// A ranked user with the popularity amount under a sunshine icon.
class LuvoRankRenqiCell : public LuvoRankCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("RankRenqiCell");

    LuvoRankRenqiCell();

    Label* amountLabel() const { return amountLabel_; }

private:
    Label* amountLabel_;
};
