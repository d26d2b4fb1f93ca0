#include "Luvo/LoginRegistration/LoginWidgets.h"

#include "Luvo/Common/LuvoPalette.h"

#include "platform/uikit/label.h"

#include <QFontMetricsF>
#include <QPainter>

QRectF NameTextFieldWithClearButton::textRectForBounds(const QRectF& bounds) const
{
    return {bounds.x() + 10, bounds.y(), bounds.width() - 65, bounds.height()};
}

QRectF NameTextFieldWithClearButton::clearButtonRectForBounds(const QRectF& bounds) const
{
    return {bounds.width() - 65, bounds.y(), 38, 38};
}

QRectF PasswordTextFieldWithClearButton::textRectForBounds(const QRectF& bounds) const
{
    return {bounds.x() + 10, bounds.y(), bounds.width() - 40, bounds.height()};
}

QRectF PasswordTextFieldWithClearButton::clearButtonRectForBounds(const QRectF& bounds) const
{
    return {bounds.width() - 40, bounds.y(), 38, 38};
}

QLineF UIUnderlinedButton::underline() const
{
    const QRectF label = titleRect();
    // Below the baseline by the font's descent, and a little more.
    const qreal y = label.y() + label.height() - QFontMetricsF(titleFont()).descent() + 1.5;
    return {label.x(), y, label.x() + label.width(), y};
}

void UIUnderlinedButton::paintEvent(QPaintEvent* event)
{
    Button::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(currentTitleColor(), 1));
    painter.drawLine(underline());
}

void setFormBackground(QWidget* root)
{
    root->setStyleSheet(QStringLiteral("background-color: %1;").arg(LuvoPalette::kFormBackground.name()));
}

void MyTableCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    QRectF frame = viewFrame(textLabel());
    frame.moveLeft(50);
    setViewFrame(textLabel(), frame);
}
