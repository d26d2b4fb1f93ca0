// The view the player draws into: keeps the latest picture it was given and paints it scaled to
// fit its own size. Until the first picture of a stream it plays a four-frame loading animation
// (0.8 s a cycle, drawn unscaled in the middle); in sound-only mode it shows a fixed background
// and ignores pictures. A new picture is painted at the screen's next refresh. Main thread only.
#pragma once

#include "platform/clock.h"

#include <QImage>
#include <QWidget>

#include <memory>

class VideoView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLoadingFrameCount = 4;
    static constexpr qint64 kLoadingCycleMs = 800;

    explicit VideoView(QWidget* parent = nullptr);
    ~VideoView() override;

    // In sound-only mode nothing happens; otherwise a picture ends the loading animation, and the
    // view shows it (a null image clears the view; the animation does not restart by itself).
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    int picturesShown() const { return picturesShown_; }

    // Sound only: the background shows and stays. Back to video: the loading animation starts
    // (unless it runs) until the next picture.
    void setAudioMode(bool audioMode);
    bool audioMode() const { return audioMode_; }
    bool isLoading() const { return loadingTimer_ != nullptr; }
    // The loading animation stops, with nothing in its place until the next picture or mode.
    void stopAnimating();
    // The loading frame on show, 0..3.
    int loadingFrame() const { return loadingFrame_; }

signals:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startLoading();
    void stopLoading();
    void paintLoadingFrame(QPainter& painter);
    void paintAudioBackground(QPainter& painter);

    QImage image_;
    int picturesShown_ = 0;
    bool audioMode_ = false;
    int loadingFrame_ = 0;
    std::unique_ptr<Timer> loadingTimer_;
    TaskHandle repaint_; // the next picture's repaint, at the screen's next refresh
};
