// The rooms of one sub-catalogue, page by page: what a category page's list shows. The paged
// engine with the sub-catalogue request (see LuvoRoomPagesDataSource).
//
//   rooms_ = new LuvoCataRoomsDataSource(cataId, cdnState, this);
//   rooms_->onPageReply = [this](bool ok) { ... reload, or the "Loading Failed" toast ... };
//   rooms_->requestPage(true);
//
// Main thread only.
#pragma once

#include "Luvo/NewMain/home/LuvoRoomPagesDataSource.h"

class LuvoCataRoomsDataSource : public LuvoRoomPagesDataSource {
    Q_OBJECT
public:
    // `cdnState`: 1 the CDN; 2 the CDN for a guest and the main entrance for a user; else the main
    // entrance.
    LuvoCataRoomsDataSource(int cataId, int cdnState, QObject* parent = nullptr)
        : LuvoRoomPagesDataSource(subCatalogue(cataId, cdnState), parent), cataId_(cataId)
    {}

    int cataId() const { return cataId_; }

private:
    int cataId_;
};
