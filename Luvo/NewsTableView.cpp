/*
 * Keeps the visible rows in place when a reload makes the content taller, and lets the parent view
 * see presses that land on the table.
 */
#include "Luvo/NewsTableView.h"

#include <QCoreApplication>
#include <QMouseEvent>

void NewsTableView::reloadData()
{
    const QSizeF before = contentSize();
    reloading_ = true;
    TableView::reloadData();
    reloading_ = false;
    const QSizeF after = contentSize();
    if (!before.isEmpty() && after.height() > before.height()) {
        const QPointF offset = contentOffset();
        // Content growing from 1000 to 1500 moves an offset of 20 to 520, so the same posts stay
        // in view.
        setContentOffset(QPointF(offset.x(), offset.y() + after.height() - before.height()));
    }
}

void NewsTableView::mousePressEvent(QMouseEvent* event)
{
    if (!isDragging() && parentWidget()) {
        QMouseEvent copy(event->type(), parentWidget()->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                         event->button(), event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(parentWidget(), &copy);
    }
    TableView::mousePressEvent(event);
}
