// The sofa seats and parking spots under the stage (three tabs, the tiles, the bids) and the cars a
// spot is taken with (the lookup, the chooser, the card of a parked car). The room's dialogs and
// the user menu: VideoChatViewControllerSeatsDialogs.cpp.
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LianMai/LuvoLianMaiBtn.h"
#include "Luvo/LuvoCarCardView.h"
#include "Luvo/LuvoCarChooserView.h"
#include "Luvo/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/LuvoSofaAndParkButton.h"
#include "Luvo/MyPageControl.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomFrameHandlers.h"
#include "Luvo/RoomStageCorners.h"
#include "Luvo/VideoChatViewController.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <algorithm>
#include <cmath>

namespace {

const QColor kAccent(96, 184, 234);
constexpr int kActionSeatInfoTab = 66;
// The strip stands on the stage's bottom edge while the bar shows: the tabs, then either the
// host's information (with the follow, notice and share buttons) or the tiles.
constexpr qreal kSeatTabsHeight = 30;
constexpr qreal kInfoHeight = 64;
constexpr qreal kActionRowHeight = 28;
const QRectF kInfoFrame(0, kSeatTabsHeight, 320, kInfoHeight);
const QRectF kSpotViewFrame(0, kSeatTabsHeight, 320, 116);
const QRectF kHairlineFrame(0, kSeatTabsHeight + kInfoHeight - 0.5, 320, 0.5);

QString bidText(int spotCount)
{
    return luvo_tools_detail::localizedFormat("%dVevAv", {spotCount * 100});
}

// The bid price reads from the button's left edge, 5 points in: the content is narrowed to the
// title (the button centres its content).
void setLeftAlignedTitle(Button* button, const QString& title)
{
    button->setTitleForState(title);
    button->setTitleEdgeInsets(EdgeInsets{0, 5, 0, 0});
    const qreal spare = viewFrame(button).width() - textWidth(title, button->titleFont()) - 5;
    button->setContentEdgeInsets(EdgeInsets{0, 0, 0, std::max<qreal>(spare, 0)});
}

Label* dialogLabel(const QRectF& frame, const QString& text, QWidget* parent)
{
    auto* label = new Label(frame, parent);
    label->setText(text);
    label->setFont(systemFontOfSize(15));
    label->setTextColor(QColor(122, 122, 122));
    setViewBackgroundColor(label, Qt::transparent);
    return label;
}

// The seats strip: its tabs over the tiles when they show, else over the host's info.
qreal seatsStripHeight(const QWidget* spotView)
{
    const bool tiles = spotView && !isViewHidden(spotView);
    return kSeatTabsHeight + (tiles ? viewFrame(spotView).height() : kInfoHeight);
}

} // namespace

// --- Tabs ------------------------------------------------------------------------------------------

void VideoChatViewController::buildSeatArea()
{
    auto* strip = new View(QRectF(0, 0, 320, kSeatTabsHeight + kInfoHeight));
    strip->setObjectName(QStringLiteral("sofaAndParkView"));
    setClipsToBounds(strip, true);
    // On the stage, under what later takes a part of it (the co-host's view, the stage's buttons).
    addSubview(stageView_, strip);
    sofaAndParkView_ = strip;

    auto* tabs = new View(QRectF(0, 0, 320, kSeatTabsHeight), strip);
    tabs->setObjectName(QStringLiteral("seatTabsView"));
    setViewBackgroundColor(tabs, QColor(250, 250, 250));
    seatTabsView_ = tabs;
    const auto tab = [&](const char* name, int index, const char* title) {
        auto* button = new Button(QRectF(index * 320.0 / 3, 0, 320.0 / 3, kSeatTabsHeight), tabs);
        button->setObjectName(QLatin1String(name));
        button->setTitleForState(localizedString(QString::fromUtf8(title)));
        button->setTitleColorForState(QColor(90, 90, 90));
        button->setTitleColorForState(kAccent, ControlStateSelected);
        return button;
    };
    chooseInfoButton_ = tab("chooseInfoButton", 0, "主播信息");
    chooseInfoButton_->addTarget(this, [this](Button*) { onChooseInfoButtonClicked(); });
    chooseSofaButton_ = tab("chooseSofaButton", 1, "沙发");
    chooseSofaButton_->addTarget(this, [this](Button*) { onChooseSofaButtonClicked(); });
    chooseParkButton_ = tab("chooseParkButton", 2, "车位");
    chooseParkButton_->addTarget(this, [this](Button*) { onChooseParkButtonClicked(); });
    auto* marker = new View(QRectF(0, kSeatTabsHeight - 2, 320.0 / 3, 2), tabs);
    marker->setObjectName(QStringLiteral("chooseImageView"));
    setViewBackgroundColor(marker, kAccent);
    chooseImageView_ = marker;

    // The host's information is the first tab's content; its bar carries follow, notice and share.
    if (QWidget* info = userInfoView()) {
        info->setParent(strip);
        info->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setViewFrame(info, kInfoFrame);
        setViewBackgroundColor(info, QColor(255, 255, 255, 235));
        info->show();
        const auto make = [&](const char* name, qreal x, qreal width) {
            auto* button = new Button(QRectF(x, 8, width, kActionRowHeight), info);
            button->setObjectName(QLatin1String(name));
            button->setTitleColorForState(QColor(90, 90, 90));
            button->setTitleColorForState(kAccent, ControlStateSelected);
            ViewLayer::of(button)->setBorderWidth(0.5);
            ViewLayer::of(button)->setBorderColor(QColor(200, 200, 200));
            ViewLayer::of(button)->setCornerRadius(4);
            return button;
        };
        Button* follow = make("followBtn", 8, 66);
        Button* notify = make("notifyBtn", 78, 82);
        // In the own room the share button alone, as the invitation (the role's layout).
        Button* share = make("shareBtn", isOwnRoom() ? 8 : 164, 66);
        share->setTitleForState(localizedString("分享"));
        setFollowBtn(follow);
        setNotifyBtn(notify);
        setShareBtn(share);
        drawFollowButton(false);
        setNotifyButton();
    }

    auto* spots = new View(kSpotViewFrame, strip);
    spots->setObjectName(QStringLiteral("spotView"));
    setViewBackgroundColor(spots, Qt::white);
    setClipsToBounds(spots, true);
    setViewHidden(spots, true);
    spotView_ = spots;
    auto* hairline = new View(kHairlineFrame, strip);
    hairline->setObjectName(QStringLiteral("bottomBgView"));
    setViewBackgroundColor(hairline, QColor(222, 222, 222));
    bottomBgView_ = hairline;

    // A frame no handler takes is the room's error rule.
    channel().dispatcher().setFallback(this, [this](int, const QVariantMap& frame) { onReceiveErrorMsg(frame); });
    // The host's information shows first. The base's check while loading came before the bar was
    // there to show its answer: the tab asks now (a check already answered is not sent again).
    selectSeatTab(chooseInfoButton_);
    setViewHidden(userInfoView(), false);
    setViewHidden(spotView_, true);
    setViewHidden(bottomBgView_, false);
    placeSofaAndParkView();
    checkSubscription();
    checkFollow();
}

std::optional<qreal> VideoChatViewController::seatsStripTop() const
{
    // At the stage's bottom edge while the bar shows, just below it (out of sight) while hidden.
    if (!sofaAndParkView_ || !navBarVisiable() || isOwnCameraShowing())
        return std::nullopt;
    const qreal height = seatsStripHeight(spotView_);
    return (stageView_ ? viewFrame(stageView_).height() : height) - height;
}

void VideoChatViewController::placeSofaAndParkView()
{
    if (!sofaAndParkView_)
        return;
    const qreal height = seatsStripHeight(spotView_);
    const std::optional<qreal> top = seatsStripTop();
    const qreal bottom = stageView_ ? viewFrame(stageView_).height() : height;
    setViewFrame(sofaAndParkView_, QRectF(0, top.value_or(bottom), 320, height));
    setViewHidden(sofaAndParkView_, !top);
    // Inside an animation the strip's frame is read back only once it ends: the buttons above it
    // are placed from where it goes.
    if (stageView_) {
        const qreal stageHeight = viewFrame(stageView_).height();
        placeAboveSeatsStrip(lianMaiConnectBtn_, stageHeight - kConnectBtnSize - kConnectBtnMargin, top,
                             kConnectBtnMargin);
        placeAboveSeatsStrip(viewWithTag(stageView_, kVoteBtnTag), kStageVoteBtnTop, top, kStageVoteBtnGap);
    }
}

void placeAboveSeatsStrip(QWidget* button, qreal restingTop, std::optional<qreal> stripTop, qreal gap)
{
    if (!button)
        return;
    QRectF frame = viewFrame(button);
    frame.moveTop(restingTop);
    if (stripTop)
        frame.moveTop(std::min(restingTop, *stripTop - frame.height() - gap));
    setViewFrame(button, frame);
}

void VideoChatViewController::selectSeatTab(Button* selected)
{
    for (Button* button : {chooseInfoButton_.data(), chooseSofaButton_.data(), chooseParkButton_.data()})
        button->setSelected(button == selected);
    setChooseInfoSelected(selected == chooseInfoButton_);
    QRectF marker = viewFrame(chooseImageView_);
    marker.moveLeft(viewFrame(selected).x());
    setViewFrame(chooseImageView_, marker);
}

void VideoChatViewController::onChooseInfoButtonClicked()
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(
        kActionSeatInfoTab, this, QVariantMap{{QStringLiteral("roomId"), QString::number(roomID())}});
    if (chooseInfoButton_->isSelected())
        return;
    selectSeatTab(chooseInfoButton_);
    setViewHidden(userInfoView(), false);
    setViewHidden(spotView_, true);
    setViewHidden(bottomBgView_, false);
    setViewFrame(bottomBgView_, kHairlineFrame);
    placeSofaAndParkView();
    for (QWidget* tile : subviews(spotView_))
        removeFromSuperview(tile);
    checkSubscription();
    checkFollow();
}

void VideoChatViewController::onChooseSofaButtonClicked()
{
    if (chooseSofaButton_->isSelected())
        return;
    selectSeatTab(chooseSofaButton_);
    setViewHidden(userInfoView(), true);
    setViewHidden(spotView_, false);
    setViewHidden(bottomBgView_, true);
    placeSofaAndParkView();
    layoutSofaAndParkView();
}

void VideoChatViewController::onChooseParkButtonClicked()
{
    if (chooseParkButton_->isSelected())
        return;
    selectSeatTab(chooseParkButton_);
    setViewHidden(userInfoView(), true);
    setViewHidden(spotView_, false);
    setViewHidden(bottomBgView_, true);
    placeSofaAndParkView();
    layoutSofaAndParkView();
}

bool VideoChatViewController::isSofaTabSelected() const
{
    return chooseSofaButton_ && chooseSofaButton_->isSelected();
}

bool VideoChatViewController::isParkTabSelected() const
{
    return chooseParkButton_ && chooseParkButton_->isSelected();
}

// --- Tiles -----------------------------------------------------------------------------------------

void VideoChatViewController::layoutSofaAndParkView()
{
    if (!spotView_)
        return;
    for (QWidget* tile : subviews(spotView_))
        removeFromSuperview(tile);
    if (isParkTabSelected())
        layoutParkView();
    else
        layoutSofaView();
}

void VideoChatViewController::layoutSofaView()
{
    const QSizeF area = viewFrame(spotView_).size();
    const auto& seats = roomState().seatListArray;
    for (int i = 0; i < seats.size(); ++i) {
        const SeatInfo& seat = *seats[i];
        auto* tile =
            new LuvoSofaAndParkButton(seat.count != 0 ? LuvoSofaAndParkButton::Seat : LuvoSofaAndParkButton::EmptySeat);
        tile->setObjectName(QStringLiteral("seatTile%1").arg(i));
        setViewFrame(tile, QRectF(area.width() * i * 0.25, 0, area.width() * 0.25, area.height()));
        setViewTag(tile, i);
        setViewTag(tile->button(), i);
        if (seat.count != 0 && seat.seatUserInfo) {
            const UserInfo& holder = *seat.seatUserInfo;
            if (holder.isMys != 0)
                tile->avaterImageView()->setImage(Image::imageNamed(QStringLiteral("yinshen_head")));
            else
                WebImage::setImageWithURL(
                    tile->avaterImageView(), holder.portrait_path_128,
                    Image::imageNamed(holder.gender == 1 ? QStringLiteral("man") : QStringLiteral("wommen")));
            tile->nameLabel()->setText(holder.nickname);
        }
        tile->addTarget(this, [this](Button* sender) { onGetSofaButtonClicked(sender); });
        tile->button()->addTarget(this, [this](Button* sender) { onGetSofaButtonClicked(sender); });
        addSubview(spotView_, tile);
    }
}

void VideoChatViewController::layoutParkView()
{
    const QSizeF area = viewFrame(spotView_).size();
    const auto& spots = roomState().parkListArray;
    for (int i = 0; i < spots.size(); ++i) {
        const ParkInfo& spot = *spots[i];
        const bool occupied = spot.state != 0;
        auto* tile =
            new LuvoSofaAndParkButton(occupied ? LuvoSofaAndParkButton::Spot : LuvoSofaAndParkButton::FreeSpot);
        tile->setObjectName(QStringLiteral("spotTile%1").arg(i));
        setViewFrame(tile, QRectF(area.width() * i * 0.25, 0, area.width() * 0.25, area.height()));
        setViewTag(tile, i);
        setViewTag(tile->button(), i);
        if (occupied) {
            WebImage::setImageWithURL(tile->carImageView(), spot.carPhotoUrl);
            tile->nameLabel()->setText(spot.nickname);
            tile->addTarget(this, [this](Button* sender) { onCarSpotButtonClicked(sender); });
        } else {
            tile->addTarget(this, [this](Button* sender) { onGetParkButtonClicked(sender); });
        }
        tile->button()->addTarget(this, [this](Button* sender) { onGetParkButtonClicked(sender); });
        addSubview(spotView_, tile);
    }
}

// --- Bids ------------------------------------------------------------------------------------------

void VideoChatViewController::onGetSofaButtonClicked(QWidget* sender)
{
    LuvoEntryPoints* app = appDelegate();
    if (!app || !app->isUserLogined()) {
        showHideBackBtn(); // as a tap on the stage
        return;
    }
    const std::shared_ptr<SeatInfo> seat = roomState().seatListArray.value(viewTag(sender));
    if (!seat)
        return;
    seatIndex_ = viewTag(sender);
    spotCount_ = seat->count;
    showBidNoticeViewWithNoticeMode(kNoticeModeSeat);
}

void VideoChatViewController::onGetParkButtonClicked(QWidget* sender)
{
    LuvoEntryPoints* app = appDelegate();
    if (!app || !app->isUserLogined()) {
        showHideBackBtn();
        return;
    }
    const std::shared_ptr<ParkInfo> spot = roomState().parkListArray.value(viewTag(sender));
    if (!spot)
        return;
    parkIndex_ = viewTag(sender);
    spotCount_ = spot->parkPrice / 100;
    requestMyCarInfo();
}

void VideoChatViewController::showBidNoticeViewWithNoticeMode(int mode)
{
    ++spotCount_; // the lowest acceptable bid is one unit above the current one
    QString title;
    if (mode == kNoticeModeSeat)
        title = luvo_tools_detail::localizedFormat("Shafa lowest：%dVevAv", {spotCount_ * 100});
    else if (mode == kNoticeModePark)
        title = luvo_tools_detail::localizedFormat("Chewei lowest：%dVevAv", {spotCount_ * 100});

    auto* content = new View(QRectF(0, 0, 280, 110));
    content->setObjectName(QStringLiteral("bidContentView"));
    setViewBackgroundColor(content, Qt::transparent);
    dialogLabel(QRectF(20, 20, 240, 24), title, content)->setObjectName(QStringLiteral("bidTitleLabel"));
    Label* bids = dialogLabel(QRectF(20, 65, 40, 20), localizedString(QStringLiteral("Bids:")), content);
    const QRectF bidsFrame = viewFrame(bids);
    auto* price = new Button(QRectF(bidsFrame.right(), 60, 280 - bidsFrame.width() - bidsFrame.x() - 20, 30), content);
    price->setObjectName(QStringLiteral("bidPriceButton"));
    price->setTitleFont(systemFontOfSize(15));
    setLeftAlignedTitle(price, bidText(spotCount_));
    price->setTitleColorForState(QColor(122, 122, 122));
    const auto background = [](const char* name) {
        const ImagePtr image = Image::imageNamed(QLatin1String(name));
        return image ? LuvoIconManager::scaleImageToSize(image->stretchableImageWithLeftCapWidthTopCapHeight(30, 0),
                                                         QSizeF(460, 69))
                     : ImagePtr();
    };
    price->setBackgroundImageForState(background("qc-btn-n"));
    price->setBackgroundImageForState(background("qc-btn-p"), ControlStateHighlighted);
    price->addTarget(this, [this](Button* sender) { addMoney(sender); });

    showNoticeView(content, localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("确定")), mode);
}

void VideoChatViewController::addMoney(Button* sender)
{
    ++spotCount_;
    setLeftAlignedTitle(sender, bidText(spotCount_));
}

void VideoChatViewController::sendGetSeatMsg()
{
    sendMsg(RoomFrames::seat(seatIndex_, spotCount_));
}

void VideoChatViewController::sendGetParkMsg()
{
    // The spot goes out by its 1-based number and the price in coins.
    sendMsg(RoomFrames::park(parkIndex_ + 1, spotCount_ * 100, parkCarId_));
}

// --- Cars ------------------------------------------------------------------------------------------

void VideoChatViewController::requestMyCarInfo()
{
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestTACar>();
    param->userId = myUserId();
    LuvoEntryPoints* app = appDelegate();
    const std::shared_ptr<MeInfo> me = app ? app->userDetailInfo() : nullptr;
    const int mysId = roomState().myMysId;
    if (me && me->mysType == 2 && mysId >= 1)
        param->userId = mysId; // the invisible identity parks with its own cars
    const auto carsKnown = [this] {
        hideLoadingView();
        const std::shared_ptr<ParkInfo> spot = roomState().parkListArray.value(parkIndex_);
        const bool occupied = spot && spot->state != 0;
        if (myCarListArray_.isEmpty()) {
            LuvoEntryPoints* entry = appDelegate();
            if (entry && entry->isReviewing())
                showToastView(localizedString(QStringLiteral("No car")));
            else
                showPlainTextNoticeView({}, localizedString(QStringLiteral("No car,Are you buy?")),
                                        localizedString(QStringLiteral("Cancel")),
                                        localizedString(QStringLiteral("Buy")), kNoticeModeBuyCar);
        } else if (myCarListArray_.size() == 1) {
            parkCarId_ = myCarListArray_.first()->ucId;
            if (occupied)
                showBidNoticeViewWithNoticeMode(kNoticeModePark);
            else
                sendGetParkMsg();
        } else {
            showChooseCarNoticeView();
        }
    };
    // The answer comes back on the main queue, so the list is only ever written there. A failed
    // lookup or an empty list keeps the cars known before.
    LuvoRequest::send(
        this, param,
        [this, carsKnown](const HttpResponseTACarResult& reply) {
            if (!reply.CarList.isEmpty()) {
                myCarListArray_.clear();
                for (const std::shared_ptr<TACarInfo>& car : recordsOf<TACarInfo>(reply.CarList))
                    if (car->leftTime > 0)
                        myCarListArray_ << car;
            }
            carsKnown();
        },
        [carsKnown](const LuvoRequest::Failure&) { carsKnown(); });
}

void VideoChatViewController::showChooseCarNoticeView()
{
    auto* chooser = new LuvoCarChooserView(
        myCarListArray_, [this](Button* sender) { onCarButtonClicked(sender); },
        [this](ScrollView* scrollView) { carChooserDidScroll(scrollView); });
    carPageControl_ = chooser->pageControl();
    parkCarId_ = myCarListArray_.value(0) ? myCarListArray_.value(0)->ucId : 0;
    showNoticeView(chooser, localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("停车")),
                   kNoticeModeChooseCar, localizedString(QStringLiteral("Please select a car to be parked")));
}

void VideoChatViewController::carChooserDidScroll(ScrollView* scrollView)
{
    if (viewTag(scrollView) != LuvoCarChooserView::kScrollViewTag || !carPageControl_)
        return;
    const qreal width = viewFrame(scrollView).width();
    if (width > 0)
        carPageControl_->setCurrentPage(int(std::floor(scrollView->contentOffset().x() / width)));
}

void VideoChatViewController::onCarButtonClicked(Button* sender)
{
    for (QWidget* sibling : subviews(superview(sender))) {
        auto* button = qobject_cast<Button*>(sibling);
        if (button && button->isSelected()) {
            button->setSelected(false);
            break;
        }
    }
    sender->setSelected(true);
    if (const std::shared_ptr<TACarInfo> car = myCarListArray_.value(viewTag(sender)))
        parkCarId_ = car->ucId;
}

void VideoChatViewController::onCarSpotButtonClicked(QWidget* sender)
{
    const std::shared_ptr<ParkInfo> spot = roomState().parkListArray.value(viewTag(sender));
    if (!spot)
        return;
    parkIndex_ = viewTag(sender);
    showNoticeView(new LuvoCarCardView(*spot), localizedString(QStringLiteral("Cancel")),
                   localizedString(QStringLiteral("TA car")), kNoticeModeParkedCar);
}
