// The full-screen HD viewer (room mode 1 or more): the room's stream over the whole landscape
// screen (568 x 320) with the room's comments flying across it in lanes, a navigation bar and a
// bottom bar that a tap brings in and takes away, a gift panel sliding in from the right, a short
// bar of three gifts, and a compose bar sliding down from the top for the viewer's own comment (at
// most kMaxSubtitleLength characters). It has no chat pages, audience list or co-hosting: a frame
// nothing takes only shows its "desc" as a toast.
//
// Its frame table decides every tag itself (onReceiveWebSocketMsgWithInfo): the room's frame
// handlers serve the host's record, the paid show's ticket, kicks and the balance; the gifts and
// audience features, on a context and a dispatcher of the viewer's own, take the gift list, the
// given gifts and the audience frames; the stream address, the end of the broadcast and the
// comments are the viewer's own; any other frame only shows its "desc". So nothing of the normal
// room (its own-room camera stage, its VIP offer, its stock and refusal dialogs) reaches it.
// Its comments, bars, gift panel and short gift bar are its own.
//
// Sources: HDVideoViewController.cpp (load, frames, the frame handlers' hooks, video, ticket,
// leaving), HDVideoViewControllerFeatures.cpp (the features and their context, what it watches of
// the state), HDVideoViewControllerViews.cpp (views), HDVideoViewControllerControls.cpp (bars,
// touches, swipes, guide, follow toggles' requests, gift panel), HDVideoViewControllerSubtitles.cpp
// (comments, compose bar, switch, toasts). Parts of its own: HDNavBar (the navigation bar and the
// video-type drop-down), HDSubtitleBoard (the comments' board and lanes), HDShortGiftBar.
// Main thread, except the gift player's worker.
#pragma once

#include "Luvo/HDRoom/HDNavBar.h"
#include "Luvo/HDRoom/HDShortGiftBar.h"
#include "Luvo/HDRoom/HDSubtitleBoard.h"
#include "Luvo/Room/ListenedPlayer.h"
#include "Luvo/Room/LuvoBaseVideoViewController.h"
#include "Luvo/RoomGifts/LuvoGiftSelectPanel.h"
#include "Luvo/RoomGifts/RoomGiftPlayer.h"
#include "Luvo/RoomGifts/RoomGifts.h"

#include "platform/clock.h"
#include "platform/operation_queue.h"
#include "platform/uikit/text_input.h"

#include <QPointer>

#include <memory>
#include <vector>

class Button;
class RoomFrameHandlers;
class VideoView;

class HDVideoViewController : public LuvoBaseVideoViewController,
                              public TextFieldDelegate,
                              public LuvoGiftSelectPanelDelegate {
    Q_OBJECT
public:
    explicit HDVideoViewController(QObject* parent = nullptr);
    ~HDVideoViewController() override;

    static constexpr qint64 kReturnToNormalRoomMs = 500;
    static constexpr qint64 kBarsHideAfterMs = 5000;

    // The landscape screen: the main screen's bounds with the longer side as width.
    static QRectF getNormalScreen();

    bool shouldAutorotate() const override { return false; }
    Qt::ScreenOrientations supportedInterfaceOrientations() const override { return Qt::LandscapeOrientation; }

    // --- Frames ---------------------------------------------------------------------------------
    // Every frame the channel does not keep for itself comes here, and goes by its tag to one
    // handler; a tag the viewer has no handler for goes to onReceiveErrorMsg.
    void onReceiveWebSocketMsgWithInfo(int msgTag, const QVariantMap& frame);
    // Shows the frame's "desc" as a toast, when it has one.
    void onReceiveErrorMsg(const QVariantMap& frame);
    // The stream address: plays it when the carrier's free-data rule lets it, in any room (the
    // host's own included: the viewer has no camera stage); without one, back to the normal room.
    void onReceiveRtmpUrlMsg(const QVariantMap& frame);
    // The end of the broadcast: the player stops and the end's alert shows.
    void onReceiveLiveEndMsg();
    // The user's anonymous id in this room, as the audience feature learned it.
    int myMysId() const { return roomState().myMysId; }
    // The gifts feature (its frames, the one animation player).
    RoomGifts* gifts() const { return gifts_; }

    // --- Stream and end hooks ------------------------------------------------------------------------
    // The last address of the frame's list; with an empty list the address an earlier frame left;
    // failing both, the frame's media address. Null when none is playable.
    QString streamAddress(const QVariantMap& frame) const override;
    // Nothing to show full screen: back to the normal room half a second later.
    void streamMissing() override;
    // The end's alert, whose button opens the normal room.
    void broadcastEnded() override;

    // --- Video ------------------------------------------------------------------------------------
    // The stream over the whole screen. When it ends under the viewer it plays again, and when it
    // stays away the viewer's error alert offers Retry, by the room's rule (ListenedPlayer).
    void playVideo() override;
    void stopVideo() override;
    bool isPlaying() const { return player_.handle() != nullptr; }
    MEngineHandle* videoHandle() const { return player_.handle(); }
    // The stream ended under the viewer and plays again shortly.
    bool isReplayPending() const { return player_.isReplayPending(); }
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
    // The ticket's views go on the whole screen: the preview and poster over the video, the
    // countdown under the comments, the buy button over the bottom bar.
    QWidget* stageView() override { return view(); }
    QWidget* videoView() override;
    QWidget* navBarView() override;
    void buyTicketBtnAdded() override;
    void countdownAdded() override;
    // A show with no clip before its start goes to the normal room.
    bool showsTicket(const RoomBuyTicketInfo& info) override;
    QWidget* subtitleView() const { return subtitleView_; }

    // --- Bars ------------------------------------------------------------------------------------
    // The navigation bar: title, video-type drop-down, carrier button, follow toggles.
    HDNavBar* navBar() const { return navBar_; }
    void showHideNavbar();
    void setNavBarVisiable(bool visible);
    // The ticket countdown under the bar while the bar shows, at its own place otherwise.
    void placeCountdownLabel();
    bool navBarVisiable() const { return bShowNavBar_; }
    void showHideBottomBar(bool show);
    void onUnicomBtnClicked();

    // --- Touches, swipes and the guide ------------------------------------------------------------
    void touchesBegan();
    void handleLeftSwipGesture();
    void handleRightSwipGesture();
    void handleDownSwipGesture();
    void onBtnMaskonGuide();
    bool isGuideShowing() const { return guideView_ != nullptr; }

    // --- Follow and the live-start notice ---------------------------------------------------------
    // The bar's toggles: the request; the toggle follows the answer in the room state.
    void onToggleFollow();
    void onToggleSubscribe();

    // --- Gifts ------------------------------------------------------------------------------------
    void onBtnGiftSend();
    void updateMoney();
    // The room state's gift list on the panel (made on the first reply), after each reply.
    void showGiftList();
    LuvoGiftSelectPanel* giftSelectPanel() const { return luvoGiftSelectPanel_; }
    void LuvoGiftSelectPanelSendGiftButtonClickedWithGiftIdAndGiftCount(LuvoGiftSelectPanel* panel, int giftId,
                                                                        int giftCount) override;
    void LuvoGiftSelectPanelDisPlayRechargeButtonClicked(LuvoGiftSelectPanel* panel) override;
    void LuvoGiftSelectPanelDisPlayWillExitFromMainView(LuvoGiftSelectPanel* panel) override;
    // The short gift bar, made on its first swipe.
    HDShortGiftBar* shortGiftBar() const { return shortGiftBar_; }
    QWidget* shortSendGiftView() const { return shortGiftBar_ ? shortGiftBar_->view() : nullptr; }
    bool isShortGiftBarShowing() const { return shortGiftBar_ && shortGiftBar_->isShowing(); }
    // Received gifts play one at a time on the gifts feature's player, the frame-sequence player
    // over the gift stage unless a test gives another.
    OperationQueue& giftAnimQueue() { return gifts_->player().giftQueue(); }
    void setGiftPlayerFactory(RoomGiftPlayer::Factory factory) { gifts_->player().setFactory(std::move(factory)); }

    // --- Flying comments ------------------------------------------------------------------------
    static constexpr int kMaxSubtitleLength = 20;

    // The board the comments fly across.
    HDSubtitleBoard* subtitles() const { return subtitles_; }
    QWidget* subtitleBoard() const { return subtitles_ ? subtitles_->view() : nullptr; }

    void onBtnCompose();
    void onBtnBack();
    void showHideComposeBarClearText(bool show, bool clear);
    void openComposeBar();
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

    QWidget* composeBar() const { return composeBar_; }
    TextField* composeField() const { return tf_; }
    Button* sendButton() const { return btnSend_; }
    Button* composeButton() const { return btnCompose_; }
    Button* switchButton() const { return btnSwitch_; }

    // Views the tests look at.
    QWidget* bottomBar() const { return bottomBar_; }
    Button* giftButton() const { return btnGift_; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildViews();
    void buildBottomBar(QWidget* root);
    void buildGuide(QWidget* root);
    void buildSubtitleViews();
    class FeatureContext;
    // Takes every tag of the channel into the viewer's own table (the base's handlers are not
    // registered: the table calls those it wants).
    void registerFrameHandlers() override;
    // The features on the viewer's context, once its views are built.
    void buildFeatures();
    // The gift frame's flying comment.
    void addGiftSubtitle(const QVariantMap& frame);
    void watchRoomState();
    void cancelScheduledNavbar();
    void scheduleNavbar();
    bool giftPanelRechargeFlag() const;

    // Views.
    QPointer<VideoView> videoView_;
    QPointer<QWidget> stageView_;
    QPointer<QWidget> subtitleView_;
    QPointer<HDNavBar> navBar_;
    QPointer<QWidget> bottomBar_;
    QPointer<Button> btnGift_;
    QPointer<QWidget> guideView_;
    QPointer<QWidget> modeGuideImageView_;
    QPointer<QWidget> swipeGuideImageView_;
    QPointer<LuvoGiftSelectPanel> luvoGiftSelectPanel_;
    QPointer<HDShortGiftBar> shortGiftBar_;
    TaskHandle navbarTask_;

    // State.
    bool bPromptIfNotWiFi_ = true;
    bool bShowNavBar_ = true;
    ListenedPlayer player_;
    QString playingUrl_;

    // Flying comments.
    QPointer<HDSubtitleBoard> subtitles_;
    QPointer<QWidget> composeBar_;
    QPointer<TextField> tf_;
    QPointer<Button> btnSend_;
    QPointer<Button> btnCompose_;
    QPointer<Button> btnMask_;
    QPointer<Button> btnSwitch_;

    // The room's frame handlers the table calls, on the room state.
    std::unique_ptr<RoomFrameHandlers> sharedHandlers_;
    // Where the features register their frames; the table hands them only the tags it gives them.
    RoomFrameDispatcher featureFrames_;
    // The features and their context; leaving, and the destructor before any view goes, let them go.
    std::shared_ptr<RoomContext> featureContext_;
    std::vector<std::shared_ptr<RoomFeature>> features_;
    RoomGifts* gifts_ = nullptr;
};
