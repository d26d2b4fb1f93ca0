#include "Luvo/GiftGifAnimView.h"

#include "platform/dispatch.h"
#include "platform/uikit/image_view.h"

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
        auto* gifView = new ImageView;
        if (!gifView->setGifFile(path)) {
            gifView->deleteLater();
            return;
        }
        gifView->setGifRepeatCount(1);
        gifView->setContentMode(ContentMode::ScaleAspectFit);
        setViewTag(gifView, kViewTag);
        setViewFrame(gifView, viewFrame(parentView_));
        insertSubviewAtIndex(parentView_, gifView, kStageIndex);
        addCountView(gifView);
        gifView->startGifAnimation();
        playTime = playTimeForDuration(gifView->gifDuration());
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
