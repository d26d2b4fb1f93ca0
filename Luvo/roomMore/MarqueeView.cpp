#include "Luvo/roomMore/MarqueeView.h"

#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

#include "platform/epoch_time.h"
#include "platform/string_table.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layer_move.h"

#include <QDateTime>

#include <cmath>

namespace {

QString timeText(const QVariant& ms)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs(jsonDouble(ms))).toLocalTime().toString(QStringLiteral("HH:mm"));
}

std::shared_ptr<AudienceInfo> audienceOf(const QVariant& object)
{
    auto person = std::make_shared<AudienceInfo>();
    setJSONObjectValue(object.toMap(), *person);
    return person;
}

qreal lineWidth(const QString& text)
{
    return textWidth(text, systemFontOfSize(MarqueeMsgLayer::kFontSize));
}

} // namespace

MarqueeView::MarqueeView() : self_(std::make_shared<MarqueeView*>(this))
{}

MarqueeView::~MarqueeView() = default;

void MarqueeView::addMsg(const QVariantList& group)
{
    if (group.isEmpty())
        return;
    msgArray_ << group.mid(0, kMaxGroupMessages);
    // The first group is the one showing; the oldest of those waiting behind it makes room.
    if (msgArray_.size() > kMaxWaitingGroups + 1)
        msgArray_.removeAt(1);
    if (msgArray_.size() == 1)
        showMessageInQueue();
}

void MarqueeView::stopAll()
{
    bgView_ = nullptr;
}

void MarqueeView::onOrientationRotate()
{
    if (!bgView_ || !bgView_->isVisible())
        return;
    for (QWidget* line : bgView_->findChildren<MarqueeMsgLayer*>(Qt::FindDirectChildrenOnly))
        line->hide();
}

void MarqueeView::showMarqueeView()
{
    if (bgView_)
        setViewHidden(bgView_, false);
}

void MarqueeView::hideMarqueeView()
{
    if (bgView_)
        setViewHidden(bgView_, true);
}

int MarqueeView::getScreenWidth() const
{
    return bgView_ ? int(viewFrame(bgView_).width()) : 0;
}

float MarqueeView::getAnimDurationByLength(int points)
{
    return float(points / kSpeed);
}

void MarqueeView::showMessageInQueue()
{
    // Every message taken counts, shown or skipped, so a group of unknown types runs out too.
    while (!msgArray_.isEmpty()) {
        const QVariantList& group = msgArray_.front();
        const int n = int(group.size());
        const int passes = curMsgIndex_ / n;
        if (msgArray_.size() == 1) {
            if (passes == 3) {
                curMsgIndex_ = 0;
                msgArray_.removeFirst();
                return;
            }
        } else if (passes >= 1) {
            curMsgIndex_ = 0;
            msgArray_.removeFirst();
            continue;
        }
        const QVariantMap msg = group.at(curMsgIndex_ % n).toMap();
        ++curMsgIndex_;
        MarqueeMsgLayer* layer = getMsgView(msg);
        if (!layer)
            continue;
        showMarqueeView();
        addSubview(bgView_, layer);
        layer->show();
        layer->update();
        const int w = int(viewFrame(layer).width());
        const int screen = getScreenWidth();
        const int run = int(w + kGap);
        animateMsgLayerFromToDurationCompletionTag(layer, QPointF(screen, 0), QPointF(screen - w - kGap, 0),
                                                   getAnimDurationByLength(run), QStringLiteral("next"));
        return;
    }
}

MarqueeMsgLayer* MarqueeView::getMsgView(const QVariantMap& msg)
{
    if (!bgView_)
        return nullptr;
    const QString time = timeText(msg.value(QStringLiteral("time")));
    const int type = jsonInt(msg.value(QStringLiteral("type")));
    const int screen = getScreenWidth();
    MarqueeMsgLayer* layer = nullptr;
    qreal width = 0;
    if (type == 1)
        layer = giftLine(msg, time, &width);
    else if (type == 2)
        layer = awardLine(msg, time, &width);
    else if (type == 4)
        layer = redPacketLine(msg, time, &width);
    else
        return nullptr;
    setViewFrame(layer, QRectF(screen, 0, width, MarqueeMsgLayer::kHeight));
    return layer;
}

// A gift's line: who gave whom how many, and the gift's icon once it is loaded at the end.
MarqueeMsgLayer* MarqueeView::giftLine(const QVariantMap& msg, const QString& time, qreal* width)
{
    auto* line = new GiftMsgLayer;
    line->time = time;
    line->from = audienceOf(msg.value(QStringLiteral("sUser")));
    line->to = msg.value(QStringLiteral("dUser")).toMap().value(QStringLiteral("nickname")).toString();
    const QVariantMap gift = msg.value(QStringLiteral("gift")).toMap();
    line->unit = gift.value(QStringLiteral("unit")).toString();
    line->count = jsonInt(msg.value(QStringLiteral("count")));
    const qreal t = lineWidth(luvo_tools_detail::localizedFormat(
                        "%@ %@Give%@%d%@", {time, line->from->nickname, line->to, line->count, line->unit})) +
                    marqueeMarkWidth(line->from.get());
    *width = t + 40;
    const QString icon = gift.value(QStringLiteral("iphoneSmallIcon")).toString();
    if (iconLoader_ && !icon.isEmpty()) {
        QPointer<GiftMsgLayer> guard(line);
        iconLoader_(icon, [guard, t](const QString& path) {
            if (!guard || path.isEmpty())
                return;
            WebImage::imageWithContentsOfFileAsync(
                guard, path,
                [guard, t](const ImagePtr& image) {
                    guard->image = image;
                    guard->update(QRect(int(t), 0, 40, int(MarqueeMsgLayer::kHeight)));
                },
                WebImage::kMaxIconPixels);
        });
    }
    return line;
}

// A prize's line: who won how much with which gift.
MarqueeMsgLayer* MarqueeView::awardLine(const QVariantMap& msg, const QString& time, qreal* width)
{
    auto* line = new AwardMsgLayer;
    auto award = std::make_shared<AwardInfo>();
    setJSONObjectValue(msg, *award);
    award->dateTime = time;
    award->audienceInfo = audienceOf(msg.value(QStringLiteral("userInfo")));
    award->giftInfo = std::make_shared<GiftInfo>();
    setJSONObjectValue(msg.value(QStringLiteral("gift")).toMap(), *award->giftInfo);
    line->awardInfo = award;
    const qreal t =
        lineWidth(luvo_tools_detail::localizedFormat("%@ Congratulation%@Xizhong“%@%@”%dBeidajiang,Obtain%dVevAv",
                                                     {time, award->audienceInfo->nickname, award->giftInfo->catalogName,
                                                      award->giftInfo->giftName, award->winType, award->count})) +
        marqueeMarkWidth(award->audienceInfo.get());
    *width = t + 10;
    return line;
}

// A red packet's line: who hands one out in whose room, now or soon.
MarqueeMsgLayer* MarqueeView::redPacketLine(const QVariantMap& msg, const QString& time, qreal* width)
{
    auto* line = new RedPaperMsgLayer;
    const QString sender = audienceOf(msg.value(QStringLiteral("sUser")))->nickname;
    const QString owner = msg.value(QStringLiteral("roomOwnerNickname")).toString();
    line->strTime = time;
    line->strSeg0 = QStringLiteral(" %1 ").arg(sender);
    line->bDelay = msg.contains(QStringLiteral("delayTime"));
    if (line->bDelay) {
        line->strSeg1 = localizedString(QStringLiteral("马上就要在"));
        line->strSeg2 = QStringLiteral(" %1 (ID：%2) ").arg(owner).arg(jsonInt(msg.value(QStringLiteral("roomId"))));
        line->strSeg3 = localizedString(QStringLiteral("房间内派发红包了，赶紧来抢！"));
    } else {
        line->strSeg1 = localizedString(QStringLiteral("豪气冲天，在"));
        line->strSeg2 = QStringLiteral(" %1 ").arg(owner);
        line->strSeg3 = localizedString(QStringLiteral("房间内向大家甩出红包"));
    }
    qreal t = lineWidth(line->strTime + line->strSeg0 + line->strSeg1 + line->strSeg2 + line->strSeg3);
    if (!line->bDelay)
        t += 25;
    *width = t + 10;
    return line;
}

void MarqueeView::animateMsgLayerFromToDurationCompletionTag(MarqueeMsgLayer* layer, const QPointF& from,
                                                             const QPointF& to, float duration, const QString& tag)
{
    std::weak_ptr<MarqueeView*> self = self_;
    QPointer<MarqueeMsgLayer> guard(layer);
    LayerMove::move(layer, from, to, qint64(std::llround(double(duration) * 1000)), [self, guard, tag, to](bool) {
        const auto marquee = self.lock();
        if (!guard)
            return;
        if (!marquee) {
            // The room has gone: the line goes with it.
            if (tag == QLatin1String("end"))
                guard->deleteLater();
            return;
        }
        (*marquee)->animationDidStop(guard, tag, to);
    });
}

void MarqueeView::animationDidStop(MarqueeMsgLayer* layer, const QString& tag, const QPointF& end)
{
    if (!layer)
        return;
    if (tag == QLatin1String("next")) {
        const int w = int(viewFrame(layer).width());
        const int screen = int(viewFrame(layer->parentWidget()).width());
        animateMsgLayerFromToDurationCompletionTag(layer, end, QPointF(-w, 0), getAnimDurationByLength(screen - kGap),
                                                   QStringLiteral("end"));
        if (bgView_)
            showMessageInQueue();
        return;
    }
    if (tag == QLatin1String("end")) {
        QWidget* host = layer->parentWidget();
        LayerMove::removeAllMoves(layer);
        removeFromSuperview(layer);
        if (host && host->findChildren<MarqueeMsgLayer*>(Qt::FindDirectChildrenOnly).isEmpty())
            setViewHidden(host, true);
    }
}
