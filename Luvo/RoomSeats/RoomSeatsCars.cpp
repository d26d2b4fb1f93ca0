// The seats' bids, the cars a spot is taken with (the lookup, the chooser, the card of a parked
// car) and the confirms of the feature's dialogs.
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/MyPageControl.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomSeats/LuvoCarCardView.h"
#include "Luvo/RoomSeats/LuvoCarChooserView.h"
#include "Luvo/RoomSeats/LuvoTACarViewController.h"
#include "Luvo/RoomSeats/RoomSeats.h"

#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kLabelFontSize = 15;
constexpr QRectF kContentFrame(0, 0, 280, 110);
constexpr QRectF kBidTitleLabelFrame(20, 20, 240, 24);
constexpr QRectF kBidsFrame(20, 65, 40, 20);
constexpr qreal kPriceTitleFontSize = 15;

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
    label->setFont(systemFontOfSize(kLabelFontSize));
    label->setTextColor(LuvoPalette::kCaptionText);
    setViewBackgroundColor(label, Qt::transparent);
    return label;
}

// The car shop lives under the mobile web base.
QString carShopUrl(int roomId)
{
    QString base = Settings::string(QStringLiteral("mobile_web_url"));
    while (base.endsWith(u'/'))
        base.chop(1);
    return QStringLiteral("%1/shop/car/?referrerId=%2").arg(base).arg(roomId);
}

} // namespace

// --- Bids ------------------------------------------------------------------------------------------

void RoomSeats::onGetSofaButtonClicked(QWidget* sender)
{
    if (!context()->currentUser()) {
        context()->toggleBar(); // as a tap on the stage
        return;
    }
    const std::shared_ptr<SeatInfo> seat = context()->state().seating.seats.value(viewTag(sender));
    if (!seat)
        return;
    seatIndex_ = viewTag(sender);
    spotCount_ = seat->count;
    showBidNoticeViewWithNoticeMode(kNoticeModeSeat);
}

void RoomSeats::onGetParkButtonClicked(QWidget* sender)
{
    if (!context()->currentUser()) {
        context()->toggleBar();
        return;
    }
    const std::shared_ptr<ParkInfo> spot = context()->state().seating.parking.value(viewTag(sender));
    if (!spot)
        return;
    parkIndex_ = viewTag(sender);
    spotCount_ = spot->parkPrice / 100;
    requestMyCarInfo();
}

void RoomSeats::showBidNoticeViewWithNoticeMode(int mode)
{
    ++spotCount_; // the lowest acceptable bid is one unit above the current one
    QString title;
    if (mode == kNoticeModeSeat)
        title = luvo_tools_detail::localizedFormat("Shafa lowest：%dVevAv", {spotCount_ * 100});
    else if (mode == kNoticeModePark)
        title = luvo_tools_detail::localizedFormat("Chewei lowest：%dVevAv", {spotCount_ * 100});

    auto* content = new View(kContentFrame);
    content->setObjectName(QStringLiteral("bidContentView"));
    setViewBackgroundColor(content, Qt::transparent);
    dialogLabel(kBidTitleLabelFrame, title, content)->setObjectName(QStringLiteral("bidTitleLabel"));
    Label* bids = dialogLabel(kBidsFrame, localizedString(QStringLiteral("Bids:")), content);
    const QRectF bidsFrame = viewFrame(bids);
    auto* price = new Button(QRectF(bidsFrame.right(), 60, 280 - bidsFrame.width() - bidsFrame.x() - 20, 30), content);
    price->setObjectName(QStringLiteral("bidPriceButton"));
    price->setTitleFont(systemFontOfSize(kPriceTitleFontSize));
    setLeftAlignedTitle(price, bidText(spotCount_));
    price->setTitleColorForState(LuvoPalette::kCaptionText);
    const auto background = [](const char* name) {
        const ImagePtr image = Image::imageNamed(QLatin1String(name));
        return image ? LuvoIconManager::scaleImageToSize(image->stretchableImageWithLeftCapWidthTopCapHeight(30, 0),
                                                         QSizeF(460, 69))
                     : ImagePtr();
    };
    price->setBackgroundImageForState(background("qc-btn-n"));
    price->setBackgroundImageForState(background("qc-btn-p"), ControlStateHighlighted);
    price->addTarget(this, [this](Button* sender) { addMoney(sender); });

    context()->showDialog(content, localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("确定")),
                          mode);
}

void RoomSeats::addMoney(Button* sender)
{
    ++spotCount_;
    setLeftAlignedTitle(sender, bidText(spotCount_));
}

void RoomSeats::sendGetSeatMsg()
{
    context()->sendMsg(RoomFrames::seat(seatIndex_, spotCount_));
}

void RoomSeats::sendGetParkMsg()
{
    // The spot goes out by its 1-based number and the price in coins.
    context()->sendMsg(RoomFrames::park(parkIndex_ + 1, spotCount_ * 100, parkCarId_));
}

RoomFeature::NoticeReply RoomSeats::noticeConfirmed(int noticeMode)
{
    switch (noticeMode) {
    case kNoticeModeSeat: sendGetSeatMsg(); break;
    case kNoticeModePark: sendGetParkMsg(); break;
    case kNoticeModeBuyCar:
        context()->openWebPage(localizedString(QStringLiteral("商城")), carShopUrl(context()->roomId()));
        break;
    case kNoticeModeParkedCar:
        if (const std::shared_ptr<ParkInfo> spot = context()->state().seating.parking.value(parkIndex_)) {
            auto* cars = new LuvoTACarViewController;
            cars->setUserId(spot->userId);
            context()->push(cars);
        }
        break;
    case kNoticeModeChooseCar: {
        const std::shared_ptr<ParkInfo> spot = context()->state().seating.parking.value(parkIndex_);
        if (spot && spot->state != 0) {
            showBidNoticeViewWithNoticeMode(kNoticeModePark); // replaces the chooser, and stays
            return NoticeReply::Replaced;
        }
        sendGetParkMsg();
        break;
    }
    default: return NoticeReply::NotMine;
    }
    return NoticeReply::Done;
}

// --- Cars ------------------------------------------------------------------------------------------

void RoomSeats::requestMyCarInfo()
{
    context()->showLoading(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestTACar>();
    const std::shared_ptr<MeInfo> me = context()->currentUser();
    param->userId = myUserId();
    const int mysId = context()->state().myMysId;
    if (me && me->mysType == 2 && mysId >= 1)
        param->userId = mysId; // the invisible identity parks with its own cars
    const auto carsKnown = [this] {
        context()->hideLoading();
        const std::shared_ptr<ParkInfo> spot = context()->state().seating.parking.value(parkIndex_);
        const bool occupied = spot && spot->state != 0;
        if (myCarListArray_.isEmpty()) {
            if (context()->screenContext().isReviewing())
                context()->toast(localizedString(QStringLiteral("No car")));
            else
                context()->showNotice(localizedString(QStringLiteral("No car,Are you buy?")),
                                      localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("Buy")),
                                      kNoticeModeBuyCar);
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

void RoomSeats::showChooseCarNoticeView()
{
    auto* chooser = new LuvoCarChooserView(
        myCarListArray_, [this](Button* sender) { onCarButtonClicked(sender); },
        [this](ScrollView* scrollView) { carChooserDidScroll(scrollView); });
    carPageControl_ = chooser->pageControl();
    parkCarId_ = myCarListArray_.value(0) ? myCarListArray_.value(0)->ucId : 0;
    context()->showDialog(chooser, localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("停车")),
                          kNoticeModeChooseCar, localizedString(QStringLiteral("Please select a car to be parked")));
}

void RoomSeats::carChooserDidScroll(ScrollView* scrollView)
{
    if (viewTag(scrollView) != LuvoCarChooserView::kScrollViewTag || !carPageControl_)
        return;
    const qreal width = viewFrame(scrollView).width();
    if (width > 0)
        carPageControl_->setCurrentPage(int(std::floor(scrollView->contentOffset().x() / width)));
}

void RoomSeats::onCarButtonClicked(Button* sender)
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

void RoomSeats::onCarSpotButtonClicked(QWidget* sender)
{
    const std::shared_ptr<ParkInfo> spot = context()->state().seating.parking.value(viewTag(sender));
    if (!spot)
        return;
    parkIndex_ = viewTag(sender);
    context()->showDialog(new LuvoCarCardView(*spot), localizedString(QStringLiteral("Cancel")),
                          localizedString(QStringLiteral("TA car")), kNoticeModeParkedCar);
}
