#include "Luvo/App/LuvoSplashViewController.h"

#include "Luvo/Common/WebImage.h"
#include "platform/bundle.h"
#include "platform/uikit/image_view.h"

#include <QImageReader>

namespace {

// The package animation is small; a longer one is cut here rather than read without end.
constexpr int kMaxAnimationFrames = 120;

} // namespace

LuvoSplashViewController::LuvoSplashViewController(const QString& path, QObject* parent)
    : ViewController(parent), strImgLocal_(path)
{}

void LuvoSplashViewController::loadView()
{
    auto* root = new View;
    setViewFrame(root, Screen::bounds());
    ViewLayer::of(root)->setBackgroundColor(Qt::white);
    imageView_ = new ImageView(Screen::bounds(), root);
    imageView_->setContentMode(ContentMode::ScaleAspectFill);
    setView(root);
}

void LuvoSplashViewController::viewDidLoad()
{
    if (!strImgLocal_.isNull()) {
        WebImage::imageWithContentsOfFileAsync(imageView_, strImgLocal_,
                                               [view = imageView_](const ImagePtr& image) { view->setImage(image); });
        return;
    }
    // The animation always covers the whole 4-inch screen height.
    QRectF frame = viewFrame(imageView_);
    frame.setHeight(568);
    setViewFrame(imageView_, frame);
    playPackageAnimation();
}

// The package's "splash.gif", played once; its last frame stays.
void LuvoSplashViewController::playPackageAnimation()
{
    QImageReader reader(Bundle::pathForResource(QStringLiteral("splash"), QStringLiteral("gif")));
    std::vector<ImagePtr> frames;
    qint64 durationMs = 0;
    while (int(frames.size()) < kMaxAnimationFrames && reader.canRead()) {
        const int delay = reader.nextImageDelay();
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        frames.push_back(Image::create(frame, 1));
        durationMs += delay > 0 ? delay : 100;
    }
    if (frames.empty())
        return;
    imageView_->setImage(frames.back());
    imageView_->setAnimationImages(std::move(frames));
    imageView_->setAnimationDuration(durationMs);
    imageView_->setAnimationRepeatCount(1);
    imageView_->startAnimating();
}
