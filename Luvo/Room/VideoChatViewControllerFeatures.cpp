// The room's features and the one context they reach the room by.
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/LianMai/LuvoLianMaiListView.h"
#include "Luvo/News/RoomNewsView.h"
#include "Luvo/Room/RoomScreenContext.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "Luvo/RoomActions/RoomActions.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomFeature/RoomFeature.h"
#include "Luvo/RoomFeature/RoomStageCorners.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "Luvo/RoomSeats/RoomSeats.h"
#include "Luvo/roomMore/LuvoLuckyDrawViewController.h"
#include "Luvo/roomMore/RoomExtras.h"
#include "Luvo/roomMore/RoomMarquee.h"
#include "Luvo/roomMore/RoomVote.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view.h"

#include <QEvent>

namespace {

// Tells whether a view is shown or hidden, as it changes.
class ShownWatch : public QObject {
public:
    ShownWatch(QWidget* view, std::function<void(bool)> changed) : QObject(view), changed_(std::move(changed))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            changed_(event->type() == QEvent::ShowToParent);
        return false;
    }

private:
    std::function<void(bool)> changed_;
};

// The feature box's grid starts `top` points down, below what lies over its top.
void setGridTop(ScrollView* grid, qreal top)
{
    if (!grid)
        return;
    EdgeInsets inset = grid->contentInset();
    inset.top = top;
    grid->setContentInset(inset);
    grid->setContentOffset({0, -top});
}

constexpr qreal kInfoActionRowHeight = 28;

} // namespace

// The room as its features see it: the screens' shared part, and the room's own places, tabs, bar
// and lists.
class VideoChatViewController::FeatureContext : public RoomScreenContext {
public:
    explicit FeatureContext(VideoChatViewController* room) : RoomScreenContext(room), room_(room) {}

    QWidget* slot(Slot slot) const override
    {
        switch (slot) {
        case Slot::Stage: return room_->stageView();
        case Slot::StageLines: return room_->d_->stage_ ? room_->d_->stage_->linesView() : nullptr;
        case Slot::FeatureBox: return room_->d_->magicPannel_;
        case Slot::BottomBar: return room_->d_->bottomPanel_;
        case Slot::Overlay: return room_->view();
        }
        return nullptr;
    }
    RoomChatLines* chatLines() const override
    {
        return room_->d_->features_.chat ? room_->d_->features_.chat->publicPage() : nullptr;
    }
    bool isBarShowing() const override { return room_->d_->header_ && room_->d_->header_->isShowing(); }
    bool isChatTabSelected() const override { return room_->d_->tabs_ && room_->d_->tabs_->isChatSelected(); }
    bool isFeatureBoxSelected() const override { return room_->d_->tabs_ && room_->d_->tabs_->isFeatureBoxSelected(); }
    void setFeatureBoxDot(bool blinking) override
    {
        if (room_->d_->tabs_)
            room_->d_->tabs_->setFeatureBoxDot(blinking);
    }
    void showFeatureBoxNewTag() override
    {
        if (room_->d_->tabs_)
            room_->d_->tabs_->showNewTag();
    }
    void toast(const QString& text) override { room_->showToastView(text); }
    void toggleBar() override { room_->d_->header_->toggle(); }
    void showList(QWidget* anchor, const QStringList& rows, qreal width, int listType) override
    {
        if (RoomBottomBar* bar = room_->d_->features_.bottomBar)
            bar->showPopoverForView(anchor, rows, width, listType);
    }
    void recharge() override { room_->onAddMoneyBtnClicked(); }
    bool showChatWarning() override { return room_->showChatWarning(); }

private:
    VideoChatViewController* room_;
};

void VideoChatViewController::buildFeatures()
{
    RoomFeatureSet& features = d_->features_;
    features.context = std::make_shared<FeatureContext>(this);
    subscribeToFeatures(features.context->events());
    // The bottom bar attaches at once: the room's other views and features find its controls in place.
    features.add(makeBottomBar())->attach(*features.context);
    auto redPackets = std::make_shared<RoomRedPackets>();
    // The news stage starts its list below the lucky stars, so they cover no post's picture.
    redPackets->setLuckyStarsPlaced([this](qreal bottom) {
        if (RoomNewsView* news = d_->stage_->newsView())
            news->setTopInset(bottom);
        d_->stage_->setLinesBottom(bottom);
    });
    features.redPackets = features.add(std::move(redPackets));
    features.seats = features.add(std::make_shared<RoomSeats>());
    auto extras = std::make_shared<RoomExtras>();
    extras->setLuckyDrawPage([](RoomExtras& feature) -> ViewController* {
        auto* game = new LuvoLuckyDrawViewController;
        game->setVideoChatViewController(&feature);
        return game;
    });
    features.extras = features.add(std::move(extras));
    auto marquee = std::make_shared<RoomMarquee>();
    marquee->setStrip(d_->stage_->marqueeStrip());
    features.marquee = features.add(std::move(marquee));
    features.vote = features.add(std::make_shared<RoomVote>());
    features.audience = features.add(std::make_shared<RoomAudience>());
    features.add(makeGifts());
    features.lianMai = features.add(std::make_shared<RoomLianMai>());
    features.add(makeChat());
    // Last: its feature-box entries follow the others'.
    features.add(makeActions());
}

void VideoChatViewController::attachFeatures()
{
    RoomLianMai* lianMai = d_->features_.lianMai;
    // Co-hosting first, as the room's controls are in: the tabs tell its list after they have switched.
    lianMai->setMaiXuButton(d_->maiXuBtn_);
    lianMai->attach(*d_->features_.context);
    for (Button* tab : {d_->tabs_->publicChatBtn(), d_->tabs_->privateChatBtn(), d_->tabs_->audienceBtn(),
                        d_->tabs_->magicBoxButton()}) {
        if (tab)
            tab->addTarget(this, [lianMai](Button*) { lianMai->showHideLianMaiListView(); });
    }
    d_->features_.audience->setViews(d_->tabs_->audienceBtn(), d_->audienceView_);
    d_->features_.attachRest();
}

// What the features ask of the room itself: places, screens, dialogs and the bar.
void VideoChatViewController::subscribeToFeatures(RoomEvents& events)
{
    events.vote.voteButtonShown.subscribe(this, [this](QWidget* button) {
        placeAboveSeatsStrip(button, kStageVoteBtnTop, d_->stage_->seatsStripTop(), kStageVoteBtnGap);
    });
    // The audience's and the bar's: the chat tabs, the user menu's chat, the report sheet.
    events.chat.publicChatAsked.subscribe(this, [this] { d_->tabs_->openPublicChat(); });
    events.audience.chatWithAsked.subscribe(this, [this](int userId, const QString& nickname) {
        chatWith(userId, nickname, false);
        d_->features_.bottomBar->chatTextField()->setFocus();
    });
    events.audience.reportAsked.subscribe(this, [this](int userId) { reportUserInRoomNews(userId, roomID(), 0); });
    // Co-hosting's: playback, the own camera, the tabs, its views' places, the alert, the shop, leaving.
    events.coHost.replayAsked.subscribe(this, [this](bool audioOnly) {
        d_->stage_->stopVideo();
        if (audioOnly)
            d_->stage_->playAudio();
        else
            d_->stage_->playVideo();
    });
    events.coHost.ownCameraShowing.subscribe(this, [this](bool showing) { d_->stage_->setOwnCameraShowing(showing); });
    events.coHost.featureBoxAsked.subscribe(this, [this] {
        if (d_->tabs_ && d_->tabs_->magicBoxButton())
            d_->tabs_->magicBoxButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    });
    events.coHost.connectButtonShown.subscribe(this, [this](QWidget*, qreal) { d_->stage_->placeConnectButton(); });
    events.coHost.queueListShown.subscribe(this, [this](QWidget* list) {
        if (d_->chatWebView_)
            insertSubviewAboveSubview(view(), list, d_->chatWebView_);
        else
            addSubview(view(), list);
        // The list lies over the feature box (collapsed, its header alone): while it shows, the
        // grid's first row starts below the header rather than under it.
        QPointer<ScrollView> grid(d_->magicPannel_.data());
        const auto follow = [grid](bool shown) { setGridTop(grid, shown ? LuvoLianMaiListView::kHeaderHeight : 0); };
        new ShownWatch(list, follow);
        connect(list, &QObject::destroyed, this, [follow] { follow(false); });
        follow(!isViewHidden(list));
    });
    events.coHost.alertAsked.subscribe(this, [this](const QString& message) {
        showAlertViewWithTitle(QString(), message, nullptr, localizedString(QStringLiteral("I Got It")));
    });
    events.coHost.leaveAsked.subscribe(this, [this] { onBackButtonTaped(nullptr); });
}

void VideoChatViewController::buildSeatArea()
{
    // The host's information is the strip's first tab; its bar carries follow, notice and share.
    if (QWidget* info = userInfoView()) {
        const auto make = [&](const char* name, qreal x, qreal width) {
            auto* button = new Button(QRectF(x, 8, width, kInfoActionRowHeight), info);
            button->setObjectName(QLatin1String(name));
            button->setTitleColorForState(LuvoPalette::kPanelText);
            button->setTitleColorForState(LuvoPalette::kAccent, ControlStateSelected);
            ViewLayer::of(button)->setBorderWidth(0.5);
            ViewLayer::of(button)->setBorderColor(LuvoPalette::kControlBorder);
            ViewLayer::of(button)->setCornerRadius(4);
            return button;
        };
        Button* follow = make("followBtn", 8, 66);
        Button* notify = make("notifyBtn", 78, 82);
        // In the own room the share button alone, as the invitation (the role's layout).
        Button* share = make("shareBtn", isOwnRoom() ? 8 : 164, 66);
        share->setTitleForState(localizedString("分享"));
        d_->features_.actions->setButtons(follow, notify, share);
        d_->features_.seats->setInfoView(info);
    }
    // The host's information shows first. The base's check while loading came before the bar was
    // there to show its answer: the tab asks now (a check already answered is not sent again).
    connect(d_->features_.seats, &RoomSeats::tabSelected, this, [this](bool info) {
        d_->features_.actions->setChooseInfoSelected(info);
        d_->stage_->placeSofaAndParkView();
        if (info) {
            checkSubscription();
            checkFollow();
        }
    });
    // Before what later takes a part of the stage (the co-host's view, the stage's buttons).
    d_->features_.seats->attach(*d_->features_.context);
    // A frame no handler takes is the room's error rule.
    channel().dispatcher().setFallback(this, [this](int, const QVariantMap& frame) { onReceiveErrorMsg(frame); });
}
