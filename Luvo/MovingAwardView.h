// The award banner that slides across the room's video: one line drawn from the view's left edge,
// the winner's badge (a 16-point icon for an invisible user, a 38-point VIP or super-VIP badge),
// then the award text in the 15-point bold system font with a glow. Clear background; the caller
// places and moves it.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"

#include "platform/uikit/view.h"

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

    // The award's line: "Congratulation %@ Xizhong “%@%@” %d Beidajiang, Obtain %d VevAv" from
    // the string table, filled with the winner's nickname, the gift's catalogue and name, the win
    // multiplier and the coins won. Empty without an award.
    static QString awardText(const AwardInfo& award);
    // Room in front of the text for the winner's badge: 16 for an invisible user, else 38 for a
    // super VIP or a VIP, else 0.
    static qreal badgeAllowance(const AwardInfo& award);

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    std::shared_ptr<AwardInfo> award_;
};
