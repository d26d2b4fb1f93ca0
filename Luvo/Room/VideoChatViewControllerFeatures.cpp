// The room's features and the one context they reach the room by.
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LianMai/LuvoLianMaiListView.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "Luvo/RoomActions/RoomActions.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChat/ChildViewControllerDelegate.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomFeature/RoomFeature.h"
#include "Luvo/RoomFeature/RoomStageCorners.h"
#include "Luvo/RoomGifts/GiftResourceManager.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "Luvo/RoomSeats/RoomSeats.h"
#include "Luvo/roomMore/RoomExtras.h"
#include "Luvo/roomMore/RoomMarquee.h"
#include "Luvo/roomMore/RoomVote.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

namespace {

const QColor kSeatTabAccent(96, 184, 234);
constexpr qreal kInfoActionRowHeight = 28;

} // namespace

// The room as its features see it. Every call checks that the room is still there: a feature may
// outlive it by a moment while the room's members go.
class VideoChatViewController::FeatureContext : public RoomContext {
public:
    explicit FeatureContext(VideoChatViewController* room) : room_(room) {}

    RoomChannel& channel() override { return room_->channel(); }
    RoomState& state() override { return room_->roomState(); }
    QWidget* slot(Slot slot) const override
    {
        switch (slot) {
        case Slot::Stage: return room_->d_->stageView_;
        case Slot::StageLines: return room_->d_->stageLinesView_;
        case Slot::FeatureBox: return room_->d_->magicPannel_;
        case Slot::BottomBar: return room_->d_->bottomPanel_;
        case Slot::Overlay: return room_->view();
        }
        return nullptr;
    }
    ChatWebViewManager* chatLines() const override
    {
        return room_->d_->chat_ ? room_->d_->chat_->webViewMgr() : nullptr;
    }
    ChildViewControllerDelegate* childScreen() const override { return child_.get(); }
    void setChildScreen(ChildViewControllerDelegate* child) override { child_ = child; }
    bool isBarShowing() const override { return room_->navBarVisiable(); }
    bool isConnected() const override { return room_->isConnected(); }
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
    void showLoading(const QString& text) override { room_->showLoadingView(text); }
    void hideLoading() override { room_->hideLoadingView(); }
    void showNotice(const QString& content, const QString& cancel, const QString& confirm, int noticeMode) override
    {
        room_->showPlainTextNoticeView(QString(), content, cancel, confirm, noticeMode);
    }
    void showDialog(QWidget* content, const QString& cancel, const QString& confirm, int noticeMode,
                    const QString& title) override
    {
        room_->showNoticeView(content, cancel, confirm, noticeMode, title);
    }
    int shownNoticeMode() const override { return room_->noticeView() ? room_->noticeView()->noticeMode() : -1; }
    AlertView* confirmAlert(const QString& title) override
    {
        return room_->showAlertViewWithTitle(title, QString(), room_, localizedString(QStringLiteral("Cancel")),
                                             {localizedString(QStringLiteral("确定"))});
    }
    void toggleBar() override { room_->showHideBackBtn(); }
    void showList(QWidget* anchor, const QStringList& rows, qreal width, int listType) override
    {
        if (room_->d_->bottomBar_)
            room_->d_->bottomBar_->showPopoverForView(anchor, rows, width, listType);
    }
    void recharge() override { room_->onAddMoneyBtnClicked(); }
    bool showChatWarning() override { return room_->showChatWarning(); }
    void logAction(int actionId, const QVariant& remark) override
    {
        LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(actionId, room_, remark);
    }
    bool requireLogin() override { return room_->isUserLogined(); }
    bool push(ViewController* screen) override
    {
        NavigationController* nav = room_->navigationController();
        if (!nav) {
            delete screen;
            return false;
        }
        nav->pushViewController(screen, true);
        return true;
    }
    void popToRoom() override
    {
        if (NavigationController* nav = room_->navigationController())
            nav->popToViewController(room_, true);
    }
    void giftIconPath(const QString& url, std::function<void(const QString& path)> done) override
    {
        if (url.isEmpty()) {
            done({});
            return;
        }
        GiftResourceManager::getInstance()->getFilePathAsyncOnComplete(url, room_, std::move(done));
    }
    int roomId() const override { return room_->roomID(); }
    int roomMode() const override { return room_->roomMode(); }
    bool isOwnRoom() const override { return room_->isOwnRoom(); }
    int myUserId() const override { return room_->myUserId(); }
    std::shared_ptr<MeInfo> currentUser() const override
    {
        LuvoEntryPoints* app = room_->context().app;
        return app && app->isUserLogined() ? app->userDetailInfo() : nullptr;
    }
    LuvoScreenContext screenContext() const override { return room_->context(); }

private:
    VideoChatViewController* room_;
    WeakDelegate<ChildViewControllerDelegate> child_;
};

void VideoChatViewController::buildFeatures()
{
    d_->featureContext_ = std::make_shared<FeatureContext>(this);
    subscribeToFeatures(d_->featureContext_->events());
    // The bottom bar attaches at once: the room's other views and features find its controls in place.
    d_->features_.push_back(makeBottomBar());
    d_->features_.back()->attach(*d_->featureContext_);
    auto redPackets = std::make_shared<RoomRedPackets>();
    // The news stage starts its list below the lucky stars, so they cover no post's picture.
    redPackets->setLuckyStarsPlaced([this](qreal bottom) {
        if (d_->newsView_)
            d_->newsView_->setTopInset(bottom);
    });
    d_->redPackets_ = redPackets.get();
    d_->features_.push_back(std::move(redPackets));
    auto seats = std::make_shared<RoomSeats>();
    d_->seats_ = seats.get();
    d_->features_.push_back(std::move(seats));
    auto extras = std::make_shared<RoomExtras>();
    d_->extras_ = extras.get();
    d_->features_.push_back(std::move(extras));
    auto marquee = std::make_shared<RoomMarquee>();
    marquee->setStrip(d_->marqueeBgView_);
    d_->marquee_ = marquee.get();
    d_->features_.push_back(std::move(marquee));
    auto vote = std::make_shared<RoomVote>();
    d_->vote_ = vote.get();
    d_->features_.push_back(std::move(vote));
    auto audience = std::make_shared<RoomAudience>();
    d_->audience_ = audience.get();
    d_->features_.push_back(std::move(audience));
    d_->features_.push_back(makeGifts());
    auto lianMai = std::make_shared<RoomLianMai>();
    d_->lianMai_ = lianMai.get();
    d_->features_.push_back(std::move(lianMai));
    d_->features_.push_back(makeChat());
    // Last: its feature-box entries follow the others'.
    d_->features_.push_back(makeActions());
}

void VideoChatViewController::attachFeatures()
{
    // Co-hosting first, as the room's controls are in: the tabs tell its list after they have switched.
    d_->lianMai_->setMaiXuButton(d_->maiXuBtn_);
    d_->lianMai_->attach(*d_->featureContext_);
    for (Button* tab : {d_->tabs_->publicChatBtn(), d_->tabs_->privateChatBtn(), d_->tabs_->audienceBtn(),
                        d_->tabs_->magicBoxButton()}) {
        if (tab)
            tab->addTarget(this, [this](Button*) { d_->lianMai_->showHideLianMaiListView(); });
    }
    d_->audience_->setViews(d_->tabs_->audienceBtn(), d_->audienceView_);
    for (const std::shared_ptr<RoomFeature>& feature : d_->features_)
        if (!feature->context()) // the seats strip went on the stage before the stage's buttons
            feature->attach(*d_->featureContext_);
}

// What the features ask of the room itself: places, screens, dialogs and the bar.
void VideoChatViewController::subscribeToFeatures(RoomEvents& events)
{
    events.voteButtonShown.subscribe(this, [this](QWidget* button) {
        placeAboveSeatsStrip(button, kStageVoteBtnTop, seatsStripTop(), kStageVoteBtnGap);
    });
    // The audience's and the bar's: the chat tabs, the user menu's chat, the report sheet.
    events.publicChatAsked.subscribe(this, [this] { onPublicChatBtnClicked(); });
    events.chatWithAsked.subscribe(this, [this](int userId, const QString& nickname) {
        chatWith(userId, nickname, false);
        d_->bottomBar_->chatTextField()->setFocus();
    });
    events.reportAsked.subscribe(this, [this](int userId) { reportUserInRoomNews(userId, roomID(), 0); });
    // Co-hosting's: playback, the own camera, the tabs, its views' places, the alert, the shop, leaving.
    events.replayAsked.subscribe(this, [this](bool audioOnly) {
        stopVideo();
        if (audioOnly)
            playAudio();
        else
            playVideo();
    });
    events.ownCameraShowing.subscribe(this, [this](bool showing) { setOwnCameraShowing(showing); });
    events.featureBoxAsked.subscribe(this, [this] {
        if (d_->tabs_ && d_->tabs_->magicBoxButton())
            d_->tabs_->magicBoxButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    });
    events.connectButtonShown.subscribe(this, [this](QWidget* button, qreal restingTop) {
        placeAboveSeatsStrip(button, restingTop, seatsStripTop(), kConnectBtnMargin);
    });
    events.queueListShown.subscribe(this, [this](QWidget* list) {
        if (d_->chatWebView_)
            insertSubviewAboveSubview(view(), list, d_->chatWebView_);
        else
            addSubview(view(), list);
    });
    events.alertAsked.subscribe(this, [this](const QString& message) {
        showAlertViewWithTitle(QString(), message, nullptr, localizedString(QStringLiteral("I Got It")));
    });
    events.webPageAsked.subscribe(this, [this](const QString& title, const QString& url) {
        if (NavigationController* nav = navigationController())
            nav->pushViewController(new LuvoWebViewController(title, url), true);
    });
    events.leaveAsked.subscribe(this, [this] { onBackButtonTaped(nullptr); });
}

bool VideoChatViewController::featureConfirmedNotice(int noticeMode)
{
    for (const std::shared_ptr<RoomFeature>& feature : d_->features_) {
        switch (feature->noticeConfirmed(noticeMode)) {
        case RoomFeature::NoticeReply::NotMine: continue;
        case RoomFeature::NoticeReply::Done: LuvoBaseVideoViewController::clickedConfirmButton(); return true;
        case RoomFeature::NoticeReply::Replaced: return true;
        }
    }
    return false;
}

// The seats strip, its first tab the host's information with the follow, notice and share buttons.
void VideoChatViewController::buildSeatArea()
{
    // The host's information is the strip's first tab; its bar carries follow, notice and share.
    if (QWidget* info = userInfoView()) {
        const auto make = [&](const char* name, qreal x, qreal width) {
            auto* button = new Button(QRectF(x, 8, width, kInfoActionRowHeight), info);
            button->setObjectName(QLatin1String(name));
            button->setTitleColorForState(QColor(90, 90, 90));
            button->setTitleColorForState(kSeatTabAccent, ControlStateSelected);
            ViewLayer::of(button)->setBorderWidth(0.5);
            ViewLayer::of(button)->setBorderColor(QColor(200, 200, 200));
            ViewLayer::of(button)->setCornerRadius(4);
            return button;
        };
        Button* follow = make("followBtn", 8, 66);
        Button* notify = make("notifyBtn", 78, 82);
        // In the own room the share button alone, as the invitation (the role's layout).
        Button* share = make("shareBtn", isOwnRoom() ? 8 : 164, 66);
        share->setTitleForState(localizedString("分享"));
        d_->actions_->setButtons(follow, notify, share);
        d_->seats_->setInfoView(info);
    }
    // The host's information shows first. The base's check while loading came before the bar was
    // there to show its answer: the tab asks now (a check already answered is not sent again).
    connect(d_->seats_, &RoomSeats::tabSelected, this, [this](bool info) {
        d_->actions_->setChooseInfoSelected(info);
        placeSofaAndParkView();
        if (info) {
            checkSubscription();
            checkFollow();
        }
    });
    // Before what later takes a part of the stage (the co-host's view, the stage's buttons).
    d_->seats_->attach(*d_->featureContext_);
    // A frame no handler takes is the room's error rule.
    channel().dispatcher().setFallback(this, [this](int, const QVariantMap& frame) { onReceiveErrorMsg(frame); });
}
