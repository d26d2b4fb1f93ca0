// The room's sofa seats, parking spots and cars as one room feature. The strip on the stage's bottom
// edge: three tabs (the host's information, which the room builds, then seats and spots), the
// tiles of the chosen list, the bids; the user's cars looked up for a spot (parked at once, bid
// for, chosen among, or an offer to buy one) and the card of a parked car. Its frames: the seat
// list and its changes, the spot list and its changes (a change to this user's seat or spot asks
// for the balance). Main thread only.
#pragma once

#include "Luvo/Common/MyPageControl.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/RoomFeature/RoomFeature.h"

#include <QPointer>

#include <memory>
#include <optional>

class Button;
class ScrollView;

class RoomSeats : public RoomFeature {
    Q_OBJECT
public:
    // The dialogs this feature shows, by mode.
    static constexpr int kNoticeModeSeat = 0;
    static constexpr int kNoticeModePark = 1;
    static constexpr int kNoticeModeBuyCar = 2;
    static constexpr int kNoticeModeParkedCar = 3;
    static constexpr int kNoticeModeChooseCar = 4;

    explicit RoomSeats(QObject* parent = nullptr);
    ~RoomSeats() override;

    // The first tab's content, the room's view of the host's information; given before attach.
    void setInfoView(QWidget* info) { infoView_ = info; }
    // The strip's top in the stage while it shows, for what waits above it.
    std::optional<qreal> stripTop(bool shows) const;
    // At the stage's bottom edge while it shows (the bar is up, the own camera is not on the
    // stage), just below it otherwise.
    void placeStrip(bool shows);
    NoticeReply noticeConfirmed(int noticeMode) override;

    // Tabs and tiles.
    void onChooseInfoButtonClicked();
    void onChooseSofaButtonClicked();
    void onChooseParkButtonClicked();
    bool isSofaTabSelected() const;
    bool isParkTabSelected() const;
    // Rebuilds the tiles of the chosen tab from the lists in the room state.
    void layoutSofaAndParkView();
    // A seat tile or its bid button (the sender's tag is the list position).
    void onGetSofaButtonClicked(QWidget* sender);
    // A spot's bid button, or a free spot's tile.
    void onGetParkButtonClicked(QWidget* sender);
    // The picture of an occupied spot: the card of the parked car.
    void onCarSpotButtonClicked(QWidget* sender);

    // Bids: mode 0 a seat, 1 a spot; the lowest bid is one unit above the current one.
    void showBidNoticeViewWithNoticeMode(int mode);
    // The dialog's price button: one unit more.
    void addMoney(Button* sender);
    void sendGetSeatMsg();
    void sendGetParkMsg();

    // The user's cars, then the purchase of spot parkIndex.
    void requestMyCarInfo();
    void showChooseCarNoticeView();
    void onCarButtonClicked(Button* sender);

    // The frames.
    void onReceiveSeatListMsg(const QVariantMap& frame);
    void onReceiveSeatChangeMsg(const QVariantMap& frame);
    void onReceiveParkInfoMsg(const QVariantMap& frame);
    void onReceiveParkChangeMsg(const QVariantMap& frame);

    int seatIndex() const { return seatIndex_; }
    int parkIndex() const { return parkIndex_; }
    int spotCount() const { return spotCount_; }
    int parkCarId() const { return parkCarId_; }
    const QList<std::shared_ptr<TACarInfo>>& myCarListArray() const { return myCarListArray_; }
    Button* chooseInfoButton() const { return chooseInfoButton_; }
    Button* chooseSofaButton() const { return chooseSofaButton_; }
    Button* chooseParkButton() const { return chooseParkButton_; }
    QWidget* spotView() const { return spotView_; }
    QWidget* sofaAndParkView() const { return sofaAndParkView_; }
    MyPageControl* carPageControl() const { return carPageControl_; }

signals:
    // A tab was chosen; `info` for the host's information.
    void tabSelected(bool info);

protected:
    void didAttach() override;

private:
    void buildStrip();
    void selectSeatTab(Button* tab);
    void showTiles(Button* tab);
    void showInfo(bool show);
    void layoutSofaView();
    void layoutParkView();
    void carChooserDidScroll(ScrollView* scrollView);
    void askForBalance();
    int myUserId() const;

    QPointer<QWidget> infoView_;
    QPointer<Button> chooseInfoButton_;
    QPointer<Button> chooseSofaButton_;
    QPointer<Button> chooseParkButton_;
    QPointer<QWidget> chooseImageView_;
    QPointer<QWidget> sofaAndParkView_;
    QPointer<QWidget> spotView_;
    QPointer<QWidget> bottomBgView_;
    QPointer<MyPageControl> carPageControl_;
    QList<std::shared_ptr<TACarInfo>> myCarListArray_;
    int seatIndex_ = 0;
    int parkIndex_ = 0;
    int spotCount_ = 0;
    int parkCarId_ = 0;
};
