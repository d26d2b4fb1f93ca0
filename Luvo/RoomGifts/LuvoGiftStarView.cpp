/*
 * Fills a picture bubble with a two-line title and a row of gift icons. Each fill deletes the
 * earlier children first, so it can be repeated for another host, and it ends by hiding the view.
 * No list of icons is kept: they are found again among the children by type.
 */
#include "Luvo/RoomGifts/LuvoGiftStarView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"

#include "platform/uikit/image.h"

namespace {

constexpr QRectF kTitleLabelFrame(10, 10, 200, 40);

constexpr qreal kTitleLabelFontSize = 15;

} // namespace

LuvoGiftStarView::LuvoGiftStarView(const QRectF& frame, QWidget* parent) : ImageView(frame, parent)
{
    setObjectName(QStringLiteral("giftStarImageView"));
}

void LuvoGiftStarView::initGiftStarPanel(const QString& nickName, const QList<std::shared_ptr<GiftInfo>>& giftStarArray)
{
    for (QWidget* old : subviews(this))
        delete old;
    if (ImagePtr bubble = Image::imageNamed(QStringLiteral("lwzx-bg")))
        setImage(bubble->stretchableImageWithLeftCapWidthTopCapHeight(8, 15));
    else
        setViewBackgroundColor(this, LuvoPalette::kBubbleShade); // the bubble's colour without its picture
    ViewLayer::of(this)->setCornerRadius(6);
    titleLabel_ = new Label(kTitleLabelFrame);
    titleLabel_->setFont(systemFontOfSize(kTitleLabelFontSize));
    titleLabel_->setTextColor(Qt::white);
    titleLabel_->setNumberOfLines(2);
    setViewBackgroundColor(titleLabel_, Qt::transparent);
    titleLabel_->setText(
        luvo_tools_detail::localizedFormat("Congratulation %@ Be the star of last week's gift!", {nickName}));
    addSubview(this, titleLabel_);
    qreal x = 10;
    // The title ends at 10 + 40 = 50, so the icons start at y = 55.
    const qreal y = viewFrame(titleLabel_).bottom() + 5;
    for (const std::shared_ptr<GiftInfo>& gift : giftStarArray) {
        // Icons go at x = 10, 44, 78, 112, 146 and 180; the seventh would be at 214 and ends the
        // loop.
        if (x > 180)
            break; // six at most
        auto* icon = new ImageView(QRectF(x, y, 30, 30));
        WebImage::setImageWithURL(icon, gift->iphoneIcon);
        addSubview(this, icon);
        x += 34;
    }
    // A refill also hides a panel that was showing, so it has to be shown again afterwards.
    setViewHidden(this, true);
}

QList<ImageView*> LuvoGiftStarView::icons() const
{
    QList<ImageView*> out;
    // The title is a child too, but fails the cast and is left out.
    for (QWidget* view : subviews(this))
        if (auto* icon = qobject_cast<ImageView*>(view))
            out << icon;
    return out;
}
