/*
 * Paints one of four things: the sound-only background, the loading dots, the latest picture, or
 * plain black. Audio mode wins over loading, and loading over the picture; the existence of the
 * timer is itself the loading state. The setters only change state and ask for an update, and
 * paintEvent decides from that state what to draw.
 */
#include "platform/media/video_view.h"

#include "platform/clock.h"
#include "platform/string_table.h"

#include <QPainter>
#include <QPainterPath>

VideoView::VideoView(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the widget first, so paintEvent must cover the whole rectangle on each
    // path.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoView::~VideoView() = default;

void VideoView::setImage(const QImage& image)
{
    if (audioMode_)
        return; // the background stays
    if (!image.isNull())
        stopLoading();
    image_ = image;
    // Null images that clear the view are counted too.
    ++picturesShown_;
    // Shown at the screen's next refresh, in one pass with whatever else moves on it then.
    if (!repaint_.isPending())
        repaint_ = Clock::after(Clock::untilRefresh(), this, [this] { update(); });
    emit imageChanged();
}

// Turning sound-only mode off when it is already off also starts the animation, which hides the
// held picture until the next setImage.
void VideoView::setAudioMode(bool audioMode)
{
    audioMode_ = audioMode;
    if (audioMode) {
        stopLoading();
        image_ = QImage();
    } else if (!isLoading()) {
        startLoading();
    }
    update();
}

void VideoView::stopAnimating()
{
    if (!isLoading())
        return;
    stopLoading();
    update();
}

void VideoView::startLoading()
{
    loadingFrame_ = 0;
    // 800 ms over 4 frames gives a repeating tick every 200 ms.
    loadingTimer_ = std::make_unique<Timer>(kLoadingCycleMs / kLoadingFrameCount, true, this, [this] {
        loadingFrame_ = (loadingFrame_ + 1) % kLoadingFrameCount;
        update();
    });
}

void VideoView::stopLoading()
{
    // Destroying the timer ends the ticks and makes isLoading false in one step.
    loadingTimer_.reset();
}

void VideoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (audioMode_ || isLoading() || image_.isNull()) {
        painter.fillRect(rect(), Qt::black);
        if (audioMode_)
            paintAudioBackground(painter);
        else if (isLoading())
            paintLoadingFrame(painter);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 1920x1080 picture in a 640x480 view becomes 640x360 and starts 60 pixels down, with black
    // above and below.
    QSizeF fitted = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    // An opaque picture that covers the view leaves no black bars to fill: the picture is drawn
    // once a frame, not over a filled view.
    if (image_.hasAlphaChannel() || target != QRectF(rect()))
        painter.fillRect(rect(), Qt::black);
    painter.drawImage(target, image_);
}

void VideoView::paintLoadingFrame(QPainter& painter)
{
    // Four dots around the middle; the frame's dot is lit.
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = rect().center();
    // Offsets from the middle, one for each frame; a changed frame count needs a changed table.
    const QPointF offsets[kLoadingFrameCount] = {{-24, 0}, {-8, 0}, {8, 0}, {24, 0}};
    for (int i = 0; i < kLoadingFrameCount; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(i == loadingFrame_ ? QColor(96, 184, 234) : QColor(90, 90, 90));
        painter.drawEllipse(centre + offsets[i], 5, 5);
    }
    painter.setPen(QColor(200, 200, 200));
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(QRectF(0, centre.y() + 14, width(), 20), Qt::AlignCenter,
                     localizedString(QStringLiteral("Loading")));
}

void VideoView::paintAudioBackground(QPainter& painter)
{
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(30, 52, 84));
    gradient.setColorAt(1, QColor(12, 20, 36));
    painter.fillRect(rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = rect().center();
    // A note: head and stem.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(96, 184, 234));
    painter.drawEllipse(centre + QPointF(-6, 10), 9, 7);
    painter.drawRect(QRectF(centre.x() + 1, centre.y() - 24, 3, 34));
    painter.drawRect(QRectF(centre.x() + 1, centre.y() - 24, 14, 4));
}
