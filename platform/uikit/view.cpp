#include "platform/uikit/view.h"

#include "platform/dispatch.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/autoresizing.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <typeinfo>

namespace {

constexpr char kTagProperty[] = "luvo.tag";
constexpr char kAlphaProperty[] = "luvo.alpha";
constexpr char kInteractionProperty[] = "luvo.interaction";
constexpr char kDetachedHiddenProperty[] = "luvo.detachedHidden";
constexpr char kRetainProperty[] = "luvo.retain";

// A view's geometry as this file set it, kept beside the widget rather than in dynamic properties:
// a moving line reads and sets frames at every step, and a property is found by name through the
// whole class's property list first.
struct Placement {
    bool hasFrame = false;
    QRectF frame; // as the screen set it
    QRect rect;   // the pixel rectangle that frame gave
    bool hasBoundsOrigin = false;
    QPointF boundsOrigin;
};

QHash<const QObject*, Placement>& placements()
{
    static auto* map = new QHash<const QObject*, Placement>; // outlives widgets deleted at exit
    return *map;
}

const Placement* findPlacement(const QWidget* view)
{
    const auto& map = placements();
    const auto it = map.constFind(view);
    return it == map.constEnd() ? nullptr : &it.value();
}

// The record stays valid until the next one is made.
Placement& placementOf(QWidget* view)
{
    auto& map = placements();
    auto it = map.find(view);
    if (it == map.end()) {
        it = map.insert(view, {});
        QObject::connect(view, &QObject::destroyed, [](QObject* gone) { placements().remove(gone); });
    }
    return it.value();
}

QPointF boundsOrigin(const QWidget* view)
{
    const Placement* placement = findPlacement(view);
    return placement && placement->hasBoundsOrigin ? placement->boundsOrigin : QPointF();
}

// Where a superview's bounds origin puts its subviews: frames are in the superview's content
// coordinates, the widgets sit shifted by the origin.
QPoint boundsShift(const QWidget* parent)
{
    if (!parent)
        return {};
    const QPointF p = boundsOrigin(parent);
    return {int(std::lround(p.x())), int(std::lround(p.y()))};
}

void updateTransparency(QWidget* view)
{
    const bool takesTouches = isUserInteractionEnabled(view) && viewAlpha(view) >= 0.01;
    view->setAttribute(Qt::WA_TransparentForMouseEvents, !takesTouches);
}

// A detached view nobody holds goes on the next turn of the main loop.
void releaseLater(QWidget* view)
{
    QPointer<QWidget> guard(view);
    Dispatch::main([guard] {
        if (guard && !guard->parentWidget() && viewRetainCount(guard) == 0)
            delete guard.data();
    });
}

} // namespace

// --- Frame ---------------------------------------------------------------------------------------

QRect pixelRectForFrame(const QRectF& frame)
{
    const int left = int(std::lround(frame.left()));
    const int top = int(std::lround(frame.top()));
    int width = int(std::lround(frame.right())) - left;
    int height = int(std::lround(frame.bottom())) - top;
    if (width <= 0 && frame.width() > 0)
        width = 1;
    if (height <= 0 && frame.height() > 0)
        height = 1;
    return {left, top, std::max(width, 0), std::max(height, 0)};
}

QRectF viewFrame(const QWidget* view)
{
    if (!view)
        return {};
    const QPoint shift = boundsShift(view->parentWidget());
    if (const Placement* placement = findPlacement(view); placement && placement->hasFrame) {
        // A frame set here stays the truth while the widget is where it put it (or on its way
        // there in an animation); a move through Qt's own API wins otherwise.
        if (view->geometry() == placement->rect.translated(-shift) || animation_detail::isAnimatingFrame(view))
            return placement->frame;
    }
    return QRectF(view->geometry()).translated(shift);
}

void setViewFrame(QWidget* view, const QRectF& frame)
{
    if (!view)
        return;
    const QRectF old = viewFrame(view);
    const QRect rect = pixelRectForFrame(frame);
    Placement& placement = placementOf(view);
    placement.hasFrame = true;
    placement.frame = frame;
    placement.rect = rect;
    const QRect placed = rect.translated(-boundsShift(view->parentWidget()));
    if (!animation_detail::captureFrame(view, placed)) {
        animation_detail::cancelFrame(view);
        view->setGeometry(placed);
    }
    if (old.size() != frame.size()) {
        autoresizeSubviews(view, old.size(), frame.size());
        if (auto* v = qobject_cast<View*>(view))
            v->setNeedsLayout();
    }
}

QRectF viewBounds(const QWidget* view)
{
    return QRectF(boundsOrigin(view), viewFrame(view).size());
}

QPointF viewCenter(const QWidget* view)
{
    return viewFrame(view).center();
}

void setViewBoundsOrigin(QWidget* view, const QPointF& origin)
{
    const QPoint before = boundsShift(view);
    Placement& placement = placementOf(view);
    placement.hasBoundsOrigin = true;
    placement.boundsOrigin = origin;
    const QPoint delta = boundsShift(view) - before;
    if (delta.isNull())
        return;
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            widget->move(widget->pos() - delta);
    view->update();
}

void setViewCenter(QWidget* view, const QPointF& center)
{
    QRectF frame = viewFrame(view);
    frame.moveCenter(center);
    setViewFrame(view, frame);
}

// --- Tags ----------------------------------------------------------------------------------------

int viewTag(const QWidget* view)
{
    return view ? view->property(kTagProperty).toInt() : 0;
}

void setViewTag(QWidget* view, int tag)
{
    view->setProperty(kTagProperty, tag);
}

QWidget* viewWithTag(QWidget* view, int tag)
{
    if (!view)
        return nullptr;
    if (viewTag(view) == tag)
        return view;
    for (QWidget* child : subviews(view))
        if (QWidget* found = viewWithTag(child, tag))
            return found;
    return nullptr;
}

// --- Hierarchy -----------------------------------------------------------------------------------

QWidget* superview(const QWidget* view)
{
    if (!view || view->isWindow())
        return nullptr;
    QWidget* parent = view->parentWidget();
    return parent;
}

QList<QWidget*> subviews(const QWidget* view)
{
    QList<QWidget*> list;
    if (!view)
        return list;
    for (QObject* child : view->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow())
            list.append(widget);
    }
    return list;
}

void addSubview(QWidget* parent, QWidget* view)
{
    if (!parent || !view || view == parent)
        return;
    if (view->parentWidget() == parent) {
        view->raise();
        return;
    }
    const bool hidden = isViewHidden(view);
    const QRectF frame = viewFrame(view);
    view->setParent(parent);
    view->setProperty(kDetachedHiddenProperty, QVariant());
    setViewFrame(view, frame);
    view->setVisible(!hidden);
    view->raise();
}

void insertSubviewAtIndex(QWidget* parent, QWidget* view, int index)
{
    addSubview(parent, view);
    QList<QWidget*> others = subviews(parent);
    others.removeAll(view);
    if (index >= 0 && index < others.size())
        view->stackUnder(others.at(index));
    else if (index < 0 && !others.isEmpty())
        view->stackUnder(others.first());
}

void insertSubviewAboveSubview(QWidget* parent, QWidget* view, QWidget* sibling)
{
    const QList<QWidget*> list = subviews(parent);
    const int at = list.indexOf(sibling);
    if (at < 0) {
        addSubview(parent, view);
        return;
    }
    addSubview(parent, view);
    QList<QWidget*> others = subviews(parent);
    others.removeAll(view);
    const int above = others.indexOf(sibling) + 1;
    if (above < others.size())
        view->stackUnder(others.at(above));
}

void insertSubviewBelowSubview(QWidget* parent, QWidget* view, QWidget* sibling)
{
    addSubview(parent, view);
    if (sibling && sibling != view && subviews(parent).contains(sibling))
        view->stackUnder(sibling);
}

void bringSubviewToFront(QWidget* parent, QWidget* view)
{
    if (view && superview(view) == parent)
        view->raise();
}

void sendSubviewToBack(QWidget* parent, QWidget* view)
{
    if (view && superview(view) == parent)
        view->lower();
}

namespace {

// A view that leaves the screen takes the keyboard focus it holds along. Left to itself the
// toolkit hands the focus to the next view of the window that takes it, and a text input given
// the focus that way would begin editing with the keyboard up, under a screen that never asked.
void dropFocusWithin(QWidget* view)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == view || view->isAncestorOf(focus)))
        focus->clearFocus();
}

} // namespace

void removeFromSuperview(QWidget* view)
{
    if (!view || !view->parentWidget() || view->isWindow())
        return;
    dropFocusWithin(view);
    const bool hidden = isViewHidden(view);
    const QRectF frame = viewFrame(view);
    view->setParent(nullptr);
    view->setProperty(kDetachedHiddenProperty, hidden);
    setViewFrame(view, frame);
    releaseLater(view);
}

bool isDescendantOfView(const QWidget* view, const QWidget* ancestor)
{
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

QPointF convertPoint(const QPointF& point, const QWidget* from, const QWidget* to)
{
    QPointF global = from ? from->mapToGlobal(point) : point;
    return to ? to->mapFromGlobal(global) : global;
}

QRectF convertRect(const QRectF& rect, const QWidget* from, const QWidget* to)
{
    return QRectF(convertPoint(rect.topLeft(), from, to), rect.size());
}

// --- Own state -----------------------------------------------------------------------------------

bool isViewHidden(const QWidget* view)
{
    if (!view)
        return true;
    const QVariant detached = view->property(kDetachedHiddenProperty);
    if (detached.isValid() && !view->parentWidget())
        return detached.toBool();
    // Only an explicit hide counts; a view whose window is not on screen yet is not hidden.
    return view->testAttribute(Qt::WA_WState_ExplicitShowHide) && view->testAttribute(Qt::WA_WState_Hidden);
}

void setViewHidden(QWidget* view, bool hidden)
{
    // A view without a superview is on no screen: the state waits for addSubview. Showing it
    // here would open a window of its own, which takes the activation from the key window.
    // (The application's window, class Window, is the one parentless view that shows.)
    if (!view->parentWidget() && !view->inherits("Window")) {
        view->setProperty(kDetachedHiddenProperty, hidden);
        return;
    }
    if (hidden)
        dropFocusWithin(view);
    view->setVisible(!hidden);
}

qreal viewAlpha(const QWidget* view)
{
    const QVariant alpha = view->property(kAlphaProperty);
    return alpha.isValid() ? alpha.toReal() : 1.0;
}

void setViewAlpha(QWidget* view, qreal alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    const qreal from = animation_detail::presentedAlpha(view);
    view->setProperty(kAlphaProperty, alpha);
    updateTransparency(view);
    if (!animation_detail::captureAlpha(view, from, alpha))
        animation_detail::applyAlpha(view, alpha);
}

bool isUserInteractionEnabled(const QWidget* view)
{
    const QVariant enabled = view->property(kInteractionProperty);
    return !enabled.isValid() || enabled.toBool();
}

void setUserInteractionEnabled(QWidget* view, bool enabled)
{
    view->setProperty(kInteractionProperty, enabled);
    updateTransparency(view);
}

// --- Retaining -----------------------------------------------------------------------------------

void retainViewInstance(QWidget* view)
{
    view->setProperty(kRetainProperty, viewRetainCount(view) + 1);
}

void releaseViewInstance(QWidget* view)
{
    const int count = std::max(viewRetainCount(view) - 1, 0);
    view->setProperty(kRetainProperty, count);
    if (count == 0 && !view->parentWidget())
        releaseLater(view);
}

int viewRetainCount(const QWidget* view)
{
    return view->property(kRetainProperty).toInt();
}

// --- Layer ---------------------------------------------------------------------------------------

void setPaintsOwnLayer(QWidget* view)
{
    view->setProperty("luvo.paintsLayer", true);
}

bool paintsOwnLayer(const QWidget* view)
{
    return view->property("luvo.paintsLayer").toBool();
}

ViewLayer::ViewLayer(QWidget* view) : QObject(view), view_(view)
{
    setObjectName(QStringLiteral("luvo.layer"));
    view->installEventFilter(this);
}

ViewLayer* ViewLayer::of(QWidget* view)
{
    if (ViewLayer* layer = find(view))
        return layer;
    return new ViewLayer(view);
}

ViewLayer* ViewLayer::find(const QWidget* view)
{
    if (!view)
        return nullptr;
    for (QObject* child : view->children())
        if (auto* layer = qobject_cast<ViewLayer*>(child))
            return layer;
    return nullptr;
}

void ViewLayer::setBackgroundColor(const QColor& color)
{
    background_ = color;
    changed();
}

void ViewLayer::setCornerRadius(qreal radius)
{
    cornerRadius_ = radius;
    updateMask();
    changed();
}

void ViewLayer::setBorderWidth(qreal width)
{
    borderWidth_ = width;
    changed();
}

void ViewLayer::setBorderColor(const QColor& color)
{
    borderColor_ = color;
    changed();
}

void ViewLayer::setMasksToBounds(bool masks)
{
    masksToBounds_ = masks;
    updateMask();
    changed();
}

void ViewLayer::changed()
{
    view_->update();
}

void ViewLayer::updateMask()
{
    if (masksToBounds_ && cornerRadius_ > 0 && !view_->rect().isEmpty()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(view_->rect()), cornerRadius_, cornerRadius_);
        view_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        view_->clearMask();
    }
}

void ViewLayer::paintBackground(QPainter& painter) const
{
    if (!hasBackground())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    const QRectF rect(view_->rect());
    if (cornerRadius_ > 0)
        painter.drawRoundedRect(rect, cornerRadius_, cornerRadius_);
    else
        painter.drawRect(rect);
    painter.restore();
}

void ViewLayer::paintBorder(QPainter& painter) const
{
    if (!hasBorder())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(borderColor_, borderWidth_));
    const qreal half = borderWidth_ / 2;
    const QRectF rect = QRectF(view_->rect()).adjusted(half, half, -half, -half);
    if (cornerRadius_ > 0)
        painter.drawRoundedRect(rect, cornerRadius_ - half, cornerRadius_ - half);
    else
        painter.drawRect(rect);
    painter.restore();
}

bool ViewLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_)
        return false;
    if (event->type() == QEvent::Resize) {
        updateMask();
        return false;
    }
    // Views of the toolkit paint their layer themselves; other widgets get it painted around them.
    if (event->type() != QEvent::Paint || qobject_cast<View*>(view_) || paintsOwnLayer(view_))
        return false;
    // A painter is dear to open, on every step of whatever moves over the widget: none for a
    // clear background or a missing border.
    if (hasBackground()) {
        QPainter painter(view_);
        paintBackground(painter);
    }
    // The widget's own drawing, then the border over it.
    static_cast<QObject*>(view_)->event(event);
    if (hasBorder()) {
        QPainter painter(view_);
        paintBorder(painter);
    }
    return true;
}

// --- View ----------------------------------------------------------------------------------------

View::View(QWidget* parent) : QWidget(parent)
{}

View::View(const QRectF& frame, QWidget* parent) : QWidget(parent)
{
    setViewFrame(this, frame);
}

void View::sizeToFit()
{
    const QRectF frame = viewFrame(this);
    setViewFrame(this, QRectF(frame.topLeft(), sizeThatFits(frame.size())));
}

void View::setNeedsLayout()
{
    if (layoutPending_)
        return;
    layoutPending_ = true;
    Dispatch::main(this, [this] { layoutIfNeeded(); });
}

void View::layoutIfNeeded()
{
    if (!layoutPending_)
        return;
    layoutPending_ = false;
    layoutSubviews();
}

void View::paintEvent(QPaintEvent*)
{
    const ViewLayer* layer = ViewLayer::find(this);
    // A plain view (its own drawRect draws nothing) with a clear background and no border leaves
    // no mark: no painter is opened for it, however often what lies over it moves.
    if (typeid(*this) == typeid(View) && (!layer || (!layer->hasBackground() && !layer->hasBorder())))
        return;
    QPainter painter(this);
    if (layer)
        layer->paintBackground(painter);
    painter.save();
    if (layer && layer->masksToBounds() && layer->cornerRadius() > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), layer->cornerRadius(), layer->cornerRadius());
        painter.setClipPath(clip);
    }
    drawRect(painter, QRectF(rect()));
    painter.restore();
    if (layer)
        layer->paintBorder(painter);
}

void View::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setNeedsLayout();
}
