// Composing a red packet: how many packets, how many gifts of which kind (the kinds come from the
// room, 10010273), sent now or after 3, 5 or 10 minutes. The counts are clamped at 30 packets and
// 1000 gifts; a packet of fewer gifts than packets or under 10000 coins is refused, a short balance
// leads to recharge. The values live in the tags of their views (the texts only show them).
// Pushed from the red packet list; sends through the open room. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/PlainPickerView.h"

#include "platform/uikit/table_view.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <memory>

class Button;
class Label;
class TextField;
class Timer;
class RoomRedPackets;

class LuvoDeliverRedPaperViewController : public LuvoBaseViewController,
                                          public TableViewDataSource,
                                          public TableViewDelegate,
                                          public PlainPickerViewDataSource,
                                          public PlainPickerViewDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxRedPapers = 30;
    static constexpr int kMaxGifts = 1000;
    static constexpr qint64 kLeastTotal = 10000;
    static constexpr qint64 kWaitMs = 15'000;
    static constexpr int kActionDeliver = 42;

    LuvoDeliverRedPaperViewController(ViewController* redPaperListView, RoomRedPackets* redPackets,
                                      QObject* parent = nullptr);
    ~LuvoDeliverRedPaperViewController() override;

    void onTFChanged(TextField* field);
    void onGiftCellBtn(Button* sender);
    void onBtnGiftSelect();
    void onBtnDeliverNow();
    void onBtnDeliverDelay();
    void onBtnTimeSelect();
    void onBtnMask();
    void onBtnDeliver();
    void onReceiveRedPaperMessage(const QVariantMap& userInfo);
    void onTimer();
    void setGiftValue();
    bool isInputValid();

    TextField* tf1() const { return tf1_; }
    TextField* tf2() const { return tf2_; }
    Button* btnDeliver() const { return btnDeliver_; }
    Button* btnTimeSelect() const { return btn_Time_Select_; }
    Button* btnGiftSelect() const { return btn_Gift_Select_; }
    Label* lblShowMoney() const { return lblShowMoney_; }
    TableView* giftTableView() const { return giftTableView_; }
    PlainPickerView* plainPicker() const { return plainPicker_; }
    const QStringList& pickerTitles() const { return pickerTitles_; }

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int numberOfComponentsInPickerView(PlainPickerView* picker) override { return 1; }
    int pickerViewNumberOfRowsInComponent(PlainPickerView* picker, int component) override;
    QString pickerViewTitleForRowForComponent(PlainPickerView* picker, int row, int component) override;
    QWidget* pickerViewViewForRowForComponent(PlainPickerView*, int, int) override { return nullptr; }
    void pickerViewDidSelectRowInComponent(PlainPickerView* picker, int row, int component) override;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildViews();
    void setSegment(Button* button, bool selected, bool left);
    QString giftTitle(const QVariantMap& gift) const;
    void closePicker(int row);

    QPointer<RoomRedPackets> redPackets_;
    QPointer<ViewController> redPaperListViewCtrller_;
    QVariantList giftList_;
    QStringList pickerTitles_;
    std::unique_ptr<Timer> timeOverin30Seconds_;
    QPointer<PlainPickerView> plainPicker_;
    QPointer<TextField> tf1_, tf2_;
    QPointer<Button> btn_Gift_Select_, btnDeliverNow_, btnDeliverDelay_, btn_Time_Select_, btnDeliver_, btnMask_;
    QPointer<Label> lblWord1_, lblWord2_, lblWord3_, lblShowMoney_;
    QPointer<View> tfBg4_, plainPickerParent_, listContainer_;
    QPointer<TableView> giftTableView_;
};
