#include "Luvo/RoomRedPacket/JyRedPaperGiftListCell.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

namespace {

constexpr int kFontSize = 15;
constexpr QRectF kLeftLabelFrame(5, 8, 100, 16);

const QColor kGrey(166, 166, 166);

Label* makeLabel(const QRectF& frame, QWidget* parent, Qt::Alignment alignment)
{
    auto* label = new Label(frame, parent);
    label->setTextAlignment(alignment | Qt::AlignVCenter);
    QFont font = label->font();
    font.setPixelSize(kFontSize);
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

JyRedPaperGiftListCell::JyRedPaperGiftListCell(Style style, const QString& reuseIdentifier, qreal cellWidth,
                                               QObject* target, std::function<void(Button*)> onGiftCellBtn)
    : TableViewCell(style, reuseIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    btn_ = new Button(QRectF(0, 0, cellWidth, kRowHeight), contentView());
    btn_->setObjectName(QStringLiteral("redPaperGiftRow"));
    btn_->addTarget(target, std::move(onGiftCellBtn));
    lblLeft_ = makeLabel(kLeftLabelFrame, contentView(), Qt::AlignLeft);
    lblRight_ = makeLabel(QRectF(cellWidth - 105, 8, 100, 16), contentView(), Qt::AlignRight);
}

void JyRedPaperGiftListCell::setInfoRow(const QVariantMap& gift, int row)
{
    lblLeft_->setText(gift.value(QStringLiteral("giftName")).toString());
    lblRight_->setText(QString::number(jsonInt(gift.value(QStringLiteral("price")))) +
                       localizedString(QStringLiteral("Money")));
    setViewTag(btn_, row);
}

void JyRedPaperGiftListCell::highlighted(bool highlighted)
{
    const QColor background = highlighted ? LuvoPalette::kAccent : QColor(Qt::white);
    const ImagePtr image = ImageTools::imageWithColorAndSize(background, QSizeF(1, 1));
    for (int state : {ControlStateNormal, ControlStateHighlighted, ControlStateSelected})
        btn_->setBackgroundImageForState(image, state);
    btn_->setSelected(highlighted);
    for (Label* label : {lblLeft_, lblRight_})
        label->setTextColor(highlighted ? QColor(Qt::white) : kGrey);
}
