// The platform's in-app purchase service, our stand-in: whether the device may pay, products from
// a catalogue, the default payment queue with its observers, and product requests.
//
//   PaymentQueue& queue = PaymentQueue::defaultQueue();
//   queue.addTransactionObserver(this);           // unfinished transactions are delivered again
//   queue.addPayment({product->productIdentifier, orderId});
//   ... paymentQueueUpdatedTransactions(...) on the main queue, one call per change ...
//   queue.finishTransaction(transaction);         // gone from the queue and from the sandbox
//
// Unfinished transactions live in the sandbox (Library/StoreKit/queue.json) and come back when an
// observer registers in the next process, as the real service keeps them. Who decides a payment:
// a script of outcomes (tests), else the decider (`make run` installs a Buy / Cancel sheet), else
// nobody and the payment stays purchasing. A purchased transaction carries a receipt signed with
// the setting `store_receipt_key`, which the servers check.
//
// Main thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One product of the catalogue.
struct StoreProduct {
    QString productIdentifier;
    QString localizedTitle;
    double price = 0; // in the currency of priceLocale
    QLocale priceLocale;
};
using StoreProductPtr = std::shared_ptr<const StoreProduct>;

// What the application asks to buy. `applicationUsername` travels with the payment unchanged
// (the application keeps its order id there); null when none was given.
struct Payment {
    QString productIdentifier;
    QString applicationUsername;
};

enum class PaymentTransactionState { Purchasing, Purchased, Failed, Restored, Deferred };

// The platform's code for a payment the user cancelled.
inline constexpr int kPaymentErrorCancelled = 2;
inline constexpr int kPaymentErrorUnknown = 0;

// A transaction as the queue reports it. The queue owns and changes it; observers read it.
struct PaymentTransaction {
    QString transactionIdentifier;
    PaymentTransactionState transactionState = PaymentTransactionState::Purchasing;
    Payment payment;
    QByteArray transactionReceipt; // purchased only: the signed receipt, UTF-8 text
    int errorCode = 0;             // failed only
};
using PaymentTransactionPtr = std::shared_ptr<PaymentTransaction>;

class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    // Transactions that changed (or, at registration, every unfinished one), in queue order.
    virtual void paymentQueueUpdatedTransactions(const QList<PaymentTransactionPtr>& transactions) = 0;
};

// How a scripted payment ends.
enum class PaymentOutcome {
    Purchased,
    Cancelled, // failed with kPaymentErrorCancelled
    Failed,    // failed with kPaymentErrorUnknown
    Deferred,
    Restored,
    Pending, // left purchasing
};

class PaymentQueue : public QObject {
    Q_OBJECT
public:
    // The process's queue, loaded from the sandbox on first use.
    static PaymentQueue& defaultQueue();
    // The process's queue if one is loaded, else null; never loads one.
    static PaymentQueue* openedDefaultQueue();
    // Drops the process's queue as the end of the process would (what is unfinished stays in the
    // sandbox), together with the script, the decider and the pay switch. For tests.
    static void resetDefaultQueue();

    // Whether this device may pay (true unless switched off).
    static bool canMakePayments();
    static void setCanMakePayments(bool allowed);

    // The products on sale: the catalogue file (setting `store_catalogue`, else the package's
    // StoreCatalogue.json), unless a test set its own list.
    static QList<StoreProductPtr> catalogue();
    static void setCatalogue(const QList<StoreProduct>& products);

    // The next payments' outcomes, one each, in order; once used up the decider is asked.
    void setScript(const QList<PaymentOutcome>& outcomes) { script_ = outcomes; }
    // Asked for a purchasing transaction that no script decides; it answers through decide().
    void setDecider(std::function<void(const PaymentTransactionPtr&, const StoreProductPtr&)> decider)
    {
        decider_ = std::move(decider);
    }
    // Ends a purchasing transaction. Nothing happens for an unknown or no longer purchasing one.
    void decide(const QString& transactionIdentifier, PaymentOutcome outcome);

    void addTransactionObserver(PaymentTransactionObserver* observer);
    void removeTransactionObserver(PaymentTransactionObserver* observer);
    void addPayment(const Payment& payment);
    void finishTransaction(const PaymentTransactionPtr& transaction);
    // The unfinished transactions, oldest first.
    QList<PaymentTransactionPtr> transactions() const { return transactions_; }

private:
    PaymentQueue();
    void load();
    void save() const;
    void setAsideDamagedFile();
    void deliver(const QList<PaymentTransactionPtr>& changed, PaymentTransactionObserver* only = nullptr);
    void askForDecision(const PaymentTransactionPtr& transaction);
    PaymentTransactionPtr find(const QString& transactionIdentifier) const;

    QString path_; // the sandbox file it keeps its transactions in
    QList<PaymentTransactionPtr> transactions_;
    QList<PaymentTransactionObserver*> observers_;
    QList<PaymentOutcome> script_;
    std::function<void(const PaymentTransactionPtr&, const StoreProductPtr&)> decider_;
    // Loaded purchasing transactions wait for the first observer before the store goes on.
    bool resumePending_ = false;
    bool keepFileAsItIs_ = false; // a damaged file that could not be moved aside
};

// The signed receipt of a purchase: base64 of a JSON object with transaction_id, product_id,
// purchase_date_ms and signature (hex HMAC-SHA256 with the receipt key over
// "<transaction_id>\n<product_id>\n<purchase_date_ms>").
QByteArray makeStoreReceipt(const QString& transactionIdentifier, const QString& productIdentifier,
                            qint64 purchaseDateMs);

class ProductsRequest;

class ProductsRequestDelegate {
public:
    virtual ~ProductsRequestDelegate() = default;
    // The products the catalogue knows, and the identifiers it does not.
    virtual void productsRequestDidReceiveResponse(ProductsRequest* request, const QList<StoreProductPtr>& products,
                                                   const QStringList& invalidProductIdentifiers) = 0;
    // The catalogue could not be read.
    virtual void productsRequestDidFail(ProductsRequest* request) {}
};

// Asks the catalogue for a set of identifiers; answers on a later turn of the main queue, unless
// the request is destroyed first.
class ProductsRequest : public QObject {
    Q_OBJECT
public:
    explicit ProductsRequest(const QSet<QString>& productIdentifiers, QObject* parent = nullptr);
    void setDelegate(ProductsRequestDelegate* delegate) { delegate_ = delegate; }
    void start();

private:
    QSet<QString> identifiers_;
    ProductsRequestDelegate* delegate_ = nullptr;
};
