// luvo-devserver --port N [--seed DIR] [--media-base rtmp://HOST:PORT/APP] [--uploads DIR] [--demo]
//                [--quiet]
// Serves the local stand-in servers on 127.0.0.1 and prints, as its first line on standard
// output, "luvo-devserver http=<port> ws=<port>" (both on the same port), so scripts can read
// where to point the application. Each area is one service holding its own FuncTags, paths and
// frames; two services registering the same one stop the start with a message naming both.
#include "devserver/account_handlers.h"
#include "devserver/carrier_handlers.h"
#include "devserver/cohost_handlers.h"
#include "devserver/devserver.h"
#include "devserver/extra_handlers_http.h"
#include "devserver/feedback_handlers.h"
#include "devserver/gift_handlers.h"
#include "devserver/hall_handlers.h"
#include "devserver/hd_handlers.h"
#include "devserver/outside_platform_handlers.h"
#include "devserver/purchase_handlers.h"
#include "devserver/redpacket_handlers.h"
#include "devserver/registration_handlers.h"
#include "devserver/room_actions_handlers.h"
#include "devserver/room_controls_handlers.h"
#include "devserver/seat_handlers.h"
#include "devserver/shell_handlers.h"
#include "devserver/tab_handlers.h"
#include "devserver/task_handlers.h"
#include "devserver/upload_handlers.h"
#include "devserver/vote_handlers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("luvo-devserver"));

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
    parser.addOptions({portOption, seedOption, mediaOption, uploadsOption, quietOption, demoOption});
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
    // Room for a file the storage service takes, with its form around it.
    options.maxBodyBytes = luvo::devserver::StorageService::kMaxStoredFileBytes + 64 * 1024;
    luvo::devserver::DevServer server(options);
    if (!server.start(quint16(port))) {
        std::fprintf(stderr, "luvo-devserver: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // The analytics host answers the collector's gate and takes its uploads.
    const luvo::devserver::AnalyticsService analytics;
    analytics.install(server);
    // The tabs' counts, the push binding and reports.
    luvo::devserver::installTabHandlers(server);
    // Start-up: configuration with a splash period around today, review, update, guest id.
    const luvo::devserver::ShellService shell;
    shell.install(server, QDateTime::currentMSecsSinceEpoch());
    // Logins, outside-platform registration, passwords and login names over the seed accounts.
    const luvo::devserver::AccountService accounts;
    accounts.install(server);
    // Packages, orders, receipt confirmations, coupons and the first-recharge offer, and the one
    // wallet every coin move below goes through.
    const luvo::devserver::PurchaseService purchases(accounts);
    purchases.install(server);
    // Upload tickets, the storage service's form upload and the stored files.
    luvo::devserver::UploadService uploads(accounts, options.seedDir, parser.value(uploadsOption));
    QString uploadsError;
    if (uploads.load(&uploadsError))
        uploads.install(server);
    else
        std::fprintf(stderr, "luvo-devserver: no uploads: %s\n", qPrintable(uploadsError));
    // Registration, SMS codes (written to this log, never sent), phone binding, the new profile.
    luvo::devserver::RegistrationService registration(accounts);
    registration.setLog([](const luvo::devserver::SmsMessage& sms) {
        std::fprintf(stderr, "luvo-devserver: SMS code %s for %s (purpose %d)\n", qPrintable(sms.code),
                     qPrintable(sms.phoneNum), sms.smsType);
    });
    registration.install(server);
    // The outside platforms; their applications allow every login for a demo account.
    const luvo::devserver::OutsidePlatformService platforms(accounts);
    platforms.installDemoApplications(server);
    platforms.install(server);
    // The carrier's number lookup and plan check, and the application's web pages.
    const luvo::devserver::CarrierService carrier;
    carrier.install(server);
    luvo::devserver::installWebPages(server);
    // The live hall: plates, catalogues, banners, forecast, tags and their pictures.
    luvo::devserver::HallService hall;
    QString hallError;
    if (hall.load(options.seedDir, &hallError))
        hall.install(server);
    else
        std::fprintf(stderr, "luvo-devserver: no hall: %s\n", qPrintable(hallError));
    // The room's audience pages and the chat echo.
    const luvo::devserver::RoomControlsService roomControls;
    roomControls.install(server);
    // The room's gift list, stock and ranking, and the gift pictures.
    luvo::devserver::GiftService gifts;
    QString giftError;
    if (gifts.load(options.seedDir, &giftError)) {
        gifts.install(server);
        if (parser.isSet(demoOption))
            gifts.startDemo(server, 20000);
    } else
        std::fprintf(stderr, "luvo-devserver: no gifts: %s\n", qPrintable(giftError));
    // The room's extras: contests, songs, fans, the lucky-draw page, and an announcement group for
    // the marquee of every seed room now and then.
    const luvo::devserver::RoomExtrasService extras;
    extras.install(server);
    QTimer marquee;
    QObject::connect(&marquee, &QTimer::timeout, [&server, &marquee] {
        marquee.setInterval(45'000);
        const QString frame = luvo::devserver::RoomExtrasService::marqueeFrame(
            luvo::devserver::RoomExtrasService::demoMarqueeGroup(QDateTime::currentMSecsSinceEpoch()));
        for (int room = 100101; room <= 100104; ++room)
            server.pushFrame(room, frame);
    });
    if (parser.isSet(demoOption))
        marquee.start(8'000);
    // The paid show of the seed's ticketed room, its preview clip and its live start.
    luvo::devserver::HDShowService show;
    QString showError;
    if (show.load(options.seedDir.isEmpty() ? luvo::devserver::DevServerOptions::defaultSeedDir() : options.seedDir,
                  &showError))
        show.install(server, options.mediaBase, [] { return QDateTime::currentMSecsSinceEpoch(); });
    else
        std::fprintf(stderr, "luvo-devserver: no paid show: %s\n", qPrintable(showError));
    // Following, the live-start notice, invisible mode and the ticket page.
    const luvo::devserver::RoomActionsService roomActions(accounts);
    roomActions.install(server);
    // The new-user tasks; their prizes are paid by the wallet's task-prize function.
    const luvo::devserver::TaskService tasks(accounts, purchases, roomActions);
    tasks.install(server);
    // The users' suggestions from the settings.
    const luvo::devserver::FeedbackService feedback(accounts);
    feedback.install(server);
    // Sunshine, red packets (paid from the wallet), lucky stars and bags in every room; a minute
    // in, a seed user scatters a packet in each seed room. The sunshine numbers and the stars
    // follow the room's login answer.
    const luvo::devserver::RedPacketService redPackets(purchases);
    redPackets.install(server);
    if (parser.isSet(demoOption)) {
        QTimer::singleShot(std::chrono::minutes(1), [&server, &redPackets] {
            for (int roomId = 100101; roomId <= 100104; ++roomId)
                redPackets.dropPacket(server, roomId, 100102, 1002, 100, 5);
        });
    }
    // The co-host queues, whose mode frame follows the room's login answer; in the rooms seeded in
    // co-host mode an accepted viewer is made ready on the media base after 3 s and put on air 4 s
    // later.
    luvo::devserver::CohostService cohost(options.mediaBase);
    QString cohostError;
    if (!cohost.load(options.seedDir, &cohostError))
        std::fprintf(stderr, "luvo-devserver: no co-host rooms: %s\n", qPrintable(cohostError));
    cohost.setAutoAir(3000, 4000);
    cohost.install(server);
    // The rooms' sofa seats and parking spots (paid from the wallet), cars and moderation rights;
    // the seat and spot lists follow the room's login answer.
    const luvo::devserver::SeatService seats(purchases);
    seats.install(server);
    // Bought gifts are paid from the wallet too (the sender hears the balance left).
    gifts.setWallet([purchases](int userId, qint64 coins) { return purchases.spend(userId, coins); });
    // A key held twice stopped the server: nothing may run half answered.
    if (!server.registrationError().isEmpty()) {
        std::fprintf(stderr, "luvo-devserver: %s\n", qPrintable(server.registrationError()));
        return 1;
    }
    std::printf("luvo-devserver http=%u ws=%u\n", unsigned(server.port()), unsigned(server.port()));
    std::fflush(stdout);
    // Runs until killed: nothing is kept, so SIGTERM's default end is a clean one.
    return app.exec();
}
