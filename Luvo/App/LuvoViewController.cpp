#include "Luvo/App/LuvoViewController.h"

#include "Luvo/Common/BadgeView.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LoginRegistration/LuvoLoginViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/reachability.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/image_view.h"
#include "platform/user_defaults.h"

#include <QPainter>

namespace {

const QColor kPageDotIdle(255, 255, 255, 110);

constexpr char kAppGuideSeen[] = "V40APPGuide";
constexpr char kNewerGuideSeen[] = "V40NewerGuide";
constexpr char kNewsCount[] = "newsCount";
constexpr char kMatchCount[] = "matchCount";
constexpr char kGameListMD5[] = "gameListMD5";
constexpr char kNewGameListMD5[] = "newGameListMD5";
constexpr int kAppGuidePages = 3;

std::shared_ptr<MeInfo> currentUser()
{
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    return app ? app->userDetailInfo() : nullptr;
}

bool reviewing()
{
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    return app && app->isReviewing();
}

// The app guide's page dots.
class GuidePageIndicator : public View {
public:
    using View::View;
    int currentPage = 0;

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const qreal step = rect.width() / kAppGuidePages;
        for (int i = 0; i < kAppGuidePages; ++i) {
            painter.setBrush(i == currentPage ? QColor(Qt::white) : kPageDotIdle);
            painter.drawEllipse(QPointF(step * (i + 0.5), rect.height() / 2), 3, 3);
        }
    }
};

} // namespace

LuvoViewController::LuvoViewController(QObject* parent) : LuvoCusomTabBarController(parent)
{}

LuvoViewController::~LuvoViewController() = default;

// --- Start ---------------------------------------------------------------------------------------

void LuvoViewController::viewDidLoad()
{
    LuvoCusomTabBarController::viewDidLoad();
    isGuiding_ = false;
    if (!skipsGuides_) {
        showNewerGuide();
        showAppGuide();
    }

    LuvoXMPPManager* service = LuvoXMPPManager::sharedInstance();
    service->events().didLogin.subscribe(this, &LuvoViewController::xmppManagerDidLogin);
    service->messages().events().didFetchMostRecentMsg.subscribe(this,
                                                                 &LuvoViewController::xmppManagerDidFetchMostRecentMsg);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, kUserMessageChangedNotification,
                       [this](const Notification&) { updateTabBarMessageBadge(); });
    center.addObserver(this, kUserNewsChangeNotification, [this](const Notification&) { updateTabBarFindBadge(); });

    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    if (!app)
        return;
    // A stored user is logged in again; without a network the stored login stays for the next
    // start, and this run goes on as a guest.
    if (app->isUserLogined() && Reachability::isInternetReachable()) {
        auto* login = new LuvoLoginViewController(this);
        login->setDelegate(this);
        login->autoLogin();
        return;
    }
    startGuestPath();
}

void LuvoViewController::startGuestPath()
{
    loginEnded_ = true;
    uploadDeviceAndIPAInfo();
    if (LuvoEntryPoints* app = LuvoEntryPoints::shared())
        app->openPendingRoomOrGroup();
}

void LuvoViewController::autoLoginDidCompleted(bool success)
{
    loginEnded_ = true;
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    if (!app)
        return;
    if (!success) {
        app->onUserLogout();
        (new ToastView(view(), localizedString(QStringLiteral("Login Failed"))))->show();
    }
    uploadDeviceAndIPAInfo();
    app->openPendingRoomOrGroup();
}

void LuvoViewController::uploadDeviceAndIPAInfo()
{
    const auto user = currentUser();
    const bool guest = !user || user->userId == 0;
    if (LuvoEntryPoints* app = LuvoEntryPoints::shared())
        app->reportDevice(guest);
}

// --- Timer ---------------------------------------------------------------------------------------

void LuvoViewController::viewDidAppear(bool animated)
{
    LuvoCusomTabBarController::viewDidAppear(animated);
    startTimer();
}

void LuvoViewController::viewDidDisappear(bool animated)
{
    LuvoCusomTabBarController::viewDidDisappear(animated);
    stopTimer();
}

void LuvoViewController::startTimer()
{
    if (!timer_)
        timer_ = std::make_unique<Timer>(kTimerIntervalMs, true, this, [this] { timerFired(); });
}

void LuvoViewController::stopTimer()
{
    timer_.reset();
}

void LuvoViewController::timerFired()
{
    const auto user = currentUser();
    if (!user || user->userId == 0)
        return; // guests get no polling
    if (timerCounter_++ >= kTicksPerCountRefresh - 1) {
        timerCounter_ = 0;
        if (selectedIndex() != kTabMessages)
            updateMsgCount();
        if (selectedIndex() != kTabDiscover)
            updateDiscoverCount();
    }
    if (selectedIndex() != kTabMessages)
        LuvoXMPPManager::sharedInstance()->fetchMostRecentMessages();
}

// --- Counts and badges ---------------------------------------------------------------------------

void LuvoViewController::updateMsgCount()
{
    if (reviewing())
        return;
    LuvoRequest::send(this, std::make_shared<HttpRequestMsgCountParam>(), [](const HttpResponseMsgCountResult& reply) {
        if (const auto user = currentUser(); user && user->msgTotalCount != reply.msgTotalCount)
            user->msgTotalCount = reply.msgTotalCount;
        NotificationCenter::defaultCenter().post(kUserMessageChangedNotification);
    });
}

void LuvoViewController::updateDiscoverCount()
{
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    if (app && app->isUserLogined()) {
        LuvoRequest::send(this, std::make_shared<HttpGetDiscoverCount>(),
                          [](const HttpResponseDiscoverCountResult& reply) {
                              UserDefaults& defaults = UserDefaults::standardUserDefaults();
                              defaults.setIntegerForKey(reply.newsRemindCnt, QLatin1String(kNewsCount));
                              defaults.setIntegerForKey(reply.matchRemindCnt, QLatin1String(kMatchCount));
                              defaults.synchronize();
                              NotificationCenter::defaultCenter().post(kUserNewsChangeNotification);
                          });
    }
    LuvoRequest::send(this, std::make_shared<HttpRequestGameStatusParam>(),
                      [](const HttpResponseGameStatusResult& reply) {
                          UserDefaults& defaults = UserDefaults::standardUserDefaults();
                          const QString& latest = reply.gameListMD5;
                          const QString seen = defaults.stringForKey(QLatin1String(kGameListMD5));
                          if (!latest.isEmpty() && !seen.isEmpty() && latest == seen)
                              return;
                          defaults.setObjectForKey(latest, QLatin1String(kNewGameListMD5));
                          defaults.synchronize();
                          NotificationCenter::defaultCenter().post(kUserNewsChangeNotification);
                      });
}

QWidget* LuvoViewController::createBadgeView(int index)
{
    TabBar* bar = tabBar();
    if (QWidget* anchor = viewWithTag(bar, kBadgeAnchorTag + index))
        return anchor;
    const int width = int(viewFrame(bar).width());
    const int count = int(viewControllers().size());
    auto* anchor = new View(QRectF(width / (2 * count) + index * (width / count) + 10, 10, 5, 5));
    setViewTag(anchor, kBadgeAnchorTag + index);
    setUserInteractionEnabled(anchor, false);
    addSubview(bar, anchor);
    return anchor;
}

void LuvoViewController::updateTabBarFindBadge()
{
    QWidget* anchor = createBadgeView(kTabDiscover);
    setBadgeWithIsNew(anchor, false);
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (const qint64 news = defaults.integerForKey(QLatin1String(kNewsCount)))
        setBadgeWithNumber(anchor, int(news));
    else if (!reviewing() && (defaults.integerForKey(QLatin1String(kMatchCount)) != 0 ||
                              !defaults.stringForKey(QLatin1String(kNewGameListMD5)).isNull()))
        setBadgeWithIsNew(anchor, true);
}

void LuvoViewController::updateTabBarMessageBadge()
{
    const auto user = currentUser();
    if (!user)
        return;
    setBadgeWithNumber(createBadgeView(kTabMessages),
                       reviewing() ? user->msgGroupCount : user->msgTotalCount + user->msgGroupCount);
}

void LuvoViewController::xmppManagerDidLogin()
{
    LuvoXMPPManager::sharedInstance()->fetchMostRecentMessages();
}

void LuvoViewController::xmppManagerDidFetchMostRecentMsg(
    const QList<std::shared_ptr<LuvoXMPPGroupMostRecentMessageObject>>& groups)
{
    int unread = 0;
    for (const auto& group : groups) {
        if (group)
            unread += group->unreadCount;
    }
    if (const auto user = currentUser(); user && user->msgGroupCount != unread)
        user->msgGroupCount = unread;
    NotificationCenter::defaultCenter().post(kUserMessageChangedNotification);
}

// --- Splash --------------------------------------------------------------------------------------

void LuvoViewController::setSplashView(QWidget* splash)
{
    if (!splash)
        return;
    addSubview(view(), splash);
    setViewFrame(splash, Screen::bounds());
    const QRectF grown = [] {
        QRectF frame = Screen::bounds();
        const QPointF centre = frame.center();
        frame.setSize(frame.size() * kSplashEndScale);
        frame.moveCenter(centre);
        return frame;
    }();
    QPointer<QWidget> fading = splash;
    ViewAnimation::animateWithDuration(
        kSplashFadeMs,
        [splash, grown] {
            setViewAlpha(splash, 0);
            setViewFrame(splash, grown);
        },
        [fading](bool) {
            if (fading)
                removeFromSuperview(fading);
        });
}

// --- Guides --------------------------------------------------------------------------------------

void LuvoViewController::showAppGuide()
{
    if (UserDefaults::standardUserDefaults().boolForKey(QLatin1String(kAppGuideSeen)))
        return;
    if (btnMaskNewerGuide_)
        setViewHidden(btnMaskNewerGuide_, true);
    const QRectF bounds = viewBounds(view());
    auto* scroll = new ScrollView(bounds);
    scroll->setObjectName(QStringLiteral("appGuide"));
    scroll->setPagingEnabled(true);
    scroll->setBounces(false);
    scroll->setContentSize(QSizeF(bounds.width() * 4, bounds.height()));
    scroll->setDelegate(this);
    addSubview(view(), scroll);

    const QString size = LuvoTools::isInch4() ? QStringLiteral("inch40") : QStringLiteral("inch35");
    qreal pageWidth = bounds.width();
    for (int page = 0; page < 2; ++page) {
        auto* image = new ImageView(Image::imageNamed(QStringLiteral("v40_app_guide_%1_%2.jpg").arg(size).arg(page)));
        image->sizeToFit();
        pageWidth = viewFrame(image).width() > 0 ? viewFrame(image).width() : bounds.width();
        setViewFrame(image, QRectF(page * pageWidth, 0, pageWidth, viewFrame(image).height()));
        addSubview(scroll, image);
    }
    const qreal pageHeight = bounds.height();
    auto* last = new Button(QRectF(2 * pageWidth, (bounds.height() - pageHeight) / 2, pageWidth, pageHeight));
    last->setObjectName(QStringLiteral("appGuideEnd"));
    last->setBackgroundImageForState(Image::imageNamed(QStringLiteral("v40_app_guide_%1_2.jpg").arg(size)));
    last->addTarget(this, [this](Button*) { onBtnMaskAppGuide(); });
    addSubview(scroll, last);

    auto* dots = new GuidePageIndicator(QRectF(141, bounds.height() - 40, 38, 36));
    setUserInteractionEnabled(dots, false);
    addSubview(view(), dots);
    scrollViewAppGuide_ = scroll;
    pageCtrlAppGuide_ = dots;
    isGuiding_ = true;
}

void LuvoViewController::scrollViewDidScroll(ScrollView* scrollView)
{
    if (scrollView != scrollViewAppGuide_ || !pageCtrlAppGuide_)
        return;
    const qreal width = viewFrame(scrollView).width();
    const qreal offset = scrollView->contentOffset().x();
    QRectF frame = viewFrame(pageCtrlAppGuide_);
    frame.moveLeft(offset > 2 * width ? 2 * width - offset + 141 : 141);
    setViewFrame(pageCtrlAppGuide_, frame);
}

void LuvoViewController::scrollViewDidEndDecelerating(ScrollView* scrollView)
{
    if (scrollView != scrollViewAppGuide_)
        return;
    const int page = int(scrollView->contentOffset().x() / viewFrame(scrollView).width());
    if (page >= kAppGuidePages) {
        onBtnMaskAppGuide();
        return;
    }
    if (auto* dots = static_cast<GuidePageIndicator*>(pageCtrlAppGuide_.data())) {
        dots->currentPage = page;
        dots->update();
    }
}

void LuvoViewController::onBtnMaskAppGuide()
{
    Clock::after(100, this, [this] {
        if (scrollViewAppGuide_)
            removeFromSuperview(scrollViewAppGuide_);
        if (pageCtrlAppGuide_)
            removeFromSuperview(pageCtrlAppGuide_);
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setBoolForKey(true, QLatin1String(kAppGuideSeen));
        defaults.synchronize();
        if (btnMaskNewerGuide_)
            setViewHidden(btnMaskNewerGuide_, false);
        else
            guidingReset_ = Clock::after(kGuidingAfterMs, this, [this] { resetIsGuiding(); });
    });
}

void LuvoViewController::showNewerGuide()
{
    if (UserDefaults::standardUserDefaults().boolForKey(QLatin1String(kNewerGuideSeen)))
        return;
    auto* mask = new Button(viewBounds(view()));
    mask->setObjectName(QStringLiteral("newerGuide"));
    setViewBackgroundColor(mask, LuvoPalette::kHeavyShade);
    mask->addTarget(this, [this](Button*) { onBtnMaskNewerGuide(); });
    addSubview(view(), mask);
    auto* image = new ImageView(Image::imageNamed(QStringLiteral("v40_newer_guide_0")));
    image->sizeToFit();
    QRectF frame = viewFrame(image);
    frame.moveTopLeft(QPointF(0, 20));
    setViewFrame(image, frame);
    addSubview(mask, image);
    btnMaskNewerGuide_ = mask;
    imgViewNewerGuide_ = image;
    newerGuideIndex_ = 0;
    isGuiding_ = true;
}

void LuvoViewController::onBtnMaskNewerGuide()
{
    if (!btnMaskNewerGuide_)
        return;
    const QRectF mask = viewBounds(btnMaskNewerGuide_);
    if (newerGuideIndex_ < 2 && imgViewNewerGuide_) {
        ++newerGuideIndex_;
        imgViewNewerGuide_->setImage(Image::imageNamed(QStringLiteral("v40_newer_guide_%1").arg(newerGuideIndex_)));
        imgViewNewerGuide_->sizeToFit();
        QRectF frame = viewFrame(imgViewNewerGuide_);
        if (newerGuideIndex_ == 1)
            frame.moveBottomLeft(QPointF(80, mask.bottom()));
        else
            frame.moveBottomRight(mask.bottomRight());
        setViewFrame(imgViewNewerGuide_, frame);
        return;
    }
    newerGuideIndex_ = 3;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBoolForKey(true, QLatin1String(kNewerGuideSeen));
    defaults.synchronize();
    removeFromSuperview(btnMaskNewerGuide_);
    btnMaskNewerGuide_ = nullptr;
    if (!scrollViewAppGuide_)
        guidingReset_ = Clock::after(kGuidingAfterMs, this, [this] { resetIsGuiding(); });
}
