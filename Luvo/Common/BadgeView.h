// Count badges and "new" marks on any view.
//
// BadgeView is the count badge: a pink rounded picture with the number in white (three middle dots
// from 100 on), at least 16.5 x 17 points, wider when the text needs it.
// The view additions keep one badge per view and place it on the view's top right corner.
#pragma once

#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

#include <QString>

class BadgeView : public View {
    Q_OBJECT
public:
    explicit BadgeView(int number, QWidget* parent = nullptr);
    static BadgeView* initWithNumber(int number) { return new BadgeView(number); }

    int getNumber() const { return num_; }
    QString str() const { return str_; }
    // Widens the badge to the text's width in the 13-point font plus 8 when that is wider.
    void autoResizeView();

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    int num_;
    QString str_;
    ImagePtr background_; // read once: the named loader reads the file on every call
};

// The view shown as `view`'s badge, or nullptr. The view keeps it alive.
QWidget* viewBadge(const QWidget* view);
void setViewBadge(QWidget* view, QWidget* badge);
// A count badge centred on the top right corner; 0 or less: none. The same number keeps the badge.
void setBadgeWithNumber(QWidget* view, int number);
// An 8-point dot on the top right corner (YES), or no badge (NO).
void setBadgeWithIsNew(QWidget* view, bool isNew);
// A label with `text` at the view's top left and the dot right after it.
void setBadgeWithForLabelWithIsNew(QWidget* view, const QString& text, bool isNew);
