#include "Luvo/Room/RoomHeaderBar.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/Room/RoomVideoTypeMenu.h"
#include "Luvo/RoomFeature/RoomState.h"
#include "Luvo/RoomGifts/RoomGiftStar.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/RoomRedPacket/JySunShineHUD.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <algorithm>

namespace {

const QColor kBarBackground(0, 0, 0, 120);
constexpr qreal kHostNameLabelFontSize = 17;
constexpr QRectF kLevelFrame(194, 14, 32, 16);

constexpr qint64 kBarSlideMs = 250;
constexpr qreal kHostNameMaxWidth = 240;

} // namespace

RoomHeaderBar::RoomHeaderBar(RoomHeaderBarPort& room, RoomVideoTypeMenuPort& menu, QWidget* parent, qreal height)
    : room_(room)
{
    auto* bar = new View(QRectF(0, 0, 320, height));
    bar->setObjectName(QStringLiteral("roomNavBar"));
    setViewBackgroundColor(bar, kBarBackground);
    addSubview(parent, bar);
    bar_ = bar;

    backButton_ = new Button(QRectF(0, 0, 44, height), bar);
    backButton_->setObjectName(QStringLiteral("roomBackButton"));
    backButton_->setTitleForState(QStringLiteral("<"));
    backButton_->setTitleColorForState(Qt::white);
    LuvoBaseViewController& screen = room.screen();
    backButton_->addTarget(&screen, [&screen](Button* sender) { screen.onBackButtonTaped(sender); });

    hostNameLabel_ = new Label(QRectF(48, 0, 140, height), bar);
    hostNameLabel_->setObjectName(QStringLiteral("hostNameLabel"));
    hostNameLabel_->setTextColor(Qt::white);
    hostNameLabel_->setFont(systemFontOfSize(kHostNameLabelFontSize));
    auto* level = new ImageView(kLevelFrame, bar);
    level->setObjectName(QStringLiteral("actorLevelIcon"));
    levelIcon_ = level;

    videoTypeMenu_ = std::make_unique<RoomVideoTypeMenu>(menu, bar, height);
}

RoomHeaderBar::~RoomHeaderBar() = default;

// --- Host ---------------------------------------------------------------------------------------------

void RoomHeaderBar::setHostName(const QString& nickname)
{
    hostNameShown_ = true;
    if (!hostNameLabel_)
        return;
    hostNameLabel_->setText(nickname);
    QRectF frame = viewFrame(hostNameLabel_);
    frame.setWidth(std::min<qreal>(kHostNameMaxWidth, textWidth(nickname, systemFontOfSize(kHostNameLabelFontSize))));
    setViewFrame(hostNameLabel_, frame);
    if (levelIcon_) {
        QRectF icon = viewFrame(levelIcon_);
        icon.moveLeft(frame.right() + 6);
        setViewFrame(levelIcon_, icon);
    }
}

void RoomHeaderBar::setHostLevel(int actorLevel)
{
    if (levelIcon_)
        levelIcon_->setImage(LuvoIconManager::getActorLevelIcon(actorLevel));
}

// --- Showing and hiding ---------------------------------------------------------------------------------

void RoomHeaderBar::setShowing(bool showing)
{
    if (showing != showing_)
        toggle();
}

void RoomHeaderBar::hideAfter(qint64 delayMs)
{
    hideTask_ = Clock::after(delayMs, &room_.screen(), [this] { toggle(); });
}

void RoomHeaderBar::cancelHide()
{
    hideTask_.cancel();
}

void RoomHeaderBar::toggle()
{
    hideTask_.cancel();
    showing_ = !showing_;
    const bool shown = showing_;
    room_.checkSubscription();
    room_.checkFollow();
    RoomRedPackets* redPackets = room_.redPackets();
    if (auto* hud = qobject_cast<JySunShineHUD*>(redPackets->sunShineHUD()))
        hud->showHideMe(shown);
    if (!room_.isOwnRoom())
        videoTypeMenu_->releaseButton();
    QPointer<LuvoBaseViewController> self(&room_.screen());
    ViewAnimation::animateWithDuration(
        kBarSlideMs,
        [this, shown] {
            if (bar_) {
                QRectF bar = viewFrame(bar_);
                bar.moveTop(shown ? 0 : -bar.height());
                setViewFrame(bar_, bar);
            }
            videoTypeMenu_->slideAway(room_.isOwnRoom());
            videoTypeMenu_->updateCarrierButton();
            room_.placeSeatsStrip();
        },
        [self, this](bool) {
            if (!self)
                return;
            videoTypeMenu_->hideDropDown();
            if (RoomGiftStar* star = room_.gifts()->giftStar(); star && !showing_)
                star->barGone(!room_.roomState().giftStarArray.isEmpty());
        });
    redPackets->showHideLuckyStar();
}
