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
#include "Luvo/RoomGifts/RoomGifts.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"
#include "platform/user_defaults.h"

namespace {

constexpr int kActionLeaveRoom = 44;

} // namespace

// --- Entry (the way in itself: RoomEntry) ----------------------------------------------------------

void VideoChatViewController::roomGuide()
{
    if (!d_->bShowGuideView_)
        return;
    d_->bShowGuideView_ = false;
    d_->entry_.removeGuide();
    d_->features_.chat->openPublicPage();
}

void VideoChatViewController::updateUIWithExtraInfo(const QVariantMap& extra)
{
    if (const int type = jsonInt(extra.value(QStringLiteral("VideoType"))); type >= 1) {
        d_->stage_->changeVideoMode(type);
        return;
    }
    if (extra.value(QStringLiteral("liveStart")).toBool()) {
        d_->stage_->sendLiveStartMsg(kStageLiveShow);
        return;
    }
    const bool isPrivate = extra.value(QStringLiteral("PrivateChat")).toBool();
    const int userId = jsonInt(extra.value(QStringLiteral("ChatUserId")));
    const QVariant nickname = extra.value(QStringLiteral("ChatNickName"));
    const double delay = extra.value(QStringLiteral("ShowPrivateChatAfterViewWillAppear")).toDouble();
    // Held so that leaving drops it: the chat must not open over a room that is gone.
    d_->privateChatExtrasTask_.cancel();
    d_->privateChatExtrasTask_ = Clock::after(qint64(delay * 1000), this, [this, isPrivate, userId, nickname] {
        // chatWith opens the private tab itself, before the cursor goes to the field.
        if (userId > 0 && nickname.typeId() == QMetaType::QString)
            chatWith(userId, nickname.toString(), isPrivate);
        else if (isPrivate)
            d_->tabs_->openPrivateChat();
    });
}

void VideoChatViewController::chatWith(int userId, const QString& nickname, bool isPrivate)
{
    roomState().chooseChatRecipient(userId, nickname);
    d_->features_.bottomBar->setRecipientName(nickname);
    if (isPrivate)
        d_->tabs_->openPrivateChat();
    // The user is here to write to them.
    if (TextField* field = d_->features_.bottomBar->chatTextField())
        field->becomeFirstResponder();
}

// --- Leaving ----------------------------------------------------------------------------------------

void VideoChatViewController::onBackButtonTaped(QObject* sender)
{
    if (isExiting())
        return;
    if (sender && d_->stage_->liveShowView()) {
        if (AlertView* alert = showAlertViewWithTitle(QString(), localizedString(QStringLiteral("确定结束直播?")), this,
                                                      localizedString(QStringLiteral("Cancel")),
                                                      {localizedString(QStringLiteral("继续"))}))
            alert->setTag(kTagEndBroadcastAlert);
        return;
    }
    if (d_->features_.lianMai && d_->features_.lianMai->isLianMaiRequest() && sender) {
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
    d_->features_.leave();
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionLeaveRoom, this);
    d_->entry_.leave();
    d_->stage_->sendLiveEndMsg();
    if (RoomNewsView* news = d_->stage_->newsView())
        news->removeContentView();
    d_->loginPrompt_.stopTimer();
    d_->privateChatExtrasTask_.cancel();
    d_->header_->cancelHide();
}

// --- Background and foreground, re-login, reset ------------------------------------------------------

void VideoChatViewController::onApplicationResignActive()
{
    if (d_->stage_->liveShowView())
        d_->stage_->stopLiveShow(true);
    if (d_->features_.lianMai && d_->features_.lianMai->coHostLiveView())
        d_->features_.lianMai->closeLianMai();
    d_->stage_->sendLiveEndMsg();
    if (d_->features_.gifts)
        d_->features_.gifts->player().stop(false);
    LuvoBaseVideoViewController::onApplicationResignActive();
}

void VideoChatViewController::onApplicationBecomeActive(const QVariantMap& userInfo)
{
    d_->header_->videoTypeMenu()->updateCarrierButtonOnBecomeActive();
    LuvoBaseVideoViewController::onApplicationBecomeActive(userInfo);
}

void VideoChatViewController::roomConnectionWillLookUp()
{
    LuvoBaseVideoViewController::roomConnectionWillLookUp();
    d_->header_->cancelHide();
    d_->header_->setShowing(true);
    bringSubviewToFront(view(), d_->header_->view());
}

void VideoChatViewController::roomConnectionDidEnter()
{
    LuvoBaseVideoViewController::roomConnectionDidEnter();
    if (d_->header_->isShowing())
        d_->header_->hideAfter(kBackButtonHideDelayMs);
}

void VideoChatViewController::onUserLogined()
{
    LuvoBaseVideoViewController::onUserLogined();
    if (RoomNewsView* news = d_->stage_->newsView())
        news->refreshContentView();
    d_->features_.bottomBar->setChatPlaceholder(QString());
    if (isOwnRoom() && d_->maiXuBtn_) {
        d_->magicPannel_->removeButton(d_->maiXuBtn_);
        d_->maiXuBtn_ = nullptr;
        d_->features_.lianMai->setMaiXuButton(nullptr);
    }
    d_->features_.actions->addYinshenButton();
}

bool VideoChatViewController::willShowAlertView()
{
    if (LiveShowView* live = d_->stage_->liveShowView(); live && live->wAlertView())
        return false; // the host's own alert is open
    if (d_->features_.audience)
        d_->features_.audience->stopLoadingMore();
    if (d_->features_.lianMai)
        d_->features_.lianMai->closeLianMai();
    willReset();
    setVideoUrl({});
    offerHDViewer(false);
    return true;
}

// --- Alerts and notices -----------------------------------------------------------------------------

void VideoChatViewController::alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex)
{
    // A kick confirmation's tag is a user id, which may equal any fixed tag below.
    if (d_->features_.audience && d_->features_.audience->kickConfirmed(alertView, buttonIndex))
        return;
    LuvoBaseVideoViewController::alertViewDidDismissWithButtonIndex(alertView, buttonIndex);
    switch (alertView->tag()) {
    case kTagTokenInvalidAlert:
        if (buttonIndex == 0)
            onBackButtonTaped(nullptr);
        break;
    case kTagEndBroadcastAlert:
        if (buttonIndex == 1) {
            d_->stage_->stopLiveShow(false);
            onBackButtonTaped(nullptr);
        }
        break;
    case kTagVipAlert:
        // The shop opens over the room, as the chat's shop link does: the stream goes on beneath.
        if (buttonIndex == 1)
            onChatLinkClicked(3);
        break;
    default: break;
    }
}
