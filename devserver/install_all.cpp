#include "devserver/install_all.h"

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/carrier_handlers.h"
#include "devserver/areas/cohost_handlers.h"
#include "devserver/areas/emoticon_handlers.h"
#include "devserver/areas/extra_handlers_http.h"
#include "devserver/areas/family_handlers.h"
#include "devserver/areas/feedback_handlers.h"
#include "devserver/areas/gift_handlers.h"
#include "devserver/areas/hall_handlers.h"
#include "devserver/areas/hd_handlers.h"
#include "devserver/areas/messages_handlers.h"
#include "devserver/areas/news_handlers.h"
#include "devserver/areas/news_store_handlers.h"
#include "devserver/areas/outside_platform_handlers.h"
#include "devserver/areas/profile_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/areas/ranking_handlers.h"
#include "devserver/areas/redpacket_handlers.h"
#include "devserver/areas/registration_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/areas/room_controls_handlers.h"
#include "devserver/areas/seat_handlers.h"
#include "devserver/areas/shell_handlers.h"
#include "devserver/areas/tab_handlers.h"
#include "devserver/areas/task_handlers.h"
#include "devserver/areas/upload_handlers.h"
#include "devserver/areas/vote_handlers.h"
#include "devserver/devserver.h"

#include <QDateTime>
#include <QTimer>

#include <chrono>
#include <optional>

namespace luvo::devserver {

// Each service lives as long as the server answers for it, as it would in the executable.
struct InstalledServices::Parts {
    explicit Parts(const InstallOptions& options)
        : purchases(accounts),
          registration(accounts),
          platforms(accounts),
          hall(accounts),
          extras(accounts),
          cohost(options.mediaBase),
          roomActions(accounts),
          tasks(accounts, purchases, roomActions),
          feedback(accounts),
          redPackets(purchases),
          seats(purchases),
          profiles(accounts, roomActions, seats),
          newsStore(accounts, purchases),
          emoticons(accounts, purchases),
          messages(accounts),
          families(accounts, purchases)
    {}
    AnalyticsService analytics;
    ShellService shell;
    AccountService accounts;
    PurchaseService purchases;
    std::optional<UploadService> uploads;
    RegistrationService registration;
    OutsidePlatformService platforms;
    CarrierService carrier;
    HallService hall;
    RankingService rankings;
    NewsService news;
    RoomControlsService roomControls;
    GiftService gifts;
    RoomExtrasService extras;
    HDShowService show;
    CohostService cohost;
    RoomActionsService roomActions;
    TaskService tasks;
    FeedbackService feedback;
    RedPacketService redPackets;
    SeatService seats;
    ProfileService profiles;
    NewsStore newsStore;
    EmoticonService emoticons;
    MessageService messages;
    FamilyService families;
    QTimer marquee;
    QTimer redPacketDrop;
};

InstalledServices::InstalledServices(const InstallOptions& options) : parts_(std::make_unique<Parts>(options))
{}
InstalledServices::~InstalledServices() = default;

std::unique_ptr<InstalledServices> installAll(DevServer& server, const InstallOptions& options,
                                              const std::function<void(const QString&)>& log)
{
    std::unique_ptr<InstalledServices> installed(new InstalledServices(options));
    InstalledServices::Parts& p = *installed->parts_;
    const QString seedDir = options.seedDir.isEmpty() ? DevServerOptions::defaultSeedDir() : options.seedDir;

    // The analytics host answers the collector's gate and takes its uploads.
    p.analytics.install(server);
    // The tabs' counts (the discover counts from the hall's seed), the push binding and reports.
    QString error;
    QString hallError;
    const bool hallLoaded = p.hall.load(seedDir, &hallError);
    installTabHandlers(server, hallLoaded ? p.hall.discoverCounts() : DiscoverCounts{});
    // Start-up: configuration with a splash period around today, review, update, guest id.
    p.shell.install(server, QDateTime::currentMSecsSinceEpoch());
    // Logins, outside-platform registration, passwords and login names over the seed accounts.
    p.accounts.install(server);
    // Packages, orders, receipt confirmations, coupons and the first-recharge offer, and the one
    // wallet every coin move below goes through.
    p.purchases.install(server);
    // Upload tickets, the storage service's form upload and the stored files.
    p.uploads.emplace(p.accounts, seedDir, options.uploadsDir);
    if (p.uploads->load(&error))
        p.uploads->install(server);
    else
        log(QStringLiteral("no uploads: %1").arg(error));
    // Registration, SMS codes (written to the log, never sent), phone binding, the new profile.
    p.registration.setLog([log](const SmsMessage& sms) {
        log(QStringLiteral("SMS code %1 for %2 (purpose %3)").arg(sms.code, sms.phoneNum).arg(sms.smsType));
    });
    p.registration.install(server);
    // The outside platforms; their applications allow every login for a demo account.
    p.platforms.installDemoApplications(server);
    p.platforms.install(server);
    // The carrier's number lookup and plan check, and the application's web pages.
    p.carrier.install(server);
    installWebPages(server);
    // The live hall: plates, catalogues, banners, forecast, tags and their pictures; the discovery
    // screens' lists, search and games.
    if (hallLoaded)
        p.hall.install(server);
    else
        log(QStringLiteral("no hall: %1").arg(hallError));
    // The leaderboards of the CDN.
    if (p.rankings.load(seedDir, &error))
        p.rankings.install(server);
    else
        log(QStringLiteral("no rankings: %1").arg(error));
    // The news feed's short videos.
    if (p.news.load(seedDir, &error))
        p.news.install(server);
    else
        log(QStringLiteral("no news: %1").arg(error));
    // The feed's posts with their comments (the seed's and those published) and the page that
    // takes applications to become a host.
    if (!p.newsStore.load(seedDir, &error))
        log(QStringLiteral("no seed posts: %1").arg(error));
    p.newsStore.install(server);
    // The room's audience pages and the chat echo.
    p.roomControls.install(server);
    // The room's gift list, stock and ranking, and the gift pictures.
    if (p.gifts.load(seedDir, &error)) {
        p.gifts.install(server);
        if (options.demo)
            p.gifts.startDemo(server, 20000);
    } else {
        log(QStringLiteral("no gifts: %1").arg(error));
    }
    // The room's extras: contests, songs, fans, the lucky-draw page, and an announcement group for
    // the marquee of every seed room now and then.
    p.extras.install(server);
    QTimer& marquee = p.marquee;
    QObject::connect(&marquee, &QTimer::timeout, [&server, &marquee] {
        marquee.setInterval(45'000);
        const QString frame =
            RoomExtrasService::marqueeFrame(RoomExtrasService::demoMarqueeGroup(QDateTime::currentMSecsSinceEpoch()));
        for (int room = 100101; room <= 100104; ++room)
            server.pushFrame(room, frame);
    });
    if (options.demo)
        marquee.start(8'000);
    // The paid show of the seed's ticketed room, its preview clip and its live start.
    if (p.show.load(seedDir, &error))
        p.show.install(server, options.mediaBase, [] { return QDateTime::currentMSecsSinceEpoch(); });
    else
        log(QStringLiteral("no paid show: %1").arg(error));
    // Following, the live-start notice, invisible mode and the ticket page.
    p.roomActions.install(server);
    // The new-user tasks; their prizes are paid by the wallet's task-prize function.
    p.tasks.install(server);
    // The users' suggestions from the settings.
    p.feedback.install(server);
    // Sunshine, red packets (paid from the wallet), lucky stars and bags in every room; a minute
    // in, a seed user scatters a packet in each seed room. The sunshine numbers and the stars
    // follow the room's login answer.
    p.redPackets.install(server);
    QTimer& drop = p.redPacketDrop;
    drop.setSingleShot(true);
    QObject::connect(&drop, &QTimer::timeout, [&server, &p] {
        for (int roomId = 100101; roomId <= 100104; ++roomId)
            p.redPackets.dropPacket(server, roomId, 100102, 1002, 100, 5);
    });
    if (options.demo)
        drop.start(std::chrono::minutes(1));
    // The co-host queues, whose mode frame follows the room's login answer; in the rooms seeded in
    // co-host mode an accepted viewer is made ready on the media base after 3 s and put on air 4 s
    // later.
    if (!p.cohost.load(seedDir, &error))
        log(QStringLiteral("no co-host rooms: %1").arg(error));
    p.cohost.setAutoAir(3000, 4000);
    p.cohost.install(server);
    // The rooms' sofa seats and parking spots (paid from the wallet), cars and moderation rights;
    // the seat and spot lists follow the room's login answer.
    p.seats.install(server);
    // The profile card's records, props and lucky numbers over the accounts, follows and cars.
    if (p.profiles.load(seedDir, &error))
        p.profiles.install(server);
    else
        log(QStringLiteral("no profiles: %1").arg(error));
    // The families, their medals bought from the wallet and worn on the profile card.
    if (p.families.load(seedDir, &error)) {
        p.families.install(server);
        p.profiles.setMedalSource([families = p.families](int userId) { return families.medalsOf(userId); });
    } else {
        log(QStringLiteral("no families: %1").arg(error));
    }
    // Bought gifts are paid from the wallet too (the sender hears the balance left).
    p.gifts.setWallet([purchases = p.purchases](int userId, qint64 coins) { return purchases.spend(userId, coins); });
    // The group chat's emoticon packs, bought from the wallet, with their pictures and packages.
    if (p.emoticons.load(seedDir, &error))
        p.emoticons.install(server);
    else
        log(QStringLiteral("no emoticon packs: %1").arg(error));
    // The message centre: summary rows, typed lists, stage-row deletion and the unread count.
    if (p.messages.load(seedDir, &error))
        p.messages.install(server);
    else
        log(QStringLiteral("no messages: %1").arg(error));
    return installed;
}

} // namespace luvo::devserver
