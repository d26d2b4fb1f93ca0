// One news post in a list that shows posts while they are published (the feed, the room's news
// stage). For a new post it holds the local material still to be uploaded and runs the publish
// sequence: the picture upload, the media upload, then the publish request. The send state lives
// in the post record (0 published, 1 sending, 2 failed) and the delegate hears every change; a
// failed item is sent again from the first step that has not succeeded. An item without a post
// record is the publish prompt at the end of the host's own news stage.
//
//   auto item = RoomNewsObject::create(info, RoomNewsUploadInfo{picture, {}, amrPath});
//   item->setDelegate(this);
//   item->upload();             // didUploadStateChanged: 1, then 0 or 2
//
// Main thread only. An item lives as long as the list that holds it, and while a step of its
// sequence runs; a new post dropped before it was published takes its own media file with it.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "platform/uikit/image.h"
#include "platform/uikit/protocol.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class LuvoNewsView;
class RoomNewsObject;

class RoomNewsUploadDelegate : public Protocol {
public:
    virtual void didUploadStateChanged(RoomNewsObject* item) = 0;
};

// The local material of a new post.
struct RoomNewsUploadInfo {
    ImagePtr image;    // the picture, sent as JPEG
    QString imagePath; // or a picture file, sent as it is (when there is no `image`)
    QString media;     // the AMR or MP4 file; empty: none
    QVariant extra;    // talk and K-song posts: carried, never read here

    bool hasImage() const { return image != nullptr || !imagePath.isEmpty(); }
};

class RoomNewsObject : public QObject, public std::enable_shared_from_this<RoomNewsObject> {
    Q_OBJECT
public:
    enum SendState { kStatePublished = 0, kStateSending = 1, kStateFailed = 2 };
    static constexpr int kPictureFileType = 3;

    // What the media upload does with a media kind.
    struct MediaUpload {
        int fileType = 0;
        QString extension;
        bool keepFile = false; // talk and K-song files stay after the publish
    };
    static MediaUpload mediaUploadFor(int mediaType);

    // `info` null: the publish prompt. `upInfo`: the material of a new post.
    static std::shared_ptr<RoomNewsObject> create(std::shared_ptr<UserNewsInfo> info,
                                                  std::optional<RoomNewsUploadInfo> upInfo = std::nullopt);
    ~RoomNewsObject() override;

    bool isPublishObject() const { return info_ == nullptr; }
    int getState() const;
    void setState(int state);
    void setCommentCount(int count);
    void setRewardCount(int count);
    std::shared_ptr<UserNewsInfo> getNewsInfo() const { return info_; }
    int getNewsId() const;
    double getTimeStamp() const;

    // The width of the room's news stage, where the items' post views stand.
    static constexpr int kContentWidth = 220;
    // The post view's size at that width, measured on the first call and kept (asked again while
    // it is empty).
    QSizeF getContentSize();
    // A new post view of this item's post for the stage (mode 1, rewards allowed).
    LuvoNewsView* getContentView() const;
    // `view` shows this item's post.
    void updateContentView(LuvoNewsView* view) const;

    // Starts the publish sequence, or resumes it after a failure (callers: a new item, or one in
    // state 2).
    void upload();

    RoomNewsUploadDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(RoomNewsUploadDelegate* delegate) { delegate_ = delegate; }

    // What is still to be sent, and the stored paths of the uploads that succeeded (null until then).
    const std::optional<RoomNewsUploadInfo>& uploadInfo() const { return uploadInfo_; }
    QString newsImageUrl() const { return newsImageUrl_; }
    QString newsMediaUrl() const { return newsMediaUrl_; }

private:
    RoomNewsObject(std::shared_ptr<UserNewsInfo> info, std::optional<RoomNewsUploadInfo> upInfo);

    void notifyUploadState();
    bool isNeedUploadImage() const;
    QString isNeedUploadMedia() const;
    void uploadMedia();
    void publish();
    void published(int newsId);
    void fail();
    // A step ended: the item may go once its list has let it go.
    void stepEnded();

    std::shared_ptr<UserNewsInfo> info_;
    QSizeF size_;
    std::optional<RoomNewsUploadInfo> uploadInfo_;
    QString newsImageUrl_;
    QString newsMediaUrl_;
    WeakDelegate<RoomNewsUploadDelegate> delegate_;
    std::shared_ptr<RoomNewsObject> running_; // the item itself while a step runs
};
