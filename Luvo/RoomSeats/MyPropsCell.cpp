#include "Luvo/RoomSeats/MyPropsCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/uikit/view.h"

#include <QResizeEvent>

namespace {

constexpr QRectF kMyPropsHeadViewFrame(10, 12, 85, 50);
constexpr QRectF kPropsNameFrame(105, 15, 80, 20);
constexpr QRectF kPropsTimeFrame(105, 35, 200, 15);
const QColor kPropsTimeText(152, 152, 152);
constexpr qreal kPropsTimeFontSize = 13;
constexpr QRectF kPropsPriceFrame(105, 50, 200, 15);
const QColor kPropsPriceText(254, 139, 6);
constexpr qreal kPropsPriceFontSize = 13;

Label* addLabel(QWidget* parent, const char* name, const QRectF& frame)
{
    auto* label = new Label(frame, parent);
    label->setObjectName(QLatin1String(name));
    setViewBackgroundColor(label, Qt::transparent);
    return label;
}

} // namespace

MyPropsCell::MyPropsCell(Style style, const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(style, reuseIdentifier, parent)
{
    QWidget* content = contentView();
    myPropsHeadView_ = new ImageView(kMyPropsHeadViewFrame, content);
    myPropsHeadView_->setObjectName(QStringLiteral("MyPropsHeadView"));
    propsName_ = addLabel(content, "PropsName", kPropsNameFrame);
    propsTime_ = addLabel(content, "PropsTime", kPropsTimeFrame);
    propsTime_->setTextColor(kPropsTimeText);
    propsTime_->setFont(systemFontOfSize(kPropsTimeFontSize));
    propsPrice_ = addLabel(content, "PropsPrice", kPropsPriceFrame);
    propsPrice_->setTextColor(kPropsPriceText);
    propsPrice_->setFont(systemFontOfSize(kPropsPriceFontSize));
    auto* separator = new View(QRectF(0, 74, viewFrame(this).width(), 0.6), content);
    setViewBackgroundColor(separator, LuvoPalette::kHairline);
    separator_ = separator;
}

void MyPropsCell::resizeEvent(QResizeEvent* event)
{
    TableViewCell::resizeEvent(event);
    // The separator spans the cell, whatever width the table gives it.
    if (separator_)
        setViewFrame(separator_, QRectF(0, 74, viewFrame(this).width(), 0.6));
}
