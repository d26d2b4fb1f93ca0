#include "Luvo/RoomPopupBounce.h"

#include "platform/uikit/animation.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_transform.h"

#include <QPointer>

void roomPopupAppear(QWidget* view, QWidget* parent, std::function<void()> completion)
{
    const QRectF frame = viewFrame(view);
    const QRectF outer = viewBounds(parent);
    setViewFrame(view, QRectF(QPointF((outer.width() - frame.width()) / 2, (outer.height() - frame.height()) / 2),
                              frame.size()));
    setViewScale(view, 0.02);
    QPointer<QWidget> weak = view;
    const auto scaleTo = [weak](qreal scale) {
        return [weak, scale] {
            if (weak)
                setViewScale(weak, scale);
        };
    };
    ViewAnimation::animateWithDuration(300, scaleTo(1.1), [=](bool) {
        ViewAnimation::animateWithDuration(150, scaleTo(0.9), [=](bool) {
            ViewAnimation::animateWithDuration(150, scaleTo(1.0), [=](bool) {
                if (weak && completion)
                    completion();
            });
        });
    });
}

void roomPopupDisappear(QWidget* view, std::function<void()> completion)
{
    QPointer<QWidget> weak = view;
    ViewAnimation::animateWithDuration(
        300,
        [weak] {
            if (weak)
                setViewScale(weak, 0.02);
        },
        [completion](bool) {
            if (completion)
                completion();
        });
}
