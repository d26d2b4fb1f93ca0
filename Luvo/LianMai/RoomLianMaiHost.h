// What co-hosting asks of the room beyond the room's context: the signed-in user's id as the room
// keeps it, the room's playback (the co-host hears the room's audio while on air), the own-camera
// flag, the chat tabs, the feature box's mic-order button, the co-host button's place beside the
// seats strip, the queue list's place above the chat, the room's alert, the in-app web page (the
// shop), and leaving the room. The room implements it.
#pragma once

#include "platform/uikit/protocol.h"

#include <QString>
#include <QtGlobal>

class JyBadgeBtn;
class QWidget;

class RoomLianMaiHost : public Protocol {
public:
    virtual int myUserId() const = 0;
    // The room's socket is up (a room reset for a retry has nobody to tell).
    virtual bool isConnected() const = 0;
    virtual void stopVideo() = 0;
    virtual void playVideo() = 0;
    virtual void playAudio() = 0;
    // While this user's camera shows, gifts and banners are dropped and the seats strip steps aside.
    virtual void setOwnCameraShowing(bool showing) = 0;
    // The public or the private chat tab is selected.
    virtual bool isChatTabSelected() const = 0;
    // As a tap on the feature-box tab.
    virtual void selectFeatureBox() = 0;
    // The feature box's mic-order button; null in the own room.
    virtual JyBadgeBtn* maiXuButton() const = 0;
    // Sets the co-host button's top: `restingTop`, or just above the seats strip while it shows.
    virtual void placeConnectButton(QWidget* button, qreal restingTop) = 0;
    // Puts the queue list in the room, above the public chat.
    virtual void addListView(QWidget* list) = 0;
    // The room's alert with one button.
    virtual void alert(const QString& message) = 0;
    // Pushes the in-app web page over the room; nothing without a navigation stack.
    virtual void openWebPage(const QString& title, const QString& url) = 0;
    // The user leaves the room (as the back button, without asking again).
    virtual void leaveRoom() = 0;
};
