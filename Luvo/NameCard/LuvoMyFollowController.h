// The logged-in user's "我的关注": two tabs over one list, the users followed (page by page) and the
// rooms the user manages (in one piece). A row enters the user's room; its head picture opens the
// user's card. Only one request is in flight at a time: a tab chosen meanwhile is loaded once the
// reply for the other tab has been dropped.
//
// Main thread only.
#pragma once

#include "Luvo/Common/JyTabBtns.h"
#include "Luvo/Common/LuvoAttentionListCell.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/NameCard/LuvoUserListDataSource.h"

#include "platform/uikit/table_view.h"

class ImageView;
class JyTableView;

class LuvoMyFollowController : public LuvoBaseViewController,
                               public TableViewDataSource,
                               public TableViewDelegate,
                               public LuvoAttentionListCellDelegate,
                               public UITabBtnsDelegate {
    Q_OBJECT
public:
    explicit LuvoMyFollowController(QObject* parent = nullptr);

    LuvoUserListDataSource* dataSource() const { return source_; }
    JyTableView* tableView() const { return tableView_; }
    JyTabBtns* tabBtns() const { return tabBtns_; }
    int myFollowCount() const { return myFollowCount_; }

    // Tab 0 from its first page (start over) or its next page; tab 1 in one piece.
    void requestMyAttentionList(bool startOver);
    void requestMyManagedList();

    void onBtnTabbedIndex(JyInfoBtn* button, int index) override;
    void onRetryButtonTaped(QObject* sender) override;
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void headIconButtonClicked(int userId) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    int myUserId() const;
    void loadShownTab();
    void onReply(LuvoUserListDataSource::Outcome outcome);

    LuvoUserListDataSource* source_ = nullptr;
    JyTableView* tableView_ = nullptr;
    JyTabBtns* tabBtns_ = nullptr;
    ImageView* custumDefaultView0_ = nullptr;
    ImageView* custumDefaultView1_ = nullptr;
    int myFollowCount_ = 0;
};
