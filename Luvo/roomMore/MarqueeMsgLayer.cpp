#include "Luvo/roomMore/MarqueeMsgLayer.h"

#include "Luvo/CommonTools/LocalizedFormat.h"

#include "platform/string_table.h"
#include "platform/uikit/glow_text.h"
#include "platform/uikit/label.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

qreal marqueeMarkWidth(const AudienceInfo* person)
{
    if (!person)
        return 0;
    if (person->isMys == 1)
        return 16;
    if (person->isSuperVip() || person->isVip())
        return 38;
    return 0;
}

MarqueeMsgLayer::MarqueeMsgLayer(QWidget* parent) : View(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MarqueeMsgLayer::drawRect(QPainter& painter, const QRectF&)
{
    const QRectF bounds(QPointF(0, 0), viewFrame(this).size());
    if (pictureKey_.isNull() || pictureStamp_ != contentStamp()) {
        pictureStamp_ = contentStamp();
        pictureKey_ = QStringLiteral("marquee|") + contentKey();
    }
    // The line's size is named by the picture's bounds.
    drawTextPicture(painter, QPointF(0, 0), pictureKey_, bounds, [&](QPainter& into) {
        into.setRenderHint(QPainter::Antialiasing);
        into.setRenderHint(QPainter::TextAntialiasing);
        drawn_.clear();
        drawInContext(into);
    });
}

QString MarqueeMsgLayer::markKey(const AudienceInfo* person)
{
    if (!person)
        return {};
    return QStringLiteral("%1%2%3").arg(person->isMys).arg(person->isSuperVip()).arg(person->isVip());
}

void MarqueeMsgLayer::drawText(QPainter& painter, qreal& x, const QString& text, const QColor& color)
{
    const QFont font = systemFontOfSize(kFontSize);
    const QFontMetricsF metrics(font);
    const qreal h = viewFrame(this).height();
    const qreal y = (h - metrics.height()) / 2;
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(x, y + metrics.ascent()), text);
    drawn_ << text;
    x = std::trunc(x + textWidth(text, font));
}

void MarqueeMsgLayer::drawMark(QPainter& painter, qreal& x, const AudienceInfo* person)
{
    if (!person)
        return;
    const qreal h = viewFrame(this).height();
    if (person->isMys == 1) {
        if (ImagePtr mark = Image::imageNamed(QStringLiteral("x_icon.png")))
            mark->drawInRect(painter, QRectF(x, (h - 16) / 2, 16, 16));
        x += 16;
    } else if (person->isSuperVip() || person->isVip()) {
        const QString name = person->isSuperVip() ? QStringLiteral("vip-1.png") : QStringLiteral("vip-2.png");
        if (ImagePtr mark = Image::imageNamed(name))
            mark->drawInRect(painter, QRectF(x, (h - 18) / 2, 38, 18));
        x += 38;
    }
}

void GiftMsgLayer::drawInContext(QPainter& painter)
{
    qreal x = 0;
    drawText(painter, x, QStringLiteral("%1 ").arg(time), Qt::white);
    drawMark(painter, x, from.get());
    drawText(painter, x, from ? from->nickname : QString(), pink());
    drawText(painter, x, localizedString(QStringLiteral("Give")), Qt::white);
    drawText(painter, x, to, pink());
    drawText(painter, x, QStringLiteral("%1%2").arg(count).arg(unit), Qt::white);
    if (image) {
        const qreal h = viewFrame(this).height();
        image->drawInRect(painter, QRectF(x + 2, (h - 26) / 2, 26, 26));
    }
}

QString GiftMsgLayer::contentKey() const
{
    return QStringList{QStringLiteral("gift"),
                       time,
                       markKey(from.get()),
                       from ? from->nickname : QString(),
                       to,
                       QString::number(count),
                       unit,
                       image ? QString::number(image->bitmap().cacheKey()) : QString()}
        .join(QChar(0x1f));
}

void AwardMsgLayer::drawInContext(QPainter& painter)
{
    if (!awardInfo)
        return;
    const GiftInfo* gift = awardInfo->giftInfo.get();
    qreal x = 0;
    drawText(painter, x, luvo_tools_detail::localizedFormat("%@ Congratulation", {awardInfo->dateTime}), Qt::white);
    drawMark(painter, x, awardInfo->audienceInfo.get());
    drawText(painter, x, awardInfo->audienceInfo ? awardInfo->audienceInfo->nickname : QString(), pink());
    drawText(painter, x, localizedString(QStringLiteral("Xizhong")), Qt::white);
    drawText(painter, x,
             QStringLiteral("“%1%2”%3")
                 .arg(gift ? gift->catalogName : QString(), gift ? gift->giftName : QString())
                 .arg(awardInfo->winType),
             pink());
    drawText(painter, x, localizedString(QStringLiteral("倍大奖，价值")), Qt::white);
    drawText(painter, x, QString::number(awardInfo->count), pink());
    drawText(painter, x, localizedString(QStringLiteral("Money")), Qt::white);
}

QString AwardMsgLayer::contentKey() const
{
    if (!awardInfo)
        return QStringLiteral("award");
    const GiftInfo* gift = awardInfo->giftInfo.get();
    const AudienceInfo* winner = awardInfo->audienceInfo.get();
    return QStringList{QStringLiteral("award"),
                       awardInfo->dateTime,
                       markKey(winner),
                       winner ? winner->nickname : QString(),
                       gift ? gift->catalogName : QString(),
                       gift ? gift->giftName : QString(),
                       QString::number(awardInfo->winType),
                       QString::number(awardInfo->count)}
        .join(QChar(0x1f));
}

void RedPaperMsgLayer::drawInContext(QPainter& painter)
{
    qreal x = 0;
    drawText(painter, x, strTime, Qt::white);
    drawText(painter, x, strSeg0, pink());
    drawText(painter, x, strSeg1, Qt::white);
    drawText(painter, x, strSeg2, pink());
    drawText(painter, x, strSeg3, Qt::white);
    if (!bDelay) {
        const qreal h = viewFrame(this).height();
        if (ImagePtr icon = Image::imageNamed(QStringLiteral("redPaper_icon_in_public_chat.png")))
            icon->drawInRect(painter, QRectF(x, (h - 25) / 2, 25, 25));
    }
}

QString RedPaperMsgLayer::contentKey() const
{
    return QStringList{QStringLiteral("redpaper"),
                       strTime,
                       strSeg0,
                       strSeg1,
                       strSeg2,
                       strSeg3,
                       bDelay ? QStringLiteral("1") : QStringLiteral("0")}
        .join(QChar(0x1f));
}
