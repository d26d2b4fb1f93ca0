// The normal room's video-type menu in its bar: the video-type button (its title the chosen type,
// an arrow inside its right end), the drop-down table under it (HD, video and sound only when the
// stream offers HD, else video and sound only), and beside it the carrier's data-plan button with
// its day package's end. The room's bar holds one (`RoomHeaderBar::videoTypeMenu()`); the choice
// itself (the stored type, the switch to the HD viewer, playing again) is the room's stage's
// (`RoomStage::changeVideoMode`), which the room reaches for the menu through the menu's port.
#pragma once

#include "Luvo/Room/RoomVideoType.h"

#include "platform/clock.h"
#include "platform/uikit/table_view.h"

#include <QObject>
#include <QPointer>

#include <memory>

class Button;
class ImageView;
class LuvoBaseViewController;
class QWidget;
class RoomBuyTicketInfo;
class RoomLianMai;
class RoomState;

// What the video-type menu asks of the room that holds its bar.
class RoomVideoTypeMenuPort {
public:
    virtual ~RoomVideoTypeMenuPort() = default;
    // The room as a screen: its view holds the drop-down; its context, navigation and alerts.
    virtual LuvoBaseViewController& screen() = 0;
    virtual const RoomState& roomState() const = 0;
    virtual int roomMode() const = 0;
    virtual bool isOwnRoom() const = 0;
    // The room is a paid show's, and that show's ticket frame (null before one came).
    virtual bool isBuyTicketRoom() const = 0;
    virtual std::shared_ptr<RoomBuyTicketInfo> roomBuyTicketInfo() const = 0;
    // Co-hosting; null until made.
    virtual RoomLianMai* lianMai() const = 0;
    // The bar the menu stands in shows.
    virtual bool isBarShowing() const = 0;
    // The video type the stage plays in, and a new choice for it.
    virtual int selectedVideoType() const = 0;
    virtual void changeVideoMode(int type) = 0;
    // The carrier's plan: whether it wants the button (styled for the plan), whether the room plays
    // in the carrier's free mode; the video stops.
    virtual bool styleCarrierPlanButton(Button* button) = 0;
    virtual bool carrierFreeMode() const = 0;
    virtual void stopVideo() = 0;
};

class RoomVideoTypeMenu : public QObject, public TableViewDataSource, public TableViewDelegate {
public:
    // Video types: 0 HD (the full-screen viewer), 1 video, 2 sound only.
    static constexpr int kVideoTypeHD = RoomVideoType::kHD;
    static constexpr int kVideoTypeVideo = RoomVideoType::kVideo;
    static constexpr int kVideoTypeAudio = RoomVideoType::kAudio;

    // Builds the carrier button, the video-type button and the drop-down's first form (a row per
    // type, hidden) in the room's bar, `barHeight` high.
    RoomVideoTypeMenu(RoomVideoTypeMenuPort& room, QWidget* bar, qreal barHeight);
    ~RoomVideoTypeMenu() override;

    Button* videoButton() const { return videoButton_; }
    ImageView* downImageView() const { return downImageView_; }
    QWidget* downView() const { return downView_; }
    TableView* downTableView() const { return downTableView_; }
    Button* unicomBtn() const { return unicomBtn_; }

    // The drop-down becomes a table of its own under the bar (once the room's controls are in).
    void buildTable();
    // The button's tap: the table slides down, or up and away.
    void onVideoBtnClicked();
    void chooseVideoTypeRow(int row);
    void setDropDownArrow(bool up);
    // The bar went or came: the button is let go and the arrow points down.
    void releaseButton();
    // As the bar slides away: the table slides up out of its container (the own room's button goes).
    void slideAway(bool ownRoom);
    // Once the bar has gone: the drop-down and its table hide.
    void hideDropDown();

    // The button's title for `number` (1 HD, 2 video, 3 sound only) and the rows offered.
    void showVideoType(int number);
    // Rows of the drop-down: 3 with HD, else 2.
    int rowCount() const { return videoTypeRows_; }
    // The video types with the HD row or without it; `number` as showVideoType.
    void showHDOffer(bool offered, int number);

    // The carrier's data-plan button: only while the bar shows, for a viewer of a stream whose
    // plan qualifies (left alone in the own room and beside a co-host).
    void updateCarrierButton();
    void onUnicomBtnClicked(Button* sender);
    // As the room appears: the carrier button's picture for the plan; a day package's end is
    // timed (carrierPlanEnded; an ended one has the plan checked again).
    void updateCarrierPlanOnAppear();
    // As the application becomes active: the picture for the plan as it stands now, and the button
    // away unless the plan is a 3G one on mobile data.
    void updateCarrierButtonOnBecomeActive();
    void stopCarrierTimer();
    // The day package has run out: in the carrier's free mode the video stops and the user is
    // asked to order again.
    void carrierPlanEnded();

    // TableViewDataSource, TableViewDelegate: the drop-down's table.
    int tableViewNumberOfRowsInSection(TableView*, int) override { return downRowCount(); }
    qreal tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& path) override;

private:
    int downRowCount() const;
    // HD is chosen in a paid show that has neither started nor a preview to show.
    bool hdWaitsForTheShow() const;

    RoomVideoTypeMenuPort& room_;
    QPointer<QWidget> bar_;
    QPointer<Button> videoButton_;
    QPointer<ImageView> downImageView_;
    QPointer<QWidget> downView_;
    QPointer<TableView> downTableView_;
    QPointer<Button> unicomBtn_;
    std::unique_ptr<Timer> unicomTimer_;
    int videoTypeRows_ = 2;
};
