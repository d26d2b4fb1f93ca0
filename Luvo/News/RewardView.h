// The reward panel: a sheet that slides up over the screen that opened it, shows the user's
// balance and a wheel of reward sizes, and pays the chosen size for one post. The wheel is
// mirrored around its middle row, which holds the first size (sizes 3, 2, 1, 0, 1, 2, 3 for four).
// The price shown is the cost per unit times the size; the server alone decides the payment and
// the balance left. A paid reward flies up as "x<count>", then the panel closes and announces the
// post's new totals (kUserNewsUpdatedNotification). A panel pays at most once.
//
//   auto* panel = new RewardView;
//   addSubview(screen->view(), panel);
//   panel->showInParent(screen, newsId);
//
// isRewardViewRunning() is true while a panel exists (the room leaves its own taps alone then).
// Main thread only.
#pragma once

#include "Luvo/Common/PlainPickerView.h"
#include "Luvo/News/LuvoRewardDataSource.h"

#include "platform/uikit/view.h"

#include <QPointer>
#include <QVariantMap>

class Button;
class Label;
class LuvoBaseViewController;
class ViewController;

class RewardView : public View, public PlainPickerViewDataSource, public PlainPickerViewDelegate {
    Q_OBJECT
public:
    static constexpr qreal kPickerTop = 53;
    static constexpr qreal kPickerHeight = 216;
    static constexpr qreal kSheetHeight = kPickerTop + kPickerHeight + 56;

    RewardView();
    ~RewardView() override;

    static bool isRewardViewRunning();
    // A new panel for `newsId` over `top` (a base screen; others get none).
    static void openOver(ViewController* top, int newsId);
    void showInParent(LuvoBaseViewController* parent, int newsId);
    void requestRewardPrompts();
    void pannelShow();
    void pannelHide();
    void onBtnConfirmReward();
    void onBtnMask();

    // The wheel: 2n - 1 rows, row r shows size |r + 1 - n|.
    static int sizeIndexForRow(int row, int sizeCount);

    int pickerIndex() const { return pickerIndex_; }
    int rewardCost() const { return rewardCost_; }
    const QList<LuvoRewardDataSource::Size>& pickerItems() const { return pickerItems_; }
    bool isAnimating() const { return bIsAnimating_; }
    View* pannel() const { return pannel_; }
    Label* lblInfo1() const { return lblInfo1_; }
    Label* lblInfo2() const { return lblInfo2_; }
    Button* btnConfirm() const { return btnConfirm_; }
    Button* btnAnimation() const { return btnAnimation_; }
    PlainPickerView* plainPicker() const { return plainPicker_; }

    // PlainPickerViewDataSource / PlainPickerViewDelegate
    int numberOfComponentsInPickerView(PlainPickerView*) override { return 1; }
    int pickerViewNumberOfRowsInComponent(PlainPickerView* picker, int component) override;
    QString pickerViewTitleForRowForComponent(PlainPickerView* picker, int row, int component) override;
    QWidget* pickerViewViewForRowForComponent(PlainPickerView* picker, int row, int component) override;
    void pickerViewDidSelectRowInComponent(PlainPickerView* picker, int row, int component) override;

private:
    void updatePrice();
    void successAnimation(const QString& text, const QVariantMap& notification);
    int countAt(int index) const;

    QPointer<LuvoBaseViewController> parent_;
    View* pannel_ = nullptr;
    Label* lblInfo1_ = nullptr;
    Label* lblInfo2_ = nullptr;
    Button* btnConfirm_ = nullptr;
    Button* btnMask_ = nullptr;
    Button* btnAnimation_ = nullptr;
    PlainPickerView* plainPicker_ = nullptr;
    LuvoRewardDataSource* rewards_ = nullptr;
    QList<LuvoRewardDataSource::Size> pickerItems_;
    int rewardCost_ = LuvoRewardDataSource::kBuiltInCost;
    int pickerIndex_ = 0;
    int mNewsId_ = 0;
    bool bIsAnimating_ = false;
};
