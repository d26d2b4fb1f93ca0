// Co-hosting: the queue of co-hosts as this client knows it, the frames that change it, the
// mic-order button's badge, the camera and microphone check, and this user's own co-host camera
// view and queue list.
//
// The server speaks for every viewer of the room; the frames that act on this user's own entry
// (accepted, ready) are taken only while this user has asked to co-host or is in the queue, so a
// stray or replayed frame cannot switch on somebody's camera.
#include "Luvo/RoomStageCorners.h"
#include "Luvo/VideoChatViewController.h"

#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LianMai/LuvoLianMaiBtn.h"
#include "Luvo/LianMai/LuvoLianMaiListView.h"
#include "Luvo/LianMai/LuvoLianMaiLiveView.h"
#include "Luvo/LianMai/LuvoLianMaiRoom.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/RoomChat/ChatWebView.h"

#include "platform/bundle.h"
#include "platform/diagnostics.h"
#include "platform/media/audio_session.h"
#include "platform/media/capture_authorization.h"
#include "platform/media/capture_session.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/user_defaults.h"

#include <algorithm>

namespace {

namespace Tag {
constexpr int kMode = 10010251;
constexpr int kConnect = 10010252;
constexpr int kListInfo = 10010253;
constexpr int kChangeIndex = 10010254;
constexpr int kRemoved = 10010257;
constexpr int kEnd = 10010258;
constexpr int kReady = 10010259;
constexpr int kOnAir = 10010260;
constexpr int kOffAir = 10010262;
constexpr int kAudioAddress = 10010293;
constexpr int kMediaAddress = 10010294;
// Refusals of a connect request, and of a removal.
constexpr int kNotVip = 13;
constexpr int kRoomMode = 16;
constexpr int kNoPowerToRemove = 17;
constexpr int kAlreadyQueued = 18;
constexpr int kUpperLimit = 19;
constexpr int kInOtherRoom = 20;
} // namespace Tag

const QString kMaiXuKey = QStringLiteral("maiXu");
constexpr int kModeRoom = 1;
constexpr int kModeLianMai = 2;
constexpr int kNoticeModeShop = 12;
constexpr int kNoticeModeEndLianMai = 13;
constexpr int kNoticeModeClose = 11;
constexpr int kNoticeModeRemoved = 15;
constexpr int kNoticeModeNoPower = 16;

// The co-host button exists only in co-host mode, and the bottom panel only with the room's toolbar.
void setHiddenIfAny(QWidget* view, bool hidden)
{
    if (view)
        setViewHidden(view, hidden);
}

QString frameText(int msgTag)
{
    return QStringLiteral("{\"MsgTag\":%1}").arg(msgTag);
}

std::shared_ptr<LianMaiInfo> entryFrom(const QVariantMap& frame)
{
    auto entry = std::make_shared<LianMaiInfo>();
    setJSONObjectValue(frame, *entry);
    return entry;
}

void setButtonImage(QWidget* button, const QString& name)
{
    if (auto* b = qobject_cast<Button*>(button)) {
        b->setImageForState(Image::imageNamed(name));
        b->setProperty("lianMaiImageName", name);
    }
}

} // namespace

// --- What the co-host views ask of the room ---------------------------------------------------------

class VideoChatViewController::LianMaiBridge : public LuvoLianMaiRoom {
public:
    explicit LianMaiBridge(VideoChatViewController* room) : room_(room) {}

    void sendLianMaiListInfoMsg() override
    {
        if (room_)
            room_->sendLianMaiListInfoMsg();
    }
    void sendLianMaiConnectMsg() override
    {
        if (room_)
            room_->sendLianMaiConnectMsg();
    }
    void sendLianMaiEndMsg() override
    {
        if (room_)
            room_->sendLianMaiEndMsg();
    }
    bool deviceAuthorizationStatus() override { return room_ && room_->deviceAuthorizationStatus(); }
    bool isUserLogined() override { return room_ && room_->isUserLogined(); }
    void setIsLianMaiRequest(bool request) override
    {
        if (room_)
            room_->setIsLianMaiRequest(request);
    }
    bool isMagicBoxSelected() const override
    {
        return room_ && room_->magicBoxButton_ && room_->magicBoxButton_->isSelected();
    }
    bool isChatTabSelected() const override
    {
        if (!room_)
            return false;
        return (room_->publicChatBtn_ && room_->publicChatBtn_->isSelected()) ||
               (room_->privateChatBtn_ && room_->privateChatBtn_->isSelected());
    }
    void showHideBottomPanel(bool show) override
    {
        if (room_)
            room_->showHideBottomPanelForLianMai(show);
    }
    void showLoadingView(const QString& text) override
    {
        if (room_)
            room_->showLoadingView(text);
    }
    void showPlainTextNoticeView(const QString& content, const QString& cancelButtonTitle,
                                 const QString& confirmButtonTitle, int noticeMode) override
    {
        if (room_)
            room_->showPlainTextNoticeView(QString(), content, cancelButtonTitle, confirmButtonTitle, noticeMode);
    }
    int currentUserId() const override { return room_ ? room_->myUserId() : 0; }

private:
    QPointer<VideoChatViewController> room_;
};

void VideoChatViewController::registerLianMaiHandlers()
{
    lianMaiBridge_ = std::make_shared<LianMaiBridge>(this);
    RoomFrameDispatcher& frames = channel().dispatcher();
    frames.onTag(this, Tag::kMode, [this](int, const QVariantMap& frame) { onReceiveLianMaiModeMsg(frame); });
    frames.onTags(
        this, {Tag::kConnect, Tag::kNotVip, Tag::kRoomMode, Tag::kAlreadyQueued, Tag::kUpperLimit, Tag::kInOtherRoom},
        [this](int tag, const QVariantMap& frame) { onReceiveLianMaiConnectMsgWithMsgTag(frame, tag); });
    frames.onTag(this, Tag::kListInfo,
                 [this](int tag, const QVariantMap& frame) { onReceiveLianMaiListInfoMsgWithMsgTag(frame, tag); });
    frames.onTag(this, Tag::kChangeIndex,
                 [this](int, const QVariantMap& frame) { onReceiveLianMaiChangeIndexMsg(frame); });
    frames.onTags(this, {Tag::kRemoved, Tag::kEnd, Tag::kNoPowerToRemove},
                  [this](int tag, const QVariantMap& frame) { onReceiveLianMaiEndMsgWithMsgTag(frame, tag); });
    frames.onTags(this, {Tag::kReady, Tag::kOnAir, Tag::kOffAir},
                  [this](int tag, const QVariantMap& frame) { onReceiveLianMaiLiveMsgWithMsgTag(frame, tag); });
    frames.onTags(this, {Tag::kAudioAddress, Tag::kMediaAddress}, [this](int tag, const QVariantMap& frame) {
        onReceiveLianMaiMediaOrAudioAddressMsgWithMsgTag(frame, tag);
    });
    // The tabs tell the list after they have switched.
    for (Button* tab : {publicChatBtn_.data(), privateChatBtn_.data(), audienceBtn_.data(), magicBoxButton_.data()}) {
        if (tab)
            tab->addTarget(this, [this](Button*) { showHideLianMaiListView(); });
    }
}

// --- Frames sent ------------------------------------------------------------------------------------

void VideoChatViewController::sendLianMaiConnectMsg()
{
    sendMsg(frameText(Tag::kConnect));
    lianMaiConnectPending_ = true;
    lianMaiConnectTimeout_.cancel();
    // The server may never answer: the loading view must not stay for good.
    lianMaiConnectTimeout_ = Clock::after(kLianMaiConnectTimeoutMs, this, [this] {
        if (!lianMaiConnectPending_)
            return;
        lianMaiConnectPending_ = false;
        hideLoadingView();
    });
}

void VideoChatViewController::sendLianMaiListInfoMsg()
{
    sendMsg(frameText(Tag::kListInfo));
}

void VideoChatViewController::sendLianMaiEndMsg()
{
    sendMsg(frameText(Tag::kEnd));
}

void VideoChatViewController::endLianMaiConnectWait()
{
    lianMaiConnectPending_ = false;
    lianMaiConnectTimeout_.cancel();
    hideLoadingView();
}

// --- Queue helpers ----------------------------------------------------------------------------------

bool VideoChatViewController::isOwnLianMaiEntry(const std::shared_ptr<LianMaiInfo>& entry) const
{
    return entry && myUserId() != 0 && entry->userId == myUserId();
}

int VideoChatViewController::lianMaiIndexOfSortIndex(int sortIndex) const
{
    for (int i = 0; i < lianMaiArray_.size(); ++i) {
        if (lianMaiArray_.at(i)->sortIndex == sortIndex)
            return i;
    }
    return -1;
}

void VideoChatViewController::sortArrayBySortIndex(QList<std::shared_ptr<LianMaiInfo>>& array)
{
    std::stable_sort(array.begin(), array.end(),
                     [](const auto& a, const auto& b) { return a->sortIndex < b->sortIndex; });
}

void VideoChatViewController::reloadLianMaiListView()
{
    if (!lianMaiListView_)
        return;
    sortArrayBySortIndex(lianMaiArray_);
    lianMaiListView_->reSetListViewFrame(lianMaiArray_);
}

void VideoChatViewController::settingMaiXuBadge()
{
    if (lianMaiMode_ != kModeLianMai || !maiXuBtn_ ||
        UserDefaults::standardUserDefaults().integerForKey(kMaiXuKey) == 0)
        return;
    maiXuBtn_->setNewTag(false);
    maiXuBtn_->setBadge(int(lianMaiArray_.size()));
}

LuvoLianMaiListView* VideoChatViewController::lianMaiListView() const
{
    return lianMaiListView_;
}

LuvoLianMaiBtn* VideoChatViewController::lianMaiConnectBtn() const
{
    return lianMaiConnectBtn_;
}

LuvoLianMaiLiveView* VideoChatViewController::coHostLiveView() const
{
    return qobject_cast<LuvoLianMaiLiveView*>(lianMaiLiveView_.data());
}

void VideoChatViewController::showLianMaiNotice(const char* content, const char* cancel, int noticeMode)
{
    showPlainTextNoticeView(
        QString(), localizedString(QString::fromUtf8(content)),
        cancel ? localizedString(QString::fromUtf8(cancel)) : QString(),
        localizedString(noticeMode == kNoticeModeShop ? QStringLiteral("Become VIP") : QStringLiteral("I Got It")),
        noticeMode);
}

void VideoChatViewController::showHideBottomPanelForLianMai(bool show)
{
    setHiddenIfAny(bottomPanel_, !show);
}

void VideoChatViewController::removeLianMaiLiveView(bool restoreVideo)
{
    LuvoLianMaiLiveView* live = coHostLiveView();
    if (!live)
        return;
    if (restoreVideo && live->isOnLive()) {
        // The room played the co-host audio instead of its video.
        stopVideo();
        playVideo();
    }
    live->stopLiveShow();
    removeFromSuperview(live);
    lianMaiLiveView_ = nullptr;
    setOwnCameraShowing(false);
}

void VideoChatViewController::removeLianMaiListView()
{
    if (lianMaiListView_)
        removeFromSuperview(lianMaiListView_);
    lianMaiListView_ = nullptr;
}

// --- Frames received --------------------------------------------------------------------------------

void VideoChatViewController::onReceiveLianMaiModeMsg(const QVariantMap& frame)
{
    const qint64 maiXu = UserDefaults::standardUserDefaults().integerForKey(kMaiXuKey);
    const int modeNumber = jsonInt(frame.value(QStringLiteral("modeNumber")));
    if (modeNumber == kModeRoom) {
        setButtonImage(maiXuBtn_, QStringLiteral("room_lianmai_jinyong"));
        if (maiXu && maiXuBtn_) {
            maiXuBtn_->setNewTag(false);
            maiXuBtn_->setBadge(0);
        }
        if (lianMaiMode_ == kModeLianMai) {
            removeLianMaiListView();
            // Leaving co-host mode while on air: the room's own video plays again.
            removeLianMaiLiveView(true);
            isLianMaiRequest_ = false;
            setHiddenIfAny(lianMaiConnectBtn_, true);
        }
    } else if (modeNumber == kModeLianMai && roomID() != myUserId()) {
        if (!lianMaiConnectBtn_ && stageView_) {
            const qreal y = viewFrame(stageView_).height() - kConnectBtnSize - kConnectBtnMargin;
            auto* button =
                new LuvoLianMaiBtn(QRectF(kConnectBtnMargin, y, kConnectBtnSize, kConnectBtnSize), lianMaiBridge_);
            addSubview(view(), button);
            lianMaiConnectBtn_ = button;
            placeAboveSeatsStrip(button, y, seatsStripTop(), kConnectBtnMargin);
        }
        lianMaiArrayMade_ = true;
        setHiddenIfAny(lianMaiConnectBtn_, isLianMaiRequest_);
        setButtonImage(maiXuBtn_, QStringLiteral("room_lianmai"));
        if (maiXu && maiXuBtn_) {
            maiXuBtn_->setNewTag(false);
            maiXuBtn_->setBadge(jsonInt(frame.value(QStringLiteral("count"))));
        }
        if (lianMaiListView_)
            lianMaiListView_->settingLianMaiTitleCount(jsonInt(frame.value(QStringLiteral("count"))));
    }
    lianMaiMode_ = modeNumber;
}

void VideoChatViewController::onReceiveLianMaiConnectMsgWithMsgTag(const QVariantMap& frame, int msgTag)
{
    // The loading view came with the request; any frame of these tags hides it. The request itself
    // stays pending until this user's own answer (or a refusal, or the time-out).
    hideLoadingView();
    if (msgTag != Tag::kConnect)
        endLianMaiConnectWait();
    switch (msgTag) {
    case Tag::kNotVip: showLianMaiNotice("Not vip,become VIP", "I Got It", kNoticeModeShop); return;
    case Tag::kRoomMode: showLianMaiNotice("Is room mode,unable to the MaiXu", nullptr, kNoticeModeClose); return;
    case Tag::kUpperLimit: showLianMaiNotice("LianMai has reached the upper limit", nullptr, kNoticeModeClose); return;
    case Tag::kAlreadyQueued: showLianMaiNotice("Existing，unable to the MaiXu", nullptr, kNoticeModeClose); return;
    case Tag::kInOtherRoom:
        showLianMaiNotice("You have been lianMai in the other room", nullptr, kNoticeModeClose);
        return;
    default: break;
    }
    if (msgTag != Tag::kConnect)
        return;
    std::shared_ptr<LianMaiInfo> entry = entryFrom(frame);
    if (isOwnLianMaiEntry(entry)) {
        if (entry->state == 0 && !lianMaiConnectPending_ && !isLianMaiRequest_)
            return; // an acceptance this user never asked for is not taken
        endLianMaiConnectWait();
        if (entry->state == 0) {
            setHiddenIfAny(lianMaiConnectBtn_, true);
            isLianMaiRequest_ = true;
            if (magicBoxButton_)
                magicBoxButton_->sendActionsForControlEvents(ControlEvent::TouchUpInside);
            createLianMaiListView();
            lianMaiListView_->settingLianMaiState(true);
        }
    }
    const auto same = std::find_if(lianMaiArray_.begin(), lianMaiArray_.end(),
                                   [&](const auto& e) { return e->userId == entry->userId; });
    if (same != lianMaiArray_.end()) {
        (*same)->sortIndex = entry->sortIndex;
        (*same)->state = entry->state;
    } else {
        lianMaiArray_.append(entry);
    }
    settingMaiXuBadge();
    reloadLianMaiListView();
}

void VideoChatViewController::onReceiveLianMaiListInfoMsgWithMsgTag(const QVariantMap& frame, int msgTag)
{
    if (msgTag != Tag::kListInfo)
        return;
    lianMaiArray_.clear();
    for (const QVariant& item : frame.value(QStringLiteral("list")).toList()) {
        if (item.canConvert<QVariantMap>())
            lianMaiArray_.append(entryFrom(item.toMap()));
    }
    settingMaiXuBadge();
    reloadLianMaiListView();
}

void VideoChatViewController::onReceiveLianMaiChangeIndexMsg(const QVariantMap& frame)
{
    const int from = jsonInt(frame.value(QStringLiteral("changeItemIndex")));
    const int to = jsonInt(frame.value(QStringLiteral("changeToItemIndex")));
    if (jsonInt(frame.value(QStringLiteral("direction"))) != 0) {
        // Exchange: the two entries trade their keys and their places.
        int first = -1;
        int second = -1;
        for (int i = 0; i < lianMaiArray_.size(); ++i) {
            LianMaiInfo& entry = *lianMaiArray_[i];
            if (entry.sortIndex == from) {
                entry.sortIndex = to;
                first = first < 0 ? i : first;
            } else if (entry.sortIndex == to) {
                entry.sortIndex = from;
                second = second < 0 ? i : second;
            }
        }
        if (first >= 0 && second >= 0)
            lianMaiArray_.swapItemsAt(first, second);
    } else if (const int index = lianMaiIndexOfSortIndex(from); index > 0) {
        lianMaiArray_.move(index, 0);
    }
    reloadLianMaiListView();
}

void VideoChatViewController::onReceiveLianMaiEndMsgWithMsgTag(const QVariantMap& frame, int msgTag)
{
    if (msgTag == Tag::kNoPowerToRemove) {
        showLianMaiNotice("No power to remove in the table users", nullptr, kNoticeModeNoPower);
        return;
    }
    const int index = lianMaiIndexOfSortIndex(jsonInt(frame.value(QStringLiteral("sortIndex"))));
    const std::shared_ptr<LianMaiInfo> found = index >= 0 ? lianMaiArray_.at(index) : nullptr;
    const bool own = isOwnLianMaiEntry(found);
    if (own && msgTag == Tag::kRemoved)
        showLianMaiNotice("You have been remove MaiXu", nullptr, kNoticeModeRemoved);
    if (own && msgTag == Tag::kEnd && !(magicBoxButton_ && magicBoxButton_->isSelected()) && lianMaiListView_ &&
        !lianMaiListView_->isListOpen())
        removeLianMaiListView();
    if (index >= 0)
        lianMaiArray_.removeAt(index);
    settingMaiXuBadge();
    if (lianMaiArray_.isEmpty() || own) {
        removeLianMaiLiveView(true);
        isLianMaiRequest_ = false;
        setHiddenIfAny(lianMaiConnectBtn_, false);
        const bool chatTab =
            (publicChatBtn_ && publicChatBtn_->isSelected()) || (privateChatBtn_ && privateChatBtn_->isSelected());
        if (!lianMaiListView_ && chatTab)
            showHideBottomPanelForLianMai(true);
    }
    if (lianMaiListView_) {
        lianMaiListView_->settingLianMaiState(isLianMaiRequest_);
        reloadLianMaiListView();
    }
}

void VideoChatViewController::onReceiveLianMaiLiveMsgWithMsgTag(const QVariantMap& frame, int msgTag)
{
    const int index = lianMaiIndexOfSortIndex(jsonInt(frame.value(QStringLiteral("sortIndex"))));
    const std::shared_ptr<LianMaiInfo> entry = index >= 0 ? lianMaiArray_.at(index) : nullptr;
    const bool own = isOwnLianMaiEntry(entry);
    const QRectF stage = stageView_ ? viewFrame(stageView_) : QRectF();
    switch (msgTag) {
    case Tag::kReady: {
        if (entry)
            entry->state = 1;
        if (!own || lianMaiLiveView_ || !stageView_)
            break;
        if (!lianMaiConnectPending_ && !isLianMaiRequest_)
            break; // this user never asked: nothing is published
        const QString address = frame.value(QStringLiteral("mediaAddress")).toString();
        if (!LuvoLianMaiLiveView::isUsablePushUrl(address)) {
            LUVO_LOG(QStringLiteral("co-host ready without a usable push address"));
            break;
        }
        mediaAddress_ = address;
        auto* live = new LuvoLianMaiLiveView(QRectF(0, stage.height() - LuvoLianMaiLiveView::kWaitHeight,
                                                    LuvoLianMaiLiveView::kWaitWidth, LuvoLianMaiLiveView::kWaitHeight),
                                             lianMaiBridge_);
        lianMaiLiveView_ = live;
        live->startLiveShow(false);
        live->setPushUrl(mediaAddress_);
        addSubview(stageView_, live);
        setOwnCameraShowing(true); // gifts and banners are dropped while the camera shows
        showToastView(localizedString(QStringLiteral("Ready onlive")));
        playSound();
        isLianMaiRequest_ = true;
        setHiddenIfAny(lianMaiConnectBtn_, true);
        AudioSession::setOverrideCategoryDefaultToSpeaker(1);
        break;
    }
    case Tag::kOnAir:
        if (entry)
            entry->state = 2;
        if (own && coHostLiveView()) {
            coHostLiveView()->waiteLiveToOnLive(QRectF(QPointF(0, 0), stage.size()));
            stopVideo();
            playAudio();
        }
        break;
    case Tag::kOffAir:
        if (entry)
            entry->state = 1;
        if (own && coHostLiveView()) {
            coHostLiveView()->onLiveToWaiteLive(QRectF(QPointF(0, 0), stage.size()));
            stopVideo();
            playVideo();
        }
        break;
    default: break;
    }
    reloadLianMaiListView();
}

void VideoChatViewController::onReceiveLianMaiMediaOrAudioAddressMsgWithMsgTag(const QVariantMap& frame, int msgTag)
{
    if (msgTag == Tag::kAudioAddress)
        audioAddress_ = frame.value(QStringLiteral("audioAddress")).toString();
    else if (msgTag == Tag::kMediaAddress)
        mediaAddress_ = frame.value(QStringLiteral("mediaAddress")).toString();
}

// --- Buttons, list and tear-down --------------------------------------------------------------------

void VideoChatViewController::onMaiXuBtnClicked()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(kMaiXuKey) == 0) {
        defaults.setIntegerForKey(1, kMaiXuKey);
        defaults.synchronize();
        if (maiXuBtn_)
            maiXuBtn_->setNewTag(false);
    }
    if (!isUserLogined())
        return;
    if (lianMaiMode_ == kModeRoom) {
        showToastView(localizedString(QStringLiteral("Is room mode,unable to the MaiXu")));
        return;
    }
    if (!isLianMaiRequest_)
        createLianMaiListView();
}

void VideoChatViewController::createLianMaiListView()
{
    if (!lianMaiListView_) {
        const QRectF frame = magicPannel_ ? viewFrame(magicPannel_) : QRectF();
        auto* list = new LuvoLianMaiListView(frame, lianMaiBridge_);
        if (chatWebView_)
            insertSubviewAboveSubview(view(), list, chatWebView_);
        else
            addSubview(view(), list);
        lianMaiListView_ = list;
        sendLianMaiListInfoMsg();
    }
    setViewHidden(lianMaiListView_, false);
}

void VideoChatViewController::showHideLianMaiListView()
{
    if (!lianMaiListView_)
        return;
    const bool featureBox = magicBoxButton_ && magicBoxButton_->isSelected();
    if (!isLianMaiRequest_)
        setViewHidden(lianMaiListView_, true);
    else if (lianMaiListView_->isListOpen() && !featureBox)
        lianMaiListView_->settringListOpen(false);
}

void VideoChatViewController::closeLianMai()
{
    if (!isLianMaiRequest_)
        return;
    removeLianMaiLiveView(false);
    removeLianMaiListView();
    isLianMaiRequest_ = false;
    setHiddenIfAny(lianMaiConnectBtn_, false);
    // A room whose socket has gone (a reset for a retry) has nobody to tell.
    if (isConnected())
        sendLianMaiEndMsg();
}

void VideoChatViewController::playSound()
{
    if (!lianMaiSoundPlayer_)
        lianMaiSoundPlayer_ = AudioPlayer::initWithContentsOfFile(
            Bundle::pathForResource(QStringLiteral("notification"), QStringLiteral("aac")));
    if (lianMaiSoundPlayer_)
        lianMaiSoundPlayer_->play();
}

bool VideoChatViewController::deviceAuthorizationStatus()
{
    const auto refuse = [this](const char* message) {
        showAlertViewWithTitle(QString(), localizedString(QString::fromUtf8(message)), nullptr,
                               localizedString(QStringLiteral("I Got It")));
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

void VideoChatViewController::lianMaiNoticeConfirmed(int noticeMode)
{
    switch (noticeMode) {
    case kNoticeModeShop: {
        NavigationController* nav = navigationController();
        if (!nav)
            return;
        QString base = Settings::string(QStringLiteral("mobile_web_url"));
        while (base.endsWith(u'/'))
            base.chop(1);
        nav->pushViewController(
            new LuvoWebViewController(localizedString(QStringLiteral("商城")),
                                      QStringLiteral("%1/shop/?referrerId=%2").arg(base).arg(roomID())),
            true);
        return;
    }
    case kNoticeModeEndLianMai:
    case kNoticeModeLeaveLianMai:
        // The camera view stops here; it goes when the server's end frame comes back.
        if (LuvoLianMaiLiveView* live = coHostLiveView())
            live->stopLiveShow();
        sendLianMaiEndMsg();
        if (noticeMode == kNoticeModeLeaveLianMai) {
            removeLianMaiLiveView(false);
            isLianMaiRequest_ = false;
            onBackButtonTaped(nullptr);
        }
        return;
    default: return;
    }
}
