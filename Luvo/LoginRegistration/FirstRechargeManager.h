// The first-recharge offer: whether the logged-in user has never recharged (user default
// "isCharged" unset), the rewards the server promises for a first recharge, the offer that leads to
// the recharge screen, and after the first recharge the reward dialog whose button collects them
// (followed, for an account that may have no password yet, by the set-password dialog).
// Main thread only: the server's answers are written here, never from a worker.
#pragma once

#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/PWDTextField.h" // the dialog keeps a pointer to its password field

#include "platform/uikit/view.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

class LoadingView;
class QWidget;

class FirstRechargeManager : public QObject, public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    static constexpr int kNoticeModeOffer = 6;
    static constexpr int kNoticeModeReward = 7;
    static constexpr int kFirstRechargeTaskId = 10000007;
    static constexpr int kMaxRewardsShown = 3;

    // One instance, made on first use; the delegate releases it at the end.
    static FirstRechargeManager* sharedInstance();
    static void releaseInstance();
    static bool hasInstance();

    ~FirstRechargeManager() override;

    // True until the user is known to have recharged.
    bool isFirstRecharge() const;
    // false: the user has recharged ("isCharged" set for good); true changes nothing.
    void updateFirstRechargeStatus(bool isFirstRecharge);
    // Keeps a list the server sent; a missing one keeps the last.
    void updateFirstRechargeRewards(const QVariantList& rewards);
    const QVariantList& rewards() const { return rewards_; }
    // Asks the server after a login whether this user ever recharged, and what the offer gives.
    void checkFirstRecharge();

    // The offer over `view`; `notEnoughMoney` adds the "Insufficient Balance" title.
    void showFirstRechargeViewIsNotEnoughMoney(QWidget* view, bool notEnoughMoney);
    // The reward dialog after the first recharge, over `view`.
    void showFirstRechargeRewardView(QWidget* view);
    void showNoticeViewTitleContentViewButtonTitleContentMode(QWidget* view, const QString& title, QWidget* contentView,
                                                              const QString& buttonTitle, int mode);
    void hideNoticeView();
    // The title band and one row per reward (at most three): 68 x n + 58 points high.
    QWidget* createContentViewWithTitle(const QString& title);
    void showSetPasswordNoticeView();

    LuvoNoticeView* noticeView() const { return noticeView_; }

    void clickedConfirmButton() override;
    void clickedCancelButton() override;

private:
    void collectPrize();

    Retained<LuvoNoticeView> noticeView_;
    QPointer<QWidget> parentView_;
    QPointer<LoadingView> loadingView_;
    QVariantList rewards_;
};
