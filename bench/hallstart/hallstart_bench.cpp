// hallstart [--launches N]
//
// Starts luvo-devserver (from this program's folder), then launches this program N times as the
// application (the delegate of `luvo`, offscreen, a fresh sandbox each time, so no picture is
// cached) and N times as an empty Qt window, and prints the median and 90th percentile of:
//  - launch to filled hall: from starting the process until every room tile the hall shows has
//    its picture (process start, libraries, splash, the timed start-up, the hall's requests and
//    pictures);
//  - root to filled hall: the part after the tab bar took the window (the hall's own work);
//  - launch to an empty window's first paint (the floor any Qt application pays).
// The start-up's steps wait for the splash by design (the tab bar comes at 2.0 s), so only the
// second figure can be held against a budget of half a second.
#include "Luvo/App/LuvoAppDelegate.h"
#include "Luvo/App/LuvoViewController.h"
#include "Luvo/NewMain/home/RoomInfoButton.h"

#include "bench/support/devserver_process.h"
#include "platform/application.h"
#include "platform/dispatch.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view_controller.h"
#include "platform/window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int kChildTimeoutMs = 20'000;

// --- The measured processes -----------------------------------------------------------------

// Every tile on screen has its picture.
bool hallFilled()
{
    Window* window = keyWindow();
    if (!window)
        return false;
    const QList<RoomInfoButton*> tiles = window->findChildren<RoomInfoButton*>();
    int shown = 0;
    for (RoomInfoButton* tile : tiles) {
        if (!tile->isVisible())
            continue;
        ++shown;
        const auto image = tile->headImageView()->image();
        if (!image || image->size().width() <= 20)
            return false;
    }
    return shown > 0;
}

int runApplication(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    Application app(argc, argv);
    LuvoAppDelegate delegate;
    std::optional<qint64> rootMs;
    // Polled on a plain timer: the application's own clock is what is being measured.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!rootMs && keyWindow() && keyWindow()->findChild<LuvoViewController*>())
            rootMs = sinceStart.elapsed();
        if (rootMs && hallFilled()) {
            std::printf("filled %lld %lld\n", static_cast<long long>(*rootMs),
                        static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
    });
    poll.start(2);
    const int status = app.run(&delegate);
    Dispatch::waitForGlobal(5000);
    return status;
}

class FirstPaint : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        std::printf("painted\n");
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }
};

int runEmptyWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaint window;
    window.resize(Window::kWidth, Window::kHeight);
    window.show();
    return app.exec();
}

// --- The driver ----------------------------------------------------------------------------------

struct Figures {
    std::vector<double> launch; // ms from starting the process
    std::vector<double> root;   // ms from the tab bar (application only)
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

// Runs this program in `mode` once; the line it printed, or nothing on a failure.
std::optional<QByteArray> launch(const QString& mode, const QProcessEnvironment& env, double* elapsedMs)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {mode, QStringLiteral("--offscreen")});
    QByteArray line;
    while (!line.endsWith('\n') && timer.elapsed() < kChildTimeoutMs) {
        if (child.waitForReadyRead(100))
            line += child.readAll();
        else if (child.state() == QProcess::NotRunning)
            break;
    }
    *elapsedMs = timer.nsecsElapsed() / 1e6;
    child.kill();
    child.waitForFinished(5000);
    if (!line.endsWith('\n'))
        return std::nullopt;
    return line.trimmed();
}

int drive(int launches)
{
    QProcess server;
    const int port = startDevServerProcess(server);
    if (port < 0) {
        std::fprintf(stderr, "hallstart: luvo-devserver did not start\n");
        return 1;
    }
    QProcessEnvironment env = applicationEnvironment(port);

    Figures app;
    Figures empty;
    int failures = 0;
    for (int i = 0; i < launches; ++i) {
        QTemporaryDir sandbox; // nothing cached: every picture comes from the server
        QProcessEnvironment fresh = env;
        fresh.insert(QStringLiteral("LUVO_HOME"), sandbox.path());
        double ms = 0;
        if (const auto line = launch(QStringLiteral("--application"), fresh, &ms)) {
            const QList<QByteArray> fields = line->split(' ');
            app.launch.push_back(ms);
            app.root.push_back(fields.value(2).toDouble() - fields.value(1).toDouble());
        } else {
            ++failures;
        }
        if (launch(QStringLiteral("--empty-window"), fresh, &ms))
            empty.launch.push_back(ms);
        else
            ++failures;
    }
    server.kill();
    server.waitForFinished(5000);

    std::printf("hallstart: %d launches each, fresh sandbox per launch, offscreen\n\n", launches);
    std::printf("| figure | median ms | p90 ms |\n|---|---:|---:|\n");
    std::printf("| launch to filled hall | %.0f | %.0f |\n", percentile(app.launch, 0.5), percentile(app.launch, 0.9));
    std::printf("| root to filled hall (goal 500) | %.0f | %.0f |\n", percentile(app.root, 0.5),
                percentile(app.root, 0.9));
    std::printf("| launch to an empty window's first paint | %.0f | %.0f |\n", percentile(empty.launch, 0.5),
                percentile(empty.launch, 0.9));
    if (failures)
        std::printf("\n%d launches did not report within %d ms\n", failures, kChildTimeoutMs);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--application") == 0)
        return runApplication(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--empty-window") == 0)
        return runEmptyWindow(argc, argv);
    int launches = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--launches") == 0)
            launches = std::max(1, std::atoi(argv[i + 1]));
    }
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: hallstart [--launches N]\n");
        return 0;
    }
    QCoreApplication app(argc, argv);
    return drive(launches);
}
