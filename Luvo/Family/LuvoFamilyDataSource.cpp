/*
 * Sends the family requests and turns their replies into records, handing the outcome to
 * callbacks. JSON maps are copied onto records by setJSONObjectValue, and image paths are then
 * joined to the reply's path prefix. The two paged lists use their current size as the next start
 * and keep it in pendingStart_ until the answer, where -1 means idle. Results that a data source
 * keeps are stored before the callback runs, so the callback can read them through the accessors.
 */
#include "Luvo/Family/LuvoFamilyDataSource.h"

#include "Luvo/CommonTools/StringAdditions.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include <algorithm>

using StringAdditions::joinPath;

namespace {

// Folds a failure into the single int that the join, quit and purchase callbacks receive, so the
// caller can tell no reply, a server code and success apart by one value.
int codeOf(const LuvoRequest::Failure& failure)
{
    return failure.isNoReply() ? LuvoRequest::kNoReply : failure.tagCode;
}

std::shared_ptr<FamilyMemberInfo> memberOf(const QVariantMap& entry, const QString& prefix)
{
    auto member = std::make_shared<FamilyMemberInfo>();
    setJSONObjectValue(entry, *member);
    // Set after the mapping, so the joined address replaces anything the mapping may have written
    // to this field.
    member->portraitUrl = joinPath(prefix, entry.value(QStringLiteral("portrait_path_128")).toString());
    return member;
}

QString posterOf(const QVariantMap& entry, const QString& prefix)
{
    const QVariantMap poster = entry.value(QStringLiteral("familyPoster")).toMap();
    // A missing key gives a null string instead of a bare prefix passed through joinPath. Reading
    // the map before this check does no harm, since toMap on an absent value is just empty.
    if (!entry.contains(QStringLiteral("familyPoster")))
        return {};
    return joinPath(prefix, poster.value(QStringLiteral("path_222")).toString());
}

} // namespace

void requestMyFamilyRelation(QObject* owner, std::function<void(const std::shared_ptr<UserFamilyInfo>&)> done)
{
    LuvoRequest::send(
        owner, std::make_shared<HttpRequestMyFamilyInfoParam>(),
        [done](const HttpResponseMyFamilyInfoResult& reply) {
            // The fields are copied into a record of its own, which the caller can keep after the
            // reply object is gone.
            auto mine = std::make_shared<UserFamilyInfo>();
            mine->familyId = reply.familyId;
            mine->familyName = reply.familyName;
            mine->memberState = reply.memberState;
            mine->memberGrade = reply.memberGrade;
            done(mine);
        },
        [done](const LuvoRequest::Failure&) { done(nullptr); });
}

// --- The list -----------------------------------------------------------------------------------

LuvoFamilyListDataSource::LuvoFamilyListDataSource(QObject* parent) : QObject(parent)
{}

FamilyList LuvoFamilyListDataSource::familiesFromEntries(const QVariantList& entries, const QString& pathPrefix)
{
    FamilyList families;
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        auto family = std::make_shared<FamilyInfo>();
        setJSONObjectValue(entry, *family);
        // Without the key the field keeps what the mapping left there; calling posterOf regardless
        // would overwrite it with an empty string.
        if (entry.contains(QStringLiteral("familyPoster")))
            family->familyPosterUrl = posterOf(entry, pathPrefix);
        families << family;
    }
    return families;
}

// Does not look at hasMore(), so the caller decides whether another page is worth asking for.
bool LuvoFamilyListDataSource::requestPage()
{
    if (isLoading())
        return false;
    // The next page starts where the list ends: with 10 families loaded, start is 10.
    const int start = int(families_.size());
    pendingStart_ = start;
    auto param = std::make_shared<HttpRequestFamilyListParam>();
    param->start = start;
    // The field named offset carries the page size; the position goes in start.
    param->offset = kPageSize;
    // Shared by success and failure. It clears pendingStart_ before calling onPageReply, so the
    // listener can ask for the next page from inside the callback.
    auto finished = [this, start](LuvoRequest::Ending ended) {
        if (start != pendingStart_)
            return;
        pendingStart_ = -1;
        if (onPageReply)
            onPageReply(ended);
    };
    LuvoRequest::send(
        this, param,
        [this, start, finished](const HttpResponseFamilyListResult& reply) {
            // The page is appended only if the list still ends where the request began, so no
            // family range is added twice or out of place. It happens before finished(), so the
            // listener sees the new rows and total.
            if (start == pendingStart_ && start == families_.size()) {
                totalCount_ = reply.familyTotal;
                families_ += familiesFromEntries(reply.familyList, reply.pathPrefix);
            }
            finished({true});
        },
        [finished](const LuvoRequest::Failure& failure) { finished(LuvoRequest::endingOf(failure)); });
    return true;
}

// --- One family ---------------------------------------------------------------------------------

LuvoFamilyHomeDataSource::LuvoFamilyHomeDataSource(int familyId, QObject* parent)
    : QObject(parent), familyId_(familyId), familyInfo_(std::make_shared<FamilyInfo>())
{}

std::shared_ptr<FamilyInfo> LuvoFamilyHomeDataSource::familyFromReply(const QVariantMap& reply)
{
    // The flat mapping runs first and the nested objects are converted by hand afterwards, so the
    // leader, deputies, honours and medal set below replace whatever the mapping put in those
    // fields.
    auto family = std::make_shared<FamilyInfo>();
    setJSONObjectValue(reply, *family);
    const QString prefix = reply.value(QStringLiteral("pathPrefix")).toString();
    if (reply.contains(QStringLiteral("familyPoster")))
        family->familyPosterUrl = posterOf(reply, prefix);
    QVariantList leaders;
    // The leader comes from its object, not from the text the mapping may have filled.
    family->familyLeader.clear();
    // An absent leader, or one sent as plain text, leaves the name empty and adds no entry. The
    // first entry of familyLeaders is then a deputy, so position 0 alone does not prove who leads.
    if (reply.value(QStringLiteral("familyLeader")).typeId() == QMetaType::QVariantMap) {
        const auto leader = memberOf(reply.value(QStringLiteral("familyLeader")).toMap(), prefix);
        family->familyLeader = leader->nickname;
        leaders << recordVariant(leader);
    }
    for (const QVariant& deputy : reply.value(QStringLiteral("familyDeputy")).toList())
        leaders << recordVariant(memberOf(deputy.toMap(), prefix));
    family->familyLeaders = leaders;
    // Made even when the reply has no honours, because toMap then yields an empty map; honorInfo
    // is therefore not null in a converted record, while medalInfo can be.
    auto honor = std::make_shared<FamilyHonorInfo>();
    setJSONObjectValue(reply.value(QStringLiteral("familyHonor")).toMap(), *honor);
    family->honorInfo = honor;
    // Null stands for a family without a medal, and callers test for exactly that.
    family->medalInfo = nullptr;
    if (reply.value(QStringLiteral("medalInfo")).typeId() == QMetaType::QVariantMap) {
        const QVariantMap entry = reply.value(QStringLiteral("medalInfo")).toMap();
        auto medal = std::make_shared<MedalInfo>();
        setJSONObjectValue(entry, *medal);
        QList<std::shared_ptr<MedalPrice>> prices =
            recordsOf<MedalPrice>(entry.value(QStringLiteral("medalPrice")).toList());
        // Periods of 6, 1 and 3 become 1, 3 and 6, and equal periods keep the reply's order. The
        // medal panel's buttons refer to prices by index, so they depend on this order staying
        // fixed.
        std::stable_sort(prices.begin(), prices.end(),
                         [](const auto& a, const auto& b) { return a->period < b->period; });
        QVariantList sorted;
        for (const auto& price : std::as_const(prices))
            sorted << recordVariant(price);
        medal->medalPrice = sorted;
        family->medalInfo = medal;
    }
    return family;
}

QList<std::shared_ptr<MedalPrice>> LuvoFamilyHomeDataSource::pricesOf(const MedalInfo& medal)
{
    return recordsOf<MedalPrice>(medal.medalPrice);
}

QList<std::shared_ptr<FamilyMemberInfo>> LuvoFamilyHomeDataSource::leadersOf(const FamilyInfo& family)
{
    return recordsOf<FamilyMemberInfo>(family.familyLeaders);
}

void LuvoFamilyHomeDataSource::requestFamilyInfo(std::function<void(LuvoRequest::Ending ended)> done)
{
    auto param = std::make_shared<HttpRequestFamilyInfoParam>();
    param->familyId = familyId_;
    LuvoRequest::send(
        this, param,
        [this, done](const HttpResponseResult&, const QVariantMap& reply) {
            // The whole record is replaced, not updated, so a pointer taken earlier still shows
            // the old data. familyInfo() is not null before the reply either, as the constructor
            // starts it with an empty record.
            familyInfo_ = familyFromReply(reply);
            done({true});
        },
        [done](const LuvoRequest::Failure& failure) { done(LuvoRequest::endingOf(failure)); });
}

// Pages like the family list, with 12 hosts at a time: starts run 0, 12, 24 as long as the pages
// come back full.
bool LuvoFamilyHomeDataSource::requestActorsPage(std::function<void(LuvoRequest::Ending ended)> done)
{
    if (isLoadingActors())
        return false;
    const int start = int(actors_.size());
    pendingStart_ = start;
    auto param = std::make_shared<HttpRequestFamilyActorListParam>();
    param->familyId = familyId_;
    param->start = start;
    param->offset = kActorPageSize;
    LuvoRequest::send(
        this, param,
        [this, start, done](const HttpResponseFamilyRoomsResult& reply) {
            // A reply that no longer matches the pending start is dropped whole, and `done` is not
            // called for it.
            if (start != pendingStart_)
                return;
            // Cleared before `done`, which may then request the next page directly.
            pendingStart_ = -1;
            totalActors_ = reply.roomTotal;
            for (const QVariant& value : reply.roomList) {
                const QVariantMap entry = value.toMap();
                auto room = std::make_shared<UserRoomInfo>();
                setJSONObjectValue(entry, *room);
                room->poster_path_272 =
                    joinPath(reply.pathPrefix, entry.value(QStringLiteral("poster_path_272")).toString());
                actors_ << room;
            }
            done({true});
        },
        [this, start, done](const LuvoRequest::Failure& failure) {
            if (start != pendingStart_)
                return;
            pendingStart_ = -1;
            done(LuvoRequest::endingOf(failure));
        });
    return true;
}

void LuvoFamilyHomeDataSource::requestMyMedals(
    std::function<void(const std::optional<QList<std::shared_ptr<MedalInfo>>>&, LuvoRequest::Ending ended)> done)
{
    LuvoRequest::send(
        this, std::make_shared<HttpRequestUserInfoParam>(),
        [done](const HttpResponseResult&, const QVariantMap& reply) {
            // A reply without medals gives an empty list, which is not the same as nullopt: the
            // first means the user has none, the second that the answer is unknown.
            done(recordsOf<MedalInfo>(reply.value(QStringLiteral("userMedal")).toList()), {true});
        },
        [done](const LuvoRequest::Failure& failure) { done(std::nullopt, LuvoRequest::endingOf(failure)); });
}

void LuvoFamilyHomeDataSource::requestJoin(std::function<void(int code)> done)
{
    auto param = std::make_shared<HttpRequestJoinFamilyParam>();
    param->familyId = familyId_;
    // The success reply is not read further; arriving in this handler is what counts, and it is
    // reported with the same kind of code as a failure.
    LuvoRequest::send(
        this, param, [done](const HttpResponseResult&) { done(kTagCodeSuccess); },
        [done](const LuvoRequest::Failure& failure) { done(codeOf(failure)); });
}

void LuvoFamilyHomeDataSource::requestQuit(std::function<void(int code)> done)
{
    auto param = std::make_shared<HttpRequestQuitFamilyParam>();
    param->familyId = familyId_;
    LuvoRequest::send(
        this, param, [done](const HttpResponseResult&) { done(kTagCodeSuccess); },
        [done](const LuvoRequest::Failure& failure) { done(codeOf(failure)); });
}

void LuvoFamilyHomeDataSource::requestBuyMedal(int period, int medalId,
                                               std::function<void(int code, qint64 showMoney)> done)
{
    auto param = std::make_shared<HttpRequestBuyFamilyMedalParam>();
    param->familyId = familyId_;
    param->period = period;
    param->medalId = medalId;
    LuvoRequest::send(
        this, param, [done](const HttpResponseBuyFamilyMedalResult& reply) { done(kTagCodeSuccess, reply.showMoney); },
        [done](const LuvoRequest::Failure& failure) { done(codeOf(failure), 0); });
}

// --- Rankings -----------------------------------------------------------------------------------

LuvoFamilyRankingDataSource::LuvoFamilyRankingDataSource(int familyId, QObject* parent)
    : QObject(parent), familyId_(familyId)
{}

QList<std::shared_ptr<RankedFans>> LuvoFamilyRankingDataSource::list(int rankType, int slotType) const
{
    // Looks up with find because operator[] would insert an empty entry and cannot be used in a
    // const method. A pair that was never filled gives an empty list.
    const auto found = lists_.find({rankType, slotType});
    return found == lists_.end() ? QList<std::shared_ptr<RankedFans>>{} : found->second;
}

void LuvoFamilyRankingDataSource::request(int rankType, int slotType, std::function<void(Outcome)> done)
{
    auto param = std::make_shared<HttpRequestFamilyRankListParam>();
    param->familyId = familyId_;
    param->rankType = rankType;
    param->slotType = slotType;
    const std::pair<int, int> slot{rankType, slotType};
    LuvoRequest::send(
        this, param,
        [this, slot, done](const HttpResponseFamilyRoomsResult& reply) {
            // After Empty, list() can still return rows from an earlier reply, so the caller has
            // to go by the outcome and not by the stored list.
            if (reply.roomList.isEmpty()) {
                done(Outcome::Empty);
                return;
            }
            QList<std::shared_ptr<RankedFans>> ranked;
            for (const QVariant& value : reply.roomList) {
                const QVariantMap entry = value.toMap();
                auto fan = std::make_shared<RankedFans>();
                setJSONObjectValue(entry, *fan);
                fan->portrait_path_128 =
                    joinPath(reply.pathPrefix, entry.value(QStringLiteral("portrait_path_128")).toString());
                ranked << fan;
            }
            // Stored in the reply's order, without sorting, and before `done`, so the callback can
            // fetch the rows through list().
            lists_[slot] = ranked;
            done(Outcome::Filled);
        },
        [done](const LuvoRequest::Failure& failure) {
            // A refused token is kept apart from other failures so that the caller can avoid
            // showing a second message for it.
            done(LuvoRequest::isTokenRefused(failure) ? Outcome::TokenRefused : Outcome::Failed);
        });
}
