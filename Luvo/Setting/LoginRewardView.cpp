#include "Luvo/Setting/LoginRewardView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "platform/uikit/image.h"

#include <algorithm>

namespace {

constexpr qreal kLabelsIFontSize = 14;

} // namespace

LoginRewardView::LoginRewardView(int days)
{
    setObjectName(QStringLiteral("LoginRewardView"));
    setViewFrame(this, QRectF(0, 0, kWidth, kHeight));
    const qreal step = kWidth / kSteps;
    for (int i = 0; i < kSteps; ++i) {
        images_[i] = new ImageView(QRectF(i * step + (step - 50) / 2, 12, 50, 50));
        images_[i]->setObjectName(QStringLiteral("loginTaskImageView%1").arg(i + 1));
        images_[i]->setImage(Image::imageNamed(QStringLiteral("rw-xb-2")));
        addSubview(this, images_[i]);
        labels_[i] = new Label(QRectF(i * step, 68, step, 20));
        labels_[i]->setObjectName(QStringLiteral("loginTaskLabel%1").arg(i + 1));
        labels_[i]->setFont(systemFontOfSize(kLabelsIFontSize));
        labels_[i]->setTextColor(LuvoPalette::kSecondaryText);
        labels_[i]->setTextAlignment(Qt::AlignCenter);
        labels_[i]->setText(luvo_tools_detail::localizedFormat("第%d天", {i + 1}));
        addSubview(this, labels_[i]);
    }
    if (days <= 0)
        return;
    const int current = std::min(days, kSteps) - 1;
    for (int i = 0; i < current; ++i)
        images_[i]->setImage(Image::imageNamed(QStringLiteral("rw-xb-3")));
    images_[current]->setImage(Image::imageNamed(QStringLiteral("rw-xb-1")));
    labels_[current]->setTextColor(LuvoPalette::kAccent);
}
