// Co-hosting's side that faces the user: what its views ask of it, the mic-order button, the queue
// list, this user's camera view going, the notices and their confirms, the camera and microphone
// check, and ending co-hosting from the client side. The queue's frames: RoomLianMai.cpp.
#include "Luvo/LianMai/RoomLianMai.h"

#include "Luvo/Common/JyControllers.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LianMai/LuvoLianMaiBtn.h"
#include "Luvo/LianMai/LuvoLianMaiListView.h"
#include "Luvo/LianMai/LuvoLianMaiLiveView.h"
#include "Luvo/LianMai/LuvoLianMaiRoom.h"

#include "platform/bundle.h"
#include "platform/media/audio_session.h"
#include "platform/media/capture_authorization.h"
#include "platform/media/capture_session.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"

// --- What the co-host views ask of the room ---------------------------------------------------------

class RoomLianMai::Views : public LuvoLianMaiRoom {
public:
    explicit Views(RoomLianMai* feature) : feature_(feature) {}

    void sendLianMaiListInfoMsg() override
    {
        if (feature_)
            feature_->sendLianMaiListInfoMsg();
    }
    void sendLianMaiConnectMsg() override
    {
        if (feature_)
            feature_->sendLianMaiConnectMsg();
    }
    void sendLianMaiEndMsg() override
    {
        if (feature_)
            feature_->sendLianMaiEndMsg();
    }
    bool deviceAuthorizationStatus() override { return feature_ && feature_->deviceAuthorizationStatus(); }
    bool isUserLogined() override { return room() && room()->requireLogin(); }
    void setIsLianMaiRequest(bool request) override
    {
        if (feature_)
            feature_->setIsLianMaiRequest(request);
    }
    bool isMagicBoxSelected() const override { return room() && room()->isFeatureBoxSelected(); }
    bool isChatTabSelected() const override { return feature_ && feature_->isChatTabSelected(); }
    void showHideBottomPanel(bool show) override
    {
        if (feature_)
            feature_->showHideBottomPanel(show);
    }
    void showLoadingView(const QString& text) override
    {
        if (room())
            room()->showLoading(text);
    }
    void showPlainTextNoticeView(const QString& content, const QString& cancelButtonTitle,
                                 const QString& confirmButtonTitle, int noticeMode) override
    {
        if (room())
            room()->showNotice(content, cancelButtonTitle, confirmButtonTitle, noticeMode);
    }
    int currentUserId() const override { return feature_ ? feature_->myUserId() : 0; }

private:
    RoomContext* room() const { return feature_ ? feature_->context() : nullptr; }

    QPointer<RoomLianMai> feature_;
};

RoomLianMai::RoomLianMai(QObject* parent) : RoomFeature(parent), views_(std::make_shared<Views>(this))
{}

RoomLianMai::~RoomLianMai() = default;

LuvoLianMaiListView* RoomLianMai::lianMaiListView() const
{
    return lianMaiListView_;
}

LuvoLianMaiBtn* RoomLianMai::lianMaiConnectBtn() const
{
    return lianMaiConnectBtn_;
}

LuvoLianMaiLiveView* RoomLianMai::coHostLiveView() const
{
    return lianMaiLiveView_;
}

void RoomLianMai::showLianMaiNotice(const char* content, const char* cancel, int noticeMode)
{
    context()->showNotice(
        localizedString(QString::fromUtf8(content)), cancel ? localizedString(QString::fromUtf8(cancel)) : QString(),
        localizedString(noticeMode == kNoticeModeShop ? QStringLiteral("Become VIP") : QStringLiteral("I Got It")),
        noticeMode);
}

void RoomLianMai::showHideBottomPanel(bool show)
{
    setHiddenIfAny(context()->slot(RoomContext::Slot::BottomBar), !show);
}

void RoomLianMai::removeLianMaiLiveView(bool restoreVideo)
{
    LuvoLianMaiLiveView* live = coHostLiveView();
    if (!live)
        return;
    if (restoreVideo && live->isOnLive()) {
        // The room played the co-host audio instead of its video.
        if (context())
            context()->events().coHost.replayAsked.post(false);
    }
    live->stopLiveShow();
    removeFromSuperview(live);
    lianMaiLiveView_ = nullptr;
    if (context())
        context()->events().coHost.ownCameraShowing.post(false);
}

void RoomLianMai::removeLianMaiListView()
{
    if (lianMaiListView_)
        removeFromSuperview(lianMaiListView_);
    lianMaiListView_ = nullptr;
}

// --- Buttons, list and tear-down --------------------------------------------------------------------

void RoomLianMai::onMaiXuBtnClicked()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(kMaiXuKey) == 0) {
        defaults.setIntegerForKey(1, kMaiXuKey);
        defaults.synchronize();
        if (JyBadgeBtn* maiXuBtn = maiXuBtn_.data())
            maiXuBtn->setNewTag(false);
    }
    if (!context()->requireLogin())
        return;
    if (lianMaiMode_ == kModeRoom) {
        context()->toast(localizedString(QStringLiteral("Is room mode,unable to the MaiXu")));
        return;
    }
    if (!isLianMaiRequest_)
        createLianMaiListView();
}

void RoomLianMai::createLianMaiListView()
{
    if (!lianMaiListView_) {
        QWidget* featureBox = context()->slot(RoomContext::Slot::FeatureBox);
        const QRectF frame = featureBox ? viewFrame(featureBox) : QRectF();
        auto* list = new LuvoLianMaiListView(frame, views_);
        context()->events().coHost.queueListShown.post(list);
        lianMaiListView_ = list;
        sendLianMaiListInfoMsg();
    }
    setViewHidden(lianMaiListView_, false);
}

void RoomLianMai::featureBoxOpened()
{
    if (lianMaiMode_ == kModeLianMai && !isLianMaiRequest_)
        sendLianMaiListInfoMsg();
}

void RoomLianMai::showHideLianMaiListView()
{
    if (!lianMaiListView_)
        return;
    const bool featureBox = context()->isFeatureBoxSelected();
    if (!isLianMaiRequest_)
        setViewHidden(lianMaiListView_, true);
    else if (lianMaiListView_->isListOpen() && !featureBox)
        lianMaiListView_->settringListOpen(false);
}

void RoomLianMai::closeLianMai()
{
    if (!isLianMaiRequest_)
        return;
    removeLianMaiLiveView(false);
    removeLianMaiListView();
    isLianMaiRequest_ = false;
    setHiddenIfAny(lianMaiConnectBtn_, false);
    // A room whose socket has gone (a reset for a retry) has nobody to tell.
    if (context() && context()->isConnected())
        sendLianMaiEndMsg();
}

void RoomLianMai::playSound()
{
    if (!lianMaiSoundPlayer_)
        lianMaiSoundPlayer_ = AudioPlayer::initWithContentsOfFile(
            Bundle::pathForResource(QStringLiteral("notification"), QStringLiteral("aac")));
    if (lianMaiSoundPlayer_)
        lianMaiSoundPlayer_->play();
}

bool RoomLianMai::deviceAuthorizationStatus()
{
    const auto refuse = [this](const char* message) {
        context()->events().coHost.alertAsked.post(localizedString(QString::fromUtf8(message)));
        return false;
    };
    if (!LuvoTools::isIOS7())
        return true;
    if (CaptureAuthorization::authorizationStatusForMediaType(CaptureMediaType::Video) ==
        CaptureAuthorizationStatus::Denied)
        return refuse("请求摄像机权限");
    if (!CameraDevice::frontCamera() && !CameraDevice::backCamera())
        return refuse("请求摄像机权限");
    if (CaptureAuthorization::authorizationStatusForMediaType(CaptureMediaType::Audio) ==
        CaptureAuthorizationStatus::Denied)
        return refuse("请求麦克风权限");
    return true;
}

void RoomLianMai::lianMaiNoticeConfirmed(int noticeMode)
{
    switch (noticeMode) {
    case kNoticeModeShop: {
        QString base = Settings::string(QStringLiteral("mobile_web_url"));
        while (base.endsWith(u'/'))
            base.chop(1);
        context()->openWebPage(localizedString(QStringLiteral("商城")),
                               QStringLiteral("%1/shop/?referrerId=%2").arg(base).arg(context()->roomId()));
        return;
    }
    case kNoticeModeEnd:
    case kNoticeModeLeave:
        // The camera view stops here; it goes when the server's end frame comes back.
        if (LuvoLianMaiLiveView* live = coHostLiveView())
            live->stopLiveShow();
        sendLianMaiEndMsg();
        if (noticeMode == kNoticeModeLeave) {
            removeLianMaiLiveView(false);
            isLianMaiRequest_ = false;
            context()->events().coHost.leaveAsked.post();
        }
        return;
    default: return;
    }
}
