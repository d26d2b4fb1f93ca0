#include "Luvo/Room/RoomStage.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LianMai/LuvoLianMaiBtn.h"
#include "Luvo/LianMai/LuvoLianMaiLiveView.h"
#include "Luvo/LianMai/RoomLianMai.h"
#include "Luvo/News/LuvoNewsPostActions.h"
#include "Luvo/News/RoomNewsView.h"
#include "Luvo/Room/LiveShowView.h"
#include "Luvo/Room/RoomVideoType.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomFeature/RoomStageCorners.h"
#include "Luvo/RoomFeature/RoomState.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/RoomSeats/RoomSeats.h"
#include "Luvo/roomMore/RoomVote.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/media/video_view.h"
#include "platform/uikit/button.h"
#include "platform/user_defaults.h"

#include <algorithm>

namespace {

const QColor kMarqueeBackground(0, 0, 0, 77);

const QString kVideoTypeKey = QStringLiteral("videoType");
// The longest play address the engine takes, suffix included (a longer one is refused, never cut).
constexpr int kMaxPlayUrlLength = 511;
constexpr qint64 kHDSwitchDelayMs = 500;

} // namespace

bool RoomStage::startPlayer(const QByteArray& address)
{
    const QRectF frame = viewFrame(videoView_);
    return player_.start(videoView_.data(), QSize(int(frame.width()), int(frame.height())), address);
}

RoomStage::RoomStage(RoomStagePort& room, QWidget* parent, const QRectF& frame)
    : room_(room),
      player_(
          &room.screen(),
          [this] {
              if (playingAudioAddress_)
                  playAudio();
              else
                  playVideo();
          },
          [this] {
              // The player is stopped already: neither its last picture nor the last try's loading
              // animation stays under the alert.
              if (videoView_) {
                  videoView_->setImage(QImage());
                  videoView_->stopAnimating();
              }
              room_.streamLost();
          })
{
    auto* stage = new View(frame);
    stage->setObjectName(QStringLiteral("stageView"));
    setViewBackgroundColor(stage, Qt::black);
    addSubview(parent, stage);
    stageView_ = stage;
    const QRectF bounds(QPointF(0, 0), frame.size());

    auto* video = new VideoView;
    video->setObjectName(QStringLiteral("videoStage"));
    setViewFrame(video, bounds);
    insertSubviewAtIndex(stage, video, 0);
    videoView_ = video;
    videoViewHold_ = video;
    auto* news = new RoomNewsView;
    setViewFrame(news, bounds);
    news->setHostUserId(room.roomId());
    // The room's stage rule: the news stage is announced only when the room is not at it yet.
    news->setSendLiveStartMsg([this, owner = QPointer<LuvoBaseViewController>(&room.screen())](int type) {
        if (owner)
            sendLiveStartMsg(type);
    });
    news->setHostInfo(
        [&room] { return std::pair<QString, int>(room.roomState().headIconUrl, room.roomState().gender); });
    news->setPostActions(new LuvoNewsPostActions(&room.screen()));
    newsView_ = news;
    newsViewHold_ = news;

    // The lines that run across the stage (the marquee, the award banners) go on a layer right over
    // the video: the seats strip and the stage's buttons, added later, stay over them and keep
    // their taps, and the room's dialogs, over the whole stage, cover them. The stage starts at the
    // room's top, so the lines keep the room's coordinates.
    auto* lines = new View(bounds);
    lines->setObjectName(QStringLiteral("stageLinesView"));
    lines->setAttribute(Qt::WA_TransparentForMouseEvents);
    addSubview(stage, lines);
    linesView_ = lines;

    // The marquee's strip: its lines are 30 points high; it shows only while a line runs.
    auto* marquee = new View(QRectF(0, frame.height() - 34, frame.width(), 30));
    marquee->setObjectName(QStringLiteral("marqueeBgView"));
    marquee->setAttribute(Qt::WA_TransparentForMouseEvents);
    setViewBackgroundColor(marquee, kMarqueeBackground);
    setClipsToBounds(marquee, true);
    marquee->setHidden(true);
    addSubview(lines, marquee);
    marqueeStrip_ = marquee;
}

RoomStage::~RoomStage()
{
    stopVideo();
}

QWidget* RoomStage::currentView() const
{
    const QList<QWidget*> views = stageView_ ? subviews(stageView_) : QList<QWidget*>();
    return views.isEmpty() ? nullptr : views.first();
}

// --- Video type -------------------------------------------------------------------------------------

void RoomStage::checkVideoType()
{
    if (!room_.isOwnRoom())
        room_.showVideoTypeButton();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    selectedVideoType_ = int(defaults.integerForKey(kVideoTypeKey));
    if (selectedVideoType_ == RoomVideoType::kHD) {
        // A stored HD choice never survives into a new visit of the normal room.
        selectedVideoType_ = LuvoTools::is3GWifi() ? RoomVideoType::kVideo : RoomVideoType::kAudio;
        defaults.setIntegerForKey(selectedVideoType_, kVideoTypeKey);
        defaults.synchronize();
    }
    room_.showVideoType(selectedVideoType_ + 1);
}

void RoomStage::changeVideoMode(int type)
{
    room_.hideVideoTypeList();
    if (type == RoomVideoType::kHD && (!room_.roomState().videoUrl.isEmpty() || room_.isBuyTicketRoom())) {
        // The full-screen viewer takes over: this room leaves, the viewer opens half a second later.
        const int roomId = room_.roomId();
        const int mode = std::max(1, room_.roomMode());
        room_.screen().onBackButtonTaped(nullptr);
        Clock::after(kHDSwitchDelayMs, nullptr, [roomId, mode, app = room_.screen().context().app] {
            if (app)
                app->enterVideoChatRoomWithExtraInfo(roomId, {{QStringLiteral("roomMode"), mode}});
        });
        return;
    }
    room_.showVideoType(type + 1);
    selectedVideoType_ = type;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setIntegerForKey(type, kVideoTypeKey);
    defaults.synchronize();
    if (!room_.roomState().videoUrl.isEmpty() && !room_.isOwnRoom()) {
        room_.stopVideo();
        room_.playVideo();
    }
}

// --- Player -----------------------------------------------------------------------------------------

void RoomStage::playVideo()
{
    if (player_.handle() || !videoView_ || room_.isOwnRoom() || !room_.mayPlayStream())
        return;
    QString url = room_.roomState().videoUrl;
    if (url.isEmpty())
        return;
    const bool audioOnly = selectedVideoType_ == RoomVideoType::kAudio;
    videoView_->setAudioMode(audioOnly);
    if (audioOnly) // the suffix joins an existing query instead of starting a second one
        url += url.contains(QLatin1Char('?')) ? QStringLiteral("&only-audio=1") : QStringLiteral("?only-audio=1");
    const QByteArray address = url.toUtf8();
    if (address.size() > kMaxPlayUrlLength) {
        LUVO_LOG(QStringLiteral("play address refused: %1 bytes").arg(address.size()));
        return;
    }
    if (startPlayer(address))
        playingAudioAddress_ = false;
}

void RoomStage::playAudio()
{
    if (player_.handle() || !videoView_)
        return;
    RoomLianMai* lianMai = room_.lianMai();
    const QString audioAddress = lianMai ? lianMai->audioAddress() : QString();
    const QByteArray address = audioAddress.toUtf8();
    if (address.isEmpty() || address.size() > kMaxPlayUrlLength)
        return;
    if (startPlayer(address))
        playingAudioAddress_ = true;
}

void RoomStage::stopVideo()
{
    const bool playing = player_.handle() != nullptr;
    player_.stop();
    if (playing && videoView_)
        videoView_->setImage(QImage());
}

// --- Stage switch -------------------------------------------------------------------------------------

void RoomStage::removeStageView(QWidget* current)
{
    if (current == videoView_) {
        room_.hideCarrierButton();
        videoView_->setImage(QImage());
        removeFromSuperview(videoView_); // held by the stage (Retained)
    } else if (current == newsView_) {
        newsView_->removeContentView();
        removeFromSuperview(newsView_);
    } else if (auto* live = qobject_cast<LiveShowView*>(current)) {
        removeFromSuperview(live);
        liveShowView_ = nullptr;
        setOwnCameraShowing(false);
    }
}

void RoomStage::changeStageView(int stage)
{
    stageType_ = stage;
    if (!stageView_)
        return;
    QWidget* current = currentView();
    const bool isVideo = current && current == videoView_;
    const bool isNews = current && current == newsView_;
    const bool isLive = qobject_cast<LiveShowView*>(current) != nullptr;
    if (!isVideo && !isNews && !isLive)
        current = nullptr; // another view at the back (a ticket view): no stage yet
    const QRectF frame(QPointF(0, 0), viewFrame(stageView_).size());
    switch (stage) {
    case RoomState::StageAsk::kVideo:
        if (isVideo)
            return;
        if (current)
            removeStageView(current);
        insertSubviewAtIndex(stageView_, videoView_, 0);
        setViewFrame(videoView_, frame);
        setViewHidden(videoView_, false);
        return;
    case RoomState::StageAsk::kNews:
        if (isNews)
            return;
        if (current)
            removeStageView(current);
        insertSubviewAtIndex(stageView_, newsView_, 0);
        setViewFrame(newsView_, frame);
        setViewHidden(newsView_, false);
        newsView_->addContentView();
        return;
    default: {
        if (isLive)
            return; // the camera is not restarted
        if (current)
            removeStageView(current);
        auto* live = new LiveShowView([this, owner = QPointer<LuvoBaseViewController>(&room_.screen())] {
            if (owner)
                sendLiveEndMsg();
        });
        live->startLiveShow(stageView_);
        setViewFrame(live, frame);
        liveShowView_ = live;
        setOwnCameraShowing(true); // received gifts and banners are dropped while the camera shows
        return;
    }
    }
}

void RoomStage::sendLiveStartMsg(int stage)
{
    if (stage == stageType_)
        return;
    room_.sendMsg(RoomFrames::liveStart(stage));
    stageType_ = stage;
}

void RoomStage::sendLiveEndMsg()
{
    if (stageType_ != RoomState::StageAsk::kLiveShow && stageType_ != RoomState::StageAsk::kNews)
        return;
    // A room whose socket already closed (the server closed it, then the room leaves) has nobody
    // to tell; a send there would raise the connection error alert over the leaving room.
    if (room_.isConnected())
        room_.sendMsg(RoomFrames::liveEnd(stageType_));
    stageType_ = 0;
}

void RoomStage::stopLiveShow(bool removeView)
{
    if (LiveShowView* live = liveShowView_) {
        live->stopLiveShow();
        if (removeView)
            removeFromSuperview(live);
    }
    liveShowView_ = nullptr;
    setOwnCameraShowing(false);
}

// --- What stands on the stage ---------------------------------------------------------------------------

void RoomStage::setOwnCameraShowing(bool showing)
{
    if (RoomGifts* gifts = room_.gifts())
        gifts->player().setDropping(showing);
    placeSofaAndParkView(); // the camera's picture and buttons take the stage
}

bool RoomStage::isOwnCameraShowing() const
{
    RoomGifts* gifts = room_.gifts();
    return gifts && gifts->player().isDropping();
}

std::optional<qreal> RoomStage::seatsStripTop() const
{
    RoomSeats* seats = room_.seats();
    return seats ? seats->stripTop(room_.isBarShowing() && !isOwnCameraShowing()) : std::nullopt;
}

void RoomStage::placeSofaAndParkView()
{
    RoomSeats* seats = room_.seats();
    if (!seats)
        return;
    seats->placeStrip(room_.isBarShowing() && !isOwnCameraShowing());
    // Inside an animation the strip's frame is read back only once it ends: the buttons above it
    // are placed from where it goes.
    if (stageView_) {
        const std::optional<qreal> top = seatsStripTop();
        placeConnectButton();
        placeAboveSeatsStrip(viewWithTag(stageView_, RoomVote::kButtonTag), kStageVoteBtnTop, top, kStageVoteBtnGap);
        placeBuyTicketBtn(top);
    }
}

void RoomStage::setLinesBottom(qreal bottom)
{
    linesBottom_ = bottom;
    placeConnectButton();
}

void RoomStage::placeConnectButton()
{
    RoomLianMai* lianMai = room_.lianMai();
    if (!lianMai || !stageView_)
        return;
    const bool bar = room_.isBarShowing();
    // Clear of the bar and of the stage's lines under it.
    const qreal floor = std::max(bar ? kRoomBarHeight : 0, linesBottom_);
    placeAboveSeatsStrip(lianMai->lianMaiConnectBtn(),
                         viewFrame(stageView_).height() - kConnectBtnSize - kConnectBtnMargin, seatsStripTop(),
                         kConnectBtnMargin, floor);
    // The own camera on air fills the stage: its title stays below the bar's back arrow and name.
    if (LuvoLianMaiLiveView* live = lianMai->coHostLiveView())
        live->setTitleTop(bar ? kRoomBarHeight : 0);
}

void RoomStage::placeBuyTicketBtn(std::optional<qreal> stripTop)
{
    Button* buy = room_.buyTicketBtn();
    if (!buy || !videoView_ || superview(buy) != stageView_)
        return;
    // The video's lower right corner, white on the picture; above the strip while it shows.
    const QRectF video = viewFrame(videoView_);
    QRectF frame = viewFrame(buy);
    frame.moveRight(video.right() - kBuyTicketBtnRight);
    setViewFrame(buy, frame);
    placeAboveSeatsStrip(buy, video.bottom() - frame.height() - kBuyTicketBtnMargin, stripTop, kBuyTicketBtnMargin);
}

void placeAboveSeatsStrip(QWidget* button, qreal restingTop, std::optional<qreal> stripTop, qreal gap,
                          std::optional<qreal> floor)
{
    if (!button)
        return;
    QRectF frame = viewFrame(button);
    frame.moveTop(restingTop);
    if (stripTop)
        frame.moveTop(std::min(restingTop, *stripTop - frame.height() - gap));
    bool room = true;
    if (floor && stripTop && frame.top() < *floor) {
        // Short of its gap, it may still fit between the lines and the strip.
        room = *floor + frame.height() <= *stripTop;
        if (room)
            frame.moveTop(*floor);
    }
    setViewFrame(button, frame);
    if (!floor)
        return;
    setViewAlpha(button, room ? 1 : 0);
    button->setAttribute(Qt::WA_TransparentForMouseEvents, !room);
}
