/*
 * Fills a fixed-size card once, in its constructor, from the parked car's record. Nothing here
 * updates it later, so another car needs another card. The icon is loaded from its URL, and the
 * two labels are kept for the accessors.
 */
#include "Luvo/RoomSeats/LuvoCarCardView.h"

#include <algorithm>
#include <climits>

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace {

// The other frames are positions inside this one and have to be moved along with it.
constexpr QRectF kCardFrame(0, 0, 280, 90);
constexpr QRectF kIconFrame(20, 20, 20, 20);
constexpr QRectF kNameLabelFrame(50, 20, 160, 20);
constexpr qreal kNameLabelFontSize = 15;
constexpr QRectF kPriceLabelFrame(20, 50, 200, 20);
constexpr qreal kPriceLabelFontSize = 15;

} // namespace

LuvoCarCardView::LuvoCarCardView(const ParkInfo& spot, QWidget* parent) : View(kCardFrame, parent)
{
    setObjectName(QStringLiteral("carCardView"));
    setViewBackgroundColor(this, Qt::transparent);
    auto* icon = new ImageView(kIconFrame, this);
    WebImage::setImageWithURL(icon, spot.carIconUrl);

    nameLabel_ = new Label(kNameLabelFrame, this);
    nameLabel_->setObjectName(QStringLiteral("carCardName"));
    nameLabel_->setText(spot.carName);
    nameLabel_->setFont(systemFontOfSize(kNameLabelFontSize));
    nameLabel_->setTextColor(LuvoPalette::kDarkText);
    setViewBackgroundColor(nameLabel_, Qt::transparent);

    priceLabel_ = new Label(kPriceLabelFrame, this);
    priceLabel_->setObjectName(QStringLiteral("carCardPrice"));
    // The whole part of the price; a price beyond the integer range is shown at the range's end.
    const double price = std::clamp(spot.carPrice, double(INT_MIN), double(INT_MAX));
    // The cast drops the fraction, so 199.9 shows as 199. Without the clamp above, casting a
    // double beyond the range of int would be undefined.
    priceLabel_->setText(luvo_tools_detail::localizedFormat("Price：%ldVevAv", {int(price)}));
    priceLabel_->setFont(systemFontOfSize(kPriceLabelFontSize));
    priceLabel_->setTextColor(LuvoPalette::kCaptionText);
    setViewBackgroundColor(priceLabel_, Qt::transparent);
}
