// One row of a host's gift ranking: the gift's icon with a badge for a first place, "<gift> No. n"
// and a detail line of how many the host received this week and, below first place, how many more
// would reach the place above. The row takes the reply's object as it came.
#pragma once

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QPointer>
#include <QVariantMap>

#include <array>

class JyGiftRankCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 62;
    // The detail line starts at this size and shrinks a point at a time while it runs past
    // kDetailRightEdge, but never below kDetailMinFontSize (a very long line is cut instead).
    static constexpr qreal kDetailFontSize = 13;
    static constexpr qreal kDetailMinFontSize = 9;
    static constexpr qreal kDetailRightEdge = 310;

    JyGiftRankCell(Style style, const QString& reuseIdentifier);

    // `info`: iphoneIcon, giftName, ranking, giftLevel, total, needMore. `index`: the row.
    void setInfoAndIndexAndIsBottomCell(const QVariantMap& info, int index, bool isBottomCell);

    QWidget* topLine() const { return topLine_; }
    QWidget* bottomLine() const { return bottomLine_; }
    ImageView* giftLevelImageView() const { return giftLevelImageView_; }
    ImageView* iconImageView() const { return iconImageView_; }
    Label* giftNameAndRankLabel() const { return giftNameAndRankLabel_; }
    // Parts 1 to 5 of the detail line.
    Label* lblDetail(int part) const { return lblDetails_.at(size_t(part - 1)); }
    // The picture name the badge shows, empty when hidden.
    QString giftLevelImageName() const { return giftLevelImageName_; }

private:
    // Lays the parts out one after another from x 73 in `size` points; the right end of the last.
    qreal layoutDetailLine(int parts, qreal size);

    QPointer<View> topLine_;
    QPointer<View> bottomLine_;
    QPointer<ImageView> giftLevelImageView_;
    QPointer<ImageView> iconImageView_;
    QPointer<Label> giftNameAndRankLabel_;
    std::array<QPointer<Label>, 5> lblDetails_;
    QString giftLevelImageName_;
};
