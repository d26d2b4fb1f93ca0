/*
 * Carries a room screen from loading through connecting, interruptions and alerts to leaving. The
 * connection, made in viewDidLoad, reports through the roomConnection methods; failures become
 * tagged alerts, and alertViewDidDismissWithButtonIndex turns the tag and button into a reconnect,
 * a login, the shop or leaving. willReset is the common teardown and bumps streamGeneration_,
 * while willExit first sets bExit_, after which openWSByHttp and reopenWS do nothing. Reconnecting
 * goes through reopenWS, which clears the screen's state before the connection starts over.
 */
#include "Luvo/Room/LuvoBaseVideoViewController.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomTicketShow.h"
#include "Luvo/RoomChannel/RoomCloseCodes.h"

#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/idle_timer.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"

#include <utility>

// The paid show exists from construction, but connection_ only from viewDidLoad; that is why the
// destructor, willReset and willExit check it for null.
LuvoBaseVideoViewController::LuvoBaseVideoViewController(QObject* parent)
    : LuvoBaseViewController(parent), ticket_(std::make_unique<RoomTicketShow>(*this))
{}

LuvoBaseVideoViewController::~LuvoBaseVideoViewController()
{
    if (connection_)
        connection_->leave();
    ticket_->trySeeTimerInvalidate();
}

void LuvoBaseVideoViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    myUserId_ = currentUserCredentials().userId;
    // The room number must be set before the view loads, because the connection is built with it
    // here.
    connection_ = std::make_unique<LuvoRoomConnection>(roomID_, this, this);
    // A room for members only asks who enters at every lookup: a membership bought since the last
    // login (the shop hands it to the user's record) counts at once.
    connection_->setUserProvider([this] {
        const CurrentUserCredentials credentials = currentUserCredentials();
        LuvoEntryPoints* app = context().app;
        const std::shared_ptr<MeInfo> me = app && credentials.userId != 0 ? app->userDetailInfo() : nullptr;
        return RoomUser{credentials.userId, credentials.token, credentials.userId != 0, me && me->isVip()};
    });
    // Comes after connection_ is made, since the frame handlers subscribe on channel(), which
    // dereferences it.
    registerFrameHandlers();
    // Someone watching a show touches nothing for long stretches: the display stays awake.
    IdleTimer::setDisabled(true);

    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, kApplicationBecomeActive,
                       [this](const Notification& n) { onApplicationBecomeActive(n.userInfo); });
    center.addObserver(this, kApplicationResignActive, [this](const Notification&) { onApplicationResignActive(); });
    // The account changed (a prize, a purchase): the balance shows what it holds now, the room logs
    // in again for the new figures, and what was said in it stays on the page.
    center.addObserver(this, kMyInfoChangedNotification, [this](const Notification&) {
        roomState_.markChanged(RoomState::Area::Balance);
        reopenWS(true);
    });
    center.addObserver(this, kFollowStatusChangedNotification,
                       [this](const Notification& n) { receiveFollowNotification(n.userInfo); });
    checkFollow();
    checkSubscription();
}

void LuvoBaseVideoViewController::registerFrameHandlers()
{
    frameHandlers_ = std::make_unique<RoomFrameHandlers>(*this, roomState_);
    frameHandlers_->registerHandlers();
}

void LuvoBaseVideoViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    // The room draws its own bar over the stage.
    if (NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(true);
    // viewDidLoad has stored the current id, so this differs only when the account changed since
    // then.
    if (currentUserCredentials().userId != myUserId_)
        onUserLogined();
}

void LuvoBaseVideoViewController::onUserLogined()
{
    myUserId_ = currentUserCredentials().userId;
    reopenWS();
    // A check that went out for the earlier login (or was dropped for its token) does not hold
    // back the new one.
    bFollowChecking_ = false;
    bSubscriptionChecking_ = false;
    checkFollow();
    checkSubscription();
}

void LuvoBaseVideoViewController::connectRoom()
{
    // One's own room takes a host, or a user with a bound phone.
    LuvoEntryPoints* app = context().app;
    const std::shared_ptr<MeInfo> me = app ? app->userDetailInfo() : nullptr;
    // User 500 entering room 500 without being a host or having a bound phone gets the alert, and
    // no lookup is made; dismissing it leaves the room. Without a user record the check is passed
    // over.
    if (me && myUserId_ == roomID_ && !me->isActor() && !me->isBindPhone()) {
        if (AlertView* alert =
                showAlertViewWithTitle(localizedString(QStringLiteral("Bing phone number to enter self room")),
                                       QString(), this, localizedString(QStringLiteral("确定"))))
            alert->setTag(kTagBindPhoneAlert);
        return;
    }
    openWSByHttp();
}

void LuvoBaseVideoViewController::openWSByHttp()
{
    if (!bExit_)
        connection_->openWSByHttp();
}

void LuvoBaseVideoViewController::reopenWS(bool keepChat)
{
    if (bExit_)
        return;
    // frameHandlers_ is made only in the base's registerFrameHandlers, so a screen that overrides
    // it without calling the base leaves this null.
    if (frameHandlers_)
        frameHandlers_->resetRecipients();
    resetUI(keepChat);
    connection_->reopenWS();
}

void LuvoBaseVideoViewController::closeWS()
{
    connection_->closeWS();
}

void LuvoBaseVideoViewController::offerHDViewer(bool offered)
{
    // In a room with mode 1 and an empty videoUrl, an offer passes only for a ticket room, while
    // taking it back passes for either kind. With a stream address still set, taking it back is
    // ignored, so videoUrl has to be cleared first.
    const bool hasShow = !roomState_.videoUrl.isEmpty() || ticket_->isBuyTicketRoom();
    // A paid show without a stream is offered, and taken back with the stream all the same.
    if (roomMode_ <= 0 || (offered ? !hasShow : !roomState_.videoUrl.isEmpty()))
        return;
    roomState_.hdOffered = offered;
    roomState_.markChanged(RoomState::Area::Stream);
}

QString LuvoBaseVideoViewController::streamAddress(const QVariantMap& frame) const
{
    return RoomFrameHandlers::playableAddress(frame.value(QStringLiteral("mediaAddress")));
}

void LuvoBaseVideoViewController::adviseWifi()
{
    // The block runs later on the main queue, when the screen may be gone; the QPointer is then
    // null and no toast is shown.
    QPointer<LuvoBaseVideoViewController> self(this);
    Dispatch::main([self] {
        if (self)
            self->showToastView(localizedString(QStringLiteral("Have a greater flow, using Wi-Fi")));
    });
}

void LuvoBaseVideoViewController::broadcastEnded()
{
    if (myUserId_ != roomID_)
        showToastView(localizedString(QStringLiteral("Broadcast ends")));
}

bool LuvoBaseVideoViewController::willShowAlertView()
{
    willReset();
    return true;
}

void LuvoBaseVideoViewController::showErrorAlertView(const QString& messageKey)
{
    // The open alert is tested first, so a second failure neither stacks another alert nor runs
    // the hook's teardown again.
    if (errorAlertView_ || !willShowAlertView())
        return;
    errorAlertView_ =
        showAlertViewWithTitle(localizedString(messageKey), QString(), this, localizedString(QStringLiteral("Cancel")),
                               {localizedString(QStringLiteral("Retry"))});
    if (errorAlertView_)
        errorAlertView_->setTag(kTagErrorAlert);
}

void LuvoBaseVideoViewController::willReset()
{
    // Raised before anything is stopped: an answer asked for at generation 4 finds 5 and can tell
    // that it belongs to an earlier join.
    ++streamGeneration_;
    ticket_->stopAll();
    hideLoadingView();
    if (connection_)
        connection_->reset();
    stopVideo();
}

void LuvoBaseVideoViewController::willExit()
{
    // Set before the teardown, so that a reconnect asked for while it runs is already refused.
    bExit_ = true;
    if (connection_)
        connection_->leave();
    willReset();
}

// A null sender means the code itself leaves, after an alert for instance: no action is recorded
// and the dismissal is not animated.
void LuvoBaseVideoViewController::onBackButtonTaped(QObject* sender)
{
    if (sender)
        LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionBack, this);
    willExit();
    // The application is told only if this is still its current room; another room may have taken
    // its place.
    if (LuvoEntryPoints* app = context().app; app && app->roomViewController() == this)
        app->roomWillLeave();
    IdleTimer::setDisabled(false);
    auto& center = NotificationCenter::defaultCenter();
    // The handlers of these three reset or reopen the room, which must not happen once it has been
    // left.
    for (const char* name : {kApplicationBecomeActive, kApplicationResignActive, kMyInfoChangedNotification})
        center.removeObserver(this, QString::fromLatin1(name));
    dismissViewController(sender != nullptr);
}

void LuvoBaseVideoViewController::onApplicationResignActive()
{
    willReset();
    bLeftForBackground_ = true;
}

void LuvoBaseVideoViewController::onApplicationBecomeActive(const QVariantMap& userInfo)
{
    // A room a link from outside has just opened enters by itself; a room that let its connection
    // go when the application went away comes back, whatever brought the application back (the
    // launch's link is still told at the first return after the launch).
    const bool leftForBackground = std::exchange(bLeftForBackground_, false);
    if (!leftForBackground && userInfo.value(QStringLiteral("openRoomFromOut")).toBool())
        return;
    // Dismissing with index 1 reaches the alert handler, which calls reopenWS itself; going on
    // from here would reconnect twice.
    if (errorAlertView_) {
        errorAlertView_->dismissWithClickedButtonIndex(1, false); // as Retry
        return;
    }
    reopenWS();
}

void LuvoBaseVideoViewController::autoLoginDidCompleted(bool succeeded)
{
    if (succeeded) {
        myUserId_ = currentUserCredentials().userId;
        reopenWS();
        return;
    }
    if (auto* app = context().app)
        app->onUserLogout();
    showToastView(localizedString(QStringLiteral("Login Failed")));
}

void LuvoBaseVideoViewController::alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex)
{
    LuvoBaseViewController::alertViewDidDismissWithButtonIndex(alertView, buttonIndex);
    switch (alertView->tag()) {
    case kTagErrorAlert:
        // Cleared before reconnecting, because showErrorAlertView stays silent while it is set.
        // The not-allowed alert carries the same tag without being stored here, hence the
        // comparison; its single button has index 0 and leaves the room.
        if (alertView == errorAlertView_)
            errorAlertView_ = nullptr;
        if (buttonIndex == 1)
            reopenWS();
        else
            onBackButtonTaped(nullptr);
        break;
    case kTagCloseAlert: handleCloseAlertButton(buttonIndex); break;
    case kTagBindPhoneAlert: onBackButtonTaped(nullptr); break;
    default: break;
    }
}

void LuvoBaseVideoViewController::handleCloseAlertButton(int buttonIndex)
{
    // The code is read when the button is pressed, after roomConnectionClosed has already reset
    // the connection, so that reset has to keep it.
    const int errCode = connection_->closeErrCode();
    switch (roomCloseActionFor(errCode, buttonIndex)) {
    case RoomCloseAction::Login: showLoginView(); return;
    case RoomCloseAction::Shop: gotoShop(); return;
    case RoomCloseAction::LogoutAndLeave:
        if (auto* app = context().app)
            app->onUserLogout();
        onBackButtonTaped(nullptr);
        return;
    case RoomCloseAction::Leave: onBackButtonTaped(nullptr); return;
    }
}

// --- What the channel reports ---------------------------------------------------------------------

void LuvoBaseVideoViewController::roomConnectionWillLookUp()
{
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
}

void LuvoBaseVideoViewController::roomConnectionDidEnter()
{
    hideLoadingView();
}

void LuvoBaseVideoViewController::roomConnectionFailed(const QString& messageKey)
{
    showErrorAlertView(messageKey);
}

void LuvoBaseVideoViewController::roomConnectionClosed(int errCode, const QString& desc)
{
    // An error alert or leaving at once runs willReset a second time, so the teardown has to bear
    // being repeated.
    willReset();
    showCloseAlert(errCode, desc);
}

void LuvoBaseVideoViewController::showCloseAlert(int errCode, const QString& desc)
{
    const RoomCloseAlert alert = roomCloseAlertFor(errCode, desc);
    switch (alert.kind) {
    case RoomCloseAlert::Kind::ErrorAlert: showErrorAlertView(alert.title); return;
    case RoomCloseAlert::Kind::None: return;
    case RoomCloseAlert::Kind::LeaveAtOnce: onBackButtonTaped(nullptr); return;
    case RoomCloseAlert::Kind::CloseAlert: break;
    }
    // A title that is already text is shown as it stands; otherwise it is a key for the string
    // table.
    const QString title = alert.titleIsText ? alert.title : localizedString(alert.title);
    QStringList others;
    // The first button goes in as the cancel button with index 0 and the rest follow from 1, so a
    // pressed index matches its place in alert.buttons, as roomCloseActionFor expects.
    for (int i = 1; i < alert.buttons.size(); ++i)
        others << localizedString(alert.buttons[i]);
    if (AlertView* view =
            showAlertViewWithTitle(title, QString(), this, localizedString(alert.buttons.value(0)), others))
        view->setTag(kTagCloseAlert);
}

void LuvoBaseVideoViewController::roomConnectionTokenChanged()
{
    willReset();
    tokenChanged();
}

void LuvoBaseVideoViewController::roomConnectionNotEnoughMoney(const QVariantMap&)
{
    // No willReset here: the connection and the video go on while the user is asked to recharge.
    recharge();
}

void LuvoBaseVideoViewController::roomConnectionNotAllowEnter(const QString& desc)
{
    willReset();
    // Borrowing the error alert's tag makes its only button, index 0, leave the room.
    if (AlertView* view = showAlertViewWithTitle(desc, QString(), this, localizedString(QStringLiteral("I Got It"))))
        view->setTag(kTagErrorAlert);
}
