// The new-user task screen: six tasks with their state and reward, bound to row positions
// (register, nickname, follow a host, log in, first recharge, bind a phone). An open task's row
// starts its action; a completed task's button collects its prize (the login task shows the
// consecutive login days first). The data live in LuvoTaskListDataSource, which also completes
// the follow task when a follow is observed, from creation until the screen is freed.
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Setting/LuvoTaskListDataSource.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"

#include <QPointer>

class LuvoTaskListViewController : public LuvoBaseViewController,
                                   public TableViewDataSource,
                                   public TableViewDelegate,
                                   public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    enum Row { kRowRegister = 0, kRowNickname, kRowFollow, kRowLogin, kRowFirstRecharge, kRowBindPhone };
    static constexpr int kLoginDialogTag = 1;

    explicit LuvoTaskListViewController(QObject* parent = nullptr);

    LuvoTaskListDataSource* dataSource() const { return source_; }
    TableView* taskListTableView() const { return taskListTableView_; }
    int curTaskIndex() const { return curTaskIndex_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }

    void sendTaskRequests();
    void RandomAnchorPre();
    void CollectTheirPrizesPre(int row);
    void ReceiveMoneyPre(int row);
    // The first-recharge offer's prize, collected here while this screen is on top.
    void drawFirstChargeReward();

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    bool noticeViewClickedConfirmBtn(LuvoNoticeView* noticeView, Button* button) override;
    bool noticeViewClickedCancelBtn(LuvoNoticeView* noticeView, Button* button) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void showNicknameDialog();
    bool confirmNickname(LuvoNoticeView* dialog);
    void dismissNotice();

    LuvoTaskListDataSource* source_ = nullptr;
    QPointer<TableView> taskListTableView_;
    Retained<LuvoNoticeView> noticeView_;
    int curTaskIndex_ = 0;
};
