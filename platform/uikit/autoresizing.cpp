#include "platform/uikit/autoresizing.h"

#include "platform/uikit/view.h"

#include <QVariant>

namespace {

constexpr char kMaskProperty[] = "luvo.autoresizingMask";

struct Span {
    qreal before;
    qreal length;
    qreal after;
};

// Shares `delta` among the flexible parts of one axis in proportion to their lengths; when all of
// them are zero long, evenly.
Span resized(Span span, qreal delta, bool flexBefore, bool flexLength, bool flexAfter)
{
    const int count = int(flexBefore) + int(flexLength) + int(flexAfter);
    if (count == 0 || delta == 0)
        return span;
    const qreal total = (flexBefore ? span.before : 0) + (flexLength ? span.length : 0) + (flexAfter ? span.after : 0);
    const auto share = [&](bool flexible, qreal part) {
        if (!flexible)
            return qreal(0);
        return total > 0 ? delta * part / total : delta / count;
    };
    const qreal before = share(flexBefore, span.before);
    const qreal length = share(flexLength, span.length);
    return {span.before + before, std::max<qreal>(0, span.length + length), span.after + delta - before - length};
}

} // namespace

void setAutoresizingMask(QWidget* view, unsigned mask)
{
    if (view)
        view->setProperty(kMaskProperty, mask == kAutoresizingNone ? QVariant() : QVariant(mask));
}

unsigned autoresizingMask(const QWidget* view)
{
    return view ? view->property(kMaskProperty).toUInt() : kAutoresizingNone;
}

void autoresizeSubviews(QWidget* view, const QSizeF& oldSize, const QSizeF& size)
{
    if (!view || size == oldSize)
        return;
    for (QWidget* child : subviews(view)) {
        const unsigned mask = autoresizingMask(child);
        if (mask == kAutoresizingNone)
            continue;
        const QRectF frame = viewFrame(child);
        const Span x = resized({frame.left(), frame.width(), oldSize.width() - frame.right()},
                               size.width() - oldSize.width(), mask & kAutoresizingFlexibleLeftMargin,
                               mask & kAutoresizingFlexibleWidth, mask & kAutoresizingFlexibleRightMargin);
        const Span y = resized({frame.top(), frame.height(), oldSize.height() - frame.bottom()},
                               size.height() - oldSize.height(), mask & kAutoresizingFlexibleTopMargin,
                               mask & kAutoresizingFlexibleHeight, mask & kAutoresizingFlexibleBottomMargin);
        const QRectF next(x.before, y.before, x.length, y.length);
        if (next != frame)
            setViewFrame(child, next);
    }
}
