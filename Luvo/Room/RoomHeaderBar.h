// The normal room's own bar over the stage: the back button, the host's name (as wide as its text,
// at most 240 points, drawn once as the name is first known) with the host's level icon after it,
// and the video-type menu with the carrier's data-plan button. The bar shows on entry and hides
// itself after five seconds; a tap on the room's background brings it back or takes it away, and
// what shows with it moves along (the video-type drop-down, the carrier button, the seats strip,
// the viewer's sunshine, the lucky stars; the gift star bubble once it has gone). The room holds
// one (`VideoChatViewController::header()`) and gives it what it asks of the room through its port.
#pragma once

#include "platform/clock.h"

#include <QPointer>
#include <QString>

#include <memory>

class Button;
class ImageView;
class Label;
class LuvoBaseViewController;
class QWidget;
class RoomGifts;
class RoomRedPackets;
class RoomState;
class RoomVideoTypeMenu;
class RoomVideoTypeMenuPort;

// What the bar asks of the room that holds it.
class RoomHeaderBarPort {
public:
    virtual ~RoomHeaderBarPort() = default;
    // The room as a screen: the back button leaves it.
    virtual LuvoBaseViewController& screen() = 0;
    virtual const RoomState& roomState() const = 0;
    virtual bool isOwnRoom() const = 0;
    // As the bar goes or comes, the follow and subscription marks are checked again.
    virtual void checkFollow() = 0;
    virtual void checkSubscription() = 0;
    // What moves with the bar: the sunshine and lucky stars, the gift star bubble (null until made),
    // the seats strip and the stage's buttons over it.
    virtual RoomRedPackets* redPackets() const = 0;
    virtual RoomGifts* gifts() const = 0;
    virtual void placeSeatsStrip() = 0;
};

class RoomHeaderBar {
public:
    // Builds the bar, `height` high, across the top of `parent`; it shows. Its video-type menu asks
    // the room through `menu`.
    RoomHeaderBar(RoomHeaderBarPort& room, RoomVideoTypeMenuPort& menu, QWidget* parent, qreal height);
    ~RoomHeaderBar();

    QWidget* view() const { return bar_; }
    Button* backButton() const { return backButton_; }
    Label* hostNameLabel() const { return hostNameLabel_; }
    RoomVideoTypeMenu* videoTypeMenu() const { return videoTypeMenu_.get(); }

    // The host's name, and whether it has been drawn; the level icon.
    void setHostName(const QString& nickname);
    bool hostNameShown() const { return hostNameShown_; }
    void setHostLevel(int actorLevel);

    // Whether the bar shows; a change slides it (and what shows with it) in or out.
    bool isShowing() const { return showing_; }
    void setShowing(bool showing);
    void toggle();
    // The bar hides itself after `delayMs` unless it is toggled first or the hide is cancelled.
    void hideAfter(qint64 delayMs);
    void cancelHide();

private:
    RoomHeaderBarPort& room_;
    QPointer<QWidget> bar_;
    QPointer<Button> backButton_;
    QPointer<Label> hostNameLabel_;
    QPointer<ImageView> levelIcon_;
    std::unique_ptr<RoomVideoTypeMenu> videoTypeMenu_;
    bool hostNameShown_ = false;
    bool showing_ = true;
    TaskHandle hideTask_;
};
