/*
 * Paints a section title by hand over the plain button. The setters store a value and ask for a
 * repaint, and paintEvent then picks the parts to draw from titleType_. Positions are fixed
 * numbers, apart from the count line, which follows the measured title, and the more text, which
 * grows leftwards from a fixed right edge.
 */
#include "Luvo/NewMain/home/PartTitleButton.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/string_table.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr qreal kMoreFontSize = 13;
constexpr QRectF kTagFrame(0, 5, 85, 24);
constexpr qreal kTitleFontSize = 14;
constexpr qreal kCountFontSize = 11;
constexpr QRectF kArrowFrame(305, 11, 6, 11);

QFont systemFont(int size)
{
    QFont font;
    font.setPixelSize(size);
    return font;
}

} // namespace

PartTitleButton::PartTitleButton(const QRectF& frame, QWidget* parent) : Button(frame, parent)
{}

void PartTitleButton::setTitleType(int type)
{
    titleType_ = type;
    update();
}

void PartTitleButton::setPartName(const QString& name)
{
    partName_ = name;
    update();
}

void PartTitleButton::setOnlineCount(int count)
{
    onlineCount_ = count;
    update();
}

void PartTitleButton::setMoreName(const QString& name)
{
    moreName_ = name;
    update();
}

QRectF PartTitleButton::moreTextFrame() const
{
    // Measured in the font paintEvent draws with, so the two must change together. A text 48 wide
    // gives x 240 and width 60; one 90 wide gives x 210 and width 90.
    const qreal width = qMax<qreal>(60, QFontMetricsF(systemFont(kMoreFontSize)).horizontalAdvance(moreName_));
    return QRectF(300 - width, 8, width, 17);
}

void PartTitleButton::paintEvent(QPaintEvent* event)
{
    // The base painting has to finish before the painter below opens, as a widget takes one active
    // painter at a time; it also keeps the title on top.
    Button::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (titleType_ == 1) {
        if (const ImagePtr tag = Image::imageNamed(QStringLiteral("biaoqian")))
            tag->drawInRect(painter, kTagFrame);
    }
    const QFont titleFont = systemFont(kTitleFontSize);
    const qreal titleWidth = QFontMetricsF(titleFont).horizontalAdvance(partName_);
    painter.setFont(titleFont);
    painter.setPen(titleType_ == 1 ? QColor(Qt::white) : QColor(Qt::black));
    // One unit wider than measured, as slack for the last glyph.
    painter.drawText(QRectF(5, 9, titleWidth + 1, 17), Qt::AlignLeft | Qt::AlignVCenter, partName_);
    if (titleType_ == 2) {
        painter.setFont(systemFont(kCountFontSize));
        painter.setPen(LuvoPalette::kMuted);
        // The number goes in after the lookup, so a translation may put %d anywhere in its text.
        const QString count =
            localizedString(QStringLiteral("Part%d")).replace(QLatin1String("%d"), QString::number(onlineCount_));
        // The title starts at 5, so titleWidth + 5 is where it ends: a title 56 wide puts the
        // count at x 61.
        painter.drawText(QRectF(titleWidth + 5, 10, 150, 17), Qt::AlignLeft | Qt::AlignVCenter, count);
    }
    // A type outside 1 to 4 also gets the more text and the arrow, and so looks like type 3.
    if (titleType_ != 4) {
        painter.setFont(systemFont(kMoreFontSize));
        painter.setPen(LuvoPalette::kDimText);
        painter.drawText(moreTextFrame(), Qt::AlignRight | Qt::AlignVCenter, moreName_);
        if (const ImagePtr arrow = Image::imageNamed(QStringLiteral("gray_accessoryarrow")))
            arrow->drawInRect(painter, kArrowFrame);
    }
}
