// The room's paid show: before it starts, a countdown, a preview clip and (while the sale runs) a
// buy button; once live, a ticket plays the stream and no ticket gets the poster and the try-see
// notice, with one timed free try-see. The purchase is a page of the web site, in the room's
// orientation. The rooms' base holds one; its views go where the screen says (the base's places:
// stageView, videoView, navBarView, and the hooks buyTicketBtnAdded and countdownAdded), the buy
// button's place in the bar is the room state's (buyButtonInBar, a Ticket change). Main thread only.
#pragma once

#include "Luvo/Room/LuvoCountdownLabel.h"
#include "Luvo/Room/LuvoPreviewVideoView.h"

#include <QPointer>
#include <QString>

#include <memory>

class Button;
class ImageView;
class LuvoBaseVideoViewController;
class QWidget;
class RoomBuyTicketInfo;
class Timer;

class RoomTicketShow {
public:
    explicit RoomTicketShow(LuvoBaseVideoViewController& room);
    ~RoomTicketShow();
    RoomTicketShow(const RoomTicketShow&) = delete;
    RoomTicketShow& operator=(const RoomTicketShow&) = delete;

    // A ticket frame came: the room is a paid show's (set once the channel has completed the entry).
    bool isBuyTicketRoom() const { return paid_; }
    void setIsBuyTicketRoom(bool paid) { paid_ = paid; }
    std::shared_ptr<RoomBuyTicketInfo> roomBuyTicketInfo() const { return info_; }
    void setRoomBuyTicketInfo(std::shared_ptr<RoomBuyTicketInfo> info) { info_ = std::move(info); }
    // Whether the room's live stream may play now: a paid show's only once it is live, with a
    // ticket or during the try-see; any other room's always.
    bool mayPlayStream() const;

    // --- Live ------------------------------------------------------------------------------------
    // The show is live: a ticket plays, no ticket gets the poster and the try-see notice.
    void startLiveWithAboveView(QWidget* stage, QWidget* above);
    void playTrySee();
    void showTrySeeNoticeView();
    static QString trySeeTimeText(int seconds);
    void buyTicketButtonClicked();
    // The try-see notice's cancel: leaving once the try-see is used (or the show has none), else
    // the try-see (a guest is asked to log in first, the notice staying).
    void trySeeNoticeCancelled();

    // --- Try-see ---------------------------------------------------------------------------------
    // The try-see itself (the screens' trySeeStart places their buy button first): the poster
    // goes, the timer starts, the stream plays.
    void startTrySee();
    void trySeeStop();
    void trySeeFinished();
    void creatTrySeeTimer();
    void trySeeTimerInvalidate();
    bool isTrySeeTimerRunning() const;
    // Stops the try-see, the countdown and the preview (every reset of the connection).
    void stopAll();

    // --- Views on the stage ----------------------------------------------------------------------
    void initPreviewVideoViewWithAboveView(QWidget* stage, QWidget* above);
    void previewVideoStop();
    void initTrySeePosterViewWithAboveView(QWidget* stage, QWidget* above);
    void initCountdownLabelWithBelowView(QWidget* stage, QWidget* below);
    void countdownTimerInvalidate();
    void initBuyTicketBtnWithAboveView(QWidget* stage, QWidget* above);
    // Removes the buy button; it is out of the bar too.
    void removeBuyTicketBtn();
    // The buy button at the bottom bar's end or not (the state's buyButtonInBar, marked as a
    // Ticket change).
    void setBuyButtonInBar(bool inBar);
    Button* buyTicketBtn() const { return buyButton_; }
    LuvoCountdownLabel* countdownLabel() const { return countdown_; }
    LuvoPreviewVideoView* previewVideoView() const { return preview_; }
    ImageView* posterImgView() const { return poster_; }

private:
    LuvoBaseVideoViewController& room_;
    bool paid_ = false;
    std::shared_ptr<RoomBuyTicketInfo> info_;
    std::unique_ptr<Timer> trySeeTimer_;
    QPointer<Button> buyButton_;
    QPointer<LuvoCountdownLabel> countdown_;
    QPointer<LuvoPreviewVideoView> preview_;
    QPointer<ImageView> poster_;
};
