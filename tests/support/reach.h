// Whether a finger reaches the end of a list: screens are built at the whole screen's size and
// then placed under the bars, so a list that does not follow ends below the window's edge, where
// its last rows can never be scrolled into view.
#pragma once

#include "platform/uikit/scroll_view.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/view.h"

#include <QRect>

#include <gtest/gtest.h>

// `view`'s rectangle in its window's coordinates.
inline QRect rectInWindow(const QWidget* view)
{
    return {view->mapTo(view->window(), QPoint(0, 0)), view->size()};
}

// Whether `view` lies wholly inside its window and a touch near its bottom (10 points in from its
// left edge, 2 up from its bottom) lands on it or on one of its subviews.
inline ::testing::AssertionResult bottomIsReachable(QWidget* view)
{
    QWidget* window = view->window();
    const QRect rect = rectInWindow(view);
    if (!window->rect().contains(rect))
        return ::testing::AssertionFailure() << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x "
                                             << rect.height() << ") leaves the window of height " << window->height();
    const QPointF point(rect.left() + std::min(10, rect.width() / 2), rect.bottom() - 1);
    QWidget* hit = Touch::hitTest(window, point);
    if (hit != view && !(hit && isDescendantOfView(hit, view)))
        return ::testing::AssertionFailure()
               << "a touch at its bottom lands on " << (hit ? hit->metaObject()->className() : "nothing");
    return ::testing::AssertionSuccess();
}

// Rests `list` at the end of its content, as far as a finger scrolls it.
inline void scrollToEnd(ScrollView* list)
{
    list->setContentOffset(list->maximumContentOffset());
}

// The largest showing scroll view of `root` that lies in no other: a screen's list.
inline ScrollView* mainList(QWidget* root)
{
    ScrollView* best = nullptr;
    qreal area = 0;
    for (ScrollView* list : root->findChildren<ScrollView*>()) {
        if (!list->isVisibleTo(root))
            continue;
        bool nested = false;
        for (QWidget* up = superview(list); up && up != root; up = superview(up))
            nested = nested || qobject_cast<ScrollView*>(up);
        const QSizeF size = viewFrame(list).size();
        if (!nested && size.width() * size.height() > area) {
            best = list;
            area = size.width() * size.height();
        }
    }
    return best;
}
