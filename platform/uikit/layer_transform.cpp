/*
 * Draws widgets as flat layers placed in 3D. A layer's transform and z position are stored as
 * dynamic properties on the widget, so a plain QWidget can carry them. When painting,
 * PerspectiveView projects the corners of its visible subviews, renders them into images and draws
 * those images warped onto the projected corners. An event filter on the subviews and their
 * descendants holds back their ordinary painting, and rendering_ opens it while the images are
 * made.
 */
#include "platform/uikit/layer_transform.h"

#include <QChildEvent>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QVector4D>

#include <cmath>

namespace {

constexpr char kTransformProperty[] = "luvo.layerTransform";
constexpr char kZPositionProperty[] = "luvo.layerZPosition";

void redrawContainer(QWidget* view)
{
    // Under another kind of parent nothing is redrawn, but the property stays and counts once the
    // view is in a PerspectiveView.
    if (auto* container = qobject_cast<PerspectiveView*>(superview(view)))
        container->update();
}

} // namespace

QMatrix4x4 rotationAboutX(qreal radians)
{
    QMatrix4x4 m;
    // QMatrix4x4 takes degrees, so pi / 2 becomes 90.
    m.rotate(float(radians * 180 / M_PI), 1, 0, 0);
    return m;
}

QMatrix4x4 layerTransform(const QWidget* view)
{
    const QVariant value = view->property(kTransformProperty);
    return value.isValid() ? value.value<QMatrix4x4>() : QMatrix4x4();
}

void setLayerTransform(QWidget* view, const QMatrix4x4& transform)
{
    view->setProperty(kTransformProperty, QVariant::fromValue(transform));
    redrawContainer(view);
}

qreal layerZPosition(const QWidget* view)
{
    return view->property(kZPositionProperty).toReal();
}

void setLayerZPosition(QWidget* view, qreal z)
{
    view->setProperty(kZPositionProperty, z);
    redrawContainer(view);
}

PerspectiveView::PerspectiveView(QWidget* parent) : View(parent)
{}

PerspectiveView::PerspectiveView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{}

void PerspectiveView::setSublayerTransform(const QMatrix4x4& transform)
{
    sublayerTransform_ = transform;
    update();
}

// A corner is taken relative to the layer's centre, put through the layer's own transform, moved
// to its place relative to this view's centre with z added, and put through sublayerTransform_.
// Dividing by w then gives the perspective. With -0.001 at (3, 2) and z 200, w is 0.8, so a corner
// 80 from the centre lands at 100; with z -40, w is 1.04 and 104 lands at 100.
QPolygonF PerspectiveView::projectedQuad(const QWidget* subview) const
{
    const QRectF frame = viewFrame(subview);
    const QPointF centre = viewBounds(this).center();
    const QMatrix4x4 own = layerTransform(subview);
    const qreal z = layerZPosition(subview);
    const qreal hw = frame.width() / 2, hh = frame.height() / 2;
    const QPointF corners[] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    QPolygonF quad;
    for (const QPointF& corner : corners) {
        // Only x, y and z go on from here, so perspective takes effect through sublayerTransform_
        // alone.
        const QVector4D placed = own * QVector4D(float(corner.x()), float(corner.y()), 0, 1);
        // Into this view's space, relative to its centre, where the sublayer transform applies.
        const QVector4D relative(float(placed.x() + frame.center().x() - centre.x()),
                                 float(placed.y() + frame.center().y() - centre.y()), float(placed.z() + z), 1);
        const QVector4D seen = sublayerTransform_ * relative;
        // At or behind the eye the division would blow up or mirror the point, so the whole layer
        // is given up and paintEvent skips it.
        if (seen.w() <= 0)
            return {};
        quad << QPointF(seen.x() / seen.w() + centre.x(), seen.y() / seen.w() + centre.y());
    }
    return quad;
}

void PerspectiveView::paintEvent(QPaintEvent* event)
{
    // The subviews are rendered before this view's painter starts: rendering a widget while
    // another painter of the same paint pass is active leaves nothing drawn.
    drawn_.clear();
    // Images are drawn in this order, so a later subview covers an earlier one whatever their z
    // positions.
    for (QWidget* subview : subviews(this)) {
        if (isViewHidden(subview) || subview->size().isEmpty())
            continue;
        const QPolygonF quad = projectedQuad(subview);
        if (quad.isEmpty())
            continue;
        const QRectF source(QPointF(), QSizeF(subview->size()));
        const QPolygonF corners{source.topLeft(), source.topRight(), source.bottomRight(), source.bottomLeft()};
        QTransform transform;
        // There may be no mapping when the quad has no area, as for a layer seen edge-on.
        if (!QTransform::quadToQuad(corners, quad, transform))
            continue;
        // At the phone's scale, so that the 2x screen shows them sharp.
        const qreal scale = std::max<qreal>(devicePixelRatioF(), Screen::kScale);
        QImage image(subview->size() * scale, QImage::Format_ARGB32_Premultiplied);
        // Lets the subview paint in points: 60 by 30 at scale 2 fills 120 by 60 pixels.
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        // Without this flag eventFilter would swallow the paint events that render sends, and the
        // image would stay empty.
        rendering_ = true;
        // Leaves out the window background, so what the subview does not paint stays transparent.
        subview->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        rendering_ = false;
        drawn_.push_back({std::move(image), transform});
    }
    View::paintEvent(event);
    drawn_.clear();
}

void PerspectiveView::drawRect(QPainter& painter, const QRectF& rect)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Drawn& layer : drawn_) {
        painter.save();
        // Combined with the painter's present transform instead of replacing it.
        painter.setTransform(layer.transform, true);
        // The size in points matches the source corners the transform was worked out from.
        painter.drawImage(QRectF(QPointF(), layer.image.deviceIndependentSize()), layer.image);
        painter.restore();
    }
}

bool PerspectiveView::eventFilter(QObject* watched, QEvent* event)
{
    // The subviews' own painting would draw them flat where their frames are; they show only
    // through drawRect above.
    if (event->type() == QEvent::Paint && !rendering_)
        return true;
    // Where a moved subview is drawn need not lie within its old and new frames.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        superview(static_cast<QWidget*>(watched)) == this)
        update();
    // Covers widgets added deeper down later, which childEvent does not report; unfiltered, they
    // would paint themselves flat.
    if (event->type() == QEvent::ChildAdded)
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            adopt(child);
    return View::eventFilter(watched, event);
}

void PerspectiveView::childEvent(QChildEvent* event)
{
    View::childEvent(event);
    // A child may still be under construction when it is added, so only its being a widget is
    // tested.
    if (event->added() && event->child()->isWidgetType())
        adopt(static_cast<QWidget*>(event->child()));
    else if (event->removed() && event->child()->isWidgetType()) {
        // A view taken elsewhere paints itself again.
        auto* widget = static_cast<QWidget*>(event->child());
        widget->removeEventFilter(this);
        for (QWidget* descendant : widget->findChildren<QWidget*>())
            descendant->removeEventFilter(this);
    }
}

void PerspectiveView::adopt(QWidget* widget)
{
    // Installing the same filter again does not double it, so a widget may be adopted more than
    // once.
    widget->installEventFilter(this);
    // This also keeps mouse events from the widget's children, so the descendants below need only
    // the filter.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* descendant : widget->findChildren<QWidget*>())
        descendant->installEventFilter(this);
    update();
}
