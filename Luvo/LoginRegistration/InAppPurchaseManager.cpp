#include "Luvo/LoginRegistration/InAppPurchaseManager.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPurchaseEntryPoints.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "platform/diagnostics.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/user_defaults.h"

#include <memory>

namespace {

std::unique_ptr<InAppPurchaseManager>& slot()
{
    static std::unique_ptr<InAppPurchaseManager> instance;
    return instance;
}

// The alert of a failed confirmation carries its transaction.
struct AlertTransaction {
    PaymentTransactionPtr transaction;
};

} // namespace
Q_DECLARE_METATYPE(AlertTransaction)

InAppPurchaseManager* InAppPurchaseManager::getInstance()
{
    auto& s = slot();
    if (!s)
        s = std::make_unique<InAppPurchaseManager>();
    return s.get();
}

void InAppPurchaseManager::releaseInstance()
{
    slot().reset();
}

bool InAppPurchaseManager::hasInstance()
{
    return slot() != nullptr;
}

InAppPurchaseManager::InAppPurchaseManager() = default;

InAppPurchaseManager::~InAppPurchaseManager()
{
    // Released at the end of the process too: leave the queue alone if it is already gone.
    if (observing_)
        if (PaymentQueue* queue = PaymentQueue::openedDefaultQueue())
            queue->removeTransactionObserver(this);
}

void InAppPurchaseManager::initialize()
{
    if (observing_)
        return;
    observing_ = true;
    PaymentQueue::defaultQueue().addTransactionObserver(this);
}

bool InAppPurchaseManager::canMakePurchases() const
{
    return PaymentQueue::canMakePayments();
}

void InAppPurchaseManager::setDelegate(InAppPurchaseManagerDelegate* delegate)
{
    delegate_ = delegate;
    delegateObject_ = dynamic_cast<QObject*>(delegate);
}

void InAppPurchaseManager::requestProductsInfo(const QStringList& productIds)
{
    productsRequest_ = std::make_unique<ProductsRequest>(QSet<QString>(productIds.begin(), productIds.end()));
    productsRequest_->setDelegate(this);
    productsRequest_->start();
}

void InAppPurchaseManager::productsRequestDidReceiveResponse(ProductsRequest*, const QList<StoreProductPtr>& products,
                                                             const QStringList& invalidProductIdentifiers)
{
    if (InAppPurchaseManagerDelegate* d = delegate())
        d->didReceiveProductsResponse(products);
    for (const QString& identifier : invalidProductIdentifiers)
        LUVO_LOG(QStringLiteral("Invalid product id: %1\n").arg(identifier));
}

void InAppPurchaseManager::purchaseProductOrder(const StoreProductPtr& product, const QString& orderId)
{
    if (!product)
        return;
    // Our store's payments carry the order id themselves, so parallel purchases never share a slot.
    PaymentQueue::defaultQueue().addPayment({product->productIdentifier, orderId});
}

QString InAppPurchaseManager::orderIdOf(const PaymentTransaction& transaction)
{
    if (!transaction.payment.applicationUsername.isEmpty())
        return transaction.payment.applicationUsername;
    return UserDefaults::standardUserDefaults().stringForKey(QLatin1String(kPurchasingOrderId));
}

void InAppPurchaseManager::paymentQueueUpdatedTransactions(const QList<PaymentTransactionPtr>& transactions)
{
    for (const PaymentTransactionPtr& transaction : transactions)
        onTransactionCompleted(transaction);
}

void InAppPurchaseManager::onTransactionCompleted(const PaymentTransactionPtr& transaction)
{
    switch (transaction->transactionState) {
    case PaymentTransactionState::Purchased: completeTransaction(transaction); break;
    case PaymentTransactionState::Failed: failedTransaction(transaction); break;
    case PaymentTransactionState::Purchasing:
    case PaymentTransactionState::Restored:
    case PaymentTransactionState::Deferred: break; // nothing to confirm; left as they are
    }
}

void InAppPurchaseManager::completeTransaction(const PaymentTransactionPtr& transaction)
{
    const QString orderId = orderIdOf(*transaction);
    if (orderId.isEmpty()) {
        // Paid, but nothing ties it to an order: finishing it would lose the payment. It stays in
        // the store's queue for the support desk, and the screen stops waiting.
        LUVO_LOG(QStringLiteral("purchased transaction %1 carries no order id; left in the queue")
                     .arg(transaction->transactionIdentifier));
        if (InAppPurchaseManagerDelegate* d = delegate())
            d->didCancelTransaction();
        return;
    }
    if (confirming_.contains(transaction->transactionIdentifier))
        return; // its answer is on the way
    if (!LuvoTools::checkNetworkConnection()) {
        if (InAppPurchaseManagerDelegate* d = delegate())
            d->didCancelTransaction();
        return;
    }
    auto param = std::make_shared<HttpRequestIAPOKParam>();
    param->orderId = orderId;
    param->iphoneChargeId = transaction->transactionIdentifier;
    param->receiptData = QString::fromUtf8(transaction->transactionReceipt);
    confirming_.insert(transaction->transactionIdentifier);
    LuvoRequest::send(
        this, param,
        [this, transaction, orderId](const HttpResponseIAPOKResult& reply) {
            confirming_.remove(transaction->transactionIdentifier);
            confirmed(transaction, orderId, reply.showMoney);
        },
        [this, transaction](const LuvoRequest::Failure& failure) {
            confirming_.remove(transaction->transactionIdentifier);
            if (failure.kind == LuvoRequest::Failure::Kind::Code) {
                LUVO_LOG(QStringLiteral("HttpRequestIAPSuccessParam failed:%1").arg(failure.tagCode));
                if (failure.tagCode == kTagCodeOrderSettled) {
                    finishTransaction(transaction);
                    // Already credited: the screen stops waiting, without a message.
                    if (InAppPurchaseManagerDelegate* d = delegate())
                        d->didCancelTransaction();
                    return;
                }
            }
            // A refused token too: the Retry alert stands beside the invalid-login alert, so the
            // paid purchase is confirmed once the user is logged in again.
            confirmationFailed(transaction);
        });
}

void InAppPurchaseManager::confirmed(const PaymentTransactionPtr& transaction, const QString& orderId, int showMoney)
{
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    if (std::shared_ptr<MeInfo> me = app ? app->userDetailInfo() : nullptr)
        me->money += qint64(showMoney);
    if (InAppPurchaseManagerDelegate* d = delegate())
        d->didCompleteTransaction(true);
    else if (LuvoPurchaseEntryPoints* purchases = LuvoPurchaseEntryPoints::shared())
        purchases->onIAPDepositCompleted(orderId);
    finishTransaction(transaction);
}

void InAppPurchaseManager::confirmationFailed(const PaymentTransactionPtr& transaction)
{
    if (InAppPurchaseManagerDelegate* d = delegate())
        d->didCancelTransaction();
    auto* alert = new AlertView(localizedString(QStringLiteral("Payment completed,confirm the order fails.")), {}, this,
                                localizedString(QStringLiteral("Cancel")), {localizedString(QStringLiteral("Retry"))});
    alert->setUserData(QVariant::fromValue(AlertTransaction{transaction}));
    alert->show();
}

void InAppPurchaseManager::alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex)
{
    if (buttonIndex != 1 || !alertView->userData().canConvert<AlertTransaction>())
        return; // Cancel: the transaction waits in the queue for the next launch
    const PaymentTransactionPtr transaction = alertView->userData().value<AlertTransaction>().transaction;
    if (InAppPurchaseManagerDelegate* d = delegate())
        d->didRetryTransaction();
    completeTransaction(transaction);
}

void InAppPurchaseManager::failedTransaction(const PaymentTransactionPtr& transaction)
{
    if (transaction->errorCode == kPaymentErrorCancelled) {
        if (InAppPurchaseManagerDelegate* d = delegate())
            d->didCancelTransaction();
    } else if (InAppPurchaseManagerDelegate* d = delegate()) {
        d->didCompleteTransaction(false);
    } else {
        LuvoEntryPoints* app = LuvoEntryPoints::shared();
        NavigationController* nav = app ? app->navController() : nullptr;
        ViewController* top = nav ? nav->topViewController() : nullptr;
        if (top)
            (new ToastView(top->view(), localizedString(QStringLiteral("DepositFailed"))))->show();
    }
    finishTransaction(transaction);
}

void InAppPurchaseManager::finishTransaction(const PaymentTransactionPtr& transaction)
{
    PaymentQueue::defaultQueue().finishTransaction(transaction);
    // The slot belongs to the one payment that could not carry its order id: a transaction with
    // an order id of its own is another order and leaves it alone.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString pending = defaults.stringForKey(QLatin1String(kPurchasingOrderId));
    if (!pending.isEmpty() && transaction->payment.applicationUsername.isEmpty()) {
        defaults.removeObjectForKey(QLatin1String(kPurchasingOrderId));
        defaults.synchronize();
    }
}
