#include "Luvo/RoomNewsView.h"

#include "platform/string_table.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

RoomNewsView::RoomNewsView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("newsView"));
    setViewBackgroundColor(this, QColor(242, 242, 242));
}

void RoomNewsView::addContentView()
{
    if (contentView_)
        return;
    auto* list = new View(QRectF(QPointF(0, 0), viewFrame(this).size()));
    list->setObjectName(QStringLiteral("newsList"));
    auto* title = new Label(QRectF(0, viewFrame(this).height() / 2 - 20, viewFrame(this).width(), 40));
    title->setObjectName(QStringLiteral("newsTitle"));
    title->setTextAlignment(Qt::AlignCenter);
    title->setTextColor(QColor(120, 120, 120));
    title->setText(localizedString(QStringLiteral("The anchor is not live, see the news")));
    addSubview(list, title);
    addSubview(this, list);
    contentView_ = list;
    pagesRequested_ = 1;
}

void RoomNewsView::removeContentView()
{
    if (contentView_)
        removeFromSuperview(contentView_);
    contentView_ = nullptr;
}

void RoomNewsView::refreshContentView()
{
    if (contentView_)
        ++pagesRequested_;
}
