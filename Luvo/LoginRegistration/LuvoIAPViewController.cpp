#include "Luvo/LoginRegistration/LuvoIAPViewController.h"

#include "Luvo/Common/LuvoOptionalEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoPurchaseEntryPoints.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LoginRegistration/JyIAPCell.h"
#include "Luvo/LoginRegistration/LoginWidgets.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include "platform/string_table.h"
#include "platform/uikit/view.h"

#include <algorithm>

namespace {
constexpr QRectF kNameLabelFrame(15, 12, 290, 20);
constexpr QRectF kMoneyLabelFrame(15, 36, 160, 18);
constexpr QRectF kCouponLabelFrame(175, 36, 130, 18);

constexpr qreal kNameLabelFontSize = 15;
constexpr qreal kMoneyLabelFontSize = 14;
constexpr qreal kCouponLabelFontSize = 13;
constexpr qreal kInfoLabelFontSize = 13;

constexpr qreal kTableTop = 64;
constexpr qreal kTableHeight = JyIAPCell::kRowHeight * 5;
} // namespace

LuvoIAPViewController::LuvoIAPViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

LuvoIAPViewController::~LuvoIAPViewController()
{
    if (InAppPurchaseManager::hasInstance() && InAppPurchaseManager::getInstance()->delegate() == this)
        InAppPurchaseManager::getInstance()->setDelegate(nullptr);
}

void LuvoIAPViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("充值")));
    setFormBackground(view());

    nameLabel_ = new Label(kNameLabelFrame);
    nameLabel_->setObjectName(QStringLiteral("nameLabel"));
    nameLabel_->setFont(systemFontOfSize(kNameLabelFontSize));
    nameLabel_->setTextColor(LuvoPalette::kDarkText);
    addSubview(view(), nameLabel_);

    moneyLabel_ = new Label(kMoneyLabelFrame);
    moneyLabel_->setObjectName(QStringLiteral("moneyLabel"));
    moneyLabel_->setFont(systemFontOfSize(kMoneyLabelFontSize));
    moneyLabel_->setTextColor(LuvoPalette::kAccent);
    addSubview(view(), moneyLabel_);

    couponLabel_ = new Label(kCouponLabelFrame);
    couponLabel_->setObjectName(QStringLiteral("couponLabel"));
    couponLabel_->setFont(systemFontOfSize(kCouponLabelFontSize));
    couponLabel_->setTextColor(LuvoPalette::kCouponText);
    couponLabel_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addSubview(view(), couponLabel_);

    productsTableView_ = new TableView({10, kTableTop, 300, kTableHeight});
    productsTableView_->setObjectName(QStringLiteral("productsTableView"));
    productsTableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    setViewBackgroundColor(productsTableView_, Qt::white);
    productsTableView_->setDataSource(this);
    productsTableView_->setDelegate(this);
    addSubview(view(), productsTableView_);

    infoLabel_ = new Label({15, kTableTop + kTableHeight + 12, 290, 80});
    infoLabel_->setObjectName(QStringLiteral("infoLabel"));
    infoLabel_->setFont(systemFontOfSize(kInfoLabelFontSize));
    infoLabel_->setTextColor(LuvoPalette::kSecondaryText);
    infoLabel_->setNumberOfLines(0);
    infoLabel_->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    addSubview(view(), infoLabel_);

    layoutView();
}

void LuvoIAPViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    InAppPurchaseManager::getInstance()->setDelegate(this);
}

void LuvoIAPViewController::layoutView()
{
    ViewLayer* layer = ViewLayer::of(productsTableView_);
    layer->setCornerRadius(5);
    layer->setMasksToBounds(true);
    layer->setBorderWidth(0.6);
    layer->setBorderColor(LuvoPalette::kHairline);

    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    if (me) {
        nameLabel_->setText(me->nickname);
        moneyLabel_->setText(LuvoTools::formatDecimalStyleNumber(me->money) + localizedString(QStringLiteral("Money")));
    }
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    loadProductsAndPromotion();
    if (me && me->couponCount > 0) {
        couponView_ = std::make_unique<LuvoCouponView>();
        couponView_->setDelegate(this);
        couponView_->checkUserCoupon(view());
    }
}

void LuvoIAPViewController::loadProductsAndPromotion()
{
    // The product list first, then the promotion, one after the other; the promotion only once
    // review mode is settled for this version.
    const auto promotion = [this] {
        const auto send = [this] {
            LuvoRequest::send(this, std::make_shared<HttpRequestRechargePromote>(),
                              [this](const HttpResponseRechargePromoteResult& reply) {
                                  if (!reply.content.isEmpty())
                                      infoLabel_->setText(reply.content);
                              });
        };
        if (auto* review = dynamic_cast<LuvoReviewStateCheck*>(context().app))
            review->checkReviewState(this, send);
        else
            send();
    };
    LuvoRequest::send(
        this, std::make_shared<HttpRequestIAPProdListParam>(),
        [promotion](const HttpResponseIAPProdListResult& reply) {
            QStringList identifiers;
            for (const QVariant& entry : reply.productList)
                identifiers << entry.toMap().value(QStringLiteral("productId")).toString();
            InAppPurchaseManager::getInstance()->requestProductsInfo(identifiers);
            promotion();
        },
        [this, promotion](const LuvoRequest::Failure& failure) {
            didReceiveProductsResponse({});
            if (!LuvoRequest::isTokenRefused(failure))
                promotion();
        });
}

int LuvoIAPViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(products_.size());
}

qreal LuvoIAPViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return JyIAPCell::kRowHeight;
}

TableViewCell* LuvoIAPViewController::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    const StoreProductPtr& product = products_.at(indexPath.row);
    auto* cell = static_cast<JyIAPCell*>(tableView->dequeueReusableCellWithIdentifier(QStringLiteral("cell")));
    if (!cell) {
        cell = new JyIAPCell(QStringLiteral("cell"), viewFrame(tableView).width(), product->priceLocale, this,
                             [this](Button* sender) { onBuyBtnClicked(sender); });
    }
    cell->setTextAndPriceAndIndex(product->localizedTitle, product->price, indexPath.row);
    return cell;
}

void LuvoIAPViewController::onBuyBtnClicked(Button* sender)
{
    InAppPurchaseManager* manager = InAppPurchaseManager::getInstance();
    if (!manager->canMakePurchases()) {
        showAlertViewWithTitle(localizedString(QStringLiteral("No authority")), {}, nullptr,
                               localizedString(QStringLiteral("确定")));
        return;
    }
    // Our store's payments carry their order id, so a pending purchase never blocks another.
    const int index = viewTag(sender);
    if (index < 0 || index >= products_.size())
        return;
    const StoreProductPtr product = products_.at(index);
    setRightBarItemEnable(false);
    showLoadingView(localizedString(QStringLiteral("Depositing")));
    auto param = std::make_shared<HttpRequestIAPParam>();
    param->productId = product->productIdentifier;
    LuvoPurchaseEntryPoints* purchases = context().purchase;
    param->referrerId = purchases ? purchases->openRoomId() : 0;
    param->couponId = couponId_;
    LuvoRequest::send(
        this, param,
        [product](const HttpResponseIAPOrderResult& reply) {
            // The loading view stays: the purchase manager's report ends it.
            InAppPurchaseManager::getInstance()->purchaseProductOrder(product, reply.orderId);
        },
        [this](const LuvoRequest::Failure& failure) {
            endBusy();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("DepositFailed")));
        });
}

void LuvoIAPViewController::endBusy()
{
    setRightBarItemEnable(true);
    hideLoadingView();
}

void LuvoIAPViewController::didReceiveProductsResponse(const QList<StoreProductPtr>& products)
{
    hideLoadingView();
    if (products.isEmpty()) {
        showToastView(localizedString(QStringLiteral("Loading Failed")));
        return;
    }
    products_ = products;
    std::stable_sort(products_.begin(), products_.end(),
                     [](const StoreProductPtr& a, const StoreProductPtr& b) { return a->price < b->price; });
    productsTableView_->reloadData();
}

void LuvoIAPViewController::didCompleteTransaction(bool success)
{
    hideLoadingView();
    if (success) {
        if (LuvoPurchaseEntryPoints* purchases = context().purchase)
            purchases->onDepositCompleted({});
        return;
    }
    setRightBarItemEnable(true);
    showToastView(localizedString(QStringLiteral("DepositFailed")));
}

void LuvoIAPViewController::didCancelTransaction()
{
    endBusy();
}

void LuvoIAPViewController::didRetryTransaction()
{
    showLoadingView({});
}

void LuvoIAPViewController::didSelectCoupon(const std::shared_ptr<CouponInfo>& coupon)
{
    couponId_ = coupon->couponId;
    couponLabel_->setText(
        QStringLiteral("(%1)").arg(luvo_tools_detail::localizedFormat("Coupon rate %d", {coupon->rate})));
}
