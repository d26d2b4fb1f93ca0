// luvo-devserver --port N [--seed DIR] [--media-base rtmp://HOST:PORT/APP] [--uploads DIR] [--state DIR]
//                [--host-name NAME] [--demo] [--quiet]
// Serves the local stand-in servers on 127.0.0.1 and prints, as its first line on standard
// output, "luvo-devserver http=<port> ws=<port>" (both on the same port), so scripts can read
// where to point the application. Each area is one service holding its own FuncTags, paths and
// frames; two services registering the same one stop the start with a message naming both. With
// --state the accounts, follows, posts, balances, ... are kept in DIR/state.sqlite3 and found again
// at the next start; without it every start is the seed's. SIGTERM and SIGINT stop it cleanly: the
// state database is closed with its log folded into it.
#include "devserver/areas/upload_handlers.h"
#include "devserver/devserver.h"
#include "devserver/install_all.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

// The write end of the pipe a stop signal is told through: all a signal handler may safely do.
int stopSignalPipe = -1;

void tellStopSignal(int)
{
    const char signal = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopSignalPipe, &signal, 1);
}

// SIGTERM and SIGINT end the event loop, so that main returns and the services close the state
// database (its last write made, its log folded) instead of the process ending mid-run.
bool quitOnStopSignals(QCoreApplication& app)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    stopSignalPipe = ends[1];
    auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = tellStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("luvo-devserver"));
    if (!quitOnStopSignals(app)) {
        std::fprintf(stderr, "luvo-devserver: cannot take the stop signals\n");
        return 1;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the Luvo servers (loopback only)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 picks a free one."), QStringLiteral("N"),
                                        QStringLiteral("0"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Folder of the seed JSON files."),
                                        QStringLiteral("DIR"), luvo::devserver::DevServerOptions::defaultSeedDir());
    const QCommandLineOption mediaOption(
        QStringLiteral("media-base"),
        QStringLiteral("Where the rooms' streams are published: a room without its own address plays <URL>/<roomId>."),
        QStringLiteral("URL"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not log requests."));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Give a gift and an award in every seed room every 20 s."));
    const QCommandLineOption uploadsOption(QStringLiteral("uploads"),
                                           QStringLiteral("Folder for uploaded files; default: a temporary one."),
                                           QStringLiteral("DIR"));
    const QCommandLineOption stateOption(
        QStringLiteral("state"),
        QStringLiteral("Folder whose database keeps what users did (accounts, follows, posts, balances, ...) across "
                       "runs; default: none, the seed every time."),
        QStringLiteral("DIR"));
    const QCommandLineOption hostOption(
        QStringLiteral("host-name"),
        QStringLiteral(
            "A name besides the loopback ones this server is reached by; requests for any other are refused."),
        QStringLiteral("NAME"));
    parser.addOptions(
        {portOption, seedOption, mediaOption, uploadsOption, stateOption, hostOption, quietOption, demoOption});
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "luvo-devserver: --port takes a number from 0 to 65535\n");
        return 2;
    }

    const QUrl mediaBase(parser.value(mediaOption), QUrl::StrictMode);
    if (parser.isSet(mediaOption) && (!mediaBase.isValid() || mediaBase.scheme() != QLatin1String("rtmp") ||
                                      mediaBase.host().isEmpty() || mediaBase.hasQuery() || mediaBase.hasFragment())) {
        std::fprintf(stderr, "luvo-devserver: --media-base takes an address rtmp://HOST[:PORT]/APP\n");
        return 2;
    }

    luvo::devserver::DevServerOptions options;
    options.seedDir = parser.value(seedOption);
    options.mediaBase = mediaBase.toString(QUrl::StripTrailingSlash);
    options.logRequests = !parser.isSet(quietOption);
    options.hostName = parser.value(hostOption);
    // Room for a file the storage service takes, with its form around it.
    options.maxBodyBytes = luvo::devserver::StorageService::kMaxStoredFileBytes + 64 * 1024;
    luvo::devserver::DevServer server(options);
    if (!server.start(quint16(port))) {
        std::fprintf(stderr, "luvo-devserver: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    luvo::devserver::InstallOptions installOptions;
    installOptions.seedDir = options.seedDir;
    installOptions.mediaBase = options.mediaBase;
    installOptions.uploadsDir = parser.value(uploadsOption);
    installOptions.demo = parser.isSet(demoOption);
    installOptions.stateDir = parser.value(stateOption);
    // Tokens nobody can guess: a page from elsewhere open in the user's browser reaches this port too.
    installOptions.ownTokens = true;
    const std::unique_ptr<luvo::devserver::InstalledServices> services =
        luvo::devserver::installAll(server, installOptions, [](const QString& line) {
            std::fprintf(stderr, "luvo-devserver: %s\n", qPrintable(line));
        });
    // A key held twice stopped the server: nothing may run half answered.
    if (!server.registrationError().isEmpty()) {
        std::fprintf(stderr, "luvo-devserver: %s\n", qPrintable(server.registrationError()));
        return 1;
    }
    // Answering from the seed while the user expects their own state would lose it.
    if (!services->stateError().isEmpty())
        return 1;
    std::printf("luvo-devserver http=%u ws=%u\n", unsigned(server.port()), unsigned(server.port()));
    std::fflush(stdout);
    // Runs until stopped: every change is written (in one transaction) before its answer goes out, so
    // even SIGKILL leaves the last whole state; SIGTERM and SIGINT return here, and the services'
    // state is closed, its log folded, as they go.
    return app.exec();
}
