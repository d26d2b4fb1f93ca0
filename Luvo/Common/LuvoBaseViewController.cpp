#include "Luvo/Common/LuvoBaseViewController.h"

#include "Luvo/Common/FakeRootViewController.h"
#include "Luvo/Common/JyActionSheet.h"
#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/LuvoNavigationController.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/JyObject.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <algorithm>

namespace {

constexpr qreal kNavigationTitleFontSize = 20;
constexpr qreal kBarButtonFontSize = 16;

constexpr qreal kBarButtonSide = 26;

bool newBarStyle()
{
    return LuvoTools::isIOS7orHigher();
}

} // namespace

namespace {
// The one invalid-token alert: many requests may fail at once, the user is asked once.
QPointer<AlertView> tokenAlert;
} // namespace

LuvoBaseViewController::LuvoBaseViewController(QObject* parent) : ViewController(parent)
{
    NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(kTokenInvalidNotification),
                                                    [this](const Notification&) { onTokenInvalid(); });
}

void LuvoBaseViewController::onTokenInvalid()
{
    hideLoadingView();
    // The screen the user looks at asks; the others only stop waiting.
    LuvoEntryPoints* app = context().app;
    NavigationController* nav = app ? app->navController() : nullptr;
    if (nav && nav->topViewController() == this && appearance() == Appearance::Appeared)
        tokenChanged();
}

LuvoBaseViewController::~LuvoBaseViewController()
{
    clearAlertViews();
}

// --- Life cycle ----------------------------------------------------------------------------------

void LuvoBaseViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    if (NavigationController* nav = navigationController()) {
        NavigationBar* bar = nav->navigationBar();
        bar->setTintColor(Qt::white);
        if (newBarStyle()) {
            bar->setBackgroundImage(Image::imageNamed(QStringLiteral("top-bg-hi")));
            bar->setShadowImage(Image::create(QImage()));
        } else {
            setClipsToBounds(bar, LuvoTools::isIOS6());
            bar->setBackgroundImage(Image::imageNamed(QStringLiteral("top-bg")));
        }
        bar->setTitleTextAttributes(LuvoPalette::kDarkText, systemFontOfSize(kNavigationTitleFontSize));
    }
    if (nvBarButtonType_ == 1) {
        setLeftBarItemImageHighlightedImage([this] { onBackButtonTaped(this); }, QStringLiteral("navigationbar_1"),
                                            QStringLiteral("navigationbar_1_pressed"));
    }
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
}

void LuvoBaseViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (context().app)
        context().app->setNavController(navigationController());
}

void LuvoBaseViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    if (NavigationController* nav = navigationController())
        nav->interactivePopGestureRecognizer()->setEnabled(true);
    LuvoDataCollector::sharedInstance()->viewDidAppear(this);
}

void LuvoBaseViewController::recordAction(int actionId)
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(actionId, this);
}

// --- Navigation bar ------------------------------------------------------------------------------

Button* LuvoBaseViewController::barButton(std::function<void()> action, const QString& image,
                                          const QString& highlightedImage, const EdgeInsets& insets)
{
    auto* button = new Button(QRectF(0, 0, kBarButtonSide, kBarButtonSide));
    if (!image.isEmpty())
        button->setImageForState(Image::imageNamed(image));
    if (!highlightedImage.isEmpty())
        button->setImageForState(Image::imageNamed(highlightedImage), ControlStateHighlighted);
    button->setImageEdgeInsets(insets);
    if (action)
        button->addTarget(this, [action](Button*) { action(); });
    return button;
}

void LuvoBaseViewController::setLeftBarItemImageHighlightedImage(std::function<void()> action, const QString& image,
                                                                 const QString& highlightedImage)
{
    const EdgeInsets insets = newBarStyle() ? EdgeInsets{0, -5, 0, 5} : EdgeInsets{0, 5, 0, -5};
    Button* button = barButton(std::move(action), image, highlightedImage, insets);
    button->setObjectName(QStringLiteral("backButton"));
    navigationItem()->setLeftBarButtonItem(new BarButtonItem(button));
}

void LuvoBaseViewController::setRightBarItemAction(const QString& title, std::function<void()> action)
{
    if (newBarStyle()) {
        auto* item = new BarButtonItem(title, std::move(action));
        item->setTintColor(LuvoPalette::kAccent);
        item->setTitlePositionAdjustment(QPointF(-4, 0));
        navigationItem()->setRightBarButtonItem(item);
        return;
    }
    const QFont font = systemFontOfSize(kBarButtonFontSize);
    const qreal width = std::clamp(textWidth(title, font), qreal(40), qreal(60)) + 20;
    auto* button = new Button(QRectF(0, 0, width, 30));
    button->setTitleForState(title);
    button->setTitleFont(font);
    button->setTitleEdgeInsets(EdgeInsets{0, 5, 0, -5});
    button->setTitleColorForState(LuvoPalette::kAccent);
    button->setTitleColorForState(Qt::lightGray, ControlStateDisabled);
    button->addTarget(this, [action = std::move(action)](Button*) {
        if (action)
            action();
    });
    navigationItem()->setRightBarButtonItem(new BarButtonItem(button));
}

void LuvoBaseViewController::setRightBarItemImageImage(std::function<void()> action, const QString& image,
                                                       const QString& highlightedImage)
{
    const EdgeInsets insets = newBarStyle() ? EdgeInsets{0, 5, 0, -5} : EdgeInsets{0, -5, 0, 5};
    navigationItem()->setRightBarButtonItem(
        new BarButtonItem(barButton(std::move(action), image, highlightedImage, insets)));
}

void LuvoBaseViewController::dismissRightBarItem()
{
    navigationItem()->setRightBarButtonItem(nullptr);
}

void LuvoBaseViewController::setRightBarItemEnable(bool enabled)
{
    BarButtonItem* item = navigationItem()->rightBarButtonItem();
    if (!item)
        return;
    item->setEnabled(enabled);
    if (QWidget* custom = item->customView())
        custom->setEnabled(enabled);
}

void LuvoBaseViewController::onBackButtonTaped(QObject*)
{
    recordAction(kActionBack);
    if (context().app && context().app->navController())
        context().app->navController()->popViewController(true);
}

// --- Loading view, toast, retry view -------------------------------------------------------------

bool LuvoBaseViewController::showLoadingView(const QString& text)
{
    if (loadingView_)
        return false;
    loadingView_ = LoadingView::initWithParentViewAndText(view(), text);
    loadingView_->setParent(this);
    loadingView_->show();
    return true;
}

void LuvoBaseViewController::setLoadingView(const QString& text)
{
    if (loadingView_)
        loadingView_->setText(text);
}

void LuvoBaseViewController::hideLoadingView()
{
    if (!loadingView_)
        return;
    loadingView_->hide();
    loadingView_->deleteLater();
    loadingView_ = nullptr;
}

void LuvoBaseViewController::showNewLoadingView()
{
    if (loadingView_)
        return;
    loadingView_ = LoadingView::initWithParentView(view());
    loadingView_->setParent(this);
}

void LuvoBaseViewController::showToastView(const QString& text)
{
    (new ToastView(view(), text))->show();
}

void LuvoBaseViewController::showToastViewOnRootView(const QString& text)
{
    QWidget* root = context().app ? context().app->windowView() : nullptr;
    (new ToastView(root ? root : view(), text))->show();
}

void LuvoBaseViewController::showErrorView(bool tokenRefused)
{
    if (tokenRefused)
        return; // the invalid-login alert is the failure's message; its login reloads the screen
    const QRectF frame = Screen::applicationFrame();
    auto* retry = new Button(QRectF(frame.width() / 2 - 30, (frame.height() - 44) / 2 - 30, 60, 60));
    retry->setImageForState(Image::imageNamed(QStringLiteral("loading_normal")));
    retry->setImageForState(Image::imageNamed(QStringLiteral("loading_pressed")), ControlStateHighlighted);
    setViewTag(retry, kTagRetryButton);
    retry->addTarget(this, [this](Button* sender) { onRetryButtonTaped(sender); });
    addSubview(view(), retry);

    auto* explain = new ImageView(Image::imageNamed(QStringLiteral("loadin_normal_explain")));
    setViewFrame(explain, QRectF(99, viewFrame(retry).bottom() + 10, 123, 16));
    setViewTag(explain, kTagRetryExplanation);
    addSubview(view(), explain);
    sendSubviewToBack(view(), explain);
}

void LuvoBaseViewController::hideErrorView()
{
    for (int tag : {kTagRetryButton, kTagRetryExplanation}) {
        if (QWidget* found = viewWithTag(view(), tag))
            removeFromSuperview(found);
    }
}

void LuvoBaseViewController::onRetryButtonTaped(QObject*)
{
    hideErrorView();
}

// --- Alerts --------------------------------------------------------------------------------------

AlertView* LuvoBaseViewController::showAlertViewWithTitle(const QString& title, const QString& message,
                                                          AlertViewDelegate* delegate, const QString& cancelButtonTitle,
                                                          const QStringList& otherButtonTitles)
{
    if (delegate && delegate != this)
        return nullptr;
    auto* alert = new AlertView(title, message, delegate, cancelButtonTitle);
    for (const QString& other : otherButtonTitles)
        alert->addButtonWithTitle(other);
    addAlertView(alert);
    alert->show();
    return alert;
}

void LuvoBaseViewController::addAlertView(AlertView* alert)
{
    std::erase_if(allAlertViews_, [](const JyObject& box) { return !box.holdsObject(); });
    allAlertViews_.emplace_back(alert);
}

void LuvoBaseViewController::clearAlertViews()
{
    for (const JyObject& box : allAlertViews_) {
        if (auto* alert = qobject_cast<AlertView*>(box.userData())) {
            alert->setDelegate(nullptr);
            alert->dismissWithClickedButtonIndex(kDismissFromCodeIndex, false);
        }
    }
    allAlertViews_.clear();
}

// --- Login and money -----------------------------------------------------------------------------

bool LuvoBaseViewController::isUserLogined()
{
    LuvoEntryPoints* app = context().app;
    if (!app || app->isUserLogined())
        return app != nullptr;
    if (!app->roomViewController()) {
        app->showLoginView();
    } else if (hasOwnLoginPanel()) {
        showHideLoginPanel(true);
    } else if (AlertView* alert = showAlertViewWithTitle(localizedString(QStringLiteral("Not Login")), {}, this,
                                                         localizedString(QStringLiteral("Cancel")),
                                                         {localizedString(QStringLiteral("登录／注册"))})) {
        alert->setTag(kTagLoginAlert);
    }
    return false;
}

void LuvoBaseViewController::showLoginView()
{
    if (context().app)
        context().app->showLoginView();
}

void LuvoBaseViewController::showRegisterView()
{
    if (context().app)
        context().app->showRegisterView();
}

void LuvoBaseViewController::showRechargeView()
{
    recordAction(kActionRecharge);
    if (context().app)
        context().app->showRechargeView();
}

void LuvoBaseViewController::tokenChanged()
{
    if (tokenAlert && tokenAlert->isVisible())
        return;
    // Not on the alert stack: it must outlive a screen that closes under it.
    auto* alert = new AlertView(localizedString(QStringLiteral("LoginAtOtherPlace")), {}, this,
                                localizedString(QStringLiteral("Cancel")), {localizedString(QStringLiteral("确定"))});
    alert->setTag(kTagTokenInvalidAlert);
    tokenAlert = alert;
    alert->show();
}

void LuvoBaseViewController::autoLoginDidCompleted(bool succeeded)
{
    hideLoadingView();
    if (succeeded) {
        viewDidLoad();
        return;
    }
    if (context().app) {
        context().app->onUserLogout();
        context().app->gotoHome();
    }
}

void LuvoBaseViewController::recharge()
{
    LuvoEntryPoints* app = context().app;
    if (!app)
        return;
    NavigationController* nav = app->navController();
    ViewController* top = nav ? nav->topViewController() : nullptr;
    if (app->showFirstRechargeOfferIfNeeded(top ? top->view() : view()))
        return;
    auto* alert = new AlertView(localizedString(QStringLiteral("NotEnoughMoney")), {}, this,
                                localizedString(QStringLiteral("Cancel")), {localizedString(QStringLiteral("充值"))});
    alert->setTag(kTagRechargeAlert);
    alert->show();
}

void LuvoBaseViewController::reportUserInRoomNews(int userId, int roomId, int newsId)
{
    if (!isUserLogined())
        return;
    const QStringList reasons{localizedString(QStringLiteral("淫秽色情")), localizedString(QStringLiteral("垃圾广告")),
                              localizedString(QStringLiteral("人身攻击")), localizedString(QStringLiteral("其他"))};
    auto* sheet = new ActionSheet(localizedString(QStringLiteral("举报")), nullptr,
                                  localizedString(QStringLiteral("Cancel")), {}, reasons);
    QPointer<LuvoBaseViewController> self(this);
    sheet->setClickedHandler([self, reasons, userId, roomId, newsId](int index) {
        if (!self || index < 0 || index >= reasons.size())
            return;
        auto param = std::make_shared<HttpRequestReportParam>();
        param->reportId = userId;
        param->roomId = roomId;
        param->newsId = newsId;
        param->reason = reasons.at(index);
        LuvoRequest::send(self, param, [self](const HttpResponseResult&) {
            self->showToastView(localizedString(QStringLiteral("report user success")));
        });
    });
    sheet->showInView(view());
}

// --- Pushing and presenting ----------------------------------------------------------------------

void LuvoBaseViewController::showViewControllerAnimated(ViewController* controller, bool animated)
{
    NavigationController* nav = navigationController();
    if (!nav)
        return;
    controller->setHidesBottomBarWhenPushed(true);
    handContextTo(controller);
    nav->pushViewController(controller, animated);
    // The screen shown comes with its bar, whatever the screen it covers did with it; this one
    // keeps its own for when it is returned to.
    if (nav->topViewController() == controller && nav->isNavigationBarHidden())
        nav->setNavigationBarHidden(false);
}

void LuvoBaseViewController::showModalViewControllerAnimated(ViewController* controller, bool animated)
{
    handContextTo(controller);
    auto* modal = new LuvoNavigationController;
    modal->setViewControllers({new FakeRootViewController, controller}, false);
    presentViewController(modal, animated);
}

void LuvoBaseViewController::handContextTo(ViewController* controller) const
{
    auto* screen = qobject_cast<LuvoBaseViewController*>(controller);
    if (screen && !screen->hasContext())
        screen->setContext(context());
}

// --- Alert delegate ------------------------------------------------------------------------------

void LuvoBaseViewController::alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex)
{
    if (buttonIndex != 1)
        return;
    if (alertView->tag() == kTagRechargeAlert)
        showRechargeView();
    else if (alertView->tag() == kTagLoginAlert)
        showLoginView();
}

void LuvoBaseViewController::alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex)
{
    if (alertView->tag() != kTagTokenInvalidAlert || !context().app)
        return;
    if (buttonIndex != 1) {
        context().app->onUserLogout();
        context().app->gotoHome();
        return;
    }
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("Logging in...")));
    context().app->autoLogin(this, [this](bool succeeded) { autoLoginDidCompleted(succeeded); });
}
