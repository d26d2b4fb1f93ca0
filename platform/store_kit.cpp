/*
 * Plays the store for the application: it looks products up in a catalogue, takes payments into a
 * queue and keeps that queue in a sandbox file. addPayment() records a purchasing transaction,
 * askForDecision() gets an outcome from the script or the decider, decide() turns it into a final
 * state with a receipt or an error code, and finishTransaction() drops it. Additions, decisions
 * and removals are saved as they happen, and observers are told through deliver() on a later turn.
 * The queue, the pay switch and a test's catalogue share one state object.
 */
#include "platform/store_kit.h"

#include "platform/atomic_file.h"
#include "platform/bundle.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/sandbox.h"
#include "platform/settings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QUuid>

#include <memory>
#include <optional>

namespace {

// Bounds both files, with different results: a longer catalogue is cut and then fails to parse, a
// longer queue file is treated as damaged.
constexpr qsizetype kMaxStoreFileBytes = 1024 * 1024;

struct StoreState {
    std::unique_ptr<PaymentQueue> queue;
    bool canPay = true;
    // Optional, so that a list set to empty still replaces the catalogue file.
    std::optional<QList<StoreProductPtr>> catalogue; // a test's own list
};

// Never destroyed: observers that go at the end of the process (singletons) still find the queue,
// and the queue's QObject is not deleted after the application object.
StoreState& state()
{
    static auto* s = new StoreState;
    return *s;
}

QString queuePath()
{
    return Sandbox::libraryPath() + QStringLiteral("/StoreKit/queue.json");
}

// These names are stored in the queue file: after a rename, load() would no longer recognise the
// transactions saved under the old one.
const char* stateName(PaymentTransactionState s)
{
    switch (s) {
    case PaymentTransactionState::Purchasing: return "purchasing";
    case PaymentTransactionState::Purchased: return "purchased";
    case PaymentTransactionState::Failed: return "failed";
    case PaymentTransactionState::Restored: return "restored";
    case PaymentTransactionState::Deferred: return "deferred";
    }
    return "purchasing";
}

// Compares against stateName(), so the two directions cannot drift apart. A new state has to be
// added to this list too, or it is saved but not loaded.
std::optional<PaymentTransactionState> stateFromName(const QString& name)
{
    for (auto s :
         {PaymentTransactionState::Purchasing, PaymentTransactionState::Purchased, PaymentTransactionState::Failed,
          PaymentTransactionState::Restored, PaymentTransactionState::Deferred}) {
        if (name == QLatin1String(stateName(s)))
            return s;
    }
    return std::nullopt;
}

QByteArray readBounded(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kMaxStoreFileBytes);
}

// Null when the catalogue does not have the product. Unless a test set a list, each call reads and
// parses the catalogue file again, and so returns a new object.
StoreProductPtr productFor(const QString& identifier)
{
    for (const StoreProductPtr& product : PaymentQueue::catalogue()) {
        if (product->productIdentifier == identifier)
            return product;
    }
    return nullptr;
}

} // namespace

// --- Products ----------------------------------------------------------------------------------

QList<StoreProductPtr> PaymentQueue::catalogue()
{
    if (state().catalogue)
        return *state().catalogue;
    QString path = Settings::string(QStringLiteral("store_catalogue"));
    if (path.isEmpty())
        path = Bundle::pathForResource(QStringLiteral("StoreCatalogue"), QStringLiteral("json"));
    const QJsonDocument doc = QJsonDocument::fromJson(readBounded(path));
    QList<StoreProductPtr> products;
    for (const QJsonValue& entry : doc.array()) {
        const QJsonObject object = entry.toObject();
        auto product = std::make_shared<StoreProduct>();
        product->productIdentifier = object.value(QLatin1String("productId")).toString();
        product->localizedTitle = object.value(QLatin1String("title")).toString();
        product->price = object.value(QLatin1String("price")).toDouble();
        product->priceLocale = QLocale(object.value(QLatin1String("locale")).toString(QStringLiteral("zh_CN")));
        // A product needs an identifier; a missing price becomes 0 and a missing locale zh_CN.
        if (!product->productIdentifier.isEmpty())
            products << product;
    }
    return products;
}

void PaymentQueue::setCatalogue(const QList<StoreProduct>& products)
{
    QList<StoreProductPtr> list;
    for (const StoreProduct& product : products)
        list << std::make_shared<StoreProduct>(product);
    state().catalogue = list;
}

ProductsRequest::ProductsRequest(const QSet<QString>& productIdentifiers, QObject* parent)
    : QObject(parent), identifiers_(productIdentifiers)
{}

// The delegate is looked at on the later turn, not here, so one set right after start() is still
// answered.
void ProductsRequest::start()
{
    Dispatch::main(this, [this] {
        if (!delegate_)
            return;
        const QList<StoreProductPtr> all = PaymentQueue::catalogue();
        // No products at all counts as an unreadable catalogue and not as a list of invalid
        // identifiers.
        if (all.isEmpty()) {
            delegate_->productsRequestDidFail(this);
            return;
        }
        QList<StoreProductPtr> products;
        QStringList invalid;
        for (const QString& identifier : identifiers_) {
            if (StoreProductPtr product = productFor(identifier))
                products << product;
            else
                invalid << identifier;
        }
        // A QSet has no fixed order; sorting gives the delegate the same list for the same
        // request.
        invalid.sort();
        delegate_->productsRequestDidReceiveResponse(this, products, invalid);
    });
}

// --- Receipts ----------------------------------------------------------------------------------

QByteArray makeStoreReceipt(const QString& transactionIdentifier, const QString& productIdentifier,
                            qint64 purchaseDateMs)
{
    // The signature covers exactly these bytes, for example "17-ab\ncoins\n1700000000000". Whoever
    // checks it must rebuild them from the receipt's fields, so order, separators and the date's
    // digits must stay in step with the JSON below.
    const QByteArray signedText =
        (transactionIdentifier + u'\n' + productIdentifier + u'\n' + QString::number(purchaseDateMs)).toUtf8();
    const QByteArray key = Settings::string(QStringLiteral("store_receipt_key")).toUtf8();
    const QByteArray signature = QMessageAuthenticationCode::hash(signedText, key, QCryptographicHash::Sha256).toHex();
    const QJsonObject receipt{{QStringLiteral("transaction_id"), transactionIdentifier},
                              {QStringLiteral("product_id"), productIdentifier},
                              {QStringLiteral("purchase_date_ms"), QString::number(purchaseDateMs)},
                              {QStringLiteral("signature"), QString::fromLatin1(signature)}};
    return QJsonDocument(receipt).toJson(QJsonDocument::Compact).toBase64();
}

// --- The queue ---------------------------------------------------------------------------------

PaymentQueue& PaymentQueue::defaultQueue()
{
    auto& s = state();
    // Another sandbox (a test's) is another device: its own queue.
    if (s.queue && s.queue->path_ != queuePath())
        s.queue.reset();
    if (!s.queue) {
        s.queue.reset(new PaymentQueue);
        // The path must be set before load(), which reads it and may move the file at that path
        // aside.
        s.queue->path_ = queuePath();
        s.queue->load();
    }
    return *s.queue;
}

PaymentQueue* PaymentQueue::openedDefaultQueue()
{
    return state().queue.get();
}

void PaymentQueue::resetDefaultQueue()
{
    auto& s = state();
    // The script and the decider are members of the queue and go with it. Nothing needs saving
    // first, since each change was written when it was made.
    s.queue.reset();
    s.canPay = true;
    s.catalogue.reset();
}

bool PaymentQueue::canMakePayments()
{
    return state().canPay;
}

void PaymentQueue::setCanMakePayments(bool allowed)
{
    state().canPay = allowed;
}

PaymentQueue::PaymentQueue() = default;

void PaymentQueue::load()
{
    QFile file(path_);
    // No file is the normal first use, not damage.
    if (!file.exists())
        return;
    QJsonDocument doc;
    // A file of 1048576 bytes is still read; one byte more leaves the document null, which is not
    // an array and so is set aside below.
    if (file.size() <= kMaxStoreFileBytes && file.open(QIODevice::ReadOnly))
        doc = QJsonDocument::fromJson(file.read(kMaxStoreFileBytes));
    file.close();
    if (!doc.isArray()) {
        setAsideDamagedFile();
        return;
    }
    for (const QJsonValue& entry : doc.array()) {
        const QJsonObject object = entry.toObject();
        const auto transactionState = stateFromName(object.value(QLatin1String("state")).toString());
        const QString identifier = object.value(QLatin1String("transactionIdentifier")).toString();
        // One bad entry is skipped without giving up the rest of the file.
        if (!transactionState || identifier.isEmpty())
            continue;
        auto transaction = std::make_shared<PaymentTransaction>();
        transaction->transactionIdentifier = identifier;
        transaction->transactionState = *transactionState;
        transaction->payment.productIdentifier = object.value(QLatin1String("productIdentifier")).toString();
        const QJsonValue username = object.value(QLatin1String("applicationUsername"));
        // Left null when the file has no name, so that null and an empty name stay distinct
        // through save() and load().
        if (username.isString())
            transaction->payment.applicationUsername = username.toString();
        transaction->transactionReceipt = object.value(QLatin1String("receipt")).toString().toUtf8();
        transaction->errorCode = object.value(QLatin1String("errorCode")).toInt();
        transactions_ << transaction;
        if (*transactionState == PaymentTransactionState::Purchasing)
            resumePending_ = true;
    }
}

// A file that cannot be read may still hold a paid transaction that was never confirmed: it is
// moved aside (never over an earlier one) and a new queue starts. Should even that fail, this run
// keeps its queue in memory rather than write over the file.
void PaymentQueue::setAsideDamagedFile()
{
    // The names tried are .corrupt, .corrupt2, .corrupt3 and so on, up to the first that is free.
    QString aside = path_ + QStringLiteral(".corrupt");
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path_ + QStringLiteral(".corrupt%1").arg(n);
    if (QFile::rename(path_, aside)) {
        LUVO_LOG(QStringLiteral("payment queue file unreadable, moved to %1; a new queue starts").arg(aside));
    } else {
        // Makes each later save() of this queue object return without writing.
        keepFileAsItIs_ = true;
        LUVO_LOG(QStringLiteral("payment queue file unreadable and cannot be moved; it is left as it is and this "
                                "run's queue is not saved"));
    }
}

void PaymentQueue::save() const
{
    if (keepFileAsItIs_)
        return;
    // The whole list is written each time. After a failed write the transactions stay in memory,
    // and the next save() tries them all again.
    QJsonArray list;
    for (const PaymentTransactionPtr& t : transactions_) {
        QJsonObject object{{QStringLiteral("transactionIdentifier"), t->transactionIdentifier},
                           {QStringLiteral("state"), QLatin1String(stateName(t->transactionState))},
                           {QStringLiteral("productIdentifier"), t->payment.productIdentifier},
                           {QStringLiteral("receipt"), QString::fromUtf8(t->transactionReceipt)},
                           {QStringLiteral("errorCode"), t->errorCode}};
        if (!t->payment.applicationUsername.isNull())
            object.insert(QStringLiteral("applicationUsername"), t->payment.applicationUsername);
        list << object;
    }
    if (!writeFileAtomically(path_, QJsonDocument(list).toJson(QJsonDocument::Compact), true))
        LUVO_LOG(QStringLiteral("payment queue could not be saved"));
}

PaymentTransactionPtr PaymentQueue::find(const QString& transactionIdentifier) const
{
    for (const PaymentTransactionPtr& t : transactions_) {
        if (t->transactionIdentifier == transactionIdentifier)
            return t;
    }
    return nullptr;
}

// Tells `only`, or every observer when it is null. The list is copied but its transactions are
// shared, so an observer sees the state they have at delivery, not at the time of this call.
void PaymentQueue::deliver(const QList<PaymentTransactionPtr>& changed, PaymentTransactionObserver* only)
{
    if (changed.isEmpty())
        return;
    // Each observer hears on a later turn, and only while it is still registered then.
    Dispatch::main(this, [this, changed, only] {
        // A copy, because an observer may add or remove observers while it is being told; the
        // check in the loop then passes over one just removed.
        const QList<PaymentTransactionObserver*> observers = only ? QList{only} : observers_;
        for (PaymentTransactionObserver* observer : observers) {
            if (observers_.contains(observer))
                observer->paymentQueueUpdatedTransactions(changed);
        }
    });
}

void PaymentQueue::addTransactionObserver(PaymentTransactionObserver* observer)
{
    // An observer added twice would hear each change twice.
    if (!observer || observers_.contains(observer))
        return;
    observers_ << observer;
    deliver(transactions_, observer);
    // Asked after the delivery above is queued, so that the observer is on the list before an
    // outcome comes. The flag is cleared first: a second observer must not have the same payments
    // asked for again.
    if (resumePending_) {
        // The store carries on with the payments a former process left purchasing.
        resumePending_ = false;
        for (const PaymentTransactionPtr& t : transactions_) {
            if (t->transactionState == PaymentTransactionState::Purchasing)
                askForDecision(t);
        }
    }
}

// The queue holds plain pointers and does not own observers, so an observer must be removed before
// it is destroyed.
void PaymentQueue::removeTransactionObserver(PaymentTransactionObserver* observer)
{
    observers_.removeAll(observer);
}

void PaymentQueue::addPayment(const Payment& payment)
{
    auto transaction = std::make_shared<PaymentTransaction>();
    // Milliseconds, a dash and 12 hex digits, such as 1700000000000-3f9a0c12b4de; the random part
    // keeps payments made in the same millisecond apart.
    transaction->transactionIdentifier =
        QString::number(Clock::now()) + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(12);
    transaction->payment = payment;
    transactions_ << transaction;
    // Saved before anyone is told, so a process that ends now finds the payment purchasing at its
    // next start.
    save();
    deliver({transaction});
    askForDecision(transaction);
}

void PaymentQueue::askForDecision(const PaymentTransactionPtr& transaction)
{
    // The outcome is used up now and applied on a later turn. A scripted Pending is used up as
    // well: decide() ignores it and the decider is not asked.
    if (!script_.isEmpty()) {
        const PaymentOutcome outcome = script_.takeFirst();
        const QString identifier = transaction->transactionIdentifier;
        Dispatch::main(this, [this, identifier, outcome] { decide(identifier, outcome); });
        return;
    }
    if (decider_) {
        // May be null for a product that is not in the catalogue; the decider gets it all the
        // same.
        const StoreProductPtr product = productFor(transaction->payment.productIdentifier);
        Dispatch::main(this, [this, transaction, product] {
            // By this turn the decider may have been cleared or the transaction finished.
            if (decider_ && transactions_.contains(transaction))
                decider_(transaction, product);
        });
    }
}

void PaymentQueue::decide(const QString& transactionIdentifier, PaymentOutcome outcome)
{
    const PaymentTransactionPtr t = find(transactionIdentifier);
    // Only a purchasing transaction can be decided, so a second answer changes nothing, and a
    // deferred one cannot become purchased here.
    if (!t || t->transactionState != PaymentTransactionState::Purchasing || outcome == PaymentOutcome::Pending)
        return;
    switch (outcome) {
    case PaymentOutcome::Purchased:
        t->transactionState = PaymentTransactionState::Purchased;
        // Dated at the decision, not when the payment was added.
        t->transactionReceipt = makeStoreReceipt(t->transactionIdentifier, t->payment.productIdentifier, Clock::now());
        break;
    case PaymentOutcome::Cancelled:
        t->transactionState = PaymentTransactionState::Failed;
        t->errorCode = kPaymentErrorCancelled;
        break;
    case PaymentOutcome::Failed:
        t->transactionState = PaymentTransactionState::Failed;
        t->errorCode = kPaymentErrorUnknown;
        break;
    case PaymentOutcome::Deferred: t->transactionState = PaymentTransactionState::Deferred; break;
    case PaymentOutcome::Restored: t->transactionState = PaymentTransactionState::Restored; break;
    case PaymentOutcome::Pending: return;
    }
    // On disk first: an observer acts on a state that the next process will also find.
    save();
    deliver({t});
}

void PaymentQueue::finishTransaction(const PaymentTransactionPtr& transaction)
{
    if (!transaction)
        return;
    const qsizetype before = transactions_.size();
    // Matched by identifier and not by pointer, so a transaction object obtained from an earlier
    // queue still finishes its reloaded counterpart.
    transactions_.removeIf(
        [&](const PaymentTransactionPtr& t) { return t->transactionIdentifier == transaction->transactionIdentifier; });
    // An unknown or already finished transaction causes no write.
    if (transactions_.size() != before)
        save();
}
