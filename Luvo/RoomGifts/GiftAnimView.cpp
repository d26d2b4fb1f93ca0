#include "Luvo/RoomGifts/GiftAnimView.h"

#include "Luvo/RoomGifts/GiftCountView.h"
#include "Luvo/RoomGifts/GiftResourceManager.h"

#include "platform/uikit/view.h"

void GiftAnimView::addCountView(QWidget* view)
{
    const int count = giftCount();
    if (count < 2)
        return;
    const QRectF frame = view && viewFrame(view).width() == 320 ? kCountFrameNarrow : kCountFrameWide;
    auto* countView = new GiftCountView(frame, count);
    if (view)
        addSubview(view, countView);
    else
        countView->deleteLater();
}

void GiftAnimView::onStop()
{
    bStop_ = true;
    pause_.wake();
}

void GiftAnimView::abandon()
{
    mainGate_.close();
    pause_.wake();
}

QString GiftAnimView::localFileForUrl(const QString& url)
{
    if (url.isEmpty())
        return {};
    return GiftResourceManager::getInstance()->getFilePathSync(url);
}
