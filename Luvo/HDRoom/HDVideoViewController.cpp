// The HD viewer's load, its frame table with the stream and end frames, the player, its part of the
// ticketed show and leaving.
#include "Luvo/HDRoom/HDVideoViewController.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomVideoTypeMenu.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/media/video_view.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/user_defaults.h"
#include "platform/window.h"

#include <limits>

namespace {

// Alert tags of the viewer.
constexpr int kTagMobileDataAlert = 1;
constexpr int kTagLiveEndAlert = 2;
// The longest stream address the player's open record holds (a longer one is refused, not cut).
constexpr int kMaxVideoUrlLength = 511;

} // namespace

// The player gets two callbacks. The first plays the stream again through playVideo(), so a replay
// passes the same ticket, network and address checks as a first start; the second clears the
// picture and shows the error alert.
HDVideoViewController::HDVideoViewController(QObject* parent)
    : LuvoBaseVideoViewController(parent),
      player_(
          this, [this] { playVideo(); },
          [this] {
              // The player is stopped already: neither its last picture nor the last try's loading
              // animation stays under the alert.
              if (videoView_) {
                  videoView_->setImage(QImage());
                  videoView_->stopAnimating();
              }
              showErrorAlertView(QStringLiteral("NoNetwork"));
          })
{}

HDVideoViewController::~HDVideoViewController()
{
    // Leaving by the back button calls leave() on these features but keeps them in the list, so
    // one feature can be told to leave twice.
    for (const std::shared_ptr<RoomFeature>& feature : features_)
        feature->leave();
    features_.clear();
    if (subtitles_)
        subtitles_->stop();
    player_.stop();
}

QRectF HDVideoViewController::getNormalScreen()
{
    // A 320 x 568 window gives 568 x 320; one that is already wider than tall is returned
    // unchanged.
    const QRectF bounds(0, 0, Window::kWidth, Window::kHeight);
    return bounds.width() > bounds.height() ? bounds : QRectF(0, 0, bounds.height(), bounds.width());
}

void HDVideoViewController::loadView()
{
    // Built for the landscape screen whatever the window shows while the view loads.
    auto* root = new View(getNormalScreen());
    setViewBackgroundColor(root, Qt::black);
    setView(root);
}

void HDVideoViewController::viewDidLoad()
{
    LuvoBaseVideoViewController::viewDidLoad();
    bPromptIfNotWiFi_ = true;
    bShowNavBar_ = true;
    buildViews();
    buildFeatures();
    watchRoomState();
    // With the guide on screen no hiding is scheduled here, so the bars stay while the user reads
    // about them.
    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("V40HDRoomGuide"))) {
        // The guide was seen: the bars hide by themselves.
        scheduleNavbar();
        if (guideView_)
            delete guideView_.data();
        setViewHidden(btnMask_, true);
    } else {
        setViewHidden(guideView_, false);
        // Stored as soon as the guide shows, not when it is dismissed, so leaving in the middle of
        // it does not bring it back at the next load.
        UserDefaults::standardUserDefaults().setBoolForKey(true, QStringLiteral("V40HDRoomGuide"));
        UserDefaults::standardUserDefaults().synchronize();
    }
    // Comes last, so that the views, the features and the state watchers exist before the
    // connection's first frame can arrive.
    openWSByHttp();
}

void HDVideoViewController::viewWillAppear(bool animated)
{
    LuvoBaseVideoViewController::viewWillAppear(animated);
    // This also runs on coming back from a pushed screen such as recharge, when the network or the
    // balance may have changed since the viewer was last seen.
    if (navBar_)
        navBar_->updateCarrierButton(bShowNavBar_);
    updateMoney();
}

void HDVideoViewController::viewWillDisappear(bool animated)
{
    LuvoBaseVideoViewController::viewWillDisappear(animated);
    // The screens the room pushes (red packets, recharge, rankings, pages) show their bar with its
    // back button again.
    if (NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false);
    cancelScheduledNavbar();
}

// --- Frames -----------------------------------------------------------------------------------------

void HDVideoViewController::registerFrameHandlers()
{
    // Made before the tag range is registered, because the frame table calls it without a null
    // check.
    sharedHandlers_ = std::make_unique<RoomFrameHandlers>(*this, roomState());
    // The whole range of tags: the dispatcher's fallback never sees frames that name a module, and
    // those too have only their "desc" here.
    channel().dispatcher().onTagRange(
        this, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
        [this](int tag, const QVariantMap& frame) { onReceiveWebSocketMsgWithInfo(tag, frame); });
}

void HDVideoViewController::onReceiveWebSocketMsgWithInfo(int msgTag, const QVariantMap& frame)
{
    namespace T = RoomMsgTag;
    switch (msgTag) {
    case T::kRoomOwnerInfo: sharedHandlers_->onReceiveRoomOwnerInfoMsg(frame); return;
    case T::kAudienceList:
    case T::kAudienceRefresh:
    case T::kUserOut:
    case T::kAudienceChange:
    case T::kUserIn:
    case T::kGiftList:
    case T::kGift: featureFrames_.dispatch(msgTag, frame); return;
    case T::kRtmpUrl: onReceiveRtmpUrlMsg(frame); return;
    case T::kLiveEnd: onReceiveLiveEndMsg(); return;
    case T::kKick: sharedHandlers_->onReceiveKickSomeoneMsg(frame); return;
    case T::kReflashMoney: sharedHandlers_->onReceiveReflashMoneyMsg(frame); return;
    case T::kSubtitle: onReceiveSubtitle(frame); return;
    case T::kBuyTicket: sharedHandlers_->onReceiveBuyTicket(frame); return;
    default: onReceiveErrorMsg(frame); return;
    }
}

void HDVideoViewController::onReceiveErrorMsg(const QVariantMap& frame)
{
    // A missing "desc" reads as an empty string, so a frame without one passes with nothing shown.
    const QString desc = frame.value(QStringLiteral("desc")).toString();
    if (!desc.isEmpty())
        showToastView(desc);
}

void HDVideoViewController::updateMoney()
{
    // The panel is made on the first gift list reply; until then there is no balance to refresh.
    // With no user record it shows 0.
    if (!luvoGiftSelectPanel_)
        return;
    const std::shared_ptr<MeInfo> me = context().user();
    luvoGiftSelectPanel_->updateMoneyWithMoneyNumber(me ? me->money : 0);
}

// --- Video ------------------------------------------------------------------------------------------

QString HDVideoViewController::streamAddress(const QVariantMap& frame) const
{
    // With addresses A and B in the list, B is tried. If B is not playable the result comes from
    // "mediaAddress", not from the address an earlier frame left; that one counts only when the
    // list is empty or absent.
    const QVariantList addresses = frame.value(QStringLiteral("addressList")).toList();
    const QString address = addresses.isEmpty() ? videoUrl() : RoomFrameHandlers::playableAddress(addresses.last());
    return !address.isEmpty() ? address
                              : RoomFrameHandlers::playableAddress(frame.value(QStringLiteral("mediaAddress")));
}

void HDVideoViewController::streamMissing()
{
    // The user may leave during the half second. Without the isExiting() check the normal room
    // would then open after they had already gone.
    Clock::after(kReturnToNormalRoomMs, this, [this] {
        if (!isExiting())
            endHDMode(RoomVideoTypeMenu::kVideoTypeHD);
    });
}

void HDVideoViewController::onReceiveRtmpUrlMsg(const QVariantMap& frame)
{
    // The first of these frames of a connection has completed the entry (the channel's: loading
    // view gone, heartbeat, gift list asked for).
    setVideoUrl(streamAddress(frame));
    if (videoUrl().isNull()) {
        streamMissing();
        return;
    }
    // The answer may come after the viewer is gone, so the callback holds a guarded pointer
    // instead of this.
    QPointer<HDVideoViewController> self(this);
    getUnicomFreeVideoUrl([self](bool playable) {
        if (!self)
            return;
        if (!playable) {
            // Clearing the address keeps a later playVideo(), from a retry or an alert button,
            // from starting a stream that was refused: it returns on an empty address.
            self->setVideoUrl({});
            return;
        }
        self->playVideo();
    });
}

void HDVideoViewController::onReceiveLiveEndMsg()
{
    stopVideo();
    broadcastEnded();
}

void HDVideoViewController::broadcastEnded()
{
    // The tag is how alertViewDidDismissWithButtonIndex recognises this alert and goes on to the
    // normal room. Without it the button would just close the alert.
    if (AlertView* alert = showAlertViewWithTitle(localizedString(QStringLiteral("Broadcast ends")), QString(), this,
                                                  localizedString(QStringLiteral("确定"))))
        alert->setTag(kTagLiveEndAlert);
}

QWidget* HDVideoViewController::videoView()
{
    return videoView_;
}

QWidget* HDVideoViewController::navBarView()
{
    return navBar_ ? navBar_->view() : nullptr;
}

// Goes through its checks in order: the ticket, the mobile data question, a player already running
// or no view to draw on, then an empty or overlong address. A failed check returns without
// touching the player, so a call during playback does not restart the stream.
void HDVideoViewController::playVideo()
{
    if (!ticket().mayPlayStream())
        return;
    // Network state 2 is handled as mobile data. The flag drops before the alert shows, so the
    // playVideo() call from the "我要观看" button gets past this check instead of asking again.
    if (LuvoTools::checkNetworkState() == 2 && !bUnicomFreeMode() && bPromptIfNotWiFi_) {
        bPromptIfNotWiFi_ = false;
        if (AlertView* alert = showAlertViewWithTitle(localizedString(QStringLiteral("您正在使用数据流量")), QString(),
                                                      this, localizedString(QStringLiteral("暂不观看")),
                                                      {localizedString(QStringLiteral("我要观看"))}))
            alert->setTag(kTagMobileDataAlert);
        return;
    }
    if (player_.handle() || !videoView_)
        return;
    // The limit is on UTF-8 bytes, which can outnumber the characters of the address: 511 bytes
    // pass and 512 are refused.
    const QByteArray url = videoUrl().toUtf8();
    if (url.isEmpty())
        return;
    // The open record holds 511 bytes and its terminator: a longer address is refused, never cut.
    if (url.size() > kMaxVideoUrlLength) {
        LUVO_LOG(QStringLiteral("stream address of %1 bytes refused").arg(url.size()));
        return;
    }
    videoView_->setAudioMode(false);
    playingUrl_ = videoUrl();
    const QRectF screen = getNormalScreen();
    player_.start(videoView_.data(), QSize(int(screen.width()), int(screen.height())), url);
}

void HDVideoViewController::stopVideo()
{
    // Read before stop(), after which the handle no longer tells whether a stream was playing. The
    // picture is cleared only if one was; otherwise the view keeps what it shows.
    const bool playing = player_.handle() != nullptr;
    player_.stop();
    if (playing && videoView_)
        videoView_->setImage(QImage());
}

// --- Alerts, leaving and the normal room ---------------------------------------------------------

void HDVideoViewController::alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex)
{
    LuvoBaseVideoViewController::alertViewDidDismissWithButtonIndex(alertView, buttonIndex);
    switch (alertView->tag()) {
    case kTagMobileDataAlert:
        // Index 1 is "我要观看", the button after the cancel button; any other index leaves the room.
        if (buttonIndex == 1)
            playVideo();
        else
            onBackButtonTaped(nullptr);
        break;
    case kTagLiveEndAlert: endHDMode(RoomVideoTypeMenu::kVideoTypeHD); break;
    default: break;
    }
}

void HDVideoViewController::endHDMode(int videoType)
{
    // Room and mode are copied before leaving, because the delayed call below may run when this
    // viewer no longer exists.
    const int room = roomID();
    const int mode = roomMode();
    onBackButtonTaped(nullptr);
    // The normal room takes the chosen video type once its host's record arrives.
    Clock::after(kReturnToNormalRoomMs, nullptr, [room, mode, videoType, app = context().app] {
        // The call is tied to no object and does not capture the viewer, so leaving does not
        // cancel it; what it does need, the app, is checked here.
        if (app)
            app->enterVideoChatRoomWithExtraInfo(
                room, {{QStringLiteral("roomMode"), mode}, {QStringLiteral("VideoType"), videoType}});
    });
}

// Stops what runs on a clock (the comments, the short gift bar's timer, the hiding of the bars)
// and lets the features leave before the base takes the viewer away. endHDMode() comes through
// here too, with a null sender.
void HDVideoViewController::onBackButtonTaped(QObject* sender)
{
    if (subtitles_)
        subtitles_->stop();
    if (shortGiftBar_)
        shortGiftBar_->cancelHide();
    navbarTask_.cancel();
    for (const std::shared_ptr<RoomFeature>& feature : features_)
        feature->leave();
    LuvoBaseVideoViewController::onBackButtonTaped(sender);
}

// --- Ticketed show -----------------------------------------------------------------------------------

bool HDVideoViewController::showsTicket(const RoomBuyTicketInfo& info)
{
    // Only liveState 0 with an empty clip address fails this test. The normal room then opens with
    // the plain video type, where the end of the broadcast and a missing stream ask for HD.
    if (!info.ticketInfo->videoUrl.isEmpty() || info.liveState != 0)
        return true;
    endHDMode(RoomVideoTypeMenu::kVideoTypeVideo);
    return false;
}

void HDVideoViewController::buyTicketBtnAdded()
{
    // Over the bar, where the bar would otherwise cover it and take its taps; the gift button makes
    // room for it at the bar's end.
    if (Button* button = ticket().buyTicketBtn(); button && superview(button) == view() && bottomBar_)
        insertSubviewAboveSubview(view(), button, bottomBar_);
    resetGiftBtnFrameInHD(false);
}

void HDVideoViewController::countdownAdded()
{
    if (LuvoCountdownLabel* label = ticket().countdownLabel(); label && subtitleView_)
        insertSubviewBelowSubview(view(), label, subtitleView_);
    placeCountdownLabel();
}

void HDVideoViewController::resetGiftBtnFrameInHD(bool reset)
{
    if (!btnGift_ || !bottomBar_)
        return;
    const QRectF frame = viewFrame(btnGift_);
    // On a bar 568 wide the gift button stands at 500 when reset and at 425 otherwise, which frees
    // 75 points for the buy button at the bar's end.
    const qreal x = viewFrame(bottomBar_).width() - (reset ? 68 : 143);
    setViewFrame(btnGift_, QRectF(x, frame.y(), frame.width(), frame.height()));
}

void HDVideoViewController::addBuyTicketInBottomBar()
{
    const std::shared_ptr<RoomBuyTicketInfo> info = ticket().roomBuyTicketInfo();
    if (!bottomBar_ || !info || info->liveState == 0 || !ticket().isBuyTicketRoom())
        return;
    const QRectF before = viewFrame(bottomBar_);
    // The stretch to the full landscape width lasts only while the buy button is made, so anything
    // measured from the bar during that call sees the whole screen's width. A bar that is not
    // wider than tall is left alone.
    if (before.width() > before.height())
        setViewFrame(bottomBar_, QRectF(before.x(), before.y(), getNormalScreen().width(), before.height()));
    ticket().initBuyTicketBtnWithAboveView(bottomBar_, bottomBar_);
    // The saved frame goes back before the gift button is placed, since resetGiftBtnFrameInHD()
    // counts from the bar's current width.
    setViewFrame(bottomBar_, before);
    resetGiftBtnFrameInHD(false);
}

void HDVideoViewController::trySeeStart()
{
    const std::shared_ptr<RoomBuyTicketInfo> info = ticket().roomBuyTicketInfo();
    // With no ticket record, another ticket state or room mode 0, only the base's part of the
    // start runs.
    if (info && info->ticketState == 2 && roomMode() > 0) {
        ticket().initBuyTicketBtnWithAboveView(view(), bottomBar_); // over the bar, as before the show
    }
    LuvoBaseVideoViewController::trySeeStart();
}
