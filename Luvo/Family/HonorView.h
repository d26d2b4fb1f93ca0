// One tile of the family honours: an icon, a title and the family's place in that field ("no
// place" for a rank of 0 or less).
#pragma once

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

class HonorView : public ImageView {
    Q_OBJECT
public:
    HonorView(const QRectF& frame, const QString& icon, const QString& title, int rank);

    Label* titleLabel() const { return titleLabel_; }
    Label* rankLabel() const { return rankLabel_; }
    // The rank line of `rank`.
    static QString rankText(int rank);

private:
    Label* titleLabel_;
    Label* rankLabel_;
};
