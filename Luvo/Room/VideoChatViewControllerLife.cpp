// The normal room's life cycle: the entry sequence (chat pages, the first visit's guide, the gift
// resource refresh, then connect), the entry extras, the login prompt, leaving and its teardown,
// backgrounding, re-login and reset, and the alerts the room answers.
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/News/RoomNewsView.h"
#include "Luvo/Room/LiveShowView.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomGiftUpdate.h"
#include "Luvo/RoomActions/RoomActions.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomFeature/RoomFeature.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"
#include "platform/user_defaults.h"

namespace {

constexpr int kActionLeaveRoom = 44;

} // namespace

// --- Entry ------------------------------------------------------------------------------------------

void VideoChatViewController::setGiftUpdate(std::shared_ptr<RoomGiftUpdate> update)
{
    d_->giftUpdate_ = std::move(update);
}

void VideoChatViewController::joinWhenReady()
{
    // The room joins once it shows and both chat pages can take lines; the gift resource refresh
    // may hold it until it ends or is put off.
    if (!d_->joinsWhenShown_ || d_->joined_ || !d_->shown_ || !d_->chat_->chatPagesReady() || isExiting())
        return;
    d_->joined_ = true;
    if (!d_->giftUpdate_)
        d_->giftUpdate_ = RoomGiftUpdate::fromResourceManager();
    if (d_->giftUpdate_->update(view())) {
        d_->giftUpdate_->setDelegate(this);
        bringSubviewToFront(view(), d_->navBar_);
        setNavBarVisiable(true);
        return;
    }
    d_->entryConnected_ = true;
    connectRoom();
}

void VideoChatViewController::updateDidFinished()
{
    if (!d_->joined_ || d_->entryConnected_ || isExiting())
        return; // not asked, or already connecting: one connect per entry
    d_->entryConnected_ = true;
    connectRoom();
}

void VideoChatViewController::roomGuide()
{
    if (!d_->bShowGuideView_)
        return;
    d_->bShowGuideView_ = false;
    if (d_->roomGuideView_)
        removeFromSuperview(d_->roomGuideView_);
    d_->roomGuideView_ = nullptr;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(QStringLiteral("showRoomGuide")) == 0) {
        defaults.setIntegerForKey(1, QStringLiteral("showRoomGuide"));
        d_->roomGuideIndex_ = 2;
    } else {
        d_->roomGuideIndex_ = 0;
    }
    defaults.setIntegerForKey(1, QStringLiteral("showRoomGuide2_41"));
    defaults.synchronize();
    d_->chat_->openPublicPage();
}

void VideoChatViewController::updateUIWithExtraInfo(const QVariantMap& extra)
{
    if (const int type = jsonInt(extra.value(QStringLiteral("VideoType"))); type >= 1) {
        changeVideoMode(type);
        return;
    }
    if (extra.value(QStringLiteral("liveStart")).toBool()) {
        sendLiveStartMsg(kStageLiveShow);
        return;
    }
    const bool isPrivate = extra.value(QStringLiteral("PrivateChat")).toBool();
    const int userId = jsonInt(extra.value(QStringLiteral("ChatUserId")));
    const QVariant nickname = extra.value(QStringLiteral("ChatNickName"));
    const double delay = extra.value(QStringLiteral("ShowPrivateChatAfterViewWillAppear")).toDouble();
    // Held so that leaving drops it: the chat must not open over a room that is gone.
    d_->privateChatExtrasTask_.cancel();
    d_->privateChatExtrasTask_ = Clock::after(qint64(delay * 1000), this, [this, isPrivate, userId, nickname] {
        if (userId > 0 && nickname.typeId() == QMetaType::QString)
            chatWith(userId, nickname.toString(), isPrivate);
        if (isPrivate)
            onPrivateChatBtnClicked();
    });
}

void VideoChatViewController::chatWith(int userId, const QString& nickname, bool isPrivate)
{
    Q_UNUSED(isPrivate);
    roomState().chooseChatRecipient(userId, nickname);
    d_->bottomBar_->setRecipientName(nickname);
}

void VideoChatViewController::onPublicChatBtnClicked()
{
    clearAudienceTableView();
    d_->chat_->setPrivateChatShowing(false);
    setViewHidden(d_->audienceView_, true);
    setViewHidden(d_->magicPannel_, true);
    d_->tabs_->setSelectedTab(d_->tabs_->publicChatBtn());
    d_->tabs_->tabChanged(d_->tabs_->publicChatBtn());
}

void VideoChatViewController::onPrivateChatBtnClicked()
{
    clearAudienceTableView();
    setViewHidden(d_->audienceView_, true);
    setViewHidden(d_->magicPannel_, true);
    d_->chat_->setPrivateChatShowing(true);
    d_->tabs_->setSelectedTab(d_->tabs_->privateChatBtn());
    d_->tabs_->tabChanged(d_->tabs_->privateChatBtn());
}

void VideoChatViewController::onLoginPrompt()
{
    d_->loginPromptTimer_.reset();
    LuvoEntryPoints* app = context().app;
    LuvoAccountEntryPoints* accounts = context().account;
    if (d_->loginPanel_ || (accounts && accounts->isLoginViewShowing()) || (app && app->isUserLogined()) || isExiting())
        return;
    showHideLoginPanel(true);
}

// --- Leaving ----------------------------------------------------------------------------------------

void VideoChatViewController::onBackButtonTaped(QObject* sender)
{
    if (isExiting())
        return;
    if (sender && d_->liveShowView_) {
        if (AlertView* alert = showAlertViewWithTitle(QString(), localizedString(QStringLiteral("确定结束直播?")), this,
                                                      localizedString(QStringLiteral("Cancel")),
                                                      {localizedString(QStringLiteral("继续"))}))
            alert->setTag(kTagEndBroadcastAlert);
        return;
    }
    if (d_->lianMai_ && d_->lianMai_->isLianMaiRequest() && sender) {
        showPlainTextNoticeView(QString(), localizedString(QStringLiteral("Are you sure you want to continue lianMai")),
                                localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("继续")),
                                kNoticeModeLeaveLianMai);
        return;
    }
    teardownForLeave();
    LuvoBaseVideoViewController::onBackButtonTaped(sender);
}

void VideoChatViewController::teardownForLeave()
{
    // Once, as the room really goes (not when the co-host question keeps the user in).
    for (const std::shared_ptr<RoomFeature>& feature : d_->features_)
        feature->leave();
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionLeaveRoom, this);
    if (d_->giftUpdate_) {
        d_->giftUpdate_->pause();
        d_->giftUpdate_->setDelegate(nullptr);
    }
    sendLiveEndMsg();
    if (d_->newsView_)
        d_->newsView_->removeContentView();
    d_->loginPromptTimer_.reset();
    d_->privateChatExtrasTask_.cancel();
    d_->backButtonTask_.cancel();
    LuvoXMPPManager::sharedInstance()->removeDelegate(this);
}

// --- Background and foreground, re-login, reset ------------------------------------------------------

void VideoChatViewController::onApplicationResignActive()
{
    if (d_->liveShowView_) {
        LiveShowView* live = d_->liveShowView_;
        live->stopLiveShow();
        removeFromSuperview(live);
        d_->liveShowView_ = nullptr;
        setOwnCameraShowing(false);
    }
    if (d_->lianMai_ && d_->lianMai_->coHostLiveView())
        d_->lianMai_->closeLianMai();
    sendLiveEndMsg();
    stopAnimations();
    LuvoBaseVideoViewController::onApplicationResignActive();
}

void VideoChatViewController::onUserLogined()
{
    LuvoBaseVideoViewController::onUserLogined();
    if (d_->newsView_)
        d_->newsView_->refreshContentView();
    d_->bottomBar_->setChatPlaceholder(QString());
    if (isOwnRoom() && d_->maiXuBtn_) {
        d_->magicPannel_->removeButton(d_->maiXuBtn_);
        d_->maiXuBtn_ = nullptr;
        d_->lianMai_->setMaiXuButton(nullptr);
    }
    d_->actions_->addYinshenButton();
}

bool VideoChatViewController::willShowAlertView()
{
    if (d_->liveShowView_ && d_->liveShowView_->wAlertView())
        return false; // the host's own alert is open
    if (d_->audience_)
        d_->audience_->stopLoadingMore();
    if (d_->lianMai_)
        d_->lianMai_->closeLianMai();
    willReset();
    setVideoUrl({});
    offerHDViewer(false);
    return true;
}

// --- Alerts and notices -----------------------------------------------------------------------------

void VideoChatViewController::alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex)
{
    // A kick confirmation's tag is a user id, which may equal any fixed tag below.
    if (d_->audience_ && d_->audience_->kickConfirmed(alertView, buttonIndex))
        return;
    LuvoBaseVideoViewController::alertViewDidDismissWithButtonIndex(alertView, buttonIndex);
    switch (alertView->tag()) {
    case kTagTokenInvalidAlert:
        if (buttonIndex == 0)
            onBackButtonTaped(nullptr);
        break;
    case kTagEndBroadcastAlert:
        if (buttonIndex == 1) {
            if (d_->liveShowView_)
                d_->liveShowView_->stopLiveShow();
            d_->liveShowView_ = nullptr;
            setOwnCameraShowing(false);
            onBackButtonTaped(nullptr);
        }
        break;
    default: break;
    }
}
