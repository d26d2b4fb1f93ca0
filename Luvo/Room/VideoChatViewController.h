// The normal room (room mode below 1), all its views built in code at 320 x 568: the stage (the
// video, the host's camera or the host's news) under a bar of its own, the chat tabs and pages, the
// audience table, the feature box and the bottom panel. It joins the room once its view is built, its
// two chat pages (public and private) have loaded (on a first visit the guide is tapped away
// first) and the gift resource refresh has ended or been put off; it plays the stream the room's
// stream-address frame names, or publishes the host's camera in the own room; it writes the room's
// chat traffic into its chat pages, and prompts a guest with a login panel of its own.
// Life cycle: VideoChatViewControllerLife.cpp; views: VideoChatViewControllerViews.cpp. Its parts
// are classes of their own that it holds: the way in (RoomEntry), the guest's login panel
// (RoomLoginPrompt), the bar over the stage (RoomHeaderBar, with the video-type menu), the stage
// and its video (RoomStage), the tabs (RoomTabsBar) and the features (RoomFeatureSet).
#pragma once

#include "Luvo/LianMai/RoomLianMai.h"
#include "Luvo/Room/LuvoBaseVideoViewController.h"

#include <memory>
#include <optional>

struct MEngineHandle;

class AlertView;
class JyBadgeBtn;
class JyMagicPannel;
class RoomActions;
class RoomAudience;
class RoomBottomBar;
class RoomChatPages;
struct RoomEvents;
class RoomExtras;
class RoomFeature;
class RoomEntry;
class RoomGifts;
class RoomHeaderBar;
class RoomLoginPrompt;
class RoomMarquee;
class RoomRedPackets;
class RoomSeats;
class RoomStage;
class RoomTabsBar;
class RoomVote;

class VideoChatViewController : public LuvoBaseVideoViewController {
    Q_OBJECT
public:
    explicit VideoChatViewController(QObject* parent = nullptr);
    ~VideoChatViewController() override;

    static constexpr int kTagEndBroadcastAlert = 888;
    static constexpr int kNoticeModeLeaveLianMai = RoomLianMai::kNoticeModeLeave;
    static constexpr qint64 kBackButtonHideDelayMs = 5'000;

    // --- Life cycle and entry ---------------------------------------------------------------------
    // The way in: the first visit's guide, the gift resource refresh, joining once, connecting.
    RoomEntry* entry() const;
    // The entry guide overlay was tapped: it goes and the public chat page opens.
    void roomGuide();
    // Something covers the room (the first visit's guide, a dialog, the speech input): background
    // taps do nothing.
    bool bShowGuideView() const;
    void updateUIWithExtraInfo(const QVariantMap& extra) override;
    // Leaving: a broadcasting host or a co-host asked first when a sender tapped; nil leaves at once.
    void onBackButtonTaped(QObject* sender) override;
    bool willShowAlertView() override;
    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;
    void clickedConfirmButton() override;
    // The guest's login panel and the minute before it shows.
    RoomLoginPrompt* loginPrompt() const;
    // YES lays the room's login panel over the room, NO takes it away.
    void showHideLoginPanel(bool show) override;
    virtual void chatWith(int userId, const QString& nickname, bool isPrivate);

    // --- Stage, bar and views -----------------------------------------------------------------------
    // The stage: its video, the host's camera or news, the video type, the player, what stands on it.
    RoomStage* stage() const;
    // The room's own bar over the stage (back, host name and level, the video-type menu).
    RoomHeaderBar* header() const;
    bool isOwnRoom() const { return myUserId() != 0 && myUserId() == roomID(); }
    // The tabs under the stage (chat, private chat, audience, feature box) and their marks.
    RoomTabsBar* tabs() const;
    JyMagicPannel* magicPannel() const;
    JyBadgeBtn* maiXuBtn() const;
    QWidget* audienceView() const;
    QWidget* bottomPanel() const;
    // The host-information view at the top of the room (the announcement runs in it).
    QWidget* userInfoView() const;

    // Plays videoUrl() on the stage in the chosen video type; a running player is kept.
    void playVideo() override;
    void stopVideo() override;
    // Frame hooks: the ticket views onto the stage.
    QWidget* videoView() override;
    QWidget* stageView() override;
    QWidget* navBarView() override;
    // Without a ticket the buy button stays on the stage through the try-see.
    void trySeeStart() override;
    // Made by the try-see or the ticket frame: on the video's free part, not over the host's
    // information.
    void buyTicketBtnAdded() override;

    // The user broadcasts in the own room (the room state's live-chat mode).
    bool isLiveChatMode() const { return roomState().liveChatMode; }
    void resetUI(bool keepChat) override;

    // --- Gift panel, the host's gift ranking, recharging (VideoChatViewControllerGifts.cpp) -----------
    // Slides the gift panel up over the bottom of the room, or back below it.
    void showHideGiftPanel(bool show);
    // Opens the host's gift ranking of the week (the feature box's entry).
    void showGiftRankView();
    // A refused exclusive gift's confirm: the page of its reason (1..7).
    void openExclusiveGiftPage(int code);
    // Recharging (the gift panel's button and the chat page's link).
    void onAddMoneyBtnClicked();

    // --- Background taps, chat links, usage notices (VideoChatViewControllerControls.cpp) ------------
    // A tap on the room's background (under no control): the login panel, the gift star picture,
    // the open panels, else the bar, first match wins.
    void touchesBegan();
    // The user menu on screen (a closed one is gone even before it is deleted).
    QWidget* popupMenu() const;
    // The chat page's six links.
    void onChatLinkClicked(int link);
    // The one-time usage notices.
    bool showChatWarning();
    void showLiveChatWarning();

    // --- Features (VideoChatViewControllerFeatures.cpp) -------------------------------------------------
    // Each area of the room is a feature attached through the room's one context.
    RoomChatPages* chat() const;
    RoomGifts* gifts() const;
    RoomAudience* audience() const;
    RoomRedPackets* redPackets() const;
    RoomSeats* seats() const;
    RoomExtras* extras() const;
    RoomMarquee* marquee() const;
    RoomVote* vote() const;
    RoomBottomBar* bottomBar() const;
    RoomActions* actions() const;
    // Co-hosting (Luvo/LianMai/RoomLianMai).
    RoomLianMai* lianMai() const;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool hasOwnLoginPanel() const override { return true; }
    void onUserLogined() override;
    void onApplicationResignActive() override;
    void onApplicationBecomeActive(const QVariantMap& userInfo) override;
    // While the room loads its bar stays over the loading view, so the way out is always at hand;
    // it hides itself again once the room is in.
    void roomConnectionWillLookUp() override;
    void roomConnectionDidEnter() override;
    // The room's dialogs (the base's show operations) set bShowGuideView while one is up, also
    // when one replaces another.
    void noticeViewDidShow() override;
    void noticeViewDidHide() override;

private:
    void buildViews();
    void buildTabs();
    void buildFeatureBox();
    void buildBottomPanel();
    void buildChatPages();
    void buildControls();
    // The seats strip, its first tab the host's information with the follow, notice and share buttons.
    void buildSeatArea();
    // The role's layout, once the views are built: the own room's invitation (and, for a user who
    // is not a host yet, the application button), the chat target's and send button's pictures,
    // the bottom panel's row; a room in HD mode: three tabs, no private tab and no sunshine.
    void applyRoleLayout();
    // What the room shows of its state: the host's name, level and medals and the host as the
    // gift's recipient (Host); the HD viewer's offer in the video types (Stream).
    void watchRoomState();
    void teardownForLeave();
    // The room's error rule: a frame no handler takes shows its "desc".
    void onReceiveErrorMsg(const QVariantMap& frame);

    class FeatureContext;
    // Makes the room's features (before the views that hold their entries are built).
    void buildFeatures();
    // Attaches them once the room's views are in.
    void attachFeatures();
    // What the features post for the room itself to do.
    void subscribeToFeatures(RoomEvents& events);
    std::shared_ptr<RoomFeature> makeBottomBar();
    std::shared_ptr<RoomFeature> makeGifts();
    std::shared_ptr<RoomFeature> makeChat();
    std::shared_ptr<RoomFeature> makeActions();

    // The view controller's own state, its parts and features included, lives in its private part
    // (VideoChatViewControllerPrivate.h).
    struct Private;
    std::unique_ptr<Private> d_;
};
