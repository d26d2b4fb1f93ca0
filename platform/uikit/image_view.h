// The platform's image view: one image drawn by a content mode, a frame animation
// (animationImages), an animated GIF, and spinning layer animations by key. Every animation runs
// on the platform clock: what shows at a moment is worked out from the time, so a test that
// advances the virtual clock sees the frame the platform would show.
#pragma once

#include "platform/clock.h"
#include "platform/uikit/image.h"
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

    // Animated GIF mode: plays the GIF's frames with their own delays, for ever. Bounded: at most
    // kMaxGifFrames frames and kMaxGifPixels pixels in all; false when the data is no GIF.
    static constexpr int kMaxGifFrames = 600;
    static constexpr qint64 kMaxGifPixels = 64LL * 1024 * 1024;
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
    bool isGif() const { return !gifFrames_.empty(); }
    int gifFrameCount() const { return int(gifFrames_.size()); }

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
    struct GifFrame {
        ImagePtr image;
        qint64 delayMs = 0;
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
    std::vector<GifFrame> gifFrames_;
    QString gifFolder_;
    qint64 gifCycleMs_ = 0;
    qint64 gifStart_ = 0;
    QMap<QString, Rotation> rotations_;
    TaskHandle redraw_;
};
