// A token the server no longer takes, as the screens whose own failure shows beside the
// invalid-login alert meet it: luvofan (200001) signs in with the seed's token, the screen is made
// ready, then the token goes stale and the devserver answers the next request 30001005 (the
// payment server and the CDN's lists do not ask for a token: they are told to). Each row checks
// the one alert and what the screen shows of its own.
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LoginRegistration/InAppPurchaseManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/NameCard/LuvoMeViewController.h"
#include "Luvo/NameCard/LuvoNameCardViewController.h"
#include "Luvo/NewMain/home/LuvoHallDataSource.h"
#include "Luvo/NewMain/home/LuvoHomeViewController.h"
#include "Luvo/NewMain/home/RankingViewController.h"
#include "Luvo/News/RewardView.h"
#include "Luvo/Setting/LuvoUserMessageListDataSource.h"
#include "Luvo/Setting/LuvoUserMessageListViewController.h"
#include "devserver/areas/hall_handlers.h"
#include "devserver/areas/messages_handlers.h"
#include "devserver/areas/news_store_handlers.h"
#include "devserver/areas/profile_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/areas/ranking_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/install_all.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/store_kit.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/table_view.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/idle_wait.h"
#include "tests/support/screen_test_kit.h"

#include <functional>
#include <memory>

using luvo::devserver::Reply;

namespace {

constexpr int kLuvofan = 200001;
constexpr int kPlainPost = 7023;
constexpr char kSeedToken[] = "dev-token-200001";
constexpr char kProduct[] = "com.luvo.vevav.60";

QString loc(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

class RefusedTokenScreensTest : public ScreenTest {
public:
    using ScreenTest::openScreen;
    using ScreenTest::screenshot;
    using ScreenTest::settle;
    using ScreenTest::showsText;
    using ScreenTest::tap;
    using ScreenTest::tapAlertButton;
    using ScreenTest::topAlert;
    using ScreenTest::waitFor;

    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        services = luvo::devserver::installAll(server->server());
        ASSERT_TRUE((*server)->registrationError().isEmpty()) << (*server)->registrationError().toStdString();
        app.window = window;
        me = std::make_shared<MeInfo>();
        me->userId = kLuvofan;
        me->token = QString::fromLatin1(kSeedToken);
        me->nickname = QStringLiteral("Luvo Fan");
        me->mysType = 1; // may go invisible
        me->money = 100;
        app.me = me;
        app.logined = true;
        web.me = me;
        token = QString::fromLatin1(kSeedToken);
        setCurrentUserProvider([this] { return CurrentUserCredentials{kLuvofan, token}; });
        PaymentQueue::resetDefaultQueue();
    }
    void TearDown() override
    {
        InAppPurchaseManager::releaseInstance();
        PaymentQueue::resetDefaultQueue();
        drainMainQueue();
        setCurrentUserProvider({});
        services.reset();
        server.reset();
        ScreenTest::TearDown();
    }

    luvo::devserver::DevServer& devServer() { return server->server(); }
    qsizetype requestCount(const char* funcTag) { return devServer().requestsForFunc(QLatin1String(funcTag)).size(); }
    // From now on the user's requests carry a token the server gave out before.
    void staleToken() { token = QStringLiteral("a-token-from-before"); }
    // The screen as the one the user looks at: the one asked to show the invalid-login alert.
    template <class Screen>
    Screen* openAsTop(Screen* screen)
    {
        openScreen(screen);
        app.nav = screen->navigationController();
        return screen;
    }
    bool showsAlert(const QString& title) const
    {
        for (AlertView* alert : window->findChildren<AlertView*>()) {
            if (alert->isVisible() && alert->title() == title)
                return true;
        }
        return false;
    }
    bool showsRetryView(LuvoBaseViewController* screen) const
    {
        QWidget* retry = viewWithTag(screen->view(), LuvoBaseViewController::kTagRetryButton);
        return retry && isShowing(retry);
    }
    // Saves the window twice: with the invalid-login alert, and once it was dismissed ("Cancel"),
    // with what the screen shows of its own under it.
    void shot(const QString& name)
    {
        screenshot("tokens", name + "_alert");
        AlertView* alert = topAlert();
        ASSERT_NE(alert, nullptr);
        ASSERT_EQ(alert->title(), loc("LoginAtOtherPlace"));
        tapAlertButton(0);
        settle(300);
        screenshot("tokens", name);
    }
    void tapSheetButton(int index)
    {
        ActionSheet* sheet = nullptr;
        for (ActionSheet* shown : window->findChildren<ActionSheet*>()) {
            if (shown->isVisible() && !isViewHidden(shown))
                sheet = shown;
        }
        ASSERT_NE(sheet, nullptr) << "no action sheet shows";
        Touch::tap(sheet->buttonAtIndex(index));
        settle(ActionSheet::kAnimationDurationMs + 100);
    }

    std::unique_ptr<ScopedDevServer> server;
    std::unique_ptr<luvo::devserver::InstalledServices> services;
    FakeEntryPoints app;
    FakeWebEntryPoints web;
    std::shared_ptr<MeInfo> me;
    QString token;
};

// One screen: `ready` opens it with the seed's token and waits until it has what it shows;
// `refuse` makes the next request meet a refused token and asks it; `shows` waits for and checks
// what the screen's own failure path shows.
struct Row {
    const char* name;
    std::function<void(RefusedTokenScreensTest&)> ready;
    std::function<void(RefusedTokenScreensTest&)> refuse;
    std::function<void(RefusedTokenScreensTest&)> shows;
};

// The screens the rows act on, made by `ready`.
struct Screens {
    RankingViewController* rankings = nullptr;
    LuvoHomeViewController* hall = nullptr;
    LuvoNameCardViewController* card = nullptr;
    LuvoMeViewController* meTab = nullptr;
    LuvoUserMessageListViewController* centre = nullptr;
    LuvoBaseViewController* plain = nullptr;
    RewardView* reward = nullptr;
    qsizetype hallFollowUps[3]{};
    qsizetype rankedToday = 0;
    qint64 money = 0;
    QString orderId;
};

const char* const kHallFollowUps[3] = {luvo::devserver::kFuncActivity, luvo::devserver::kFuncForecast,
                                       luvo::devserver::kFuncSubCataRoomList};

QList<Row> rows(Screens& s)
{
    using T = RefusedTokenScreensTest;
    return {
        {"rankings: the toast, the list hidden and the retry view, which asks again",
         [&s](T& t) {
             s.rankings = t.openAsTop(new RankingViewController);
             t.waitFor([&] { return !s.rankings->rankList(0, 0).isEmpty() && !s.rankings->loadingView(); });
             s.rankedToday = s.rankings->rankList(0, 0).size();
         },
         [&s](T& t) {
             // The ranking lists are the CDN's: no token goes with them.
             t.devServer().queueFuncReply(luvo::devserver::kFuncRankList, Reply::error(200, 30001005, "token"));
             Touch::tap(s.rankings->periodButton(RankingViewController::Week));
         },
         [&s](T& t) {
             t.waitFor([&] { return t.showsText(loc("Loading Failed")); });
             EXPECT_TRUE(isViewHidden(s.rankings->rankingTableView()));
             EXPECT_TRUE(t.showsRetryView(s.rankings));
             EXPECT_EQ(s.rankings->rankList(0, 0).size(), s.rankedToday) << "the slots keep their lists";
             t.shot("rankings");
             const qsizetype asked = t.requestCount(luvo::devserver::kFuncRankList);
             s.rankings->onRetryButtonTaped(nullptr);
             t.waitFor([&] { return !s.rankings->rankList(0, 1).isEmpty(); });
             EXPECT_EQ(t.requestCount(luvo::devserver::kFuncRankList), asked + 1);
             EXPECT_FALSE(isViewHidden(s.rankings->rankingTableView()));
         }},
        {"the hall: the plates stay and the follow-up lists are asked at once",
         [&s](T& t) {
             s.hall = t.openAsTop(new LuvoHomeViewController);
             t.waitFor([&] {
                 LuvoHallDataSource* source = s.hall->dataSource();
                 return !source->partListArray().isEmpty() && !source->timeLineArray().isEmpty() &&
                        source->bRefreshBanner();
             });
             t.settle(300);
             for (int i = 0; i < 3; ++i)
                 s.hallFollowUps[i] = t.requestCount(kHallFollowUps[i]);
         },
         [&s](T& t) {
             t.devServer().queueFuncReply(luvo::devserver::kFuncHallParts, Reply::error(200, 30001005, "token"));
             s.hall->refreshHallTableView();
         },
         [&s](T& t) {
             t.waitFor([&] {
                 for (int i = 0; i < 3; ++i) {
                     if (t.requestCount(kHallFollowUps[i]) != s.hallFollowUps[i] + 1)
                         return false;
                 }
                 return true;
             });
             EXPECT_FALSE(s.hall->dataSource()->partListArray().isEmpty());
             EXPECT_FALSE(t.showsText(loc("Loading Failed")));
             EXPECT_FALSE(t.showsRetryView(s.hall));
             t.shot("hall");
         }},
        {"the purchase confirmation: its Retry alert, whose Retry credits the purchase",
         [&s](T& t) {
             s.plain = t.openAsTop(new LuvoBaseViewController);
             InAppPurchaseManager::getInstance()->initialize();
             // An order, opened with the good token.
             auto param = std::make_shared<HttpRequestIAPParam>();
             param->productId = QString::fromLatin1(kProduct);
             QObject owner;
             LuvoRequest::send(&owner, param,
                               [&s](const HttpResponseIAPOrderResult& reply) { s.orderId = reply.orderId; });
             t.waitFor([&] { return !s.orderId.isEmpty(); });
         },
         [&s](T& t) {
             // The store's payment; the payment server's confirmation takes no token and is told to
             // refuse it.
             t.devServer().queueFuncReply(luvo::devserver::kFuncIAPConfirm, Reply::error(200, 30001005, "token"));
             PaymentQueue::defaultQueue().setScript({PaymentOutcome::Purchased});
             for (const StoreProductPtr& product : PaymentQueue::catalogue()) {
                 if (product->productIdentifier == QLatin1String(kProduct))
                     InAppPurchaseManager::getInstance()->purchaseProductOrder(product, s.orderId);
             }
         },
         [&s](T& t) {
             const QString retryTitle = loc("Payment completed,confirm the order fails.");
             t.waitFor([&] { return t.showsAlert(retryTitle); });
             EXPECT_EQ(PaymentQueue::defaultQueue().transactions().size(), 1) << "paid, not finished";
             t.screenshot("tokens", "purchase_confirmation");
             // The user logs in again (the token is good once more) and taps Retry.
             t.token = QString::fromLatin1(kSeedToken);
             ASSERT_EQ(t.topAlert()->title(), retryTitle);
             t.tapAlertButton(1);
             t.waitFor([&] { return PaymentQueue::defaultQueue().transactions().isEmpty(); });
             EXPECT_EQ(t.me->money, 100 + 60);
         }},
        {"the profile card's default car: its failure toast, the mark stays",
         [&s](T& t) {
             s.card = new LuvoNameCardViewController;
             s.card->setUserId(0); // the user's own card
             t.openAsTop(s.card);
             t.waitFor([&] { return !isViewHidden(s.card->scrollView()) && !s.card->loadingView(); });
             ASSERT_TRUE(runUntilIdle()); // the property grid: luvofan's cars, 501 the default
             t.settle(300);
         },
         [&s](T&) { s.card->onCarTouch(503); },
         [&s](T& t) {
             t.waitFor([&] { return t.showsText(loc("Failed to set the default approach props")); });
             EXPECT_EQ(t.requestCount(luvo::devserver::kFuncSetDefaultCar), 1);
             t.shot("card_default_car");
         }},
        {"the Me tab's invisible switch: its failure toast, the mode unchanged",
         [&s](T& t) {
             s.meTab = t.openAsTop(new LuvoMeViewController);
             t.settle(300);
             ASSERT_NE(s.meTab->btnYinshen(), nullptr);
         },
         [&s](T&) { Touch::tap(s.meTab->btnYinshen()); },
         [&s](T& t) {
             t.waitFor([&] { return t.showsText(loc("设置隐身失败")); });
             EXPECT_EQ(t.me->mysType, 1);
             EXPECT_EQ(t.requestCount(luvo::devserver::kFuncSetYinshen), 1);
             t.shot("me_tab_invisible");
         }},
        {"the message centre's deletion: its failure toast, the row stays",
         [&s](T& t) {
             s.centre = t.openAsTop(new LuvoUserMessageListViewController);
             t.waitFor([&] { return s.centre->dataSource()->indexOfEntry(1, 100102) >= 0; });
             t.settle(300);
             s.centre->showLongActionSheet(s.centre->dataSource()->indexOfEntry(1, 100102));
             t.settle(ActionSheet::kAnimationDurationMs + 100);
             t.tapSheetButton(0); // "Delete"
         },
         [&s](T&) { s.centre->clickedConfirmButton(); },
         [&s](T& t) {
             t.waitFor([&] { return t.showsText(loc("Delete Message Failed")); });
             EXPECT_GE(s.centre->dataSource()->indexOfEntry(1, 100102), 0);
             t.shot("message_centre_delete");
         }},
        {"a post's reward: its failure toast, the panel gone and the balance kept",
         [&s](T& t) {
             s.plain = t.openAsTop(new LuvoBaseViewController);
             RewardView::openOver(s.plain, kPlainPost);
             s.reward = s.plain->view()->findChildren<RewardView*>().last();
             t.waitFor([&] { return s.reward->plainPicker() != nullptr; });
             t.settle();
             s.money = t.me->money;
         },
         [&s](T&) { s.reward->onBtnConfirmReward(); },
         [&s](T& t) {
             t.waitFor([&] { return t.showsText(loc("捧场失败")); });
             EXPECT_EQ(t.requestCount(luvo::devserver::kFuncRewardNews), 1);
             EXPECT_EQ(t.me->money, s.money);
             t.shot("news_reward");
             t.settle();
             EXPECT_FALSE(RewardView::isRewardViewRunning());
         }},
    };
}

TEST_F(RefusedTokenScreensTest, EachScreenShowsItsOwnFailureBesideTheOneAlert)
{
    Screens screens;
    const QList<Row> all = rows(screens);
    for (const Row& row : all) {
        SCOPED_TRACE(row.name);
        token = QString::fromLatin1(kSeedToken);
        row.ready(*this);
        if (HasFatalFailure())
            return;
        QObject observer;
        int notices = 0;
        NotificationCenter::defaultCenter().addObserver(&observer, QString::fromLatin1(kTokenInvalidNotification),
                                                        [&](const Notification&) { ++notices; });
        staleToken();
        row.refuse(*this);
        waitFor([&] { return notices > 0; });
        EXPECT_TRUE(showsAlert(loc("LoginAtOtherPlace")));
        row.shows(*this);
        EXPECT_EQ(notices, 1);
        // The next row starts on a window without this row's alerts and toasts.
        while (AlertView* alert = topAlert())
            tapAlertButton(0);
        settle(4000);
    }
}

} // namespace
