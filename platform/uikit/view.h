// The platform's view model on Qt widgets: every QWidget is a view.
//
// Screens place views by frame, in points, as floats (a hairline is 0.6 high, a badge 22.5 wide):
//
//   auto* line = new View;
//   setViewFrame(line, {0, 37.4, 280, 0.6});
//   ViewLayer::of(line)->setBackgroundColor(QColor(222, 222, 222));
//   addSubview(panel, line);
//
// The frame a screen sets is what it reads back (viewFrame); the widget's integer geometry is that
// frame with its edges rounded. Hierarchy functions keep the platform's meaning: subviews are
// listed back to front, insertSubviewAtIndex counts from the back, `hidden` is the view's own flag
// (not whether an ancestor shows), and a view taken out of its superview is released on the next
// turn of the main loop unless it was put back or somebody holds it with Retained<T>.
//
// Main thread only, like everything of the toolkit.
#pragma once

#include "platform/uikit/geometry.h"

#include <QColor>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPainter;

// Sent to the widgets under a touch that a scroll view takes over for dragging: they let go of the
// touch without acting on it.
inline constexpr QEvent::Type kTouchesCancelledEvent = QEvent::Type(QEvent::User + 0x4c55);

// --- Frame, bounds, centre -----------------------------------------------------------------------
QRectF viewFrame(const QWidget* view);
void setViewFrame(QWidget* view, const QRectF& frame);
// (0, 0, width, height); a scroll view's bounds start at its content offset, which shifts where
// its subviews are drawn (their frames stay in content coordinates).
QRectF viewBounds(const QWidget* view);
void setViewBoundsOrigin(QWidget* view, const QPointF& origin);
QPointF viewCenter(const QWidget* view);
void setViewCenter(QWidget* view, const QPointF& center);
// The integer rectangle a frame occupies: its edges rounded, never thinner than one pixel.
QRect pixelRectForFrame(const QRectF& frame);

// --- Tags ----------------------------------------------------------------------------------------
int viewTag(const QWidget* view);
void setViewTag(QWidget* view, int tag);
// The view itself when it has the tag, else the first descendant with it (depth first, back to
// front), else nullptr.
QWidget* viewWithTag(QWidget* view, int tag);

// --- Hierarchy -----------------------------------------------------------------------------------
QWidget* superview(const QWidget* view);
// Back to front.
QList<QWidget*> subviews(const QWidget* view);
// On top of the other subviews. A view moved from another superview keeps its hidden flag.
void addSubview(QWidget* superview, QWidget* view);
// At `index` counted from the back (0 is the backmost); an index past the end adds on top.
void insertSubviewAtIndex(QWidget* superview, QWidget* view, int index);
void insertSubviewAboveSubview(QWidget* superview, QWidget* view, QWidget* sibling);
void insertSubviewBelowSubview(QWidget* superview, QWidget* view, QWidget* sibling);
void bringSubviewToFront(QWidget* superview, QWidget* view);
void sendSubviewToBack(QWidget* superview, QWidget* view);
// Takes the view out of its superview. Unless it is added again or held by a Retained<T> before
// the main loop turns, it is then deleted.
void removeFromSuperview(QWidget* view);
bool isDescendantOfView(const QWidget* view, const QWidget* ancestor);
// Converts a point from `from`'s coordinates to `to`'s (either may be any view of one window).
QPointF convertPoint(const QPointF& point, const QWidget* from, const QWidget* to);
QRectF convertRect(const QRectF& rect, const QWidget* from, const QWidget* to);

// --- Own state -----------------------------------------------------------------------------------
bool isViewHidden(const QWidget* view);
void setViewHidden(QWidget* view, bool hidden);
qreal viewAlpha(const QWidget* view);
void setViewAlpha(QWidget* view, qreal alpha);
bool isUserInteractionEnabled(const QWidget* view);
// A view that takes no touches passes them, and those of its subviews, to what lies beneath.
void setUserInteractionEnabled(QWidget* view, bool enabled);

// --- Layer ---------------------------------------------------------------------------------------
// The drawing attributes of a view's layer: background, rounded corners, border, clipping.
// Views of the toolkit draw them themselves; any other widget gets them painted around its own
// drawing.
class ViewLayer : public QObject {
    Q_OBJECT
public:
    // The layer of `view`, made on first use.
    static ViewLayer* of(QWidget* view);
    // The layer when one was made, else nullptr.
    static ViewLayer* find(const QWidget* view);

    QColor backgroundColor() const { return background_; } // invalid: clear
    void setBackgroundColor(const QColor& color);
    qreal cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(qreal radius);
    qreal borderWidth() const { return borderWidth_; }
    void setBorderWidth(qreal width);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);
    // masksToBounds / clipsToBounds. Qt always cuts subviews at their superview's edges; with
    // rounded corners this also cuts them at the corners.
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);

    // Paints background (before) and border (after) around the view's own drawing.
    void paintBackground(QPainter& painter) const;
    void paintBorder(QPainter& painter) const;
    // Whether those leave a mark at all (a clear background, no border: nothing to paint).
    bool hasBackground() const { return background_.isValid() && background_.alpha() != 0; }
    bool hasBorder() const { return borderWidth_ > 0 && borderColor_.isValid() && borderColor_.alpha() != 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ViewLayer(QWidget* view);
    void changed();
    void updateMask();

    QWidget* view_;
    QColor background_;
    qreal cornerRadius_ = 0;
    qreal borderWidth_ = 0;
    QColor borderColor_ = Qt::black;
    bool masksToBounds_ = false;
};

// Widgets that call paintBackground / paintBorder in their own paintEvent say so once.
void setPaintsOwnLayer(QWidget* view);
bool paintsOwnLayer(const QWidget* view);

inline bool clipsToBounds(const QWidget* view)
{
    const ViewLayer* layer = ViewLayer::find(view);
    return layer && layer->masksToBounds();
}
inline void setClipsToBounds(QWidget* view, bool clips)
{
    ViewLayer::of(view)->setMasksToBounds(clips);
}
inline QColor viewBackgroundColor(const QWidget* view)
{
    const ViewLayer* layer = ViewLayer::find(view);
    return layer ? layer->backgroundColor() : QColor();
}
inline void setViewBackgroundColor(QWidget* view, const QColor& color)
{
    ViewLayer::of(view)->setBackgroundColor(color);
}

// --- The plain view ------------------------------------------------------------------------------
class View : public QWidget {
    Q_OBJECT
public:
    explicit View(QWidget* parent = nullptr);
    explicit View(const QRectF& frame, QWidget* parent = nullptr);

    // The size the view would like within `size` (the platform's sizeThatFits:).
    virtual QSizeF sizeThatFits(const QSizeF& size) const { return viewFrame(this).size(); }
    void sizeToFit();

    // Asks for layoutSubviews on the next turn of the main loop (also after every resize).
    void setNeedsLayout();
    void layoutIfNeeded();

protected:
    // Lays out subviews after a change of size or setNeedsLayout.
    virtual void layoutSubviews() {}
    // Draws the view's own content over its background, in points.
    virtual void drawRect(QPainter& painter, const QRectF& rect) {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool layoutPending_ = false;
};

// Keeps a view alive outside any superview, the way a strong reference keeps a platform view.
// While a Retained<T> holds it, a view taken out of its superview is not deleted; when the last one
// lets go of a view that has no superview, the view is deleted.
template <class T>
class Retained {
public:
    Retained() = default;
    Retained(T* view) { reset(view); } // NOLINT: converts like a strong pointer
    Retained(const Retained& other) { reset(other.get()); }
    Retained& operator=(const Retained& other)
    {
        reset(other.get());
        return *this;
    }
    Retained& operator=(T* view)
    {
        reset(view);
        return *this;
    }
    ~Retained() { reset(nullptr); }

    T* get() const { return view_.data(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); } // NOLINT

    void reset(T* view)
    {
        if (view == view_.data())
            return;
        QWidget* old = view_.data();
        view_ = view;
        if (view)
            retainView(view);
        if (old)
            releaseView(old);
    }

private:
    static void retainView(QWidget* view);
    static void releaseView(QWidget* view);
    QPointer<T> view_;
};

// Retain counting on a widget (used by Retained<T>).
void retainViewInstance(QWidget* view);
void releaseViewInstance(QWidget* view);
int viewRetainCount(const QWidget* view);

template <class T>
void Retained<T>::retainView(QWidget* view)
{
    retainViewInstance(view);
}
template <class T>
void Retained<T>::releaseView(QWidget* view)
{
    releaseViewInstance(view);
}
