// The marquee's lines: one layer per message, drawn once from its fields in the 15-point system
// font, white text with the names in pink, left to right from x 0. The marquee sizes and moves them.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"

#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

#include <memory>

class MarqueeMsgLayer : public View {
    Q_OBJECT
public:
    static constexpr qreal kFontSize = 15;
    static constexpr qreal kHeight = 30;
    static QColor pink() { return QColor::fromRgbF(1.0, 0.42, 0.69); }

    explicit MarqueeMsgLayer(QWidget* parent = nullptr);

    // The pieces of text drawn so far, in order (what a reader of the line sees).
    QStringList drawnTexts() const { return drawn_; }

protected:
    // The drawing rule every line shares: `x` advances by the piece and is truncated.
    void drawText(QPainter& painter, qreal& x, const QString& text, const QColor& color);
    // The person's mark: "x_icon" for an invisible user, "vip-1" / "vip-2" for a super VIP / VIP.
    void drawMark(QPainter& painter, qreal& x, const AudienceInfo* person);
    void drawRect(QPainter& painter, const QRectF& rect) override;
    virtual void drawInContext(QPainter& painter) = 0;
    // Names everything drawInContext draws: the line moves on every display step, so it is drawn
    // once into a kept picture and copied while its content stays. The fields are set before the
    // line is first drawn; what may come later (a gift's icon) is named by contentStamp.
    virtual QString contentKey() const = 0;
    virtual qint64 contentStamp() const { return 0; }
    static QString markKey(const AudienceInfo* person);

private:
    QStringList drawn_;
    // The picture's key as last built, and the stamp it was built at: the key is not built
    // again at every step.
    QString pictureKey_;
    qint64 pictureStamp_ = 0;
};

// Room in front of a name for its mark: 16, 38 or 0.
qreal marqueeMarkWidth(const AudienceInfo* person);

class GiftMsgLayer : public MarqueeMsgLayer {
    Q_OBJECT
public:
    using MarqueeMsgLayer::MarqueeMsgLayer;
    QString time;
    std::shared_ptr<AudienceInfo> from;
    QString to;
    int count = 0;
    QString unit;
    ImagePtr image;

protected:
    void drawInContext(QPainter& painter) override;
    QString contentKey() const override;
    qint64 contentStamp() const override { return image ? image->bitmap().cacheKey() : 0; }
};

class AwardMsgLayer : public MarqueeMsgLayer {
    Q_OBJECT
public:
    using MarqueeMsgLayer::MarqueeMsgLayer;
    std::shared_ptr<AwardInfo> awardInfo;

protected:
    void drawInContext(QPainter& painter) override;
    QString contentKey() const override;
};

class RedPaperMsgLayer : public MarqueeMsgLayer {
    Q_OBJECT
public:
    using MarqueeMsgLayer::MarqueeMsgLayer;
    QString strTime, strSeg0, strSeg1, strSeg2, strSeg3;
    bool bDelay = false;

protected:
    void drawInContext(QPainter& painter) override;
    QString contentKey() const override;
};
