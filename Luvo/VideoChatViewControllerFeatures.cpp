// The room's features and the one context they reach the room by.
#include "Luvo/VideoChatViewController.h"

#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomFeature/RoomFeature.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "Luvo/RoomSeats/RoomSeats.h"

#include "platform/uikit/navigation_controller.h"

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
        case Slot::Stage: return room_->stageView_;
        case Slot::FeatureBox: return room_->magicPannel_;
        case Slot::BottomBar: return room_->bottomPanel_;
        case Slot::Overlay: return room_->view();
        }
        return nullptr;
    }
    ChatWebViewManager* chatLines() const override { return room_->webViewMgr_; }
    bool isBarShowing() const override { return room_->navBarVisiable(); }
    bool isFeatureBoxSelected() const override
    {
        return room_->magicBoxButton_ && room_->magicBoxButton_->isSelected();
    }
    void setFeatureBoxDot(bool blinking) override { room_->setFeatureBoxDot(blinking); }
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
    void toggleBar() override { room_->showHideBackBtn(); }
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
    int roomId() const override { return room_->roomID(); }
    int roomMode() const override { return room_->roomMode(); }
    bool isOwnRoom() const override { return room_->isOwnRoom(); }
    std::shared_ptr<MeInfo> currentUser() const override
    {
        LuvoEntryPoints* app = room_->appDelegate();
        return app && app->isUserLogined() ? app->userDetailInfo() : nullptr;
    }

private:
    VideoChatViewController* room_;
};

void VideoChatViewController::buildFeatures()
{
    featureContext_ = std::make_shared<FeatureContext>(this);
    auto redPackets = std::make_shared<RoomRedPackets>();
    redPackets_ = redPackets.get();
    features_.push_back(std::move(redPackets));
    auto seats = std::make_shared<RoomSeats>();
    seats_ = seats.get();
    features_.push_back(std::move(seats));
}

void VideoChatViewController::attachFeatures()
{
    for (const std::shared_ptr<RoomFeature>& feature : features_)
        if (!feature->context()) // the seats strip went on the stage before the stage's buttons
            feature->attach(*featureContext_);
}

bool VideoChatViewController::featureConfirmedNotice(int noticeMode)
{
    for (const std::shared_ptr<RoomFeature>& feature : features_) {
        switch (feature->noticeConfirmed(noticeMode)) {
        case RoomFeature::NoticeReply::NotMine: continue;
        case RoomFeature::NoticeReply::Done: LuvoBaseVideoViewController::clickedConfirmButton(); return true;
        case RoomFeature::NoticeReply::Replaced: return true;
        }
    }
    return false;
}

void VideoChatViewController::luckyBagDisappear(int luckyStarId)
{
    redPackets_->luckyBagDisappear(luckyStarId);
}
