// One user's posts without widgets, in the server's order (newest first), 20 a page, pages from 1.
// One page request runs at a time; after the last page nothing more is asked.
//
//   news_ = new LuvoMyNewsDataSource(userId, this);
//   news_->onPageReply = [this](LuvoRequest::Ending ended) { ... reload, or the retry view / "Loading Failed" ... };
//   news_->requestUserNewsList();
//
// Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>

class LuvoMyNewsDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit LuvoMyNewsDataSource(int userId, QObject* parent = nullptr);

    int userId() const { return userId_; }
    const QList<std::shared_ptr<UserNewsInfo>>& newsArray() const { return newsArray_; }
    int pageIndex() const { return pageIndex_; }
    int pageTotal() const { return pageTotal_; }
    bool isLoading() const { return loading_; }
    bool hasMore() const { return pageIndex_ < pageTotal_; }

    // The next page; false (nothing sent) while one is on its way or after the last.
    bool requestUserNewsList();
    // The first post with that id goes; false when none.
    bool deleteNews(int newsId);
    // {"newsId", "commentCount", "rewardCount"}: only counts above 0 apply. False when no post.
    bool updateNews(const QVariantMap& userInfo);

    // A page request ended: `ok` with the reply applied; false for a failure (nothing changes).
    std::function<void(LuvoRequest::Ending ended)> onPageReply;

private:
    const int userId_;
    QList<std::shared_ptr<UserNewsInfo>> newsArray_;
    int pageIndex_ = 0;
    int pageTotal_ = 0;
    bool loading_ = false;
};
