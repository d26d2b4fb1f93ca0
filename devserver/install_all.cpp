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
#include "devserver/areas/shop_handlers.h"
#include "devserver/areas/tab_handlers.h"
#include "devserver/areas/task_handlers.h"
#include "devserver/areas/upload_handlers.h"
#include "devserver/areas/vote_handlers.h"
#include "devserver/devserver.h"
#include "devserver/state/state_keeper.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <iterator>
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
          families(accounts, purchases),
          shop(accounts, purchases, profiles, seats)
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
    ShopService shop;
    QTimer marquee;
    QTimer redPacketDrop;
    // Destroyed first: its last write reads the services above.
    std::unique_ptr<StateKeeper> keeper;
    std::vector<KeptArea> keptAreas; // what it keeps
    QString stateError;
};

InstalledServices::InstalledServices(const InstallOptions& options) : parts_(std::make_unique<Parts>(options))
{}
InstalledServices::~InstalledServices()
{
    // The services hold one another (the ticket office is held by the follow relation, which the
    // logins' extras hold, ...) and may outlive the server: its timer must not push a show's start
    // to a server that is gone.
    parts_->show.stopTelling();
    parts_->accounts.setLoginExtras({});
}

QString InstalledServices::stateError() const
{
    return parts_->stateError;
}

qint64 InstalledServices::balance(int userId) const
{
    return parts_->purchases.balance(userId);
}

void InstalledServices::saveState()
{
    if (parts_->keeper)
        parts_->keeper->save();
}

std::map<QString, KeptRecords> InstalledServices::keptRecords() const
{
    std::map<QString, KeptRecords> areas;
    for (const KeptArea& area : parts_->keptAreas)
        areas[area.name] = area.records();
    return areas;
}

namespace {

// What the seed folder holds, as one digest: kept state written from another seed is told apart.
QString seedFingerprint(const QString& seedDir)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& name : QDir(seedDir).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(seedDir + u'/' + name);
        if (file.open(QIODevice::ReadOnly)) {
            hash.addData(name.toUtf8());
            hash.addData(file.readAll());
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Which services' seeds could be read; a service without its seed is left out.
struct LoadedSeeds {
    bool hall = false;
    bool uploads = false;
    bool rankings = false;
    bool news = false;
    bool gifts = false;
    bool show = false;
    bool profiles = false;
    bool families = false;
    bool emoticons = false;
    bool messages = false;
    bool shop = false;
};

// One step per service. Every key has one holder and the login frames come in the order of the
// services' names, so the steps may run in any order (a test runs them last to first).
struct Step {
    bool wanted;
    std::function<void()> install;
};

LoadedSeeds loadSeeds(InstalledServices::Parts& p, const QString& seedDir, const InstallOptions& options,
                      const std::function<void(const QString&)>& tell)
{
    // Each service's seed first: a service whose seed cannot be read is left out.
    const auto loaded = [&tell](bool ok, const QString& what, const QString& error) {
        if (!ok)
            tell(QStringLiteral("no %1: %2").arg(what, error));
        return ok;
    };
    LoadedSeeds seeds;
    QString error;
    seeds.hall = loaded(p.hall.load(seedDir, &error), QStringLiteral("hall"), error);
    p.uploads.emplace(p.accounts, seedDir, options.uploadsDir);
    seeds.uploads = loaded(p.uploads->load(&error), QStringLiteral("uploads"), error);
    seeds.rankings = loaded(p.rankings.load(seedDir, &error), QStringLiteral("rankings"), error);
    seeds.news = loaded(p.news.load(seedDir, &error), QStringLiteral("news"), error);
    // The seed's posts are optional: the store still takes the posts users publish.
    loaded(p.newsStore.load(seedDir, &error), QStringLiteral("seed posts"), error);
    seeds.gifts = loaded(p.gifts.load(seedDir, &error), QStringLiteral("gifts"), error);
    seeds.show = loaded(p.show.load(seedDir, &error), QStringLiteral("paid show"), error);
    // Without the seed's co-host rooms every room still takes co-hosts.
    loaded(p.cohost.load(seedDir, &error), QStringLiteral("co-host rooms"), error);
    seeds.profiles = loaded(p.profiles.load(seedDir, &error), QStringLiteral("profiles"), error);
    seeds.families = loaded(p.families.load(seedDir, &error), QStringLiteral("families"), error);
    seeds.emoticons = loaded(p.emoticons.load(seedDir, &error), QStringLiteral("emoticon packs"), error);
    seeds.messages = loaded(p.messages.load(seedDir, &error), QStringLiteral("messages"), error);
    seeds.shop = loaded(p.shop.load(seedDir, &error), QStringLiteral("shop"), error);

    return seeds;
}

// How the services hang together, set before any of them answers.
void connectServices(InstalledServices::Parts& p, const LoadedSeeds& seeds,
                     const std::function<void(const QString&)>& tell)
{
    p.registration.setLog([tell](const SmsMessage& sms) {
        tell(QStringLiteral("SMS code %1 for %2 (purpose %3)").arg(sms.code, sms.phoneNum).arg(sms.smsType));
    });
    p.cohost.setAutoAir(3000, 4000);
    // The room's notices name an account as it calls itself now.
    const auto nickname = [accounts = p.accounts](int userId) { return accounts.nickname(userId); };
    p.cohost.setNicknames(nickname);
    // A logout ends the token it names.
    p.shell.setLogout([accounts = p.accounts](const Request& request) { return accounts.logout(request); });
    // Guest ids come from the account server's counter, kept with the accounts.
    p.shell.setGuestIds([accounts = p.accounts] { return accounts.newGuestId(); });
    if (seeds.families)
        p.profiles.setMedalSource([families = p.families](int userId) { return families.medalsOf(userId); });
    const auto spend = [purchases = p.purchases](int userId, qint64 coins) { return purchases.spend(userId, coins); };
    p.gifts.setWallet(spend);
    p.extras.setWallet(spend);
    p.gifts.setNicknames(nickname);
    p.roomControls.setNicknames(nickname);
    const auto accountRecord = [accounts = p.accounts](int userId) -> std::optional<QJsonObject> {
        const std::optional<DevAccount> account = accounts.account(userId);
        return account ? std::optional(account->user) : std::nullopt;
    };
    p.roomControls.setAccounts(accountRecord);
    // Every room service names an account in invisible mode as the room's mystery member, under the
    // same mystery id.
    const RoomMysteries mysteries = p.roomControls.mysteries();
    p.gifts.setMysteries(mysteries);
    p.redPackets.setMysteries(mysteries);
    p.seats.setMysteries(mysteries);
    p.extras.setMysteries(mysteries);
    p.cohost.setMysteries(mysteries);
    // The leaderboards too name an account as it calls itself now.
    p.rankings.setNicknames(nickname);
    // The first-recharge prize's VIP and car are the mall's items, given as the mall gives them.
    if (seeds.shop)
        p.purchases.setPrizeItemGrant([shop = p.shop](int userId, const QJsonObject& item) {
            return shop
                .give(userId, item.value(QLatin1String("shopItem")).toInt(), item.value(QLatin1String("days")).toInt())
                .value_or(0);
        });
    if (seeds.show) {
        p.show.setWallet(spend);
        p.show.setAccounts(p.accounts);
        p.roomActions.setTicketOffice(p.show);
    }
}

// Start-up, accounts, money, uploads and the outside platforms.
// The steps run while installAll runs, so they hold its arguments by reference.
std::vector<Step> startUpSteps(DevServer& server, InstalledServices::Parts& p, const LoadedSeeds& seeds,
                               const InstallOptions& options)
{
    return {
        // The analytics host answers the collector's gate and takes its uploads.
        {true, [&] { p.analytics.install(server); }},
        // The tabs' counts (the discover counts from the hall's seed), the push binding and reports.
        {true, [&] { installTabHandlers(server, seeds.hall ? p.hall.discoverCounts() : DiscoverCounts{}); }},
        // Start-up: configuration with a splash period around today, review, update, guest id.
        {true, [&] { p.shell.install(server, QDateTime::currentMSecsSinceEpoch()); }},
        // Logins, outside-platform registration, passwords and login names over the seed accounts.
        {true, [&] { p.accounts.install(server); }},
        // Packages, orders, receipt confirmations, coupons and the first-recharge offer, and the one
        // wallet every coin move goes through.
        {true, [&] { p.purchases.install(server); }},
        // Upload tickets, the storage service's form upload and the stored files.
        {seeds.uploads, [&] { p.uploads->install(server); }},
        // Registration, SMS codes (written to the log, never sent), phone binding, the new profile.
        {true, [&] { p.registration.install(server); }},
        // The outside platforms; their applications allow every login for a demo account.
        {true,
         [&] {
             p.platforms.installDemoApplications(server);
             p.platforms.install(server);
         }},
        // The carrier's number lookup and plan check, and the application's web pages.
        {true,
         [&] {
             p.carrier.install(server);
             installWebPages(server);
         }},
    };
}

// The hall, the feed and the rooms.
std::vector<Step> roomSteps(DevServer& server, InstalledServices::Parts& p, const LoadedSeeds& seeds,
                            const InstallOptions& options)
{
    return {
        // The live hall: plates, catalogues, banners, forecast, tags and their pictures; the
        // discovery screens' lists, search and games.
        {seeds.hall, [&] { p.hall.install(server); }},
        // The leaderboards of the CDN.
        {seeds.rankings, [&] { p.rankings.install(server); }},
        // The news feed's short videos.
        {seeds.news, [&] { p.news.install(server); }},
        // The feed's posts with their comments (the seed's and those published) and the page that
        // takes applications to become a host.
        {true, [&] { p.newsStore.install(server); }},
        // The room's audience pages, the chat lines and the public chat's history.
        {true,
         [&] {
             p.roomControls.setDemoHistory(options.demo);
             p.roomControls.install(server);
         }},
        // The room's gift list, stock and ranking, and the gift pictures.
        {seeds.gifts,
         [&] {
             p.gifts.install(server);
             if (options.demo)
                 p.gifts.startDemo(server, 20000);
         }},
        // The room's extras: contests, songs, fans, the lucky-draw page, and an announcement group
        // for the marquee of every seed room now and then.
        {true,
         [&] {
             p.extras.install(server);
             QTimer& marquee = p.marquee;
             QObject::connect(&marquee, &QTimer::timeout, [&server, &marquee] {
                 marquee.setInterval(45'000);
                 const QString frame = RoomExtrasService::marqueeFrame(
                     RoomExtrasService::demoMarqueeGroup(QDateTime::currentMSecsSinceEpoch()));
                 for (int room = 100101; room <= 100104; ++room)
                     server.pushFrame(room, frame);
             });
             if (options.demo)
                 marquee.start(8'000);
         }},
        // The paid show of the seed's ticketed room, its preview clip and its live start.
        {seeds.show,
         [&] { p.show.install(server, options.mediaBase, [] { return QDateTime::currentMSecsSinceEpoch(); }); }},
    };
}

// Follows, tasks, red packets, co-hosts, seats, profiles, families, packs, messages, the mall.
std::vector<Step> socialSteps(DevServer& server, InstalledServices::Parts& p, const LoadedSeeds& seeds,
                              const InstallOptions& options)
{
    return {
        // Following, the live-start notice, invisible mode and the ticket page; a login's reply
        // carries the user's follow counts from the same relation, and the props the user holds
        // (a membership bought in the mall counts at the next login too).
        {true,
         [&] {
             p.roomActions.install(server);
             p.accounts.setLoginExtras([follows = p.roomActions, profiles = p.profiles](int userId) {
                 return QJsonObject{{QStringLiteral("followCount"), follows.followingCount(userId)},
                                    {QStringLiteral("fansCount"), follows.followerCount(userId)},
                                    {QStringLiteral("props"), profiles.propsOf(userId)}};
             });
         }},
        // The new-user tasks; their prizes are paid by the wallet's task-prize function.
        {true, [&] { p.tasks.install(server); }},
        // The users' suggestions from the settings.
        {true, [&] { p.feedback.install(server); }},
        // Sunshine, red packets (paid from the wallet), lucky stars and bags in every room; a
        // minute in, a seed user scatters a packet in each seed room. The sunshine numbers and the
        // stars are login frames.
        {true,
         [&] {
             p.redPackets.install(server);
             QTimer& drop = p.redPacketDrop;
             drop.setSingleShot(true);
             QObject::connect(&drop, &QTimer::timeout, [&server, &p] {
                 for (int roomId = 100101; roomId <= 100104; ++roomId)
                     p.redPackets.dropPacket(server, roomId, 100102, 1002, 100, 5);
                 // Written at once, not with a request that may yet be refused and taken back.
                 if (p.keeper)
                     p.keeper->save();
             });
             if (options.demo)
                 drop.start(std::chrono::minutes(1));
         }},
        // The co-host queues, whose mode frame is a login frame; in the rooms seeded in co-host
        // mode an accepted viewer is made ready on the media base after 3 s and put on air 4 s
        // later.
        {true, [&] { p.cohost.install(server); }},
        // The rooms' sofa seats and parking spots (paid from the wallet), cars and moderation
        // rights; the seat and spot lists are login frames.
        {true, [&] { p.seats.install(server); }},
        // The profile card's records, props and lucky numbers over the accounts, follows and cars.
        {seeds.profiles, [&] { p.profiles.install(server); }},
        // The families, their medals bought from the wallet and worn on the profile card.
        {seeds.families, [&] { p.families.install(server); }},
        // The group chat's emoticon packs, bought from the wallet, with their pictures and packages.
        {seeds.emoticons, [&] { p.emoticons.install(server); }},
        // The message centre: summary rows, typed lists, stage-row deletion and the unread count.
        {seeds.messages, [&] { p.messages.install(server); }},
        // The mall's page and its purchases, paid from the wallet, giving props and cars.
        {seeds.shop, [&] { p.shop.install(server); }},
    };
}

// What users did in earlier runs replaces the seed's records, and is written as it changes.
void openKeptState(DevServer& server, InstalledServices::Parts& p, const LoadedSeeds& seeds,
                   const InstallOptions& options, const QString& seedDir,
                   const std::function<void(const QString&)>& tell)
{
    const QString& stateDir = options.stateDir;
    std::vector<KeptArea> areas{p.accounts.kept(),  p.purchases.kept(), p.roomActions.kept(),
                                p.newsStore.kept(), p.tasks.kept(),     p.seats.keptCars()};
    if (seeds.profiles)
        areas.push_back(p.profiles.kept());
    if (seeds.families)
        areas.push_back(p.families.kept());
    if (seeds.emoticons)
        areas.push_back(p.emoticons.kept());
    if (seeds.messages)
        areas.push_back(p.messages.kept());
    if (seeds.show)
        areas.push_back(p.show.kept());
    p.keptAreas = areas;
    p.keeper = std::make_unique<StateKeeper>(server, std::move(areas));
    p.keeper->setReadWhole(options.readStateWhole);
    QStringList notes;
    if (!p.keeper->open(stateDir, seedFingerprint(seedDir), &p.stateError, &notes)) {
        p.keeper.reset();
        tell(QStringLiteral("no kept state: %1").arg(p.stateError));
    }
    for (const QString& note : notes)
        tell(note);
}

} // namespace

std::unique_ptr<InstalledServices> installAll(DevServer& server, const InstallOptions& options,
                                              const std::function<void(const QString&)>& log)
{
    std::unique_ptr<InstalledServices> installed(new InstalledServices(options));
    InstalledServices::Parts& p = *installed->parts_;
    const QString seedDir = options.seedDir.isEmpty() ? DevServerOptions::defaultSeedDir() : options.seedDir;
    // A copy of `log`: the registration service keeps `tell` for every code it sends, long after
    // the caller's function (often a temporary) is gone.
    const auto tell = [log](const QString& line) {
        if (log)
            log(line);
    };
    const LoadedSeeds seeds = loadSeeds(p, seedDir, options, tell);
    connectServices(p, seeds, tell);

    std::vector<Step> steps = startUpSteps(server, p, seeds, options);
    for (auto* more : {&roomSteps, &socialSteps}) {
        std::vector<Step> next = (*more)(server, p, seeds, options);
        steps.insert(steps.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
    }
    const auto run = [](const Step& step) {
        if (step.wanted)
            step.install();
    };
    if (options.reverseOrder)
        std::for_each(steps.rbegin(), steps.rend(), run);
    else
        std::for_each(steps.begin(), steps.end(), run);

    if (!options.stateDir.isEmpty())
        openKeptState(server, p, seeds, options, seedDir, tell);
    if (options.ownTokens && p.accounts.issueOwnTokens() > 0 && p.keeper)
        p.keeper->save();
    return installed;
}

} // namespace luvo::devserver
