// The live hall's data without widgets: the hall request that names the plates, the requests that
// fill plates left empty, the top banners, the forecast strip, the recommended plate (catalogue 16)
// and the hot anchors (catalogue 17). It owns the requests and the lists; the hall screen listens
// and redraws.
//
//   source_ = new LuvoHallDataSource(this);
//   source_->onHallReply = [this](bool replied) { hideLoadingView(); ... };
//   source_->onPlatesChanged = [this] { tableView_->reloadData(); };
//   source_->requestPartsListArray();
//
// Replies come back on the main thread, in any order, each applied to the lists it owns. Main
// thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include <QList>
#include <QObject>
#include <QVariantList>

#include <functional>
#include <memory>

class LuvoHallDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecommendCataId = 16;
    static constexpr int kHotAnchorCataId = 17;
    static constexpr int kRecommendPageSize = 6;
    static constexpr int kHotAnchorPageSize = 24;
    static constexpr int kTimeLineCount = 3;

    explicit LuvoHallDataSource(QObject* parent = nullptr);

    // --- Lists (read by the screen) ------------------------------------------------------------
    // The plates in the order of the hall reply, the recommended plate first.
    const QList<std::shared_ptr<PlateInfo>>& partListArray() const { return partListArray_; }
    // Empty, or the one hot-anchor plate.
    const QList<std::shared_ptr<PlateInfo>>& hotPersonListArray() const { return hotPersonListArray_; }
    // ActionInfo records padded with JSON null markers to three.
    const QVariantList& timeLineArray() const { return timeLineArray_; }
    const QList<std::shared_ptr<ActivityInfo>>& bannerListArray() const { return bannerListArray_; }
    // Set once a banner reply filled the banners since the last hall reply.
    bool bRefreshBanner() const { return bRefreshBanner_; }

    // --- Requests ------------------------------------------------------------------------------
    // The hall request; after its reply, the banners, forecast, recommended plate and hot anchors.
    void requestPartsListArray();
    void requestBannerList();
    void requestActionList();
    void requestSubCataDetailInfoTypeIsCDN(int cataId, int type, bool isCDN);
    void requestHotOrNewPerson();

    // --- What the screen hears -----------------------------------------------------------------
    // The hall request ended: `replied` is false without a reply (nothing else follows then).
    std::function<void(bool replied)> onHallReply;
    // The plates changed: reload the whole table.
    std::function<void()> onPlatesChanged;
    std::function<void()> onBannersChanged;
    std::function<void()> onTimeLineChanged;
    // The hot-anchor request ended (before its lists are applied).
    std::function<void()> onHotReply;
    // The hot-anchor plate was replaced.
    std::function<void()> onHotPersonsChanged;

    // --- Shared with the category pages -------------------------------------------------------
    // Room records of a list's entries: JSON null and non-object entries skipped; poster_path_272
    // and portrait_path_128 joined to `pathPrefix` as a path component. `evenOnly` drops an odd
    // last entry first.
    static QList<std::shared_ptr<UserRoomInfo>> roomsFromEntries(const QVariantList& entries, const QString& pathPrefix,
                                                                 bool evenOnly);
    // A picture path joined to its list's prefix as a path component (one "/" between them);
    // the path itself when there is no prefix.
    static QString joinPath(const QString& prefix, const QString& path);
    // The city a room list is asked for: the logged-in user's, else the user default "cityId".
    static int currentCityId();
    // The page size of a plate's rooms.
    static int pageSizeForPlate(int cataId, int type);

private:
    void applyPlate(const QVariantMap& dic, const QString& pathPrefix);
    void applyRooms(int cataId, const QString& pathPrefix, const QString& subTitle, int roomTotal,
                    const QVariantList& roomList);

    QList<std::shared_ptr<PlateInfo>> partListArray_;
    QList<std::shared_ptr<PlateInfo>> hotPersonListArray_;
    QVariantList timeLineArray_;
    QList<std::shared_ptr<ActivityInfo>> bannerListArray_;
    bool bRefreshBanner_ = false;
};

// A record list as a plate's `result` carries it.
template <class T>
QVariantList recordList(const QList<std::shared_ptr<T>>& records)
{
    QVariantList list;
    for (const auto& record : records)
        list.append(recordVariant(record));
    return list;
}
