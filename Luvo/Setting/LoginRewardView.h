// The consecutive-login steps of the daily-login task: three day steps, each a picture and a label;
// the current day's step is marked and coloured, the days before it shown as passed.
#pragma once

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

class LoginRewardView : public View {
    Q_OBJECT
public:
    static constexpr int kSteps = 3;
    static constexpr qreal kWidth = 280;
    static constexpr qreal kHeight = 100;

    // `days`: the consecutive login days; 0 or less marks no step, 3 or more the last.
    explicit LoginRewardView(int days);

    ImageView* loginTaskImageView(int step) const { return images_[step]; }
    Label* loginTaskLabel(int step) const { return labels_[step]; }

private:
    ImageView* images_[kSteps] = {};
    Label* labels_[kSteps] = {};
};
