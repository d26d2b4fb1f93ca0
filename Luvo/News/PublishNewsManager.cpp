#include "Luvo/News/PublishNewsManager.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/News/LuvoPublishNewsViewController.h"

#include "platform/clock.h"
#include "platform/media/capture_authorization.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/window.h"

#include <cmath>

namespace {

constexpr int kNewsTypeOwnPost = 8;

PublishNewsManager*& instance()
{
    static PublishNewsManager* manager = nullptr;
    return manager;
}

// Holds the list that was the delegate when its composer opened, until the hand-over.
class Handover : public PublishNewsViewControllerDelegate {
public:
    explicit Handover(std::shared_ptr<PublishNewsManagerDelegate> target) : target_(std::move(target)) {}
    void didFinishEditingContentAndMode(const PublishNewsResult& result, bool isVideo) override
    {
        PublishNewsManager::didFinishEditingContentAndMode(result, isVideo, target_);
        target_.reset();
    }

private:
    std::shared_ptr<PublishNewsManagerDelegate> target_;
};

} // namespace

PublishNewsManager* PublishNewsManager::sharedInstance()
{
    if (!instance())
        instance() = new PublishNewsManager;
    return instance();
}

void PublishNewsManager::releaseInstance()
{
    delete instance();
    instance() = nullptr;
}

void PublishNewsManager::showInController(LuvoBaseViewController* controller)
{
    viewController_ = controller;
    LuvoEntryPoints* app = controller ? controller->context().app : nullptr;
    QWidget* window = app ? app->windowView() : nullptr;
    if (!window)
        return;
    auto* menu = new PublishView;
    menu->showWithSizeDelegate(viewBounds(window).size(), this);
    addSubview(window, menu);
}

void PublishNewsManager::onPublishButton(int tag)
{
    switch (tag) {
    case PublishView::kTagImage: onPublishImage(); break;
    case PublishView::kTagPhoto: onPublishPhoto(); break;
    case PublishView::kTagLive: onStartLiveShow(); break;
    case PublishView::kTagVideo: onPublishVideo(); break;
    default: break; // talk and K-song have no action
    }
}

void PublishNewsManager::presentPicker(ImagePickerController::SourceType source,
                                       ImagePickerController::MediaTypes types)
{
    if (!viewController_)
        return;
    auto* picker = new ImagePickerController(source);
    picker->setMediaTypes(types);
    picker->setAllowsEditing(types == ImagePickerController::MediaTypes::Movies);
    picker->setDelegate(this);
    picker_ = picker;
    viewController_->presentViewController(picker, true);
}

void PublishNewsManager::dismissPicker()
{
    if (picker_)
        picker_->dismissViewController(true);
    picker_ = nullptr;
}

bool PublishNewsManager::cameraDenied()
{
    if (CaptureAuthorization::authorizationStatusForMediaType(CaptureMediaType::Video) !=
        CaptureAuthorizationStatus::Denied)
        return false;
    if (viewController_)
        viewController_->showAlertViewWithTitle(QString(), localizedString(QStringLiteral("请求摄像机权限")), nullptr,
                                                localizedString(QStringLiteral("I Got It")));
    return true;
}

void PublishNewsManager::onPublishImage()
{
    presentPicker(ImagePickerController::SourceType::PhotoLibrary, ImagePickerController::MediaTypes::Images);
}

void PublishNewsManager::onPublishPhoto()
{
    if (LuvoTools::isIOS7orHigher() && cameraDenied())
        return;
    if (!ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera)) {
        if (viewController_)
            viewController_->showToastView(localizedString(QStringLiteral("Camera Not Available")));
        return;
    }
    presentPicker(ImagePickerController::SourceType::Camera, ImagePickerController::MediaTypes::Images);
}

void PublishNewsManager::onPublishVideo()
{
    presentPicker(ImagePickerController::SourceType::PhotoLibrary, ImagePickerController::MediaTypes::Movies);
}

void PublishNewsManager::onStartLiveShow()
{
    LuvoEntryPoints* app = viewController_ ? viewController_->context().app : nullptr;
    if (!app)
        return;
    const std::shared_ptr<MeInfo> me = app->userDetailInfo();
    if (!me || !me->isActor()) {
        app->showApplyView();
        return;
    }
    if (LuvoTools::isIOS7orHigher()) {
        if (cameraDenied())
            return;
        if (!LuvoTools::getFrontCameraDevice() && !LuvoTools::getBackCameraDevice()) {
            if (viewController_)
                viewController_->showAlertViewWithTitle(QString(), localizedString(QStringLiteral("请求摄像机权限")),
                                                        nullptr, localizedString(QStringLiteral("I Got It")));
            return;
        }
        if (CaptureAuthorization::authorizationStatusForMediaType(CaptureMediaType::Audio) ==
            CaptureAuthorizationStatus::Denied) {
            if (viewController_)
                viewController_->showAlertViewWithTitle(QString(), localizedString(QStringLiteral("请求麦克风权限")),
                                                        nullptr, localizedString(QStringLiteral("I Got It")));
            return;
        }
    }
    app->enterVideoChatRoomWithExtraInfo(me->userId, {{QStringLiteral("liveStart"), true}});
}

void PublishNewsManager::imagePickerControllerDidFinishPickingImage(ImagePickerController*, const ImagePtr& image)
{
    dismissPicker();
    if (!image)
        return;
    pushComposer(
        new LuvoPublishNewsViewController(LuvoTools::rotateImage(image), std::make_shared<Handover>(delegate_.lock())));
}

void PublishNewsManager::imagePickerControllerDidFinishPickingMovie(ImagePickerController*, const QString& path)
{
    dismissPicker();
    pushComposer(new LuvoPublishNewsViewController(path, std::make_shared<Handover>(delegate_.lock())));
}

void PublishNewsManager::imagePickerControllerDidCancel(ImagePickerController*)
{
    dismissPicker();
}

void PublishNewsManager::pushComposer(ViewController* composer)
{
    NavigationController* nav = viewController_ ? viewController_->navigationController() : nullptr;
    if (!nav) {
        delete composer;
        return;
    }
    nav->pushViewController(composer, true);
}

void PublishNewsManager::didFinishEditingContentAndMode(const PublishNewsResult& result, bool isVideo,
                                                        const std::shared_ptr<PublishNewsManagerDelegate>& target)
{
    if (!target)
        return;
    auto info = std::make_shared<UserNewsInfo>();
    info->content = result.content;
    info->newsType = kNewsTypeOwnPost;
    info->publishedTime = double(Clock::now());
    info->thumb = result.image ? result.image->uprightBitmap() : QImage();
    RoomNewsUploadInfo upload;
    upload.image = result.image;
    if (isVideo) {
        info->mediaType = 3;
        info->mediaDur = int(result.duration);
        upload.media = result.videoURL;
    } else if (!result.audio.isEmpty()) {
        info->mediaType = 2;
        info->mediaDur = int(std::floor(result.duration));
        upload.media = result.audio;
    } else {
        info->mediaType = 1;
    }
    target->didReadyToUploadUploadInfo(info, upload);
}
