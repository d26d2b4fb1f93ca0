// The room's notice dialog: one at a time, its buttons answered by mode (the kicked notice, the paid
// show's try-see notice); and the try-see's start, the screens' place.
#include "Luvo/Room/LuvoBaseVideoViewController.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/Room/RoomTicketShow.h"
#include "Luvo/RoomChannel/RoomFrames.h"

#include "platform/string_table.h"

namespace {

std::shared_ptr<TicketInfo> ticketOf(const std::shared_ptr<RoomBuyTicketInfo>& info)
{
    return info ? info->ticketInfo : nullptr;
}

bool isLoggedIn()
{
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    return app && app->isUserLogined();
}

} // namespace

// --- Notice dialog --------------------------------------------------------------------------------

LuvoNoticeView* LuvoBaseVideoViewController::showPlainTextNoticeView(const QString& title, const QString& content,
                                                                     const QString& cancelButtonTitle,
                                                                     const QString& confirmButtonTitle, int noticeMode)
{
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
        noticeView_ = nullptr;
        notice->dismissNoticeView();
        noticeViewDidHide();
    }
}

void LuvoBaseVideoViewController::clickedConfirmButton()
{
    const int mode = noticeView_ ? noticeView_->noticeMode() : 0;
    if (mode == kNoticeModeKicked) {
        closeNoticeView();
        gotoShop();
    } else if (mode == kNoticeModeTrySee) {
        ticket_->buyTicketButtonClicked(); // the notice stays behind the purchase page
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
    const std::shared_ptr<RoomBuyTicketInfo> info = ticket_->roomBuyTicketInfo();
    const std::shared_ptr<TicketInfo> ticket = ticketOf(info);
    const bool canTrySee = info && ticket && info->experienceState != 1 && ticket->previewTime != 0;
    if (!canTrySee) {
        closeNoticeView();
        onBackButtonTaped(nullptr);
        return;
    }
    if (!isLoggedIn()) {
        showLoginView(); // the notice stays
        return;
    }
    sendMsg(RoomFrames::trySee());
    trySeeStart();
    closeNoticeView();
}

void LuvoBaseVideoViewController::trySeeStart()
{
    ticket_->startTrySee();
}
