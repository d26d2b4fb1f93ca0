// The HD viewer's load, its frames and their handlers, the player, the ticketed show and leaving.
#include "Luvo/HDRoom/HDVideoViewController.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomMoney.h"
#include "Luvo/Room/RoomTicketFrame.h"
#include "Luvo/Room/RoomVideoTypeMenu.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomGifts/GiftSequenceAnimView.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/media/video_view.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/user_defaults.h"
#include "platform/window.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A frame's text that may be missing, JSON null or empty: null for all three.
QString textOrNull(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return {};
    return value.toString();
}

} // namespace

HDVideoViewController::HDVideoViewController(QObject* parent) : LuvoBaseVideoViewController(parent)
{
    // Every gift on the frame-sequence player, over the stage; no award banners here.
    giftPlayer_.setViews([this] { return stageView(); }, [] { return nullptr; });
    giftPlayer_.setFactory([](QWidget* stage, std::shared_ptr<GiftMsgInfo> gift) {
        return std::make_shared<GiftSequenceAnimView>(stage, std::move(gift));
    });
}

HDVideoViewController::~HDVideoViewController()
{
    giftPlayer_.stop(true);
    stopDisplayLink();
    if (videoHandle_) {
        MPlayerStop(videoHandle_);
        MPlayerDestroy(videoHandle_);
        videoHandle_ = nullptr;
    }
}

QRectF HDVideoViewController::getNormalScreen()
{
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
    roomState().watch(this, RoomState::Area::Ticket, [this] {
        if (roomState().buyButtonInBar)
            addBuyTicketInBottomBar();
        else
            resetGiftBtnFrameInHD(true);
    });
    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("V40HDRoomGuide"))) {
        // The guide was seen: the bars hide by themselves.
        scheduleNavbar();
        if (guideView_)
            delete guideView_.data();
        setViewHidden(btnMask_, true);
    } else {
        setViewHidden(guideView_, false);
        UserDefaults::standardUserDefaults().setBoolForKey(true, QStringLiteral("V40HDRoomGuide"));
        UserDefaults::standardUserDefaults().synchronize();
    }
    openWSByHttp();
}

void HDVideoViewController::viewWillAppear(bool animated)
{
    LuvoBaseVideoViewController::viewWillAppear(animated);
    updateUnicomButton();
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
    // Every frame the channel does not keep comes here, whatever its tag: the viewer has its own
    // table, and a frame without a handler only shows its "desc". (The dispatcher's fallback never
    // sees frames without a module, so the viewer takes the whole range of tags instead.)
    RoomFrameDispatcher& frames = channel().dispatcher();
    frames.onTagRange(this, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                      [this](int tag, const QVariantMap& frame) { onReceiveWebSocketMsgWithInfo(tag, frame); });
}

void HDVideoViewController::onReceiveWebSocketMsgWithInfo(int msgTag, const QVariantMap& frame)
{
    namespace T = RoomMsgTag;
    switch (msgTag) {
    case T::kRoomOwnerInfo: onReceiveRoomOwnerInfoMsg(frame); break;
    case T::kAudienceList:
    case T::kAudienceRefresh:
    case T::kUserOut:
    case T::kAudienceChange:
    case T::kUserIn: onReceiveAudienceMsg(frame); break;
    case T::kGiftList: onReceiveGiftListMsg(frame); break;
    case T::kGift: onReceiveGiftMsg(frame); break;
    case T::kRtmpUrl: onReceiveRtmpUrlMsg(frame); break;
    case T::kLiveEnd: onReceiveLiveEndMsg(); break;
    case T::kKick: onReceiveKickSomeoneMsg(frame); break;
    case T::kReflashMoney: onReceiveReflashMoneyMsg(frame); break;
    case T::kSubtitle: onReceiveSubtitle(frame); break;
    case T::kBuyTicket: onReceiveBuyTicket(frame); break;
    default: onReceiveErrorMsg(frame); break;
    }
}

void HDVideoViewController::onReceiveErrorMsg(const QVariantMap& frame)
{
    const QString desc = frame.value(QStringLiteral("desc")).toString();
    if (!desc.isEmpty())
        showToastView(desc);
}

void HDVideoViewController::onReceiveRoomOwnerInfoMsg(const QVariantMap& frame)
{
    const QString nickname = frame.value(QStringLiteral("roomOwner"))
                                 .toMap()
                                 .value(QStringLiteral("userInfo"))
                                 .toMap()
                                 .value(QStringLiteral("nickname"))
                                 .toString();
    if (roomNameLabel_)
        roomNameLabel_->setText(nickname);
    setNickName(nickname);
    sendMsg(RoomFrames::audienceList(0));
}

void HDVideoViewController::onReceiveAudienceMsg(const QVariantMap& frame)
{
    upDateNavbarViewWithNickNameAndRoomAudienceCount(nickName(), jsonInt(frame.value(QStringLiteral("userCount"))));
    if (jsonInt(frame.value(QStringLiteral("MsgTag"))) != RoomMsgTag::kUserIn)
        return;
    const QVariantMap user = frame.value(QStringLiteral("userInfo")).toMap();
    if (jsonInt(user.value(QStringLiteral("isMys"))) == 1 && myUserId() != 0 &&
        jsonInt(user.value(QStringLiteral("originalId"))) == myUserId())
        myMysId_ = jsonInt(user.value(QStringLiteral("userId")));
}

void HDVideoViewController::onReceiveGiftListMsg(const QVariantMap& frame)
{
    if (!luvoGiftSelectPanel_) {
        luvoGiftSelectPanel_ = LuvoGiftSelectPanel::create();
        luvoGiftSelectPanel_->setDelegate(this);
        addSubview(view(), luvoGiftSelectPanel_);
        // Above the video and the comments, below the guide and the compose bar.
        if (btnMask_)
            luvoGiftSelectPanel_->stackUnder(btnMask_);
    }
    luvoGiftSelectPanel_->updateWithGiftDictionary(frame);
    luvoGiftSelectPanel_->hide();
    updateMoney();
}

void HDVideoViewController::setGiftResUrl(GiftInfo& gift) const
{
    if (luvoGiftSelectPanel_ && luvoGiftSelectPanel_->gifts().giftResInfo)
        luvoGiftSelectPanel_->gifts().giftResInfo->setGiftResUrl(gift);
}

void HDVideoViewController::onReceiveGiftMsg(const QVariantMap& frame)
{
    const bool mine = myUserId() != 0 && jsonInt(frame.value(QStringLiteral("sUserId"))) == myUserId();
    const QString sender =
        mine ? localizedString(QStringLiteral("Me")) : frame.value(QStringLiteral("sNickname")).toString();
    const int count = jsonInt(frame.value(QStringLiteral("giftCount")));
    const QString line =
        QStringLiteral("%1 %2 %3%4%5")
            .arg(sender, localizedString(QStringLiteral("送出")))
            .arg(count)
            .arg(frame.value(QStringLiteral("unit")).toString(), frame.value(QStringLiteral("giftName")).toString());
    addSubtitleMySubtitle(line, mine);

    auto gift = std::make_shared<GiftInfo>();
    setJSONObjectValue(frame, *gift);
    setGiftResUrl(*gift);
    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("giftAnimationDisabled")) ||
        count < kGiftAnimationMinCount)
        return;
    auto message = std::make_shared<GiftMsgInfo>();
    message->giftInfo = gift;
    message->count = count;
    giftPlayer_.queueGift(message);
}

void HDVideoViewController::onReceiveLiveEndMsg()
{
    stopVideo();
    if (AlertView* alert = showAlertViewWithTitle(localizedString(QStringLiteral("Broadcast ends")), QString(), this,
                                                  localizedString(QStringLiteral("确定"))))
        alert->setTag(kTagLiveEndAlert);
}

void HDVideoViewController::onReceiveKickSomeoneMsg(const QVariantMap& frame)
{
    const int kicked = jsonInt(frame.value(QStringLiteral("dUserId")));
    const bool me = (myUserId() != 0 && kicked == myUserId()) || (myMysId_ != 0 && kicked == myMysId_);
    if (!me)
        return;
    stopVideo();
    showPlainTextNoticeView({},
                            luvo_tools_detail::localizedFormat("Oops! kicked out of the room for%@",
                                                               {frame.value(QStringLiteral("sNickname")).toString()}),
                            localizedString(QStringLiteral("I Got It")), localizedString(QStringLiteral("防踢法宝")),
                            kNoticeModeKicked);
}

void HDVideoViewController::onReceiveReflashMoneyMsg(const QVariantMap& frame)
{
    const qint64 money = frameLeftMoney(frame);
    if (std::shared_ptr<MeInfo> me = context().user())
        me->money = money;
    updateMoney();
}

void HDVideoViewController::updateMoney()
{
    if (!luvoGiftSelectPanel_)
        return;
    const std::shared_ptr<MeInfo> me = context().user();
    luvoGiftSelectPanel_->updateMoneyWithMoneyNumber(me ? me->money : 0);
}

// --- Video ------------------------------------------------------------------------------------------

void HDVideoViewController::onReceiveRtmpUrlMsg(const QVariantMap& frame)
{
    const QVariantList addresses = frame.value(QStringLiteral("addressList")).toList();
    if (!addresses.isEmpty())
        setVideoUrl(RoomFrameHandlers::playableAddress(addresses.last()));
    if (textOrNull(videoUrl()).isNull())
        setVideoUrl(RoomFrameHandlers::playableAddress(frame.value(QStringLiteral("mediaAddress"))));
    if (videoUrl().isEmpty()) {
        // Nothing to show full screen: back to the normal room.
        Clock::after(kReturnToNormalRoomMs, this, [this] {
            if (!isExiting())
                endHDMode(RoomVideoTypeMenu::kVideoTypeHD);
        });
        return;
    }
    // The channel has completed the entry with the first stream address of the connection.
    QPointer<HDVideoViewController> self(this);
    getUnicomFreeVideoUrl([self](bool playable) {
        if (!self)
            return;
        if (!playable) {
            self->setVideoUrl({});
            return;
        }
        self->playVideo();
    });
}

QWidget* HDVideoViewController::videoView()
{
    return videoView_;
}

void HDVideoViewController::playVideo()
{
    if (LuvoTools::checkNetworkState() == 2 && !bUnicomFreeMode() && bPromptIfNotWiFi_) {
        bPromptIfNotWiFi_ = false;
        if (AlertView* alert = showAlertViewWithTitle(localizedString(QStringLiteral("您正在使用数据流量")), QString(),
                                                      this, localizedString(QStringLiteral("暂不观看")),
                                                      {localizedString(QStringLiteral("我要观看"))}))
            alert->setTag(kTagMobileDataAlert);
        return;
    }
    if (videoHandle_ || !videoView_)
        return;
    const QByteArray url = videoUrl().toUtf8();
    if (url.isEmpty())
        return;
    // The open record holds 511 bytes and its terminator: a longer address is refused, never cut.
    if (url.size() > kMaxVideoUrlLength) {
        LUVO_LOG(QStringLiteral("stream address of %1 bytes refused").arg(url.size()));
        return;
    }
    MEngineHandle* player = MPlayerCreate(nullptr);
    if (!player)
        return;
    MPlayerOpenParams params{};
    params.view = videoView_.data();
    params.left = 0;
    params.top = 0;
    params.right = int(getNormalScreen().width());
    params.bottom = int(getNormalScreen().height());
    params.renderMode = 0;
    std::memcpy(params.url, url.constData(), size_t(url.size()));
    videoView_->setAudioMode(false);
    playingUrl_ = videoUrl();
    if (MPlayerOpen(player, &params) != 0 || MPlayerStart(player) != 0) {
        MPlayerDestroy(player);
        return;
    }
    videoHandle_ = player;
}

void HDVideoViewController::stopVideo()
{
    if (!videoHandle_)
        return;
    MPlayerStop(videoHandle_);
    MPlayerDestroy(videoHandle_);
    videoHandle_ = nullptr;
    if (videoView_)
        videoView_->setImage(QImage());
}

// --- Alerts, leaving and the normal room ---------------------------------------------------------

void HDVideoViewController::alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex)
{
    LuvoBaseVideoViewController::alertViewDidDismissWithButtonIndex(alertView, buttonIndex);
    switch (alertView->tag()) {
    case kTagMobileDataAlert:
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
    const int room = roomID();
    const int mode = roomMode();
    onBackButtonTaped(nullptr);
    // The normal room takes the chosen video type once its host's record arrives.
    Clock::after(kReturnToNormalRoomMs, nullptr, [room, mode, videoType, context = context()] {
        if (LuvoEntryPoints* app = context.app)
            app->enterVideoChatRoomWithExtraInfo(
                room, {{QStringLiteral("roomMode"), mode}, {QStringLiteral("VideoType"), videoType}});
    });
}

void HDVideoViewController::onBackButtonTaped(QObject* sender)
{
    stopDisplayLink();
    giftPanelTimer_.reset();
    navbarTask_.cancel();
    giftPlayer_.stop(true);
    LuvoBaseVideoViewController::onBackButtonTaped(sender);
}

// --- Ticketed show -----------------------------------------------------------------------------------

void HDVideoViewController::onReceiveBuyTicket(const QVariantMap& frame)
{
    const std::shared_ptr<RoomBuyTicketInfo> info = readBuyTicketFrame(frame);
    const std::shared_ptr<TicketInfo> ticket = info->ticketInfo;
    setRoomBuyTicketInfo(info);

    const double now = double(Clock::now()) / 1000.0;
    const double startSale = ticket->startSaleTime / 1000.0;
    const double endSale = ticket->endSaleTime / 1000.0;
    const double start = ticket->startTime / 1000.0;

    setIsBuyTicketRoom(true); // the channel has completed the entry
    if (ticket->videoUrl.isEmpty() && info->liveState == 0) {
        endHDMode(RoomVideoTypeMenu::kVideoTypeVideo);
        return;
    }
    if (info->liveState != 0) {
        startLiveWithAboveView(view(), videoView_);
        return;
    }
    if (!ticket->videoUrl.isEmpty())
        initPreviewVideoViewWithAboveView(view(), videoView_);
    else
        previewVideoStop();
    if (startSale < now && start > now) {
        initCountdownLabelWithBelowView(view(), subtitleView_);
        placeCountdownLabel();
    } else
        countdownTimerInvalidate();
    if (info->ticketState != 2) {
        removeBuyTicketBtn();
        resetGiftBtnFrameInHD(true);
    } else if (startSale < now && endSale > now) {
        // The gift button makes room for it at the bar's end, so it stands over the bar, where the
        // bar would otherwise cover it and take its taps.
        initBuyTicketBtnWithAboveView(view(), bottomBar_);
        resetGiftBtnFrameInHD(false);
    }
}

void HDVideoViewController::resetGiftBtnFrameInHD(bool reset)
{
    if (!btnGift_ || !bottomBar_)
        return;
    const QRectF frame = viewFrame(btnGift_);
    const qreal x = viewFrame(bottomBar_).width() - (reset ? 68 : 143);
    setViewFrame(btnGift_, QRectF(x, frame.y(), frame.width(), frame.height()));
}

void HDVideoViewController::addBuyTicketInBottomBar()
{
    const std::shared_ptr<RoomBuyTicketInfo> info = roomBuyTicketInfo();
    if (!bottomBar_ || !info || info->liveState == 0 || !isBuyTicketRoom())
        return;
    const QRectF before = viewFrame(bottomBar_);
    if (before.width() > before.height())
        setViewFrame(bottomBar_, QRectF(before.x(), before.y(), getNormalScreen().width(), before.height()));
    initBuyTicketBtnWithAboveView(bottomBar_, bottomBar_);
    setViewFrame(bottomBar_, before);
    resetGiftBtnFrameInHD(false);
}

void HDVideoViewController::trySeeStart()
{
    const std::shared_ptr<RoomBuyTicketInfo> info = roomBuyTicketInfo();
    if (info && info->ticketState == 2 && roomMode() > 0) {
        initBuyTicketBtnWithAboveView(view(), bottomBar_); // over the bar, as before the show
        resetGiftBtnFrameInHD(false);
    }
    LuvoBaseVideoViewController::trySeeStart();
}
