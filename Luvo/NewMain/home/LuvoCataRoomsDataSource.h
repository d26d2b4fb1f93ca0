// The rooms of one sub-catalogue, page by page, without widgets: what a category page's list
// shows. A pull asks for the first page again and its reply replaces the list; otherwise each page
// is appended. One page request is in flight at a time, and a reply is applied only while its
// `start` is still the one the list expects (a pull that overtook a next-page request drops the
// older reply).
//
//   rooms_ = new LuvoCataRoomsDataSource(cataId, cdnState, this);
//   rooms_->onPageReply = [this](bool ok) { ... reload, or the "Loading Failed" toast ... };
//   rooms_->requestPage(true);
//
// Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class LuvoCataRoomsDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    // `cdnState`: 1 the CDN; 2 the CDN for a guest and the main entrance for a user; else the main
    // entrance.
    LuvoCataRoomsDataSource(int cataId, int cdnState, QObject* parent = nullptr);

    int cataId() const { return cataId_; }
    const QList<std::shared_ptr<UserRoomInfo>>& rooms() const { return rooms_; }
    // The catalogue's room total from the last good reply.
    int roomCount() const { return roomCount_; }
    bool isLoading() const { return pendingStart_ >= 0; }
    // More rooms than held are known.
    bool hasMore() const { return rooms_.size() < roomCount_; }

    // `reload`: the first page, which replaces the list. Otherwise the next page; false (nothing
    // sent) while a request is in flight.
    bool requestPage(bool reload);

    // A page request ended: `ok` with a good reply applied, false for a failure (the list stays).
    std::function<void(bool ok)> onPageReply;

private:
    int cataId_;
    int cdnState_;
    int roomCount_ = 0;
    int pendingStart_ = -1; // the start of the request in flight; -1 with none
    QList<std::shared_ptr<UserRoomInfo>> rooms_;
};
