// The drop-down of remembered account names under the login screen's account field: newest
// first, at most five, a delete button on each row (with a question first). A row's tap hands
// the name to the delegate; the list is not filtered while typing. Main thread.
#pragma once

#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/PWDTextField.h"

#include "platform/uikit/protocol.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

class TextField;
class ViewController;

class AutocompletionTableViewDelegate : public Protocol {
public:
    // `username` null: the last name went.
    virtual void changStateDropDownWithUsernameWithPassword(const QString& username, const QString& password) = 0;
};

class AutocompletionTableView : public TableView,
                                public TableViewDataSource,
                                public TableViewDelegate,
                                public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 44;
    static constexpr qreal kMaxHeight = 120;
    static constexpr int kNoticeTagBase = 100;

    AutocompletionTableView(TextField* textfield, ViewController* parentViewController, int userLoginType);

    AutocompletionTableViewDelegate* aadelegate() const { return aadelegate_.get(); }
    void setAadelegate(AutocompletionTableViewDelegate* delegate) { aadelegate_ = delegate; }
    const QVector<UsernameLoginType>& dropdownListArray() const { return dropdownListArray_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }

    void gettignDropdownListArrayWithLoginType(int loginType);
    QRectF resizingTableHeight(TextField* textfield) const;
    void deleteButtonClicked(int row);
    void showNoticeViewContentConfirmTitleTag(const QString& title, const QString& content, const QString& confirmTitle,
                                              int tag);
    void hideNoticeView();
    void clickedConfirmButton() override;
    void clickedCancelButton() override;
    void showOptionsView();
    void hideOptionsView();
    void textFieldValueChanged(TextField*) {}

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    LuvoCoreDataManager coreDataManager_;
    QPointer<ViewController> parentViewController_;
    QPointer<LuvoNoticeView> noticeView_;
    WeakDelegate<AutocompletionTableViewDelegate> aadelegate_;
    QVector<UsernameLoginType> dropdownListArray_;
    int userLoginType_;
    QPointer<TextField> textfield_;
    QFont cellLabelFont_;
};
