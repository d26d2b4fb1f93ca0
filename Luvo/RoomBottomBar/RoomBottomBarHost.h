// What the bottom bar asks of the room beyond the room's context: the gift panel its gift buttons
// open and close (the gifts feature's), the chat tabs a sent line switches to, the one-time chat
// usage notice, the speech input's end, the sunshine button that shares the bar's row, and the
// choices made in the gift count and target lists the bar shows. The room implements it; tests
// record it. Main thread.
#pragma once

#include "platform/uikit/protocol.h"

#include <QString>

class QWidget;

class RoomBottomBarHost : public Protocol {
public:
    virtual void showHideGiftPanel(bool show) = 0;
    virtual void onPublicChatBtnClicked() = 0;
    virtual void onPrivateChatBtnClicked() = 0;
    // The first chat of a visit shows the usage notice instead: true while it does.
    virtual bool showChatWarning() = 0;
    // The recognizer started over the room, or ended (with an error text, empty for none).
    virtual void speechStarted() = 0;
    virtual void speechEnded(const QString& error) = 0;
    // Another feature's button in the bar's row (the viewer's sunshine), or null.
    virtual QWidget* rowButton() const = 0;
    // A row of a list the room asked the bar to show (`listType`: the gift count, the gift target).
    virtual void listItemChosen(int listType, int row) = 0;
};
