#include "Luvo/Room/DownTableViewCell.h"

#include "platform/uikit/image.h"

namespace {

constexpr QRectF kSelBgViewFrame(0, 0, 120, 48);
constexpr QRectF kIconImageViewFrame(10, 10, 26, 26);
constexpr QRectF kTitleLabelFrame(42, 15, 150, 17);
constexpr int kTitleFontSize = 17;
const QColor kPressedBackground(96, 184, 234, 200);
const QColor kIdleBackground(0, 0, 0, 160);

} // namespace

DownTableViewCell::DownTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent)
{
    setClipsToBounds(this, true);
    selBgView_ = new ImageView(kSelBgViewFrame, contentView());
    iconImageView_ = new ImageView(kIconImageViewFrame, contentView());
    titleLabel_ = new Label(kTitleLabelFrame, contentView());
    QFont font;
    font.setPixelSize(kTitleFontSize);
    titleLabel_->setFont(font);
    titleLabel_->setTextColor(Qt::white);
}

void DownTableViewCell::setPressed(bool pressed)
{
    pressed_ = pressed;
    selBgView_->setImage(Image::imageNamed(pressed ? QStringLiteral("room_Navigation-Bar_hd_bg_pressed")
                                                   : QStringLiteral("room_Navigation-Bar_hd_bg")));
    setViewBackgroundColor(selBgView_, pressed ? kPressedBackground : kIdleBackground);
    iconImageView_->setImage(Image::imageNamed(QStringLiteral("room_Navigation-Bar_hd_%1").arg(index_)));
}

void DownTableViewCell::setSelected(bool selected, bool animated)
{
    TableViewCell::setSelected(selected, animated);
    setPressed(selected);
}

void DownTableViewCell::setHighlighted(bool highlighted, bool animated)
{
    TableViewCell::setHighlighted(highlighted, animated);
    if (!isSelected())
        setPressed(highlighted);
}
