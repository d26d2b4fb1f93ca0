/*
 * Runs the rooms' seat bids, parking spots, coin balances, cars, kicks and silences on one State
 * behind one mutex. The login frame ties a connection to a user id and adds the seat and spot
 * lists to the login's replies; the later frames find their user through that tie, and without it
 * bids and moderation are refused. Lists and balances get their seed values at first use, unless a
 * setter stored something before. Picture addresses are stored with a {base} placeholder, and the
 * lists pass through withBase on their way into a reply.
 */
#include "devserver/seat_handlers.h"

#include "devserver/default_handlers.h"
#include "devserver/hall_handlers.h"

#include <QJsonDocument>

#include <map>
#include <mutex>

namespace luvo::devserver {

namespace {

// What a user has when the balance is first looked up without setBalance having been called.
constexpr qint64 kDefaultBalance = 50000;
// 86,400,000 as a double: the longest seed time, 90 days, is 7,776,000,000 and would overflow a
// 32-bit int.
constexpr double kDayMs = 24.0 * 3600 * 1000;

QString text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString nicknameOf(int userId)
{
    // A fixed table that needs no lock; any other id gets a made-up name, so 300007 becomes
    // 用户300007.
    static const std::map<int, QString> names{{200001, QStringLiteral("Luvo Fan")},  {200002, QStringLiteral("夜猫子")},
                                              {200003, QStringLiteral("QQ Friend")}, {100101, QStringLiteral("小鹿")},
                                              {100102, QStringLiteral("Aria")},      {100103, QStringLiteral("阿杰")}};
    const auto it = names.find(userId);
    return it != names.end() ? it->second : QStringLiteral("用户%1").arg(userId);
}

QJsonObject holder(int userId, int isMys = 0)
{
    // The gender is just the id's parity, so it stays the same from call to call: 200002 gives 0,
    // 200003 gives 1.
    return {
        {QStringLiteral("userId"), userId},
        {QStringLiteral("nickname"), nicknameOf(userId)},
        {QStringLiteral("gender"), userId % 2},
        {QStringLiteral("isMys"), isMys},
        {QStringLiteral("portrait_path_128"), QStringLiteral("{base}/CDN/output/img/portrait/%1_128.jpg").arg(userId)}};
}

QJsonObject car(int ucId, const QString& name, int price, double leftTime)
{
    // The file names must match the paths install() serves: car 501 has 501.png as photo and
    // 501_icon.png as icon. A leftTime of 0 marks a car that can no longer be parked.
    return {
        {QStringLiteral("ucId"), ucId},
        {QStringLiteral("name"), name},
        {QStringLiteral("photo"), QStringLiteral("{base}%1%2.png").arg(QLatin1String(kCarPicturePrefix)).arg(ucId)},
        {QStringLiteral("icon"), QStringLiteral("{base}%1%2_icon.png").arg(QLatin1String(kCarPicturePrefix)).arg(ucId)},
        {QStringLiteral("origPrice"), price},
        {QStringLiteral("nowPrice"), price},
        {QStringLiteral("leftTime"), leftTime}};
}

} // namespace

// None of these methods locks: the caller must hold the mutex, also while it uses a returned
// reference. std::map keeps references valid when other entries are added, so a handler may hold a
// room's list while balanceOf() inserts a user.
struct SeatService::State {
    std::mutex mutex;
    std::map<int, QJsonArray> seats; // room -> seat entries
    // Position p sits at index p - 1; the park handler relies on that order, so a list given to
    // setSpots() must keep it.
    std::map<int, QJsonArray> spots; // room -> spot objects
    std::map<int, qint64> balances;
    std::map<int, QJsonArray> cars;
    std::map<int, QList<int>> managers;
    // Filled by the login frame; a second login on the same connection replaces the user.
    std::map<int, int> userByConnection;

    // The seed room: two of six seats held, two of five spots taken.
    QJsonArray& seatsOf(int roomId)
    {
        // A list found here is returned as it stands, even an empty one, so what setSeats() stored
        // is not overwritten by the seed.
        auto it = seats.find(roomId);
        if (it != seats.end())
            return it->second;
        QJsonArray list;
        list.append(QJsonObject{{QStringLiteral("count"), 3}, {QStringLiteral("userInfo"), holder(200002)}});
        list.append(QJsonObject{{QStringLiteral("count"), 1}, {QStringLiteral("userInfo"), holder(100102, 1)}});
        // The four free seats start at count 0, so a bid of 1 is enough to take one.
        for (int i = 2; i < 6; ++i)
            list.append(QJsonObject{{QStringLiteral("count"), 0}, {QStringLiteral("userInfo"), QJsonObject{}}});
        // The assignment yields the map's entry, not the local list, so changes through the
        // returned reference are kept.
        return seats[roomId] = list;
    }
    QJsonArray& spotsOf(int roomId)
    {
        auto it = spots.find(roomId);
        if (it != spots.end())
            return it->second;
        QJsonArray list;
        for (int position = 1; position <= 5; ++position) {
            QJsonObject spot{{QStringLiteral("position"), position},
                             {QStringLiteral("state"), 0},
                             {QStringLiteral("parkPrice"), position == 2 ? 250 : 100}};
            // The parked cars get ucId 901 and 904, the same two that carsOf() gives their owner
            // 200002.
            if (position == 1 || position == 4) {
                const QJsonObject parked =
                    car(900 + position, position == 1 ? QStringLiteral("银色跑车") : QStringLiteral("Blue Coupe"),
                        52000, 10 * kDayMs);
                spot.insert(QStringLiteral("state"), 1);
                spot.insert(QStringLiteral("parkPrice"), 300);
                spot.insert(QStringLiteral("userId"), 200002);
                spot.insert(QStringLiteral("nickname"), nicknameOf(200002));
                spot.insert(QStringLiteral("ucId"), parked.value(QLatin1String("ucId")));
                spot.insert(QStringLiteral("carName"), parked.value(QLatin1String("name")));
                spot.insert(QStringLiteral("carPhotoUrl"), parked.value(QLatin1String("photo")));
                spot.insert(QStringLiteral("carIconUrl"), parked.value(QLatin1String("icon")));
                spot.insert(QStringLiteral("carPrice"), 52000.0);
            }
            list.append(spot);
        }
        return spots[roomId] = list;
    }
    qint64& balanceOf(int userId)
    {
        auto it = balances.find(userId);
        // Only a user without an entry gets the default; a balance spent down to 0 stays 0.
        return it != balances.end() ? it->second : (balances[userId] = kDefaultBalance);
    }
    QJsonArray carsOf(int userId)
    {
        auto it = cars.find(userId);
        if (it != cars.end())
            return it->second;
        QJsonArray seed;
        // 501 has 25 hours left, just over a day. Users other than these two start with no cars
        // and cannot park until setCars() gives them one.
        if (userId == 200001) {
            seed.append(car(501, QStringLiteral("红色敞篷"), 30000, 25 * 3600 * 1000.0));
            seed.append(car(502, QStringLiteral("Old Van"), 8000, 0)); // expired
            seed.append(car(503, QStringLiteral("白色越野"), 45000, 90 * kDayMs));
        } else if (userId == 200002) {
            seed.append(car(901, QStringLiteral("银色跑车"), 52000, 10 * kDayMs));
            seed.append(car(904, QStringLiteral("Blue Coupe"), 52000, 10 * kDayMs));
        }
        return cars[userId] = seed;
    }
    bool mayModerate(int roomId, int userId)
    {
        // A room's id is also its host's user id. User 0, a connection without a login, is turned
        // away first so that it cannot match a room 0.
        return userId != 0 && (userId == roomId || managers[roomId].contains(userId));
    }
    int userOf(int connectionId)
    {
        const auto it = userByConnection.find(connectionId);
        return it == userByConnection.end() ? 0 : it->second;
    }
};

SeatService::SeatService() : state_(std::make_shared<State>())
{
    // Lets 200002 kick and silence in room 100101 besides the host.
    state_->managers[100101] = {200002};
}

void SeatService::setSeats(int roomId, const QJsonArray& seats) const
{
    std::lock_guard lock(state_->mutex);
    state_->seats[roomId] = seats;
}

void SeatService::setSpots(int roomId, const QJsonArray& spots) const
{
    std::lock_guard lock(state_->mutex);
    state_->spots[roomId] = spots;
}

// Reading is enough to create the seed list of a room not seen before, so tests and frames see the
// same seats.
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

void SeatService::setBalance(int userId, qint64 coins) const
{
    std::lock_guard lock(state_->mutex);
    state_->balances[userId] = coins;
}

qint64 SeatService::balance(int userId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->balanceOf(userId);
}

std::optional<qint64> SeatService::spend(int userId, qint64 coins) const
{
    std::lock_guard lock(state_->mutex);
    qint64& balance = state_->balanceOf(userId);
    // The check and the subtraction share one lock, so two spends cannot both use the same coins.
    // From 50000, spending 50000 returns 0 and 50001 returns nullopt with nothing taken. A
    // negative amount would add coins, hence its refusal.
    if (userId == 0 || coins < 0 || balance < coins)
        return std::nullopt;
    balance -= coins;
    return balance;
}

void SeatService::setCars(int userId, const QJsonArray& cars) const
{
    std::lock_guard lock(state_->mutex);
    state_->cars[userId] = cars;
}

void SeatService::setManagers(int roomId, const QList<int>& userIds) const
{
    std::lock_guard lock(state_->mutex);
    // Replaces the whole list: managers not named again lose the right at once.
    state_->managers[roomId] = userIds;
}

void SeatService::install(DevServer& server) const
{
    // The port is read once, here, so the server must already be listening when install() is
    // called.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const std::shared_ptr<State> state = state_;
    // Handlers return this before they change a seat, a spot or a balance, so a refused bid costs
    // nothing.
    const auto refused = [](const QString& desc) {
        return QStringList{text({{QStringLiteral("MsgTag"), kMsgRefused},
                                 {QStringLiteral("modType"), kRoomModType},
                                 {QStringLiteral("desc"), desc}})};
    };
    // Reads the State without locking; its callers already hold the mutex, and std::mutex must not
    // be locked twice by one thread.
    const auto seatListFrame = [state, base](int msgTag, int roomId) {
        return text(
            {{QStringLiteral("MsgTag"), msgTag}, {QStringLiteral("seatList"), withBase(state->seatsOf(roomId), base)}});
    };

    // The lists follow whatever the login answered before.
    const FrameHandler login = server.frameHandler(10010201);
    server.handleFrame(10010201, [state, login, seatListFrame, base](const RoomFrame& frame, const QJsonObject& json) {
        // Runs before the lock is taken, so an earlier login handler may itself call this service,
        // balance() for example, without a deadlock. With no earlier handler the replies are just
        // the two lists.
        QStringList replies = login ? login(frame, json) : QStringList{};
        std::lock_guard lock(state->mutex);
        state->userByConnection[frame.connectionId] = json.value(QLatin1String("userId")).toInt();
        replies << seatListFrame(kMsgSeatList, frame.roomId);
        replies << text({{QStringLiteral("MsgTag"), kMsgParkList},
                         {QStringLiteral("ParkList"), withBase(state->spotsOf(frame.roomId), base)}});
        return replies;
    });

    server.handleFrame(kMsgSeat, [state, refused, seatListFrame](const RoomFrame& frame, const QJsonObject& json) {
        std::lock_guard lock(state->mutex);
        const int userId = state->userOf(frame.connectionId);
        QJsonArray& seats = state->seatsOf(frame.roomId);
        // The default of -1 makes a frame without seatIndex fail the range check instead of
        // bidding on seat 0.
        const int index = json.value(QLatin1String("seatIndex")).toInt(-1);
        const int count = json.value(QLatin1String("count")).toInt();
        if (userId == 0)
            return refused(QStringLiteral("请先登录"));
        if (index < 0 || index >= seats.size())
            return refused(QStringLiteral("没有这个沙发"));
        QJsonObject seat = seats[index].toObject();
        // A bid must beat the present count; an equal one is refused. On a seat at 3, the lowest
        // that passes is 4.
        if (count <= seat.value(QLatin1String("count")).toInt())
            return refused(QStringLiteral("出价需高于当前价格"));
        qint64& balance = state->balanceOf(userId);
        // Each count costs 100 coins: a bid of 4 takes 400, so 50000 becomes 49600. The widening
        // to qint64 comes before the multiplication, since a count of 30,000,000 would overflow an
        // int.
        if (balance < qint64(count) * 100)
            return QStringList{text({{QStringLiteral("MsgTag"), kMsgNotEnoughMoney}})};
        balance -= qint64(count) * 100;
        seat.insert(QStringLiteral("count"), count);
        seat.insert(QStringLiteral("userInfo"), holder(userId));
        // seat is a copy of the array's element, so the change takes effect only when it is
        // written back.
        seats[index] = seat;
        return QStringList{seatListFrame(kMsgSeat, frame.roomId)};
    });

    server.handleFrame(kMsgPark, [state, refused, base](const RoomFrame& frame, const QJsonObject& json) {
        std::lock_guard lock(state->mutex);
        const int userId = state->userOf(frame.connectionId);
        QJsonArray& spots = state->spotsOf(frame.roomId);
        // Positions start at 1, so a missing one reads as 0 and is refused below.
        const int position = json.value(QLatin1String("position")).toInt();
        const int price = json.value(QLatin1String("price")).toInt();
        const int ucId = json.value(QLatin1String("ucId")).toInt();
        if (userId == 0)
            return refused(QStringLiteral("请先登录"));
        if (position < 1 || position > spots.size())
            return refused(QStringLiteral("没有这个车位"));
        QJsonObject spot = spots[position - 1].toObject();
        const bool taken = spot.value(QLatin1String("state")).toInt() != 0;
        // The lowest price is in whole hundreds, and a taken spot must be outbid by a step. Taken
        // at 300: (3 + 1) * 100 = 400. Free at 250: 2 * 100 = 200. A bid of 450 is stored as 450,
        // and the next must reach 500.
        const int lowest = (spot.value(QLatin1String("parkPrice")).toInt() / 100 + (taken ? 1 : 0)) * 100;
        if (price < lowest)
            return refused(QStringLiteral("出价需高于当前价格"));
        QJsonObject parked;
        for (const QJsonValue& value : state->carsOf(userId)) {
            const QJsonObject own = value.toObject();
            // The car must belong to the bidder and have time left: 200001 can park 501, but not
            // 502, whose leftTime is 0. When none fits, parked stays empty and the bid is refused
            // before any coins are taken.
            if (own.value(QLatin1String("ucId")).toInt() == ucId && own.value(QLatin1String("leftTime")).toDouble() > 0)
                parked = own;
        }
        if (parked.isEmpty())
            return refused(QStringLiteral("请选择有效的座驾"));
        qint64& balance = state->balanceOf(userId);
        if (balance < price)
            return QStringList{text({{QStringLiteral("MsgTag"), kMsgNotEnoughMoney}})};
        balance -= price;
        // The car's name, pictures and price are copied into the spot, so a later setCars() does
        // not alter a car already parked.
        spot.insert(QStringLiteral("state"), 1);
        spot.insert(QStringLiteral("parkPrice"), price);
        spot.insert(QStringLiteral("userId"), userId);
        spot.insert(QStringLiteral("nickname"), nicknameOf(userId));
        spot.insert(QStringLiteral("ucId"), ucId);
        spot.insert(QStringLiteral("carName"), parked.value(QLatin1String("name")));
        spot.insert(QStringLiteral("carPhotoUrl"), parked.value(QLatin1String("photo")));
        spot.insert(QStringLiteral("carIconUrl"), parked.value(QLatin1String("icon")));
        spot.insert(QStringLiteral("carPrice"), parked.value(QLatin1String("nowPrice")).toDouble());
        spots[position - 1] = spot;
        // The stored spot keeps its placeholder; only the copy for the reply gets the address. The
        // reply carries this one spot, not the whole list as a seat bid does.
        QJsonObject change = withBase(spot, base).toObject();
        change.insert(QStringLiteral("MsgTag"), kMsgParkChange);
        return QStringList{text(change)};
    });

    server.handleFrame(kMsgReflashMoney, [state](const RoomFrame& frame, const QJsonObject&) {
        std::lock_guard lock(state->mutex);
        const int userId = state->userOf(frame.connectionId);
        // Without a login the answer is 0, and balanceOf() is not called, so user 0 gets no
        // default balance.
        return QStringList{text({{QStringLiteral("MsgTag"), kMsgReflashMoney},
                                 {QStringLiteral("leftMoney"), double(userId ? state->balanceOf(userId) : 0)}})};
    });

    // Kicks and silences: the room's host and its managers only.
    const auto moderation = [state, refused](int msgTag) {
        // One body serves both messages, with msgTag fixed at registration. Nothing is stored: the
        // reply names who acted and on whom, and that is its whole effect on this State.
        return [state, refused, msgTag](const RoomFrame& frame, const QJsonObject& json) {
            std::lock_guard lock(state->mutex);
            const int by = state->userOf(frame.connectionId);
            if (!state->mayModerate(frame.roomId, by))
                return refused(QStringLiteral("您没有权限执行此操作"));
            const int target = json.value(QLatin1String("userId")).toInt();
            QJsonObject done{{QStringLiteral("MsgTag"), msgTag},
                             {QStringLiteral("sUserId"), by},
                             {QStringLiteral("sNickname"), nicknameOf(by)},
                             {QStringLiteral("dUserId"), target},
                             {QStringLiteral("dNickname"), nicknameOf(target)},
                             {QStringLiteral("dIsMys"), 0}};
            // Only a kick carries an interval; a missing one goes out as 0.
            if (msgTag == kMsgKick)
                done.insert(QStringLiteral("interval"), json.value(QLatin1String("interval")).toInt());
            return QStringList{text(done)};
        };
    };
    server.handleFrame(kMsgKick, moderation(kMsgKick));
    server.handleFrame(kMsgSilence, moderation(kMsgSilence));

    server.handleFunc(QLatin1String(kFuncTACar), [state, base](const Request& request) {
        std::lock_guard lock(state->mutex);
        // The user comes from the request's own parameter, as a function call has no login tie
        // here; a user without cars gets an empty list.
        const int userId = request.parameter.value(QLatin1String("userId")).toInt();
        return Reply::success({{QStringLiteral("CarList"), withBase(state->carsOf(userId), base)}});
    });
    // The seed cars' pictures: a generated picture per car (photo and icon).
    for (int ucId : {501, 502, 503, 901, 904}) {
        for (const bool icon : {false, true}) {
            const QString name = QStringLiteral("%1%2.png").arg(ucId).arg(icon ? QStringLiteral("_icon") : QString());
            // name and icon are captured by value because the handler outlives this loop. The
            // paths end in .png, but the picture is announced as image/bmp.
            server.handlePath(QLatin1String(kCarPicturePrefix) + name, [name, icon](const Request&) {
                return Reply::raw(generatedPicture(name, icon ? 30 : 150, icon ? 30 : 80), "image/bmp");
            });
        }
    }
}

} // namespace luvo::devserver
