#include "devserver/areas/hd_handlers.h"

#include "devserver/core/default_handlers.h"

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
    };
    std::mutex mutex;                   // the login answers run on the server's thread, the live timer on the main one
    std::map<int, Show> shows;          // by room id
    std::set<std::pair<int, int>> held; // (userId, ticketId)
    KeptTouches touched;                // "ticket/<userId>/<ticketId>"
    std::map<int, std::pair<int, int>> viewers; // connection -> (signed-in user, room)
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
    // A login its holder answered gets the show's ticket frame after the answer; a ticket holder's
    // says the show may be watched.
    QStringList ticketAfterLogin(const RoomFrame& frame, const QJsonObject& login, const QStringList& answered)
    {
        QStringList replies;
        const int userId = signedInUser(login);
        std::lock_guard lock(mutex);
        const auto it = shows.find(frame.roomId);
        if (it == shows.end() || answered.isEmpty())
            return replies;
        QJsonObject ticketFrame = HDShowService::ticketFrame(it->second.ticket, it->second.startMs, now(),
                                                             it->second.mediaAddress, base(), frame.roomId);
        const int ticketId = it->second.ticket.value(QLatin1String("ticketId")).toInt();
        if (userId != 0 && held.count({userId, ticketId}))
            ticketFrame.insert(QStringLiteral("ticketState"), 1);
        // The connection's standing login decides what the live start tells it.
        if (userId != 0)
            viewers[frame.connectionId] = {userId, frame.roomId};
        else
            viewers.erase(frame.connectionId);
        replies << compact(ticketFrame);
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
    // The live start as each open connection of the show's room is to hear it: a connection whose
    // standing login holds the ticket may watch, every other one is told the seed's state.
    QList<QPair<int, QString>> liveFrames(int roomId, const Show& show, qint64 nowMs,
                                          const QList<RoomConnection>& open) const
    {
        QJsonObject frame =
            HDShowService::ticketFrame(show.ticket, show.startMs, nowMs, show.mediaAddress, base(), roomId);
        const QString withoutTicket = compact(frame);
        frame.insert(QStringLiteral("ticketState"), 1);
        const QString withTicket = compact(frame);
        const int ticketId = show.ticket.value(QLatin1String("ticketId")).toInt();
        QList<QPair<int, QString>> out;
        for (const RoomConnection& connection : open) {
            if (!connection.open || connection.roomId != roomId)
                continue;
            const auto viewer = viewers.find(connection.id);
            const bool holds = viewer != viewers.end() && viewer->second.second == roomId &&
                               held.count({viewer->second.first, ticketId}) > 0;
            out.append({connection.id, holds ? withTicket : withoutTicket});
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
            const auto show = state_->shows.find(viewer.second);
            if (viewer.first != userId || show == state_->shows.end() ||
                show->second.ticket.value(QLatin1String("ticketId")).toInt() != ticketId)
                continue;
            QJsonObject frame = ticketFrame(show->second.ticket, show->second.startMs, nowMs, show->second.mediaAddress,
                                            state_->base(), viewer.second);
            frame.insert(QStringLiteral("ticketState"), 1);
            tell.append({connectionId, compact(frame)});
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

KeptArea HDShowService::kept() const
{
    const std::shared_ptr<State> state = state_;
    const auto records = [state] {
        std::lock_guard lock(state->mutex);
        KeptRecords out;
        for (const auto& [user, ticket] : state->held)
            out[keptId(QStringLiteral("ticket"), user, ticket)] = QJsonObject();
        return out;
    };
    const auto adopt = [state](const KeptRecords& records) {
        std::lock_guard lock(state->mutex);
        state->held.clear();
        for (const auto& [id, body] : records) {
            const QStringList parts = id.split(u'/');
            if (parts.size() == 3 && parts[0] == QLatin1String("ticket"))
                state->held.insert({parts[1].toInt(), parts[2].toInt()});
        }
    };
    const auto changes = [state] {
        std::lock_guard lock(state->mutex);
        return state->touched.take([&](const QString& id) -> std::optional<QJsonObject> {
            const QStringList parts = id.split(u'/');
            return state->held.count({parts.value(1).toInt(), parts.value(2).toInt()}) ? std::optional(QJsonObject())
                                                                                       : std::nullopt;
        });
    };
    return {QStringLiteral("tickets"), records, adopt, changes};
}

} // namespace luvo::devserver
