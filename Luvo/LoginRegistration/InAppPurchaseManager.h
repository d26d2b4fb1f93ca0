// The one object between the store's payment queue and the server that sells the currency: it asks
// the store for the products the server lists, queues a payment bound to the server's order id,
// and for every purchased transaction sends the receipt to the server, credits the balance the
// server names, reports it and only then finishes the transaction. A confirmation that fails
// leaves the transaction in the queue and offers a retry; an unfinished transaction comes back
// from the store at the next launch and is confirmed then, with or without a screen.
//
// The delegate (the recharge screen) is held weakly. Main thread only.
#pragma once

#include "platform/store_kit.h"
#include "platform/uikit/alert_view.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>

class InAppPurchaseManagerDelegate {
public:
    virtual ~InAppPurchaseManagerDelegate() = default;
    // The store's products for the listed identifiers (possibly none).
    virtual void didReceiveProductsResponse(const QList<StoreProductPtr>& products) = 0;
    // true: a purchase was confirmed and credited; false: a payment failed (not cancelled).
    virtual void didCompleteTransaction(bool success) = 0;
    // The user cancelled, or a purchase could not be confirmed now; the busy state ends.
    virtual void didCancelTransaction() = 0;
    // The user asked to send a failed confirmation again.
    virtual void didRetryTransaction() = 0;
};

class InAppPurchaseManager : public QObject,
                             public PaymentTransactionObserver,
                             public ProductsRequestDelegate,
                             public AlertViewDelegate {
    Q_OBJECT
public:
    // The confirmation's code for an order that is already settled.
    static constexpr int kTagCodeOrderSettled = 5320102;
    // The user-default slot of a payment that cannot carry its order id itself.
    static constexpr char kPurchasingOrderId[] = "PurchasingOrderId";

    static InAppPurchaseManager* getInstance();
    static void releaseInstance();
    static bool hasInstance();

    InAppPurchaseManager();
    ~InAppPurchaseManager() override; // stops observing the queue

    // Registers with the default payment queue (once, at launch).
    void initialize();
    bool isObserving() const { return observing_; }
    bool canMakePurchases() const;
    void requestProductsInfo(const QStringList& productIds);
    // Queues a payment for `product` carrying `orderId`.
    void purchaseProductOrder(const StoreProductPtr& product, const QString& orderId);

    void completeTransaction(const PaymentTransactionPtr& transaction);
    void failedTransaction(const PaymentTransactionPtr& transaction);
    void finishTransaction(const PaymentTransactionPtr& transaction);
    void onTransactionCompleted(const PaymentTransactionPtr& transaction);

    // The delegate must be a QObject; it is forgotten when destroyed.
    InAppPurchaseManagerDelegate* delegate() const { return delegateObject_ ? delegate_ : nullptr; }
    void setDelegate(InAppPurchaseManagerDelegate* delegate);

    // The order id a transaction carries: its payment's field, else the user-default slot.
    static QString orderIdOf(const PaymentTransaction& transaction);

    void paymentQueueUpdatedTransactions(const QList<PaymentTransactionPtr>& transactions) override;
    void productsRequestDidReceiveResponse(ProductsRequest* request, const QList<StoreProductPtr>& products,
                                           const QStringList& invalidProductIdentifiers) override;
    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;

private:
    void confirmationFailed(const PaymentTransactionPtr& transaction);
    void confirmed(const PaymentTransactionPtr& transaction, const QString& orderId, int showMoney);

    bool observing_ = false;
    InAppPurchaseManagerDelegate* delegate_ = nullptr;
    QPointer<QObject> delegateObject_; // the same object, to see it go
    std::unique_ptr<ProductsRequest> productsRequest_;
    // Transactions whose confirmation is on its way, so a second delivery does not send another.
    QSet<QString> confirming_;
};
