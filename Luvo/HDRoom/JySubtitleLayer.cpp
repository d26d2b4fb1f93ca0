#include "Luvo/HDRoom/JySubtitleLayer.h"

#include "Luvo/HDRoom/JySubtitleLabel.h"
#include "platform/clock.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QtMath>

#include <cmath>

namespace {

const QColor kOwnCommentColour(246, 255, 28);

double nowSeconds()
{
    return Clock::now() / 1000.0;
}

} // namespace

JySubtitleLayer::JySubtitleLayer(const QString& subtitle, JySubtitleLabel* label, qreal posX, int laneIndex,
                                 bool isOwner, QWidget* board)
    : QWidget(board),
      strSubtitle_(subtitle),
      lblSubtitle_(label),
      isMine_(isOwner),
      initialX_(posX),
      timeStamp_(nowSeconds()),
      laneIndex_(laneIndex)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    QSizeF size;
    if (label && !subtitle.isEmpty())
        size = textSize(subtitle, label->font(), QSizeF(1e6, 1e6), LineBreakMode::Clip);
    setGeometry(qRound(posX), qRound(laneIndex2VerticalPosition(laneIndex)), qCeil(size.width()) + kExtraWidth,
                qCeil(size.height()));
    drawInContext();
    show();
    raise();
}

QColor JySubtitleLayer::colorFor(bool mine)
{
    return mine ? kOwnCommentColour : QColor(Qt::white);
}

JySubtitleLayer::MoveResult JySubtitleLayer::move()
{
    const double w = width();
    const double x = initialX_ - (initialX_ + w) * (nowSeconds() - timeStamp_) / kCrossingSeconds;
    QWidget::move(int(std::floor(x)), y());
    if (x < -w)
        return Gone;
    if (x + w <= initialX_)
        return Running;
    return Entering;
}

void JySubtitleLayer::drawInContext()
{
    if (!lblSubtitle_ || width() <= 0 || height() <= 0)
        return;
    const qreal scale = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1;
    picture_ = QPixmap(QSize(qCeil(width() * scale), qCeil(height() * scale)));
    picture_.setDevicePixelRatio(scale);
    picture_.fill(Qt::transparent);
    lblSubtitle_->setGeometry(0, 0, width(), height());
    lblSubtitle_->setText(strSubtitle_);
    lblSubtitle_->setTextColor(colorFor(isMine_));
    QPainter painter(&picture_);
    lblSubtitle_->drawTextIntoRect(painter, QRectF(0, 0, width(), height()));
}

void JySubtitleLayer::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}
