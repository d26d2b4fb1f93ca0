// The base of the two room screens. It owns the room's channel (LuvoRoomConnection: lookup,
// socket, login, heartbeat, frames) and turns what the channel reports into the room's loading
// view, its one error alert with Retry, the close alerts by close code, the token and recharge
// prompts, and leaving. The screens override the hooks (playVideo, stopVideo, resetUI,
// willShowAlertView, updateUIWithExtraInfo) and register their frame handlers on channel().
// The base also follows the host and subscribes to the live-start notice, leaves for the shop, and
// swaps the stream address for the carrier's free-data one (LuvoBaseVideoViewControllerServices.cpp).
//
// Alert tags: -100 the error alert (and the not-allowed alert), -101 the close alerts, 777 the
// own-room alert. Main thread only.
#pragma once

#include "Luvo/LuvoBaseViewController.h"
#include "Luvo/RoomChannel/LuvoRoomConnection.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class LuvoNoticeView;

class LuvoBaseVideoViewController : public LuvoBaseViewController, public LuvoRoomConnectionListener {
    Q_OBJECT
public:
    static constexpr int kTagErrorAlert = -100;
    static constexpr int kTagCloseAlert = -101;
    static constexpr int kTagBindPhoneAlert = 777;

    explicit LuvoBaseVideoViewController(QObject* parent = nullptr);
    ~LuvoBaseVideoViewController() override;

    int roomID() const { return roomID_; }
    void setRoomID(int roomId) { roomID_ = roomId; }
    int roomMode() const { return roomMode_; }
    void setRoomMode(int mode) { roomMode_ = mode; }
    QVariantMap extraInfoDic() const { return extraInfoDic_; }
    void setExtraInfoDic(const QVariantMap& extra) { extraInfoDic_ = extra; }
    QString nickName() const { return nickName_; }
    void setNickName(const QString& name) { nickName_ = name; }
    QString videoUrl() const { return videoUrl_; }
    void setVideoUrl(const QString& url) { videoUrl_ = url; }
    int myUserId() const { return myUserId_; }

    // The room's channel: the guarded send and the frame subscriptions.
    RoomChannel& channel() { return *connection_; }
    LuvoRoomConnection& connection() { return *connection_; }
    bool sendMsg(const QString& text) { return connection_->sendMsg(text); }
    bool isConnected() const { return connection_->isConnected(); }

    // Joining: the own-room check, then the address lookup (the normal room calls it once its
    // chat pages are ready; the HD viewer from its load).
    void connectRoom();
    void openWSByHttp();
    void reopenWS();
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
    // The once-per-room checks (at load and when the user changed); a guest is never checked.
    void checkFollow();
    void checkSubscription();
    bool bFollowChecked() const { return bFollowChecked_; }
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
    bool bUnicomFreeMode() const { return bUnicomFreeMode_; }

    // --- Hooks for the room screens ------------------------------------------------------------
    virtual void playVideo() {}
    virtual void stopVideo() {}
    virtual void resetUI() {}
    // Before the error alert: false suppresses it. The base tears the connection down and agrees.
    virtual bool willShowAlertView();
    virtual void updateUIWithExtraInfo(const QVariantMap& extra) { extraInfoDic_ = extra; }
    virtual void buyTicketStopAllAction() {}
    // Whether the follow / notice check may run now.
    virtual bool willCheckFollow() { return true; }
    virtual bool willCheckSubscription() { return true; }
    virtual void didCheckFollow(bool /*followed*/) {}
    virtual void didCheckSubscription() {}
    virtual void updateFollowButton(bool /*followed*/) {}
    virtual void updateSubscribeButton(bool /*subscribed*/) {}

    void autoLoginDidCompleted(bool succeeded) override;
    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The user changed while another screen was on top: take the new one and reconnect.
    virtual void onUserLogined();
    void onApplicationResignActive();
    void onApplicationBecomeActive(const QVariantMap& userInfo);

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
    QString nickName_;
    QString videoUrl_;
    int myUserId_ = 0;
    bool bExit_ = false;
    bool bFollowChecked_ = false;
    bool bSubscriptionChecked_ = false;
    bool bUnicomFreeMode_ = false;
    // Bumped by every reset, so a free-data answer for an earlier join is dropped.
    int streamGeneration_ = 0;
    std::unique_ptr<LuvoRoomConnection> connection_;
    QPointer<AlertView> errorAlertView_;
};
