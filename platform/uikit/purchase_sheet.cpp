#include "platform/uikit/purchase_sheet.h"

#include "platform/store_kit.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"

namespace {

class PurchaseSheetDelegate : public AlertViewDelegate {
public:
    explicit PurchaseSheetDelegate(QString transactionIdentifier) : transaction_(std::move(transactionIdentifier)) {}
    void alertViewDidDismissWithButtonIndex(AlertView*, int buttonIndex) override
    {
        PaymentQueue::defaultQueue().decide(transaction_,
                                            buttonIndex == 1 ? PaymentOutcome::Purchased : PaymentOutcome::Cancelled);
        delete this;
    }

private:
    QString transaction_;
};

// As a phone's store shows it: the window dimmed whole and the sheet risen from its bottom edge
// across its width, so no view of the app borders it.
class PurchaseSheet : public AlertView {
public:
    PurchaseSheet(const QString& title, const QString& message, AlertViewDelegate* delegate, const QString& cancel,
                  const QString& buy)
        : AlertView(title, message, delegate, cancel, {buy})
    {
        setPresentedFromBottomEdge(true);
    }
};

} // namespace

void installPurchaseSheet()
{
    PaymentQueue::defaultQueue().setDecider([](const PaymentTransactionPtr& transaction,
                                               const StoreProductPtr& product) {
        const QString what = product
                                 ? QStringLiteral("%1 (%2)").arg(product->localizedTitle,
                                                                 product->priceLocale.toCurrencyString(product->price))
                                 : transaction->payment.productIdentifier;
        // The store speaks the phone's language, which is the application's.
        auto* alert =
            new PurchaseSheet(localizedString(QStringLiteral("Confirm Your In-App Purchase")),
                              localizedString(QStringLiteral("Do you want to buy %1?")).arg(what),
                              new PurchaseSheetDelegate(transaction->transactionIdentifier),
                              localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("Buy")));
        alert->show();
    });
}
