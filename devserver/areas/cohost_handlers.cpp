/*
 * Keeps a queue of co-hosts for each room and tells the room's viewers as entries join, advance
 * and leave. install() stores the server and hooks up the login answer and three frames, which has
 * to happen before the first of those frames arrives. connect() checks the sender, appends an
 * entry and, with auto-air on, starts timers that move it from state 0 to 1 to 2; list() reads the
 * queue and end() removes the entry. They share one State under one mutex, and pushes to viewers
 * are made after that mutex is released.
 */
#include "devserver/areas/cohost_handlers.h"

#include "devserver/core/endpoints.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace luvo::devserver {

namespace {

constexpr int kMsgTagRoomLogin = 10010201;

struct Entry {
    int userId = 0;
    QString nickname;
    int state = 0;
    int sortIndex = 0;
    bool mystery = false; // invisible when it joined
};

QString text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An entry as `viewer` is told of it in `roomId`.
QJsonObject entryJson(const Entry& entry, const RoomMysteries& mysteries, int roomId, int viewer)
{
    const RoomMysteries::Named shown = mysteries.named(roomId, entry.userId, entry.nickname, viewer, entry.mystery);
    QJsonObject json{{QStringLiteral("userId"), shown.userId},
                     {QStringLiteral("nickname"), shown.nickname},
                     {QStringLiteral("state"), entry.state},
                     {QStringLiteral("sortIndex"), entry.sortIndex}};
    if (shown.mystery)
        json.insert(QStringLiteral("isMys"), 1);
    return json;
}

} // namespace

// Copies of the service and running timers hold this by shared pointer, so it outlives the object
// that made it. The per-room maps fill on first use: reading a room's queue through [] adds an
// empty one.
struct CohostService::State {
    mutable std::mutex mutex;
    QString mediaBase;
    std::set<int> cohostRooms;
    std::map<int, std::vector<Entry>> queues;
    std::map<int, int> nextSortIndex;
    std::map<int, std::deque<int>> refusals;
    std::map<int, QString> nicknames;
    Nicknames current;
    RoomMysteries mysteries;
    int readyMs = 0;
    int onAirMs = 0;
    DevServer* server = nullptr; // the one installed on, which the frames push to

    // The current nickname wins, then the seed's, then a made-up one: account 42 known to neither
    // becomes "luvo42". connect() calls this with the mutex held, so the callback must not call
    // back into this service, which would lock the same mutex twice.
    QString nicknameOf(int userId) const
    {
        if (QString own = current ? current(userId) : QString(); !own.isEmpty())
            return own;
        const auto it = nicknames.find(userId);
        return it != nicknames.end() ? it->second : QStringLiteral("luvo%1").arg(userId);
    }
    // Call with the mutex held and drop the pointer before releasing it, since a later join or end
    // may move the vector's entries. Null means the user is not queued.
    Entry* find(int roomId, int userId)
    {
        for (Entry& entry : queues[roomId]) {
            if (entry.userId == userId)
                return &entry;
        }
        return nullptr;
    }
};

CohostService::CohostService(const QString& mediaBase) : state_(std::make_shared<State>())
{
    state_->mediaBase = mediaBase;
}

bool CohostService::load(const QString& seedDir, QString* error)
{
    // An absent file counts as read and leaves the array empty, and so does one whose JSON does
    // not parse. A file that exists but cannot be opened fails and writes `error`, which must not
    // be null then.
    const auto read = [&](const QString& name, const QString& key, QJsonArray* out) {
        QFile file(seedDir + QLatin1Char('/') + name);
        if (!file.exists())
            return true;
        if (!file.open(QIODevice::ReadOnly)) {
            *error = name + QStringLiteral(": cannot be read");
            return false;
        }
        *out = QJsonDocument::fromJson(file.readAll()).object().value(key).toArray();
        return true;
    };
    QJsonArray rooms, users, accounts;
    // All three files are read before the state is touched, so a failure changes nothing.
    if (!read(QStringLiteral("rooms.json"), QStringLiteral("rooms"), &rooms) ||
        !read(QStringLiteral("users.json"), QStringLiteral("users"), &users) ||
        !read(QStringLiteral("accounts.json"), QStringLiteral("accounts"), &accounts))
        return false;
    std::lock_guard lock(state_->mutex);
    for (const QJsonValue& room : rooms) {
        if (room.toObject().value(QLatin1String("lianMaiMode")).toInt() == 2)
            state_->cohostRooms.insert(room.toObject().value(QLatin1String("roomId")).toInt());
    }
    for (const QJsonValue& user : users)
        state_->nicknames[user.toObject().value(QLatin1String("userId")).toInt()] =
            user.toObject().value(QLatin1String("nickname")).toString();
    // Accounts come after users, so an account's nickname replaces the one users.json gave the
    // same id; an empty one leaves it standing.
    for (const QJsonValue& account : accounts) {
        const QJsonObject object = account.toObject();
        const QString nickname =
            object.value(QLatin1String("user")).toObject().value(QLatin1String("nickname")).toString();
        if (!nickname.isEmpty())
            state_->nicknames[object.value(QLatin1String("userId")).toInt()] = nickname;
    }
    return true;
}

void CohostService::setCohostRoom(int roomId, bool cohost)
{
    std::lock_guard lock(state_->mutex);
    if (cohost)
        state_->cohostRooms.insert(roomId);
    else
        state_->cohostRooms.erase(roomId);
}

void CohostService::refuseNext(int roomId, int refusalTag)
{
    std::lock_guard lock(state_->mutex);
    state_->refusals[roomId].push_back(refusalTag);
}

void CohostService::setNicknames(Nicknames nicknames)
{
    std::lock_guard lock(state_->mutex);
    state_->current = std::move(nicknames);
}

void CohostService::setAutoAir(int readyMs, int onAirMs)
{
    std::lock_guard lock(state_->mutex);
    state_->readyMs = readyMs;
    state_->onAirMs = onAirMs;
}

void CohostService::setMysteries(RoomMysteries mysteries)
{
    std::lock_guard lock(state_->mutex);
    state_->mysteries = std::move(mysteries);
}

QJsonArray CohostService::queue(int roomId) const
{
    std::lock_guard lock(state_->mutex);
    QJsonArray list;
    // Viewer 0 is the id a guest's frame carries, so this is the queue as list() answers a guest.
    for (const Entry& entry : state_->queues[roomId])
        list.append(entryJson(entry, state_->mysteries, roomId, 0));
    return list;
}

void CohostService::install(DevServer& server) const
{
    const DevServer::Service service = server.service(QStringLiteral("CohostService"));
    state_->server = &server; // before the server hands this service a frame
    // The room's own answer to a login, then the mode frame in co-host rooms.
    service.addLoginFrames([self = *this](const RoomFrame& frame, const QJsonObject& json, const QStringList&) {
        return self.modeAfterLogin(frame, json);
    });
    static constexpr FrameEndpoint<CohostService> kFrames[] = {
        {kMsgTagLianMaiConnect, &CohostService::connect},
        {kMsgTagLianMaiList, &CohostService::list},
        {kMsgTagLianMaiEnd, &CohostService::end},
    };
    registerFrames(service, *this, kFrames);
}

QStringList CohostService::modeAfterLogin(const RoomFrame& frame, const QJsonObject& json) const
{
    const std::shared_ptr<State>& state = state_;
    QStringList answer;
    std::lock_guard lock(state->mutex);
    // Other rooms add no frame to the login answer. The count is the queue's size at that moment.
    if (state->cohostRooms.count(frame.roomId)) {
        answer << text({{QStringLiteral("MsgTag"), kMsgTagLianMaiMode},
                        {QStringLiteral("modeNumber"), 2},
                        {QStringLiteral("count"), int(state->queues[frame.roomId].size())}});
    }
    return answer;
}

// A refusal is returned as a frame to the sender. An accepted join returns nothing, because its
// news goes out through the push to the room.
QStringList CohostService::connect(const RoomFrame& frame, const QJsonObject&) const
{
    const std::shared_ptr<State>& state = state_;
    DevServer* devServer = state->server; // set by install(), before the first frame
    Entry accepted;
    RoomMysteries mysteries;
    int streamId = 0; // whose co-host stream: the mystery member's under its mystery id
    int readyMs = 0;
    int onAirMs = 0;
    {
        std::lock_guard lock(state->mutex);
        const int userId = frame.userId;
        if (userId == 0)
            return QStringList(); // a guest cannot ask
        // Scripted refusals come before the checks on room and queue, so they work in any room. A
        // guest has already returned and does not use one up.
        std::deque<int>& refusals = state->refusals[frame.roomId];
        if (!refusals.empty()) {
            const int tag = refusals.front();
            refusals.pop_front();
            return QStringList{text({{QStringLiteral("MsgTag"), tag}})};
        }
        // 16 answers a room that is not in co-host mode, and 18 a user who is already queued,
        // which keeps one entry per user in a room.
        if (!state->cohostRooms.count(frame.roomId))
            return QStringList{text({{QStringLiteral("MsgTag"), 16}})};
        if (state->find(frame.roomId, userId))
            return QStringList{text({{QStringLiteral("MsgTag"), 18}})};
        // Copied so that the push below can name the entry for each viewer after the lock is gone.
        mysteries = state->mysteries;
        // The counter is raised before use, so the first entry gets 1 and 0 stays free to mean
        // "not found" in end(). Numbers are not reused: after 1 and 2 joined and 1 left, the next
        // is 3.
        accepted = Entry{userId, state->nicknameOf(userId), 0, ++state->nextSortIndex[frame.roomId],
                         mysteries.isInvisible(userId)};
        streamId = mysteries.named(frame.roomId, userId, {}, 0, accepted.mystery).userId;
        state->queues[frame.roomId].push_back(accepted);
        // Without a media base there is no address to publish to, so auto-air stays off whatever
        // delay is set.
        readyMs = state->mediaBase.isEmpty() ? 0 : state->readyMs;
        onAirMs = state->onAirMs;
    }
    // Every viewer hears of the new entry, as it may know who it is.
    devServer->pushFramesEach(frame.roomId, [&](int viewer) {
        QJsonObject joined = entryJson(accepted, mysteries, frame.roomId, viewer);
        joined.insert(QStringLiteral("MsgTag"), kMsgTagLianMaiConnect);
        return QStringList{text(joined)};
    });
    if (readyMs > 0) {
        const int roomId = frame.roomId;
        const QString base = state->mediaBase;
        // The timers need a running event loop in this thread. The second starts inside the first:
        // with delays of 2000 and 3000 ms the entry is ready after 2 seconds and on air after 5.
        // Each looks the entry up again, because `accepted` is a copy and changing it would not
        // reach the queue.
        QTimer::singleShot(readyMs, [state, devServer, roomId, accepted, base, onAirMs, streamId] {
            {
                std::lock_guard lock(state->mutex);
                Entry* entry = state->find(roomId, accepted.userId);
                if (!entry)
                    return; // ended meanwhile
                entry->state = 1;
            }
            devServer->pushFrame(
                roomId, text({{QStringLiteral("MsgTag"), kMsgTagLianMaiReady},
                              {QStringLiteral("sortIndex"), accepted.sortIndex},
                              {QStringLiteral("mediaAddress"), base + QStringLiteral("/cohost-%1").arg(streamId)}}));
            devServer->pushFrame(roomId,
                                 text({{QStringLiteral("MsgTag"), kMsgTagLianMaiAudioAddress},
                                       {QStringLiteral("audioAddress"), base + QStringLiteral("/%1").arg(roomId)}}));
            QTimer::singleShot(onAirMs, [state, devServer, roomId, accepted] {
                {
                    std::lock_guard lock(state->mutex);
                    Entry* entry = state->find(roomId, accepted.userId);
                    if (!entry)
                        return;
                    entry->state = 2;
                }
                devServer->pushFrame(roomId, text({{QStringLiteral("MsgTag"), kMsgTagLianMaiOnAir},
                                                   {QStringLiteral("sortIndex"), accepted.sortIndex}}));
            });
        });
    }
    return QStringList();
}

QStringList CohostService::list(const RoomFrame& frame, const QJsonObject&) const
{
    const std::shared_ptr<State>& state = state_;
    std::lock_guard lock(state->mutex);
    QJsonArray list;
    for (const Entry& entry : state->queues[frame.roomId])
        list.append(entryJson(entry, state->mysteries, frame.roomId, frame.userId));
    return QStringList{text({{QStringLiteral("MsgTag"), kMsgTagLianMaiList}, {QStringLiteral("list"), list}})};
}

QStringList CohostService::end(const RoomFrame& frame, const QJsonObject&) const
{
    const std::shared_ptr<State>& state = state_;
    DevServer* devServer = state->server; // set by install(), before the first frame
    int sortIndex = 0;
    {
        std::lock_guard lock(state->mutex);
        const int userId = frame.userId;
        std::vector<Entry>& queue = state->queues[frame.roomId];
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            // A guest's id 0 matches nothing, and a sender who is not queued leaves sortIndex at
            // 0, so no frame is pushed for either.
            if (userId != 0 && it->userId == userId) {
                // Saved before the erase, which invalidates the iterator; the break then leaves
                // the loop before it is advanced.
                sortIndex = it->sortIndex;
                queue.erase(it);
                break;
            }
        }
    }
    if (sortIndex != 0)
        devServer->pushFrame(frame.roomId, text({{QStringLiteral("MsgTag"), kMsgTagLianMaiEnd},
                                                 {QStringLiteral("sortIndex"), sortIndex}}));
    return QStringList();
}

} // namespace luvo::devserver
