// The normal room's gift panel, which slides up from the bottom of the room: a row of catalogue
// tabs (one per catalogue of the room's gift list, plus the viewer's stock in a normal room),
// pages of gift buttons (two rows of four), page dots, the target, count and send buttons, and the
// viewer's balance with the add-money button. Tapping a gift selects it, or explains through the
// room why it may not be sent; the send button first flies a copy of the selected icon towards the
// video when the viewer can pay for one.
//
// The panel takes plain records; what it needs of the room (the login check, the stock request,
// the restriction notice, closing, the send itself, the count and target lists, recharging) it
// asks of its delegate. Main thread only.
#pragma once

#include "Luvo/Common/MyPageControl.h"
#include "Luvo/RoomGifts/GiftButton.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <memory>

class MeInfo;

class LuvoRoomGiftPanelDelegate : public Protocol {
public:
    // Whether a user is logged in; when not, the room asks for a login (its own login panel).
    virtual bool giftPanelIsUserLogined() { return true; }
    // The logged-in user's record (the money a fly needs, the gifts only some may send).
    virtual std::shared_ptr<MeInfo> giftPanelCurrentUser() { return nullptr; }
    // A guest's tap: the toolbar's gift button goes off and the panel closes.
    virtual void giftPanelWantsClose() {}
    // The stock tab was chosen: ask the room server for the user's stock.
    virtual void giftPanelSendGetStoreGiftMsg() {}
    // A restricted gift was tapped: the room's notice of why (the gift's `belong` code).
    virtual void giftPanelShowExclusiveGift(int code) {}
    // The send button with a selected gift.
    virtual void giftPanelSendGift(const std::shared_ptr<GiftInfo>& gift, int count, bool fromStore) {}
    virtual void giftPanelShowToast(const QString& text) {}
    // The count, target and add-money buttons: the room shows its lists over the panel's buttons
    // and sets the choice back (setGiftCount, setTargetLabel), or opens the recharge screen.
    virtual void giftPanelCountTapped() {}
    virtual void giftPanelTargetTapped() {}
    virtual void giftPanelAddMoneyTapped() {}
};

class LuvoRoomGiftPanel : public View, public ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr int kStoreCatalogId = GiftButton::kStoreCatalogId;
    static constexpr qreal kPageWidth = 320;
    static constexpr qreal kContentHeight = 150;
    static constexpr qreal kTabWidth = 64;
    static constexpr qreal kTabHeight = 30;
    static constexpr qreal kHeight = 272;
    static constexpr qint64 kSlideMs = 250;
    static constexpr qint64 kFlyMs = 500;

    LuvoRoomGiftPanel();

    void setDelegate(LuvoRoomGiftPanelDelegate* delegate) { delegate_ = delegate; }
    // The room's mode: only a normal room (0) has the stock tab; an HD-mode room (above 0) has no
    // target picker, its target shows in a plain label kHDTargetGrowth points wider.
    void setRoomMode(int roomMode);
    static constexpr qreal kHDTargetGrowth = 30;

    // Styles the fixed controls.
    void initGiftPanel();
    // Builds the catalogue tabs from the room's list and shows the lowest catalogue.
    void setGiftPanelContent(const QList<std::shared_ptr<GiftInfo>>& giftArray);
    void onGiftCatalogBtnClicked(Button* tab);
    void resetGiftTabContent();
    void setGiftTabContent(const QList<std::shared_ptr<GiftInfo>>& gifts);
    // The stock is empty: its picture in place of the pages.
    void showEmptyStoreGift();
    void onSingleGiftBtnClicked(GiftButton* button);
    // 0 when the viewer (`user`, nullptr for a guest) may send the gift, else the gift's `belong`.
    static int checkGiftBelong(const GiftInfo& gift, const MeInfo* user);
    // The selection's fly towards the video, when the viewer has the coins for one gift.
    void animateSelectedGiftLayer();
    // A guest is asked to log in and the panel closes; without a selected gift, a toast.
    void onSendGiftBtnClicked();
    // Slides the panel up to the bottom of a room view `roomViewHeight` high, or below it.
    void showHideGiftPanel(bool show, qreal roomViewHeight);

    bool storeGiftTabSelected() const { return storeGiftTabSelected_; }
    void clearSelectedGift() { selGift_.reset(); }
    std::shared_ptr<GiftInfo> selectedGift() const { return selGift_.lock(); }
    int giftCount() const { return giftCount_; }
    void setGiftCount(int count);
    // The chosen recipient's name on the target button.
    void setTargetLabel(const QString& nickname);
    // The balance, already formatted.
    void setMoneyText(const QString& text);
    int giftPageControlIndex() const { return giftPageControlIndex_; }

    ScrollView* tabScroll() const { return tabScroll_; }
    ScrollView* contentScroll() const { return contentScroll_; }
    MyPageControl* giftPageControl() const { return giftPageControl_; }
    Button* sendGiftBtn() const { return sendGiftBtn_; }
    Button* giftCountBtn() const { return giftCountBtn_; }
    Button* giftTargetBtn() const { return giftTargetBtn_; }
    Button* addMoneyBtn() const { return addMoneyBtn_; }
    Label* countLabel() const { return countLabel_; }
    Label* targetLabel() const { return targetLabel_; }
    Label* moneyLabel() const { return moneyLabel_; }
    QList<Button*> tabs() const;
    QList<GiftButton*> giftButtons() const;
    // The fly while it moves, else nullptr.
    ImageView* flyingGift() const { return flyingGift_; }
    // Where the fly ends, in the selected button's coordinates.
    QPointF flyTarget() const { return flyTarget_; }

    // ScrollViewDelegate: the page dots follow the gift pages while they move.
    void scrollViewDidScroll(ScrollView* scrollView) override;

private:
    // The delegate's (null without one).
    std::shared_ptr<MeInfo> currentUser() const;
    Button* makeTab(int tag, const QString& title, qreal x);
    void animationDidStop();

    WeakDelegate<LuvoRoomGiftPanelDelegate> delegate_;
    int roomMode_ = 0;
    QList<std::shared_ptr<GiftInfo>> giftArray_;
    std::weak_ptr<GiftInfo> selGift_;
    bool storeGiftTabSelected_ = false;
    int giftPageControlIndex_ = 0;
    int giftCount_ = 1;
    QPointer<ScrollView> tabScroll_;
    QPointer<ScrollView> contentScroll_;
    QPointer<MyPageControl> giftPageControl_;
    QPointer<Button> giftTargetBtn_;
    QPointer<Button> giftCountBtn_;
    QPointer<Label> countLabel_;
    QPointer<Label> targetLabel_;
    QPointer<Button> sendGiftBtn_;
    QPointer<Label> moneyLabel_;
    QPointer<Button> addMoneyBtn_;
    QPointer<ImageView> flyingGift_;
    QPointF flyTarget_;
};
