// The chat screen's pictures and voice messages: the picker, the finished recordings (the held
// record button is LuvoGroupChatVoiceInput), the uploads and the sends that follow them, and
// resending failed ones.
#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/LuvoRecordButton.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/LuvoGroupChatViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoUploadTools.h"
#include "Luvo/RoomBottomBar/libamr/AmrFileCodec.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "Luvo/RoomBottomBar/libamr/LuvoVoiceFetcher.h"

#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/media/capture_authorization.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/image_picker.h"
#include "platform/uikit/navigation_controller.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kUploadChatPicture = 6;
constexpr int kUploadVoice = 1;

// The storage's domain and a stored path as one address.
QString joinedAddress(const QString& domain, const QString& path)
{
    return LuvoTools::fixIOS5NSStringBug(LuvoUploadTools::appendingPathComponent(domain, path));
}

// Swaps only the last extension and keeps the folder: /tmp/a.b.wav with amr gives /tmp/a.b.amr. A
// path with no folder comes back with ./ in front.
QString withExtension(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + extension;
}

// Hands the picker's answers to the screen while it lives.
class PickerDelegate : public QObject, public ImagePickerControllerDelegate {
public:
    // The picker is passed as the parent, so it owns this object and deletes it together with
    // itself; the callbacks lead back into the screen.
    PickerDelegate(QObject* parent, std::function<void(const ImagePtr&)> picked, std::function<void()> cancelled)
        : QObject(parent), picked_(std::move(picked)), cancelled_(std::move(cancelled))
    {}
    void imagePickerControllerDidFinishPickingImage(ImagePickerController*, const ImagePtr& image) override
    {
        picked_(image);
    }
    void imagePickerControllerDidCancel(ImagePickerController*) override { cancelled_(); }

private:
    std::function<void(const ImagePtr&)> picked_;
    std::function<void()> cancelled_;
};

} // namespace

// ---- Pictures ---------------------------------------------------------------------------------------------

void LuvoGroupChatViewController::onSelectAPicture()
{
    if (!inputBlocked())
        presentPicker(int(ImagePickerController::SourceType::PhotoLibrary));
}

void LuvoGroupChatViewController::onTakeAPhoto()
{
    if (inputBlocked())
        return;
    // Only a Denied answer ends in the alert; every other status goes on to the check for a camera
    // and then to the picker.
    if (CaptureAuthorization::authorizationStatusForMediaType(CaptureMediaType::Video) ==
        CaptureAuthorizationStatus::Denied) {
        showAlertViewWithTitle(QString(), localizedString(QStringLiteral("请求摄像机权限")), nullptr,
                               localizedString(QStringLiteral("I Got It")));
        return;
    }
    if (!ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera)) {
        showToastView(localizedString(QStringLiteral("Camera Not Available")));
        return;
    }
    presentPicker(int(ImagePickerController::SourceType::Camera));
}

void LuvoGroupChatViewController::presentPicker(int source)
{
    auto* picker = new ImagePickerController(ImagePickerController::SourceType(source));
    auto* delegate = new PickerDelegate(
        picker, [this](const ImagePtr& picture) { didFinishPickingImage(picture); }, [this] { dismissPicker(); });
    picker->setDelegate(delegate);
    imagePicker_ = picker;
    presentViewController(picker, true);
}

void LuvoGroupChatViewController::dismissPicker()
{
    if (imagePicker_)
        imagePicker_->dismissViewController(true);
    imagePicker_ = nullptr;
}

void LuvoGroupChatViewController::didFinishPickingImage(const ImagePtr& picked)
{
    // Closed first, so the picker goes away even when nothing was picked. The read-only check
    // comes after it because the group can be lost while the picker is open.
    dismissPicker();
    if (!picked || eViewStatus_ == GroupChatViewReadOnly)
        return;
    // Turned upright before scaling, so the bound and the thumbnail are measured on the picture as
    // it is seen.
    const ImagePtr upright = LuvoTools::rotateImage(picked);
    const ImagePtr picture = ImageTools::imageFitBoundSize(*upright, QSizeF(kPictureBound));
    const ImagePtr thumbnail = ImageTools::imageFitBoundSize(*picture, QSizeF(240, 240));
    // The row is given half the thumbnail's size, but no less than 68 wide and 58 high, each side
    // on its own: 240x180 gives 120x90, while 240x60 gives 120x58 instead of 120x30.
    const QSizeF shown = (thumbnail->size() / 2).expandedTo(QSizeF(68, 58));
    auto record = dataSource_->rows().addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
        QString(), QString(), thumbnail, shown, 0, true);
    chattingView_->reloadData();
    chattingView_->showLatestCell(true);
    sendImageMessageWithImageAndImageUrlAndThumbUrl(record, picture, QString(), QString());
}

// Sends a picture row in one of two ways. With an address already known, as when resendMedia
// repeats a send whose upload had worked, the message goes out at once; with both empty the
// picture is uploaded first and the same send step runs from the upload's answer.
void LuvoGroupChatViewController::sendImageMessageWithImageAndImageUrlAndThumbUrl(
    const std::shared_ptr<JyMyImageRecord>& record, const ImagePtr& picture, const QString& imageUrl,
    const QString& thumbUrl)
{
    // Kept on the record so resendMedia can upload it again after a failure.
    record->originalImage = picture;
    const int group = groupObject_->groupID;
    auto send = [this, record, picture, group](const QString& image, const QString& thumb) {
        // Upload progress is scaled to 0.99 at most, so half an upload reads 0.495; a resend with
        // known addresses jumps straight to this value.
        record->percent = 0.99f;
        const QSizeF size = picture ? picture->size() : QSizeF();
        // Stored before sending, so a record whose message fails keeps its addresses and a resend
        // skips the upload.
        record->strImageUrl = image;
        record->strThumbUrl = thumb;
        record->setMsgID(dataSource_->messages().sendImageMessageAndLargeUrlAndOrigUrlAndWidthAndHeightToGroup(
            thumb, QString(), image, int(size.width()), int(size.height()), group));
        dataSource_->rows().startMonitor(record);
    };
    if (!imageUrl.isEmpty() || !thumbUrl.isEmpty()) {
        send(imageUrl, thumbUrl);
        return;
    }
    record->percent = 0;
    // The upload belongs to the screen: a screen that has gone hears nothing more of it.
    LuvoUploadTools::uyUploadNewsPic(
        this, picture ? picture->uprightBitmap() : QImage(), kUploadChatPicture, QStringLiteral(".jpg"),
        [this, record](double fraction) {
            record->percent = float(fraction * 0.99);
            if (record->onCell())
                chattingView_->reloadData();
        },
        [send](const QString& domain, const QString& path, const QString& thumbPath) {
            send(joinedAddress(domain, path), joinedAddress(domain, thumbPath));
        },
        [this, record] {
            // No message went out, so there is no id to give: the record itself is passed with an
            // empty id and 0 as the result. Its addresses stay empty, so a resend uploads again.
            record->percent = 1.0f;
            if (dataSource_->rows().onSendingFinishedTheRecordTheResult(QString(), record, 0))
                chattingView_->reloadData();
        });
}

// ---- Voice: a finished recording --------------------------------------------------------------------------

void LuvoGroupChatViewController::sendRecording(const QString& wav, double duration)
{
    // The AMR file is written beside the WAV under the same base name. The row gets its path
    // before the file exists, since the conversion happens later on another thread.
    const QString amr = withExtension(wav, QStringLiteral("amr"));
    auto record = dataSource_->rows().addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation(amr, QString(),
                                                                                                   duration, 0, true);
    chattingView_->reloadData();
    chattingView_->showLatestCell(true);
    // The screen can be closed during the conversion, so the work holds a guarded pointer and
    // tests it back on the main thread; if the screen has gone, nothing is uploaded.
    QPointer<LuvoGroupChatViewController> self(this);
    Dispatch::global([self, record, duration, wav, amr] {
        convertWavToAmr(QFile::encodeName(wav).constData(), QFile::encodeName(amr).constData(), 1, 16);
        Dispatch::main([self, record, duration, wav, amr] {
            if (self)
                self->sendVoiceMessageWithDurationAndLocalUrlAndRemoteUrlMoveLocalWavFile(record, duration, amr,
                                                                                          QString(), wav);
        });
    });
}

// Uploads the AMR file and then sends its address, or sends at once when remoteUrl is given.
// wavPath names the original recording and is empty on a resend.
void LuvoGroupChatViewController::sendVoiceMessageWithDurationAndLocalUrlAndRemoteUrlMoveLocalWavFile(
    const std::shared_ptr<JyMyVoiceRecord>& record, double duration, const QString& localUrl, const QString& remoteUrl,
    const QString& wavPath)
{
    record->strLocalUrl = localUrl;
    const int group = groupObject_->groupID;
    auto send = [this, record, duration, group] {
        // The address is read from the record when this runs, so strRemoteUrl must be set before
        // send is called. Only whole seconds are sent: 7.8 goes out as 7.
        record->setMsgID(
            dataSource_->messages().sendAudioMessageAndDurationToGroup(record->strRemoteUrl, int(duration), group));
        dataSource_->rows().startMonitor(record);
    };
    if (!remoteUrl.isEmpty()) {
        record->strRemoteUrl = remoteUrl;
        send();
        return;
    }
    // The size is checked before reading, so an oversized file is never loaded into memory; it
    // reaches the upload as empty bytes, as does one that cannot be opened.
    QFile file(localUrl);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly) && file.size() <= LuvoVoiceFetcher::kMaxVoiceBytes)
        bytes = file.readAll();
    LuvoUploadTools::uyUploadNewsFile(
        this, bytes, kUploadVoice, QStringLiteral(".amr"), nullptr,
        [record, send, wavPath](const QString& domain, const QString& path) {
            // Set before anything else, because both filing the recording and send read it. The
            // WAV is deleted only when adoptRecording reports success.
            record->strRemoteUrl = joinedAddress(domain, path);
            // Filed under the address it went to, so it plays without a download; the fetcher
            // names the file, not the address.
            if (!wavPath.isEmpty() && LuvoVoiceFetcher::adoptRecording(wavPath, record->strRemoteUrl))
                QFile::remove(wavPath);
            send();
        },
        [this, record] {
            // The upload failed before a message existed, hence the empty id. strLocalUrl still
            // names the AMR file, from which a resend uploads again.
            if (dataSource_->rows().onSendingFinishedTheRecordTheResult(QString(), record, 0))
                chattingView_->reloadData();
        });
}

// ---- Resending pictures and voice -------------------------------------------------------------------------

void LuvoGroupChatViewController::resendMedia(const JyChatRecordPtr& old)
{
    // A resend replaces the failed row with a new record and runs the normal send on it. Kinds
    // other than picture and voice fall through with nothing changed.
    if (old->kind() == JyBaseChatRecord::Kind::Image) {
        auto image = std::dynamic_pointer_cast<JyMyImageRecord>(old);
        if (!image)
            return;
        // The local pointer keeps the old record alive after its removal, as its picture, size,
        // time and addresses are read below.
        dataSource_->rows().removeRecord(old);
        auto record = dataSource_->rows().addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
            QString(), QString(), image->thumbnail, image->contentSize(), image->timeStamp(), true);
        sendImageMessageWithImageAndImageUrlAndThumbUrl(record, image->originalImage, image->strImageUrl,
                                                        image->strThumbUrl);
    } else if (old->kind() == JyBaseChatRecord::Kind::Voice) {
        auto voice = std::dynamic_pointer_cast<JyMyVoiceRecord>(old);
        if (!voice)
            return;
        dataSource_->rows().removeRecord(old);
        auto record = dataSource_->rows().addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation(
            voice->strLocalUrl, voice->strRemoteUrl, voice->duration, voice->timeStamp(), true);
        // No WAV path is given, so filing and deleting the recording are skipped even when the AMR
        // file has to be uploaded again.
        sendVoiceMessageWithDurationAndLocalUrlAndRemoteUrlMoveLocalWavFile(record, voice->duration, voice->strLocalUrl,
                                                                            voice->strRemoteUrl, QString());
    }
}
