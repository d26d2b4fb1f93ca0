// The first-recharge offer: whether this user has never recharged, the offer shown for want of
// money, and the reward view after the first recharge. For now it keeps only the flag (user
// default "isCharged"); its views come with the account screens. Main thread.
#pragma once

#include <QObject>

class QWidget;

class FirstRechargeManager : public QObject {
    Q_OBJECT
public:
    // One instance, made on first use; the delegate releases it at the end.
    static FirstRechargeManager* sharedInstance();
    static void releaseInstance();
    static bool hasInstance();

    // True until the user's first recharge.
    bool isFirstRecharge() const;
    void updateFirstRechargeStatus(bool isFirstRecharge);
    // Asks the server after a login whether this user ever recharged; comes with the offer's
    // screens, until then the flag stays as stored.
    void checkFirstRecharge() {}
    void showFirstRechargeViewIsNotEnoughMoney(QWidget* view, bool notEnoughMoney) {}
    void showFirstRechargeRewardView(QWidget* view) {}
};
