// Text drawing of the toolkit: the system fonts, text measuring, and Label (the platform's label):
// one line cut at the tail by default, any number of lines when asked, the text block centred
// vertically in the label. A one-line label may shrink its font to fit its width, down to a
// minimum size, before it cuts the text.
#pragma once

#include "platform/uikit/view.h"

#include <QFont>
#include <QStaticText>
#include <QString>
#include <QStringList>

// The system font at a size in points (the screen's points are the window's pixels).
QFont systemFontOfSize(qreal size);
QFont boldSystemFontOfSize(qreal size);

enum class LineBreakMode { WordWrap, CharWrap, Clip, HeadTruncation, TailTruncation, MiddleTruncation };

// The size a text takes in `font` within `constraint` (sizeWithFont:constrainedToSize:lineBreakMode:
// and boundingRectWithSize:): wrapped at the constraint's width (one line for the truncating and
// clipping modes), whole lines up to the constraint's height, rounded up to whole points.
QSizeF textSize(const QString& text, const QFont& font, const QSizeF& constraint,
                LineBreakMode mode = LineBreakMode::WordWrap);
// The width of one line of text.
qreal textWidth(const QString& text, const QFont& font);

class Label : public View {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
    explicit Label(const QRectF& frame, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    // Qt::AlignLeft (default), Qt::AlignHCenter or Qt::AlignRight.
    Qt::Alignment textAlignment() const { return alignment_; }
    void setTextAlignment(Qt::Alignment alignment);
    // 1 by default; 0 means as many as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    // Off by default. On, a one-line label whose text is wider than the label draws it in a
    // smaller size of its font, the largest that fits, but not below minimumFontSize (points);
    // what is still too wide at that size is cut by the break mode. font() stays as set.
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool on);
    qreal minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(qreal size);

    // What is drawn at the label's present width: the lines, cut as they show, and their font.
    QStringList drawnLines() const { return linesFor(viewBounds(this).width()); }
    QFont drawnFont() const
    {
        linesFor(viewBounds(this).width());
        return lines_.font;
    }

    QSizeF sizeThatFits(const QSizeF& size) const override;
    // Where the text block goes within `bounds`: full width, its height centred.
    virtual QRectF textRectForBoundsLimitedToNumberOfLines(const QRectF& bounds, int lines) const;

signals:
    void textChanged(const QString& text);

protected:
    // Draws the text within `rect` (subclasses move or shrink the rectangle).
    virtual void drawTextInRect(QPainter& painter, const QRectF& rect);
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    // The lines drawTextInRect shows (wrapped and elided) for a width, each also kept shaped: a
    // label over the video repaints with every picture, and laying its text out and shaping it
    // again each time was most of that. The setters of what the lines depend on (text, font,
    // lines, break mode) forget them.
    struct Lines {
        qreal width = -1;
        QFont font; // font_, or a smaller size of it that fits the width
        QStringList lines;
        QList<QStaticText> shaped;
        QList<qreal> heights; // each line's ascent and descent
    };
    const QStringList& linesFor(qreal width) const;
    QFont fittedFont(qreal width) const;

    QString text_;
    QColor textColor_ = Qt::black;
    QFont font_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TailTruncation;
    bool adjustsFontSize_ = false;
    qreal minimumFontSize_ = 0;
    mutable Lines lines_;
};
