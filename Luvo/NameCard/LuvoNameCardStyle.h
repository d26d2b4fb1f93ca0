// What the profile card's sections share: the white box with a hairline border, labels of a size
// and colour, and text widths in whole points.
#pragma once

#include "Luvo/Common/LuvoPalette.h"

#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <QFontMetricsF>

#include <cmath>

namespace namecard_style {

// Whole points, so that a label as wide as its text does not cut it.
inline qreal textWidth(const QString& text, const QFont& font)
{
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

inline Label* makeLabel(const QRectF& frame, QWidget* parent, qreal fontSize, const QColor& colour, const char* name)
{
    auto* label = new Label(frame, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(systemFontOfSize(fontSize));
    label->setTextColor(colour);
    return label;
}

// A section's box: white with a hairline border.
inline void styleSection(View* section, const char* name)
{
    section->setObjectName(QString::fromLatin1(name));
    setViewBackgroundColor(section, Qt::white);
    ViewLayer::of(section)->setBorderWidth(0.6);
    ViewLayer::of(section)->setBorderColor(LuvoPalette::kHairline);
}

} // namespace namecard_style
