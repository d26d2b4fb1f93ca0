/*
 * Builds the bar's video-type button, its drop-down and the carrier button, and turns taps into
 * calls on the room's port. The constructor makes a first drop-down of plain buttons; buildTable
 * later hides those and lays a table over them, which slides out from under the bar. The video
 * button's selected state is the record of whether the drop-down is open, so code that closes it
 * must clear that state. Rows depend on whether HD is offered, and a picked row becomes a video
 * type passed to changeVideoMode. The carrier half reads the user's plan, styles or hides its
 * button and times the end of a day package.
 */
#include "Luvo/Room/RoomVideoTypeMenu.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LianMai/RoomLianMai.h"
#include "Luvo/LoginRegistration/LuvoUnicomOrderViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/Room/DownTableViewCell.h"
#include "Luvo/RoomFeature/RoomState.h"

#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The drop-down lines up with the video button's right edge: the button ends at 226 + 88 = 314,
// the first form at 218 + 96 and the table at 194 + 120. Moving one means moving the others.
constexpr QRectF kUnicomBtnFrame(192, 7, 30, 30);
constexpr QRectF kVideoButtonFrame(226, 7, 88, 30);
const QColor kVideoButtonBackground(255, 255, 255, 40);
constexpr QRectF kArrowFrame(72, 12, 10, 6);
constexpr QRectF kRowFrame(0, 0, 96, 48);

constexpr qint64 kSlideMs = 250;
constexpr int kTagCarrierAlert = 999;
// Row height of the first form only, matching kRowFrame; the table takes its height from
// DownTableViewCell.
constexpr qreal kDownRowHeight = 48;

Button* makeButton(const char* name, const QRectF& frame, const QString& title, QWidget* parent)
{
    auto* button = new Button(frame, parent);
    button->setObjectName(QLatin1String(name));
    button->setTitleForState(title);
    return button;
}

// The drop-down's arrow: the package's picture, or a small white triangle drawn here.
ImagePtr arrowImage(bool up)
{
    if (ImagePtr image = Image::imageNamed(up ? QStringLiteral("room_Navigation-Bar_hd_arrow-up_icon")
                                              : QStringLiteral("room_Navigation-Bar_hd_arrow-down_icon")))
        return image;
    // Drawn at twice the size, 20 by 12 pixels, and handed over with a scale of 2, which gives the
    // 10 by 6 points of kArrowFrame.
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
    // Painting must be finished before the bitmap is passed on, since the painter still holds it
    // until then.
    painter.end();
    return Image::create(bitmap, 2);
}

} // namespace

RoomVideoTypeMenu::RoomVideoTypeMenu(RoomVideoTypeMenuPort& room, QWidget* bar, qreal barHeight)
    : room_(room), bar_(bar)
{
    unicomBtn_ = makeButton("unicomBtn", kUnicomBtnFrame, QStringLiteral("U"), bar);
    unicomBtn_->setTitleColorForState(Qt::white);
    unicomBtn_->addTarget(&room_.screen(), [this](Button* sender) { onUnicomBtnClicked(sender); });
    setViewHidden(unicomBtn_, true);

    videoButton_ = makeButton("videoButton", kVideoButtonFrame, QString(), bar);
    videoButton_->setTitleColorForState(Qt::white);
    setViewBackgroundColor(videoButton_, kVideoButtonBackground);
    ViewLayer::of(videoButton_)->setCornerRadius(4);
    setViewHidden(videoButton_, true); // a viewer's only
    videoButton_->addTarget(&room_.screen(), [this](Button*) { onVideoBtnClicked(); });
    videoButton_->setContentEdgeInsets({0, 0, 0, 12});
    // The drop-down's arrow, inside the button's right end.
    auto* arrow = new ImageView(kArrowFrame, videoButton_);
    arrow->setObjectName(QStringLiteral("downImageView"));
    // The arrow takes no touches, so a tap on it counts as a tap on the button.
    setUserInteractionEnabled(arrow, false);
    downImageView_ = arrow;

    // The drop-down of video types under the button.
    auto* down = new View(QRectF(218, barHeight, 96, 96));
    down->setObjectName(QStringLiteral("videoTypeDownView"));
    setClipsToBounds(down, true);
    // Indexed by video type, so the order must follow the constants 0, 1 and 2.
    static const char* const titles[] = {textKey("HD"), textKey("Video"), textKey("Sound only")};
    RoomVideoTypeMenuPort* owner = &room_;
    for (int type = kVideoTypeHD; type <= kVideoTypeAudio; ++type) {
        Button* row = makeButton("", kRowFrame, localizedString(QString::fromLatin1(titles[type])), down);
        // showVideoType finds the rows again by this name. They all start in the same frame, and
        // it is that method which spreads them out.
        row->setObjectName(QStringLiteral("videoTypeRow%1").arg(type));
        row->setTitleColorForState(Qt::white);
        // These rows call the room directly, without chooseVideoTypeRow: there is no wait for a
        // paid show and the drop-down is not closed here.
        row->addTarget(&room_.screen(), [owner, type](Button*) { owner->changeVideoMode(type); });
    }
    setViewHidden(down, true);
    addSubview(room_.screen().view(), down);
    downView_ = down;
}

RoomVideoTypeMenu::~RoomVideoTypeMenu() = default;

// --- The drop-down ------------------------------------------------------------------------------------

void RoomVideoTypeMenu::buildTable()
{
    if (!downView_)
        return;
    // Only direct children, and before the table exists, so the table itself is not hidden with
    // them.
    for (QWidget* child : downView_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        setViewHidden(child, true);
    // Sized for the largest case of three rows. Each opening sets both frames again for the rows
    // then offered.
    setViewFrame(downView_, QRectF(194, viewFrame(bar_).bottom(), 120, 3 * DownTableViewCell::kRowHeight));
    auto* down =
        new TableView(QRectF(0, 0, 120, 3 * DownTableViewCell::kRowHeight), TableView::Style::Plain, downView_);
    down->setObjectName(QStringLiteral("downTableView"));
    down->setSeparatorStyle(TableView::SeparatorStyle::None);
    down->setDataSource(this);
    down->setDelegate(this);
    downTableView_ = down;
}

int RoomVideoTypeMenu::downRowCount() const
{
    // Worked out afresh from the room on each call. Three rows need a roomMode of at least 1 and
    // either a stream address or a paid show: a room in mode 1 with no address and no paid show
    // gets two.
    return (!room_.roomState().videoUrl.isEmpty() || room_.isBuyTicketRoom()) && room_.roomMode() >= 1 ? 3 : 2;
}

qreal RoomVideoTypeMenu::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return DownTableViewCell::kRowHeight;
}

TableViewCell* RoomVideoTypeMenu::tableViewCellForRowAtIndexPath(TableView* table, const IndexPath& path)
{
    const int row = path.row;
    auto* cell =
        static_cast<DownTableViewCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("DownTableViewCell")));
    if (!cell) {
        cell = new DownTableViewCell(QStringLiteral("DownTableViewCell"));
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    }
    static const char* const three[] = {textKey("HD Video mode"), textKey("Normal Video mode"), textKey("Audio mode")};
    static const char* const two[] = {textKey("Video mode"), textKey("Audio mode")};
    const bool threeRows = downRowCount() == 3;
    cell->setObjectName(QStringLiteral("downRow%1").arg(row));
    // The index is the video type plus one. Three rows give 1, 2, 3; two rows give 2, 3, because
    // the HD entry is left out.
    cell->setIndex(threeRows ? row + 1 : row + 2);
    // Cells are reused, so name, index, title and pressed look are all set again on each pass,
    // whatever row the cell showed before.
    cell->titleLabel()->setText(localizedString(QString::fromLatin1(threeRows ? three[row] : two[row])));
    cell->setPressed(cell->isSelected());
    return cell;
}

void RoomVideoTypeMenu::tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& path)
{
    chooseVideoTypeRow(path.row);
}

// Needs buildTable to have run, because both branches move the table. The selected state read here
// is flipped only at the end, after the slide has been handed over.
void RoomVideoTypeMenu::onVideoBtnClicked()
{
    if (videoButton_->isSelected()) {
        // Open: the table slides up out of its container, then both go.
        setDropDownArrow(false);
        // The slide's end can come after the menu has been destroyed, so the completion holds a
        // guarded pointer and checks it first.
        QPointer<RoomVideoTypeMenu> self(this);
        ViewAnimation::animateWithDuration(
            kSlideMs,
            [this] {
                QRectF table = viewFrame(downTableView_);
                // Moved up by its own height, the table lies wholly above its container, which
                // clips it out of sight.
                table.moveTop(-table.height());
                setViewFrame(downTableView_, table);
            },
            [self](bool) {
                if (!self || self->videoButton_->isSelected())
                    return; // opened again meanwhile
                setViewHidden(self->downTableView_, true);
                setViewHidden(self->downView_, true);
            });
    } else {
        setDropDownArrow(true);
        const qreal height = downRowCount() * DownTableViewCell::kRowHeight;
        setViewHidden(downView_, false);
        setViewHidden(downTableView_, false);
        bringSubviewToFront(room_.screen().view(), downView_);
        // Placed anew at each opening, since the bar's bottom edge and the number of rows may have
        // changed. The table starts at -height and slides to 0, so it seems to come out from under
        // the bar.
        setViewFrame(downView_, QRectF(viewFrame(downView_).left(), viewFrame(bar_).bottom(), 120, height));
        setViewFrame(downTableView_, QRectF(0, -height, 120, height));
        // Refills the table so that its rows agree with the count the height was just worked out
        // from.
        downTableView_->reloadData();
        ViewAnimation::animateWithDuration(kSlideMs,
                                           [this, height] { setViewFrame(downTableView_, QRectF(0, 0, 120, height)); });
    }
    videoButton_->setSelected(!videoButton_->isSelected());
}

bool RoomVideoTypeMenu::hdWaitsForTheShow() const
{
    // A paid show that has not started and has no preview clip has nothing to show full screen yet.
    if (!room_.isBuyTicketRoom())
        return false;
    const std::shared_ptr<RoomBuyTicketInfo> ticket = room_.roomBuyTicketInfo();
    // HD waits only when a ticket frame says the show has not started and there is no clip. If no
    // frame has come yet the answer is false and HD may be chosen.
    return ticket && ticket->liveState == 0 && (!ticket->ticketInfo || ticket->ticketInfo->videoUrl.isEmpty());
}

void RoomVideoTypeMenu::chooseVideoTypeRow(int row)
{
    const bool threeRows = downRowCount() == 3;
    // With three rows the row number is the type. With two the HD row is missing, so row 0 is
    // video (1) and row 1 is sound only (2).
    const int type = threeRows ? row : row + 1;
    // Only the row is chosen: the drop-down stays, the room stays.
    if (type == kVideoTypeHD && hdWaitsForTheShow())
        return;
    // Picking the type already in use only closes the drop-down; playback is not touched.
    if (type != room_.selectedVideoType())
        room_.changeVideoMode(type);
    // Closes at once, without the slide. Clearing the selected state makes the next tap open the
    // drop-down again, and hiding the container takes the table with it.
    videoButton_->setSelected(false);
    setDropDownArrow(false);
    setViewHidden(downView_, true);
}

void RoomVideoTypeMenu::setDropDownArrow(bool up)
{
    if (downImageView_)
        downImageView_->setImage(arrowImage(up));
}

// Resets only the button and its arrow. The views themselves are put away by slideAway and
// hideDropDown.
void RoomVideoTypeMenu::releaseButton()
{
    if (videoButton_)
        videoButton_->setSelected(false);
    setDropDownArrow(false);
}

void RoomVideoTypeMenu::slideAway(bool ownRoom)
{
    if (ownRoom) {
        if (videoButton_)
            setViewHidden(videoButton_, true); // its arrow with it
    } else if (downTableView_) {
        // Sets the final frame without starting an animation here, so any movement has to come
        // from the caller.
        QRectF table = viewFrame(downTableView_);
        table.moveTop(-table.height());
        setViewFrame(downTableView_, table);
    }
}

void RoomVideoTypeMenu::hideDropDown()
{
    // The cast gives both entries the same type, which the braced list needs.
    for (QWidget* view : {downView_.data(), static_cast<QWidget*>(downTableView_.data())}) {
        if (view)
            setViewHidden(view, true);
    }
}

// --- Video types -----------------------------------------------------------------------------------------

void RoomVideoTypeMenu::showVideoType(int number)
{
    static const char* const titles[] = {textKey("HD"), textKey("Video"), textKey("Sound only")};
    // `number` is one higher than the video type, so 1 stands for type 0. Outside 1 to 3 the title
    // stays as it was, and no row is marked as chosen.
    if (videoButton_ && number >= 1 && number <= 3)
        videoButton_->setTitleForState(localizedString(QString::fromLatin1(titles[number - 1])));
    if (!downView_)
        return;
    // The rows offered: HD, video, sound only with three rows, video and sound only with two.
    const int firstType = videoTypeRows_ == 3 ? kVideoTypeHD : kVideoTypeVideo;
    for (int type = kVideoTypeHD; type <= kVideoTypeAudio; ++type) {
        auto* row = downView_->findChild<Button*>(QStringLiteral("videoTypeRow%1").arg(type));
        if (!row)
            continue;
        setViewHidden(row, type < firstType);
        // Places count from the first offered type. With two rows video lies at 0 and sound only
        // at 48; with three the tops are 0, 48 and 96.
        setViewFrame(row, QRectF(0, (type - firstType) * kDownRowHeight, 96, kDownRowHeight));
        setViewBackgroundColor(row, type == number - 1 ? LuvoPalette::kAccent : LuvoPalette::kDarkMenu);
    }
}

void RoomVideoTypeMenu::showHDOffer(bool offered, int number)
{
    // Must be set before showVideoType, which reads it to decide whether the HD row shows. The
    // heights are three and two rows of 48.
    videoTypeRows_ = offered ? 3 : 2;
    setViewFrame(downView_, QRectF(viewFrame(downView_).topLeft(), QSizeF(96, offered ? 144 : 96)));
    showVideoType(number);
}

// --- The carrier's data plan -----------------------------------------------------------------------------

void RoomVideoTypeMenu::updateCarrierButton()
{
    RoomLianMai* lianMai = room_.lianMai();
    // With no stream address, in the user's own room or beside a co-host, the button is left
    // exactly as it stands, neither shown nor hidden.
    if (!unicomBtn_ || room_.roomState().videoUrl.isEmpty() || room_.isOwnRoom() ||
        (lianMai && lianMai->coHostLiveView()))
        return;
    // Asked before the bar is looked at, so the button is styled for the plan even while the bar
    // is hidden.
    const bool wanted = room_.styleCarrierPlanButton(unicomBtn_);
    setViewHidden(unicomBtn_, !(room_.isBarShowing() && wanted));
}

void RoomVideoTypeMenu::updateCarrierPlanOnAppear()
{
    LuvoWebEntryPoints* web = room_.screen().context().web;
    const std::shared_ptr<UnicomOrderInfo> plan = web ? web->unicomInfo() : nullptr;
    if (!unicomBtn_ || !plan || !plan->isUnicom || LuvoTools::checkNetworkState() != 2)
        return;
    // General styling first: the day package's picture below then replaces what it set. If that
    // picture is missing, the general look remains.
    room_.styleCarrierPlanButton(unicomBtn_);
    if (plan->State() != 3)
        return;
    // A day package: its own picture, and its end (milliseconds since 1970) is watched.
    if (ImagePtr image = Image::imageNamed(QStringLiteral("unicom_danci@2x.png")))
        unicomBtn_->setImageForState(image);
    // Time left in milliseconds, so a deadline 90 seconds ahead gives 90,000 and a timer that
    // fires once. A deadline already reached sets no timer and asks for the plan to be refreshed.
    const qint64 left = qint64(plan->Deadline) - Clock::now();
    if (left > 0) {
        unicomTimer_ = std::make_unique<Timer>(left, false, &room_.screen(), [this] { carrierPlanEnded(); });
    } else {
        web->updateUnicomInfo(plan->usermob(), {});
    }
}

void RoomVideoTypeMenu::updateCarrierButtonOnBecomeActive()
{
    LuvoWebEntryPoints* web = room_.screen().context().web;
    const std::shared_ptr<UnicomOrderInfo> plan = web ? web->unicomInfo() : nullptr;
    if (!unicomBtn_)
        return;
    const bool subscriberOnCellular = plan && plan->isUnicom && LuvoTools::checkNetworkState() == 2;
    if (subscriberOnCellular)
        room_.styleCarrierPlanButton(unicomBtn_);
    // The button can only be hidden here, not shown again; that is left to updateCarrierButton. A
    // null plan makes the first test true, so is3G is not read from it.
    if (!subscriberOnCellular || !plan->is3G)
        setViewHidden(unicomBtn_, true);
}

void RoomVideoTypeMenu::carrierPlanEnded()
{
    // Outside the carrier's free mode the package's end does not concern the playback, so there is
    // neither a stop nor a question.
    if (!room_.carrierFreeMode())
        return;
    room_.stopVideo();
    LuvoBaseViewController& screen = room_.screen();
    if (AlertView* alert = screen.showAlertViewWithTitle(localizedString(QStringLiteral("时效已到")), QString(),
                                                         &screen, localizedString(QStringLiteral("下次再说")),
                                                         {localizedString(QStringLiteral("继续订购"))}))
        alert->setTag(kTagCarrierAlert);
}

// Cancels the pending carrierPlanEnded; harmless when no timer was set.
void RoomVideoTypeMenu::stopCarrierTimer()
{
    unicomTimer_.reset();
}

void RoomVideoTypeMenu::onUnicomBtnClicked(Button* sender)
{
    LuvoWebEntryPoints* web = room_.screen().context().web;
    const std::shared_ptr<UnicomOrderInfo> plan = web ? web->unicomInfo() : nullptr;
    auto* order = new LuvoUnicomOrderViewController;
    // Either the button's own tag or the day package selects type 1. The sender may be null, and
    // then the plan alone decides.
    if ((sender && viewTag(sender) == 1) || (plan && plan->State() == 3))
        order->setType(1);
    LuvoEntryPoints* app = room_.screen().context().app;
    // When the application object exists its navigation controller is used even if that is null;
    // the screen's own serves only when there is no application object.
    NavigationController* nav = app ? app->navController() : room_.screen().navigationController();
    if (nav)
        nav->pushViewController(order, true);
    else
        delete order;
}
