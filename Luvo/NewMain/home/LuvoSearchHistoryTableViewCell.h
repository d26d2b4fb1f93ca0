// One recent search text with its delete button.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/table_view.h"

class LuvoSearchHistoryTableViewCell;

class LuvoSearchHistoryTableViewCellDelegate : public Protocol {
public:
    virtual void didClickedBtnDeleteOfCell(LuvoSearchHistoryTableViewCell* cell) {}
};

class LuvoSearchHistoryTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 45;

    explicit LuvoSearchHistoryTableViewCell(const QString& reuseIdentifier, qreal width);

    Label* lblHistory() const { return lblHistory_; }
    void setDelegate(LuvoSearchHistoryTableViewCellDelegate* delegate) { delegate_ = delegate; }

private:
    Label* lblHistory_;
    WeakDelegate<LuvoSearchHistoryTableViewCellDelegate> delegate_;
};
