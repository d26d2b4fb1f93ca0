#include "platform/application.h"

#include "platform/clock.h"
#include "platform/startup_timing.h"
#include "platform/window_activity.h"

#include <QApplication>
#include <QDBusConnection>
#include <QOpenGLContext>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

Application* shared = nullptr;

const char kUsage[] =
    "usage: luvo [--offscreen] [--screenshot FILE [--after SECONDS]] [--open-url URL] [--skip-guides]\n"
    "            [--help]\n"
    "\n"
    "  --offscreen         render without a display\n"
    "  --screenshot FILE   write what the window shows to FILE (PNG) and exit\n"
    "  --after SECONDS     take the screenshot that many seconds after launch (fractions allowed)\n"
    "  --open-url URL      launch as a room or group chat link would\n"
    "  --skip-guides       go straight to the hall this time (the first launch's guides are not shown)\n"
    "  --help, -h          print this text and exit\n"
    "\n"
    "Environment:\n"
    "  LUVO_HOME           the sandbox (documents, caches, user defaults, secrets); default ~/.luvo\n"
    "  LUVO_RESOURCES      the application package (Info.json, Localizable.json, pictures)\n"
    "  LUVO_SETTING_<KEY>  overrides key <KEY> of Info.json, e.g. LUVO_SETTING_API_URL\n"
    "  LUVO_AUDIO_DEVICE   the sound output: a word of its description, its id, or none\n"
    "  LUVO_STARTUP_TIMES  1: print each start-up phase's seconds on standard error (from LUVO_STARTUP_T0,\n"
    "                      nanoseconds since the epoch, when set)\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are passed on to Qt.\n";

} // namespace

Application::Application(int& argc, char** argv)
{
    StartupTiming::mark("main");
    // Take our options out before Qt sees the arguments.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            // Before anything starts, so it works without a display too.
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (std::strcmp(argv[i], "--offscreen") == 0) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else if (std::strcmp(argv[i], "--after") == 0 && i + 1 < argc) {
            screenshotAfterMs_ = qint64(QByteArray(argv[++i]).toDouble() * 1000.0); // seconds, fractions allowed
        } else if (std::strcmp(argv[i], "--open-url") == 0 && i + 1 < argc) {
            launchOptions_.insert(QLatin1String(kLaunchOptionsURLKey), QUrl(QString::fromLocal8Bit(argv[++i])));
        } else if (std::strcmp(argv[i], "--skip-guides") == 0) {
            launchOptions_.insert(QLatin1String(kLaunchOptionsSkipGuidesKey), true);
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

    // Every page the application shows is its own or its servers': pages of one site (a room's
    // two chat pages) share one renderer process rather than taking one each.
    QByteArray browserFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const auto addBrowserFlag = [&browserFlags](const QByteArray& flag) {
        if (!browserFlags.split(' ').contains(flag))
            browserFlags += browserFlags.isEmpty() ? flag : ' ' + flag;
    };
    addBrowserFlag("--process-per-site");
    // Without the sandbox (it needs them) the browser's two idle fork servers are not kept:
    // renderers start from the executable instead.
    if (!qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        addBrowserFlag("--no-zygote");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", browserFlags);
    // The software GL rasteriser (the gift engine's where no GPU serves it) starts a thread a core
    // and wakes them all for every frame; a gift's frame, the stage's pixels at most, is filled as
    // fast by two. A count set outside stays.
    if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", "2");

    qtApp_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Luvo"));
    // One native window for the application's life, where the user put it: a window whose views
    // Qt draws on the CPU alone is made again with a GPU surface when the first view the GPU draws
    // joins it (a browser page: a room's chat), and the desktop then shows it anew at its default
    // place. So on a desktop that offers OpenGL the window composes through it from its first
    // showing; where none can be made, the browser's pages are drawn on the CPU too (Qt Quick's
    // software renderer), and no view ever asks the window for a GPU surface.
    if (QGuiApplication::platformName() != QLatin1String("offscreen") &&
        qEnvironmentVariableIsEmpty("QT_WIDGETS_RHI")) {
        QOpenGLContext probe;
        if (probe.create())
            qputenv("QT_WIDGETS_RHI", "1");
        else if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
    }
    window_ = std::make_unique<Window>();
    shared = this;
    StartupTiming::mark("Qt and the window");
}

Application::~Application()
{
    shared = nullptr;
    activity_.reset();
    window_.reset();
}

Application* Application::sharedApplication()
{
    return shared;
}

int Application::exec()
{
    if (!usageError_.isEmpty()) {
        std::fprintf(stderr, "luvo: %s\n%s", qPrintable(usageError_), kUsage);
        return 2;
    }
    window_->show();
    StartupTiming::mark("window shown");
    int status = 0; // the screenshot's outcome; lives as long as the main loop below
    if (!screenshotPath_.isEmpty()) {
        const auto shoot = [this, &status] {
            StartupTiming::mark("screenshot");
            if (!window_->saveScreenshot(screenshotPath_)) {
                std::fprintf(stderr, "luvo: cannot write %s\n", qPrintable(screenshotPath_));
                status = 1;
            }
            QApplication::exit(status);
        };
        if (screenshotAfterMs_ <= 0) {
            QApplication::processEvents();
            shoot();
            return status;
        }
        Clock::after(screenshotAfterMs_, nullptr, shoot);
    }
    return QApplication::exec();
}

int Application::run(ApplicationDelegate* delegate)
{
    delegate_ = delegate;
    if (!usageError_.isEmpty())
        return exec();
    delegate->applicationDidFinishLaunchingWithOptions(launchOptions_);
    watchWindowActivity();
    QObject::connect(qtApp_.get(), &QCoreApplication::aboutToQuit, qtApp_.get(), [this] {
        if (auto* d = delegate_.get())
            d->applicationWillTerminate();
    });
    return exec();
}

// The window stands for the phone's foreground as WindowActivity says; the session's screen saver
// (where the desktop has one on the session bus) says when the screen is locked.
void Application::watchWindowActivity()
{
    activity_ = std::make_unique<WindowActivity>(window_.get(), delegate_.get());
    // Only a session that has a bus: asking for one where there is none may start one.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    for (const char* name : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"}) {
        const QString interface = QString::fromLatin1(name);
        const QString path = QLatin1Char('/') + QString(interface).replace(QLatin1Char('.'), QLatin1Char('/'));
        bus.connect(QString(), path, interface, QStringLiteral("ActiveChanged"), activity_.get(),
                    SLOT(setScreenLocked(bool)));
    }
}
