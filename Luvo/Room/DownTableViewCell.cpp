#include "Luvo/Room/DownTableViewCell.h"

#include "platform/uikit/image.h"

DownTableViewCell::DownTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent)
{
    setClipsToBounds(this, true);
    selBgView_ = new ImageView(QRectF(0, 0, 120, 48), contentView());
    iconImageView_ = new ImageView(QRectF(10, 10, 26, 26), contentView());
    titleLabel_ = new Label(QRectF(42, 15, 150, 17), contentView());
    QFont font;
    font.setPixelSize(17);
    titleLabel_->setFont(font);
    titleLabel_->setTextColor(Qt::white);
}

void DownTableViewCell::setPressed(bool pressed)
{
    pressed_ = pressed;
    selBgView_->setImage(Image::imageNamed(pressed ? QStringLiteral("room_Navigation-Bar_hd_bg_pressed")
                                                   : QStringLiteral("room_Navigation-Bar_hd_bg")));
    setViewBackgroundColor(selBgView_, pressed ? QColor(96, 184, 234, 200) : QColor(0, 0, 0, 160));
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
