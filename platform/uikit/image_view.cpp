#include "platform/uikit/image_view.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace {

constexpr qint64 kRedrawIntervalMs = 16;
constexpr qint64 kDefaultFrameMs = 1000 / 30;
// Browsers and the platform treat tiny GIF delays as a tenth of a second.
constexpr qint64 kShortestGifDelayMs = 20;
constexpr qint64 kDefaultGifDelayMs = 100;

QRectF placeImage(ContentMode mode, const QSizeF& image, const QRectF& bounds)
{
    if (image.isEmpty())
        return {};
    switch (mode) {
    case ContentMode::ScaleToFill: return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        const qreal sx = bounds.width() / image.width();
        const qreal sy = bounds.height() / image.height();
        const qreal s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        QRectF rect(QPointF(), image * s);
        rect.moveCenter(bounds.center());
        return rect;
    }
    case ContentMode::Center: {
        QRectF rect(QPointF(), image);
        rect.moveCenter(bounds.center());
        return rect;
    }
    case ContentMode::Top:
        return {bounds.center().x() - image.width() / 2, bounds.top(), image.width(), image.height()};
    case ContentMode::Bottom:
        return {bounds.center().x() - image.width() / 2, bounds.bottom() - image.height(), image.width(),
                image.height()};
    case ContentMode::Left:
        return {bounds.left(), bounds.center().y() - image.height() / 2, image.width(), image.height()};
    case ContentMode::Right:
        return {bounds.right() - image.width(), bounds.center().y() - image.height() / 2, image.width(),
                image.height()};
    case ContentMode::TopLeft: return {bounds.topLeft(), image};
    }
    return bounds;
}

} // namespace

ImageView::ImageView(QWidget* parent) : View(parent)
{}

ImageView::ImageView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{}

ImageView::ImageView(const ImagePtr& image, QWidget* parent) : View(parent)
{
    setViewFrame(this, QRectF(QPointF(), image ? image->size() : QSizeF()));
    setImage(image);
}

void ImageView::setImage(const ImagePtr& image)
{
    image_ = image;
    if (image && !image->images().empty())
        animationStart_ = Clock::now();
    scheduleRedraw();
    update();
}

void ImageView::setHighlightedImage(const ImagePtr& image)
{
    highlightedImage_ = image;
    update();
}

void ImageView::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    update();
}

void ImageView::setContentMode(ContentMode mode)
{
    contentMode_ = mode;
    update();
}

void ImageView::setAnimationImages(std::vector<ImagePtr> images)
{
    std::erase(images, nullptr);
    animationImages_ = std::move(images);
    update();
}

void ImageView::startAnimating()
{
    if (animationImages_.empty())
        return;
    animationStart_ = Clock::now();
    scheduleRedraw();
}

void ImageView::stopAnimating()
{
    animationStart_.reset();
    update();
}

bool ImageView::isAnimating() const
{
    if (!animationStart_ || (animationImages_.empty() && !(image_ && !image_->images().empty())))
        return false;
    if (animationRepeatCount_ <= 0)
        return true;
    const qint64 frameCount =
        animationImages_.empty() ? qint64(image_->images().size()) : qint64(animationImages_.size());
    const qint64 cycle = animationDurationMs_ > 0 ? animationDurationMs_ : frameCount * kDefaultFrameMs;
    return Clock::now() - *animationStart_ < cycle * animationRepeatCount_;
}

bool ImageView::setGifData(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    if (!reader.canRead())
        return false;
    std::vector<GifFrame> frames;
    qint64 pixels = 0;
    qint64 cycle = 0;
    while (int(frames.size()) < kMaxGifFrames) {
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        pixels += qint64(frame.width()) * frame.height();
        if (pixels > kMaxGifPixels)
            break;
        qint64 delay = reader.nextImageDelay();
        if (delay < kShortestGifDelayMs)
            delay = kDefaultGifDelayMs;
        frames.push_back({Image::create(frame), delay});
        cycle += delay;
    }
    if (frames.empty())
        return false;
    gifFrames_ = std::move(frames);
    gifCycleMs_ = cycle;
    gifStart_ = Clock::now();
    scheduleRedraw();
    update();
    return true;
}

bool ImageView::isFileInsideFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(path);
    const QString target = file.canonicalFilePath();
    if (root.isEmpty() || target.isEmpty() || !file.isFile())
        return false;
    return target.startsWith(root + u'/');
}

void ImageView::clearGif()
{
    gifFrames_.clear();
    gifCycleMs_ = 0;
    update();
}

bool ImageView::setGifFile(const QString& path)
{
    if (!isFileInsideFolder(path, gifFolder_))
        return false;
    QFile file(QFileInfo(path).canonicalFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The frame and pixel limits bound the decoded size; this bounds the read.
    constexpr qint64 kMaxGifBytes = 32LL * 1024 * 1024;
    if (file.size() > kMaxGifBytes)
        return false;
    return setGifData(file.read(kMaxGifBytes));
}

void ImageView::addRotationAnimation(const QString& key, qreal radians, qint64 durationMs, int repeatCount)
{
    rotations_.insert(key, {Clock::now(), radians, std::max<qint64>(durationMs, 1), repeatCount});
    scheduleRedraw();
}

void ImageView::removeAnimationForKey(const QString& key)
{
    rotations_.remove(key);
    update();
}

bool ImageView::hasAnimationForKey(const QString& key) const
{
    return rotations_.contains(key);
}

qreal ImageView::currentRotation() const
{
    const qint64 now = Clock::now();
    qreal angle = 0;
    for (const Rotation& r : rotations_) {
        qint64 elapsed = now - r.start;
        if (r.repeatCount > 0)
            elapsed = std::min(elapsed, r.duration * r.repeatCount);
        // Cumulative: each cycle goes on from where the last one ended.
        angle += r.radians * qreal(elapsed) / qreal(r.duration);
        if (r.repeatCount > 0 && elapsed >= r.duration * r.repeatCount)
            angle -= r.radians * r.repeatCount; // a finished animation leaves the model value
    }
    return angle;
}

ImagePtr ImageView::currentImage() const
{
    if (!gifFrames_.empty()) {
        qint64 t = gifCycleMs_ > 0 ? (Clock::now() - gifStart_) % gifCycleMs_ : 0;
        for (const GifFrame& frame : gifFrames_) {
            if (t < frame.delayMs)
                return frame.image;
            t -= frame.delayMs;
        }
        return gifFrames_.back().image;
    }
    const std::vector<ImagePtr>& frames = !animationImages_.empty() ? animationImages_
                                          : image_                  ? image_->images()
                                                                    : animationImages_;
    if (!frames.empty() && animationStart_ && isAnimating()) {
        const qint64 count = qint64(frames.size());
        qint64 cycle = animationDurationMs_ > 0 ? animationDurationMs_ : count * kDefaultFrameMs;
        if (animationImages_.empty() && image_ && image_->duration() > 0)
            cycle = image_->duration();
        const qint64 elapsed = (Clock::now() - *animationStart_) % std::max<qint64>(cycle, 1);
        const qint64 index = std::min(count - 1, elapsed * count / std::max<qint64>(cycle, 1));
        return frames.at(size_t(index));
    }
    if (highlighted_ && highlightedImage_)
        return highlightedImage_;
    return image_;
}

QSizeF ImageView::sizeThatFits(const QSizeF& size) const
{
    return image_ ? image_->size() : QSizeF();
}

void ImageView::scheduleRedraw()
{
    // Only what is on screen needs frames; showEvent starts them again.
    if (redraw_.isPending() || !isVisible())
        return;
    redraw_ = Clock::after(kRedrawIntervalMs, this, [this] {
        update();
        const bool moving = !gifFrames_.empty() || !rotations_.isEmpty() || isAnimating();
        if (moving)
            scheduleRedraw();
    });
}

void ImageView::showEvent(QShowEvent* event)
{
    View::showEvent(event);
    scheduleRedraw();
}

void ImageView::drawRect(QPainter& painter, const QRectF& rect)
{
    const ImagePtr image = currentImage();
    if (!image)
        return;
    const QRectF target = placeImage(contentMode_, image->size(), rect);
    const qreal angle = currentRotation();
    if (angle != 0) {
        painter.translate(rect.center());
        painter.rotate(angle * 180 / M_PI);
        painter.translate(-rect.center());
    }
    image->drawInRect(painter, target);
}
