// How a user starts a news post or the own live show: the one shared manager shows the publish
// menu over the window for a screen, acts on the chosen entry (the photo library or camera picker,
// the film picker, the host's live start or, for a user who is no host, the application page),
// opens the post composer with what was picked and turns the composer's result into a new post
// record and its upload material for the list that publishes it.
//
//   PublishNewsManager::sharedInstance()->showInController(this);
//   PublishNewsManager::sharedInstance()->setDelegate(publishSink_);  // the last setter wins
//
// The list that is the delegate when a composer opens receives that composer's post, even when
// another list has become the delegate meanwhile or the list's screen has closed: each composer
// holds it until the hand-over. Main thread only.
#pragma once

#include "Luvo/News/PublishView.h"
#include "Luvo/News/RoomNewsObject.h"

#include "platform/uikit/image_picker.h"

#include <QObject>
#include <QPointer>

#include <memory>

class LuvoBaseViewController;

class PublishNewsManagerDelegate {
public:
    virtual ~PublishNewsManagerDelegate() = default;
    // A new post: the list fills in the author, shows it and starts publishing it.
    virtual void didReadyToUploadUploadInfo(std::shared_ptr<UserNewsInfo> info,
                                            const RoomNewsUploadInfo& uploadInfo) = 0;
};

// What the composer hands over.
struct PublishNewsResult {
    ImagePtr image;      // the picture, or the film's first frame
    QString content;     // the text
    QString audio;       // picture posts: the AMR recording; empty: none
    double duration = 0; // seconds: the recording's (with its fraction) or the film's (whole)
    QString videoURL;    // film posts: the exported MP4 file
};

class PublishNewsViewControllerDelegate {
public:
    virtual ~PublishNewsViewControllerDelegate() = default;
    virtual void didFinishEditingContentAndMode(const PublishNewsResult& result, bool isVideo) = 0;
};

class PublishNewsManager : public QObject, public PublishViewDelegate, public ImagePickerControllerDelegate {
    Q_OBJECT
public:
    static PublishNewsManager* sharedInstance();
    static void releaseInstance();

    void showInController(LuvoBaseViewController* controller);

    std::shared_ptr<PublishNewsManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PublishNewsManagerDelegate>& delegate) { delegate_ = delegate; }

    // The composer's result as a new post for `target`; nothing when there is no target.
    static void didFinishEditingContentAndMode(const PublishNewsResult& result, bool isVideo,
                                               const std::shared_ptr<PublishNewsManagerDelegate>& target);

    // PublishViewDelegate
    void onPublishButton(int tag) override;
    // ImagePickerControllerDelegate
    void imagePickerControllerDidFinishPickingImage(ImagePickerController* picker, const ImagePtr& image) override;
    void imagePickerControllerDidFinishPickingMovie(ImagePickerController* picker, const QString& path) override;
    void imagePickerControllerDidCancel(ImagePickerController* picker) override;

    void onPublishImage();
    void onPublishPhoto();
    void onStartLiveShow();
    void onPublishVideo();

    // The picker on screen, if any (tests).
    ImagePickerController* picker() const { return picker_; }

private:
    PublishNewsManager() = default;
    void presentPicker(ImagePickerController::SourceType source, ImagePickerController::MediaTypes types);
    void dismissPicker();
    void pushComposer(ViewController* composer);
    bool cameraDenied();

    QPointer<LuvoBaseViewController> viewController_;
    std::weak_ptr<PublishNewsManagerDelegate> delegate_;
    QPointer<ImagePickerController> picker_;
};
