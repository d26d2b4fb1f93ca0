// What the chat asks of the room beyond the room's context: that the room may join once both pages
// have loaded, the private tab's unread badge, the live-chat mode's one-time usage notice, the user
// menu and the web site's links a page's taps open, the history screen's choices on a name (the
// gift panel, the chat field and the tabs are the room's) and pushing a history screen. The room
// implements it; tests record it. Main thread.
#pragma once

#include "platform/uikit/protocol.h"

#include <QString>

class ViewController;

class RoomChatPagesHost : public Protocol {
public:
    // Both chat pages have loaded (once).
    virtual void chatPagesLoaded() = 0;
    // The unread private count changed.
    virtual void privateCountChanged() = 0;
    virtual void showLiveChatWarning() = 0;
    // A name tapped on a page, and a link of the web site tapped (by event number).
    virtual void showUserMenu(int userId, const QString& nickname, bool isMys) = 0;
    virtual void openChatLink(int link) = 0;
    // The history screen's choices on a name: a gift to the user, a chat with the user.
    virtual void sendGiftAndName(int userId, const QString& nickname) = 0;
    virtual void chatWithAndNameIsPrivate(int userId, const QString& nickname, bool isPrivate) = 0;
    // Pushes a history screen over the room (the navigation stack owns it).
    virtual void pushHistory(ViewController* history) = 0;
};
