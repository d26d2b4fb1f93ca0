// The room's notice dialog: one at a time, its buttons answered by mode (the kicked notice, the paid
// show's try-see notice); and the try-see's start, the screens' place.
#include "Luvo/Room/LuvoBaseVideoViewController.h"

#include "Luvo/Room/RoomTicketShow.h"

// --- Notice dialog --------------------------------------------------------------------------------

LuvoNoticeView* LuvoBaseVideoViewController::showPlainTextNoticeView(const QString& title, const QString& content,
                                                                     const QString& cancelButtonTitle,
                                                                     const QString& confirmButtonTitle, int noticeMode)
{
    // An open notice is dismissed first, so its hide hook runs before the new notice's show hook
    // and noticeView_ tracks at most one dialog.
    closeNoticeView();
    LuvoNoticeView* notice = LuvoNoticeView::loadFromNib();
    notice->showPlainTextNoticeView(view(), title, content, cancelButtonTitle, confirmButtonTitle, noticeMode, this);
    // Stored before noticeViewDidShow(), so code run by that hook already finds the new notice in
    // noticeView_.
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
    // Unlike the plain-text variant, which does everything in one call, this one hands over the
    // content view and buttons first and shows the notice with a separate call.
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
        // Cleared before the dismissal, so a nested closeNoticeView() finds null and cannot report
        // the hide twice. With no notice open, the hook does not run either.
        noticeView_ = nullptr;
        notice->dismissNoticeView();
        noticeViewDidHide();
    }
}

void LuvoBaseVideoViewController::clickedConfirmButton()
{
    // The mode is read before a branch closes the notice, because closing clears noticeView_.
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
    // Only the try-see mode gets here. The notice is still open, and ticket_ decides what the
    // refusal leads to.
    ticket_->trySeeNoticeCancelled();
}

void LuvoBaseVideoViewController::trySeeStart()
{
    ticket_->startTrySee();
}
