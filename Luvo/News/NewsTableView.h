// The news stage's table. A touch that begins while the table is not dragged reaches the view
// behind it first (the room hears its taps). When a reload makes the content taller than the last
// reload left it, the offset grows by the difference, so rows on screen stay where they are when an older page goes in
// above them; while that reload lays rows out, isReloading() tells the data source that a row
// coming into view is not the user's doing.
#pragma once

#include "platform/uikit/table_view.h"

class NewsTableView : public TableView {
    Q_OBJECT
public:
    using TableView::TableView;

    void reloadData() override;
    bool isReloading() const { return reloading_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool reloading_ = false;
    qreal reloadedHeight_ = 0; // the content's height after the last reload
};
