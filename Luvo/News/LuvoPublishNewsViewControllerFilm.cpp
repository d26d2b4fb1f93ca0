// The post composer's film: the preview that plays in place, and the export into the MP4 file
// that is uploaded.
#include "Luvo/News/LuvoPublishNewsViewController.h"

#include "Luvo/News/LuvoFilmPreview.h"

#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/mediaexport/asset_export_session.h"
#include "platform/movie/media_export.h"
#include "platform/movie/movie_player.h"
#include "platform/string_table.h"
#include "platform/uikit/image_view.h"

#include <QFile>

#include <cmath>

// --- Film ------------------------------------------------------------------------------------------------

MoviePlayerController* LuvoPublishNewsViewController::moviePlayer() const
{
    return filmPreview_ ? filmPreview_->player() : nullptr;
}

void LuvoPublishNewsViewController::initVideoPlayer()
{
    setUserInteractionEnabled(photoImageView_, true);
    // Made whole and then added: a view made straight inside a screen already on show stays hidden.
    filmPreview_ = new LuvoFilmPreview(movURL_, viewBounds(photoImageView_));
    addSubview(photoImageView_, filmPreview_);
    // The first frame shows until the player has its own picture. Reading it is the film's to
    // make slow (a picked film is anyone's file), so it never holds the main thread.
    QPointer<LuvoPublishNewsViewController> self(this);
    Dispatch::global([self, film = movURL_] {
        const QImage first = MediaExport::firstFrame(film);
        Dispatch::main([self, first] {
            if (self && !first.isNull())
                self->photoImageView_->setImage(Image::create(first));
        });
    });
}

void LuvoPublishNewsViewController::pauseVideo()
{
    if (filmPreview_)
        filmPreview_->pause();
}

void LuvoPublishNewsViewController::convertMOV2MP4()
{
    showLoadingView(localizedString(QStringLiteral("正在转码")));
    pauseVideo();
    exportProgress_ = -1;
    auto session = std::make_shared<AssetExportSession>(movURL_, strMP4URL_, AssetExportSession::kMediumQuality);
    exportSession_ = session;
    QPointer<LuvoPublishNewsViewController> self(this);
    const QString target = strMP4URL_;
    session->exportAsynchronously(
        [self](int percent) {
            if (self)
                self->onExportProgress(percent);
        },
        [self, target](AssetExportSession::Status status) {
            if (!self) {
                QFile::remove(target);
                return;
            }
            self->onExportEnded(int(status));
        });
}

void LuvoPublishNewsViewController::onExportProgress(int percent)
{
    exportProgress_ = percent;
    setLoadingView(localizedString(QStringLiteral("正在转码")) + QStringLiteral(" %1%").arg(percent));
}

void LuvoPublishNewsViewController::onExportEnded(int status)
{
    exportSession_.reset();
    if (AssetExportSession::Status(status) != AssetExportSession::Status::Completed) {
        onConvertFinished(-1, {});
        return;
    }
    // The export's length and first frame are read on the global queue too, under the loading view.
    QPointer<LuvoPublishNewsViewController> self(this);
    Dispatch::global([self, target = strMP4URL_] {
        const double duration = MediaExport::duration(target);
        const QImage first = duration < 0 ? QImage() : MediaExport::firstFrame(target);
        Dispatch::main([self, target, duration, first] {
            if (!self) {
                QFile::remove(target);
                return;
            }
            self->onConvertFinished(duration, first);
        });
    });
}

void LuvoPublishNewsViewController::onConvertFinished(double duration, const QImage& first)
{
    hideLoadingView();
    if (duration < 0 || first.isNull()) {
        // Nothing to publish: the user may try again or leave.
        setRightBarItemEnable(true);
        showToastView(localizedString(QStringLiteral("转码失败")));
        return;
    }
    PublishNewsResult result;
    result.content = contentOr("I published a video");
    result.image = Image::create(first);
    result.duration = std::floor(duration + 0.5);
    result.videoURL = strMP4URL_;
    if (filmPreview_)
        filmPreview_->stop();
    exported_ = true;
    publishAndClose(result, true);
}
