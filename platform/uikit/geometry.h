// Small value types of the toolkit: index paths of tables, edge insets, and the screen's metrics.
#pragma once

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

#include <compare>

// A row of a table: section and row, both counted from 0.
struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath indexPathForRowInSection(int row, int section) { return {section, row}; }
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

// Distances from the edges of a rectangle, in points.
struct EdgeInsets {
    qreal top = 0;
    qreal left = 0;
    qreal bottom = 0;
    qreal right = 0;

    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// `rect` shrunk by `insets` (negative insets grow it).
inline QRectF insetRect(const QRectF& rect, const EdgeInsets& insets)
{
    return rect.adjusted(insets.left, insets.top, -insets.right, -insets.bottom);
}

// The phone's screen in points: 320 x 568 at scale 2, a 20-point status bar on top.
struct Screen {
    static constexpr qreal kWidth = 320;
    static constexpr qreal kHeight = 568;
    static constexpr qreal kScale = 2;
    static constexpr qreal kStatusBarHeight = 20;
    static constexpr qreal kNavigationBarHeight = 44;
    static constexpr qreal kTabBarHeight = 49;

    static QRectF bounds() { return {0, 0, kWidth, kHeight}; }
    // The screen without the status bar.
    static QRectF applicationFrame() { return {0, kStatusBarHeight, kWidth, kHeight - kStatusBarHeight}; }
    static qreal scale() { return kScale; }
};
