// The room's actions: attaching, the buttons of the host's information, sharing the room and
// canvassing for a contest. Following and invisible mode: RoomActionsFollow.cpp; the host's groups:
// RoomActionsGroups.cpp.
#include "Luvo/RoomActions/RoomActions.h"

#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LXActivity.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/Common/ShareTargetDispatcher.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/ScheduledTimer.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/OpenSDK/LuvoWXAPI.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"

#include "platform/diagnostics.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

#include <QApplication>
#include <QPainter>
#include <QUrl>

namespace {

constexpr qreal kApplyTitleFontSize = 15;

constexpr qint64 kScreenShotDelayMs = 300;
constexpr int kActionShare = 60;

} // namespace

// What answers for the room's actions to the share sheet, the Sina Weibo binding and WeChat, which
// call their delegates through interfaces of their own.
class RoomActions::Bridge : public QObject,
                            public LXActivityDelegate,
                            public OtherPlatformBindingDelegate,
                            public LuvoWXAPIDelegate {
public:
    explicit Bridge(RoomActions* actions) : actions_(actions) {}

    void didClickOnImageIndex(int imageIndex) override
    {
        if (actions_)
            actions_->didClickOnImageIndex(imageIndex);
    }
    void didClickOnCancelButton() override {}

    void otherPlatformDidAutherized(OtherPlatformAuth*) override
    {
        if (actions_ && actions_->context())
            actions_->context()->showLoading(localizedString(QStringLiteral("Being bound ...")));
    }
    void otherPlatformDidAuthCancelled(OtherPlatformAuth*) override
    {
        if (actions_)
            actions_->clearShare();
    }
    void otherPlatformDidBindCompleted(OtherPlatformAuth*, const QString& error) override
    {
        if (!actions_ || !actions_->context())
            return;
        actions_->context()->hideLoading();
        if (!error.isNull())
            actions_->context()->toast(error);
        else
            actions_->showShareViewController();
        actions_->clearShare();
    }

    void didWXSendMessageCompleted(const WeChatLibrary::Response& response) override
    {
        if (!actions_ || !actions_->context())
            return;
        if (response.errCode == 0) {
            actions_->context()->toast(localizedString(QStringLiteral("Share Succeed")));
            return;
        }
        actions_->context()->toast(localizedString(QStringLiteral("Share Failed")));
        LUVO_LOG(QStringLiteral("Weixin sharing fails:%1").arg(response.errCode));
    }

private:
    QPointer<RoomActions> actions_;
};

RoomActions::RoomActions(QObject* parent) : RoomFeature(parent)
{}

RoomActions::~RoomActions() = default;

void RoomActions::didAttach()
{
    bridge_ = std::make_shared<Bridge>(this);
    LuvoXMPPManager* service = LuvoXMPPManager::sharedInstance();
    service->events().didLogin.subscribe(this, [this, service] { xmppManagerDidLogin(service); });
    service->information().events().didFetchUserGroupList.subscribe(
        this, [this, service](const auto& msg) { xmppManagerDidFetchUserGroupList(service, msg); });
    service->events().didReceiveDestroyGroupMsg.subscribe(
        this, [this, service](const auto& msg) { xmppManagerDidReceiveDestroyGroupMsg(service, msg); });
    RoomState& state = context()->state();
    state.watch(this, RoomState::Area::Follow, [this] { followChanged(); });
    state.watch(this, RoomState::Area::Subscription, [this] { subscriptionChanged(); });
    context()->events().vote.canvassAsked.subscribe(this, [this](const QString& matchTitle) { canvass(matchTitle); });
    if (followBtn_)
        followBtn_->addTarget(this, [this](Button*) { onFollowBtnClicked(); });
    if (notifyBtn_)
        notifyBtn_->addTarget(this, [this](Button*) { onNotifyBtnClicked(); });
    if (shareBtn_)
        shareBtn_->addTarget(this, [this](Button*) { onShareBtnClicked(); });
    addYinshenButton();
}

QWidget* RoomActions::room() const
{
    return context() ? context()->slot(RoomContext::Slot::Overlay) : nullptr;
}

JyMagicPannel* RoomActions::featureBox() const
{
    return context() ? qobject_cast<JyMagicPannel*>(context()->slot(RoomContext::Slot::FeatureBox)) : nullptr;
}

// --- The buttons of the host's information ----------------------------------------------------------

void RoomActions::setButtons(Button* follow, Button* notify, Button* share)
{
    followBtn_ = follow;
    notifyBtn_ = notify;
    shareBtn_ = share;
    if (followBtn_)
        drawFollowButton(false);
    drawNotifyButton();
}

void RoomActions::applyOwnRoomLook()
{
    for (Button* button : {followBtn_.data(), notifyBtn_.data()}) {
        if (button)
            setViewHidden(button, true);
    }
    if (!shareBtn_)
        return;
    // The share button invites friends to the own room.
    QRectF frame = viewFrame(shareBtn_);
    frame.setWidth(100);
    setViewFrame(shareBtn_, frame);
    const QString title = localizedString(QStringLiteral("Convene Friends"));
    const ImagePtr image = Image::imageNamed(QStringLiteral("room_add_icon"));
    for (int state : {int(ControlStateNormal), int(ControlStateHighlighted)}) {
        shareBtn_->setTitleForState(title, state);
        shareBtn_->setImageForState(image, state);
    }
    const std::shared_ptr<MeInfo> me = context() ? context()->currentUser() : nullptr;
    if (!me || me->isActor() || !shareBtn_->parentWidget())
        return;
    auto* apply = new Button(QRectF(frame.right() + 10, frame.top(), 120, frame.height()), shareBtn_->parentWidget());
    apply->setObjectName(QStringLiteral("applyBtn"));
    apply->setTitleForState(localizedString(QStringLiteral("Original broadcast")));
    apply->setTitleFont(systemFontOfSize(kApplyTitleFontSize));
    apply->setTitleColorForState(shareBtn_->titleColorForState(ControlStateNormal));
    apply->setBackgroundImageForState(Image::imageNamed(QStringLiteral("dangan-btn-n")));
    apply->setBackgroundImageForState(Image::imageNamed(QStringLiteral("dangan-btn-p")), ControlStateHighlighted);
    ViewLayer::of(apply)->setBorderWidth(0.5);
    ViewLayer::of(apply)->setBorderColor(LuvoPalette::kControlBorder);
    ViewLayer::of(apply)->setCornerRadius(4);
    apply->addTarget(this, [this](Button*) { onApplyBtnClicked(); });
    applyBtn_ = apply;
}

// --- Sharing ------------------------------------------------------------------------------------

int RoomActions::lastShareIndex()
{
    return ShareTargetDispatcher::lastShareIndex();
}

void RoomActions::listenToShareResults()
{
    LuvoWebEntryPoints* web = context() ? context()->screenContext().web : nullptr;
    if (LuvoWXAPI* weixin = web ? web->weixin() : nullptr; weixin && bridge_)
        weixin->setDelegate(bridge_.get());
}

void RoomActions::onShareBtnClicked()
{
    if (!context() || !context()->requireLogin())
        return;
    context()->logAction(kActionShare, {});
    context()->events().actions.barHideAsked.post(); // not in the picture
    screenShotTask_ = Clock::after(kScreenShotDelayMs, this, [this] {
        screenShotImage_ = screenShot();
        auto* sheet = new LXActivity(getShareTitle(), bridge_.get(), localizedString(QStringLiteral("Cancel")));
        sheet->showInView(room());
    });
}

void RoomActions::didClickOnImageIndex(int imageIndex)
{
    QPointer<RoomActions> self(this);
    const auto toast = [self](const QString& text) {
        if (self && self->context())
            self->context()->toast(text);
    };
    const ShareContent content{getShareText(),  getWeixinShareText(), getShareMsgTitle(),
                               getShareTitle(), getShareUrl(),        screenShotImage_};
    if (ShareTargetDispatcher::dispatch(context()->screenContext(), imageIndex, content, room(), bridge_.get(), this,
                                        toast) == ShareTargetDispatcher::Result::AwaitingBinding)
        return; // the binding answers; the picture and the contest title wait for it
    clearShare();
}

void RoomActions::clearShare()
{
    screenShotImage_ = nullptr;
    matchTitle_.clear();
}

QString RoomActions::getShareTitle() const
{
    if (!matchTitle_.isEmpty())
        return localizedString(QStringLiteral("La Vote"));
    return localizedString(isBroadcasting() ? "Convene Friends" : "Sharing to friend");
}

QString RoomActions::getShareMsgTitle() const
{
    if (!matchTitle_.isEmpty())
        return localizedString(QStringLiteral("La Vote"));
    return localizedString(isBroadcasting() ? "Jy anchor invitation" : "Jy anchor Recommended");
}

QString RoomActions::getShareText() const
{
    using luvo_tools_detail::localizedFormat;
    const QString host = context() ? context()->state().nickName : QString();
    const int roomId = context() ? context()->roomId() : 0;
    const int me = context() ? context()->myUserId() : 0;
    if (!matchTitle_.isEmpty())
        return isBroadcasting() ? localizedFormat("Match Share Text for Own", {matchTitle_})
                                : localizedFormat("Match Share Text", {matchTitle_, host});
    return isBroadcasting() ? localizedFormat("RoomLiveShareString", {me})
                            : localizedFormat("RoomShareString", {host, roomId});
}

QString RoomActions::getWeixinShareText() const
{
    using luvo_tools_detail::localizedFormat;
    if (!matchTitle_.isEmpty())
        return getShareText();
    const QString host = context() ? context()->state().nickName : QString();
    const int roomId = context() ? context()->roomId() : 0;
    const int me = context() ? context()->myUserId() : 0;
    return isBroadcasting() ? localizedFormat("RoomWeixinLiveShareString", {me})
                            : localizedFormat("RoomWeixinShareString", {host, roomId});
}

QString RoomActions::getShareUrl() const
{
    const bool contest = !matchTitle_.isEmpty();
    const int kind = isBroadcasting() ? (contest ? 3 : 1) : (contest ? 4 : 2);
    const QString title = QString::fromLatin1(QUrl::toPercentEncoding(matchTitle_));
    const QString millis = QString::number(double(Clock::now()), 'f', 0);
    const int roomId = context() ? context()->roomId() : 0;
    const int me = context() ? context()->myUserId() : 0;
    return luvo_tools_detail::fillFormat(Settings::string(QStringLiteral("RoomShareUrl")),
                                         {roomId, me, title, millis, kind});
}

QString RoomActions::formatPublishText() const
{
    return ShareTargetDispatcher::smsBody(getShareText(), getShareUrl());
}

void RoomActions::showShareViewController()
{
    ShareTargetDispatcher::showShareViewController(
        context()->screenContext(), ShareContent{getShareText(), getWeixinShareText(), getShareMsgTitle(),
                                                 getShareTitle(), getShareUrl(), screenShotImage_});
}

ImagePtr RoomActions::screenShot()
{
    QWidget* view = room();
    QWidget* root = view ? view->window() : nullptr;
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

// --- Canvassing for a contest ---------------------------------------------------------------------

namespace {

// The share sheet's delegate while canvassing: the targets are those of the room's sharing.
class CanvassShareDelegate : public QObject, public LXActivityDelegate {
public:
    explicit CanvassShareDelegate(RoomActions* actions) : QObject(actions), actions_(actions) {}
    void didClickOnImageIndex(int imageIndex) override
    {
        if (actions_)
            actions_->didClickOnImageIndex(imageIndex);
    }

private:
    QPointer<RoomActions> actions_;
};

} // namespace

void RoomActions::canvass(const QString& matchTitle)
{
    if (!context())
        return;
    matchTitle_ = matchTitle;
    const QString title = localizedString(isBroadcasting() ? QStringLiteral("Match Share Title for Own")
                                                           : QStringLiteral("Match Share Title"));
    QPointer<RoomActions> self(this);
    context()->giftIconPath(context()->state().headIconUrl, [self, title](const QString& path) {
        if (!self)
            return;
        WebImage::imageWithContentsOfFileAsync(self, path, [self, title](const ImagePtr& picture) {
            self->screenShotImage_ = picture ? picture : Image::imageNamed(QStringLiteral("banner-2.jpg"));
            auto* delegate = new CanvassShareDelegate(self);
            auto* sheet = new LXActivity(title, delegate, localizedString(QStringLiteral("Cancel")));
            sheet->setObjectName(QStringLiteral("canvassShareSheet"));
            sheet->showInView(self->room());
        });
    });
}
