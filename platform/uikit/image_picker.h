// The platform's image picker: a screen that hands one still picture (or, asked for films, one film)
// to its delegate, from the photo library or from the camera. The library stand-in is a folder of
// pictures and films (<home>/Documents/Photos unless a test names another); it shows those of the
// kind asked for in a grid of 80-point tiles (a film's tile shows its first picture, read at the
// tile's size by an installed film cover reader on a small pool of its own, kCoverReaders at a
// time, its name until then) and a tap picks one; an empty library says which folder it reads. The camera source stands on an
// installed camera (the media layer's capture session, platform/media/picker_camera.h); it is
// available when that camera is, shows its live picture and picks the current one on a tap of
// "shutterButton".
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

#include <QImage>

#include <functional>
#include <memory>
#include <vector>

class ImagePickerController;
class ImageView;
class Operation;
class Label;
class QWidget;

// The camera behind the picker's camera source. Main thread only.
class ImagePickerCamera {
public:
    virtual ~ImagePickerCamera() = default;
    virtual bool isAvailable() const = 0;
    // While a camera picker shows: the live picture as a view in `parent` (owned by it).
    virtual QWidget* startPreview(QWidget* parent, const QRectF& frame) = 0;
    virtual void stop() = 0;
    // The picture now; nullptr when there is none (not started, access refused).
    virtual ImagePtr takePicture() = 0;
};

class ImagePickerControllerDelegate : public Protocol {
public:
    // The picture as taken or stored (its orientation kept), scaled down to at most
    // ImagePickerController::kMaxPictureSide pixels a side; nullptr when it cannot be read.
    virtual void imagePickerControllerDidFinishPickingImage(ImagePickerController* picker, const ImagePtr& image) {}
    // A film of the library: the path of its file as stored.
    virtual void imagePickerControllerDidFinishPickingMovie(ImagePickerController* picker, const QString& path) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController* picker) {}
};

class ImagePickerController : public ViewController {
    Q_OBJECT
public:
    enum class SourceType { PhotoLibrary, Camera };
    // The longest side of a picked picture, in pixels: what is sent or published never needs more.
    static constexpr int kMaxPictureSide = 1600;
    // A library file as the picker hands it over (tests and benches use it too).
    static ImagePtr pickedPicture(const QString& path);
    enum class MediaTypes { Images, Movies };

    explicit ImagePickerController(SourceType source, QObject* parent = nullptr);

    ~ImagePickerController() override;

    static bool isSourceTypeAvailable(SourceType source);
    // The device's camera (none: no camera source).
    static void setCamera(std::shared_ptr<ImagePickerCamera> camera);
    static std::shared_ptr<ImagePickerCamera> camera();
    // Tests: a camera that always sees what `source` gives (a null picture: none now).
    static void setCameraSource(std::function<ImagePtr()> source);
    // Reads a film's first picture for its tile, scaled as it is read to the least size that
    // covers `pixels` (the tile's size in pixels), so the full-size picture is never kept. Blocking:
    // called on the covers' own pool, at most kCoverReaders at a time whatever the number of films
    // (a null picture keeps the name on the tile). None installed: film tiles show their names.
    using FilmCoverReader = std::function<ImagePtr(const QString& path, const QSize& pixels)>;
    static void setFilmCoverReader(FilmCoverReader reader);
    static constexpr int kCoverReaders = 2;
    // The photo library's folder.
    static QString libraryFolder();
    static void setLibraryFolder(const QString& folder);
    // Keeps `image` in the photo library as a new JPEG file (UIImageWriteToSavedPhotosAlbum),
    // encoded and written on the global queue; `done` hears on the main thread the file's path, or
    // a null text when it could not be kept, unless `context` is gone by then. Main thread.
    static void writeImageToSavedPhotosAlbum(const ImagePtr& image, QObject* context,
                                             std::function<void(const QString& path)> done);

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
    void viewDidDisappear(bool animated) override;

private:
    void showFilmCover(ImageView* thumb, Label* name, const QString& path);
    void cancelFilmCovers();

    SourceType source_;
    MediaTypes mediaTypes_ = MediaTypes::Images;
    bool allowsEditing_ = false;
    WeakDelegate<ImagePickerControllerDelegate> delegate_;
    std::shared_ptr<ImagePickerCamera> started_; // the camera this picker started
    // The covers this picker asked for and not yet received: cancelled when it goes.
    std::vector<std::weak_ptr<Operation>> covers_;
};
