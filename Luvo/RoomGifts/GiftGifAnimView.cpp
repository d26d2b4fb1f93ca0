#include "Luvo/RoomGifts/GiftGifAnimView.h"

#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace {

// GIF delays come in hundredths of a second.
constexpr qint64 kDelayUnitMs = 10;
constexpr qint64 kShortestDelayMs = 20;
constexpr qint64 kDefaultDelayMs = 100;
constexpr qint64 kMaxGifBytes = 32LL * 1024 * 1024;

} // namespace

GiftGifAnimView::Frames GiftGifAnimView::readGif(const QString& path)
{
    Frames frames;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxGifBytes)
        return frames;
    QByteArray data = file.read(kMaxGifBytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    qint64 pixels = 0;
    while (int(frames.images.size()) < ImageView::kMaxGifFrames) {
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        pixels += qint64(frame.width()) * frame.height();
        if (pixels > ImageView::kMaxGifPixels)
            break;
        qint64 delay = reader.nextImageDelay();
        // As browsers and the platform's views do: a missing or tiny delay plays as 0.1 s.
        if (delay < kShortestDelayMs)
            delay = kDefaultDelayMs;
        frames.images.push_back(Image::create(frame));
        frames.delaysMs.push_back(delay);
        frames.durationMs += delay;
    }
    return frames;
}

void GiftGifAnimView::runAnimSync()
{
    const GiftInfo* gift = giftInfo();
    const QString path = gift ? localFileForUrl(gift->iphoneGif) : QString();
    if (path.isEmpty())
        return;

    qint64 playTime = -1;
    runOnMain([&] {
        if (!parentView_ || bStop_)
            return;
        const Frames gif = readGif(path);
        if (gif.images.empty())
            return;
        // Played once as a frame animation of 10 ms steps, each frame held for its own delay;
        // afterwards the last frame stays.
        std::vector<ImagePtr> steps;
        for (size_t i = 0; i < gif.images.size(); ++i)
            steps.insert(steps.end(), size_t(std::max<qint64>(1, gif.delaysMs[i] / kDelayUnitMs)), gif.images[i]);
        auto* gifView = new ImageView;
        gifView->setImage(gif.images.back());
        gifView->setAnimationImages(std::move(steps));
        gifView->setAnimationDuration(gif.durationMs);
        gifView->setAnimationRepeatCount(1);
        gifView->setContentMode(ContentMode::ScaleAspectFit);
        setViewTag(gifView, kViewTag);
        setViewFrame(gifView, viewFrame(parentView_));
        insertSubviewAtIndex(parentView_, gifView, kStageIndex);
        addCountView(gifView);
        gifView->startAnimating();
        playTime = playTimeForDuration(gif.durationMs);
    });
    if (playTime < 0)
        return; // nothing shown: the event ends at once
    waitOnWorker(playTime);
    runOnMain([this] { removeGifView(); });
}

void GiftGifAnimView::removeGifView()
{
    if (!parentView_)
        return;
    if (QWidget* gifView = viewWithTag(parentView_, kViewTag); gifView && gifView != parentView_.data())
        removeFromSuperview(gifView);
}

void GiftGifAnimView::onStop()
{
    if (!bStop_)
        removeGifView();
    GiftAnimView::onStop();
}

void GiftGifAnimView::onOrientationRotate()
{
    if (!parentView_)
        return;
    QWidget* gifView = viewWithTag(parentView_, kViewTag);
    if (!gifView || gifView == parentView_.data())
        return;
    const QRectF frame = viewFrame(parentView_);
    setViewFrame(gifView, frame);
    if (const QList<QWidget*> children = subviews(gifView); !children.isEmpty())
        setViewFrame(children.first(), frame);
}
