// The seats strip: its tabs, the tiles of the chosen list and the frames that keep the lists. The
// bids and the cars: RoomSeatsCars.cpp.
#include "Luvo/RoomSeats/RoomSeats.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomSeats/LuvoSofaAndParkButton.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

namespace {

const QColor kInfoViewBackground(255, 255, 255);

constexpr int kActionSeatInfoTab = 66;
// The strip stands on the stage's bottom edge while the bar shows: the tabs, then either the
// host's information (with the follow, notice and share buttons) or the tiles.
constexpr qreal kSeatTabsHeight = 30;
constexpr qreal kInfoHeight = 64;
const QRectF kInfoFrame(0, kSeatTabsHeight, 320, kInfoHeight);
const QRectF kSpotViewFrame(0, kSeatTabsHeight, 320, 116);
const QRectF kHairlineFrame(0, kSeatTabsHeight + kInfoHeight - 0.5, 320, 0.5);

// The seats strip: its tabs over the tiles when they show, else over the host's info.
qreal seatsStripHeight(const QWidget* spotView)
{
    const bool tiles = spotView && !isViewHidden(spotView);
    return kSeatTabsHeight + (tiles ? viewFrame(spotView).height() : kInfoHeight);
}

// `seatIndex` unless the object has its own.
std::shared_ptr<SeatInfo> seatOf(const QVariantMap& object, int seatIndex)
{
    auto seat = std::make_shared<SeatInfo>();
    seat->seatIndex = seatIndex;
    setJSONObjectValue(object, *seat);
    seat->seatUserInfo = std::make_shared<UserInfo>();
    setJSONObjectValue(object.value(QStringLiteral("userInfo")).toMap(), *seat->seatUserInfo);
    return seat;
}

} // namespace

RoomSeats::RoomSeats(QObject* parent) : RoomFeature(parent)
{}

RoomSeats::~RoomSeats() = default;

void RoomSeats::didAttach()
{
    RoomFrameDispatcher& frames = context()->frames();
    frames.onTag(this, RoomMsgTag::kSeatList, [this](int, const QVariantMap& frame) { onReceiveSeatListMsg(frame); });
    frames.onTag(this, RoomMsgTag::kSeat, [this](int, const QVariantMap& frame) { onReceiveSeatChangeMsg(frame); });
    frames.onTag(this, RoomMsgTag::kParkList, [this](int, const QVariantMap& frame) { onReceiveParkInfoMsg(frame); });
    frames.onTag(this, RoomMsgTag::kParkChange,
                 [this](int, const QVariantMap& frame) { onReceiveParkChangeMsg(frame); });
    context()->state().watch(this, RoomState::Area::Seats, [this] {
        if (isSofaTabSelected() || isParkTabSelected())
            layoutSofaAndParkView();
    });
    buildStrip();
}

// --- Tabs ------------------------------------------------------------------------------------------

void RoomSeats::buildStrip()
{
    QWidget* stage = context()->slot(RoomContext::Slot::Stage);
    if (!stage)
        return;
    auto* strip = new View(QRectF(0, 0, 320, kSeatTabsHeight + kInfoHeight));
    strip->setObjectName(QStringLiteral("sofaAndParkView"));
    setClipsToBounds(strip, true);
    sofaAndParkView_ = strip;

    auto* tabs = new View(QRectF(0, 0, 320, kSeatTabsHeight), strip);
    tabs->setObjectName(QStringLiteral("seatTabsView"));
    setViewBackgroundColor(tabs, LuvoPalette::kBarBackground);
    const auto tab = [&](const char* name, int index, const char* title) {
        auto* button = new Button(QRectF(index * 320.0 / 3, 0, 320.0 / 3, kSeatTabsHeight), tabs);
        button->setObjectName(QLatin1String(name));
        button->setTitleForState(localizedString(QString::fromUtf8(title)));
        button->setTitleColorForState(LuvoPalette::kPanelText);
        button->setTitleColorForState(LuvoPalette::kAccent, ControlStateSelected);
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
    setViewBackgroundColor(marker, LuvoPalette::kAccent);
    chooseImageView_ = marker;

    if (infoView_) {
        infoView_->setParent(strip);
        infoView_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setViewFrame(infoView_, kInfoFrame);
        setViewBackgroundColor(infoView_, kInfoViewBackground);
        infoView_->show();
    }

    auto* spots = new View(kSpotViewFrame, strip);
    spots->setObjectName(QStringLiteral("spotView"));
    setViewBackgroundColor(spots, Qt::white);
    setClipsToBounds(spots, true);
    setViewHidden(spots, true);
    spotView_ = spots;
    auto* hairline = new View(kHairlineFrame, strip);
    hairline->setObjectName(QStringLiteral("bottomBgView"));
    setViewBackgroundColor(hairline, LuvoPalette::kHairline);
    bottomBgView_ = hairline;
    // Whole before it goes on the stage (a stage already on screen shows it with all it holds), under
    // what later takes a part of the stage (the co-host's view, the stage's buttons).
    addSubview(stage, strip);

    // The host's information shows first.
    selectSeatTab(chooseInfoButton_);
    showInfo(true);
    setViewHidden(spotView_, true);
    setViewHidden(bottomBgView_, false);
    placeStrip(context()->isBarShowing());
    emit tabSelected(true);
}

std::optional<qreal> RoomSeats::stripTop(bool shows) const
{
    if (!sofaAndParkView_ || !shows)
        return std::nullopt;
    const qreal height = seatsStripHeight(spotView_);
    const QWidget* stage = context() ? context()->slot(RoomContext::Slot::Stage) : nullptr;
    return (stage ? viewFrame(stage).height() : height) - height;
}

void RoomSeats::placeStrip(bool shows)
{
    if (!sofaAndParkView_)
        return;
    const qreal height = seatsStripHeight(spotView_);
    const std::optional<qreal> top = stripTop(shows);
    const QWidget* stage = context()->slot(RoomContext::Slot::Stage);
    const qreal bottom = stage ? viewFrame(stage).height() : height;
    setViewFrame(sofaAndParkView_, QRectF(0, top.value_or(bottom), 320, height));
    setViewHidden(sofaAndParkView_, !top);
}

void RoomSeats::selectSeatTab(Button* selected)
{
    for (Button* button : {chooseInfoButton_.data(), chooseSofaButton_.data(), chooseParkButton_.data()})
        button->setSelected(button == selected);
    QRectF marker = viewFrame(chooseImageView_);
    marker.moveLeft(viewFrame(selected).x());
    setViewFrame(chooseImageView_, marker);
}

void RoomSeats::onChooseInfoButtonClicked()
{
    context()->logAction(kActionSeatInfoTab,
                         QVariantMap{{QStringLiteral("roomId"), QString::number(context()->roomId())}});
    if (chooseInfoButton_->isSelected())
        return;
    selectSeatTab(chooseInfoButton_);
    showInfo(true);
    setViewHidden(spotView_, true);
    setViewHidden(bottomBgView_, false);
    setViewFrame(bottomBgView_, kHairlineFrame);
    // Where the strip stands now; the room places it (and what waits above it) again as the tab says.
    placeStrip(!isViewHidden(sofaAndParkView_));
    for (QWidget* tile : subviews(spotView_))
        removeFromSuperview(tile);
    emit tabSelected(true);
}

void RoomSeats::onChooseSofaButtonClicked()
{
    if (!chooseSofaButton_->isSelected())
        showTiles(chooseSofaButton_);
}

void RoomSeats::onChooseParkButtonClicked()
{
    if (!chooseParkButton_->isSelected())
        showTiles(chooseParkButton_);
}

void RoomSeats::showTiles(Button* tab)
{
    selectSeatTab(tab);
    showInfo(false);
    setViewHidden(spotView_, false);
    setViewHidden(bottomBgView_, true);
    placeStrip(!isViewHidden(sofaAndParkView_));
    layoutSofaAndParkView();
    emit tabSelected(false);
}

void RoomSeats::showInfo(bool show)
{
    if (infoView_)
        setViewHidden(infoView_, !show);
}

bool RoomSeats::isSofaTabSelected() const
{
    return chooseSofaButton_ && chooseSofaButton_->isSelected();
}

bool RoomSeats::isParkTabSelected() const
{
    return chooseParkButton_ && chooseParkButton_->isSelected();
}

// --- Tiles -----------------------------------------------------------------------------------------

void RoomSeats::layoutSofaAndParkView()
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

void RoomSeats::layoutSofaView()
{
    const QSizeF area = viewFrame(spotView_).size();
    const auto& seats = context()->state().seating.seats;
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

void RoomSeats::layoutParkView()
{
    const QSizeF area = viewFrame(spotView_).size();
    const auto& spots = context()->state().seating.parking;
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

// --- Frames ----------------------------------------------------------------------------------------

void RoomSeats::onReceiveSeatListMsg(const QVariantMap& frame)
{
    RoomState& state = context()->state();
    state.seating.seats.clear();
    int index = 0;
    for (const QVariant& entry : frame.value(QStringLiteral("seatList")).toList()) {
        // A seatIndex of the object's own wins here.
        state.seating.seats << seatOf(entry.toMap(), index++);
    }
    state.markChanged(RoomState::Area::Seats);
}

void RoomSeats::onReceiveSeatChangeMsg(const QVariantMap& frame)
{
    RoomState& state = context()->state();
    state.seating.seats.clear();
    const int me = myUserId();
    bool holdsSeat = false;
    int index = 0;
    for (const QVariant& entry : frame.value(QStringLiteral("seatList")).toList()) {
        auto seat = seatOf(entry.toMap(), 0);
        seat->seatIndex = index++; // the position wins here
        if (seat->seatUserInfo->userId >= 1 && seat->seatUserInfo->userId == me)
            holdsSeat = true;
        state.seating.seats << seat;
    }
    if (holdsSeat)
        askForBalance();
    state.markChanged(RoomState::Area::Seats);
}

void RoomSeats::onReceiveParkInfoMsg(const QVariantMap& frame)
{
    RoomState& state = context()->state();
    state.seating.parking = recordsOf<ParkInfo>(frame.value(QStringLiteral("ParkList")).toList());
    state.markChanged(RoomState::Area::Seats);
}

void RoomSeats::onReceiveParkChangeMsg(const QVariantMap& frame)
{
    RoomState& state = context()->state();
    auto park = std::make_shared<ParkInfo>();
    setJSONObjectValue(frame, *park);
    // A place the list does not hold (or a change before the list) is not ours to invent.
    if (park->position < 1 || park->position > state.seating.parking.size())
        return;
    state.seating.parking[park->position - 1] = park;
    if (park->userId != 0 && park->userId == myUserId())
        askForBalance();
    state.markChanged(RoomState::Area::Seats);
}

void RoomSeats::askForBalance()
{
    context()->sendMsg(RoomFrames::reflashMoney());
}

int RoomSeats::myUserId() const
{
    const std::shared_ptr<MeInfo> me = context()->currentUser();
    return me ? me->userId : 0;
}
