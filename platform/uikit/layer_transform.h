// 3D placement of layers: a view's layer may carry a 3D transform (about its centre) and a z
// position, and a PerspectiveView draws its subviews through them and through its own sublayer
// transform (which holds the perspective), the way the platform composites a layer tree:
//
//   auto* wheel = new PerspectiveView(frame);
//   QMatrix4x4 perspective;
//   perspective(3, 2) = -0.001;                    // the platform's m34
//   wheel->setSublayerTransform(perspective);
//   setLayerZPosition(row, -40);
//   setLayerTransform(row, rotationAboutX(-angle));
//
// The subviews keep their frames (the layer's position is the frame's centre); only what is drawn
// is transformed. They are painted by the PerspectiveView alone, into its own drawing, so they
// take no part in the window's flat painting; they do not take touches either (the container
// does). Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <QImage>
#include <QMatrix4x4>
#include <QPolygonF>
#include <QTransform>

#include <vector>

// Rotation by `radians` about the x axis, turning the lower half of a layer away from the viewer
// for positive angles.
QMatrix4x4 rotationAboutX(qreal radians);

// The 3D transform of a view's layer, applied about the layer's centre (identity unless set).
QMatrix4x4 layerTransform(const QWidget* view);
void setLayerTransform(QWidget* view, const QMatrix4x4& transform);
// Distance towards the viewer, in points (0 unless set).
qreal layerZPosition(const QWidget* view);
void setLayerZPosition(QWidget* view, qreal z);

class PerspectiveView : public View {
    Q_OBJECT
public:
    explicit PerspectiveView(QWidget* parent = nullptr);
    explicit PerspectiveView(const QRectF& frame, QWidget* parent = nullptr);

    // Applied to every sublayer about this view's centre.
    QMatrix4x4 sublayerTransform() const { return sublayerTransform_; }
    void setSublayerTransform(const QMatrix4x4& transform);

    // Where the corners of `subview` land in this view's points (top left, top right, bottom
    // right, bottom left); empty when a corner falls behind the viewer.
    QPolygonF projectedQuad(const QWidget* subview) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRect(QPainter& painter, const QRectF& rect) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void adopt(QWidget* widget);

    // The subviews as rendered for the paint under way, with where each lands.
    struct Drawn {
        QImage image;
        QTransform transform;
    };
    std::vector<Drawn> drawn_;
    QMatrix4x4 sublayerTransform_;
    bool rendering_ = false;
};
