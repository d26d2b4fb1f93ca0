// The platform's image view: one image drawn by a content mode, a frame animation
// (animationImages), an animated GIF, and spinning layer animations by key. Every animation runs
// on the platform clock: what shows at a moment is worked out from the time, so a test that
// advances the virtual clock sees the frame the platform would show.
#pragma once

#include "platform/clock.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_loader.h"
#include "platform/uikit/view.h"

#include <QMap>

#include <optional>
#include <vector>

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, Top, Bottom, Left, Right, TopLeft };

class ImageView : public View {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    explicit ImageView(const QRectF& frame, QWidget* parent = nullptr);
    // A view the size of the image (initWithImage:).
    explicit ImageView(const ImagePtr& image, QWidget* parent = nullptr);

    ImagePtr image() const { return image_; }
    // An image of several frames (Image::animatedImageWithImages) plays by itself.
    void setImage(const ImagePtr& image);
    ImagePtr highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const ImagePtr& image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);

    // Frame animation: the images in turn, `animationDuration` per cycle (0: 1/30 s a frame),
    // `animationRepeatCount` cycles (0: for ever).
    const std::vector<ImagePtr>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<ImagePtr> images);
    qint64 animationDuration() const { return animationDurationMs_; }
    void setAnimationDuration(qint64 ms) { animationDurationMs_ = ms; }
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int count) { animationRepeatCount_ = count; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;

    // Animated GIF mode: plays the GIF's frames with their own delays, for ever, until
    // stopAnimating pauses it (startAnimating goes on from the frame it showed). The pause
    // belongs to the view: a GIF set while it is paused waits on its first frame.
    // setGifAnimation takes frames decoded by the picture loader (off the main thread); the data
    // and file forms decode here, bounded by the loader's picture limits: at most kMaxGifFrames
    // frames and kMaxGifPixels pixels in all, as the header declares them. False when there is
    // no GIF.
    static constexpr int kMaxGifFrames = ImageLoader::kPictureLimits.maxFrames;
    static constexpr qint64 kMaxGifPixels = ImageLoader::kPictureLimits.maxAnimationPixels;
    bool setGifAnimation(const ImageAnimationPtr& animation);
    bool setGifData(const QByteArray& data);
    // A GIF file, read only when it lies inside the GIF folder (links resolved): a path from a
    // message never reaches another file. False without a folder.
    bool setGifFile(const QString& path);
    QString gifFolder() const { return gifFolder_; }
    void setGifFolder(const QString& folder) { gifFolder_ = folder; }
    // Whether `path` names a file inside `folder`, links resolved.
    static bool isFileInsideFolder(const QString& path, const QString& folder);
    // Stops showing a GIF.
    void clearGif();
    ImageAnimationPtr gifAnimation() const { return gif_; }
    bool isGif() const { return gif_ != nullptr; }
    int gifFrameCount() const { return gif_ ? int(gif_->frames.size()) : 0; }
    // Whether the GIF mode is paused (stopAnimating).
    bool isGifPaused() const { return gifPausedAt_.has_value(); }

    // Layer rotation about the centre: turns by `radians` every `durationMs`, adding up, repeated
    // `repeatCount` times (0: for ever). A new animation under a key replaces the old one.
    void addRotationAnimation(const QString& key, qreal radians, qint64 durationMs, int repeatCount = 0);
    void removeAnimationForKey(const QString& key);
    bool hasAnimationForKey(const QString& key) const;
    QStringList animationKeys() const { return rotations_.keys(); }
    // The current angle of all rotations together, in radians.
    qreal currentRotation() const;

    // What the view shows at this moment (a frame of an animation, the GIF's frame, or the image).
    ImagePtr currentImage() const;

    QSizeF sizeThatFits(const QSizeF& size) const override;

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Rotation {
        qint64 start = 0;
        qreal radians = 0;
        qint64 duration = 0;
        int repeatCount = 0;
    };
    // Repaints while something moves.
    void scheduleRedraw();

    ImagePtr image_;
    ImagePtr highlightedImage_;
    bool highlighted_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::vector<ImagePtr> animationImages_;
    qint64 animationDurationMs_ = 0;
    int animationRepeatCount_ = 0;
    std::optional<qint64> animationStart_;
    ImageAnimationPtr gif_;
    QString gifFolder_;
    qint64 gifStart_ = 0;
    // Where the GIF's cycle stood when it was paused.
    std::optional<qint64> gifPausedAt_;
    QMap<QString, Rotation> rotations_;
    TaskHandle redraw_;
};
