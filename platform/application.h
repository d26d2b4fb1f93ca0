// The application object: owns the Qt application and the phone's window.
//
//   luvo [--offscreen] [--screenshot FILE]
//
// --offscreen renders without a display; --screenshot shows the window, writes what it shows to
// FILE as a PNG and exits.
#pragma once

#include "platform/window.h"

#include <QString>

#include <memory>

class QApplication;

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

private:
    QString screenshotPath_;
    QString usageError_;
    std::unique_ptr<QApplication> qtApp_;
    std::unique_ptr<Window> window_;
};
