/*
 * Checks the application's shell from outside and from within. One test starts the built program
 * as a child process and judges it by its exit code and the PNG it writes; the others work on
 * widgets in the test's own process. For the activity test, a table of desktop steps is played on
 * a plain widget, a recording delegate collects the callbacks that follow, and both the list of
 * calls and the final state are compared with the row.
 */
#include "tests/support/luvo_test.h"

#include "platform/window.h"
#include "platform/window_activity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include <vector>

namespace {

TEST(Application, ScreenshotOfTheWindowIsAPhoneSizedPng)
{
#ifdef __SANITIZE_THREAD__
    // QProcess starts children with a clone the thread checker cannot follow; its bookkeeping
    // then reports races that are not there in every later test.
    GTEST_SKIP() << "starts a process";
#endif
    // The program is expected beside the test binary, so it has to be built before this test can
    // run.
    const QString luvo = QCoreApplication::applicationDirPath() + "/luvo";
    ASSERT_TRUE(QFileInfo(luvo).isExecutable()) << luvo.toStdString();
    const QString shot = sandboxPath() + "/shot.png";
    QProcess process;
    process.start(luvo, {"--offscreen", "--screenshot", shot});
    ASSERT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    QFile file(shot);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // peek leaves the file where it was; the eight bytes are the PNG signature, which tells a real
    // PNG from a file that merely has the name.
    EXPECT_TRUE(file.peek(8).startsWith("\x89PNG\r\n\x1a\n"));
    const QImage image(shot);
    EXPECT_EQ(image.size(), QSize(320, 568));

    // The option without its path is a usage error: the program must end by itself with code 2,
    // not hang or write somewhere.
    QProcess bad;
    bad.start(luvo, {"--offscreen", "--screenshot"});
    ASSERT_TRUE(bad.waitForFinished(30'000));
    EXPECT_EQ(bad.exitCode(), 2);
}

TEST(Window, RootViewFillsThePhoneScreen)
{
    Window window;
    auto* root = new QWidget;
    root->setStyleSheet("background: rgb(96, 184, 234)");
    root->setAttribute(Qt::WA_StyledBackground);
    window.setRootView(root);
    EXPECT_EQ(root->geometry(), QRect(0, 0, 320, 568));
    const QImage image = window.snapshot();
    ASSERT_EQ(image.size(), QSize(320, 568));
    // (160, 284) is the centre of 320 x 568, so the root's colour there shows that the view was
    // really painted and not just given its geometry.
    EXPECT_EQ(QColor(image.pixel(160, 284)), QColor(96, 184, 234));
}

// What the platform told the application, in order.
class RecordingDelegate : public QObject, public ApplicationDelegate {
public:
    // Each callback adds one word, so a single list comparison checks the order and also catches a
    // callback that came twice.
    void applicationWillResignActive() override { calls << "resign"; }
    void applicationDidEnterBackground() override { calls << "background"; }
    void applicationWillEnterForeground() override { calls << "foreground"; }
    void applicationDidBecomeActive() override { calls << "active"; }
    QStringList calls;
};

enum class Desk { FocusLost, FocusBack, Minimised, Restored, Hidden, Shown, Locked, Unlocked, AppHidden };

// What the desktop does to the window (offscreen, the window manager's part is played here).
void play(Desk step, QWidget& window)
{
    // A change of focus reaches an application in two ways, as an event to the window and as the
    // application's state signal; both are played. sendEvent delivers before it returns, so the
    // event can live on the stack and its effects are there for the next step.
    const auto focus = [&window](bool in) {
        QEvent event(in ? QEvent::WindowActivate : QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&window, &event);
        emit qApp->applicationStateChanged(in ? Qt::ApplicationActive : Qt::ApplicationInactive);
    };
    switch (step) {
    case Desk::FocusLost: focus(false); break;
    case Desk::FocusBack: focus(true); break;
    case Desk::Minimised: window.showMinimized(); break;
    case Desk::Restored: window.showNormal(); break;
    case Desk::Hidden: window.hide(); break;
    case Desk::Shown: window.show(); break;
    case Desk::Locked:
    case Desk::Unlocked: break; // the activity's own input, below
    // Only the signal is sent; the widget itself stays visible, so the background state has to
    // come from the application's state alone.
    case Desk::AppHidden: emit qApp->applicationStateChanged(Qt::ApplicationHidden); break;
    }
}

struct ActivityRow {
    const char* name;
    std::vector<Desk> steps;
    QStringList calls; // after the launch's activation
    ApplicationState state;
};

TEST(WindowActivity, TheDesktopsWindowStatesAsThePhonesForegroundAndBackground)
{
    // Focus alone yields no calls in the rows below; leaving yields this pair once, and coming
    // back adds the other. Minimised, locked, then restored gives just the first pair: the lock
    // adds no second one, and the restored window stays in the background while the screen is
    // locked.
    const QStringList away{"resign", "background"};
    const QStringList back{"foreground", "active"};
    const ActivityRow rows[] = {
        {"focus lost", {Desk::FocusLost}, {}, ApplicationState::Active},
        {"focus lost for a while, then back", {Desk::FocusLost, Desk::FocusBack}, {}, ApplicationState::Active},
        {"minimised", {Desk::Minimised}, away, ApplicationState::Background},
        {"restored", {Desk::Minimised, Desk::Restored}, away + back, ApplicationState::Active},
        {"hidden", {Desk::Hidden}, away, ApplicationState::Background},
        {"shown", {Desk::Hidden, Desk::Shown}, away + back, ApplicationState::Active},
        {"minimised after the focus went", {Desk::FocusLost, Desk::Minimised}, away, ApplicationState::Background},
        {"screen locked", {Desk::Locked}, away, ApplicationState::Background},
        {"screen unlocked", {Desk::Locked, Desk::Unlocked}, away + back, ApplicationState::Active},
        {"restored under the lock",
         {Desk::Minimised, Desk::Locked, Desk::Restored},
         away,
         ApplicationState::Background},
        {"the desktop hides the application", {Desk::AppHidden}, away, ApplicationState::Background},
    };
    for (const ActivityRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh objects for every row, so no state carries over. The activity is declared last and
        // therefore destroyed first, while the window and the delegate it was given still exist.
        QWidget window;
        RecordingDelegate delegate;
        WindowActivity activity(&window, &delegate);
        EXPECT_EQ(WindowActivity::applicationState(), ApplicationState::Inactive); // launching
        window.show();
        EXPECT_EQ(delegate.calls, QStringList{"active"}); // the launch's activation
        delegate.calls.clear();
        for (Desk step : row.steps) {
            if (step == Desk::Locked || step == Desk::Unlocked)
                activity.setScreenLocked(step == Desk::Locked);
            else
                play(step, window);
        }
        EXPECT_EQ(delegate.calls, row.calls);
        EXPECT_EQ(WindowActivity::applicationState(), row.state);
    }
    // Nothing watches a window: the application counts as active.
    EXPECT_EQ(WindowActivity::applicationState(), ApplicationState::Active);
}

} // namespace
