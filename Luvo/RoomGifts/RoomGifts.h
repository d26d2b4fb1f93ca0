// The room's gifts: the gift list kept by version, the viewer's stock, given gifts with their
// chat lines and animations, award banners, refusals of exclusive gifts and of a stock shortfall,
// the lucky-star award; the gift panel (made on first use over the room), the gift star bubble
// (RoomGiftStar) and the one animation player. It writes the gifts area of the room state and
// registers its frames with itself as owner. Its chat lines, the lucky bag a star takes and the
// closed panel go out as the context's events; the room shows the panel's lists and recharges.
#pragma once

#include "Luvo/RoomFeature/RoomFeature.h"
#include "Luvo/RoomGifts/RoomGiftPlayer.h"

#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class LuvoRoomGiftPanel;
class RoomGiftStar;

class RoomGifts : public RoomFeature {
    Q_OBJECT
public:
    // Gifts worth this many coins or more in one frame are animated.
    static constexpr qint64 kGiftAnimationMinCoins = 1000;
    // The catalogue id of the stock tab.
    static constexpr int kStoreCatalogId = 9999;
    // The room's dialogs for a refused exclusive gift and for a stock shortfall.
    static constexpr int kNoticeModeExclusiveGift = 8;
    static constexpr int kNoticeModeStoreGift = 10;

    // Which given gifts the room takes and which of them play: by default this room's frames only,
    // animated when worth kGiftAnimationMinCoins or more; the HD viewer takes every frame and
    // animates it from a number of pieces.
    struct GiftRule {
        bool thisRoomOnly = true;
        qint64 minCoins = kGiftAnimationMinCoins;
        int minCount = 0;
    };

    RoomGifts();
    explicit RoomGifts(GiftRule rule);
    ~RoomGifts() override;

    RoomGiftPlayer& player() { return player_; }

    // The panel, made on first use over the room (below it, closed).
    LuvoRoomGiftPanel* panel();
    // Null until made.
    LuvoRoomGiftPanel* existingPanel() const;
    // Slides the panel up over the bottom of the room, or back below it.
    void showHidePanel(bool show);
    // What the room chose, shown on the panel once it exists.
    void setPanelCount(int count);
    void setPanelTarget(const QString& nickname);

    // The gift star bubble and its button on `stage` (the room makes them with its views; the
    // bubble goes on `overlay`, over the gift panel).
    RoomGiftStar* makeGiftStar(QWidget* stage, QWidget* overlay);
    RoomGiftStar* giftStar() const { return giftStar_.get(); }

    // The count and the recipient, chosen in the lists the panel's buttons open (the room shows
    // them by the buttons): the counts below, the state's gift recipients (the host's record names
    // the host, a name tap or the chat page another user).
    static constexpr int kListGiftCount = 2;
    static constexpr int kListGiftTarget = 3;
    static int giftCountForRow(int row);
    int giftCount() const { return panelCount_.value_or(1); }
    QString giftTargetName() const { return panelTarget_; }
    // Who a gift goes to: the chosen recipient, the host until one is chosen.
    int giftTargetUserId() const;
    // Chooses the recipient: selected again when listed, else added.
    void addUserToGiftList(int userId, const QString& name);
    void onGiftCountBtnClicked();
    void onGiftTargetBtnClicked();
    void giftListItemChosen(int listType, int row);
    void setBalance(qint64 money);
    // The signed-in user's balance, as the room shows again.
    void refreshBalance();
    bool storeGiftTabSelected() const;

    // A reconnection stops what plays; leaving lets the workers go at once, not when the room is
    // destroyed: a banner's worker sleeping out its slide would hold the application's exit.
    void reset() override;
    void leave() override;
    NoticeReply noticeConfirmed(int noticeMode) override;

    // The frames (public for the room's tests).
    void onReceiveGiftListMsg(const QVariantMap& frame);
    void onReceiveStoreGiftListMsg(const QVariantMap& frame);
    void onReceiveStoreGiftCountMsg(const QVariantMap& frame);
    void onReceiveStoreGiftFailedMsg(const QVariantMap& frame);
    void onReceiveGiftMsg(const QVariantMap& frame);
    void onReceiveAwardsMsg(const QVariantMap& frame);
    void onReceiveExclusiveGiftMsg(int code);
    void onReceiveLuckyStarAwardMsg(const QVariantMap& frame);

protected:
    void didAttach() override;

private:
    class PanelBridge;
    using ChatLine = RoomEvent<const QVariantMap&, const QString&> RoomGiftEvents::*;
    // The frame's gift with its resource addresses; its chat line goes out as the event `line`.
    std::shared_ptr<GiftInfo> giftWithChatLine(const QVariantMap& frame, ChatLine line);
    void queueAnimation(const std::shared_ptr<GiftInfo>& gift, int count);
    void storeTabChanged();
    // The panel's own send button and its stock shortfall's confirm.
    void sendGift(int targetUserId, int giftId, int count, bool fromStore);

    GiftRule rule_;
    std::unique_ptr<PanelBridge> bridge_;
    QPointer<LuvoRoomGiftPanel> panel_;
    qint64 balance_ = -1;           // none yet
    std::optional<int> panelCount_; // the count and target the room chose, for a panel made later
    QString panelTarget_;
    int selGiftToIndex_ = 0;
    // The open dialogs' subjects: the refusal's reason, the count the shortfall offers.
    int exclusiveCode_ = 0;
    int storeCount_ = 0;
    std::unique_ptr<RoomGiftStar> giftStar_;
    // Its destructor lets the workers go first; the room stops it before its own views go.
    RoomGiftPlayer player_;
};
