// The gift count over a playing gift: the number drawn with the package's digit pictures
// ("0.png" .. "9.png"), 16 x 21 points each, 18 points apart, on a clear background.
#pragma once

#include "platform/uikit/view.h"

#include <QList>

class GiftCountView : public View {
    Q_OBJECT
public:
    static constexpr qreal kDigitWidth = 16;
    static constexpr qreal kDigitHeight = 21;
    static constexpr qreal kDigitAdvance = 18;

    GiftCountView(const QRectF& frame, int count, QWidget* parent = nullptr);

    int count() const { return count_; }
    // The digits drawn, left to right. Every digit of the number: a count of 10000 or more draws
    // all of them, not a first picture named after several digits.
    static QList<int> digitsForCount(int count);

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    int count_;
};
