// The normal room's stage and video: the video type (HD, video, sound only) with its stored choice
// and its drop-down, the stage switch between the video, the host's camera and the host's news,
// the live start and end frames, and the player handle.
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/News/RoomNewsView.h"
#include "Luvo/Room/LiveShowView.h"
#include "Luvo/Room/RoomVideoTypeMenu.h"
#include "Luvo/RoomChannel/RoomFrames.h"

#include "native/src/engine/mengine.h"
#include "platform/diagnostics.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/user_defaults.h"

#include <cstring>

namespace {

const QString kVideoTypeKey = QStringLiteral("videoType");
// The longest play address the engine takes, suffix included (a longer one is refused, never cut).
constexpr int kMaxPlayUrlLength = 511;
constexpr int kTagCarrierAlert = 999;
constexpr qint64 kHDSwitchDelayMs = 500;

} // namespace

// --- Video type -------------------------------------------------------------------------------------

void VideoChatViewController::checkVideoType()
{
    if (!isOwnRoom())
        setViewHidden(d_->videoTypeMenu_->videoButton(), false);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    d_->selectedVideoType_ = int(defaults.integerForKey(kVideoTypeKey));
    if (d_->selectedVideoType_ == RoomVideoTypeMenu::kVideoTypeHD) {
        // A stored HD choice never survives into a new visit of the normal room.
        d_->selectedVideoType_ =
            LuvoTools::is3GWifi() ? RoomVideoTypeMenu::kVideoTypeVideo : RoomVideoTypeMenu::kVideoTypeAudio;
        defaults.setIntegerForKey(d_->selectedVideoType_, kVideoTypeKey);
        defaults.synchronize();
    }
    d_->videoTypeMenu_->showVideoType(d_->selectedVideoType_ + 1);
}

void VideoChatViewController::changeVideoMode(int type)
{
    setViewHidden(d_->videoTypeMenu_->downView(), true);
    if (type == RoomVideoTypeMenu::kVideoTypeHD && (!videoUrl().isEmpty() || isBuyTicketRoom())) {
        // The full-screen viewer takes over: this room leaves, the viewer opens half a second later.
        const int room = roomID();
        const int mode = std::max(1, roomMode());
        onBackButtonTaped(nullptr);
        Clock::after(kHDSwitchDelayMs, nullptr, [room, mode, app = context().app] {
            if (app)
                app->enterVideoChatRoomWithExtraInfo(room, {{QStringLiteral("roomMode"), mode}});
        });
        return;
    }
    d_->videoTypeMenu_->showVideoType(type + 1);
    d_->selectedVideoType_ = type;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setIntegerForKey(type, kVideoTypeKey);
    defaults.synchronize();
    if (!videoUrl().isEmpty() && !isOwnRoom()) {
        stopVideo();
        playVideo();
    }
}

// --- Player -----------------------------------------------------------------------------------------

namespace {

// A player on `url` drawing into `view`, running; null when it cannot be made, opened or started.
MEngineHandle* startPlayer(VideoView* view, const QByteArray& url)
{
    MEngineHandle* player = MPlayerCreate(nullptr);
    if (!player)
        return nullptr; // no media engine in this run
    MPlayerOpenParams params{};
    params.view = view;
    params.right = int(viewFrame(view).width());
    params.bottom = int(viewFrame(view).height());
    params.renderMode = 0;
    std::memcpy(params.url, url.constData(), size_t(url.size()));
    if (MPlayerOpen(player, &params) != 0 || MPlayerStart(player) != 0) {
        MPlayerDestroy(player);
        return nullptr;
    }
    return player;
}

} // namespace

void VideoChatViewController::playVideo()
{
    if (d_->player_ || !d_->videoView_ || isOwnRoom())
        return;
    QString url = videoUrl();
    if (url.isEmpty())
        return;
    const bool audioOnly = d_->selectedVideoType_ == RoomVideoTypeMenu::kVideoTypeAudio;
    d_->videoView_->setAudioMode(audioOnly);
    if (audioOnly) // the suffix joins an existing query instead of starting a second one
        url += url.contains(QLatin1Char('?')) ? QStringLiteral("&only-audio=1") : QStringLiteral("?only-audio=1");
    const QByteArray address = url.toUtf8();
    if (address.size() > kMaxPlayUrlLength) {
        LUVO_LOG(QStringLiteral("play address refused: %1 bytes").arg(address.size()));
        return;
    }
    d_->player_ = startPlayer(d_->videoView_, address);
    d_->playingUrl_ = d_->player_ ? url : QString();
}

void VideoChatViewController::playAudio()
{
    if (d_->player_ || !d_->videoView_)
        return;
    const QString audioAddress = d_->lianMai_ ? d_->lianMai_->audioAddress() : QString();
    const QByteArray address = audioAddress.toUtf8();
    if (address.isEmpty() || address.size() > kMaxPlayUrlLength)
        return;
    d_->player_ = startPlayer(d_->videoView_, address);
    d_->playingUrl_ = d_->player_ ? audioAddress : QString();
}

void VideoChatViewController::stopVideo()
{
    if (!d_->player_)
        return;
    MPlayerStop(d_->player_);
    MPlayerDestroy(d_->player_);
    d_->player_ = nullptr;
    d_->playingUrl_.clear();
    if (d_->videoView_)
        d_->videoView_->setImage(QImage());
}

void VideoChatViewController::UnicomTimerAction()
{
    if (!bUnicomFreeMode())
        return;
    stopVideo();
    if (AlertView* alert = showAlertViewWithTitle(localizedString(QStringLiteral("时效已到")), QString(), this,
                                                  localizedString(QStringLiteral("下次再说")),
                                                  {localizedString(QStringLiteral("继续订购"))}))
        alert->setTag(kTagCarrierAlert);
}

// --- Stage ------------------------------------------------------------------------------------------

QWidget* VideoChatViewController::currentStageView() const
{
    const QList<QWidget*> views = d_->stageView_ ? subviews(d_->stageView_) : QList<QWidget*>();
    return views.isEmpty() ? nullptr : views.first();
}

LiveShowView* VideoChatViewController::liveShowView() const
{
    return d_->liveShowView_;
}

void VideoChatViewController::removeStageView(QWidget* current)
{
    if (current == d_->videoView_) {
        setViewHidden(d_->videoTypeMenu_->unicomBtn(), true);
        d_->videoView_->setImage(QImage());
        removeFromSuperview(d_->videoView_); // held by the room (Retained)
    } else if (current == d_->newsView_) {
        d_->newsView_->removeContentView();
        removeFromSuperview(d_->newsView_);
    } else if (auto* live = qobject_cast<LiveShowView*>(current)) {
        removeFromSuperview(live);
        d_->liveShowView_ = nullptr;
        setOwnCameraShowing(false);
    }
}

void VideoChatViewController::changeStageView(int stage)
{
    d_->stageType_ = stage;
    if (!d_->stageView_)
        return;
    QWidget* current = currentStageView();
    const bool isVideo = current && current == d_->videoView_;
    const bool isNews = current && current == d_->newsView_;
    const bool isLive = qobject_cast<LiveShowView*>(current) != nullptr;
    if (!isVideo && !isNews && !isLive)
        current = nullptr; // another view at the back (a ticket view): no stage yet
    const QRectF frame(QPointF(0, 0), viewFrame(d_->stageView_).size());
    switch (stage) {
    case kStageVideo:
        if (isVideo)
            return;
        if (current)
            removeStageView(current);
        insertSubviewAtIndex(d_->stageView_, d_->videoView_, 0);
        setViewFrame(d_->videoView_, frame);
        setViewHidden(d_->videoView_, false);
        return;
    case kStageNews:
        if (isNews)
            return;
        if (current)
            removeStageView(current);
        insertSubviewAtIndex(d_->stageView_, d_->newsView_, 0);
        setViewFrame(d_->newsView_, frame);
        setViewHidden(d_->newsView_, false);
        d_->newsView_->addContentView();
        return;
    default: {
        if (isLive)
            return; // the camera is not restarted
        if (current)
            removeStageView(current);
        auto* live = new LiveShowView(this);
        live->startLiveShow(d_->stageView_);
        setViewFrame(live, frame);
        d_->liveShowView_ = live;
        setOwnCameraShowing(true); // received gifts and banners are dropped while the camera shows
        return;
    }
    }
}

void VideoChatViewController::sendLiveStartMsg(int stage)
{
    if (stage == d_->stageType_)
        return;
    sendMsg(RoomFrames::liveStart(stage));
    d_->stageType_ = stage;
}

void VideoChatViewController::sendLiveEndMsg()
{
    if (d_->stageType_ != kStageLiveShow && d_->stageType_ != kStageNews)
        return;
    // A room whose socket already closed (the server closed it, then the room leaves) has nobody
    // to tell; a send there would raise the connection error alert over the leaving room.
    if (isConnected())
        sendMsg(RoomFrames::liveEnd(d_->stageType_));
    d_->stageType_ = 0;
}

void VideoChatViewController::trySeeStart()
{
    // No ticket yet: the try-see keeps the way to buy one on the stage, above the video.
    const std::shared_ptr<RoomBuyTicketInfo> info = roomBuyTicketInfo();
    if (info && info->ticketState == 2)
        initBuyTicketBtnWithAboveView(stageView(), videoView());
    LuvoBaseVideoViewController::trySeeStart();
}
