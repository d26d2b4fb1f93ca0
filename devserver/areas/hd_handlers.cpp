#include "devserver/areas/hd_handlers.h"

#include "devserver/core/default_handlers.h"
#include "devserver/core/endpoints.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>

#include <map>
#include <mutex>
#include <set>

namespace luvo::devserver {

namespace {

constexpr qint64 kMaxClipBytes = 8 * 1024 * 1024;

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

struct HDShowService::State {
    QString seedDir;
    SeedData seed;
    struct Show {
        QJsonObject ticket;
        QString mediaAddress;
        QByteArray clip;
        QString title;
        qint64 startMs = 0;
        bool told = false; // the live frame was pushed
        int ticketId() const { return ticket.value(QLatin1String("ticketId")).toInt(); }
    };
    // Whom a connection's standing login names: the account its id and token are, else the guest
    // id it carries (one per device); neither for a login the try-see cannot be kept for.
    struct Viewer {
        int userId = 0;
        int guestId = 0;
        int roomId = 0;
        // The record of this viewer's try-see of `ticketId`; empty when there is no one to keep it for.
        QString trySeeId(int ticketId) const
        {
            if (userId != 0)
                return keptId(QStringLiteral("trySee"), userId, ticketId);
            return guestId > 0 ? keptId(QStringLiteral("guestTrySee"), guestId, ticketId) : QString();
        }
    };
    std::mutex mutex;                   // the login answers run on the server's thread, the live timer on the main one
    std::map<int, Show> shows;          // by room id
    std::set<std::pair<int, int>> held; // (userId, ticketId)
    std::set<QString> trySees;          // the try-sees used, by their records' ids
    KeptTouches touched;                // "ticket/<userId>/<ticketId>" and the try-sees' ids
    std::map<int, Viewer> viewers;      // by connection
    Spend spend;
    std::optional<AccountService> accounts;
    std::unique_ptr<QTimer> liveTimer;
    DevServer* server = nullptr; // the one installed on
    std::function<qint64()> now; // set by install(), before the first login
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server->port()); }

    // The account a login names, when its token is that account's.
    int signedInUser(const QJsonObject& login) const
    {
        const int userId = login.value(QLatin1String("userId")).toInt();
        const QString token = login.value(QLatin1String("token")).toString();
        const std::optional<DevAccount> account = accounts ? accounts->account(userId) : std::nullopt;
        return account && !token.isEmpty() && account->token == token ? userId : 0;
    }
    Viewer viewerOf(const RoomFrame& frame, const QJsonObject& login) const
    {
        Viewer viewer;
        viewer.userId = signedInUser(login);
        const QJsonValue guest = login.value(QLatin1String("guestId")); // a number, or its text
        if (viewer.userId == 0)
            viewer.guestId = guest.isString() ? guest.toString().toInt() : guest.toInt();
        viewer.roomId = frame.roomId;
        return viewer;
    }
    // The show's ticket frame as `viewer` is to hear it (under the lock): a holder may watch; anyone
    // else hears whether its try-see is used, and the stream's address only while the show is live
    // and its try-see may still be started, since a try-see plays the address the frame gave.
    QJsonObject frameFor(QJsonObject frame, const Show& show, const Viewer* viewer) const
    {
        const int ticketId = show.ticketId();
        const bool holds = viewer && viewer->userId != 0 && held.count({viewer->userId, ticketId}) > 0;
        const QString trySee = viewer ? viewer->trySeeId(ticketId) : QString();
        const bool used = !trySee.isEmpty() && trySees.count(trySee) > 0;
        if (holds)
            frame.insert(QStringLiteral("ticketState"), 1);
        if (used)
            frame.insert(QStringLiteral("experienceState"), 1);
        const bool mayTrySee = !trySee.isEmpty() && !used && frame.value(QLatin1String("liveState")).toInt() != 0 &&
                               show.ticket.value(QLatin1String("previewTime")).toInt() > 0;
        if (!holds && !mayTrySee)
            frame.remove(QStringLiteral("mediaAddress"));
        return frame;
    }
    // A login its holder answered gets the show's ticket frame after the answer, as its viewer is
    // to hear it.
    QStringList ticketAfterLogin(const RoomFrame& frame, const QJsonObject& login, const QStringList& answered)
    {
        QStringList replies;
        const Viewer viewer = viewerOf(frame, login);
        std::lock_guard lock(mutex);
        const auto it = shows.find(frame.roomId);
        if (it == shows.end() || answered.isEmpty())
            return replies;
        const QJsonObject ticketFrame = HDShowService::ticketFrame(it->second.ticket, it->second.startMs, now(),
                                                                   it->second.mediaAddress, base(), frame.roomId);
        // The connection's standing login decides what the live start tells it.
        viewers[frame.connectionId] = viewer;
        replies << compact(frameFor(ticketFrame, it->second, &viewer));
        return replies;
    }
    // The sale opens saleOpenedSecondsAgo before the server started and ends with the show.
    bool onSale(const Show& show, qint64 nowMs) const
    {
        const qint64 opens = show.startMs -
                             qint64(show.ticket.value(QLatin1String("saleOpenedSecondsAgo")).toDouble(3600) * 1000) -
                             qint64(show.ticket.value(QLatin1String("startsInSeconds")).toDouble(0) * 1000);
        return nowMs >= opens && nowMs < show.startMs + kShowLengthMs;
    }
    static constexpr qint64 kShowLengthMs = 2 * 3600 * 1000;
    // The live start as each open connection of the show's room is to hear it.
    QList<QPair<int, QString>> liveFrames(int roomId, const Show& show, qint64 nowMs,
                                          const QList<RoomConnection>& open) const
    {
        const QJsonObject frame =
            HDShowService::ticketFrame(show.ticket, show.startMs, nowMs, show.mediaAddress, base(), roomId);
        QList<QPair<int, QString>> out;
        for (const RoomConnection& connection : open) {
            if (!connection.open || connection.roomId != roomId)
                continue;
            const auto viewer = viewers.find(connection.id);
            const bool known = viewer != viewers.end() && viewer->second.roomId == roomId;
            out.append({connection.id, compact(frameFor(frame, show, known ? &viewer->second : nullptr))});
        }
        return out;
    }
    // A show's preview clip, by its room's path.
    Reply previewClip(const Request& request)
    {
        std::lock_guard lock(mutex);
        for (const auto& [roomId, show] : shows) {
            if (request.path == QStringLiteral("%1%2.mp4").arg(QLatin1String(kPreviewClipPrefix)).arg(roomId))
                return Reply::raw(show.clip, "video/mp4");
        }
        return Reply::raw({}, "video/mp4");
    }
};

HDShowService::HDShowService() : state_(std::make_shared<State>())
{}

HDShowService::~HDShowService() = default;

bool HDShowService::load(const QString& dir, QString* error)
{
    std::optional<SeedData> seed = loadSeedData(dir, error);
    if (!seed)
        return false;
    state_->seedDir = dir;
    state_->seed = *seed;
    state_->shows.clear();
    for (const QJsonValue& value : seed->rooms) {
        const QJsonObject room = value.toObject();
        const QJsonObject ticket = room.value(QLatin1String("ticket")).toObject();
        if (ticket.isEmpty())
            continue;
        State::Show show;
        show.ticket = ticket;
        show.title = ticket.value(QLatin1String("subTitle")).toString();
        if (show.title.isEmpty())
            show.title = room.value(QLatin1String("nickname")).toString();
        show.mediaAddress = room.value(QLatin1String("mediaAddress")).toString();
        // The clip's name comes from our own seed, and still may not leave the seed folder.
        const QString name = ticket.value(QLatin1String("clip")).toString();
        const QString path = QDir::cleanPath(QDir(dir).filePath(name));
        if (!name.isEmpty() && path.startsWith(QDir::cleanPath(dir) + QLatin1Char('/'))) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxClipBytes)
                show.clip = file.read(kMaxClipBytes);
        }
        state_->shows[room.value(QLatin1String("roomId")).toInt()] = show;
    }
    return true;
}

QJsonObject HDShowService::ticketFrame(const QJsonObject& ticket, qint64 startMs, qint64 nowMs,
                                       const QString& mediaAddress, const QString& base, int roomId)
{
    const bool live = nowMs >= startMs;
    const qint64 saleStart = startMs -
                             qint64(ticket.value(QLatin1String("saleOpenedSecondsAgo")).toDouble(3600) * 1000) -
                             qint64(ticket.value(QLatin1String("startsInSeconds")).toDouble(0) * 1000);
    const QJsonObject info{
        {QStringLiteral("ticketId"), ticket.value(QLatin1String("ticketId")).toInt()},
        {QStringLiteral("price"), ticket.value(QLatin1String("price")).toInt()},
        {QStringLiteral("previewTime"), ticket.value(QLatin1String("previewTime")).toInt()},
        {QStringLiteral("startSaleTime"), double(saleStart)},
        {QStringLiteral("endSaleTime"), double(startMs)},
        {QStringLiteral("startTime"), double(startMs)},
        {QStringLiteral("endTime"), double(startMs + State::kShowLengthMs)},
        {QStringLiteral("videoUrl"),
         QStringLiteral("%1%2%3.mp4").arg(base, QLatin1String(kPreviewClipPrefix)).arg(roomId)},
        {QStringLiteral("subTitle"), ticket.value(QLatin1String("subTitle")).toString()},
        {QStringLiteral("posterUrl"), QJsonObject{}},
    };
    const int state = live ? ticket.value(QLatin1String("ticketStateLive")).toInt(2)
                           : ticket.value(QLatin1String("ticketState")).toInt(2);
    return QJsonObject{{QStringLiteral("MsgTag"), kMsgTagBuyTicket},   {QStringLiteral("ticketState"), state},
                       {QStringLiteral("experienceState"), 0},         {QStringLiteral("liveState"), live ? 1 : 0},
                       {QStringLiteral("mediaAddress"), mediaAddress}, {QStringLiteral("ticketInfo"), info}};
}

void HDShowService::install(DevServer& server, const QString& mediaBase, std::function<qint64()> now)
{
    server.service(QStringLiteral("HDShowService")).keep(kept());
    const DevServer::Service service = server.service(QStringLiteral("HDShowService"));
    const qint64 nowMs = now();
    std::shared_ptr<State> state = state_;
    DevServer* host = &server;
    state->server = host;
    state->now = now;
    for (auto& [roomId, show] : state->shows) {
        show.startMs = nowMs + qint64(show.ticket.value(QLatin1String("startsInSeconds")).toDouble(0) * 1000);
        if (show.mediaAddress.isEmpty() && !mediaBase.isEmpty())
            show.mediaAddress = mediaBase + QLatin1Char('/') + QString::number(roomId);
    }

    service.addLoginFrames([state](const RoomFrame& frame, const QJsonObject& json, const QStringList& answered) {
        return state->ticketAfterLogin(frame, json, answered);
    });
    static constexpr FrameEndpoint<HDShowService> kFrames[] = {{kMsgTagTrySee, &HDShowService::trySee}};
    registerFrames(service, *this, kFrames);
    // Each show's clip is a path of its room (the seed names them, so no table row can).
    for (const auto& [roomId, show] : state->shows) {
        if (!show.clip.isEmpty())
            service.handlePath(QStringLiteral("%1%2.mp4").arg(QLatin1String(kPreviewClipPrefix)).arg(roomId),
                               [state](const Request& request) { return state->previewClip(request); });
    }

    // The shows that start while the server runs tell their rooms once.
    state->liveTimer = std::make_unique<QTimer>();
    state->liveTimer->setInterval(1000);
    QObject::connect(state->liveTimer.get(), &QTimer::timeout, [host, now, weak = std::weak_ptr<State>(state)] {
        std::shared_ptr<State> current = weak.lock();
        if (!current)
            return;
        const qint64 nowMs = now();
        // Asked before our lock is taken: the server's thread holds its own while it calls into us.
        const QList<RoomConnection> open = host->connections();
        QList<QPair<int, QString>> due; // connection -> its live frame
        {
            std::lock_guard lock(current->mutex);
            for (auto& [roomId, show] : current->shows) {
                if (show.told || nowMs < show.startMs)
                    continue;
                show.told = true;
                due += current->liveFrames(roomId, show, nowMs, open);
            }
        }
        for (const auto& [connectionId, text] : std::as_const(due))
            host->pushFrameToConnection(connectionId, text);
    });
    state->liveTimer->start();
}

void HDShowService::stopTelling() const
{
    if (state_->liveTimer)
        state_->liveTimer->stop();
}

void HDShowService::setWallet(Spend spend) const
{
    std::lock_guard lock(state_->mutex);
    state_->spend = std::move(spend);
}

void HDShowService::setAccounts(AccountService accounts) const
{
    std::lock_guard lock(state_->mutex);
    state_->accounts = std::move(accounts);
}

QList<TicketOffer> HDShowService::offers(int userId) const
{
    const qint64 nowMs = state_->now ? state_->now() : 0;
    std::lock_guard lock(state_->mutex);
    QList<TicketOffer> out;
    for (const auto& [roomId, show] : state_->shows) {
        TicketOffer offer;
        offer.ticketId = show.ticket.value(QLatin1String("ticketId")).toInt();
        offer.roomId = roomId;
        offer.title = show.title;
        offer.startMs = show.startMs;
        offer.price = qint64(show.ticket.value(QLatin1String("price")).toDouble());
        offer.onSale = state_->onSale(show, nowMs);
        offer.held = state_->held.count({userId, offer.ticketId}) > 0;
        out << offer;
    }
    return out;
}

TicketPurchase HDShowService::buy(int userId, int ticketId, qint64* balance) const
{
    const qint64 nowMs = state_->now ? state_->now() : 0;
    // The wallet keeps its own lock: the sale is decided under ours, the coins taken outside it,
    // and a second purchase of the same ticket meanwhile finds it held.
    Spend spend;
    qint64 price = 0;
    {
        std::lock_guard lock(state_->mutex);
        const auto show = std::find_if(state_->shows.begin(), state_->shows.end(), [&](const auto& entry) {
            return entry.second.ticket.value(QLatin1String("ticketId")).toInt() == ticketId;
        });
        if (show == state_->shows.end() || ticketId == 0)
            return TicketPurchase::NoSuchTicket;
        if (state_->held.count({userId, ticketId}))
            return TicketPurchase::AlreadyHeld;
        if (!state_->spend || !state_->onSale(show->second, nowMs))
            return TicketPurchase::NotOnSale;
        spend = state_->spend;
        price = qint64(show->second.ticket.value(QLatin1String("price")).toDouble());
        state_->held.insert({userId, ticketId});
        state_->touched.touch(keptId(QStringLiteral("ticket"), userId, ticketId));
    }
    const std::optional<qint64> left = spend(userId, price);
    if (!left) {
        std::lock_guard lock(state_->mutex);
        state_->held.erase({userId, ticketId});
        state_->touched.touch(keptId(QStringLiteral("ticket"), userId, ticketId));
        return TicketPurchase::Short;
    }
    // The debit and the ticket are kept before anyone hears of them: a purchase the state cannot
    // write (a full disk) was taken back, coins and ticket, and nobody is told of it.
    if (state_->server && !state_->server->keepChangesNow())
        return TicketPurchase::NotKept;
    if (balance)
        *balance = *left;
    // The buyer's own connections to the show's room hear at once that the show may be watched.
    QList<std::pair<int, QString>> tell;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& [connectionId, viewer] : state_->viewers) {
            const auto show = state_->shows.find(viewer.roomId);
            if (viewer.userId != userId || show == state_->shows.end() || show->second.ticketId() != ticketId)
                continue;
            const QJsonObject frame = ticketFrame(show->second.ticket, show->second.startMs, nowMs,
                                                  show->second.mediaAddress, state_->base(), viewer.roomId);
            tell.append({connectionId, compact(state_->frameFor(frame, show->second, &viewer))});
        }
    }
    for (const auto& [connectionId, text] : std::as_const(tell))
        if (state_->server && !state_->server->pushFrameToConnection(connectionId, text)) {
            std::lock_guard lock(state_->mutex);
            state_->viewers.erase(connectionId);
        }
    return TicketPurchase::Bought;
}

bool HDShowService::holds(int userId, int ticketId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->held.count({userId, ticketId}) > 0;
}

QStringList HDShowService::trySee(const RoomFrame& frame, const QJsonObject&) const
{
    std::lock_guard lock(state_->mutex);
    const auto show = state_->shows.find(frame.roomId);
    const auto viewer = state_->viewers.find(frame.connectionId);
    if (show == state_->shows.end() || viewer == state_->viewers.end() || viewer->second.roomId != frame.roomId)
        return {};
    const int ticketId = show->second.ticketId();
    const QString id = viewer->second.trySeeId(ticketId);
    if (id.isEmpty() || state_->held.count({viewer->second.userId, ticketId}))
        return {};
    if (state_->trySees.insert(id).second)
        state_->touched.touch(id);
    return {};
}

KeptArea HDShowService::kept() const
{
    const std::shared_ptr<State> state = state_;
    const auto records = [state] {
        std::lock_guard lock(state->mutex);
        KeptRecords out;
        for (const auto& [user, ticket] : state->held)
            out[keptId(QStringLiteral("ticket"), user, ticket)] = QJsonObject();
        for (const QString& id : state->trySees)
            out[id] = QJsonObject();
        return out;
    };
    const auto adopt = [state](const KeptRecords& records) {
        std::lock_guard lock(state->mutex);
        state->held.clear();
        state->trySees.clear();
        for (const auto& [id, body] : records) {
            const QStringList parts = id.split(u'/');
            if (parts.size() != 3)
                continue;
            if (parts[0] == QLatin1String("ticket"))
                state->held.insert({parts[1].toInt(), parts[2].toInt()});
            else if (parts[0] == QLatin1String("trySee") || parts[0] == QLatin1String("guestTrySee"))
                state->trySees.insert(id);
        }
    };
    const auto changes = [state] {
        std::lock_guard lock(state->mutex);
        return state->touched.take([&](const QString& id) -> std::optional<QJsonObject> {
            const QStringList parts = id.split(u'/');
            const bool kept = parts.value(0) == QLatin1String("ticket")
                                  ? state->held.count({parts.value(1).toInt(), parts.value(2).toInt()}) > 0
                                  : state->trySees.count(id) > 0;
            return kept ? std::optional(QJsonObject()) : std::nullopt;
        });
    };
    return {QStringLiteral("tickets"), records, adopt, changes};
}

} // namespace luvo::devserver
