#include "Luvo/RoomSeats/LuvoCarCardView.h"

#include <algorithm>
#include <climits>

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

LuvoCarCardView::LuvoCarCardView(const ParkInfo& spot, QWidget* parent) : View(QRectF(0, 0, 280, 90), parent)
{
    setObjectName(QStringLiteral("carCardView"));
    setViewBackgroundColor(this, Qt::transparent);
    auto* icon = new ImageView(QRectF(20, 20, 20, 20), this);
    WebImage::setImageWithURL(icon, spot.carIconUrl);

    nameLabel_ = new Label(QRectF(50, 20, 160, 20), this);
    nameLabel_->setObjectName(QStringLiteral("carCardName"));
    nameLabel_->setText(spot.carName);
    nameLabel_->setFont(systemFontOfSize(15));
    nameLabel_->setTextColor(LuvoPalette::kDarkText);
    setViewBackgroundColor(nameLabel_, Qt::transparent);

    priceLabel_ = new Label(QRectF(20, 50, 200, 20), this);
    priceLabel_->setObjectName(QStringLiteral("carCardPrice"));
    // The whole part of the price; a price beyond the integer range is shown at the range's end.
    const double price = std::clamp(spot.carPrice, double(INT_MIN), double(INT_MAX));
    priceLabel_->setText(luvo_tools_detail::localizedFormat("Price：%ldVevAv", {int(price)}));
    priceLabel_->setFont(systemFontOfSize(15));
    priceLabel_->setTextColor(QColor(122, 122, 122));
    setViewBackgroundColor(priceLabel_, Qt::transparent);
}
