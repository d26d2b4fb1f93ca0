#include "platform/uikit/image_picker.h"

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/operation_queue.h"
#include "platform/sandbox.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_loader.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <atomic>
#include <utility>

namespace {

std::shared_ptr<ImagePickerCamera>& installedCamera()
{
    static std::shared_ptr<ImagePickerCamera> camera;
    return camera;
}

// A camera that sees one fixed source.
class SourceCamera : public ImagePickerCamera {
public:
    explicit SourceCamera(std::function<ImagePtr()> source) : source_(std::move(source)) {}
    bool isAvailable() const override { return true; }
    QWidget* startPreview(QWidget* parent, const QRectF& frame) override
    {
        auto* preview = new ImageView(frame, parent);
        preview->setImage(source_());
        return preview;
    }
    void stop() override {}
    ImagePtr takePicture() override { return source_(); }

private:
    std::function<ImagePtr()> source_;
};

ImagePickerController::FilmCoverReader& filmCoverReader()
{
    static ImagePickerController::FilmCoverReader reader;
    return reader;
}

// Every picker's covers, read kCoverReaders at a time: a film's first picture costs a demux and a
// decode of a full picture (a 4K film's decoder holds tens of megabytes while it reads), so a
// library of many films is read a few at a time, not all at once. Never destroyed: a worker may
// still be reading as the process ends.
OperationQueue& coverQueue()
{
    static auto* queue = new OperationQueue(QStringLiteral("picker.covers"), ImagePickerController::kCoverReaders);
    return *queue;
}

QString& libraryOverride()
{
    static QString folder;
    return folder;
}

constexpr qreal kTile = 80;

using ImageLoader::kPhotoLimits;

// A taken picture larger than the upload size, scaled down to it (its orientation kept).
ImagePtr fittedForUpload(const ImagePtr& picture)
{
    if (!picture)
        return nullptr;
    const QSize bound(ImagePickerController::kMaxPictureSide, ImagePickerController::kMaxPictureSide);
    const QSize target = ImageLoader::fittedSize(picture->bitmap().size(), bound);
    if (target == picture->bitmap().size())
        return picture;
    return Image::create(picture->bitmap().scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 1,
                         picture->imageOrientation());
}

} // namespace

ImagePtr ImagePickerController::pickedPicture(const QString& path)
{
    // Decoded at the upload size (a JPEG scales while it decodes), within the picture limits.
    return ImageLoader::decodeFile(path, QSize(kMaxPictureSide, kMaxPictureSide), kPhotoLimits);
}

ImagePickerController::ImagePickerController(SourceType source, QObject* parent)
    : ViewController(parent), source_(source)
{}

ImagePickerController::~ImagePickerController()
{
    cancelFilmCovers();
    if (started_)
        started_->stop();
}

bool ImagePickerController::isSourceTypeAvailable(SourceType source)
{
    return source == SourceType::PhotoLibrary || (installedCamera() && installedCamera()->isAvailable());
}

void ImagePickerController::setCamera(std::shared_ptr<ImagePickerCamera> camera)
{
    installedCamera() = std::move(camera);
}

std::shared_ptr<ImagePickerCamera> ImagePickerController::camera()
{
    return installedCamera();
}

void ImagePickerController::setCameraSource(std::function<ImagePtr()> source)
{
    setCamera(source ? std::make_shared<SourceCamera>(std::move(source)) : nullptr);
}

QString ImagePickerController::libraryFolder()
{
    return libraryOverride().isEmpty() ? Sandbox::documentsPath() + QStringLiteral("/Photos") : libraryOverride();
}

void ImagePickerController::writeImageToSavedPhotosAlbum(const ImagePtr& image, QObject* context,
                                                         std::function<void(const QString& path)> done)
{
    const QString folder = libraryFolder();
    // Named by the moment it was kept, as a camera names its pictures; the count tells apart two
    // saves within one millisecond.
    static std::atomic<int> saves{0};
    const QString stem =
        QStringLiteral("IMG_%1_%2")
            .arg(QDateTime::fromMSecsSinceEpoch(Clock::now()).toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")))
            .arg(++saves);
    QPointer<QObject> guard(context);
    Dispatch::global([image, folder, stem, guard, done = std::move(done)] {
        const QByteArray jpeg = image ? image->jpegRepresentation(0.92) : QByteArray();
        QString path = folder + QLatin1Char('/') + stem + QStringLiteral(".jpg");
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = folder + QLatin1Char('/') + stem + QStringLiteral("_%1.jpg").arg(n);
        const bool kept = !jpeg.isEmpty() && writeFileAtomically(path, jpeg);
        Dispatch::main([guard, done, path = kept ? path : QString()] {
            if (guard && done)
                done(path);
        });
    });
}

void ImagePickerController::setFilmCoverReader(FilmCoverReader reader)
{
    filmCoverReader() = std::move(reader);
}

void ImagePickerController::setLibraryFolder(const QString& folder)
{
    libraryOverride() = folder;
}

QStringList ImagePickerController::libraryFiles() const
{
    const QDir dir(libraryFolder());
    QStringList files;
    // The kind asked for only; links are not followed out of the library.
    const QStringList kinds = mediaTypes_ == MediaTypes::Movies ? QStringList{"*.mp4", "*.mov", "*.m4v"}
                                                                : QStringList{"*.jpg", "*.jpeg", "*.png"};
    for (const QFileInfo& info : dir.entryInfoList(kinds, QDir::Files | QDir::NoSymLinks, QDir::Name))
        files << info.absoluteFilePath();
    return files;
}

void ImagePickerController::viewDidLoad()
{
    // The system's own texts, in the language of the rest of the application.
    setTitle(localizedString(source_ == SourceType::Camera ? QStringLiteral("Camera") : QStringLiteral("Photos")));
    QWidget* root = view();
    const QRectF bounds = viewBounds(root);
    auto* cancelButton = new Button(QRectF(bounds.width() - 70, 20, 64, 30), root);
    cancelButton->setObjectName(QStringLiteral("pickerCancel"));
    cancelButton->setTitleForState(localizedString(QStringLiteral("Cancel")));
    cancelButton->setTitleColorForState(QColor(0, 122, 255));
    cancelButton->addTarget(this, [this](Button*) { cancel(); });
    if (source_ == SourceType::Camera) {
        if (isSourceTypeAvailable(SourceType::Camera)) {
            started_ = installedCamera();
            started_->startPreview(root, QRectF(0, 60, bounds.width(), bounds.height() - 140))
                ->setObjectName(QStringLiteral("cameraPreview"));
        }
        // The shutter as the platform draws it: a white disc inside a white ring, on a black bar
        // below the live picture.
        auto* bar = new View(QRectF(0, bounds.height() - 80, bounds.width(), 80), root);
        bar->setObjectName(QStringLiteral("shutterBar"));
        setViewBackgroundColor(bar, Qt::black);
        auto* shutter = new Button(QRectF(bounds.width() / 2 - 32, bounds.height() - 72, 64, 64), root);
        shutter->setObjectName(QStringLiteral("shutterButton"));
        ViewLayer::of(shutter)->setCornerRadius(32);
        ViewLayer::of(shutter)->setBorderWidth(4);
        ViewLayer::of(shutter)->setBorderColor(Qt::white);
        auto* disc = new View(QRectF(8, 8, 48, 48), shutter);
        setViewBackgroundColor(disc, Qt::white);
        ViewLayer::of(disc)->setCornerRadius(24);
        disc->setAttribute(Qt::WA_TransparentForMouseEvents);
        shutter->addTarget(this, [this](Button*) { takePicture(); });
        return;
    }
    auto* grid = new ScrollView(QRectF(0, 60, bounds.width(), bounds.height() - 60), root);
    const QStringList files = libraryFiles();
    const int columns = int(bounds.width() / kTile);
    for (int i = 0; i < files.size(); ++i) {
        const QRectF tile((i % columns) * kTile, (i / columns) * kTile, kTile, kTile);
        auto* thumb = new ImageView(tile.adjusted(2, 2, -2, -2), grid);
        thumb->setObjectName(QStringLiteral("thumb%1").arg(i));
        thumb->setContentMode(ContentMode::ScaleAspectFill);
        if (mediaTypes_ == MediaTypes::Movies) {
            auto* name = new Label(tile.adjusted(2, 2, -2, -2), grid);
            name->setObjectName(QStringLiteral("filmName%1").arg(i));
            name->setText(QFileInfo(files.at(i)).fileName());
            name->setTextAlignment(Qt::AlignCenter);
            setViewBackgroundColor(name, QColor(40, 40, 40));
            name->setTextColor(Qt::white);
            showFilmCover(thumb, name, files.at(i));
        } else {
            // Tiles decode off the main thread, at their own size: a library photo may be huge.
            ImageLoader::imageWithContentsOfFileAsync(
                thumb, files.at(i), ImageLoader::pixelsForPoints(viewFrame(thumb).size()), kPhotoLimits,
                [thumb](const ImagePtr& image) { thumb->setImage(image); });
        }
        auto* button = new Button(tile, grid);
        button->setObjectName(QStringLiteral("photo%1").arg(i));
        button->addTarget(this, [this, path = files.at(i)](Button*) { pickFile(path); });
    }
    grid->setContentSize(QSizeF(bounds.width(), ((files.size() + columns - 1) / columns) * kTile));
    if (files.isEmpty()) {
        // A desktop has no photo library of its own: say where the pictures come from.
        auto* empty = new Label(QRectF(20, 140, bounds.width() - 40, 120), root);
        empty->setObjectName(QStringLiteral("pickerEmpty"));
        empty->setNumberOfLines(0);
        empty->setTextAlignment(Qt::AlignCenter);
        empty->setTextColor(QColor(142, 142, 147));
        empty->setText(localizedString(mediaTypes_ == MediaTypes::Movies ? QStringLiteral("No Videos")
                                                                         : QStringLiteral("No Photos")) +
                       QStringLiteral("\n\n") + QDir::toNativeSeparators(libraryFolder()));
    }
}

void ImagePickerController::showFilmCover(ImageView* thumb, Label* name, const QString& path)
{
    const FilmCoverReader reader = filmCoverReader();
    if (!reader)
        return;
    // Read on the covers' pool at the tile's size; put on the tile when the picker still shows.
    const QSize pixels = ImageLoader::pixelsForPoints(viewFrame(thumb).size());
    QPointer<ImageView> guardThumb(thumb);
    QPointer<Label> guardName(name);
    auto cover = std::make_shared<Operation>([reader, path, pixels, guardThumb, guardName](const Operation& self) {
        if (self.isCancelled())
            return;
        const ImagePtr picture = reader(path, pixels);
        if (!picture || picture->bitmap().isNull())
            return;
        Dispatch::main([picture, guardThumb, guardName] {
            if (!guardThumb)
                return;
            guardThumb->setImage(picture);
            if (guardName)
                guardName->setHidden(true);
        });
    });
    covers_.push_back(cover);
    coverQueue().addOperation(std::move(cover));
}

void ImagePickerController::cancelFilmCovers()
{
    for (const std::weak_ptr<Operation>& cover : std::exchange(covers_, {})) {
        if (const std::shared_ptr<Operation> waiting = cover.lock())
            waiting->cancel();
    }
}

void ImagePickerController::pickFile(const QString& path)
{
    ImagePickerControllerDelegate* d = delegate();
    if (!d)
        return;
    if (mediaTypes_ == MediaTypes::Movies)
        d->imagePickerControllerDidFinishPickingMovie(this, path);
    else
        d->imagePickerControllerDidFinishPickingImage(this, pickedPicture(path));
}

void ImagePickerController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // The camera runs only while its picker shows.
    if (started_)
        std::exchange(started_, nullptr)->stop();
}

void ImagePickerController::takePicture()
{
    const std::shared_ptr<ImagePickerCamera> camera = started_ ? started_ : installedCamera();
    ImagePtr picture = camera && camera->isAvailable() ? fittedForUpload(camera->takePicture()) : nullptr;
    if (ImagePickerControllerDelegate* d = delegate())
        d->imagePickerControllerDidFinishPickingImage(this, picture);
}

void ImagePickerController::cancel()
{
    if (ImagePickerControllerDelegate* d = delegate())
        d->imagePickerControllerDidCancel(this);
}
