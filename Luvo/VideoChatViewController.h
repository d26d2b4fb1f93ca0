// The normal room (room mode below 1). It joins the room once it has appeared and its two chat
// pages (public and private) have loaded, plays the stream the room's stream-address frame names on
// its video stage, writes the room's chat traffic into its chat pages, and prompts a guest with a
// login panel of its own, over the room, instead of the login screen.
#pragma once

#include "Luvo/GiftAnimGate.h"
#include "Luvo/LuvoBaseVideoViewController.h"
#include "Luvo/RoomChat/ChatWebViewManager.h"
#include "Luvo/RoomChat/ChildViewControllerDelegate.h"

#include "platform/media/video_view.h"
#include "platform/operation_queue.h"

#include <atomic>
#include <functional>
#include <mutex>

struct MEngineHandle;

class ChatWebView;
class GiftAnimView;

class VideoChatViewController : public LuvoBaseVideoViewController,
                                public ChatHistoryRoom,
                                public ChatWebViewManagerDelegate {
    Q_OBJECT
public:
    using LuvoBaseVideoViewController::LuvoBaseVideoViewController;
    ~VideoChatViewController() override;

    // The longest play address the engine takes (a longer one is refused, never cut).
    static constexpr int kMaxPlayUrlLength = 511;

    // Hides the room's login panel, then opens the login screen.
    void showLoginView();
    // YES lays the room's login panel over the room, NO takes it away.
    void showHideLoginPanel(bool show) override;
    QWidget* loginPanel() const { return loginPanel_; }

    // Plays videoUrl() on the stage; the player already playing that address is kept.
    void playVideo() override;
    void stopVideo() override;
    // Whether the room joins by itself the first time it appears (as the application opens it);
    // otherwise its owner calls connectRoom().
    void setJoinsWhenShown(bool joins) { joinsWhenShown_ = joins; }

    // --- Chat -----------------------------------------------------------------------------------
    ChatWebViewManager* webViewMgr() const { return webViewMgr_; }
    ChatWebViewManager* privateWebViewMgr() const { return privateWebViewMgr_; }
    ChatWebView* chatWebView() const { return chatWebView_; }
    ChatWebView* privateChatWebView() const { return privateChatWebView_; }
    // Both chat pages have loaded.
    bool chatPagesReady() const { return chatPagesLoaded_ >= 2; }
    // The private page in place of the public one, or back.
    void setPrivateChatShowing(bool showing);
    bool isPrivateChatShowing() const { return privateChatShowing_; }
    // Unread private lines: 0 while the private page shows, else one more.
    void setNewPrivateMsgCount() override;
    int newPrivateMsgCount() const { return newPrivateMsgCount_; }
    bool isLiveChatMode() const override { return isLiveChatMode_; }
    void setLiveChatMode(bool liveChat) { isLiveChatMode_ = liveChat; }
    // The host-information view at the top of the room (the announcement runs in it).
    QWidget* userInfoView() const { return userInfoView_; }
    void onChatHistoryBtnClicked();
    void onPrivateChatHistoryBtnClicked();

    // Chat frame handlers.
    void onReceiveChatMsg(const QVariantMap& frame);
    void onReceivePrivateChatMsg(const QVariantMap& frame);
    void onReceiveChatHistoryMsg(const QVariantMap& frame);
    void onReceiveNewPrivateChatCountMsg(const QVariantMap& frame);
    void onReceiveSystemMsg(const QVariantMap& frame);
    void onReceiveSystemAlertMsg(const QVariantMap& frame);
    void onReceiveLoginNoticeMsg(const QVariantMap& frame);
    void onReceiveRoomNoticeMsg(const QVariantMap& frame);
    void onReceivePromptMsg(const QVariantMap& frame);

    // ChatHistoryRoom
    void setChildDelegate(ChildViewControllerDelegate* child) override { childDelegate_ = child; }
    ChildViewControllerDelegate* childDelegate() const override { return childDelegate_.get(); }
    void sendGetPrivateChatMsgWithCount(double time, int count) override;
    void sendGetPublicChatMsgWithCount(double time, int count) override;
    void sendDelPrivateChatMsg() override;
    QString nickName() const override { return LuvoBaseVideoViewController::nickName(); }
    void showNameCard(int userId) override;
    // The gift panel and the chat targets come with the room's controls; until then nothing.
    void sendGiftAndName(int userId, const QString& nickname) override {}
    void chatWithAndNameIsPrivate(int userId, const QString& nickname, bool isPrivate) override {}

    // ChatWebViewManagerDelegate
    void onInitWebViewCompleted(WebView* webView) override;
    void onUserClickedAndNameIsMys(int userId, const QString& nickname, bool isMys) override;
    void onEventClicked(int event) override;

    void resetUI() override;

    // --- Gift animations ------------------------------------------------------------------------
    // Received gifts play one at a time on giftAnimQueue, award banners on textAnimQueue; leaving or
    // resetting the room cancels both and stops the gift that plays (giftAnimView).
    OperationQueue& giftAnimQueue() { return giftAnimQueue_; }
    OperationQueue& textAnimQueue() { return textAnimQueue_; }

    // --- Gift animation operations --------------------------------------------------------------
    // The frame handlers queue one operation per event; each runs on its queue's worker (never on
    // the main thread), does its view steps synchronously on the main queue and blocks the worker
    // while its animation plays.
    void queueGiftAnimation(const std::shared_ptr<GiftMsgInfo>& gift) override;
    void queueAwardBanner(const std::shared_ptr<AwardInfo>& award) override;
    void giftAnimOperation(const std::shared_ptr<GiftMsgInfo>& gift);
    void textAnimOperation(const std::shared_ptr<AwardInfo>& award);
    // The player a gift gets: luxury 3 the GIF, 1 the vector animation, else by count.
    enum class GiftPlayerKind { Gif, SWF, Shape, Particle, Sequence };
    static GiftPlayerKind giftPlayerKindFor(int luxury, int count);
    static std::shared_ptr<GiftAnimView> makeGiftPlayer(GiftPlayerKind kind, QWidget* parentView,
                                                        std::shared_ptr<GiftMsgInfo> gift);
    // While the user's own camera or co-host camera shows, gifts and banners are dropped. Set by
    // the main thread as those views come and go; read by the workers.
    void setOwnCameraShowing(bool showing) { ownCameraShowing_ = showing; }
    bool isOwnCameraShowing() const { return ownCameraShowing_; }
    // The gift player now playing, or none. Any thread.
    std::shared_ptr<GiftAnimView> giftAnimView() const;
    void setGiftAnimView(std::shared_ptr<GiftAnimView> view);
    // Banner travel, points per second, and where banners run across the video.
    static constexpr qreal kBannerSpeed = 60;
    static constexpr qreal kBannerY = 172;
    static constexpr qreal kBannerHeight = 20;

    // Frame hooks: the chat lines go to the chat pages, the ticket views onto the stage.
    void addSystemMessage(const QString& text, bool isPrivate) override;
    void addGiftMessage(const QVariantMap& frame, const QString& icon) override;
    void addAwardMessage(const QVariantMap& frame) override;
    void addUserInMessage(const QVariantMap& frame) override;
    void addLuckyStarMessage(const QVariantMap& frame, const QString& icon) override;
    void addKickMessage(const ChatPerson& kicked, const ChatPerson& by, int minutes) override;
    void addSilenceMessage(const ChatPerson& silenced, const ChatPerson& by) override;
    QWidget* stageView() override { return videoView_; }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool hasOwnLoginPanel() const override { return true; }

private:
    void buildChatPages();
    void registerChatHandlers();
    // The child screen of `kind` when it takes lists, else nullptr.
    ChildViewControllerDelegate* listChild(ChildScreenKind kind) const;
    void joinWhenReady();

    ChatWebView* chatWebView_ = nullptr;
    ChatWebView* privateChatWebView_ = nullptr;
    ChatWebViewManager* webViewMgr_ = nullptr;
    ChatWebViewManager* privateWebViewMgr_ = nullptr;
    QPointer<QWidget> userInfoView_;
    WeakDelegate<ChildViewControllerDelegate> childDelegate_;
    int chatPagesLoaded_ = 0;
    int newPrivateMsgCount_ = 0;
    bool privateChatShowing_ = false;
    bool isLiveChatMode_ = false;
    bool shown_ = false;
    QPointer<QWidget> loginPanel_;
    QPointer<VideoView> videoView_;
    MEngineHandle* player_ = nullptr;
    QString playingUrl_;
    bool joinsWhenShown_ = false;
    bool joined_ = false;
    // Gift animation operations: the playing player and the camera flag outlive the queues' last
    // operation; the gate closes (ending their waits) before the queues wait for them.
    mutable std::mutex giftAnimViewMutex_;
    std::shared_ptr<GiftAnimView> giftAnimView_;
    std::atomic<bool> ownCameraShowing_{false};
    GiftAnimGate giftAnimGate_;
    OperationQueue giftAnimQueue_{QStringLiteral("giftAnimQueue"), 1};
    OperationQueue textAnimQueue_{QStringLiteral("textAnimQueue"), 1};
    struct GiftAnimTeardown {
        std::function<void()> run;
        ~GiftAnimTeardown() { run(); }
    } giftAnimTeardown_{[this] { abandonGiftAnimations(); }};
    void abandonGiftAnimations();
};
