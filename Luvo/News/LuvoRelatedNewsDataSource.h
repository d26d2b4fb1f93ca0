// The feed's posts without widgets: the server's recommended posts page by page (20 a page, pages
// from 1) and, above them, the user's own posts still being published. A refresh asks for page 1
// again and its reply replaces the list; otherwise the next page is asked for, never past the
// last. One page request is in flight at a time: a next page is refused while one is, and a
// refresh overtakes it (the older reply is dropped). After one of the pending posts has been
// published the next request says so (`refresh` 1) and, once its reply is in, the published
// pending posts go (the server's list now holds them).
//
//   news_ = new LuvoRelatedNewsDataSource(this);
//   news_->onPageReply = [this](LuvoRequest::Ending ended) { ... reload, or the error view / "Loading Failed" ... };
//   news_->requestListArray(false);
//
// Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/News/RoomNewsObject.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>

class LuvoRelatedNewsDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit LuvoRelatedNewsDataSource(QObject* parent = nullptr);

    // A reply's post as the lists show it: the fields by name, the portrait and the media joined
    // to the reply's prefixes.
    static std::shared_ptr<UserNewsInfo> newsFromReply(const QVariantMap& item, const QString& pathPrefix,
                                                       const QString& mediaPathPrefix);

    const QList<std::shared_ptr<UserNewsInfo>>& listArray() const { return listArray_; }
    const QList<std::shared_ptr<RoomNewsObject>>& publishArray() const { return publishArray_; }
    int pageIndex() const { return pageIndex_; }
    int pageTotal() const { return pageTotal_; }
    bool isLoading() const { return inFlight_ != 0; }
    bool isEmpty() const { return listArray_.isEmpty() && publishArray_.isEmpty(); }
    bool hasMore() const { return pageIndex_ < pageTotal_; }

    // Rows: the pending posts first, then the server's.
    int rowCount() const { return int(publishArray_.size() + listArray_.size()); }
    std::shared_ptr<UserNewsInfo> infoAtRow(int row) const;
    // The pending item of a row; nullptr for a server post.
    std::shared_ptr<RoomNewsObject> publishObjectAtRow(int row) const;

    // `refresh`: page 1, replacing the list. Otherwise the next page; false (nothing sent) while a
    // request is in flight or every page has been loaded.
    bool requestListArray(bool refresh);

    // A new post of the user's, on top; it starts publishing. `delegate` hears its state changes.
    std::shared_ptr<RoomNewsObject> addPendingPost(std::shared_ptr<UserNewsInfo> info, const RoomNewsUploadInfo& upload,
                                                   RoomNewsUploadDelegate* delegate);

    // The first post with that id goes, a pending one before the server's. False when none.
    bool deleteNews(int newsId);
    // {"newsId", "commentCount", "rewardCount"}: only counts above 0 apply. False when no post.
    bool updateNews(const QVariantMap& userInfo);

    // A page request ended: `ok` with the reply applied, else a failure (the list and the page
    // counter stay); a refused token is a failure that says so, once the application was told.
    std::function<void(LuvoRequest::Ending ended)> onPageReply;

private:
    std::shared_ptr<UserNewsInfo> find(int newsId, std::shared_ptr<RoomNewsObject>* pending) const;

    QList<std::shared_ptr<UserNewsInfo>> listArray_;
    QList<std::shared_ptr<RoomNewsObject>> publishArray_;
    int pageIndex_ = 0;
    int pageTotal_ = 0;
    int inFlight_ = 0; // the number of the request whose reply counts; 0: none
    int sent_ = 0;
};
