#include "Luvo/News/RoomNewsObject.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoUploadTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/ReplyCode.h"
#include "Luvo/News/LuvoNewsView.h"

#include "platform/diagnostics.h"
#include "platform/dispatch.h"

#include <QFile>

namespace {

// A picked film or recording is the user's own file; anything larger is not one we made.
constexpr qint64 kMaxMediaBytes = 256 * 1024 * 1024;

QString joinedAddress(const QString& domain, const QString& path)
{
    return LuvoTools::fixIOS5NSStringBug(LuvoUploadTools::appendingPathComponent(domain, path));
}

} // namespace

RoomNewsObject::MediaUpload RoomNewsObject::mediaUploadFor(int mediaType)
{
    switch (mediaType) {
    case 2: return {1, QStringLiteral(".amr"), false};
    case 3: return {2, QStringLiteral(".mp4"), false};
    case 4:
    case 5: return {1, QStringLiteral(".mp4"), true};
    default: return {0, QString(), false};
    }
}

std::shared_ptr<RoomNewsObject> RoomNewsObject::create(std::shared_ptr<UserNewsInfo> info,
                                                       std::optional<RoomNewsUploadInfo> upInfo)
{
    return std::shared_ptr<RoomNewsObject>(new RoomNewsObject(std::move(info), std::move(upInfo)));
}

RoomNewsObject::RoomNewsObject(std::shared_ptr<UserNewsInfo> info, std::optional<RoomNewsUploadInfo> upInfo)
    : info_(std::move(info)), uploadInfo_(std::move(upInfo))
{}

RoomNewsObject::~RoomNewsObject()
{
    // A post dropped before it was published: its exported film or converted recording is ours
    // alone and would otherwise stay in the caches for good.
    if (uploadInfo_ && !uploadInfo_->media.isEmpty() && !mediaUploadFor(info_ ? info_->mediaType : 0).keepFile)
        QFile::remove(uploadInfo_->media);
}

int RoomNewsObject::getState() const
{
    return info_ ? info_->state : kStatePublished;
}

void RoomNewsObject::setState(int state)
{
    if (info_)
        info_->state = state;
}

void RoomNewsObject::setCommentCount(int count)
{
    if (info_)
        info_->commentCount = count;
}

void RoomNewsObject::setRewardCount(int count)
{
    if (info_)
        info_->rewardCount = count;
}

int RoomNewsObject::getNewsId() const
{
    return info_ ? info_->newsId : 0;
}

double RoomNewsObject::getTimeStamp() const
{
    return info_ ? info_->publishedTime : 0;
}

QSizeF RoomNewsObject::getContentSize()
{
    if (size_.isEmpty())
        size_ = LuvoNewsView::calculateViewHeight(info_, kContentWidth);
    return size_;
}

LuvoNewsView* RoomNewsObject::getContentView() const
{
    return new LuvoNewsView(info_, kContentWidth, LuvoNewsView::kModeStage, true);
}

void RoomNewsObject::updateContentView(LuvoNewsView* view) const
{
    if (view)
        view->updateView(info_);
}

void RoomNewsObject::notifyUploadState()
{
    if (RoomNewsUploadDelegate* d = delegate_.get())
        d->didUploadStateChanged(this);
}

bool RoomNewsObject::isNeedUploadImage() const
{
    return newsImageUrl_.isNull() && uploadInfo_ && uploadInfo_->hasImage();
}

QString RoomNewsObject::isNeedUploadMedia() const
{
    return newsMediaUrl_.isNull() && uploadInfo_ ? uploadInfo_->media : QString();
}

void RoomNewsObject::upload()
{
    if (!info_ || running_)
        return;
    running_ = shared_from_this();
    setState(kStateSending);
    notifyUploadState();
    if (!isNeedUploadImage()) {
        uploadMedia();
        return;
    }
    std::variant<QImage, QString> source;
    if (uploadInfo_->image)
        source = uploadInfo_->image->uprightBitmap();
    else
        source = uploadInfo_->imagePath;
    LuvoUploadTools::uyUploadNewsPic(
        this, source, kPictureFileType, QStringLiteral(".jpg"), nullptr,
        [this](const QString& domain, const QString& path, const QString& thumbPath) {
            newsImageUrl_ = path;
            info_->thumbUrl = joinedAddress(domain, thumbPath);
            info_->picUrl = joinedAddress(domain, path);
            uploadMedia();
        },
        [this] { fail(); });
}

void RoomNewsObject::uploadMedia()
{
    const QString path = isNeedUploadMedia();
    if (path.isEmpty()) {
        publish();
        return;
    }
    const MediaUpload kind = mediaUploadFor(info_->mediaType);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMediaBytes) {
        LUVO_LOG(QStringLiteral("cannot read the post's media file"));
        fail();
        return;
    }
    LuvoUploadTools::uyUploadNewsFile(
        this, file.readAll(), kind.fileType, kind.extension, nullptr,
        [this](const QString& domain, const QString& stored) {
            newsMediaUrl_ = stored;
            info_->mediaUrl = joinedAddress(domain, stored);
            publish();
        },
        [this] { fail(); });
}

void RoomNewsObject::publish()
{
    auto param = std::make_shared<HttpRequestPublishNewsParam>();
    param->type = info_->newsType;
    param->content = info_->content;
    param->mediaType = info_->mediaType;
    param->mediaDur = info_->mediaDur;
    // The stored paths, not the joined addresses; null when that upload did not take place.
    param->mediaUrl = newsMediaUrl_;
    param->imageUrl = newsImageUrl_;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseResult&, const QVariantMap& reply) {
            // A bare object is no acknowledgement: the post may not exist on the server.
            if (!LuvoRequest::carriesTagCode(reply)) {
                fail();
                return;
            }
            published(reply.value(QStringLiteral("newsId")).toInt());
        },
        [this](const LuvoRequest::Failure&) { fail(); });
}

void RoomNewsObject::published(int newsId)
{
    info_->newsId = newsId;
    if (uploadInfo_ && !uploadInfo_->media.isEmpty() && !mediaUploadFor(info_->mediaType).keepFile)
        QFile::remove(uploadInfo_->media);
    uploadInfo_.reset();
    newsImageUrl_ = QString();
    newsMediaUrl_ = QString();
    setState(kStatePublished);
    notifyUploadState();
    stepEnded();
}

void RoomNewsObject::fail()
{
    setState(kStateFailed);
    notifyUploadState();
    stepEnded();
}

void RoomNewsObject::stepEnded()
{
    // Let go on a later turn, so an item its list has dropped is not destroyed inside its own call.
    Dispatch::main([self = std::move(running_)] {});
}
