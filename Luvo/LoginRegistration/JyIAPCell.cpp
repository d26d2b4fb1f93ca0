#include "Luvo/LoginRegistration/JyIAPCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

namespace {

constexpr QRectF kBuyButtonFrame(210, 4, 80, 36);

constexpr qreal kPriceLabelFontSize = 14;
constexpr qreal kBuyButtonTitleFontSize = 13;

} // namespace

JyIAPCell::JyIAPCell(const QString& reuseIdentifier, qreal width, const QLocale& priceLocale, QObject* target,
                     std::function<void(Button*)> onBuy)
    : TableViewCell(Style::Default, reuseIdentifier), numberFormatter_(priceLocale)
{
    setSelectionStyle(SelectionStyle::None);
    setViewBackgroundColor(this, Qt::transparent);

    lblPrice_ = new Label({10, 10, width - 20, 20});
    lblPrice_->setObjectName(QStringLiteral("lblPrice"));
    lblPrice_->setTextColor(LuvoPalette::kDarkText);
    lblPrice_->setFont(systemFontOfSize(kPriceLabelFontSize));
    addSubview(contentView(), lblPrice_);

    btnBuy_ = Button::buttonWithType(Button::Type::Custom);
    btnBuy_->setObjectName(QStringLiteral("btnBuy"));
    setViewFrame(btnBuy_, kBuyButtonFrame);
    const auto stretched = [](const QString& name) {
        const ImagePtr image = Image::imageNamed(name);
        return image ? image->stretchableImageWithLeftCapWidthTopCapHeight(8, 0) : image;
    };
    btnBuy_->setBackgroundImageForState(stretched(QStringLiteral("btn_deliver_normal.png")), ControlStateNormal);
    btnBuy_->setBackgroundImageForState(stretched(QStringLiteral("btn_deliver_highlighted")), ControlStateHighlighted);
    ViewLayer::of(btnBuy_)->setCornerRadius(4);
    ViewLayer::of(btnBuy_)->setMasksToBounds(true);
    btnBuy_->setTitleColorForState(Qt::white);
    btnBuy_->setTitleFont(systemFontOfSize(kBuyButtonTitleFontSize));
    btnBuy_->addTarget(target, std::move(onBuy));
    addSubview(contentView(), btnBuy_);

    hLine_ = new View({1, 0, width - 2, 0.6});
    setViewBackgroundColor(hLine_, LuvoPalette::kHairline);
    addSubview(contentView(), hLine_);
}

QString JyIAPCell::formattedPrice(double price) const
{
    return numberFormatter_.toCurrencyString(price);
}

void JyIAPCell::setTextAndPriceAndIndex(const QString& text, double price, int index)
{
    lblPrice_->setText(text);
    btnBuy_->setTitleForState(formattedPrice(price));
    setViewTag(btnBuy_, index);
    setViewHidden(hLine_, index == 0);
}
