// The normal room (room mode below 1), all its views built in code at 320 x 568: the stage (the
// video, the host's camera or the host's news) under a bar of its own, the chat tabs and pages, the
// audience table, the feature box and the bottom panel. It joins the room once it has appeared, its
// two chat pages (public and private) have loaded (on a first visit the guide is tapped away
// first) and the gift resource refresh has ended or been put off; it plays the stream the room's
// stream-address frame names, or publishes the host's camera in the own room; it writes the room's
// chat traffic into its chat pages, and prompts a guest with a login panel of its own.
// Life cycle: VideoChatViewControllerLife.cpp; views: VideoChatViewControllerViews.cpp; stage and
// video: VideoChatViewControllerStage.cpp.
#pragma once

#include "Luvo/LianMai/RoomLianMai.h"
#include "Luvo/Room/LuvoBaseVideoViewController.h"
#include "Luvo/RoomGifts/GiftResourceManager.h"

#include <memory>
#include <optional>

struct MEngineHandle;

class AlertView;
class JyBadgeBtn;
class JyMagicPannel;
class LiveShowView;
class RoomActions;
class RoomAudience;
class RoomBottomBar;
class RoomChatPages;
struct RoomEvents;
class RoomExtras;
class RoomFeature;
class RoomGiftUpdate;
class RoomGifts;
class RoomMarquee;
class RoomNewsView;
class RoomRedPackets;
class RoomSeats;
class RoomTabsBar;
class RoomVideoTypeMenu;
class RoomVote;
class VideoView;

class VideoChatViewController : public LuvoBaseVideoViewController, public GiftResourceManagerDelegate {
    Q_OBJECT
public:
    explicit VideoChatViewController(QObject* parent = nullptr);
    ~VideoChatViewController() override;

    static constexpr int kTagEndBroadcastAlert = 888;
    static constexpr int kNoticeModeLeaveLianMai = RoomLianMai::kNoticeModeLeave;
    static constexpr qint64 kBackButtonHideDelayMs = 5'000;

    // --- Life cycle and entry ---------------------------------------------------------------------
    // Where the entry asks for the gift resource refresh (the gift resource cache unless replaced).
    void setGiftUpdate(std::shared_ptr<RoomGiftUpdate> update);
    // GiftResourceManagerDelegate: the refresh ended or was put off; the room connects.
    void updateDidFinished() override;
    // The entry guide overlay was tapped.
    void roomGuide();
    bool bShowGuideView() const;
    QWidget* roomGuideView() const;
    int roomGuideIndex() const;
    // The room asked the address lookup to start (once per entry).
    bool entryConnected() const;
    void updateUIWithExtraInfo(const QVariantMap& extra) override;
    // Leaving: a broadcasting host or a co-host asked first when a sender tapped; nil leaves at once.
    void onBackButtonTaped(QObject* sender) override;
    bool willShowAlertView() override;
    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;
    void clickedConfirmButton() override;
    void onLoginPrompt();
    bool isLoginPromptPending() const;
    // The feature box's weekly gift ranking entry.
    void onQiangXingBtnClicked();
    virtual void chatWith(int userId, const QString& nickname, bool isPrivate);
    void onPrivateChatBtnClicked();
    void onPublicChatBtnClicked();

    // --- Stage and video ----------------------------------------------------------------------------
    void checkVideoType();
    int selectedVideoType() const;
    void changeVideoMode(int type);
    // The video-type button, its drop-down and the carrier's data-plan button in the bar.
    RoomVideoTypeMenu* videoTypeMenu() const;
    int stageType() const;
    // The view of the current stage (subview 0 of the stage view).
    QWidget* currentStageView() const;
    LiveShowView* liveShowView() const;
    RoomNewsView* newsView() const;
    // The live start and end frames, sent only when the stage type changes.
    void sendLiveStartMsg(int stage);
    void sendLiveEndMsg();
    void playAudio();
    MEngineHandle* videoHandle() const;
    // The address the player was opened with (suffix included); empty without a player.
    QString playingUrl() const;
    void UnicomTimerAction();
    bool isOwnRoom() const { return myUserId() != 0 && myUserId() == roomID(); }

    // --- Views, the features' shared ones first ---------------------------------------------------
    // The host's record is the room state's (roomState(), its Host area).
    JyMagicPannel* magicPannel() const;
    // The tabs under the stage (chat, private chat, audience, feature box) and their marks.
    RoomTabsBar* tabs() const;
    QWidget* videoView() override;
    VideoView* roomVideoView() const;
    bool navBarVisiable() const;
    void setNavBarVisiable(bool visible);
    JyBadgeBtn* maiXuBtn() const;
    QWidget* navBar() const;
    Button* backButton() const;
    QWidget* audienceView() const;

    // Hides the room's login panel, then opens the login screen.
    void showLoginView();
    // YES lays the room's login panel over the room, NO takes it away.
    void showHideLoginPanel(bool show) override;
    QWidget* loginPanel() const;

    // Plays videoUrl() on the stage in the chosen video type; a running player is kept.
    void playVideo() override;
    void stopVideo() override;
    // Whether the room joins by itself the first time it appears (as the application opens it);
    // otherwise its owner calls connectRoom().
    void setJoinsWhenShown(bool joins);

    // --- Chat (the chat feature: Luvo/RoomChatPages/) ---------------------------------------------
    // The pages, their frames and lines, the private page's switch and unread count, the history.
    RoomChatPages* chat() const;
    // The user broadcasts in the own room (the room state's live-chat mode).
    bool isLiveChatMode() const { return roomState().liveChatMode; }
    // The host-information view at the top of the room (the announcement runs in it).
    QWidget* userInfoView() const;
    // The history screen's choices on a name (the chat asks them of the room).
    void sendGiftAndName(int userId, const QString& nickname);
    void chatWithAndNameIsPrivate(int userId, const QString& nickname, bool isPrivate);

    void resetUI(bool keepChat) override;

    // --- Gifts (the gifts feature; its player plays the gifts and award banners) -------------------
    RoomGifts* gifts() const;
    // While the user's own camera or co-host camera shows, gifts and banners are dropped.
    void setOwnCameraShowing(bool showing);
    bool isOwnCameraShowing() const;

    // Frame hooks: the ticket views onto the stage.
    QWidget* stageView() override;
    QWidget* navBarView() override;
    // Without a ticket the buy button stays on the stage through the try-see.
    void trySeeStart() override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool hasOwnLoginPanel() const override { return true; }
    void onUserLogined() override;
    void onApplicationResignActive() override;

private:
    void buildViews();
    void buildNavBar();
    void buildTabs();
    void buildFeatureBox();
    void buildBottomPanel();
    void buildGuideView();
    void buildChatPages();
    // The entry sequence once the pages are in: the gift resource refresh, then connect.
    void joinWhenReady();
    void showHideBackBtn();
    void teardownForLeave();
    void removeStageView(QWidget* current);
    // Shows a stage (the room state's stage area asks for them).
    void changeStageView(int stage);

    // The view controller's own state, its features included, lives in its private part
    // (VideoChatViewControllerPrivate.h).
    struct Private;
    std::unique_ptr<Private> d_;

    // --- Gift panel and gift star bubble (the gifts feature's), the host's gift ranking -----------
    // VideoChatViewControllerGifts.cpp
public:
    // Slides the gift panel up over the bottom of the room, or back below it.
    void showHideGiftPanel(bool show);
    // Opens the host's gift ranking of the week.
    void showGiftRankView();
    // A refused exclusive gift's confirm: the page of its reason (1..7).
    void openExclusiveGiftPage(int code);

private:
    // Cancels the gift player's queues and stops the gift that plays.
    void stopAnimations();

    // --- Header, audience table, toolbar and chat events -------------------------------------------
    // VideoChatViewControllerControls.cpp; the bar: Luvo/RoomBottomBar/ (bottomBar()), the audience
    // table: Luvo/RoomAudience/ (audience()).
public:
    // A tap on the room's background (under no control): the login panel, the gift star picture,
    // the open panels, else the bar, first match wins.
    void touchesBegan();

    // Recharging (the gift panel's button and the chat page's link).
    void onAddMoneyBtnClicked();
    QWidget* bottomPanel() const;

    RoomAudience* audience() const;

    // The chat page's taps: the user menu and the six links.
    void onUserClicked(int userId, const QString& nickname, bool isMys);
    // The menu on screen (a closed one is gone even before it is deleted).
    QWidget* popupMenu() const;
    void onChatLinkClicked(int link);
    // The shop page a chat link opens, with the room as referrer.
    static QString shopUrl(int roomId);

    // The role's layout, once the views are built: the own room's invitation (and, for a user who
    // is not a host yet, the application button), the chat target's and send button's pictures,
    // the bottom panel's row.
    void updateBottomPanel();
    // A room in HD mode shown in this screen: three tabs, no private tab and no sunshine.
    void updateUIWithHDMode();

    // The one-time usage notices.
    bool showChatWarning();
    void showLiveChatWarning();

private:
    void buildControls();
    // What the room shows of its state: the host's name, level and medals and the host as the
    // gift's recipient (Host); the HD viewer's offer in the video types (Stream).
    void watchRoomState();
    // The host's name in the bar: as wide as its text, at most 240 points; the level icon after it.
    // Drawn once, as the name is first known.
    void setHostNameLabel(const QString& nickname);
    void clearAudienceTableView();
    void showChatWarningNotice();

    // --- The seats strip's place and the room's dialogs ----------------------------------------------
    // VideoChatViewControllerSeats.cpp, VideoChatViewControllerSeatsDialogs.cpp; the feature box's
    // extras and contest voting are features (Luvo/roomMore/) whose entries call them.
public:
    // The seats strip hangs under the navigation bar: it shows with the bar, and not while the
    // user's own camera takes the stage; the stage's buttons wait above it.
    void placeSofaAndParkView();
    // The seats strip's top in the stage while it shows.
    std::optional<qreal> seatsStripTop() const;
    // The paid show's buy button at the video's lower right, above the seats strip while it shows.
    void placeBuyTicketBtn(std::optional<qreal> stripTop);
    // Made by the try-see or the ticket frame: on the video's free part, not over the host's
    // information.
    void buyTicketBtnAdded() override { placeBuyTicketBtn(seatsStripTop()); }

protected:
    // The room's dialogs (the base's show operations) set bShowGuideView while one is up, also
    // when one replaces another.
    void noticeViewDidShow() override;
    void noticeViewDidHide() override;

private:
    void buildSeatArea();
    // The room's error rule: a frame no handler takes shows its "desc".
    void onReceiveErrorMsg(const QVariantMap& frame);

    // --- Features ------------------------------------------------------------------------------
    // Each area of the room is a feature attached through the room's one context
    // (VideoChatViewControllerFeatures.cpp).
public:
    RoomRedPackets* redPackets() const;
    RoomSeats* seats() const;
    RoomExtras* extras() const;
    RoomMarquee* marquee() const;
    RoomVote* vote() const;
    RoomBottomBar* bottomBar() const;
    RoomActions* actions() const;
    // Co-hosting (Luvo/LianMai/RoomLianMai).
    RoomLianMai* lianMai() const;

private:
    class FeatureContext;
    // Makes the room's features (before the views that hold their entries are built).
    void buildFeatures();
    // Attaches them once the room's views are in.
    void attachFeatures();
    // What the features post for the room itself to do.
    void subscribeToFeatures(RoomEvents& events);
    // The confirm of a dialog a feature showed, handed to it (and the dialog closed unless another
    // took its place); false when no feature showed that mode.
    bool featureConfirmedNotice(int noticeMode);
    std::shared_ptr<RoomFeature> makeBottomBar();
    std::shared_ptr<RoomFeature> makeGifts();
    std::shared_ptr<RoomFeature> makeChat();
    std::shared_ptr<RoomFeature> makeActions();
};
