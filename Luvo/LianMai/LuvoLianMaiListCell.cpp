#include "Luvo/LianMai/LuvoLianMaiListCell.h"

#include "Luvo/LianMai/LianMaiPictures.h"

#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace {

constexpr QRectF kCellFrame(0, 0, 320, 30);
constexpr QRectF kIconFrame(12, 7, 16, 16);
constexpr QRectF kNameFrame(36, 4, 270, 22);
constexpr qreal kNameFontSize = 14;

} // namespace

LuvoLianMaiListCell::LuvoLianMaiListCell() : TableViewCell(Style::Default, QString::fromLatin1(kReuseIdentifier))
{
    setViewFrame(this, kCellFrame);
    auto* icon = new ImageView(kIconFrame, this);
    icon->setObjectName(QStringLiteral("lianMaiStateIcon"));
    headImageView_ = icon;
    auto* name = new Label(kNameFrame, this);
    name->setObjectName(QStringLiteral("lianMaiName"));
    name->setFont(systemFontOfSize(kNameFontSize));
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
