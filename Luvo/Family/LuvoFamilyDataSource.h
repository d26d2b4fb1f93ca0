// The families without widgets: the list's pages, one family's record and its hosts' pages, the
// logged-in user's relation to the families and medals, the join, quit and medal requests, and
// a family's rankings. The list and the host pages keep one request in flight and apply a reply
// only while its `start` is still the one the list expects.
//
//   families_ = new LuvoFamilyListDataSource(this);
//   families_->onPageReply = [this](LuvoRequest::Ending ended) { ... };
//   families_->requestPage();
//
// Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

using FamilyList = QList<std::shared_ptr<FamilyInfo>>;
using RoomList = QList<std::shared_ptr<UserRoomInfo>>;

// Asks for the logged-in user's family relation; `done` gets nullptr for a failure.
void requestMyFamilyRelation(QObject* owner, std::function<void(const std::shared_ptr<UserFamilyInfo>&)> done);

class LuvoFamilyListDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    explicit LuvoFamilyListDataSource(QObject* parent = nullptr);

    // Families of a reply's list, posters joined to its prefix.
    static FamilyList familiesFromEntries(const QVariantList& entries, const QString& pathPrefix);

    const FamilyList& families() const { return families_; }
    int totalCount() const { return totalCount_; }
    bool isLoading() const { return pendingStart_ >= 0; }
    bool hasMore() const { return families_.size() < totalCount_; }

    // The next page; false (nothing sent) while one is in flight.
    bool requestPage();
    std::function<void(LuvoRequest::Ending ended)> onPageReply;

private:
    FamilyList families_;
    int totalCount_ = 0;
    int pendingStart_ = -1;
};

class LuvoFamilyHomeDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kActorPageSize = 12;

    explicit LuvoFamilyHomeDataSource(int familyId, QObject* parent = nullptr);

    // The family record of a reply: poster, leader and deputies (portraits joined to the prefix),
    // honours and the medal with its prices sorted by period.
    static std::shared_ptr<FamilyInfo> familyFromReply(const QVariantMap& reply);
    // The prices of a medal as records (converted by familyFromReply).
    static QList<std::shared_ptr<MedalPrice>> pricesOf(const MedalInfo& medal);
    static QList<std::shared_ptr<FamilyMemberInfo>> leadersOf(const FamilyInfo& family);

    int familyId() const { return familyId_; }
    // An empty record until the family reply.
    const std::shared_ptr<FamilyInfo>& familyInfo() const { return familyInfo_; }
    const RoomList& actors() const { return actors_; }
    int totalActors() const { return totalActors_; }
    bool isLoadingActors() const { return pendingStart_ >= 0; }
    bool hasMoreActors() const { return actors_.size() < totalActors_; }

    void requestFamilyInfo(std::function<void(LuvoRequest::Ending ended)> done);
    // The next page of hosts; false (nothing sent) while one is in flight.
    bool requestActorsPage(std::function<void(LuvoRequest::Ending ended)> done);

    // The logged-in user's medals (nullopt: failed, as `ended` tells).
    void requestMyMedals(
        std::function<void(const std::optional<QList<std::shared_ptr<MedalInfo>>>&, LuvoRequest::Ending ended)> done);
    // TagCode 0 or the function's code; -1 without a reply.
    void requestJoin(std::function<void(int code)> done);
    void requestQuit(std::function<void(int code)> done);
    // `showMoney`: the balance left, on success.
    void requestBuyMedal(int period, int medalId, std::function<void(int code, qint64 showMoney)> done);

private:
    int familyId_;
    std::shared_ptr<FamilyInfo> familyInfo_;
    RoomList actors_;
    int totalActors_ = 0;
    int pendingStart_ = -1;
};

// A family's rankings: star (0) and rich (1), each for four periods. Every request is its own
// object with its pair fixed when sent, so a late reply is filed under what it asked for; only a
// non-empty list replaces the stored one.
class LuvoFamilyRankingDataSource : public QObject {
    Q_OBJECT
public:
    // TokenRefused: the server no longer takes the token (the invalid-login alert tells it).
    enum class Outcome { Filled, Empty, Failed, TokenRefused };

    explicit LuvoFamilyRankingDataSource(int familyId, QObject* parent = nullptr);

    QList<std::shared_ptr<RankedFans>> list(int rankType, int slotType) const;
    void request(int rankType, int slotType, std::function<void(Outcome)> done);

private:
    int familyId_;
    std::map<std::pair<int, int>, QList<std::shared_ptr<RankedFans>>> lists_;
};
