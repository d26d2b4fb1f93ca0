// The purchase manager between the store stand-in and the devserver's payment server: what a
// purchase leaves behind when the process dies at each step, the store's failure codes, states
// it must leave alone, the 64-bit balance and the receipt-check switch.
#include "tests/accounts/recharge_fixture.h"

#include "Luvo/Common/LuvoBaseViewController.h"

#include "platform/sandbox.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using luvo::devserver::kFuncIAPConfirm;
using luvo::devserver::Reply;

namespace {
constexpr char kProduct60[] = "com.luvo.vevav.60";
} // namespace

class PurchaseManagerTest : public RechargeTest {};

// Whatever step the process dies at, the next launch on the same sandbox credits the purchase
// exactly once and finishes its transaction.
TEST_F(PurchaseManagerTest, APurchaseSurvivesAKillAtEveryStep)
{
    struct Step {
        const char* name;
        std::function<void(PurchaseManagerTest&)> upToTheKill;
    };
    const Step steps[] = {
        {"queued",
         [](PurchaseManagerTest& t) {
             PaymentQueue::defaultQueue().setScript({PaymentOutcome::Pending});
             t.buy(kProduct60);
             t.idle();
         }},
        {"purchased, never confirmed",
         [](PurchaseManagerTest& t) {
             InAppPurchaseManager::releaseInstance(); // nobody observes the queue
             PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
             t.buy(kProduct60);
             t.idle();
         }},
        {"confirmation unanswered",
         [](PurchaseManagerTest& t) {
             t.server().queueFuncReply(kFuncIAPConfirm, Reply::dropped());
             PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
             t.buy(kProduct60);
             t.waitFor([&] { return t.topAlert() != nullptr; });
         }},
        {"credited, answer lost",
         [](PurchaseManagerTest& t) {
             t.purchases->setDropConfirmations(true);
             PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
             t.buy(kProduct60);
             t.waitFor([&] { return t.topAlert() != nullptr; });
             t.purchases->setDropConfirmations(false);
         }},
        {"offline at the confirmation",
         [](PurchaseManagerTest& t) {
             PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
             t.buy(kProduct60); // the store decides on a later turn, offline by then
             Reachability::setStatus(NetworkStatus::NotReachable);
             t.idle();
             Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
         }},
        {"Retry cancelled",
         [](PurchaseManagerTest& t) {
             t.server().queueFuncReply(kFuncIAPConfirm, Reply::error(200, 1, "busy"));
             PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
             t.buy(kProduct60);
             t.waitFor([&] { return t.topAlert() != nullptr; });
             t.tapAlertButton(0);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int creditsBefore = purchases->totalCredits();
        step.upToTheKill(*this);
        ASSERT_EQ(unfinished().size(), 1) << "the purchase is still in the store's queue";
        const QString transactionId = unfinished().first()->transactionIdentifier;
        kill();
        ASSERT_EQ(unfinished().size(), 1) << "the store kept it in the sandbox";

        PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased}); // a queued one goes through
        relaunch();
        waitFor([&] { return unfinished().isEmpty(); });
        idle();
        EXPECT_EQ(purchases->credits(transactionId), 1);
        EXPECT_EQ(purchases->totalCredits(), creditsBefore + 1);
        kill();
        EXPECT_TRUE(unfinished().isEmpty()) << "finished for good";
        relaunch();
    }
}

// A queue file the store cannot read may hold a paid transaction: each damaged file is kept aside
// (never over an earlier one) and the next purchase starts a new queue.
TEST_F(PurchaseManagerTest, ADamagedQueueFileIsKeptAside)
{
    const QString path = Sandbox::libraryPath() + QStringLiteral("/StoreKit/queue.json");
    const QByteArray damaged[] = {"[{\"transactionIdentifier\":\"paid-1\",\"state\":\"purchased\"", "{}"};
    for (const QByteArray& bytes : damaged) {
        kill();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        PaymentQueue::defaultQueue().setScript({PaymentOutcome::Pending});
        relaunch();
        buy(kProduct60);
        idle();
        ASSERT_EQ(unfinished().size(), 1);
        kill();
        ASSERT_EQ(unfinished().size(), 1) << "the new queue was saved";
        relaunch();
    }
    const auto contents = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_EQ(contents(path + QStringLiteral(".corrupt")), damaged[0]);
    EXPECT_EQ(contents(path + QStringLiteral(".corrupt2")), damaged[1]);
}

TEST_F(PurchaseManagerTest, FailedPaymentsAreFinishedAndReportedByTheirCode)
{
    openScreen(new LuvoBaseViewController);
    struct Case {
        const char* name;
        PaymentOutcome outcome;
        bool withDelegate;
        QStringList heard;
        bool toast;
    };
    const Case cases[] = {
        {"cancelled by the user", PaymentOutcome::Cancelled, true, {"cancel"}, false},
        {"failed, screen listening", PaymentOutcome::Failed, true, {"complete 0"}, false},
        {"failed, no screen", PaymentOutcome::Failed, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPurchaseDelegate delegate;
        InAppPurchaseManager::getInstance()->setDelegate(c.withDelegate ? &delegate : nullptr);
        PaymentQueue::defaultQueue().setScript({c.outcome});
        buy(kProduct60);
        idle();
        EXPECT_EQ(delegate.calls, c.heard);
        EXPECT_EQ(showsText(localizedString(QStringLiteral("DepositFailed"))), c.toast);
        EXPECT_TRUE(unfinished().isEmpty());
        EXPECT_TRUE(server().requestsForFunc(kFuncIAPConfirm).isEmpty());
        settle(4000); // the toast goes
    }
}

TEST_F(PurchaseManagerTest, RestoredAndDeferredTransactionsAreLeftAlone)
{
    PaymentQueue::defaultQueue().setScript({PaymentOutcome::Restored, PaymentOutcome::Deferred});
    buy(kProduct60);
    buy(kProduct60);
    idle();
    ASSERT_EQ(unfinished().size(), 2);
    EXPECT_EQ(unfinished().at(0)->transactionState, PaymentTransactionState::Restored);
    EXPECT_EQ(unfinished().at(1)->transactionState, PaymentTransactionState::Deferred);
    EXPECT_TRUE(server().requestsForFunc(kFuncIAPConfirm).isEmpty());
}

TEST_F(PurchaseManagerTest, TheBalanceGrowsBySignedAmountsIn64Bits)
{
    const struct {
        qint64 before;
        int showMoney;
        qint64 after;
    } cases[] = {{100, -5, 95}, {(qint64(1) << 31) + 10, 5, (qint64(1) << 31) + 15}, {0, 300, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.showMoney);
        RecordingPurchaseDelegate delegate;
        InAppPurchaseManager::getInstance()->setDelegate(&delegate);
        me->money = c.before;
        server().queueFuncReply(kFuncIAPConfirm, Reply::success({{"showMoney", c.showMoney}}));
        PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
        buy(kProduct60);
        waitFor([&] { return unfinished().isEmpty(); });
        EXPECT_EQ(me->money, c.after);
        EXPECT_EQ(delegate.calls, QStringList{"complete 1"});
    }
}

TEST_F(PurchaseManagerTest, WithoutAScreenTheApplicationHearsOfTheDeposit)
{
    PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
    const QString orderId = buy(kProduct60);
    waitFor([&] { return unfinished().isEmpty(); });
    EXPECT_EQ(me->money, 160);
    EXPECT_THAT(app->calls, testing::Contains(QStringLiteral("onIAPDepositCompleted %1").arg(orderId)));
    EXPECT_EQ(purchases->balance(kUserId), 1200 + 60);
}

TEST_F(PurchaseManagerTest, RetryAfterAFailedConfirmationCreditsOnce)
{
    RecordingPurchaseDelegate delegate;
    InAppPurchaseManager::getInstance()->setDelegate(&delegate);
    server().queueFuncReply(kFuncIAPConfirm, Reply::raw("<html>busy</html>", "text/html", 502));
    PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
    buy(kProduct60);
    waitFor([&] { return topAlert() != nullptr; });
    EXPECT_EQ(topAlert()->title(), localizedString(QStringLiteral("Payment completed,confirm the order fails.")));
    tapAlertButton(1);
    waitFor([&] { return unfinished().isEmpty(); });
    EXPECT_EQ(delegate.calls, (QStringList{"cancel", "retry", "complete 1"}));
    EXPECT_EQ(purchases->totalCredits(), 1);
}

// A settled order finishes its transaction and ends the screen's wait without a message.
TEST_F(PurchaseManagerTest, ASettledOrderIsFinishedQuietly)
{
    RecordingPurchaseDelegate delegate;
    InAppPurchaseManager::getInstance()->setDelegate(&delegate);
    server().queueFuncReply(kFuncIAPConfirm, Reply::error(200, InAppPurchaseManager::kTagCodeOrderSettled, "done"));
    PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
    buy(kProduct60);
    waitFor([&] { return unfinished().isEmpty(); });
    idle();
    EXPECT_EQ(delegate.calls, QStringList{"cancel"});
    EXPECT_EQ(me->money, 100);
    EXPECT_EQ(topAlert(), nullptr);
}

// A payment that carries no order id is paid for: it stays in the queue instead of being lost.
TEST_F(PurchaseManagerTest, APurchaseWithoutOrderIdStaysQueued)
{
    RecordingPurchaseDelegate delegate;
    InAppPurchaseManager::getInstance()->setDelegate(&delegate);
    PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
    InAppPurchaseManager::getInstance()->purchaseProductOrder(PaymentQueue::catalogue().first(), QString());
    idle();
    ASSERT_EQ(unfinished().size(), 1);
    EXPECT_EQ(unfinished().first()->transactionState, PaymentTransactionState::Purchased);
    EXPECT_TRUE(server().requestsForFunc(kFuncIAPConfirm).isEmpty());
    EXPECT_EQ(delegate.calls, QStringList{"cancel"});

    // With the slot of an older system holding its order, it goes through.
    UserDefaults::standardUserDefaults().setObjectForKey(openOrder(kProduct60), QStringLiteral("PurchasingOrderId"));
    kill();
    relaunch();
    waitFor([&] { return unfinished().isEmpty(); });
    EXPECT_TRUE(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("PurchasingOrderId")).isEmpty());
}

// Finishing one order's transaction leaves the slot of another order alone.
TEST_F(PurchaseManagerTest, FinishingOneOrderKeepsAnothersSlot)
{
    UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("ord-other"),
                                                         QStringLiteral("PurchasingOrderId"));
    PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
    buy(kProduct60);
    waitFor([&] { return unfinished().isEmpty(); });
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("PurchasingOrderId")),
              QStringLiteral("ord-other"));
}

// The server is asked to skip the receipt check only once it said the version is under review.
TEST_F(PurchaseManagerTest, SkipVerifyOnlyWhileReviewIsKnownToBeOn)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    const struct {
        const char* name;
        bool settled;
        bool reviewing;
        int skipVerify;
    } cases[] = {{"not asked yet", false, true, 0}, {"review off", true, false, 0}, {"review on", true, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setBoolForKey(c.settled, QStringLiteral("HaveCheckReviewState"));
        defaults.setBoolForKey(c.reviewing, QStringLiteral("ReviewState"));
        PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
        buy(kProduct60);
        waitFor([&] { return unfinished().isEmpty(); });
        EXPECT_EQ(server().requestsForFunc(kFuncIAPConfirm).last().parameter.value("skipVerify").toInt(), c.skipVerify);
    }
}

// The server refuses a receipt whose signature or transaction does not hold.
TEST_F(PurchaseManagerTest, AForgedReceiptIsRefused)
{
    PaymentQueue::defaultQueue().setScript({PaymentOutcome::Pending});
    buy(kProduct60);
    idle();
    const PaymentTransactionPtr t = unfinished().first();
    t->transactionState = PaymentTransactionState::Purchased;
    t->transactionReceipt = makeStoreReceipt(QStringLiteral("another"), QLatin1String(kProduct60), 1);
    InAppPurchaseManager::getInstance()->completeTransaction(t);
    waitFor([&] { return topAlert() != nullptr; });
    EXPECT_EQ(purchases->totalCredits(), 0);
    EXPECT_EQ(unfinished().size(), 1);
}
