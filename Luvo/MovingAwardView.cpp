#include "Luvo/MovingAwardView.h"

#include "Luvo/CommonTools/LocalizedFormat.h"

#include "platform/uikit/image.h"
#include "platform/uikit/label.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

MovingAwardView::MovingAwardView(QWidget* parent) : View(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MovingAwardView::setAwardInfo(std::shared_ptr<AwardInfo> award)
{
    award_ = std::move(award);
    update();
}

QString MovingAwardView::awardText(const AwardInfo& award)
{
    const QString nickname = award.audienceInfo ? award.audienceInfo->nickname : QString();
    const QString catalog = award.giftInfo ? award.giftInfo->catalogName : QString();
    const QString giftName = award.giftInfo ? award.giftInfo->giftName : QString();
    return luvo_tools_detail::localizedFormat("Congratulation%@Xizhong“%@%@”%dBeidajiang,Obtain%dVevAv",
                                              {nickname, catalog, giftName, award.winType, award.count});
}

qreal MovingAwardView::badgeAllowance(const AwardInfo& award)
{
    const AudienceInfo* winner = award.audienceInfo.get();
    if (!winner)
        return 0;
    if (winner->isMys == 1)
        return kMysBadgeWidth;
    if (winner->isSuperVip() || winner->isVip())
        return kVipBadgeWidth;
    return 0;
}

void MovingAwardView::drawRect(QPainter& painter, const QRectF& rect)
{
    if (!award_)
        return;
    const qreal height = rect.height();
    qreal x = 0;
    if (const AudienceInfo* winner = award_->audienceInfo.get()) {
        ImagePtr badge;
        qreal badgeWidth = 0;
        if (winner->isMys == 1) {
            badge = Image::imageNamed(QStringLiteral("x_icon.png"));
            badgeWidth = kMysBadgeWidth;
        } else if (winner->isSuperVip() || winner->isVip()) {
            badge = Image::imageNamed(winner->isSuperVip() ? QStringLiteral("vip-2.png") : QStringLiteral("vip-1.png"));
            badgeWidth = kVipBadgeWidth;
        }
        if (badge) {
            const QSizeF size = badge->size();
            const qreal badgeHeight =
                size.width() > 0 ? std::min(height, badgeWidth * size.height() / size.width()) : height;
            badge->drawInRect(painter, QRectF(x, (height - badgeHeight) / 2, badgeWidth, badgeHeight));
        }
        x += badgeWidth;
    }
    const QString text = awardText(*award_);
    const QFont font = boldSystemFontOfSize(kFontSize);
    QPainterPath path;
    const QFontMetricsF metrics(font);
    const qreal baseline = (height + metrics.ascent() - metrics.descent()) / 2;
    path.addText(QPointF(x + 2, baseline), font, text);
    painter.setRenderHint(QPainter::Antialiasing);
    // The glow: a soft dark-red rim under the yellow text, so it reads over any video.
    painter.setPen(QPen(QColor(200, 30, 30, 170), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.fillPath(path, QColor(255, 228, 60));
}
