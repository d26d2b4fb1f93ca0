/*
 * Shows a still picture, a list of frames or a decoded GIF, and can turn what it draws about its
 * centre. Setters store state and ask for a repaint; nothing advances a frame counter. At each
 * paint the frame and the angle are worked out from the clock and the stored start times, so a
 * late tick skips frames rather than slowing the animation. A self-renewing timer keeps repaints
 * coming while something moves and the view is visible. A GIF takes precedence over the other
 * sources until it is cleared.
 */
#include "platform/uikit/image_view.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace {

constexpr qint64 kRedrawIntervalMs = 16;
// Integer division gives 33 ms a frame, so five frames without a set duration make a 165 ms cycle.
constexpr qint64 kDefaultFrameMs = 1000 / 30;

// The result may reach beyond the bounds. A 100x50 image in 80x80 has scales 0.8 and 1.6: fit
// takes the smaller and gives 80x40 starting at y 20, fill takes the larger and gives 160x80
// starting at x -40. An empty image returns early, which also keeps the divisions from meeting a
// zero size.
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
    // An image with frames of its own starts playing as soon as it is set, without startAnimating.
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
    // Null frames are dropped here, so playback never has to step over a gap.
    std::erase(images, nullptr);
    animationImages_ = std::move(images);
    update();
}

void ImageView::startAnimating()
{
    if (gifPausedAt_) {
        // Moving the start back by the paused position resumes on the same frame: paused at 300
        // and resumed at 5000, the start becomes 4700.
        gifStart_ = Clock::now() - *gifPausedAt_;
        gifPausedAt_.reset();
        scheduleRedraw();
    }
    if (animationImages_.empty())
        return;
    animationStart_ = Clock::now();
    scheduleRedraw();
}

void ImageView::stopAnimating()
{
    // A second stop keeps the first position. Without a GIF the position is 0, which also marks
    // the view as paused for a GIF set later.
    if (!gifPausedAt_)
        gifPausedAt_ = gif_ && gif_->durationMs > 0 ? (Clock::now() - gifStart_) % gif_->durationMs : 0;
    animationStart_.reset();
    update();
}

bool ImageView::isAnimating() const
{
    if (gif_)
        return !gifPausedAt_;
    if (!animationStart_ || (animationImages_.empty() && !(image_ && !image_->images().empty())))
        return false;
    // A repeat count of zero or less means endless.
    if (animationRepeatCount_ <= 0)
        return true;
    const qint64 frameCount =
        animationImages_.empty() ? qint64(image_->images().size()) : qint64(animationImages_.size());
    const qint64 cycle = animationDurationMs_ > 0 ? animationDurationMs_ : frameCount * kDefaultFrameMs;
    return Clock::now() - *animationStart_ < cycle * animationRepeatCount_;
}

bool ImageView::setGifAnimation(const ImageAnimationPtr& animation)
{
    if (!animation || animation->frames.empty())
        return false;
    gif_ = animation;
    gifStart_ = Clock::now();
    // A paused view stays paused when given a new GIF, held at its first frame.
    if (gifPausedAt_)
        gifPausedAt_ = 0;
    scheduleRedraw();
    update();
    return true;
}

bool ImageView::setGifData(const QByteArray& data)
{
    return setGifAnimation(ImageLoader::decodeAnimationData(data));
}

bool ImageView::isFileInsideFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Canonical paths resolve links and ".." and are empty for a path that does not exist, so the
    // comparison is made on real locations.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(path);
    const QString target = file.canonicalFilePath();
    if (root.isEmpty() || target.isEmpty() || !file.isFile())
        return false;
    // The added slash keeps a sibling such as /a/gifs2 from matching the folder /a/gifs.
    return target.startsWith(root + u'/');
}

void ImageView::clearGif()
{
    gif_.reset();
    update();
}

bool ImageView::setGifFile(const QString& path)
{
    if (!isFileInsideFolder(path, gifFolder_))
        return false;
    return setGifAnimation(ImageLoader::decodeAnimationFile(QFileInfo(path).canonicalFilePath()));
}

void ImageView::addRotationAnimation(const QString& key, qreal radians, qint64 durationMs, int repeatCount)
{
    // Reusing a key replaces its rotation and restarts it. The duration is at least 1 because
    // currentRotation divides by it.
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

// Rotations under different keys add up. With pi radians, 1000 ms and two repeats, the angle is
// 1.5 pi at 1500 ms; at 2000 ms the full 2 pi is subtracted again, leaving 0.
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
    if (gif_) {
        const qint64 cycle = gif_->durationMs;
        qint64 t = gifPausedAt_ ? *gifPausedAt_ : cycle > 0 ? (Clock::now() - gifStart_) % cycle : 0;
        // Each delay is taken off the time until the rest falls within a frame: with delays 100
        // and 200, time 150 leaves 50 and picks the second frame. If the delays run out first, the
        // last frame is shown.
        for (size_t i = 0; i < gif_->frames.size(); ++i) {
            if (t < gif_->delaysMs[i])
                return gif_->frames[i];
            t -= gif_->delaysMs[i];
        }
        return gif_->frames.back();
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
        // Frames share the cycle equally: with 4 frames in 132 ms, 70 ms elapsed gives 280 / 132,
        // index 2.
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

// At most one tick is pending, however many setters ask. Each tick repaints before it checks for
// movement, so the state after an animation's end is painted too.
void ImageView::scheduleRedraw()
{
    // Only what is on screen needs frames; showEvent starts them again.
    if (redraw_.isPending() || !isVisible())
        return;
    redraw_ = Clock::after(kRedrawIntervalMs, this, [this] {
        update();
        const bool moving = (gif_ && !gifPausedAt_) || !rotations_.isEmpty() || isAnimating();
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
        // The painter is moved so that the turn is about the centre of the rect rather than its
        // origin; the target is therefore placed as if unrotated. QPainter takes degrees, while
        // the angles are kept in radians.
        painter.translate(rect.center());
        painter.rotate(angle * 180 / M_PI);
        painter.translate(-rect.center());
    }
    image->drawInRect(painter, target);
}
