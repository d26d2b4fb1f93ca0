#include "Luvo/News/NewsTableView.h"

#include <QCoreApplication>
#include <QMouseEvent>

void NewsTableView::reloadData()
{
    // Measured against the last reload: a header shown and taken away meanwhile (the loading-more
    // spinner) has already laid the new rows out once.
    const qreal before = reloadedHeight_;
    reloading_ = true;
    TableView::reloadData();
    reloading_ = false;
    reloadedHeight_ = contentSize().height();
    if (before > 0 && reloadedHeight_ > before) {
        const QPointF offset = contentOffset();
        setContentOffset(QPointF(offset.x(), offset.y() + reloadedHeight_ - before));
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
