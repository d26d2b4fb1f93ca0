// The application object: owns the Qt application and the phone's window.
//
//   luvo [--offscreen] [--screenshot FILE] [--after SECONDS] [--open-url URL] [--help]
//
// --offscreen renders without a display; --screenshot shows the window, writes what it shows to
// FILE as a PNG and exits, --after SECONDS seconds after launch when given (the application's
// timed start-up steps run meanwhile). --open-url launches the application as a link would, with
// the URL in the launch options. --help (or -h) prints the usage and the environment variables
// and exits.
#pragma once

#include "platform/application_delegate.h"
#include "platform/window.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QApplication;
class WindowActivity;

class Application {
public:
    // Reads the options above (removing them), then makes the Qt application with the rest.
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* sharedApplication();
    Window& keyWindow() { return *window_; }

    // Shows the window and runs the main loop; returns the exit code.
    int exec();
    // The platform's start: launches `delegate` with the launch options of the command line, runs
    // the main loop with the window's activity events going to the delegate (WindowActivity), and
    // tells it of the termination. The delegate must outlive the call.
    int run(ApplicationDelegate* delegate);
    ApplicationDelegate* delegate() const { return delegate_.get(); }

private:
    void watchWindowActivity();

    WeakDelegate<ApplicationDelegate> delegate_;
    QVariantMap launchOptions_;
    qint64 screenshotAfterMs_ = 0;
    QString screenshotPath_;
    QString usageError_;
    std::unique_ptr<QApplication> qtApp_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<WindowActivity> activity_;
};
