// The engine's view over the stage: transparent, takes no touches, and paints the frame the
// engine last drew (read back from its offscreen framebuffer) over whatever lies beneath, so the
// video shows through wherever the gift is clear.
#pragma once

#include "platform/uikit/view.h"

#include <QImage>

class GiftGLView : public View {
    Q_OBJECT
public:
    explicit GiftGLView(const QRectF& frame, QWidget* parent = nullptr);

    // The pixels per point the engine draws at: those of the screen the view is shown on, so a
    // frame is drawn at the size it is shown and never scaled on its way to the window.
    qreal contentScaleFactor() const { return devicePixelRatioF(); }

    // The engine's next frame: `width` x `height` premultiplied RGBA pixels (rows top to bottom),
    // of which only `changed` differs from the frame before (before the first frame, and when the
    // size changes, the frame before is clear). Only that part is converted and repainted.
    void updateFrame(const uchar* rgba, int width, int height, QRect changed);
    // The engine's latest frame, premultiplied, covering the whole view (as many pixels a point
    // as it was drawn at).
    const QImage& frameImage() const { return frame_; }
    int framesShown() const { return framesShown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    // The frame's pixels a point, as it was drawn.
    qreal framePixelsPerPoint() const;

    QImage frame_;
    int framesShown_ = 0;
    // The frame at the pixels it covers on the window, and the part of the frame that changed
    // since it was made.
    QImage scaled_;
    QRect staleScaled_;
    // Bounds every pixel of the frame that is not clear (in frame pixels); empty: all clear.
    QRect inked_;
};
