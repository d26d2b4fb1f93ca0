#include "Luvo/LianMai/LuvoLianMaiListCell.h"

#include "Luvo/LianMai/LianMaiPictures.h"

#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

LuvoLianMaiListCell::LuvoLianMaiListCell() : TableViewCell(Style::Default, QString::fromLatin1(kReuseIdentifier))
{
    setViewFrame(this, QRectF(0, 0, 320, 30));
    auto* icon = new ImageView(QRectF(12, 7, 16, 16), this);
    icon->setObjectName(QStringLiteral("lianMaiStateIcon"));
    headImageView_ = icon;
    auto* name = new Label(QRectF(36, 4, 270, 22), this);
    name->setObjectName(QStringLiteral("lianMaiName"));
    name->setFont(systemFontOfSize(14));
    nameLabel_ = name;
}

LuvoLianMaiListCell* LuvoLianMaiListCell::loadFromNib()
{
    return new LuvoLianMaiListCell;
}

void LuvoLianMaiListCell::setHeadImageNamed(const QString& name)
{
    headImageName_ = name;
    headImageView_->setImage(lianMaiImageNamed(name, viewFrame(headImageView_).size()));
}
