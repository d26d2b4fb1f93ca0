#include "Luvo/GroupChat/JyGifChatCell.h"

#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/JyGifRecord.h"
#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"

#include <QUrl>

JyGifChatCell::JyGifChatCell(const QString& identifier, bool mine) : JyChatCell(identifier), mine_(mine)
{}

bool JyGifChatCell::showGif(ImageView* view, const QString& location)
{
    WebImage::cancelCurrentImageLoad(view);
    view->clearGif();
    const QUrl url(location);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (!LuvoTools::isMediaHostUrl(location))
            return false;
        QPointer<ImageView> guard(view);
        // Only the latest location of a reused view lands.
        const QString token = location;
        view->setProperty("luvo.gifLocation", token);
        WebImage::dataWithURLAsync(view, location, kMaxGifBytes, [guard, token](const QByteArray& data) {
            if (guard && guard->property("luvo.gifLocation").toString() == token && !data.isEmpty())
                guard->setGifData(data);
        });
        return true;
    }
    view->setProperty("luvo.gifLocation", QString());
    view->setGifFolder(LuvoEmojManager::packsFolder());
    return view->setGifFile(location);
}

void JyGifChatCell::cellDidLoad()
{
    JyChatCell::cellDidLoad();
    gif_ = new ImageView(QRectF(), contentView());
    gif_->setObjectName(QStringLiteral("gifView"));
    gif_->setContentMode(ContentMode::ScaleAspectFit);
    makePortrait(mine_ ? QRectF(275, 5, kPortraitSide, kPortraitSide) : QRectF(3, 5, kPortraitSide, kPortraitSide));
    if (mine_) {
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
    const QRectF frame(mine_ ? 265 - kGifSide : 50, mine_ ? 7 : 20, kGifSide, kGifSide);
    setViewFrame(gif_, frame);
    showGif(gif_, gif->strGifUrl);
    if (mine_) {
        WebImage::setImageWithURL(portrait_, me_.portrait, defaultIconOf(icons, me_.gender));
        setViewFrame(retry_, QRectF(frame.x() - 50, 6, 24, 24));
        indicatorStart_ = QRectF(frame.x() - 26, frame.y() + 5, 20, 20);
    } else {
        WebImage::setImageWithURL(portrait_, gif->strHeadIcon(), defaultIconOf(icons, gif->gender()));
        nameLabel_->setText(gif->strNickname());
    }
}

void JyMyGifChatCell::willDisplay()
{
    JyChatCell::willDisplay();
    const JyChatRecordPtr r = record();
    const int status = r ? r->eStatus() : JyChatStatusSent;
    if (status == JyChatStatusSending || status == JyChatStatusWaiting) {
        setViewHidden(retry_, true);
        startSendingSlide(indicator_, indicatorStart_);
        return;
    }
    stopSendingSlide(indicator_);
    setViewHidden(retry_, status != JyChatStatusFailed);
}

void JyMyGifChatCell::didEndDisplay()
{
    JyChatCell::didEndDisplay();
    stopSendingSlide(indicator_);
}
