// What the gifts feature asks of the room beyond its context: the chat lines of given gifts,
// awards and lucky stars (the room's chat pages), the lucky bag that a won star takes away (the red
// packets' view), and the room's part in the gift panel's buttons (showing the count and target
// lists over the panel, recharging, the toolbar's gift button). The room implements it; tests record
// it. Main thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QWidget;

class RoomGiftsHost {
public:
    virtual ~RoomGiftsHost() = default;

    virtual void addGiftMessage(const QVariantMap& frame, const QString& icon) = 0;
    virtual void addAwardMessage(const QVariantMap& frame) = 0;
    virtual void addLuckyStarMessage(const QVariantMap& frame, const QString& icon) = 0;
    virtual void luckyBagDisappear(int luckyStarId) = 0;

    // The panel closes on a guest's tap: the toolbar's gift button goes off too.
    virtual void giftPanelWantsClose() = 0;
    // Shows a list of the panel's (RoomGifts::kListGiftCount or kListGiftTarget) by `anchor`, `width`
    // wide; the chosen row comes back to RoomGifts::giftListItemChosen.
    virtual void showGiftList(QWidget* anchor, const QStringList& rows, qreal width, int listType) = 0;
    virtual void giftPanelAddMoneyTapped() = 0;
    // A refusal's confirm button: the page that explains the reason (1..7).
    virtual void exclusiveGiftConfirmed(int code) = 0;
};
