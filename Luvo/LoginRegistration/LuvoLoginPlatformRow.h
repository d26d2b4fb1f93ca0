// The login form's row of outside-platform buttons under its "other accounts" title: one button
// for each platform it is given, 41 points square and 17 apart, centred on the row. A tap reports
// the button's tag (100 + the platform's index).
//
//   row_ = new LuvoLoginPlatformRow(QRectF(0, 330, 320, 90), scrollView);
//   row_->onPlatformTap = [this](int tag) { ... };
//   row_->showPlatforms({0, 2}, 320);
//
// Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <QList>

#include <functional>

class LuvoLoginPlatformRow : public View {
    Q_OBJECT
public:
    static constexpr int kPlatformButtonTag = 100;
    static constexpr qreal kPlatformButtonSize = 41;
    static constexpr qreal kPlatformButtonGap = 17;

    LuvoLoginPlatformRow(const QRectF& frame, QWidget* parent);

    // One button for each platform index in `platforms`, in that order, centred in `width`.
    void showPlatforms(const QList<int>& platforms, qreal width);

    std::function<void(int tag)> onPlatformTap;

    // The buttons' own row (sized to them).
    View* buttonsView() const { return otherLoginView_; }

private:
    View* otherLoginView_ = nullptr;
};
