#include "Luvo/RoomSeats/MyPropsCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/uikit/view.h"

#include <QResizeEvent>

namespace {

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
    myPropsHeadView_ = new ImageView(QRectF(10, 12, 85, 50), content);
    myPropsHeadView_->setObjectName(QStringLiteral("MyPropsHeadView"));
    propsName_ = addLabel(content, "PropsName", QRectF(105, 15, 80, 20));
    propsTime_ = addLabel(content, "PropsTime", QRectF(105, 35, 200, 15));
    propsTime_->setTextColor(QColor(152, 152, 152));
    propsTime_->setFont(systemFontOfSize(13));
    propsPrice_ = addLabel(content, "PropsPrice", QRectF(105, 50, 200, 15));
    propsPrice_->setTextColor(QColor(254, 139, 6));
    propsPrice_->setFont(systemFontOfSize(13));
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
