// One lucky star's row: its picture, a progress bar from the cycle's start to its goal, and a line
// that reads either the remaining amount ("还差%d%@", or "开奖" at the goal) or the last winner. A
// star of the day's first cycle whose winner was drawn (or that ended without one) shows only the
// winner line. Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <QVariantMap>

class ImageView;
class Label;

class UILuckyStarCell : public View {
    Q_OBJECT
public:
    static constexpr qreal kWidth = 150;
    static constexpr qreal kHeight = 30;

    UILuckyStarCell();

    bool initializeIsLuckyUserVisiable(const QVariantMap& record, bool luckyUserVisible);
    // YES when the cycle's progress is 1 or more.
    bool updateIsLuckyUserVisiable(const QVariantMap& record, bool luckyUserVisible);
    // Both answer whether they changed the cell.
    bool showLuckyUser();
    bool hideLuckyUser();
    void setProgress(float progress);
    static QString formatCurrentStringUnit(double remaining, const QString& unit);

    Label* lblInformation() const { return lblInformation_; }
    View* progressBarFG() const { return progressBarFG_; }
    bool bDailyLuckyStarFinished() const { return bDailyLuckyStarFinished_; }
    int eType() const { return eType_; }

private:
    View* progressBarBG_ = nullptr;
    View* progressBarFG_ = nullptr;
    Label* lblInformation_ = nullptr;
    ImageView* luckyStartIcon_ = nullptr;
    QString strLuckyUserName_;
    QString strCurrentProgress_;
    QString strIconFile_;
    int eType_ = 0;
    bool bDailyLuckyStarFinished_ = false;
};

// The column of every star while the room's top bar shows; its rows switch every second tick of
// the room's timer between progress and winner lines.
class UILuckyStarTopView : public View {
    Q_OBJECT
public:
    static constexpr int kOverlayTag = 789456321;

    UILuckyStarTopView();
    bool isLuckyUserVisiable() const { return (nCounter_ / 2) % 2 != 0; }
    bool updateProgressInSeconds();
    // The star rows (the overlay left out).
    QList<UILuckyStarCell*> cells() const;

private:
    int nCounter_ = 0;
};
