// Every family as a card, two to a row, ten families a page as the list scrolls down. The bar's
// right side follows the logged-in user: "My Family" for a member, nothing while an application
// waits, "Create Family" otherwise (a notice only: families are not created here). A card opens
// the family's home page.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Family/LuvoFamilyDataSource.h"

#include "platform/uikit/table_view.h"

#include <QPointer>

class LuvoFamilyListViewController : public LuvoBaseViewController,
                                     public TableViewDataSource,
                                     public TableViewDelegate,
                                     public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    enum class BarItem { None, CreateFamily, MyFamily };

    explicit LuvoFamilyListViewController(QObject* parent = nullptr);

    LuvoFamilyListDataSource* families() const { return families_; }
    TableView* tableView() const { return tableView_; }
    BarItem barItem() const { return barItem_; }
    int myFamilyId() const { return myFamilyId_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }

    void requestFamilyArray();
    void requestMyFamilyInfo();
    void onCreateFamilyBtnClicked();
    void onMyFamilyBtnClicked();
    void onFamilyBtnClicked(int familyId);
    void hideNoticeView();
    void clickedConfirmButton() override { hideNoticeView(); }
    void clickedCancelButton() override { hideNoticeView(); }

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void createRightBarButtion();

    QPointer<LuvoFamilyListDataSource> families_;
    QPointer<TableView> tableView_;
    QPointer<LuvoNoticeView> noticeView_;
    BarItem barItem_ = BarItem::None;
    int myFamilyId_ = 0;
};
