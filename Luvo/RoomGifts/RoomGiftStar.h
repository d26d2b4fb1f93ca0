// The gift star bubble of the normal room: the star button on the stage, shown once the bar has gone
// while the host has star gifts, and the bubble it shows and hides (LuvoGiftStarView), made over the
// room the first time the host's star gifts come. The gifts feature holds it; the room makes it with
// its views, and a tap on the room's background closes the bubble first.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/RoomGifts/LuvoGiftStarView.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class Button;
class QObject;
class QWidget;

class RoomGiftStar {
public:
    // The button goes on `stage`, hidden; the bubble will go on `overlay`. `beforeShow` runs before
    // each show (the gift panel is made first, so that it lies under the bubble).
    RoomGiftStar(QObject* owner, QWidget* stage, QWidget* overlay, std::function<void()> beforeShow);

    Button* button() const { return button_; }
    // Null until the host's star gifts first came.
    LuvoGiftStarView* bubble() const { return bubble_; }

    // The host's star gifts in the bubble (made on first use, hidden until the button shows it).
    void show(const QString& hostName, const QList<std::shared_ptr<GiftInfo>>& stars);
    // The button's tap: shows or hides the bubble.
    void toggle();
    // Hides the bubble if it shows; answers whether it did.
    bool hideBubble();
    // The bar has gone: the button shows when the host has star gifts.
    void barGone(bool hasStars);

private:
    QPointer<QWidget> overlay_;
    std::function<void()> beforeShow_;
    QPointer<Button> button_;
    QPointer<LuvoGiftStarView> bubble_;
};
