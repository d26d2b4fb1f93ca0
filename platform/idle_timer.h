// The phone's idle timer, on the desktop: the session's screen saver. A screen that must not let
// the display sleep (a room: someone watches without touching anything) disables the timer; while
// it is disabled and the application is in the foreground, the screen saver is
// held off as video players do it: Inhibit on the session bus's org.freedesktop.ScreenSaver, or,
// where the session offers no such service, the X server's screen saver suspended for this client.
// Enabling it again, or the application going to the background, releases the hold. Every call to
// the session bus is asynchronous: a slow or missing service never holds up the main thread.
//
//   IdleTimer::setDisabled(true);    // a room opens
//   IdleTimer::setDisabled(false);   // it is left
//
// Main thread only.
#pragma once

namespace IdleTimer {

void setDisabled(bool disabled);
bool isDisabled();

// Whether the application is in the foreground (not in the background); WindowActivity tells it as
// the application's state changes. True until told.
void setApplicationInForeground(bool inForeground);

} // namespace IdleTimer
