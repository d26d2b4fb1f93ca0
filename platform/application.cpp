#include "platform/application.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

Application* shared = nullptr;

}  // namespace

Application::Application(int& argc, char** argv)
{
    // Take our options out before Qt sees the arguments.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offscreen") == 0) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else if (std::strcmp(argv[i], "--screenshot") == 0) {
            if (i + 1 < argc)
                screenshotPath_ = QString::fromLocal8Bit(argv[++i]);
            else
                usageError_ = QStringLiteral("--screenshot needs a file name");
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;

    qtApp_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Luvo"));
    window_ = std::make_unique<Window>();
    shared = this;
}

Application::~Application()
{
    shared = nullptr;
    window_.reset();
}

Application* Application::sharedApplication()
{
    return shared;
}

int Application::exec()
{
    if (!usageError_.isEmpty()) {
        std::fprintf(stderr, "luvo: %s\nusage: luvo [--offscreen] [--screenshot FILE]\n", qPrintable(usageError_));
        return 2;
    }
    window_->show();
    if (!screenshotPath_.isEmpty()) {
        QApplication::processEvents();
        if (!window_->saveScreenshot(screenshotPath_)) {
            std::fprintf(stderr, "luvo: cannot write %s\n", qPrintable(screenshotPath_));
            return 1;
        }
        return 0;
    }
    return QApplication::exec();
}
