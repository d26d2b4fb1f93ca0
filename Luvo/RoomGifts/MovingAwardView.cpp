/*
 * Draws one award as a single banner line and keeps the winner's badge lined up with the text.
 * Setting an award lays its text out once into eight positioned pieces, with a gap after the first
 * for the badge; painting then draws that stored line and puts the badge in the gap. The gap's
 * width comes from one function, which layout, painting and the code that sizes the banner have to
 * share.
 */
#include "Luvo/RoomGifts/MovingAwardView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"

#include "platform/string_table.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {} // namespace

MovingAwardView::MovingAwardView(QWidget* parent) : View(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Taps pass through the moving banner to whatever lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MovingAwardView::setAwardInfo(std::shared_ptr<AwardInfo> award)
{
    award_ = std::move(award);
    // Laid out here and not while painting, so a later change to the award record moves no text
    // until the award is set again. A null award gives an empty line.
    line_ = layOut();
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
    // Tested before the VIP levels, so a VIP whose isMys is 1 gets 16 points, not 38. layOut() and
    // drawRect() keep the same order.
    if (winner->isMys == 1)
        return kMysBadgeWidth;
    if (winner->isSuperVip() || winner->isVip())
        return kVipBadgeWidth;
    return 0;
}

BannerLine MovingAwardView::layOut() const
{
    QList<BannerPiece> out;
    if (!award_)
        return {};
    const QFont plain = systemFontOfSize(kFontSize);
    const QFont bold = boldSystemFontOfSize(kFontSize);
    const QString catalog = award_->giftInfo ? award_->giftInfo->catalogName : QString();
    const QString giftName = award_->giftInfo ? award_->giftInfo->giftName : QString();
    const QString nickname = award_->audienceInfo ? award_->audienceInfo->nickname : QString();
    qreal x = 0;
    const auto add = [&](const QString& text, const QFont& font, const QColor& color) {
        const qreal w = textWidth(text, font);
        out << BannerPiece{text, font, color, x, w};
        // Pieces start at whole points: a first piece 61.4 wide moves x from 0 to 61, and an
        // allowance of 38 then starts the nickname at 99.
        x = std::trunc(x + w);
    };
    add(localizedString(QStringLiteral("Congratulation")), plain, Qt::black);
    x += badgeAllowance(*award_);
    add(nickname, bold, LuvoPalette::kBannerHighlight);
    add(localizedString(QStringLiteral("Xizhong")), plain, Qt::black);
    // Both names go in with one arg() call, so a "%2" inside the catalogue name is not taken for
    // the second place.
    add(QStringLiteral("“%1%2”").arg(catalog, giftName), plain, LuvoPalette::kBannerHighlight);
    add(QString::number(award_->winType), bold, LuvoPalette::kBannerHighlight);
    add(localizedString(QStringLiteral("倍大奖，价值")), plain, Qt::black);
    add(QString::number(award_->count), bold, LuvoPalette::kBannerHighlight);
    add(localizedString(QStringLiteral("Money")), plain, Qt::black);
    const AudienceInfo* winner = award_->audienceInfo.get();
    const QString mark = !winner                ? QString()
                         : winner->isMys == 1   ? QStringLiteral("mys")
                         : winner->isSuperVip() ? QStringLiteral("svip")
                         : winner->isVip()      ? QStringLiteral("vip")
                                                : QString();
    return BannerLine(out, Qt::green, mark);
}

void MovingAwardView::drawRect(QPainter& painter, const QRectF& rect)
{
    if (line_.isEmpty())
        return;
    const qreal height = rect.height();
    line_.draw(painter, height, [&](QPainter& into) {
        // The winner's mark sits between the first piece and the nickname.
        const AudienceInfo* winner = award_->audienceInfo.get();
        if (!winner)
            return;
        // Takes back the gap that layOut() added: a nickname at 99 less 38 puts the badge at 61.
        const qreal markX = line_.pieces()[1].x - badgeAllowance(*award_);
        ImagePtr badge;
        QRectF box;
        if (winner->isMys == 1) {
            badge = Image::imageNamed(QStringLiteral("x_icon.png"));
            box = QRectF(markX, height - 2 - 16, 16, 16);
        } else if (winner->isSuperVip() || winner->isVip()) {
            badge = Image::imageNamed(winner->isSuperVip() ? QStringLiteral("vip-1.png") : QStringLiteral("vip-2.png"));
            box = QRectF(markX, height - 1 - 18, 38, 18);
        }
        if (badge)
            badge->drawInRect(into, box);
    });
}
