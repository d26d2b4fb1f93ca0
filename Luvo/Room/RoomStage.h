// The normal room's stage: the view at the top of the room that shows the video, the host's camera
// or the host's news, with the layer of lines over the video (the marquee's strip, the award
// banners); the video type (HD, video, sound only) with its stored choice; the player; the stage
// switch the room state's stage area asks for with the live start and end frames; and the places
// of what stands on the stage: the seats strip and the buttons that wait above it (the co-host
// button, the vote button, the paid show's buy button), out of the way while the user's own camera
// shows. The room holds one (`VideoChatViewController::stage()`) and gives it what it asks of the
// room through its port; the video-type menu in the bar shows the choice, the stage makes it.
#pragma once

#include "Luvo/News/RoomNewsView.h"
#include "Luvo/Room/ListenedPlayer.h"
#include "Luvo/Room/LiveShowView.h"

#include "platform/clock.h"
#include "platform/media/video_view.h"
#include "platform/uikit/view.h"

#include <QPointer>
#include <QRectF>
#include <QString>

#include <optional>

struct MEngineHandle;

class Button;
class LuvoBaseViewController;
class RoomGifts;
class RoomLianMai;
class RoomSeats;
class RoomState;

// What the stage asks of the room that holds it.
class RoomStagePort {
public:
    virtual ~RoomStagePort() = default;
    // The room as a screen: the news' actions and the HD viewer's opening go from it; leaving it.
    virtual LuvoBaseViewController& screen() = 0;
    virtual const RoomState& roomState() const = 0;
    virtual int roomId() const = 0;
    virtual int roomMode() const = 0;
    virtual bool isOwnRoom() const = 0;
    // The room's channel: the live start and end frames.
    virtual bool isConnected() const = 0;
    virtual bool sendMsg(const QString& text) = 0;
    // The room's player calls, which come back to the stage.
    virtual void playVideo() = 0;
    virtual void stopVideo() = 0;
    // The features on the stage (null until made): co-hosting, the gifts' player, the seats strip.
    virtual RoomLianMai* lianMai() const = 0;
    virtual RoomGifts* gifts() const = 0;
    virtual RoomSeats* seats() const = 0;
    // The seats strip hangs under the room's bar while it shows.
    virtual bool isBarShowing() const = 0;
    // The paid show: whether the room is one, and its buy button (null for none).
    virtual bool isBuyTicketRoom() const = 0;
    virtual Button* buyTicketBtn() const = 0;
    // Whether the room's stream may play now (a paid show's only as its ticket allows).
    virtual bool mayPlayStream() const = 0;
    // The bar's video-type menu: its button shows (a viewer's); the chosen type's title (`number`
    // 1 HD, 2 video, 3 sound only); its list and the carrier's button hide.
    virtual void showVideoTypeButton() = 0;
    virtual void showVideoType(int number) = 0;
    virtual void hideVideoTypeList() = 0;
    virtual void hideCarrierButton() = 0;
    // The stream stopped and playing it again did not bring it back: the user hears of it.
    virtual void streamLost() = 0;
};

class RoomStage {
public:
    // Builds the stage at `frame` in `parent` with the video at its back, and keeps the news view
    // for when the host's news shows.
    RoomStage(RoomStagePort& room, QWidget* parent, const QRectF& frame);
    ~RoomStage();

    QWidget* view() const { return stageView_; }
    VideoView* videoView() const { return videoView_; }
    RoomNewsView* newsView() const { return newsView_; }
    // The host's camera while it shows.
    LiveShowView* liveShowView() const { return liveShowView_; }
    // The marquee's strip and the award banners: over the video, under the rest, taking no taps.
    QWidget* linesView() const { return linesView_; }
    QWidget* marqueeStrip() const { return marqueeStrip_; }
    // The view of the current stage (subview 0 of the stage view).
    QWidget* currentView() const;
    // The stage that shows (the room's kStage... values; 0 before any).
    int stageType() const { return stageType_; }

    // --- Video type ---------------------------------------------------------------------------------
    // The stored choice, shown in the bar's menu (a stored HD choice falls back to video or sound).
    void checkVideoType();
    int selectedVideoType() const { return selectedVideoType_; }
    // HD leaves for the full-screen viewer; another type is stored and the stream plays again in it.
    void changeVideoMode(int type);

    // --- Player -------------------------------------------------------------------------------------
    // Plays the room's stream in the chosen video type; a running player is kept. When the stream
    // ends under the room (the publisher gone, the connection cut), the stage plays it again (the
    // co-host's audio address as well) by the rule of ListenedPlayer; a broadcast that really ended
    // stops the player meanwhile through the room's frames. A stream that stays away is told to the
    // room (streamLost).
    void playVideo();
    // Plays the co-host's audio address alone (the co-host on air hears the room).
    void playAudio();
    void stopVideo();
    static constexpr qint64 kStreamReplayDelayMs = ListenedPlayer::kReplayDelayMs;
    MEngineHandle* videoHandle() const { return player_.handle(); }
    // The stream ended under the room and plays again shortly.
    bool isReplayPending() const { return player_.isReplayPending(); }
    // The address the player was opened with (suffix included); empty without a player.
    QString playingUrl() const { return player_.url(); }

    // --- Stage switch -------------------------------------------------------------------------------
    // Shows a stage (the room state's stage area asks for them); the host's camera starts with it.
    void changeStageView(int stage);
    // The live start and end frames, sent only when the stage type changes.
    void sendLiveStartMsg(int stage);
    void sendLiveEndMsg();
    // The host's camera stops and is forgotten (its view taken off the stage with `removeView`);
    // the stage's buttons come back.
    void stopLiveShow(bool removeView);

    // --- What stands on the stage ---------------------------------------------------------------------
    // While the user's own camera or co-host camera shows, gifts and banners are dropped.
    void setOwnCameraShowing(bool showing);
    bool isOwnCameraShowing() const;
    // The seats strip hangs under the room's bar: it shows with the bar, and not while the user's
    // own camera takes the stage; the stage's buttons wait above it.
    void placeSofaAndParkView();
    // The floating co-host button beside the strip, clear of the bar and the stage's lines (the
    // lucky stars, whose bottom the room tells), and the own camera's title below the bar.
    void placeConnectButton();
    void setLinesBottom(qreal bottom);
    // The seats strip's top in the stage while it shows.
    std::optional<qreal> seatsStripTop() const;
    // The paid show's buy button at the video's lower right, above the seats strip while it shows.
    void placeBuyTicketBtn(std::optional<qreal> stripTop);

private:
    // A running player on `address` in the video view; false when none could start.
    bool startPlayer(const QByteArray& address);
    void removeStageView(QWidget* current);

    RoomStagePort& room_;
    QPointer<QWidget> stageView_;
    QPointer<VideoView> videoView_;
    QPointer<RoomNewsView> newsView_;
    // The video and news stages live with the room while another stage shows.
    Retained<VideoView> videoViewHold_;
    Retained<RoomNewsView> newsViewHold_;
    QPointer<LiveShowView> liveShowView_;
    QPointer<QWidget> linesView_;
    qreal linesBottom_ = 0;
    QPointer<QWidget> marqueeStrip_;
    int selectedVideoType_ = -1;
    int stageType_ = 0;
    // What the player plays: the co-host's audio address, or the room's stream (kept while the
    // stream plays again).
    bool playingAudioAddress_ = false;
    ListenedPlayer player_;
};
