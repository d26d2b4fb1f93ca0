// The recharge screen against the devserver's payment server and the store stand-in: the package
// list, the coupon chooser, what an order carries, and the busy state's end on every path.
#include "tests/accounts/recharge_fixture.h"

#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/LuvoOptionalEntryPoints.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LoginRegistration/JyIAPCell.h"
#include "Luvo/LoginRegistration/LuvoIAPViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"

#include "platform/string_table.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/purchase_sheet.h"
#include "platform/uikit/scroll_view.h"

#include <QJsonArray>

using luvo::devserver::Reply;

namespace {

QJsonObject coupon(int id, int rate, double msLeft)
{
    return {{"couponId", id}, {"rate", rate}, {"et", msLeft}};
}

} // namespace

class RechargeScreenTest : public RechargeTest {
protected:
    LuvoIAPViewController* open()
    {
        auto* screen = openScreen(new LuvoIAPViewController);
        waitFor([&] { return !screen->products().isEmpty() && !screen->infoLabel()->text().isEmpty(); });
        settle();
        return screen;
    }
    JyIAPCell* row(LuvoIAPViewController* screen, int index)
    {
        return static_cast<JyIAPCell*>(screen->productsTableView()->cellForRowAtIndexPath({0, index}));
    }
    ScrollView* couponList() const { return window->findChild<ScrollView*>(QStringLiteral("couponList")); }
    QList<Label*> couponLabels(const char* name) const
    {
        return couponList() ? couponList()->findChildren<Label*>(QLatin1String(name)) : QList<Label*>{};
    }
};

TEST_F(RechargeScreenTest, PackagesAreListedByPriceWithTheBalanceAndPromotion)
{
    purchases->setProducts({{"com.luvo.vevav.60", 60}, {"com.luvo.vevav.300", 300}, {"com.luvo.vevav.120", 120}});
    me->money = 1234567;
    auto* screen = open();
    ASSERT_EQ(screen->productsTableView()->numberOfRowsInSection(0), 3);
    QList<double> prices;
    for (const StoreProductPtr& product : screen->products())
        prices << product->price;
    EXPECT_EQ(prices, (QList<double>{6, 12, 30}));
    EXPECT_EQ(row(screen, 1)->lblPrice()->text(), QStringLiteral("120秀币"));
    EXPECT_EQ(row(screen, 1)->btnBuy()->currentTitle(), row(screen, 1)->formattedPrice(12));
    EXPECT_TRUE(row(screen, 1)->btnBuy()->currentTitle().contains(QStringLiteral("12")));
    EXPECT_TRUE(isViewHidden(row(screen, 0)->hLine()));
    EXPECT_FALSE(isViewHidden(row(screen, 2)->hLine()));
    EXPECT_EQ(screen->nameLabel()->text(), QStringLiteral("Luvo Fan"));
    EXPECT_TRUE(screen->moneyLabel()->text().startsWith(LuvoTools::formatDecimalStyleNumber(1234567)));
    EXPECT_EQ(screen->loadingView(), nullptr);
    screenshot("accounts", "recharge");
}

TEST_F(RechargeScreenTest, AnEmptyStoreAnswerSaysLoadingFailed)
{
    purchases->setProducts({{"com.luvo.unknown", 1}});
    auto* screen = openScreen(new LuvoIAPViewController);
    waitFor([&] { return showsText(localizedString(QStringLiteral("Loading Failed"))); });
    EXPECT_EQ(screen->loadingView(), nullptr);
}

TEST_F(RechargeScreenTest, TheCouponChooserListsCouponsByExpiry)
{
    const struct {
        int count;
        qreal listHeight;
        qreal contentHeight;
    } cases[] = {{1, 83, 83}, {3, 273, 273}, {5, 273, 463}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        QJsonArray coupons;
        for (int i = 0; i < c.count; ++i)
            coupons << coupon(10 + i, 5 + i, 86'400'000.0 * (c.count - i));
        purchases->setCoupons(coupons);
        me->couponCount = c.count;
        auto* screen = openScreen(new LuvoIAPViewController);
        waitFor([&] { return couponList() != nullptr; });
        settle();
        EXPECT_EQ(viewFrame(couponList()).height(), c.listHeight);
        EXPECT_EQ(couponList()->contentSize().height(), c.contentHeight);
        // The one that expires first comes first.
        EXPECT_EQ(screen->couponView()->couponsArray().first()->couponId, 10 + c.count - 1);
        if (c.count == 5)
            screenshot("accounts", "coupon_chooser");
        screen->couponView()->hideNoticeView();
    }
}

TEST_F(RechargeScreenTest, ExpiryRoundsDaysUpAndWarnsUnderADay)
{
    purchases->setCoupons({coupon(1, 5, 3'600'000), coupon(2, 8, 90'000'000)});
    me->couponCount = 2;
    openScreen(new LuvoIAPViewController);
    waitFor([&] { return couponList() != nullptr; });
    const QList<Label*> expiry = couponLabels("couponExpiry");
    ASSERT_EQ(expiry.size(), 2);
    EXPECT_EQ(expiry[0]->text(), luvo_tools_detail::localizedFormat("Duration:%dDays", {1}));
    EXPECT_EQ(expiry[0]->textColor(), QColor(Qt::red));
    EXPECT_EQ(expiry[1]->text(), luvo_tools_detail::localizedFormat("Duration:%dDays", {2}));
    EXPECT_EQ(expiry[1]->textColor(), QColor(172, 135, 72));
}

TEST_F(RechargeScreenTest, AnOrderCarriesTheRoomAndTheChosenCoupon)
{
    purchases->setCoupons({coupon(41, 5, 90'000'000)});
    const struct {
        const char* name;
        int roomId;
        bool chooseCoupon;
        int couponCount;
    } cases[] = {
        {"from a room, coupon chosen", 7, true, 1}, {"coupon declined", 0, false, 1}, {"no coupons held", 0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        purchaseApp->roomId = c.roomId;
        me->couponCount = c.couponCount;
        PaymentQueue::defaultQueue().setScript({PaymentOutcome::Cancelled});
        const qsizetype orders = purchases->orders().size();
        auto* screen = open();
        if (c.couponCount) {
            waitFor([&] { return couponList() != nullptr; });
            settle();
            if (c.chooseCoupon)
                tap(QStringLiteral("coupon0"));
            else
                Touch::tap(screen->couponView()->noticeView()->cancelButton());
            settle();
            EXPECT_EQ(couponList(), nullptr);
        } else {
            EXPECT_EQ(screen->couponView(), nullptr) << "no chooser without coupons";
        }
        Touch::tap(row(screen, 0)->btnBuy());
        waitFor([&] { return purchases->orders().size() == orders + 1 && screen->loadingView() == nullptr; });
        const QJsonObject order = purchases->orders().last();
        EXPECT_EQ(order.value("referrerId").toInt(), c.roomId);
        EXPECT_EQ(order.value("couponId").toInt(), c.chooseCoupon ? 41 : 0);
        EXPECT_EQ(order.value("productId").toString(), QStringLiteral("com.luvo.vevav.60"));
        if (c.chooseCoupon) {
            EXPECT_EQ(screen->couponLabel()->text(),
                      QStringLiteral("(%1)").arg(luvo_tools_detail::localizedFormat("Coupon rate %d", {5})));
        }
    }
}

// From the buy tap to the end, whatever the end: the loading view goes.
TEST_F(RechargeScreenTest, TheBusyStateEndsOnEveryPath)
{
    struct Case {
        const char* name;
        std::function<void(RechargeScreenTest&)> arrange;
        PaymentOutcome outcome;
        QString toast;
        bool alert;
        bool deposit;
        // The alert's title when it must be this one, with no failure toast; a refused token's
        // alert is then the one message, unless the path shows its own alert over it.
        const char* alertTitle = nullptr;
        // The alert left under it, once the top one is answered.
        const char* alertBelow = nullptr;
    };
    const QString failed = localizedString(QStringLiteral("DepositFailed"));
    const Case cases[] = {
        {"order refused",
         [](RechargeScreenTest& t) {
             t.server().queueFuncReply(luvo::devserver::kFuncIAPOrder, Reply::error(200, 5310104, "no"));
         },
         PaymentOutcome::Pending, failed, false, false},
        {"payment cancelled", {}, PaymentOutcome::Cancelled, {}, false, false},
        {"payment failed", {}, PaymentOutcome::Failed, failed, false, false},
        {"confirmation refused",
         [](RechargeScreenTest& t) {
             t.server().queueFuncReply(luvo::devserver::kFuncIAPConfirm, Reply::error(200, 9, "no"));
         },
         PaymentOutcome::Purchased,
         {},
         true,
         false},
        {"order already settled",
         [](RechargeScreenTest& t) {
             t.server().queueFuncReply(luvo::devserver::kFuncIAPConfirm,
                                       Reply::error(200, InAppPurchaseManager::kTagCodeOrderSettled, "done"));
         },
         PaymentOutcome::Purchased,
         {},
         false,
         false},
        {"purchase confirmed", {}, PaymentOutcome::Purchased, {}, false, true},
        {"order, token refused",
         [](RechargeScreenTest& t) {
             t.server().queueFuncReply(luvo::devserver::kFuncIAPOrder, Reply::error(200, 30001005, "token"));
         },
         PaymentOutcome::Pending,
         {},
         true,
         false,
         "LoginAtOtherPlace"},
        {"confirmation, token refused",
         [](RechargeScreenTest& t) {
             t.server().queueFuncReply(luvo::devserver::kFuncIAPConfirm, Reply::error(200, 30001005, "token"));
         },
         PaymentOutcome::Purchased,
         {},
         true,
         false,
         "Payment completed,confirm the order fails.",
         "LoginAtOtherPlace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->calls.clear();
        if (c.arrange)
            c.arrange(*this);
        PaymentQueue::defaultQueue().setScript({c.outcome});
        auto* screen = open();
        Touch::tap(row(screen, 0)->btnBuy());
        EXPECT_NE(screen->loadingView(), nullptr);
        waitFor([&] { return screen->loadingView() == nullptr; });
        idle();
        if (!c.toast.isEmpty()) {
            EXPECT_TRUE(showsText(c.toast));
        }
        EXPECT_EQ(topAlert() != nullptr, c.alert);
        EXPECT_EQ(app->calls.contains(QStringLiteral("onDepositCompleted")), c.deposit);
        if (c.alertTitle && topAlert()) {
            EXPECT_EQ(topAlert()->title(), localizedString(QString::fromLatin1(c.alertTitle)));
            EXPECT_FALSE(showsText(failed));
        }
        if (c.alert)
            tapAlertButton(0);
        if (c.alertBelow) {
            ASSERT_NE(topAlert(), nullptr);
            EXPECT_EQ(topAlert()->title(), localizedString(QString::fromLatin1(c.alertBelow)));
            tapAlertButton(0);
        }
        if (c.alertTitle) {
            EXPECT_EQ(topAlert(), nullptr) << "no second alert";
        }
        settle(4000);
    }
}

TEST_F(RechargeScreenTest, ADeviceThatMayNotPaySaysSo)
{
    auto* screen = open();
    PaymentQueue::setCanMakePayments(false);
    Touch::tap(row(screen, 0)->btnBuy());
    settle();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), localizedString(QStringLiteral("No authority")));
    EXPECT_TRUE(purchases->orders().isEmpty());
}

// With the store's own sheet installed (as the executable runs), a package's buy button asks about
// that package and its price over the screen busy buying; a cancel there ends the busy state. As on
// a phone the sheet dims the whole window and rises from its bottom edge across its width, so the
// screen's busy box shows dimmed above it and no part of the box peeks out from under its edge.
TEST_F(RechargeScreenTest, TheStoresSheetAsksAboutThePackageAndItsCancelEndsTheBusyState)
{
    purchases->setProducts({{"com.luvo.vevav.60", 60}, {"com.luvo.vevav.120", 120}});
    installPurchaseSheet();
    auto* screen = open();
    Touch::tap(row(screen, 1)->btnBuy());
    waitFor([&] { return topAlert() != nullptr; });
    settle();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_TRUE(topAlert()->message().contains(QStringLiteral("120"))) << topAlert()->message().toStdString();
    EXPECT_TRUE(topAlert()->message().contains(row(screen, 1)->formattedPrice(12)))
        << topAlert()->message().toStdString();
    EXPECT_NE(screen->loadingView(), nullptr) << "busy while the store asks";
    AlertView* sheet = topAlert();
    const QRectF windowBounds(QPointF(), QSizeF(window->size()));
    EXPECT_EQ(convertRect(viewBounds(sheet), sheet, window), windowBounds) << "the dim covers the window";
    QWidget* panel = sheet->buttonAtIndex(0)->parentWidget();
    const QRectF panelFrame = convertRect(viewBounds(panel), panel, window);
    EXPECT_EQ(panelFrame.left(), 0);
    EXPECT_EQ(panelFrame.width(), windowBounds.width());
    EXPECT_GE(panelFrame.bottom(), windowBounds.bottom()) << "the sheet stands on the window's bottom edge";
    ASSERT_NE(screen->loadingView(), nullptr);
    ASSERT_NE(screen->loadingView()->hud(), nullptr);
    View* busyBox = screen->loadingView()->hud()->box();
    const QRectF busyFrame = convertRect(viewBounds(busyBox), busyBox, window);
    EXPECT_LE(busyFrame.bottom(), panelFrame.top()) << "the busy box shows whole above the sheet";
    screenshot("accounts", "purchase_sheet");
    tapAlertButton(0);
    waitFor([&] { return screen->loadingView() == nullptr; });
    EXPECT_EQ(screen->loadingView(), nullptr);
}

// The application's review-state check, held until the test lets it settle.
class HeldReviewCheck : public FakeEntryPoints, public LuvoReviewStateCheck {
public:
    void checkReviewState(QObject* owner, std::function<void()> settled) override
    {
        ++checks;
        QPointer<QObject> guard(owner);
        settle = [guard, settled = std::move(settled)] {
            if (guard && settled)
                settled();
        };
    }
    int checks = 0;
    std::function<void()> settle;
};

// The promotion is asked for only once review mode is settled, after the package list.
TEST_F(RechargeScreenTest, ThePromotionWaitsForTheReviewState)
{
    HeldReviewCheck review; // installed while it lives
    review.me = me;
    auto* screen = openScreen(new LuvoIAPViewController);
    waitFor([&] { return review.checks > 0; });
    EXPECT_EQ(server().requestsForFunc(luvo::devserver::kFuncIAPProductList).size(), 1);
    idle();
    settle();
    EXPECT_TRUE(server().requestsForFunc(luvo::devserver::kFuncRechargePromote).isEmpty())
        << "asked before review mode was settled";
    ASSERT_TRUE(review.settle);
    review.settle();
    waitFor([&] { return !screen->infoLabel()->text().isEmpty(); });
    EXPECT_EQ(server().requestsForFunc(luvo::devserver::kFuncRechargePromote).size(), 1);
    EXPECT_EQ(review.checks, 1);
}
