// The big-win banner that slides across the room's video: "Congratulation", the winner's mark
// (16 points for an invisible user, 38 for a VIP or super VIP), the nickname, "Xizhong", the gift,
// the multiple, "倍大奖，价值", the coins and "Money", each piece glowing green. Clear background;
// the room places and moves it.
#pragma once

#include "Luvo/Common/BannerLine.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"

#include "platform/uikit/view.h"

#include <QList>

#include <memory>

class MovingAwardView : public View {
    Q_OBJECT
public:
    static constexpr qreal kFontSize = 15;
    static constexpr qreal kMysBadgeWidth = 16;
    static constexpr qreal kVipBadgeWidth = 38;

    explicit MovingAwardView(QWidget* parent = nullptr);

    void setAwardInfo(std::shared_ptr<AwardInfo> award);
    const std::shared_ptr<AwardInfo>& awardInfo() const { return award_; }

    // The line the room measures the banner by: the award in one localised text.
    static QString awardText(const AwardInfo& award);
    // Room in front of the nickname for the winner's mark: 16, 38 or 0.
    static qreal badgeAllowance(const AwardInfo& award);
    // The text pieces as drawn, left to right (none without an award).
    const QList<BannerPiece>& pieces() const { return line_.pieces(); }

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    BannerLine layOut() const;

    std::shared_ptr<AwardInfo> award_;
    BannerLine line_;
};
