// Following the host (the button, the follow prompt a minute after the check found a new viewer not
// following), the live-start notice's button and question, invisible mode and the host application.
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/RoomActions/JyFollowPromptButton.h"
#include "Luvo/RoomActions/RoomActions.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"

namespace {

constexpr double kFollowPromptDelaySeconds = 60;
constexpr int kFollowPromptMaxFollows = 5;
constexpr int kActionFollow = 59;
constexpr int kActionNotify = 61;
const char kYinshenPromptShowed[] = "kYinshenPromptShowed";

} // namespace

// --- Follow and live-start notice ----------------------------------------------------------------

void RoomActions::followChanged()
{
    const RoomState& state = context()->state();
    // The room's one check answers once; every other change is the button's new state.
    if (state.followChecked && !followCheckSeen_) {
        followCheckSeen_ = true;
        didCheckFollow(state.followed);
        return;
    }
    updateFollowButton(state.followed);
}

void RoomActions::subscriptionChanged()
{
    if (notifyBtn_)
        notifyBtn_->setSelected(context()->state().subscribed);
    drawNotifyButton();
}

void RoomActions::didCheckFollow(bool followed)
{
    if (followed) {
        if (followBtn_) {
            followBtn_->setSelected(true);
            updateFollowButton(true);
        }
        return;
    }
    std::shared_ptr<MeInfo> me = context()->currentUser();
    if (!me || me->followCount > kFollowPromptMaxFollows || me->richLevel != 0)
        return;
    timerFollowPrompt_ = LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats(
        kFollowPromptDelaySeconds, static_cast<QObject*>(this),
        [](QObject& receiver, ScheduledTimer&) { static_cast<RoomActions&>(receiver).followPrompt(); }, {}, false);
}

void RoomActions::updateFollowButton(bool followed)
{
    if (!followBtn_)
        return;
    const bool changed = followBtn_->isSelected() != followed;
    drawFollowButton(followed);
    if (changed && followed)
        timerFollowPrompt_.reset();
}

void RoomActions::drawFollowButton(bool followed)
{
    followBtn_->setSelected(followed);
    // Following: no picture, "取消关注"; not following: the attention picture and "关注".
    const QString title = localizedString(followed ? "取消关注" : "关注");
    followBtn_->setTitleForState(title);
    followBtn_->setTitleForState(title, ControlStateSelected);
    followBtn_->setImageForState(followed ? nullptr : Image::imageNamed(QStringLiteral("jy_room_attention_icon")));
}

void RoomActions::drawNotifyButton()
{
    if (!notifyBtn_)
        return;
    const bool subscribed = notifyBtn_->isSelected();
    const QString title = localizedString(subscribed ? QStringLiteral("已订阅") : QStringLiteral("开播通知"));
    const ImagePtr image = Image::imageNamed(subscribed ? QStringLiteral("jy_room_icon_1_pressed")
                                                        : QStringLiteral("jy_room_subscription_on"));
    for (int state : {int(ControlStateNormal), int(ControlStateSelected)}) {
        notifyBtn_->setTitleForState(title, state);
        notifyBtn_->setImageForState(image, state);
    }
}

bool RoomActions::isFollowPromptPending() const
{
    return timerFollowPrompt_ && timerFollowPrompt_->isValid();
}

void RoomActions::followPrompt()
{
    timerFollowPrompt_.reset();
    if (!context())
        return;
    QPointer<RoomActions> self(this);
    JyFollowPromptButton::startFollowPrompt(
        room(), context()->roomId(),
        [self] {
            if (self && self->context())
                self->context()->events().actions.followAsked.post(self->notifyBtn_ && self->notifyBtn_->isSelected()
                                                                       ? RoomActionEvents::Follow::Follow
                                                                       : RoomActionEvents::Follow::FollowBeforeNotice);
        },
        [self] {
            if (self && self->context())
                self->context()->events().actions.followAsked.post(RoomActionEvents::Follow::Subscribe);
        });
}

void RoomActions::onFollowBtnClicked()
{
    if (!context()->requireLogin())
        return;
    context()->logAction(kActionFollow, {});
    if (followBtn_ && followBtn_->isSelected()) {
        context()->events().actions.followAsked.post(RoomActionEvents::Follow::Unfollow);
        return;
    }
    timerFollowPrompt_.reset();
    context()->events().actions.followAsked.post(RoomActionEvents::Follow::Follow);
}

void RoomActions::onNotifyBtnClicked()
{
    if (!context()->requireLogin())
        return;
    context()->logAction(kActionNotify, {});
    const bool subscribed = notifyBtn_ && notifyBtn_->isSelected();
    context()->showNotice(
        localizedString(subscribed ? "Unsubscribe launch notice, you will not receive notification, Are you sure?"
                                   : "Subscribe to launch notification, you can free the anchor for received "
                                     "notification"),
        localizedString(QStringLiteral("Cancel")), localizedString(subscribed ? "Unsubscribe" : "Subscribe now"),
        kNoticeModeLiveNotice);
}

RoomFeature::NoticeReply RoomActions::noticeConfirmed(int noticeMode)
{
    switch (noticeMode) {
    case kNoticeModeLiveNotice:
        if (context())
            context()->events().actions.followAsked.post(notifyBtn_ && notifyBtn_->isSelected()
                                                             ? RoomActionEvents::Follow::Unsubscribe
                                                             : RoomActionEvents::Follow::Subscribe);
        return NoticeReply::Done;
    case kNoticeModeYinshen:
        UserDefaults::standardUserDefaults().setIntegerForKey(1, QString::fromLatin1(kYinshenPromptShowed));
        return NoticeReply::Done;
    default: return NoticeReply::NotMine;
    }
}

// --- Invisible mode, host application -------------------------------------------------------------

void RoomActions::addYinshenButton()
{
    // One entry at most in the feature box (tag 123), for a user who may go invisible, not in the
    // own room.
    JyMagicPannel* box = featureBox();
    const std::shared_ptr<MeInfo> me = context() ? context()->currentUser() : nullptr;
    if (!box || context()->isOwnRoom() || !me || box->findButton(kTagYinshenButton) ||
        (me->mysType != kMysVisible && me->mysType != kMysInvisible))
        return;
    const bool hidden = me->mysType == kMysInvisible;
    JyBadgeBtn* yinshen = box->addButtonWithTitleAndIconAndTargetAndAction(
        localizedString(hidden ? "退出隐身" : "隐身"), QString::fromLatin1(hidden ? "yinshen_icon_2" : "yinshen_icon"),
        this, [this](Button* sender) { onYinshenBtnClicked(sender); });
    setViewTag(yinshen, kTagYinshenButton);
    yinshen->setObjectName(QStringLiteral("yinshenBtn"));
}

void RoomActions::onYinshenBtnClicked(Button* sender)
{
    context()->showLoading(QString());
    QPointer<Button> button(sender);
    auto param = std::make_shared<HttpRequestSetYinshenParam>();
    const auto failed = [this](bool tokenRefused) {
        context()->hideLoading();
        if (tokenRefused)
            return; // the invalid-login alert speaks
        std::shared_ptr<MeInfo> me = context()->currentUser();
        context()->toast(localizedString(me && me->mysType == kMysVisible ? "设置隐身失败" : "退出隐身失败"));
    };
    LuvoRequest::send(
        this, param,
        [this, button](const HttpResponseResult&) {
            context()->hideLoading();
            std::shared_ptr<MeInfo> me = context()->currentUser();
            if (!me)
                return;
            if (me->mysType == kMysVisible) {
                me->mysType = kMysInvisible;
                if (button) {
                    button->setTitleForState(localizedString(QStringLiteral("退出隐身")));
                    button->setImageForState(Image::imageNamed(QStringLiteral("yinshen_icon_2")));
                }
                if (UserDefaults::standardUserDefaults().integerForKey(QString::fromLatin1(kYinshenPromptShowed)) != 0)
                    context()->toast(localizedString(QStringLiteral("设置隐身成功")));
                else
                    context()->showNotice(localizedString(QStringLiteral("启动神秘人身份")), QString(),
                                          localizedString(QStringLiteral("I Got It")), kNoticeModeYinshen);
            } else {
                me->mysType = kMysVisible;
                if (button) {
                    button->setTitleForState(localizedString(QStringLiteral("隐身")));
                    button->setImageForState(Image::imageNamed(QStringLiteral("yinshen_icon")));
                }
                context()->toast(localizedString(QStringLiteral("退出隐身成功")));
            }
            if (LuvoAccountEntryPoints* account = context()->screenContext().account)
                account->updateUserView();
            context()->events().actions.reenterAsked.post();
        },
        [failed](const LuvoRequest::Failure& failure) { failed(LuvoRequest::isTokenRefused(failure)); });
}

void RoomActions::onApplyBtnClicked()
{
    if (LuvoEntryPoints* app = context() ? context()->screenContext().app : nullptr)
        app->showApplyView();
}
