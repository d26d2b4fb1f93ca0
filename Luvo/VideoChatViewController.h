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

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/CommonTools/ScheduledTimer.h"
#include "Luvo/GiftResourceManager.h"
#include "Luvo/LianMai/RoomLianMai.h"
#include "Luvo/LiveShowView.h"
#include "Luvo/LuvoBaseVideoViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"
#include "Luvo/RoomNewsView.h"

#include "platform/clock.h"
#include "platform/media/video_view.h"
#include "platform/operation_queue.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct MEngineHandle;

class LuvoXMPPDestroyGroupMsg;
class LuvoXMPPGroupListMsg;
class LuvoXMPPGroupObject;
class LuvoXMPPManager;

class ChatWebView;
class RoomChatPages;
class RoomExtras;
class RoomFeature;
class RoomMarquee;
class RoomVote;
class RoomRedPackets;
class RoomAudience;
class JyRoomMenu;
class RoomBottomBar;
class RoomSeats;
class RoomGifts;
class GiftAnimView;
class ImageView;
class LianMaiInfo;
class LuvoLianMaiBtn;
class LuvoLianMaiListView;
class LuvoLianMaiLiveView;
class LuvoGiftStarView;
class LuvoRoomGiftPanel;
class Label;
class RoomGiftUpdate;
class TextField;
class TableView;
class TableViewCell;
class AlertView;
class AudienceInfo;

class VideoChatViewController : public LuvoBaseVideoViewController, public GiftResourceManagerDelegate {
    Q_OBJECT
public:
    explicit VideoChatViewController(QObject* parent = nullptr);
    ~VideoChatViewController() override;

    // The longest play address the engine takes, suffix included (a longer one is refused, never cut).
    static constexpr int kMaxPlayUrlLength = 511;
    static constexpr int kTagCarrierAlert = 999;
    static constexpr int kTagEndBroadcastAlert = 888;
    static constexpr int kNoticeModeLeaveLianMai = RoomLianMai::kNoticeModeLeave;
    static constexpr qint64 kLoginPromptDelayMs = 60'000;
    static constexpr qint64 kBackButtonHideDelayMs = 5'000;
    // Video types: 0 HD (the full-screen viewer), 1 video, 2 sound only.
    static constexpr int kVideoTypeHD = 0;
    static constexpr int kVideoTypeVideo = 1;
    static constexpr int kVideoTypeAudio = 2;

    // --- Life cycle and entry ---------------------------------------------------------------------
    // Where the entry asks for the gift resource refresh (the gift resource cache unless replaced).
    void setGiftUpdate(std::shared_ptr<RoomGiftUpdate> update);
    // GiftResourceManagerDelegate: the refresh ended or was put off; the room connects.
    void updateDidFinished() override;
    // The entry guide overlay was tapped.
    void roomGuide();
    bool bShowGuideView() const { return bShowGuideView_; }
    QWidget* roomGuideView() const { return roomGuideView_; }
    int roomGuideIndex() const { return roomGuideIndex_; }
    // The room asked the address lookup to start (once per entry).
    bool entryConnected() const { return entryConnected_; }
    void updateUIWithExtraInfo(const QVariantMap& extra) override;
    // Leaving: a broadcasting host or a co-host asked first when a sender tapped; nil leaves at once.
    void onBackButtonTaped(QObject* sender) override;
    bool willShowAlertView() override;
    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;
    void clickedConfirmButton() override;
    void onLoginPrompt();
    bool isLoginPromptPending() const { return loginPromptTimer_ != nullptr; }
    // The feature box's weekly gift ranking entry.
    void onQiangXingBtnClicked();
    virtual void chatWith(int userId, const QString& nickname, bool isPrivate);
    void onPrivateChatBtnClicked();
    void onPublicChatBtnClicked();

    // --- Stage and video ----------------------------------------------------------------------------
    void checkVideoType();
    int selectedVideoType() const { return selectedVideoType_; }
    void settingVedioButtonImage(int number);
    void changeVideoMode(int type);
    void startHDVideoMode() override;
    void endHDVideoMode() override;
    // Rows of the video-type drop-down: 3 with HD, else 2.
    int videoTypeRowCount() const { return videoTypeRows_; }
    int stageType() const { return stageType_; }
    // The view of the current stage (subview 0 of the stage view).
    QWidget* currentStageView() const;
    LiveShowView* liveShowView() const;
    RoomNewsView* newsView() const { return newsView_; }
    // The live start and end frames, sent only when the stage type changes.
    void sendLiveStartMsg(int stage);
    void sendLiveEndMsg();
    void playAudio();
    MEngineHandle* videoHandle() const { return player_; }
    // The address the player was opened with (suffix included); empty without a player.
    QString playingUrl() const { return playingUrl_; }
    void UnicomTimerAction();
    bool isOwnRoom() const { return myUserId() != 0 && myUserId() == roomID(); }

    // --- Shared properties of the room's features --------------------------------------------------
    // The host's record, as the room's frame handlers keep it.
    int actorLevel() const;
    void setActorLevel(int level);
    int richLevel() const { return richLevel_; }
    void setRichLevel(int level) { richLevel_ = level; }
    int gender() const;
    void setGender(int gender);
    QString headIconUrl() const;
    void setHeadIconUrl(const QString& url);
    double livestarttime() const;
    void setLivestarttime(double time);
    double nextstarttime() const;
    void setNextstarttime(double time);
    JyMagicPannel* magicPannel() const { return magicPannel_; }
    void setMagicPannel(JyMagicPannel* panel);
    Button* magicBoxButton() const { return magicBoxButton_; }
    void setMagicBoxButton(Button* button) { magicBoxButton_ = button; }
    Button* publicChatBtn() const { return publicChatBtn_; }
    void setPublicChatBtn(Button* button) { publicChatBtn_ = button; }
    Button* privateChatBtn() const { return privateChatBtn_; }
    void setPrivateChatBtn(Button* button) { privateChatBtn_ = button; }
    QWidget* videoView() override { return videoView_; }
    VideoView* roomVideoView() const { return videoView_; }
    void setVideoView(VideoView* view) { videoView_ = view; }
    bool navBarVisiable() const;
    void setNavBarVisiable(bool visible);
    JyBadgeBtn* maiXuBtn() const { return maiXuBtn_; }
    void setMaiXuBtn(JyBadgeBtn* button) { maiXuBtn_ = button; }

    // --- Views ------------------------------------------------------------------------------------
    QWidget* navBar() const { return navBar_; }
    Button* backButton() const { return backButton_; }
    Button* videoButton() const { return videoButton_; }
    QWidget* downView() const { return downView_; }
    Label* recipientLabel() const;
    TextField* chatTextField() const;
    Button* unicomBtn() const { return unicomBtn_; }
    // The feature-box tab's blinking dot and "new" mark.
    ImageView* imgDotMark() const { return imgDotMark_; }
    ImageView* imgNewTag() const { return imgNewTag_; }
    void setFeatureBoxDot(bool blinking);
    QWidget* audienceView() const { return audienceView_; }

    // Hides the room's login panel, then opens the login screen.
    void showLoginView();
    // YES lays the room's login panel over the room, NO takes it away.
    void showHideLoginPanel(bool show) override;
    QWidget* loginPanel() const { return loginPanel_; }

    // Plays videoUrl() on the stage in the chosen video type; a running player is kept.
    void playVideo() override;
    void stopVideo() override;
    // Whether the room joins by itself the first time it appears (as the application opens it);
    // otherwise its owner calls connectRoom().
    void setJoinsWhenShown(bool joins) { joinsWhenShown_ = joins; }

    // --- Chat (the chat feature: Luvo/RoomChatPages/) ---------------------------------------------
    // The pages, their frames and lines, the private page's switch and unread count, the history.
    RoomChatPages* chat() const { return chat_; }
    // The user broadcasts in the own room (the room state's live-chat mode).
    bool isLiveChatMode() const { return roomState().liveChatMode; }
    // The host-information view at the top of the room (the announcement runs in it).
    QWidget* userInfoView() const { return userInfoView_; }
    // The history screen's choices on a name (the chat asks them of the room).
    void sendGiftAndName(int userId, const QString& nickname);
    void chatWithAndNameIsPrivate(int userId, const QString& nickname, bool isPrivate);

    void resetUI() override;

    // --- Gifts (the gifts feature; its player plays the gifts and award banners) -------------------
    RoomGifts* gifts() const { return gifts_; }
    OperationQueue& giftAnimQueue();
    OperationQueue& textAnimQueue();
    // Cancels both queues and stops the gift that plays.
    void stopAnimations();
    void queueGiftAnimation(const std::shared_ptr<GiftMsgInfo>& gift);
    void queueAwardBanner(const std::shared_ptr<AwardInfo>& award);
    // While the user's own camera or co-host camera shows, gifts and banners are dropped.
    void setOwnCameraShowing(bool showing);
    bool isOwnCameraShowing() const;
    // The gift player now playing, or none. Any thread.
    std::shared_ptr<GiftAnimView> giftAnimView() const;
    void setGiftAnimView(std::shared_ptr<GiftAnimView> view);

    // Frame hooks: the ticket views onto the stage.
    QWidget* stageView() override { return stageView_; }
    QWidget* navBarView() override { return navBar_; }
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

    ChatWebView* chatWebView_ = nullptr;
    ChatWebView* privateChatWebView_ = nullptr;
    QPointer<QWidget> userInfoView_;
    bool shown_ = false;
    QPointer<QWidget> loginPanel_;
    QPointer<VideoView> videoView_;
    MEngineHandle* player_ = nullptr;
    QString playingUrl_;
    bool joinsWhenShown_ = false;
    bool joined_ = false;
    // Life cycle.
    std::shared_ptr<RoomGiftUpdate> giftUpdate_;
    bool entryConnected_ = false;
    bool bShowGuideView_ = false;
    bool bShowBackBtn_ = false;
    int roomGuideIndex_ = 1;
    QPointer<QWidget> roomGuideView_;
    std::unique_ptr<Timer> loginPromptTimer_;
    TaskHandle backButtonTask_;
    TaskHandle privateChatExtrasTask_;
    std::unique_ptr<Timer> unicomTimer_;

    // Stage and video.
    int selectedVideoType_ = -1;
    int stageType_ = 0;
    int videoTypeRows_ = 2;
    QPointer<QWidget> stageView_;
    QPointer<RoomNewsView> newsView_;
    // The video and news stages live with the room while another stage shows.
    Retained<VideoView> videoViewHold_;
    Retained<RoomNewsView> newsViewHold_;
    QPointer<LiveShowView> liveShowView_;

    // Shared properties.
    int richLevel_ = 0;
    QPointer<JyMagicPannel> magicPannel_;
    QPointer<Button> magicBoxButton_;
    QPointer<ImageView> imgDotMark_;
    QPointer<ImageView> imgNewTag_;
    QPointer<Button> publicChatBtn_;
    QPointer<Button> privateChatBtn_;
    QPointer<JyBadgeBtn> maiXuBtn_;

    // Views.
    QPointer<QWidget> navBar_;
    QPointer<Button> backButton_;
    QPointer<Label> hostNameLabel_;
    QPointer<Button> videoButton_;
    QPointer<QWidget> downView_;
    QPointer<QWidget> marqueeBgView_;
    QPointer<Button> unicomBtn_;
    QPointer<QWidget> tabsBar_;
    QPointer<Button> audienceBtn_;
    QPointer<QWidget> audienceView_;
    QPointer<QWidget> bottomPanel_;

    // --- Gift panel (the gifts feature's), the gift star bubble, the host's gift ranking ----------
    // VideoChatViewControllerGifts.cpp
public:
    LuvoRoomGiftPanel* giftPanel();
    // Slides the gift panel up over the bottom of the room, or back below it.
    void showHideGiftPanel(bool show);
    // Opens the host's gift ranking of the week.
    void showGiftRankView();
    LuvoGiftStarView* giftStarImageView() const;
    void showGiftStarPanel() override;
    // A refused exclusive gift's confirm: the page of its reason (1..7).
    void openExclusiveGiftPage(int code);
    // The panel's pickers, where the count and target lists show.
    Button* giftCountBtn();
    Button* giftTargetBtn();
    // The HD-mode room's second gift button (at the bottom panel's start; hidden elsewhere).
    Button* giftBtn2() const;

private:
    QPointer<LuvoGiftStarView> giftStar_;

    // --- Header, bottom bar forwards, audience table, toolbar and chat events ----------------------
    // VideoChatViewControllerControls.cpp; the bar itself: Luvo/RoomBottomBar/.
public:
    // Panels: all slide over 0.25 s.
    void showHideBottomPanel(bool show);
    // Closes the keyboard, the emoticon panel and the gift panel; true when one was open.
    bool hidePopupViews();
    void showHideEmotionPanel(bool show);
    void moveBottomViewbyHeight(qreal height, double seconds);
    void keyboardWillShow(const QVariantMap& info);
    void keyboardWillHide(const QVariantMap& info);
    // A tap on the room's background (under no control): the login panel, the gift star picture,
    // the open panels, else the bar, first match wins.
    void touchesBegan();

    // Tabs. The public and private tabs' own steps call tabChanged.
    void onAudienceBtnClicked();
    void onMagicBoxBtnClicked();
    void clearAudienceTableView();
    void tabChanged(Button* tab);
    static qreal markerCentreX(Button* button);
    QWidget* publicChatBtnArrow() const { return publicChatBtnArrow_; }
    Button* audienceBtn() const { return audienceBtn_; }

    // Chat input and the gift panel's lists.
    void onSendToBtnClicked();
    void onPrivateBtnClicked();
    void onGiftBtnClicked();
    void onEmotionBtnClicked();
    void onBtnSendText();
    void onEmotionSelected(const QString& code);
    void onSpeechBtnClicked();
    void onGiftCountBtnClicked();
    void onGiftTargetBtnClicked();
    void onAddMoneyBtnClicked();
    Button* sendToBtn() const;
    Button* privateBtn() const;
    Button* emoBtn() const;
    Button* speechBtn() const;
    Button* btnSendText() const;
    Button* giftBtn() const;
    QWidget* emotionPannel() const;
    QWidget* bottomPanel() const { return bottomPanel_; }
    int giftCount() const { return giftCount_; }
    static int giftCountForRow(int row);

    // Recipients (a user already listed is selected again, never added twice).
    void addUserToMsgList(int userId, const QString& name);
    void addUserToGiftList(int userId, const QString& name);
    void setSendToLabel(const QString& nickname) override;
    void setTargetLabel(const QString& nickname) override;
    QString giftTargetName() const { return giftTargetName_; }
    // Who a gift goes to: the chosen gift target, the host until one is chosen.
    int giftTargetUserId() const;

    // The bar's popover of short lists: chat target (popType 0), gift count (2), gift target (3).
    void didSelectItemAt(int row);
    QWidget* curPopover() const;
    int popType() const;

    // The audience feature's table and open row.
    TableView* audienceTableView() const;
    int audienceExpandId() const;
    RoomAudience* audience() const { return audience_; }
    int kickTime() const { return kickTime_; }
    void setChatPlaceholder(const QString& text);
    // Asks to confirm a kick of `userId` for `minutes`; the alert carries the user in its data.
    void confirmKick(int userId, const QString& nickname, int minutes);
    // A kick confirmation was answered: true when `alert` was one (then handled).
    bool kickConfirmed(AlertView* alert, int buttonIndex);

    // The video-type drop-down.
    TableView* downTableView() const { return downTableView_; }
    void onVideoBtnClicked();
    void chooseVideoTypeRow(int row);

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
    // The carrier's data-plan button: only while the bar shows, for a viewer of a stream whose
    // plan qualifies (left alone in the own room and beside a co-host).
    void updateCarrierButton();
    void onUnicomBtnClicked(Button* sender);
    // As the room appears: the carrier button's picture for the plan; a day package's end is
    // timed (an ended one has the plan checked again).
    void updateCarrierPlanOnAppear();
    // Shows or hides the gift star picture.
    void onGiftStarbtnClicked();
    Button* applyBtn() const { return applyBtn_; }
    Button* giftStarBtn() const { return giftStarBtn_; }
    ImageView* downImageView() const { return downImageView_; }
    // The live-notice button's look for its selected (subscribed) state.
    void setNotifyButton();
    // The feature box's invisible-mode entry (tag kTagYinshenButton, at most one): "隐身" for a
    // visible user (mysType 1), "退出隐身" for an invisible one (2), none otherwise or in the own
    // room.
    static constexpr int kMysVisible = 1;
    static constexpr int kMysInvisible = 2;
    static constexpr int kTagYinshenButton = 123;
    void addYinshenButton();
    // The host's name in the bar: as wide as its text, at most 240 points; the level icon after it.
    void setHostNameLabel(const QString& nickname) override;
    void setHostLevel(int actorLevel) override;
    // The unread count over the private tab; hidden at 0.
    void updatePrivateBadge();
    Label* privateBadge() const { return privateBadge_; }

    // The one-time usage notices.
    bool showChatWarning();
    void showLiveChatWarning();

private:
    class ControlsBridge; // the tables', the field's and the popover list's delegate
    void buildControls();
    void moveTabMarker(Button* button);
    void selectTab(Button* tab);
    void showChatWarningNotice();
    void setDropDownArrow(bool up);
    // The gift count (2) or gift target (3) list's chosen row.
    void giftListItemChosen(int listType, int row);
    std::shared_ptr<ControlsBridge> controlsBridge_;
    QPointer<Button> applyBtn_;
    QPointer<Button> giftStarBtn_;
    QPointer<ImageView> downImageView_;
    QPointer<ImageView> actorLevelIcon_;
    QPointer<QWidget> publicChatBtnArrow_;
    QPointer<TableView> downTableView_;
    QString giftTargetName_;
    int giftCount_ = 1;
    int selGiftToIndex_ = 0;
    int kickTime_ = 1;
    QPointer<Label> privateBadge_;

    // --- Sharing, room actions, the host's groups and the follow prompt --------------------------
    // VideoChatViewControllerActions.cpp; the host's groups: VideoChatViewControllerGroups.cpp
public:
    // The info bar's buttons (the header hands them over; until then the room makes its own).
    Button* followBtn() const { return followBtn_; }
    void setFollowBtn(Button* button);
    Button* notifyBtn() const { return notifyBtn_; }
    void setNotifyBtn(Button* button);
    Button* shareBtn() const { return shareBtn_; }
    void setShareBtn(Button* button);

    // Sharing.
    void onShareBtnClicked();
    void didClickOnImageIndex(int imageIndex);
    QString getShareTitle() const;
    QString getShareMsgTitle() const;
    QString getShareText() const;
    QString getWeixinShareText() const;
    QString getShareUrl() const;
    QString formatPublishText() const;
    void showShareViewController();
    ImagePtr screenShotImage() const { return screenShotImage_; }
    void setScreenShotImage(ImagePtr image) { screenShotImage_ = std::move(image); }
    QString matchTitle() const { return matchTitle_; }
    void setMatchTitle(const QString& title) { matchTitle_ = title; }
    // The share target chosen last in a room's share sheet; -1 before the first.
    static int lastShareIndex();
    // A picture of what the screen shows now, every window of the screen in order.
    ImagePtr screenShot();

    // Follow and live-start notice.
    bool willCheckFollow() override;
    bool willCheckSubscription() override;
    void didCheckFollow(bool followed) override;
    void didCheckSubscription() override;
    void updateFollowButton(bool followed) override;
    void updateSubscribeButton(bool subscribed) override;
    bool isFollowPromptPending() const;
    void followPrompt();
    void onFollowBtnClicked();
    void onNotifyBtnClicked();
    // The room-info choice of the seat and parking panel (checks run only while it is chosen).
    void setChooseInfoSelected(bool selected) { chooseInfoSelected_ = selected; }
    // The confirm buttons of the notices these actions show (modes 5 and 20).
    void roomActionNoticeConfirmed(int noticeMode);

    // The other actions.
    void onYinshenBtnClicked(Button* sender);
    // The ticket page, opened the one way every ticket page opens (buyTicketButtonClicked).
    void onBuyTicketBtnClicked() { buyTicketButtonClicked(); }
    void onApplyBtnClicked();

    // Speech input: the recognizer's results and its end.
    void onResultTheResult(QObject* recognizer, const QVariantList& results);
    void onEndTheError(QObject* recognizer, const QString& error);

    // The host's groups.
    void queryGroups();
    void xmppManagerDidLogin(LuvoXMPPManager* manager);
    void xmppManagerDidFetchUserGroupList(LuvoXMPPManager* manager, const std::shared_ptr<LuvoXMPPGroupListMsg>& msg);
    void xmppManagerDidReceiveDestroyGroupMsg(LuvoXMPPManager* manager,
                                              const std::shared_ptr<LuvoXMPPDestroyGroupMsg>& msg);
    bool isThisIDCreatedbyHer(int groupId) const;
    void visitHerGroups(JyBadgeBtn* button);
    JyBadgeBtn* btnGroups() const { return btnGroups_; }
    QList<std::shared_ptr<LuvoXMPPGroupObject>> herGroups() const { return herGroups_; }
    // How many times the host's groups were asked for.
    int groupQueries() const { return groupQueries_; }

private:
    QString matchTitle_;
    ImagePtr screenShotImage_;
    class ActionsBridge; // the share sheet, the binding, WeChat and the group service answer through it
    void buildActionButtons();
    // WeChat's answer to a share comes to the room while it shows.
    void listenToShareResults();
    // The follow button's title and picture for either state.
    void drawFollowButton(bool followed);
    void clearShare();
    std::shared_ptr<ActionsBridge> actionsBridge_;
    QPointer<Button> followBtn_;
    QPointer<Button> notifyBtn_;
    QPointer<Button> shareBtn_;
    // The share picture and the contest title are the voting section's screenShotImage_ and
    // matchTitle_ (its canvass share fills them).
    TaskHandle screenShotTask_;
    std::unique_ptr<ScheduledTimer> timerFollowPrompt_;
    bool chooseInfoSelected_ = true;
    QPointer<JyBadgeBtn> btnGroups_;
    QList<std::shared_ptr<LuvoXMPPGroupObject>> herGroups_;
    int groupQueries_ = 0;

    // --- Co-hosting (Luvo/LianMai/RoomLianMai) ------------------------------------------------------
public:
    RoomLianMai* lianMai() const { return lianMai_; }
    void closeLianMai() { lianMai_->closeLianMai(); }
    void onMaiXuBtnClicked() { lianMai_->onMaiXuBtnClicked(); }
    bool isLianMaiRequest() const { return lianMai_->isLianMaiRequest(); }
    void setIsLianMaiRequest(bool request) { lianMai_->setIsLianMaiRequest(request); }
    const QList<std::shared_ptr<LianMaiInfo>>& lianMaiArray() const { return lianMai_->lianMaiArray(); }
    bool hasLianMaiArray() const { return lianMai_->hasLianMaiArray(); }
    int lianMaiMode() const { return lianMai_->lianMaiMode(); }
    LuvoLianMaiListView* lianMaiListView() const { return lianMai_->lianMaiListView(); }
    LuvoLianMaiBtn* lianMaiConnectBtn() const { return lianMai_->lianMaiConnectBtn(); }
    LuvoLianMaiLiveView* coHostLiveView() const { return lianMai_->coHostLiveView(); }
    bool isLianMaiConnectPending() const { return lianMai_->isLianMaiConnectPending(); }

private:
    // --- The seats strip's place, room dialogs, contest voting's room side ---------------------------
    // VideoChatViewControllerSeats.cpp, VideoChatViewControllerSeatsDialogs.cpp,
    // VideoChatViewControllerVote.cpp
public:
    // Notice modes this room answers (co-hosting answers 12 to 14 in its own section, the seats
    // feature 0 to 4).
    static constexpr int kNoticeModeLiveNotice = 5;
    static constexpr int kNoticeModeYinshen = 20;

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
    // The feature box's extras (songs, fans ranking, lucky draw) and contest voting are features
    // (Luvo/roomMore/): the box's entries call them; voting's room side (its stage button's place,
    // the share sheet that canvasses for the host): VideoChatViewControllerVote.cpp.
    std::shared_ptr<RoomFeature> makeVote();

    // --- Features ------------------------------------------------------------------------------
    // Each area of the room is a feature attached through the room's one context
    // (VideoChatViewControllerFeatures.cpp).
public:
    RoomRedPackets* redPackets() const { return redPackets_; }
    RoomSeats* seats() const { return seats_; }
    RoomExtras* extras() const { return extras_; }
    RoomMarquee* marquee() const { return marquee_; }
    RoomVote* vote() const { return vote_; }
    RoomBottomBar* bottomBar() const { return bottomBar_; }

private:
    class FeatureContext;
    class AudienceHost;
    class VoteHost;
    class LianMaiHost;
    class BottomBarHost;
    // Makes the room's features (before the views that hold their entries are built).
    void buildFeatures();
    // Attaches them once the room's views are in.
    void attachFeatures();
    // The confirm of a dialog a feature showed, handed to it (and the dialog closed unless another
    // took its place); false when no feature showed that mode.
    bool featureConfirmedNotice(int noticeMode);
    // Before the features, which may reach it until they go.
    std::shared_ptr<FeatureContext> featureContext_;
    std::shared_ptr<AudienceHost> audienceHost_;
    std::shared_ptr<VoteHost> voteHost_;
    std::shared_ptr<LianMaiHost> lianMaiHost_;
    std::vector<std::shared_ptr<RoomFeature>> features_;
    RoomRedPackets* redPackets_ = nullptr;
    RoomSeats* seats_ = nullptr;
    RoomExtras* extras_ = nullptr;
    RoomMarquee* marquee_ = nullptr;
    RoomVote* vote_ = nullptr;
    RoomLianMai* lianMai_ = nullptr;
    RoomAudience* audience_ = nullptr;
    RoomGifts* gifts_ = nullptr;
    RoomBottomBar* bottomBar_ = nullptr;
    std::shared_ptr<BottomBarHost> bottomBarHost_;
    std::shared_ptr<RoomFeature> makeBottomBar();
    std::shared_ptr<RoomFeature> makeGifts();
    class GiftsHost;
    std::shared_ptr<GiftsHost> giftsHost_;
    RoomChatPages* chat_ = nullptr;
    class ChatHost;
    std::shared_ptr<ChatHost> chatHost_;
    std::shared_ptr<RoomFeature> makeChat();
};
