/*
 * Shows an animated sticker in a chat row, on the right for the user's own and on the left for
 * others. cellDidLoad makes the views once, setInfoAndDefaultIcons fills them for a record and
 * starts the load through showGif, and the display callbacks run or halt the animation. The
 * subclass for own stickers adds the sending state, which it reads from the record each time the
 * row appears.
 */
#include "Luvo/GroupChat/JyGifChatCell.h"

#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/JyGifRecord.h"
#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"

#include <QFileInfo>
#include <QUrl>

JyGifChatCell::JyGifChatCell(const QString& identifier, bool mine) : JyChatCell(identifier), mine_(mine)
{}

// True means a load was requested, not that a picture arrived; false leaves the view empty.
bool JyGifChatCell::showGif(ImageView* view, const QString& location)
{
    WebImage::cancelCurrentImageLoad(view);
    view->clearGif();
    // Only the latest location of a reused view lands.
    view->setProperty("luvo.gifLocation", location);
    QPointer<ImageView> guard(view);
    auto land = [guard, location](const ImageAnimationPtr& gif) {
        // If a view showing A is reused for B, a late result for A finds B in the property and is
        // dropped. The weak pointer covers a view destroyed meanwhile.
        if (guard && guard->property("luvo.gifLocation").toString() == location)
            guard->setGifAnimation(gif);
    };
    // Decoded off the main thread, bounded and at the pixels the view shows; one copy per
    // location and size for every row that shows it.
    const QSize fit = ImageLoader::pixelsForPoints(QSizeF(kGifSide, kGifSide));
    ImageLoader::Limits limits = ImageLoader::kStickerLimits;
    limits.maxFileBytes = kMaxGifBytes;
    const QUrl url(location);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (!LuvoTools::isMediaHostUrl(location))
            return false;
        WebImage::animationWithURLAsync(view, location, fit, limits, std::move(land));
        return true;
    }
    view->setGifFolder(LuvoEmojManager::packsFolder());
    if (!ImageView::isFileInsideFolder(location, view->gifFolder()))
        return false;
    ImageLoader::Request request = ImageLoader::fileRequest(QFileInfo(location).canonicalFilePath(), fit, limits);
    request.cachedInTheCall = true; // a row shown again plays at once
    ImageLoader::loadAnimation(view, request, std::move(land));
    return true;
}

void JyGifChatCell::cellDidLoad()
{
    JyChatCell::cellDidLoad();
    gif_ = new ImageView(QRectF(), contentView());
    gif_->setObjectName(QStringLiteral("gifView"));
    gif_->setContentMode(ContentMode::ScaleAspectFit);
    makePortrait(mine_ ? QRectF(275, 5, kPortraitSide, kPortraitSide) : QRectF(3, 5, kPortraitSide, kPortraitSide));
    if (mine_) {
        // Read once per cell, so every own record shown in it uses this same portrait and gender.
        me_ = JyCurrentUserLook::read();
        retry_ = makeRetryButton({0, 0}, contentView());
        indicator_ = makeSendingIndicator({0, 0}, contentView());
    } else {
        nameLabel_ = makeNameLabel();
    }
}

void JyGifChatCell::setInfoAndDefaultIcons(const JyChatRecordPtr& record, const std::vector<ImagePtr>& icons)
{
    record_ = record;
    auto* gif = dynamic_cast<JyGifRecord*>(record.get());
    if (!gif)
        return;
    // An own sticker ends at x 265, 10 points before the portrait at 275.
    const QRectF frame(mine_ ? 265 - kGifSide : 50, mine_ ? 7 : 20, kGifSide, kGifSide);
    setViewFrame(gif_, frame);
    showGif(gif_, gif->strGifUrl);
    if (mine_) {
        WebImage::setImageWithURL(portrait_, me_.portrait, defaultIconOf(icons, me_.gender));
        setViewFrame(retry_, QRectF(frame.x() - 50, 6, 24, 24));
        // The indicator starts where the retry button ends, 26 points left of the sticker, and
        // stops 6 points short of it.
        indicatorStart_ = QRectF(frame.x() - 26, frame.y() + 5, 20, 20);
    } else {
        WebImage::setImageWithURL(portrait_, gif->strHeadIcon(), defaultIconOf(icons, gif->gender()));
        nameLabel_->setText(gif->strNickname());
    }
}

void JyGifChatCell::willDisplay()
{
    JyChatCell::willDisplay();
    gif_->startAnimating();
}

void JyGifChatCell::didEndDisplay()
{
    JyChatCell::didEndDisplay();
    // Off the screen a GIF costs nothing: it waits on the frame it showed.
    gif_->stopAnimating();
}

void JyMyGifChatCell::willDisplay()
{
    JyGifChatCell::willDisplay();
    const JyChatRecordPtr r = record();
    // A missing record counts as sent, which hides both the retry button and the indicator.
    const int status = r ? r->eStatus() : JyChatStatusSent;
    if (status == JyChatStatusSending || status == JyChatStatusWaiting) {
        setViewHidden(retry_, true);
        startSendingSlide(indicator_, indicatorStart_);
        return;
    }
    // A reused cell may still carry the slide of its previous record, so it is stopped before the
    // button is decided.
    stopSendingSlide(indicator_);
    setViewHidden(retry_, status != JyChatStatusFailed);
}

void JyMyGifChatCell::didEndDisplay()
{
    JyGifChatCell::didEndDisplay();
    stopSendingSlide(indicator_);
}
