// The room's header and bottom panel as each role sees them: the own room's and a viewer's
// buttons, the layout of a room in HD mode, the bar that hides itself and comes back on a tap (the
// carrier button, the video-type drop-down and the seats strip move with it), the follow and
// live-notice looks, the host's name, the private badge and the one-time usage notices.
#include "Luvo/VideoChatViewController.h"

#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/Login&Registration/LuvoUnicomOrderViewController.h"
#include "Luvo/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoWebEntryPoints.h"
#include "Luvo/RoomActions/RoomActions.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomFrameHandlers.h"
#include "Luvo/RoomGifts/LuvoGiftStarView.h"
#include "Luvo/RoomRedPacket/JySunShineHUD.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr qint64 kBarSlideMs = 250;
constexpr qreal kHDTabsHeight = 30;
constexpr qreal kHDBottomHeight = 45;

// Views some rooms never build.
void hideIfAny(QWidget* view, bool hidden)
{
    if (view)
        setViewHidden(view, hidden);
}

// The drop-down's arrow: the package's picture, or a small white triangle drawn here.
ImagePtr arrowImage(bool up)
{
    if (ImagePtr image = Image::imageNamed(up ? QStringLiteral("room_Navigation-Bar_hd_arrow-up_icon")
                                              : QStringLiteral("room_Navigation-Bar_hd_arrow-down_icon")))
        return image;
    QImage bitmap(20, 12, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (up) {
        path.moveTo(10, 1);
        path.lineTo(19, 11);
        path.lineTo(1, 11);
    } else {
        path.moveTo(1, 1);
        path.lineTo(19, 1);
        path.lineTo(10, 11);
    }
    path.closeSubpath();
    painter.fillPath(path, Qt::white);
    painter.end();
    return Image::create(bitmap, 2);
}

} // namespace

// --- Role layout ---------------------------------------------------------------------------------

void VideoChatViewController::updateBottomPanel()
{
    setDropDownArrow(false);
    if (isOwnRoom()) {
        roomState().liveChatMode = true;
        hideIfAny(videoButton_, true);
        actions_->applyOwnRoomLook();
    }

    // The chat target's and send button's pictures, the bar's row.
    bottomBar_->applyRoleLook();
}

void VideoChatViewController::setDropDownArrow(bool up)
{
    if (downImageView_)
        downImageView_->setImage(arrowImage(up));
}

// --- HD mode -----------------------------------------------------------------------------------------

void VideoChatViewController::updateUIWithHDMode()
{
    if (roomMode() <= 0 || !tabsBar_)
        return;
    // Three tabs in one row: public chat, audience, feature box; no private chat.
    QRectF bar = viewFrame(tabsBar_);
    const qreal grow = bar.height() - kHDTabsHeight;
    bar.setHeight(kHDTabsHeight);
    setViewFrame(tabsBar_, bar);
    const auto place = [](Button* tab, qreal left, qreal right) {
        if (tab)
            setViewFrame(tab, QRectF(left, 0, right - left, kHDTabsHeight));
    };
    place(publicChatBtn_, 0, 106);
    place(audienceBtn_, 106, 214);
    place(magicBoxButton_, 214, 320);
    if (magicBoxButton_)
        magicBoxButton_->setContentEdgeInsets({});
    for (QWidget* mark : {static_cast<QWidget*>(imgDotMark_.data()), static_cast<QWidget*>(imgNewTag_.data())}) {
        if (mark)
            setViewFrame(mark, viewFrame(mark).translated(-8, 0));
    }
    if (publicChatBtn_) {
        const QString chat = localizedString(QStringLiteral("Chat"));
        for (int state : {int(ControlStateNormal), int(ControlStateHighlighted), int(ControlStateSelected)})
            publicChatBtn_->setTitleForState(chat, state);
    }
    hideIfAny(privateChatBtn_, true);
    if (publicChatBtnArrow_) {
        QRectF arrow = viewFrame(publicChatBtnArrow_);
        arrow.moveBottom(kHDTabsHeight);
        setViewFrame(publicChatBtnArrow_, arrow);
        if (publicChatBtn_ && publicChatBtn_->isSelected()) {
            arrow.moveCenter(QPointF(markerCentreX(publicChatBtn_), arrow.center().y()));
            setViewFrame(publicChatBtnArrow_, arrow);
        }
    }
    // The content below the tabs takes the rows they gave up.
    for (QWidget* content : {static_cast<QWidget*>(chatWebView_), static_cast<QWidget*>(privateChatWebView_),
                             audienceView_.data(), static_cast<QWidget*>(magicPannel_.data())}) {
        if (!content)
            continue;
        QRectF frame = viewFrame(content);
        frame.setTop(frame.top() - grow);
        setViewFrame(content, frame);
    }
    // No sunshine in an HD-mode room (the emoticons move right into its place); the second gift
    // button opens the gift panel, whose target shows without its picker (the panel's HD mode);
    // the bottom panel is a little higher and sits at the bottom.
    hideIfAny(redPackets_->sunShineBtn(), true);
    bottomBar_->useHDMode(kHDBottomHeight);
}

// --- The bar -----------------------------------------------------------------------------------------

void VideoChatViewController::showHideBackBtn()
{
    backButtonTask_.cancel();
    bShowBackBtn_ = !bShowBackBtn_;
    const bool shown = bShowBackBtn_;
    checkSubscription();
    checkFollow();
    if (auto* hud = qobject_cast<JySunShineHUD*>(redPackets_->sunShineHUD()))
        hud->showHideMe(shown);
    if (!isOwnRoom()) {
        if (videoButton_)
            videoButton_->setSelected(false);
        setDropDownArrow(false);
    }
    QPointer<VideoChatViewController> self(this);
    ViewAnimation::animateWithDuration(
        kBarSlideMs,
        [this, shown] {
            if (navBar_) {
                QRectF bar = viewFrame(navBar_);
                bar.moveTop(shown ? 0 : -bar.height());
                setViewFrame(navBar_, bar);
            }
            if (isOwnRoom()) {
                hideIfAny(videoButton_, true); // its arrow with it
            } else if (downTableView_) {
                QRectF table = viewFrame(downTableView_);
                table.moveTop(-table.height());
                setViewFrame(downTableView_, table);
            }
            updateCarrierButton();
            placeSofaAndParkView();
        },
        [self](bool) {
            if (!self)
                return;
            hideIfAny(self->downView_, true);
            hideIfAny(self->downTableView_, true);
            if (self->giftStarBtn_ && !self->roomState().giftStarArray.isEmpty() && !self->bShowBackBtn_)
                hideIfAny(self->giftStarBtn_, false);
        });
    redPackets_->showHideLuckyStar();
}

bool VideoChatViewController::navBarVisiable() const
{
    return bShowBackBtn_;
}

void VideoChatViewController::setNavBarVisiable(bool visible)
{
    if (visible != bShowBackBtn_)
        showHideBackBtn();
}

void VideoChatViewController::updateCarrierButton()
{
    if (!unicomBtn_ || videoUrl().isEmpty() || isOwnRoom() || (lianMai_ && lianMai_->coHostLiveView()))
        return;
    const bool wanted = styleCarrierPlanButton(unicomBtn_);
    hideIfAny(unicomBtn_, !(bShowBackBtn_ && wanted));
}

void VideoChatViewController::updateCarrierPlanOnAppear()
{
    LuvoWebEntryPoints* web = LuvoWebEntryPoints::shared();
    const std::shared_ptr<UnicomOrderInfo> plan = web ? web->unicomInfo() : nullptr;
    if (!unicomBtn_ || !plan || !plan->isUnicom || LuvoTools::checkNetworkState() != 2)
        return;
    styleCarrierPlanButton(unicomBtn_);
    if (plan->State() != 3)
        return;
    // A day package: its own picture, and its end (milliseconds since 1970) is watched.
    if (ImagePtr image = Image::imageNamed(QStringLiteral("unicom_danci@2x.png")))
        unicomBtn_->setImageForState(image);
    const qint64 left = qint64(plan->Deadline) - Clock::now();
    if (left > 0)
        unicomTimer_ = std::make_unique<Timer>(left, false, this, [this] { UnicomTimerAction(); });
    else
        web->updateUnicomInfo(plan->usermob(), {});
}

void VideoChatViewController::onUnicomBtnClicked(Button* sender)
{
    LuvoWebEntryPoints* web = LuvoWebEntryPoints::shared();
    const std::shared_ptr<UnicomOrderInfo> plan = web ? web->unicomInfo() : nullptr;
    auto* order = new LuvoUnicomOrderViewController;
    if ((sender && viewTag(sender) == 1) || (plan && plan->State() == 3))
        order->setType(1);
    LuvoEntryPoints* app = appDelegate();
    NavigationController* nav = app ? app->navController() : navigationController();
    if (nav)
        nav->pushViewController(order, true);
    else
        delete order;
}

void VideoChatViewController::onGiftStarbtnClicked()
{
    if (LuvoGiftStarView* star = giftStarImageView())
        hideIfAny(star, !isViewHidden(star));
}

// --- Host name, private badge, usage notices -----------------------------------------------------------

void VideoChatViewController::watchRoomState()
{
    RoomState& state = roomState();
    state.watch(this, RoomState::Area::Host, [this] {
        const RoomState& host = roomState();
        if (!hostNameShown_)
            setHostNameLabel(nickName());
        if (actorLevelIcon_)
            actorLevelIcon_->setImage(LuvoIconManager::getActorLevelIcon(host.actorLevel));
        if (!host.giftStarArray.isEmpty())
            showGiftStarPanel();
    });
    state.watch(this, RoomState::Area::Stream, [this] {
        if (roomState().hdOffered != (videoTypeRows_ == 3))
            showHDOffer(roomState().hdOffered);
    });
}

void VideoChatViewController::setHostNameLabel(const QString& nickname)
{
    hostNameShown_ = true;
    if (!hostNameLabel_)
        return;
    hostNameLabel_->setText(nickname);
    QRectF frame = viewFrame(hostNameLabel_);
    frame.setWidth(std::min<qreal>(240, textWidth(nickname, systemFontOfSize(17))));
    setViewFrame(hostNameLabel_, frame);
    if (actorLevelIcon_) {
        QRectF icon = viewFrame(actorLevelIcon_);
        icon.moveLeft(frame.right() + 6);
        setViewFrame(actorLevelIcon_, icon);
    }
}

void VideoChatViewController::updatePrivateBadge()
{
    if (!privateChatBtn_)
        return;
    if (!privateBadge_) {
        auto* badge = new Label(QRectF(50, 2, 20, 14), privateChatBtn_);
        badge->setObjectName(QStringLiteral("privateBadge"));
        badge->setTextColor(Qt::white);
        badge->setTextAlignment(Qt::AlignCenter);
        badge->setFont(systemFontOfSize(10));
        setViewBackgroundColor(badge, QColor(240, 60, 60));
        ViewLayer::of(badge)->setCornerRadius(7);
        privateBadge_ = badge;
    }
    privateBadge_->setText(QString::number(chat_->newPrivateMsgCount()));
    hideIfAny(privateBadge_, chat_->newPrivateMsgCount() == 0);
}

bool VideoChatViewController::showChatWarning()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(QStringLiteral("ShowChatWarning")) != 0)
        return false;
    showChatWarningNotice();
    defaults.setIntegerForKey(1, QStringLiteral("ShowChatWarning"));
    defaults.synchronize();
    return true;
}

void VideoChatViewController::showLiveChatWarning()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(QStringLiteral("ShowChatWarningLive")) != 0)
        return;
    showChatWarningNotice();
    defaults.setIntegerForKey(1, QStringLiteral("ShowChatWarningLive"));
    defaults.synchronize();
}

void VideoChatViewController::showChatWarningNotice()
{
    showPlainTextNoticeView(localizedString(QStringLiteral("使用须知")),
                            localizedString(QStringLiteral("绿色健康的平台，需要大家的共同守护。")), QString(),
                            localizedString(QStringLiteral("I Got It")), -1);
}
