// A real desktop for tests: an X server of the test's own (Xvfb on a display no one else uses) with
// a window manager (Openbox, on a configuration of its own), and the hands of a user on it through
// xdotool: move a window, minimise it, bring it back, give another application's window the focus.
// While it lives, the process's DISPLAY names it; create it before the process opens a display.
// No Qt; link luvo_test_desktop.
//
//   ScopedDesktop desktop;                          // started; stopped and removed on destruction
//   ASSERT_TRUE(desktop.ok()) << desktop.errorLog();
//   const auto other = desktop.openOtherWindow();   // another application's window, focused
//   desktop.minimise(window); desktop.activate(window);
#pragma once

#include "tests/support/child_process.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace luvotest {

class ScopedDesktop {
public:
    // Where the desktop shows a window: its frame's inside (the client area) in screen pixels.
    struct Place {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Place&) const = default;
        friend void PrintTo(const Place& place, std::ostream* out)
        {
            *out << place.width << "x" << place.height << " at (" << place.x << ", " << place.y << ")";
        }
    };

    ScopedDesktop(); // starts at once; see ok()
    ~ScopedDesktop();
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;

    bool ok() const { return ok_; }
    // ":N", the value DISPLAY holds while the desktop lives.
    const std::string& display() const { return display_; }
    std::string errorLog() const;

    // The top-level windows shown (mapped) whose title is `title` exactly, as the X server lists them.
    std::vector<unsigned long> windowsTitled(const std::string& title) const;
    std::optional<Place> placeOf(unsigned long window) const;
    // What the window manager says of the window: minimised (_NET_WM_STATE_HIDDEN), and which
    // window holds the focus (_NET_ACTIVE_WINDOW; 0 when none).
    bool isMinimised(unsigned long window) const;
    unsigned long activeWindow() const;

    // A user's hands, through the window manager; each returns once the manager has done it.
    bool move(unsigned long window, int x, int y);
    bool minimise(unsigned long window);
    bool activate(unsigned long window); // raised, restored when minimised, focused
    // Another application's window (xmessage), shown and given the focus; 0 when it failed.
    unsigned long openOtherWindow();

private:
    // Runs `argv` on this display and returns its standard output; nullopt when it failed.
    std::optional<std::string> run(const std::vector<std::string>& argv) const;

    std::string dir_;
    std::string display_;
    std::string previousDisplay_;
    bool hadDisplay_ = false;
    bool ok_ = false;
    ChildProcess server_;
    ChildProcess manager_;
    ChildProcess other_;
};

} // namespace luvotest
