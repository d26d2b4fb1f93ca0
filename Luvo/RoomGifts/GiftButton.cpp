#include "Luvo/RoomGifts/GiftButton.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"

#include "platform/string_table.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"

#include <QPainter>

namespace {

const QColor kStoreColor(255, 94, 177);
const QColor kPriceColor(248, 136, 23);

} // namespace

GiftButton::GiftButton(const QRectF& frame, QWidget* parent) : Button(frame, parent)
{}

void GiftButton::setInfo(std::shared_ptr<GiftInfo> info)
{
    info_ = std::move(info);
    update();
}

QString GiftButton::nameLine() const
{
    return info_ ? info_->giftName : QString();
}

QString GiftButton::secondLine() const
{
    if (!info_)
        return {};
    if (info_->catalogId == kStoreCatalogId)
        return localizedString(QStringLiteral("数量:")) + QString::number(info_->quantity);
    return luvo_tools_detail::localizedFormat("VevAv:%d", {info_->sendPrice});
}

void GiftButton::paintEvent(QPaintEvent* event)
{
    Button::paintEvent(event);
    if (!info_)
        return;
    QPainter painter(this);
    if (isSelected()) {
        // The selection mark around the icon ("choose-bg" when the package has it).
        if (ImagePtr mark = Image::imageNamed(QStringLiteral("choose-bg"))) {
            mark->drawInRect(painter, QRectF(17.5, 0, 45, 45));
        } else {
            painter.setPen(QPen(LuvoPalette::kAccent, 1.5));
            painter.drawRoundedRect(QRectF(17.5, 0.75, 45, 44), 5, 5);
        }
    }
    painter.setFont(systemFontOfSize(14));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 45, 80, 15), Qt::AlignCenter, nameLine());
    painter.setFont(systemFontOfSize(12));
    painter.setPen(info_->catalogId == kStoreCatalogId ? kStoreColor : kPriceColor);
    painter.drawText(QRectF(0, 60, 80, 15), Qt::AlignCenter, secondLine());
}
