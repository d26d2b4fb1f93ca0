// The recharge screen: the user's name and balance, the server's promotion text and the packages
// the server sells, priced by the store. A package's price button opens a server order and hands
// the payment to the purchase manager; the screen stays busy until the manager reports back. A user
// who holds coupons is offered them first, and the chosen one travels with the order.
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LoginRegistration/InAppPurchaseManager.h"
#include "Luvo/LoginRegistration/LuvoCouponView.h"

#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

#include <memory>

class LuvoIAPViewController : public LuvoBaseViewController,
                              public TableViewDataSource,
                              public TableViewDelegate,
                              public InAppPurchaseManagerDelegate,
                              public LuvoCouponViewDelegate {
    Q_OBJECT
public:
    explicit LuvoIAPViewController(QObject* parent = nullptr);
    ~LuvoIAPViewController() override; // the manager forgets its delegate

    void layoutView();
    void onBuyBtnClicked(Button* sender);

    const QList<StoreProductPtr>& products() const { return products_; }
    int couponId() const { return couponId_; }
    LuvoCouponView* couponView() const { return couponView_.get(); }
    Label* nameLabel() const { return nameLabel_; }
    Label* moneyLabel() const { return moneyLabel_; }
    Label* couponLabel() const { return couponLabel_; }
    Label* infoLabel() const { return infoLabel_; }
    TableView* productsTableView() const { return productsTableView_; }

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    void didReceiveProductsResponse(const QList<StoreProductPtr>& products) override;
    void didCompleteTransaction(bool success) override;
    void didCancelTransaction() override;
    void didRetryTransaction() override;
    void didSelectCoupon(const std::shared_ptr<CouponInfo>& coupon) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void loadProductsAndPromotion();
    void endBusy();

    QPointer<Label> nameLabel_;
    QPointer<Label> moneyLabel_;
    QPointer<Label> couponLabel_;
    QPointer<Label> infoLabel_;
    QPointer<TableView> productsTableView_;
    QList<StoreProductPtr> products_;
    int couponId_ = 0;
    std::unique_ptr<LuvoCouponView> couponView_;
};
