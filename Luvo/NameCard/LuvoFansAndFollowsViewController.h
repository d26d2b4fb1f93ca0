// One user's fans (type 0) or follows (type 1), page by page as the list is scrolled to its end.
// A row enters the user's room; its head picture opens the user's card. The logged-in user's own
// list starts over once when the user's count has changed elsewhere.
//
//   auto* fans = new LuvoFansAndFollowsViewController(userId, LuvoFansAndFollowsViewController::kFans);
//   nav->pushViewController(fans, true);
//
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoAttentionListCell.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/NameCard/LuvoUserListDataSource.h"

#include "platform/uikit/table_view.h"

class LuvoFansAndFollowsViewController : public LuvoBaseViewController,
                                         public TableViewDataSource,
                                         public TableViewDelegate,
                                         public LuvoAttentionListCellDelegate {
    Q_OBJECT
public:
    static constexpr int kFans = 0;
    static constexpr int kFollows = 1;

    // The token goes with the logged-in user's own list only, which the request layer decides.
    LuvoFansAndFollowsViewController(int userId, int fanOrFollow, QObject* parent = nullptr);

    int userId() const { return userId_; }
    int fanOrFollow() const { return fanOrFollow_; }
    LuvoUserListDataSource* dataSource() const { return source_; }
    TableView* tableView() const { return tableView_; }
    int originalCount() const { return originalCount_; }

    // Starts the list over from its first page.
    void reset();
    bool needReset() const;
    void requestUserList();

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
    bool isOwnList() const;
    int currentCount() const;
    void onGetUserListError(bool showToast);

    const int userId_;
    const int fanOrFollow_;
    LuvoUserListDataSource* source_ = nullptr;
    TableView* tableView_ = nullptr;
    int originalCount_ = -1;
};
