/*
 * Answers a room's seat and parking bids, balance requests, kicks and silences, and serves users'
 * car lists and pictures. Rooms and users are filled from the seed on first use, then live in one
 * mutex-guarded State shared by copies of the handle. A bid is checked and paid under the lock,
 * its debit kept with the lock released, and the seat or spot then written under the lock again
 * and pushed to the room. Stored records keep account ids and "{base}" paths; names fit for the
 * viewer and the server's address are put in as a frame is built.
 */
#include "devserver/areas/seat_handlers.h"

#include "devserver/core/endpoints.h"

#include "devserver/areas/hall_handlers.h"
#include "devserver/core/default_handlers.h"

#include <QFile>
#include <QJsonDocument>

#include <map>
#include <mutex>

namespace luvo::devserver {

namespace {

// A seed file longer than this is cut at 65536 bytes; the cut JSON no longer parses, and seed() is
// then an empty object.
constexpr qint64 kMaxSeedBytes = 64 * 1024;

QString text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// seed/seats.json: every room's seats and spots as they start, the users' cars, the rooms'
// managers and the nicknames the frames give.
const QJsonObject& seed()
{
    // Read once, on the first call, and kept for the life of the process, so an edit to the file
    // needs a restart. A file that is missing or does not parse gives an empty object: rooms then
    // start with no seats or spots, and bids find no place to take.
    static const QJsonObject loaded = [] {
        QFile file(DevServerOptions::defaultSeedDir() + QStringLiteral("/seats.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.read(kMaxSeedBytes)).object()
                                              : QJsonObject();
    }();
    return loaded;
}

// An account is named as it names itself now (a rename shows at once); other people as the seed does.
QString nicknameOf(const PurchaseService& wallet, int userId)
{
    if (QString own = wallet.accounts().nickname(userId); !own.isEmpty())
        return own;
    // With no "nicknames" object, or no entry for the id, the lookup gives an empty string and the
    // numbered name below is used.
    const QString name = seed().value("nicknames")[QString::number(userId)].toString();
    return name.isEmpty() ? QStringLiteral("用户%1").arg(userId) : name;
}

// The person stored as a seat's "userInfo", under the real account id even when isMys is 1; hiding
// it is left to seatListFrame. The gender is made up from the id's parity: 200001 gives 1, 200002
// gives 0.
QJsonObject holder(const PurchaseService& wallet, int userId, int isMys = 0)
{
    return {
        {QStringLiteral("userId"), userId},
        {QStringLiteral("nickname"), nicknameOf(wallet, userId)},
        {QStringLiteral("gender"), userId % 2},
        {QStringLiteral("isMys"), isMys},
        {QStringLiteral("portrait_path_128"), QStringLiteral("{base}/CDN/output/img/portrait/%1_128.jpg").arg(userId)}};
}

// A seed car ({"ucId", "name", "price", "leftTime"}) as the car list gives it.
QJsonObject car(const QJsonObject& seedCar)
{
    const int ucId = seedCar["ucId"].toInt();
    return {
        {QStringLiteral("ucId"), ucId},
        {QStringLiteral("name"), seedCar["name"]},
        {QStringLiteral("photo"), QStringLiteral("{base}%1%2.png").arg(QLatin1String(kCarPicturePrefix)).arg(ucId)},
        {QStringLiteral("icon"), QStringLiteral("{base}%1%2_icon.png").arg(QLatin1String(kCarPicturePrefix)).arg(ucId)},
        {QStringLiteral("origPrice"), seedCar["price"]},
        {QStringLiteral("nowPrice"), seedCar["price"]},
        {QStringLiteral("leftTime"), seedCar["leftTime"].toDouble()}};
}

// Reads the seed and not State::cars, so cars set or kept since do not show here; a user without a
// seed car gets an empty list.
QJsonArray seedCarsOf(int userId)
{
    QJsonArray list;
    for (const QJsonValue& value : seed().value("cars").toArray()) {
        if (value["userId"].toInt() == userId)
            list.append(car(value.toObject()));
    }
    return list;
}

// The callers return this before they spend or change anything, so a refused action costs nothing.
QStringList refused(const QString& desc)
{
    return QStringList{text({{QStringLiteral("MsgTag"), kMsgRefused},
                             {QStringLiteral("modType"), kRoomModType},
                             {QStringLiteral("desc"), desc}})};
}

} // namespace

// The methods below do not lock: whoever calls them holds the mutex, which is not recursive, so
// none of them may take it again. The references that seatsOf and spotsOf return are to be used
// only while that lock is held.
struct SeatService::State {
    explicit State(PurchaseService w) : wallet(std::move(w)) {}

    std::mutex mutex;
    PurchaseService wallet;
    std::map<int, QJsonArray> seats; // room -> seat entries
    std::map<int, QJsonArray> spots; // room -> spot objects
    // A user without an entry has not been asked for yet and gets the seed's cars; an entry with
    // an empty list stands as it is and is not refilled.
    std::map<int, QJsonArray> cars;
    KeptTouches touchedCars; // "<userId>"
    std::map<int, QList<int>> managers;
    RoomMysteries mysteries;
    QString base;                // the server's address, for the pictures
    // Null until install(): a debit then counts as kept, and a won bid is answered to the bidder
    // alone.
    DevServer* server = nullptr; // the one installed on, which keeps the debits

    // Every room starts with the seed's seats and spots.
    QJsonArray& seatsOf(int roomId)
    {
        auto it = seats.find(roomId);
        if (it != seats.end())
            return it->second;
        QJsonArray list;
        for (const QJsonValue& value : seed().value("seats").toArray()) {
            // A seat without a "userId" reads as 0 and gets an empty "userInfo", which is how
            // seatListFrame knows a free seat.
            const int userId = value["userId"].toInt();
            list.append(QJsonObject{
                {QStringLiteral("count"), value["count"].toInt()},
                {QStringLiteral("userInfo"), userId ? holder(wallet, userId, value["isMys"].toInt()) : QJsonObject{}}});
        }
        // The assignment yields the stored array, so the reference returned is to the map's
        // element and not to the local list; callers change the room through it.
        return seats[roomId] = list;
    }
    QJsonArray& spotsOf(int roomId)
    {
        auto it = spots.find(roomId);
        if (it != spots.end())
            return it->second;
        QJsonArray list;
        for (const QJsonValue& value : seed().value("spots").toArray()) {
            QJsonObject spot{{QStringLiteral("position"), value["position"].toInt()},
                             {QStringLiteral("state"), 0},
                             {QStringLiteral("parkPrice"), value["parkPrice"].toInt()}};
            const int userId = value["userId"].toInt();
            // The spot starts taken only if the seed also gives its user that car. Otherwise it
            // stays at state 0 without a "userId", which spotShown treats as free. Using
            // seedCarsOf instead of carsOf keeps the filling of a room from marking users' cars as
            // touched.
            for (const QJsonValue& own : seedCarsOf(userId)) {
                if (own["ucId"].toInt() != value["ucId"].toInt())
                    continue;
                spot.insert(QStringLiteral("state"), 1);
                spot.insert(QStringLiteral("userId"), userId);
                spot.insert(QStringLiteral("nickname"), nicknameOf(wallet, userId));
                spot.insert(QStringLiteral("ucId"), own["ucId"]);
                spot.insert(QStringLiteral("carName"), own["name"]);
                spot.insert(QStringLiteral("carPhotoUrl"), own["photo"]);
                spot.insert(QStringLiteral("carIconUrl"), own["icon"]);
                spot.insert(QStringLiteral("carPrice"), own["nowPrice"].toDouble());
            }
            list.append(spot);
        }
        return spots[roomId] = list;
    }
    // The lists as `viewer` is told of their holders: a mystery without a name or a face.
    QString seatListFrame(int msgTag, int roomId, int viewer)
    {
        // A fresh list is built for the viewer, so the stored seats keep the holders' account ids
        // whatever this viewer is shown.
        QJsonArray list;
        for (const QJsonValue& value : seatsOf(roomId)) {
            QJsonObject seat = value.toObject();
            const QJsonObject holder = seat.value(QLatin1String("userInfo")).toObject();
            if (!holder.isEmpty())
                seat.insert(QStringLiteral("userInfo"), mysteries.record(roomId, holder, viewer));
            list.append(seat);
        }
        return text({{QStringLiteral("MsgTag"), msgTag}, {QStringLiteral("seatList"), withBase(list, base)}});
    }
    QJsonObject spotShown(int roomId, const QJsonObject& spot, int viewer) const
    {
        // A free spot has no "userId" and so names nobody; it goes out as stored.
        if (spot.value(QLatin1String("userId")).toInt() <= 0)
            return spot;
        // For a mystery the fields outside this list are dropped, so a new spot field that should
        // still reach the room for a hidden owner has to be added here.
        return mysteries.record(
            roomId, spot, viewer, "nickname",
            {"position", "state", "parkPrice", "ucId", "carName", "carPhotoUrl", "carIconUrl", "carPrice"});
    }
    QJsonArray spotsShown(int roomId, int viewer)
    {
        QJsonArray list;
        for (const QJsonValue& spot : spotsOf(roomId))
            list.append(spotShown(roomId, spot.toObject(), viewer));
        return list;
    }
    QJsonArray carsOf(int userId)
    {
        auto it = cars.find(userId);
        if (it != cars.end())
            return it->second;
        // Cars taken from the seed are marked as touched too, so they are written with the next
        // changes. From then on the user's own entry counts, not the seed.
        touchedCars.touch(QString::number(userId));
        return cars[userId] = seedCarsOf(userId);
    }
    bool mayModerate(int roomId, int userId)
    {
        // A room's id is also its host's user id. The test for 0 comes first so that a connection
        // without a login cannot match. For a room without managers the lookup adds an empty list,
        // so even this check writes to the map.
        return userId != 0 && (userId == roomId || managers[roomId].contains(userId));
    }
};

SeatService::SeatService(PurchaseService wallet) : state_(std::make_shared<State>(std::move(wallet)))
{
    // No lock is needed, as no other handle on this state exists yet. The ids are appended, so two
    // seed records for the same room add up, while setManagers replaces the list.
    for (const QJsonValue& room : seed().value("managers").toArray()) {
        for (const QJsonValue& userId : room["userIds"].toArray())
            state_->managers[room["roomId"].toInt()].append(userId.toInt());
    }
}

// A bid's "seatIndex" is the place in this array, so the order of the entries matters. Nothing is
// pushed: connected viewers see the change with the next seat list.
void SeatService::setSeats(int roomId, const QJsonArray& seats) const
{
    std::lock_guard lock(state_->mutex);
    state_->seats[roomId] = seats;
}

// park() finds a spot by its place in the array, "position" less one, and does not search the
// "position" fields; the entries must therefore be in order from 1 without gaps.
void SeatService::setSpots(int roomId, const QJsonArray& spots) const
{
    std::lock_guard lock(state_->mutex);
    state_->spots[roomId] = spots;
}

// Gives a copy with the holders' account ids and unexpanded picture paths, as stored; asking for a
// new room fills it from the seed.
QJsonArray SeatService::seats(int roomId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->seatsOf(roomId);
}

QJsonArray SeatService::spots(int roomId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->spotsOf(roomId);
}

PurchaseService SeatService::wallet() const
{
    // Read without the lock because the wallet is set in the constructor and not replaced
    // afterwards.
    return state_->wallet;
}

QJsonArray SeatService::cars(int userId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->carsOf(userId);
}

// Replaces the whole list. An empty array leaves the user with no cars; the seed's do not come
// back. The touch is made under the same lock, so a save cannot see the mark without the new cars.
void SeatService::setCars(int userId, const QJsonArray& cars) const
{
    std::lock_guard lock(state_->mutex);
    state_->cars[userId] = cars;
    state_->touchedCars.touch(QString::number(userId));
}

KeptArea SeatService::keptCars() const
{
    // The three functions hold the state themselves, so they stay valid after this handle is gone.
    // Each takes the mutex, so whoever has them run must not be holding it.
    const std::shared_ptr<State> state = state_;
    const auto records = [state] {
        std::lock_guard lock(state->mutex);
        KeptRecords out;
        // One record per user, under the id as text: user 200001 is kept as "200001" with the list
        // in "cars". Users not asked for yet have no record.
        for (const auto& [userId, cars] : state->cars)
            out[QString::number(userId)] = QJsonObject{{QStringLiteral("cars"), cars}};
        return out;
    };
    const auto adopt = [state](const KeptRecords& records) {
        std::lock_guard lock(state->mutex);
        // The records replace whatever is in memory; a user missing from them falls back to the
        // seed's cars when next asked for.
        state->cars.clear();
        for (const auto& [id, body] : records)
            state->cars[id.toInt()] = body.value(QLatin1String("cars")).toArray();
    };
    const auto changes = [state] {
        std::lock_guard lock(state->mutex);
        // A touched id can have no entry left, as when adopt cleared the map after the touch;
        // nullopt stands for that.
        return state->touchedCars.take([&](const QString& id) -> std::optional<QJsonObject> {
            const auto it = state->cars.find(id.toInt());
            return it == state->cars.end() ? std::nullopt : std::optional(QJsonObject{{"cars", it->second}});
        });
    };
    return {QStringLiteral("cars"), records, adopt, changes};
}

void SeatService::setMysteries(RoomMysteries mysteries) const
{
    std::lock_guard lock(state_->mutex);
    state_->mysteries = std::move(mysteries);
}

// Replaces the room's managers, the seed's included. The host need not be listed, as mayModerate
// admits the host by the room's id.
void SeatService::setManagers(int roomId, const QList<int>& userIds) const
{
    std::lock_guard lock(state_->mutex);
    state_->managers[roomId] = userIds;
}

void SeatService::install(DevServer& server) const
{
    server.service(QStringLiteral("SeatService")).keep(keptCars());
    const DevServer::Service service = server.service(QStringLiteral("SeatService"));
    {
        std::lock_guard lock(state_->mutex);
        // The port is read once, here, and goes into the picture addresses sent from now on; it
        // has to be the final one.
        state_->base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        state_->server = &server;
    }
    // The lists follow whatever the login answered before.
    service.addLoginFrames([self = *this](const RoomFrame& frame, const QJsonObject& json, const QStringList&) {
        // The lambda owns a copy of the handle, so the state lives as long as the server can call
        // it.
        return self.listsAfterLogin(frame, json);
    });
    static constexpr FrameEndpoint<SeatService> kFrames[] = {
        {kMsgSeat, &SeatService::bidForSeat},      {kMsgPark, &SeatService::park},
        {kMsgReflashMoney, &SeatService::balance}, {kMsgKick, &SeatService::kick},
        {kMsgSilence, &SeatService::silence},
    };
    registerFrames(service, *this, kFrames);
    static constexpr Endpoint<SeatService> kEndpoints[] = {
        {On::Func, kFuncTACar, &SeatService::carList},
    };
    registerEndpoints(service, *this, kEndpoints);
    // The seed cars' pictures: a generated picture per car (photo and icon), each a path the seed
    // names, so no table row can.
    for (const QJsonValue& seedCar : seed().value("cars").toArray()) {
        const int ucId = seedCar["ucId"].toInt();
        for (const bool icon : {false, true}) {
            // These names must match the addresses car() builds: car 7 gets 7.png and 7_icon.png.
            // A car known only through setCars gets no picture path from this loop.
            const QString name = QStringLiteral("%1%2.png").arg(ucId).arg(icon ? QStringLiteral("_icon") : QString());
            service.handlePath(QLatin1String(kCarPicturePrefix) + name,
                               [self = *this](const Request& request) { return self.carPicture(request); });
        }
    }
}

QStringList SeatService::listsAfterLogin(const RoomFrame& frame, const QJsonObject& json) const
{
    QStringList replies;
    // One lock covers both lists, so they show the room at the same moment.
    std::lock_guard lock(state_->mutex);
    replies << state_->seatListFrame(kMsgSeatList, frame.roomId, frame.userId);
    replies << text(
        {{QStringLiteral("MsgTag"), kMsgParkList},
         {QStringLiteral("ParkList"), withBase(state_->spotsShown(frame.roomId, frame.userId), state_->base)}});
    return replies;
}

QStringList SeatService::bidForSeat(const RoomFrame& frame, const QJsonObject& json) const
{
    const int userId = frame.userId;
    // A missing index becomes -1 and is refused; a default of 0 would bid for the first seat.
    const int index = json.value(QLatin1String("seatIndex")).toInt(-1);
    const int count = json.value(QLatin1String("count")).toInt();
    {
        std::lock_guard lock(state_->mutex);
        const QJsonArray& seats = state_->seatsOf(frame.roomId);
        if (userId == 0)
            return refused(QStringLiteral("请先登录"));
        if (index < 0 || index >= seats.size())
            return refused(QStringLiteral("没有这个沙发"));
        // A bid has to be strictly higher, also when the holder raises their own. Over a count of
        // 5 the lowest bid is 6, which costs 600 coins; a missing count reads as 0 and cannot beat
        // a seat at 0 or more.
        if (count <= seats[index].toObject().value(QLatin1String("count")).toInt())
            return refused(QStringLiteral("出价需高于当前价格"));
        // Spending comes last, after the checks that can refuse. The count is widened before it is
        // multiplied: 30000000 units make 3000000000 coins, more than an int holds.
        if (!state_->wallet.spend(userId, qint64(count) * 100))
            return QStringList{text({{QStringLiteral("MsgTag"), kMsgNotEnoughMoney}})};
    }
    // The seat is still untouched here, so there is nothing to undo in the room when the debit
    // could not be kept.
    if (!keepDebit())
        return QStringList{notKeptFrame(QStringLiteral("抢沙发没有成功：服务器没能记下这笔扣款，请稍后再试"))};
    DevServer* server = nullptr;
    {
        // The frames of a room are handled one at a time on the server's thread: the seat is as checked.
        std::lock_guard lock(state_->mutex);
        // The seats are looked up again because the earlier reference ended with its lock.
        QJsonArray& seats = state_->seatsOf(frame.roomId);
        QJsonObject seat = seats[index].toObject();
        seat.insert(QStringLiteral("count"), count);
        // Whether the bidder is invisible is stored with the seat as it is at the time of the bid,
        // true becoming 1.
        seat.insert(QStringLiteral("userInfo"), holder(state_->wallet, userId, state_->mysteries.isInvisible(userId)));
        seats[index] = seat;
        server = state_->server;
        if (!server)
            return QStringList{state_->seatListFrame(kMsgSeat, frame.roomId, userId)};
    }
    // A seat is a place of honour the whole room sees taken, the bidder among them.
    server->pushFramesEach(frame.roomId, [this, roomId = frame.roomId](int viewer) {
        // The lock from the block above has been released by now; held across the push, it would
        // block here. The frame is built per viewer because the holders' names depend on who
        // looks.
        std::lock_guard lock(state_->mutex);
        return QStringList{state_->seatListFrame(kMsgSeat, roomId, viewer)};
    });
    // The bidder gets the new list through the push like the rest of the room; returning it as
    // well would send it twice.
    return {};
}

QStringList SeatService::park(const RoomFrame& frame, const QJsonObject& json) const
{
    const int userId = frame.userId;
    // A missing position reads as 0, which the range check below refuses since positions start at
    // 1.
    const int position = json.value(QLatin1String("position")).toInt();
    const int price = json.value(QLatin1String("price")).toInt();
    const int ucId = json.value(QLatin1String("ucId")).toInt();
    // A copy of the chosen car, taken under the first lock, so its name and pictures are still at
    // hand after the lock has been released for the debit.
    QJsonObject parked;
    {
        std::lock_guard lock(state_->mutex);
        const QJsonArray& spots = state_->spotsOf(frame.roomId);
        if (userId == 0)
            return refused(QStringLiteral("请先登录"));
        if (position < 1 || position > spots.size())
            return refused(QStringLiteral("没有这个车位"));
        const QJsonObject spot = spots[position - 1].toObject();
        const bool taken = spot.value(QLatin1String("state")).toInt() != 0;
        // Whole-number division drops the odd coins: a spot at 250 asks at least 200 when free and
        // 300 when taken. The price paid is stored unrounded, so after a bid of 350 the next one
        // must reach (3 + 1) * 100 = 400.
        const int lowest = (spot.value(QLatin1String("parkPrice")).toInt() / 100 + (taken ? 1 : 0)) * 100;
        if (price < lowest)
            return refused(QStringLiteral("出价需高于当前价格"));
        for (const QJsonValue& value : state_->carsOf(userId)) {
            const QJsonObject own = value.toObject();
            // The time left is read as a double because milliseconds soon outgrow an int: 30 days
            // are 2592000000, for which toInt() would give 0 and make the car look expired.
            if (own.value(QLatin1String("ucId")).toInt() == ucId && own.value(QLatin1String("leftTime")).toDouble() > 0)
                parked = own;
        }
        if (parked.isEmpty())
            return refused(QStringLiteral("请选择有效的座驾"));
        // The price is already in coins, unlike a seat's count, so it is not multiplied.
        if (!state_->wallet.spend(userId, price))
            return QStringList{text({{QStringLiteral("MsgTag"), kMsgNotEnoughMoney}})};
    }
    if (!keepDebit())
        return QStringList{notKeptFrame(QStringLiteral("停车没有成功：服务器没能记下这笔扣款，请稍后再试"))};
    // A unique_lock, because it has to be released before the push further down; the early return
    // without a server releases it too.
    std::unique_lock lock(state_->mutex);
    QJsonArray& spots = state_->spotsOf(frame.roomId);
    QJsonObject spot = spots[position - 1].toObject();
    spot.insert(QStringLiteral("state"), 1);
    spot.insert(QStringLiteral("parkPrice"), price);
    spot.insert(QStringLiteral("userId"), userId);
    spot.insert(QStringLiteral("nickname"), nicknameOf(state_->wallet, userId));
    spot.insert(QStringLiteral("ucId"), ucId);
    spot.insert(QStringLiteral("carName"), parked.value(QLatin1String("name")));
    spot.insert(QStringLiteral("carPhotoUrl"), parked.value(QLatin1String("photo")));
    spot.insert(QStringLiteral("carIconUrl"), parked.value(QLatin1String("icon")));
    spot.insert(QStringLiteral("carPrice"), parked.value(QLatin1String("nowPrice")).toDouble());
    if (state_->mysteries.isInvisible(userId))
        spot.insert(QStringLiteral("isMys"), 1);
    spots[position - 1] = spot;
    // Works from its own copy of the spot but reads the mysteries and the base from the state, so
    // it is to be called with the mutex held, as both calls below do.
    const auto changeFor = [this, roomId = frame.roomId, spot](int viewer) {
        QJsonObject change = withBase(state_->spotShown(roomId, spot, viewer), state_->base).toObject();
        // The tag goes in last: it is not among the fields spotShown keeps for a mystery and would
        // be lost if it were set before.
        change.insert(QStringLiteral("MsgTag"), kMsgParkChange);
        return QStringList{text(change)};
    };
    DevServer* server = state_->server;
    if (!server)
        return changeFor(userId);
    lock.unlock();
    // The whole room sees the spot taken, each told of the car's owner as it may know them.
    server->pushFramesEach(frame.roomId, [this, &changeFor](int viewer) {
        std::lock_guard relock(state_->mutex);
        return changeFor(viewer);
    });
    return {};
}

// A won bid's debit is kept before anyone hears of the bid: one the state cannot write (a full disk)
// was taken back, and the bid is answered as not kept. Called outside the lock: the keeper reads
// the cars.
bool SeatService::keepDebit() const
{
    DevServer* server = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        server = state_->server;
    }
    // Without a server there is nothing to keep the debit in, and the bid goes on as if it were
    // kept.
    return !server || server->keepChangesNow();
}

QStringList SeatService::balance(const RoomFrame& frame, const QJsonObject&) const
{
    std::lock_guard lock(state_->mutex);
    const int userId = frame.userId;
    // A connection without a login is answered with 0 and not refused.
    return QStringList{text({{QStringLiteral("MsgTag"), kMsgReflashMoney},
                             {QStringLiteral("leftMoney"), double(userId ? state_->wallet.balance(userId) : 0)}})};
}

// Kicks and silences: the room's host and its managers only.
QStringList SeatService::kick(const RoomFrame& frame, const QJsonObject& json) const
{
    return moderate(kMsgKick, frame, json);
}

QStringList SeatService::silence(const RoomFrame& frame, const QJsonObject& json) const
{
    return moderate(kMsgSilence, frame, json);
}

// Kick and silence share the rights check and the answer, and differ in the tag and the
// "interval". The frame is first built with the account ids and then renamed for the one who
// acted.
QStringList SeatService::moderate(int msgTag, const RoomFrame& frame, const QJsonObject& json) const
{
    std::lock_guard lock(state_->mutex);
    const int by = frame.userId;
    if (!state_->mayModerate(frame.roomId, by))
        return refused(QStringLiteral("您没有权限执行此操作"));
    // The mystery member kicked is its account; each side named as the one who acted may know it.
    const int target = state_->mysteries.accountOf(json.value(QLatin1String("userId")).toInt());
    QJsonObject done{{QStringLiteral("MsgTag"), msgTag},
                     {QStringLiteral("sUserId"), by},
                     {QStringLiteral("sNickname"), nicknameOf(state_->wallet, by)},
                     {QStringLiteral("dUserId"), target},
                     {QStringLiteral("dNickname"), nicknameOf(state_->wallet, target)},
                     {QStringLiteral("dIsMys"), 0}};
    // Only the kick's answer carries the interval, copied from the request; a missing one reads as
    // 0.
    if (msgTag == kMsgKick)
        done.insert(QStringLiteral("interval"), json.value(QLatin1String("interval")).toInt());
    done = state_->mysteries.sides(frame.roomId, done, by);
    done.remove(QStringLiteral("sIsMys")); // the frame has no such field: the acting side's name says it
    return QStringList{text(done)};
}

Reply SeatService::carList(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    // The invisible identity asks under its mystery id for its own cars.
    const int userId = state_->mysteries.accountOf(request.parameter.value(QLatin1String("userId")).toInt());
    // The address is put in only on the way out. The stored cars keep "{base}", so lists kept from
    // one run still fit when the server has another port in the next.
    return Reply::success({{QStringLiteral("CarList"), withBase(state_->carsOf(userId), state_->base)}});
}

Reply SeatService::carPicture(const Request& request) const
{
    // What follows the prefix is the picture's name: "/CDN/output/car/7_icon.png" gives
    // "7_icon.png", drawn at 30 by 30, while "7.png" is drawn at 150 by 80. The answer is declared
    // as BMP although the path ends in .png.
    const QString name = request.path.mid(int(qstrlen(kCarPicturePrefix)));
    const bool icon = name.endsWith(QLatin1String("_icon.png"));
    return Reply::raw(generatedPicture(name, icon ? 30 : 150, icon ? 30 : 80), "image/bmp");
}

} // namespace luvo::devserver
