// The base of the two room screens. It owns the room's channel (LuvoRoomConnection: lookup,
// socket, login, heartbeat, frames) and turns what the channel reports into the room's loading
// view, its one error alert with Retry, the close alerts by close code, the token and recharge
// prompts, and leaving. The screens override the hooks (playVideo, stopVideo, resetUI,
// willShowAlertView, updateUIWithExtraInfo; the frame handlers' and the paid show's) and register
// their frame handlers on channel(). It holds the paid show (RoomTicketShow, ticket()) and the
// room's notice dialog (LuvoBaseVideoViewControllerNotice.cpp).
// The base also follows the host and subscribes to the live-start notice, leaves for the shop, and
// swaps the stream address for the carrier's free-data one (LuvoBaseVideoViewControllerServices.cpp).
//
// Alert tags: -100 the error alert (and the not-allowed alert), -101 the close alerts, 777 the
// own-room alert. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Room/RoomTicketShow.h"
#include "Luvo/RoomChannel/LuvoRoomConnection.h"
#include "Luvo/RoomFeature/RoomState.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class Button;
class RoomBuyTicketInfo;
class RoomFrameHandlers;

class LuvoBaseVideoViewController : public LuvoBaseViewController,
                                    public LuvoRoomConnectionListener,
                                    public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    static constexpr int kTagErrorAlert = -100;
    static constexpr int kTagCloseAlert = -101;
    static constexpr int kTagBindPhoneAlert = 777;
    static constexpr int kTagVipAlert = 666;
    // Notice modes of the room's dialog.
    static constexpr int kNoticeModeExclusiveGift = 8; // tag: the refusal's reason 1..7
    static constexpr int kNoticeModeStoreGift = 10;    // tag: the count to send instead
    static constexpr int kNoticeModeKicked = 19;
    static constexpr int kNoticeModeTrySee = 21;
    // Room stages: the video, the host's camera, the host's news while there is no stream.
    static constexpr int kStageVideo = RoomState::StageAsk::kVideo;
    static constexpr int kStageLiveShow = RoomState::StageAsk::kLiveShow;
    static constexpr int kStageNews = RoomState::StageAsk::kNews;

    explicit LuvoBaseVideoViewController(QObject* parent = nullptr);
    ~LuvoBaseVideoViewController() override;

    int roomID() const { return roomID_; }
    void setRoomID(int roomId) { roomID_ = roomId; }
    int roomMode() const { return roomMode_; }
    void setRoomMode(int mode) { roomMode_ = mode; }
    QVariantMap extraInfoDic() const { return extraInfoDic_; }
    void setExtraInfoDic(const QVariantMap& extra) { extraInfoDic_ = extra; }
    // The host's name and the stream address, kept in the room state.
    QString nickName() const { return roomState_.nickName; }
    void setNickName(const QString& name) { roomState_.nickName = name; }
    QString videoUrl() const { return roomState_.videoUrl; }
    void setVideoUrl(const QString& url) { roomState_.videoUrl = url; }
    // A room in HD mode offers the HD viewer while it has a stream or a paid show, and takes the
    // offer back once the stream has gone (the state's hdOffered, marked as a Stream change).
    void offerHDViewer(bool offered);
    int myUserId() const { return myUserId_; }

    // The room's channel: the guarded send and the frame subscriptions.
    RoomChannel& channel() { return *connection_; }
    LuvoRoomConnection& connection() { return *connection_; }
    bool sendMsg(const QString& text) { return connection_->sendMsg(text); }
    bool isConnected() const { return connection_->isConnected(); }
    // The handlers of the room's frames and the room state they keep (made with the view).
    RoomFrameHandlers* frameHandlers() const { return frameHandlers_.get(); }
    // What the room knows from its frames, shared by the room's features.
    RoomState& roomState() { return roomState_; }
    const RoomState& roomState() const { return roomState_; }

    // Joining: the own-room check, then the address lookup (the normal room calls it once its
    // chat pages are ready; the HD viewer from its load).
    void connectRoom();
    void openWSByHttp();
    // Reconnects from the room-entry lookup after resetting the room's views; `keepChat` leaves
    // the chat pages' lines as they are (the same user, only their account changed).
    void reopenWS(bool keepChat = false);
    void closeWS();

    // The error alert ("Cancel", "Retry"), at most one at a time; asks willShowAlertView first.
    void showErrorAlertView(const QString& messageKey);
    AlertView* errorAlertView() const { return errorAlertView_; }
    // Teardown: ticket actions, loading time-out and view, socket, heartbeat, video.
    void willReset();
    void willExit();
    bool isExiting() const { return bExit_; }

    // Leaves the room: teardown, the return link, the screen dismissed (animated with a sender).
    void onBackButtonTaped(QObject* sender) override;

    // --- Follow and live-start notice ----------------------------------------------------------
    // The answers and every change go to the room state (its Follow and Subscription areas), which
    // the screens' buttons watch. The once-per-room checks (at load and when the user changed); a
    // guest is never checked, nor a screen whose gate says not now (none: always).
    void setFollowCheckGate(std::function<bool()> gate) { followCheckGate_ = std::move(gate); }
    void checkFollow();
    void checkSubscription();
    bool bFollowChecked() const { return roomState_.followChecked; }
    bool bSubscriptionChecked() const { return bSubscriptionChecked_; }
    // `needSubscribingPrompt`: the screen asks about the notice next, so no toast here.
    void follow(bool needSubscribingPrompt);
    void unFollow();
    void subscribeOnlineNotification();
    void cancelOnlineNotification();

    // --- Shop and the carrier's free-data stream --------------------------------------------
    // Leaves the room and opens the shop page over the tab the user came from.
    void gotoShop();
    // Before a stream plays: for a subscriber of the carrier's data plan on mobile data, asks the
    // server for the free-data address and puts it in videoUrl. `done` hears on the main thread
    // (at once when nothing is asked) whether videoUrl may be played now; never after the room
    // was reset or left.
    void getUnicomFreeVideoUrl(std::function<void(bool playable)> done);
    // The bar's carrier data-plan button: its picture follows the plan's state. True when it is to
    // show: a subscriber on a cellular link whose plan is 3G or ordered (state 1 or 2).
    static bool styleCarrierPlanButton(Button* button);
    bool bUnicomFreeMode() const { return bUnicomFreeMode_; }

    // --- Hooks for the room screens ------------------------------------------------------------
    virtual void playVideo() {}
    virtual void stopVideo() {}
    virtual void resetUI(bool /*keepChat*/) {}
    // Before the error alert: false suppresses it. The base tears the connection down and agrees.
    virtual bool willShowAlertView();
    virtual void updateUIWithExtraInfo(const QVariantMap& extra) { extraInfoDic_ = extra; }

    // --- Frame hooks: what the frame handlers ask of the room screen --------------------------
    // The stage, the labels and the HD offer are the state's (RoomState's Stage, Host, Recipients,
    // Stream).
    // The views the ticket views go into: the stage, the video view and the navigation bar.
    virtual QWidget* stageView() { return view(); }
    virtual QWidget* videoView() { return nullptr; }
    virtual QWidget* navBarView() { return nullptr; }
    // The stream address a stream frame names: by default its media address, when playable.
    virtual QString streamAddress(const QVariantMap& frame) const;
    // The stream frame named no playable address.
    virtual void streamMissing() {}
    // A stream of the entry is about to play on mobile data: by default the advice to use Wi-Fi.
    virtual void adviseWifi();
    // The broadcast ended (the player has stopped): by default a toast, except in the own room.
    virtual void broadcastEnded();

    // --- Ticketed show ---------------------------------------------------------------------------
    // The paid show (its countdown, preview, poster, try-see and buy button).
    RoomTicketShow& ticket() { return *ticket_; }
    const RoomTicketShow& ticket() const { return *ticket_; }
    // Its places the screens fill: the try-see's start (a screen places its buy button first), the
    // buy button and the countdown just made (placed anew or not), and whether the screen shows
    // the paid show a ticket frame tells (the HD viewer hands a show with no clip before its start
    // back to the normal room).
    virtual void trySeeStart();
    virtual void buyTicketBtnAdded() {}
    virtual void countdownAdded() {}
    virtual bool showsTicket(const RoomBuyTicketInfo& /*info*/) { return true; }
    // Bumped by every reset, so an answer for an earlier join is dropped.
    int streamGeneration() const { return streamGeneration_; }

    // --- The room's notice dialog ----------------------------------------------------------------
    LuvoNoticeView* noticeView() const { return noticeView_; }
    LuvoNoticeView* showPlainTextNoticeView(const QString& title, const QString& content,
                                            const QString& cancelButtonTitle, const QString& confirmButtonTitle,
                                            int noticeMode);
    LuvoNoticeView* showNoticeView(QWidget* contentView, const QString& cancelButtonTitle,
                                   const QString& confirmButtonTitle, int noticeMode, const QString& title = {});
    void closeNoticeView();
    // The screen's part of a dialog opened (after any earlier one was closed) and of one closed.
    virtual void noticeViewDidShow() {}
    virtual void noticeViewDidHide() {}
    // LuvoNoticeViewDelegate: the base answers the kicked and try-see modes.
    void clickedConfirmButton() override;
    void clickedCancelButton() override;

    void autoLoginDidCompleted(bool succeeded) override;
    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Takes the room's frames from the channel: the normal room's handlers unless a screen has its own.
    virtual void registerFrameHandlers();

    // The user changed while another screen was on top: take the new one and reconnect.
    virtual void onUserLogined();
    virtual void onApplicationResignActive();
    virtual void onApplicationBecomeActive(const QVariantMap& userInfo);

    // LuvoRoomConnectionListener
    void roomConnectionWillLookUp() override;
    void roomConnectionDidEnter() override;
    void roomConnectionFailed(const QString& messageKey) override;
    void roomConnectionClosed(int errCode, const QString& desc) override;
    void roomConnectionTokenChanged() override;
    void roomConnectionNotEnoughMoney(const QVariantMap& frame) override;
    void roomConnectionNotAllowEnter(const QString& desc) override;

    void receiveFollowNotification(const QVariantMap& userInfo);

private:
    void showCloseAlert(int errCode, const QString& desc);
    // The subscribe / unsubscribe round with its toasts (`subscribe` false cancels).
    void changeSubscription(bool subscribe);
    void handleCloseAlertButton(int buttonIndex);

    int roomID_ = 0;
    int roomMode_ = 0;
    QVariantMap extraInfoDic_;
    int myUserId_ = 0;
    bool bExit_ = false;
    // The room let its connection go when the application resigned active, and has not come back.
    bool bLeftForBackground_ = false;
    bool bSubscriptionChecked_ = false;
    // A check already on its way is not asked again (the room may ask once its bar is up).
    bool bFollowChecking_ = false;
    bool bSubscriptionChecking_ = false;
    std::function<bool()> followCheckGate_;
    bool bUnicomFreeMode_ = false;
    int streamGeneration_ = 0;
    std::unique_ptr<LuvoRoomConnection> connection_;
    RoomState roomState_;
    std::unique_ptr<RoomFrameHandlers> frameHandlers_;
    QPointer<AlertView> errorAlertView_;
    QPointer<LuvoNoticeView> noticeView_;
    std::unique_ptr<RoomTicketShow> ticket_;
};
