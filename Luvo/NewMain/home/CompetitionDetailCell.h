// One entry of a contest period's ranking: the place badge (a crown for the winner), portrait,
// nickname, total score and a detail button that asks the owner to open the score pop-up
// (ShowResultView). The details screen and the period ranking both use it. Main thread only.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/table_view.h"

class CompetitionDetailCell;
class RankInfo;

class CompetitionDetailCellDelegate : public Protocol {
public:
    // `tag`: the detail button's tag (6000 + the entry's index).
    virtual void onBtnDetailCell(int tag, CompetitionDetailCell* cell) { notImplemented(); }
};

class CompetitionDetailCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr int kFirstDetailTag = 6000;
    static constexpr qreal kRowHeight = 65;

    CompetitionDetailCell(const QString& reuseIdentifier, const QRectF& frame, CompetitionDetailCellDelegate* delegate);

    // The row of ranking entry `index` of `table` (reused under `reuseIdentifier` or made), filled
    // from `entry`; the first `riseCount` rows advance (all of them when it is 0).
    static CompetitionDetailCell* forEntry(TableView* table, const QString& reuseIdentifier,
                                           CompetitionDetailCellDelegate* delegate, const RankInfo& entry, int index,
                                           int riseCount);

    void setRank(int rank);
    void setHeader(const QString& url);
    void setName(const QString& name);
    // "%.2f分": two decimals.
    void setPoints(float points);
    // Refuses (false, tag unchanged) a tag below 6000.
    bool setDetailBtnTag(int tag);
    void setDetailHightlighted(bool highlighted);
    // The advancing rows: dark name and blue score; the others both light grey.
    void setRowHightlighted(bool highlighted);
    void onBtnDetail(Button* sender);

    Label* lblRank() const { return lblRank_; }
    ImageView* imgHeader() const { return imgHeader_; }
    Label* lblNickName() const { return lblNickName_; }
    Label* lblFloatPoints() const { return lblFloatPoints_; }
    Button* btnDetail() const { return btnDetail_; }
    // nullptr unless the row shows the winner.
    ImageView* imgViewCrown() const { return imgViewCrown_; }

private:
    Label* lblRank_;
    ImageView* imgHeader_;
    Label* lblNickName_;
    Label* lblFloatPoints_;
    Button* btnDetail_;
    QPointer<ImageView> imgViewCrown_;
    WeakDelegate<CompetitionDetailCellDelegate> delegate_;
};
