// The full-screen HD viewer (room mode 1 or more): the room's stream over the whole landscape
// screen (568 x 320) with the room's comments flying across it in lanes, a navigation bar and a
// bottom bar that a tap brings in and takes away, a gift panel sliding in from the right, a short
// bar of three gifts, and a compose bar sliding down from the top for the viewer's own comment (at
// most kMaxSubtitleLength characters). It has no chat pages, audience list or co-hosting: a frame
// it has no handler for only shows its "desc" as a toast.
//
// Sources: HDVideoViewController.cpp (load, frames, video, ticket, leaving),
// HDVideoViewControllerViews.cpp (views, navigation bar text, video-type drop-down),
// HDVideoViewControllerControls.cpp (bars, touches, swipes, guide, follow toggles, gift panel and the
// short gift bar), HDVideoViewControllerSubtitles.cpp (comments, compose bar, switch, toasts).
// Main thread, except the gift player's worker.
#pragma once

#include "Luvo/CommonTools/DisplayLink.h"
#include "Luvo/Room/LuvoBaseVideoViewController.h"
#include "Luvo/RoomGifts/LuvoGiftSelectPanel.h"
#include "Luvo/RoomGifts/RoomGiftPlayer.h"

#include "native/src/engine/mengine.h"
#include "platform/clock.h"
#include "platform/operation_queue.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_input.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

class Button;
class GiftAnimView;
class GiftMsgInfo;
class ImageView;
class JySubtitleLabel;
class Label;
class SwipeGestureRecognizer;
class VideoView;

class HDVideoViewController : public LuvoBaseVideoViewController,
                              public TextFieldDelegate,
                              public TableViewDataSource,
                              public TableViewDelegate,
                              public LuvoGiftSelectPanelDelegate {
    Q_OBJECT
public:
    explicit HDVideoViewController(QObject* parent = nullptr);
    ~HDVideoViewController() override;

    // Alert tags of the viewer.
    static constexpr int kTagMobileDataAlert = 1;
    static constexpr int kTagLiveEndAlert = 2;
    // The longest stream address the player's open record holds (a longer one is refused, not cut).
    static constexpr int kMaxVideoUrlLength = 511;
    static constexpr qint64 kReturnToNormalRoomMs = 500;
    static constexpr qint64 kBarsHideAfterMs = 5000;
    static constexpr qint64 kShortGiftBarShowsMs = 3000;
    static constexpr int kShortGiftBarGifts = 3;
    // Gift frames of at least this count are animated.
    static constexpr int kGiftAnimationMinCount = 100;

    // The landscape screen: the main screen's bounds with the longer side as width.
    static QRectF getNormalScreen();

    bool shouldAutorotate() const override { return false; }
    Qt::ScreenOrientations supportedInterfaceOrientations() const override { return Qt::LandscapeOrientation; }

    // --- Frames ---------------------------------------------------------------------------------
    void onReceiveWebSocketMsgWithInfo(int msgTag, const QVariantMap& frame);
    void onReceiveRoomOwnerInfoMsg(const QVariantMap& frame);
    void onReceiveAudienceMsg(const QVariantMap& frame);
    void onReceiveGiftListMsg(const QVariantMap& frame);
    void onReceiveGiftMsg(const QVariantMap& frame);
    void onReceiveRtmpUrlMsg(const QVariantMap& frame);
    void onReceiveLiveEndMsg();
    void onReceiveKickSomeoneMsg(const QVariantMap& frame);
    void onReceiveReflashMoneyMsg(const QVariantMap& frame);
    void onReceiveBuyTicket(const QVariantMap& frame);
    void onReceiveErrorMsg(const QVariantMap& frame);
    int myMysId() const { return myMysId_; }

    // --- Video ------------------------------------------------------------------------------------
    void playVideo() override;
    void stopVideo() override;
    bool isPlaying() const { return videoHandle_ != nullptr; }
    // The address last handed to the player (also when it could not be opened).
    QString playingUrl() const { return playingUrl_; }

    // --- Leaving and the normal room ----------------------------------------------------------------
    // Leaves and opens the normal room with video type `videoType` half a second later.
    void endHDMode(int videoType);
    void onBackButtonTaped(QObject* sender) override;
    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;

    // --- Ticketed show ----------------------------------------------------------------------------
    // The room state's buy button in the bar (a Ticket change): the try-see's buy button at the bar's
    // end with the gift button making room for it; out of the bar, the gift button back at its place.
    void addBuyTicketInBottomBar();
    void resetGiftBtnFrameInHD(bool reset);
    void trySeeStart() override;
    QWidget* stageView() override { return stageView_; }
    QWidget* videoView() override;
    QWidget* navBarView() override { return navBarView_; }
    QWidget* subtitleView() const { return subtitleView_; }

    // --- Navigation bar and drop-down -----------------------------------------------------------
    void upDateNavbarViewWithNickNameAndRoomAudienceCount(const QString& nickName, int count);
    void showHideNavbar();
    void setNavBarVisiable(bool visible);
    // The ticket countdown under the bar while the bar shows, at its own place otherwise.
    void placeCountdownLabel();
    bool navBarVisiable() const { return bShowNavBar_; }
    void showHideBottomBar(bool show);
    void onVideoBtnClicked();
    void onUnicomBtnClicked();
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    // --- Touches, swipes and the guide ------------------------------------------------------------
    void touchesBegan();
    void handleLeftSwipGesture();
    void handleRightSwipGesture();
    void handleDownSwipGesture();
    void onBtnMaskonGuide();
    bool isGuideShowing() const { return guideView_ != nullptr; }

    // --- Follow and the live-start notice ---------------------------------------------------------
    // The toggles take what the room state's Follow and Subscription areas hold.
    void showFollowState();
    void showSubscriptionState();
    void setFollowed(bool followed);
    void setSubscribed(bool subscribed);
    void onToggleFollow();
    void onToggleSubscribe();

    // --- Gifts ------------------------------------------------------------------------------------
    void onBtnGiftSend();
    void updateMoney();
    // The gift's four resource addresses from the panel's URL parts (nothing before the first list).
    void setGiftResUrl(GiftInfo& gift) const;
    LuvoGiftSelectPanel* giftSelectPanel() const { return luvoGiftSelectPanel_; }
    void LuvoGiftSelectPanelSendGiftButtonClickedWithGiftIdAndGiftCount(LuvoGiftSelectPanel* panel, int giftId,
                                                                        int giftCount) override;
    void LuvoGiftSelectPanelDisPlayRechargeButtonClicked(LuvoGiftSelectPanel* panel) override;
    void LuvoGiftSelectPanelDisPlayWillExitFromMainView(LuvoGiftSelectPanel* panel) override;
    // The short gift bar: the first gifts of the stored list (at most three).
    void createShortSendGiftView();
    void shortGiftSendViewAnimateToShow();
    void shortGiftSendViewAnimateToHide();
    void checkClickAndAnimateToHide();
    void actionForClickGift(int giftId);
    QWidget* shortSendGiftView() const { return shortSendGiftView_; }
    bool isShortGiftBarShowing() const;
    // Received gifts play one at a time on the room's gift player, the frame-sequence player over
    // stageView unless a test gives another.
    RoomGiftPlayer& giftPlayer() { return giftPlayer_; }
    OperationQueue& giftAnimQueue() { return giftPlayer_.giftQueue(); }
    std::shared_ptr<GiftAnimView> giftAnimView() const { return giftPlayer_.playing(); }
    void setGiftPlayerFactory(RoomGiftPlayer::Factory factory) { giftPlayer_.setFactory(std::move(factory)); }

    // --- Flying comments ------------------------------------------------------------------------
    static constexpr int kMaxSubtitleLength = 20;
    // Each tick of the comments' clock comes every second screen refresh.
    static constexpr int kDisplayLinkFrameInterval = 2;

    // Sends one comment across the board; `mine` draws it in the viewer's own colour.
    void addSubtitleMySubtitle(const QString& text, bool mine);
    void onDisplayLink(DisplayLink& link);
    // The lowest free lane; a random one when every lane is taken.
    int findFreelane();
    // Places the comment board and makes its lane table (one lane per 25 points, at least one).
    void layoutSubtitleBoard(const QRectF& frame);

    void onBtnCompose();
    void onBtnBack();
    void showHideComposeBarClearText(bool show, bool clear);
    bool isComposeBarHide() const;
    bool isComposing() const;
    void onBtnSend();
    // A tap on the comments switch (`sender` set), or the first setting at load (nullptr).
    void onBtnSwitch(QObject* sender);
    void showToastView(const QString& text);
    // The comment frame (10010300): the viewer's own comes back from the server to close the bars.
    void onReceiveSubtitle(const QVariantMap& frame);

    // TextFieldDelegate
    bool textFieldShouldReturn(TextField* textField) override;
    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField, TextRange range,
                                                                 const QString& string) override;

    QWidget* subtitleBoard() const { return subtitleBoard_; }
    QWidget* composeBar() const { return composeBar_; }
    TextField* composeField() const { return tf_; }
    Button* sendButton() const { return btnSend_; }
    Button* composeButton() const { return btnCompose_; }
    Button* switchButton() const { return btnSwitch_; }
    int laneCount() const { return int(lanes_.size()); }
    bool isDisplayLinkRunning() const { return displayLink_ != nullptr; }
    // Where the random lane choice starts (tests seed it to see one choice).
    void setLaneRandomSeed(quint32 seed) { laneRandom_.seed(seed); }

    // Views the tests look at.
    QWidget* bottomBar() const { return bottomBar_; }
    Button* giftButton() const { return btnGift_; }
    Button* videoButton() const { return videoButton_; }
    Button* followToggle() const { return toggleFollow_; }
    Button* subscribeToggle() const { return toggleSubscribe_; }
    Label* roomNameLabel() const { return roomNameLabel_; }
    Label* roomNumLabel() const { return roomNumLabel_; }
    ImageView* peopleImageView() const { return peopleImageView_; }
    TableView* downTableView() const { return downTableView_; }
    QWidget* downView() const { return downView_; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildViews();
    void buildNavBar(QWidget* root);
    void buildBottomBar(QWidget* root);
    void buildGuide(QWidget* root);
    void buildSubtitleViews();
    void registerFrameHandlers() override;
    void stopDisplayLink();
    void cancelScheduledNavbar();
    void scheduleNavbar();
    void collapseDropDown();
    bool giftPanelRechargeFlag() const;
    void updateUnicomButton();

    // Views.
    QPointer<VideoView> videoView_;
    QPointer<QWidget> stageView_;
    QPointer<QWidget> subtitleView_;
    QPointer<QWidget> navBarView_;
    QPointer<Button> backButton_;
    QPointer<Label> roomNameLabel_;
    QPointer<ImageView> peopleImageView_;
    QPointer<Label> roomNumLabel_;
    QPointer<Button> videoButton_;
    QPointer<ImageView> downImageView_;
    QPointer<QWidget> downView_;
    QPointer<TableView> downTableView_;
    QPointer<Button> unicomBtn_;
    QPointer<Button> toggleFollow_;
    QPointer<Button> toggleSubscribe_;
    QPointer<QWidget> bottomBar_;
    QPointer<Button> btnGift_;
    QPointer<QWidget> guideView_;
    QPointer<QWidget> modeGuideImageView_;
    QPointer<QWidget> swipeGuideImageView_;
    QPointer<LuvoGiftSelectPanel> luvoGiftSelectPanel_;
    QPointer<QWidget> shortSendGiftView_;
    std::unique_ptr<Timer> giftPanelTimer_;
    TaskHandle navbarTask_;

    // State.
    bool bPromptIfNotWiFi_ = true;
    bool bShowNavBar_ = true;
    int myMysId_ = 0;
    MEngineHandle* videoHandle_ = nullptr;
    QString playingUrl_;

    // Flying comments.
    QPointer<QWidget> subtitleBoard_;
    QPointer<JySubtitleLabel> lblSubtitle_;
    std::vector<quint8> lanes_; // 1 free, 0 taken
    std::unique_ptr<DisplayLink> displayLink_;
    std::minstd_rand laneRandom_;
    QPointer<QWidget> composeBar_;
    QPointer<TextField> tf_;
    QPointer<QWidget> tfBG_;
    QPointer<Button> btnSend_;
    QPointer<Button> btnCompose_;
    QPointer<Button> btnMask_;
    QPointer<Button> btnSwitch_;

    // Leaving, and the destructor before any member goes, stop it for good.
    RoomGiftPlayer giftPlayer_;
};
