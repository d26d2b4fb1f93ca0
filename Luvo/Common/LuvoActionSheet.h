// The application's own action sheet: a list of 52-point rows that slides up from the bottom of
// the window over a dimmed background. Rows: the other titles, then the destructive title, then
// the cancel title (the last two only when not empty). A row whose text is the highlighted title
// is drawn in the accent colour, the destructive one in red, the cancel one in grey.
//
// Choosing a row tells the delegate (and, for the cancel row, also that it was cancelled), then
// the sheet slides out and goes. A touch on the dimmed area closes it without telling anyone.
// Main thread only.
#pragma once

#include "platform/uikit/protocol.h"
#include "platform/uikit/table_view.h"

#include <QStringList>

class LuvoActionSheet;

class LuvoActionSheetDelegate : public Protocol {
public:
    // `buttonIndex` is the row, 0 for the first.
    virtual void actionSheetClickedButtonAtIndex(LuvoActionSheet* actionSheet, int buttonIndex) {}
    virtual void actionSheetCanceled(LuvoActionSheet* actionSheet) {}
};

class LuvoActionSheet : public View, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 52;
    static constexpr qint64 kAnimationDurationMs = 300;

    LuvoActionSheet(const QString& title, LuvoActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                    const QString& destructiveButtonTitle, const QString& highlightedButtonTitle,
                    const QStringList& otherButtonTitles);

    // Over the application's window.
    void showActionSheet();
    void dismissActionSheet();

    QString title() const { return title_; }
    QString cancelButtonTitle() const { return cancelButtonTitle_; }
    QString destructiveButtonTitle() const { return destructiveButtonTitle_; }
    QString highlightedTitle() const { return highlightedTitle_; }
    QStringList otherButtonTitles() const { return otherButtonTitles_; }
    QStringList buttonTitles() const { return buttonTitles_; }
    LuvoActionSheetDelegate* delegate() const { return delegate_.get(); }
    QWidget* viewParent() const { return viewParent_; }
    TableView* tableView() const { return tableView_; }
    // Learned when the rows are drawn; -1 until then.
    int indexCancelBtn() const { return indexCancelBtn_; }
    int indexDestructiveBtn() const { return indexDestructiveBtn_; }
    int indexHighlightedBtn() const { return indexHighlightedBtn_; }

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString title_;
    QString cancelButtonTitle_;
    QString destructiveButtonTitle_;
    QString highlightedTitle_;
    QStringList otherButtonTitles_;
    QStringList buttonTitles_;
    WeakDelegate<LuvoActionSheetDelegate> delegate_;
    QPointer<QWidget> viewParent_;
    TableView* tableView_;
    int indexCancelBtn_ = -1;
    int indexDestructiveBtn_ = -1;
    int indexHighlightedBtn_ = -1;
    bool dismissing_ = false;
};
