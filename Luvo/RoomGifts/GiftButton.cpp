#include "Luvo/RoomGifts/GiftButton.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"

#include "platform/string_table.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"

#include <QPainter>

namespace {

constexpr QRectF kSelectionMarkFrame(17.5, 0, 45, 45);
constexpr QRectF kSelectionRingFrame(17.5, 0.75, 45, 44);
constexpr qreal kNameFontSize = 14;
constexpr QRectF kNameLineFrame(0, 45, 80, 15);
constexpr qreal kSecondLineFontSize = 12;
constexpr QRectF kSecondLineFrame(0, 60, 80, 15);

const QColor kStoreColor(255, 94, 177);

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
            mark->drawInRect(painter, kSelectionMarkFrame);
        } else {
            painter.setPen(QPen(LuvoPalette::kAccent, 1.5));
            painter.drawRoundedRect(kSelectionRingFrame, 5, 5);
        }
    }
    painter.setFont(systemFontOfSize(kNameFontSize));
    painter.setPen(Qt::black);
    painter.drawText(kNameLineFrame, Qt::AlignCenter, nameLine());
    painter.setFont(systemFontOfSize(kSecondLineFontSize));
    painter.setPen(info_->catalogId == kStoreCatalogId ? kStoreColor : LuvoPalette::kPrice);
    painter.drawText(kSecondLineFrame, Qt::AlignCenter, secondLine());
}
