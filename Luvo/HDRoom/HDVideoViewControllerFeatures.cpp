// The HD viewer's features (gifts, audience) on its context and dispatcher, and what it watches of
// the room state.
#include "Luvo/HDRoom/HDVideoViewController.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/Room/RoomScreenContext.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomGifts/GiftSequenceAnimView.h"

#include "platform/string_table.h"
#include "platform/uikit/label.h"

namespace {

// Gift frames of at least this many pieces are animated, whatever the room they name.
constexpr int kGiftAnimationMinCount = 100;

} // namespace

// The viewer as its features see it: the viewer's send, and its own dispatcher, which gets only the
// frames the viewer's table hands on; its gift stage, no lines strip, feature box, chat or tabs; its
// own gift panel instead of the room's (no overlay for that one); gift lines without pictures; no
// loading view of theirs (the viewer's goes with the entry).
class HDVideoViewController::FeatureContext : public RoomScreenContext {
public:
    explicit FeatureContext(HDVideoViewController* viewer)
        : RoomScreenContext(viewer), viewer_(viewer), channel_(viewer)
    {}

    RoomChannel& channel() override { return channel_; }
    void showLoading(const QString&) override {}
    void hideLoading() override {}
    QWidget* slot(Slot slot) const override { return slot == Slot::Stage ? viewer_->stageView_.data() : nullptr; }
    RoomChatLines* chatLines() const override { return nullptr; }
    bool isBarShowing() const override { return viewer_->navBarVisiable(); }
    bool isFeatureBoxSelected() const override { return false; }
    bool isChatTabSelected() const override { return false; }
    void setFeatureBoxDot(bool) override {}
    void showFeatureBoxNewTag() override {}
    void toast(const QString& text) override { viewer_->showToastView(text); }
    void toggleBar() override { viewer_->showHideNavbar(); }
    void showList(QWidget*, const QStringList&, qreal, int) override {}
    void recharge() override { viewer_->showRechargeView(); }
    bool showChatWarning() override { return false; }
    void giftIconPath(const QString&, std::function<void(const QString& path)> done) override { done({}); }

private:
    class Channel : public RoomChannel {
    public:
        explicit Channel(HDVideoViewController* viewer) : viewer_(viewer) {}
        bool sendMsg(const QString& text) override { return viewer_->sendMsg(text); }
        RoomFrameDispatcher& dispatcher() override { return viewer_->featureFrames_; }

    private:
        HDVideoViewController* viewer_;
    };

    HDVideoViewController* viewer_;
    Channel channel_;
};

void HDVideoViewController::buildFeatures()
{
    featureContext_ = std::make_shared<FeatureContext>(this);
    auto gifts = std::make_shared<RoomGifts>(RoomGifts::GiftRule{false, 0, kGiftAnimationMinCount});
    // Every gift on the frame-sequence player, over the gift stage; no award banners here.
    gifts->player().setFactory([](QWidget* stage, std::shared_ptr<GiftMsgInfo> gift) {
        return std::make_shared<GiftSequenceAnimView>(stage, std::move(gift));
    });
    gifts_ = gifts.get();
    features_.push_back(std::move(gifts));
    features_.push_back(std::make_shared<RoomAudience>());
    for (const std::shared_ptr<RoomFeature>& feature : features_)
        feature->attach(*featureContext_);

    RoomEvents& events = featureContext_->events();
    events.gifts.giftListReplied.subscribe(this, [this] { showGiftList(); });
    events.gifts.giftLine.subscribe(this, [this](const QVariantMap& frame, const QString&) { addGiftSubtitle(frame); });
    events.audience.audienceCounted.subscribe(this, [this](int count) {
        if (navBar_)
            navBar_->setTitle(nickName(), count);
    });
}

void HDVideoViewController::watchRoomState()
{
    RoomState& state = roomState();
    // The viewer has no red packets: the host's record asks for no list of them.
    state.redPaperListLoaded = true;
    // The host's record names the host in the bar and asks for the first audience page.
    state.watch(this, RoomState::Area::Host, [this] {
        if (navBar_)
            navBar_->roomNameLabel()->setText(nickName());
        sendMsg(RoomFrames::audienceList(0));
    });
    state.watch(this, RoomState::Area::Balance, [this] { updateMoney(); });
    state.watch(this, RoomState::Area::Ticket, [this] {
        if (roomState().buyButtonInBar)
            addBuyTicketInBottomBar();
        else
            resetGiftBtnFrameInHD(true);
    });
}

void HDVideoViewController::showGiftList()
{
    if (!luvoGiftSelectPanel_) {
        luvoGiftSelectPanel_ = LuvoGiftSelectPanel::create();
        luvoGiftSelectPanel_->setDelegate(this);
        addSubview(view(), luvoGiftSelectPanel_);
        // Above the video and the comments, below the guide and the compose bar.
        if (btnMask_)
            luvoGiftSelectPanel_->stackUnder(btnMask_);
    }
    luvoGiftSelectPanel_->setGifts({roomState().giftArray, roomState().giftResInfo});
    luvoGiftSelectPanel_->hide();
    updateMoney();
}

void HDVideoViewController::addGiftSubtitle(const QVariantMap& frame)
{
    const bool mine = myUserId() != 0 && jsonInt(frame.value(QStringLiteral("sUserId"))) == myUserId();
    const QString sender =
        mine ? localizedString(QStringLiteral("Me")) : frame.value(QStringLiteral("sNickname")).toString();
    const QString line =
        QStringLiteral("%1 %2 %3%4%5")
            .arg(sender, localizedString(QStringLiteral("送出")))
            .arg(jsonInt(frame.value(QStringLiteral("giftCount"))))
            .arg(frame.value(QStringLiteral("unit")).toString(), frame.value(QStringLiteral("giftName")).toString());
    subtitles_->add(line, mine);
}
