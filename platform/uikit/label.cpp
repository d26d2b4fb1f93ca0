/*
 * Measures, wraps, shrinks and draws plain text. textSize and Label share layoutLines, so measured
 * and drawn text wrap by the same rule. Label keeps its finished lines in lines_ for one width: a
 * setter that changes the layout resets lines_, and the next linesFor call rebuilds it, choosing
 * the font first, then wrapping, eliding and shaping. Drawing and the text rectangle both read
 * that cache, so linesFor has to run before lines_ is used.
 */
#include "platform/uikit/label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

QFont systemFontOfSize(qreal size)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // Pixel sizes are whole and must be above zero: 16.5 becomes 17, and 0.3, which rounds to 0,
    // becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

QFont boldSystemFontOfSize(qreal size)
{
    QFont font = systemFontOfSize(size);
    font.setBold(true);
    return font;
}

namespace {

bool wraps(LineBreakMode mode)
{
    return mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharWrap;
}

// Lays the text out in lines of at most `width`; at most `maxLines` lines (0: any).
QStringList layoutLines(const QString& text, const QFont& font, qreal width, int maxLines, LineBreakMode mode)
{
    QStringList lines;
    const QStringList paragraphs = text.split(u'\n');
    for (const QString& paragraph : paragraphs) {
        if (paragraph.isEmpty()) {
            // An empty paragraph still takes a line, so "a\n\nb" gives three lines and counts
            // towards the limit.
            lines.append(QString());
            if (maxLines > 0 && lines.size() >= maxLines)
                break;
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        // A word wider than the line is broken inside the word instead of running past the width.
        option.setWrapMode(mode == LineBreakMode::CharWrap ? QTextOption::WrapAnywhere
                                                           : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(width, 1.0));
            // The piece keeps the spaces it was broken at, which is why textSize trims lines
            // before measuring them.
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
            if (maxLines > 0 && lines.size() >= maxLines)
                break;
        }
        layout.endLayout();
        // The break above leaves only this paragraph's loop; this one stops the remaining
        // paragraphs.
        if (maxLines > 0 && lines.size() >= maxLines)
            break;
    }
    return lines;
}

Qt::TextElideMode elideFor(LineBreakMode mode)
{
    switch (mode) {
    case LineBreakMode::HeadTruncation: return Qt::ElideLeft;
    case LineBreakMode::MiddleTruncation: return Qt::ElideMiddle;
    case LineBreakMode::TailTruncation: return Qt::ElideRight;
    // The wrapping modes and Clip shorten nothing: with ElideNone, elidedText returns the text as
    // it is.
    default: return Qt::ElideNone;
    }
}

} // namespace

qreal textWidth(const QString& text, const QFont& font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

QSizeF textSize(const QString& text, const QFont& font, const QSizeF& constraint, LineBreakMode mode)
{
    if (text.isEmpty())
        return {0, 0};
    const QFontMetricsF metrics(font);
    const qreal lineHeight = metrics.lineSpacing();
    if (!wraps(mode)) {
        const qreal width = std::min(metrics.horizontalAdvance(text), constraint.width());
        // The height is one line whatever the constraint says: with a line of 20, a constraint of
        // 5 gives max 20, min 20, and one of 50 gives max 50, min 20.
        return {std::ceil(width), std::ceil(std::min(lineHeight, std::max(constraint.height(), lineHeight)))};
    }
    int maxLines = 0;
    // A height of zero or less sets no limit. With lines of 20, a height of 50 allows two lines,
    // and a height of 10 still allows one, so the result can be taller than the constraint.
    if (constraint.height() > 0)
        maxLines = std::max(1, int(std::floor(constraint.height() / lineHeight)));
    const QStringList lines = layoutLines(text, font, constraint.width(), maxLines, mode);
    qreal width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line.trimmed()));
    width = std::min(width, constraint.width());
    // Rounding up comes after the limit, so a constraint width of 50.4 can give 51.
    return {std::ceil(width), std::ceil(lines.size() * lineHeight)};
}

Label::Label(QWidget* parent) : View(parent), font_(systemFontOfSize(17))
{}

Label::Label(const QRectF& frame, QWidget* parent) : View(frame, parent), font_(systemFontOfSize(17))
{}

void Label::setText(const QString& text)
{
    // Qt holds a null and an empty string equal, so the null check lets a change between the two
    // through, with its signal.
    if (text == text_ && text.isNull() == text_.isNull())
        return;
    text_ = text;
    lines_ = {};
    update();
    // Sent last, so a slot that asks for drawnLines gets the new text's lines.
    emit textChanged(text_);
}

void Label::setTextColor(const QColor& color)
{
    // The colour is applied while drawing, so the cached lines stay valid; the same goes for the
    // alignment.
    textColor_ = color;
    update();
}

void Label::setFont(const QFont& font)
{
    font_ = font;
    lines_ = {};
    update();
}

void Label::setTextAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void Label::setNumberOfLines(int lines)
{
    numberOfLines_ = std::max(lines, 0);
    lines_ = {};
    update();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    lineBreakMode_ = mode;
    lines_ = {};
    update();
}

void Label::setAdjustsFontSizeToFitWidth(bool on)
{
    adjustsFontSize_ = on;
    lines_ = {};
    update();
}

void Label::setMinimumFontSize(qreal size)
{
    // Zero switches shrinking off, since fittedFont then takes the full size as its floor.
    minimumFontSize_ = std::max(size, 0.0);
    lines_ = {};
    update();
}

QSizeF Label::sizeThatFits(const QSizeF& size) const
{
    // One line is measured at its full width in font_, ignoring the offered size; 1e6 stands for
    // no bound.
    if (numberOfLines_ == 1)
        return textSize(text_, font_, {1e6, 1e6}, LineBreakMode::Clip);
    const qreal lineHeight = QFontMetricsF(font_).lineSpacing();
    // The line limit travels as a height: three lines become three line heights, which textSize
    // divides back into a limit of three.
    const qreal maxHeight = numberOfLines_ > 0 ? numberOfLines_ * lineHeight : 1e6;
    const qreal width = size.width() > 0 ? size.width() : 1e6;
    return textSize(text_, font_, {width, maxHeight}, LineBreakMode::WordWrap);
}

QRectF Label::textRectForBoundsLimitedToNumberOfLines(const QRectF& bounds, int lines) const
{
    // The label's own lines are measured in the font they are drawn in (a fitted one-line label's
    // is smaller than font_).
    const bool own = lines == numberOfLines_;
    // Fills lines_ for this width before its font and line count are read below.
    if (own)
        linesFor(bounds.width());
    const QFontMetricsF metrics(own ? lines_.font : font_);
    qreal height = metrics.lineSpacing();
    if (lines != 1) {
        const int limit = lines > 0 ? lines : 0;
        const qsizetype count = own ? lines_.lines.size()
                                    : layoutLines(text_, font_, bounds.width(), limit, LineBreakMode::WordWrap).size();
        height = count * metrics.lineSpacing();
    }
    // Text taller than the bounds starts at their top instead of above it. With bounds of 100 and
    // text of 40 the block starts 30 down.
    height = std::min(height, bounds.height());
    return {bounds.left(), bounds.top() + (bounds.height() - height) / 2, bounds.width(), height};
}

const QStringList& Label::linesFor(qreal width) const
{
    Lines& c = lines_;
    // The width is the only key, so a setter that affects the lines must reset lines_. The reset
    // width of -1 makes the next call for a real width rebuild. The returned reference shows
    // whatever lines_ holds later.
    if (c.width == width)
        return c.lines;
    c = Lines{};
    c.width = width;
    c.font = fittedFont(width);
    const QFontMetricsF metrics(c.font);
    if (numberOfLines_ == 1)
        c.lines = {text_.section(u'\n', 0, 0)};
    else
        c.lines = layoutLines(text_, c.font, width, numberOfLines_, LineBreakMode::WordWrap);
    if (!c.lines.isEmpty()) {
        QString& last = c.lines.last();
        // Only the last line can be cut. For a one-line label, elidedText hands back a text that
        // already fits.
        if (numberOfLines_ == 1 || metrics.horizontalAdvance(last) > width)
            last = metrics.elidedText(last, elideFor(lineBreakMode_), width);
    }
    for (const QString& line : c.lines) {
        QStaticText shaped(line);
        // The default format would take text that looks like markup as rich text.
        shaped.setTextFormat(Qt::PlainText);
        // Shapes the text now; drawing reuses the result as long as the painter has the same font,
        // which drawTextInRect sets.
        shaped.prepare(QTransform(), c.font);
        c.shaped.append(shaped);
        // The box centres the line's ascent and descent, without the leading that the static
        // text's size holds (a fallback font's, for Han text).
        QTextLayout layout(line, c.font);
        layout.beginLayout();
        QTextLine laid = layout.createLine();
        // Wide enough that the text stays on this one line, so its height covers the fallback
        // fonts used in it.
        laid.setLineWidth(1e6);
        c.heights.append(laid.isValid() ? laid.ascent() + laid.descent() : metrics.height());
        layout.endLayout();
    }
    return c.lines;
}

QFont Label::fittedFont(qreal width) const
{
    if (!adjustsFontSize_ || numberOfLines_ != 1 || width <= 0)
        return font_;
    const QString line = text_.section(u'\n', 0, 0);
    const qreal full = QFontMetricsF(font_).horizontalAdvance(line);
    if (full <= width)
        return font_;
    // Sizes go down in whole steps of the unit the font was given in (the system fonts are set
    // in pixels, which are the screen's points).
    const bool inPixels = font_.pixelSize() > 0;
    const qreal size = inPixels ? font_.pixelSize() : font_.pointSizeF();
    // A minimum above the font's own size never enlarges the text, and no minimum leaves no room
    // to shrink.
    const qreal floor = minimumFontSize_ > 0 ? std::min(minimumFontSize_, size) : size;
    QFont font = font_;
    const auto resize = [&](qreal to) {
        if (inPixels)
            font.setPixelSize(std::max(1, int(std::ceil(to))));
        else
            font.setPointSizeF(to);
    };
    // The width goes almost in proportion with the size: start just under that estimate and step
    // down until the line fits or the floor is reached.
    qreal candidate = std::max(floor, std::min(size - 1, std::floor(size * width / full)));
    for (;;) {
        resize(candidate);
        if (candidate <= floor || QFontMetricsF(font).horizontalAdvance(line) <= width)
            return font;
        candidate = std::max(floor, candidate - 1);
    }
}

void Label::drawTextInRect(QPainter& painter, const QRectF& rect)
{
    if (text_.isEmpty())
        return;
    linesFor(rect.width());
    painter.setFont(lines_.font);
    painter.setPen(textColor_);
    const qreal lineSpacing = QFontMetricsF(lines_.font).lineSpacing();
    // Uses the same width as the linesFor call above, so the cached lines are not rebuilt in
    // between.
    const QRectF block = textRectForBoundsLimitedToNumberOfLines(rect, numberOfLines_);
    qreal y = block.top();
    // Each line sits in a box of the line spacing, centred in it vertically and placed by the
    // alignment across the label's width, as drawText would place it.
    for (qsizetype i = 0; i < lines_.shaped.size(); ++i) {
        const QStaticText& line = lines_.shaped[i];
        const QSizeF size = line.size();
        qreal x = rect.left();
        if (alignment_ & Qt::AlignHCenter)
            x += (rect.width() - size.width()) / 2;
        else if (alignment_ & Qt::AlignRight)
            x += rect.width() - size.width();
        // With a spacing of 20 and a line height of 16, the line starts 2 below the top of its
        // box.
        painter.drawStaticText(QPointF(x, y + (lineSpacing - lines_.heights[i]) / 2), line);
        y += lineSpacing;
    }
}

void Label::drawRect(QPainter& painter, const QRectF& rect)
{
    drawTextInRect(painter, rect);
}
