// The global entry points: the screens' doors to rooms, group chat, login, registration and
// recharge; the delegate's alert dispatch; push registration and delivery; room links.
//
// The rules for the open room live here: an entry for the open room brings it to the front, an
// entry for another room asks first and opens the new room only after the first one was left.
#include "Luvo/App/LuvoAppDelegate.h"

#include "Luvo/App/LuvoRNProcesser.h"
#include "Luvo/App/LuvoViewController.h"
#include "Luvo/Common/FakeRootViewController.h"
#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/Common/LuvoNavigationController.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/Family/LuvoFamilyDetailsViewController.h"
#include "Luvo/Family/LuvoFamilyListViewController.h"
#include "Luvo/GroupChat/LuvoGroupChatViewController.h"
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"
#include "Luvo/GroupChat/LuvoMyGroupViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/HDRoom/HDVideoViewController.h"
#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/LoginRegistration/LuvoIAPViewController.h"
#include "Luvo/LoginRegistration/LuvoLoginViewController.h"
#include "Luvo/LoginRegistration/LuvoRegistrationViewController.h"
#include "Luvo/LoginRegistration/LuvoSetPWDView.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/NameCard/LuvoMeViewController.h"
#include "Luvo/NameCard/LuvoNameCardViewController.h"
#include "Luvo/NewMain/home/LuvoHomeViewController.h"
#include "Luvo/NewMain/home/LuvoLookedHistoryViewController.h"
#include "Luvo/NewMain/home/LuvoMoreCategoriesViewController.h"
#include "Luvo/News/LuvoApplyPage.h"
#include "Luvo/News/LuvoHotShotsViewController.h"
#include "Luvo/News/LuvoMyNewsViewController.h"
#include "Luvo/News/LuvoNewsDetailViewController.h"
#include "Luvo/News/LuvoRelatedNewsViewController.h"
#include "Luvo/OpenSDK/KuaiBoAuth.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"
#include "Luvo/OpenSDK/WeiXinAuth.h"
#include "Luvo/Room/RoomEntry.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Setting/LuvoSettingsViewController.h"
#include "Luvo/Setting/LuvoTaskListViewController.h"
#include "platform/diagnostics.h"
#include "platform/dispatch.h"

#include "platform/push_notifications.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/url_opener.h"
#include <QHostAddress>

#include <utility>

namespace {

constexpr int kPushAlertTag = -2;
constexpr int kCarrierPlanAlertTag = -3;
constexpr qint64 kRoomSwitchDelayMs = 500;

// The room id a room link names as its host. A host of digits only reads as an IPv4 address to
// the URL parser ("1234" becomes "0.0.4.210"), so such a host is turned back into its number.
int roomIdOfLink(const QUrl& url)
{
    bool ok = false;
    const int id = url.host().toInt(&ok);
    if (ok)
        return id;
    const QHostAddress address(url.host());
    return address.protocol() == QAbstractSocket::IPv4Protocol ? int(address.toIPv4Address()) : 0;
}

ViewController* topOf(NavigationController* nav)
{
    return nav ? nav->topViewController() : nullptr;
}

// Reports one automatic login to a callback while its owner lives.
class AutoLoginReport : public QObject, public AutoLoginDelegate {
public:
    AutoLoginReport(QObject* owner, std::function<void(bool)> completed)
        : QObject(owner), completed_(std::move(completed))
    {}
    void autoLoginDidCompleted(bool success) override
    {
        auto completed = std::move(completed_);
        deleteLater();
        if (completed)
            completed(success);
    }

private:
    std::function<void(bool)> completed_;
};

} // namespace

// --- Rooms ---------------------------------------------------------------------------------------

LuvoBaseVideoViewController* LuvoAppDelegate::openRoom() const
{
    return qobject_cast<LuvoBaseVideoViewController*>(videoChatViewController());
}

ViewController* LuvoAppDelegate::roomViewController() const
{
    return openRoom();
}

LuvoBaseVideoViewController* LuvoAppDelegate::makeRoomController(int roomId, const QVariantMap& extra)
{
    LuvoCoreDataManager().addViewedRoomLog(roomId);
    const int mode = jsonInt(extra.value(QStringLiteral("roomMode")));
    LuvoBaseVideoViewController* room;
    // A video type chosen in the HD viewer asks for the normal room of an HD room.
    if (mode < 1 || extra.contains(QStringLiteral("VideoType"))) {
        auto* normal = new VideoChatViewController;
        normal->entry()->setJoinsWhenReady(true); // joins, and plays its stream, by itself
        room = normal;
    } else {
        room = new HDVideoViewController;
    }
    room->setContext(screenContext());
    room->setRoomID(roomId);
    room->setRoomMode(mode);
    room->setExtraInfoDic(extra);
    setVideoChatViewController(room);
    return room;
}

void LuvoAppDelegate::presentFromTop(ViewController* controller)
{
    ViewController* top = topOf(navController());
    if (!top) {
        delete controller;
        return;
    }
    top->presentViewController(controller, true);
}

void LuvoAppDelegate::enterVideoChatRoomWithExtraInfo(int roomId, const QVariantMap& extraInfo)
{
    if (LuvoBaseVideoViewController* room = openRoom()) {
        if (room->roomID() == roomId) {
            if (NavigationController* nav = navController()) {
                if (isHDVideoShowing())
                    nav->popToRootViewController(true);
                else
                    nav->popToViewController(room, true);
            }
            if (!extraInfo.isEmpty())
                room->updateUIWithExtraInfo(extraInfo);
            return;
        }
        auto* alert = new AlertView(
            luvo_tools_detail::localizedFormat("leave current room and enter new room?", {room->nickName()}), {}, this,
            localizedString(QStringLiteral("Cancel")), {localizedString(QStringLiteral("确定"))});
        alert->setTag(roomId);
        alert->setUserData(extraInfo);
        alert->show();
        return;
    }
    presentFromTop(new LuvoNavigationController(makeRoomController(roomId, extraInfo)));
}

void LuvoAppDelegate::switchToRoom(int roomId, const QVariantMap& extra)
{
    if (isHDVideoShowing() && navController())
        navController()->popToRootViewController(false);
    Dispatch::main(this, [this, roomId, extra] {
        if (LuvoBaseVideoViewController* room = openRoom())
            room->onBackButtonTaped(nullptr);
        QPointer<ViewController> wrapped = new LuvoNavigationController(makeRoomController(roomId, extra));
        wrapped->setParent(this); // until it is presented
        Clock::after(kRoomSwitchDelayMs, this, [this, wrapped] {
            if (wrapped)
                presentFromTop(wrapped);
        });
    });
}

int LuvoAppDelegate::getLiveVideoChatRoomId() const
{
    const LuvoBaseVideoViewController* room = openRoom();
    return room ? room->roomID() : 0;
}

bool LuvoAppDelegate::isHDVideoShowing() const
{
    return qobject_cast<HDVideoViewController*>(openRoom());
}

// --- Group chat and tabs -------------------------------------------------------------------------

NavigationController* LuvoAppDelegate::selectedTabNavController() const
{
    LuvoViewController* root = rootViewController();
    if (!root || root->selectedIndex() < 0 || root->selectedIndex() >= int(root->viewControllers().size()))
        return nullptr;
    return qobject_cast<NavigationController*>(root->viewControllers()[root->selectedIndex()]);
}

void LuvoAppDelegate::roomWillLeave()
{
    setVideoChatViewController(nullptr);
    const QString link = std::exchange(openRoomCBKUrl, QString());
    if (!link.isEmpty())
        UrlOpener::openURL(QUrl(QStringLiteral("%1://").arg(link)));
}

ViewController* LuvoAppDelegate::getTabViewControllerByIndex(int index) const
{
    LuvoViewController* root = rootViewController();
    if (!root || index < 0 || index >= int(root->viewControllers().size()))
        return nullptr;
    auto* nav = qobject_cast<NavigationController*>(root->viewControllers()[index]);
    return nav && !nav->viewControllers().empty() ? nav->viewControllers().front() : nullptr;
}

void LuvoAppDelegate::enterGroupChatView(const std::shared_ptr<LuvoXMPPGroupObject>& group)
{
    LuvoViewController* root = rootViewController();
    if (!root || !group)
        return;
    root->setSelectedIndex(LuvoViewController::kTabMessages);
    auto* tabRoot = qobject_cast<LuvoBaseViewController*>(getTabViewControllerByIndex(root->selectedIndex()));
    if (!tabRoot || !tabRoot->navigationController())
        return;
    NavigationController* nav = tabRoot->navigationController();
    if (auto* open = qobject_cast<LuvoGroupChatViewController*>(nav->topViewController())) {
        if (open->getGroupObject() && open->getGroupObject()->groupID == group->groupID)
            return;
        nav->popViewController(false);
    }
    auto* chat = new LuvoGroupChatViewController(group);
    chat->setContext(screenContext());
    chat->setHidesBottomBarWhenPushed(true);
    tabRoot->showViewControllerAnimated(chat, false);
}

void LuvoAppDelegate::gotoHome()
{
    if (LuvoBaseVideoViewController* room = openRoom()) {
        if (isHDVideoShowing() && navController())
            navController()->popToRootViewController(false);
        room->onBackButtonTaped(nullptr);
    }
    LuvoViewController* root = rootViewController();
    if (!root)
        return;
    const int index = root->selectedIndex();
    auto* nav = qobject_cast<NavigationController*>(root->selectedViewController());
    if (index != LuvoViewController::kTabHome)
        root->setSelectedIndex(LuvoViewController::kTabHome);
    if (nav)
        nav->popToRootViewController(true);
}

// --- Login, registration, recharge ---------------------------------------------------------------

void LuvoAppDelegate::showLoginView()
{
    auto* login = new LuvoLoginViewController;
    login->setContext(screenContext());
    login->setHidesBottomBarWhenPushed(true);
    presentFromTop(new LuvoNavigationController(login));
}

bool LuvoAppDelegate::isLoginViewShowing() const
{
    if (!navController())
        return false;
    for (ViewController* screen : navController()->viewControllers()) {
        if (qobject_cast<LuvoLoginViewController*>(screen))
            return true;
    }
    return false;
}

void LuvoAppDelegate::showTaskRewardViewAfterRegistration()
{
    if (auto* home = qobject_cast<LuvoHomeViewController*>(getTabViewControllerByIndex(LuvoViewController::kTabHome)))
        home->showTaskRewardViewAfterRegistration();
}

void LuvoAppDelegate::showRegisterView()
{
    NavigationController* nav = navController();
    if (!nav)
        return;
    setViewControllerBefore(nav->topViewController());
    nav->pushViewController(new LuvoRegistrationViewController, true);
}

void LuvoAppDelegate::showRechargeView()
{
    NavigationController* nav = navController();
    if (!nav)
        return;
    auto* iap = new LuvoIAPViewController;
    iap->setContext(screenContext());
    iap->setHidesBottomBarWhenPushed(true);
    if (isHDVideoShowing()) {
        // Over the viewer the recharge screen is modal; popping it closes the modal again.
        auto* fake = new FakeRootViewController;
        auto* modal = new LuvoNavigationController;
        modal->setViewControllers({fake, iap}, false);
        setViewControllerBefore(fake);
        presentFromTop(modal);
        return;
    }
    setViewControllerBefore(nav->topViewController());
    nav->pushViewController(iap, true);
}

void LuvoAppDelegate::showApplyView()
{
    NavigationController* nav = navController();
    const std::shared_ptr<MeInfo> me = userDetailInfo();
    if (!nav || !me)
        return;
    auto* page = new LuvoWebViewController(localizedString(QStringLiteral("Original broadcast")),
                                           applyActorPageUrl(me->userId, me->token));
    page->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(page, true);
}

ViewController* LuvoAppDelegate::makeMoreCategoriesViewController()
{
    auto* more = new LuvoMoreCategoriesViewController;
    // A tag opens its short videos.
    more->onCategorySelected = [this](const QVariantMap& tag) {
        if (NavigationController* nav = navController())
            nav->pushViewController(makeHotShotsViewController(tag), true);
    };
    return more;
}

ViewController* LuvoAppDelegate::makeFamilyListViewController()
{
    auto* list = new LuvoFamilyListViewController;
    list->setHidesBottomBarWhenPushed(true);
    return list;
}

ViewController* LuvoAppDelegate::makeFamilyDetailsViewController(int familyId)
{
    auto* details = new LuvoFamilyDetailsViewController;
    details->setFamilyId(familyId);
    return details;
}

ViewController* LuvoAppDelegate::makeGroupDetailViewController(int groupId)
{
    return new LuvoGroupDetailViewController(groupId);
}

void LuvoAppDelegate::showNameCard(int userId)
{
    NavigationController* nav = navController();
    if (!nav)
        return;
    auto* card = new LuvoNameCardViewController;
    card->setUserId(userId);
    card->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(card, true);
}

bool LuvoAppDelegate::returnToNameCard(int userId)
{
    NavigationController* nav = navController();
    if (!nav)
        return false;
    for (ViewController* screen : nav->viewControllers()) {
        auto* card = qobject_cast<LuvoNameCardViewController*>(screen);
        if (card && card->userId() == userId) {
            nav->popToViewController(card, true);
            return true;
        }
    }
    return false;
}

ViewController* LuvoAppDelegate::makeMyGroupViewController()
{
    return new LuvoMyGroupViewController;
}

ViewController* LuvoAppDelegate::makeNewsDetailViewController(int newsId, bool focus)
{
    return new LuvoNewsDetailViewController(newsId, focus);
}

ViewController* LuvoAppDelegate::makeUserNewsViewController(int userId, const QString& nickname)
{
    auto* list = new LuvoMyNewsViewController;
    list->setUserId(userId);
    list->setNickName(nickname);
    return list;
}

ViewController* LuvoAppDelegate::makeHotShotsViewController(const QVariantMap& category)
{
    return new LuvoHotShotsViewController(category);
}

ViewController* LuvoAppDelegate::makeRelatedNewsViewController()
{
    return new LuvoRelatedNewsViewController;
}

ViewController* LuvoAppDelegate::makeLookedHistoryViewController(int typeId, const QString& title)
{
    auto* history = new LuvoLookedHistoryViewController;
    history->setTypeId(typeId);
    history->setTitle(title);
    return history;
}

ViewController* LuvoAppDelegate::makeTaskListViewController()
{
    return new LuvoTaskListViewController;
}

ViewController* LuvoAppDelegate::makeSettingsViewController()
{
    return new LuvoSettingsViewController;
}

void LuvoAppDelegate::showSetPasswordView(const QRectF& frame, std::function<void()> passwordSet)
{
    QWidget* host = windowView();
    if (!host)
        return;
    auto* setPassword = new LuvoSetPWDView(frame, true);
    setPassword->setObjectName(QStringLiteral("setPasswordView"));
    setViewBackgroundColor(setPassword, Qt::transparent);
    setPassword->setCompleteBlock([passwordSet = std::move(passwordSet)](bool set) {
        if (set && passwordSet)
            passwordSet();
    });
    addSubview(host, setPassword);
    setPassword->show();
}

bool LuvoAppDelegate::showFirstRechargeOfferIfNeeded(QWidget* view)
{
    FirstRechargeManager* manager = FirstRechargeManager::sharedInstance();
    if (!manager->isFirstRecharge())
        return false;
    manager->showFirstRechargeViewIsNotEnoughMoney(view, true);
    return true;
}

void LuvoAppDelegate::updateUserView()
{
    if (auto* me = qobject_cast<LuvoMeViewController*>(getTabViewControllerByIndex(LuvoViewController::kTabMe)))
        me->updateUserView();
}

void LuvoAppDelegate::updateMsgCount()
{
    if (rootViewController())
        rootViewController()->updateMsgCount();
}

void LuvoAppDelegate::updateDiscoverCount()
{
    if (rootViewController())
        rootViewController()->updateDiscoverCount();
}

// --- What screens ask of the application ---------------------------------------------------------

QWidget* LuvoAppDelegate::windowView() const
{
    return keyWindow();
}

void LuvoAppDelegate::autoLogin(QObject* owner, std::function<void(bool)> completed)
{
    // The login lives as long as its report: until it has reported, or its owner has gone.
    auto* report = new AutoLoginReport(owner, std::move(completed));
    auto* login = new LuvoLoginViewController(report);
    login->setContext(screenContext());
    login->setDelegate(report);
    login->autoLogin();
}

OtherPlatformAuth* LuvoAppDelegate::otherPlatformAuth(OtherPlatform which) const
{
    switch (which) {
    case kTencent: return tencent();
    case kWeiXin: return platforms_ ? platforms_->weixinAuth.get() : nullptr;
    case kSinaWeibo: return sinaweibo();
    case kKuaiBo: return platforms_ ? platforms_->kuaibo.get() : nullptr;
    case kKuaiWan: return platforms_ ? platforms_->kuaiwan.get() : nullptr;
    }
    return nullptr;
}

// --- Alerts --------------------------------------------------------------------------------------

void LuvoAppDelegate::alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex)
{
    const int tag = alertView->tag();
    if (tag == kCarrierPlanAlertTag) {
        gotoHome();
    } else if (tag == kPushAlertTag) {
        if (buttonIndex == 1 && rnProcessor_)
            rnProcessor_->processRemoteNotificationIsLaunch(alertView->userData().toMap(), false);
    } else if (tag >= 1) {
        if (buttonIndex == 1)
            switchToRoom(tag, alertView->userData().toMap());
    } else if (tag == kCriticalUpdateAlertTag || tag == kUpdateAlertTag) {
        onUpdateAlertButton(tag, buttonIndex);
    }
}

// --- Push ----------------------------------------------------------------------------------------

void LuvoAppDelegate::registerRemoteNotification()
{
    ++remoteNotificationRegistrations_;
    PushNotifications::setReceiver(this);
    PushNotifications::registerForRemoteNotificationTypes(
        PushNotifications::kTypeBadge | PushNotifications::kTypeSound | PushNotifications::kTypeAlert);
}

void LuvoAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& deviceToken)
{
    if (rnProcessor_)
        rnProcessor_->receiveDeviceToken(deviceToken);
}

void LuvoAppDelegate::didFailToRegisterForRemoteNotificationsWithError(const QString&)
{
    LUVO_LOG(QStringLiteral("[APS] What a pity, failed register the device"));
}

void LuvoAppDelegate::didReceiveRemoteNotification(const QVariantMap& payload)
{
    LUVO_LOG(QStringLiteral("push: %1").arg(payload.value(QStringLiteral("type")).toString()));
    const QString type = payload.value(QStringLiteral("type")).toString().toLower();
    if (type.isEmpty() || type == QLatin1String("launch"))
        return;
    if (type == QLatin1String("immsg")) {
        if (rnProcessor_)
            rnProcessor_->processRemoteNotificationIsLaunch(payload, false);
        return;
    }
    const QString title = payload.value(QStringLiteral("aps")).toMap().value(QStringLiteral("alert")).toString();
    auto* alert = new AlertView(title, {}, this, localizedString(QStringLiteral("Cancel")),
                                {localizedString(QStringLiteral("View Details"))});
    alert->setTag(kPushAlertTag);
    alert->setUserData(payload);
    alert->show();
}

// --- Links ---------------------------------------------------------------------------------------

bool LuvoAppDelegate::isAllowedRoomLinkCallback(const QString& link)
{
    // Judged as it will be opened on leaving: the link followed by "://".
    const QString scheme = QUrl(link + QStringLiteral("://")).scheme().toLower();
    if (scheme.isEmpty())
        return false;
    const QStringList allowed = Settings::string(QStringLiteral("room_link_callback_schemes"))
                                    .toLower()
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& entry : allowed) {
        if (entry.trimmed() == scheme)
            return true;
    }
    return false;
}

bool LuvoAppDelegate::handleRoomLink(const QUrl& url, bool isLaunch)
{
    const int roomId = roomIdOfLink(url);
    if (openRoomFromOut_ || roomId < 1)
        return false; // one link until the next activation; no room below 1
    openRoomFromOut_ = true;
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.startsWith(QLatin1String("callback="))) {
        const QString callback = QUrl::fromPercentEncoding(query.mid(9).toUtf8());
        // The return link is opened when the room is left: only into applications we trust.
        if (isAllowedRoomLinkCallback(callback))
            openRoomCBKUrl = callback;
    }
    if (isLaunch && isUserLogined())
        openRoomID = roomId; // opened once the automatic login has ended
    else
        enterVideoChatRoomWithExtraInfo(roomId, {});
    return true;
}

bool LuvoAppDelegate::applicationHandleOpenURL(const QUrl& url)
{
    // The outside platforms' return links belong to their login adapters, WeChat's other answers
    // (shares, payments) to the shell's own wrapper.
    const QString link = url.toString(QUrl::FullyEncoded);
    if (link.startsWith(QLatin1String("sinaweibosso")))
        return sinaweibo() && sinaweibo()->handleOpenURL(url);
    if (link.startsWith(QLatin1String("wx")) && link.contains(QLatin1String("oauth")))
        return platforms_ && platforms_->weixinAuth->handleOpenURL(url);
    if (link.startsWith(QLatin1String("wx")))
        return weixin() && weixin()->handleOpenURL(url);
    if (link.startsWith(QLatin1String("tencent")))
        return tencent() && tencent()->handleOpenURL(url);
    if (link.startsWith(QLatin1String(kRoomLinkScheme)))
        return handleRoomLink(url, false);
    return link.startsWith(QLatin1String("alixpay")); // the payment result arrives by other means
}
