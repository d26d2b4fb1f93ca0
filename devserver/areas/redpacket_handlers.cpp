/*
 * Answers the frames a room sends about sunshine, red packets and lucky stars, and tells the room
 * what came of them. State holds counts, packets and stars in memory behind one mutex, and copies
 * of the service share it. A handler reads the request, changes State under the lock, then
 * releases it before pushing to the room. What a viewer may know of an account is worked out per
 * viewer at that point, while State keeps the real ids. install() has to come before sunshine is
 * given or a packet grabbed, because those push through the server it stores.
 */
#include "devserver/areas/redpacket_handlers.h"

#include "devserver/core/endpoints.h"

#include "devserver/areas/room_controls_handlers.h"
#include "devserver/core/default_handlers.h"

#include <QDateTime>
#include <QJsonDocument>

#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace luvo::devserver {

namespace {

// Goes out as modType in the star and bag frames, as kModRedPaper does in the packet frames; the
// sunshine frames carry no modType.
constexpr int kModLuckyStar = 211;
constexpr int kModRedPaper = 212;
// The bounds sendPacket holds a request to: 1 to 30 shares, and at least one gift per share up to
// 1000 gifts. dropPacket takes its numbers as they are given.
constexpr int kMaxRedPapers = 30;
constexpr int kMaxGifts = 1000;
// The least a sent packet may be worth, as gift count times price. With at most 1000 gifts, a gift
// priced 10 reaches it only at the full 1000, and one priced 9 stops at 9000 and is refused.
constexpr qint64 kLeastTotal = 10000;

QString text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

struct Gift {
    int giftId;
    QString name;
    int price;
};

// The gifts a packet may hold: the room's gift list, at the prices its gift panel shows, so a
// packet of roses costs what the same roses given one by one cost.
const std::vector<Gift>& giftCatalogue()
{
    // Built on the first call and kept for the life of the process, so a changed seed shows only
    // after a restart. The vector does not change afterwards, which keeps the pointers giftById
    // hands out valid. With no readable seed it stays empty, and sendPacket then answers 1 to
    // every request.
    static const std::vector<Gift> gifts = [] {
        std::vector<Gift> list;
        QString error;
        if (const std::optional<SeedData> seed = loadSeedData(DevServerOptions::defaultSeedDir(), &error))
            for (const QJsonValue& gift : seed->gifts)
                list.push_back({gift[QLatin1String("giftId")].toInt(), gift[QLatin1String("giftName")].toString(),
                                gift[QLatin1String("sendPrice")].toInt()});
        return list;
    }();
    return gifts;
}

// Null for an id the catalogue does not have; callers must check, since dropPacket can store a
// packet with any gift id.
const Gift* giftById(int giftId)
{
    for (const Gift& gift : giftCatalogue())
        if (gift.giftId == giftId)
            return &gift;
    return nullptr;
}

// One packet from its giving on. Grabbing moves it along: shares shrinks from the front while
// winners and grabbers grow, and redCount and giftCount keep their first values. A packet with no
// shares left stays in the list, so its winners can still be asked for.
struct Packet {
    QString id;
    int roomId = 0;
    int senderId = 0;
    QString senderName;
    // Fixed when the packet is made, like senderName: the sender changing mode or name later does
    // not alter a packet already given.
    bool senderMystery = false; // invisible when it gave the packet
    double giveTime = 0;
    int giftId = 0;
    int giftCount = 0;
    int redCount = 0;
    // Gifts per share, dealt out when the packet is made and adding up to giftCount. 11 gifts in 3
    // shares give 4, 4, 3 (11 / 3 = 3, remainder 2); 50 in 5 give 10 each. With fewer gifts than
    // shares the last ones hold 0.
    std::vector<int> shares; // left to draw, in order
    // In the order they grabbed, with real ids, names and portraits; each must pass through
    // State::shown before it reaches a viewer.
    std::vector<QJsonObject> winners;
    std::set<int> grabbers;

    // As kept: the sender by its account; RedPacketService::State::shown names it to a viewer.
    QJsonObject record() const
    {
        const Gift* gift = giftById(giftId);
        // Widened to 64 bits before multiplying, so the product cannot overflow an int. An unknown
        // gift counts as price 0. No MsgTag here: the same record serves as an entry of the room's
        // list and as the body of the announcement, which adds its own tag.
        QJsonObject record{{QStringLiteral("redPaperId"), id},
                           {QStringLiteral("sUserId"), senderId},
                           {QStringLiteral("sNickname"), senderName},
                           {QStringLiteral("giveTime"), giveTime},
                           {QStringLiteral("moneyCount"), qint64(giftCount) * (gift ? gift->price : 0)},
                           {QStringLiteral("redCount"), redCount}};
        // Present only for a mystery sender; readers take a missing sIsMys as 0.
        if (senderMystery)
            record.insert(QStringLiteral("sIsMys"), 1);
        return record;
    }
};

} // namespace

// What the copies of the service share through their pointer, which is how its const handlers can
// change it. The member functions take no lock themselves: the caller holds the mutex, and since
// std::mutex is not recursive, locking again inside them would hang.
struct RedPacketService::State {
    explicit State(PurchaseService w) : wallet(std::move(w)) {}

    std::mutex mutex;
    PurchaseService wallet;
    // Not owned, and null until install(); the server has to outlive the handlers that push
    // through it.
    DevServer* server = nullptr; // the one installed on, which the frames push to
    QString base;                // its address, for the portraits
    int sunMax = 5;
    int sunInterval = 10;
    // Kept per user and not per room, so sunshine gathered in one room can be given in another.
    std::map<int, int> sunshine;     // per user
    std::map<int, int> hostSunshine; // per room
    std::map<int, QJsonArray> stars; // per room
    // Oldest first, over all rooms. Adding one may move the others, so a Packet reference or
    // pointer holds only until the next addPacket, and only under the mutex.
    std::vector<Packet> packets;
    // One counter for all rooms, so the number alone already makes an id unique.
    int nextPacket = 1;
    std::map<int, SeedPerson> people;
    RoomMysteries mysteries;

    // A packet's frame (its sender, its winner) as `viewer` in `roomId` is told of it: a mystery
    // without a face.
    QJsonObject shown(int roomId, const QJsonObject& frame, int viewer) const
    {
        // grabPacket puts the portrait into each winner frame, mystery or not, so this is where it
        // is taken out. The test reads the frame as sides() returned it for this viewer, not the
        // stored one, so the result can differ between viewers.
        QJsonObject out = mysteries.sides(roomId, frame, viewer);
        if (out.value(QLatin1String("dIsMys")).toInt() == 1)
            out.remove(QStringLiteral("portrait_path_128"));
        return out;
    }
    // Each of the room's connections is told of `frames` as it may know their people.
    static QStringList seenBy(const RoomMysteries& mysteries, int roomId, const QList<QJsonObject>& frames, int viewer)
    {
        // Static, and given its own copy of the mysteries, so a push can call it with State's
        // mutex released. It leaves portraits in, unlike shown(), which suits packet announcements
        // because they have none; winner frames need shown().
        QStringList texts;
        for (const QJsonObject& frame : frames)
            texts << text(mysteries.sides(roomId, frame, viewer));
        return texts;
    }

    // An account by the name it has now, so a rename shows in the next notice.
    QString nicknameOf(int userId) const
    {
        // The account's own name wins, then the seed's, and for an id neither knows a made name
        // such as 用户100102, so this never returns an empty name for an unknown id.
        if (QString own = wallet.accounts().nickname(userId); !own.isEmpty())
            return own;
        const auto it = people.find(userId);
        return it == people.end() ? QStringLiteral("用户%1").arg(userId) : it->second.nickname;
    }
    // "{base}" unexpanded.
    QString portraitOf(int userId) const
    {
        // Empty for someone the seed does not know. Callers replace "{base}" in the returned copy,
        // which leaves the stored text as it was.
        const auto it = people.find(userId);
        return it == people.end() ? QString() : it->second.portrait;
    }
    // A viewer of the demo's own audience (not the host, not the mystery member).
    static QString demoWinner(int roomId)
    {
        // A room's id is also its host's user id, which is why comparing with roomId leaves out
        // the host. Empty when nobody else qualifies.
        for (const QJsonValue& member : RoomControlsService::demoAudience(roomId)) {
            if (member[QLatin1String("userId")].toInt() != roomId && member[QLatin1String("isMys")].toInt() != 1)
                return member[QLatin1String("nickname")].toString();
        }
        return {};
    }
    // The room's stars, made on first request. A list set by setLuckyStars is used as it is, even
    // an empty one, and no demo stars are added to it.
    QJsonArray starsOf(int roomId)
    {
        auto it = stars.find(roomId);
        if (it != stars.end())
            return it->second;
        // Two demo stars: one in its second cycle near its goal, one in the first. The last
        // winner is one of the demo's own audience, never an account.
        QJsonArray demo{QJsonObject{{QStringLiteral("id"), 1},
                                    {QStringLiteral("position"), 1},
                                    {QStringLiteral("current"), 1860},
                                    {QStringLiteral("goal"), 2000},
                                    {QStringLiteral("lastGoal"), 1000},
                                    {QStringLiteral("nickName"), demoWinner(roomId)},
                                    {QStringLiteral("unit"), QStringLiteral("朵玫瑰")},
                                    {QStringLiteral("icon"), QString()}},
                        QJsonObject{{QStringLiteral("id"), 2},
                                    {QStringLiteral("position"), 2},
                                    {QStringLiteral("current"), 120},
                                    {QStringLiteral("goal"), 500},
                                    {QStringLiteral("unit"), QStringLiteral("个棒棒糖")},
                                    {QStringLiteral("icon"), QString()}}};
        // Stored before it is returned, so that the steps starProgress adds build on this list and
        // the demo values are not made anew each time.
        stars[roomId] = demo;
        return demo;
    }
    // Looks through all rooms, so a handler must compare roomId itself before it uses the packet.
    // Null when no packet has the id.
    Packet* packet(const QString& id)
    {
        for (Packet& p : packets)
            if (p.id == id)
                return &p;
        return nullptr;
    }
    // Makes and stores a packet without charging or checking anything: sendPacket has done both by
    // the time it calls this, and dropPacket gives a packet nobody pays for.
    Packet& addPacket(int roomId, int senderId, int giftId, int giftCount, int redCount)
    {
        Packet p;
        // For example rp-100101-1 for the first packet, if it is given in room 100101.
        p.id = QStringLiteral("rp-%1-%2").arg(roomId).arg(nextPacket++);
        p.roomId = roomId;
        p.senderId = senderId;
        p.senderName = nicknameOf(senderId);
        p.senderMystery = mysteries.isInvisible(senderId);
        p.giveTime = double(QDateTime::currentMSecsSinceEpoch());
        p.giftId = giftId;
        p.giftCount = giftCount;
        p.redCount = redCount;
        // Equal shares, the remainder going to the first grabbers.
        for (int i = 0; i < redCount; ++i)
            p.shares.push_back(giftCount / redCount + (i < giftCount % redCount ? 1 : 0));
        // The vector takes a copy, so the reference returned must be to the stored packet; one to
        // the local would dangle.
        packets.push_back(p);
        return packets.back();
    }
};

// Copies of the service made from here on point to this one State. The seed's people are read
// without the lock, as no other copy exists yet.
RedPacketService::RedPacketService(PurchaseService wallet) : state_(std::make_shared<State>(std::move(wallet)))
{
    // Who has no account is named as the seed names them.
    state_->people = loadSeedPeople(DevServerOptions::defaultSeedDir());
}

// Takes effect with the next frame built: pushes work on a copy or read it again under the lock,
// so replacing it here does not disturb one already under way.
void RedPacketService::setMysteries(RoomMysteries mysteries) const
{
    std::lock_guard lock(state_->mutex);
    state_->mysteries = std::move(mysteries);
}

// A lower max takes nothing from users who already hold more; they just gain no more. The interval
// is only passed on to clients, with the numbers that follow a login, so those already in a room
// learn of a change at their next login.
void RedPacketService::setSunShine(int max, int interval) const
{
    std::lock_guard lock(state_->mutex);
    state_->sunMax = max;
    state_->sunInterval = interval;
}

// Replaces the room's whole list, progress included. Nothing is pushed: the room sees it with its
// next progress request or login.
void RedPacketService::setLuckyStars(int roomId, const QJsonArray& stars) const
{
    std::lock_guard lock(state_->mutex);
    state_->stars[roomId] = stars;
}

// Pushes through the server passed in, not the installed one. Nobody is charged and the sender
// needs no account; the id returned is the one a grab has to name.
QString RedPacketService::dropPacket(DevServer& server, int roomId, int senderId, int giftId, int giftCount,
                                     int redCount) const
{
    QJsonObject frame;
    QString id;
    // Copied out under the lock together with the frame, so the push below runs without holding
    // it.
    RoomMysteries mysteries;
    {
        std::lock_guard lock(state_->mutex);
        Packet& p = state_->addPacket(roomId, senderId, giftId, giftCount, redCount);
        id = p.id;
        frame = p.record();
        mysteries = state_->mysteries;
    }
    frame.insert(QStringLiteral("MsgTag"), kMsgRedPaperSend);
    frame.insert(QStringLiteral("modType"), kModRedPaper);
    server.pushFramesEach(roomId, [&](int viewer) { return State::seenBy(mysteries, roomId, {frame}, viewer); });
    return id;
}

// Sends every viewer the same text, as it names no person, and reads no State, so it needs no
// lock.
void RedPacketService::announceLuckyBag(DevServer& server, int roomId, int bagId) const
{
    server.pushFrame(roomId, text({{QStringLiteral("MsgTag"), kMsgLuckyBag},
                                   {QStringLiteral("modType"), kModLuckyStar},
                                   {QStringLiteral("id"), bagId}}));
}

void RedPacketService::install(DevServer& server) const
{
    const DevServer::Service service = server.service(QStringLiteral("RedPacketService"));
    {
        std::lock_guard lock(state_->mutex);
        state_->server = &server;
        // The port is read here once, which is why install comes after start; the portraits in
        // winner frames and packet details are built on this address.
        state_->base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    }
    // After the login's own answer: the sunshine numbers and the stars.
    service.addLoginFrames([self = *this](const RoomFrame& frame, const QJsonObject& json, const QStringList&) {
        // The lambda holds a copy of the service, and with it a share in State, so the state lives
        // as long as the handler does even if the caller's own service object is gone.
        return self.numbersAfterLogin(frame, json);
    });
    // Requests by message number. kMsgSunShineNumber and kMsgLuckyBag are missing because they
    // only go from server to client.
    static constexpr FrameEndpoint<RedPacketService> kFrames[] = {
        {kMsgSunShineIncrease, &RedPacketService::sunshineGrows},
        {kMsgSunShineSend, &RedPacketService::sendSunshine},
        {kMsgRedPaperGiftList, &RedPacketService::packetGifts},
        {kMsgRedPaperSend, &RedPacketService::sendPacket},
        {kMsgRedPaperGrab, &RedPacketService::grabPacket},
        {kMsgRedPaperList, &RedPacketService::packetList},
        {kMsgRedPaperDetail, &RedPacketService::packetDetail},
        {kMsgLuckyStarProgress, &RedPacketService::starProgress},
        {kMsgLuckyBagClaim, &RedPacketService::claimLuckyBag},
    };
    registerFrames(service, *this, kFrames);
}

QStringList RedPacketService::numbersAfterLogin(const RoomFrame& frame, const QJsonObject& json) const
{
    QStringList replies;
    const int userId = frame.userId;
    std::lock_guard lock(state_->mutex);
    // "actor" is the host's total in this room, 0 for a room that has had no sunshine yet.
    QJsonObject numbers{{QStringLiteral("MsgTag"), kMsgSunShineNumber},
                        {QStringLiteral("max"), state_->sunMax},
                        {QStringLiteral("interval"), state_->sunInterval},
                        {QStringLiteral("actor"), state_->hostSunshine[frame.roomId]}};
    // A connection without a user id still gets the limits and the host's total, but no count of
    // its own.
    if (userId > 0)
        numbers.insert(QStringLiteral("self"), state_->sunshine[userId]);
    replies << text(numbers);
    replies << text({{QStringLiteral("MsgTag"), kMsgLuckyStarProgress},
                     {QStringLiteral("modType"), kModLuckyStar},
                     {QStringLiteral("list"), state_->starsOf(frame.roomId)}});
    return replies;
}

QStringList RedPacketService::sunshineGrows(const RoomFrame& frame, const QJsonObject&) const
{
    std::lock_guard lock(state_->mutex);
    const int userId = frame.userId;
    // An empty list means no answer at all. With a maximum of 5, the request that takes a user
    // from 4 to 5 is answered with 5, and the next one is met with silence.
    if (userId <= 0 || state_->sunshine[userId] >= state_->sunMax)
        return QStringList{};
    ++state_->sunshine[userId];
    return QStringList{
        text({{QStringLiteral("MsgTag"), kMsgSunShineNumber}, {QStringLiteral("self"), state_->sunshine[userId]}})};
}

QStringList RedPacketService::sendSunshine(const RoomFrame& frame, const QJsonObject&) const
{
    QJsonObject gift;
    QJsonObject totals;
    RoomMysteries mysteries;
    QString nickname;
    {
        std::lock_guard lock(state_->mutex);
        const int userId = frame.userId;
        // Guests and users with nothing to give stop here, before anything is changed or
        // announced.
        const int count = userId > 0 ? state_->sunshine[userId] : 0;
        if (count <= 0)
            return QStringList{};
        // Emptying the user's count and adding it to the host happen under one lock, so two
        // requests at once cannot give the same sunshine twice. A user with 5 in a room whose host
        // has 12 leaves 0 and 17.
        state_->sunshine[userId] = 0;
        const int total = state_->hostSunshine[frame.roomId] += count;
        gift = {{QStringLiteral("MsgTag"), kMsgSunShineSend},
                {QStringLiteral("count"), count},
                {QStringLiteral("money"), 0}};
        totals = {{QStringLiteral("MsgTag"), kMsgSunShineNumber}, {QStringLiteral("actor"), total}};
        mysteries = state_->mysteries;
        nickname = state_->nicknameOf(userId);
    }
    // The giver as each hearer may know it.
    state_->server->pushFramesEach(frame.roomId, [&](int viewer) {
        const RoomMysteries::Named giver = mysteries.named(frame.roomId, frame.userId, nickname, viewer);
        // Each viewer's frame starts from a fresh copy, so the name one viewer may see does not
        // carry over into the next one's.
        QJsonObject given = gift;
        given.insert(QStringLiteral("userId"), giver.userId);
        given.insert(QStringLiteral("nickname"), giver.nickname);
        given.insert(QStringLiteral("sIsMys"), giver.mystery ? 1 : 0);
        return QStringList{text(given), text(totals)};
    });
    // The room's frame gives only the host's total, so the giver is told separately that its own
    // count is back to 0.
    return QStringList{text({{QStringLiteral("MsgTag"), kMsgSunShineNumber}, {QStringLiteral("self"), 0}})};
}

QStringList RedPacketService::packetGifts(const RoomFrame&, const QJsonObject&) const
{
    // Shares its message number with the answers of sendPacket: a reply with "giftList" is this
    // list, one with "result" is the outcome of a sending.
    QJsonArray gifts;
    for (const Gift& gift : giftCatalogue())
        gifts.append(QJsonObject{{QStringLiteral("giftId"), gift.giftId},
                                 {QStringLiteral("giftName"), gift.name},
                                 {QStringLiteral("price"), gift.price}});
    return QStringList{text({{QStringLiteral("MsgTag"), kMsgRedPaperGiftList},
                             {QStringLiteral("modType"), kModRedPaper},
                             {QStringLiteral("giftList"), gifts}})};
}

// Sending: checked again here, charged and the charge kept, announced to the room; the sender hears
// the result.
QStringList RedPacketService::sendPacket(const RoomFrame& frame, const QJsonObject& json) const
{
    // The codes: 0 sent, 1 unusable request (no user, unknown gift, counts out of range), 2 worth
    // too little, 3 not paid by the wallet.
    const auto result = [](int code) {
        return QStringList{text({{QStringLiteral("MsgTag"), kMsgRedPaperGiftList},
                                 {QStringLiteral("modType"), kModRedPaper},
                                 {QStringLiteral("result"), code}})};
    };
    // A missing or non-numeric field reads as 0, which the checks below refuse with 1.
    const int giftId = json.value(QLatin1String("giftId")).toInt();
    const int giftCount = json.value(QLatin1String("giftCount")).toInt();
    const int redCount = json.value(QLatin1String("redCount")).toInt();
    QJsonObject announce;
    DevServer* server = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        const int userId = frame.userId;
        const Gift* gift = giftById(giftId);
        if (userId <= 0 || !gift || redCount < 1 || redCount > kMaxRedPapers || giftCount < redCount ||
            giftCount > kMaxGifts)
            return result(1);
        // At a price of 200, 50 gifts make exactly 10000 and pass, while 49 make 9800 and get 2.
        const qint64 total = qint64(giftCount) * gift->price;
        if (total < kLeastTotal)
            return result(2);
        // Last of the checks, so a request refused for any other reason has cost nothing.
        if (!state_->wallet.spend(userId, total))
            return result(3);
        server = state_->server;
    }
    // The debit is kept before the room hears of the packet: one the state cannot write (a full
    // disk) was taken back, and the packet goes nowhere. Outside the lock: the keeper may read us.
    if (server && !server->keepChangesNow())
        return QStringList{notKeptFrame(QStringLiteral("红包没有发出：服务器没能记下这笔扣款，请稍后再试"))};
    RoomMysteries mysteries;
    {
        std::lock_guard lock(state_->mutex);
        // The packet comes into being only now, after the charge is kept: made any earlier, it
        // could be listed and grabbed although its payment was then taken back.
        announce = state_->addPacket(frame.roomId, frame.userId, giftId, giftCount, redCount).record();
        mysteries = state_->mysteries;
    }
    announce.insert(QStringLiteral("MsgTag"), kMsgRedPaperSend);
    announce.insert(QStringLiteral("modType"), kModRedPaper);
    if (server)
        server->pushFramesEach(frame.roomId,
                               [&](int viewer) { return State::seenBy(mysteries, frame.roomId, {announce}, viewer); });
    return result(0);
}

// Grabbing: the next share, announced to the room; otherwise the grabber alone hears no winner.
QStringList RedPacketService::grabPacket(const RoomFrame& frame, const QJsonObject& json) const
{
    const QString id = json.value(QLatin1String("redPaperId")).toString();
    // Sent as it stands, without any winner fields, this is the answer for a grab that got
    // nothing.
    QJsonObject reply{{QStringLiteral("MsgTag"), kMsgRedPaperGrab},
                      {QStringLiteral("modType"), kModRedPaper},
                      {QStringLiteral("redPaperId"), id}};
    {
        std::lock_guard lock(state_->mutex);
        const int userId = frame.userId;
        Packet* p = state_->packet(id);
        // A packet of another room counts as unknown. All these cases give the same answer, so the
        // client cannot tell an empty packet from a second try.
        if (!p || p->roomId != frame.roomId || userId <= 0 || p->shares.empty() || p->grabbers.count(userId))
            return QStringList{text(reply)};
        // Taking the share and noting the grabber happen under one lock, so a share goes to one
        // user and a user gets one share per packet, however many grabs arrive together.
        const int share = p->shares.front();
        p->shares.erase(p->shares.begin());
        p->grabbers.insert(userId);
        const Gift* gift = giftById(p->giftId);
        QJsonObject winner{{QStringLiteral("dUserId"), userId},
                           {QStringLiteral("dNickname"), state_->nicknameOf(userId)},
                           {QStringLiteral("giftCount"), share},
                           {QStringLiteral("unit"), QStringLiteral("个")},
                           {QStringLiteral("giftName"), gift ? gift->name : QString()},
                           {QStringLiteral("getRedTime"), double(QDateTime::currentMSecsSinceEpoch())},
                           {QStringLiteral("portrait_path_128"),
                            state_->portraitOf(userId).replace(QLatin1String("{base}"), state_->base)}};
        if (state_->mysteries.isInvisible(userId))
            winner.insert(QStringLiteral("dIsMys"), 1);
        // Kept before the sender's fields are merged into the reply, so the winners in a packet's
        // detail hold only what belongs to the winner.
        p->winners.push_back(winner);
        for (auto it = winner.begin(); it != winner.end(); ++it)
            reply.insert(it.key(), it.value());
        const QJsonObject sender = p->record();
        // Only who sent it is copied; the packet's worth and time are left to the list and the
        // detail.
        for (const char* key : {"sUserId", "sNickname", "sIsMys"}) {
            if (sender.contains(QLatin1String(key)))
                reply.insert(QLatin1String(key), sender.value(QLatin1String(key)));
        }
    }
    // The winner (and the packet's sender) as each hearer may know them: the winner knows it won.
    state_->server->pushFramesEach(frame.roomId, [&](int viewer) {
        // Locked anew for each viewer, because shown() reads State. The block above must have
        // released the mutex first, or this would deadlock.
        std::lock_guard lock(state_->mutex);
        return QStringList{text(state_->shown(frame.roomId, reply, viewer))};
    });
    // The grabber is in the room and hears of its win through the push; a reply as well would tell
    // it twice.
    return QStringList{};
}

QStringList RedPacketService::packetList(const RoomFrame& frame, const QJsonObject&) const
{
    QJsonArray list;
    std::lock_guard lock(state_->mutex);
    // Walked from the back, so the newest packet comes first; emptied ones are listed too.
    for (auto it = state_->packets.rbegin(); it != state_->packets.rend(); ++it)
        if (it->roomId == frame.roomId)
            list.append(state_->shown(frame.roomId, it->record(), frame.userId));
    return QStringList{text({{QStringLiteral("MsgTag"), kMsgRedPaperList},
                             {QStringLiteral("modType"), kModRedPaper},
                             {QStringLiteral("redList"), list}})};
}

QStringList RedPacketService::packetDetail(const RoomFrame& frame, const QJsonObject& json) const
{
    const QString id = json.value(QLatin1String("redPaperId")).toString();
    QJsonObject reply{{QStringLiteral("MsgTag"), kMsgRedPaperDetail},
                      {QStringLiteral("modType"), kModRedPaper},
                      {QStringLiteral("redPaperId"), id}};
    std::lock_guard lock(state_->mutex);
    // For an unknown packet, or one of another room, the reply keeps just the id, with no sender
    // and no winner list.
    if (const Packet* p = state_->packet(id); p && p->roomId == frame.roomId) {
        QJsonArray winners;
        for (const QJsonObject& winner : p->winners)
            winners.append(state_->shown(frame.roomId, winner, frame.userId));
        const QJsonObject sender = state_->shown(frame.roomId, p->record(), frame.userId);
        reply.insert(QStringLiteral("sNickname"), sender.value(QLatin1String("sNickname")));
        reply.insert(QStringLiteral("giveTime"), p->giveTime);
        // record() has no portrait, so it is added here, and only after the sender has been put as
        // this viewer may see it; looking at the packet's own flag would miss what sides()
        // decided.
        if (sender.value(QLatin1String("sIsMys")).toInt() != 1)
            reply.insert(QStringLiteral("portrait_path_128"),
                         state_->portraitOf(p->senderId).replace(QLatin1String("{base}"), state_->base));
        reply.insert(QStringLiteral("getRedUserList"), winners);
    }
    return QStringList{text(reply)};
}

// Each request moves the stars on a little, so a running room sees them grow.
QStringList RedPacketService::starProgress(const RoomFrame& frame, const QJsonObject&) const
{
    std::lock_guard lock(state_->mutex);
    QJsonArray stars = state_->starsOf(frame.roomId);
    for (qsizetype i = 0; i < stars.size(); ++i) {
        QJsonObject star = stars[i].toObject();
        const int goal = star.value(QLatin1String("goal")).toInt();
        // Three more per request, stopping at the goal: the first demo star goes 1860, 1863 and so
        // on to 1998, then 2000 on the 47th request, where it stays.
        star.insert(QStringLiteral("current"), std::min(goal, star.value(QLatin1String("current")).toInt() + 3));
        stars[i] = star;
    }
    // The loop worked on a copy of the array, so without this the next request would start from
    // the old values.
    state_->stars[frame.roomId] = stars;
    return QStringList{text({{QStringLiteral("MsgTag"), kMsgLuckyStarProgress},
                             {QStringLiteral("modType"), kModLuckyStar},
                             {QStringLiteral("list"), stars}})};
}

QStringList RedPacketService::claimLuckyBag(const RoomFrame& frame, const QJsonObject& json) const
{
    std::lock_guard lock(state_->mutex);
    const int userId = frame.userId;
    // giftId repeats the "id" of the request, 0 when it has none. The name is looked up at the
    // moment of the claim.
    return QStringList{text({{QStringLiteral("MsgTag"), kMsgLuckyBagClaim},
                             {QStringLiteral("modType"), kModLuckyStar},
                             {QStringLiteral("giftId"), json.value(QLatin1String("id")).toInt()},
                             {QStringLiteral("userId"), userId},
                             {QStringLiteral("nickName"), state_->nicknameOf(userId)}})};
}

} // namespace luvo::devserver
