// The host's posts on the room's news stage, without widgets: pages of 10 (pages from 1) come in
// oldest at the top like a chat, each reply's posts reversed and each later page above the
// earlier ones, grouped by the day they were published (a group holds one calendar day; two
// posts of the same month and day in different years stay apart). In the host's own room the
// list ends with the publish prompt, and the host's new posts go just above it while they are
// published; a post that reaches the server has the room announce the news stage (the room's
// live start with the stage's type, which the room sends only when it is not at that stage yet).
//
//   auto manager = std::make_unique<RoomNewsManager>(roomId, [room](int type) { room->stage()->sendLiveStartMsg(type); });
//   manager->setDelegate(this);   // didRoomNewsLoaded, didRoomNewsUpdated, scrollToNewsAtIndexPath
//   manager->queryNews();         // page 1; later the next older page while hasMore()
//
// One page request runs at a time; `refresh` drops the one on its way. Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/News/PublishNewsManager.h"
#include "Luvo/News/RoomNewsObject.h"
#include "platform/uikit/geometry.h"
#include "platform/uikit/protocol.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>

class RoomNewsManagerDelegate : public Protocol {
public:
    virtual void didRoomNewsLoaded() = 0;
    virtual void didRoomNewsUpdated() = 0;
    virtual void scrollToNewsAtIndexPath(const IndexPath& indexPath) = 0;
};

class RoomNewsManager : public QObject, public RoomNewsUploadDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    // The stage type the news stage is announced with.
    static constexpr int kNewsStage = 3;
    using Group = QList<std::shared_ptr<RoomNewsObject>>;

    // `roomId`: the room's host, whose posts are listed. `sendLiveStartMsg`: the room's live start
    // with a stage type (may be empty where no room is open).
    RoomNewsManager(int roomId, std::function<void(int)> sendLiveStartMsg, QObject* parent = nullptr);
    ~RoomNewsManager() override;

    // The next older page; false (nothing sent) while one is on its way.
    bool queryNews();
    // Starts again from page 1.
    void refresh();
    bool hasMore() const { return pageIndex_ < pageTotal_; }
    bool isLoading() const { return inFlight_ != 0; }
    int pageIndex() const { return pageIndex_; }
    int pageTotal() const { return pageTotal_; }

    int getNewsGroupCount() const { return int(newsArray_.size()); }
    // Empty outside 0 ... count - 1.
    Group getNewsGroupByIndex(int index) const;
    // Whether the group is the publish prompt's.
    bool isPublishGroup(int index) const;

    void deleteNews(int newsId);
    void updateNews(const QVariantMap& userInfo);

    RoomNewsManagerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(RoomNewsManagerDelegate* delegate) { delegate_ = delegate; }

    // A new post of the host's from the publish menu (the host's own room only).
    void didReadyToUploadUploadInfo(std::shared_ptr<UserNewsInfo> info, const RoomNewsUploadInfo& upload);
    // RoomNewsUploadDelegate
    void didUploadStateChanged(RoomNewsObject* item) override;

    // The calendar day a post belongs to, from its time in milliseconds.
    static QDate dayOf(double publishedTimeMs);

private:
    struct PublishSink;
    bool isOwnRoom() const;
    void onPage(const QVariantList& newsList, const QString& pathPrefix, const QString& mediaPathPrefix, int pageTotal);
    void onPageEnded();

    const int roomId_;
    std::function<void(int)> sendLiveStartMsg_;
    WeakDelegate<RoomNewsManagerDelegate> delegate_;
    std::shared_ptr<PublishSink> publishSink_;
    QList<std::shared_ptr<Group>> newsArray_;
    std::shared_ptr<Group> newsGroup_; // the topmost day group, which the next older post may join
    QDate lastGroupTag_;               // its day; null: none
    int pageIndex_ = 0;
    int pageTotal_ = 0;
    int inFlight_ = 0;
    int sent_ = 0;
};
