// The recharge tests: the devserver with the account and payment servers, the store stand-in on
// this test's sandbox with a script of outcomes, the application's entry points faked (one list
// of calls, in order) and a logged-in user of the seed accounts (luvofan, 200001).
#pragma once

#include "Luvo/Common/LuvoPurchaseEntryPoints.h"
#include "Luvo/LoginRegistration/InAppPurchaseManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "platform/store_kit.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/screen_test_kit.h"

#include <memory>

class FakePurchaseEntryPoints : public LuvoPurchaseEntryPoints {
public:
    explicit FakePurchaseEntryPoints(QStringList* calls) : calls(calls) { install(this); }
    ~FakePurchaseEntryPoints() override { install(nullptr); }

    void onDepositCompleted(const QString& toast) override { *calls << QStringLiteral("onDepositCompleted") + toast; }
    void onIAPDepositCompleted(const QString& orderId) override
    {
        *calls << QStringLiteral("onIAPDepositCompleted %1").arg(orderId);
    }
    int openRoomId() const override { return roomId; }
    bool drawFirstChargeRewardOnTaskList() override
    {
        if (taskListOnTop)
            *calls << QStringLiteral("drawFirstChargeReward");
        return taskListOnTop;
    }

    QStringList* calls;
    int roomId = 0;
    bool taskListOnTop = false;
};

// What a purchase-manager delegate hears, by name.
class RecordingPurchaseDelegate : public QObject, public InAppPurchaseManagerDelegate {
public:
    void didReceiveProductsResponse(const QList<StoreProductPtr>& products) override
    {
        calls << QStringLiteral("products %1").arg(products.size());
    }
    void didCompleteTransaction(bool success) override { calls << QStringLiteral("complete %1").arg(success); }
    void didCancelTransaction() override { calls << QStringLiteral("cancel"); }
    void didRetryTransaction() override { calls << QStringLiteral("retry"); }
    QStringList calls;
};

// Public, so that tables of cases can drive the fixture from their lambdas.
class RechargeTest : public ScreenTest {
public:
    static constexpr int kUserId = 200001;

    using ScreenTest::settle;
    using ScreenTest::tapAlertButton;
    using ScreenTest::topAlert;
    using ScreenTest::waitFor;

    void SetUp() override;
    void TearDown() override;

    luvo::devserver::DevServer& server() { return devServer_->server(); }
    // The process ends (the manager and the store's memory go; the sandbox stays) and starts
    // again: a new manager registers with the store, which hands back what is unfinished.
    void kill();
    void relaunch();
    // Opens an order with the server; its id.
    QString openOrder(const QString& productId);
    // Opens an order and queues its payment, as the recharge screen does; the order's id.
    QString buy(const QString& productId);
    // Lets replies and the store's deliveries run until `done`.
    void waitUntil(const std::function<bool()>& done) { waitFor(done); }
    // Runs the main queue and waits for the confirmations in flight.
    void idle();
    QList<PaymentTransactionPtr> unfinished() const { return PaymentQueue::defaultQueue().transactions(); }
    bool showsText(const QString& text) const;

    std::unique_ptr<ScopedDevServer> devServer_;
    luvo::devserver::AccountService accounts;
    std::unique_ptr<luvo::devserver::PurchaseService> purchases;
    std::unique_ptr<FakeEntryPoints> app;
    std::unique_ptr<FakePurchaseEntryPoints> purchaseApp;
    std::shared_ptr<MeInfo> me;
};
