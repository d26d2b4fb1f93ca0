// The paid show: before it starts a countdown, a preview and (during the sale) a buy button; once
// live, a ticket plays the stream and no ticket gets the poster and the try-see notice, with one
// timed free try-see. The purchase is a page of the web site. Also the room's notice dialog.
#include "Luvo/Room/LuvoBaseVideoViewController.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/StringAdditions.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/Room/LuvoCountdownLabel.h"
#include "Luvo/Room/LuvoPreviewVideoView.h"
#include "Luvo/RoomChannel/RoomFrames.h"

#include "platform/settings.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include <QUrlQuery>

namespace {

// A null result means either that there is no purchase info or that the info carries no ticket, so
// callers need just one check.
std::shared_ptr<TicketInfo> ticketOf(const std::shared_ptr<RoomBuyTicketInfo>& info)
{
    return info ? info->ticketInfo : nullptr;
}

// Ordering works only against a direct child of the stage. With a null sibling, or one that sits
// elsewhere, the item is simply added and the above flag has no effect.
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

// --- Notice dialog --------------------------------------------------------------------------------

LuvoNoticeView* LuvoBaseVideoViewController::showPlainTextNoticeView(const QString& title, const QString& content,
                                                                     const QString& cancelButtonTitle,
                                                                     const QString& confirmButtonTitle, int noticeMode)
{
    // Closing first keeps to one dialog at a time and lets the old notice's hide hook run before
    // the new one's show hook.
    closeNoticeView();
    LuvoNoticeView* notice = LuvoNoticeView::loadFromNib();
    notice->showPlainTextNoticeView(view(), title, content, cancelButtonTitle, confirmButtonTitle, noticeMode, this);
    noticeView_ = notice;
    noticeViewDidShow();
    return notice;
}

LuvoNoticeView* LuvoBaseVideoViewController::showNoticeView(QWidget* contentView, const QString& cancelButtonTitle,
                                                            const QString& confirmButtonTitle, int noticeMode,
                                                            const QString& title)
{
    closeNoticeView();
    LuvoNoticeView* notice = LuvoNoticeView::loadFromNib();
    notice->setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        view(), title, contentView, cancelButtonTitle, confirmButtonTitle, noticeMode, this);
    notice->showNoticeView();
    noticeView_ = notice;
    noticeViewDidShow();
    return notice;
}

void LuvoBaseVideoViewController::closeNoticeView()
{
    if (LuvoNoticeView* notice = noticeView_) {
        // Cleared before the dismissal, so a nested call finds no notice and the hide hook runs
        // once for each dialog.
        noticeView_ = nullptr;
        notice->dismissNoticeView();
        noticeViewDidHide();
    }
}

void LuvoBaseVideoViewController::clickedConfirmButton()
{
    // Read before the branches, since closing the notice clears noticeView_ and the mode with it.
    const int mode = noticeView_ ? noticeView_->noticeMode() : 0;
    if (mode == kNoticeModeKicked) {
        closeNoticeView();
        gotoShop();
    } else if (mode == kNoticeModeTrySee) {
        buyTicketButtonClicked(); // the notice stays behind the purchase page
    } else {
        closeNoticeView();
    }
}

void LuvoBaseVideoViewController::clickedCancelButton()
{
    const int mode = noticeView_ ? noticeView_->noticeMode() : 0;
    if (mode == kNoticeModeKicked) {
        closeNoticeView();
        onBackButtonTaped(nullptr);
        return;
    }
    if (mode != kNoticeModeTrySee) {
        closeNoticeView();
        return;
    }
    const std::shared_ptr<TicketInfo> ticket = ticketOf(roomBuyTicketInfo_);
    // The free try-see is open while experienceState is not 1 and previewTime is not 0.
    // trySeeFinished() sets experienceState to 1, so a cancel after the preview has run leaves the
    // room instead. showTrySeeNoticeView() uses the same test for the button's text; keep the two
    // in step.
    const bool canTrySee =
        roomBuyTicketInfo_ && ticket && roomBuyTicketInfo_->experienceState != 1 && ticket->previewTime != 0;
    if (!canTrySee) {
        closeNoticeView();
        onBackButtonTaped(nullptr);
        return;
    }
    if (!context().isLoggedIn()) {
        showLoginView(); // the notice stays
        return;
    }
    // The room's channel is told first, and the local start follows without waiting for an answer.
    sendMsg(RoomFrames::trySee());
    trySeeStart();
    closeNoticeView();
}

// --- Live show --------------------------------------------------------------------------------------

void LuvoBaseVideoViewController::startLiveWithAboveView(QWidget* stage, QWidget* above)
{
    // Takes down the waiting screen before choosing what to show. The countdown, preview, button
    // and notice calls each cope with their view being absent.
    countdownTimerInvalidate();
    previewVideoStop();
    removeBuyTicketBtn();
    setBuyButtonInBar(false);
    closeNoticeView();
    // Only ticketState 1 counts as holding a ticket. Missing info also falls through to the poster
    // and the notice, which both do nothing without a ticket.
    if (roomBuyTicketInfo_ && roomBuyTicketInfo_->ticketState == 1) {
        playTrySee();
        if (roomMode_ >= 1)
            setBuyButtonInBar(true);
        return;
    }
    initTrySeePosterViewWithAboveView(stage, above);
    showTrySeeNoticeView();
}

void LuvoBaseVideoViewController::playTrySee()
{
    if (!roomBuyTicketInfo_)
        return;
    const QVariantList addresses = roomBuyTicketInfo_->addressList;
    // The last address in the list wins. An empty list keeps the room's current address, and
    // mediaAddress is used only if that is still empty.
    if (!addresses.isEmpty())
        roomState_.videoUrl = addresses.last().toString();
    if (roomState_.videoUrl.isEmpty())
        roomState_.videoUrl = roomBuyTicketInfo_->mediaAddress;
    const int generation = streamGeneration_;
    // This may run after a carrier lookup, so the generation is compared again. An unplayable
    // answer clears the address, which means the old video is stopped and no new one starts.
    auto play = [this, generation](bool playable) {
        if (generation != streamGeneration_)
            return;
        if (!playable)
            roomState_.videoUrl.clear();
        stopVideo();
        if (!roomState_.videoUrl.isEmpty())
            playVideo();
    };
    // With no address there is nothing to look up, so the callback runs directly and just stops
    // the current video.
    if (roomState_.videoUrl.isEmpty())
        play(true);
    else
        getUnicomFreeVideoUrl(play);
}

QString LuvoBaseVideoViewController::trySeeTimeText(int seconds)
{
    // Up to 60 the time is shown in seconds, above that in whole minutes rounded down: 60 stays 60
    // seconds, 90 becomes 1 minute and 150 becomes 2 minutes.
    const bool inSeconds = seconds <= 60;
    return QStringLiteral("%1%2%3")
        .arg(localizedString(QStringLiteral("试看")))
        .arg(inSeconds ? seconds : seconds / 60)
        .arg(localizedString(inSeconds ? QStringLiteral("seconds") : QStringLiteral("minutes")));
}

void LuvoBaseVideoViewController::showTrySeeNoticeView()
{
    const std::shared_ptr<TicketInfo> ticket = ticketOf(roomBuyTicketInfo_);
    if (!ticket)
        return;
    auto* content = new View(QRectF(0, 0, 280, 114));
    auto* banner = new ImageView(QRectF(2, 2, 276, 110), content);
    banner->setObjectName(QStringLiteral("trySeeBanner"));
    WebImage::setImageWithURL(banner, ticket->banner);
    // Once the preview is used up, or none is offered, the cancel button shows the leaving text
    // instead of the preview's length, matching what clickedCancelButton() then does.
    const bool used = roomBuyTicketInfo_->experienceState == 1 || ticket->previewTime == 0;
    const QString cancel = used ? localizedString(QStringLiteral("我要离开")) : trySeeTimeText(ticket->previewTime);
    showNoticeView(content, cancel, localizedString(QStringLiteral("立即购票")), kNoticeModeTrySee);
}

void LuvoBaseVideoViewController::buyTicketButtonClicked()
{
    // Login is needed first because the page is given the user's id and token.
    if (!context().isLoggedIn()) {
        showLoginView();
        return;
    }
    const std::shared_ptr<TicketInfo> ticket = ticketOf(roomBuyTicketInfo_);
    QString base = Settings::string(QString::fromLatin1(Settings::kWebUrl));
    while (base.endsWith(u'/'))
        base.chop(1);
    const CurrentUserCredentials user = currentUserCredentials();
    // Each value is percent-encoded on its own, so a nickname cannot add parameters of its own.
    QUrl url(base + QStringLiteral("/extra/ticket"));
    QUrlQuery query;
    // Without ticket data the page still opens, with ticketid 0.
    query.addQueryItem(QStringLiteral("ticketid"), QString::number(ticket ? ticket->ticketId : 0));
    query.addQueryItem(QStringLiteral("nickname"), QString::fromLatin1(QUrl::toPercentEncoding(roomState_.nickName)));
    query.addQueryItem(QStringLiteral("userId"), QString::number(user.userId));
    query.addQueryItem(QStringLiteral("referrerId"), QString::number(roomID()));
    url.setQuery(query);
    auto* page = new TicketPage(localizedString(QStringLiteral("Buy Ticket")), url.toString(QUrl::FullyEncoded),
                                supportedInterfaceOrientations());
    // The session token travels in the posted form, never in the address (which logs and the
    // page's own history keep).
    page->setPostBody(QByteArrayLiteral("token=") + QUrl::toPercentEncoding(user.token));
    showModalViewControllerAnimated(page, true);
}

// --- Try-see ----------------------------------------------------------------------------------------

void LuvoBaseVideoViewController::trySeeStart()
{
    // The poster is hidden, not removed, so trySeeStop() can bring the same one back.
    if (posterImgView_)
        setViewHidden(posterImgView_, true);
    // The time starts counting here, before playback, so a carrier lookup or slow loading uses up
    // part of it.
    creatTrySeeTimer();
    playTrySee();
}

void LuvoBaseVideoViewController::creatTrySeeTimer()
{
    const std::shared_ptr<TicketInfo> ticket = ticketOf(roomBuyTicketInfo_);
    const int seconds = ticket ? ticket->previewTime : 0;
    // The old timer goes before the length is checked, so a missing ticket or a length of 0 leaves
    // no timer running.
    trySeeTimerInvalidate();
    if (seconds <= 0)
        return;
    // Widened before multiplying, so a large previewTime cannot overflow an int; 30 seconds become
    // 30000 milliseconds.
    trySeeTimer_ = std::make_unique<Timer>(qint64(seconds) * 1000, true, this, [this] { trySeeFinished(); });
}

void LuvoBaseVideoViewController::trySeeTimerInvalidate()
{
    trySeeTimer_.reset();
}

bool LuvoBaseVideoViewController::isTrySeeTimerRunning() const
{
    // False before the first start and after the timer has been reset.
    return trySeeTimer_ && trySeeTimer_->isValid();
}

void LuvoBaseVideoViewController::setBuyButtonInBar(bool inBar)
{
    // Only the shared state is changed here. The Ticket area is marked even when the value stays
    // the same.
    roomState_.buyButtonInBar = inBar;
    roomState_.markChanged(RoomState::Area::Ticket);
}

void LuvoBaseVideoViewController::trySeeFinished()
{
    trySeeStop();
    if (roomMode_ > 0)
        setBuyButtonInBar(false);
    // Must be set before the notice is shown, because the notice reads it to offer leaving instead
    // of another preview.
    if (roomBuyTicketInfo_)
        roomBuyTicketInfo_->experienceState = 1;
    showTrySeeNoticeView();
}

void LuvoBaseVideoViewController::trySeeStop()
{
    // Puts the stage back as it was before the try-see. buyTicketStopAllAction() calls this too,
    // so it has to work with no timer or poster present.
    stopVideo();
    trySeeTimerInvalidate(); // the repeating timer fires once
    if (posterImgView_)
        setViewHidden(posterImgView_, false);
    removeBuyTicketBtn();
    setBuyButtonInBar(false);
}

void LuvoBaseVideoViewController::buyTicketStopAllAction()
{
    // Ends the countdown and the preview as well as the try-see, but leaves an open notice alone.
    trySeeStop();
    countdownTimerInvalidate();
    previewVideoStop();
}

// --- Views on the stage ------------------------------------------------------------------------------

void LuvoBaseVideoViewController::initPreviewVideoViewWithAboveView(QWidget* stage, QWidget* above)
{
    const std::shared_ptr<TicketInfo> ticket = ticketOf(roomBuyTicketInfo_);
    // An existing preview is kept, so repeated calls do not stack a second one.
    if (previewVideoView_ || !stage || !ticket)
        return;
    auto* preview = new LuvoPreviewVideoView(QRectF(viewFrame(stage)), ticket->videoUrl);
    place(stage, preview, above, true);
    previewVideoView_ = preview;
}

void LuvoBaseVideoViewController::previewVideoStop()
{
    if (!previewVideoView_)
        return;
    setBuyButtonInBar(false);
    LuvoPreviewVideoView* preview = previewVideoView_;
    // Cleared before stopping, so a nested call returns at the guard and a later init can create a
    // new preview.
    previewVideoView_ = nullptr;
    preview->onVideoStop();
}

void LuvoBaseVideoViewController::initTrySeePosterViewWithAboveView(QWidget* stage, QWidget* above)
{
    const std::shared_ptr<TicketInfo> ticket = ticketOf(roomBuyTicketInfo_);
    if (!stage || !ticket)
        return;
    // The poster is created once and reused; later calls only show it again and reload its
    // picture.
    if (!posterImgView_) {
        auto* poster = new ImageView(QRectF(viewFrame(stage)));
        poster->setObjectName(QStringLiteral("trySeePoster"));
        setViewBackgroundColor(poster, Qt::transparent);
        place(stage, poster, above, true);
        posterImgView_ = poster;
    }
    setViewHidden(posterImgView_, false);
    WebImage::setImageWithURL(posterImgView_, ticket->posterUrl ? ticket->posterUrl->i : QString());
}

void LuvoBaseVideoViewController::initCountdownLabelWithBelowView(QWidget* stage, QWidget* below)
{
    if (countdownLabel_ || !stage)
        return;
    // The label ends 10 short of the stage's right edge: a stage 375 wide gives a label 365 wide.
    auto* label = new LuvoCountdownLabel(QRectF(0, 22, viewFrame(stage).width() - 10, 30), roomBuyTicketInfo_);
    place(stage, label, below, false);
    countdownLabel_ = label;
}

void LuvoBaseVideoViewController::countdownTimerInvalidate()
{
    if (LuvoCountdownLabel* label = countdownLabel_) {
        // Forgotten before it is stopped, so a later init can create a new label.
        countdownLabel_ = nullptr;
        label->settingTimerStart(false);
    }
}

void LuvoBaseVideoViewController::initBuyTicketBtnWithAboveView(QWidget* stage, QWidget* above)
{
    if (buyTicketBtn_ || !stage)
        return;
    const QRectF frame = viewFrame(stage);
    // Sits 10 from the right edge and 8 from the bottom: on a 320 by 180 stage its corner is at x
    // 230, y 142.
    auto* button = new Button(QRectF(frame.width() - 80 - 10, frame.height() - 30 - 8, 80, 30));
    button->setObjectName(QStringLiteral("buyTicketButton"));
    QFont font = button->font();
    font.setPixelSize(14);
    font.setBold(true);
    button->setTitleFont(font);
    button->setTitleColorForState(Qt::white);
    button->setTitleForState(localizedString(QStringLiteral("立即购票")));
    button->setBackgroundImageForState(Image::imageNamed(QStringLiteral("room_buyTicket")));
    button->addTarget(this, [this](Button*) { buyTicketButtonClicked(); });
    place(stage, button, above, true);
    buyTicketBtn_ = button;
    // Called last, when the button is placed and buyTicketBtn_ already points to it.
    buyTicketBtnAdded();
}

void LuvoBaseVideoViewController::removeBuyTicketBtn()
{
    if (Button* button = buyTicketBtn_) {
        // Cleared first, since the button may be gone once detached and the member must not keep
        // pointing to it.
        buyTicketBtn_ = nullptr;
        removeFromSuperview(button); // released once detached
    }
}
