// Co-hosting as a room feature: the queue of co-hosts as this client knows it, the frames that change
// it, the mic-order button's badge, the camera and microphone check, this user's own co-host camera
// view and queue list, the wait for an answer to a connect request, and the co-hosting notices. What
// the room does for it (playback, the camera's hold, its views' places, the alert, the shop page,
// leaving) goes out as the context's events.
//
// The server speaks for every viewer of the room; the frames that act on this user's own entry
// (accepted, ready) are taken only while this user has asked to co-host or is in the queue, so a
// stray or replayed frame cannot switch on somebody's camera. Main thread only.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/RoomFeature/RoomFeature.h"

#include "platform/clock.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class AudioPlayer;
class LianMaiInfo;
class LuvoLianMaiBtn;
class LuvoLianMaiListView;
class LuvoLianMaiLiveView;
class LuvoLianMaiRoom;

class RoomLianMai : public RoomFeature {
    Q_OBJECT
public:
    // A connect request the server has not answered after this long stops waiting.
    static constexpr qint64 kConnectTimeoutMs = 30'000;
    // The notices' modes: the shop (not a VIP), the end of co-hosting, leaving the room while co-hosting.
    static constexpr int kNoticeModeShop = 12;
    static constexpr int kNoticeModeEnd = 13;
    static constexpr int kNoticeModeLeave = 14;

    explicit RoomLianMai(QObject* parent = nullptr);
    ~RoomLianMai() override;

    // The feature box's mic-order button, which shows the queue's count (null in the own room).
    void setMaiXuButton(JyBadgeBtn* button) { maiXuBtn_ = button; }

    // Ends this user's co-hosting from the client side (views gone, end frame sent); only while
    // this user is in the queue. The room's playback is not touched.
    void closeLianMai();
    // The feature box's mic-order button.
    void onMaiXuBtnClicked();
    // The confirm button of a co-hosting notice (modes 12-14), once the dialog has closed.
    void lianMaiNoticeConfirmed(int noticeMode);
    // The feature-box tab was chosen: in the queue mode the list is asked for afresh.
    void featureBoxOpened();

    void sendLianMaiConnectMsg();
    void sendLianMaiListInfoMsg();
    void sendLianMaiEndMsg();
    void onReceiveLianMaiModeMsg(const QVariantMap& frame);
    void onReceiveLianMaiConnectMsgWithMsgTag(const QVariantMap& frame, int msgTag);
    void onReceiveLianMaiListInfoMsgWithMsgTag(const QVariantMap& frame, int msgTag);
    void onReceiveLianMaiChangeIndexMsg(const QVariantMap& frame);
    void onReceiveLianMaiEndMsgWithMsgTag(const QVariantMap& frame, int msgTag);
    void onReceiveLianMaiLiveMsgWithMsgTag(const QVariantMap& frame, int msgTag);
    void onReceiveLianMaiMediaOrAudioAddressMsgWithMsgTag(const QVariantMap& frame, int msgTag);
    // Creates the queue list when absent (asking for the queue), then shows it.
    void createLianMaiListView();
    // After a tab change: the list hides, or collapses while the feature box is not chosen.
    void showHideLianMaiListView();
    static void sortArrayBySortIndex(QList<std::shared_ptr<LianMaiInfo>>& array);
    void reloadLianMaiListView();
    void settingMaiXuBadge();
    void playSound();
    // Camera and microphone may be used; otherwise an alert says which one is missing.
    bool deviceAuthorizationStatus();

    bool isLianMaiRequest() const { return isLianMaiRequest_; }
    void setIsLianMaiRequest(bool request) { isLianMaiRequest_ = request; }
    const QList<std::shared_ptr<LianMaiInfo>>& lianMaiArray() const { return lianMaiArray_; }
    bool hasLianMaiArray() const { return lianMaiArrayMade_; }
    int lianMaiMode() const { return lianMaiMode_; }
    LuvoLianMaiListView* lianMaiListView() const;
    LuvoLianMaiBtn* lianMaiConnectBtn() const;
    LuvoLianMaiLiveView* coHostLiveView() const;
    QString mediaAddress() const { return mediaAddress_; }
    QString audioAddress() const { return audioAddress_; }
    void setAudioAddress(const QString& url) { audioAddress_ = url; }
    bool isLianMaiConnectPending() const { return lianMaiConnectPending_; }

protected:
    void didAttach() override;

private:
    class Views; // what the co-host views ask of the room, answered here
    // The room's two modes (the mode frame's number).
    static constexpr int kModeRoom = 1;
    static constexpr int kModeLianMai = 2;
    // Set once the user has tapped the mic-order button: its badge counts from then on.
    static constexpr const char* kMaiXuKey = "maiXu";
    // The co-host button exists only in co-host mode, and the bottom panel only with the room's toolbar.
    static void setHiddenIfAny(QWidget* view, bool hidden);

    int myUserId() const { return context() ? context()->myUserId() : 0; }
    bool isOwnLianMaiEntry(const std::shared_ptr<LianMaiInfo>& entry) const;
    // The first entry whose sortIndex is `sortIndex`, or -1.
    int lianMaiIndexOfSortIndex(int sortIndex) const;
    void endLianMaiConnectWait();
    void removeLianMaiLiveView(bool restoreVideo);
    void removeLianMaiListView();
    void showLianMaiNotice(const char* content, const char* cancel, int noticeMode);
    void showHideBottomPanel(bool show);
    bool isChatTabSelected() const { return context() && context()->isChatTabSelected(); }

    QPointer<JyBadgeBtn> maiXuBtn_;
    std::shared_ptr<LuvoLianMaiRoom> views_;
    QList<std::shared_ptr<LianMaiInfo>> lianMaiArray_;
    bool lianMaiArrayMade_ = false;
    int lianMaiMode_ = 0;
    bool isLianMaiRequest_ = false;
    QPointer<LuvoLianMaiListView> lianMaiListView_;
    QPointer<LuvoLianMaiBtn> lianMaiConnectBtn_;
    QPointer<LuvoLianMaiLiveView> lianMaiLiveView_;
    QString mediaAddress_;
    QString audioAddress_;
    std::shared_ptr<AudioPlayer> lianMaiSoundPlayer_; // made at the first sound and kept
    bool lianMaiConnectPending_ = false;
    TaskHandle lianMaiConnectTimeout_;
};
