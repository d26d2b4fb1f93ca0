/*
 * Answers the devserver's family requests from tables read out of a seed file: lists, records,
 * rankings and pictures for everybody, and the membership and medals of the signed-in user. load()
 * fills the shared State; install() stores the server's address, hands over the kept-record
 * callbacks and registers the endpoints. Handlers that use State lock its one mutex, and its
 * helpers build the JSON. Setters and requests that change a membership or medal mark the user
 * with State::touch, so that the kept records follow. Load the seed first: adopting kept records
 * replaces the seeded memberships and medals.
 */
#include "devserver/areas/family_handlers.h"

#include "devserver/core/endpoints.h"
#include "devserver/core/parameters.h"

#include "devserver/areas/hall_handlers.h"
#include "devserver/core/default_handlers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <mutex>

namespace luvo::devserver {

namespace {

// setMembership() erases a user's entry for state 0 instead of storing one. The zero defaults are
// what myFamily() answers for a user without an entry.
struct Membership {
    int familyId = 0;
    int state = 0;
    int grade = 0;
};

// leftTime is a remaining length in milliseconds, not an end date, so buyMedal() can add to it. It
// needs 64 bits: one month, 2592000000 ms, is already beyond a 32-bit int.
struct WornMedal {
    int familyId = 0;
    qint64 leftTime = 0;
};

// A page of `entries` from `start` on, at most `offset` long (10 when not given).
QJsonArray pageOf(const QJsonArray& entries, int start, int offset)
{
    // With 25 entries, start 20 and offset 0, the count falls back to 10 and entries 20 to 24 are
    // returned. A negative start counts as 0, and one past the end gives an empty page.
    QJsonArray page;
    const int count = offset > 0 ? offset : 10;
    for (int i = std::max(start, 0); i < entries.size() && page.size() < count; ++i)
        page.append(entries.at(i));
    return page;
}

// The refusal shared by familyInfo(), rankList(), hostList() and join() when State::family() finds
// nothing.
Reply noFamily()
{
    return Reply::error(200, kTagCodeNoFamily, QStringLiteral("no such family"));
}

} // namespace

// The helpers in here lock nothing and rely on the caller holding the mutex. It is not recursive,
// so code that holds it must use these helpers and not the public methods, which lock it again.
struct FamilyService::State {
    std::mutex mutex;
    // Empty until install() runs, because the port comes from the server.
    QString base; // the server's address
    QString pathPrefix;
    QList<QJsonObject> families; // in list order
    QJsonArray richUsers;
    // Keyed by user id, so a user has one relation at most, either an application or a membership.
    std::map<int, Membership> members;
    std::map<int, WornMedal> medals;
    KeptTouches touched; // "member/<userId>", "medal/<userId>"

    // A user's membership and medal are about to change.
    void touch(int userId)
    {
        // Both ids are marked whichever record changes, which lets quit() cover the membership and
        // the medal with one call. The record itself is looked up later, in the changes callback,
        // so the order of mark and change does not matter while the mutex is held.
        touched.touch(keptId(QStringLiteral("member"), userId));
        touched.touch(keptId(QStringLiteral("medal"), userId));
    }
    static QJsonObject memberRecord(const Membership& m)
    {
        // The adopt callback in kept() reads these same keys back. They differ from the seed's
        // "memberState" and "memberGrade"; a key renamed on one side only would read back as 0.
        return {{"familyId", m.familyId}, {"state", m.state}, {"grade", m.grade}};
    }
    static QJsonObject medalRecord(const WornMedal& medal)
    {
        // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, so these
        // millisecond counts survive being stored and read.
        return {{"familyId", medal.familyId}, {"leftTime", double(medal.leftTime)}};
    }
    // The present record behind a touched id, or nullopt when the entry has been erased, as for
    // "member/42" after user 42 quits. An id without the "member/" prefix is looked up among the
    // medals.
    std::optional<QJsonObject> keptRecord(const QString& id) const
    {
        // Takes what follows the first slash: "medal/42" gives 42.
        const int user = id.section(u'/', 1).toInt();
        if (id.startsWith(QLatin1String("member/"))) {
            const auto it = members.find(user);
            return it == members.end() ? std::nullopt : std::optional(memberRecord(it->second));
        }
        const auto it = medals.find(user);
        return it == medals.end() ? std::nullopt : std::optional(medalRecord(it->second));
    }

    // The result points into `families`, so use it only while the mutex is held. Null means an
    // unknown id, and callers must check for it.
    const QJsonObject* family(int familyId) const
    {
        for (const QJsonObject& family : families) {
            if (family.value(QLatin1String("familyId")).toInt() == familyId)
                return &family;
        }
        return nullptr;
    }

    // The larger of the seed's figure and the members known here, so the seed can claim a crowd
    // without listing it. With 120 in the seed and 3 joined it gives 120; with 2 in the seed and 3
    // joined it gives 3. Users who have only applied are not counted.
    int memberCount(const QJsonObject& family) const
    {
        const int id = family.value(QLatin1String("familyId")).toInt();
        int joined = 0;
        for (const auto& [userId, membership] : members) {
            if (membership.familyId == id && membership.state == kMemberStateMember)
                ++joined;
        }
        return std::max(family.value(QLatin1String("memberCount")).toInt(), joined);
    }

    // The short form used in the list, and the base that record() extends. The leader is only a
    // nickname here, and the host count is taken from the "hosts" array, so setHosts() changes it
    // too.
    QJsonObject listed(const QJsonObject& family) const
    {
        return {{QStringLiteral("familyId"), family.value(QLatin1String("familyId"))},
                {QStringLiteral("familyName"), family.value(QLatin1String("familyName"))},
                {QStringLiteral("familyLeader"), family.value(QLatin1String("leader"))[QLatin1String("nickname")]},
                {QStringLiteral("actorCount"), family.value(QLatin1String("hosts")).toArray().size()},
                {QStringLiteral("memberCount"), memberCount(family)},
                {QStringLiteral("familyPoster"), family.value(QLatin1String("familyPoster"))}};
    }

    QJsonObject record(const QJsonObject& family) const
    {
        QJsonObject record = listed(family);
        record.insert(QStringLiteral("familyNotice"), family.value(QLatin1String("familyNotice")));
        record.insert(QStringLiteral("createTime"), family.value(QLatin1String("createTime")));
        // Replaces the nickname that listed() put under this key with the leader's whole object,
        // so it has to come after that call.
        record.insert(QStringLiteral("familyLeader"), family.value(QLatin1String("leader")));
        record.insert(QStringLiteral("familyDeputy"), family.value(QLatin1String("deputies")).toArray());
        record.insert(QStringLiteral("familyHonor"), family.value(QLatin1String("honor")));
        // A family without a medal gets no "medalInfo" key at all; buyMedal() refuses purchases
        // for such a family.
        if (family.contains(QLatin1String("medal")))
            record.insert(QStringLiteral("medalInfo"), family.value(QLatin1String("medal")));
        record.insert(QStringLiteral("pathPrefix"), pathPrefix);
        return record;
    }

    // The ranked users of a family: the hosts by their order, or the spenders; the super period
    // of the spenders has nobody.
    QJsonArray ranking(const QJsonObject& family, int rankType, int slotType) const
    {
        // The longest list for each slotType, 0 to 3. The range check below must stay ahead of the
        // indexing, since slotType comes straight from the request.
        static constexpr int kLengths[] = {5, 8, 10, 10};
        if (slotType < 0 || slotType > 3 || rankType < 0 || rankType > 1)
            return {};
        if (rankType == 1 && slotType == 3)
            return {};
        const QJsonArray source = rankType == 0 ? family.value(QLatin1String("hosts")).toArray() : richUsers;
        QJsonArray ranked;
        // Starts slotType places in and wraps around, so nobody appears twice. Three hosts A, B, C
        // with slotType 2 come out as C, A, B; twelve hosts with slotType 1 give those at indexes
        // 1 to 8. An empty source never enters the loop, so the modulo cannot divide by zero.
        for (int i = 0; i < source.size() && ranked.size() < kLengths[slotType]; ++i) {
            // Each period its own order, so the lists tell apart.
            const QJsonObject user = source.at((i + slotType) % source.size()).toObject();
            ranked.append(
                QJsonObject{{QStringLiteral("userId"), user.value(QLatin1String("userId"))},
                            {QStringLiteral("nickname"), user.value(QLatin1String("nickname"))},
                            {QStringLiteral("gender"), user.value(QLatin1String("gender"))},
                            {QStringLiteral("portrait_path_128"), user.value(QLatin1String("portrait_path_128"))},
                            {QStringLiteral("actorLevel"), user.value(QLatin1String("actorLevel"))},
                            {QStringLiteral("richLevel"), user.value(QLatin1String("richLevel"))}});
        }
        return ranked;
    }

    // Joins the family's description of its medal with the user's own remaining time; the price
    // list is left out.
    QJsonObject medalOf(const QJsonObject& family, const WornMedal& worn) const
    {
        const QJsonObject medal = family.value(QLatin1String("medal")).toObject();
        return {{QStringLiteral("medalId"), medal.value(QLatin1String("medalId"))},
                {QStringLiteral("medalTitle"), medal.value(QLatin1String("medalTitle"))},
                {QStringLiteral("medalType"), medal.value(QLatin1String("medalType"))},
                {QStringLiteral("familyId"), worn.familyId},
                {QStringLiteral("leftTime"), double(worn.leftTime)}};
    }
};

FamilyService::FamilyService(AccountService accounts, PurchaseService wallet)
    : accounts_(std::move(accounts)), wallet_(std::move(wallet)), state_(std::make_shared<State>())
{}

// Returns false before touching State when the file cannot be opened or does not hold a JSON
// object; `error` may be null. Missing keys count as empty.
bool FamilyService::load(const QString& seedDir, QString* error)
{
    const QDir dir(seedDir.isEmpty() ? DevServerOptions::defaultSeedDir() : seedDir);
    QFile file(dir.filePath(QStringLiteral("families.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(file.fileName(), parseError.errorString());
        return false;
    }
    const QJsonObject seed = doc.object();
    std::lock_guard lock(state_->mutex);
    state_->pathPrefix = seed.value(QLatin1String("pathPrefix")).toString();
    for (const QJsonValue& family : seed.value(QLatin1String("families")).toArray())
        state_->families.append(family.toObject());
    state_->richUsers = seed.value(QLatin1String("richUsers")).toArray();
    for (const QJsonValue& m : seed.value(QLatin1String("members")).toArray()) {
        // For a user listed twice, the later entry replaces the earlier one.
        state_->members[m[QLatin1String("userId")].toInt()] = {m[QLatin1String("familyId")].toInt(),
                                                               m[QLatin1String("memberState")].toInt(),
                                                               m[QLatin1String("memberGrade")].toInt()};
    }
    for (const QJsonValue& m : seed.value(QLatin1String("medals")).toArray()) {
        // Read as a double because toInt() would give 0 for a value beyond int, which a single
        // month already is.
        state_->medals[m[QLatin1String("userId")].toInt()] = {m[QLatin1String("familyId")].toInt(),
                                                              qint64(m[QLatin1String("leftTime")].toDouble())};
    }
    return true;
}

// Does not check that the family exists, and leaves the user's medal alone, unlike quit(). It can
// be const because only the shared State changes, not the handle.
void FamilyService::setMembership(int userId, int familyId, int memberState, int memberGrade) const
{
    std::lock_guard lock(state_->mutex);
    state_->touch(userId);
    if (memberState == 0)
        state_->members.erase(userId);
    else
        state_->members[userId] = {familyId, memberState, memberGrade};
}

int FamilyService::memberState(int userId) const
{
    std::lock_guard lock(state_->mutex);
    const auto found = state_->members.find(userId);
    return found == state_->members.end() ? 0 : found->second.state;
}

// Also answers for a user who has merely applied; ask memberState() to tell an application from a
// membership.
int FamilyService::familyOf(int userId) const
{
    std::lock_guard lock(state_->mutex);
    const auto found = state_->members.find(userId);
    return found == state_->members.end() ? 0 : found->second.familyId;
}

void FamilyService::setMedal(int userId, int familyId, qint64 leftTime) const
{
    std::lock_guard lock(state_->mutex);
    state_->touch(userId);
    if (leftTime <= 0)
        state_->medals.erase(userId);
    else
        state_->medals[userId] = {familyId, leftTime};
}

// Three outcomes: nullopt for a user with neither membership nor medal, an empty array for one
// known but wearing none, and an array of one medal otherwise. A medal whose family is not in the
// list is left out, which also gives the empty array.
std::optional<QJsonArray> FamilyService::medalsOf(int userId) const
{
    std::lock_guard lock(state_->mutex);
    const bool known = state_->members.count(userId) || state_->medals.count(userId);
    if (!known)
        return std::nullopt;
    QJsonArray medals;
    const auto worn = state_->medals.find(userId);
    if (worn != state_->medals.end()) {
        if (const QJsonObject* family = state_->family(worn->second.familyId))
            medals.append(state_->medalOf(*family, worn->second));
    }
    return medals;
}

// An unknown id changes nothing. Hosts feed the host list, the star ranking and the host count;
// they are not among the kept records, so nothing is touched.
void FamilyService::setHosts(int familyId, const QJsonArray& hosts) const
{
    std::lock_guard lock(state_->mutex);
    for (QJsonObject& family : state_->families) {
        if (family.value(QLatin1String("familyId")).toInt() == familyId)
            family.insert(QStringLiteral("hosts"), hosts);
    }
}

int FamilyService::familyCount() const
{
    std::lock_guard lock(state_->mutex);
    return int(state_->families.size());
}

void FamilyService::install(DevServer& server) const
{
    // Done before the mutex is taken, because the callbacks from kept() lock it themselves.
    server.service(QStringLiteral("FamilyService")).keep(kept());
    {
        std::lock_guard lock(state_->mutex);
        // The port is read once, here, so it must already be the one the server listens on.
        state_->base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    }
    static constexpr Endpoint<FamilyService> kEndpoints[] = {
        {On::Func, kFuncFamilyList, &FamilyService::familyList},
        {On::Func, kFuncFamilyInfo, &FamilyService::familyInfo},
        {On::Func, kFuncFamilyRankList, &FamilyService::rankList},
        {On::Func, kFuncFamilyActorList, &FamilyService::hostList},
        {On::Func, kFuncMyFamilyInfo, &FamilyService::myFamily},
        {On::Func, kFuncJoinFamily, &FamilyService::join},
        {On::Func, kFuncQuitFamily, &FamilyService::quit},
        {On::Func, kFuncBuyFamilyMedal, &FamilyService::buyMedal},
        {On::PathPrefix, kFamilyPicturesPrefix, &FamilyService::picture},
    };
    registerEndpoints(server.service(QStringLiteral("FamilyService")), *this, kEndpoints);
}

Reply FamilyService::familyList(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    QJsonArray all;
    for (const QJsonObject& family : std::as_const(state_->families))
        all.append(state_->listed(family));
    // The total counts every family, not just those on the page, so a client can tell how far to
    // page.
    const QJsonObject reply{
        {QStringLiteral("familyTotal"), all.size()},
        {QStringLiteral("pathPrefix"), state_->pathPrefix},
        {QStringLiteral("familyList"), pageOf(all, intParameter(request, "start"), intParameter(request, "offset"))}};
    return Reply::success(withBase(reply, state_->base).toObject());
}

Reply FamilyService::familyInfo(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    const QJsonObject* family = state_->family(intParameter(request, "familyId"));
    if (!family)
        return noFamily();
    return Reply::success(withBase(state_->record(*family), state_->base).toObject());
}

Reply FamilyService::rankList(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    const QJsonObject* family = state_->family(intParameter(request, "familyId"));
    if (!family)
        return noFamily();
    // A rankType or slotType out of range yields success with an empty list, not an error.
    const QJsonObject reply{{QStringLiteral("pathPrefix"), state_->pathPrefix},
                            {QStringLiteral("roomList"), state_->ranking(*family, intParameter(request, "rankType"),
                                                                         intParameter(request, "slotType"))}};
    return Reply::success(withBase(reply, state_->base).toObject());
}

Reply FamilyService::hostList(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    const QJsonObject* family = state_->family(intParameter(request, "familyId"));
    if (!family)
        return noFamily();
    const QJsonArray hosts = family->value(QLatin1String("hosts")).toArray();
    const QJsonObject reply{
        {QStringLiteral("roomTotal"), hosts.size()},
        {QStringLiteral("pathPrefix"), state_->pathPrefix},
        {QStringLiteral("roomList"), pageOf(hosts, intParameter(request, "start"), intParameter(request, "offset"))}};
    return Reply::success(withBase(reply, state_->base).toObject());
}

// An applicant gets the family's id and name too, with state 1. Without a relation the numbers are
// 0 and the name is null.
Reply FamilyService::myFamily(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        // Locked inside the callback, so finding the account happens without holding this mutex.
        std::lock_guard lock(state_->mutex);
        const auto found = state_->members.find(me.userId);
        const Membership membership = found == state_->members.end() ? Membership{} : found->second;
        const QJsonObject* family = state_->family(membership.familyId);
        return Reply::success(
            {{QStringLiteral("familyId"), membership.familyId},
             {QStringLiteral("familyName"), family ? family->value(QLatin1String("familyName")) : QJsonValue()},
             {QStringLiteral("memberState"), membership.state},
             {QStringLiteral("memberGrade"), membership.grade}});
    });
}

// The checks go from family to membership to application. A member of family 5 is refused for any
// existing family, 5 included; an applicant to 5 is refused for 5, but applying to 7 overwrites
// the old application.
Reply FamilyService::join(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        const int familyId = intParameter(request, "familyId");
        std::lock_guard lock(state_->mutex);
        if (!state_->family(familyId))
            return noFamily();
        const auto found = state_->members.find(me.userId);
        if (found != state_->members.end() && found->second.state == kMemberStateMember)
            return Reply::error(200, kTagCodeInAFamily, QStringLiteral("a member of a family"));
        if (found != state_->members.end() && found->second.familyId == familyId)
            return Reply::error(200, kTagCodeAppliedAlready, QStringLiteral("applied already"));
        // An application elsewhere gives way to this one.
        state_->members[me.userId] = {familyId, kMemberStateApplied, 0};
        state_->touch(me.userId);
        return Reply::success();
    });
}

Reply FamilyService::quit(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        const int familyId = intParameter(request, "familyId");
        std::lock_guard lock(state_->mutex);
        const auto found = state_->members.find(me.userId);
        // Grade 2 may not leave, even as a full member. An applicant is refused as well, so an
        // application cannot be withdrawn this way.
        if (found == state_->members.end() || found->second.familyId != familyId ||
            found->second.state != kMemberStateMember || found->second.grade == 2)
            return Reply::error(200, kTagCodeCannotQuit, QStringLiteral("not a member who may leave"));
        // `found` is invalid from here on, so whatever is needed from the entry must be read
        // before.
        state_->members.erase(found);
        state_->touch(me.userId);
        const auto medal = state_->medals.find(me.userId);
        // Only this family's medal goes; one from another family stays.
        if (medal != state_->medals.end() && medal->second.familyId == familyId)
            state_->medals.erase(medal);
        return Reply::success();
    });
}

// Every refusal for membership, medal or period comes before the wallet is asked, so a refused
// request costs nothing.
Reply FamilyService::buyMedal(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        const int familyId = intParameter(request, "familyId");
        const int period = intParameter(request, "period");
        const int medalId = intParameter(request, "medalId");
        // Held until the medal is granted, so the membership cannot change between the check and
        // the payment. The wallet's spend() therefore must not call back into this service, which
        // would deadlock.
        std::lock_guard lock(state_->mutex);
        auto refused = [] {
            return Reply::error(200, kTagCodeNotFamilyMember, QStringLiteral("no medal of this family for you"));
        };
        const auto found = state_->members.find(me.userId);
        const QJsonObject* family = state_->family(familyId);
        if (!family || found == state_->members.end() || found->second.familyId != familyId ||
            found->second.state != kMemberStateMember)
            return refused();
        const QJsonObject medal = family->value(QLatin1String("medal")).toObject();
        if (medal.isEmpty() || medal.value(QLatin1String("medalId")).toInt() != medalId)
            return refused();
        // The price is the server's, whatever the client showed.
        std::optional<qint64> price;
        // The `period > 0` test keeps a request for period 0 from matching an entry that has no
        // period, since that reads as 0 too. If a period is listed twice, the last price counts.
        for (const QJsonValue& entry : medal.value(QLatin1String("medalPrice")).toArray()) {
            if (entry[QLatin1String("period")].toInt() == period && period > 0)
                price = qint64(entry[QLatin1String("price")].toDouble());
        }
        if (!price)
            return refused();
        // The only step that takes money. No balance in return means too little money, and the
        // medal is left as it was.
        const std::optional<qint64> left = wallet_.spend(me.userId, *price);
        if (!left)
            return Reply::error(200, kTagCodeMedalMoneyShort, QStringLiteral("not enough money"));
        state_->touch(me.userId);
        // Creates an entry with family 0 and no time if the user wears none, so the test below
        // handles a first purchase and a change of family alike: both start from 0.
        WornMedal& worn = state_->medals[me.userId];
        if (worn.familyId != familyId)
            worn = {familyId, 0};
        // Buying again extends the medal: 5 days left (432000000 ms) plus period 1 gives
        // 3024000000 ms. The product is computed in 64 bits because kMedalMonthMs is a qint64.
        worn.leftTime += period * kMedalMonthMs;
        return Reply::success({{QStringLiteral("showMoney"), double(*left)}});
    });
}

// The size follows from the path alone, and "portrait" wins over "/h". A path such as
// "/families/h3.bmp" gives 272 by 204, and one with neither mark 222 by 148. No shared state is
// read, so no lock is needed.
Reply FamilyService::picture(const Request& request) const
{
    const bool portrait = request.path.contains(QLatin1String("portrait"));
    const bool host = request.path.contains(QLatin1String("/h"));
    const int width = portrait ? 128 : host ? 272 : 222;
    const int height = portrait ? 128 : host ? 204 : 148;
    return Reply::raw(generatedPicture(request.path, width, height), "image/bmp");
}

KeptArea FamilyService::kept() const
{
    // The callbacks hold the State itself and not `this`, so they stay valid after this handle is
    // gone.
    const std::shared_ptr<State> state = state_;
    const auto records = [state] {
        std::lock_guard lock(state->mutex);
        KeptRecords out;
        for (const auto& [user, m] : state->members)
            out[keptId(QStringLiteral("member"), user)] = State::memberRecord(m);
        for (const auto& [user, medal] : state->medals)
            out[keptId(QStringLiteral("medal"), user)] = State::medalRecord(medal);
        return out;
    };
    // Replaces both tables entirely: a seeded member missing from the records is gone afterwards.
    // Ids with other prefixes are skipped, and nothing is marked as touched.
    const auto adopt = [state](const KeptRecords& records) {
        std::lock_guard lock(state->mutex);
        state->members.clear();
        state->medals.clear();
        for (const auto& [id, r] : records) {
            const int user = id.section(u'/', 1).toInt();
            if (id.startsWith(QLatin1String("member/")))
                state->members[user] = {r.value(QStringLiteral("familyId")).toInt(),
                                        r.value(QStringLiteral("state")).toInt(),
                                        r.value(QStringLiteral("grade")).toInt()};
            else if (id.startsWith(QLatin1String("medal/")))
                state->medals[user] = {r.value(QStringLiteral("familyId")).toInt(),
                                       qint64(r.value(QStringLiteral("leftTime")).toDouble())};
        }
    };
    // Passes the touched ids to keptRecord() under the mutex, so the values reported are those of
    // this moment, and an erased entry comes back as nullopt.
    const auto changes = [state] {
        std::lock_guard lock(state->mutex);
        return state->touched.take([&](const QString& id) { return state->keptRecord(id); });
    };
    return {QStringLiteral("families"), records, adopt, changes};
}

} // namespace luvo::devserver
