/*
 * Builds the room screen in a fixed order when its view loads, runs its keyboard, hide and carrier
 * timers only while it is on screen, and stops playback when destroyed. Nearly all state sits in
 * the private part. The accessors lend pointers into it, and many of these are null until loading
 * has filled them, which is why the appearance hooks and the destructor test them first. Once
 * loading ends, control passes to the entry object, and the features then reach the room through
 * events it subscribes to.
 */
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/News/RoomNewsView.h"
#include "Luvo/Room/LiveShowView.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/RoomActions/RoomActions.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/RoomGifts.h"

#include "native/src/engine/mengine.h"
#include "platform/diagnostics.h"
#include "platform/media/video_view.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_input.h"

namespace {

constexpr qint64 kLoginPromptDelayMs = 60'000;

} // namespace

VideoChatViewController::VideoChatViewController(QObject* parent)
    : LuvoBaseVideoViewController(parent), d_(std::make_unique<Private>(*this))
{
    // The follow and notice checks wait for the host's information to show, to a viewer.
    setFollowCheckGate([this] {
        // The gate can be asked before the bar is built, and a missing bar keeps it closed. A
        // missing actions feature does not: the choice of tab then counts as met.
        return !isLiveChatMode() && d_->header_ && d_->header_->isShowing() &&
               (!d_->features_.actions || d_->features_.actions->chooseInfoSelected());
    });
}

VideoChatViewController::~VideoChatViewController()
{
    // The feature pointers are null if the view never loaded.
    if (d_->features_.chat)
        d_->features_.chat->unInit();
    // Before any member goes: the gift workers are let go.
    if (d_->features_.gifts)
        d_->features_.gifts->player().stop(true);
    // Has to run here, while the private part still exists; a base destructor could no longer
    // reach this override.
    stopVideo();
}

void VideoChatViewController::viewDidLoad()
{
    LuvoBaseVideoViewController::viewDidLoad();
    // The stage and the bar have to exist after this call, as the steps below use them unchecked.
    buildViews(); // the bar shows on entry, and what is built with it follows
    // The stage the frames ask for; with the host's camera, the address it publishes to.
    roomState().watch(this, RoomState::Area::Stage, [this] {
        d_->stage_->changeStageView(roomState().stage.kind);
        // Looked up after the change of kind, so the address goes to the view now on the stage. An
        // empty address is skipped and leaves the earlier one in place.
        if (LiveShowView* live = d_->stage_->liveShowView(); live && !roomState().stage.pushUrl.isEmpty())
            live->setPushUrl(roomState().stage.pushUrl);
    });
    d_->stage_->checkVideoType();
    watchRoomState();
    offerHDViewer(true);
    // From here on the gifts, bottom bar and actions pointers are used without a null test.
    buildFeatures();
    // On the stage, shown once the bar has gone when the host has gift stars: their picture.
    d_->features_.gifts->makeGiftStar(d_->stage_->view(), view());
    buildFeatureBox();
    buildChatPages(); // the guide, when it shows, holds back the public page
    buildSeatArea();
    // Needs the chat pages, since it puts the bottom panel above the private one, and the
    // features, since it raises the emoticon panel over what is built so far.
    buildControls();
    attachFeatures();
    // Tests for null, not empty: a name that is set but empty still reaches the bar.
    if (!nickName().isNull())
        d_->header_->setHostName(nickName());
    d_->features_.bottomBar->setRecipientName(roomState().chatRecipientName());
    d_->header_->hideAfter(kBackButtonHideDelayMs);
    LuvoEntryPoints* app = context().app;
    // Without an app object the user counts as a guest, and the panel comes after 60,000 ms, one
    // minute.
    if (!app || !app->isUserLogined())
        d_->loginPrompt_.startTimer(kLoginPromptDelayMs);
    applyRoleLayout();
    d_->features_.actions->queryGroups();
    if (myUserId() != 0)
        d_->features_.bottomBar->setChatPlaceholder(QString());
    // Last, because the entry may join from here on, and what arrives then needs the views and
    // features above.
    d_->entry_.viewBuilt();
}

void VideoChatViewController::viewWillAppear(bool animated)
{
    LuvoBaseVideoViewController::viewWillAppear(animated);
    // Read again on each appearance, so a balance changed on a pushed recharge screen shows on
    // return.
    if (d_->features_.gifts)
        d_->features_.gifts->refreshBalance();
    if (d_->header_)
        d_->header_->videoTypeMenu()->updateCarrierPlanOnAppear();
    if (d_->features_.actions)
        d_->features_.actions->listenToShareResults();
    if (d_->features_.bottomBar)
        d_->features_.bottomBar->observeKeyboard(true);
}

void VideoChatViewController::viewWillDisappear(bool animated)
{
    LuvoBaseVideoViewController::viewWillDisappear(animated);
    // The screens the room pushes (red packets, recharge, rankings, pages) show their bar with its
    // back button again.
    if (NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false);
    if (d_->header_) {
        d_->header_->videoTypeMenu()->stopCarrierTimer();
        // viewWillAppear() does not itself start this delay again.
        d_->header_->cancelHide();
    }
    // Paired with viewWillAppear(), so the keyboard of a screen pushed over the room does not move
    // this bar.
    if (d_->features_.bottomBar)
        d_->features_.bottomBar->observeKeyboard(false);
}

void VideoChatViewController::showHideLoginPanel(bool show)
{
    d_->loginPrompt_.showHide(show);
}

// --- Accessors ----------------------------------------------------------------------------------

RoomEntry* VideoChatViewController::entry() const
{
    // Part of the private object itself, so never null while the controller lives, unlike the
    // stage or the bar.
    return &d_->entry_;
}

RoomLoginPrompt* VideoChatViewController::loginPrompt() const
{
    return &d_->loginPrompt_;
}

RoomStage* VideoChatViewController::stage() const
{
    return d_->stage_.get();
}

RoomHeaderBar* VideoChatViewController::header() const
{
    return d_->header_.get();
}

bool VideoChatViewController::bShowGuideView() const
{
    // A plain flag, not a count: speech input sets it at its start and clears it at its end. While
    // it is set, a background tap can still close the login panel but does nothing more.
    return d_->bShowGuideView_;
}

JyMagicPannel* VideoChatViewController::magicPannel() const
{
    return d_->magicPannel_;
}

RoomTabsBar* VideoChatViewController::tabs() const
{
    return d_->tabs_.get();
}

JyBadgeBtn* VideoChatViewController::maiXuBtn() const
{
    return d_->maiXuBtn_;
}

QWidget* VideoChatViewController::audienceView() const
{
    return d_->audienceView_;
}

QWidget* VideoChatViewController::userInfoView() const
{
    return d_->userInfoView_;
}

QWidget* VideoChatViewController::bottomPanel() const
{
    return d_->bottomPanel_;
}

QWidget* VideoChatViewController::videoView()
{
    return d_->stage_ ? d_->stage_->videoView() : nullptr;
}

QWidget* VideoChatViewController::stageView()
{
    return d_->stage_ ? d_->stage_->view() : nullptr;
}

QWidget* VideoChatViewController::navBarView()
{
    return d_->header_ ? d_->header_->view() : nullptr;
}

void VideoChatViewController::playVideo()
{
    if (d_->stage_)
        d_->stage_->playVideo();
}

void VideoChatViewController::stopVideo()
{
    // The destructor also comes through here, possibly with no stage built.
    if (d_->stage_)
        d_->stage_->stopVideo();
}

void VideoChatViewController::buyTicketBtnAdded()
{
    // The strip holds the host's information, so its top edge marks where the free part of the
    // video ends.
    if (d_->stage_)
        d_->stage_->placeBuyTicketBtn(d_->stage_->seatsStripTop());
}

void VideoChatViewController::trySeeStart()
{
    // No ticket yet: the try-see keeps the way to buy one on the stage, above the video.
    const std::shared_ptr<RoomBuyTicketInfo> info = ticket().roomBuyTicketInfo();
    // With no ticket record, or a state other than 2, no button is made here, yet the try-see
    // still starts.
    if (info && info->ticketState == 2)
        ticket().initBuyTicketBtnWithAboveView(stageView(), videoView());
    LuvoBaseVideoViewController::trySeeStart();
}

// Borrowed, like the other feature accessors: makeChat() keeps a raw pointer and returns the
// shared one, so callers must not delete it.
RoomChatPages* VideoChatViewController::chat() const
{
    return d_->features_.chat;
}

RoomGifts* VideoChatViewController::gifts() const
{
    return d_->features_.gifts;
}

RoomAudience* VideoChatViewController::audience() const
{
    return d_->features_.audience;
}

RoomLianMai* VideoChatViewController::lianMai() const
{
    return d_->features_.lianMai;
}

RoomRedPackets* VideoChatViewController::redPackets() const
{
    return d_->features_.redPackets;
}

RoomSeats* VideoChatViewController::seats() const
{
    return d_->features_.seats;
}

RoomExtras* VideoChatViewController::extras() const
{
    return d_->features_.extras;
}

RoomMarquee* VideoChatViewController::marquee() const
{
    return d_->features_.marquee;
}

RoomVote* VideoChatViewController::vote() const
{
    return d_->features_.vote;
}

RoomBottomBar* VideoChatViewController::bottomBar() const
{
    return d_->features_.bottomBar;
}

RoomActions* VideoChatViewController::actions() const
{
    return d_->features_.actions;
}
