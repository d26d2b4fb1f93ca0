#include "Luvo/RoomGifts/GiftGifAnimView.h"

#include "platform/uikit/image.h"
#include "platform/uikit/image_loader.h"
#include "platform/uikit/image_view.h"

#include <algorithm>

namespace {

// GIF delays come in hundredths of a second.
constexpr qint64 kDelayUnitMs = 10;

} // namespace

GiftGifAnimView::Frames GiftGifAnimView::readGif(const QString& path)
{
    Frames frames;
    // The stage's size at the screen's scale is the most a gift's frames are kept at.
    const ImageAnimationPtr gif = ImageLoader::decodeAnimationFile(path, ImageLoader::pixelsForPoints(kLargestStage));
    if (!gif)
        return frames;
    frames.images = gif->frames;
    frames.delaysMs = gif->delaysMs;
    frames.durationMs = gif->durationMs;
    return frames;
}

void GiftGifAnimView::runAnimSync()
{
    const GiftInfo* gift = giftInfo();
    const QString path = gift ? localFileForUrl(gift->iphoneGif) : QString();
    if (path.isEmpty())
        return;

    // Decoded here, on the animation's worker; only the views are made on the main thread.
    const Frames gif = readGif(path);
    if (gif.images.empty())
        return;
    qint64 playTime = -1;
    runOnMain([&] {
        if (!parentView_ || bStop_)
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
