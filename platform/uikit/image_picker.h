// The platform's image picker: a screen that hands one still picture (or, asked for films, one film)
// to its delegate, from the photo library or from the camera. The library stand-in is a folder of
// pictures and films (<home>/Documents/Photos unless a test names another); it shows those of the
// kind asked for in a grid of 80-point tiles and a tap picks one. The camera source is available when the device has a back camera;
// its stand-in shows what the camera feed gives and picks it on a tap of "shutterButton".
//
//   auto* picker = new ImagePickerController(ImagePickerController::SourceType::PhotoLibrary);
//   picker->setDelegate(this);
//   presentViewController(picker, true);
//
// Main thread only.
#pragma once

#include "platform/uikit/image.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/view_controller.h"

#include <functional>

class ImagePickerController;

class ImagePickerControllerDelegate : public Protocol {
public:
    // The picture as taken or stored (its orientation kept); nullptr when it cannot be read.
    virtual void imagePickerControllerDidFinishPickingImage(ImagePickerController* picker, const ImagePtr& image) {}
    // A film of the library: the path of its file as stored.
    virtual void imagePickerControllerDidFinishPickingMovie(ImagePickerController* picker, const QString& path) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController* picker) {}
};

class ImagePickerController : public ViewController {
    Q_OBJECT
public:
    enum class SourceType { PhotoLibrary, Camera };
    enum class MediaTypes { Images, Movies };

    explicit ImagePickerController(SourceType source, QObject* parent = nullptr);

    static bool isSourceTypeAvailable(SourceType source);
    // Tests and the camera: where the camera's pictures come from (a null picture: none now).
    static void setCameraSource(std::function<ImagePtr()> source);
    // The photo library's folder.
    static QString libraryFolder();
    static void setLibraryFolder(const QString& folder);

    SourceType sourceType() const { return source_; }
    // What the library offers: still pictures (the default) or films.
    MediaTypes mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(MediaTypes types) { mediaTypes_ = types; }
    // Whether the user may trim a film before it is handed over (the stand-in hands it whole).
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    ImagePickerControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ImagePickerControllerDelegate* delegate) { delegate_ = delegate; }
    // The pictures (or films) the library shows, in name order.
    QStringList libraryFiles() const;

    // What a tap does (tests drive these too).
    void pickFile(const QString& path);
    void takePicture();
    void cancel();

protected:
    void viewDidLoad() override;

private:
    SourceType source_;
    MediaTypes mediaTypes_ = MediaTypes::Images;
    bool allowsEditing_ = false;
    WeakDelegate<ImagePickerControllerDelegate> delegate_;
};
