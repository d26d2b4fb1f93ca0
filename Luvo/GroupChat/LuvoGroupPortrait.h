// A group portrait for the profile and the creation form: the picker (library or camera), the
// picked picture filled into 256 x 256 points, and its upload under the progress overlay to the
// portrait address "<domain><path>!128". Belongs to one screen; a screen that has gone hears
// nothing of its picker or upload. Main thread only.
#pragma once

#include "platform/uikit/image.h"
#include "platform/uikit/image_picker.h"

#include <QObject>
#include <QPointer>

#include <functional>

class LuvoBaseViewController;
class ProgressView;

class LuvoGroupPortrait : public QObject, public ImagePickerControllerDelegate {
    Q_OBJECT
public:
    static constexpr int kUploadType = 0;
    static constexpr qreal kSide = 256;

    explicit LuvoGroupPortrait(LuvoBaseViewController* screen);

    // `picked` hears the scaled picture, only when the connection check passes (offline, the check's
    // own toast shows and the pick is dropped). Without a camera: "Camera Not Available".
    void present(bool camera, std::function<void(const ImagePtr&)> picked);
    // The portrait address on success; on failure the toast "Picture upload failed" and nothing.
    void upload(const ImagePtr& picture, std::function<void(const QString& url)> done);

    static QString portraitUrl(const QString& domain, const QString& path) { return domain + path + "!128"; }

    void imagePickerControllerDidFinishPickingImage(ImagePickerController* picker, const ImagePtr& image) override;
    void imagePickerControllerDidCancel(ImagePickerController* picker) override;

private:
    LuvoBaseViewController* screen_;
    QPointer<ImagePickerController> picker_;
    std::function<void(const ImagePtr&)> picked_;
    ProgressView* progress_ = nullptr;
};
