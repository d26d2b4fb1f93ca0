/*
 * Runs a paid show's side of a room, from the countdown and preview clip to the live stream, the
 * timed free try-see and the ticket purchase page. When the show goes live, startLiveWithAboveView
 * clears the earlier views and either plays the stream or puts up the poster and the notice. The
 * notice's cancel leads through the room's trySeeStart to startTrySee, and the timer ends in
 * trySeeFinished, which brings the notice back. The info_ record and the try-see timer decide what
 * may play, while the stream address and the buy button's place in the bar live in the room's
 * state.
 */
#include "Luvo/Room/RoomTicketShow.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/Room/LuvoBaseVideoViewController.h"
#include "Luvo/Room/LuvoCountdownLabel.h"
#include "Luvo/Room/LuvoPreviewVideoView.h"
#include "Luvo/RoomChannel/RoomFrames.h"

#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"

#include <QUrlQuery>

namespace {

// The banner sits inside the content with a 2 point margin on each side: 2 + 276 + 2 = 280 across
// and 2 + 110 + 2 = 114 down. Change the two frames together.
constexpr QRectF kContentFrame(0, 0, 280, 114);
constexpr QRectF kBannerFrame(2, 2, 276, 110);
constexpr int kBuyButtonFontSize = 14;

// Null covers both no ticket frame yet and a frame without ticket details, so callers test one
// pointer. A non-null result also proves that info_ is set.
std::shared_ptr<TicketInfo> ticketOf(const std::shared_ptr<RoomBuyTicketInfo>& info)
{
    return info ? info->ticketInfo : nullptr;
}

// The sibling counts only while it is a direct child of this stage. If it is null or sits
// elsewhere, the item is simply added to the stage, so callers may pass a view that is not there.
void place(QWidget* stage, QWidget* item, QWidget* sibling, bool above)
{
    if (sibling && superview(sibling) == stage) {
        if (above)
            insertSubviewAboveSubview(stage, item, sibling);
        else
            insertSubviewBelowSubview(stage, item, sibling);
    } else {
        addSubview(stage, item);
    }
}

// The purchase page keeps the room's orientation: a landscape-only room (the HD viewer) would
// otherwise see the window turned to portrait under a page meant to cover it.
class TicketPage : public LuvoWebViewController {
public:
    TicketPage(const QString& title, const QString& url, Qt::ScreenOrientations orientations)
        : LuvoWebViewController(title, url), orientations_(orientations)
    {}
    Qt::ScreenOrientations supportedInterfaceOrientations() const override { return orientations_; }

private:
    Qt::ScreenOrientations orientations_;
};

} // namespace

RoomTicketShow::RoomTicketShow(LuvoBaseVideoViewController& room) : room_(room)
{}

// Defined here because the header only declares Timer, and unique_ptr needs the complete type to
// delete it.
RoomTicketShow::~RoomTicketShow() = default;

bool RoomTicketShow::mayPlayStream() const
{
    if (!paid_)
        return true;
    // A paid show with no info yet answers false. Without a ticket the answer follows the try-see
    // timer, so it turns false as soon as that timer is reset.
    return info_ && info_->liveState != 0 && (info_->ticketState == 1 || isTrySeeTimerRunning());
}

// --- Live show --------------------------------------------------------------------------------------

void RoomTicketShow::startLiveWithAboveView(QWidget* stage, QWidget* above)
{
    // What belongs to the waiting phase goes before either branch. removeBuyTicketBtn also clears
    // buyButtonInBar, so the setBuyButtonInBar(true) of the ticket branch has to come after it.
    countdownTimerInvalidate();
    previewVideoStop();
    removeBuyTicketBtn();
    room_.closeNoticeView();
    if (info_ && info_->ticketState == 1) {
        playTrySee();
        if (room_.roomMode() >= 1)
            setBuyButtonInBar(true);
        return;
    }
    initTrySeePosterViewWithAboveView(stage, above);
    showTrySeeNoticeView();
}

// Serves ticket holders and try-see viewers alike. The last entry of addressList wins, an address
// already in the room's state stays if the list is empty, and mediaAddress is used only when there
// is still none.
void RoomTicketShow::playTrySee()
{
    if (!info_)
        return;
    const QVariantList addresses = info_->addressList;
    if (!addresses.isEmpty())
        room_.roomState().videoUrl = addresses.last().toString();
    if (room_.roomState().videoUrl.isEmpty())
        room_.roomState().videoUrl = info_->mediaAddress;
    // The address lookup may answer after the room has moved on to another stream. The generation
    // taken now is compared in the callback, and a late answer is dropped before it can touch the
    // address or the playback.
    const int generation = room_.streamGeneration();
    auto play = [this, generation](bool playable) {
        if (generation != room_.streamGeneration())
            return;
        // An unplayable answer empties the address, so the steps below stop the current video and
        // start nothing.
        if (!playable)
            room_.roomState().videoUrl.clear();
        room_.stopVideo();
        if (!room_.roomState().videoUrl.isEmpty())
            room_.playVideo();
    };
    // With no address there is nothing to look up. The callback then runs directly and only stops
    // what is playing.
    if (room_.roomState().videoUrl.isEmpty())
        play(true);
    else
        room_.getUnicomFreeVideoUrl(play);
}

QString RoomTicketShow::trySeeTimeText(int seconds)
{
    // Up to and including 60 the text counts seconds, above that whole minutes rounded down: 60
    // gives 60 seconds, 61 gives 1 minute and 150 gives 2.
    const bool inSeconds = seconds <= 60;
    return QStringLiteral("%1%2%3")
        .arg(localizedString(QStringLiteral("试看")))
        .arg(inSeconds ? seconds : seconds / 60)
        .arg(localizedString(inSeconds ? QStringLiteral("seconds") : QStringLiteral("minutes")));
}

void RoomTicketShow::showTrySeeNoticeView()
{
    const std::shared_ptr<TicketInfo> ticket = ticketOf(info_);
    if (!ticket)
        return;
    auto* content = new View(kContentFrame);
    auto* banner = new ImageView(kBannerFrame, content);
    banner->setObjectName(QStringLiteral("trySeeBanner"));
    WebImage::setImageWithURL(banner, ticket->banner);
    // The same test, negated, decides in trySeeNoticeCancelled what the button does, so label and
    // action must change together. With a previewTime of 180 and an unused try-see the button
    // offers 3 minutes; otherwise it offers to leave.
    const bool used = info_->experienceState == 1 || ticket->previewTime == 0;
    const QString cancel = used ? localizedString(QStringLiteral("我要离开")) : trySeeTimeText(ticket->previewTime);
    room_.showNoticeView(content, cancel, localizedString(QStringLiteral("立即购票")),
                         LuvoBaseVideoViewController::kNoticeModeTrySee);
}

// A guest gets the login view and nothing is remembered, so the button has to be tapped again
// after logging in.
void RoomTicketShow::buyTicketButtonClicked()
{
    if (!room_.context().isLoggedIn()) {
        room_.showLoginView();
        return;
    }
    const std::shared_ptr<TicketInfo> ticket = ticketOf(info_);
    QString base = Settings::string(QString::fromLatin1(Settings::kWebUrl));
    // Trailing slashes are cut so that the joined path has exactly one before "extra".
    while (base.endsWith(u'/'))
        base.chop(1);
    const CurrentUserCredentials user = currentUserCredentials();
    // Each value is percent-encoded on its own, so a nickname cannot add parameters of its own.
    QUrl url(base + QStringLiteral("/extra/ticket"));
    QUrlQuery query;
    // Without ticket details the page still opens, with a ticket id of 0.
    query.addQueryItem(QStringLiteral("ticketid"), QString::number(ticket ? ticket->ticketId : 0));
    query.addQueryItem(QStringLiteral("nickname"),
                       QString::fromLatin1(QUrl::toPercentEncoding(room_.roomState().nickName)));
    query.addQueryItem(QStringLiteral("userId"), QString::number(user.userId));
    query.addQueryItem(QStringLiteral("referrerId"), QString::number(room_.roomID()));
    url.setQuery(query);
    auto* page = new TicketPage(localizedString(QStringLiteral("Buy Ticket")), url.toString(QUrl::FullyEncoded),
                                room_.supportedInterfaceOrientations());
    // The session token travels in the posted form, never in the address (which logs and the
    // page's own history keep).
    page->setPostBody(QByteArrayLiteral("token=") + QUrl::toPercentEncoding(user.token));
    room_.showModalViewControllerAnimated(page, true);
}

void RoomTicketShow::trySeeNoticeCancelled()
{
    const std::shared_ptr<TicketInfo> ticket = ticketOf(info_);
    const bool canTrySee = info_ && ticket && info_->experienceState != 1 && ticket->previewTime != 0;
    // No ticket details, a used try-see and a previewTime of 0 all lead out of the room, as the
    // back button does.
    if (!canTrySee) {
        room_.closeNoticeView();
        room_.onBackButtonTaped(nullptr);
        return;
    }
    if (!room_.context().isLoggedIn()) {
        room_.showLoginView(); // the notice stays
        return;
    }
    // The request goes to the channel first, then the room starts the try-see, and the notice
    // closes last. A guest never gets this far, so the try-see is not spent on one.
    room_.sendMsg(RoomFrames::trySee());
    room_.trySeeStart();
    room_.closeNoticeView();
}

// --- Try-see ----------------------------------------------------------------------------------------

void RoomTicketShow::startTrySee()
{
    if (poster_)
        setViewHidden(poster_, true);
    // The timer comes before the stream because mayPlayStream accepts a viewer without a ticket
    // only while it runs.
    creatTrySeeTimer();
    playTrySee();
}

void RoomTicketShow::creatTrySeeTimer()
{
    const std::shared_ptr<TicketInfo> ticket = ticketOf(info_);
    const int seconds = ticket ? ticket->previewTime : 0;
    // The old timer goes before the length is checked, so a missing ticket or a length of zero or
    // less leaves no timer running.
    trySeeTimerInvalidate();
    if (seconds <= 0)
        return;
    // Widening to qint64 before multiplying keeps long previews from overflowing int, which would
    // happen above 2,147,483 seconds.
    trySeeTimer_ = std::make_unique<Timer>(qint64(seconds) * 1000, true, &room_, [this] { trySeeFinished(); });
}

void RoomTicketShow::trySeeTimerInvalidate()
{
    trySeeTimer_.reset();
}

bool RoomTicketShow::isTrySeeTimerRunning() const
{
    return trySeeTimer_ && trySeeTimer_->isValid();
}

// Marks the Ticket area as changed on each call, even when the value stays the same.
void RoomTicketShow::setBuyButtonInBar(bool inBar)
{
    room_.roomState().buyButtonInBar = inBar;
    room_.roomState().markChanged(RoomState::Area::Ticket);
}

void RoomTicketShow::trySeeFinished()
{
    trySeeStop();
    if (room_.roomMode() > 0)
        setBuyButtonInBar(false);
    // Set before the notice is built, so that it offers leaving instead of a second try-see. The
    // record is shared, so other holders of the pointer see the change too.
    if (info_)
        info_->experienceState = 1;
    showTrySeeNoticeView();
}

// Stops the room's video whether or not a try-see was running, and shows the poster again if one
// was made.
void RoomTicketShow::trySeeStop()
{
    room_.stopVideo();
    trySeeTimerInvalidate(); // the repeating timer fires once
    if (poster_)
        setViewHidden(poster_, false);
    removeBuyTicketBtn();
}

void RoomTicketShow::stopAll()
{
    trySeeStop();
    countdownTimerInvalidate();
    previewVideoStop();
}

// --- Views on the stage ------------------------------------------------------------------------------

void RoomTicketShow::initPreviewVideoViewWithAboveView(QWidget* stage, QWidget* above)
{
    const std::shared_ptr<TicketInfo> ticket = ticketOf(info_);
    // One preview at a time: a second call does nothing until previewVideoStop has cleared the
    // pointer.
    if (preview_ || !stage || !ticket)
        return;
    auto* preview = new LuvoPreviewVideoView(QRectF(viewFrame(stage)), ticket->videoUrl);
    place(stage, preview, above, true);
    preview_ = preview;
}

void RoomTicketShow::previewVideoStop()
{
    if (!preview_)
        return;
    setBuyButtonInBar(false);
    // The pointer is cleared before the view is told to stop, so code reached from onVideoStop
    // already finds no preview.
    LuvoPreviewVideoView* preview = preview_;
    preview_ = nullptr;
    preview->onVideoStop();
}

void RoomTicketShow::initTrySeePosterViewWithAboveView(QWidget* stage, QWidget* above)
{
    const std::shared_ptr<TicketInfo> ticket = ticketOf(info_);
    if (!stage || !ticket)
        return;
    // The poster is built once and then only hidden and shown. Its picture is requested on each
    // call, so newer ticket details take effect.
    if (!poster_) {
        auto* poster = new ImageView(QRectF(viewFrame(stage)));
        poster->setObjectName(QStringLiteral("trySeePoster"));
        setViewBackgroundColor(poster, Qt::transparent);
        place(stage, poster, above, true);
        poster_ = poster;
    }
    setViewHidden(poster_, false);
    WebImage::setImageWithURL(poster_, ticket->posterUrl ? ticket->posterUrl->i : QString());
}

void RoomTicketShow::initCountdownLabelWithBelowView(QWidget* stage, QWidget* below)
{
    if (countdown_ || !stage)
        return;
    // The label leaves 10 points of the stage's width free: on a stage 320 wide it is 310 wide.
    auto* label = new LuvoCountdownLabel(QRectF(0, 22, viewFrame(stage).width() - 10, 30), info_);
    place(stage, label, below, false);
    // Kept before the hook runs, so the room can reach the label through countdownLabel(). The buy
    // button follows the same order.
    countdown_ = label;
    room_.countdownAdded();
}

void RoomTicketShow::countdownTimerInvalidate()
{
    if (LuvoCountdownLabel* label = countdown_) {
        countdown_ = nullptr;
        label->settingTimerStart(false);
    }
}

void RoomTicketShow::initBuyTicketBtnWithAboveView(QWidget* stage, QWidget* above)
{
    if (buyButton_ || !stage)
        return;
    const QRectF frame = viewFrame(stage);
    // Bottom right corner, 10 points from the right and 8 from the bottom: on a 320 by 240 stage
    // the 80 by 30 button starts at 230, 202.
    auto* button = new Button(QRectF(frame.width() - 80 - 10, frame.height() - 30 - 8, 80, 30));
    button->setObjectName(QStringLiteral("buyTicketButton"));
    QFont font = button->font();
    font.setPixelSize(kBuyButtonFontSize);
    font.setBold(true);
    button->setTitleFont(font);
    button->setTitleColorForState(Qt::white);
    button->setTitleForState(localizedString(QStringLiteral("立即购票")));
    button->setBackgroundImageForState(Image::imageNamed(QStringLiteral("room_buyTicket")));
    button->addTarget(&room_, [this](Button*) { buyTicketButtonClicked(); });
    place(stage, button, above, true);
    buyButton_ = button;
    room_.buyTicketBtnAdded();
}

void RoomTicketShow::removeBuyTicketBtn()
{
    if (Button* button = buyButton_) {
        buyButton_ = nullptr;
        removeFromSuperview(button); // released once detached
    }
    // Runs even when there was no button, so callers can rely on the bar's flag being off
    // afterwards.
    setBuyButtonInBar(false);
}
