// Sharing the room, the room's actions (follow, notify, invisible mode, histories, ticket page),
// speech results and the follow prompt. The host's groups: VideoChatViewControllerGroups.cpp.
#include "Luvo/VideoChatViewController.h"

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LXActivity.h"
#include "Luvo/Common/LuvoShareViewController.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Common/ShareTargetDispatcher.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/JyFollowPromptButton.h"
#include "Luvo/LuvoAccountEntryPoints.h"
#include "Luvo/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/LuvoWebEntryPoints.h"
#include "Luvo/OpenSDK/LuvoWXAPI.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"

#include "native/src/engine/mengine.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/message_compose.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_input.h"
#include "platform/user_defaults.h"

#include <QApplication>
#include <QDateTime>
#include <QPainter>

namespace {

constexpr qint64 kScreenShotDelayMs = 300;
constexpr double kFollowPromptDelaySeconds = 60;
constexpr int kFollowPromptMaxFollows = 5;
constexpr int kNoticeModeNotify = 5;
constexpr int kNoticeModeYinshen = 20;
constexpr int kActionShare = 60;
constexpr int kActionFollow = 59;
constexpr int kActionNotify = 61;
const char kYinshenPromptShowed[] = "kYinshenPromptShowed";

std::shared_ptr<MeInfo> currentUser()
{
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    return app ? app->userDetailInfo() : nullptr;
}

} // namespace

// What answers for the room to the share sheet, the Sina Weibo binding, WeChat and the group
// service, which call their delegates through interfaces of their own.
class VideoChatViewController::ActionsBridge : public QObject,
                                               public LXActivityDelegate,
                                               public OtherPlatformBindingDelegate,
                                               public LuvoWXAPIDelegate,
                                               public LuvoXMPPManagerDelegate {
public:
    explicit ActionsBridge(VideoChatViewController* room) : room_(room) {}

    void didClickOnImageIndex(int imageIndex) override
    {
        if (room_)
            room_->didClickOnImageIndex(imageIndex);
    }
    void didClickOnCancelButton() override {}

    void otherPlatformDidAutherized(OtherPlatformAuth*) override
    {
        if (room_)
            room_->showLoadingView(localizedString(QStringLiteral("Being bound ...")));
    }
    void otherPlatformDidAuthCancelled(OtherPlatformAuth*) override
    {
        if (room_)
            room_->clearShare();
    }
    void otherPlatformDidBindCompleted(OtherPlatformAuth*, const QString& error) override
    {
        if (!room_)
            return;
        room_->hideLoadingView();
        if (!error.isNull())
            room_->showToastView(error);
        else
            room_->showShareViewController();
        room_->clearShare();
    }

    void didWXSendMessageCompleted(const WeChatLibrary::Response& response) override
    {
        if (!room_)
            return;
        if (response.errCode == 0) {
            room_->showToastView(localizedString(QStringLiteral("Share Succeed")));
            return;
        }
        room_->showToastView(localizedString(QStringLiteral("Share Failed")));
        LUVO_LOG(QStringLiteral("Weixin sharing fails:%1").arg(response.errCode));
    }

    void xmppManagerDidLogin(LuvoXMPPManager* manager) override
    {
        if (room_)
            room_->xmppManagerDidLogin(manager);
    }
    void xmppManagerDidFetchUserGroupList(LuvoXMPPManager* manager,
                                          const std::shared_ptr<LuvoXMPPGroupListMsg>& msg) override
    {
        if (room_)
            room_->xmppManagerDidFetchUserGroupList(manager, msg);
    }
    void xmppManagerDidReceiveDestroyGroupMsg(LuvoXMPPManager* manager,
                                              const std::shared_ptr<LuvoXMPPDestroyGroupMsg>& msg) override
    {
        if (room_)
            room_->xmppManagerDidReceiveDestroyGroupMsg(manager, msg);
    }

private:
    QPointer<VideoChatViewController> room_;
};

// --- The info bar's buttons ----------------------------------------------------------------------

void VideoChatViewController::setFollowBtn(Button* button)
{
    followBtn_ = button;
}
void VideoChatViewController::setNotifyBtn(Button* button)
{
    notifyBtn_ = button;
}
void VideoChatViewController::setShareBtn(Button* button)
{
    shareBtn_ = button;
}

void VideoChatViewController::listenToShareResults()
{
    LuvoWebEntryPoints* web = LuvoWebEntryPoints::shared();
    if (LuvoWXAPI* weixin = web ? web->weixin() : nullptr; weixin && actionsBridge_)
        weixin->setDelegate(actionsBridge_.get());
}

void VideoChatViewController::buildActionButtons()
{
    if (!actionsBridge_) {
        actionsBridge_ = std::make_shared<ActionsBridge>(this);
        LuvoXMPPManager::sharedInstance()->addDelegate(actionsBridge_.get());
    }
    // The seats strip's information tab made the follow, notice and share buttons.
    if (followBtn_)
        followBtn_->addTarget(this, [this](Button*) { onFollowBtnClicked(); });
    if (notifyBtn_)
        notifyBtn_->addTarget(this, [this](Button*) { onNotifyBtnClicked(); });
    if (shareBtn_)
        shareBtn_->addTarget(this, [this](Button*) { onShareBtnClicked(); });
    addYinshenButton();
}

// --- Sharing ------------------------------------------------------------------------------------

int VideoChatViewController::lastShareIndex()
{
    return ShareTargetDispatcher::lastShareIndex();
}

void VideoChatViewController::onShareBtnClicked()
{
    if (!isUserLogined())
        return;
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionShare, this);
    setNavBarVisiable(false); // not in the picture
    screenShotTask_ = Clock::after(kScreenShotDelayMs, this, [this] {
        screenShotImage_ = screenShot();
        auto* sheet = new LXActivity(getShareTitle(), actionsBridge_.get(), localizedString(QStringLiteral("Cancel")));
        sheet->showInView(view());
    });
}

void VideoChatViewController::didClickOnImageIndex(int imageIndex)
{
    QPointer<VideoChatViewController> self(this);
    const auto toast = [self](const QString& text) {
        if (self)
            self->showToastView(text);
    };
    const ShareContent content{getShareText(),  getWeixinShareText(), getShareMsgTitle(),
                               getShareTitle(), getShareUrl(),        screenShotImage_};
    if (ShareTargetDispatcher::dispatch(imageIndex, content, view(), actionsBridge_.get(), this, toast) ==
        ShareTargetDispatcher::Result::AwaitingBinding)
        return; // the binding answers; the picture and the contest title wait for it
    clearShare();
}

void VideoChatViewController::clearShare()
{
    screenShotImage_ = nullptr;
    matchTitle_.clear();
}

QString VideoChatViewController::getShareTitle() const
{
    if (!matchTitle_.isEmpty())
        return localizedString(QStringLiteral("La Vote"));
    return localizedString(isLiveChatMode() ? "Convene Friends" : "Sharing to friend");
}

QString VideoChatViewController::getShareMsgTitle() const
{
    if (!matchTitle_.isEmpty())
        return localizedString(QStringLiteral("La Vote"));
    return localizedString(isLiveChatMode() ? "Jy anchor invitation" : "Jy anchor Recommended");
}

QString VideoChatViewController::getShareText() const
{
    using luvo_tools_detail::localizedFormat;
    if (!matchTitle_.isEmpty())
        return isLiveChatMode() ? localizedFormat("Match Share Text for Own", {matchTitle_})
                                : localizedFormat("Match Share Text", {matchTitle_, nickName()});
    return isLiveChatMode() ? localizedFormat("RoomLiveShareString", {myUserId()})
                            : localizedFormat("RoomShareString", {nickName(), roomID()});
}

QString VideoChatViewController::getWeixinShareText() const
{
    using luvo_tools_detail::localizedFormat;
    if (!matchTitle_.isEmpty())
        return getShareText();
    return isLiveChatMode() ? localizedFormat("RoomWeixinLiveShareString", {myUserId()})
                            : localizedFormat("RoomWeixinShareString", {nickName(), roomID()});
}

QString VideoChatViewController::getShareUrl() const
{
    const bool contest = !matchTitle_.isEmpty();
    const int kind = isLiveChatMode() ? (contest ? 3 : 1) : (contest ? 4 : 2);
    const QString title = QString::fromLatin1(QUrl::toPercentEncoding(matchTitle_));
    const QString millis = QString::number(double(Clock::now()), 'f', 0);
    return luvo_tools_detail::fillFormat(Settings::string(QStringLiteral("RoomShareUrl")),
                                         {roomID(), myUserId(), title, millis, kind});
}

QString VideoChatViewController::formatPublishText() const
{
    return ShareTargetDispatcher::smsBody(getShareText(), getShareUrl());
}

void VideoChatViewController::showShareViewController()
{
    ShareTargetDispatcher::showShareViewController(ShareContent{
        getShareText(), getWeixinShareText(), getShareMsgTitle(), getShareTitle(), getShareUrl(), screenShotImage_});
}

ImagePtr VideoChatViewController::screenShot()
{
    QWidget* root = view() ? view()->window() : nullptr;
    const QSize size = root ? root->size() : QSize(320, 568);
    const qreal scale = root ? root->devicePixelRatioF() : 1;
    QImage picture((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // Every window on the room's screen, in order; the room's own first.
    QList<QWidget*> windows;
    if (root)
        windows << root;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != root && window->isVisible() && (!root || window->screen() == root->screen()))
            windows << window;
    }
    for (QWidget* window : windows) {
        painter.save();
        const QPoint at = root && window != root ? window->pos() - root->pos() : QPoint();
        window->render(&painter, at, QRegion(), QWidget::DrawChildren);
        painter.restore();
    }
    painter.end();
    return Image::create(picture, scale);
}

// --- Follow and live-start notice ----------------------------------------------------------------

bool VideoChatViewController::willCheckFollow()
{
    return !isLiveChatMode() && navBarVisiable() && chooseInfoSelected_;
}

bool VideoChatViewController::willCheckSubscription()
{
    return willCheckFollow();
}

void VideoChatViewController::didCheckFollow(bool followed)
{
    if (followed) {
        if (followBtn_) {
            followBtn_->setSelected(true);
            updateFollowButton(true);
        }
        return;
    }
    std::shared_ptr<MeInfo> me = currentUser();
    if (!me || me->followCount > kFollowPromptMaxFollows || me->richLevel != 0)
        return;
    timerFollowPrompt_ = LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats(
        kFollowPromptDelaySeconds, static_cast<QObject*>(this),
        [](QObject& receiver, ScheduledTimer&) { static_cast<VideoChatViewController&>(receiver).followPrompt(); }, {},
        false);
}

void VideoChatViewController::didCheckSubscription()
{
    updateSubscribeButton(true);
}

void VideoChatViewController::updateFollowButton(bool followed)
{
    if (!followBtn_)
        return;
    const bool changed = followBtn_->isSelected() != followed;
    drawFollowButton(followed);
    if (changed && followed)
        timerFollowPrompt_.reset();
}

void VideoChatViewController::drawFollowButton(bool followed)
{
    followBtn_->setSelected(followed);
    // Following: no picture, "取消关注"; not following: the attention picture and "关注".
    const QString title = localizedString(followed ? "取消关注" : "关注");
    followBtn_->setTitleForState(title);
    followBtn_->setTitleForState(title, ControlStateSelected);
    followBtn_->setImageForState(followed ? nullptr : Image::imageNamed(QStringLiteral("jy_room_attention_icon")));
}

void VideoChatViewController::updateSubscribeButton(bool subscribed)
{
    if (notifyBtn_)
        notifyBtn_->setSelected(subscribed);
    setNotifyButton();
}

bool VideoChatViewController::isFollowPromptPending() const
{
    return timerFollowPrompt_ && timerFollowPrompt_->isValid();
}

void VideoChatViewController::followPrompt()
{
    timerFollowPrompt_.reset();
    QPointer<VideoChatViewController> self(this);
    JyFollowPromptButton::startFollowPrompt(
        view(), roomID(),
        [self] {
            if (self)
                self->follow(!(self->notifyBtn_ && self->notifyBtn_->isSelected()));
        },
        [self] {
            if (self)
                self->subscribeOnlineNotification();
        });
}

void VideoChatViewController::onFollowBtnClicked()
{
    if (!isUserLogined())
        return;
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionFollow, this);
    if (followBtn_ && followBtn_->isSelected()) {
        unFollow();
        return;
    }
    timerFollowPrompt_.reset();
    follow(false);
}

void VideoChatViewController::onNotifyBtnClicked()
{
    if (!isUserLogined())
        return;
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionNotify, this);
    const bool subscribed = notifyBtn_ && notifyBtn_->isSelected();
    showPlainTextNoticeView(
        QString(),
        localizedString(subscribed ? "Unsubscribe launch notice, you will not receive notification, Are you sure?"
                                   : "Subscribe to launch notification, you can free the anchor for received "
                                     "notification"),
        localizedString(QStringLiteral("Cancel")), localizedString(subscribed ? "Unsubscribe" : "Subscribe now"),
        kNoticeModeNotify);
}

void VideoChatViewController::roomActionNoticeConfirmed(int noticeMode)
{
    if (noticeMode == kNoticeModeNotify) {
        if (notifyBtn_ && notifyBtn_->isSelected())
            cancelOnlineNotification();
        else
            subscribeOnlineNotification();
    } else if (noticeMode == kNoticeModeYinshen) {
        UserDefaults::standardUserDefaults().setIntegerForKey(1, QString::fromLatin1(kYinshenPromptShowed));
    }
}

// --- Invisible mode, ticket page, host application ----------------------------------------------

void VideoChatViewController::onYinshenBtnClicked(Button* sender)
{
    showLoadingView(QString());
    QPointer<Button> button(sender);
    auto param = std::make_shared<HttpRequestSetYinshenParam>();
    const auto failed = [this] {
        hideLoadingView();
        std::shared_ptr<MeInfo> me = currentUser();
        showToastView(localizedString(me && me->mysType == kMysVisible ? "设置隐身失败" : "退出隐身失败"));
    };
    LuvoRequest::send(
        this, param,
        [this, button](const HttpResponseResult&) {
            hideLoadingView();
            std::shared_ptr<MeInfo> me = currentUser();
            if (!me)
                return;
            if (me->mysType == kMysVisible) {
                me->mysType = kMysInvisible;
                if (button) {
                    button->setTitleForState(localizedString(QStringLiteral("退出隐身")));
                    button->setImageForState(Image::imageNamed(QStringLiteral("yinshen_icon_2")));
                }
                if (UserDefaults::standardUserDefaults().integerForKey(QString::fromLatin1(kYinshenPromptShowed)) != 0)
                    showToastView(localizedString(QStringLiteral("设置隐身成功")));
                else
                    showPlainTextNoticeView(QString(), localizedString(QStringLiteral("启动神秘人身份")), QString(),
                                            localizedString(QStringLiteral("I Got It")), kNoticeModeYinshen);
            } else {
                me->mysType = kMysVisible;
                if (button) {
                    button->setTitleForState(localizedString(QStringLiteral("隐身")));
                    button->setImageForState(Image::imageNamed(QStringLiteral("yinshen_icon")));
                }
                showToastView(localizedString(QStringLiteral("退出隐身成功")));
            }
            if (LuvoAccountEntryPoints* account = LuvoAccountEntryPoints::shared())
                account->updateUserView();
            onUserLogined();
        },
        [failed](const LuvoRequest::Failure&) { failed(); });
}

void VideoChatViewController::onApplyBtnClicked()
{
    if (LuvoEntryPoints* app = LuvoEntryPoints::shared())
        app->showApplyView();
}

// --- Speech input ---------------------------------------------------------------------------------

void VideoChatViewController::onResultTheResult(QObject*, const QVariantList& results)
{
    bottomBar_->addSpeechResults(results);
}

void VideoChatViewController::onEndTheError(QObject*, const QString&)
{
    bShowGuideView_ = false;
    bottomBar_->setInputEnabled(true);
    // Acts only on a publisher: playback goes on whatever the handle is.
    MPublisherSetMute(player_, 0);
}
