/*
 * Builds and fills picture rows for both sides in one class, with mine_ choosing the frames and
 * the extra views. cellDidLoad makes the views once; setInfoAndCompletedAndDefaultIcons then
 * places and fills them for each record the cell is given. On an own row willDisplay has to follow
 * that call, because it starts the slide from indicatorStart_ and reads the status of the stored
 * record. Taps read the status afresh, so they act on the state at that moment.
 */
#include "Luvo/GroupChat/JyImageChatCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/GroupChat/JyImageRecord.h"

#include <cmath>

namespace {

constexpr qreal kPercentFontSize = 16;
const QColor kPictureBackground(233, 233, 233);

} // namespace

JyImageChatCell::JyImageChatCell(const QString& identifier, bool mine) : JyChatCell(identifier), mine_(mine)
{}

void JyImageChatCell::cellDidLoad()
{
    JyChatCell::cellDidLoad();
    picture_ = new Button(QRectF(), contentView());
    picture_->setObjectName(QStringLiteral("pictureButton"));
    picture_->addTarget(this, [this](Button*) { pictureTapped(); });
    mask_ = new ImageView(QRectF(), contentView());
    mask_->setObjectName(QStringLiteral("pictureMask"));
    // The mask covers the button, so it has to let touches through or the picture could not be
    // tapped.
    mask_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const ImagePtr maskImage =
        Image::imageNamed(mine_ ? QStringLiteral("ChattingMyImageBG") : QStringLiteral("ChattingSomeBodyImageBG"));
    // The left 15 and top 25 points of the bubble keep their shape while the rest stretches to the
    // picture's size.
    mask_->setImage(maskImage ? maskImage->stretchableImageWithLeftCapWidthTopCapHeight(15, 25) : nullptr);
    makePortrait(mine_ ? QRectF(275, 5, kPortraitSide, kPortraitSide) : QRectF(3, 5, kPortraitSide, kPortraitSide));
    if (mine_) {
        // Read once when the cell loads, not per record: a reused cell keeps this portrait, gender
        // and id.
        me_ = JyCurrentUserLook::read();
        percent_ = new Label(QRectF(), contentView());
        percent_->setObjectName(QStringLiteral("percentLabel"));
        percent_->setTextAlignment(Qt::AlignHCenter);
        percent_->setTextColor(Qt::white);
        percent_->setFont(boldSystemFontOfSize(kPercentFontSize));
        percent_->setAttribute(Qt::WA_TransparentForMouseEvents);
        ViewLayer::of(percent_)->setBackgroundColor(LuvoPalette::kLightShade);
        // Under the mask, so the bubble's edge stays clean.
        percent_->stackUnder(mask_);
        retry_ = makeRetryButton({0, 0}, contentView());
        indicator_ = makeSendingIndicator({0, 0}, contentView());
    } else {
        nameLabel_ = makeNameLabel();
    }
}

void JyImageChatCell::setInfoAndDefaultIcons(const JyChatRecordPtr& record, const std::vector<ImagePtr>& icons)
{
    setInfoAndCompletedAndDefaultIcons(record, {}, icons);
}

void JyImageChatCell::setInfoAndCompletedAndDefaultIcons(const JyChatRecordPtr& record, Completed completed,
                                                         const std::vector<ImagePtr>& icons)
{
    record_ = record;
    const auto* image = dynamic_cast<const JyImageRecord*>(record.get());
    if (!image)
        return;
    const QSizeF size = image->contentSize();
    // An own picture ends at x 265, ten points before the portrait at 275: a width of 100 gives x
    // = 165. Another member's starts at 50 and lower down, leaving room for the name.
    const QRectF frame(mine_ ? 265 - size.width() : 50, mine_ ? 7 : 20, size.width(), size.height());
    setViewFrame(picture_, frame);
    setViewFrame(mask_, frame.adjusted(0, -1, 0, 1));
    if (image->thumbnail) {
        // A reused cell may still be loading an earlier row's picture, which could replace this
        // one. The completion is not called on this path, as nothing is loaded.
        WebImage::cancelCurrentImageLoad(picture_);
        picture_->setImageForState(image->thumbnail);
        setViewBackgroundColor(picture_, Qt::white);
    } else {
        setViewBackgroundColor(picture_, kPictureBackground);
        // The load can finish after the button is gone; the QPointer is null by then and the
        // completion is skipped.
        QPointer<Button> view(picture_);
        WebImage::setImageWithURLCompleted(picture_, image->strThumbUrl,
                                           Image::imageNamed(QStringLiteral("dynamic_Default-bg.png")),
                                           [view, completed](const ImagePtr& loaded) {
                                               if (view && completed)
                                                   completed(loaded, view);
                                           });
    }
    if (mine_) {
        WebImage::setImageWithURL(portrait_, me_.portrait, defaultIconOf(icons, me_.gender));
        setViewFrame(percent_, frame);
        // An own cell must be given a JyMyImageRecord, since the check above covers only the base
        // class.
        const auto* own = static_cast<const JyMyImageRecord*>(image);
        setViewHidden(percent_, own->percent >= 1);
        // Rounded down, so 0.996 reads 99% and 100% is not shown before the upload is complete.
        percent_->setText(QStringLiteral("%1%").arg(int(std::floor(own->percent * 100))));
        const QRectF maskFrame = viewFrame(mask_);
        // Both sit left of the picture: with the mask at x 165 the button spans 115 to 139 and the
        // slide starts at 139.
        setViewFrame(retry_, QRectF(maskFrame.x() - 50, 6, 24, 24));
        indicatorStart_ = QRectF(maskFrame.x() - 26, frame.y() + 5, 20, 20);
    } else if (const auto* sender = dynamic_cast<const JySenderDetails*>(record.get())) {
        WebImage::setImageWithURL(portrait_, sender->strHeadIcon(), defaultIconOf(icons, sender->gender()));
        nameLabel_->setText(sender->strNickname());
    }
}

void JyImageChatCell::pictureTapped()
{
    const JyChatRecordPtr r = record();
    if (!r)
        return;
    if (!mine_) {
        callOptional(delegate(), [this](JyChatCellDelegate& d) { d.onSomeoneImageChatCellTapped(this); });
        return;
    }
    // Tested before the address, so a failed picture can be resent even when it has no address
    // yet.
    if (r->eStatus() == JyChatStatusFailed) {
        sendRetry();
        return;
    }
    if (!static_cast<const JyImageRecord&>(*r).strImageUrl.isEmpty())
        callOptional(delegate(), [this](JyChatCellDelegate& d) { d.onMyImageChatCellTapped(this); });
}

void JyMyImageChatCell::willDisplay()
{
    JyChatCell::willDisplay();
    const JyChatRecordPtr r = record();
    // Without a record the row counts as sent: picture enabled, no slide, no retry button.
    const int status = r ? r->eStatus() : JyChatStatusSent;
    if (status == JyChatStatusUploading || status == JyChatStatusWaiting) {
        // While the upload is pending a tap must neither open the picture nor resend it.
        picture_->setEnabled(false);
        setViewHidden(retry_, true);
        startSendingSlide(indicator_, indicatorStart_);
        return;
    }
    picture_->setEnabled(true);
    stopSendingSlide(indicator_);
    setViewHidden(retry_, status != JyChatStatusFailed);
}

void JyMyImageChatCell::didEndDisplay()
{
    JyChatCell::didEndDisplay();
    stopSendingSlide(indicator_);
}
