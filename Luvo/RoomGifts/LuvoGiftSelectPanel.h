// The full-screen room's gift panel: a narrow panel that slides in from the right edge, with pages
// of gift cells (three to a row, two rows), a send button, a count button with a grid of preset
// counts, the viewer's balance and a recharge button. It keeps its own copy of the gift list (by
// version, as every holder does) and reports the viewer's choices to its delegate.
// Main thread only.
#pragma once

#include "Luvo/RoomGifts/GiftListVersioning.h"
#include "Luvo/RoomGifts/LuvoGiftSelectPanelCell.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view.h"

#include <QPointer>

class LuvoGiftSelectPanel;

// All optional.
class LuvoGiftSelectPanelDelegate : public Protocol {
public:
    virtual void LuvoGiftSelectPanelSendGiftButtonClickedWithGiftIdAndGiftCount(LuvoGiftSelectPanel* panel, int giftId,
                                                                                int giftCount)
    {}
    virtual void LuvoGiftSelectPanelDisPlayRechargeButtonClicked(LuvoGiftSelectPanel* panel) {}
    virtual void LuvoGiftSelectPanelDisPlayWillExitFromMainView(LuvoGiftSelectPanel* panel) {}
};

class LuvoGiftSelectPanel : public View, public ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr qreal kPanelWidth = 290;
    static constexpr qreal kCellStride = 80;
    static constexpr qint64 kSlideMs = 200;

    static LuvoGiftSelectPanel* create();

    // A gift list reply (room frame 10010207): the list by version, then the pages.
    void updateWithGiftDictionary(const QVariantMap& reply);
    // A list the room keeps already (the room state's, after its gift list reply): the pages.
    void setGifts(const GiftListHolder& gifts);
    // Parks the panel off the right edge, hidden.
    void hide();
    // Slides it in; the recharge button shows only when asked for.
    void animateToShow(bool showRecharge);
    void animateToHide();
    void updateMoneyWithMoneyNumber(qint64 coins);

    void setDelegate(LuvoGiftSelectPanelDelegate* delegate) { delegate_ = delegate; }
    LuvoGiftSelectPanelDelegate* delegate() const { return delegate_.get(); }

    // The actions of the panel's buttons and cells.
    void onClickSendButtonAction();
    void giftSendCountClicked();
    void onClickRechargeButton();
    void panelExitButton();
    void actionForClickGiftCell(LuvoGiftSelectPanelCell* cell);
    void countSelectCellClicked(Button* cell);

    const GiftListHolder& gifts() const { return holder_; }
    ScrollView* giftContainerScrollView() const { return giftContainerScrollView_; }
    View* countSelectPanel() const { return countSelectPanel_; }
    Button* sendGiftCount() const { return sendGiftCount_; }
    Button* rechargeButton() const { return rechargeButton_; }
    Label* moneyLabel() const { return MoneyLabel_; }
    LuvoGiftSelectPanelCell* currentCell() const { return currentLuvoGiftSelectPanelCell_; }
    Button* currentCountSelectCell() const { return currentCountSelectCell_; }
    QList<LuvoGiftSelectPanelCell*> cells() const;
    // The landscape screen: the main screen's bounds with the long side as width.
    static QRectF getNormalScreen();

private:
    LuvoGiftSelectPanel();
    void configureAllViews();
    void configureGiftDisplayScrollView();
    void configureSendGiftButton();
    void configureSendGiftCountBackgroundView();
    void configureCountSelectPanel();
    Button* createSelectCellWithCountAndFrame(int count, const QRectF& frame);
    void initGiftDisplayView();
    void initSelectedGiftTabPanelWithGiftArray(const QList<std::shared_ptr<GiftInfo>>& gifts);
    void initSinglePageGift(const QList<std::shared_ptr<GiftInfo>>& gifts, int page, qreal rest, int cellNumber);
    QRectF caclulateCellFrame(int page, qreal rest, int cellIndex, int cellNumber) const;
    void createGiftCellWithGiftInfoAndFrameAndIfSelectDefault(const GiftInfo& gift, const QRectF& frame, bool selected);
    qreal caclulateRestWithCellNumber(int cellNumber) const;
    int caculateCellNumber() const;
    static int caculatePageNumberWithAllGiftNumberAndCellNumber(int giftCount, int cellNumber);
    static int myDivisionWithDivisionedNumberAndDivisionNumber(qreal a, qreal b);

    WeakDelegate<LuvoGiftSelectPanelDelegate> delegate_;
    GiftListHolder holder_;
    QList<int> countArray_;
    QPointer<View> topGiftTabView_;
    QPointer<Label> titleLabel_;
    QPointer<View> giftContainerView_;
    QPointer<ScrollView> giftContainerScrollView_;
    QPointer<View> moneyView_;
    QPointer<Label> MoneyLabel_;
    QPointer<Button> rechargeButton_;
    QPointer<View> SendGiftView_;
    QPointer<Label> giftNumberLabel_;
    QPointer<Button> sendGiftCount_;
    QPointer<Button> sendGiftButton_;
    QPointer<Button> exitButton_;
    QPointer<View> countSelectPanel_;
    QPointer<Button> currentCountSelectCell_;
    QPointer<LuvoGiftSelectPanelCell> currentLuvoGiftSelectPanelCell_;
};
