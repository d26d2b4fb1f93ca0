#include "tests/accounts/recharge_fixture.h"

#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "platform/uikit/label.h"

#include <QApplication>

void RechargeTest::SetUp()
{
    ScreenTest::SetUp();
    devServer_ = std::make_unique<ScopedDevServer>();
    accounts.install(server());
    purchases = std::make_unique<luvo::devserver::PurchaseService>(accounts);
    purchases->install(server());
    app = std::make_unique<FakeEntryPoints>();
    app->window = window;
    purchaseApp = std::make_unique<FakePurchaseEntryPoints>(&app->calls);
    me = std::make_shared<MeInfo>();
    me->userId = kUserId;
    me->token = QStringLiteral("dev-token-200001");
    me->nickname = QStringLiteral("Luvo Fan");
    me->money = 100;
    app->me = me;
    setCurrentUserProvider([] { return CurrentUserCredentials{kUserId, QStringLiteral("dev-token-200001")}; });
    PaymentQueue::resetDefaultQueue();
    InAppPurchaseManager::getInstance()->initialize();
}

void RechargeTest::TearDown()
{
    InAppPurchaseManager::releaseInstance();
    FirstRechargeManager::releaseInstance();
    PaymentQueue::resetDefaultQueue();
    drainMainQueue();
    setCurrentUserProvider(nullptr);
    purchaseApp.reset();
    app.reset();
    devServer_.reset();
    ScreenTest::TearDown();
}

void RechargeTest::kill()
{
    InAppPurchaseManager::releaseInstance();
    PaymentQueue::resetDefaultQueue();
    // Alerts and toasts of the ended process go with it.
    while (AlertView* alert = topAlert())
        delete alert;
    drainMainQueue();
}

void RechargeTest::relaunch()
{
    InAppPurchaseManager::getInstance()->initialize();
}

QString RechargeTest::openOrder(const QString& productId)
{
    auto param = std::make_shared<HttpRequestIAPParam>();
    param->productId = productId;
    QString orderId;
    QObject owner;
    LuvoRequest::send(&owner, param, [&orderId](const HttpResponseIAPOrderResult& reply) { orderId = reply.orderId; });
    waitFor([&] { return !orderId.isEmpty(); });
    return orderId;
}

QString RechargeTest::buy(const QString& productId)
{
    const QString orderId = openOrder(productId);
    for (const StoreProductPtr& product : PaymentQueue::catalogue()) {
        if (product->productIdentifier == productId)
            InAppPurchaseManager::getInstance()->purchaseProductOrder(product, orderId);
    }
    return orderId;
}

void RechargeTest::idle()
{
    for (int i = 0; i < 3; ++i) {
        drainMainQueue();
        Dispatch::waitForGlobal(5000);
        drainMainQueue();
    }
}

bool RechargeTest::showsText(const QString& text) const
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (Label* label : top->findChildren<Label*>()) {
            if (label->isVisible() && label->text() == text)
                return true;
        }
    }
    return false;
}
