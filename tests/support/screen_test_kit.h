// The screen test kit: open a screen in the phone's window, drive it as a finger and a keyboard
// would, run the virtual clock, let the devserver answer, and save what the window shows.
//
//   class FansScreenTest : public ScreenTest {};
//
//   TEST_F(FansScreenTest, ShowsTheFirstPage) {
//       ScopedDevServer server;                              // answers the screen's requests
//       auto* screen = openScreen(new LuvoFansViewController);  // root of a navigation stack
//       waitFor([&] { return screen->rowCount() == 20; });  // replies come on real time
//       tap("followButton");                                 // a view's objectName, or a point
//       type("hello");                                       // into the field being edited
//       advance(3'000);                                      // the toast has gone
//       screenshot("profile", "fans");                       // build/screenshots/profile/fans.png
//                                                            // ($LUVO_SCREENSHOT_DIR/fans.png when set)
//   }
//
// Time is virtual (nothing scheduled runs until advance()); the window is fresh for every test
// and shown offscreen. Screens reach the application through LuvoEntryPoints: install the real
// delegate, or a FakeEntryPoints (tests/support/fake_entry_points.h) to see what a screen asks of it.
#pragma once

#include "platform/uikit/touch.h"
#include "platform/uikit/view_controller.h"
#include "platform/window.h"
#include "tests/support/luvo_test.h"

#include <QPointF>
#include <QString>

class NavigationController;
class AlertView;

class ScreenTest : public VirtualClockTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes `screen` the root of a new LuvoNavigationController and that the window's root; the
    // screen has appeared when this returns.
    template <class Screen>
    Screen* openScreen(Screen* screen)
    {
        openController(screen, true);
        return screen;
    }
    // Makes `controller` itself the window's root (tab controllers, ready-made stacks).
    void openRoot(ViewController* controller) { openController(controller, false); }

    // A tap on the view named `name` (objectName) anywhere in the window, on top first; fails the
    // test when there is none showing.
    void tap(const QString& name);
    // A tap at a point of the window.
    void tap(const QPointF& point);
    // A finger's drag in window points.
    void drag(const QPointF& from, const QPointF& to) { Touch::drag(window, from, to); }
    // Types into the text field or text view being edited; fails the test when none is.
    void type(const QString& text);
    // Lets animations and transitions finish: advances the clock by `ms` and runs the main queue.
    void settle(qint64 ms = 1000);
    // Spins the main loop on real time until `done` (server replies); fails after 20 s (a loaded
    // machine answers late, and only a failing wait ever takes that long).
    void waitFor(const std::function<bool()>& done);

    // Whether a visible label anywhere shows `text` (toasts, dialogs, rows).
    bool showsText(const QString& text) const;

    // Shown and not faded out, inside the window: a view a finger would find.
    bool isShowing(const QWidget* view) const;
    // The view named `name` that shows (a stack under the one on top keeps its own, hidden).
    QWidget* shown(const QString& name) const;
    bool showing(const QString& name) const { return shown(name) != nullptr; }
    // A tap on the view named `name` that shows; fails the test when none does.
    void tapShown(const QString& name);
    // Advances the clock 100 ms at a time until the view named `name` shows; fails after
    // `timeoutMs` of real time.
    void waitUntilShowing(const QString& name, int timeoutMs);
    // Advances the clock 100 ms at a time until a finger on the view named `name` would reach it
    // (nothing covers it, such as the loading overlay of a screen waiting for its reply), then taps
    // it; fails after `timeoutMs` of real time.
    void tapWhenReachable(const QString& name, int timeoutMs);

    // The alert showing on top, or nullptr.
    AlertView* topAlert() const;
    // Taps the button `index` of the alert on top and lets it go.
    void tapAlertButton(int index);

    // Saves the window to $LUVO_SCREENSHOT_DIR/<name>.png, or when that is not set to
    // build/screenshots/<area>/<name>.png (the test binary's folder decides where build/ is), and
    // answers the path.
    QString screenshot(const QString& area, const QString& name);

    Window* window = nullptr;

private:
    void openController(ViewController* controller, bool wrap);
};
