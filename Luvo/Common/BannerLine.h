// One line of a banner that slides across the room's video: pieces of glowing text side by side,
// laid out once and drawn as one kept picture. The banners move on every display step, and
// shaping and stroking each piece again on each step would cost more than the video itself.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

// One piece of a banner's line, placed at `x` of the view.
struct BannerPiece {
    QString text;
    QFont font;
    QColor color;
    qreal x = 0;
    qreal width = 0;
};

class BannerLine {
public:
    static constexpr qreal kGlowBlur = 5;

    BannerLine() = default;
    // `markKey` names whatever the caller draws beside the text (see draw), so that another mark
    // is another picture.
    BannerLine(QList<BannerPiece> pieces, const QColor& glow, const QString& markKey = {});

    const QList<BannerPiece>& pieces() const { return pieces_; }
    bool isEmpty() const { return pieces_.isEmpty(); }

    // Draws the line in a view `height` points high, each piece centred on it; `mark` paints what
    // sits beside the text, in the view's coordinates, under it.
    void draw(QPainter& painter, qreal height, const std::function<void(QPainter&)>& mark = {}) const;

private:
    QList<BannerPiece> pieces_;
    QColor glow_;
    QList<QRectF> glowBounds_; // each piece's glow box, from the piece's top-left
    QList<qreal> textHeights_; // each piece's line height in its font (the line moves every step)
    qreal width_ = 0;
    QString key_;
};
