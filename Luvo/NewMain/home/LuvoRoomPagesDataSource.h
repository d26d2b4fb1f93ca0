// A paged list of rooms without widgets: the engine under every room list of two-tile rows (a
// category page's tab, the hot hosts, a province, the star levels, the viewing history). Each list
// brings its own request policy; the engine keeps the rooms and the total, asks for the first page
// again on a reload (its reply replaces the list) and otherwise for the next page, keeps one
// request in flight, and applies a reply only while its `start` is still the one the list expects
// (a reload that overtook a next-page request drops the older reply).
//
//   rooms_ = new LuvoRoomPagesDataSource(LuvoRoomPagesDataSource::provincePages(areaId), this);
//   rooms_->onPageReply = [this](LuvoRequest::Ending ended) { ... reload, or report the failure ... };
//   rooms_->requestPage(true);
//
// Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class LuvoRoomPagesDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    // One page as a policy hands it back: the list's total and the page's rooms.
    struct Page {
        int roomTotal = 0;
        QList<std::shared_ptr<UserRoomInfo>> rooms;
    };
    // nullopt: failed, as `ended` tells.
    using PageDone = std::function<void(const std::optional<Page>& page, LuvoRequest::Ending ended)>;
    // Sends the request for the rooms from `start` on, with `owner`, and calls `done` once.
    using Policy = std::function<void(QObject* owner, int start, int offset, PageDone done)>;

    // Sub-catalogue rooms (`cdnState` 1 the CDN; 2 the CDN for a guest and the main entrance for a
    // user; else the main entrance), pictures joined to the reply's prefix.
    static Policy subCatalogue(int cataId, int cdnState);
    // A catalogue of the room list: pictures joined to the reply's prefix when `joinPictures` and
    // the reply has one, else as they come.
    static Policy catalogue(int catalogId, bool joinPictures);
    // A province's rooms, pictures joined to the reply's prefix when it has one.
    static Policy province(int areaId);
    // The rooms of `roomIds` in that order, in one page (its total is its size); poster and large
    // portrait joined to the reply's prefix. No ids: an empty list without asking.
    static Policy viewedRooms(const QList<int>& roomIds);

    explicit LuvoRoomPagesDataSource(Policy policy, QObject* parent = nullptr);

    const QList<std::shared_ptr<UserRoomInfo>>& rooms() const { return rooms_; }
    // The total from the last good reply.
    int roomCount() const { return roomCount_; }
    bool isLoading() const { return pendingStart_ >= 0; }
    // More rooms than held are known.
    bool hasMore() const { return rooms_.size() < roomCount_; }
    // Forgets the rooms (a cleared history).
    void clear();

    // `reload`: the first page, which replaces the list. Otherwise the next page; false (nothing
    // sent) while a request is in flight.
    bool requestPage(bool reload);

    // A page request ended: `ok` with a good reply applied, else a failure (the list stays).
    std::function<void(LuvoRequest::Ending ended)> onPageReply;

private:
    Policy policy_;
    int roomCount_ = 0;
    int pendingStart_ = -1; // the start of the request in flight; -1 with none
    QList<std::shared_ptr<UserRoomInfo>> rooms_;
};
