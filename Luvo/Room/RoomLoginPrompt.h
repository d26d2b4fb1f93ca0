// The normal room's login panel for a guest: a minute after entry (unless the user has logged in,
// the login screen shows or the room is going) it slides up from the bottom over a dimmed room with
// its login and register buttons; a tap on the room's background takes it away. The room holds one
// (`VideoChatViewController::loginPrompt()`).
#pragma once

#include "platform/clock.h"

#include <QPointer>

#include <memory>

class QWidget;
class VideoChatViewController;

class RoomLoginPrompt {
public:
    explicit RoomLoginPrompt(VideoChatViewController& room) : room_(room) {}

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
    VideoChatViewController& room_;
    std::unique_ptr<Timer> timer_;
    QPointer<QWidget> panel_;
};
