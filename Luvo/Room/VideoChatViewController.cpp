#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/News/RoomNewsView.h"
#include "Luvo/Room/LiveShowView.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomGiftUpdate.h"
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
    : LuvoBaseVideoViewController(parent), d_(std::make_unique<Private>())
{
    // The follow and notice checks wait for the host's information to show, to a viewer.
    setFollowCheckGate([this] {
        return !isLiveChatMode() && navBarVisiable() && (!d_->actions_ || d_->actions_->chooseInfoSelected());
    });
}

VideoChatViewController::~VideoChatViewController()
{
    if (d_->chat_)
        d_->chat_->unInit();
    // Before any member goes: the gift workers are let go.
    if (d_->gifts_)
        d_->gifts_->player().stop(true);
    stopVideo();
    if (d_->giftUpdate_)
        d_->giftUpdate_->setDelegate(nullptr);
}

void VideoChatViewController::viewDidLoad()
{
    LuvoBaseVideoViewController::viewDidLoad();
    // The bar shows on entry (what is built with it follows) and hides itself after five seconds.
    d_->bShowBackBtn_ = true;
    buildViews();
    // The stage the frames ask for; with the host's camera, the address it publishes to.
    roomState().watch(this, RoomState::Area::Stage, [this] {
        changeStageView(roomState().stage);
        if (d_->liveShowView_ && !roomState().pushUrl.isEmpty())
            d_->liveShowView_->setPushUrl(roomState().pushUrl);
    });
    checkVideoType();
    watchRoomState();
    offerHDViewer(true);
    buildFeatures();
    // On the stage, shown once the bar has gone when the host has gift stars: their picture.
    d_->gifts_->makeGiftStar(d_->stageView_, view());
    buildFeatureBox();
    buildChatPages(); // the guide, when it shows, holds back the public page
    buildSeatArea();
    buildControls();
    attachFeatures();
    if (!nickName().isNull())
        setHostNameLabel(nickName());
    d_->bottomBar_->setRecipientName(roomState().chatRecipientName());
    d_->backButtonTask_ = Clock::after(kBackButtonHideDelayMs, this, [this] { showHideBackBtn(); });
    LuvoEntryPoints* app = context().app;
    if (!app || !app->isUserLogined())
        d_->loginPromptTimer_ = std::make_unique<Timer>(kLoginPromptDelayMs, false, this, [this] { onLoginPrompt(); });
    updateBottomPanel();
    if (roomMode() > 0)
        updateUIWithHDMode();
    d_->actions_->queryGroups();
    if (myUserId() != 0)
        d_->bottomBar_->setChatPlaceholder(QString());
}

void VideoChatViewController::viewWillAppear(bool animated)
{
    LuvoBaseVideoViewController::viewWillAppear(animated);
    if (d_->gifts_)
        d_->gifts_->refreshBalance();
    if (d_->videoTypeMenu_)
        d_->videoTypeMenu_->updateCarrierPlanOnAppear();
    if (d_->actions_)
        d_->actions_->listenToShareResults();
}

void VideoChatViewController::viewDidAppear(bool animated)
{
    LuvoBaseVideoViewController::viewDidAppear(animated);
    d_->shown_ = true;
    joinWhenReady();
}

void VideoChatViewController::viewWillDisappear(bool animated)
{
    LuvoBaseVideoViewController::viewWillDisappear(animated);
    // The screens the room pushes (red packets, recharge, rankings, pages) show their bar with its
    // back button again.
    if (NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false);
    if (d_->videoTypeMenu_)
        d_->videoTypeMenu_->stopCarrierTimer();
    d_->backButtonTask_.cancel();
}

// --- Login panel ------------------------------------------------------------------------------------

void VideoChatViewController::showLoginView()
{
    showHideLoginPanel(false);
    LuvoBaseViewController::showLoginView();
}

void VideoChatViewController::showHideLoginPanel(bool show)
{
    // The dimming view over the whole room holds the panel, which slides up from the bottom.
    constexpr qint64 kSlideMs = 250;
    constexpr qreal kPanelHeight = 200;
    const qreal height = viewFrame(view()).height();
    if (!show) {
        QPointer<QWidget> whole = d_->loginPanel_;
        if (!whole)
            return;
        QWidget* panel = whole->findChild<QWidget*>(QStringLiteral("roomLoginView"));
        ViewAnimation::animateWithDuration(
            kSlideMs,
            [whole, panel, height] {
                setViewBackgroundColor(whole, QColor(0, 0, 0, 0));
                if (panel)
                    setViewFrame(panel, QRectF(0, height, 320, kPanelHeight));
            },
            [this, whole](bool) {
                if (whole)
                    removeFromSuperview(whole);
                if (d_->loginPanel_ == whole)
                    d_->loginPanel_ = nullptr;
            });
        return;
    }
    if (d_->loginPanel_)
        return;
    auto* whole = new View(QRectF(QPointF(0, 0), viewFrame(view()).size()));
    whole->setObjectName(QStringLiteral("roomLoginPanel"));
    setViewBackgroundColor(whole, QColor(0, 0, 0, 0));
    auto* panel = new View(QRectF(0, height, 320, kPanelHeight), whole);
    panel->setObjectName(QStringLiteral("roomLoginView"));
    setViewBackgroundColor(panel, QColor(255, 255, 255, 245));
    auto* text = new Label(QRectF(20, 24, 280, 30), panel);
    text->setTextAlignment(Qt::AlignCenter);
    text->setTextColor(QColor(90, 90, 90));
    text->setText(localizedString(QStringLiteral("Log in to chat")));
    auto* login = new Button(QRectF(30, 80, 120, 44), panel);
    login->setObjectName(QStringLiteral("roomLoginButton"));
    login->setTitleForState(localizedString(QStringLiteral("登录")));
    login->setTitleColorForState(Qt::white);
    setViewBackgroundColor(login, QColor(96, 184, 234));
    ViewLayer::of(login)->setCornerRadius(4);
    login->addTarget(this, [this](Button*) { showLoginView(); });
    auto* reg = new Button(QRectF(170, 80, 120, 44), panel);
    reg->setObjectName(QStringLiteral("roomRegisterButton"));
    reg->setTitleForState(localizedString(QStringLiteral("注册")));
    reg->setTitleColorForState(QColor(96, 184, 234));
    setViewBackgroundColor(reg, Qt::white);
    ViewLayer::of(reg)->setBorderWidth(1);
    ViewLayer::of(reg)->setCornerRadius(4);
    reg->addTarget(this, [this](Button*) {
        showHideLoginPanel(false);
        LuvoBaseViewController::showRegisterView();
    });
    addSubview(view(), whole);
    d_->loginPanel_ = whole;
    ViewAnimation::animateWithDuration(kSlideMs, [whole, panel, height] {
        setViewBackgroundColor(whole, QColor(0, 0, 0, 128));
        setViewFrame(panel, QRectF(0, height - kPanelHeight, 320, kPanelHeight));
    });
}

// --- Accessors ----------------------------------------------------------------------------------

bool VideoChatViewController::bShowGuideView() const
{
    return d_->bShowGuideView_;
}

QWidget* VideoChatViewController::roomGuideView() const
{
    return d_->roomGuideView_;
}

int VideoChatViewController::roomGuideIndex() const
{
    return d_->roomGuideIndex_;
}

bool VideoChatViewController::entryConnected() const
{
    return d_->entryConnected_;
}

bool VideoChatViewController::isLoginPromptPending() const
{
    return d_->loginPromptTimer_ != nullptr;
}

int VideoChatViewController::selectedVideoType() const
{
    return d_->selectedVideoType_;
}

RoomVideoTypeMenu* VideoChatViewController::videoTypeMenu() const
{
    return d_->videoTypeMenu_.get();
}

int VideoChatViewController::stageType() const
{
    return d_->stageType_;
}

RoomNewsView* VideoChatViewController::newsView() const
{
    return d_->newsView_;
}

MEngineHandle* VideoChatViewController::videoHandle() const
{
    return d_->player_;
}

QString VideoChatViewController::playingUrl() const
{
    return d_->playingUrl_;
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

Button* VideoChatViewController::backButton() const
{
    return d_->backButton_;
}

QWidget* VideoChatViewController::audienceView() const
{
    return d_->audienceView_;
}

QWidget* VideoChatViewController::loginPanel() const
{
    return d_->loginPanel_;
}

void VideoChatViewController::setJoinsWhenShown(bool joins)
{
    d_->joinsWhenShown_ = joins;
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
    return d_->videoView_;
}

VideoView* VideoChatViewController::roomVideoView() const
{
    return d_->videoView_;
}

QWidget* VideoChatViewController::navBar() const
{
    return d_->navBar_;
}

QWidget* VideoChatViewController::stageView()
{
    return d_->stageView_;
}

QWidget* VideoChatViewController::navBarView()
{
    return d_->navBar_;
}

RoomChatPages* VideoChatViewController::chat() const
{
    return d_->chat_;
}

RoomGifts* VideoChatViewController::gifts() const
{
    return d_->gifts_;
}

RoomAudience* VideoChatViewController::audience() const
{
    return d_->audience_;
}

RoomLianMai* VideoChatViewController::lianMai() const
{
    return d_->lianMai_;
}

RoomRedPackets* VideoChatViewController::redPackets() const
{
    return d_->redPackets_;
}

RoomSeats* VideoChatViewController::seats() const
{
    return d_->seats_;
}

RoomExtras* VideoChatViewController::extras() const
{
    return d_->extras_;
}

RoomMarquee* VideoChatViewController::marquee() const
{
    return d_->marquee_;
}

RoomVote* VideoChatViewController::vote() const
{
    return d_->vote_;
}

RoomBottomBar* VideoChatViewController::bottomBar() const
{
    return d_->bottomBar_;
}

RoomActions* VideoChatViewController::actions() const
{
    return d_->actions_;
}
