// The normal room's login panel for a guest: a minute after entry (unless the user has logged in,
// the login screen shows, the room is going or the application is not active) it slides up from
// the bottom over a dimmed room with its login and register buttons; a tap on the room's
// background takes it away. The room holds one (`VideoChatViewController::loginPrompt()`) and
// gives it what it asks of the room through its port.
#pragma once

#include "platform/clock.h"

#include <QPointer>

#include <memory>

class LuvoBaseViewController;
class QWidget;

// What the login panel asks of the room that holds it.
class RoomLoginPromptPort {
public:
    virtual ~RoomLoginPromptPort() = default;
    // The room as a screen: its view (the panel's parent), its context, the login and register
    // screens it opens.
    virtual LuvoBaseViewController& screen() = 0;
    // The room is going: no panel any more.
    virtual bool isExiting() const = 0;
    // The application is in sight and active (the minute is for a user who is watching).
    virtual bool isApplicationActive() const = 0;
};

class RoomLoginPrompt {
public:
    explicit RoomLoginPrompt(RoomLoginPromptPort& room) : room_(room) {}

    // For a guest: the panel shows after `delayMs`.
    void startTimer(qint64 delayMs);
    void stopTimer() { timer_.reset(); }
    bool isPending() const { return timer_ != nullptr; }
    // The minute is up: the panel shows unless it is not wanted any more.
    void prompt();

    // The dimming view over the whole room that holds the panel; null while it is away.
    QWidget* panel() const { return panel_; }
    void showHide(bool show);
    // Takes the panel away, then opens the login screen.
    void openLoginScreen();

private:
    RoomLoginPromptPort& room_;
    std::unique_ptr<Timer> timer_;
    QPointer<QWidget> panel_;
};
